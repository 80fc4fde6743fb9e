#!/bin/sh
# The whole test suite from a fresh clone: installs what is missing, builds with GCC and with Clang (warnings
# are errors), makes the story media, checks the formatting, runs every test of both builds, smoke-runs the
# fuzzers and a soak, then builds and tests the WebAssembly core and the browser page.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh" ci
# The same tree built with Clang, in build/clang.
"$here/tools/setup.sh" clang
"$here/tools/make_media.sh" "$here/media"
cd "$here"
# Every C++ file as .clang-format lays it out.
"$here/tools/format.sh" --check
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
ctest --preset ci -j "$jobs"
# The Clang build's suite.
ctest --preset clang -j "$jobs"
# Hostile input: each fuzz harness for 30 s and a one-minute soak of random play, under the address and
# undefined-behaviour sanitizers (the fuzz preset, clang with libFuzzer).
"$here/tools/setup.sh" fuzz
"$here/tools/fuzz.sh" 30
python3 "$here/tools/soak.py" --minutes 1
# The WebAssembly build (Emscripten): the test suites and every scripted run under node, each trace compared with
# the native goldens (clip durations from media/durations.json, written by the native run above).
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web -j "$jobs"
# The browser page in Debian's Chromium at a phone and a desktop viewport; screenshots in build/web-test.
"$here/tools/web.sh" --build-only --native ci
(cd "$here/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
node "$here/tests/web/play_test.mjs" "$here/build/web" "$here/build/web-test"
# Its layout at an upright and a sideways phone and a desktop screen (every screen's controls, text, axe-core), its
# dialogs and ad screens, the keyboard alone, start-up failures, the Content-Security-Policy; shots in build/layout-test.
node "$here/tests/web/layout_test.mjs" "$here/build/web" "$here/build/layout-test"
# The clips' faults (one sound at a time, a stalled or failed clip), then a phone's network (a shaped link, CPU x4),
# the service worker's offline copy and a new build reaching an open page.
node "$here/tests/web/clips_test.mjs" "$here/build/web"
# The shaped link is tried with Episode 1 on filmed footage: 720p camera files of about 2.5 Mbit/s, imported, with
# their renditions (tests/tools/footage_web.py makes the page copy).
python3 "$here/tests/tools/footage_web.py" "$here/build/ci/src/app/tapes" "$here/build/footage-web" --page "$here/build/web"
node "$here/tests/web/network_test.mjs" "$here/build/web" "$here/build/footage-web/web"
# A phone's habits: the sound after a lock, the back gesture, answers sent as typed.
node "$here/tests/web/habits_test.mjs" "$here/build/web"
# A watched page (tools/web.sh --watch, tools/web_watch.py): a save on the open page at its prompt, a save's fault.
node "$here/tests/web/watch_test.mjs" "$here/build/web" "$here/build/ci/src/app/tapes" \
    "$here/build/ci/src/app/tapes_media_manifest"
# Episode 1 with imported camera files for its clips, in a copy of the page (tests/tools/footage_episode.py makes it).
python3 "$here/tests/tools/footage_episode.py" "$here/build/ci/src/app/tapes" "$here/build/footage-page" \
    --page "$here/build/web"
node "$here/tests/web/footage_test.mjs" "$here/build/footage-page/web"
