#!/usr/bin/env python3
"""The link on Windows: tst_link_win.exe (a QtTest program built for Windows) under wine64, COM1 a
pty standing behind Wine's Ports key (wine_harness.py).

One test function per run of the program, each on a line set back to 9600 7E2 first: the positions
file sent (the far end gets it byte for byte, less its final CR LF, at 150 8N1 with no flow control
while the program holds the line, and never a batch of bytes); the same with a second session
asking for COM1 in the middle (refused: the far end gets the one stream, at the pace); a stop in the
pause after the fifth write (five bytes, or four when the stop cleared the fifth from the queue
before the far end read it; never more); the far end closed after the third byte (three bytes; the
program sees its port lost once); the far end closed while the program holds the port open and
idle (no byte; the program says when it is, the harness when the far end is gone). The program judges its own pauses on its own write times.

  link_win.py path/to/tst_link_win.exe
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402

e2e = wh.e2e
EXPECTED = e2e.EXPECTED_ON_WIRE  # the e2e fixture's file less its final CR LF


def run_function(h, exe, function, env, failures, expected, check, may_lack_last=False):
    port = h.ports[1]
    port.reset()
    wh.log(f"- {function}")
    status, out = h.wine.run_qtest(exe, [function], f"tst_link_win-{function}", env=env)
    time.sleep(0.3)  # the last byte's read, on a loaded machine
    problems = []
    if status != 0:
        problems.append(f"tst_link_win {function} ended with {status}")
    got = port.bytes()
    # A stop clears what the line still holds: the last byte written before it may be dropped from
    # the pty's queue when the far end had not read it yet (a loaded machine), never more.
    if got != expected and not (may_lack_last and got == expected[:-1]):
        problems.append(f"the far end got {len(got)} bytes {got!r}, expected {len(expected)} bytes {expected!r}")
    line = sorted({p for attrs in port.settings_seen for p in wh.line_problems(attrs)})
    if line:
        problems.append("the line while the program held it: " + "; ".join(line))
    if check and not problems:
        try:
            check(port)
        except e2e.Failure as e:
            problems.append(str(e))
    said = [l for l in out.splitlines() if l.startswith(("PASS", "FAIL", "QINFO", "SKIP", "Totals", "   Loc"))]
    for l in said:
        wh.log(f"  {l.strip()}")
    if problems:
        for p in problems:
            wh.log(f"  FAILED: {p}")
        wh.log("  " + out.replace("\n", "\n  ")[-3000:])
        failures.append(function)
    else:
        wh.log(f"  ok: {len(got)} bytes byte for byte at 150 8N1")


def main(exe):
    exe = os.path.abspath(exe)
    failures = []
    with wh.Harness(ports=(1,), display=False) as h:
        positions = os.path.join(h.workdir, "POSITIONS.TXT")
        with open(positions, "wb") as f:
            f.write(e2e.POSITIONS)
        idle, lost = os.path.join(h.workdir, "com1-idle"), os.path.join(h.workdir, "com1-lost")
        env = {"TRAVOMEL_LINK_POSITIONS": wh.winpath(positions), "TRAVOMEL_LINK_IDLE": wh.winpath(idle),
               "TRAVOMEL_LINK_LOST": wh.winpath(lost)}
        run_function(h, exe, "positionsStream", env, failures, EXPECTED,
                     lambda port: e2e.check_pace(port, EXPECTED))
        run_function(h, exe, "secondSessionRefused", env, failures, EXPECTED,
                     lambda port: e2e.check_pace(port, EXPECTED))
        run_function(h, exe, "stop", env, failures, EXPECTED[:5], None, may_lack_last=True)
        h.ports[1].lose_after = 3
        run_function(h, exe, "lostPort", env, failures, EXPECTED[:3], None)
        h.ports[1].plug_in()
        h.ports[1].lose_once, h.ports[1].lost_mark = idle, lost
        run_function(h, exe, "lostWhileIdle", env, failures, b"", None)
    h.cleanup(not failures)
    return e2e.outcome(failures, h.workdir)


if __name__ == "__main__":
    wh.run_script(main, 1, __doc__)
