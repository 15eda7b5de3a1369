#!/bin/sh
# Renders the hicolor PNG icons from the SVGs, the program's and the workshop's. Run after editing
# an SVG and commit the PNGs, so building the programs needs no SVG renderer (rsvg-convert comes
# with librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for id in org.example.Travomel org.example.Travomel.Atelier; do
    for size in 48 256; do
        mkdir -p "${size}x${size}"
        rsvg-convert --width "$size" --height "$size" --format png \
            --output "${size}x${size}/$id.png" "$id.svg"
    done
done
