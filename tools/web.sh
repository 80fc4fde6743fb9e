#!/bin/sh
# Builds the browser page into build/web (self-contained: copy the folder to any static host and it plays) and
# serves it on http://127.0.0.1:8000 with http-server from npm (byte ranges, .wasm as application/wasm, the
# precompressed .br/.gz files, revalidated caching).
# Usage: tools/web.sh [--lan] [--port N] [--build-only] [--watch] [--native PRESET]
#   --lan          listen on every interface, so that a phone on the same network can open the page
#   --build-only   build build/web and stop
#   --watch        build build/web-watch, serve it and follow the writer's saves (tools/web_watch.py): a save of the
#                  data or of tools/story.json is on the open page in a few seconds, at the prompt it was at, with
#                  no build (the data pack and the clips whose words changed are made again); faults show on it
#   --native P     the native tools from the build of CMake preset P (default release; tools/test.sh uses ci)
# Installs what is missing (tools/setup.sh --packages) and builds only what the page needs: the page's module (the
# web preset) and, natively (the release preset), tapes, which reads the story files for the media generator, and
# tapes_media_manifest, which reads the clips' durations into media/durations.json, which the page times clips by.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
address=127.0.0.1
port=8000
serve=1
watch=0
native_preset=release
while [ $# -gt 0 ]; do
    case "$1" in
        --lan) address=0.0.0.0 ;;
        --port) shift; port="${1:?--port needs a number}" ;;
        --build-only) serve=0 ;;
        --watch) watch=1 ;;
        --native) shift; native_preset="${1:?--native needs a preset}" ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "web.sh: unknown argument \"$1\" (see tools/web.sh --help)" >&2; exit 2 ;;
    esac
    shift
done
case "$port" in
    ''|*[!0-9]*) echo "web.sh: --port needs a number, got \"$port\"" >&2; exit 2 ;;
esac
case "$native_preset" in
    release|debug|ci|clang|asan) ;;
    *) echo "web.sh: --native takes release, debug, ci, clang or asan, got \"$native_preset\"" >&2; exit 2 ;;
esac

jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
cd "$here"

# Native: what tools/setup.sh installs (Emscripten and Chromium among it), then the two tools of the media.
"$here/tools/setup.sh" --packages
cmake --preset "$native_preset" >/dev/null
cmake --build --preset "$native_preset" -j "$jobs" --target tapes tapes_media_manifest
native="$here/build/$native_preset/src/app"
"$here/tools/make_media.sh" --tapes "$native/tapes" "$here/media"
"$native/tapes_media_manifest" "$here/media"

# WebAssembly: the page's module.
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs" --target tapes_page

# The page, put together.
out="$here/build/web"
[ "$watch" -eq 1 ] && out="$here/build/web-watch"
rm -rf "$out.part"
mkdir -p "$out.part/media"
cp src/platform/web/page/index.html src/platform/web/page/start.js src/platform/web/page/tapes.js \
   src/platform/web/page/layout.js src/platform/web/page/clips.js src/platform/web/page/tapes.css \
   src/platform/web/page/sw.js src/platform/web/page/manifest.webmanifest src/platform/web/page/icon.svg "$out.part/"
# The manifest's PNG icons (what installing the page on a phone asks for), drawn from the SVG.
for size in 192 512; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -width "$size" -height "$size" \
        -i src/platform/web/page/icon.svg -frames:v 1 "$out.part/icon-$size.png"
done
cp build/wasm/src/app/tapes_page.js build/wasm/src/app/tapes_page.wasm "$out.part/"
# The data folder, as the page's data pack (beside the module, not in it).
python3 "$here/tools/data_pack.py" "$here/data" "$out.part/tapes_page.data"
cp media/durations.json media/captions.json media/lines.json "$out.part/media/"
# Every clip of the manifest as its picture in a ladder of renditions (X.mp4, video only, at the clip's own size;
# X.360.mp4 ... below it) and its sound (X.m4a, and X.64.m4a where it is heavy), and the ladders in
# media/renditions.json (tools/web_media.py): the page picks a rendition per clip for the link it is on, and plays
# the sound through Web Audio, since a <video> with sound starts only once its audio output runs.
python3 tools/web_media.py media "$out.part/media" --cache "$here/build/web-media"
# The service worker's cache is named after the build: a new build replaces the cached page and media. The page
# knows its build too (tapes.js), so that a newer build's worker taking it over offers a reload. The name is the
# hash of every file as it is before these two lines are written.
build_id="$(cd "$out.part" && find . -type f ! -name sw.js | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)"
for stamped in sw.js tapes.js; do
    sed -i "s/^const BUILD = 'dev';/const BUILD = '$build_id';/" "$out.part/$stamped"
    grep -q "^const BUILD = '$build_id';" "$out.part/$stamped" || { echo "web.sh: $stamped has no BUILD line" >&2; exit 1; }
done
if [ "$watch" -eq 1 ]; then
    # A watched page asks for watch.json, and starts again on the new files when it moves on (tools/web_watch.py).
    sed -i "s/^const WATCH = false;/const WATCH = true;/" "$out.part/tapes.js"
    grep -q "^const WATCH = true;" "$out.part/tapes.js" || { echo "web.sh: tapes.js has no WATCH line" >&2; exit 1; }
    echo '{"generation": 0, "faults": []}' > "$out.part/watch.json"
fi
# Text files and the wasm also as .br and .gz beside each (http-server --brotli --gzip, or any static host that
# serves precompressed files, sends them to browsers that accept them); the clips are compressed already.
node -e '
const fs = require("fs"), path = require("path"), zlib = require("zlib");
const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]);
// The files of a watched page change under it: none are compressed there (a stale .br would be served instead).
const watched = process.argv[2] === "1";
for (const file of walk(process.argv[1]).filter((f) => !watched && /\.(html|js|css|json|wasm|data|webmanifest|svg)$/.test(f))) {
    const body = fs.readFileSync(file);
    const br = zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                                                        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } });
    const gz = zlib.gzipSync(body, { level: 9 });
    if (br.length < body.length) fs.writeFileSync(file + ".br", br);
    if (gz.length < body.length) fs.writeFileSync(file + ".gz", gz);
}' "$out.part" "$watch"
rm -rf "$out"
mv "$out.part" "$out"
echo "web.sh: the page is in $out"
[ "$serve" -eq 1 ] || exit 0

# The static server, from npm (tests/web/package-lock.json pins it).
if [ ! -x tests/web/node_modules/.bin/http-server ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "web.sh: serving $out on http://$address:$port/ (Ctrl-C stops)"
if [ "$address" = 0.0.0.0 ]; then
    for ip in $(hostname -I 2>/dev/null || true); do
        case "$ip" in *:*) ;; *) echo "web.sh: on this network: http://$ip:$port/" ;; esac
    done
fi
# --brotli/--gzip: the .br/.gz files above; -c0: "Cache-Control: max-age=0" with ETags, so every load asks
# whether a file changed (a 304 moves no body) and the back/forward cache may keep the page.
if [ "$watch" -eq 0 ]; then
    exec tests/web/node_modules/.bin/http-server "$out" -a "$address" -p "$port" -c0 --brotli --gzip --silent
fi
tests/web/node_modules/.bin/http-server "$out" -a "$address" -p "$port" -c0 --silent &
server=$!
trap 'kill "$server" 2>/dev/null' EXIT INT TERM
python3 "$here/tools/web_watch.py" --out "$out" --tapes "$native/tapes" --manifest-tool "$native/tapes_media_manifest" \
    --data "$here/data" --media "$here/media" --story "$here/tools/story.json"
