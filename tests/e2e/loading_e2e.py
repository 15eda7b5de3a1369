#!/usr/bin/env python3
"""End-to-end: the real binary, a sound file that takes seconds to load, and a SIGTERM in the middle.

The file is sparse, with "fmt " and no "data": the loader reads it to its end. 4 GB rather than 2, so
the load is surely still running when the signal comes, however fast the machine. It is chosen through
the file dialog as a person would (a pointer click on "Fichier Wave", the name typed); once the load
runs (the program holds the file open and its offset moves), SIGTERM must end the program with status
0. How long that took is logged, not judged (a loaded machine makes any limit flaky). The set-up
(Xvfb, openbox, ptys at the serial devices' names in a private /dev, the controls' centres from
layout_probe) is the one of travomel_e2e.py.

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import signal
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import travomel_e2e as e2e  # noqa: E402

SPARSE_SIZE = 4 << 30


def sparse_sound(path):
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 22050, 1, 8)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 0) + b"WAVE" + fmt)
        f.truncate(SPARSE_SIZE)


def threads(pid):
    """{tid: (state, cpu seconds)} of the program's threads."""
    out = {}
    tick = os.sysconf("SC_CLK_TCK")
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        out[int(tid)] = (fields[0], (int(fields[11]) + int(fields[12])) / tick)
    return out


def choose_sound(s, path):
    s.click("Button2")
    dialog = e2e.wait_for("the file dialog",
                          lambda: (lambda w: w if w and s.x.name(w) == "Ouvrir" else None)(s.other_window()), 5)
    time.sleep(0.3)  # keys typed the moment the dialog maps can be lost
    s.x.key("ctrl+a")
    s.x.type(path)
    popups = lambda: [w for w in s.x.windows(s.pid) if w not in (s.window, dialog)]
    e2e.wait_for("the completion list under the name field", popups, 5)
    s.x.key("Return")
    e2e.wait_for("the file dialog to close", lambda: dialog not in s.x.windows(s.pid), 10)


def reading_position(pid, path):
    """The offset the program has reached in `path`, or None while it does not hold the file open."""
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) != path:
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                for line in f:
                    if line.startswith("pos:"):
                        return int(line.split()[1])
        except OSError:
            continue
    return None


def sigterm_mid_load(s, path):
    s.wait_window()
    s.first_focus()
    choose_sound(s, path)
    # Mid-load is when the program holds the file open and its offset moves: read off /proc, not off
    # the threads' CPU time, which a busy or virtualised machine may account coarsely.
    closed = time.monotonic()
    start = e2e.wait_for("the program to open the chosen file",
                         lambda: (s.check_alive(), reading_position(s.pid, path))[1], 10)
    opened_after = time.monotonic() - closed
    before = threads(s.pid)
    time.sleep(0.5)
    s.check_alive()
    later = reading_position(s.pid, path)
    after = threads(s.pid)
    if later is None:
        raise e2e.Failure(f"the file was closed within 0.5 s, at offset {start} of {SPARSE_SIZE}: the load "
                          "ended before the signal could come in the middle of it")
    if later <= start:
        raise e2e.Failure(f"the offset in the file stayed at {start} for 0.5 s: the load is not reading")
    main_cpu = after[s.pid][1] - before.get(s.pid, ("", 0))[1]
    e2e.log(f"  the file open {opened_after * 1000:.0f} ms after the dialog closed")
    e2e.log(f"  mid-load: offset {start >> 20} MB then {later >> 20} MB of {SPARSE_SIZE >> 20} MB; window "
            f"thread {after[s.pid][0]}, {main_cpu * 1000:.0f} ms CPU in those 0.5 s")
    s.proc.send_signal(signal.SIGTERM)
    s.wait_exit(10, "SIGTERM in the middle of the load")


def main(binary, probe):
    e2e.preflight()
    layout = e2e.read_layout(probe)
    workdir = tempfile.mkdtemp(prefix="travomel-load-e2e-")
    x, stop_desktop = e2e.start_desktop(workdir)
    path = os.path.join(workdir, "GROS.wav")
    sparse_sound(path)
    title = "SIGTERM in the middle of a 4 GB load"
    try:
        passed = e2e.run_case(title, lambda s: sigterm_mid_load(s, path), binary, x, workdir, layout)
    finally:
        stop_desktop()
    return e2e.outcome([] if passed else [title], workdir)


if __name__ == "__main__":
    e2e.run_script(main)
