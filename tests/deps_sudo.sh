#!/usr/bin/env bash
# scripts/deps.sh for a user who is not root: with a sudo that refuses (not in
# sudoers, no terminal to ask a password on) it prints the missing packages
# and the command to run as root instead of sudo's refusal; with a sudo that
# may be used it installs through it. A stand-in sudo records what it is asked
# and runs nothing. As root, the script runs itself as the user nobody.
# Usage: deps_sudo.sh SOURCE_DIR
set -euo pipefail
src="$1"
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
if [ "$(id -u)" -eq 0 ]; then
    copy="$(mktemp -d)"
    trap 'rm -rf "$copy"' EXIT
    mkdir "$copy/scripts"
    cp "$src/scripts/deps.sh" "$copy/scripts/"
    cp "$0" "$copy/"
    chmod -R a+rX "$copy"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
        bash "$copy/$(basename "$0")" "$copy"
    exit
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
package=orcavix-test-no-such-package

# $1: what the stand-in answers to `sudo -n true` and `sudo -v` (0 or 1).
stand_in_sudo() {
    cat >"$work/bin/sudo" <<SUDO
#!/bin/sh
echo "\$*" >>"$work/sudo.log"
case "\$1" in -n|-v) [ "\$2" = true ] || [ "\$1" = -v ] && exit $1 ;; esac
[ $1 -eq 0 ] || { echo "nobody is not in the sudoers file." >&2; exit 1; }
exit 0
SUDO
    chmod +x "$work/bin/sudo"
    : >"$work/sudo.log"
}

stand_in_sudo 1
status=0
PATH="$work/bin:$PATH" bash "$src/scripts/deps.sh" "$package" </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/out" >&2; fail "deps.sh ended with $status, not 1"; }
grep -qx "Missing Debian packages: $package" "$work/out" || { cat "$work/out" >&2; fail "no list of missing packages"; }
grep -q "su -c 'apt-get update && apt-get install --no-install-recommends $package'" "$work/out" ||
    { cat "$work/out" >&2; fail "no command to run as root"; }
! grep -q "apt-get" "$work/sudo.log" || fail "deps.sh ran apt-get through a sudo that refused"

stand_in_sudo 0
PATH="$work/bin:$PATH" bash "$src/scripts/deps.sh" "$package" </dev/null >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; fail "deps.sh failed with a sudo that may be used"; }
grep -q "apt-get .*install .*$package" "$work/sudo.log" || { cat "$work/sudo.log" >&2; fail "nothing installed through sudo"; }
echo "deps.sh: a sudo that refuses gets the list and the root command; one that may be used installs"
