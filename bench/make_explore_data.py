#!/usr/bin/env python3
"""Writes a data folder holding one episode written for EpisodePlayer, of a given shape and length, for timing
`tapes explore` against `tapes check` (bench/explore_time.sh). Nothing it writes is committed.

    make_explore_data.py SHAPE STAGES OUT_DIR

SHAPE is one of
    repeat   the data episode fixture's three stages (tests/data/data_episode_fixture) over and over: a button stage
             with two wrong answers and a hint, a text stage with two words, a gate and a failed clip, a text stage
             of one word with a hint
    chain    a linear chain: each stage a clip and a prompt of two buttons, the right one and a wrong one with a
             failed clip of its own; no hints
    mix      button and text stages in turn, each with a hint: three answers (two wrong), a gated text stage of two
             words, a text stage of one word without a gate
    author   the three-stage author's tape of tests/data/author_tape_fixture, over and over
OUT_DIR gets build.json, services.json and scenes/ (the fixture's launch scene and a menu with the episode's
button), and OUT_DIR/media with the one clip every clip player plays (the clips give their durations in data).
"""

import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
FIXTURE = os.path.join(ROOT, "tests", "data", "data_episode_fixture")
ONE_SECOND = os.path.join(ROOT, "tests", "data", "media", "one_second.mp4")
CLIP = "clip.mp4"
FULL = [0, 0, 1280, 720]


def clip(name, duration, shown=False, play=False):
    player = {"type": "ClipPlayer", "source": CLIP, "duration": duration}
    if play:
        player["playOnAwake"] = True
    return {"name": name, "rect": FULL, "shown": shown, "components": [player]}


def label(name, text, rect):
    return {"name": name, "rect": rect, "components": [{"type": "Label", "text": text, "fontSize": 28}]}


class Episode:
    def __init__(self):
        self.stages = []
        self.clips = []
        self.prompts = []
        self.hints = []
        self.failed = {}

    def failed_clip(self, name, duration):
        if name not in self.failed:
            self.failed[name] = True
            self.clips.append(clip(name, duration))
        return "Episode/Clips/" + name

    def main_clip(self, name, duration):
        self.clips.append(clip(name, duration, shown=not self.stages, play=not self.stages))
        return "Episode/Clips/" + name

    def hint(self, name, text):
        self.hints.append({"name": name, "shown": False, "rect": [180, 14, 836, 118],
                           "components": [{"type": "Image", "colour": [0.08, 0, 0, 0.86]}],
                           "children": [label("Text", text, [200, 48, 796, 80])]})
        return "Episode/Hints/" + name

    def buttons(self, name, duration, question, answers, hint=None):
        """answers: [(answer name, failed clip name or None for the right one, failed clip seconds)]"""
        stage = {"name": name, "clip": self.main_clip(name, duration), "prompt": "Episode/Prompts/" + name,
                 "answers": []}
        children = [label("Question", question, [220, 504, 840, 46])]
        for i, (answer, failed, seconds) in enumerate(answers):
            entry = {"name": answer}
            if failed:
                entry["failedClip"] = self.failed_clip(failed, seconds)
            else:
                entry["right"] = True
            stage["answers"].append(entry)
            children.append({"name": answer.capitalize(), "rect": [210 + 295 * i, 560, 270, 68],
                             "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "Answer",
                                                                           "argument": name + "/" + answer}},
                                            {"type": "Label", "text": answer.capitalize()}]})
        if hint:
            stage["hint"] = self.hint(name, hint)
        self.stages.append(stage)
        self.prompts.append({"name": name, "rect": [190, 498, 900, 144], "children": children})

    def words(self, name, duration, question, words, gate=0, failed=None, failed_seconds=2, hint=None):
        stage = {"name": name, "clip": self.main_clip(name, duration), "prompt": "Episode/Prompts/" + name,
                 "words": words}
        if gate:
            stage["gate"] = gate
            stage["failedClip"] = self.failed_clip(failed, failed_seconds)
        if hint:
            stage["hint"] = self.hint(name, hint)
        self.stages.append(stage)
        self.prompts.append({"name": name, "rect": [190, 498, 900, 144], "children": [
            label("Question", question, [220, 504, 840, 46]),
            {"name": "Field", "rect": [390, 560, 500, 68],
             "components": [{"type": "TextField",
                             "onSubmit": {"target": "Episode", "op": "ReadInput", "argument": name}}]}]})

    def scene(self, name):
        self.clips.append(clip("End", 5))
        player = {"type": "EpisodePlayer", "stages": self.stages, "endClip": "Episode/Clips/End",
                  "adsObject": "Episode/Hud/adsObject",
                  "storeLinkUrl": "https://play.google.com/store/apps/details?id=com.example.bench"}
        hud = {"name": "Hud", "rect": [24, 24, 1232, 108], "children": [
            {"name": "Menu", "rect": [24, 24, 140, 52],
             "components": [{"type": "MainMenu", "adsObject": "Episode/Hud/adsObject"},
                            {"type": "Button", "onClick": {"target": "Episode/Hud/Menu", "op": "openMenu"}},
                            {"type": "Label", "text": "Menu"}]},
            {"name": "adsObject", "rect": [1058, 24, 46, 52], "components": [{"type": "Label", "text": "AD"}]},
            {"name": "Help", "rect": [1110, 24, 146, 52],
             "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "helpBtn"}},
                            {"type": "Label", "text": "Hint"}]},
            {"name": "StoreLink", "rect": [1030, 88, 226, 44],
             "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "openlink"}},
                            {"type": "Label", "text": "Get the app"}]}]}
        return {"name": name, "objects": [{"name": "Episode", "rect": FULL, "components": [player], "children": [
            {"name": "Backdrop", "rect": FULL, "components": [{"type": "Image", "colour": [0, 0, 0, 1]}]},
            {"name": "Clips", "rect": FULL, "children": self.clips},
            {"name": "Prompts", "rect": FULL, "children": self.prompts},
            {"name": "Hints", "rect": FULL, "children": self.hints},
            hud]}]}


def repeat(episode, i):
    n = i // 3
    if i % 3 == 0:
        episode.buttons(f"rope{n}", 6, "What do you do?",
                        [("climb", f"RopeSnaps{n}", 3), ("shout", f"NobodyComes{n}", 3), ("wait", None, 0)],
                        hint="Wait.")
    elif i % 3 == 1:
        episode.words(f"echo{n}", 5, "What answers you?", ["echo", "name"], gate=4, failed=f"EchoLaughs{n}")
    else:
        episode.words(f"light{n}", 4, "Which way is out?", ["up"], hint="Light comes from above.")


def chain(episode, i):
    episode.buttons(f"room{i}", 5, "Go on?", [("on", None, 0), ("back", f"Back{i}", 5)])


def mix(episode, i):
    n = i // 3
    if i % 3 == 0:
        episode.buttons(f"door{n}", 6, "Which door?",
                        [("left", f"LeftDoor{n}", 3), ("middle", f"MiddleDoor{n}", 3), ("right", None, 0)],
                        hint="Not left, not the middle.")
    elif i % 3 == 1:
        episode.words(f"name{n}", 5, "Who is it?", ["ruth", "anna"], gate=4, failed=f"WrongName{n}",
                      hint="Four letters.")
    else:
        episode.words(f"word{n}", 4, "Say the word.", ["run"], hint="Three letters.")


def author(episode, i):
    n = i // 3
    if i % 3 == 0:
        episode.buttons(f"stairs{n}", 6, "The lights go out. What now?",
                        [("run", f"Fall{n}", 3), ("call", f"Nobody{n}", 3), ("feel", None, 0)],
                        hint="Feel your way along the wall.")
    elif i % 3 == 1:
        episode.words(f"door{n}", 5, "A voice behind the door asks your name.", ["mary", "anne"], gate=4,
                      failed=f"Laugh{n}")
    else:
        # Its wrong answer plays stage one's failed clip again.
        episode.buttons(f"cellar{n}", 5, "The stairs go down. Go?", [("down", None, 0), ("jump", f"Fall{n}", 3)])


SHAPES = {"repeat": repeat, "chain": chain, "mix": mix, "author": author}


def write(shape, stages, out):
    episode = Episode()
    for i in range(stages):
        SHAPES[shape](episode, i)
    os.makedirs(os.path.join(out, "scenes"), exist_ok=True)
    os.makedirs(os.path.join(out, "media"), exist_ok=True)
    shutil.copyfile(ONE_SECOND, os.path.join(out, "media", CLIP))
    shutil.copyfile(os.path.join(FIXTURE, "services.json"), os.path.join(out, "services.json"))
    shutil.copyfile(os.path.join(FIXTURE, "scenes", "launch.json"), os.path.join(out, "scenes", "launch.json"))
    with open(os.path.join(FIXTURE, "scenes", "menu.json")) as f:
        menu = f.read().replace('"tape4"', '"tape"').replace("Tape 4: The Well", "The tape")
    with open(os.path.join(out, "scenes", "menu.json"), "w") as f:
        f.write(menu)
    with open(os.path.join(out, "scenes", "tape.json"), "w") as f:
        json.dump(episode.scene("tape"), f)
    with open(os.path.join(out, "build.json"), "w") as f:
        json.dump({"scenes": ["scenes/launch.json", "scenes/menu.json", "scenes/tape.json"]}, f)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES or not sys.argv[2].isdigit() or int(sys.argv[2]) < 1:
        sys.exit(__doc__)
    write(sys.argv[1], int(sys.argv[2]), sys.argv[3])
