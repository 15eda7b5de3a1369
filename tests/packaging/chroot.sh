# chroot.sh, sourced by the scripts that try the package in a clean Debian chroot (chroot-build.sh,
# chroot-installed.sh, chroot-piuparts.sh). Each needs root, mmdebstrap, zstd and unshare, and a
# Debian archive that serves the release it was given: without them it is skipped (exit 77, "SKIPPED:
# why").
#
# The chroots come from mmdebstrap, from the same Debian archive as this machine's apt sources, and
# are kept as tarballs in ~/.cache/travomel/chroot/, named after the kind of chroot, the release, the
# date of the archive's InRelease for that release and a hash of the archive's address and of what the
# chroot holds: whenever the archive publishes the release anew, or what goes into the chroot changes,
# the next run makes a new one and removes the old. A chroot is never older than what the archive
# serves, so a failure that a newer release brings cannot hide behind the cache.
# shellcheck shell=bash

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# chroot_archive SUITE WORK_DIR: the checks above; sets suite, work (made afresh), mirror and stamp.
# WORK_DIR goes first, so that a run skipped here leaves nothing of an earlier run for the next step.
chroot_archive() {
    suite=$1 work=$2
    rm -rf "$work"
    [ "$(id -u)" -eq 0 ] || skip "working in a $suite chroot needs root (mmdebstrap, chroot, mounts)"
    command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (Debian package mmdebstrap)"
    command -v zstd >/dev/null || skip "zstd is not installed (Debian package zstd)"
    unshare --mount --pid --fork --net true 2>/dev/null || skip "unshare cannot make mount, pid and network namespaces here"

    # The Debian archive this machine's own release comes from.
    local codename released
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(ORIGIN) $(LABEL)' 2>/dev/null \
        | awk -v c="$codename" '$2 == c && $3 == "Debian" && $4 == "Debian" { print $1; exit }')
    [ -n "$mirror" ] || skip "no Debian archive for '$codename' in this machine's apt sources"
    mirror=${mirror%/}

    mkdir -p "$work"
    work=$(cd "$work" && pwd)
    if ! /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$work/InRelease" >"$work/InRelease.log" 2>&1; then
        skip "the archive $mirror does not serve $suite (or cannot be reached): $(tail -n1 "$work/InRelease.log")"
    fi
    released=$(sed -n 's/^Date: //p' "$work/InRelease" | head -n1)
    stamp=$(date -u -d "$released" +%Y%m%dT%H%M%SZ 2>/dev/null) || fail "$mirror's $suite InRelease has no readable Date: '$released'"
}

# chroot_tarball KIND CONTENTS MMDEBSTRAP_OPTION...: the cached tarball of a SUITE chroot of this KIND
# (buildd, testbed), made with these options when there is none for today's archive; CONTENTS is what
# the options do not show, such as the text of a file a hook copies in from WORK_DIR (whose own path
# is left out: every build folder shares the cache). Sets tarball. The cache's lock is held
# (descriptor 9) until chroot_unpack has unpacked it.
chroot_tarball() {
    local kind=$1 contents=$2 key making started
    shift 2
    key=$(printf '%s\n' "$mirror" "$contents" "${@//"$work"/WORK_DIR}" | sha256sum | cut -c1-12)
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/travomel/chroot
    mkdir -p "$cache"
    tarball=$cache/$kind-$suite-$stamp-$key.tar.zst
    making=$cache/new-$kind-$suite.tar.zst
    exec 9>"$cache/$kind-$suite.lock"
    flock -w 1200 9 || fail "another run kept $cache/$kind-$suite.lock for 20 minutes"
    if [ -s "$tarball" ]; then
        echo "chroot: $tarball (cached)"
        return
    fi
    echo "chroot: making $tarball from $mirror ($suite of $(sed -n 's/^Date: //p' "$work/InRelease" | head -n1))"
    started=$SECONDS
    rm -rf "$making"
    if ! mmdebstrap "$@" "$suite" "$making" "$mirror" >"$work/mmdebstrap-$kind.log" 2>&1; then
        rm -rf "$making"
        tail -n 30 "$work/mmdebstrap-$kind.log"
        fail "mmdebstrap could not make the $suite $kind chroot (whole log: $work/mmdebstrap-$kind.log)"
    fi
    mv "$making" "$tarball"
    # Only the newest is kept: the older ones could no longer be used. SUITE-DATE-KEY is the name
    # build chroots had before there were other kinds.
    find "$cache" -maxdepth 1 \( -name "$kind-$suite-*.tar.zst" -o -name "$suite-[0-9]*.tar.zst" \) \
        ! -name "$(basename "$tarball")" -delete
    echo "chroot made in $((SECONDS - started)) s ($(du -h "$tarball" | cut -f1))"
}

# testbed_tarball: the chroot a package is installed and tried in, as Debian's own test machines have
# it (piuparts makes its chroots so): the essential packages, apt, and eatmydata, which piuparts runs
# dpkg under. chroot_tarball's tarball.
testbed_tarball() {
    chroot_tarball testbed "" --variant=minbase --include=eatmydata
}

# chroot_unpack DIR: the tarball unpacked into DIR (removed again when the script ends).
chroot_unpack() {
    root=$1
    mkdir "$root"
    tar -C "$root" --zstd -xf "$tarball" || { rm -f "$tarball"; fail "$tarball does not unpack: removed, the next run makes it again"; }
    flock -u 9
    trap 'rm -rf --one-file-system "$root"' EXIT
}

# in_namespaces [--net] COMMAND...: COMMAND on this machine, in mount, pid, uts and ipc namespaces of
# its own where the chroot is a mount of its own (its / a mount point, which a test's own mount
# namespace needs) with its /proc, a /dev with the usual devices and a devpts of its own (the tests
# open ptys), and a fresh /tmp; with --net, in a network namespace with nothing but loopback.
# What runs inside the chroot is COMMAND's to say (chroot "$root" ..., or a tool's chroot backend).
in_namespaces() {
    local net=
    [ "$1" = --net ] && { net=--net; shift; }
    unshare --mount --pid --fork $net --uts --ipc --kill-child sh -c '
set -eu
root=$1 net=$2; shift 2
[ -z "$net" ] || ip link set lo up 2>/dev/null || true
mount --bind "$root" "$root"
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
exec "$@"' in-namespaces "$root" "$net" "$@"
}
