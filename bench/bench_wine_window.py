#!/usr/bin/env python3
"""The pace of the Windows program under Wine, in the real window (a benchmark: reported, never
asserted).

  bench/bench_wine_window.py build-win/dist/travomel-VERSION/travomel.exe build-win/tests/windows/layout_probe_win.exe [RUNS]

As root, through tests/windows/wine_harness.py: Xvfb with openbox, COM1 a pty behind Wine's Ports
key. A positions file of 1.2 KB is named on the command line, Envoyer is clicked with the
real pointer and the box answered, then the far end's arrival times are read (CLOCK_MONOTONIC).
Reported per run:
- far end: median, mean and shortest gap, the whole stream against n x 70 ms;
- program side: the gap from the return of a write(2) to the pty to the start of the next, from
  the kernel's syscall tracepoints (perf trace on the program's process; left out where perf or
  tracefs cannot be had);
- CPU of the Wine processes (the program, wineserver, Wine's services) over the transfer, in % of
  one core (the tracer adds its own cost: runs 2, 4... are not traced).
Goals: far end median <= 70.3 ms and mean <= 70.4 ms, program side never under 70.0 ms, CPU <= 1 %.
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "windows"))
import installed_win  # noqa: E402
import wine_harness as wh  # noqa: E402

e2e = wh.e2e
PACE_MS = 70.0
# A prefix line holding the marker, then records of 23 bytes: 1300 bytes on the line.
LONG = b"#nfor GPS\r\n" + b"".join(b"'P%02d'\t43.%04d\t1.5000\r\n" % (i, i) for i in range(56))
WRITE = re.compile(r"^\s*([\d.]+) \(\s*([\d.]+) ms\): .*?\bwrite\(fd: (\d+),.*?count: (\d+)")
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(skip):
    """CPU time (user + system) of the processes in this namespace that are Wine's, by process."""
    mine = os.readlink("/proc/self/ns/mnt")
    total = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in skip:
            continue
        try:
            if os.readlink(f"/proc/{entry}/ns/mnt") != mine:
                continue
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmd = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if os.path.basename(cmd) in ("Xvfb", "openbox", "perf") or "python" in os.path.basename(cmd):
            continue
        key = f"{entry} {cmd.split(chr(92))[-1]}"
        total[key] = (int(fields[11]) + int(fields[12])) / TICK
    return total


def pty_fds(pid, slave_path):
    fds = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == slave_path:
                fds.add(int(fd))
        except OSError:
            pass
    return fds


def start_perf(pid, out):
    if not shutil.which("perf"):
        return None, "perf is not installed"
    if not os.path.isdir("/sys/kernel/tracing/events"):
        subprocess.run(["mount", "-t", "tracefs", "nodev", "/sys/kernel/tracing"], capture_output=True)
    if not os.path.isdir("/sys/kernel/tracing/events/syscalls"):
        return None, "no syscall tracepoints"
    proc = subprocess.Popen(["perf", "trace", "-e", "write", "-p", str(pid), "-o", out],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    return proc, None


def program_gaps(out, fds):
    writes = []
    with open(out, errors="replace") as f:
        for line in f:
            m = WRITE.match(line)
            if m and int(m.group(3)) in fds and int(m.group(4)) == 1:
                writes.append((float(m.group(1)), float(m.group(2))))
    return [b[0] - (a[0] + a[1]) for a, b in zip(writes, writes[1:])], len(writes)


def one_run(h, exe, layout, positions, trace):
    line = h.ports[1]
    line.reset()
    s = installed_win.WineSession(h, exe, layout, [wh.winpath(positions)])
    perf = None
    try:
        s.wait_window()
        s.first_focus()
        s.check_com1_opened()
        perf_out = os.path.join(h.workdir, "perf-trace.txt")
        perf, why = start_perf(s.pid, perf_out) if trace else (None, "not traced in this run (its CPU is untraced)")
        box = s.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
        s.x.key("Return")
        expected = LONG[:-2]
        e2e.wait_for("the first byte", lambda: line.count() >= 1, 10)
        skip = {os.getpid(), h.watcher} | ({perf.pid} if perf else set())
        cpu0, t0 = cpu_seconds(skip), time.monotonic()
        fds = pty_fds(s.pid, line.path)
        e2e.wait_for("the whole stream", lambda: line.count() >= len(expected), len(expected) * 0.2 + 20)
        cpu1, t1 = cpu_seconds(skip), time.monotonic()
        time.sleep(0.3)
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait(20)
        got = line.bytes()
        with line.lock:
            times = [t for t, _ in line.arrivals]
        gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
        result = {
            "bytes": len(got), "exact": got == expected,
            "far_median": statistics.median(gaps), "far_mean": statistics.mean(gaps), "far_min": min(gaps),
            "total_over": ((times[-1] - times[0]) * 1000 / (len(gaps) * PACE_MS) - 1) * 100,
            "cpu": (sum(cpu1.values()) - sum(cpu0.values())) / (t1 - t0) * 100,
            "cpu_by": {k: (cpu1[k] - cpu0.get(k, 0)) / (t1 - t0) * 100 for k in cpu1},
        }
        if perf:
            own, count = program_gaps(perf_out, fds)
            if own:
                result.update(own_min=min(own), own_median=statistics.median(own), own_writes=count)
            else:
                result["own_why"] = f"no one-byte write to the pty seen (fds {sorted(fds)})"
        else:
            result["own_why"] = why
        s.x.close_window(s.window)
        s.wait_exit(10, "WM_DELETE_WINDOW (close box)")
        return result
    finally:
        if perf and perf.poll() is None:
            perf.kill()
            perf.wait()
        s.kill()


def main(exe, probe, runs):
    with wh.Harness(ports=(1,), display=True) as h:
        positions = os.path.join(h.workdir, "LONG.TXT")
        with open(positions, "wb") as f:
            f.write(LONG)
        layout = installed_win.read_layout(h, os.path.abspath(probe))
        # The tracer costs CPU of its own: odd runs are traced, even ones give the CPU untraced.
        results = [one_run(h, os.path.abspath(exe), layout, positions, i % 2 == 0) for i in range(runs)]
    h.cleanup(True)
    print(f"Wine, real window (Xvfb + openbox), {len(LONG) - 2} one-byte writes at the real 35 ms tick:")
    for i, r in enumerate(results, 1):
        own = (f"program side min {r['own_min']:.3f} / median {r['own_median']:.3f} ms ({r['own_writes']} writes)"
               if "own_min" in r else f"program side: {r['own_why']}")
        print(f"  run {i}: {r['bytes']} bytes{'' if r['exact'] else ' NOT AS SENT'}; far end median "
              f"{r['far_median']:.3f} / mean {r['far_mean']:.3f} / min {r['far_min']:.3f} ms, total "
              f"{r['total_over']:+.2f} %; {own}; CPU{' (traced)' if 'own_min' in r else ''} {r['cpu']:.2f} % of one core ("
              + ", ".join(f"{k.split(' ', 1)[1]} {v:.2f}" for k, v in sorted(r["cpu_by"].items(), key=lambda kv: -kv[1])
                          if v >= 0.05) + ")")
    print("  goals: far median <= 70.3, mean <= 70.4, program min >= 70.0, CPU <= 1 %")
    return 0


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1))
    except wh.Skip as e:
        print(f"SKIPPED: {e}", flush=True)
        sys.exit(wh.SKIP)
