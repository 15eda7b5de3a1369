#!/usr/bin/env python3
"""Runs a program with /dev/ttyS0 and /dev/ttyS1 standing for pseudo-terminals, then stops it.

fake-serial.py SECONDS PROGRAM

The program runs in a private mount namespace with a /dev of its own (the end-to-end test's), where
a pty slave stands at each of the two ports and no serial device of the machine's is in sight, so it
opens "COM1" without touching a real UART, and where /run/lock is an empty tmpfs: the lock file Qt
takes for ttyS0 is then ours alone, not one shared with (and refused by) another copy of the program
running on this machine. After SECONDS it gets
SIGTERM and must exit 0 on its own. Meanwhile the pty behind ttyS0 is watched for the 150-baud
setting that shows the program got as far as opening its port.
Exit: 0 on success, 1 on a failure, 77 (skip) where no mount namespace can be made.
"""
import os
import signal
import subprocess
import sys
import termios
import threading
import time

SKIP = 77
PORTS = ("/dev/ttyS0", "/dev/ttyS1")


def skip(why):
    print(f"SKIP: {why}; the program is not started, so no real serial port is opened")
    sys.exit(SKIP)


def fail(why):
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        fail("usage: fake-serial.py SECONDS PROGRAM")
    seconds = float(sys.argv[1])
    command = sys.argv[2:]
    if os.geteuid() != 0:
        skip("putting a pty at /dev/ttyS0 in a private /dev needs root")
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"unshare -m failed: {probe.stderr.strip()}")

    ptys = [os.openpty() for _ in PORTS]
    # Keeping our own slave ends open means the masters never see a hang-up between opens.
    slaves = [os.ttyname(slave) for _, slave in ptys]

    def drain(master):
        try:
            while os.read(master, 4096):
                pass
        except OSError:
            pass

    for master, _ in ptys:
        threading.Thread(target=drain, args=(master,), daemon=True).start()

    seen_150 = threading.Event()
    done = threading.Event()

    def watch(fd):
        while not done.is_set():
            try:
                if termios.tcgetattr(fd)[5] == termios.B150:
                    seen_150.set()
            except termios.error:
                pass
            time.sleep(0.005)

    threading.Thread(target=watch, args=(ptys[0][1],), daemon=True).start()

    helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "travomel_e2e.py")
    layout = [f"{port}={slave}" for port, slave in zip(PORTS, slaves)]
    child = subprocess.Popen(["unshare", "-m", "--propagation", "private", sys.executable, helper,
                              "--in-namespace", *layout, "--", *command])
    try:
        status = child.wait(timeout=seconds)
        done.set()
        fail(f"{command[0]} ended by itself with status {status} before SIGTERM")
    except subprocess.TimeoutExpired:
        pass
    child.send_signal(signal.SIGTERM)
    problems = []
    try:
        status = child.wait(timeout=10)
        if status != 0:
            problems.append(f"exited with status {status} after SIGTERM (0 expected)")
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        problems.append("still running 10 s after SIGTERM (killed)")
    done.set()
    if not seen_150.is_set():
        problems.append("never set its port (the pty over /dev/ttyS0) to 150 baud")
    if problems:
        fail(f"{command[0]}: " + "; ".join(problems))
    print(f"{command[0]}: opened COM1 (a pty) at 150 baud, exited 0 on SIGTERM")

if __name__ == "__main__":
    main()
