#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless), with
# $ORCAVIX_JOBS jobs (one per processor by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/jobs.bash"
build="${ORCAVIX_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" test
"$root/scripts/check-format.sh"
# Warnings are errors here, in the fuzz build too: the code stays
# warning-free.
export ORCAVIX_WERROR=ON
"$root/scripts/build.sh"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
# The fuzz targets are built too, and run once over their seeds, so a broken
# harness fails the suite; they are fuzzed for long by hand (scripts/fuzz.sh).
"$root/scripts/fuzz.sh" build
