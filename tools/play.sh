#!/bin/sh
# Plays Tapes from a fresh clone: installs what is missing, builds, makes the story media, then starts the
# game at scene 0: in a window when there is a display, else in the headless runner (type `help` for the
# commands).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh" release >&2
"$here/tools/make_media.sh" "$here/media" >&2
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$here/build/release/src/app/tapes" play --data "$here/data" --media "$here/media" "$@"
fi
exec "$here/build/release/src/app/tapes" run --headless --data "$here/data" --media "$here/media" "$@"
