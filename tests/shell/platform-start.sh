#!/bin/bash
# platform-start.sh refused PROGRAM SECOND FAKE_PEERS: with no display it can reach, the real program
#   prints the one French line and exits 1 (never Qt's abort, never a hang), whatever the session
#   left in its environment, and whatever platform the user named in QT_QPA_PLATFORM; SECOND, a
#   second program on the same start-up, says the same under its own name. FAKE_PEERS serves the
#   compositors and the X display that take connections and never answer, or hang up.
# platform-start.sh xvfb PROGRAM FAKE_SERIAL: under Xvfb and a window manager, with a Wayland name whose
#   socket is absent, it falls back to X11, opens its window and its port (a pty), and ends on SIGTERM.
set -uo pipefail
mode=$1 program=$2
line=" : aucun affichage graphique (ni X11 ni Wayland) ; lancez le programme depuis une session de bureau."
expected="travomel$line"
tmp=$(mktemp -d)
pids=()
files=() folders=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$tmp"
    rm -f "${files[@]}"
    # Only if still empty: an X server started meanwhile keeps its socket there.
    [ ${#folders[@]} -eq 0 ] || rmdir "${folders[@]}" 2>/dev/null
}
trap cleanup EXIT
mkdir -m 700 "$tmp/xdg"
# A display number nobody serves.
stale=
for n in $(seq 90 199); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { stale=:$n; break; }
done

case $mode in
refused)
    second=$3 fake_peers=$4
    # Another display number, where a socket takes connections and never answers; the lock file
    # (ours while we live) and the abstract socket keep X servers off it.
    silent=
    for n in $(seq $((${stale#:} + 1)) 199); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { silent=$n; break; }
    done
    if [ ! -d /tmp/.X11-unix ]; then
        mkdir -m 1777 /tmp/.X11-unix && folders+=(/tmp/.X11-unix)
    fi
    printf '%10d\n' $$ >/tmp/.X$silent-lock && files+=(/tmp/.X11-unix/X$silent /tmp/.X$silent-lock)
    coproc peers { python3 "$fake_peers" silent "$tmp/xdg/wayland-silent" closing "$tmp/xdg/wayland-closing" \
                   silent /tmp/.X11-unix/X$silent silent @/tmp/.X11-unix/X$silent; }
    pids+=($peers_PID)
    said=
    while [ "$said" != ready ] && read -r said <&"${peers[0]}"; do :; done
    [ "$said" = ready ] || { echo "FAIL: the fake peers did not start"; exit 1; }
    # Devices a platform would need: where there are some, it may start, and the case says nothing.
    devices=no
    [ -e /dev/fb0 ] || [ -e /dev/dri ] && devices=yes
    failures=0
    while IFS='|' read -r name needs who settings; do
        if [ "$needs" = nodevice ] && [ $devices = yes ]; then
            echo "skipped: $name: this machine has a framebuffer or a DRM device"
            continue
        fi
        binary=$program want=$expected
        [ "$who" = second ] && binary=$second want="travomel-atelier$line"
        # timeout: a guard against a hang (status 124), far above any start; no measure of speed.
        # shellcheck disable=SC2086
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$tmp/xdg" \
              DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/xdg/no-bus" $settings timeout 60 "$binary" </dev/null 2>&1)
        status=$?
        if [ $status -eq 1 ] && [ "$out" = "$want" ]; then
            echo "ok: $name: exit 1, the one line"
        else
            echo "FAIL: $name: exit $status$([ $status -eq 124 ] && echo ' (hung)'), output:"
            printf '%s\n' "$out" | sed 's/^/    /'
            failures=$((failures + 1))
        fi
    done <<EOF2
no display|||
stale DISPLAY|||DISPLAY=$stale
an X display that never answers|||DISPLAY=:$silent
Wayland socket absent, no X|||WAYLAND_DISPLAY=wayland-absent
Wayland socket absent, stale DISPLAY|||WAYLAND_DISPLAY=wayland-absent DISPLAY=$stale
a compositor that never answers, no X|||WAYLAND_DISPLAY=wayland-silent
a compositor that hangs up, no X|||WAYLAND_DISPLAY=wayland-closing
QT_QPA_PLATFORM=wayland, no compositor|||QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-absent
QT_QPA_PLATFORM=wayland, a compositor that never answers|||QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-silent
QT_QPA_PLATFORM=xcb, stale DISPLAY|||QT_QPA_PLATFORM=xcb DISPLAY=$stale
QT_QPA_PLATFORM=wayland;xcb, neither there|||QT_QPA_PLATFORM=wayland;xcb WAYLAND_DISPLAY=wayland-absent DISPLAY=$stale
QT_QPA_PLATFORM=qwerty, no such plugin|||QT_QPA_PLATFORM=qwerty
QT_QPA_PLATFORM=xcb;qwerty, no X|||QT_QPA_PLATFORM=xcb;qwerty
QT_QPA_PLATFORM=linuxfb|nodevice||QT_QPA_PLATFORM=linuxfb
QT_QPA_PLATFORM=eglfs|nodevice||QT_QPA_PLATFORM=eglfs
QT_QPA_PLATFORM=minimalegl|nodevice||QT_QPA_PLATFORM=minimalegl
a second program, no display||second|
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
