#!/usr/bin/env python3
"""Checks the generated clips against the episode scenes that show them:

- nothing burned into a clip lies where the players draw over it: the last frame of every clip (the frame that
  stays under the answer prompt, with every line and the VCR overlay on it) has no text under the scene's HUD,
  hints and prompts, nor in the captions' band at the bottom, and has its text where it belongs;
- the caption cues (media/captions.json) of every narrated clip are its narration sentence by sentence, in
  order, from its first spoken moment to the clip's end.

A clip of footage (recorded in MEDIA_DIR/footage.json by tapes import) is a camera's picture, not drawn text: its
frame is not looked at, and its cues must be those of its record.

The scenes and the clips each plays are the data's, as `tapes list --json` reports them.

Usage: check_clip_screens.py TAPES MEDIA_DIR DATA_DIR STORY
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402
from footage import read_footage  # noqa: E402

CANVAS_W, CANVAS_H = 1280, 720
CAPTION_BAND = [90, 648, 1100, 64]  # where the players put a caption (scene_renderer.cpp, tapes.js)
TEXT_LEVEL = 150                    # every look's text and cue are brighter; its grain is not, in pairs

SENTENCE = re.compile(r"[^.?!]*[.?!]+|[^.?!]+$")  # as tools/make_media.py splits a narration

BRIGHT = bytes(1 if level >= TEXT_LEVEL else 0 for level in range(256))

checks = Checks("check_clip_screens")
check = checks.check


def last_frame(path):
    """The clip's last picture scaled to the canvas (the players show it so), grey levels row by row."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-sseof", "-0.2", "-i", path, "-frames:v", "1", "-vf",
                          f"scale={CANVAS_W}:{CANVAS_H}", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         capture_output=True, check=True).stdout
    if len(raw) != CANVAS_W * CANVAS_H:
        raise ValueError(f"{path}: no last frame")
    return raw


def text_pixels(raw, rect):
    """Pairs of neighbouring pixels of `rect` bright enough to be text (the grain makes single bright pixels, the
    strokes of a letter are wider). Rows that are bright across the picture (the rolling tracking band) are left
    out (the median pixel is bright): that is noise, not text."""
    x, y, w, h = (int(v) for v in rect)
    count = 0
    for py in range(max(0, y), min(CANVAS_H, y + h)):
        row = raw[py * CANVAS_W:(py + 1) * CANVAS_W]
        if sorted(row)[CANVAS_W // 2] > 50:
            continue
        count += row[max(0, x):min(CANVAS_W, x + w)].translate(BRIGHT).count(b"\x01\x01")
    return count


def walk(obj, prefix, visit):
    path = f"{prefix}/{obj['name']}" if prefix else obj["name"]
    visit(path, obj)
    for child in obj.get("children", []):
        walk(child, path, visit)


def main():
    tapes, media, data, story_path = sys.argv[1:5]
    with open(story_path, encoding="utf-8") as f:
        story = json.load(f)
    narration = {c["media"]: c["narration"] for e in story["episodes"] for c in e["clips"]}
    narration.update({c["media"]: c["narration"] for c in story.get("menu", {}).get("clips", [])})
    told = json.loads(subprocess.run([tapes, "story", "--json", "--data", data], stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, check=True).stdout)
    narration.update({c["media"]: c["narration"] for t in told["stories"] for c in t["clips"]})
    with open(os.path.join(media, "captions.json"), encoding="utf-8") as f:
        cues = json.load(f)["clips"]
    footage = read_footage(media)
    listing = json.loads(subprocess.run([tapes, "list", "--json", "--data", data], stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, check=True).stdout)

    for listed in listing["scenes"]:
        name, clips = listed["file"], listed["clips"]
        # The scene as the program reads it (a story file's, as its layout makes it).
        scene = json.loads(subprocess.run([tapes, "scene", str(listed["index"]), "--data", data],
                                          stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout)
        covered = []

        def visit(path, obj):
            parts = path.split("/")
            # What the players draw over the clips: the HUD's controls, the hints and the answer prompts.
            if len(parts) == 3 and parts[1] in ("Hud", "Hints", "Prompts") and "rect" in obj:
                covered.append((path, obj["rect"]))

        for obj in scene["objects"]:
            walk(obj, "", visit)
        if not clips:
            continue
        covered.append(("the captions' band", CAPTION_BAND))
        for clip in clips:
            if clip in footage:
                recorded = footage[clip].get("cues") or None
                check(cues.get(clip) == recorded,
                      f"{clip}: footage whose cues in captions.json ({cues.get(clip)}) are not its record's ({recorded})")
                continue
            frame = last_frame(os.path.join(media, clip))
            for path, rect in covered:
                found = text_pixels(frame, rect)
                check(found < 20, f"{name}: {clip}: {found} pixel pairs of burned-in text under {path} {rect}")
            # A clip shows at least one line, its cue and the VCR overlay there (one short line alone: about 1,700).
            check(text_pixels(frame, [0, 140, CANVAS_W, 356]) > 1000, f"{clip}: no text in the clip's text band")

            spoken = cues.get(clip)
            if not narration.get(clip):
                check(spoken is None, f"{clip}: cues for a clip without narration")
                continue
            if not spoken:
                checks.failures.append(f"{clip}: no caption cues in {media}/captions.json")
                continue
            check(" ".join(c["text"] for c in spoken) == narration[clip],
                  f"{clip}: the cues' sentences are not the narration: {[c['text'] for c in spoken]}")
            sentences = len([part for part in SENTENCE.findall(narration[clip]) if part.strip()])
            check(len(spoken) == sentences, f"{clip}: {len(spoken)} cues for {sentences} sentences")
            check(abs(spoken[0]["start"] - 0.5) < 1e-6, f"{clip}: the first cue starts at {spoken[0]['start']}")
            check(all(a["end"] == b["start"] for a, b in zip(spoken, spoken[1:])), f"{clip}: gaps between cues")
            duration = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                             "csv=p=0", os.path.join(media, clip)], capture_output=True,
                                            text=True, check=True).stdout)
            check(abs(spoken[-1]["end"] - duration) < 0.1,
                  f"{clip}: the last cue ends at {spoken[-1]['end']}, the clip at {duration}")

    return checks.report(f"the clips of {media} keep clear of the screens' panels, and their cues agree")


if __name__ == "__main__":
    sys.exit(main())
