#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orcavix (arguments go to the
# program). Without a display it starts on a virtual one (Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
program="${ORCAVIX_BUILD_DIR:-$root/build}/bin/orcavix"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: starting Orcavix on a virtual one (Xvfb)." >&2
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
