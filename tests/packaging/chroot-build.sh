#!/bin/bash
# chroot-build.sh SUITE OUT_DIR WORK_DIR: the source package in OUT_DIR built on the Debian release
# SUITE (trixie, bookworm...) as Debian's build daemons build it: dpkg-source -x, then
# dpkg-buildpackage as an ordinary account in a clean chroot that holds only the build essentials
# and the Build-Depends, without a network; its dh_auto_test runs the headless tests there. Then that
# release's lintian, through lintian.sh, on what it made. WORK_DIR keeps the logs, and in packages/
# what the build made (the source package, the .deb files, .buildinfo and .changes), which
# chroot-installed.sh and chroot-piuparts.sh try on the same release.
#
# The chroot (chroot.sh) is mmdebstrap's --variant=buildd with lintian and the Build-Depends, as
# apt-get build-dep installs them from the .dsc.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/chroot.sh"
out=$(cd "$2" && pwd)
dsc=$(ls "$out"/travomel_*.dsc 2>/dev/null | head -n1)
[ -n "$dsc" ] || fail "no travomel .dsc in $out"
chroot_archive "$1" "$3"

# The Build-Depends as the .dsc gives them, installed as a build daemon installs them.
cp "$dsc" "$work/build-depends.dsc"
chroot_tarball buildd "$(grep '^Build-Depends' "$dsc")" --variant=buildd --include=lintian \
    --customize-hook="copy-in $work/build-depends.dsc /tmp" \
    --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends ./tmp/build-depends.dsc' \
    --customize-hook='rm -f "$1"/tmp/build-depends.dsc'
chroot_unpack "$work/root"
# An ordinary account for the build, as on Debian's build daemons (useradd is not essential).
echo 'builder:x:2000:2000:builder:/home/builder:/bin/sh' >>"$root/etc/passwd"
echo 'builder:x:2000:' >>"$root/etc/group"
mkdir -p "$root/home/builder" "$root/build"
cp "$dsc" "$out"/travomel_*.orig.tar.* "$out"/travomel_*.debian.tar.* "$root/build/"
chown -R 2000:2000 "$root/home/builder" "$root/build"

# As the build account, with no network but loopback.
inside() {
    in_namespaces --net chroot "$root" env -i HOME=/home/builder USER=builder LOGNAME=builder \
        PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 setpriv --reuid=2000 --regid=2000 --clear-groups -- "$@"
}

jobs=$(nproc)
started=$SECONDS
inside sh -c "cd /build && dpkg-source -x travomel_*.dsc src >/dev/null \
    && cd src && dpkg-buildpackage -us -uc -j$jobs" >"$work/build.log" 2>&1
status=$?
grep -E '^ *[0-9]+/[0-9]+ Test +#|tests passed|Total Test time' "$work/build.log"
if [ $status -ne 0 ]; then
    grep -E -A30 '^The following tests FAILED' "$work/build.log"
    tail -n 40 "$work/build.log"
    fail "dpkg-buildpackage failed on $suite after $((SECONDS - started)) s (whole log: $work/build.log)"
fi
echo "built on $suite in $((SECONDS - started)) s: $(cd "$root/build" && ls ./*.deb | tr '\n' ' ')"
# Warnings are errors in the project's own builds; this release's compiler may be newer than theirs.
grep -E '^[^ ]+:[0-9]+:[0-9]+: warning: ' "$work/build.log" | sort -u | grep . && fail "the $suite build gave compiler warnings"

inside bash /build/src/tests/packaging/lintian.sh /build /build/src >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
mkdir -p "$work/packages"
cp "$root"/build/travomel_* "$root"/build/travomel-dbgsym_* "$work/packages/"
[ $lintian_status -eq 0 ] || fail "lintian on $suite"
echo "$suite: the package builds, its headless tests pass, lintian reports nothing but commented overrides"
