#!/usr/bin/env python3
"""The workshop as the Windows installer puts it, under wine64 (wine_harness.py).

The installer runs silently (/S) in a prefix made for this run; then, on Xvfb with openbox and COM1 a
pty behind Wine's Ports key, driven from outside with the real pointer at the controls' centres (the
Windows build's layout, from the probes run in the same prefix):

- the installer made a Start-menu shortcut for each program;
- the installed travomel-atelier.exe, started as its shortcut starts it with the example positions
  named on its command line, reads it (its title names the file); "Envoyer avec Travomel GPS" and a
  name in the save dialog write the file and start travomel.exe from the same folder, which loads it
  and sends it to COM1, byte for byte as the file reads, once asked;
- its command line, streams redirected as a script's: --version, a list made into a file (0), a file
  that is no list (1), bad usage (2); an MP3 made into the device's sound (0), an M4A refused with
  the words that say to convert it (1);
- the installed workshop given an MP3 (made by sound_fixtures_win.exe, the Windows build's
  libsndfile and LAME) on its command line: "Écouter comme le montage" plays the six-bit image into
  Wine's ALSA device (a file here) byte for byte, "Envoyer avec Travomel GPS" saves it and starts
  travomel.exe, which loads it at 100 % with no box and sends "WAVE" and the samples to COM1; a
  stereo 44.1 kHz WAV opened through the dialog and saved;
- the uninstaller (/S) removes both programs and both shortcuts.

Screenshots go to $TRAVOMEL_E2E_SHOTS (if set) as win-atelier-*.png.

  atelier_win.py path/to/travomel-VERSION-setup-x64.exe atelier_layout_probe_win.exe layout_probe_win.exe
                 sound_fixtures_win.exe bip-aac.m4a
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import shutil
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed_win as iw  # noqa: E402

wh = iw.wh
e2e = iw.e2e
ATELIER = "Atelier Travomel GPS"


def shot(h, name):
    iw.sandbox.keep_shot(h.x.display, f"win-atelier-{name}")


def probe_layout(h, probe, needed):
    status, out = h.wine.run([probe], os.path.basename(probe), dll_dirs=wh.dll_dirs_for(probe), timeout=120)
    layout = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1].lstrip("-").isdigit() and parts[2].lstrip("-").isdigit():
            layout[parts[0]] = (int(parts[1]), int(parts[2]))
    if status != 0 or needed not in layout:
        raise e2e.Failure(f"{os.path.basename(probe)} ended with {status}: {out[-500:]}")
    return layout


class AtelierSession(iw.WineSession):
    def __init__(self, h, exe, layout, arguments, title):
        super().__init__(h, exe, layout, arguments)
        self.title = title


class StartedMain(e2e.Attached, iw.WineSession):
    """travomel.exe as the workshop started it: found by its window; COM1 checked as under Wine."""

    def __init__(self, h, layout, window):
        e2e.Attached.__init__(self, h.x, h.workdir, [h.ports[1]], layout, window, "Travomel GPS")

    @classmethod
    def by(cls, h, layout, atelier):
        """The travomel.exe the workshop started, its window up with COM1 open."""
        started = cls(h, layout, e2e.wait_for("travomel.exe's window, started by the workshop",
                                              lambda: e2e.window_of_another(h.x, "Travomel GPS", atelier.pid), 30))
        started.first_focus()
        started.check_com1_opened()
        return started


def shortcuts(h):
    drive = os.path.join(h.wine.prefix, "drive_c")
    return sorted(f for _, _, fs in os.walk(drive) for f in fs if f.lower().endswith(".lnk") and "travomel" in f.lower())


def device_sound(path):
    """(channels, bytes per sample, rate) of a file the workshop wrote, and the samples the main
    program keeps (after the two bytes it skips)."""
    with wave.open(path, "rb") as w:
        form = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = w.readframes(w.getnframes())
    return form, data[2:]


def main(setup, atelier_probe, main_probe, sound_fixtures, m4a):
    failures = []
    with wh.Harness(ports=(1,), display=True, fresh=True) as h:
        installed = []
        iw.case("the installer run silently: both programs and a Start-menu shortcut each",
                lambda: installed.append(iw.install(h, os.path.abspath(setup))), failures, h)
        if not installed:
            h.cleanup(False)
            return e2e.outcome(failures, h.workdir)
        folder = os.path.dirname(installed[0])
        atelier = os.path.join(folder, "travomel-atelier.exe")
        example = os.path.join(folder, "exemples", "positions.txt")
        with open(example, "rb") as f:
            expected = iw.on_the_wire(f.read())
        line = h.ports[1]
        sounds = os.path.join(h.wine.prefix, "drive_c", "sons")
        mp3 = os.path.join(sounds, "klaxon.mp3")

        def sounds_made():
            os.makedirs(sounds, exist_ok=True)
            status, out = h.wine.run([os.path.abspath(sound_fixtures), iw.windows_path(h, sounds)], "sound_fixtures",
                                     dll_dirs=wh.dll_dirs_for(os.path.abspath(sound_fixtures)), timeout=300)
            if status != 0 or not os.path.exists(mp3):
                raise e2e.Failure(f"sound_fixtures_win.exe ended with {status}: {out[-300:]}")
            shutil.copy(m4a, os.path.join(sounds, "bip.m4a"))
            wh.log(f"  {', '.join(sorted(os.listdir(sounds)))}")

        def both_shortcuts():
            found = shortcuts(h)
            if found != ["Atelier Travomel GPS.lnk", "Travomel GPS.lnk"] or not os.path.exists(atelier):
                raise e2e.Failure(f"shortcuts {found}; travomel-atelier.exe {'there' if os.path.exists(atelier) else 'missing'}")
            wh.log(f"  {', '.join(found)}; {os.path.basename(atelier)} beside travomel.exe")

        def sent_from_the_workshop():
            line.reset()
            layout = probe_layout(h, os.path.abspath(atelier_probe), "sendButton")
            main_layout = iw.read_layout(h, os.path.abspath(main_probe))
            s = AtelierSession(h, atelier, layout, [iw.windows_path(h, example)], f"positions.txt — {ATELIER}")
            started = None
            try:
                s.wait_window()
                s.first_focus()
                shot(h, "read")
                out = os.path.join(h.wine.prefix, "drive_c", "envoi")
                os.makedirs(out, exist_ok=True)
                saved = os.path.join(out, "positions.txt")
                s.choose_in_dialog("sendButton", iw.windows_path(h, saved), "Envoyer avec Travomel GPS")
                e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 10)

                started = StartedMain.by(h, main_layout, s)
                shot(h, "main-program")
                with open(saved, "rb") as f:
                    written = iw.on_the_wire(f.read())
                if written != expected:
                    raise e2e.Failure(f"the workshop wrote {written!r}, the example sends {expected!r}")
                box = started.one_click_opens("sdposcmd", "TRAVOMEL", iw.GO_AHEAD)
                s.x.key("Return")
                e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(started.pid), 10)
                e2e.wait_for("the whole positions stream", lambda: line.count() >= len(expected),
                             len(expected) * 0.2 + 10)
                time.sleep(0.5)
                # Byte for byte, each in a write of its own; the pace is wine_installed's to judge.
                with line.lock:
                    arrivals = list(line.arrivals)
                if line.bytes() != expected or any(len(chunk) > 1 for _, chunk in arrivals):
                    raise e2e.Failure(f"COM1 got {line.bytes()!r}, not {expected!r} one byte at a time")
                wh.log(f"  COM1: the {len(expected)} bytes of the file, one at a time")
                shot(h, "sent")
                for program in (started, s):
                    program.x.close_window(program.window)
                    program.wait_exit(15, "WM_DELETE_WINDOW (close box)")
            finally:
                if started:
                    started.kill()
                s.kill()

        def sound_sent():
            # Wine plays into ALSA's default device: a file here, which takes what Wine hands on.
            played = os.path.join(h.workdir, "played.raw")
            with open(os.path.join(h.wine.home, ".asoundrc"), "w") as f:
                f.write(f'pcm.!default {{ type file slave.pcm "null" file "{played}" format "raw" }}\n')
            line.reset()
            layout = probe_layout(h, os.path.abspath(atelier_probe), "soundSendButton")
            main_layout = iw.read_layout(h, os.path.abspath(main_probe))
            s = AtelierSession(h, atelier, layout, [iw.windows_path(h, mp3)], f"klaxon.mp3 — {ATELIER}")
            started = None
            try:
                s.wait_window()
                s.first_focus()
                time.sleep(1)
                shot(h, "son-mp3")
                s.click("playMontageButton")                                           # heard first
                time.sleep(2.5)
                saved = os.path.join(h.wine.prefix, "drive_c", "envoi", "klaxon.wav")
                os.makedirs(os.path.dirname(saved), exist_ok=True)
                s.choose_in_dialog("soundSendButton", iw.windows_path(h, saved), "Envoyer avec Travomel GPS")
                e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 20)
                form, samples = device_sound(saved)
                if form != (1, 1, 8000) or len(samples) != 11776:
                    raise e2e.Failure(f"{saved}: {form}, {len(samples)} samples; expected 11776 at 8000 Hz, 8-bit mono")
                six = bytes(b & 0xFC for b in samples)
                got = open(played, "rb").read() if os.path.exists(played) else b""
                if six[len(six) // 2:] not in got:
                    raise e2e.Failure(f"the ALSA file holds {len(got)} bytes without the six-bit sound")
                wh.log(f"  heard: the six-bit image reached Wine's sound device byte for byte ({len(got)} bytes)")

                started = StartedMain.by(h, main_layout, s)
                if started.other_window():
                    raise e2e.Failure(f"travomel.exe opened a box: \"{h.x.name(started.other_window())}\"")
                report = started.copied("Memo1")
                shot(h, "son-main-program")
                wanted = [iw.windows_path(h, saved), "Mode mono 8 bits - 8000hz", "Son wave = 100% memoire."]
                if report != wanted:
                    raise e2e.Failure(f"Memo1 reads {report!r}, expected {wanted!r}")
                wh.log(f"  travomel.exe: {' | '.join(report[1:])}, no box")
                box = started.one_click_opens("envcmd", "Warning", 'the "Allumez le montage en mode prog (duree 20mins)" box')
                s.x.key("Return")
                e2e.wait_for("the go-ahead box to close", lambda: box not in s.x.windows(started.pid), 10)
                first = b"WAVE\x00" + samples[:20]
                e2e.wait_for(f"the first {len(first)} bytes on COM1", lambda: line.count() >= len(first), 30)
                if not line.bytes().startswith(first):
                    raise e2e.Failure(f"COM1 got {line.bytes()[:len(first)]!r}, not {first!r}")
                wh.log(f"  COM1: \"WAVE\", 0, then the file's samples ({line.count()} bytes so far)")
                for program in (started, s):
                    program.x.close_window(program.window)
                    program.wait_exit(15, "WM_DELETE_WINDOW (close box)")
            finally:
                if started:
                    started.kill()
                s.kill()

        def wav_saved():
            layout = probe_layout(h, os.path.abspath(atelier_probe), "soundSendButton")
            s = AtelierSession(h, atelier, layout, [], ATELIER)
            try:
                s.wait_window()
                s.first_focus()
                s.click("tab1")
                time.sleep(0.5)
                s.choose_in_dialog("soundOpenButton", iw.windows_path(h, os.path.join(sounds, "klaxon.wav")), "Ouvrir un son…")
                e2e.wait_for(f'the title "klaxon.wav — {ATELIER}"', lambda: h.x.name(s.window) == f"klaxon.wav — {ATELIER}", 30)
                saved = os.path.join(h.wine.prefix, "drive_c", "envoi", "klaxon-wav.wav")
                s.choose_in_dialog("soundSaveButton", iw.windows_path(h, saved), "Enregistrer…")
                e2e.wait_for(f"{saved} written", lambda: os.path.exists(saved), 20)
                shot(h, "son-wav-saved")
                form, samples = device_sound(saved)
                if form != (1, 1, 8000) or len(samples) != 11776:
                    raise e2e.Failure(f"{saved}: {form}, {len(samples)} samples")
                wh.log(f"  the stereo WAV read and saved: {len(samples)} samples at 8000 Hz")
                s.x.close_window(s.window)
                s.wait_exit(15, "WM_DELETE_WINDOW (close box)")
            finally:
                s.kill()

        def uninstalled():
            uninstaller = next(os.path.join(folder, f) for f in os.listdir(folder) if "install" in f.lower())
            # It hands over to a copy of itself in the temporary folder and ends at once: the copy
            # removes the files. (Its _?= option, which would keep it in place, takes no quotes.)
            status, out = h.wine.run([uninstaller, "/S"], "uninstaller", timeout=300)
            if status != 0:
                raise e2e.Failure(f"the uninstaller ended with {status}: {out[-300:]}")
            left = lambda: [f for f in ("travomel.exe", "travomel-atelier.exe") if os.path.exists(os.path.join(folder, f))]
            try:
                e2e.wait_for("the uninstaller's copy to remove the programs and their shortcuts",
                             lambda: not shortcuts(h) and not left(), 120)
            except e2e.Failure:
                raise e2e.Failure(f"after the uninstaller: shortcuts {shortcuts(h)}, programs {left()}")
            wh.log("  both programs and both shortcuts removed")

        def command_line():
            # Its streams redirected, as a script's: the answers go there, with the exit codes.
            out = iw.windows_path(h, os.path.join(h.wine.prefix, "drive_c", "script.txt"))
            guide = iw.windows_path(h, os.path.join(folder, "Lisez-moi.txt"))
            for arguments, code, said in (
                    (["--version"], 0, "travomel-atelier 1.0.0"),
                    (["positions", iw.windows_path(h, example), "--autour", "45.5,4.8", "--rayon", "50", "-o", out], 0,
                     "1 position — 59 / 8 192 octets"),
                    (["positions", guide, "-o", out], 1, "n'est pas une liste de points"),
                    (["positions", "--rayon", "5"], 2, "il manque la liste à lire"),
                    (["son", iw.windows_path(h, mp3), "-o", out + ".wav"], 0, "100% de la mémoire du montage"),
                    (["son", iw.windows_path(h, os.path.join(sounds, "bip.m4a")), "-o", out + ".wav"], 1,
                     "convertissez-le en WAV ou en MP3")):
                status, text = h.wine.run([atelier, *arguments], "atelier-command", timeout=120)
                if status != code or said not in text:
                    raise e2e.Failure(f"travomel-atelier.exe {' '.join(arguments)}: {status}, {text[-300:]!r}; "
                                      f"expected {code} and {said!r}")
                wh.log(f"  {' '.join(arguments[:2])}: {status}, \"{said}\"")

        iw.case("a Start-menu shortcut for each program", both_shortcuts, failures, h)
        iw.case("the test's sounds, written by the Windows build's libsndfile", sounds_made, failures, h)
        iw.case("the workshop's command line, its output redirected: the answers and exit codes", command_line,
                failures, h)
        iw.case("the workshop with the example named on its command line, sent with Travomel GPS to COM1",
                sent_from_the_workshop, failures, h)
        iw.case("the workshop given an MP3: heard as the device plays it, sent with Travomel GPS to COM1", sound_sent,
                failures, h)
        iw.case("a stereo 44.1 kHz WAV through the dialog, saved", wav_saved, failures, h)
        iw.case("the uninstaller removes both programs and both shortcuts", uninstalled, failures, h)
    h.cleanup(not failures)
    return e2e.outcome(failures, h.workdir)


if __name__ == "__main__":
    sys.setswitchinterval(0.0005)
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(*sys.argv[1:]))
    except wh.Skip as err:
        print(f"SKIPPED: {err}", flush=True)
        sys.exit(wh.SKIP)
