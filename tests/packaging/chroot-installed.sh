#!/bin/bash
# chroot-installed.sh SUITE PACKAGES_DIR WORK_DIR: the package that chroot-build.sh made on the Debian
# release SUITE (PACKAGES_DIR: its .changes, source package and .deb files), installed as a user
# installs it, without Recommends, in a clean SUITE chroot (mmdebstrap's minbase, chroot.sh), then its
# autopkgtest tests run there by autopkgtest's chroot backend. None of the package's Recommends may
# be installed, before or after the tests. WORK_DIR keeps the logs.
#
# The chroot backend offers no container, so autopkgtest would skip installed-examples, which
# declares isolation-container for the mount namespace it makes itself (unshare, as root): the
# chroot runs in namespaces of its own here (in_namespaces), which it may use, so that restriction is
# ignored. A test skipped in a testbed made for it fails: its Depends lack something.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/chroot.sh"
# Skipped where the build was skipped, for the same reason, which chroot_archive gives.
command -v autopkgtest >/dev/null || skip "autopkgtest is not installed (Debian package autopkgtest)"
chroot_archive "$1" "$3"
packages=$2
deb=$(ls "$packages"/travomel_*_*.deb 2>/dev/null | head -n1)
changes=$(ls "$packages"/travomel_*.changes 2>/dev/null | head -n1)
[ -n "$deb" ] && [ -n "$changes" ] || fail "no travomel .deb or .changes in $packages (chroot-build.sh makes them)"
testbed_tarball
chroot_unpack "$work/root"
cp "$deb" "$root/root/"
# The DNS of now, not of the day the tarball was made: apt and autopkgtest reach the archive.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

inside() {
    in_namespaces chroot "$root" env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
started=$SECONDS
inside sh -c "apt-get update -q && cd /root && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" \
    >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; fail "apt-get install --no-install-recommends ./$(basename "$deb") on $suite (whole log: $work/install.log)"; }
echo "installed on $suite in $((SECONDS - started)) s: $(grep -c '^Setting up ' "$work/install.log") packages set up"

# Each package the Recommends name (every alternative), with its state in the chroot.
recommended=$(dpkg-deb -f "$deb" Recommends | tr ',|' '\n\n' | sed 's/(.*)//; s/\[.*\]//; s/<.*>//; s/:any//; s/ //g' | grep .)
no_recommends() {
    local package state found=0
    chroot "$root" dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' travomel
    for package in $recommended; do
        state=$(chroot "$root" dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)
        echo "   $package (Recommends): ${state:-not-installed}"
        [ "$state" = installed ] && found=1
    done
    return $found
}
no_recommends || fail "apt-get install --no-install-recommends installed a package that travomel only recommends"

started=$SECONDS
in_namespaces autopkgtest --ignore-restrictions=isolation-container --output-dir "$work/autopkgtest" "$changes" \
    -- chroot "$root" >"$work/autopkgtest.log" 2>&1
status=$?
grep -E '^  report: ' "$work/autopkgtest.log"
echo "== autopkgtest on $suite in $((SECONDS - started)) s (status $status):"
cat "$work/autopkgtest/summary" 2>/dev/null
echo "== after the tests, in the $suite chroot:"
no_recommends || fail "a test's Depends brought in a package that travomel only recommends: the tests did not try it without"
case $status in
0) echo "$suite: installed without Recommends, every autopkgtest test passed" ;;
2) fail "autopkgtest skipped a test on $suite, in a testbed that its Depends made (whole log: $work/autopkgtest.log)" ;;
*) tail -n 40 "$work/autopkgtest.log"; fail "autopkgtest on $suite: status $status (whole log: $work/autopkgtest.log)" ;;
esac
