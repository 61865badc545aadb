#!/usr/bin/env bash
# Builds and runs the fuzz targets (fuzz/), with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their
# own (build-fuzz/, or $ORCAVIX_FUZZ_BUILD_DIR).
#
#   fuzz.sh build                 configure and build them, then run each once
#                                 over its seed corpus (what the tests do)
#   fuzz.sh run [SECONDS] [JOBS] [TARGET...]
#                                 fuzz each target (all by default) for SECONDS
#                                 (300) with JOBS processes (1); new inputs go
#                                 to build-fuzz/corpus/<target>, findings to
#                                 build-fuzz/findings/<target>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORCAVIX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(fuzz_proposal_load fuzz_mapping fuzz_edit_mask fuzz_numbers fuzz_price_sheet)

configure_and_build() {
    # The tests are not built here: only the fuzz targets and the core they use.
    cmake -S "$root" -B "$build" -DORCAVIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
        -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target orcavix-fuzzers -j"$(nproc)"
}

# Leaks are findings too; a slow input is one after 10 seconds.
fuzzer_options=(-dict="$root/fuzz/xml.dict" -timeout=10 -rss_limit_mb=2048)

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
    jobs="${3:-1}"
    shift $(($# < 3 ? $# : 3))
    [ $# -gt 0 ] && targets=("$@")
    configure_and_build
    found=()
    for t in "${targets[@]}"; do
        # New inputs go to a corpus of the build, never into the seeds.
        mkdir -p "$build/corpus/$t" "$build/findings/$t"
        echo "== $t: ${seconds}s, $jobs job(s)"
        # A finding ends one job, not the run: the next target still runs.
        (cd "$build/findings/$t" &&
            "$build/bin/$t" "${fuzzer_options[@]}" -max_total_time="$seconds" \
                -jobs="$jobs" -workers="$jobs" -artifact_prefix="$build/findings/$t/" \
                "$build/corpus/$t" "$root/fuzz/corpus/$t") || found+=("$t")
    done
    if [ ${#found[@]} -gt 0 ]; then
        echo "Findings (see $build/findings/<target>/): ${found[*]}" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 build | run [SECONDS] [JOBS] [TARGET...]" >&2
    exit 2
    ;;
esac
