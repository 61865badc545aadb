# Sourced by the scripts: how many compile and test jobs run at once,
# $ORCAVIX_JOBS or else one per processor.
jobs="${ORCAVIX_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "ORCAVIX_JOBS must be a whole number of jobs, 1 or more (it is \"$jobs\")" >&2
    exit 2
fi
