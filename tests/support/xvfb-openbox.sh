#!/bin/sh
# Runs a command on a display of its own: Xvfb, with openbox managing the windows, the program on
# Qt's xcb platform. Where that cannot be had it says "SKIPPED: why" and exits with 77.
set -u
skip() { echo "SKIPPED: $*"; exit 77; }
[ $# -ge 1 ] || { echo "usage: $0 command [argument...]" >&2; exit 2; }
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
dir=$(mktemp -d) || skip "no temporary folder"
xvfb= wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
i=0
until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; do
  i=$((i + 1))
  [ $i -le 100 ] && kill -0 "$xvfb" 2>/dev/null || skip "Xvfb did not start: $(tail -n 1 "$dir/xvfb.log")"
  sleep 0.1
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY

openbox --sm-disable >"$dir/openbox.log" 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  [ $i -le 100 ] && kill -0 "$wm" 2>/dev/null || skip "openbox did not start: $(tail -n 1 "$dir/openbox.log")"
  sleep 0.1
done

QT_QPA_PLATFORM=xcb "$@"
