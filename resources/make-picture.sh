#!/usr/bin/env bash
# Remakes quitter.jpg, the Quitter page's picture: a sky over a road and a round road sign bearing an
# infinity sign (no speed limit). Needs ImageMagick (apt-get install imagemagick).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 200x150 gradient:'#3a78c8-#bfe0f7' \
  -fill '#6b8e4e' -draw 'rectangle 0,112 200,150' \
  -fill '#555555' -draw 'polygon 70,150 130,150 104,112 96,112' \
  -fill '#f2f2f2' -draw 'polygon 99,150 101,150 100.3,112 99.7,112' \
  -fill 'white' -stroke none -draw 'ellipse 60,30 22,7 0,360' -draw 'ellipse 150,22 18,5 0,360' \
  -fill '#8a8a8a' -draw 'rectangle 97,70 103,130' \
  -fill white -stroke '#c8102e' -strokewidth 7 -draw 'circle 100,48 100,16' \
  -fill none -stroke black -strokewidth 5 \
  -draw 'ellipse 88,48 11,8 0,360' -draw 'ellipse 112,48 11,8 0,360' \
  -quality 85 -strip quitter.jpg
