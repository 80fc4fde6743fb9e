#!/bin/sh
# Plays a script in the desktop player's window and checks the screenshots it takes.
# Usage: run_desktop_script.sh TAPES DATA_DIR SCRIPT SHOTS_DIR CHECKER [PLAY_ARGUMENT...]
# Without a display it starts a virtual one (Xvfb); without either it skips (exit 77).
set -eu
tapes="$1"; data="$2"; script="$3"; shots="$4"; checker="$5"
shift 5 # what is left goes to tapes play
mkdir -p "$shots"
rm -f "$shots"/*.png
sed "s#SHOTS#$shots#g" "$script" > "$shots/script.tapes"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -n "${DISPLAY:-}" ]; then
    "$tapes" play --data "$data" "$@" --script "$shots/script.tapes"
elif command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" "$tapes" play --data "$data" "$@" --script "$shots/script.tapes"
else
    echo "no display and no xvfb-run: skipped"
    exit 77
fi
python3 "$checker" "$shots"
