#!/usr/bin/env bash
# Signs one Windows executable in place with Authenticode (osslsigncode), when
# a certificate is given; without one it does nothing. build.sh calls it for
# the programs, and makensis for the uninstaller and the setup.
#
#   scripts/windows/sign.sh FILE.exe
#
#   ORCAVIX_SIGN_PKCS12          the publisher's certificate and key (.p12/.pfx)
#   ORCAVIX_SIGN_PASSWORD        its password, or
#   ORCAVIX_SIGN_PASSWORD_FILE   a file holding it (first line)
#   ORCAVIX_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping service (optional:
#                                it needs the network; a time-stamped
#                                signature stays valid after the certificate
#                                expires)
#   ORCAVIX_SIGN_URL             the address shown with the signature
#                                (optional)
set -euo pipefail

file="${1:?usage: sign.sh FILE.exe}"
[ -n "${ORCAVIX_SIGN_PKCS12:-}" ] || exit 0

if [ ! -f "$ORCAVIX_SIGN_PKCS12" ]; then
    echo "sign.sh: no certificate file $ORCAVIX_SIGN_PKCS12 (ORCAVIX_SIGN_PKCS12)" >&2
    exit 1
fi
args=(sign -pkcs12 "$ORCAVIX_SIGN_PKCS12" -h sha256 -n Orcavix)
# The password goes through a file descriptor, never on a command line that
# other users of the machine can read.
if [ -n "${ORCAVIX_SIGN_PASSWORD_FILE:-}" ]; then
    args+=(-readpass "$ORCAVIX_SIGN_PASSWORD_FILE")
elif [ -n "${ORCAVIX_SIGN_PASSWORD+set}" ]; then
    exec 3< <(printf '%s\n' "$ORCAVIX_SIGN_PASSWORD")
    args+=(-readpass /dev/fd/3)
fi
[ -z "${ORCAVIX_SIGN_URL:-}" ] || args+=(-i "$ORCAVIX_SIGN_URL")
[ -z "${ORCAVIX_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$ORCAVIX_SIGN_TIMESTAMP_URL")

signed="$file.signing"
rm -f "$signed"
if ! osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: could not sign $file" >&2
    exit 1
fi
rm -f "$signed.log"
mv "$signed" "$file"
echo "signed $(basename "$file")"
