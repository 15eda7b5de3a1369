#!/bin/bash
# chroot-piuparts.sh SUITE PACKAGES_DIR WORK_DIR: piuparts, Debian's installation tester, on the .deb
# that chroot-build.sh made on the Debian release SUITE, in a clean SUITE chroot (chroot.sh's testbed,
# the minbase chroot piuparts would make itself): the package installed with its dependencies and
# without Recommends (piuparts' default), its files checked against their md5sums, adequate's checks
# of the installed files (libraries and symbols found, no broken link: any tag fails), then removed
# and purged, which must leave the chroot as it was, not a file more or less. There is no upgrade
# test: no archive has an older travomel. WORK_DIR keeps the log.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/chroot.sh"
# Skipped where the build was skipped, for the same reason, which chroot_archive gives.
command -v piuparts >/dev/null || skip "piuparts is not installed (Debian package piuparts)"
command -v adequate >/dev/null || skip "adequate, which piuparts runs on the installed package, is not installed (Debian package adequate)"
chroot_archive "$1" "$3"
deb=$(ls "$2"/travomel_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no travomel .deb in $2 (chroot-build.sh makes it)"
testbed_tarball
chroot_unpack "$work/root"

# piuparts copies the chroot (hard links, the same file system) and mounts what it needs inside its
# copy, in a mount namespace whose mounts end with it; its processes end with its pid namespace.
# On Debian 13, apt's preconfiguring of the dependencies that have debconf questions (travomel has
# none) leaves debconf's own work folder behind, /var/cache/debconf/tmp.ci/, which Debian 12's
# piuparts does not know yet: that one folder is ignored.
mkdir "$work/tmp"
started=$SECONDS
unshare --mount --pid --fork --uts --ipc --kill-child \
    piuparts --existing-chroot "$root" --hard-link --tmpdir "$work/tmp" --distribution "$suite" \
        --mirror "$mirror" --keep-sources-list --no-upgrade-test --fail-if-inadequate \
        --fail-on-broken-symlinks --ignore=/var/cache/debconf/tmp.ci/ --log-file "$work/piuparts.log" \
        "$deb" >/dev/null 2>&1
status=$?
grep -E '^[0-9.ms]+ (INFO|ERROR|FAIL|WARN[A-Z]*): (PASS|FAIL|ERROR|Running adequate|Installation of|.*inadequate)' "$work/piuparts.log" | cut -c1-300
echo "piuparts on $suite in $((SECONDS - started)) s (status $status)"
[ $status -eq 0 ] || { tail -n 40 "$work/piuparts.log"; fail "piuparts on $suite (whole log: $work/piuparts.log)"; }
echo "$suite: piuparts passed: installed, checked, removed and purged, nothing left behind"
