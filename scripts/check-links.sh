#!/usr/bin/env bash
# Fails when PROGRAM loads a library of Qt's windows or printing (Qt6Widgets,
# Qt6PrintSupport): orcavix-tool is the core without windows and must stay
# so. Reads the ELF dynamic section or the Windows import table with objdump
# (OBJDUMP, default objdump; x86_64-w64-mingw32-objdump for a Windows build).
#
#   scripts/check-links.sh PROGRAM
#
# Prints the libraries PROGRAM loads; names the forbidden ones and fails.
set -euo pipefail
program="${1:?usage: check-links.sh PROGRAM}"
objdump="${OBJDUMP:-objdump}"
# objdump's headings are translated in other locales.
libs="$(LC_ALL=C "$objdump" -p "$program" | sed -n -e 's/^ *NEEDED *//p' -e 's/^\s*DLL Name: //p')"
if [ -z "$libs" ]; then
    echo "$program: no dynamic libraries read" >&2
    exit 2
fi
forbidden="$(grep -Ei 'Qt6(Widgets|PrintSupport)' <<<"$libs" || true)"
if [ -n "$forbidden" ]; then
    echo "$(basename "$program") loads Qt's windows or printing:" $forbidden >&2
    exit 1
fi
echo "$(basename "$program") loads" $libs
