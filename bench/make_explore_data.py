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
    story    a story file as a writer adds one (scenes/lake.tape and a line of the build list, over a copy of the
             shipped data): stages in turn of three answer buttons (two wrong, a failed clip each), a gated text stage
             of two words, and two buttons whose wrong one plays the first stage's failed clip again, each with a
             hint; its clips of the lengths the media generator gave such a tape's narrations (5.7 to 8.6 s)
OUT_DIR gets build.json, services.json and scenes/ (the fixture's launch scene and a menu with the episode's
button), and OUT_DIR/media with the one clip every clip player plays (the clips give their durations in data).
For `story`, OUT_DIR gets the copy of data/ and OUT_DIR/media the shipped media (linked; ./tools/make_media.sh media
first) and the tape's clips, black pictures and silence of their lengths made by ffmpeg.
"""

import json
import os
import shutil
import subprocess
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


SHAPES = {"repeat": repeat, "chain": chain, "mix": mix, "author": author, "story": None}

# The lengths the media generator gave the clips of a three-stage story tape of this shape (seconds).
STORY_SECONDS = {"boat": 8.6, "pulled_under": 6.68, "cold_water": 5.96, "name": 6.52, "voice_laughs": 5.68,
                 "shore": 5.92, "end": 6.72}


def story_tape(stages):
    """The story file's text and its clips' lengths, by clip name."""
    lines = ["tape: The Lake", "date: DEC.01 1994", "clock: 23:58:00",
             "store: https://play.google.com/store/apps/details?id=com.tapesgame.lake", ""]
    seconds = {}

    def clip(name, kind, narration):
        seconds[name] = STORY_SECONDS[kind]
        lines.extend([f"clip {name}: {narration}", ""])

    for i in range(stages):
        n, kind = i // 3, i % 3
        if kind == 0:
            clip(f"boat{n}", "boat", "A rowing boat in the fog. Something knocks under the hull. Row, jump, or keep still?")
            lines.extend([f"stage boat{n}: What do you do?", f"    answer: Row -> pulled_under{n}",
                          f"    answer: Jump -> cold_water{n}", "    answer: Keep still -> right",
                          "    hint: It hears the oars. It feels the splash.", ""])
            clip(f"pulled_under{n}", "pulled_under", "A hand takes the oar and pulls. Choose again.")
            clip(f"cold_water{n}", "cold_water", "The water is colder than death. Choose again.")
        elif kind == 1:
            clip(f"name{n}", "name", "A voice under the boat asks who you are. Five letters.")
            lines.extend([f"stage name{n}: Who are you?", "    words: alone, ghost",
                          f"    gate: 5 -> voice_laughs{n}", "    hint: Tell it what you are out here.", ""])
            clip(f"voice_laughs{n}", "voice_laughs", "The voice laughs under the water. Say it again.")
        else:
            clip(f"shore{n}", "shore", "The fog opens on a shore: a light on the left, a pier on the right.")
            lines.extend([f"stage shore{n}: Which way?", "    answer: The light -> right",
                          f"    answer: The pier -> pulled_under{n}",
                          "    hint: Nothing good waits on a pier at night.", ""])
    clip("end", "end", "You reach the light. It is a camera, recording. The tape ends.")
    return "\n".join(lines), seconds


def link_or_copy(source, target):
    # A file already at `target` may be a link to the source's own clip: copying over it would overwrite that clip.
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.lexists(target):
        os.unlink(target)
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def write_story(stages, out):
    media = os.path.join(ROOT, "media")
    if not os.path.isdir(media):
        sys.exit("no media folder: run ./tools/make_media.sh media first")
    shutil.copytree(os.path.join(ROOT, "data"), out)
    text, seconds = story_tape(stages)
    with open(os.path.join(out, "scenes", "lake.tape"), "w") as f:
        f.write(text)
    with open(os.path.join(out, "build.json")) as f:
        build = json.load(f)
    build["scenes"].append("scenes/lake.tape")
    with open(os.path.join(out, "build.json"), "w") as f:
        json.dump(build, f, indent=2)
    for folder, _, files in os.walk(media):
        for name in files:
            source = os.path.join(folder, name)
            link_or_copy(source, os.path.join(out, "media", os.path.relpath(source, media)))
    os.makedirs(os.path.join(out, "media", "lake"), exist_ok=True)
    for name, length in seconds.items():
        target = os.path.join(out, "media", "lake", name + ".mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        f"color=c=black:s=64x36:r=25:d={length}", "-f", "lavfi", "-i",
                        "anullsrc=r=22050:cl=mono", "-t", str(length), "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", target], check=True)


def write(shape, stages, out):
    if shape == "story":
        write_story(stages, out)
        return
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
