#!/usr/bin/env python3
"""End-to-end run of the real travomel binary.

The program is started as a user starts it (no argument, no setting of its own), under Xvfb with a
window manager (openbox), in a private mount namespace with a /dev of its own, where pseudo-terminals
stand at the serial device names a case asks for (by default /dev/ttyS0 for COM1 and /dev/ttyS1 for
COM2; a USB adapter's /dev/ttyUSB0 in the adapter cases) and no other serial device exists. It is
driven from outside with xdotool as a person drives it: the real pointer clicks at the centre of each
control (layout_probe says where they stand in the window), paths are typed at a person's pace, and
the line is read from the pty masters.

Exit status: 0 passed, 1 failed, 77 skipped (the machine cannot run it: not root, no unshare, no Xvfb...).
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import stat
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import sandbox  # noqa: E402
from sandbox import SKIP, Failure, Line, Reader, Skip, log, wait_for  # noqa: E402

PACE_S = 0.070
JITTER_MS = 5.0  # see check_pace
DEVICES = ("/dev/ttyS0", "/dev/ttyS1")  # COM1, COM2: the devices a case gets unless it asks for others

# A prefix line holding the marker as its first 'n', then two short records, each ending in CR LF.
TYPING_DELAY_MS = "80"  # a person's pace: the dialog's completion list has time to show
POSITIONS = (b"#nfor GPS\r\n"
             b"'A1'\t43.3333\t1.5000\t'50'\r\n"
             b"'B2'\t44.1234\t2.2500\t'90'\r\n")
# The loader keeps all but the final CR LF for the line.
EXPECTED_ON_WIRE = POSITIONS[:-2]


# ---------------------------------------------------------------------------------------------
# Inside the namespace: the private /dev with the ptys at the serial device names the case asks
# for (the host's ptys, made outside), nothing else; then become the program.

def run_in_namespace(argv):
    # argv: device=slave ... [lock:NAME=PID ...] -- binary [argument...]
    split = argv.index("--")
    locks = [tuple(entry[len("lock:"):].split("=", 1)) for entry in argv[:split] if entry.startswith("lock:")]
    layout = [tuple(pair.split("=", 1)) for pair in argv[:split] if not pair.startswith("lock:")]
    binary, arguments = argv[split + 1], argv[split + 2:]
    # /run/lock is shared with the host: a lock left there by another copy of the program would keep
    # COM1 from opening. A private one sees only this run, and the lock files another serial
    # program (minicom) would have left there, which a case asks for.
    if os.path.isdir("/run/lock"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "travomel-e2e-lock", "/run/lock"], check=True)
        for name, pid in locks:
            with open(os.path.join("/run/lock", name), "x") as f:
                f.write(f"{pid:>10}\n")  # the UUCP layout
    elif locks:
        print("no /run/lock for the case's lock files", file=sys.stderr)
        sys.exit(3)
    # The program must find no serial device of the machine's, only the case's ptys.
    try:
        sandbox.private_dev(layout)
    except Failure as e:
        print(f"{e}: refusing to start", file=sys.stderr)
        sys.exit(3)
    for device, slave in layout:
        got, want = os.stat(device), os.stat(slave)
        if not stat.S_ISCHR(got.st_mode) or got.st_rdev != want.st_rdev:
            print(f"{device} is not the pty {slave}: refusing to start", file=sys.stderr)
            sys.exit(3)
    # Python ignores these; a program started from a desktop gets them at their defaults.
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(sig, signal.SIG_DFL)
    os.execv(binary, [binary, *arguments])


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
        # --all: xdotool's default is any one of the conditions, which a window manager's own
        # windows meet by having a name.
        out = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ".*", check=False)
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
        self.xdotool("type", "--delay", TYPING_DELAY_MS, text)

    def click(self, x, y):
        # Not mousemove --sync: it waits for a motion that never comes when the pointer is there already.
        self.xdotool("mousemove", str(x), str(y))
        wait_for(f"the pointer at {x},{y}",
                 lambda: self.xdotool("getmouselocation").startswith(f"x:{x} y:{y} "), 5)
        time.sleep(0.1)
        self.xdotool("click", "1")

    def geometry(self, window):
        """Where the window's client area stands on the screen, and its size: x, y, width, height.
        (xdotool getwindowgeometry adds the frame's offset once more for a window the window manager
        has reparented.)"""
        info = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True, text=True,
                              timeout=10).stdout
        found = re.search(r"Absolute upper-left X:\s+(-?\d+).*?Absolute upper-left Y:\s+(-?\d+).*?"
                          r"Width: (\d+).*?Height: (\d+)", info, re.S)
        if not found:
            raise Failure(f"xwininfo gave no geometry for window {window}")
        return tuple(int(found.group(i)) for i in range(1, 5))

    def origin(self, window):
        return self.geometry(window)[:2]

    def describe(self, window):
        """Name and override-redirect state, for a failure message about a stray window."""
        info = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True, text=True,
                              timeout=10).stdout
        redirect = re.search(r"Override Redirect State: (\w+)", info)
        size = re.search(r"Width: (\d+).*?Height: (\d+)", info, re.S)
        return (f"{window} \"{self.name(window)}\" override-redirect {redirect.group(1) if redirect else '?'}"
                + (f" {size.group(1)}x{size.group(2)}" if size else ""))

    def clipboard(self):
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"], env=self.env,
                              capture_output=True, timeout=10)
        return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None

    def has_icon(self, window):
        out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"], env=self.env, capture_output=True,
                             text=True, timeout=10).stdout
        return "_NET_WM_ICON(CARDINAL)" in out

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


def start_desktop(workdir):
    """Xvfb with openbox managing it: the X to drive, and what stops them both."""
    display, stop = sandbox.start_desktop(workdir)
    return X(display), stop


def outcome(failures, workdir):
    """A script's exit status from the titles of its failed cases: their logs stay in workdir, which
    goes when all passed."""
    if failures:
        log(f"FAILED: {len(failures)} case(s): {'; '.join(failures)}; logs in {workdir}")
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    log("PASSED")
    return 0


def run_script(main):
    """`script path/to/travomel path/to/layout_probe`: exits with main(binary, probe), 77 when skipped."""
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} path/to/travomel path/to/layout_probe", file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
    except Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        sys.exit(SKIP)


def write_sound(path):
    """Half a second of a 1 kHz tone, 8-bit mono, at path (a str or the name's bytes)."""
    with open(path, "wb") as f, wave.open(f, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(11025)
        w.writeframes(bytes(128 + (60 if (i // 5) % 2 else -60) for i in range(5512)))


def read_layout(probe):
    """Centre of each control in the window, as laid out by the program's own code."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="travomel-probe-"))
    done = subprocess.run([probe], env=env, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise Failure(f"layout_probe failed: {done.stderr.strip()}")
    layout = {}
    for line in done.stdout.splitlines():
        name, cx, cy = line.split()
        layout[name] = (int(cx), int(cy))
    return layout


# ---------------------------------------------------------------------------------------------

class Session:
    """One run of the program, from start to exit."""

    title = "Travomel GPS"  # its main window's

    def __init__(self, binary, x, workdir, lines, layout, arguments=(), environment=None, cwd=None, locks=None,
                 title="Travomel GPS"):
        self.binary, self.x, self.workdir, self.lines, self.layout = binary, x, workdir, lines, layout
        self.title = title
        # The lines in the order the program counts them: the first present is COM1.
        self.com1 = lines[0]
        self.com2 = lines[1] if len(lines) > 1 else None
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        for d in (home, runtime):
            os.makedirs(d, mode=0o700, exist_ok=True)
        # What a desktop session hands a program it starts; nothing of the program's own.
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "DISPLAY": x.display,
               "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8", **(environment or {})}
        cmd = ["unshare", "-m", "--propagation", "private", sys.executable, os.path.abspath(__file__),
               "--in-namespace", *[f"{line.device}={line.path}" for line in lines],
               *[f"lock:{name}={pid}" for name, pid in (locks or {}).items()], "--", binary, *arguments]
        self.log_path = os.path.join(workdir, "program.log")
        self.log_start = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
        self.proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=open(self.log_path, "ab"), stderr=subprocess.STDOUT)
        self.pid = self.proc.pid  # unshare execs the helper, which execs the program: same process
        self.window = None

    def check_alive(self):
        if self.proc.poll() is not None:
            raise Failure(f"the program ended early with status {self.proc.returncode}")

    def wait_window(self):
        def find():
            self.check_alive()
            for w in self.x.windows(self.pid):
                if self.x.name(w) == self.title:
                    return w
            return None
        self.window = wait_for(f'a window titled "{self.title}"', find, 20)
        log(f"  window {self.window} of pid {self.pid}: \"{self.x.name(self.window)}\"")
        # The helper may only exec the program once the ptys are in place: the program's /dev/ttyS0 is
        # our pty, the machine's is untouched.
        for line in self.lines:
            if os.path.exists(line.device) and os.stat(line.device).st_rdev == line.rdev:
                raise Failure(f"the bind mount over {line.device} leaked out of the namespace")

    def give_focus(self):
        self.x.xdotool("windowfocus", "--sync", str(self.window), check=False)
        wait_for("the focus on the main window", lambda: self.x.focused() == self.window, 5)

    def first_focus(self):
        # openbox focuses a new window; wait for it, and give it by hand if it did not come.
        try:
            wait_for("openbox to focus the new window", lambda: self.x.focused() == self.window, 3)
        except Failure:
            log("  the window did not get the focus from openbox: given by hand")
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

    def lock_file(self, name):
        """A file of the program's private /run/lock (bytes), None when there is none."""
        try:
            with open(f"/proc/{self.pid}/root/run/lock/{name}", "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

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
        problems = sandbox.line_problems(self.com1.settings())
        if problems:
            raise Failure("COM1 line settings: " + ", ".join(problems))
        log("  COM1 open: 150 8N1, no flow control")
        if self.com2 and (self.com2.rdev in self.open_fds_rdevs() or self.com2.settings()[5] != termios.B9600):
            raise Failure("COM2 was touched although COM1 is selected")

    def wait_exit(self, timeout, what):
        """The program's end after `what`; `timeout` only guards against a hang: how long it took is
        logged, not judged (a loaded machine makes any limit flaky)."""
        since = time.monotonic()
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure(f"the program did not end within {timeout} s after {what}")
        if status != 0:
            raise Failure(f"the program ended with status {status} after {what}")
        log(f"  ended with status 0, {(time.monotonic() - since) * 1000:.0f} ms after {what}")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    # -- driving the window as a person does ------------------------------------------------

    def other_window(self):
        """The program's window that holds the focus, if not the main one: a dialog or a box.

        Modal windows take the focus; the file name completer's popup, also a window of the program,
        does not."""
        focused = self.x.focused()
        if focused is not None and focused != self.window and focused in self.x.windows(self.pid):
            return focused
        return None

    def click(self, control):
        """One click of the real pointer at the centre of a control of the main window."""
        left, top = self.x.origin(self.window)
        cx, cy = self.layout[control]
        self.x.click(left + cx, top + cy)

    def strays(self):
        return [w for w in self.x.windows(self.pid) if w != self.window]

    def check_nothing_but_main(self, after):
        # Anything late (a list shown again by the dialog's folder reader) has had time to come.
        time.sleep(0.7)
        self.check_alive()
        # What is left must go by itself. On a loaded machine the dialog's teardown (its folder
        # model waits for its reader thread) can keep the completion list up a while; one left for
        # good, as the list of a reused dialog was until the next click, is still caught.
        try:
            wait_for("the program's other windows to go", lambda: not self.strays(), 10)
        except Failure:
            strays = self.strays()
            raise Failure(f"after {after}, windows of the program besides the main one are mapped: "
                          + "; ".join(self.x.describe(w) for w in strays))

    def load(self, button, path, shot=None):
        """Fichier &Positions / Fichier &Wave: the path typed in the name field at a person's pace,
        Return pressed while the completion list shows (the screen kept as `shot` then, if named)."""
        self.click(button)
        dialog = wait_for("the file dialog", lambda: (lambda w: w if w and self.x.name(w) == "Ouvrir" else None)(
            self.other_window()), 5)
        log(f"  file dialog: \"{self.x.name(dialog)}\"")
        time.sleep(0.3)  # keys typed the moment the dialog maps can be lost
        self.x.key("ctrl+a")
        self.x.type(path)
        popups = lambda: [w for w in self.x.windows(self.pid) if w not in (self.window, dialog)]
        wait_for("the completion list under the name field", popups, 5)
        log(f"  completion list up: {self.x.describe(popups()[0])}")
        if shot:
            screenshot(self.x, shot)
        self.x.key("Return")
        wait_for("the file dialog to close", lambda: dialog not in self.x.windows(self.pid), 10)
        self.check_nothing_but_main("the file dialog closed")

    def choose_in_dialog(self, button, path, what):
        """A file dialog from one click on button (to open or to save): the path typed in its name
        field at a person's pace, then Return."""
        self.click(button)
        dialog = wait_for(f"the file dialog of {what}", self.other_window, 10)
        log(f"  {what}: dialog \"{self.x.name(dialog)}\"")
        time.sleep(0.4)  # keys typed the moment the dialog maps can be lost
        self.x.key("ctrl+a")
        self.x.type(path)
        time.sleep(0.4)
        self.x.key("Return")
        wait_for(f"the file dialog of {what} to close", lambda: dialog not in self.x.windows(self.pid), 10)

    def copied(self, memo):
        """What a user gets from a text box: a click in it, select all, copy; its lines."""
        self.click(memo)
        time.sleep(0.2)
        self.x.key("ctrl+a")
        self.x.key("ctrl+c")
        seen = []

        def copied():
            text = self.x.clipboard()
            seen[:] = [text]
            return text
        try:
            wait_for("the report on the clipboard", copied, 5)
        except Failure:
            raise Failure(f"nothing on the clipboard after Ctrl+A, Ctrl+C in {memo} (last read: {seen!r})")
        return seen[0].splitlines()

    def one_click_opens(self, button, title, what):
        self.click(button)
        try:
            box = wait_for(what, self.other_window, 5)
        except Failure:
            raise Failure(f"one click on {button} did not open {what}")
        if self.x.name(box) != title:
            raise Failure(f"one click on {button} opened \"{self.x.name(box)}\", not {what}")
        log(f"  one click on {button}: \"{self.x.name(box)}\"")
        return box

    def wait_port(self, line, other):
        def opened():
            fds = self.open_fds_rdevs()
            return line.settings()[5] == termios.B150 and line.rdev in fds and other.rdev not in fds
        wait_for(f"{line.device} open at 150 baud and {other.device} closed", opened, 5)


class Attached(Session):
    """A program another started (the workshop starts the main program): found by its window, driven
    as any Session, ended by its pid."""

    def __init__(self, x, workdir, lines, layout, window, title):
        self.x, self.workdir, self.lines, self.layout = x, workdir, lines, layout
        self.com1 = lines[0]
        self.com2 = lines[1] if len(lines) > 1 else None
        self.window, self.title = window, title
        self.pid = int(x.xdotool("getwindowpid", str(window)))

    def gone(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().split()[2] == "Z"
        except FileNotFoundError:
            return True

    def check_alive(self):
        if self.gone():
            raise Failure(f"\"{self.title}\" ended early")

    def wait_exit(self, timeout, what):
        wait_for(f"\"{self.title}\" to end after {what}", self.gone, timeout)

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def window_of_another(x, title, pid):
    """A visible window of that exact title whose program is not pid's, if any."""
    out = x.xdotool("search", "--all", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False)
    for window in out.split():
        if x.xdotool("getwindowpid", window, check=False) not in ("", str(pid)):
            return int(window)
    return None


def screenshot(x, name):
    """The screen as it is now, kept in $TRAVOMEL_E2E_SHOTS (if set) as NAME.png, for a person to look at."""
    sandbox.keep_shot(x.display, name)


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
    # kernel worker's wake-up: tenths of a millisecond on a quiet machine, a few milliseconds on a busy
    # one. A late byte shortens the gap after it by as much as it lengthened the gap before it, so no
    # gap, no pair of gaps and not the whole stream may come short by more than one such lag
    # (JITTER_MS); the lag does not add up over the stream, a short pause does. That no write is early
    # to the microsecond is checked on the program's own write times by the unit tests.
    pace = PACE_S * 1000
    strict = [(i + 1, g) for i, g in enumerate(gaps) if g < pace]
    if strict:
        log("  gaps under 70 ms as read on the far end: "
            + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in strict[:10]))
    short = [(i + 1, g) for i, g in enumerate(gaps) if g < pace - JITTER_MS]
    if short:
        raise Failure(f"gaps under {pace - JITTER_MS:.1f} ms before bytes "
                      + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in short[:10]))
    pairs = [(i + 2, g1 + g2) for i, (g1, g2) in enumerate(zip(gaps, gaps[1:])) if g1 + g2 < 2 * pace - JITTER_MS]
    if pairs:
        raise Failure(f"two consecutive gaps under {2 * pace - JITTER_MS:.1f} ms ending at bytes "
                      + ", ".join(f"#{i} ({g:.2f} ms)" for i, g in pairs[:10]))
    span = (arrivals[-1][0] - arrivals[0][0]) * 1000
    if span < len(gaps) * pace - JITTER_MS:
        raise Failure(f"{len(gaps)} gaps took {span:.2f} ms, under {len(gaps)} x 70 ms: the pauses are short")


# ---------------------------------------------------------------------------------------------

def preflight():
    sandbox.preflight(("Xvfb", "xdotool", "openbox", "xprop", "xwininfo"),
                      "to bind-mount a pty over /dev/ttyS0 in a private mount namespace")
    if not (ctypes.util.find_library("X11") or os.path.exists("/usr/lib/x86_64-linux-gnu/libX11.so.6")):
        raise Skip("libX11 not found (needed to send WM_DELETE_WINDOW)")


def run_case(title, body, binary, x, workdir, layout, devices=DEVICES, arguments=(), environment=None, cwd=None,
             locks=None, window_title="Travomel GPS"):
    """One case: fresh lines at `devices`, one run of the program (given `arguments`, and `environment`
    beside what a desktop hands it, started in `cwd`, with `locks` {name: pid} in its /run/lock as
    another serial program leaves them), body(session); True if it passed.

    On a failure the screen is kept for the log. The host's own device nodes must be as they were."""
    log(f"- {title}")
    on_host = {d: os.path.lexists(d) for d in devices}
    lines = [Line(d) for d in devices]
    reader = Reader(lines)
    reader.start()
    session = None
    passed = True
    try:
        session = Session(binary, x, workdir, lines, layout, arguments, environment, cwd, locks, window_title)
        body(session)
        log("  ok")
    except Failure as e:
        log(f"  FAILED: {e}")
        passed = False
        # What the screen showed, for the log.
        fd, shot = tempfile.mkstemp(prefix="case-", suffix=".png", dir=workdir)
        os.close(fd)
        sandbox.screenshot(x.display, shot)
        log(f"  screen: {shot}")
        if session:
            # What the program said on its way, for the log.
            with open(session.log_path, "rb") as f:
                f.seek(session.log_start)
                said = f.read().decode(errors="replace").splitlines()[-10:]
            for line in said:
                log(f"  program: {line}")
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
            passed = False
    return passed


def main(binary, probe):
    preflight()
    layout = read_layout(probe)
    workdir = tempfile.mkdtemp(prefix="travomel-e2e-")
    x, stop_desktop = start_desktop(workdir)
    positions_path = os.path.join(workdir, "POSITIONS.TXT")
    with open(positions_path, "wb") as f:
        f.write(POSITIONS)
    sound_path = os.path.join(workdir, "alerte.wav")
    write_sound(sound_path)
    failures = []

    def case(title, body, devices=DEVICES, locks=None):
        if not run_case(title, body, binary, x, workdir, layout, devices, locks=locks):
            failures.append(title)

    def opened(s):
        s.wait_window()
        s.first_focus()
        s.check_com1_opened()

    def accept_positions_box(s, box):
        time.sleep(0.2)
        if any(line.bytes() for line in s.lines):
            raise Failure("bytes reached the line before the go-ahead box was answered")
        s.x.key("Return")
        wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)

    def close_box(s):
        opened(s)
        s.load("Button3", positions_path)
        box = s.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
        accept_positions_box(s, box)
        # ~60 bytes at 70 ms each, then a margin.
        wait_for("the whole positions stream", lambda: len(s.com1.bytes()) >= len(EXPECTED_ON_WIRE),
                 len(EXPECTED_ON_WIRE) * 0.2 + 5)
        time.sleep(0.5)  # nothing may follow the stream
        check_pace(s.com1, EXPECTED_ON_WIRE)
        if s.com2.bytes():
            raise Failure(f"COM2 got bytes: {s.com2.bytes()!r}")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def sound_cancelled(s):
        opened(s)
        s.load("Button2", sound_path)
        box = s.one_click_opens("envcmd", "Warning", 'the "Allumez le montage en mode prog (duree 20mins)" box')
        s.x.key("Escape")
        wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)
        s.check_nothing_but_main("the go-ahead box was cancelled")
        time.sleep(0.3)
        if any(line.bytes() for line in s.lines):
            raise Failure("bytes reached the line although the go-ahead box was cancelled")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def ended_during_transfer(s, end, what):
        """end() ends the program during a transfer: it must exit within 10 s. The count of bytes on
        COM1 before, and the bytes that came after end() was called."""
        with s.com1.lock:
            ended_at = time.monotonic()
            end()
            before = len(b"".join(c for _, c in s.com1.arrivals))
        s.wait_exit(10, what)
        time.sleep(0.3)
        with s.com1.lock:
            late = b"".join(c for t, c in s.com1.arrivals if t > ended_at)
        return before, late

    def close_box_during_sound(s):
        # Fourteen minutes of sound: the close box mid-way ends the program, and the line stays quiet.
        opened(s)
        s.load("Button2", sound_path)
        box = s.one_click_opens("envcmd", "Warning", 'the "Allumez le montage en mode prog (duree 20mins)" box')
        s.x.key("Return")
        wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)
        wait_for("the first bytes", lambda: len(s.com1.bytes()) >= 8, 10)
        before, late = ended_during_transfer(s, lambda: s.x.close_window(s.window),
                                             "WM_DELETE_WINDOW (close box) during a sound transfer")
        # The byte being written when the box was clicked may still arrive.
        if len(late) > 1:
            raise Failure(f"{len(late)} bytes reached the line after the close box")
        log(f"  {before} bytes of the sound sent before the close box, {len(late)} after")

    def sigterm_idle(s):
        opened(s)
        if not s.x.has_icon(s.window):
            raise Failure("the window has no icon (_NET_WM_ICON)")
        # The port follows the radio, by the pointer and by the radio's Alt key.
        s.click("RadioButton2")
        s.wait_port(s.com2, s.com1)
        log("  click on COM2: COM2 open at 150 baud, COM1 closed")
        s.x.key("alt+1")
        s.wait_port(s.com1, s.com2)
        log("  Alt+1: COM1 open again, COM2 closed")
        s.proc.send_signal(signal.SIGTERM)
        s.wait_exit(5, "SIGTERM")

    def sigterm_transfer(s):
        opened(s)
        s.load("Button3", positions_path)
        # From the keyboard: the focus is back on Fichier &Positions; Tab goes round through Memo2, the
        # page tabs, COM1, Fichier &Wave and Memo1 to the positions' &Envoyer.
        for _ in range(6):
            s.x.key("Tab")
            time.sleep(0.15)
        s.x.key("space")
        box = wait_for('the go-ahead box after six Tabs and space (did Tab reach "&Envoyer"?)', s.other_window, 5)
        if s.x.name(box) != "TRAVOMEL":
            raise Failure(f"six Tabs and space opened \"{s.x.name(box)}\"")
        accept_positions_box(s, box)
        wait_for("the first bytes", lambda: len(s.com1.bytes()) >= 5, 5)
        before, late = ended_during_transfer(s, lambda: s.proc.send_signal(signal.SIGTERM), "SIGTERM during a transfer")
        if late:
            raise Failure(f"{len(late)} byte(s) reached the line after SIGTERM")
        log(f"  {before} of {len(EXPECTED_ON_WIRE)} bytes sent before SIGTERM, none after")

    one_line_box = []  # the size of « Impossible d'ouvrir le port COM2 ! », once seen

    def only_the_refusal(s, what, shot, one_line=False, load=True):
        """One click on the sound's Envoyer (after its load, unless done already): the refusal box
        (titled TRAVOMEL, where the go-ahead is "Warning"), and once it is answered no other box and not
        a byte. A message box gives its text to no tool under X11: with one_line, the box must have the
        size of the one-line « Impossible d'ouvrir le port COM2 ! » seen before (the same text for COM1,
        with no second line about rights)."""
        if load:
            s.load("Button2", sound_path)
        box = s.one_click_opens("envcmd", "TRAVOMEL", f"{what}, before any go-ahead box")
        screenshot(s.x, shot)
        size = s.x.geometry(box)[2:]
        log(f"  the box is {size[0]}x{size[1]}")
        if one_line:
            if not one_line_box:
                raise Failure("no one-line refusal box seen before to compare this one with")
            if size != one_line_box[0]:
                raise Failure(f"the box is {size[0]}x{size[1]}, not the {one_line_box[0][0]}x{one_line_box[0][1]} "
                              "of the one-line refusal: it says more than « Impossible d'ouvrir le port COM1 ! »")
        s.x.key("Return")
        wait_for("the refusal box to close", lambda: box not in s.x.windows(s.pid), 5)
        s.check_nothing_but_main("the refusal was answered (no go-ahead box may follow)")
        if any(line.bytes() for line in s.lines):
            raise Failure("bytes reached a line although the port was refused")
        return size

    def play_without_plugins(s):
        # No GStreamer element at all and no sound server: the load is the loader's alone, and Play
        # says once that nothing can play it.
        opened(s)
        s.load("Button2", sound_path)
        s.check_nothing_but_main("the sound was loaded")
        want = [sound_path, "Mode mono 8 bits - 11025hz", "Son wave = 47% memoire."]
        got = s.copied("Memo1")
        if got != want:
            raise Failure("the report reads " + " | ".join(got) + " instead of " + " | ".join(want))
        box = s.one_click_opens("PlayButton", "TRAVOMEL", "the box of a Play without sound output")
        # Its text is the window tests' to read (Qt's boxes copy it on Windows only); the screen shows it.
        screenshot(s.x, "play-without-output")
        s.x.key("Return")
        wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
        s.check_nothing_but_main("the box was answered (one box, no second one)")
        s.click("PlayButton")  # greyed now: nothing more
        s.check_nothing_but_main("a second click on Play")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def port_missing(s):
        # An adapter is COM1; COM2 leads nowhere.
        opened(s)
        s.click("RadioButton2")
        wait_for("COM1 closed after the click on COM2", lambda: s.com1.rdev not in s.open_fds_rdevs(), 5)
        one_line_box[:] = [only_the_refusal(s, 'the "Impossible d\'ouvrir le port COM2 !" box', "refused-missing-port")]
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def port_off_speed(s):
        opened(s)
        # Another hand takes the line to 9600 baud, as a driver that cannot make 150 leaves it.
        attrs = termios.tcgetattr(s.com1.slave)
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(s.com1.slave, termios.TCSANOW, attrs)
        only_the_refusal(s, "the 150-baud box", "refused-speed")
        if s.com1.rdev in s.open_fds_rdevs():
            raise Failure("COM1 is still open after the 150-baud refusal")
        # Opened again, the line is set to 150 baud: now the go-ahead comes, and is cancelled.
        box = s.one_click_opens("envcmd", "Warning", 'the "Allumez le montage en mode prog (duree 20mins)" box')
        screenshot(s.x, "go-ahead-after-refusal")
        s.x.key("Escape")
        wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)
        s.check_nothing_but_main("the go-ahead box was cancelled")
        if any(line.bytes() for line in s.lines):
            raise Failure("bytes reached the line although the go-ahead box was cancelled")
        s.proc.send_signal(signal.SIGTERM)
        s.wait_exit(5, "SIGTERM")

    def untouched(s, line):
        if line.rdev in s.open_fds_rdevs() or line.settings()[5] != termios.B9600:
            raise Failure(f"{line.device} was opened although another program holds it")

    def foreign_lock(s, pid):
        # minicom's lock, its program running: the port is not opened at start-up, nor at Envoyer.
        s.wait_window()
        s.first_focus()
        time.sleep(1)  # the start-up open has had its chance
        untouched(s, s.com1)
        only_the_refusal(s, 'the "Impossible d\'ouvrir le port COM1 !" box', "refused-foreign-lock", one_line=True)
        untouched(s, s.com1)
        if s.lock_file("LCK..ttyS0") != f"{pid:>10}\n".encode():
            raise Failure(f"minicom's lock was changed: {s.lock_file('LCK..ttyS0')!r}")
        log("  minicom's lock untouched, COM1 never opened")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def stale_lock(s):
        # Left by a program that has ended: removed, and the port used; the lock there is ours.
        opened(s)
        mine = s.lock_file("LCK..ttyS0")
        if mine is None or mine.split(b"\n")[0].strip() != str(s.pid).encode():
            raise Failure(f"LCK..ttyS0 once COM1 is open: {mine!r}, not the program's own")
        log(f"  the stale lock replaced by the program's own (pid {s.pid})")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def unplugged_while_idle(s):
        # A file loaded, the adapter pulled out, then Envoyer: the port is found gone before the
        # user is asked to switch the device on.
        opened(s)
        s.load("Button2", sound_path)
        s.com1.lose()
        log("  far end of COM1 closed while idle")
        only_the_refusal(s, 'the "Impossible d\'ouvrir le port COM1 !" box', "refused-unplugged", one_line=True,
                         load=False)
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def upload_reaches(s, line, other):
        s.load("Button3", positions_path)
        box = s.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
        accept_positions_box(s, box)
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
        case("positions file through the file dialog, one click on Envoyer, sent at the pace, then the close box",
             close_box)
        case("sound through the file dialog, one click on Envoyer, go-ahead cancelled, then the close box",
             sound_cancelled)
        case("sound sent, then the close box during the transfer: the program ends, the line goes quiet",
             close_box_during_sound)
        case("window icon; the port follows the radio (click, Alt+1); SIGTERM while idle", sigterm_idle)
        case("Tab reaches Envoyer after a positions load; SIGTERM during a transfer", sigterm_transfer)
        case("no ttyS port, an adapter at /dev/ttyUSB0: COM1 reaches it", laptop_adapter, ("/dev/ttyUSB0",))
        case("a port at /dev/ttyS0 and an adapter at /dev/ttyUSB0: COM2 reaches the adapter", desktop_adapter,
             ("/dev/ttyS0", "/dev/ttyUSB0"))
        empty = os.path.join(workdir, "no-gstreamer-plugins")
        os.makedirs(empty, exist_ok=True)
        if not run_case("no GStreamer plugin, no sound server: a sound loads with its lines and no box, "
                        "Play gives one box", play_without_plugins, binary, x, workdir, layout,
                        environment={"GST_PLUGIN_SYSTEM_PATH_1_0": empty, "GST_PLUGIN_PATH_1_0": empty,
                                     "GST_REGISTRY_1_0": os.path.join(empty, "registry.bin")}):
            failures.append("play without plugins")
        case("COM2 leads nowhere: Envoyer shows only « Impossible d'ouvrir le port COM2 ! »", port_missing,
             ("/dev/ttyUSB0",))
        case("COM1 taken to 9600 baud behind the program's back: Envoyer shows only the 150-baud box, "
             "then the go-ahead once the port is reopened at 150", port_off_speed)
        # Another serial program, as root or not, in the same /run/lock.
        with subprocess.Popen(["sleep", "1000"]) as minicom:
            try:
                case("another program's lock file at /run/lock/LCK..ttyS0, its program running: COM1 is not "
                     "opened, Envoyer shows only « Impossible d'ouvrir le port COM1 ! »",
                     lambda s: foreign_lock(s, minicom.pid), locks={"LCK..ttyS0": minicom.pid})
            finally:
                minicom.kill()
        ended = subprocess.Popen(["true"])
        ended.wait()
        case("a lock file left by a program that has ended: removed, COM1 opened", stale_lock,
             locks={"LCK..ttyS0": ended.pid})
        case("a file loaded, then COM1's adapter pulled out: Envoyer shows only « Impossible d'ouvrir le port "
             "COM1 ! »", unplugged_while_idle)
    finally:
        stop_desktop()
    return outcome(failures, workdir)


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)  # the reader thread gets the interpreter back at once
    if len(sys.argv) > 1 and sys.argv[1] == "--in-namespace":
        run_in_namespace(sys.argv[2:])
    run_script(main)
