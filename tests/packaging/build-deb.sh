#!/bin/bash
# build-deb.sh BUILD_DIR OUT_DIR: packages the build with cpack -G DEB into OUT_DIR, afresh each
# run so the tests after it never look at an old package.
set -euo pipefail
build=$1 out=$2
for tool in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "FAIL: ${tool%%:*} is not installed (Debian package ${tool#*:})" >&2
        exit 1
    fi
done
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out"
shopt -s nullglob
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "FAIL: expected one .deb in $out, found ${#debs[@]}" >&2
    exit 1
fi
# The generator's scratch tree is large and of no further use.
rm -rf "$out/_CPack_Packages"
echo "built ${debs[0]}"
