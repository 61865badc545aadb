#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of it.
# Checks $ORCAVIX_JOBS files at once (one per processor by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/jobs.bash"
cd "$root"
bad=()
while IFS= read -r -d '' f; do
    bad+=("$f")
done < <({ git ls-files -z '*.cpp' '*.h' 2>/dev/null ||
    find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; } |
    xargs -0 -r -n 16 -P "$jobs" sh -c \
        'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || printf "%s\0" "$f"; done' sh)
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted with clang-format (run: clang-format -i FILE):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "clang-format: every C++ file is formatted"
