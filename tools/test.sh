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
# Hostile input: each fuzz harness for 30 s and a one-minute soak of random play, under the address and
# undefined-behaviour sanitizers (the fuzz preset, clang with libFuzzer).
"$here/tools/setup.sh" fuzz
"$here/tools/fuzz.sh" 30
python3 "$here/tools/soak.py" --minutes 1 --long-steps 600
