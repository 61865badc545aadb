#!/usr/bin/env bash
# Builds the Debian package, installs it into this machine and uses it as an
# ordinary user would: orcavix-tool dump and pdf on the installed example, and
# the installed program on a virtual display loading a copy of the example
# named on its command line and saving a typed price, under a C locale and
# under LANG=pt_BR.UTF-8; the desktop finds a proposal to be of the package's
# own file type and opens it with the program. Nothing under /usr may change
# while the programs run (as that user, and the tool as root too); the package
# is removed at the end, leaving /usr as it was. Needs root: skipped (status
# 77) otherwise, and when a package named orcavix is installed already. Two
# runs on one machine (two checkouts' tests) take turns: there is one system
# package.
# Usage: package_install.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION
set -euo pipefail
src="$1"
pkgdir="$2"
version="$3"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
step() { echo "== [$((SECONDS - start)) s] $*"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
lock=/run/lock/orcavix-package-install.lock
mkdir -p "$(dirname "$lock")"
exec 9>"$lock"
if ! flock -n 9; then
    echo "== another package test runs on this machine: waiting for it"
    flock -w 1800 9 || fail "the other package test did not end within 30 minutes"
fi
if dpkg-query -W -f='${Status}' orcavix 2>/dev/null | grep -q "install ok installed"; then
    skip "a package orcavix is installed on this machine already; remove it (apt-get purge orcavix) to run this test"
fi
for tool in apt-get setpriv flock Xvfb xdotool pdfinfo pdftotext gio xdg-mime; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh test"
done
start=$SECONDS
user=nobody
uid="$(id -u "$user")" || fail "no user $user"
gid="$(id -g "$user")"

work="$(mktemp -d)"
chmod 755 "$work"
home="$work/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
chown -R "$uid:$gid" "$home"
installed=false
xvfb=""
program=""
cleanup() {
    status=$?
    set +e
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    if $installed; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq orcavix >/dev/null || status=1
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

# Runs a command as the ordinary user, with a clean environment of its own.
# setpriv and env replace themselves with the command, so a command started in
# the background with "${as_user[@]}" ... & is the process whose id $! holds.
as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run")
as_user() { "${as_user[@]}" ${DISPLAY:+DISPLAY="$DISPLAY"} "$@"; }
# Every file and folder under /usr: with its size, time and mode when $1 is "full".
usr_listing() {
    if [ "${1:-}" = full ]; then
        find /usr -xdev -printf '%p %s %T@ %m\n' | LC_ALL=C sort
    else
        find /usr -xdev -printf '%p\n' | LC_ALL=C sort
    fi
}


step "building the package (scripts/package.sh into $pkgdir)"
ORCAVIX_PACKAGE_DIR="$pkgdir" bash "$src/scripts/package.sh" >"$work/package.log" 2>&1 ||
    { tail -n 40 "$work/package.log" >&2; fail "the package did not build"; }
deb="$pkgdir/orcavix_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
if command -v lintian >/dev/null; then
    step "lintian"
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_failed=true
    grep -v "running with root privileges" "$work/lintian.log" || true
    ${lintian_failed:-false} && fail "lintian found errors or warnings"
fi

step "installing $(basename "$deb")"
usr_listing >"$work/usr-before"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
for f in /usr/bin/orcavix /usr/bin/orcavix-tool /usr/share/orcavix/xml_to_datapacket2.xtr \
    /usr/share/orcavix/datapacket_to_xml2.xtr /usr/share/applications/br.orcavix.orcavix.desktop \
    /usr/share/doc/orcavix/examples/proposta_exemplo.xml; do
    [ -f "$f" ] || fail "the package did not install $f"
done
example=/usr/share/doc/orcavix/examples/proposta_exemplo.xml
entry=br.orcavix.orcavix.desktop
type="$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "/usr/share/applications/$entry")"
[ -n "$type" ] || fail "the desktop entry names no file type of its own"
[ -f "/usr/share/mime/packages/br.orcavix.orcavix.xml" ] || fail "the package did not install its file type"
if [ -d /usr/share/mime/application ]; then
    # shared-mime-info's trigger rebuilt the database.
    [ -f "/usr/share/mime/$type.xml" ] || fail "the MIME database does not know $type"
fi
usr_listing full >"$work/usr-installed"

step "the desktop as $user: a proposal is $type and opens in Orcavix, another XML file does not"
cp "$example" "$home/proposta.xml"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<nfeProc versao="4.00"><NFe/></nfeProc>\n' >"$home/nfe.xml"
chown "$uid:$gid" "$home/proposta.xml" "$home/nfe.xml"
got="$(as_user gio info -a standard::content-type "$home/proposta.xml" | sed -n 's/^ *standard::content-type: //p')"
[ "$got" = "$type" ] || fail "gio: the proposal is $got, not $type"
got="$(as_user gio info -a standard::content-type "$home/nfe.xml" | sed -n 's/^ *standard::content-type: //p')"
[ "$got" = application/xml ] || fail "gio: another XML file is $got, not application/xml"
[ "$(as_user xdg-mime query default "$type")" = "$entry" ] || fail "a proposal does not open in $entry"
[ "$(as_user xdg-mime query default application/xml)" != "$entry" ] || fail "every XML file opens in $entry"

for lang in C.UTF-8 pt_BR.UTF-8; do
    step "orcavix-tool as $user under LANG=$lang: dump and pdf of the installed example"
    as_user LANG="$lang" orcavix-tool --version | grep -qx "orcavix-tool $version" ||
        fail "orcavix-tool --version"
    as_user LANG="$lang" orcavix-tool dump "$example" >"$work/dump.json" || fail "orcavix-tool dump failed"
    grep -q '"Entidade": "Prefeitura Municipal' "$work/dump.json" || fail "dump lacks the example's entity"
    rm -f "$home/proposta.pdf"
    as_user LANG="$lang" orcavix-tool pdf "$example" "$home/proposta.pdf" || fail "orcavix-tool pdf failed"
    pdfinfo "$home/proposta.pdf" | grep -Eq '^Pages: +[1-9]' || fail "the PDF has no pages"
    pdfinfo "$home/proposta.pdf" | grep -q '^Title: *Proposta — Edital 45/2026$' || fail "the PDF's title"
    # Brazilian dates under either locale (a run across midnight may see both days).
    pdftotext -layout "$home/proposta.pdf" - | grep -Eq "Data/Hora: ($(date +%d/%m/%Y)|$(date -d '1 minute ago' +%d/%m/%Y))" ||
        fail "the PDF's printing date is not Brazilian under LANG=$lang"
done

step "orcavix-tool as root: an installed program never writes beside itself"
mkdir -p "$work/roothome"
env -i HOME="$work/roothome" PATH=/usr/bin:/bin orcavix-tool dump "$example" >/dev/null ||
    fail "orcavix-tool dump as root failed"

step "orcavix as $user under LANG=pt_BR.UTF-8 on a virtual display: load from the command line, type a price, save"
# The supplier's data first, so that saving is offered.
cp "$example" "$home/proposta.xml"
cp "$src/tests/fixtures/tool/supplier_for_saving.json" "$home/fornecedor.json"
chown "$uid:$gid" "$home/proposta.xml" "$home/fornecedor.json"
as_user orcavix-tool apply "$home/proposta.xml" "$home/fornecedor.json" ||
    fail "orcavix-tool apply of the supplier's data failed"
exec 3>"$work/display"
"${as_user[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"
"${as_user[@]}" DISPLAY="$DISPLAY" LANG=pt_BR.UTF-8 orcavix "$home/proposta.xml" >"$work/orcavix.log" 2>&1 &
program=$!
windows() { as_user xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null || true; }
window="$(as_user timeout 60 xdotool search --sync --onlyvisible --name '^ORCAVIX' | head -n 1)" ||
    { windows >&2; cat "$work/orcavix.log" >&2; fail "the main window did not show"; }
# No window manager: focus the window, click into the path box (the designed
# place), then keys as a user types them: Tab to the grid, Tab to the price,
# the price, Enter, Ctrl+S, and Enter for "Confirma a GRAVAÇÃO?".
as_user xdotool windowfocus --sync "$window" mousemove --window "$window" --sync 400 34 click 1
as_user xdotool key --delay 100 Tab Tab Tab Tab 1 2 Return ctrl+s
as_user timeout 30 xdotool search --sync --onlyvisible --name '^Confirme$' >/dev/null ||
    { windows >&2; cat "$work/orcavix.log" >&2; fail "no \"Confirme\" question after Ctrl+S"; }
as_user xdotool key Return
saved=false
for _ in $(seq 50); do
    if as_user orcavix-tool dump "$home/proposta.xml" >"$work/saved.json" 2>/dev/null &&
        grep -q '"Valor": 12,' "$work/saved.json" &&
        grep -q '"ValorTotal": 4800,' "$work/saved.json"; then
        saved=true
        break
    fi
    sleep 0.2
done
$saved || { windows >&2; cat "$work/orcavix.log" >&2; fail "the typed price was not saved"; }
[ -f "$home/.config/orcavix/dbgrid.cfg" ] || fail "the grid layout is not in the user's configuration folder"
[ ! -e "$home/.local/share/orcavix" ] || fail "the user's data folder was used although the installed copy is there"
kill "$program"
wait "$program" 2>/dev/null || true
program=""

step "nothing under /usr changed while the programs ran"
usr_listing full >"$work/usr-after"
diff "$work/usr-installed" "$work/usr-after" >&2 || fail "files under /usr changed"

step "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq orcavix >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
installed=false
usr_listing >"$work/usr-removed"
diff "$work/usr-before" "$work/usr-removed" >&2 || fail "/usr is not as it was before the package"
echo "package test passed in $((SECONDS - start)) s"
