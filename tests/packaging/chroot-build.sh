#!/bin/bash
# chroot-build.sh SUITE OUT_DIR WORK_DIR: the source package in OUT_DIR built on the Debian release
# SUITE (trixie, bookworm...) as Debian's build daemons build it: dpkg-source -x, then
# dpkg-buildpackage as an ordinary account in a clean chroot that holds only the build essentials
# and the Build-Depends, without a network; its dh_auto_test runs the headless tests there. Then that
# release's lintian, through lintian.sh, on what it made. WORK_DIR keeps the logs and the packages.
#
# The chroot comes from mmdebstrap --variant=buildd, from the same Debian archive as this machine's
# apt sources. It is kept as a tarball in ~/.cache/travomel/chroot/, named after the date of the
# archive's InRelease for SUITE, and a hash of the archive's address and the Build-Depends: whenever
# the archive publishes SUITE anew, or the package's build dependencies change, the next run makes a
# new one. A chroot is never older than what the archive serves, so a failure that a newer release
# brings cannot hide behind the cache.
#
# Skipped (exit 77, "SKIPPED: why") without root (mmdebstrap, chroot), without mmdebstrap, zstd or
# unshare, or where the archive does not serve SUITE.
set -uo pipefail
suite=$1 out=$(cd "$2" && pwd) work=$3
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
dsc=$(ls "$out"/travomel_*.dsc 2>/dev/null | head -n1)
[ -n "$dsc" ] || fail "no travomel .dsc in $out"
[ "$(id -u)" -eq 0 ] || skip "building in a $suite chroot needs root (mmdebstrap, chroot, mounts)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (Debian package mmdebstrap)"
command -v zstd >/dev/null || skip "zstd is not installed (Debian package zstd)"
unshare --mount --pid --fork --net true 2>/dev/null || skip "unshare cannot make mount, pid and network namespaces here"

# The Debian archive this machine's own release comes from.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(ORIGIN) $(LABEL)' 2>/dev/null \
    | awk -v c="$codename" '$2 == c && $3 == "Debian" && $4 == "Debian" { print $1; exit }')
[ -n "$mirror" ] || skip "no Debian archive for '$codename' in this machine's apt sources"
mirror=${mirror%/}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
if ! /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$work/InRelease" >"$work/InRelease.log" 2>&1; then
    skip "the archive $mirror does not serve $suite (or cannot be reached): $(tail -n1 "$work/InRelease.log")"
fi
released=$(sed -n 's/^Date: //p' "$work/InRelease" | head -n1)
stamp=$(date -u -d "$released" +%Y%m%dT%H%M%SZ 2>/dev/null) || fail "$mirror's $suite InRelease has no readable Date: '$released'"
build_depends=$(grep '^Build-Depends' "$dsc")
key=$(printf '%s\n' "$mirror" "$build_depends" lintian | sha256sum | cut -c1-12)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/travomel/chroot
mkdir -p "$cache"
tarball=$cache/$suite-$stamp-$key.tar.zst
making=$cache/new-$suite.tar.zst
lock=$cache/$suite.lock
exec 9>"$lock"
flock -w 1200 9 || fail "another run kept $lock for 20 minutes"
if [ -s "$tarball" ]; then
    echo "chroot: $tarball (cached)"
else
    echo "chroot: making $tarball from $mirror ($suite of $released)"
    started=$SECONDS
    # The Build-Depends as the .dsc gives them, installed as a build daemon installs them.
    cp "$dsc" "$work/build-depends.dsc"
    rm -rf "$making"
    if ! mmdebstrap --variant=buildd --include=lintian \
            --customize-hook="copy-in $work/build-depends.dsc /tmp" \
            --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends ./tmp/build-depends.dsc' \
            --customize-hook='rm -f "$1"/tmp/build-depends.dsc' \
            "$suite" "$making" "$mirror" >"$work/mmdebstrap.log" 2>&1; then
        rm -rf "$making"
        tail -n 30 "$work/mmdebstrap.log"
        fail "mmdebstrap could not make the $suite chroot (whole log: $work/mmdebstrap.log)"
    fi
    mv "$making" "$tarball"
    # Only the newest is kept: the older ones could no longer be used.
    find "$cache" -maxdepth 1 -name "$suite-*.tar.zst" ! -name "$(basename "$tarball")" -delete
    echo "chroot made in $((SECONDS - started)) s ($(du -h "$tarball" | cut -f1))"
fi

root=$work/root
mkdir "$root"
tar -C "$root" --zstd -xf "$tarball" || { rm -f "$tarball"; fail "$tarball does not unpack: removed, the next run makes it again"; }
flock -u 9
trap 'rm -rf "$root"' EXIT
# An ordinary account for the build, as on Debian's build daemons (useradd is not essential).
echo 'builder:x:2000:2000:builder:/home/builder:/bin/sh' >>"$root/etc/passwd"
echo 'builder:x:2000:' >>"$root/etc/group"
mkdir -p "$root/home/builder" "$root/build"
cp "$dsc" "$out"/travomel_*.orig.tar.* "$out"/travomel_*.debian.tar.* "$root/build/"
chown -R 2000:2000 "$root/home/builder" "$root/build"

# In namespaces of its own: the chroot's /proc, a /dev with the usual devices and a devpts of its
# own (the tests open ptys), a fresh /tmp; no network but loopback.
cat >"$root/build/run" <<'EOF'
set -eu
root=$1; shift
ip link set lo up 2>/dev/null || true
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
exec chroot "$root" "$@"
EOF
inside() {
    unshare --mount --pid --fork --net --uts --ipc --kill-child sh "$root/build/run" "$root" \
        env -i HOME=/home/builder USER=builder LOGNAME=builder PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 \
        setpriv --reuid=2000 --regid=2000 --clear-groups -- "$@"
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
cp "$root"/build/*.deb "$root"/build/*.buildinfo "$root"/build/*.changes "$work/packages/"
[ $lintian_status -eq 0 ] || fail "lintian on $suite"
echo "$suite: the package builds, its headless tests pass, lintian reports nothing but commented overrides"
