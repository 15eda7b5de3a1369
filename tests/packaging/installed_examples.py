#!/usr/bin/env python3
"""The installed program opening the installed examples, as a user tries it from a terminal.

installed_examples.py [PROGRAM [EXAMPLES_DIR]]
    (by default /usr/bin/travomel and /usr/share/doc/travomel/examples: the installed package)

For each example the program is started with the file on its command line, under Xvfb with openbox,
in a private mount namespace with a /dev of its own where ptys stand at /dev/ttyS0 and /dev/ttyS1
(the end-to-end harness's), so that no serial device of the machine is in sight. Its report is read
as a user would copy it: a click in the text box beside the file's button, Ctrl+A, Ctrl+C, and the
clipboard (xclip). Then the close box: the program must exit 0, having sent nothing.

Exit status: 0 passed, 1 failed, 77 skipped (not root, no unshare, no Xvfb...).
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import travomel_e2e as e2e  # noqa: E402

# The centres of the two report boxes in the window (tests/e2e/layout_probe prints them from a build).
# Memo2 is 217 x 107 pixels and Memo1 176 x 62: a few pixels more or less of tab bar still land inside.
LAYOUT = {"Memo2": (216, 151), "Memo1": (197, 268)}


def expected_reports(examples):
    positions = os.path.join(examples, "positions.txt")
    sound = os.path.join(examples, "bip.wav")
    return [
        ("positions.txt", positions, "Memo2",
         ["'Radar A7 Vienne'", "'Radar N7 Montélimar'", "'Radar A9 Nîmes'", "-" * 37,
          "Fichier valide 3 positions."]),
        ("bip.wav", sound, "Memo1",
         [sound, "Mode mono 8 bits - 8000hz", "Son wave = 27% memoire."]),
    ]


def main(program, examples):
    e2e.preflight()
    if shutil.which("xclip") is None:
        raise e2e.Skip("xclip is not installed")
    for path in [program] + [entry[1] for entry in expected_reports(examples)]:
        if not os.path.exists(path):
            raise e2e.Failure(f"{path} does not exist: is the package installed?")
    workdir = tempfile.mkdtemp(prefix="travomel-installed-")
    x, stop_desktop = e2e.start_desktop(workdir)
    failures = []
    try:
        for name, path, memo, want in expected_reports(examples):
            def body(s, memo=memo, want=want):
                s.wait_window()
                s.first_focus()
                s.check_com1_opened()
                got = s.copied(memo)
                if got != want:
                    raise e2e.Failure("the report reads\n    " + "\n    ".join(got)
                                      + "\n  instead of\n    " + "\n    ".join(want))
                e2e.log("  report: " + " | ".join(got))
                e2e.screenshot(s.x, "installed-" + os.path.splitext(name)[0])
                s.x.close_window(s.window)
                s.wait_exit(5, "WM_DELETE_WINDOW (close box)")
                sent = [line.device for line in s.lines if line.bytes()]
                if sent:
                    raise e2e.Failure(f"bytes reached {', '.join(sent)} although nothing was sent")

            if not e2e.run_case(f"{program} {path}", body, program, x, workdir, LAYOUT, arguments=(path,)):
                failures.append(name)
    finally:
        stop_desktop()
    return e2e.outcome(failures, workdir)


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) > 2:
        print(f"usage: {sys.argv[0]} [PROGRAM [EXAMPLES_DIR]]", file=sys.stderr)
        sys.exit(2)
    program = os.path.abspath(args[0]) if args else "/usr/bin/travomel"
    examples = os.path.abspath(args[1]) if len(args) > 1 else "/usr/share/doc/travomel/examples"
    try:
        sys.exit(main(program, examples))
    except e2e.Skip as err:
        print(f"SKIPPED: {err}", flush=True)
        sys.exit(e2e.SKIP)
    except e2e.Failure as err:
        print(f"FAIL: {err}", flush=True)
        sys.exit(1)
