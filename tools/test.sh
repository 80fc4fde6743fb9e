#!/bin/sh
# The whole test suite from a fresh clone: installs what is missing, builds with GCC and with Clang (warnings
# are errors), makes the story media, and runs every test of both builds.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh" ci
# The same tree built with Clang, in build/clang.
"$here/tools/setup.sh" clang
"$here/tools/make_media.sh" "$here/media"
cd "$here"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
ctest --preset ci -j "$jobs"
# The Clang build's suite.
ctest --preset clang -j "$jobs"
