#!/bin/sh
# How long `tapes explore` takes as a whole process (loading and checking the data, then every route of every
# episode, twice: once for the states, once to time the routes), beside `tapes check` on the same data in the same
# run, from the shipped episodes to a chain of 1,000 stages. Prints a table: the shape, its stages, the states
# explore found, the median wall seconds and the peak resident memory of each, and the target where there is one.
#
#     bench/explore_time.sh [TAPES] [RUNS]      default build/ci/src/app/tapes, 3 runs of each
#
# The shipped episodes need their media (./tools/make_media.sh media). The other shapes are written by
# bench/make_explore_data.py into a temporary folder (episodes in data, clips giving their durations), nothing
# committed: `repeat` the data episode fixture's three stages over and over, `mix` button and text stages with
# hints, `chain` a linear chain of button stages, the author's tape of tests/data/author_tape_fixture, and `story` a
# story file added to the shipped data as a writer adds one, its clips of real lengths (5.7 to 8.6 s, as the media
# generator makes them: where failed clips of other lengths can play together the walk that times routes has the
# most to do), explored alone (`--scene lake`). Then `run --headless --at PROMPT` to the last prompt of the shipped
# Episode 1 and to the third of the story file: the route there explored, timed and played unseen, as `tapes play
# --at` and the page's `at=` do before their first frame. The soft-locked hints of tests/data/soft_lock_hints_fixture
# (five stages whose hints lock the player out, so that every control can be pressed while two clips play) do not
# pass: explore exits with 1 there, as it should.
# Exits with 1 when a target is missed or explore does not exit as it should on a shape.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
tapes="${1:-$here/build/ci/src/app/tapes}"
runs="${2:-3}"
cd "$here"
[ -x "$tapes" ] || { echo "no tapes command at $tapes (build it first)" >&2; exit 2; }
[ -d media ] || { echo "no media folder: run ./tools/make_media.sh media first" >&2; exit 2; }
work="$(mktemp -d "${TMPDIR:-/tmp}/explore-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT INT TERM

# Seconds and peak resident memory (KB) of one run of the arguments, and its exit code.
measure_once() {
    python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
print("%.3f %d %d" % (time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, code))
' "$@"
}

# RUNS runs of the arguments: the median seconds, the highest peak memory in MB, and the last exit code.
measure() {
    i=0
    : >"$work/runs"
    while [ "$i" -lt "$runs" ]; do
        measure_once "$@" >>"$work/runs"
        i=$((i + 1))
    done
    sort -n "$work/runs" | awk '{ s[NR] = $1; if ($2 > m) m = $2; c = $3 } END { printf "%s %.0f %d\n", s[int((NR + 1) / 2)], m / 1024, c }'
}

states() {
    "$tapes" explore --json "$@" 2>/dev/null | python3 -c '
import json, sys
print(sum(scene["states"] for scene in json.load(sys.stdin)["scenes"]))'
}

missed=0
printf '%-22s %6s %7s %10s %9s %8s %8s  %s\n' shape stages states "explore s" "peak MB" "check s" "peak MB" target
# Whether SECONDS is within TARGET ("-": none), as the table says it; notes a miss.
verdict_of() { # SECONDS TARGET
    if [ "$2" = "-" ]; then
        verdict=""
    elif awk -v s="$1" -v t="$2" 'BEGIN { exit !(s <= t) }'; then
        verdict="<= $2 s: met"
    else
        verdict="<= $2 s: MISSED"
        missed=1
    fi
}

row() { # NAME STAGES TARGET DATA MEDIA [SCENE [EXIT]]: EXIT is the exit code explore should give, 0 unless told
    name="$1" stages="$2" target="$3" data="$4" media="$5" scene="${6:-}" expected="${7:-0}"
    set -- --data "$data" --media "$media"
    read -r check_seconds check_peak check_code <<EOF
$(measure "$tapes" check "$@")
EOF
    [ -z "$scene" ] || set -- "$@" --scene "$scene"
    n="$(states "$@")"
    read -r seconds peak code <<EOF
$(measure "$tapes" explore "$@")
EOF
    verdict_of "$seconds" "$target"
    if [ "$code" != "$expected" ]; then
        verdict="explore exits with $code"
        missed=1
    fi
    [ "$check_code" = 0 ] || verdict="$verdict (check exits with $check_code)"
    printf '%-22s %6s %7s %10s %9s %8s %8s  %s\n' "$name" "$stages" "$n" "$seconds" "$peak" "$check_seconds" \
        "$check_peak" "$verdict"
}

row "shipped (3 episodes)" 7 0.1 data media
row "author's tape fixture" 3 0.3 tests/data/author_tape_fixture tests/data/media
row "soft-locked hints" 5 1 tests/data/soft_lock_hints_fixture tests/data/media "" 1
for shape in "repeat 3 -" "repeat 6 -" "repeat 12 -" "repeat 24 1" "repeat 48 -" "repeat 96 -" "mix 12 1" "mix 48 -" \
    "chain 25 -" "chain 50 -" "chain 100 -" "chain 200 -" "chain 400 -" "chain 1000 5"; do
    set -- $shape
    python3 bench/make_explore_data.py "$1" "$2" "$work/$1$2"
    row "$1" "$2" "$3" "$work/$1$2" "$work/$1$2/media"
done
for shape in "story 3 1" "story 12 -"; do
    set -- $shape
    python3 bench/make_explore_data.py "$1" "$2" "$work/$1$2"
    row "$1 (clips 5.7-8.6 s)" "$2" "$3" "$work/$1$2" "$work/$1$2/media" lake
done

# Starting at a prompt: the route there explored, timed and played without drawing, then a script of nothing.
echo
printf '%-36s %10s %9s  %s\n' "run --headless --at" "seconds" "peak MB" target
: >"$work/nothing.tapes"
at_row() { # NAME TARGET DATA MEDIA SCENE PROMPT
    read -r seconds peak code <<EOF
$(measure "$tapes" run --headless --data "$3" --media "$4" --scene "$5" --at "$6" --script "$work/nothing.tapes")
EOF
    verdict_of "$seconds" "$2"
    if [ "$code" != 0 ]; then
        verdict="run exits with $code"
        missed=1
    fi
    printf '%-36s %10s %9s  %s\n' "$1" "$seconds" "$peak" "$verdict"
}
at_row "episode1 Tape1Scene3Input" 1 data media episode1 Tape1Scene3Input
at_row "story 3 (clips 5.7-8.6 s) shore0" 1 "$work/story3" "$work/story3/media" lake shore0
exit "$missed"
