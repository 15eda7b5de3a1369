#!/usr/bin/env python3
"""Packs the hicolor PNG icons into the Windows icons (PNG entries, Windows Vista and later): the
program's travomel.ico and the workshop's travomel-atelier.ico. Run after render-icons.sh and commit
them, so the Windows build needs no image tool."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
icons = here.parent / "packaging" / "icons"
for app_id, name in (("org.example.Travomel", "travomel.ico"), ("org.example.Travomel.Atelier", "travomel-atelier.ico")):
    images = [(size, (icons / f"{size}x{size}" / f"{app_id}.png").read_bytes()) for size in (48, 256)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, png in images:
        # A size of 256 is written as 0; 32 bits per pixel.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    (here / name).write_bytes(header + entries + b"".join(png for _, png in images))
