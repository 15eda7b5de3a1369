#!/bin/sh
# validate.sh desktop|metainfo FILE: the distribution's own validators, strict, offline.
# A missing validator is a failure: a check that cannot run must not look like a pass.
set -u
kind=$1 file=$2
need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "FAIL: $1 is not installed (Debian package $2); cannot check $file" >&2
    exit 1
}
case $kind in
desktop)
    need desktop-file-validate desktop-file-utils
    # It prints nothing and exits 0 on a clean file; any line is an error, warning or hint.
    out=$(desktop-file-validate "$file" 2>&1); rc=$?
    [ -n "$out" ] && echo "$out"
    [ $rc -eq 0 ] && [ -z "$out" ]
    ;;
metainfo)
    need appstreamcli appstream
    appstreamcli validate --no-net --explain "$file"
    ;;
*)
    echo "usage: $0 desktop|metainfo FILE" >&2; exit 2 ;;
esac
