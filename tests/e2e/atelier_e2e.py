#!/usr/bin/env python3
"""End-to-end: the workshop, travomel-atelier, as a user drives it, and the main program it starts.

Under Xvfb and openbox, in the private mount namespace of travomel_e2e.py with ptys at /dev/ttyS0
and /dev/ttyS1, the real pointer clicking at the controls' centres (atelier_layout_probe and
layout_probe say where they stand), paths and values typed at a person's pace:

- the national list (made by tests/lists/make_lists.py) becomes the positions around Lyon in four
  steps (open it, type the centre, type the radius, "Envoyer avec Travomel GPS" and a name); the
  main program, found on the PATH, opens the saved file ("Fichier valide N positions." and no
  warning line, N the file's records) and sends it to COM1 when asked;
- a GPX route: the saved file holds the cameras near the route, in its order;
- a file that is no list: one box that says so, and nothing can be saved;
- the command line without a display: the exit codes 0, 1 and 2, --help and --version;
- the main program given a small list of points: "Fichier incorrect !", then the line that sends it to
  the workshop;
- on the Son page, an MP3 (made by sound_fixtures) becomes the device's sound in three steps: open
  it, heard "comme le montage" (the six-bit image reaches the test's own sound output, sound_sink,
  byte for byte), "Envoyer avec Travomel GPS"; the part kept moved on the waveform with the real
  pointer first; the main program shows "Mode mono 8 bits - 8000hz" and "Son wave = N% memoire."
  with N of 90 or more, no box, and sends "WAVE" and the samples to COM1;
- a stereo 44.1 kHz WAV named on the command line, its part moved from the keyboard, at 11025 Hz,
  the same way; an M4A read and saved; a letter under a sound's name: one box, nothing written;
- the main program given a stereo WAV: the box, then the line that sends it to the workshop.

Screenshots of each step go to $TRAVOMEL_E2E_SHOTS (if set) as atelier-*.png.

  atelier_e2e.py travomel-atelier atelier_layout_probe travomel layout_probe make_lists.py sound_fixtures
                 sound_sink bip-aac.m4a
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import math
import os
import re
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import travomel_e2e as e2e  # noqa: E402

ATELIER = "Atelier Travomel GPS"
ROUTE_KM = 1.0  # the corridor the GPX case asks for


def shot(x, name):
    e2e.screenshot(x, f"atelier-{name}")


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines[-1] != b"":
        raise e2e.Failure(f"{path} does not end with CR LF")
    return data, [line.split(b"\t") for line in lines[1:-1]]


def on_route(point, route):
    """km from the route and km along it to the nearest place, on a flat projection: close enough at
    a few km (a check apart from the program's great circles)."""
    best = None
    start = 0.0
    for a, b in zip(route, route[1:]):
        c = math.cos(math.radians((a[0] + b[0]) / 2)) * 111.195
        ax, ay, bx, by = a[1] * c, a[0] * 111.195, b[1] * c, b[0] * 111.195
        px, py = point[1] * c, point[0] * 111.195
        length = math.hypot(bx - ax, by - ay)
        t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / (length * length))) if length else 0.0
        off = math.hypot(px - (ax + t * (bx - ax)), py - (ay + t * (by - ay)))
        if best is None or off < best[0]:
            best = (off, start + t * length)
        start += length
    return best


def type_into(s, control, text):
    s.click(control)
    time.sleep(0.2)
    s.x.key("ctrl+a")
    s.x.type(text)


def open_list(s, path):
    s.choose_in_dialog("openButton", path, "Ouvrir une liste…")
    name = os.path.basename(path)
    e2e.wait_for(f'the title "{name} — {ATELIER}"', lambda: s.x.name(s.window) == f"{name} — {ATELIER}", 10)


def command_line(binary, folder, sounds, m4a):
    """The subcommands for scripts, with no display at all."""
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": folder}
    radars = os.path.join(folder, "radars.csv")
    out = os.path.join(folder, "script.txt")
    sound = os.path.join(folder, "script.wav")

    def run(*arguments):
        return subprocess.run([binary, *arguments], env=env, capture_output=True, text=True, timeout=60)

    mp3 = os.path.join(sounds, "klaxon.mp3")
    cases = [(("positions", radars, "--autour", "45.7640,4.8357", "--rayon", "60", "-o", out), 0, "positions — "),
             (("positions", os.path.join(folder, "pas-une-liste.pdf"), "-o", out), 1, "n'est pas une liste de points"),
             (("positions", radars, "--rayon", "5", "-o", out), 2, "--autour et --rayon vont ensemble"),
             (("--version",), 0, "travomel-atelier 1.0.0"), (("--help",), 0, "positions"),
             (("positions", "--help"), 0, "--autour LAT,LON"),
             (("son", mp3, "-o", sound), 0, "100% de la mémoire du montage"),
             # Qt's decoder, on the application object the command makes for it.
             (("son", m4a, "--frequence", "16000", "-o", sound), 0, "M4A (AAC), 48000 Hz"),
             (("son", os.path.join(sounds, "lettre.wav"), "-o", sound), 1, "n'est pas un son que l'atelier sait lire"),
             (("son", mp3, "--frequence", "22050", "-o", sound), 2, "--frequence attend 8000, 11025 ou 16000"),
             (("son", "--help"), 0, "--sans-normaliser")]
    for arguments, code, said in cases:
        out = sound if arguments[0] == "son" else os.path.join(folder, "script.txt")
        if os.path.exists(out):
            os.remove(out)
        done = run(*arguments)
        if done.returncode != code or said not in done.stdout + done.stderr:
            raise e2e.Failure(f"travomel-atelier {' '.join(arguments)} ended with {done.returncode} saying "
                              f"{(done.stdout + done.stderr)!r}; expected {code} and {said!r}")
        if os.path.exists(out) != (code == 0 and "-o" in arguments):
            raise e2e.Failure(f"travomel-atelier {' '.join(arguments)}: {out} {'missing' if code == 0 else 'written'}")
        e2e.log(f"  travomel-atelier {' '.join(os.path.basename(a) for a in arguments)}: {code}")
        if os.path.exists(out) and out == sound:
            (channels, width, rate), samples = device_sound(out)
            e2e.log(f"    the script's sound: {channels} channel, {8 * width} bits, {rate} Hz, {len(samples)} samples")
        elif os.path.exists(out):
            data, rows = records(out)
            e2e.log(f"    the script's file: {len(rows)} positions, {len(data) - 2} bytes to send")


def device_sound(path):
    """What a file the workshop wrote holds: (channels, bytes per sample, rate), and the samples the main
    program keeps (after the two bytes it skips)."""
    with wave.open(path, "rb") as w:
        form = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = w.readframes(w.getnframes())
    return form, data[2:]


class SoundSink:
    """sound_sink: a PulseAudio server of the test's own, its null sink (8-bit mono, 8 kHz) recorded."""

    def __init__(self, program, workdir):
        self.recording = os.path.join(workdir, "sink.raw")
        self.proc = subprocess.Popen([program, self.recording], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        self.address = line if line.startswith("unix:") else None
        self.why_not = None if self.address else (line or "sound_sink ended")

    def recorded(self):
        try:
            with open(self.recording, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def drag(s, start, end, y):
    """The real pointer pressed at x start, moved to x end in steps, released (window coordinates)."""
    left, top = s.x.origin(s.window)
    s.x.xdotool("mousemove", str(left + start), str(top + y))
    time.sleep(0.2)
    s.x.xdotool("mousedown", "1")
    for k in range(1, 11):
        s.x.xdotool("mousemove", str(left + start + (end - start) * k // 10), str(top + y))
        time.sleep(0.03)
    s.x.xdotool("mouseup", "1")
    time.sleep(0.3)


def seconds_in(s, spin, before=None):
    """A spin box's seconds as a user reads them: copied from it (a click, Ctrl+A, Ctrl+C). With
    before, waits for a value other than it."""
    s.click(spin)
    time.sleep(0.2)
    s.x.key("ctrl+a")
    s.x.key("ctrl+c")

    def value():
        match = re.search(r"\d+[,.]\d+", s.x.clipboard() or "")
        number = float(match.group(0).replace(",", ".")) if match else None
        return [number] if number is not None and number != before else None
    return e2e.wait_for(f"the seconds of {spin} on the clipboard" + ("" if before is None else f", other than {before}"),
                        value, 5)[0]


def main(atelier, atelier_probe, travomel, travomel_probe, make_lists, sound_fixtures, sound_sink, m4a):
    workdir = tempfile.mkdtemp(prefix="atelier-e2e-")
    lists = os.path.join(workdir, "listes")
    subprocess.run([sys.executable, make_lists, lists], check=True)
    sounds = os.path.join(workdir, "sons")
    os.makedirs(sounds)
    subprocess.run([sound_fixtures, sounds], check=True, stdout=subprocess.DEVNULL)
    failures = []
    try:
        e2e.log("- the command line, without a display")
        command_line(atelier, lists, sounds, m4a)
        e2e.log("  ok")
    except e2e.Failure as err:
        e2e.log(f"  FAILED: {err}")
        failures.append("command line")

    e2e.preflight()
    layout = e2e.read_layout(atelier_probe)
    main_layout = e2e.read_layout(travomel_probe)
    x, stop_desktop = e2e.start_desktop(workdir)
    # The main program as installed beside the workshop, reached through the PATH here.
    environment = {"PATH": f"{os.path.dirname(travomel)}:/usr/local/bin:/usr/bin:/bin"}
    radars = os.path.join(lists, "radars.csv")

    def national_list(s):
        s.wait_window()
        s.first_focus()
        shot(s.x, "1-start")
        open_list(s, radars)                                    # 1
        shot(s.x, "2-list")
        type_into(s, "centreEdit", "45.7640, 4.8357")           # 2
        type_into(s, "radiusSpin", "60")                        # 3
        time.sleep(0.5)
        shot(s.x, "3-around-lyon")
        # The picture: the wheel zooms in about the pointer.
        left, top = s.x.origin(s.window)
        cx, cy = s.layout["picture"]
        s.x.xdotool("mousemove", str(left + cx), str(top + cy))
        for _ in range(2):
            s.x.xdotool("click", "4")
        time.sleep(0.3)
        shot(s.x, "4-zoomed")
        saved = os.path.join(workdir, "lyon.txt")
        s.choose_in_dialog("sendButton", saved, "Envoyer avec Travomel GPS")  # 4
        e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 5)
        window = e2e.wait_for("the window of Travomel GPS, started by the workshop",
                              lambda: e2e.window_of_another(s.x, "Travomel GPS", s.pid), 20)
        started = e2e.Attached(s.x, workdir, s.lines, main_layout, window, "Travomel GPS")
        try:
            started.first_focus()
            started.check_com1_opened()
            data, rows = records(saved)
            report = started.copied("Memo2")
            shot(s.x, "5-main-program")
            wanted = [f"Fichier valide {len(rows)} positions."]
            if report[-1:] != wanted or report[-2] != "-" * 37 or any(line.startswith("Attention") for line in report):
                raise e2e.Failure(f"Memo2 ends {report[-3:]!r}, expected the hyphens then {wanted}, no warning")
            if not 150 <= len(rows) <= 260 or len(data) - 2 > 8192:
                raise e2e.Failure(f"{len(rows)} positions, {len(data) - 2} bytes to send")
            names = [f"'{row[0][1:-1].decode('cp1252')}'" for row in rows]
            if report[:len(rows)] != names:
                raise e2e.Failure(f"Memo2 lists {report[:3]!r}..., the file {names[:3]!r}...")
            e2e.log(f"  Travomel GPS: {report[-1]!r}, no warning; {len(data) - 2} bytes to send")
            box = started.one_click_opens("sdposcmd", "TRAVOMEL", 'the "Allumez le montage en mode prog et attendez" box')
            s.x.key("Return")
            e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(started.pid), 5)
            first = data[:30]
            e2e.wait_for(f"the first {len(first)} bytes on COM1", lambda: len(s.com1.bytes()) >= len(first), 10)
            shot(s.x, "6-sending")
            with s.com1.lock:
                arrivals = list(s.com1.arrivals)
            got = b"".join(chunk for _, chunk in arrivals)
            if not data.startswith(got) or any(len(chunk) > 1 for _, chunk in arrivals):
                raise e2e.Failure(f"COM1 got {got!r}, not the file's first bytes one by one")
            gaps = [(b[0] - a[0]) * 1000 for a, b in zip(arrivals, arrivals[1:])]
            e2e.log(f"  COM1: {len(got)} bytes of the file, one by one, gaps {min(gaps):.1f}-{max(gaps):.1f} ms")
            started.x.close_window(started.window)
            started.wait_exit(10, "WM_DELETE_WINDOW")
        finally:
            started.kill()
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def gpx_route(s):
        s.wait_window()
        s.first_focus()
        open_list(s, radars)
        type_into(s, "widthSpin", f"{ROUTE_KM}")
        gpx = os.path.join(lists, "trajet.gpx")
        s.choose_in_dialog("routeButton", gpx, "Trajet…")
        time.sleep(1.0)  # the route is read off the window's thread, in a few milliseconds
        shot(s.x, "7-route")
        saved = os.path.join(workdir, "vallee.txt")
        s.choose_in_dialog("saveButton", saved, "Enregistrer…")
        e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 5)
        _, rows = records(saved)
        route = [tuple(float(v) for v in m) for m in re.findall(r'lat="([-\d.]+)" lon="([-\d.]+)"', open(gpx).read())]
        points = [(float(row[1]), float(row[2])) for row in rows]
        places = [on_route(p, route) for p in points]
        far = [p for p, (off, _) in zip(points, places) if off > ROUTE_KM + 0.1]
        if len(points) < 20 or far:
            raise e2e.Failure(f"{len(points)} positions along the route, {len(far)} far from it: {far[:3]}")
        along = [a for _, a in places]
        back = [(a, b) for a, b in zip(along, along[1:]) if b < a - 0.2]
        if back:
            raise e2e.Failure(f"the positions go back along the route: km {back[:3]}")
        e2e.log(f"  {len(points)} positions within {ROUTE_KM} km of the route, in its order (km {along[0]:.0f} to {along[-1]:.0f})")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def not_a_list(s):
        s.wait_window()
        s.first_focus()
        s.choose_in_dialog("openButton", os.path.join(lists, "pas-une-liste.pdf"), "Ouvrir une liste…")
        box = e2e.wait_for("the box about the file", s.other_window, 10)
        if s.x.name(box) != ATELIER:
            raise e2e.Failure(f"a box titled \"{s.x.name(box)}\" came up")
        shot(s.x, "8-not-a-list")  # its words are the unit tests' (Qt copies a box's text on Windows only)
        e2e.log(f"  one box: \"{s.x.name(box)}\"")
        s.x.key("Return")
        e2e.wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
        s.click("saveButton")  # greyed: nothing opens
        time.sleep(1)
        if s.other_window():
            raise e2e.Failure("Enregistrer… opened something though there is nothing to write")
        if s.x.name(s.window) != ATELIER:
            raise e2e.Failure(f"the title became \"{s.x.name(s.window)}\"")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def list_in_main(s):
        s.wait_window()
        s.first_focus()
        report = s.copied("Memo2")
        shot(s.x, "9-main-given-a-list")
        wanted = ["Fichier incorrect !", "Ce fichier est une liste de points : préparez-le avec l'Atelier Travomel GPS."]
        if report != wanted:
            raise e2e.Failure(f"Memo2 reads {report!r}, not {wanted!r}")
        e2e.log(f"  Memo2: {report!r}")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    sink = SoundSink(sound_sink, workdir)
    if sink.address:
        environment["PULSE_SERVER"] = sink.address
    else:
        e2e.log(f"  no sound output of the test's own ({sink.why_not}): listening must give its box")
        environment["PULSE_SERVER"] = "unix:" + os.path.join(workdir, "no-sound-server")
    mp3 = os.path.join(sounds, "klaxon.mp3")
    wav = os.path.join(sounds, "klaxon.wav")

    def heard(s, samples, shot_name):
        """After "Écouter comme le montage": the six-bit image of what was saved reached the sound
        output, byte for byte (the monitor catches its start late); without an output, one box."""
        six = bytes(b & 0xFC for b in samples)
        if sink.address:
            e2e.wait_for("the six-bit sound in the test's sound output",
                         lambda: six[len(six) // 2:] in sink.recorded(), 15)
            if bytes(samples[len(samples) // 2:][:2000]) in sink.recorded() and bytes(samples) != six:
                raise e2e.Failure("the output got the eight-bit samples, not the six bits the device keeps")
            e2e.log(f"  heard: the {len(six)} six-bit samples reached the sound output, from the middle on byte for byte")
        shot(s.x, shot_name)

    def listen_first(s):
        s.click("playMontageButton")
        if not sink.address:
            box = e2e.wait_for("the box that says no sound output answers", s.other_window, 20)
            if s.x.name(box) != ATELIER:
                raise e2e.Failure(f"a box titled \"{s.x.name(box)}\" came up")
            s.x.key("Return")
            e2e.wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
        time.sleep(2)  # the sound plays through (1.47 s)

    def sent_sound(s, saved, rate):
        """The saved file, the main program that the workshop started on it, and the first bytes on COM1."""
        e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 20)
        form, samples = device_sound(saved)
        if form != (1, 1, rate) or len(samples) < 0.9 * 11776 or len(samples) > 11776:
            raise e2e.Failure(f"{saved}: {form}, {len(samples)} samples; expected 8-bit mono at {rate} Hz, 90 % or more")
        window = e2e.wait_for("the window of Travomel GPS, started by the workshop",
                              lambda: e2e.window_of_another(s.x, "Travomel GPS", s.pid), 20)
        started = e2e.Attached(s.x, workdir, s.lines, main_layout, window, "Travomel GPS")
        try:
            started.first_focus()
            started.check_com1_opened()
            if started.other_window():
                raise e2e.Failure(f"Travomel GPS opened a box: \"{s.x.name(started.other_window())}\"")
            report = started.copied("Memo1")
            shot(s.x, f"son-main-{rate}")
            percent = round(len(samples) / 118)
            wanted = [saved, f"Mode mono 8 bits - {rate}hz", f"Son wave = {percent}% memoire."]
            if report != wanted or percent < 90:
                raise e2e.Failure(f"Memo1 reads {report!r}, expected {wanted!r} (90 % or more, no other line)")
            e2e.log(f"  Travomel GPS: {' | '.join(report[1:])}, no box")
            box = started.one_click_opens("envcmd", "Warning", 'the "Allumez le montage en mode prog (duree 20mins)" box')
            s.x.key("Return")
            e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(started.pid), 5)
            first = b"WAVE\x00" + samples[:20]
            e2e.wait_for(f"the first {len(first)} bytes on COM1", lambda: len(s.com1.bytes()) >= len(first), 15)
            with s.com1.lock:
                arrivals = list(s.com1.arrivals)
            got = b"".join(chunk for _, chunk in arrivals)
            if not got.startswith(first[:len(got)]) or len(got) < len(first) or any(len(c) > 4 for _, c in arrivals):
                raise e2e.Failure(f"COM1 got {got[:len(first)]!r}, not {first!r} one write at a time")
            e2e.log(f"  COM1: \"WAVE\", 0, then the file's samples ({len(got)} bytes so far), one write at a time")
            started.x.close_window(started.window)
            started.wait_exit(10, "WM_DELETE_WINDOW")
        finally:
            started.kill()

    def sound_from_mp3(s):
        s.wait_window()
        s.first_focus()
        s.click("tab1")                                                    # the Son page
        time.sleep(0.3)
        s.choose_in_dialog("soundOpenButton", mp3, "Ouvrir un son…")       # 1
        e2e.wait_for(f'the title "klaxon.mp3 — {ATELIER}"', lambda: s.x.name(s.window) == f"klaxon.mp3 — {ATELIER}", 20)
        time.sleep(0.5)
        shot(s.x, "10-son-mp3")
        # The part kept, taken by the real pointer in its middle and moved 80 pixels right.
        before = seconds_in(s, "startSpin")
        left, right = s.layout["waveformLeft"][0], s.layout["waveformRight"][0]
        y = s.layout["waveform"][1]
        total = 3.0
        middle = left + int((before + 0.736) / total * (right - left))
        drag(s, middle, middle + 80, y)
        after = seconds_in(s, "startSpin", before)
        moved = 80 * total / (right - left)
        if abs(after - before - moved) > 2.5 * total / (right - left) + 0.001:
            raise e2e.Failure(f"the part's start went from {before} s to {after} s, not {moved:.3f} s further")
        e2e.log(f"  the part dragged: its start from {before:.3f} s to {after:.3f} s")
        shot(s.x, "11-son-moved")
        listen_first(s)                                                    # 2
        saved = os.path.join(workdir, "klaxon-montage.wav")
        s.choose_in_dialog("soundSendButton", saved, "Envoyer avec Travomel GPS")  # 3
        e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 20)
        heard(s, device_sound(saved)[1], "12-son-heard")
        sent_sound(s, saved, 8000)
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def sound_from_wav(s):
        s.wait_window()
        s.first_focus()
        mark = len(sink.recorded())
        before = seconds_in(s, "startSpin")
        # From the keyboard: the waveform (a click inside the part moves nothing), three big steps right.
        s.click("waveform")
        for _ in range(3):
            s.x.key("ctrl+Right")
            time.sleep(0.1)
        after = seconds_in(s, "startSpin", before)
        if abs(after - before - 0.3) > 0.0015:
            raise e2e.Failure(f"three Ctrl+Right took the start from {before} s to {after} s, not 0.3 s further")
        s.click("rateCombo")
        time.sleep(0.4)
        s.x.key("Down")
        s.x.key("Return")
        time.sleep(0.5)
        shot(s.x, "13-son-wav-11025")
        listen_first(s)
        saved = os.path.join(workdir, "klaxon-11k.wav")
        s.choose_in_dialog("soundSendButton", saved, "Envoyer avec Travomel GPS")
        if sink.address:  # at 11025 Hz the 8 kHz sink resamples it: heard, not byte for byte
            e2e.wait_for("sound in the test's sound output", lambda: len(set(sink.recorded()[mark:])) > 8, 10)
            e2e.log("  heard in the test's sound output")
        sent_sound(s, saved, 11025)
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def m4a_read(s):
        s.wait_window()
        s.first_focus()
        time.sleep(1)
        if s.other_window():
            raise e2e.Failure(f"a box came up: \"{s.x.name(s.other_window())}\"")
        shot(s.x, "14-son-m4a")
        saved = os.path.join(workdir, "bip-m4a.wav")
        s.choose_in_dialog("soundSaveButton", saved, "Enregistrer…")
        e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 20)
        form, samples = device_sound(saved)
        if form != (1, 1, 8000) or not 7000 < len(samples) <= 11776:
            raise e2e.Failure(f"{saved}: {form}, {len(samples)} samples")
        e2e.log(f"  the M4A read and saved: {len(samples)} samples at 8000 Hz")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def not_a_sound(s):
        s.wait_window()
        s.first_focus()
        s.click("tab1")
        time.sleep(0.3)
        before = set(os.listdir(workdir))
        s.choose_in_dialog("soundOpenButton", os.path.join(sounds, "lettre.wav"), "Ouvrir un son…")
        box = e2e.wait_for("the box about the file", s.other_window, 10)
        if s.x.name(box) != ATELIER:
            raise e2e.Failure(f"a box titled \"{s.x.name(box)}\" came up")
        shot(s.x, "15-not-a-sound")
        s.x.key("Return")
        e2e.wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
        for control in ("soundSaveButton", "soundSendButton"):
            s.click(control)  # greyed: nothing opens
        time.sleep(1)
        if s.other_window():
            raise e2e.Failure("a greyed button opened something though there is nothing to write")
        if s.x.name(s.window) != ATELIER or set(os.listdir(workdir)) - before - {"sink.raw"}:
            raise e2e.Failure(f"the title became \"{s.x.name(s.window)}\", files {set(os.listdir(workdir)) - before}")
        e2e.log("  one box, nothing written")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    def stereo_in_main(s):
        s.wait_window()
        box = e2e.wait_for("the mono box", s.other_window, 10)
        if s.x.name(box) != "TRAVOMEL":
            raise e2e.Failure(f"a box titled \"{s.x.name(box)}\" came up")
        s.x.key("Return")
        e2e.wait_for("the box to close", lambda: box not in s.x.windows(s.pid), 5)
        report = s.copied("Memo1")
        shot(s.x, "16-main-given-stereo")
        wanted = ["Préparez ce son avec l'Atelier Travomel GPS (page Son)."]
        if report != wanted:
            raise e2e.Failure(f"Memo1 reads {report!r}, not {wanted!r}")
        e2e.log(f"  the box, then Memo1: {report!r}")
        s.x.close_window(s.window)
        s.wait_exit(5, "WM_DELETE_WINDOW (close box)")

    small = os.path.join(workdir, "quelques-radars.txt")  # a list saved under the device file's suffix
    with open(small, "wb") as f:
        f.write("Commune;Latitude;Longitude\r\nVienne;45,5246;4,8712\r\nMontélimar;44,5581;4,7509\r\n".encode("cp1252"))

    try:
        if not e2e.run_case("Travomel GPS given a list of points: its memo sends it to the workshop", list_in_main,
                            travomel, x, workdir, main_layout, arguments=(small,), cwd=workdir):
            failures.append("list in the main program")
        if not e2e.run_case("Travomel GPS given a stereo WAV: the mono box, then the line that sends it to the "
                            "workshop", stereo_in_main, travomel, x, workdir, main_layout, arguments=(wav,), cwd=workdir):
            failures.append("stereo in the main program")
        for title, body, arguments, window_title in (
                ("the national list around Lyon in four steps, sent with Travomel GPS", national_list, (), ATELIER),
                ("a GPX route: the cameras along it, in its order", gpx_route, (), ATELIER),
                ("a file that is no list: one box, nothing to save", not_a_list, (), ATELIER),
                ("an MP3 in three steps (open, heard as the device plays it, sent), the part dragged first",
                 sound_from_mp3, (), ATELIER),
                ("a stereo 44.1 kHz WAV named on the command line, moved from the keyboard, at 11025 Hz, sent",
                 sound_from_wav, (wav,), f"klaxon.wav — {ATELIER}"),
                ("an M4A read and saved", m4a_read, (m4a,), f"{os.path.basename(m4a)} — {ATELIER}"),
                ("a letter under a sound's name: one box, nothing written", not_a_sound, (), ATELIER)):
            if not e2e.run_case(title, body, atelier, x, workdir, layout, arguments=arguments, environment=environment,
                                cwd=workdir, window_title=window_title):
                failures.append(title)
    finally:
        sink.stop()
        stop_desktop()
    return e2e.outcome(failures, workdir)


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)
    if len(sys.argv) > 1 and sys.argv[1] == "--in-namespace":
        e2e.run_in_namespace(sys.argv[2:])
    if len(sys.argv) != 9:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:])))
    except e2e.Skip as err:
        print(f"SKIPPED: {err}", flush=True)
        sys.exit(e2e.SKIP)
