#!/bin/sh
# Plays Tapes from a fresh clone: installs what is missing, builds, makes the story media, then starts the
# game at scene 0 in the headless runner (type `help` for the commands).
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh" release >&2
"$here/tools/make_media.sh" "$here/media" >&2
exec "$here/build/release/src/app/tapes" run --headless --data "$here/data" --media "$here/media" "$@"
