#!/bin/sh
# Renders every clip of the game from tools/story.json into OUT_DIR (default: <repo>/media).
# Usage: tools/make_media.sh [--force] [--story FILE] [OUT_DIR] | tools/make_media.sh --validate
# The work is done by make_media.py (python3 standard library only); see tools/README.md.
if ! command -v python3 >/dev/null 2>&1; then
    echo "make_media: python3 not found; install it with: apt-get install python3" >&2
    exit 1
fi
case $0 in
    */*) here=${0%/*} ;;
    *) here=. ;;
esac
exec python3 "$here/make_media.py" "$@"
