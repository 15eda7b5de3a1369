#!/usr/bin/env python3
"""Windows programs under wine64, with pseudo-terminals for serial ports.

Used as a module by the Windows end-to-end tests and from the command line:

  wine_harness.py run [--com N] [--no-display] [--cwd DIR] -- program.exe [argument...]
      runs one program (a QtTest program, say; CTest's emulator for the Windows test build) and
      exits with its status; the bytes that reached each port are logged.
  wine_harness.py selftest serial_probe.exe
      the harness itself: a plain Win32 program opens COM1, sets 150 8N1 and writes; every byte must
      arrive, with the line settings it set, and a closed far end must fail its next write.

Whatever runs, runs as root inside a mount namespace of its own (the harness re-executes itself
under `unshare -m`), on a /dev that is a private tmpfs holding only null, zero, full, random,
urandom, tty, a new devpts instance with its ptmx, and shm: Wine can never reach the machine's
/dev/ttyS*. Each port is a pty whose far end the harness reads (every byte timestamped on
CLOCK_MONOTONIC, with the line settings of that moment); Wine reaches it through the registry
(HKLM\\Software\\Wine\\Ports, COMn = /dev/travomel/comN, a link the harness points at the pty's
slave). Every run gets a fresh prefix: a copy of a pristine one made once per Wine version and cached,
or (fresh=True) one made for the run. Xvfb with openbox gives the display. At the end wineserver -k,
and any process left in the namespace is a failure.

Exit status of the command line: 0 passed, 1 failed, 77 skipped (not root, no unshare, no wine64...).
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import sandbox  # noqa: E402
import travomel_e2e as e2e  # noqa: E402
from sandbox import SKIP, Failure, Skip, line_problems, log  # noqa: E402,F401

NAMESPACE_MARK = "TRAVOMEL_WINE_NAMESPACE"  # the pid that entered the namespace
PORT_DIR = "/dev/travomel"  # in the private /dev only: where the registry's Ports point
TEMPLATE_PORTS = (1, 2, 3, 4)  # the Ports values of the cached prefix; a run keeps those it has
MINGW_DLL_DIRS = ("/usr/lib/gcc/x86_64-w64-mingw32/12-posix", "/usr/x86_64-w64-mingw32/lib")
# Wine looks for Mono and Gecko at every new prefix otherwise (and would offer to download them).
DLL_OVERRIDES = "mscoree,mshtml="
# Debian's fonts-wine: Wine's own stand-ins for Tahoma, MS Sans Serif, Marlett... Debian's Wine 8
# looks for them at "<data dir>\../fonts", a name it cannot open, so a prefix links them itself.
WINE_FONTS = "/usr/share/wine/fonts"


def wine_tools():
    wine = shutil.which("wine64") or ("/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else None)
    server = shutil.which("wineserver") or ("/usr/lib/wine/wineserver"
                                            if os.access("/usr/lib/wine/wineserver", os.X_OK) else None)
    return wine, server


def preflight(display=True):
    wine, server = wine_tools()
    if sys.platform == "linux" and (not wine or not server):
        raise Skip("wine64 is not installed")
    sandbox.preflight(("Xvfb", "openbox", "xprop", "xdotool", "xwininfo") if display else (),
                      "(Wine runs in a private mount namespace with a /dev of its own)")


# ---------------------------------------------------------------------------------------------
# The namespace and its /dev.

def in_namespace():
    return os.environ.get(NAMESPACE_MARK) == str(os.getpid())


def enter_namespace():
    """Re-executes this very script inside a new mount namespace (same pid: unshare execs it) and
    returns there; in the namespace, puts the private /dev in place."""
    if not in_namespace():
        env = dict(os.environ, **{NAMESPACE_MARK: str(os.getpid())})
        sys.stdout.flush()
        sys.stderr.flush()
        os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                               os.path.abspath(sys.argv[0]), *sys.argv[1:]], env)
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    private_dev()


def private_dev():
    """The sandbox's /dev, with a devpts instance of its own: the ptys made from now on are this
    namespace's, and no serial device of the machine's is in sight; the ports' links go in PORT_DIR."""
    sandbox.private_dev(own_ptys=True)
    os.mkdir(PORT_DIR)


# ---------------------------------------------------------------------------------------------
# Ports: a pty each, the far end read by a thread of the harness's.

class Port(sandbox.Line):
    """COMn on a pty, which Wine reaches through the link the Ports key names."""

    def __init__(self, number):
        self.link = os.path.join(PORT_DIR, f"com{number}")
        super().__init__(f"COM{number}")
        self.name = self.device

    def plug_in(self):
        """A pty behind the link: at the start, or a new adapter in the place of one lost."""
        super().plug_in()
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(self.path, self.link)

    def remove_device(self):
        """The device gone with the adapter: a new open finds nothing."""
        if os.path.lexists(self.link):
            os.unlink(self.link)


# ---------------------------------------------------------------------------------------------
# Prefixes.

def winpath(path):
    """A Unix path as the program sees it under Wine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "travomel", "wine")


def ports_reg(numbers):
    lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]"]
    lines += [f'"COM{n}"="{PORT_DIR}/com{n}"' for n in numbers]
    return "\r\n".join(lines) + "\r\n"


class Wine:
    """One prefix and what runs in it."""

    def __init__(self, workdir, display=None, prefix=None):
        self.workdir = workdir
        self.wine, self.server = wine_tools()
        self.prefix = prefix or os.path.join(workdir, "prefix")
        self.display = display
        self.home = os.path.join(workdir, "home")
        os.makedirs(self.home, exist_ok=True)
        self.procs = []
        self.serial = 0
        self.server_started = False

    def env(self, extra=None, dll_dirs=()):
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.home, "USER": "root", "LOGNAME": "root",
               "LANG": "C.UTF-8", "WINEPREFIX": self.prefix, "WINEDLLOVERRIDES": DLL_OVERRIDES,
               "WINEDEBUG": "-all", "XDG_RUNTIME_DIR": self.home, "WINEARCH": "win64"}
        if self.display:
            env["DISPLAY"] = self.display
        if dll_dirs:
            env["WINEPATH"] = ";".join(winpath(d) for d in dll_dirs)
        env.update(extra or {})
        return env

    def log_file(self, name):
        self.serial += 1
        return os.path.join(self.workdir, f"{self.serial:02d}-{name}.log")

    def start_server(self):
        """The prefix's wineserver, started by hand so that what it prints (on -k it dumps its
        objects) goes to a log of its own, not into a program's output."""
        if self.server_started:
            return
        with open(os.path.join(self.workdir, "wineserver.log"), "ab") as out:
            subprocess.run([self.server, "-p"], env=self.env(), stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.STDOUT, timeout=60)
        self.server_started = True

    def start(self, argv, name="wine", cwd=None, env=None, dll_dirs=()):
        """wine64 argv... in the background, its output (both streams) in a log file of its own."""
        self.start_server()
        path = self.log_file(name)
        out = open(path, "wb")
        proc = subprocess.Popen([self.wine, *argv], env=self.env(env, dll_dirs), cwd=cwd or self.workdir,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        out.close()
        proc.log_path = path
        self.procs.append(proc)
        return proc

    def run(self, argv, name="wine", timeout=300, **kw):
        """wine64 argv... to its end: (status, its output). timeout guards against a hang only."""
        proc = self.start(argv, name, **kw)
        try:
            status = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure(f"{name} did not end within {timeout} s (guard against a hang); log {proc.log_path}")
        with open(proc.log_path, "rb") as f:
            return status, f.read().decode(errors="replace")

    def run_qtest(self, exe, arguments=(), name=None, timeout=600, **kw):
        """A QtTest program to its end: (status, its report). QtTest on Windows writes its report with
        OutputDebugString when the program has no console, as under Wine with its output in a file:
        the report is asked for in a file instead (-o FILE,txt)."""
        name = name or os.path.splitext(os.path.basename(exe))[0]
        self.serial += 1
        report = os.path.join(self.workdir, f"{self.serial:02d}-{name}.txt")
        status, out = self.run([exe, *arguments, "-o", winpath(report) + ",txt"], name, timeout,
                               dll_dirs=dll_dirs_for(exe), **kw)
        try:
            with open(report, "rb") as f:
                text = f.read().decode(errors="replace").replace("\r\n", "\n")
        except OSError:
            text = "(no report written)\n"
        return status, text + out

    def wait_server(self, timeout=60):
        """Waits for the wineserver of this prefix to end (so the registry is written out)."""
        try:
            subprocess.run([self.server, "-w"], env=self.env(), timeout=timeout, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            self.kill()

    def kill(self, own_folder=False):
        """wineserver -k, then this prefix's socket folder removed (and the folder above it too with
        own_folder: a prefix made for this run has one to itself; copies share the template's)."""
        subprocess.run([self.server, "-k"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        self.server_started = False
        for proc in self.procs:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        # Debian's Wine keeps the server's socket folder under /tmp/<name in the prefix's "wineserver"
        # file>/server-<device>-<inode of the prefix>: this prefix's goes with it.
        try:
            with open(os.path.join(self.prefix, "wineserver")) as f:
                name = f.read().strip()
            st = os.stat(self.prefix)
            if name and "/" not in name:
                shutil.rmtree(os.path.join("/tmp", name, f"server-{st.st_dev:x}-{st.st_ino:x}"), ignore_errors=True)
                if own_folder:
                    os.rmdir(os.path.join("/tmp", name))
        except OSError:
            pass

    def create(self, ports=(1, 2)):
        """A new prefix: wineboot, then the Ports key imported with regedit. The server is Wine's own
        here, which ends by itself and writes the registry out."""
        os.makedirs(self.prefix, exist_ok=True)
        self.server_started = True
        status, out = self.run(["wineboot", "-i"], "wineboot", timeout=300)
        if status != 0:
            raise Failure(f"wineboot -i ended with {status}: {out[-500:]}")
        reg = os.path.join(self.workdir, "ports.reg")
        with open(reg, "w", encoding="utf-8") as f:
            f.write(ports_reg(ports))
        status, out = self.run(["regedit", "/S", winpath(reg)], "regedit")
        if status != 0:
            raise Failure(f"regedit /S ports.reg ended with {status}: {out[-500:]}")
        self.wait_server()
        self.server_started = False
        with open(os.path.join(self.prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
            registry = f.read()
        if any(f'"COM{n}"="{PORT_DIR}/com{n}"' not in registry for n in ports):
            raise Failure("the Ports key did not reach the prefix's registry")


def link_wine_fonts(prefix):
    """Links Wine's own fonts into the prefix's C:\\windows\\Fonts, where every Wine process loads
    its fonts from (without them Qt's boxes fall back to a serif, and the window to wider faces)."""
    if not os.path.isdir(WINE_FONTS):
        log(f"  {WINE_FONTS} is missing (Debian package fonts-wine): the program draws in fallback fonts")
        return
    folder = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(WINE_FONTS):
        link = os.path.join(folder, name)
        if not os.path.lexists(link):
            os.symlink(os.path.join(WINE_FONTS, name), link)


def keep_ports(prefix, numbers):
    """Leaves in a stopped prefix's registry only the Ports values of the COM ports this run has:
    Wine lists every value in SERIALCOMM, present or not, and the program counts them."""
    path = os.path.join(prefix, "system.reg")
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    section, kept = None, []
    wanted = {f'"COM{n}"="{PORT_DIR}/com{n}"' for n in numbers}
    for line in lines:
        if line.startswith("["):
            section = line.split("]", 1)[0]
        if section == "[Software\\\\Wine\\\\Ports" and line.startswith('"COM') and line not in wanted:
            continue
        kept.append(line)
    if sum(1 for line in kept if line in wanted) != len(wanted):
        raise Failure(f"the prefix's Ports key lacks some of COM{numbers}")
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(kept))


def template_prefix(workdir):
    """The pristine prefix, made once per Wine version (under a lock) and kept in the cache."""
    wine, _ = wine_tools()
    version = subprocess.run([wine, "--version"], capture_output=True, text=True).stdout.strip() or "unknown"
    root = cache_dir()
    os.makedirs(root, exist_ok=True)
    target = os.path.join(root, f"prefix{len(TEMPLATE_PORTS)}-" + "".join(c if c.isalnum() or c in ".-" else "_" for c in version))
    with open(os.path.join(root, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(target):
            log(f"  making a Wine prefix for {version} (once; kept in {root})")
            stage = tempfile.mkdtemp(prefix="making-", dir=root)
            try:
                maker = Wine(os.path.join(workdir, "template"), prefix=os.path.join(stage, "prefix"))
                maker.create(TEMPLATE_PORTS)
                maker.kill(own_folder=True)  # nothing runs by now: the server's socket folders go
                os.rename(os.path.join(stage, "prefix"), target)
            finally:
                shutil.rmtree(stage, ignore_errors=True)
    return target


# ---------------------------------------------------------------------------------------------
# The whole setting: namespace, ports, display, prefix.

class Harness:
    """with Harness(ports=(1, 2), display=True) as h: h.wine.run([...]); h.ports[1].bytes() ..."""

    def __init__(self, ports=(1,), display=True, window_manager=True, fresh=False, workdir=None, keep=False):
        preflight(display)
        enter_namespace()
        self.workdir = workdir or tempfile.mkdtemp(prefix="travomel-wine-")
        os.makedirs(self.workdir, exist_ok=True)
        self.keep = keep
        self.ports = {n: Port(n) for n in ports}
        self.recorder = sandbox.Reader(self.ports.values())
        self.x, self._stop_desktop = None, None
        self.display_wanted, self.window_manager, self.fresh = display, window_manager, fresh
        self.wine = None

    def __enter__(self):
        self.watcher = start_watcher()
        # A SIGTERM (CTest's timeout, a person's ^C) still tears down.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
        self.recorder.start()
        try:
            if self.display_wanted:
                display, self._stop_desktop = sandbox.start_desktop(self.workdir, self.window_manager)
                self.x = e2e.X(display)
            self.wine = Wine(self.workdir, self.x.display if self.x else None)
            if self.fresh:
                self.wine.create(tuple(self.ports) or (1,))
            else:
                subprocess.run(["cp", "-a", template_prefix(self.workdir), self.wine.prefix], check=True)
                keep_ports(self.wine.prefix, tuple(self.ports))
            link_wine_fonts(self.wine.prefix)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        left = []
        try:
            if self.wine:
                self.wine.kill(own_folder=self.fresh)
        finally:
            if self._stop_desktop:
                self._stop_desktop()
            self.recorder.stop = True
            self.recorder.join()
            for port in self.ports.values():
                port.close()
            left = stray_processes(ignore={self.watcher})
            stop_watcher(self.watcher)
            for pid, cmd in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if left and exc[0] is None:
            raise Failure("processes left after wineserver -k: " + "; ".join(f"{pid} {cmd}" for pid, cmd in left))
        return False

    def cleanup(self, passed):
        if passed and not self.keep:
            shutil.rmtree(self.workdir, ignore_errors=True)


def run_script(main, count, usage):
    """A test script's entry: exits with main(*its `count` arguments), 77 when skipped, 2 with
    `usage` when the arguments are not `count`."""
    sys.setswitchinterval(0.0005)  # the recorder thread gets the interpreter back at once
    if len(sys.argv) != count + 1:
        print(usage, file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(*sys.argv[1:]))
    except Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        sys.exit(SKIP)

def start_watcher():
    """A child that outlives a harness killed outright (SIGKILL) and then ends whatever the harness
    started: every other process in this mount namespace. It wakes when its pipe from the harness
    closes, which only the harness's end does; a harness that tears down first stops it."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            # Nothing of the harness's held here: a pty's far end must close when the harness closes it.
            os.closerange(3, read_end)
            os.closerange(read_end + 1, 1 << 16)
            os.setsid()  # out of the harness's process group: a ^C there does not end it first
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            while os.read(read_end, 1):
                pass
            mine = os.readlink("/proc/self/ns/mnt")
            for _ in range(3):
                for entry in os.listdir("/proc"):
                    if entry.isdigit() and int(entry) != os.getpid():
                        try:
                            if os.readlink(f"/proc/{entry}/ns/mnt") == mine:
                                os.kill(int(entry), signal.SIGKILL)
                        except OSError:
                            pass
                time.sleep(0.2)
        finally:
            os._exit(0)
    os.close(read_end)
    start_watcher.pipes[pid] = write_end
    return pid


start_watcher.pipes = {}


def stop_watcher(pid):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(start_watcher.pipes.pop(pid))


def stray_processes(ignore=()):
    """Processes in this mount namespace other than the harness itself: all were started by it."""
    mine = os.readlink("/proc/self/ns/mnt")
    left = []
    deadline = time.monotonic() + 5
    while True:
        left = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid() or int(entry) in ignore:
                continue
            try:
                if os.readlink(f"/proc/{entry}/ns/mnt") != mine:
                    continue
                with open(f"/proc/{entry}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        continue  # a zombie child not yet reaped: already gone
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
            left.append((int(entry), cmd))
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.1)


# ---------------------------------------------------------------------------------------------
# Where a program's DLLs are: its own folder, Qt's and the sound libraries' (from the CMake cache of
# the build it came from), mingw's runtime.

def dll_dirs_for(exe):
    dirs = [os.path.dirname(os.path.abspath(exe))]
    folder = dirs[0]
    while folder != "/":
        cache = os.path.join(folder, "CMakeCache.txt")
        if os.path.exists(cache):
            with open(cache, errors="replace") as f:
                for line in f:
                    if line.startswith("Qt6_DIR:"):
                        qt = os.path.normpath(os.path.join(line.split("=", 1)[1].strip(), "..", "..", ".."))
                        dirs.append(os.path.join(qt, "bin"))
                    elif line.startswith("TRAVOMEL_AUDIO_PREFIX:"):
                        dirs.append(os.path.join(line.split("=", 1)[1].strip(), "bin"))
            break
        folder = os.path.dirname(folder)
    return dirs + [d for d in MINGW_DLL_DIRS if os.path.isdir(d)]


def is_qtest(exe):
    """Whether a Windows program imports Qt's test library (by its import table)."""
    try:
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True).stdout
    except OSError:
        return False
    return any(line.strip().lower().startswith("dll name: qt6test") for line in out.splitlines())


# ---------------------------------------------------------------------------------------------
# Command line.

def describe_arrivals(port):
    data = port.bytes()
    gaps = [(b[0] - a[0]) * 1000 for a, b in zip(port.arrivals, port.arrivals[1:])]
    text = f"{port.name}: {len(data)} bytes"
    if gaps:
        text += f", gaps {min(gaps):.1f}-{max(gaps):.1f} ms"
    if port.settings_seen:
        problems = line_problems(port.settings_seen[0])
        text += ", line " + ("150 8N1, no flow control" if not problems else "; ".join(problems))
    return text


def command_run(args):
    """run [--com N]... [--no-display] [--cwd DIR] -- program.exe [argument...]"""
    ports, display, cwd = [], True, None
    while args and args[0] != "--":
        opt = args.pop(0)
        if opt == "--com":
            ports.append(int(args.pop(0)))
        elif opt == "--no-display":
            display = False
        elif opt == "--cwd":
            cwd = args.pop(0)
        else:
            raise SystemExit(f"unknown option {opt}")
    if not args or args[0] != "--" or len(args) < 2:
        raise SystemExit("usage: wine_harness.py run [--com N]... [--no-display] [--cwd DIR] -- program.exe [arg...]")
    exe, arguments = os.path.abspath(args[1]), args[2:]
    with Harness(ports=tuple(ports) or (1,), display=display, window_manager=False) as h:
        if is_qtest(exe) and "-o" not in arguments:
            status, out = h.wine.run_qtest(exe, arguments, cwd=cwd or os.getcwd(), timeout=3600)
        else:
            status, out = h.wine.run([exe, *arguments], os.path.basename(exe), cwd=cwd or os.getcwd(),
                                     dll_dirs=dll_dirs_for(exe), timeout=3600)
        sys.stdout.write(out)
        for port in h.ports.values():
            if port.arrivals:
                log(describe_arrivals(port))
    h.cleanup(True)
    return status


def command_selftest(args):
    """The harness on a plain Win32 program: bytes, line settings, a lost port, nothing left behind."""
    probe = os.path.abspath(args[0])
    message = "TRAVOMEL\r\n"
    failures = []
    with Harness(ports=(1, 2), display=False) as h:
        status, out = h.wine.run([probe, "COM1", message], "probe-com1", dll_dirs=dll_dirs_for(probe))
        com1, com2 = h.ports[1], h.ports[2]
        log(f"  probe on COM1: status {status}, said {out.strip()!r}; {describe_arrivals(com1)}")
        if status != 0:
            failures.append(f"the probe ended with {status}: {out.strip()}")
        if com1.bytes() != message.encode():
            failures.append(f"COM1 got {com1.bytes()!r}, not {message.encode()!r}")
        if com2.bytes():
            failures.append(f"COM2 got {com2.bytes()!r}")
        problems = sorted({p for attrs in com1.settings_seen for p in line_problems(attrs)})
        if not com1.settings_seen or problems:
            failures.append("COM1's line while the probe held it: " + ("; ".join(problems) or "never read"))
        batched = [c for _, c in com1.arrivals if len(c) > 1]
        if batched:
            failures.append(f"reads of more than one byte: {batched!r}")
        # The far end closed after the third byte: the probe's next write must fail.
        com2.lose_after = 3
        status, out = h.wine.run([probe, "COM2", "0123456789", "100"], "probe-lost", dll_dirs=dll_dirs_for(probe))
        log(f"  probe on COM2, far end closed after 3 bytes: status {status}, said {out.strip()!r}")
        if status != 4 or "write failed" not in out:
            failures.append(f"a write after the far end closed did not fail (status {status}, {out.strip()!r})")
        if com2.bytes() != b"012":
            failures.append(f"COM2 got {com2.bytes()!r} before its loss, not b'012'")
    for f in failures:
        log(f"  FAILED: {f}")
    h.cleanup(not failures)
    if failures:
        log(f"FAILED; logs in {h.workdir}")
        return 1
    log("PASSED")
    return 0


def main():
    args = sys.argv[1:]
    commands = {"run": command_run, "selftest": command_selftest}
    if not args or args[0] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return commands[args[0]](args[1:])
    except Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        return SKIP


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)  # the recorder thread gets the interpreter back at once
    sys.exit(main())
