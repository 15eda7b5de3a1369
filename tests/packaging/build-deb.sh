#!/bin/bash
# build-deb.sh SOURCE_DIR OUT_DIR: makes the source and binary packages with dpkg-buildpackage, and
# leaves in OUT_DIR what it wrote (.orig.tar.xz, .debian.tar.xz, .dsc, .deb, -dbgsym .deb, .buildinfo,
# .changes). The upstream tarball is made first, from the working tree's files, and the package is
# built from that tarball unpacked in OUT_DIR/src: dpkg-buildpackage writes beside the tree it builds,
# so the repository's parent folder stays clean, and two builds from different paths stay apart.
# Afresh each run, so the tests after it never look at an old package.
set -euo pipefail
source_dir=$(cd "$1" && pwd) out=$2
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper xz:xz-utils; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "FAIL: ${tool%%:*} is not installed (Debian package ${tool#*:})" >&2
        exit 1
    fi
done
rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
orig=$out/src/travomel_$upstream.orig.tar.xz

# The upstream tarball holds the files of the working tree as git sees them (tracked or new, not
# ignored, not deleted), so that what is not committed yet is built and tested too; a release makes
# it with git archive from its tag, which holds the same files (README, "Releases"). Without git: the
# tree less its build folders. One date on every file, the changelog's, and a fixed order and owner:
# the same files give the same tarball, whenever and wherever they were checked out.
list=$out/src/files
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1 \
        && [ "$(git -C "$source_dir" rev-parse --show-toplevel)" = "$source_dir" ]; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard \
        | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) >"$list"
else
    (cd "$source_dir" && find . \( -path './build*' -o -path './obj-*' -o -path ./.git -o -name __pycache__ \) -prune \
        -o ! -type d -printf '%P\0') >"$list"
fi
# Their folders too, as entries of their own.
declare -A folders=()
while IFS= read -r -d '' f; do
    d=$(dirname "$f")
    while [ "$d" != . ] && [ -z "${folders[$d]:-}" ]; do folders[$d]=1; d=$(dirname "$d"); done
done <"$list"
[ ${#folders[@]} -eq 0 ] || printf '%s\0' "${!folders[@]}" >>"$list"
tar -C "$source_dir" --null --no-recursion -T "$list" --sort=name --mtime="@$epoch" --owner=0 --group=0 \
    --numeric-owner --mode=go-w --transform="s,^,travomel-$upstream/," --format=gnu -cf - | xz -6 -T1 >"$orig"
rm "$list"
tar -C "$out/src" -xf "$orig"
tree=$out/src/travomel-$upstream
find "$tree" -exec touch -h -d "@$epoch" {} +

(cd "$tree" && dpkg-buildpackage -us -uc -j"$(nproc)") > "$out/build.log" 2>&1 || {
    tail -n 60 "$out/build.log"
    echo "FAIL: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
    exit 1
}
rm -rf "$tree"
mv "$out"/src/* "$out"/
rmdir "$out/src"
ls -l "$out"
