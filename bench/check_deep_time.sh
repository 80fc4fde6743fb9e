#!/bin/sh
# How long `tapes check --deep` takes on the shipped media: on every processor this machine lets it use, and
# pinned to two (the smallest machine the test command is meant for). Prints the wall time of each run and the
# median of each set, next to the plain check's time for scale.
#
#     bench/check_deep_time.sh [TAPES] [RUNS]      default build/ci/src/app/tapes, 5 runs
#
# The media must be made first (./tools/make_media.sh media). Pinning needs taskset (util-linux).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
tapes="${1:-$here/build/ci/src/app/tapes}"
runs="${2:-5}"
cd "$here"
[ -x "$tapes" ] || { echo "no tapes command at $tapes (build it first)" >&2; exit 2; }
"$tapes" check --deep >/dev/null

# Wall seconds of one run of the arguments.
seconds() {
    start="$(date +%s.%N)"
    "$@" >/dev/null
    end="$(date +%s.%N)"
    echo "$start $end" | awk '{ printf "%.2f\n", $2 - $1 }'
}

# RUNS runs of the arguments: each time, then the median.
measure() {
    label="$1"
    shift
    times=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        times="$times $(seconds "$@")"
        i=$((i + 1))
    done
    median="$(echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
    echo "$label: median $median s (runs:$times)"
}

echo "$("$tapes" check --deep)"
measure "check --deep, $(nproc) processors" "$tapes" check --deep
if command -v taskset >/dev/null 2>&1; then
    measure "check --deep, processors 0 and 1" taskset -c 0,1 "$tapes" check --deep
fi
measure "check (lengths only)" "$tapes" check
