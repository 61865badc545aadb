#!/usr/bin/env bash
# Checks that every DLL the packed programs load is there: each .exe and .dll
# under FOLDER (the installed bin\ folder, plugins included) may import only
# DLLs packed beside the programs in FOLDER itself (Windows looks there first,
# for the plugins too) or DLLs that are part of Windows (system-dlls.txt).
# Names compare without case, as Windows compares them. objdump speaks
# English here: its headings are translated in other locales.
#
#   scripts/windows/check-dlls.sh FOLDER
#
# Prints each import found nowhere, with the file that needs it, and fails.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
folder="${1:?usage: check-dlls.sh FOLDER}"
objdump="${ORCAVIX_OBJDUMP:-x86_64-w64-mingw32-objdump}"

declare -A known=()
while read -r name; do
    [ -n "$name" ] && known["${name,,}"]=1
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/system-dlls.txt")
while read -r name; do
    known["${name,,}"]=1
done < <(find "$folder" -maxdepth 1 -type f -iname '*.dll' -printf '%f\n')

missing=0 checked=0
while read -r -d '' file; do
    checked=$((checked + 1))
    imports="$(LC_ALL=C "$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')" || {
        echo "${file#"$folder"/}: not a Windows executable" >&2
        missing=$((missing + 1))
        continue
    }
    while read -r name; do
        [ -n "$name" ] || continue
        lower="${name,,}"
        # The API sets Windows resolves itself.
        [[ "$lower" == api-ms-win-* || "$lower" == ext-ms-win-* ]] && continue
        if [ -z "${known[$lower]:-}" ]; then
            echo "${file#"$folder"/} needs $name, found neither in the package nor in Windows" >&2
            missing=$((missing + 1))
        fi
    done <<<"$imports"
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

if [ "$checked" -eq 0 ]; then
    echo "No .exe or .dll under $folder" >&2
    exit 1
fi
[ "$missing" -eq 0 ] || exit 1
echo "$checked files checked: every DLL they load is packed or part of Windows"
