#!/bin/bash
# lintian.sh OUT_DIR: Debian's package checker, every tag level shown; any error or warning fails, and
# so do the informational tags of an unhardened or unstripped binary.
set -uo pipefail
deb=$(ls "$1"/*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no .deb in $1" >&2; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (Debian package lintian)" >&2; exit 1; }
out=$(lintian --info --pedantic --fail-on none "$deb" 2>&1) || { echo "$out"; echo "FAIL: lintian did not run" >&2; exit 1; }
[ -n "$out" ] && echo "$out"
bad=$(grep -E '^[EW]: |^I: [^ ]+ (hardening-[a-z-]+|binary-has-unneeded-section)' <<<"$out")
if [ -n "$bad" ]; then
    echo "FAIL: lintian: $(grep -c . <<<"$bad") error(s) or warning(s) to mend" >&2
    exit 1
fi
echo "$deb: lintian --info --pedantic reports no error and no warning"
