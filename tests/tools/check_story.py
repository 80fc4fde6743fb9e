#!/usr/bin/env python3
"""Checks tools/story.json against the data, and the clip generator: bad stories named entry by entry, failing
tools, a narration too long for its clip found before any clip is made, only changed entries made again, and
hostile media folders and records (a narration far past any clip refused unspoken, a tampered record, a folder that
is a link out of the media folder, a stranger's files where the generator writes), and clips of footage (tapes
import) never made.

Usage: tests/tools/check_story.py [--tapes TAPES] [--data DATA_DIR] [--media MEDIA_DIR]
With --tapes, the story must make exactly the clips the data plays (`tapes list --json`), but for the footage that
MEDIA_DIR records (footage.json), which it need not make. Needs python3; the cases that make clips also need
espeak-ng and ffmpeg and are skipped without them.
"""

import argparse
import atexit
import copy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402
from footage import read_footage  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "tools", "make_media.sh")
STORY = os.path.join(REPO, "tools", "story.json")
SHELL = shutil.which("sh") or "/bin/sh"

checks = Checks("check_story")


# A data folder whose build list names no story file, for the runs on a small story of their own: the tapes of the
# shipped build list (any story file a writer adds there) are not theirs to make.
_scenes_only = None


def scenes_only_data():
    global _scenes_only
    if _scenes_only is None:
        _scenes_only = tempfile.mkdtemp(prefix="check-story-data-")
        atexit.register(shutil.rmtree, _scenes_only, True)
        with open(os.path.join(REPO, "data", "build.json"), encoding="utf-8") as f:
            build = json.load(f)
        build["scenes"] = [scene for scene in build.get("scenes", []) if not scene.endswith(".tape")]
        with open(os.path.join(_scenes_only, "build.json"), "w", encoding="utf-8") as f:
            json.dump(build, f, indent=2)
    return _scenes_only


def run(args, env=None):
    if "--story" in args and "--data" not in args:
        args = ["--data", scenes_only_data()] + args
    result = subprocess.run([SHELL, GENERATOR] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    return result.returncode, result.stdout.decode() + result.stderr.decode()


def expect(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name)
    checks.check(ok, f"{name}: {detail}")


def write(path, story):
    with open(path, "w", encoding="utf-8") as f:
        f.write(story if isinstance(story, str) else json.dumps(story, indent=2))
    return path


def expect_rejected(name, story_text, fragments, workdir):
    path = write(os.path.join(workdir, "story.json"), story_text)
    code, output = run(["--validate", "--story", path])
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


def story_media(story):
    return [c["media"] for c in story.get("menu", {}).get("clips", [])] + [
        c["media"] for e in story["episodes"] for c in e["clips"]]


def check_against_data(story, tapes, data, footage):
    """The story makes exactly the clips the data plays: a clip it lacks cannot be played, one it has besides is
    made for nothing. A clip of footage (tapes import) is the data's without the story."""
    listing = subprocess.run([tapes, "list", "--json", "--data", data], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
    if listing.returncode != 0:
        expect("tapes list reads the data", False, listing.stderr)
        return
    played = set(json.loads(listing.stdout)["clips"])
    told = subprocess.run([tapes, "story", "--json", "--data", data], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True)
    if told.returncode != 0:
        expect("tapes story reads the story files", False, told.stderr)
        return
    # The clips of the story files of the build list, which the generator makes too (through tapes story).
    made = set(story_media(story)) | {c["media"] for t in json.loads(told.stdout)["stories"] for c in t["clips"]}
    expect("the story makes every clip the data plays", played <= made | set(footage),
           f"no entry in {STORY} or a story file (nor footage) for {sorted(played - made - set(footage))}")
    expect("every clip the story makes is played by the data", made <= played,
           f"no scene or template of {data} plays {sorted(made - played)}")


def tiny_story():
    """A tape of two short clips, quick to make."""
    def clip(media, look, narration):
        return {"media": media, "look": look, "narration": narration, "lines": ["A short line."], "cue": "GO ON"}
    return {"episodes": [{"episode": 1, "date": "JAN.01 1990", "clock": "01:00:00",
                          "clips": [clip("t/one.mp4", "main", "One. Two."), clip("t/end.mp4", "end", "The end.")]}]}


def made_lines(output):
    return sorted(re.findall(r"^made (\S+) ", output, re.M))


def check_making(workdir, story):
    """Only the clips whose own entry changed are made again; every clip to make is checked before any is made."""
    out = os.path.join(workdir, "media-tiny")
    path = os.path.join(workdir, "tiny.json")
    tiny = tiny_story()
    code, output = run(["--story", write(path, tiny), out])
    expect("a fresh folder gets every clip", code == 0 and made_lines(output) == ["t/end.mp4", "t/one.mp4"], output)
    with open(os.path.join(out, "captions.json"), encoding="utf-8") as f:
        cues = json.load(f)["clips"]
    expect("the cues are the narration's sentences", [c["text"] for c in cues.get("t/one.mp4", [])] == ["One.", "Two."]
           and [c["text"] for c in cues.get("t/end.mp4", [])] == ["The end."], f"{cues}")
    end_clip = os.path.join(out, "t", "end.mp4")
    check_tampered_records(workdir, out, path)
    before = os.stat(end_clip).st_mtime_ns

    os.utime(path)  # a story file that is newer, with the same entries
    code, output = run(["--story", path, out])
    expect("nothing is made when no entry changed", code == 0 and made_lines(output) == []
           and "0 clip(s) made, 2 up to date" in output, output)

    tiny["episodes"][0]["clips"][0]["lines"] = ["Another line."]
    code, output = run(["--story", write(path, tiny), out])
    expect("an entry's change makes that clip only", code == 0 and made_lines(output) == ["t/one.mp4"]
           and os.stat(end_clip).st_mtime_ns == before, output)

    # Two clips to make, one of them with a narration its clip cannot hold: neither is made, the entry is named.
    tiny["episodes"][0]["clips"][0]["lines"] = ["A third line."]
    tiny["episodes"][0]["clips"][1]["narration"] = "This narration is far too long for a clip of twelve seconds. " * 3
    tiny["episodes"][0]["clips"][1]["narration"] = tiny["episodes"][0]["clips"][1]["narration"].strip()
    code, output = run(["--story", write(path, tiny), out])
    expect("a narration too long for its clip is named before any clip is made",
           code != 0 and f"{path}: episodes[0].clips[1] (t/end.mp4): the narration lasts" in output
           and made_lines(output) == [] and os.stat(end_clip).st_mtime_ns == before
           and "no clip made" in output, output)

    # A clip of footage is never made, whatever the story says; its cues are footage.json's.
    tiny["episodes"][0]["clips"][1]["narration"] = "The end."
    write(path, tiny)
    code, output = run(["--story", path, out])
    footage_cues = [{"start": 0.25, "end": 1.5, "text": "Filmed."}]
    with open(os.path.join(out, "footage.json"), "w", encoding="utf-8") as f:
        json.dump({"clips": {"t/one.mp4": {"source": "camera.mov", "cues": footage_cues},
                             "t/extra.mp4": {"source": "b.mov", "cues": []}}}, f)
    one_clip = os.path.join(out, "t", "one.mp4")
    with open(one_clip, "wb") as f:
        f.write(b"the footage")
    os.makedirs(os.path.join(out, "t"), exist_ok=True)
    with open(os.path.join(out, "t", "extra.mp4"), "wb") as f:
        f.write(b"more footage")
    code, output = run(["--force", "--story", path, out])
    with open(one_clip, "rb") as f:
        kept = f.read() == b"the footage"
    with open(os.path.join(out, "captions.json"), encoding="utf-8") as f:
        cues = json.load(f)["clips"]
    expect("a clip of footage is not made, even with --force", code == 0 and kept and made_lines(output) == ["t/end.mp4"]
           and "2 of footage (tapes import) not made" in output, output)
    expect("the captions of footage are footage.json's", cues.get("t/one.mp4") == footage_cues
           and "t/extra.mp4" not in cues and [c["text"] for c in cues.get("t/end.mp4", [])] == ["The end."], f"{cues}")
    os.remove(one_clip)
    code, output = run(["--story", path, out])
    expect("a clip of footage whose file is gone is named, not made", code != 0 and not os.path.exists(one_clip)
           and "t/one.mp4 is footage (footage.json) but its file is gone" in output, output)
    with open(os.path.join(out, "footage.json"), "w", encoding="utf-8") as f:
        f.write("{\"clips\": [")
    code, output = run(["--force", "--story", path, out])
    expect("a footage record that cannot be read stops the run before anything is made",
           code != 0 and made_lines(output) == [] and "footage.json cannot be read" in output, output)


def fake_tools(workdir):
    """A PATH whose espeak-ng and ffmpeg only note that they ran (in the returned log) and fail."""
    bindir = os.path.join(workdir, "fake-logging")
    log = os.path.join(workdir, "fake-logging.log")
    if not os.path.isdir(bindir):
        os.mkdir(bindir)
        os.symlink(sys.executable, os.path.join(bindir, "python3"))
        for tool in ("espeak-ng", "ffmpeg"):
            with open(os.path.join(bindir, tool), "w") as f:
                f.write(f"#!/bin/sh\necho {tool} >> '{log}'\nexit 1\n")
            os.chmod(os.path.join(bindir, tool), 0o755)
    return bindir, log


def tool_runs(log):
    """The tools that ran to make something (asking a tool its version makes nothing)."""
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line.strip() for line in f]


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, dirs, files in os.walk(folder)
                  for n in dirs + files)


def check_hostile_folders(workdir):
    """Hostile stories and media folders, one row each: the generator refuses them before it speaks anything, writes
    nothing outside its media folder and removes no file it did not make."""
    bindir, log = fake_tools(workdir)

    def narrated(text):
        def change(story, out, outside):
            story["episodes"][0]["clips"][0]["narration"] = text
        return change

    def linked_folder(story, out, outside):
        os.makedirs(out)
        os.symlink(outside, os.path.join(out, "t"))

    def strangers_parts(story, out, outside):
        os.makedirs(os.path.join(out, "t"))
        for name in (".notes.part.mp4", ".other.mp4.part.mp4", ".one.mp4.part.mp4"):
            with open(os.path.join(out, "t", name), "w") as f:
                f.write("x")

    def linked_part(name):
        def change(story, out, outside):
            os.makedirs(os.path.join(out, "t"))
            with open(os.path.join(outside, "precious"), "w") as f:
                f.write("keep me")
            os.symlink(os.path.join(outside, "precious"), os.path.join(out, name))
        return change

    def outside_untouched(out, outside):
        return listing(outside) in ([], ["precious"]) and (
            not os.path.exists(os.path.join(outside, "precious"))
            or open(os.path.join(outside, "precious")).read() == "keep me")

    def only_own_part_removed(out, outside):
        return sorted(os.listdir(os.path.join(out, "t"))) == [".notes.part.mp4", ".other.mp4.part.mp4"]

    # (name, change of the tiny story and the media folder, what the output names, whether a tool may run, the
    # folder check after the run)
    rows = [
        ("a narration of 200 KB", narrated("Word " * 40000 + "end."),
         ["episodes[0].clips[0].narration", "200004 characters", "at most 318 characters"], False,
         outside_untouched),
        ("5,000 sentences", narrated(" ".join(["A."] * 5000)),
         ["episodes[0].clips[0].narration", "at most 318 characters"], False, outside_untouched),
        ("100 short sentences", narrated(" ".join(["A."] * 100)),
         ["episodes[0].clips[0].narration", "100 sentences", "at most 53 sentences"], False, outside_untouched),
        ("a media sub-folder that is a link out of the folder", linked_folder,
         ["episodes[0].clips[0] (t/one.mp4)", "t is a link to", "outside the media folder", "no clip made"], False,
         outside_untouched),
        ("a link where a clip's temporary file goes", linked_part(os.path.join("t", ".one.mp4.part.mp4")),
         [".one.mp4.part.mp4: is not a file this generator left", "no clip made"], False, outside_untouched),
        ("a link where the captions' temporary file goes", linked_part(".captions.json.part"),
         [".captions.json.part: is not a file this generator left"], False, outside_untouched),
        ("a stranger's part files in a clip folder", strangers_parts, [], True, only_own_part_removed),
    ]
    for name, change, fragments, tools_may_run, folder_ok in rows:
        case = os.path.join(workdir, "hostile-" + re.sub(r"\W+", "-", name))
        out, outside = os.path.join(case, "media"), os.path.join(case, "outside")
        os.makedirs(outside)
        story = tiny_story()
        change(story, out, outside)
        path = write(os.path.join(case, "story.json"), story)
        if os.path.exists(log):
            os.remove(log)
        code, output = run(["--story", path, out], env={"PATH": bindir})
        missing = [frag for frag in fragments if frag not in output]
        spoken = tool_runs(log)
        expect(f"hostile: {name}", code != 0 and not missing and (tools_may_run or not spoken)
               and folder_ok(out, outside),
               f"exit {code}, missing {missing!r}, tools run {spoken}, outside {listing(outside)}, media "
               f"{listing(out) if os.path.isdir(out) else None}:\n{output[:2000]}")


def check_tampered_records(workdir, out, path):
    """A record or manifest changed by hand in a folder of made clips: the clips stay up to date and the captions are
    the narration's again (rebuilt from it, never copied from the record)."""
    with open(os.path.join(out, "captions.json"), encoding="utf-8") as f:
        made = f.read()

    def record(change):
        def tamper():
            name = os.path.join(out, "fingerprints.json")
            with open(name, encoding="utf-8") as f:
                document = json.load(f)
            for entry in document["clips"].values():
                change(entry)
            with open(name, "w", encoding="utf-8") as f:
                json.dump(document, f)
        return tamper

    def captions_file():
        with open(os.path.join(out, "captions.json"), "w", encoding="utf-8") as f:
            f.write(made.replace("The end.", "\u202eevil"))

    rows = [
        ("cues of other text in the record",
         record(lambda e: e.update(cues=[{"start": 0.5, "end": 1.0, "text": "\u202eevil"}]))),
        ("cues of other times in the record",
         record(lambda e: e.update(cues=[{"start": 0.5, "end": 9.0, "text": "One."},
                                         {"start": 9.0, "end": 9.5, "text": "Two."}]))),
        ("other cues in the captions file", captions_file),
    ]
    for name, tamper in rows:
        tamper()
        code, output = run(["--story", path, out])
        with open(os.path.join(out, "captions.json"), encoding="utf-8") as f:
            now = f.read()
        expect(f"tampered: {name}", code == 0 and "0 clip(s) made, 2 up to date" in output and now == made,
               f"exit {code}: {output}\ncaptions now:\n{now}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tapes", help="the tapes command, to compare the story with the data's clips")
    parser.add_argument("--data", default=os.path.join(REPO, "data"))
    parser.add_argument("--media", help="the media folder, whose footage the story need not make")
    parser.add_argument("--data-only", action="store_true",
                        help="only the story against the data's clips (with --tapes), none of the generator's cases")
    options = parser.parse_args()

    with open(STORY, encoding="utf-8") as f:
        story = json.load(f)

    code, output = run(["--validate"])
    expect("the story is valid", code == 0, output)
    if options.tapes:
        check_against_data(story, options.tapes, options.data, read_footage(options.media) if options.media else {})
    if options.data_only:
        return checks.report("the story makes the clips the data plays")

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
        # What the scene data says (which object plays a clip, the prompts) is not told again here.
        ("a copy of scene data", mutated(story, lambda s: s["episodes"][0]["clips"][0].update(player="Tape1Scene1")),
         ["episodes[0].clips[0]", "unknown key \"player\""]),
        ("missing narration", mutated(story, lambda s: s["episodes"][1]["clips"][2].pop("narration")),
         ["episodes[1].clips[2]", "missing \"narration\""]),
        ("sentences apart by two spaces", mutated(story, set_path(c0 + ["narration"], "Tape one.  The house.")),
         ["episodes[0].clips[0].narration", "separated by one space"]),
        ("line too long", mutated(story, set_path(c0 + ["lines", 1], "x" * 41)),
         ["episodes[0].clips[0].lines[1]", "41 characters, at most 40 fit"]),
        ("line break in a line", mutated(story, set_path(c0 + ["lines", 0], "one\ntwo")),
         ["episodes[0].clips[0].lines[0]", "control characters"]),
        ("too many lines", mutated(story, set_path(c0 + ["lines"], ["a"] * 6)),
         ["episodes[0].clips[0].lines", "at most 5"]),
        ("two end clips", mutated(story, set_path(["episodes", 1, "clips", 1, "look"], "end")),
         ["episodes[1].clips", "exactly one clip with look \"end\""]),
        ("bad clock", mutated(story, set_path(["episodes", 0, "clock"], "25:00:00")),
         ["episodes[0].clock", "HH:MM:SS"]),
        ("episode number twice", mutated(story, set_path(["episodes", 2, "episode"], 1)),
         ["episodes[2].episode", "already episodes[0]"]),
        ("duration out of range", mutated(story, set_path(["menu", "clips", 0, "duration"], 20)),
         ["menu.clips[0].duration"]),
        ("every bad entry is named, not only the first",
         mutated(story, lambda s: (s["episodes"][0]["clips"][1]["lines"].__setitem__(1, "x" * 50),
                                   s["episodes"][2]["clips"][3].update(cue=""))),
         ["episodes[0].clips[1].lines[1]", "episodes[2].clips[3].cue"]),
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

        # A failing tool stops the run with the entry's name and the tool's own message.
        tiny = write(os.path.join(workdir, "tiny-tools.json"), tiny_story())
        for tool, other in (("espeak-ng", "ffmpeg"), ("ffmpeg", "espeak-ng")):
            fakedir = os.path.join(workdir, "fake-" + tool)
            os.mkdir(fakedir)
            os.symlink(sys.executable, os.path.join(fakedir, "python3"))
            with open(os.path.join(fakedir, tool), "w") as f:
                f.write("#!/bin/sh\necho 'tape jammed' >&2\nexit 3\n")
            os.chmod(os.path.join(fakedir, tool), 0o755)
            if shutil.which(other):
                os.symlink(shutil.which(other), os.path.join(fakedir, other))
            elif tool == "ffmpeg":
                print("skip a failing ffmpeg (needs espeak-ng)")
                continue
            else:
                with open(os.path.join(fakedir, other), "w") as f:
                    f.write("#!/bin/sh\nexit 1\n")
                os.chmod(os.path.join(fakedir, other), 0o755)
            out = os.path.join(workdir, "media-" + tool)
            code, output = run(["--story", tiny, out], env={"PATH": fakedir})
            expect(f"a failing {tool} is named with its entry",
                   code != 0 and "tape jammed" in output
                   and re.search(re.escape(tiny) + r": episodes\[0\]\.clips\[[01]\] \(t/\w+\.mp4\): " + tool +
                                 r" failed \(exit 3\)", output) is not None,
                   f"exit {code}: {output}")

        check_hostile_folders(workdir)
        if shutil.which("ffmpeg") and shutil.which("espeak-ng"):
            check_making(workdir, story)
        else:
            print("skip making clips (needs ffmpeg and espeak-ng)")

    return checks.report("the story and its clip generator")


if __name__ == "__main__":
    sys.exit(main())
