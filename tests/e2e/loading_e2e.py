#!/usr/bin/env python3
"""End-to-end: the real binary, a sound file that takes seconds to load, and a SIGTERM in the middle.

The file is 2 GB, sparse, with "fmt " and no "data": the loader reads it to its end. It is chosen through
the file dialog as a person would; once the load runs, SIGTERM must end the program with status 0. How
long that took is logged, not judged (a loaded machine makes any limit flaky). The set-up (Xvfb, ptys
at the serial devices' names in a private /dev) is the one of travomel_e2e.py.

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import shutil
import signal
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import travomel_e2e as e2e  # noqa: E402

SPARSE_SIZE = 2 << 30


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
    dialog = s.press_button("alt+w", "Ouvrir", "the file dialog")
    time.sleep(0.3)  # keys typed the moment the dialog maps can be lost
    s.x.key("ctrl+a")
    s.x.type(path)
    time.sleep(0.3)
    popups = lambda: [w for w in s.x.windows(s.pid) if w not in (s.window, dialog)]
    if popups():
        s.x.key("Escape")
        e2e.wait_for("the completer list to close", lambda: not popups(), 5)
    s.x.key("Return")
    e2e.wait_for("the file dialog to close", lambda: dialog not in s.x.windows(s.pid), 10)


def sigterm_mid_load(s, path):
    s.wait_window()
    s.first_focus()
    choose_sound(s, path)
    # The load runs beside the window's thread: some thread other than the main one is busy.
    before = threads(s.pid)
    time.sleep(0.5)
    s.check_alive()
    after = threads(s.pid)
    main_cpu = after[s.pid][1] - before.get(s.pid, ("", 0))[1]
    busy = [tid for tid, (state, cpu) in after.items()
            if tid != s.pid and cpu - before.get(tid, ("", cpu))[1] > 0.2]
    if not busy:
        raise e2e.Failure("no thread was reading the file 0.5 s after the dialog closed (load over already?)")
    e2e.log(f"  mid-load: window thread {after[s.pid][0]} using {main_cpu * 1000:.0f} ms CPU of 500 ms, "
            f"loading thread busy")
    sent = time.monotonic()
    s.proc.send_signal(signal.SIGTERM)
    s.wait_exit(10, "SIGTERM in the middle of the load")
    e2e.log(f"  ended {(time.monotonic() - sent) * 1000:.0f} ms after SIGTERM")


def main(binary):
    e2e.preflight()
    workdir = tempfile.mkdtemp(prefix="travomel-load-e2e-")
    xvfb, display = e2e.start_xvfb(workdir)
    x = e2e.X(display)
    path = os.path.join(workdir, "GROS.wav")
    sparse_sound(path)
    lines = [e2e.Line(d) for d in e2e.DEVICES]
    reader = e2e.Reader(lines)
    reader.start()
    session = None
    failed = False
    try:
        e2e.log("- SIGTERM in the middle of a 2 GB load")
        session = e2e.Session(binary, x, workdir, lines)
        sigterm_mid_load(session, path)
        e2e.log("  ok")
    except e2e.Failure as err:
        e2e.log(f"  FAILED: {err}")
        failed = True
    finally:
        if session:
            session.kill()
        reader.stop = True
        reader.join()
        for line in lines:
            line.close()
        xvfb.terminate()
        xvfb.wait()
    if failed:
        e2e.log(f"FAILED; logs in {workdir}")
        return 1
    shutil.rmtree(workdir, ignore_errors=True)
    e2e.log("PASSED")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} path/to/travomel", file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(os.path.abspath(sys.argv[1])))
    except e2e.Skip as err:
        print(f"SKIPPED: {err}", flush=True)
        sys.exit(e2e.SKIP)
