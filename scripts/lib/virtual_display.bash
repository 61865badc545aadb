# Sourced by the scripts that start the program on a virtual display of their
# own: a temporary folder $work and, once started, Xvfb and the program whose
# process id the script puts in $program; all three go when the script ends.
work="$(mktemp -d)"
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# start_virtual_display WIDTHxHEIGHT: Xvfb on a free display, which DISPLAY
# then names.
start_virtual_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    if [ ! -s "$work/display" ]; then
        cat "$work/xvfb.log" >&2
        echo "The virtual display (Xvfb) did not start." >&2
        exit 1
    fi
    export DISPLAY=":$(cat "$work/display")"
}
