#!/usr/bin/env bash
# Installs what is missing, builds the program alone (not the tests) with
# $ORCAVIX_JOBS jobs (one per processor by default), and starts Orcavix
# (arguments go to the program). Without a display it starts on a virtual one
# (Xvfb), says so and how to stop it, and stops the display with the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" orcavix
program="${ORCAVIX_BUILD_DIR:-$root/build}/bin/orcavix"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec "$program" "$@"
fi

work="$(mktemp -d)"
xvfb=""
orcavix=""
cleanup() {
    [ -n "$orcavix" ] && kill "$orcavix" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "The virtual display (Xvfb) did not start." >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
"$program" "$@" &
orcavix=$!
cat >&2 <<MSG
No display here: Orcavix runs on a virtual display, DISPLAY=$DISPLAY (Xvfb,
process $xvfb), which no screen shows. To see or drive it, use that display
(for example: DISPLAY=$DISPLAY xdotool search --name ORCAVIX). To stop Orcavix
and the virtual display: Ctrl+C here, or kill $$ (the display stops with the
program in any case).
MSG
status=0
wait "$orcavix" || status=$?
orcavix=""
exit "$status"
