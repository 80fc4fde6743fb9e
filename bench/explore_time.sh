#!/bin/sh
# How long `tapes explore` takes on the three shipped episodes together, as a whole process (loading and checking
# the data, probing the clips, then every route of every episode, twice: once for the states, once to time the
# routes). The budget is one second; the script exits with 1 when the median run is over it.
#
#     bench/explore_time.sh [TAPES] [RUNS]      default build/ci/src/app/tapes, 5 runs
#
# The media must be made first (./tools/make_media.sh media). For scale it also times `tapes check`, which does
# the loading alone.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
tapes="${1:-$here/build/ci/src/app/tapes}"
runs="${2:-5}"
budget=1.0
cd "$here"
[ -x "$tapes" ] || { echo "no tapes command at $tapes (build it first)" >&2; exit 2; }
"$tapes" explore >/dev/null || { echo "tapes explore does not pass on the shipped data" >&2; exit 2; }

# Wall seconds of one run of the arguments.
seconds() {
    start="$(date +%s.%N)"
    "$@" >/dev/null
    end="$(date +%s.%N)"
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

# RUNS runs of the arguments: each time, then the median (left in $median).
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

"$tapes" explore | grep -E '^scene |^explore:'
measure "check (loading alone)" "$tapes" check
measure "explore, all three episodes" "$tapes" explore
if awk -v m="$median" -v b="$budget" 'BEGIN { exit !(m <= b) }'; then
    echo "within the budget of $budget s"
else
    echo "over the budget of $budget s"
    exit 1
fi
