#!/usr/bin/env python3
"""skipped-tests.py BUILD_DIR...: lists what did not run in the last CTest run of each build folder,
with the one-line reason the test gave, then repeats the last folder's CTest summary line so that it
still closes the output.

A test program skipped as a whole (CTest's "Skipped") gives its reason in a line starting "SKIP:" or
"SKIPPED:"; a QtTest function skipped inside a program that passed gives it in its "SKIP   :" line.
"""
import pathlib
import re
import sys

SUMMARY = re.compile(r"^\d+% tests passed, \d+ tests? failed out of \d+")
BLOCK = re.compile(r'^\d+/\d+ Test: (?P<name>.+?)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>\n'
                   r'.*?^Test (?P<result>Passed|Failed|Not Run|Skipped)?', re.S | re.M)
SCRIPT_SKIP = re.compile(r"^SKIP(?:PED)?:\s*(?P<why>.+)$", re.M)
QTEST_SKIP = re.compile(r"^SKIP\s+:\s+(?P<function>\S+\(.*?\)|\S+)\s+(?P<why>.+)$", re.M)


def skipped_names(ctest_output):
    # CTest's own list: "  5 - packaging_deb_starts (Skipped)"
    return re.findall(r"^\s*\d+ - (\S+) \(Skipped\)$", ctest_output, re.M)


def report(build):
    log = build / "Testing" / "Temporary" / "LastTest.log"
    out = build / "ctest-output.txt"
    if not log.exists() or not out.exists():
        return [f"{build.name}: no CTest run to report"]
    blocks = {m["name"]: m["output"] for m in BLOCK.finditer(log.read_text(errors="replace"))}
    lines = []
    for name in skipped_names(out.read_text(errors="replace")):
        why = SCRIPT_SKIP.search(blocks.get(name, ""))
        lines.append(f"{build.name}: {name}: {why['why'].strip() if why else '(no reason given)'}")
    for name, output in blocks.items():
        for m in QTEST_SKIP.finditer(output):
            function = m["function"].split("::", 1)[-1]
            lines.append(f"{build.name}: {name} {function}: {m['why'].strip()}")
    return lines


def main():
    builds = [pathlib.Path(arg) for arg in sys.argv[1:]]
    lines = [line for build in builds for line in report(build)]
    print()
    print("== Skipped tests ==")
    print("\n".join(lines) if lines else "none")
    summary = [l for l in (builds[-1] / "ctest-output.txt").read_text(errors="replace").splitlines()
               if SUMMARY.match(l)] if (builds[-1] / "ctest-output.txt").exists() else []
    if summary:
        print()
        print(summary[-1])


if __name__ == "__main__":
    main()
