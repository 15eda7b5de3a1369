#!/usr/bin/env python3
"""Remakes the examples the package installs under /usr/share/doc/travomel/examples:

- positions.txt: three positions, Windows-1252, CR LF line ends; its first line carries the marker
  ("nfor", in "Informations") that the program recognises a positions file by;
- bip.wav: a 0.4 s, 1 kHz beep, mono, 8 bits, 8000 Hz, with short fades so it does not click.

Deterministic: running it again gives the same bytes.
"""
import math
import pathlib
import struct
import wave

HERE = pathlib.Path(__file__).resolve().parent

POSITIONS = [
    "Informations GPS Travomel",
    "'Radar A7 Vienne'\t45.5246\t4.8712",
    "'Radar N7 Montélimar'\t44.5581\t4.7509",
    "'Radar A9 Nîmes'\t43.8367\t4.3601",
]


def positions():
    text = "".join(line + "\r\n" for line in POSITIONS)
    (HERE / "positions.txt").write_bytes(text.encode("cp1252"))


def beep(rate=8000, seconds=0.4, frequency=1000, fade=0.02):
    count = int(rate * seconds)
    ramp = int(rate * fade)
    samples = bytearray()
    for i in range(count):
        gain = min(1.0, i / ramp, (count - 1 - i) / ramp)
        value = 128 + round(100 * gain * math.sin(2 * math.pi * frequency * i / rate))
        samples.append(value)
    with wave.open(str(HERE / "bip.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(rate)
        out.writeframes(bytes(samples))


if __name__ == "__main__":
    positions()
    beep()
