#!/usr/bin/env bash
# Cross-builds the sound libraries for 64-bit Windows from Debian's own source packages, in the
# versions this machine's Linux build uses: libsndfile as a DLL with its codecs built in (mpg123 and
# lame for MP3, libogg, libvorbis, FLAC, Opus), and soxr as a DLL. Into the cache beside the cross Qt,
# keyed by the packages' versions, the compiler and this script (which holds every configure line).
# Built once: later runs find it and only print where it is. Prints one line at the end (also with
# --print): the prefix, with bin/ (the DLLs), lib/pkgconfig/ and include/.
#
#   scripts/windows/build-audio.sh [--print]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/packages.sh"
# shellcheck source=scripts/windows/debian-sources.sh
. "$here/debian-sources.sh"

print_only=0
[ "${1:-}" = --print ] && print_only=1

ensure_packages "${WINDOWS_PACKAGES[@]}" libsndfile1 libsoxr0

cache=${XDG_CACHE_HOME:-$HOME/.cache}/travomel/windows
mkdir -p "$cache"

# The source packages of the libraries the Linux build links, at the versions installed here, in
# the order they are built (each one's dependencies first).
binaries=(libmp3lame0 libmpg123-0 libogg0 libvorbis0a libflac12 libopus0 libsndfile1 libsoxr0)
sources=() versions=()
for b in "${binaries[@]}"; do
  read -r s v < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$b")
  sources+=("$s") versions+=("$v")
done
cc=x86_64-w64-mingw32-gcc-posix
mingw=x86_64-w64-mingw32
compiler_id=mingw64-gcc$("$cc" -dumpfullversion)
compiler_pkg=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null ||
               dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
sndfile_version=${versions[6]%%-*}
hash=$( { printf '%s\n' "${sources[@]}" "${versions[@]}" "$compiler_pkg"; cat "$0" "$here/mingw-toolchain.cmake"; } \
  | sha256sum | cut -c1-12)
key=sndfile-${sndfile_version}_${compiler_id}_${hash}
prefix=$cache/$key

usable() { [ -f "$prefix/bin/libsndfile-1.dll" ] && [ -f "$prefix/bin/libsoxr.dll" ] && [ -f "$prefix/lib/pkgconfig/sndfile.pc" ]; }

if usable; then echo "$prefix"; exit 0; fi
if [ "$print_only" = 1 ]; then echo "Bibliothèques du son pour Windows absentes : $prefix" >&2; exit 1; fi

exec 9>"$cache/.lock-audio"
if ! flock -n 9; then
  echo "Son pour Windows : une autre construction est en cours, attente…" >&2
  flock 9
fi
if usable; then echo "$prefix"; exit 0; fi

pairs=()
for i in "${!sources[@]}"; do pairs+=("${sources[$i]}" "${versions[$i]}"); done
fetch_debian_sources "$cache" "Son pour Windows" "${pairs[@]}"

tmp=$(mktemp -d "$cache/.build-$key.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
dest=$tmp/dest # installed here first; $dest$prefix becomes $prefix at the end
stage=$dest$prefix
log=$cache/$key.log
: >"$log"
toolchain=$here/mingw-toolchain.cmake
jobs=$(ncpu)
export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$dest # never the build machine's
cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix"
              -DCMAKE_FIND_ROOT_PATH="$dest" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_LIBDIR=lib)

unpack() { # index -> prints the tree
  local s=${sources[$1]}
  dpkg-source --no-check -x "${debian_dscs[$1]}" "$tmp/src-$s" >>"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }
  echo "$tmp/src-$s"
}

cmake_build() { # source-dir build-name cmake-args...
  local src=$1 b=$tmp/build-$2
  shift 2
  cmake -S "$src" -B "$b" "${cmake_common[@]}" "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
  cmake --build "$b" --parallel "$jobs" >>"$log" 2>&1 || { grep -m5 -A15 FAILED "$log" >&2 || tail -40 "$log" >&2; exit 1; }
  DESTDIR=$dest cmake --install "$b" >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
}

autotools_build() { # source-dir configure-args...
  local src=$1
  shift
  (cd "$src" && ./configure --host=$mingw CC=$cc --prefix="$prefix" --disable-shared --enable-static "$@" >>"$log" 2>&1 &&
   make -j"$jobs" >>"$log" 2>&1 && make install DESTDIR="$dest" >>"$log" 2>&1) || { tail -40 "$log" >&2; exit 1; }
}

step=0
step_times=()
progress() {
  [ "$step" -gt 0 ] && step_times+=("${sources[$((step - 1))]} $((SECONDS - step_start)) s")
  step_start=$SECONDS
  step=$((step + 1))
  local line="Son pour Windows : $step/${#sources[@]} $1 $2 (journal : $log)"
  if [ -t 1 ]; then printf '\r\033[K%s' "$line"; else echo "$line"; fi
}

times >"$tmp/times0"
start=$SECONDS

progress "${sources[0]}" "${versions[0]}"
src=$(unpack 0)
autotools_build "$src" --disable-frontend --disable-decoder --disable-gtktest

progress "${sources[1]}" "${versions[1]}"
src=$(unpack 1)
cmake_build "$src/ports/cmake" mpg123 -DBUILD_SHARED_LIBS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF -DBUILD_PROGRAMS=OFF

progress "${sources[2]}" "${versions[2]}"
src=$(unpack 2)
cmake_build "$src" ogg -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

progress "${sources[3]}" "${versions[3]}"
src=$(unpack 3)
cmake_build "$src" vorbis -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF

progress "${sources[4]}" "${versions[4]}"
src=$(unpack 4)
cmake_build "$src" flac -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF

progress "${sources[5]}" "${versions[5]}"
src=$(unpack 5)
# Opus 1.3.1's tarball lacks the files its CMakeLists.txt includes: its configure then, without the
# fortify checks mingw has no library for.
autotools_build "$src" --disable-doc --disable-extra-programs --disable-stack-protector --disable-hardening \
  CPPFLAGS=-D_FORTIFY_SOURCE=0

# The codecs are found by libsndfile's own modules (pkg-config, then the library's name), which know
# nothing of static libraries: FLAC's headers must be told it is one (else they import it from a
# DLL), and mpg123's needs shlwapi, which nothing lists.
progress "${sources[6]}" "${versions[6]}"
src=$(unpack 6)
cmake_build "$src" sndfile -DBUILD_SHARED_LIBS=ON -DENABLE_COMPATIBLE_LIBSNDFILE_NAME=ON \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DCMAKE_C_STANDARD_LIBRARIES="-lshlwapi"

progress "${sources[7]}" "${versions[7]}"
src=$(unpack 7)
cmake_build "$src" soxr -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
  -DWITH_LSR_BINDINGS=OFF
# soxr writes its pkg-config file on Unix only.
soxr_version=${versions[7]%%-*}
# shellcheck disable=SC2016 # ${prefix} and the like are pkg-config's
printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: soxr\nDescription: High quality, one-dimensional sample-rate conversion library\nVersion: %s\nLibs: -L${libdir} -lsoxr\nCflags: -I${includedir}\n' \
  "$prefix" "$soxr_version" >"$stage/lib/pkgconfig/soxr.pc"
step_times+=("${sources[7]} $((SECONDS - step_start)) s")
[ -t 1 ] && echo

wall=$((SECONDS - start))
times >"$tmp/times1"
cpu=$(cpu_seconds "$tmp/times0" "$tmp/times1")
for dll in libsndfile-1.dll libsoxr.dll; do
  [ -f "$stage/bin/$dll" ] || { echo "Son pour Windows : $dll manque." >&2; exit 1; }
done
# libsndfile quietly leaves out a codec it does not find: it must have found them all.
for have in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
  grep -q "^#define $have 1" "$tmp/build-sndfile/src/config.h" || { echo "Son pour Windows : libsndfile construit sans $have." >&2; exit 1; }
done
{ echo "wall $wall s, cpu (user+sys) $cpu s, -j$jobs, $(nproc) cores"; printf '%s\n' "${step_times[@]}"; } >"$stage/travomel-build-time.txt"
mkdir -p "$(dirname "$prefix")"
mv "$stage" "$prefix"
echo "Son pour Windows prêt en $wall s (CPU $cpu s) : $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
