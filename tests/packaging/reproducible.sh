#!/bin/bash
# reproducible.sh SOURCE_DIR OUT_DIR REBUILD_DIR: builds the packages a second time, from another path,
# with another umask and time zone, and without the tests (nocheck, which must not change what the
# packages hold), and compares each .deb with the first build's byte for byte.
set -uo pipefail
source_dir=$1 out=$2 again=$3
here=$(dirname "$0")
shopt -s nullglob
first=("$out"/*.deb)
[ ${#first[@]} -ge 2 ] || { echo "FAIL: the first build left no .deb and -dbgsym .deb in $out" >&2; exit 1; }
# A deeper, different folder: the build path must not reach the packages.
again=$again/from/elsewhere
(umask 0002; export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
 bash "$here/build-deb.sh" "$source_dir" "$again") >/dev/null || {
    echo "FAIL: the second build failed" >&2; exit 1; }
failures=0
for deb in "${first[@]}"; do
    name=$(basename "$deb")
    if cmp "$deb" "$again/$name"; then
        echo "same bytes: $name ($(stat -c %s "$deb") bytes)"
    else
        echo "FAIL: $name differs between $out and $again" >&2
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && rm -rf "$again"
exit $((failures > 0))
