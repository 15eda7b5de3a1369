#!/bin/bash
# run-installed.sh OUT_DIR: unpacks the travomel .deb into a scratch root and starts the
# program found there, headless, with ptys in place of the serial ports.
set -euo pipefail
deb=$(ls "$1"/travomel_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no .deb in $1" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/fs"
mkdir -m 700 "$root/xdg"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$root/xdg
unset DISPLAY WAYLAND_DISPLAY
python3 "$(dirname "$0")/fake-serial.py" 1 "$root/fs/usr/bin/travomel"
