#!/usr/bin/env bash
# Builds and runs the fuzz targets (fuzz/), with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their
# own (build-fuzz/, or $ORCAVIX_FUZZ_BUILD_DIR).
#
#   fuzz.sh build                 configure and build them, then run each once
#                                 over its seed corpus (what the tests do)
#   fuzz.sh run [SECONDS] [JOBS] [TARGET...]
#                                 fuzz the targets (all by default) at the same
#                                 time, each with JOBS processes (1) sharing its
#                                 corpus, until SECONDS (300) have passed or the
#                                 target has made $ORCAVIX_FUZZ_RUNS executions
#                                 (10 million); then prints per target the
#                                 executions made and their rate. New inputs go
#                                 to build-fuzz/corpus/<target>, findings to
#                                 build-fuzz/findings/<target>, the logs to
#                                 build-fuzz/logs/<target>.<job>.log
#   fuzz.sh minimize [TARGET...]  the smallest set of inputs that covers what the
#                                 seeds and the corpus a run grew cover, in
#                                 build-fuzz/minimized/<target> (the part worth
#                                 keeping goes into fuzz/corpus/<target>)
#
# A campaign of an hour for every target, one process each:
#   scripts/fuzz.sh run 3600 1
# The build takes $ORCAVIX_JOBS jobs (one per processor by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/jobs.bash"
build="${ORCAVIX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(fuzz_proposal_load fuzz_mapping fuzz_edit_mask fuzz_numbers fuzz_price_sheet
    fuzz_proposal_check fuzz_amount_in_words fuzz_workbook)
runs="${ORCAVIX_FUZZ_RUNS:-10000000}"

configure_and_build() {
    # The tests are not built here: only the fuzz targets and the core they use.
    # ORCAVIX_WERROR as for scripts/build.sh.
    local werror=()
    [ -n "${ORCAVIX_WERROR:-}" ] && werror=(-DORCAVIX_WARNINGS_AS_ERRORS="$ORCAVIX_WERROR")
    cmake -S "$root" -B "$build" -DORCAVIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" >/dev/null
    cmake --build "$build" --target orcavix-fuzzers -j"$jobs"
}

# Leaks are findings too; a slow input is one after 10 seconds.
fuzzer_options=(-dict="$root/fuzz/xml.dict" -timeout=10 -rss_limit_mb=2048)

# Executions and seconds of one process, from libFuzzer's final statistics
# (printed after a finding too), or from its closing "Done N runs in S
# second(s)" line.
log_figures() {
    local log="$1" n s
    n="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)"
    s="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
    [ -n "$n" ] || n="$(sed -n 's/^Done \([0-9]*\) runs in.*/\1/p' "$log" | tail -1)"
    echo "${n:-0} ${s:-}"
}

case "${1:-build}" in
build)
    configure_and_build
    for t in "${targets[@]}"; do
        # -runs=0: the seeds only, so a broken harness fails at once.
        "$build/bin/$t" "${fuzzer_options[@]}" -runs=0 "$root/fuzz/corpus/$t" 2>"$build/$t.log" || {
            cat "$build/$t.log" >&2
            echo "$t fails on its seed corpus" >&2
            exit 1
        }
    done
    echo "Fuzz targets built; each ran over its seed corpus without a finding."
    ;;
run)
    seconds="${2:-300}"
    processes="${3:-1}"
    shift $(($# < 3 ? $# : 3))
    [ $# -gt 0 ] && targets=("$@")
    configure_and_build
    mkdir -p "$build/logs"
    # Each process makes its share of the target's executions.
    per_job=$(((runs + processes - 1) / processes))
    started="$(date +%s)"
    pids=()
    names=()
    for t in "${targets[@]}"; do
        # New inputs go to a corpus of the build, never into the seeds.
        mkdir -p "$build/corpus/$t" "$build/findings/$t"
        for ((j = 1; j <= processes; j++)); do
            # Processes of one target share its corpus: each takes up what
            # the others add as it goes (libFuzzer's -reload).
            (cd "$build/findings/$t" &&
                exec "$build/bin/$t" "${fuzzer_options[@]}" -max_total_time="$seconds" \
                    -runs="$per_job" -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
                    "$build/corpus/$t" "$root/fuzz/corpus/$t") >"$build/logs/$t.$j.log" 2>&1 &
            pids+=($!)
            names+=("$t.$j")
        done
    done
    echo "Fuzzing ${targets[*]} for at most ${seconds}s or $runs executions each," \
        "$processes process(es) per target; logs in $build/logs/"
    failed=()
    for i in "${!pids[@]}"; do
        # A finding ends its own process only: the others go on.
        wait "${pids[$i]}" || failed+=("${names[$i]}")
    done
    elapsed=$(($(date +%s) - started))

    printf '\n%-24s %14s %9s %9s  %s\n' target executions seconds exec/s result
    found=()
    for t in "${targets[@]}"; do
        total=0
        longest=0
        result=ok
        for ((j = 1; j <= processes; j++)); do
            read -r n s < <(log_figures "$build/logs/$t.$j.log")
            total=$((total + n))
            [ -n "$s" ] || s="$elapsed"
            [ "$s" -gt "$longest" ] && longest="$s"
            case " ${failed[*]-} " in *" $t.$j "*) result=FINDING ;; esac
        done
        rate=$((total / (longest > 0 ? longest : 1)))
        printf '%-24s %14d %9d %9d  %s\n' "$t" "$total" "$longest" "$rate" "$result"
        [ "$result" = ok ] || found+=("$t")
    done
    echo "Corpus sizes: $(for t in "${targets[@]}"; do
        printf '%s %s files; ' "$t" "$(find "$build/corpus/$t" -type f | wc -l)"
    done)"
    if [ ${#found[@]} -gt 0 ]; then
        echo "Findings (see $build/findings/<target>/ and $build/logs/): ${found[*]}" >&2
        exit 1
    fi
    ;;
minimize)
    shift
    [ $# -gt 0 ] && targets=("$@")
    configure_and_build
    for t in "${targets[@]}"; do
        mkdir -p "$build/logs"
        out="$build/minimized/$t"
        rm -rf "$out"
        mkdir -p "$out" "$build/corpus/$t"
        "$build/bin/$t" "${fuzzer_options[@]}" -merge=1 "$out" "$root/fuzz/corpus/$t" \
            "$build/corpus/$t" >"$build/logs/$t.merge.log" 2>&1 || {
            tail -20 "$build/logs/$t.merge.log" >&2
            echo "$t: the merge failed" >&2
            exit 1
        }
        echo "$t: $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1) in $out"
    done
    ;;
*)
    echo "usage: $0 build | run [SECONDS] [JOBS] [TARGET...] | minimize [TARGET...]" >&2
    exit 2
    ;;
esac
