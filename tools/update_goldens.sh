#!/bin/sh
# Rewrites the golden traces of the scripted runs (tests/scripts/golden/) from what the current build prints, the
# runs of every episode's shortest route included (NAME_route.trace: a new episode's trace is written here), and the
# picture of Episode 1's story in the README (docs/episode1.svg) from what `tapes graph` draws.
# Run it after a change that is meant to change a trace or a bound name, then review `git diff` and commit.
#   tools/update_goldens.sh [PRESET]      (default preset: ci)
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-ci}"
cd "$here"
[ -d "build/$preset" ] || cmake --preset "$preset"
cmake --build --preset "$preset" -j4
TAPES_UPDATE_GOLDENS=1 ctest --preset "$preset" -L golden -j4
git status --short tests/scripts/golden docs/episode1.svg
