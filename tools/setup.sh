#!/bin/sh
# Installs what a fresh Debian 12 machine lacks for building, testing and playing Tapes, then configures
# and builds the given CMake preset. Usage: tools/setup.sh [PRESET | --packages]   (default: release; --packages:
# install what is missing and build nothing)
set -eu
preset="${1:-release}"
here="$(cd "$(dirname "$0")/.." && pwd)"

packages="g++ cmake ninja-build pkg-config git python3 \
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libutf8proc-dev \
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libsdl2-dev libsdl2-ttf-dev \
  ffmpeg espeak-ng fonts-dejavu-core"
# The desktop player's screenshots, and a virtual display for its scripted tests.
packages="$packages libpng-dev xvfb xauth"
# The full-screen test of the desktop player: real clicks on the virtual display, the window's place on it.
packages="$packages xdotool x11-utils"
# The clang preset: the same build with Clang (tools/test.sh builds and tests both).
packages="$packages clang"
# The fuzz preset: libFuzzer and the sanitizer runtimes of clang.
packages="$packages libclang-rt-14-dev"
# The WebAssembly build (Emscripten; dpkg-dev unpacks utf8proc's Debian sources for it) and the browser page's
# tests (Debian's Chromium, node and npm; a node that is already there, from elsewhere, is kept).
packages="$packages emscripten dpkg-dev chromium"
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
# Graphviz: `tapes graph --svg` draws the story with its dot, and the test of the README's picture compares with it.
packages="$packages graphviz"
# tools/format.sh --check, which the test command runs.
packages="$packages clang-format"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "setup: installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=""
    elif command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "setup: these packages are missing and there is no sudo to install them:$missing" >&2
        exit 1
    fi
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

[ "$preset" = "--packages" ] && exit 0
cd "$here"
cmake --preset "$preset" >/dev/null
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
cmake --build --preset "$preset" -j "$jobs"
