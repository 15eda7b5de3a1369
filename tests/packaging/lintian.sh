#!/bin/bash
# lintian.sh OUT_DIR SOURCE_DIR: Debian's package checker on the source and binary packages, every tag
# shown (-I --pedantic). Any tag it reports fails, informational ones too; what is not a fault is
# overridden in debian/, each override with a comment above it saying why. One tag depends on the
# release, not on the package, and is accepted by release (below).
set -uo pipefail
out=$1 source_dir=$2
changes=$(ls "$out"/travomel_*.changes 2>/dev/null | head -n1)
[ -n "$changes" ] || { echo "FAIL: no .changes in $out" >&2; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (Debian package lintian)" >&2; exit 1; }
failures=0

for file in "$source_dir"/debian/*lintian-overrides "$source_dir"/debian/source/lintian-overrides; do
    [ -e "$file" ] || continue
    uncommented=$(awk '/^[[:space:]]*$/ { prev = ""; next }
                       !/^[[:space:]]*#/ && prev !~ /^[[:space:]]*#/ { print FILENAME ":" FNR ": " $0 }
                       { prev = $0 }' "$file")
    if [ -n "$uncommented" ]; then
        echo "$uncommented"
        echo "FAIL: overrides without a comment above them saying why" >&2
        failures=$((failures + 1))
    fi
done

report=$(lintian -I --pedantic --fail-on none "$changes" 2>&1) || {
    echo "$report"; echo "FAIL: lintian did not run" >&2; exit 1; }
# Standards-Version names the policy the package follows, Debian 13's; Debian 12's lintian knows
# policy 4.6.2 at most and warns of a newer one. That warning, for that version, is accepted on
# Debian 12 alone.
accepted=
standards=$(sed -n 's/^Standards-Version: *//p' "$source_dir/debian/control")
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
    accepted="W: travomel source: newer-standards-version $standards (current is 4.6.2)"
    grep -qxF -- "$accepted" <<<"$report" && echo "accepted on Debian 12: $accepted"
fi
tags=$(grep -E '^[EWIPXC]: ' <<<"$report" | grep -vxF -- "$accepted")
[ -n "$report" ] && echo "$report"
if [ -n "$tags" ]; then
    echo "FAIL: lintian: $(grep -c . <<<"$tags") tag(s) to mend, or to override with a comment" >&2
    failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "$changes: lintian -I --pedantic reports nothing but commented overrides"
exit $((failures > 0))
