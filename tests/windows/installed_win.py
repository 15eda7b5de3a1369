#!/usr/bin/env python3
"""The Windows installer and the installed program, under wine64 (wine_harness.py).

The installer runs silently (/S) in a prefix made for this run; the installed travomel.exe is then
started as a Start-menu shortcut starts it, on Xvfb with openbox, COM1 a pty behind Wine's Ports key,
and driven from outside as a person drives it: the real pointer clicks at the centres of the
controls (where the Windows build lays them out, from layout_probe.exe run in the same prefix), paths
are typed at a person's pace, the boxes are answered from the keyboard.

- the installed example positions loaded through the file dialog, one click on Envoyer, the box
  answered: the far end gets the file less its final CR LF (the loader's rule, as on Linux), byte by
  byte at 150 8N1 without flow control, never faster than the device's pause; then the close box;
- the same file named on the command line, and the far end closed after the tenth byte: one
  "Transfert interrompu" box, no second one, and the program still ends cleanly;
- two copies of the program on COM1 (Wine lets a COM port be opened twice): while the first sends a
  long positions file, the second's Envoyer gives "Impossible d'ouvrir le port COM1 !" and no go-ahead
  box, and the far end gets the first's bytes alone.

Screenshots go to $TRAVOMEL_E2E_SHOTS (if set) as win-*.png.

  installed_win.py path/to/travomel-VERSION-setup-x64.exe path/to/layout_probe.exe
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402
import sandbox  # noqa: E402  (tests/support, on the path wine_harness set)

e2e = wh.e2e
LOST_AFTER = 10
LOST_TEXT = "Transfert interrompu : erreur sur le port COM1 !"
REFUSED_TEXT = "Impossible d'ouvrir le port COM1 !"
GO_AHEAD = 'the "Allumez le montage en mode prog et attendez" box'
# About 39 s at 70 ms a byte: time for a second copy to start under Wine and be refused meanwhile.
LONG_POSITIONS = b"#nfor GPS\r\n" + b"".join(b"'P%02d'\t43.%04d\t1.5000\t'50'\r\n" % (i, i) for i in range(21))


def shot(h, name):
    sandbox.keep_shot(h.x.display, f"win-{name}")


def on_the_wire(data):
    """What the loader sends of a positions file: all of it less a final CR LF, at most 8192 bytes."""
    if data.endswith(b"\r\n"):
        data = data[:-2]
    return data[:8192]


def install(h, setup):
    status, out = h.wine.run([setup, "/S"], "installer", timeout=600)
    if status != 0:
        raise e2e.Failure(f"the installer ended with {status}: {out[-500:]}")
    drive = os.path.join(h.wine.prefix, "drive_c")
    found = []
    for top in ("Program Files", "Program Files (x86)"):
        for folder, _, files in os.walk(os.path.join(drive, top)):
            found += [os.path.join(folder, f) for f in files if f.lower() == "travomel.exe"]
    if len(found) != 1:
        raise e2e.Failure(f"after the installer, travomel.exe is at {found or 'no place'} under {drive}")
    folder = os.path.dirname(found[0])
    names = {f.lower() for f in os.listdir(folder)}
    missing = [f for f in ("qt6core.dll", "qt6gui.dll", "qt6widgets.dll", "qt.conf") if f not in names]
    # The uninstaller, "Désinstaller.exe".
    if missing or not any("install" in f and f.endswith(".exe") for f in names):
        raise e2e.Failure(f"the installed folder {folder} lacks {missing or 'an uninstaller'}: {sorted(names)}")
    shortcuts = [os.path.join(d, f) for d, _, fs in os.walk(drive) for f in fs
                 if f.lower().endswith(".lnk") and "travomel" in (d + f).lower()]
    if not shortcuts:
        raise e2e.Failure("no Start-menu shortcut to the program")
    wh.log(f"  installed: {found[0][len(drive):]}; shortcut {shortcuts[0][len(drive):]}")
    return found[0]


def windows_path(h, unix_path):
    """C:\\... for a file inside the prefix's drive C."""
    drive = os.path.join(h.wine.prefix, "drive_c")
    return "C:\\" + os.path.relpath(unix_path, drive).replace("/", "\\")


def read_layout(h, probe):
    """Where the Windows build lays out the controls: layout_probe.exe, in this prefix (its fonts,
    the Windows style), on the same display."""
    if not probe.lower().endswith(".exe"):
        return e2e.read_layout(probe)  # the Linux build's, by hand: the same geometry, other fonts
    status, out = h.wine.run([probe], "layout_probe", dll_dirs=wh.dll_dirs_for(probe), timeout=120)
    layout = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1].lstrip("-").isdigit() and parts[2].lstrip("-").isdigit():
            layout[parts[0]] = (int(parts[1]), int(parts[2]))
    if status != 0 or "sdposcmd" not in layout:
        raise e2e.Failure(f"layout_probe.exe ended with {status}: {out[-500:]}")
    return layout


class WineSession(e2e.Session):
    """One run of the installed program under Wine; the e2e Session's driving, Wine's start."""

    def __init__(self, h, exe, layout, arguments=()):
        self.binary, self.x, self.workdir, self.layout = exe, h.x, h.workdir, layout
        self.lines = [h.ports[1]]
        self.com1, self.com2 = h.ports[1], None
        # As the shortcut starts it: in its own folder.
        self.proc = h.wine.start([exe, *arguments], "travomel", cwd=os.path.dirname(exe))
        self.pid = self.proc.pid  # Wine's windows carry the pid of the wine process that is the program
        self.log_path, self.log_start = self.proc.log_path, 0
        self.window = None

    def check_com1_opened(self):
        # The window opens COM1 when it becomes active; the line then reads 150 8N1.
        e2e.wait_for("COM1 opened at 150 baud", lambda: self.com1.settings()[5] == termios.B150, 10)
        problems = wh.line_problems(self.com1.settings())
        if problems:
            raise e2e.Failure("COM1 line settings: " + "; ".join(problems))
        wh.log("  COM1 open: 150 8N1, no flow control")

    def box_text(self, box):
        """What a box says, as a person copies it: Ctrl+C on the box, read from the clipboard."""
        self.x.xdotool("windowfocus", str(box), check=False)
        time.sleep(0.2)
        self.x.key("ctrl+c")
        try:
            return e2e.wait_for("the box's text on the clipboard", self.x.clipboard, 5)
        except e2e.Failure:
            return None


def case(title, body, failures, h):
    wh.log(f"- {title}")
    try:
        body()
        wh.log("  ok")
    except e2e.Failure as err:
        wh.log(f"  FAILED: {err}")
        sandbox.screenshot(h.x.display, os.path.join(h.workdir, f"failed-{len(failures)}.png"))
        failures.append(title)


def main(setup, probe):
    failures = []
    with wh.Harness(ports=(1,), display=True, fresh=True) as h:
        installed = []
        case("the installer run silently in a new prefix: the program, its DLLs, qt.conf, the uninstaller "
             "and a Start-menu shortcut", lambda: installed.append(install(h, os.path.abspath(setup))), failures, h)
        if not installed:
            h.cleanup(False)
            return e2e.outcome(failures, h.workdir)
        exe = installed[0]
        example = os.path.join(os.path.dirname(exe), "exemples", "positions.txt")
        with open(example, "rb") as f:
            expected = on_the_wire(f.read())
        layout = read_layout(h, os.path.abspath(probe))
        line = h.ports[1]

        def through_the_dialog():
            line.reset()
            s = WineSession(h, exe, layout)
            try:
                s.wait_window()
                s.first_focus()
                s.check_com1_opened()
                shot(h, "window")
                s.load("Button3", windows_path(h, example), shot="win-file-dialog")
                time.sleep(0.5)
                shot(h, "positions-loaded")
                box = s.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
                shot(h, "go-ahead")
                time.sleep(0.2)
                if line.bytes():
                    raise e2e.Failure("bytes reached the line before the box was answered")
                s.x.key("Return")
                e2e.wait_for("the first bytes", lambda: line.count() >= 3, 10)
                time.sleep(1)
                shot(h, "sending")
                e2e.wait_for("the whole positions stream", lambda: line.count() >= len(expected),
                             len(expected) * 0.2 + 10)
                time.sleep(0.5)  # nothing may follow
                e2e.check_pace(line, expected)
                line_faults = sorted({p for attrs in line.settings_seen for p in wh.line_problems(attrs)})
                if line_faults:
                    raise e2e.Failure("the line during the transfer: " + "; ".join(line_faults))
                shot(h, "sent")
                s.x.close_window(s.window)
                s.wait_exit(10, "WM_DELETE_WINDOW (close box)")
            finally:
                s.kill()

        def port_lost():
            line.reset()
            line.lose_after = LOST_AFTER
            s = WineSession(h, exe, layout, [windows_path(h, example)])
            try:
                s.wait_window()
                s.first_focus()
                s.check_com1_opened()
                box = s.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
                s.x.key("Return")
                e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)
                e2e.wait_for(f"the far end closed after {LOST_AFTER} bytes", lambda: line.lost_at, 20)
                lost = e2e.wait_for("the lost-port box", s.other_window, 10)
                if s.x.name(lost) != "TRAVOMEL":
                    raise e2e.Failure(f"after the loss, \"{s.x.name(lost)}\" came up, not the lost-port box")
                shot(h, "port-lost")
                text = s.box_text(lost)
                if text is not None and LOST_TEXT not in text:
                    raise e2e.Failure(f"the box after the loss says {text!r}")
                wh.log(f"  one box: {text.strip()!r}" if text else "  one box (its text not on the clipboard)")
                s.x.key("Return")
                e2e.wait_for("the lost-port box to close", lambda: lost not in s.x.windows(s.pid), 5)
                s.check_nothing_but_main("the lost-port box was answered (no second box may follow)")
                if line.bytes() != expected[:LOST_AFTER]:
                    raise e2e.Failure(f"before the loss the line got {line.bytes()!r}, not {expected[:LOST_AFTER]!r}")
                s.x.close_window(s.window)
                s.wait_exit(10, "WM_DELETE_WINDOW (close box)")
            finally:
                s.kill()

        def two_copies():
            line.reset()
            long_file = os.path.join(h.workdir, "LONG.TXT")
            with open(long_file, "wb") as f:
                f.write(LONG_POSITIONS)
            long_expected = on_the_wire(LONG_POSITIONS)
            first = WineSession(h, exe, layout, [wh.winpath(long_file)])
            second = None
            try:
                first.wait_window()
                first.first_focus()
                first.check_com1_opened()
                box = first.one_click_opens("sdposcmd", "TRAVOMEL", GO_AHEAD)
                first.x.key("Return")
                e2e.wait_for("the go-ahead box to close", lambda: box not in first.x.windows(first.pid), 5)
                e2e.wait_for("the first copy's first bytes", lambda: line.count() >= 3, 10)
                second = WineSession(h, exe, layout, [wh.winpath(long_file)])
                second.wait_window()
                second.first_focus()
                refusal = second.one_click_opens("sdposcmd", "TRAVOMEL", "the refusal box, before any go-ahead box")
                shot(h, "second-copy-refused")
                text = second.box_text(refusal)
                if text is None or REFUSED_TEXT not in text:
                    raise e2e.Failure(f"the second copy's box says {text!r}, not {REFUSED_TEXT!r}")
                sent_then = line.count()
                if sent_then >= len(long_expected):
                    raise e2e.Failure("the first transfer ended before the second copy was refused")
                wh.log(f"  second copy refused ({REFUSED_TEXT!r} in its box) with {sent_then} of "
                       f"{len(long_expected)} bytes sent")
                second.x.key("Return")
                e2e.wait_for("the refusal box to close", lambda: refusal not in second.x.windows(second.pid), 5)
                second.check_nothing_but_main("the refusal was answered (no go-ahead box may follow)")
                second.x.close_window(second.window)
                second.wait_exit(10, "WM_DELETE_WINDOW (close box)")
                e2e.wait_for("the first copy's whole stream", lambda: line.count() >= len(long_expected),
                             len(long_expected) * 0.2 + 10)
                time.sleep(0.5)  # nothing may follow
                # The first's stream alone, byte for byte: the second's bytes would come inside it. The
                # pace itself is the other cases' business (two Wine programs make the far end's reads
                # later on a loaded machine).
                with line.lock:
                    arrivals = list(line.arrivals)
                gaps = [(b[0] - a[0]) * 1000 for a, b in zip(arrivals, arrivals[1:])]
                wh.log(f"  far end: {line.count()} bytes received for {len(long_expected)} sent, "
                       f"gaps {min(gaps):.1f}-{max(gaps):.1f} ms")
                if line.bytes() != long_expected:
                    raise e2e.Failure(f"the far end got {line.count()} bytes, not the first copy's {len(long_expected)}")
                first.x.close_window(first.window)
                first.wait_exit(10, "WM_DELETE_WINDOW (close box)")
            finally:
                if second:
                    second.kill()
                first.kill()

        case("the example positions through the file dialog, Envoyer, the box answered: byte for byte at "
             "150 8N1, then the close box", through_the_dialog, failures, h)
        case("two copies on COM1: the second's Envoyer refused while the first sends, whose bytes arrive "
             "alone", two_copies, failures, h)
        case(f"the example named on the command line, the far end closed after {LOST_AFTER} bytes: one "
             "lost-port box, then the close box", port_lost, failures, h)
    h.cleanup(not failures)
    return e2e.outcome(failures, h.workdir)


if __name__ == "__main__":
    wh.run_script(main, 2, __doc__)
