#!/usr/bin/env bash
# The proposal file type as a desktop sees it, without installing anything:
# the type and the desktop entry go into a private data folder, and GLib
# (gio, what file managers use), xdg-mime and its generic detection must find
# a proposal to be of the new type, opened by Orcavix, and another XML file
# (an NF-e) to stay application/xml, not opened by Orcavix.
# Usage: mime_type.sh MIME_XML DESKTOP_FILE PROPOSAL TYPE
set -euo pipefail
mime_xml="$1"
desktop_file="$2"
proposal="$3"
type="$4"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in update-mime-database update-desktop-database gio xdg-mime mimetype; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps.sh test"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_DATA_HOME/mime/packages" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cp "$mime_xml" "$XDG_DATA_HOME/mime/packages/"
cp "$desktop_file" "$XDG_DATA_HOME/applications/"
# update-mime-database warns about a malformed type and still succeeds.
update-mime-database "$XDG_DATA_HOME/mime" >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "update-mime-database"; }
if grep . "$work/update.log" >&2; then fail "update-mime-database warned"; fi
update-desktop-database "$XDG_DATA_HOME/applications"
entry="$(basename "$desktop_file")"

mkdir "$work/Licitações 2026"
cp "$proposal" "$work/Licitações 2026/proposta.xml"
cp "$proposal" "$work/Licitações 2026/PROPOSTA.XML"
# Written elsewhere: Windows line ends, no line end, a byte order mark.
sed 's/$/\r/' "$proposal" >"$work/Licitações 2026/crlf.xml"
tr -d '\n' <"$proposal" >"$work/Licitações 2026/one-line.xml"
{ printf '\357\273\277'; cat "$proposal"; } >"$work/Licitações 2026/bom.xml"
cat >"$work/Licitações 2026/nfe.xml" <<'NFE'
<?xml version="1.0" encoding="UTF-8"?>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">
  <NFe><infNFe Id="NFe35261211222333000181550010000000011000000019" versao="4.00">
    <ide><cUF>35</cUF><natOp>Venda</natOp><mod>55</mod><serie>1</serie><nNF>1</nNF></ide>
    <emit><CNPJ>11222333000181</CNPJ><xNome>Papelaria Boa Vista Ltda</xNome></emit>
  </infNFe></NFe>
</nfeProc>
NFE
printf '<?xml version="1.0"?>\n<configuration><Licitacao/></configuration>\n' >"$work/Licitações 2026/config.xml"

# $1 file, $2 expected type.
expect_type() {
    local file="$work/Licitações 2026/$1" got
    got="$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')"
    [ "$got" = "$2" ] || fail "gio: $1 is $got, not $2"
    got="$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$file")"
    [ "$got" = "$2" ] || fail "xdg-mime (GNOME): $1 is $got, not $2"
    got="$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION xdg-mime query filetype "$file")"
    [ "$got" = "$2" ] || fail "xdg-mime: $1 is $got, not $2"
}
expect_type proposta.xml "$type"
expect_type PROPOSTA.XML "$type"
expect_type crlf.xml "$type"
expect_type one-line.xml "$type"
expect_type bom.xml "$type"
expect_type nfe.xml application/xml
expect_type config.xml application/xml

[ "$(xdg-mime query default "$type")" = "$entry" ] || fail "a proposal does not open in $entry"
[ "$(xdg-mime query default application/xml)" != "$entry" ] || fail "every XML file opens in $entry"
echo "proposal files are $type, other XML files application/xml"
