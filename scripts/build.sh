#!/usr/bin/env bash
# Configures and builds into build/ (or $ORCAVIX_BUILD_DIR): everything, or
# only the targets named (`build.sh orcavix`), with $ORCAVIX_JOBS jobs (one
# per processor by default). ORCAVIX_WERROR=ON makes warnings errors (the
# test command's build), OFF turns that off again; unset keeps the last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/jobs.bash"
build="${ORCAVIX_BUILD_DIR:-$root/build}"
werror=()
[ -n "${ORCAVIX_WERROR:-}" ] && werror=(-DORCAVIX_WARNINGS_AS_ERRORS="$ORCAVIX_WERROR")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$jobs" "${targets[@]}"
