#!/bin/bash
# platform-start.sh refused PROGRAM: with no display it can reach, the real program prints the one
#   French line and exits 1 (never Qt's abort), whatever the session left in its environment, and
#   whatever platform the user named in QT_QPA_PLATFORM.
# platform-start.sh xvfb PROGRAM FAKE_SERIAL: under Xvfb and a window manager, with a Wayland name whose
#   socket is absent, it falls back to X11, opens its window and its port (a pty), and ends on SIGTERM.
set -uo pipefail
mode=$1 program=$2
expected="travomel : aucun affichage graphique (ni X11 ni Wayland) ; lancez le programme depuis une session de bureau."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/xdg"
# A display number nobody serves.
stale=
for n in $(seq 90 199); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { stale=:$n; break; }
done

case $mode in
refused)
    failures=0
    while IFS='|' read -r name settings; do
        # shellcheck disable=SC2086
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$tmp/xdg" $settings \
              "$program" </dev/null 2>&1)
        status=$?
        if [ $status -eq 1 ] && [ "$out" = "$expected" ]; then
            echo "ok: $name: exit 1, the one line"
        else
            echo "FAIL: $name: exit $status, output:"; printf '%s\n' "$out" | sed 's/^/    /'
            failures=$((failures + 1))
        fi
    done <<EOF2
no display|
stale DISPLAY|DISPLAY=$stale
Wayland socket absent, no X|WAYLAND_DISPLAY=wayland-absent
Wayland socket absent, stale DISPLAY|WAYLAND_DISPLAY=wayland-absent DISPLAY=$stale
QT_QPA_PLATFORM=wayland, no compositor|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-absent
QT_QPA_PLATFORM=xcb, stale DISPLAY|QT_QPA_PLATFORM=xcb DISPLAY=$stale
QT_QPA_PLATFORM=wayland;xcb, neither there|QT_QPA_PLATFORM=wayland;xcb WAYLAND_DISPLAY=wayland-absent DISPLAY=$stale
EOF2
    exit $((failures > 0))
    ;;
xvfb)
    fake_serial=$3
    export XDG_RUNTIME_DIR=$tmp/xdg WAYLAND_DISPLAY=wayland-absent
    unset QT_QPA_PLATFORM
    # The window is activated, and so opens its port, only under a window manager: the display's
    # command starts the program once openbox manages the screen.
    python3 "$(dirname "$0")/../support/sandbox.py" display -- python3 "$fake_serial" 2 "$program"
    ;;
esac
