#!/bin/sh
# Renders the hicolor PNG icons from the SVG. Run after editing the SVG and commit the PNGs,
# so building the program needs no SVG renderer (rsvg-convert comes with librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 48 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "${size}x${size}/org.example.Travomel.png" org.example.Travomel.svg
done
