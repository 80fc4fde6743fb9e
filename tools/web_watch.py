#!/usr/bin/env python3
"""Follows the writer's saves for a watched page (tools/web.sh --watch): looks at the data folder, the shipped
clips' story (tools/story.json) and the media folder's captions a few times a second, and once a change has settled
rewrites what the page reads, never the page's module:

- a story file, the build list or tools/story.json changed: the media generator (tools/make_media.sh) makes the
  clips whose words changed (only those), the durations manifest is written again when it made any
  (tapes_media_manifest), and each clip it made is made for the page as tools/web.sh makes them (its renditions and
  sounds: tools/web_media.py). Where the data reads as it is with the clips as they were (tapes check: an answer's label
  changed, which only the clip's picture shows besides the prompt), the page has it first, and the clips after;
- the data pack (tapes_page.data, tools/data_pack.py) and the media manifests are written again;
- watch.json moves on to a new generation: {"generation": N, "faults": [LINE, ...]}. The open page asks for it a few
  times a second and, on a new generation, starts a new game on the new files where it was (tapes.js, watchData);
  the page shows the faults instead when there are any (the generator could not make a clip), and so it does when
  the new data does not load.

Every file is written to a temporary file and renamed into place, so the page never reads half of one. The files
editors keep beside those they edit (a name that starts with "." or "#", or ends with "~") are not looked at.

Usage: web_watch.py --out DIR --tapes BIN --manifest-tool BIN [--data DIR] [--media DIR] [--story FILE]
                    [--media-cache DIR] [--every SECONDS] [--once]
  --media-cache   where tools/web_media.py keeps what it made (default build/web-media, as tools/web.sh)
  --once   rewrite what the page reads once, as after a save, and stop
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(TOOLS_DIR)
sys.path.insert(0, TOOLS_DIR)
import data_pack  # noqa: E402  (tools/data_pack.py)

MANIFESTS = ("durations.json", "captions.json", "lines.json")  # renditions.json: written by web_media.py
# What a change of these makes the media generator run: what the clips are made from.
MEDIA_SOURCES = re.compile(r"(\.tape|/build\.json|/story\.json)$")


def say(text, stream=sys.stdout):
    print(text, file=stream, flush=True)


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, part = tempfile.mkstemp(dir=folder, prefix=".watch-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.chmod(part, 0o644)
    os.replace(part, path)
    # A precompressed copy beside it would be served instead of it (http-server --brotli --gzip).
    for stale in (path + ".br", path + ".gz"):
        if os.path.exists(stale):
            os.remove(stale)


def stamps(folders, files):
    """Each watched file's time of change and size, by path."""
    found = {}
    for folder in folders:
        for root, dirs, names in os.walk(folder):
            dirs[:] = [d for d in dirs if not data_pack.editors_own(d)]
            for name in names:
                if data_pack.editors_own(name):
                    continue
                path = os.path.join(root, name)
                try:
                    st = os.stat(path)
                except OSError:
                    continue
                found[path] = (st.st_mtime_ns, st.st_size)
    for path in files:
        try:
            st = os.stat(path)
            found[path] = (st.st_mtime_ns, st.st_size)
        except OSError:
            pass
    return found


def page_media(media, out, cache):
    """The page's media of every clip as tools/web.sh makes it (tools/web_media.py: each clip's renditions and
    sounds, made again only for clips whose file changed, and renditions.json). Its fault lines, or none."""
    run = subprocess.run([sys.executable, os.path.join(TOOLS_DIR, "web_media.py"), media, os.path.join(out, "media"),
                          "--cache", cache], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        lines = [line for line in run.stderr.splitlines() if line.strip()][-12:]
        return [f"the page's media could not be made (tools/web_media.py, exit status {run.returncode}):", *lines]
    return []


class Watcher:
    def __init__(self, options):
        self.options = options
        self.generation = 0
        try:
            with open(os.path.join(options.out, "watch.json"), encoding="utf-8") as f:
                self.generation = int(json.load(f).get("generation", 0))
        except (OSError, ValueError):
            pass
        self.watched_files = [options.story, os.path.join(options.media, "captions.json")]
        self.seen = stamps([options.data], self.watched_files)
        self.made = 0  # clips made so far

    def make_media(self):
        """Runs the media generator; returns its fault lines (none when it made what it had to)."""
        o = self.options
        command = ["sh", os.path.join(TOOLS_DIR, "make_media.sh"), "--data", o.data, "--tapes", o.tapes,
                   "--story", o.story, o.media]
        run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        for line in run.stdout.splitlines():
            say(f"web_watch: {line}")
        if run.returncode != 0:
            lines = [line for line in run.stderr.splitlines() if line.strip()][-12:]
            return [f"the clips could not be made again (tools/make_media.sh, exit status {run.returncode}):",
                    *lines]
        made = [m.group(1) for m in re.finditer(r"^made (\S+\.mp4) \(", run.stdout, re.M)]
        self.made += len(made)
        if made:
            manifest = subprocess.run([o.manifest_tool, o.media], stdin=subprocess.DEVNULL, capture_output=True,
                                      text=True)
            if manifest.returncode != 0:
                lines = [line for line in manifest.stderr.splitlines() if line.strip()][-12:]
                return [f"the clips' durations could not be read (exit status {manifest.returncode}):", *lines]
            return page_media(o.media, o.out, o.media_cache)
        return []

    def publish(self, faults):
        o = self.options
        if not faults:
            try:
                document = data_pack.pack(o.data)
            except (OSError, ValueError) as e:
                faults = [str(e)]
        if not faults:
            for name in MANIFESTS:
                source = os.path.join(o.media, name)
                if os.path.exists(source):
                    with open(source, "rb") as f:
                        write_atomically(os.path.join(o.out, "media", name), f.read())
            write_atomically(os.path.join(o.out, "tapes_page.data"),
                             json.dumps(document, ensure_ascii=False, separators=(",", ":")).encode("utf-8"))
        self.generation += 1
        stamp = {"generation": self.generation, "faults": faults}
        write_atomically(os.path.join(o.out, "watch.json"), json.dumps(stamp, indent=2).encode("utf-8"))
        if faults:
            for line in faults:
                say(f"web_watch: {line}", sys.stderr)
        say(f"web_watch: generation {self.generation}" + (" (faults)" if faults else ""))

    def reads(self):
        """Whether the data reads and checks as it is, with the media as it is (tapes check)."""
        o = self.options
        run = subprocess.run([o.tapes, "check", "--data", o.data, "--media", o.media], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
        return run.returncode == 0

    def act(self, changed):
        if not any(MEDIA_SOURCES.search(path.replace(os.sep, "/")) for path in changed):
            self.publish([])
            return
        # What the data says besides the clips (a question, an answer's label) goes to the page at once where the
        # data reads with the clips as they are (a changed narration does not: its clip is made first); the clips
        # whose words changed follow.
        early = self.reads()
        if early:
            self.publish([])
        made_before = self.made
        faults = self.make_media()
        self.seen = stamps([self.options.data], self.watched_files)  # what it wrote itself
        if faults or not early or self.made != made_before:
            self.publish(faults)

    def run(self):
        unsettled = set()
        while True:
            time.sleep(self.options.every)
            now = stamps([self.options.data], self.watched_files)
            changed = {p for p in set(now) | set(self.seen) if now.get(p) != self.seen.get(p)}
            self.seen = now
            if changed:
                unsettled |= changed  # acted on once a look finds nothing more changing (a save written in pieces)
                continue
            if unsettled:
                self.act(sorted(unsettled))
                unsettled = set()


def main(argv):
    parser = argparse.ArgumentParser(prog="web_watch.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True, help="the page's folder (build/web-watch)")
    parser.add_argument("--tapes", required=True, help="the tapes program that reads the story files")
    parser.add_argument("--manifest-tool", required=True, help="tapes_media_manifest")
    parser.add_argument("--data", default=os.path.join(REPO_DIR, "data"))
    parser.add_argument("--media", default=os.path.join(REPO_DIR, "media"))
    parser.add_argument("--story", default=os.path.join(TOOLS_DIR, "story.json"))
    parser.add_argument("--media-cache", default=os.path.join(REPO_DIR, "build", "web-media"))
    parser.add_argument("--every", type=float, default=0.2, help="seconds between two looks")
    parser.add_argument("--once", action="store_true")
    options = parser.parse_args(argv)
    watcher = Watcher(options)
    if options.once:
        watcher.act([options.story])
        return 0
    say(f"web_watch: watching {options.data} and {options.story}: a save reloads the open page")
    try:
        watcher.run()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
