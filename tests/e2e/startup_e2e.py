#!/usr/bin/env python3
"""End-to-end: the real binary started the ways a desktop, a launcher or a script starts it, and the
files people really have.

Each case is one row: standard error closed, then a sound loaded (the window still answers, SIGTERM
ends it with 0); the displays and buses that stall or hang up, each of which once held the window
back for good or ended the program, and platforms Qt would abort on, named before xcb (the window
shows, by X11, all the same); "--" before a file whose name starts with "-"; a sound whose name is
Latin-1, not UTF-8 (it loads, and the Play control holds that very file); a sound whose name holds
line ends (one line in Memo1, its control characters shown as '?'); a positions file from an old Mac
editor with a UTF-8 mark (the CR and BOM lines after the count); a folder holding only a Latin-1 name,
opened in the file dialog (the name is listed, picked with the pointer and opened); an error box from
a file named on the command line (centred on the window); Alt+letter chords whose buttons are greyed (nothing typed into a report, while
AltGr on a French keyboard still types); and a second copy of the program started as root while the
first is mid-transfer, each in its own mount namespace with its own lock folder (the second is refused,
the first's bytes arrive exactly). The set-up (Xvfb, openbox, ptys at the serial devices' names in a
private /dev, the controls' centres from layout_probe, reports read through the clipboard) is the one
of travomel_e2e.py.

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import travomel_e2e as e2e  # noqa: E402

GO_AHEAD = 'the "Allumez le montage en mode prog et attendez" box'
LISTING = ["'A1'", "'B2'", "-" * 37, "Fichier valide 2 positions."]
# Long enough (about 17 s at 70 ms a byte) for a second program to be started and refused meanwhile.
LONG_POSITIONS = b"#nfor GPS\r\n" + b"".join(b"'P%02d'\t43.%04d\t1.5000\r\n" % (i, i) for i in range(10))
OTHER_POSITIONS = b"#nfor GPS\r\n'ZZ'\t0.0000\t0.0000\r\n"
# An old Mac editor's lines, after a UTF-8 mark.
MAC_POSITIONS = b"\xef\xbb\xbfInformations GPS\r'A1'\t43.3333\t1.5000\r'B2'\t44.1234\t2.2500\r"
CR_ONLY = "Attention : lignes terminées par CR seul ; le montage attend CR/LF."
BOM = "Attention : le fichier commence par une marque UTF-8 (BOM) ; le montage la recevra avant la ligne de préfixe."


def opened(s):
    s.wait_window()
    s.first_focus()
    s.check_com1_opened()


def close_and_exit(s):
    s.x.close_window(s.window)
    s.wait_exit(5, "WM_DELETE_WINDOW (close box)")


def start_transfer(s, expected):
    box = s.one_click_opens("sdposcmd", "TRAVOMEL", GO_AHEAD)
    s.x.key("Return")
    e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(s.pid), 5)
    e2e.wait_for("the first bytes on COM1", lambda: s.com1.bytes(), 5)
    return len(expected) * 0.2 + 10  # how long the rest may take, at most, on a loaded machine


def stderr_closed(s, sound):
    # The sound was named on the command line and is loaded before the window is driven; what the
    # program and its preview's player write on standard error goes to /dev/null.
    opened(s)
    target = os.readlink(f"/proc/{s.pid}/fd/2")
    if target != "/dev/null":
        raise e2e.Failure(f"descriptor 2 is {target}, not /dev/null")
    report = s.copied("Memo1")
    if report[:1] != [sound] or not report[-1].startswith("Son wave = "):
        raise e2e.Failure(f"Memo1 reads {report!r}")
    s.click("RadioButton2")
    s.wait_port(s.com2, s.com1)
    e2e.log(f"  descriptor 2 on /dev/null; the sound loaded; a click on COM2 moved the port: {report[-1]}")
    s.proc.send_signal(signal.SIGTERM)
    s.wait_exit(5, "SIGTERM")


def window_shows(s, shot=None):
    started = time.monotonic()
    # wait_window gives up after 20 s: a guard against a hang, not a measure of speed.
    s.wait_window()
    e2e.log(f"  window {time.monotonic() - started:.1f} s after the start")
    if shot:
        e2e.screenshot(s.x, shot)
    s.first_focus()
    s.check_com1_opened()
    close_and_exit(s)


def double_dash(s):
    opened(s)
    report = s.copied("Memo2")
    if report != LISTING:
        raise e2e.Failure(f"Memo2 reads {report!r}, expected {LISTING!r}")
    e2e.log("  -x.txt loaded: " + " | ".join(report))
    close_and_exit(s)


def latin1_name(s, raw, shown):
    opened(s)
    report = s.copied("Memo1")
    if report[:1] != [shown] or not report[-1].startswith("Son wave = "):
        raise e2e.Failure(f"Memo1 reads {report!r}, expected {shown!r} first")
    # The loader has closed it; the Play control holds the very file, by its own bytes.
    fd_dir = f"/proc/{s.pid}/fd".encode()
    held = [os.readlink(os.path.join(fd_dir, fd)) for fd in os.listdir(fd_dir)]
    if raw not in held:
        raise e2e.Failure(f"the program does not hold {raw!r} open (the Play control's file)")
    e2e.log(f"  shown as {shown!r}; held open by its bytes {raw!r}")
    close_and_exit(s)


def name_on_one_line(s, shown):
    opened(s)
    e2e.screenshot(s.x, "memo-name-on-one-line")
    report = s.copied("Memo1")
    expected = [shown, "Mode mono 8 bits - 11025hz", "Son wave = 47% memoire."]
    if report != expected:
        raise e2e.Failure(f"Memo1 reads {report!r}, expected {expected!r}")
    e2e.log(f"  Memo1: {report!r}")
    close_and_exit(s)


def mac_file_with_bom(s):
    opened(s)
    e2e.screenshot(s.x, "memo-cr-and-bom")
    report = s.copied("Memo2")
    expected = ["-" * 37, "Fichier valide 0 positions.", CR_ONLY, BOM]
    if report != expected:
        raise e2e.Failure(f"Memo2 reads {report!r}, expected {expected!r}")
    e2e.log(f"  Memo2: {report!r}")
    close_and_exit(s)


def dialog_layout(probe, folder, home):
    """Where the file dialog, as the program opens it on folder, shows its rows and its Ouvrir button
    (layout_probe, offscreen, with the program's settings folder): (width, height), {name: (x, y)}, (x, y)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home)
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="travomel-probe-"))
    done = subprocess.run([probe, "dialog", folder], env=env, cwd=folder, capture_output=True, timeout=30)
    if done.returncode != 0:
        raise e2e.Failure(f"layout_probe dialog failed: {done.stderr.decode(errors='replace').strip()}")
    size, rows, button = None, {}, None
    for line in done.stdout.decode().splitlines():
        what, rest = line.split(" ", 1)
        if what == "dialog":
            size = tuple(int(v) for v in rest.split())
        elif what == "row":
            name, x, y = rest.rsplit(" ", 2)
            rows[name] = (int(x), int(y))
        elif what == "open":
            button = tuple(int(v) for v in rest.split())
    return size, rows, button


def dialog_lists_latin1(s, probe, folder, name):
    opened(s)
    s.click("Button3")
    dialog = e2e.wait_for("the file dialog", lambda: (lambda w: w if w and s.x.name(w) == "Ouvrir" else None)(
        s.other_window()), 5)
    size, rows, button = dialog_layout(probe, folder, os.path.join(s.workdir, "home"))
    if list(rows) != [name]:
        raise e2e.Failure(f"the dialog lists {list(rows)!r} in {folder}, not [{name!r}]")
    # Qt's platforms may give the dialog a few pixels more or less: the rows stand from its top,
    # the buttons from its bottom right.
    left, top, width, height = s.x.geometry(dialog)
    if abs(width - size[0]) > 16 or abs(height - size[1]) > 16:
        raise e2e.Failure(f"the dialog is {width}x{height} on the screen, {size[0]}x{size[1]} in the probe")
    e2e.log(f"  dialog {width}x{height} on the screen ({size[0]}x{size[1]} in the probe), listing {list(rows)!r}")
    time.sleep(0.5)  # the folder read
    e2e.screenshot(s.x, "dialog-latin1-listed")
    s.x.click(left + rows[name][0], top + rows[name][1])
    time.sleep(0.3)
    e2e.screenshot(s.x, "dialog-latin1-picked")
    s.x.click(left + width - (size[0] - button[0]), top + height - (size[1] - button[1]))
    e2e.wait_for("the file dialog to close", lambda: dialog not in s.x.windows(s.pid), 10)
    s.check_nothing_but_main("the file dialog closed")
    report = s.copied("Memo2")
    if report != LISTING:
        raise e2e.Failure(f"Memo2 reads {report!r} after {name!r} was picked, expected {LISTING!r}")
    e2e.log(f"  {name!r} listed, picked with the pointer, opened: " + " | ".join(report))
    close_and_exit(s)


def box_centred(s):
    s.wait_window()
    box = e2e.wait_for("the error box of the missing file", s.other_window, 10)
    if s.x.name(box) != "TRAVOMEL":
        raise e2e.Failure(f"the box is \"{s.x.name(box)}\"")
    e2e.screenshot(s.x, "command-line-error-box")
    wx, wy, ww, wh = s.x.geometry(s.window)
    bx, by, bw, bh = s.x.geometry(box)
    off = (bx + bw / 2 - (wx + ww / 2), by + bh / 2 - (wy + wh / 2))
    e2e.log(f"  window {ww}x{wh}+{wx}+{wy}, box {bw}x{bh}+{bx}+{by}: centres {off[0]:+.1f}, {off[1]:+.1f} px apart")
    if abs(off[0]) > 2 or abs(off[1]) > 2:
        raise e2e.Failure("the box is not centred on the window")
    s.x.key("Return")
    e2e.wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
    s.check_nothing_but_main("the box was answered")
    close_and_exit(s)


def set_layout(x, layout):
    subprocess.run(["setxkbmap", "-layout", layout], env=x.env, check=True, timeout=10)


def alt_chords(s, positions):
    opened(s)
    # Before a load both Envoyer are greyed: Alt+E has no button to press.
    set_layout(s.x, "fr")
    try:
        s.click("Memo2")
        s.x.type("ab")
        s.x.key("alt+e")
        # AltGr is not Alt: "€" and "@" on a French keyboard.
        s.x.key("ISO_Level3_Shift+e")
        s.x.key("ISO_Level3_Shift+agrave")
        s.click("Memo1")
        s.x.type("cd")
        s.x.key("alt+e")
    finally:
        set_layout(s.x, "us")
    s.load("Button3", positions)
    # During a transfer Fichier Wave, Fichier Positions and the sound's Envoyer are greyed.
    rest = start_transfer(s, e2e.POSITIONS[:-2])
    s.click("Memo1")
    for chord in ("alt+w", "alt+p", "alt+e"):
        s.x.key(chord)
    if len(s.com1.bytes()) >= len(e2e.EXPECTED_ON_WIRE):
        raise e2e.Failure("the transfer ended before the chords were pressed")
    e2e.wait_for("the whole positions stream", lambda: len(s.com1.bytes()) >= len(e2e.EXPECTED_ON_WIRE), rest)
    memo1, memo2 = s.copied("Memo1"), s.copied("Memo2")
    want2 = ["ab€@"] + LISTING
    if memo1 != ["cd"] or memo2 != want2:
        raise e2e.Failure(f"Memo1 reads {memo1!r} (expected ['cd']), Memo2 {memo2!r} (expected {want2!r})")
    e2e.log(f"  Memo1 {memo1!r}, Memo2 {memo2!r}")
    close_and_exit(s)


def two_programs(s, binary, x, workdir, layout, other):
    opened(s)
    rest = start_transfer(s, LONG_POSITIONS[:-2])
    second = e2e.Session(binary, x, workdir, s.lines, layout, (other,))
    try:
        second.wait_window()
        second.first_focus()
        # Its first focus tried the port, quietly.
        time.sleep(0.5)
        if s.com1.rdev in second.open_fds_rdevs():
            raise e2e.Failure("the second program opened COM1 while the first was sending on it")
        # The box is « Impossible d'ouvrir le port COM1 ! » (see the screenshot; a message box gives
        # its text to no tool under X11): answered, no go-ahead follows and nothing is sent.
        box = second.one_click_opens("sdposcmd", "TRAVOMEL", "the refusal box")
        e2e.screenshot(x, "second-program-refused")
        if len(s.com1.bytes()) >= len(LONG_POSITIONS) - 2:
            raise e2e.Failure("the first transfer ended before the second program was refused")
        x.key("Return")
        e2e.wait_for("the refusal box to close", lambda: box not in x.windows(second.pid), 5)
        second.check_nothing_but_main("the refusal was answered (no go-ahead box may follow)")
        if s.com1.rdev in second.open_fds_rdevs():
            raise e2e.Failure("the second program holds COM1 open")
        e2e.log(f"  second program refused with {len(s.com1.bytes())} of {len(LONG_POSITIONS) - 2} bytes sent")
        close_and_exit(second)
    finally:
        second.kill()
    expected = LONG_POSITIONS[:-2]
    e2e.wait_for("the first program's whole stream", lambda: len(s.com1.bytes()) >= len(expected), rest)
    time.sleep(0.5)  # nothing may follow
    if s.com1.bytes() != expected:
        raise e2e.Failure(f"COM1 got {s.com1.bytes()!r}, expected the first program's {expected!r}")
    e2e.log(f"  COM1 got exactly the first program's {len(expected)} bytes")
    close_and_exit(s)


def main(binary, probe):
    e2e.preflight()
    for tool in ("xclip", "setxkbmap"):
        if shutil.which(tool) is None:
            raise e2e.Skip(f"{tool} is not installed")
    layout = e2e.read_layout(probe)
    workdir = tempfile.mkdtemp(prefix="travomel-start-e2e-")
    sound = os.path.join(workdir, "alerte.wav")
    e2e.write_sound(sound)
    # From an old disk: "Montélimar" in Latin-1, in a folder whose name is plain ASCII.
    latin1 = os.fsencode(workdir) + b"/Mont\xe9limar.wav"
    e2e.write_sound(latin1)
    # A name that would write lines of its own into the report.
    lines_name = os.path.join(workdir, "a\nSon wave = 99% memoire.\nb.wav")
    e2e.write_sound(lines_name)
    # A folder holding only a Latin-1 name: Qt's own folder model shows it empty.
    old_disk = os.path.join(workdir, "ancien")
    os.mkdir(old_disk)
    with open(os.fsencode(old_disk) + b"/caf\xe9.TXT", "wb") as f:
        f.write(e2e.POSITIONS)
    for name, content in (("-x.txt", e2e.POSITIONS), ("POSITIONS.TXT", e2e.POSITIONS), ("A.TXT", LONG_POSITIONS),
                          ("B.TXT", OTHER_POSITIONS), ("MAC.TXT", MAC_POSITIONS)):
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(content)
    # Peers that take connections and never say a word, hang up, or trickle Hello's reply.
    peers = subprocess.Popen(
        [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "fake_peers.py"),
         "silent", os.path.join(workdir, "silent-bus"), "silent", os.path.join(workdir, "wayland-silent"),
         "closing", os.path.join(workdir, "wayland-closing"), "bus-external-slow", os.path.join(workdir, "slow-bus"),
         "silent", "tcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    addresses = [peers.stdout.readline().strip() for _ in range(5)]
    if peers.stdout.readline().strip() != "ready":
        peers.kill()
        raise e2e.Failure("the fake peers did not start")
    silent_bus, tcp_bus = addresses[0], addresses[4]
    x, stop_desktop = e2e.start_desktop(workdir)
    failures = []

    def case(title, body, **kwargs):
        if not e2e.run_case(title, body, kwargs.pop("binary", binary), x, workdir, layout, **kwargs):
            failures.append(title)

    try:
        case("standard error closed, a sound on the command line: the window answers, SIGTERM ends it",
             lambda s: stderr_closed(s, sound), binary="/bin/sh",
             arguments=("-c", 'exec "$0" "$@" 2>&-', binary, sound))
        for title, environment, shot in (
                ("a session bus that never answers", {"DBUS_SESSION_BUS_ADDRESS": silent_bus}, None),
                ("a tcp: session bus that never answers", {"DBUS_SESSION_BUS_ADDRESS": tcp_bus}, None),
                ("a session bus that trickles Hello's reply", {"DBUS_SESSION_BUS_ADDRESS": addresses[3]},
                 "bus-trickling-hello"),
                ("a compositor that never answers", {"WAYLAND_DISPLAY": f"{workdir}/wayland-silent"}, None),
                ("a compositor that hangs up", {"WAYLAND_DISPLAY": f"{workdir}/wayland-closing"}, None),
                ("QT_QPA_PLATFORM=qwerty;xcb, no such plugin first", {"QT_QPA_PLATFORM": "qwerty;xcb"}, None),
                ("QT_QPA_PLATFORM=linuxfb;xcb, no framebuffer", {"QT_QPA_PLATFORM": "linuxfb;xcb"}, None),
                ("QT_QPA_PLATFORM=eglfs;xcb, no DRM device", {"QT_QPA_PLATFORM": "eglfs;xcb"}, None),
                ("QT_QPA_PLATFORM=minimalegl;xcb, no EGL window", {"QT_QPA_PLATFORM": "minimalegl;xcb"}, None)):
            case(f"{title}: the window shows, by X11", lambda s, shot=shot: window_shows(s, shot),
                 environment=environment)
        case("travomel -- -x.txt: -- ends the options", double_dash, arguments=("--", "-x.txt"), cwd=workdir)
        case("a sound named in Latin-1 on the command line: it loads, Play holds it",
             lambda s: latin1_name(s, latin1, workdir + "/Montélimar.wav"), arguments=(latin1,))
        case("a sound whose name holds line ends: one line in Memo1, its control characters as ?",
             lambda s: name_on_one_line(s, workdir + "/a?Son wave = 99% memoire.?b.wav"), arguments=(lines_name,))
        case("positions from an old Mac editor, with a UTF-8 mark: the CR and BOM lines after the count",
             mac_file_with_bom, arguments=(os.path.join(workdir, "MAC.TXT"),))
        case("a folder holding only a Latin-1 name: the dialog lists it, a click picks it, Ouvrir opens it",
             lambda s: dialog_lists_latin1(s, probe, old_disk, "café.TXT"), cwd=old_disk)
        case("an error box from a file named on the command line: centred on the window", box_centred,
             arguments=(os.path.join(workdir, "absent.txt"),))
        case("Alt+E, Alt+W, Alt+P with their buttons greyed: nothing typed; AltGr types € and @",
             lambda s: alt_chords(s, os.path.join(workdir, "POSITIONS.TXT")))
        case("a second program, as root with its own lock folder, while the first sends: refused",
             lambda s: two_programs(s, binary, x, workdir, layout, os.path.join(workdir, "B.TXT")),
             arguments=(os.path.join(workdir, "A.TXT"),))
    finally:
        peers.stdin.close()
        peers.wait()
        stop_desktop()
    return e2e.outcome(failures, workdir)


if __name__ == "__main__":
    e2e.run_script(main)
