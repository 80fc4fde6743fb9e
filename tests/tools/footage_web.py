#!/usr/bin/env python3
"""The browser page with Episode 1 on filmed footage, for the phone's network (tests/web/network_test.mjs): each of
Episode 1's six clips replaced by a 720p camera file of about 2.5 Mbit/s (made here with ffmpeg: a moving test
picture with some grain, and a tone; nothing is downloaded), brought in by `tapes import` into a copy of the
generated media folder, and a copy of the page (PAGE_DIR) whose media are that folder's, with each clip's ladder of
renditions as tools/web.sh makes them (tools/web_media.py).

Usage: tests/tools/footage_web.py TAPES WORK_DIR --page PAGE_DIR
Writes WORK_DIR/sources, WORK_DIR/media and WORK_DIR/web; keeps what it made between runs (a second run with
nothing changed takes a few seconds). Needs the generated media (tools/make_media.sh media) and ffmpeg.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import footage_episode  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
SECONDS = 6
# Episode 1's clips, each a footage of its own (a tone and a tint of its own).
CLIPS = ["ep1/scene1.mp4", "ep1/scene2.mp4", "ep1/scene2_failed.mp4", "ep1/scene3.mp4", "ep1/scene3_failed.mp4",
         "ep1/end.mp4"]
# The grain that brings the picture, imported at 720p, to about 2.5 Mbit/s (a camera's, not the generator's).
GRAIN = 3
VERSION = "1"  # of the sources: a change remakes them


def run(args):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def make_source(path, index):
    code, out = run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                     "-f", "lavfi", "-i", f"testsrc2=size=640x360:rate=25:duration={SECONDS}",
                     "-f", "lavfi", "-i", f"sine=frequency={220 + 40 * index}:sample_rate=48000:duration={SECONDS}",
                     "-vf", f"scale=1280:720:flags=bicubic,hue=h={50 * index},noise=alls={GRAIN}:allf=t",
                     "-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-c:a", "aac", "-ac", "2",
                     path + ".part.mp4"])
    if code != 0:
        raise RuntimeError(f"ffmpeg making {path}: {out}")
    os.replace(path + ".part.mp4", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tapes")
    parser.add_argument("work")
    parser.add_argument("--page", required=True, help="build/web, copied into WORK_DIR/web with the footage")
    options = parser.parse_args()
    tapes, work = os.path.abspath(options.tapes), os.path.abspath(options.work)
    if not os.path.isfile(os.path.join(REPO, "media", "ep1", "scene1.mp4")):
        print("footage_web: no generated media; make it with tools/make_media.sh media", file=sys.stderr)
        return 1
    sources = os.path.join(work, "sources")
    os.makedirs(sources, exist_ok=True)
    made = os.path.join(sources, "version")
    fresh = not os.path.isfile(made) or open(made, encoding="utf-8").read() != VERSION
    paths = [os.path.join(sources, f"camera{i}.mp4") for i in range(len(CLIPS))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        list(pool.map(lambda i: make_source(paths[i], i) if fresh or not os.path.isfile(paths[i]) else None,
                      range(len(CLIPS))))
    with open(made, "w", encoding="utf-8") as f:
        f.write(VERSION)

    # A copy of the generated media with Episode 1's clips imported (again only when a source is newer).
    media = os.path.join(work, "media")
    record = os.path.join(media, "footage.json")
    current = os.path.isfile(record) and all(
        os.path.isfile(os.path.join(media, clip)) and
        os.path.getmtime(os.path.join(media, clip)) >= os.path.getmtime(src) for clip, src in zip(CLIPS, paths))
    if not current:
        shutil.rmtree(media, ignore_errors=True)
        shutil.copytree(os.path.join(REPO, "media"), media,
                        ignore=shutil.ignore_patterns("fingerprints.json", "durations.json", ".*"))
        for clip, src in zip(CLIPS, paths):
            code, out = run([tapes, "import", src, "--as", clip, "--media", media])
            if code != 0:
                print(f"footage_web: tapes import {src} --as {clip}: exit {code}\n{out}", file=sys.stderr)
                return 1
    page = footage_episode.make_page(os.path.dirname(tapes), os.path.abspath(options.page), media, work, CLIPS)
    if not page:
        footage_episode.checks.report("the footage page")
        return 1
    with open(os.path.join(page, "media", "renditions.json"), encoding="utf-8") as f:
        ladders = json.load(f)["clips"]
    for clip in CLIPS:
        ladder = ", ".join(f"{r['height']}p {r['bitrate'] / 1e6:.2f} (peak {r['peak'] / 1e6:.2f})" for r in ladders[clip])
        print(f"footage_web: {clip}: {ladder} Mbit/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
