#!/usr/bin/env python3
"""Where the end-to-end tests stand a real program (the Linux binary, or a Windows one under Wine):

- a /dev of its own (private_dev), in a private mount namespace, holding the few nodes a desktop
  program opens and, at the serial device names a case asks for, pseudo-terminals, no serial device
  of the machine's;
- the far end of each such line (Line), read by a thread of its own (Reader): every byte with its
  CLOCK_MONOTONIC time and the line settings of that moment;
- a display of its own: Xvfb, with openbox managing it (start_desktop), and screenshots of it.

As a command, the display alone:

  sandbox.py display [--xcb] -- command [argument...]
      runs command on a display of its own (Xvfb and openbox; --xcb: on Qt's xcb platform) and
      exits with its status; where no display can be had it says "SKIPPED: why" and exits with 77.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import zlib

SKIP = 77


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait_for(what, predicate, timeout):
    """predicate's first true value, looked for every 50 ms; a Failure naming what after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def preflight(tools, why_root):
    """Skip where a sandbox cannot be had: not Linux, not root (why_root says what for), a missing tool,
    no mount namespace allowed."""
    if sys.platform != "linux":
        raise Skip("needs Linux (mount namespaces, ptys)")
    if os.geteuid() != 0:
        raise Skip(f"needs root {why_root}")
    for tool in ("unshare", "mount", *tools):
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is not installed")
    if subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode:
        raise Skip("unshare -m is not allowed here")


# ---------------------------------------------------------------------------------------------
# The private /dev.

# Bound from the host's /dev: what libc, Qt, xcb, GLib, Wine and the sound client open.
DEV_NODES = ("null", "zero", "full", "random", "urandom", "tty")
DEV_LINKS = {"fd": "/proc/self/fd", "stdin": "/proc/self/fd/0", "stdout": "/proc/self/fd/1",
             "stderr": "/proc/self/fd/2"}
SERIAL_NAMES = ("ttyS", "ttyUSB", "ttyACM")


def bind(source, target):
    subprocess.run(["mount", "--bind", source, target], check=True)


def private_dev(serial=(), own_ptys=False):
    """Puts a /dev of its own over this mount namespace's (which must be private): the nodes above,
    shm, ptys, and at each device of serial ((device, pty slave) pairs) that slave; no other serial
    device. It is built on a staging tmpfs while the host's /dev is still in sight, then moved over
    /dev: nothing of it reaches the host, and nothing is made there but the empty staging folder,
    removed again. own_ptys: a devpts instance of its own, so that the ptys made from now on are
    this namespace's; else the host's /dev/pts, where the ptys made outside are."""
    stage = tempfile.mkdtemp(prefix="travomel-dev-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755,nosuid", "travomel-dev", stage], check=True)
    for name in DEV_NODES:
        open(os.path.join(stage, name), "xb").close()
        bind(os.path.join("/dev", name), os.path.join(stage, name))
    for name, target in DEV_LINKS.items():
        os.symlink(target, os.path.join(stage, name))
    os.mkdir(os.path.join(stage, "pts"))
    if own_ptys:
        subprocess.run(["mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666,mode=0620", "travomel-pts",
                        os.path.join(stage, "pts")], check=True)
        os.symlink("pts/ptmx", os.path.join(stage, "ptmx"))
    else:
        bind("/dev/pts", os.path.join(stage, "pts"))
        open(os.path.join(stage, "ptmx"), "xb").close()
        bind("/dev/ptmx", os.path.join(stage, "ptmx"))
    os.mkdir(os.path.join(stage, "shm"))
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "travomel-shm",
                    os.path.join(stage, "shm")], check=True)
    for device, slave in serial:
        target = os.path.join(stage, os.path.relpath(device, "/dev"))
        open(target, "xb").close()
        bind(slave, target)
    subprocess.run(["mount", "--move", stage, "/dev"], check=True)
    os.rmdir(stage)
    wanted = {device for device, _ in serial}
    strays = [name for name in os.listdir("/dev") if name.startswith(SERIAL_NAMES) and f"/dev/{name}" not in wanted]
    if strays:
        raise Failure(f"serial devices in the private /dev that no case asked for: {strays}")


# ---------------------------------------------------------------------------------------------
# The lines: a pty each, the far end read by a thread of the harness's.

def line_problems(attrs):
    """What differs from 150 8N1 without flow control in a tcgetattr list; empty when all is right."""
    iflag, _, cflag, _, ispeed, ospeed, _ = attrs
    problems = []
    if ospeed != termios.B150:
        problems.append(f"output speed {ospeed} is not B150 ({termios.B150})")
    if ispeed not in (termios.B150, termios.B0):
        problems.append(f"input speed {ispeed} is not B150")
    if cflag & termios.CSIZE != termios.CS8:
        problems.append("not 8 data bits")
    if cflag & termios.PARENB:
        problems.append("parity on")
    if cflag & termios.CSTOPB:
        problems.append("two stop bits")
    if cflag & termios.CRTSCTS:
        problems.append("RTS/CTS flow control on")
    if iflag & (termios.IXON | termios.IXOFF):
        problems.append("XON/XOFF flow control on")
    return problems


class Line:
    """One pty pair: the program gets the slave (bound at a device name, or through a link), the
    harness reads the master. `device` names the line in messages."""

    def __init__(self, device):
        self.device = device
        self.master = self.slave = None
        self.arrivals = []  # (CLOCK_MONOTONIC time of the read, bytes read)
        self.settings_seen = []  # tcgetattr of the line at each read
        self.lock = threading.Lock()
        self.lose_after = None  # close the far end once this many bytes have arrived
        self.lose_once = None  # close the far end once the program has made this file
        self.lost_mark = None  # a file made once the far end is closed, for the program to wait on
        self.lost_at = None
        self.plug_in()

    def plug_in(self):
        """A new pty: at the start, or a new adapter in the place of one lost."""
        if self.slave is not None:
            os.close(self.slave)
        master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.rdev = os.fstat(self.slave).st_rdev
        self.unset_line()
        # The slave stays open here too: the master never sees a hang-up between two opens.
        with self.lock:
            self.master, self.lost_at = master, None

    def unset_line(self):
        """Settings unlike the expected ones, so that each expected one proves the program set it
        (a pty keeps only the speed and the stop bits: the kernel makes it CS8 without parity)."""
        attrs = termios.tcgetattr(self.slave)
        attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CSTOPB
        attrs[4] = attrs[5] = termios.B9600
        current = termios.tcgetattr(self.slave)
        if current[4:6] == attrs[4:6] and current[2] & termios.CSTOPB:
            return  # set already: this kernel refuses (EINVAL) a change to what is there
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def reset(self):
        """Ready for the next run: nothing recorded, the line unset."""
        with self.lock:
            self.arrivals.clear()
            self.settings_seen.clear()
        self.unset_line()

    def settings(self):
        # On Linux a master's tcgetattr reports its slave's line settings.
        return termios.tcgetattr(self.master)

    def bytes(self):
        with self.lock:
            return b"".join(chunk for _, chunk in self.arrivals)

    def count(self):
        with self.lock:
            return sum(len(chunk) for _, chunk in self.arrivals)

    def lose(self):
        """The adapter pulled out: the far end closed, so the program's next write fails."""
        with self.lock:
            if self.master is not None:
                os.close(self.master)
                self.master = None
                self.lost_at = time.monotonic()
        self.remove_device()
        if self.lost_mark:
            open(self.lost_mark, "w").close()

    def remove_device(self):
        """What leads the program to the line goes with the adapter (a bind mount stays: nothing)."""

    def close(self):
        self.lose()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None


class Reader(threading.Thread):
    """Reads the far end of each line until stop is set."""

    def __init__(self, lines):
        super().__init__(daemon=True)
        self.lines = list(lines)
        self.stop = False

    def run(self):
        # The arrival times are the measure: never let the reader be the late one.
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))  # this thread only
        except (OSError, AttributeError):
            pass
        while not self.stop:
            for line in self.lines:
                if line.lose_once and os.path.exists(line.lose_once):
                    line.lose_once = None
                    line.lose()
            live = {line.master: line for line in self.lines if line.master is not None}
            if not live:
                time.sleep(0.01)
                continue
            try:
                ready, _, _ = select.select(list(live), [], [], 0.02)
            except (OSError, ValueError):
                continue  # a far end closed under us
            for fd in ready:
                line = live[fd]
                with line.lock:
                    if line.master != fd:
                        continue
                    try:
                        chunk = os.read(fd, 64)
                    except OSError:
                        continue
                    t = time.monotonic()
                    if not chunk:
                        continue
                    line.arrivals.append((t, chunk))
                    try:
                        line.settings_seen.append(termios.tcgetattr(fd))
                    except termios.error:
                        pass
                if line.lose_after is not None and line.count() >= line.lose_after:
                    line.lose_after = None
                    line.lose()


# ---------------------------------------------------------------------------------------------
# The display.

def last_line(path):
    try:
        with open(path, errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
        return lines[-1] if lines else "(nothing said)"
    except OSError:
        return "(no log)"


def start_xvfb(workdir):
    """Xvfb on a display number it chooses itself: (its process, ":N"); Skip if it does not start."""
    log_path = os.path.join(workdir, "xvfb.log")
    read_end, write_end = os.pipe()
    with open(log_path, "wb") as err:
        # -noreset: by default the server resets when its last client leaves, and a window manager
        # connecting at that moment loses its connection (seen on a loaded machine: openbox gone).
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0",
                                 "1024x768x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=err)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        proc.kill()
        proc.wait()
        raise Skip(f"Xvfb did not start: {last_line(log_path)}")
    return proc, ":" + number.strip().decode()


def start_window_manager(display, workdir):
    """openbox on display, once it manages the screen; Skip if it does not start."""
    home = os.path.join(workdir, "wm-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, DISPLAY=display, HOME=home)
    log_path = os.path.join(workdir, "openbox.log")
    with open(log_path, "wb") as err:
        proc = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=err)

    def managing():
        if proc.poll() is not None:
            raise Skip(f"openbox did not start (status {proc.returncode}): {last_line(log_path)}")
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                             text=True).stdout
        return "window id" in out
    try:
        wait_for("openbox to manage the screen", managing, 10)
    except (Skip, Failure):
        proc.kill()
        proc.wait()
        raise
    return proc


def start_desktop(workdir, window_manager=True):
    """Xvfb, with openbox managing it unless window_manager is false: the display, and what stops
    them. Skip where either cannot be had."""
    for tool in ("Xvfb", "xprop") + (("openbox",) if window_manager else ()):
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is not installed")
    xvfb, display = start_xvfb(workdir)
    procs = [xvfb]
    if window_manager:
        try:
            procs.insert(0, start_window_manager(display, workdir))
        except BaseException:
            xvfb.terminate()
            xvfb.wait()
            raise

    def stop():
        for proc in procs:
            proc.terminate()
            proc.wait()
    return display, stop


def screenshot(display, path):
    """The root window of display as a PNG at path, through Xlib (no image tool needed)."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.c_void_p
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                               ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                    ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                    ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                    ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]

    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure(f"cannot open {display} for a screenshot")
    try:
        root = xlib.XDefaultRootWindow(dpy)
        r, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, b, d = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        xlib.XGetGeometry(dpy, root, ctypes.byref(r), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                          ctypes.byref(h), ctypes.byref(b), ctypes.byref(d))
        ptr = xlib.XGetImage(dpy, root, 0, 0, w.value, h.value, 0xFFFFFFFF, 2)  # ZPixmap
        if not ptr:
            raise Failure("XGetImage failed")
        image = XImage.from_address(ptr)
        if image.bits_per_pixel != 32:
            raise Failure(f"screenshot: {image.bits_per_pixel} bits per pixel is not handled")
        raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        rows = []
        for row in range(image.height):
            line = raw[row * image.bytes_per_line: row * image.bytes_per_line + 4 * image.width]
            rgb = bytearray(3 * image.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX, little-endian
            rows.append(b"\0" + bytes(rgb))
        width, height = image.width, image.height
        image.destroy_image(ptr)  # XDestroyImage is a macro: the image's own function
    finally:
        xlib.XCloseDisplay(dpy)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def keep_shot(display, name):
    """The screen as it is now, kept in $TRAVOMEL_E2E_SHOTS (if set) as NAME.png, for a person to look at."""
    folder = os.environ.get("TRAVOMEL_E2E_SHOTS")
    if folder:
        screenshot(display, os.path.join(folder, name + ".png"))


# ---------------------------------------------------------------------------------------------
# Command line.

def command_display(args):
    """display [--xcb] -- command [argument...]"""
    xcb = bool(args) and args[0] == "--xcb"
    if xcb:
        args = args[1:]
    if len(args) < 2 or args[0] != "--":
        print("usage: sandbox.py display [--xcb] -- command [argument...]", file=sys.stderr)
        return 2
    workdir = tempfile.mkdtemp(prefix="travomel-display-")
    stop = None
    try:
        display, stop = start_desktop(workdir)
        env = dict(os.environ, DISPLAY=display, **({"QT_QPA_PLATFORM": "xcb"} if xcb else {}))
        child = subprocess.Popen(args[1:], env=env)
        # CTest's timeout, or a person's ^C: the command goes first, then the display.
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, lambda number, _: child.send_signal(number))
        status = child.wait()
        return 128 - status if status < 0 else status  # a signal's end, as a shell reports it
    finally:
        if stop:
            stop()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if not args or args[0] != "display":
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return command_display(args[1:])
    except Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
