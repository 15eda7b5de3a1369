#!/usr/bin/env bash
# Cross-builds a shared Qt for 64-bit Windows (Core, Gui, Widgets, Test) from Debian's own qt6-base
# source package, into a cache folder keyed by the Qt version, the compiler and the configure line.
# Built once: later runs find it and only print where it is. Prints two lines at the end (also
# with --print): the Qt prefix, and the toolchain file to pass as -DCMAKE_TOOLCHAIN_FILE.
#
#   scripts/windows/build-qt.sh [--print]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/packages.sh"
# shellcheck source=scripts/windows/debian-sources.sh
. "$here/debian-sources.sh"

print_only=0
[ "${1:-}" = --print ] && print_only=1

ensure_packages "${WINDOWS_PACKAGES[@]}"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/travomel/windows
mkdir -p "$cache"

# The target Qt must be the host Qt's version: its moc, rcc and uic are the ones used.
deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=${deb_version%%+*}
qt_version=${qt_version%%-*}
cxx=x86_64-w64-mingw32-g++-posix
compiler_id=mingw64-gcc$("$cxx" -dumpfullversion)
compiler_pkg=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)

config=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  # No OpenGL at all: dynamicgl would ask for it. No Direct2D: directwrite3 belongs to it.
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DINPUT_opengl=no
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  # Debian's repack drops wintab, which tablet events need.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF
  # Only the bundled third-party code: nothing may come from the build machine.
  -DFEATURE_pkg_config=OFF -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF
  -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
)
hash=$( { printf '%s\n' "$deb_version" "$compiler_pkg" "${config[@]}"; cat "$here/mingw-toolchain.cmake"; } \
  | sha256sum | cut -c1-12)
key=qt-${qt_version}_${compiler_id}_${hash}
prefix=$cache/$key
# Qt's toolchain file chains to this copy, which lives and dies with the prefix's key.
toolchain_copy=$cache/$key.mingw-toolchain.cmake

report() {
  echo "$prefix"
  echo "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
}

usable() {
  [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$prefix/bin/Qt6Widgets.dll" ] && [ -f "$toolchain_copy" ]
}

if usable; then report; exit 0; fi
if [ "$print_only" = 1 ]; then echo "Qt pour Windows absent : $prefix" >&2; exit 1; fi

# One builder at a time; a second caller waits, then finds the prefix.
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "Qt pour Windows : une autre construction est en cours, attente…" >&2
  flock 9
fi
if usable; then report; exit 0; fi

# Debian's source; only the downloaded files stay in the cache: the tree is unpacked for each build.
fetch_debian_sources "$cache" "Qt pour Windows" qt6-base "$deb_version"

# Built and installed in a temporary folder, renamed at the end: a prefix that exists is complete.
tmp=$(mktemp -d "$cache/.build-$key.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp "$here/mingw-toolchain.cmake" "$toolchain_copy"
log=$cache/$key.log
# apt checked the files against the signed index; dpkg-source applies Debian's patches as it unpacks.
dpkg-source --no-check -x "${debian_dscs[0]}" "$tmp/src" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
src_dir=$tmp/src
jobs=$(ncpu)
echo "Qt $qt_version pour Windows : configuration ($key), journal : $log"
times >"$tmp/times0"
start=$SECONDS
cmake -S "$src_dir" -B "$tmp/build" "${config[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain_copy" -DCMAKE_INSTALL_PREFIX="$prefix" >>"$log" 2>&1 \
  || { tail -40 "$log" >&2; exit 1; }
# One line of progress from ninja's [done/total] counter.
if [ -t 1 ]; then every=1; else every=100; fi
set +e
cmake --build "$tmp/build" --parallel "$jobs" 2>&1 | tee -a "$log" | awk -v every="$every" -v tty="$([ -t 1 ] && echo 1)" '
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, 2, RLENGTH - 2), n, "/")
      if (n[1] % every == 0 || n[1] == n[2]) {
        line = sprintf("Qt pour Windows : étape %d/%d (%d %%)", n[1], n[2], 100 * n[1] / n[2])
        if (tty) printf "\r%s", line; else print line
        fflush()
      }
    }
    END { if (tty) print "" }'
status=${PIPESTATUS[0]}
set -e
[ "$status" = 0 ] || { grep -m5 -A15 'FAILED' "$log" >&2 || tail -40 "$log" >&2; exit 1; }
DESTDIR="$tmp/dest" cmake --install "$tmp/build" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
wall=$((SECONDS - start))
times >"$tmp/times1"
cpu=$(cpu_seconds "$tmp/times0" "$tmp/times1")
[ -f "$tmp/dest$prefix/bin/Qt6Widgets.dll" ] || { echo "Qt pour Windows : installation incomplète." >&2; exit 1; }
echo "wall $wall s, cpu (user+sys) $cpu s, -j$jobs, $(nproc) cores" >"$tmp/dest$prefix/travomel-build-time.txt"
mv "$tmp/dest$prefix" "$prefix"
echo "Qt pour Windows prêt en $wall s (CPU $cpu s) : $(du -sh "$prefix" | cut -f1)"
report
