#!/usr/bin/env python3
"""Checks tools/story.json and the clip generator's handling of bad stories and missing tools.

Usage: tests/tools/check_story.py
Needs python3 only; the case of a narration too long for its clip also needs espeak-ng and ffmpeg and is
skipped without them.
"""

import copy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make_media.sh")
STORY = os.path.join(REPO, "tools", "story.json")
SHELL = shutil.which("sh") or "/bin/sh"

failures = []
passes = []


def run(args, env=None):
    result = subprocess.run([SHELL, GENERATOR] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    return result.returncode, result.stdout.decode() + result.stderr.decode()


def expect(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    (passes if ok else failures).append(name)


def expect_rejected(name, story_text, fragments, workdir, extra_args=("--validate",)):
    path = os.path.join(workdir, "story.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(story_text)
    code, output = run(list(extra_args) + ["--story", path])
    missing = [frag for frag in [path] + fragments if frag not in output]
    expect(name, code != 0 and not missing, f"exit {code}, missing {missing!r} in output:\n{output}")


def mutated(story, change):
    story = copy.deepcopy(story)
    change(story)
    return json.dumps(story)


def set_path(keys, value):
    def change(story):
        node = story
        for key in keys[:-1]:
            node = node[key]
        node[keys[-1]] = value
    return change


def main():
    with open(STORY, encoding="utf-8") as f:
        story = json.load(f)

    code, output = run(["--validate"])
    expect("the story is valid", code == 0, output)

    # The scene data refers to exactly these clips, with these answers.
    media = [c["media"] for c in story["menu"]["clips"]] + [c["media"] for e in story["episodes"] for c in e["clips"]]
    expected = ["menu/title.mp4"] + [f"ep1/{n}.mp4" for n in
                                     ("scene1", "scene2", "scene2_failed", "scene3", "scene3_failed", "end")]
    expected += [f"ep{e}/{n}.mp4" for e in (2, 3) for n in
                 ("scene1", "scene1_failed", "scene2", "scene2_failed", "end")]
    expect("the story makes every clip the scenes use", sorted(media) == sorted(expected), f"{sorted(media)}")
    accepted = {(e["episode"], p["stage"]): p.get("accepted") for e in story["episodes"] for p in e["prompts"]}
    expect("the typed answers are yes/no, apple and meat",
           accepted.get((1, 1)) == ["yes", "no"] and accepted.get((1, 3)) == ["apple"]
           and accepted.get((2, 2)) == ["meat"], f"{accepted}")
    hints = {e["episode"]: [h["object"] for h in e["hints"]] for e in story["episodes"]}
    expect("hint objects per episode", hints == {1: ["helpAds1", "helpAds2", "helpAds3"], 2: ["helpAds1"],
                                                 3: ["helpAds1", "helpAds2"]}, f"{hints}")

    c0 = ["episodes", 0, "clips", 0]
    cases = [
        ("broken JSON", json.dumps(story)[:-2], ["line 1, column"]),
        ("media outside the media folder", mutated(story, set_path(c0 + ["media"], "../evil.mp4")),
         ["episodes[0].clips[0].media", "relative path"]),
        ("absolute media path", mutated(story, set_path(c0 + ["media"], "/tmp/x.mp4")),
         ["episodes[0].clips[0].media"]),
        ("media used twice", mutated(story, set_path(["episodes", 0, "clips", 1, "media"], "ep1/scene1.mp4")),
         ["episodes[0].clips[1].media", "already used by episodes[0].clips[0]"]),
        ("unknown look", mutated(story, set_path(c0 + ["look"], "bright")), ["episodes[0].clips[0].look"]),
        ("misspelt key", mutated(story, lambda s: s["episodes"][0]["clips"][0].update(narattion="x")),
         ["episodes[0].clips[0]", "unknown key \"narattion\""]),
        ("missing narration", mutated(story, lambda s: s["episodes"][1]["clips"][2].pop("narration")),
         ["episodes[1].clips[2]", "missing \"narration\""]),
        ("line too long", mutated(story, set_path(c0 + ["lines", 1], "x" * 41)),
         ["episodes[0].clips[0].lines[1]", "41 characters, at most 40 fit"]),
        ("line break in a line", mutated(story, set_path(c0 + ["lines", 0], "one\ntwo")),
         ["episodes[0].clips[0].lines[0]", "control characters"]),
        ("too many lines", mutated(story, set_path(c0 + ["lines"], ["a"] * 6)),
         ["episodes[0].clips[0].lines", "at most 5"]),
        ("two right buttons", mutated(story, set_path(["episodes", 0, "prompts", 1, "buttons", 0, "right"], True)),
         ["episodes[0].prompts[1].buttons", "exactly one button must be right, 2 are"]),
        ("no right button", mutated(story, set_path(["episodes", 2, "prompts", 0, "buttons", 1, "right"], False)),
         ["episodes[2].prompts[0].buttons", "0 are"]),
        ("upper-case accepted word", mutated(story, set_path(["episodes", 0, "prompts", 2, "accepted"], ["Apple"])),
         ["episodes[0].prompts[2].accepted[0]", "lower case"]),
        ("stage without hint", mutated(story, lambda s: s["episodes"][2]["hints"].pop()),
         ["episodes[2].hints", "stage 2 has no hint"]),
        ("stage without main clip", mutated(story, set_path(["episodes", 1, "clips", 2, "stage"], 1)),
         ["episodes[1].clips", "stage 2 has no main clip"]),
        ("two end clips", mutated(story, set_path(["episodes", 1, "clips", 1, "look"], "end")),
         ["episodes[1].clips", "exactly one clip with look \"end\""]),
        ("bad clock", mutated(story, set_path(["episodes", 0, "clock"], "25:00:00")),
         ["episodes[0].clock", "HH:MM:SS"]),
        ("duration out of range", mutated(story, set_path(["menu", "clips", 0, "duration"], 20)),
         ["menu.clips[0].duration"]),
    ]
    with tempfile.TemporaryDirectory() as workdir:
        for name, text, fragments in cases:
            expect_rejected(name, text, fragments, workdir)

        # Without ffmpeg on the path the generator stops before making anything and names the tool.
        bindir = os.path.join(workdir, "bin")
        os.mkdir(bindir)
        os.symlink(sys.executable, os.path.join(bindir, "python3"))
        out = os.path.join(workdir, "media-none")
        code, output = run([out], env={"PATH": bindir})
        expect("missing ffmpeg is named", code != 0 and "ffmpeg not found" in output and not os.path.exists(
            os.path.join(out, "ep1")), f"exit {code}: {output}")

        # A failing tool stops the run with the clip's name and the tool's own message.
        for tool, other in (("espeak-ng", "ffmpeg"), ("ffmpeg", "espeak-ng")):
            fakedir = os.path.join(workdir, "fake-" + tool)
            os.mkdir(fakedir)
            os.symlink(sys.executable, os.path.join(fakedir, "python3"))
            with open(os.path.join(fakedir, tool), "w") as f:
                f.write("#!/bin/sh\necho 'tape jammed' >&2\nexit 3\n")
            os.chmod(os.path.join(fakedir, tool), 0o755)
            if shutil.which(other):
                os.symlink(shutil.which(other), os.path.join(fakedir, other))
            else:
                with open(os.path.join(fakedir, other), "w") as f:
                    f.write("#!/bin/sh\nexit 1\n")
                os.chmod(os.path.join(fakedir, other), 0o755)
            if tool == "ffmpeg" and not shutil.which(other):
                print("skip a failing ffmpeg (needs espeak-ng)")
                continue
            out = os.path.join(workdir, "media-" + tool)
            code, output = run([out], env={"PATH": fakedir})
            expect(f"a failing {tool} is named with its clip",
                   code != 0 and "tape jammed" in output
                   and re.search(r"(menu|ep[123])/\w+\.mp4: " + tool + r" failed \(exit 3\)", output) is not None,
                   f"exit {code}: {output}")

        if shutil.which("ffmpeg") and shutil.which("espeak-ng"):
            # A narration longer than its clip can hold fails on that clip, and no file of it is left.
            small = copy.deepcopy(story)
            small["menu"]["clips"][0]["narration"] = "This narration is far too long for a clip of five seconds. " * 2
            out = os.path.join(workdir, "media-long")
            path = os.path.join(workdir, "long.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"episodes": small["episodes"][1:2], "menu": small["menu"]}, f)
            code, output = run(["--story", path, out])
            leftovers = [n for n in os.listdir(os.path.join(out, "menu"))] if os.path.isdir(
                os.path.join(out, "menu")) else []
            expect("a narration too long for its clip is named",
                   code != 0 and "menu/title.mp4: the narration lasts" in output and not leftovers,
                   f"exit {code}, left {leftovers}: {output}")
        else:
            print("skip a narration too long for its clip (needs ffmpeg and espeak-ng)")

    print(f"check_story: {len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
