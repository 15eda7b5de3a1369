#!/usr/bin/env python3
"""End-to-end run of the real travomel binary.

The program is started as a user starts it (no argument, no setting of its own), under Xvfb, in a
private mount namespace with a /dev of its own, where pseudo-terminals stand at the serial device names
a case asks for (by default /dev/ttyS0 for COM1 and /dev/ttyS1 for COM2; a USB adapter's /dev/ttyUSB0
in the adapter cases) and no other serial device exists. It is driven from outside with xdotool, as a
person would drive it, and the line is read from the pty masters.

Exit status: 0 passed, 1 failed, 77 skipped (the machine cannot run it: not root, no unshare, no Xvfb...).
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import stat
import statistics
import subprocess
import sys
import tempfile
import termios
import threading
import time

SKIP = 77
PACE_S = 0.070
JITTER_MS = 1.0  # see check_pace
DEVICES = ("/dev/ttyS0", "/dev/ttyS1")  # COM1, COM2: the devices a case gets unless it asks for others

# A prefix line holding the marker as its first 'n', then two short records, each ending in CR LF.
POSITIONS = (b"#nfor GPS\r\n"
             b"'A1'\t43.3333\t1.5000\t'50'\r\n"
             b"'B2'\t44.1234\t2.2500\t'90'\r\n")
# The loader keeps all but the final CR LF for the line.
EXPECTED_ON_WIRE = POSITIONS[:-2]


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------------------------------------
# Inside the namespace: a private /dev holding the few nodes a desktop program needs and the ptys at
# the serial device names the case asks for, nothing else; then become the program.

# Bound from the host's /dev: what libc, Qt, xcb, GLib and the sound client open.
DEV_NODES = ("null", "zero", "full", "random", "urandom", "tty", "ptmx")
DEV_LINKS = {"fd": "/proc/self/fd", "stdin": "/proc/self/fd/0", "stdout": "/proc/self/fd/1",
             "stderr": "/proc/self/fd/2"}


def bind(source, target):
    subprocess.run(["mount", "--bind", source, target], check=True)


def private_dev(layout):
    """Builds the new /dev on a staging tmpfs while the host's is still in sight, then moves it over
    /dev. The mount namespace is private: nothing of it reaches the host, and nothing is created there
    but the empty staging folder, removed again."""
    stage = tempfile.mkdtemp(prefix="travomel-dev-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755,nosuid", "travomel-e2e-dev", stage], check=True)
    for name in DEV_NODES:
        open(os.path.join(stage, name), "xb").close()
        bind(os.path.join("/dev", name), os.path.join(stage, name))
    for name, target in DEV_LINKS.items():
        os.symlink(target, os.path.join(stage, name))
    # The host's ptys, where /dev/ptmx finds them and where the program sees its own (none).
    os.mkdir(os.path.join(stage, "pts"))
    bind("/dev/pts", os.path.join(stage, "pts"))
    os.mkdir(os.path.join(stage, "shm"))
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "travomel-e2e-shm",
                    os.path.join(stage, "shm")], check=True)
    for device, slave in layout:
        target = os.path.join(stage, os.path.relpath(device, "/dev"))
        open(target, "xb").close()
        bind(slave, target)
    subprocess.run(["mount", "--move", stage, "/dev"], check=True)
    os.rmdir(stage)


def run_in_namespace(argv):
    # argv: device=slave ... -- binary
    split = argv.index("--")
    layout = [tuple(pair.split("=", 1)) for pair in argv[:split]]
    binary = argv[split + 1]
    # /run/lock is shared with the host: a lock left there by another copy of the program would keep
    # COM1 from opening. A private one sees only this run.
    if os.path.isdir("/run/lock"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "travomel-e2e-lock", "/run/lock"], check=True)
    private_dev(layout)
    wanted = {device for device, _ in layout}
    for device, slave in layout:
        got, want = os.stat(device), os.stat(slave)
        if not stat.S_ISCHR(got.st_mode) or got.st_rdev != want.st_rdev:
            print(f"{device} is not the pty {slave}: refusing to start", file=sys.stderr)
            sys.exit(3)
    # The program must find no serial device of the machine's, only the case's.
    for name in os.listdir("/dev"):
        path = os.path.join("/dev", name)
        if name.startswith(("ttyS", "ttyUSB", "ttyACM")) and path not in wanted:
            print(f"{path} is in the private /dev although the case did not ask for it", file=sys.stderr)
            sys.exit(3)
    # Python ignores these; a program started from a desktop gets them at their defaults.
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(sig, signal.SIG_DFL)
    os.execv(binary, [binary])


# ---------------------------------------------------------------------------------------------
# X side.

class X:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self._xlib = None
        self._root = None

    def xdotool(self, *args, check=True):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=10)
        if check and done.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout.strip()

    def windows(self, pid):
        out = self.xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", ".*", check=False)
        # This xdotool also lists the root window.
        return [int(w) for w in out.split() if int(w) != self.root()] if out else []

    def root(self):
        if self._root is None:
            xlib = self.xlib()
            dpy = xlib.XOpenDisplay(self.display.encode())
            if not dpy:
                raise Failure(f"cannot open {self.display}")
            self._root = xlib.XDefaultRootWindow(dpy)
            xlib.XCloseDisplay(dpy)
        return self._root

    def name(self, window):
        return self.xdotool("getwindowname", str(window), check=False)

    def focused(self):
        out = self.xdotool("getwindowfocus", "-f", check=False)
        return int(out) if out.isdigit() else None

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def xlib(self):
        if self._xlib is None:
            path = ctypes.util.find_library("X11") or "libX11.so.6"
            self._xlib = ctypes.CDLL(path)
            self._xlib.XOpenDisplay.restype = ctypes.c_void_p
            self._xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            self._xlib.XInternAtom.restype = ctypes.c_ulong
            self._xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            self._xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                              ctypes.c_void_p]
            self._xlib.XFlush.argtypes = [ctypes.c_void_p]
            self._xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            self._xlib.XDefaultRootWindow.restype = ctypes.c_ulong
            self._xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        return self._xlib

    def close_window(self, window):
        """What a window manager sends when the close box is clicked: WM_DELETE_WINDOW."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

        xlib = self.xlib()
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise Failure(f"cannot open {self.display} to close the window")
        try:
            ev = ClientMessage()
            ev.type = 33  # ClientMessage
            ev.display = dpy
            ev.window = window
            ev.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            ev.format = 32
            ev.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            ev.data[1] = 0  # CurrentTime
            if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
                raise Failure("XSendEvent(WM_DELETE_WINDOW) failed")
            xlib.XFlush(dpy)
        finally:
            xlib.XCloseDisplay(dpy)


def start_xvfb(workdir):
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(workdir, "xvfb.log"), "wb"))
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
        raise Skip("Xvfb did not start")
    return proc, ":" + number.strip().decode()


# ---------------------------------------------------------------------------------------------
# The two lines.

class Line:
    """One pty pair; the program gets the slave through the bind mount, we read the master."""

    def __init__(self, device):
        self.device = device
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.rdev = os.fstat(self.slave).st_rdev
        # Start from settings unlike the expected ones, so each expected one proves the program set it.
        attrs = termios.tcgetattr(self.slave)
        attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CSTOPB
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        self.arrivals = []  # (monotonic time of the read, bytes read)
        self.lock = threading.Lock()

    def settings(self):
        # On Linux a master's tcgetattr reports its slave's line settings.
        return termios.tcgetattr(self.master)

    def bytes(self):
        with self.lock:
            return b"".join(chunk for _, chunk in self.arrivals)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Reader(threading.Thread):
    def __init__(self, lines):
        super().__init__(daemon=True)
        self.lines = {line.master: line for line in lines}
        self.stop = False

    def run(self):
        # The arrival times are the measure: never let the reader be the late one.
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))  # this thread only
        except (OSError, AttributeError):
            pass
        poller = select.poll()
        for fd in self.lines:
            poller.register(fd, select.POLLIN)
        while not self.stop:
            for fd, _ in poller.poll(20):
                try:
                    chunk = os.read(fd, 64)
                except OSError:
                    continue
                now = time.monotonic()
                if chunk:
                    line = self.lines[fd]
                    with line.lock:
                        line.arrivals.append((now, chunk))


# ---------------------------------------------------------------------------------------------

def wait_for(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


class Session:
    """One run of the program, from start to exit."""

    def __init__(self, binary, x, workdir, lines):
        self.binary, self.x, self.workdir, self.lines = binary, x, workdir, lines
        # The lines in the order the program counts them: the first present is COM1.
        self.com1 = lines[0]
        self.com2 = lines[1] if len(lines) > 1 else None
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        # What a desktop session hands a program it starts; nothing of the program's own.
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "DISPLAY": x.display,
               "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}
        cmd = ["unshare", "-m", "--propagation", "private", sys.executable, os.path.abspath(__file__),
               "--in-namespace", *[f"{line.device}={line.path}" for line in lines], "--", binary]
        self.proc = subprocess.Popen(cmd, env=env, stdout=open(os.path.join(workdir, "program.log"), "ab"),
                                     stderr=subprocess.STDOUT)
        self.pid = self.proc.pid  # unshare execs the helper, which execs the program: same process
        self.window = None

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"the program ended early with status {self.proc.returncode}")

    def wait_window(self):
        def find():
            self.check_alive()
            for w in self.x.windows(self.pid):
                if self.x.name(w) == "Travomel GPS":
                    return w
            return None
        self.window = wait_for('a window titled "Travomel GPS"', find, 20)
        log(f"  window {self.window} of pid {self.pid}: \"{self.x.name(self.window)}\"")
        # The helper may only exec the program once the ptys are in place: the program's /dev/ttyS0 is
        # our pty, the machine's is untouched.
        for line in self.lines:
            if os.path.exists(line.device) and os.stat(line.device).st_rdev == line.rdev:
                raise Failure(f"the bind mount over {line.device} leaked out of the namespace")

    def give_focus(self):
        # No window manager here: do what one does on a click, give the window the input focus.
        self.x.xdotool("windowfocus", "--sync", str(self.window), check=False)
        wait_for("the focus on the main window", lambda: self.x.focused() == self.window, 5)

    def first_focus(self):
        # Focus given before the toolkit has handled the window's mapping can go unnoticed; a
        # desktop gives it once the window is up.
        time.sleep(0.5)
        self.give_focus()

    def open_fds_rdevs(self):
        rdevs = set()
        fd_dir = f"/proc/{self.pid}/fd"
        for fd in os.listdir(fd_dir):
            try:
                st = os.stat(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if stat.S_ISCHR(st.st_mode):
                rdevs.add(st.st_rdev)
        return rdevs

    def check_com1_opened(self):
        def configured():
            attrs = self.com1.settings()
            return attrs[5] == termios.B150 and self.com1.rdev in self.open_fds_rdevs()
        try:
            wait_for("COM1 opened at 150 baud", configured, 3)
        except Failure:
            # Seen on a busy machine: the focus is on the window but the toolkit never heard of it.
            # A person would click the window again.
            log("  COM1 not open 3 s after the focus: focus given again")
            self.x.xdotool("windowfocus", "--sync", str(self.x.root()), check=False)
            self.give_focus()
            wait_for("COM1 opened at 150 baud", configured, 5)
        iflag, _, cflag, _, ispeed, ospeed, _ = self.com1.settings()
        problems = []
        if ospeed != termios.B150:
            problems.append(f"output speed {ospeed} is not B150")
        if cflag & termios.CSIZE != termios.CS8:
            problems.append("not 8 data bits")
        if cflag & termios.PARENB:
            problems.append("parity on")
        if cflag & termios.CSTOPB:
            problems.append("two stop bits")
        if cflag & termios.CRTSCTS or iflag & (termios.IXON | termios.IXOFF):
            problems.append("flow control on")
        if problems:
            raise Failure("COM1 line settings: " + ", ".join(problems))
        log(f"  COM1 open: B150 (input speed {'B150' if ispeed == termios.B150 else ispeed}), 8N1, no flow control")
        if self.com2 and (self.com2.rdev in self.open_fds_rdevs() or self.com2.settings()[5] != termios.B9600):
            raise Failure("COM2 was touched although COM1 is selected")

    def wait_exit(self, timeout, what):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(f"the program did not end within {timeout} s after {what}")
        if status != 0:
            raise Failure(f"the program ended with status {status} after {what}")
        log(f"  ended with status 0 after {what}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    # -- the positions road ------------------------------------------------------------------

    def other_window(self):
        """The program's window that holds the focus, if not the main one: a dialog or a box.

        Modal windows take the focus; the file name completer's popup, also a window of the program,
        does not."""
        focused = self.x.focused()
        if focused is not None and focused != self.window and focused in self.x.windows(self.pid):
            return focused
        return None

    def press_button(self, focus_key, title, what, attempts=4):
        """`focus_key`, then space on the button it focused; returns the window titled `title` it opened.

        "&Prog" shares Alt+P with "Fichier &Positions": an ambiguous mnemonic only moves the focus, in
        turn, to each of its holders, so a person presses it again until the right button has the
        focus, and cancels what a wrong one opened."""
        for _ in range(attempts):
            self.x.key(focus_key)
            time.sleep(0.2)
            self.x.key("space")
            try:
                window = wait_for(what, self.other_window, 1.5)
            except Failure:
                self.check_alive()
                continue
            if self.x.name(window) == title:
                return window
            log(f"  {focus_key} + space opened \"{self.x.name(window)}\": Escape, again")
            self.x.key("Escape")
            wait_for(f"\"{self.x.name(window)}\" to close", lambda: window not in self.x.windows(self.pid), 5)
            self.give_focus()
        raise Failure(f"{focus_key} and space did not open {what}")

    def load_positions(self, path):
        dialog = self.press_button("alt+p", "Ouvrir", "the file dialog")
        log(f"  file dialog: \"{self.x.name(dialog)}\"")
        time.sleep(0.3)  # keys typed the moment the dialog maps can be lost
        self.x.key("ctrl+a")
        self.x.type(path)
        time.sleep(0.3)
        # The name completer pops up a list that grabs the keyboard and outlives the dialog: Escape
        # closes the list (only the list, while it is up), then Return takes the name as typed.
        popups = lambda: [w for w in self.x.windows(self.pid) if w not in (self.window, dialog)]
        if popups():
            self.x.key("Escape")
            wait_for("the completer list to close", lambda: not popups(), 5)
        self.x.key("Return")
        wait_for("the file dialog to close", lambda: dialog not in self.x.windows(self.pid), 10)
        time.sleep(0.5)
        box = self.other_window()
        if box is not None:
            raise Failure(f"loading the positions file opened a box \"{self.x.name(box)}\" (an error?)")
        # With no window manager nobody hands the focus back when a dialog goes.
        self.give_focus()

    def start_positions_upload(self):
        # Alt+E is no use here: the sound's disabled "&Envoyer" holds it too, and takes it. The focus is
        # back on "Fichier &Positions"; the positions' "&Envoyer" comes just before it in the tab order.
        box = self.press_button("shift+Tab", "TRAVOMEL", attempts=1,
                                what='the "Allumez le montage en mode prog et attendez" box (was the file accepted?)')
        log(f"  go-ahead box: \"{self.x.name(box)}\"")
        time.sleep(0.2)
        if self.com1.bytes():
            raise Failure("bytes reached the line before the go-ahead box was answered")
        self.x.key("Return")


def check_pace(line, expected):
    with line.lock:
        arrivals = list(line.arrivals)
    got = b"".join(chunk for _, chunk in arrivals)
    if got != expected:
        raise Failure(f"line got {len(got)} bytes {got!r}, expected {len(expected)} bytes {expected!r}")
    batched = [(t, c) for t, c in arrivals if len(c) > 1]
    gaps = [(b[0] - a[0]) * 1000 for a, b in zip(arrivals, arrivals[1:])]
    log(f"  {len(got)} bytes byte for byte; gaps ms: min {min(gaps):.2f}, median {statistics.median(gaps):.2f}, "
        f"max {max(gaps):.2f}")
    if batched:
        raise Failure(f"{len(batched)} reads returned more than one byte (first: {batched[0][1]!r}): not paced")
    # What we read is when the pty handed a byte to this side, which lags the program's write by a
    # kernel worker's wake-up (seen up to a few tenths of a millisecond here, more under load). A late
    # byte shortens the gap after it by as much as it lengthened the gap before it, so any two
    # consecutive gaps must still span two full pauses; a single gap may lose that lag, never more
    # than JITTER_MS. A program that pauses even slightly too little fails the pair rule.
    strict = [(i + 1, g) for i, g in enumerate(gaps) if g < PACE_S * 1000]
    if strict:
        log("  gaps under 70 ms as read on the far end: "
            + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in strict[:10]))
    short = [(i + 1, g) for i, g in enumerate(gaps) if g < PACE_S * 1000 - JITTER_MS]
    if short:
        raise Failure(f"gaps under {PACE_S * 1000 - JITTER_MS:.1f} ms before bytes "
                      + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in short[:10]))
    pairs = [(i + 2, g1 + g2) for i, (g1, g2) in enumerate(zip(gaps, gaps[1:])) if g1 + g2 < 2 * PACE_S * 1000]
    if pairs:
        raise Failure("two consecutive gaps under 140 ms ending at bytes "
                      + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in pairs[:10]))


# ---------------------------------------------------------------------------------------------

def preflight():
    if sys.platform != "linux":
        raise Skip("needs Linux (mount namespaces, ptys)")
    if os.geteuid() != 0:
        raise Skip("needs root to bind-mount a pty over /dev/ttyS0 in a private mount namespace")
    for tool in ("unshare", "mount", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is not installed")
    if subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode:
        raise Skip("unshare -m is not allowed here")
    if not (ctypes.util.find_library("X11") or os.path.exists("/usr/lib/x86_64-linux-gnu/libX11.so.6")):
        raise Skip("libX11 not found (needed to send WM_DELETE_WINDOW)")


def main(binary):
    preflight()
    workdir = tempfile.mkdtemp(prefix="travomel-e2e-")
    xvfb, display = start_xvfb(workdir)
    x = X(display)
    positions_path = os.path.join(workdir, "POSITIONS.TXT")
    with open(positions_path, "wb") as f:
        f.write(POSITIONS)
    failures = []

    def case(title, body, devices=DEVICES):
        log(f"- {title}")
        on_host = {d: os.path.lexists(d) for d in devices}
        lines = [Line(d) for d in devices]
        reader = Reader(lines)
        reader.start()
        session = None
        try:
            session = Session(binary, x, workdir, lines)
            body(session)
            log("  ok")
        except Failure as e:
            log(f"  FAILED: {e}")
            failures.append(title)
            if shutil.which("import"):  # ImageMagick: what the screen showed, for the log
                shot = os.path.join(workdir, f"case{len(failures)}.png")
                subprocess.run(["import", "-window", "root", shot], env=x.env, capture_output=True, timeout=10)
                log(f"  screen: {shot}")
        finally:
            if session:
                session.kill()
            reader.stop = True
            reader.join()
            for line in lines:
                line.close()
            changed = [d for d, was in on_host.items() if os.path.lexists(d) != was]
            if changed:
                log(f"  FAILED: the host's {', '.join(changed)} appeared or went during the case")
                failures.append(title)

    def opened(s):
        s.wait_window()
        s.first_focus()
        s.check_com1_opened()

    def close_box(s):
        opened(s)
        s.load_positions(positions_path)
        s.start_positions_upload()
        # ~60 bytes at 70 ms each, then a margin.
        wait_for("the whole positions stream", lambda: len(s.com1.bytes()) >= len(EXPECTED_ON_WIRE),
                 len(EXPECTED_ON_WIRE) * 0.2 + 5)
        time.sleep(0.5)  # nothing may follow the stream
        check_pace(s.com1, EXPECTED_ON_WIRE)
        if s.com2.bytes():
            raise Failure(f"COM2 got bytes: {s.com2.bytes()!r}")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def sigterm_idle(s):
        opened(s)
        s.proc.send_signal(signal.SIGTERM)
        s.wait_exit(5, "SIGTERM")

    def sigterm_transfer(s):
        opened(s)
        s.load_positions(positions_path)
        s.start_positions_upload()
        wait_for("the first bytes", lambda: len(s.com1.bytes()) >= 5, 5)
        with s.com1.lock:
            sent_at = time.monotonic()
            s.proc.send_signal(signal.SIGTERM)
            before = len(b"".join(c for _, c in s.com1.arrivals))
        s.wait_exit(1, "SIGTERM during a transfer")
        time.sleep(0.3)
        with s.com1.lock:
            late = [c for t, c in s.com1.arrivals if t > sent_at]
        if late:
            raise Failure(f"{len(b''.join(late))} byte(s) reached the line after SIGTERM")
        log(f"  {before} of {len(EXPECTED_ON_WIRE)} bytes sent before SIGTERM, none after")

    def upload_reaches(s, line, other):
        s.load_positions(positions_path)
        s.start_positions_upload()
        wait_for(f"the positions stream on {line.device}", lambda: len(line.bytes()) >= len(EXPECTED_ON_WIRE),
                 len(EXPECTED_ON_WIRE) * 0.2 + 5)
        time.sleep(0.5)  # nothing may follow the stream
        if line.bytes() != EXPECTED_ON_WIRE:
            raise Failure(f"{line.device} got {line.bytes()!r}, expected {EXPECTED_ON_WIRE!r}")
        if other and other.bytes():
            raise Failure(f"{other.device} got bytes: {other.bytes()!r}")
        log(f"  {len(EXPECTED_ON_WIRE)} bytes reached {line.device} byte for byte")

    def laptop_adapter(s):
        # No ttyS port at all: COM1 is the adapter.
        opened(s)
        upload_reaches(s, s.com1, None)

    def desktop_adapter(s):
        # The PC's own port is COM1, the adapter COM2.
        opened(s)
        s.x.key("alt+2")

        def moved():
            fds = s.open_fds_rdevs()
            return s.com2.rdev in fds and s.com1.rdev not in fds and s.com2.settings()[5] == termios.B150
        wait_for(f"COM2 ({s.com2.device}) open at 150 baud and COM1 closed after Alt+2", moved, 5)
        log(f"  Alt+2: COM2 is {s.com2.device}, open at B150")
        upload_reaches(s, s.com2, s.com1)

    try:
        case("positions file through the file dialog, sent at the pace, then the close box", close_box)
        case("SIGTERM while idle", sigterm_idle)
        case("SIGTERM during a transfer", sigterm_transfer)
        case("no ttyS port, an adapter at /dev/ttyUSB0: COM1 reaches it", laptop_adapter, ("/dev/ttyUSB0",))
        case("a port at /dev/ttyS0 and an adapter at /dev/ttyUSB0: COM2 reaches the adapter", desktop_adapter,
             ("/dev/ttyS0", "/dev/ttyUSB0"))
    finally:
        xvfb.terminate()
        xvfb.wait()
    if failures:
        log(f"FAILED: {len(failures)} case(s); logs in {workdir}")
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    log("PASSED")
    return 0


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)  # the reader thread gets the interpreter back at once
    if len(sys.argv) > 1 and sys.argv[1] == "--in-namespace":
        run_in_namespace(sys.argv[2:])
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} path/to/travomel", file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(os.path.abspath(sys.argv[1])))
    except Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        sys.exit(SKIP)
