#!/usr/bin/env bash
# Installs what is missing, builds the program alone (not the tests) with
# $ORCAVIX_JOBS jobs (one per processor by default), and starts Orcavix
# (arguments go to the program). Without a display it starts on a virtual one
# (Xvfb), says so and how to stop it, and stops the display with the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" orcavix
program_file="${ORCAVIX_BUILD_DIR:-$root/build}/bin/orcavix"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec "$program_file" "$@"
fi

source "$root/scripts/lib/virtual_display.bash"
trap 'exit 130' INT
trap 'exit 143' TERM
start_virtual_display 1920x1080
"$program_file" "$@" &
program=$!
cat >&2 <<MSG
No display here: Orcavix runs on a virtual display, DISPLAY=$DISPLAY (Xvfb,
process $xvfb), which no screen shows. To see or drive it, use that display
(for example: DISPLAY=$DISPLAY xdotool search --name ORCAVIX). To stop Orcavix
and the virtual display: Ctrl+C here, or kill $$ (the display stops with the
program in any case).
MSG
status=0
wait "$program" || status=$?
program=""
exit "$status"
