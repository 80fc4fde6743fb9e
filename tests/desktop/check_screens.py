#!/usr/bin/env python3
"""Checks the screenshots of tests/desktop/episode1.tapes where a player would look: the controls of each
screen visible (bright text on them, not black), the clip's picture behind a prompt, captions clear of an
open prompt. Usage: check_screens.py SHOTS_DIR [DATA_DIR]"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402


def read_png(path):
    """(width, height, RGB bytes row by row), read through ffmpeg."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", path], capture_output=True, text=True)
    if probe.returncode != 0:
        raise ValueError(f"{path}: not a picture ({probe.stderr.strip()})")
    width, height = (int(v) for v in probe.stdout.strip().split(",")[:2])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


MENU_SCENE = 1  # the main menu's build index


def scene_files(data_dir):
    """The scene files of the build list, in build order; None for one that is not JSON (a story file: the screens
    checked here are the shipped scenes')."""
    with open(os.path.join(data_dir, "build.json"), encoding="utf-8") as f:
        return [os.path.join(data_dir, name) if name.endswith(".json") else None for name in json.load(f)["scenes"]]


def scene_objects(path):
    """Object path -> the object's data, for every object of the scene file at `path`."""
    objects = {}

    def walk(obj, prefix):
        at = f"{prefix}/{obj['name']}" if prefix else obj["name"]
        objects[at] = obj
        for child in obj.get("children", []):
            walk(child, at)

    with open(path, encoding="utf-8") as f:
        scene = json.load(f)
    for obj in scene["objects"] if isinstance(scene, dict) else scene:
        walk(obj, "")
    return objects


def scene_rects(data_dir):
    """Object path -> [x, y, w, h] for every object of every scene."""
    return {at: obj["rect"] for path in scene_files(data_dir) if path for at, obj in scene_objects(path).items()
            if "rect" in obj}


def buttons_of(path):
    """The paths of the labelled buttons of a scene that its data shows, with their rectangles."""
    return {at: obj["rect"] for at, obj in scene_objects(path).items() if "rect" in obj and obj.get("shown", True)
            and {"Button", "Label"} <= {c.get("type") for c in obj.get("components", [])}}


class Shot:
    def __init__(self, path):
        self.name = os.path.basename(path)
        self.width, self.height, self.raw = read_png(path)
        # The canvas is 1280x720; a window of another size shows it scaled.
        self.scale = min(self.width / 1280, self.height / 720)

    def pixels(self, rect):
        x, y, w, h = rect
        s = self.scale
        raw, width = self.raw, self.width
        for py in range(int(y * s), min(self.height, int((y + h) * s))):
            for px in range(int(x * s), min(width, int((x + w) * s))):
                i = (py * width + px) * 3
                yield raw[i], raw[i + 1], raw[i + 2]

    def bright(self, rect, level=200):
        """How many pixels of `rect` are near white (text)."""
        return sum(1 for p in self.pixels(rect) if min(p) >= level)

    def spread(self, rect):
        """How far the brightest and darkest pixels of `rect` are apart (0 for a flat colour)."""
        values = [sum(p) // 3 for p in self.pixels(rect)]
        return max(values) - min(values) if values else 0

    def differs(self, other, rect):
        """How many pixels of `rect` are clearly different in `other`."""
        return sum(1 for a, b in zip(self.pixels(rect), other.pixels(rect)) if abs(sum(a) - sum(b)) > 150)

    def mean(self, rect):
        values = [sum(p) / 3 for p in self.pixels(rect)]
        return sum(values) / len(values) if values else 0.0


checks = Checks("check_screens")
CAPTION_BAND = [90, 648, 1100, 64]  # where the player puts a caption while no banner shows


def check(condition, shot, what):
    checks.check(condition, f"{shot.name}: {what}")


def main():
    shots = sys.argv[1]
    data_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "data")
    rects = scene_rects(data_dir)

    launch = Shot(os.path.join(shots, "launch.png"))
    line = rects["Launch/adsObject"]
    check(launch.bright(line, 180) > 100, launch, "the launch card's line is not to be seen")
    below = [line[0], line[1] + line[3] + 2, line[2], 720 - line[1] - line[3] - 2]
    check(launch.bright(below, 180) == 0, launch, "the launch card's line spills out of its box")

    # Every button of the menu (a button per episode among them) can be read.
    menu = Shot(os.path.join(shots, "menu.png"))
    menu_buttons = buttons_of(scene_files(data_dir)[MENU_SCENE])
    check(menu_buttons, menu, "the menu scene has no buttons")
    for button, rect in menu_buttons.items():
        check(menu.bright(rect) > 200, menu, f"the text of {button} is not to be seen")
    check(menu.bright([0, 0, 1280, 720]) > 2000, menu, "hardly any text on the menu")

    ad = Shot(os.path.join(shots, "ad.png"))
    check(ad.bright([24, 632, 160, 64]) > 100, ad, "the ad's Close button has no label")
    check(ad.bright([0, 260, 1280, 120]) > 1000, ad, "the test ad's title is missing")

    clip = Shot(os.path.join(shots, "clip.png"))
    check(clip.spread([0, 150, 1280, 300]) > 40, clip, "the clip shows a flat colour, not a picture")
    # Captions are timed per sentence: three seconds later another sentence is up, in the band below the prompts.
    later = Shot(os.path.join(shots, "clip_later.png"))
    for shot in (clip, later):
        check(shot.bright(CAPTION_BAND) > 300, shot, "no caption in the captions' band")
        check(shot.bright([0, 560, 1280, 84]) == 0, shot, "text above the captions' band (a caption too long?)")
    check(clip.differs(later, CAPTION_BAND) > 500, later, "the caption is the same sentence three seconds later")

    prompt = Shot(os.path.join(shots, "prompt.png"))
    panel = rects["Episode/Prompts/inputText/Panel"]
    question = rects["Episode/Prompts/inputText/Question"]
    field = rects["Episode/Prompts/inputText/Field"]
    check(prompt.bright(question) > 300, prompt, "the prompt's question cannot be read")
    check(prompt.bright([field[0], field[1], field[2], 3], 150) > 100, prompt, "the answer field has no border")
    check(prompt.spread([0, 150, 1280, 300]) > 40, prompt, "the clip's last frame is not held behind the prompt")
    # A caption drawn over the prompt would put text in the panel beside the field.
    beside = [panel[0] + 10, field[1], field[0] - panel[0] - 20, field[3]]
    check(prompt.bright(beside, 180) == 0, prompt, "text (a caption?) over the prompt beside its field")

    hint = Shot(os.path.join(shots, "hint.png"))
    text = rects["Episode/Hints/helpAds1/Text"]
    check(hint.bright(text) > 300, hint, "the hint's text cannot be read")
    check(hint.bright(question) > 300, hint, "the prompt went away under the hint")

    answered = Shot(os.path.join(shots, "answered.png"))
    check(answered.bright(question) < 50, answered, "the prompt is still up after the answer")
    check(answered.spread([0, 150, 1280, 300]) > 40, answered, "the next clip shows no picture")

    # A wrong answer: the failed clip's caption in its band below the prompt, the buttons free to answer again.
    wrong = Shot(os.path.join(shots, "wrong.png"))
    for button in ("Episode/Prompts/buttons/Left", "Episode/Prompts/buttons/Right"):
        check(wrong.bright(rects[button]) > 200, wrong, f"the label of {button} is not to be seen")
    check(wrong.bright(CAPTION_BAND) > 300, wrong, "no caption while the failed clip plays")
    buttons = rects["Episode/Prompts/buttons/Panel"]
    check(wrong.bright([buttons[0] + 10, buttons[1] + buttons[3] - 10, buttons[2] - 20, 8], 180) == 0, wrong,
          "text (a caption?) over the prompt's panel")

    return checks.report(f"all screens of {shots} look right")


if __name__ == "__main__":
    sys.exit(main())
