#!/usr/bin/env python3
"""The sound preview on Windows: tst_preview_win.exe (a QtTest program built for Windows) under
wine64 (wine_harness.py), Wine playing into the ALSA device that $HOME/.asoundrc sets up for each
function: a file, into which the sound played from memory must come byte for byte (8-bit mono at
8000 Hz, as Wine hands it on), then a sound card that does not exist, where the preview must say that
nothing can play.

  preview_win.py path/to/tst_preview_win.exe
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402

e2e = wh.e2e
SAMPLES = bytes((i * 7) & 0xFF for i in range(8000))  # tst_preview_win's sound


def run_function(h, exe, function, asoundrc, failures, check=None):
    wh.log(f"- {function}")
    path = os.path.join(h.wine.home, ".asoundrc")
    if asoundrc is None:
        if os.path.exists(path):
            os.unlink(path)
    else:
        with open(path, "w") as f:
            f.write(asoundrc)
    status, out = h.wine.run_qtest(exe, [function], f"tst_preview_win-{function}")
    for line in out.splitlines():
        if line.startswith(("PASS", "FAIL", "SKIP", "Totals", "   Loc")):
            wh.log(f"  {line.strip()}")
    problems = [] if status == 0 else [f"tst_preview_win {function} ended with {status}"]
    if check and not problems:
        problems += check()
    for p in problems:
        wh.log(f"  FAILED: {p}")
    if problems:
        failures.append(function)


def main(exe):
    exe = os.path.abspath(exe)
    failures = []
    with wh.Harness(ports=(), display=False) as h:
        raw = os.path.join(h.workdir, "played.raw")

        def reached():
            got = open(raw, "rb").read() if os.path.exists(raw) else b""
            if SAMPLES not in got:
                return [f"the ALSA file holds {len(got)} bytes without the sound's 8000 samples in a row"]
            wh.log(f"  the 8000 samples reached the ALSA device byte for byte ({len(got)} bytes in all)")
            return []

        run_function(h, exe, "playsFromMemory",
                     f'pcm.!default {{ type file slave.pcm "null" file "{raw}" format "raw" }}\n', failures, reached)
        run_function(h, exe, "noDeviceFails", None, failures)
    h.cleanup(not failures)
    return e2e.outcome(failures, h.workdir)


if __name__ == "__main__":
    wh.run_script(main, 1, __doc__)
