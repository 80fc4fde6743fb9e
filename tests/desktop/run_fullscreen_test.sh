#!/bin/sh
# F11 in the desktop player without a window manager: plays tests/desktop/fullscreen.tapes on a virtual display
# of its own (1600x900, so that full screen differs from the window), clicks with the display's pointer where
# the buttons must be, records where the window lies on the display, and checks the screenshots.
# Usage: run_fullscreen_test.sh TAPES DATA_DIR SCRIPT SHOTS_DIR CHECKER
# Without xvfb-run, xdotool or xwininfo it skips (exit 77).
set -eu
tapes="$1"; data="$2"; script="$3"; shots="$4"; checker="$5"
for tool in xvfb-run xdotool xwininfo; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool not found (tools/setup.sh installs it): skipped"
        exit 77
    fi
done
if [ "${TAPES_FULLSCREEN_INSIDE:-}" != 1 ]; then
    mkdir -p "$shots"
    rm -f "$shots"/*.png "$shots"/*.geometry
    sed "s#SHOTS#$shots#g" "$script" > "$shots/script.tapes"
    export TAPES_FULLSCREEN_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" sh "$0" "$@"
fi

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$tapes" play --data "$data" --scene demo --script "$shots/script.tapes" > "$shots/play.log" 2>&1 &
player=$!

# Waits for a screenshot of the script, then writes the window's place on the display beside it and clicks
# at the display's point X Y.
at_shot() {
    tries=0
    while [ ! -s "$shots/$1.png" ]; do
        if ! kill -0 "$player" 2>/dev/null || [ "$tries" -ge 600 ]; then
            echo "run_fullscreen_test: no $1.png from the player"
            cat "$shots/play.log"
            kill "$player" 2>/dev/null || true
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    sleep 0.2
    xwininfo -name Tapes | sed -n 's/^ *\(Absolute upper-left [XY]\|Width\|Height\): *\(-\{0,1\}[0-9]*\)$/\1 \2/p' \
        > "$shots/$1.geometry"
    xdotool mousemove "$2" "$3" click 1
}

# The demo's first button [440, 260, 400, 80] at full screen (scale 1.25 from the display's corner), the
# second [440, 380, 400, 80] in the window put back in the display's middle (its corner at 160, 90).
at_shot fullscreen 800 375
at_shot back 800 510
status=0
wait "$player" || status=$?
cat "$shots/play.log"
if [ "$status" -ne 0 ]; then
    echo "run_fullscreen_test: the script failed (exit $status)"
    exit 1
fi
python3 "$checker" "$shots"
