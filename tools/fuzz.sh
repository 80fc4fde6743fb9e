#!/bin/sh
# Runs the libFuzzer harnesses of fuzz/ (the fuzz preset: clang, address and undefined-behaviour sanitizers) on
# their seeds and fails on any finding.
#
#     tools/fuzz.sh 30                       every harness for 30 s, one after the other (the test command's run)
#     tools/fuzz.sh 900 data script          those two for 15 minutes each
#     tools/fuzz.sh --jobs 3 900             every harness for 15 minutes, three at a time
#     tools/fuzz.sh 0 settings               one harness until stopped (Ctrl-C)
#
# Harnesses: data (a data folder with its clips, as `run --headless`, `check --deep` and the page read it), script
# (commands on the shipped game), profile (sandbox ad profiles), settings (services.json and the environment),
# generated (wide, long and deep data made from a few bytes), story (a story file, read and built as a scene), author
# (a small episode or story file made from a few bytes, through `check`, `explore`, its JSON and DOT, and the
# route). The build is
# brought up to date first; it makes the seeds from the tree as it is (fuzz/make_seeds.py, into
# build/fuzz/seeds/<harness>/). Inputs found on the way go to
# build/fuzz/corpus/<harness>/, a finding to build/fuzz/findings/<harness>/ with the harness's log beside it
# (build/fuzz/findings/<harness>.log). Replay one with: build/fuzz/fuzz/fuzz_<harness> FILE (with TAPES_FUZZ_SHOW=1
# in the environment it also prints what the run printed and how it ended).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs=1
if [ "${1:-}" = "--jobs" ]; then
    jobs="$2"
    shift 2
fi
seconds="${1:-30}"
[ $# -gt 0 ] && shift
harnesses="${*:-data script profile settings generated story author}"
build="$here/build/fuzz"
cd "$here"
[ -f "$build/build.ninja" ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# One harness: its run, then one line for it (and the finding's lines from its log).
run() {
    harness="$1"
    mkdir -p "$build/corpus/$harness" "$build/findings/$harness"
    log="$build/findings/$harness.log"
    set -- -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/findings/$harness/"
    [ "$seconds" -gt 0 ] && set -- "$@" -max_total_time="$seconds"
    started="$(date +%s)"
    if "$build/fuzz/fuzz_$harness" "$@" "$build/corpus/$harness" "$build/seeds/$harness" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        # The last status line: "#N ... cov: EDGES ft: FEATURES corp: INPUTS/SIZE ...".
        coverage="$(grep -E '^#[0-9]+' "$log" | tail -1 |
            sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 edges, \2 features, \3 inputs/p')"
        echo "fuzz: $harness: clean, $runs runs in $(($(date +%s) - started)) s (${coverage:-no coverage line})"
    else
        echo "fuzz: $harness: FINDING (log: $log)"
        grep -E -e "ERROR|SUMMARY|runtime error|refused without|secret appears|not printable|not the page's" \
            -e "page's game time|page shows|Test unit written" "$log" | head -20
        return 1
    fi
}

status=0
running=0
pids=""
for harness in $harnesses; do
    if [ "$jobs" -le 1 ]; then
        run "$harness" || status=1
        continue
    fi
    run "$harness" &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for pid in $pids; do wait "$pid" || status=1; done
        pids=""
        running=0
    fi
done
for pid in $pids; do wait "$pid" || status=1; done
exit $status
