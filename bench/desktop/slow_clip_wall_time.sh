#!/bin/sh
# How long `tapes play --script` takes, in wall time, to play 3 s of game time over a clip of one picture a second
# (tests/data/desktop_fixture): game time follows the frame clock, so it is 3 s and the start-up. (When the frame
# loop slept until each next picture and handed the game at most 0.1 s a frame, it took 15.7 s.)
# Usage: bench/desktop/slow_clip_wall_time.sh [TAPES]   (default build/release/src/app/tapes; starts Xvfb when
# there is no display)
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
tapes="${1:-$root/build/release/src/app/tapes}"
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
printf 'wait 3\nquit\n' > "$script"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
run() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$@"
    fi
}
# The start-up alone (a script that quits at once), then the 3 s: the difference is what the 3 s took.
printf 'quit\n' > "$script.start"
start=$(date +%s.%N)
run "$tapes" play --data "$root/tests/data/desktop_fixture" --script "$script.start" >/dev/null 2>&1
middle=$(date +%s.%N)
run "$tapes" play --data "$root/tests/data/desktop_fixture" --script "$script" >/dev/null 2>&1
end=$(date +%s.%N)
rm -f "$script.start"
awk -v a="$start" -v b="$middle" -v c="$end" 'BEGIN {
    startup = b - a; whole = c - b; played = whole - startup;
    printf "start-up %.2f s; 3 s of game time over a clip of one picture a second: %.2f s of wall time\n", startup, played;
    exit (played > 3.5) ? 1 : 0 }'
