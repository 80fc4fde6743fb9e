#!/bin/sh
# Runs the libFuzzer harnesses of fuzz/ (the fuzz preset: clang, address and undefined-behaviour sanitizers) on
# their corpora, one after the other, and fails on any finding.
#
#     tools/fuzz.sh 30                   every harness for 30 s (the test command's smoke run)
#     tools/fuzz.sh 900 data script      those two for 15 minutes each
#     tools/fuzz.sh 0 settings           one harness until stopped (Ctrl-C)
#
# Seeds come from fuzz/corpus/<harness>/ (committed; regenerate with fuzz/make_seeds.py); inputs found on the
# way go to build/fuzz/corpus/<harness>/, a finding to build/fuzz/findings/<harness>/ with the harness's log
# beside it. Replay one with: build/fuzz/fuzz/fuzz_<harness> FILE
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
[ $# -gt 0 ] && shift
harnesses="${*:-data script profile settings}"
build="$here/build/fuzz"
cd "$here"
if [ ! -x "$build/fuzz/fuzz_settings" ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
fi
status=0
for harness in $harnesses; do
    mkdir -p "$build/corpus/$harness" "$build/findings/$harness"
    log="$build/findings/$harness.log"
    set -- -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/findings/$harness/"
    [ "$seconds" -gt 0 ] && set -- "$@" -max_total_time="$seconds"
    started="$(date +%s)"
    if "$build/fuzz/fuzz_$harness" "$@" "$build/corpus/$harness" "fuzz/corpus/$harness" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "fuzz: $harness: clean, $runs runs in $(($(date +%s) - started)) s"
    else
        echo "fuzz: $harness: FINDING (log: $log)"
        grep -E "ERROR|SUMMARY|runtime error|refused|secret appears|Test unit written" "$log" | head -20
        status=1
    fi
done
exit $status
