#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orcavix.
# Without a display, start it under a virtual one: xvfb-run -a scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "${ORCAVIX_BUILD_DIR:-$root/build}/bin/orcavix" "$@"
