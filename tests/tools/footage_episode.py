#!/usr/bin/env python3
"""Episode 1 with real footage: its four clips of the right answers replaced by imported camera files (the 1080p60
phone-like clip first, with captions from a SubRip file; then a VP9 Matroska, a camcorder transport stream and an
MPEG-2 program stream), in a copy of the generated media folder. The episode then passes `tapes check --deep`, the
media, story and screen checks, plays by its right answers through `tapes run --headless`, and in the window
(`tapes play --script`, under a virtual display when there is none), where the footage is on screen with its
caption; with --page it also makes a copy of the browser page (build/web) that plays this media folder, for
tests/web/footage_test.mjs.

Usage: tests/tools/footage_episode.py TAPES WORK_DIR [--page PAGE_DIR | --no-window]
Needs the generated media (tools/make_media.sh media) and ffmpeg; WORK_DIR keeps the sources between runs.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from checks import Checks  # noqa: E402
import make_footage  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
checks = Checks("footage_episode")

CAPTIONS = """1
00:00:00,300 --> 00:00:01,500
<i>Who's</i> there?

2
00:00:01,500 --> 00:00:02,900
Only me, and the tape.
"""
# Episode 1's clips of its right answers, and the footage each becomes.
REPLACED = [("ep1/scene1.mp4", "motion_1080p60", True), ("ep1/scene2.mp4", "two_tracks", False),
            ("ep1/scene3.mp4", "surround", False), ("ep1/end.mp4", "program_stream", False)]

WINDOW_SCRIPT = """# Episode 1 in the window, its clips footage: the first one on screen with its caption, then its prompt over its
# held last frame, then by the right answers to the menu.
wait 1
click @openMenu
wait 0.5
click @LoadEpisode1
wait 0.3
close-ad
wait 1.2
expect playing Episode/Clips/Tape1Scene1
screenshot SHOTS/footage_playing.png
wait 3
expect shown Episode/Prompts/inputText
screenshot SHOTS/footage_prompt.png
type @ReadStringInput yes
wait 4
expect shown Episode/Prompts/buttons
click "Right door"
wait 4
expect shown Episode/Prompts/Tape1Scene3Input
type @ReadTape1Scene3Input apple
wait 4.5
expect scene 1
quit
"""


def run(args, env=None):
    result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            env=dict(os.environ, **(env or {})))
    return result.returncode, result.stdout + result.stderr


def read_png(path):
    size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                           "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout
    width, height = (int(v) for v in size.strip().split(",")[:2])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


def saturated(shot, rect):
    """How many pixels of `rect` (canvas pixels; the window is the canvas's size) are of a strong colour: the test
    pictures' colour bars, never the generated clips' dark grain."""
    width, height, raw = shot
    x, y, w, h = rect
    count = 0
    for py in range(y, min(height, y + h), 2):
        for px in range(x, min(width, x + w), 2):
            i = (py * width + px) * 3
            r, g, b = raw[i], raw[i + 1], raw[i + 2]
            count += max(r, g, b) - min(r, g, b) > 120
    return count


def bright(shot, rect):
    width, height, raw = shot
    x, y, w, h = rect
    return sum(1 for py in range(y, min(height, y + h)) for px in range(x, min(width, x + w))
               if min(raw[(py * width + px) * 3:(py * width + px) * 3 + 3]) >= 200)


def make_media(tapes, work):
    sources = make_footage.make(os.path.join(work, "sources"), [name for _, name, _ in REPLACED])
    media = os.path.join(work, "media")
    shutil.rmtree(media, ignore_errors=True)
    shutil.copytree(os.path.join(REPO, "media"), media,
                    ignore=shutil.ignore_patterns("fingerprints.json", "durations.json", ".*"))
    captions = os.path.join(work, "scene1.srt")
    with open(captions, "w", encoding="utf-8") as f:
        f.write(CAPTIONS)
    for clip, source, captioned in REPLACED:
        code, out = run([tapes, "import", sources[source], "--as", clip, "--media", media]
                        + (["--captions", captions] if captioned else []))
        if not checks.check(code == 0, f"tapes import {source} --as {clip}: exit {code}\n{out}"):
            return None
    return media


def check_headless(tapes, media):
    code, out = run([tapes, "check", "--deep", "--media", media])
    checks.check(code == 0, f"tapes check --deep over the footage: exit {code}\n{out}")
    code, out = run([tapes, "run", "--headless", "--media", media, "--script",
                     os.path.join(REPO, "tests", "scripts", "episode1_right.tapes")])
    checks.check(code == 0 and "subtitle: Who's there? Only me, and the tape." in out and out.rstrip().count("scene: 1 menu") == 2,
                 f"Episode 1 by its right answers through the footage, headless: exit {code}\n{out[-3000:]}")
    for name, args in (("check_media", ["sh", os.path.join(HERE, "check_media.sh"), tapes,
                                        os.path.join(REPO, "data"), media]),
                       ("check_clip_screens", [sys.executable, os.path.join(HERE, "check_clip_screens.py"), tapes,
                                               media, os.path.join(REPO, "data"),
                                               os.path.join(REPO, "tools", "story.json")]),
                       ("check_story", [sys.executable, os.path.join(HERE, "check_story.py"), "--tapes", tapes,
                                        "--media", media])):
        if name == "check_story":
            # Only its comparison with the data: the generator's own cases run in tools.story.
            args = args + ["--data", os.path.join(REPO, "data"), "--data-only"]
        code, out = run(args)
        checks.check(code == 0, f"{name} over the footage: exit {code}\n{out[-3000:]}")


def check_window(tapes, media, work):
    shots = os.path.join(work, "window")
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    script = os.path.join(shots, "footage.tapes")
    with open(script, "w", encoding="utf-8") as f:
        f.write(WINDOW_SCRIPT.replace("SHOTS", shots))
    command = [tapes, "play", "--media", media, "--script", script]
    env = {"SDL_AUDIODRIVER": os.environ.get("SDL_AUDIODRIVER", "dummy")}
    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            print("footage_episode: no display and no xvfb-run: the window is not checked")
            return
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24 -nolisten tcp"] + command
    code, out = run(command, env)
    if not checks.check(code == 0, f"Episode 1 through the footage in the window: exit {code}\n{out[-3000:]}"):
        return
    playing = read_png(os.path.join(shots, "footage_playing.png"))
    prompt = read_png(os.path.join(shots, "footage_prompt.png"))
    picture = [0, 150, 1280, 330]
    checks.check(saturated(playing, picture) > 5000,
                 f"the footage's picture is not on screen ({saturated(playing, picture)} pixels of strong colour)")
    checks.check(bright(playing, [90, 648, 1100, 64]) > 200, "the footage's caption is not in the captions' band")
    checks.check(saturated(prompt, picture) > 5000, "the prompt is not over the footage's held last frame")
    print(f"footage_episode: the window's screenshots are in {shots}")


def make_page(tapes_dir, page, media, work, replaced=None):
    """A copy of the browser page whose media are this folder's, made as tools/web.sh makes them (tools/web_media.py:
    each clip's renditions of its picture and sound, and renditions.json). `replaced`: the clips that are footage, whose
    pictures draw none of the generated lines (default: REPLACED's)."""
    replaced = [clip for clip, _, _ in REPLACED] if replaced is None else replaced
    out = os.path.join(work, "web")
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(page, out, ignore=lambda folder, names: ["media"] if folder == page else [])
    os.makedirs(os.path.join(out, "media"))
    manifest_tool = os.path.join(tapes_dir, "tapes_media_manifest")
    code, text = run([manifest_tool, media])
    if not checks.check(code == 0, f"tapes_media_manifest {media}: exit {code}\n{text}"):
        return None
    code, text = run([sys.executable, os.path.join(REPO, "tools", "web_media.py"), media, os.path.join(out, "media"),
                      "--cache", os.path.join(work, "web-media")])
    if not checks.check(code == 0, f"tools/web_media.py {media}: exit {code}\n{text}"):
        return None
    for name in ("durations.json", "captions.json"):
        shutil.copy(os.path.join(media, name), os.path.join(out, "media", name))
    # The replaced clips' pictures are the footage's own: none of the generated clips' lines beside them.
    lines_file = os.path.join(media, "lines.json")
    if os.path.exists(lines_file):
        with open(lines_file, encoding="utf-8") as f:
            lines = json.load(f)
        for clip in replaced:
            lines.get("clips", {}).pop(clip, None)
        with open(os.path.join(out, "media", "lines.json"), "w", encoding="utf-8") as f:
            json.dump(lines, f, indent=2)
    print(f"footage_episode: the page with the footage is {out}")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tapes")
    parser.add_argument("work")
    parser.add_argument("--page", help="build/web, to copy into WORK_DIR/web with the footage")
    parser.add_argument("--no-window", action="store_true", help="for a build without the desktop player")
    options = parser.parse_args()
    tapes, work = os.path.abspath(options.tapes), os.path.abspath(options.work)
    if not os.path.isfile(os.path.join(REPO, "media", "ep1", "scene1.mp4")):
        print("footage_episode: no generated media; make it with tools/make_media.sh media", file=sys.stderr)
        return 1
    os.makedirs(work, exist_ok=True)
    media = make_media(tapes, work)
    if media:
        check_headless(tapes, media)
        if options.page:
            make_page(os.path.dirname(tapes), options.page, media, work)
        elif not options.no_window:
            check_window(tapes, media, work)
    return checks.report("Episode 1 plays through its footage")


if __name__ == "__main__":
    sys.exit(main())
