#!/bin/bash
# build-deb.sh SOURCE_DIR OUT_DIR: makes the source and binary packages with dpkg-buildpackage from a
# copy of the sources in OUT_DIR/src, and leaves in OUT_DIR what it wrote (.dsc, .tar.xz, .deb,
# -dbgsym .deb, .buildinfo, .changes). dpkg-buildpackage writes beside the tree it builds: building a
# copy keeps the repository's parent folder clean, and two builds from different paths apart.
# Afresh each run, so the tests after it never look at an old package.
set -euo pipefail
source_dir=$(cd "$1" && pwd) out=$2
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "FAIL: ${tool%%:*} is not installed (Debian package ${tool#*:})" >&2
        exit 1
    fi
done
rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
tree=$out/src/travomel-$version

# The files of the working tree as git sees them (tracked or new, not ignored, not deleted); without
# git, the tree less its build folders.
mkdir "$tree"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1 \
        && [ "$(git -C "$source_dir" rev-parse --show-toplevel)" = "$source_dir" ]; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard \
        | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
        | tar --null -T - -cf -) | tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi
# One date on every file, the changelog's: the sources as packed and as built do not depend on when
# or where they were checked out.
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
