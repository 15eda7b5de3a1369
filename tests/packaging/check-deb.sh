#!/bin/bash
# check-deb.sh OUT_DIR SOURCE_DIR: what dpkg-buildpackage made (source package, .deb, -dbgsym .deb,
# .buildinfo, .changes), what the .deb holds, what its control file says, and that the files it installs
# work together as a desktop application (entry, icon and metainfo found by their id).
set -uo pipefail
out=$1 source_dir=$2 examples=$2/resources/examples
deb=$(ls "$out"/travomel_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no travomel_*.deb in $out" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version=$(dpkg-deb -f "$deb" Version) arch=$(dpkg-deb -f "$deb" Architecture)
upstream=${version#*:} upstream=${upstream%-*}
for made in "travomel_$version.dsc" "travomel_$upstream.orig.tar.xz" "travomel_$version.debian.tar.xz" \
            "travomel-dbgsym_${version}_$arch.deb" \
            "travomel_${version}_$arch.buildinfo" "travomel_${version}_$arch.changes"; do
    [ -s "$out/$made" ] || fail "dpkg-buildpackage did not make $made"
done

listing=$(dpkg-deb -c "$deb") || { echo "FAIL: dpkg-deb -c $deb" >&2; exit 1; }
entry() { # MODE PATH: one line of the listing, owned by root
    grep -Eq "^$1 root/root .* \./$2\$" <<<"$listing" || fail "$2 missing or not $1 root/root"
}
entry -rwxr-xr-x usr/bin/travomel
entry -rwxr-xr-x usr/bin/travomel-atelier
entry -rwxr-xr-x usr/libexec/travomel/travomel-ecoute
for f in usr/share/applications/org.example.Travomel.desktop \
         usr/share/metainfo/org.example.Travomel.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.example.Travomel.svg \
         usr/share/icons/hicolor/48x48/apps/org.example.Travomel.png \
         usr/share/icons/hicolor/256x256/apps/org.example.Travomel.png \
         usr/share/applications/org.example.Travomel.Atelier.desktop \
         usr/share/metainfo/org.example.Travomel.Atelier.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.example.Travomel.Atelier.svg \
         usr/share/icons/hicolor/48x48/apps/org.example.Travomel.Atelier.png \
         usr/share/icons/hicolor/256x256/apps/org.example.Travomel.Atelier.png \
         usr/share/man/man1/travomel-atelier.1.gz \
         usr/share/man/fr/man1/travomel-atelier.1.gz \
         usr/share/doc/travomel/copyright \
         usr/share/doc/travomel/changelog.Debian.gz \
         usr/share/man/man1/travomel.1.gz \
         usr/share/man/fr/man1/travomel.1.gz \
         usr/share/lintian/overrides/travomel \
         usr/share/doc/travomel/Lisez-moi.md.gz \
         usr/share/doc/travomel/examples/positions.txt \
         usr/share/doc/travomel/examples/bip.wav; do
    entry -rw-r--r-- "$f"
done
# Only the program, its player and its data: no build-tree or /usr/local paths, no group-writable directory.
grep -Ev ' \./(usr/|usr/(bin|share|libexec)(/.*)?)?$' <<<"$listing" | sed 's/^/unexpected: /' | grep . \
    && fail "files outside usr/bin, usr/libexec and usr/share"
grep -E '^d....w' <<<"$listing" && fail "group-writable directories"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = travomel ] || fail "Package is '$(field Package)'"
[[ $(field Version) =~ ^1\.0\.0-[0-9] ]] || fail "Version is '$(field Version)', not a Debian revision of 1.0.0"
[[ $(field Section) =~ ^(electronics|utils)$ ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Homepage) == https://example.org/* ]] || fail "Homepage is '$(field Homepage)'"
depends=$(field Depends) recommends=$(field Recommends)
# Libraries that only dpkg-shlibdeps would name: proof that it ran on the binary.
for lib in libqt6widgets6 libqt6serialport6 libqt6multimedia6 libsndfile1 libsoxr0 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for font in fonts-liberation2 fonts-dejavu-core; do
    grep -q "\b$font\b" <<<"$depends" || fail "Depends lacks $font"
done
grep -q "\bqt6-translations-l10n\b" <<<"$depends, $recommends" || fail "neither Depends nor Recommends names qt6-translations-l10n"
# The preview plays through PulseAudio's protocol: no GStreamer element is needed or pulled in.
grep -q "gstreamer" <<<"$depends, $recommends" && fail "Depends or Recommends names GStreamer: $depends, $recommends"
suggests=$(field Suggests)
grep -q "pipewire-pulse | pulseaudio" <<<"$suggests" || fail "Suggests lacks a PulseAudio server: $suggests"
description=$(field Description)
grep -qi 'gps' <<<"${description%%$'\n'*}" || fail "summary line: ${description%%$'\n'*}"
words=$(tr -s ' \n' '  ' <<<"$description")
grep -q 'interface is in French' <<<"$words" || fail "the description does not say the interface is in French"
grep -q 'serial ports' <<<"$words" || fail "the description does not name the serial ports"
grep -q 'COM[12]' <<<"$words" && fail "the description names Windows ports: $description"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
for binary in usr/bin/travomel usr/bin/travomel-atelier usr/libexec/travomel/travomel-ecoute; do
    sections=$(readelf -S -W "$root/$binary") || fail "readelf $binary"
    grep -Eq '\.debug_info|\.comment|\.note\.gnu\.gold' <<<"$sections" && fail "$binary is not stripped"
    readelf -d "$root/$binary" | grep -E 'R(UN)?PATH' && fail "$binary keeps a build-tree RPATH"
done
# Both programs look for the preview's player from their own folder (a UTF-16 literal in the binary):
# where the package puts it.
for binary in usr/bin/travomel usr/bin/travomel-atelier; do
    player=$(strings -a -el "$root/$binary" | grep -o -m1 '[./]*libexec/travomel/travomel-ecoute$')
    [ -n "$player" ] && [ -x "$root/$(dirname "$binary")/$player" ] \
        || fail "$binary looks for its player at '${player:-nothing}', which the package does not hold"
done
# Its debugging information is in the -dbgsym package, under the binary's build id.
build_id=$(readelf -n "$root/usr/bin/travomel" | sed -n 's/^ *Build ID: *//p')
debug=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
if [ -z "$build_id" ]; then
    fail "usr/bin/travomel has no build id"
elif ! grep -q " \./$debug\$" <<<"$(dpkg-deb -c "$out/travomel-dbgsym_${version}_$arch.deb")"; then
    fail "the -dbgsym package has no $debug"
fi
for example in positions.txt bip.wav; do
    cmp -s "$root/usr/share/doc/travomel/examples/$example" "$examples/$example" \
        || fail "usr/share/doc/travomel/examples/$example differs from the one the tests load"
done
# The French guide is the README above its developers' part, less the screenshots and the rule.
guide=$(gzip -dc "$root/usr/share/doc/travomel/Lisez-moi.md.gz")
readme=$(sed -n '/^# For developers$/q; /^!\[/{n; d}; p' "$source_dir/README.md")
readme=$(printf '%s' "${readme%$'\n'---}")
[ -n "$guide" ] && [ "$guide" = "$readme" ] || fail "usr/share/doc/travomel/Lisez-moi.md is not the README's user part: $(diff <(printf '%s\n' "$readme") <(printf '%s\n' "$guide") | head -n 5)"
# The changelog's newest entry names the version being packaged.
top=$(gzip -dc "$root/usr/share/doc/travomel/changelog.Debian.gz" | head -n1)
[[ $top == "travomel ($(field Version)) "* ]] || fail "changelog starts '$top', package is $(field Version)"
# The manual pages, English and French, document both options and the file argument.
for lang in man1:FILE:'print the version and exit' fr/man1:FICHIER:'affiche cette aide et quitte'; do
    IFS=: read -r dir file help <<<"$lang"
    page=$(MANWIDTH=200 man -l "$root/usr/share/man/$dir/travomel.1.gz" 2>&1)
    for text in '-h, --help' '-v, --version' "$file" "$help"; do
        grep -qF -- "$text" <<<"$page" || fail "manual page $dir/travomel.1 lacks '$text'"
    done
done
# validate-tree finds the metainfo, its launchable desktop entry and the icon it names.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net --explain "$root" || fail "appstreamcli validate-tree"
else
    fail "appstreamcli is not installed (Debian package appstream)"
fi
if command -v desktop-file-validate >/dev/null; then
    for id in org.example.Travomel org.example.Travomel.Atelier; do
        out=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1)
        [ $? -eq 0 ] && [ -z "$out" ] || fail "installed desktop entry $id: $out"
    done
else
    fail "desktop-file-validate is not installed (Debian package desktop-file-utils)"
fi

[ $failures -eq 0 ] && echo "$deb: contents and control fields as expected"
exit $((failures > 0))
