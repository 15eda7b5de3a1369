#!/bin/bash
# installed-package.sh OUT_DIR: the package's own tests (debian/tests) on the package installed on this
# machine, by autopkgtest where it is installed (its "null" testbed: this machine), otherwise run
# directly from the source package; then the package is purged again.
#
# Installing is a change to the machine: it needs root, runs one suite at a time (a lock), and never
# replaces a travomel that was installed before, which it leaves as it is and skips. CTest runs it alone,
# so no other test sees an installed travomel meanwhile.
set -uo pipefail
out=$(cd "$1" && pwd)
deb=$(ls "$out"/travomel_*_*.deb 2>/dev/null | head -n1)
dsc=$(ls "$out"/travomel_*.dsc 2>/dev/null | head -n1)
[ -n "$deb" ] && [ -n "$dsc" ] || { echo "FAIL: no travomel .deb or .dsc in $out" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root; the installed-package tests did not run"
command -v apt-get >/dev/null || skip "no apt-get here"

exec 9>/run/lock/travomel-installed-package-test.lock || fail "cannot open the lock in /run/lock"
flock -w 900 9 || fail "another test run kept the installed-package lock for 15 minutes"
state() { dpkg-query -W -f '${db:Status-Status}' travomel 2>/dev/null; }
case $(state) in
''|not-installed|config-files) ;;
*) skip "a travomel package is installed on this machine already, not by this test: left as it is (apt purge travomel to let the test run)" ;;
esac

# autopkgtest's null testbed points apt at its own folder of packages while it runs, and takes that
# back at its end; a run that was killed leaves the entry behind, and every "apt-get update" of the
# machine would fail on the missing folder. Such an entry (its folder gone) is removed.
stale_autopkgtest_apt() {
    local list=/etc/apt/sources.list.d/autopkgtest.list dir
    [ -e "$list" ] || return 0
    dir=$(sed -n 's|^deb \[ trusted=yes \] file://\(/[^ ]*\) /$|\1|p' "$list" | head -n1)
    if [ -n "$dir" ] && [ ! -d "$dir" ]; then
        rm -f "$list" /etc/apt/preferences.d/90autopkgtest
        echo "removed autopkgtest's apt entry for the missing $dir"
    fi
}
stale_autopkgtest_apt

work=$(mktemp -d)
# apt and dpkg wait for a lock that others hold rather than fail at once; autopkgtest's calls too.
echo 'DPkg::Lock::Timeout "900";' >"$work/apt.conf"
export APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive
purge() {
    if [ "$(state)" != not-installed ] && [ -n "$(state)" ]; then
        apt-get purge -y -q travomel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; echo "FAIL: apt-get purge travomel" >&2; }
    fi
    [ "$(state)" = not-installed ] || [ -z "$(state)" ] || echo "FAIL: travomel is still $(state) after the purge" >&2
    rm -rf "$work"
    stale_autopkgtest_apt
}
trap purge EXIT

# The null testbed is no container: autopkgtest would skip the test that declares isolation-container.
# That test makes its mount namespace itself (unshare, as root), which this machine allows, and it
# touches nothing of the machine's own /dev.
if command -v autopkgtest >/dev/null; then
    autopkgtest --ignore-restrictions=isolation-container --output-dir "$work/autopkgtest" "$deb" "$dsc" \
        -- null >"$work/autopkgtest.log" 2>&1
    status=$?
    cat "$work/autopkgtest.log"
    echo "== autopkgtest (status $status):"
    cat "$work/autopkgtest/summary" 2>/dev/null
    case $status in
    0) echo "autopkgtest: every test passed on the installed package"; exit 0 ;;
    2) skip "autopkgtest skipped a test: $(grep -v ' PASS' "$work/autopkgtest/summary" | tr '\n' ' ')" ;;
    4|6|8|12|14) fail "autopkgtest: tests failed on the installed package" ;;
    esac
    echo "autopkgtest could not run here (status $status): its tests run directly"
fi

# Directly: installed as a user installs it, each test of debian/tests/control run from the unpacked
# source package, as autopkgtest runs them.
apt-get install -y -q --no-install-recommends "$deb" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"; fail "apt-get install $deb"; }
dpkg-source -x "$dsc" "$work/src" >/dev/null || fail "dpkg-source -x $dsc"
cd "$work/src" || fail "no unpacked source"
failures=0 skipped=
while IFS=$'\t' read -r name command skippable; do
    echo "== $name: $command"
    (export AUTOPKGTEST_TMP=$(mktemp -d); bash -c "$command"; status=$?; rm -rf "$AUTOPKGTEST_TMP"; exit $status)
    status=$?
    if [ $status -eq 77 ] && [ "$skippable" = yes ]; then
        skipped+="$name "
    elif [ $status -ne 0 ]; then
        echo "FAIL: $name (status $status)" >&2
        failures=$((failures + 1))
    fi
done < <(python3 - debian/tests/control <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for stanza in re.split(r"\n\s*\n", text):
    fields, key = {}, None
    for line in stanza.splitlines():
        if line.startswith("#"):
            continue
        if line[:1].isspace() and key:
            fields[key] += " " + line.strip()
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            fields[key] = value.strip()
    skippable = "yes" if "skippable" in fields.get("restrictions", "") else "no"
    for name in fields.get("tests", "").replace(",", " ").split():
        print(f"{name}\tdebian/tests/{name}\t{skippable}")
    if "test-command" in fields:
        name = re.search(r"test-name=([^,\s]+)", fields.get("features", ""))
        print(f"{name.group(1) if name else 'command'}\t{fields['test-command']}\t{skippable}")
PY
)
[ $failures -eq 0 ] || fail "$failures test(s) of debian/tests failed on the installed package"
[ -z "$skipped" ] || skip "skipped on the installed package: $skipped"
echo "debian/tests: every test passed on the installed package"
