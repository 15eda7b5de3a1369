#!/usr/bin/env bash
# Builds the Windows program and its packages: the cross Qt (cached, see build-qt.sh), the program in
# build-win/, the program folder build-win/dist/travomel-<version>/ (the exe, exactly the DLLs and
# plugins it loads, qtbase_fr.qm, the examples, the French guide, the licences), then in build-win/dist/
# the zip travomel-<version>-windows-x64.zip and the installer travomel-<version>-setup-x64.exe.
#
#   scripts/windows/build.sh [--exe FILE] [-- CMAKE_ARGS...]
#     --exe FILE  package FILE as travomel.exe instead of building the program
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/packages.sh"

exe=
while [ $# -gt 0 ]; do
  case $1 in
    --exe) exe=$(realpath "$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "usage : $0 [--exe FICHIER] [-- OPTIONS_CMAKE...]" >&2; exit 2 ;;
  esac
done

ensure_packages "${WINDOWS_PACKAGES[@]}"

# One version for the three packages, the program's own; Debian's changelog must agree.
version=$(sed -nE 's/^project\(travomel[[:space:]]+VERSION[[:space:]]+([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
deb_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)
deb_upstream=${deb_version#*:}
deb_upstream=${deb_upstream%-*}
if [ -z "$version" ] || [ "$version" != "$deb_upstream" ]; then
  echo "Versions en désaccord : CMakeLists.txt dit '$version', debian/changelog dit '$deb_upstream'." >&2
  exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$root/debian/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

"$here/build-qt.sh" >&2
{ read -r qt_prefix; read -r toolchain; } < <("$here/build-qt.sh" --print)
"$here/build-audio.sh" >&2
audio_prefix=$("$here/build-audio.sh" --print)

build=$root/build-win
mingw=x86_64-w64-mingw32
if [ -z "$exe" ]; then
  # The tests are configured (their own runner builds them); only the program is built here.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTRAVOMEL_DEB_HARDENING=OFF -DTRAVOMEL_TESTS="${TRAVOMEL_TESTS:-ON}" -DTRAVOMEL_AUDIO_PREFIX="$audio_prefix" \
    "$@" >/dev/null
  cmake --build "$build" --parallel "$(ncpu)" --target travomel
  exe=$build/shell/travomel.exe
fi
[ -f "$exe" ] || { echo "Programme introuvable : $exe" >&2; exit 1; }

name=travomel-$version
dist=$build/dist
folder=$dist/$name
rm -rf "$folder"
mkdir -p "$folder"
cp "$exe" "$folder/travomel.exe"

# Plugins Qt loads by name, which no import table shows: the platform, the Windows look, and the
# JPEG reader for the Quitter page's picture (PNG is built into Qt Gui).
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll)
for p in "${plugins[@]}"; do
  mkdir -p "$folder/$(dirname "$p")"
  cp "$qt_prefix/plugins/$p" "$folder/$p"
done

# Every DLL the binaries import, recursively, from Qt's prefix, the sound libraries' and the
# compiler's runtime; what is found in none is the system's.
search=("$qt_prefix/bin" "$audio_prefix/bin" "/usr/lib/gcc/$mingw/$("$mingw-g++-posix" -dumpversion)" "/usr/$mingw/lib")
find_dll() {
  local d f
  for d in "${search[@]}"; do
    f=$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    [ -n "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}
declare -A seen=()
queue=("$folder/travomel.exe")
for p in "${plugins[@]}"; do queue+=("$folder/$p"); done
while [ ${#queue[@]} -gt 0 ]; do
  bin=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    if src=$(find_dll "$dll"); then
      cp "$src" "$folder/$(basename "$src")"
      queue+=("$folder/$(basename "$src")")
    elif [[ $key == qt6* || $key == lib* ]]; then
      echo "DLL introuvable : $dll (importée par $(basename "$bin"))" >&2
      exit 1
    fi
  done < <("$mingw-objdump" -p "$bin" | sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p')
done
find "$folder" \( -iname '*.dll' -o -iname '*.exe' \) -exec "$mingw-strip" --strip-unneeded {} +

mkdir -p "$folder/translations" "$folder/exemples" "$folder/licences"
cp /usr/share/qt6/translations/qtbase_fr.qm "$folder/translations/"
# Without it Qt would look for its translations beside its prefix, one folder above the program's.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$folder/qt.conf"
cp "$root/resources/examples/positions.txt" "$root/resources/examples/bip.wav" "$folder/exemples/"
# Notepad shows UTF-8 with a BOM right on every Windows; the guide keeps Windows line ends.
to_windows_text() { printf '\xef\xbb\xbf' >"$2"; sed "s/\r\$//; s/@VERSION@/$version/g; s/\$/\r/" "$1" >>"$2"; }
to_windows_text "$root/packaging/windows/Lisez-moi.txt" "$folder/Lisez-moi.txt"
to_windows_text "$root/LICENSE" "$folder/licences/Travomel-LICENSE.txt"
for f in "$root"/packaging/windows/licences/*.txt; do
  to_windows_text "$f" "$folder/licences/$(basename "$f")"
done
# The sound libraries' only with their DLLs: a program that links none ships none.
if [ -f "$folder/libsndfile-1.dll" ]; then
  for f in "$root"/packaging/windows/licences/sound/*.txt; do
    to_windows_text "$f" "$folder/licences/$(basename "$f")"
  done
fi
find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

echo "Dossier du programme : $folder ($(du -sh "$folder" | cut -f1))"
(cd "$folder" && find . -iname '*.dll' | sed 's|^\./||' | sort | tr '\n' ' '); echo

zipfile=$dist/$name-windows-x64.zip
rm -f "$zipfile"
(cd "$dist" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$zipfile")

setup=$dist/$name-setup-x64.exe
rm -f "$setup"
# The uninstaller removes exactly what was installed, deepest first, and folders only once empty.
# shellcheck disable=SC2016 # $INSTDIR is NSIS's
(
  cd "$folder"
  find . -type f | LC_ALL=C sort | sed -E 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  find . -mindepth 1 -type d | LC_ALL=C sort -r | sed -E 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
) >"$dist/uninstall-files.nsh"
size_kb=$(du -sk "$folder" | cut -f1)
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSRCDIR="$folder" -DOUTFILE="$setup" \
  -DUNINSTALL_LIST="$dist/uninstall-files.nsh" -DSIZE_KB="$size_kb" "$root/packaging/windows/travomel.nsi"
touch -d "@$SOURCE_DATE_EPOCH" "$zipfile" "$setup"
stat -c '%s %n' "$zipfile" "$setup"
