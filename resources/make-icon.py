#!/usr/bin/env python3
"""Packs the hicolor PNG icons into the Windows icon (PNG entries, Windows Vista and later).
Run after render-icons.sh and commit travomel.ico, so the Windows build needs no image tool."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
icons = here.parent / "packaging" / "icons"
images = [(size, (icons / f"{size}x{size}" / "org.example.Travomel.png").read_bytes()) for size in (48, 256)]

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, png in images:
    # A size of 256 is written as 0; 32 bits per pixel.
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
(here / "travomel.ico").write_bytes(header + entries + b"".join(png for _, png in images))
