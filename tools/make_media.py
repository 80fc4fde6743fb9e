#!/usr/bin/env python3
"""Renders the game's video clips from tools/story.json and the story files of the build list with espeak-ng and
ffmpeg.

Every clip is a dark, grainy "found tape": its on-screen lines are drawn over a noisy background with a rolling
tracking band, scan lines, a vignette, a flicker and a VCR overlay (PLAY, clock, date), and its narration is spoken
by espeak-ng over a low hum and tape hiss.

Only the clips whose own entry changed are made: each made clip's fingerprint (its entry, what it takes from its
tape, the generator's version: this script and the tools' versions) is kept in OUT_DIR/fingerprints.json. Every
entry is checked first, and every clip to be made is spoken and measured before any is made, so that a bad entry
or a narration too long for its clip stops the run with every such entry named and nothing made. Each clip is
written to a temporary file and renamed into place, so an interrupted run leaves no broken clip.

The story owns what a clip says: the narration is spoken sentence by sentence, so the start of each is known, and
the caption cues of every clip are written to one manifest, OUT_DIR/captions.json (see CAPTIONS_ABOUT). The players
show the sentence being spoken from it, and the engine takes a clip's whole text (what the runner prints when the
clip starts) from its sentences; the scene data gives no copy of it.

A narrated clip's sound is brought to -16 LUFS (EBU R128, measured then applied), as `tapes import` brings real
footage, so that both play at one level. The clips that `tapes import` recorded in OUT_DIR/footage.json are footage,
never made here (not even with --force); their caption cues come from that record.

Where the players draw over a clip (in the 1280x720 canvas, 1.5 times the clip's size), the clip draws no text: the
top band (the HUD in its corners, the hint between them) and the bottom band (the answer prompt, the captions). The
clip's lines, its cue and the VCR overlay stay inside the TEXT_TOP..TEXT_BOTTOM band.

A tape written as a story file (a .tape in the data folder's build list, docs/STORY_FORMAT.md) is read by the tapes
program itself, `tapes story --json`, which prints each clip's narration, on-screen lines, cue and heading as the
game reads them: there is one reader of story files, the program's, and no second one here to drift from it. So a
build list with story files needs a built tapes (--tapes BIN, $TAPES, or build/{release,ci,debug,clang}/src/app/tapes).

Usage: make_media.sh [--force] [--story FILE] [--data DIR] [--tapes BIN] [OUT_DIR]   (OUT_DIR: <repo>/media)
       make_media.sh --validate [--story FILE] [--data DIR] [--tapes BIN]  (checks the stories only; needs no tools)
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import wave
import zlib

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
REPO_DIR = os.path.dirname(TOOLS_DIR)
DEFAULT_STORY = os.path.join(TOOLS_DIR, "story.json")
DEFAULT_OUT = os.path.join(REPO_DIR, "media")
DEFAULT_DATA = os.path.join(REPO_DIR, "data")
STORY_FILE_ENDING = ".tape"
# The builds whose tapes program reads the story files when none is named, in this order.
TAPES_BUILDS = ("release", "ci", "debug", "clang")
# What a title clip's line says for the number of tapes: "{tapes} TAPES. ONE WAY OUT." -> "FOUR TAPES. ONE WAY OUT."
TAPES_PLACEHOLDER = "{tapes}"
NUMBER_WORDS = ("ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN", "ELEVEN",
                "TWELVE")

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
FONT_PACKAGE = "fonts-dejavu-core"

WIDTH, HEIGHT, FPS = 854, 480, 25
MIN_SECONDS, MAX_SECONDS = 5.0, 12.0
LEAD_SECONDS = 0.5  # silence before the narration starts
TAIL_SECONDS = 0.9  # time after the narration, so the last line can be read
MAX_JOBS = 2

VOICE, VOICE_SPEED, VOICE_PITCH = "en-us+m3", "160", "28"

# How much narration an entry may have at all, checked before anything is spoken (how long it really lasts is
# measured when it is spoken, and must fit its clip). A clip lasts at most MAX_SECONDS, so at most SPOKEN_ROOM
# seconds of it are narration. At VOICE_SPEED (160 words a minute) the narrator speaks about 15 characters of
# ordinary text a second and never more than FASTEST_CHARS_PER_SECOND (a row of one-letter words); a sentence that
# says anything lasts at least SHORTEST_SENTENCE_SECONDS ("A."). A narration past either bound cannot fit a clip.
SPOKEN_ROOM = MAX_SECONDS - LEAD_SECONDS - TAIL_SECONDS
FASTEST_CHARS_PER_SECOND = 30
SHORTEST_SENTENCE_SECONDS = 0.2
MAX_NARRATION_CHARS = int(round(SPOKEN_ROOM * FASTEST_CHARS_PER_SECOND, 6))
MAX_NARRATION_SENTENCES = int(round(SPOKEN_ROOM / SHORTEST_SENTENCE_SECONDS, 6))

MAX_LINES = 5
MAX_LINE_CHARS = 40
MAX_CUE_CHARS = 38  # drawn after "> "
MAX_HEADING_CHARS = 30
MAX_LABEL_CHARS = 18
MAX_HINT_CHARS = 90

# The band of the picture that clips draw text in (clip pixels): below the top band, where the players show the
# HUD and hints (canvas y < 140), and above the bottom band, where they show the answer prompt and captions
# (canvas y > 496).
TEXT_TOP, TEXT_BOTTOM = 96, 328
TEXT_SIZE, LINE_STEP = 22, 30
HEADING_SIZE, HEADING_STEP = 26, 40
CUE_GAP = 12
MARGIN_X = 64
OSD_SIZE, OSD_MARGIN = 20, 24  # the VCR overlay: right-aligned at the band's top (PLAY) and bottom (clock, date)

CAPTIONS_NAME = "captions.json"
# The same text as tapes import writes (src/app/import_footage.cpp), so that neither rewrites the other's file for it.
CAPTIONS_ABOUT = ("Caption cues of the clips, written by tools/make_media.py and tapes import: per clip (its path in "
                  "the media folder) its sentences in order, each with the seconds from the clip's start at which "
                  "it shows (start) and at which it goes (end).")
LINES_NAME = "lines.json"
LINES_ABOUT = ("The lines of text the clips' pictures show, written by tools/make_media.py: per clip (its path in the "
               "media folder) its lines in the order they appear, each with the seconds from the clip's start at which "
               "it appears (start; it stays until the clip ends), its text as drawn and its kind (heading, line or "
               "cue). The browser page writes them beside the picture where the picture is too small to read.")
FOOTAGE_NAME = "footage.json"  # written by `tapes import`: the folder's clips of real footage, never made here
MADE_NAME = "fingerprints.json"
MADE_ABOUT = ("What tools/make_media.py made, by clip: the fingerprint of the story entry it was made from (with "
              "the generator's version). A clip whose fingerprint still matches is not made again; delete this "
              "file to remake every clip.")
SENTENCE_RE = re.compile(r"[^.?!]*[.?!]+|[^.?!]+$")

LOOKS = {
    # background, text, cue, grain, band speed (px/s), flicker, hum Hz, hum level, hiss level
    "main": dict(bg="0x161a15", text="0xdcdcc8", cue="0xf0c850", grain=20, band=90, flicker=0.035,
                 hum=55, hum_level=0.045, hiss=0.05),
    "failed": dict(bg="0x300a0a", text="0xf2c4bc", cue="0xff7a66", grain=30, band=170, flicker=0.07,
                   hum=41, hum_level=0.07, hiss=0.08),
    "end": dict(bg="0x0e1224", text="0xc8d2e8", cue="0xf0c850", grain=18, band=60, flicker=0.03,
                hum=55, hum_level=0.04, hiss=0.045),
    "title": dict(bg="0x131313", text="0xb8b8a8", cue="0xf0c850", grain=22, band=116, flicker=0.04,
                  hum=55, hum_level=0.04, hiss=0.05),
}

MEDIA_RE = re.compile(r"^[a-z0-9_]+(/[a-z0-9_]+)*\.mp4$")
CLOCK_RE = re.compile(r"^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$")
PART_SUFFIX = ".part.mp4"

print_lock = threading.Lock()

# Tool processes that are running now, so that an interrupted run can stop them.
children_lock = threading.Lock()
children = set()
stopping = threading.Event()


def say(message, stream=sys.stdout):
    with print_lock:
        print(message, file=stream, flush=True)


class StoryError(Exception):
    """The story file is malformed; the message names the file and the place."""


class ClipError(Exception):
    """Making one clip failed; the message names the clip."""


# ---------------------------------------------------------------------------------------------------------------------
# Story checks


class Checker:
    def __init__(self, path):
        self.path = path

    def fail(self, where, message):
        raise StoryError(f"{self.path}: {where}: {message}")

    def obj(self, value, where, required, optional=()):
        if not isinstance(value, dict):
            self.fail(where, "expected an object")
        for key in required:
            if key not in value:
                self.fail(where, f"missing \"{key}\"")
        unknown = sorted(set(value) - set(required) - set(optional))
        if unknown:
            self.fail(where, f"unknown key \"{unknown[0]}\"")
        return value

    def array(self, value, where, min_items=1, max_items=None):
        if not isinstance(value, list):
            self.fail(where, "expected an array")
        if len(value) < min_items:
            self.fail(where, f"expected at least {min_items} item(s)")
        if max_items is not None and len(value) > max_items:
            self.fail(where, f"expected at most {max_items} item(s)")
        return value

    def text(self, value, where, max_chars=None, allow_empty=False):
        if not isinstance(value, str):
            self.fail(where, "expected a string")
        if not allow_empty and not value.strip():
            self.fail(where, "must not be empty")
        if any(ord(ch) < 32 or ord(ch) == 127 for ch in value):
            self.fail(where, "control characters (such as a line break) are not allowed")
        if max_chars is not None and len(value) > max_chars:
            self.fail(where, f"{len(value)} characters, at most {max_chars} fit")
        return value

    def integer(self, value, where, low=None, high=None):
        if isinstance(value, bool) or not isinstance(value, int):
            self.fail(where, "expected an integer")
        if (low is not None and value < low) or (high is not None and value > high):
            self.fail(where, f"{value} is outside {low}..{high}")
        return value

    def boolean(self, value, where):
        if not isinstance(value, bool):
            self.fail(where, "expected true or false")
        return value


class Job:
    """One clip of the story: its entry, its place in the story file, the tape it belongs to (None: the menu)."""

    def __init__(self, clip, where, episode, index, placed=False):
        self.clip = clip
        self.where = where  # "episodes[0].clips[2]"; for a story file's clip its file and place, "FILE:LINE:COLUMN"
        self.placed = placed
        self.episode = episode
        self.index = index  # within its list: the tape's clock runs on by 20 s a clip
        self.media = clip["media"]

    def name(self, story_path):
        """How messages name the entry: the story file, the place in it and the clip."""
        if self.placed:
            return f"{self.where} ({self.media})"
        return f"{story_path}: {self.where} ({self.media})"


class PlacedChecker(Checker):
    """Checks a clip of a story file, whose entry is named by its place in that file ("FILE:LINE:COLUMN")."""

    def fail(self, where, message):
        raise StoryError(f"{self.path}: {message}")


def check_clip(chk, clip, where, seen_media):
    chk.obj(clip, where, ["media", "look", "narration", "lines", "cue"], ["heading", "duration"])
    media = chk.text(clip["media"], f"{where}.media")
    if not MEDIA_RE.match(media):
        chk.fail(f"{where}.media", f"\"{media}\" must be a relative path of lower-case names ending in .mp4")
    if media in seen_media:
        chk.fail(f"{where}.media", f"\"{media}\" is already used by {seen_media[media]}")
    seen_media[media] = where
    look = chk.text(clip["look"], f"{where}.look")
    if look not in LOOKS:
        chk.fail(f"{where}.look", f"\"{look}\" is not one of {', '.join(sorted(LOOKS))}")
    narration = chk.text(clip["narration"], f"{where}.narration", allow_empty=(look == "title"))
    check_narration_bounds(chk, narration, f"{where}.narration")
    if narration and " ".join(split_sentences(narration)) != narration:
        # The captions are its sentences joined by single spaces, and they are what the game shows and prints.
        chk.fail(f"{where}.narration", "sentences are separated by one space, with none at the ends")
    for i, line in enumerate(chk.array(clip["lines"], f"{where}.lines", 1, MAX_LINES)):
        chk.text(line, f"{where}.lines[{i}]", MAX_LINE_CHARS)
    chk.text(clip["cue"], f"{where}.cue", MAX_CUE_CHARS)
    if "heading" in clip:
        chk.text(clip["heading"], f"{where}.heading", MAX_HEADING_CHARS)
    if "duration" in clip:
        d = clip["duration"]
        if isinstance(d, bool) or not isinstance(d, (int, float)) or not MIN_SECONDS <= d <= MAX_SECONDS:
            chk.fail(f"{where}.duration", f"expected a number of seconds in {MIN_SECONDS:g}..{MAX_SECONDS:g}")
    elif not clip["narration"]:
        chk.fail(where, "a clip without narration needs a \"duration\"")


def check_narration_bounds(chk, narration, where):
    """Refuses a narration that no clip can hold, by its length alone: nothing of it is spoken."""
    room = f"a clip of at most {MAX_SECONDS:g} s has room for {SPOKEN_ROOM:g} s of narration"
    if len(narration) > MAX_NARRATION_CHARS:
        chk.fail(where, f"{len(narration)} characters; {room}, at most {MAX_NARRATION_CHARS} characters (about 25 "
                        f"words at the narrator's pace): shorten it")
    sentences = len(SENTENCE_RE.findall(narration))
    if sentences > MAX_NARRATION_SENTENCES:
        chk.fail(where, f"{sentences} sentences; {room}, at most {MAX_NARRATION_SENTENCES} sentences: shorten it")


def check_episode(chk, episode, where):
    chk.obj(episode, where, ["episode", "date", "clock", "clips"])
    chk.integer(episode["episode"], f"{where}.episode", 1)
    chk.text(episode["date"], f"{where}.date", 16)
    if not CLOCK_RE.match(chk.text(episode["clock"], f"{where}.clock")):
        chk.fail(f"{where}.clock", "expected HH:MM:SS")
    clips = chk.array(episode["clips"], f"{where}.clips")
    if all(isinstance(c, dict) for c in clips) and sum(1 for c in clips if c.get("look") == "end") != 1:
        chk.fail(f"{where}.clips", "expected exactly one clip with look \"end\" (the tape's last)")
    return clips


def find_tapes(given):
    """The tapes program that reads story files: `given`, $TAPES, a build of the tree, or one on the PATH."""
    if given:
        return given
    if os.environ.get("TAPES"):
        return os.environ["TAPES"]
    for build in TAPES_BUILDS:
        candidate = os.path.join(REPO_DIR, "build", build, "src", "app", "tapes")
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("tapes")


def story_files_of(data_dir):
    """The story files that the data folder's build list names; none when it cannot be read (tapes says why)."""
    try:
        with open(os.path.join(data_dir, "build.json"), encoding="utf-8") as f:
            scenes = json.load(f).get("scenes", [])
    except (OSError, ValueError, AttributeError):
        return []
    return [s for s in scenes if isinstance(s, str) and s.endswith(STORY_FILE_ENDING)] if isinstance(scenes, list) \
        else []


def read_story_files(data_dir, tapes):
    """The tapes of the build list's story files, as `tapes story --json` reads them: {"tapes", "stories"}."""
    files = story_files_of(data_dir)
    if not files:
        return None
    program = find_tapes(tapes)
    if not program:
        raise StoryError(f"{data_dir}/build.json: names the story file {files[0]}, which the tapes program reads: "
                         f"build it first (cmake --preset release && cmake --build --preset release) or name it "
                         f"with --tapes BIN or $TAPES")
    try:
        run = subprocess.run([program, "story", "--json", "--data", data_dir], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120)
    except (OSError, subprocess.SubprocessError) as e:
        raise StoryError(f"{program}: cannot run it to read the story files: {e}")
    if run.returncode != 0:
        lines = run.stderr.decode("utf-8", "replace").strip().splitlines() or [f"exit {run.returncode}"]
        raise StoryError("\n".join(line[len("tapes: "):] if line.startswith("tapes: ") else line for line in lines))
    try:
        told = json.loads(run.stdout.decode("utf-8"))
        if not isinstance(told, dict) or not isinstance(told.get("tapes"), int) or \
                not isinstance(told.get("stories"), list):
            raise ValueError("not {\"tapes\": N, \"stories\": [...]}")
        return told
    except (ValueError, UnicodeDecodeError) as e:
        raise StoryError(f"{program} story --json: printed no story: {e}")


def number_of_tapes(count):
    return NUMBER_WORDS[count] if count < len(NUMBER_WORDS) else str(count)


def load_story(path, data_dir=None, tapes=None):
    """Reads and checks the story, with the story files of the build list in `data_dir` (read by the tapes program
    `tapes`); returns its jobs in story order. Every entry is checked: StoryError names each bad one (one line
    each), not only the first."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except OSError as e:
        raise StoryError(f"{path}: cannot read: {e.strerror}")
    except UnicodeDecodeError:
        raise StoryError(f"{path}: not valid UTF-8")
    except json.JSONDecodeError as e:
        raise StoryError(f"{path}: line {e.lineno}, column {e.colno}: {e.msg}")
    chk = Checker(path)
    errors = []

    def checked(check, *args):
        """(whether the check passed, what it returned); a failure is noted and the next entry is checked."""
        try:
            return True, check(*args)
        except StoryError as e:
            errors.append(str(e))
            return False, None

    chk.obj(data, "top level", ["episodes"], ["about", "menu"])
    told = read_story_files(data_dir, tapes) if data_dir else None
    seen_media = {}
    jobs = []
    lists = []
    if "menu" in data:
        chk.obj(data["menu"], "menu", ["clips"])
        menu_clips = chk.array(data["menu"]["clips"], "menu.clips")
        # The title clip counts the tapes: those of the build list when it has story files, else the story's.
        count = told["tapes"] if told else len(data["episodes"]) if isinstance(data["episodes"], list) else 0
        for clip in menu_clips:
            if isinstance(clip, dict) and isinstance(clip.get("lines"), list):
                clip["lines"] = [line.replace(TAPES_PLACEHOLDER, number_of_tapes(count)) if isinstance(line, str)
                                 else line for line in clip["lines"]]
        lists.append((None, "menu", menu_clips))
    numbers = {}
    for e, episode in enumerate(chk.array(data["episodes"], "episodes")):
        ok, clips = checked(check_episode, chk, episode, f"episodes[{e}]")
        if not ok:
            continue
        number = episode["episode"]
        if number in numbers:
            errors.append(f"{path}: episodes[{e}].episode: episode {number} is already episodes[{numbers[number]}]")
        numbers[number] = e
        lists.append((episode, f"episodes[{e}]", clips))
    for episode, where, clips in lists:
        for i, clip in enumerate(clips):
            place = f"{where}.clips[{i}]"
            if checked(check_clip, chk, clip, place, seen_media)[0]:
                jobs.append(Job(clip, place, episode, i))
    for tape in told["stories"] if told else []:
        episode = {"episode": tape["number"], "date": tape["date"], "clock": tape["clock"]}
        for i, told_clip in enumerate(tape["clips"]):
            where = told_clip["where"]
            clip = {key: value for key, value in told_clip.items() if key != "where"}
            if checked(check_clip, PlacedChecker(where), clip, where, seen_media)[0]:
                jobs.append(Job(clip, where, episode, i, placed=True))
    if errors:
        raise StoryError("\n".join(errors))
    return jobs


# ---------------------------------------------------------------------------------------------------------------------
# Filter graph


def escape_value(value):
    """Escapes a filter option value for both levels of ffmpeg's filter graph syntax."""
    value = re.sub(r"([\\':])", r"\\\1", str(value))
    return re.sub(r"([\\'\[\],;])", r"\\\1", value)


def filt(name, **options):
    if not options:
        return name
    return name + "=" + ":".join(f"{key}={escape_value(value)}" for key, value in options.items())


def drawtext(textfile, size, color, x, y, font=FONT, enable=None, alpha=None, expand=False):
    options = dict(fontfile=font, textfile=textfile, expansion="normal" if expand else "none", fontsize=size,
                   fontcolor=color, shadowcolor="black@0.8", shadowx=2, shadowy=2, x=x, y=y)
    if enable is not None:
        options["enable"] = enable
    if alpha is not None:
        options["alpha"] = alpha
    return filt("drawtext", **options)


def reveal_times(texts, start, span):
    """Times at which each text appears: spread over the narration in proportion to the text lengths."""
    weights = [len(t) + 8 for t in texts]
    total = float(sum(weights))
    times, before = [], 0
    for w in weights:
        times.append(round(start + span * before / total, 2))
        before += w
    return times


def line_times(clip, speech):
    """When each of a narrated clip's lines and then its cue appears: spread over its `speech` seconds of narration."""
    return reveal_times(clip["lines"] + ["> " + clip["cue"]], LEAD_SECONDS, max(0.5, speech - 0.4))


def screen_lines(clip, speech):
    """The lines a clip's picture shows, as build_graph draws them: [{"start", "text", "kind"}] in order."""
    lines = []
    if clip.get("heading"):
        lines.append({"start": 0.0, "text": clip["heading"], "kind": "heading"})
    if clip["look"] == "title":
        # Drawn from the first frame, the cue blinking.
        return lines + [{"start": 0.0, "text": line, "kind": "line"} for line in clip["lines"]] + \
            [{"start": 0.0, "text": clip["cue"], "kind": "cue"}]
    times = line_times(clip, speech)
    lines += [{"start": times[i], "text": line, "kind": "line"} for i, line in enumerate(clip["lines"])]
    return lines + [{"start": times[-1], "text": "> " + clip["cue"], "kind": "cue"}]


def build_graph(clip, episode, index, duration, speech, workdir, seed):
    look = LOOKS[clip["look"]]
    d = f"{duration:.2f}"
    files = {}

    def textfile(name, content):
        with open(os.path.join(workdir, name), "w", encoding="utf-8") as f:
            f.write(content)
        files[name] = content
        return name

    text_filters = []
    lines = clip["lines"]
    cue = "> " + clip["cue"]
    if clip["look"] == "title":
        text_filters.append(drawtext(textfile("heading.txt", clip.get("heading", "")), 96, "0xe8e2d0", "(w-tw)/2",
                                     "140", font=FONT_BOLD))
        y = 270
        for i, line in enumerate(lines):
            text_filters.append(drawtext(textfile(f"line{i}.txt", line), 26, look["text"], "(w-tw)/2", str(y)))
            y += LINE_STEP
        text_filters.append(drawtext(textfile("cue.txt", clip["cue"]), 26, look["cue"], "(w-tw)/2", str(y + 16),
                                     enable="lt(mod(t,1),0.6)"))
    else:
        heading_rows = HEADING_STEP if "heading" in clip else 0
        block = heading_rows + len(lines) * LINE_STEP + CUE_GAP + LINE_STEP
        top = TEXT_TOP + max(0, (TEXT_BOTTOM - TEXT_TOP - block) // 2)
        if "heading" in clip:
            text_filters.append(drawtext(textfile("heading.txt", clip["heading"]), HEADING_SIZE, "0xf4eedc",
                                         str(MARGIN_X), str(top), font=FONT_BOLD, alpha="min(1,t*2)"))
        times = line_times(clip, speech)
        for i, line in enumerate(lines + [cue]):
            is_cue = i == len(lines)
            y = top + heading_rows + i * LINE_STEP + (CUE_GAP if is_cue else 0)
            t0 = times[i]
            text_filters.append(drawtext(textfile(f"line{i}.txt", line), TEXT_SIZE,
                                         look["cue"] if is_cue else look["text"],
                                         f"{MARGIN_X}+random(1)*1.5", str(y), enable=f"gte(t,{t0})",
                                         alpha=f"min(1,(t-{t0})*3)"))

    # VCR overlay: play / stop / rewind marker at the top right of the text band, clock and date at its bottom
    # right (the corners of the picture are under the players' HUD and prompts).
    osd = []
    end_marker = None
    if clip["look"] == "end":
        end_marker = ("STOP \u25a0", duration - 1.2)
    elif clip["look"] == "failed":
        end_marker = ("\u25c0\u25c0 REW", duration - 1.0)
    right = f"w-tw-{OSD_MARGIN}"
    play = textfile("play.txt", "PLAY \u25b6")
    if end_marker:
        osd.append(drawtext(play, OSD_SIZE, "white@0.85", right, str(TEXT_TOP),
                            enable=f"lt(t,{end_marker[1]:.2f})"))
        osd.append(drawtext(textfile("marker.txt", end_marker[0]), OSD_SIZE, "white@0.85", right, str(TEXT_TOP),
                            enable=f"gte(t,{end_marker[1]:.2f})"))
    else:
        osd.append(drawtext(play, OSD_SIZE, "white@0.85", right, str(TEXT_TOP)))
    if episode is not None:
        h, m, s = (int(p) for p in episode["clock"].split(":"))
        base = h * 3600 + m * 60 + s + index * 20
        osd.append(drawtext(textfile("clock.txt", "%{pts:gmtime:" + str(base) + ":%H\\:%M\\:%S}"), OSD_SIZE,
                            "white@0.85", right, str(TEXT_BOTTOM - 2 * OSD_SIZE - 8), expand=True))
        osd.append(drawtext(textfile("date.txt", episode["date"]), OSD_SIZE, "white@0.85", right,
                            str(TEXT_BOTTOM - OSD_SIZE)))

    flicker = f"{look['flicker']}*sin(2*PI*t*7/{d})*sin(2*PI*t*3/{d})"
    band_travel = HEIGHT + 100
    video = ";".join([
        filt("color", c=look["bg"], s=f"{WIDTH}x{HEIGHT}", r=FPS, d=d) + ",format=yuv420p[bg]",
        filt("color", c="0x8c8c8c", s=f"{WIDTH}x14", r=FPS, d=d) + ",format=yuv420p,"
        + filt("noise", c0s=70, c0f="t", all_seed=seed + 1) + "[band]",
        "[bg][band]" + ",".join(
            [filt("overlay", x=0, y=f"mod(t*{look['band']},{band_travel})-50", eval="frame")]
            + [filt("vignette", angle="PI/4")]
            + text_filters
            + [filt("drawgrid", w="iw", h=3, t=1, c="black@0.35")]
            + osd
            + [filt("noise", c0s=look["grain"], c0f="t+u", all_seed=seed),
               filt("eq", brightness=flicker, eval="frame"),
               filt("chromashift", cbh=2, crh=-2)]) + "[v]",
    ])

    beds = [
        filt("anoisesrc", d=d, c="brown", a=look["hiss"], seed=seed, r=44100),
        filt("anoisesrc", d=d, c="pink", a=look["hiss"] / 4, seed=seed + 2, r=44100) + ","
        + filt("highpass", f=3000),
        filt("sine", f=look["hum"], d=d, r=44100) + "," + filt("volume", volume=look["hum_level"]),
        filt("sine", f=look["hum"] * 2, d=d, r=44100) + "," + filt("volume", volume=look["hum_level"] / 3),
    ]
    audio = []
    labels = []
    if speech > 0:
        audio.append("[0:a]" + ",".join([
            "aresample=44100",
            filt("volume", volume=2.2),
            filt("adelay", delays=int(LEAD_SECONDS * 1000), all=1),
            filt("aecho", in_gain=0.8, out_gain=0.8, delays="45|110", decays="0.3|0.15"),
            filt("apad", whole_dur=d)]) + "[voice]")
        labels.append("[voice]")
    for i, bed in enumerate(beds):
        audio.append(bed + f"[bed{i}]")
        labels.append(f"[bed{i}]")
    fade = 0.02 if clip["look"] == "title" else 0.3
    audio.append("".join(labels) + ",".join([
        filt("amix", inputs=len(labels), duration="first", normalize=0),
        filt("alimiter", limit=0.9),
        filt("afade", t="in", d=fade),
        filt("afade", t="out", st=f"{duration - fade * 2:.2f}", d=fade * 2),
        filt("aformat", sample_rates=44100, channel_layouts="stereo")]) + "[a]")
    return video + ";" + ";".join(audio)


# ---------------------------------------------------------------------------------------------------------------------
# Rendering


def wav_seconds(path):
    with wave.open(path, "rb") as w:
        return w.getnframes() / float(w.getframerate())


def run_tool(args, clip_name, tool, cwd):
    with children_lock:
        if stopping.is_set():
            raise ClipError(f"{clip_name}: stopped")
        try:
            process = subprocess.Popen(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
        except OSError as e:
            raise ClipError(f"{clip_name}: cannot run {tool}: {e.strerror}")
        children.add(process)
    try:
        _, stderr = process.communicate()
    finally:
        with children_lock:
            children.discard(process)
    if stopping.is_set():
        raise ClipError(f"{clip_name}: stopped")
    if process.returncode != 0:
        tail = "\n".join(stderr.decode("utf-8", "replace").strip().splitlines()[-15:])
        raise ClipError(f"{clip_name}: {tool} failed (exit {process.returncode}):\n{tail}")
    return stderr.decode("utf-8", "replace")


def stop_children():
    with children_lock:
        stopping.set()
        for process in children:
            process.terminate()


def interrupt(signum, frame):
    raise KeyboardInterrupt


def split_sentences(narration):
    """The narration's sentences, in order (a trailing part without a full stop counts as one)."""
    return [part.strip() for part in SENTENCE_RE.findall(narration) if part.strip()]


def speak(clip, workdir, name):
    """Speaks the narration sentence by sentence into workdir/voice.wav; returns each sentence with its seconds.
    Errors name the entry by `name`."""
    spoken = []
    params, frames = None, []
    for i, sentence in enumerate(split_sentences(clip["narration"])):
        with open(os.path.join(workdir, f"sentence{i}.txt"), "w", encoding="utf-8") as f:
            f.write(sentence + "\n")
        run_tool(["espeak-ng", "-v", VOICE, "-s", VOICE_SPEED, "-p", VOICE_PITCH, "-f", f"sentence{i}.txt",
                  "-w", f"sentence{i}.wav"], name, "espeak-ng", workdir)
        try:
            with wave.open(os.path.join(workdir, f"sentence{i}.wav"), "rb") as w:
                if params is None:
                    params = w.getparams()
                elif (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (
                        params.nchannels, params.sampwidth, params.framerate):
                    raise ClipError(f"{name}: espeak-ng spoke sentence {i + 1} in another sound format")
                frames.append(w.readframes(w.getnframes()))
                spoken.append((sentence, w.getnframes() / float(w.getframerate())))
        except (OSError, EOFError, wave.Error) as e:
            raise ClipError(f"{name}: espeak-ng wrote no readable sound for sentence {i + 1}: {e}")
    with wave.open(os.path.join(workdir, "voice.wav"), "wb") as out:
        out.setparams(params)
        for chunk in frames:
            out.writeframes(chunk)
    return spoken


def clip_duration(clip, speech, name):
    """The clip's length in seconds for `speech` seconds of narration; ClipError naming the entry (`name`) when the
    narration does not fit."""
    if "duration" in clip:
        duration = float(clip["duration"])
    else:
        duration = max(MIN_SECONDS, LEAD_SECONDS + speech + TAIL_SECONDS)
    if "duration" in clip and LEAD_SECONDS + speech > duration:
        raise ClipError(f"{name}: the narration lasts {speech:.1f} s; at most {duration - LEAD_SECONDS:.1f} s "
                        f"fit the clip's duration of {duration:g} s, shorten it in the story")
    if duration > MAX_SECONDS:
        room = MAX_SECONDS - LEAD_SECONDS - TAIL_SECONDS
        raise ClipError(f"{name}: the narration lasts {speech:.1f} s; at most {room:.1f} s fit a "
                        f"{MAX_SECONDS:g} s clip, shorten it in the story")
    return round(duration, 2)


def caption_cues(spoken, duration):
    """One cue a sentence: from the moment it is spoken until the next one starts (the last: until the clip ends)."""
    cues, start = [], LEAD_SECONDS
    for i, (sentence, seconds) in enumerate(spoken):
        end = duration if i == len(spoken) - 1 else start + seconds
        cues.append({"start": round(start, 3), "end": round(min(end, duration), 3), "text": sentence})
        start += seconds
    return cues


class Spoken:
    """A clip's narration spoken into its own work folder, its length known and checked: all a clip needs before
    its picture is made."""

    def __init__(self, job, workdir, story_path):
        self.job = job
        self.workdir = workdir
        self.name = job.name(story_path)
        spoken = speak(job.clip, workdir, self.name) if job.clip["narration"] else []
        self.speech = sum(seconds for _, seconds in spoken)
        self.duration = clip_duration(job.clip, self.speech, self.name)
        self.cues = caption_cues(spoken, self.duration)
        self.lines = screen_lines(job.clip, self.speech)


# ---------------------------------------------------------------------------------------------------------------------
# Loudness

# What a narrated clip's sound is brought to (EBU R128), as `tapes import` brings footage (src/platform/media/footage.h):
# integrated loudness in LUFS, the loudness range in LU, and the true peak aimed under, in dBTP (below the -1 dBTP
# ceiling: the AAC encoder's output peaks a little above its input).
TARGET_LUFS, LOUDNESS_RANGE, TRUE_PEAK_AIM = -16.0, 11.0, -1.5


def loudnorm(measured=None):
    """ffmpeg's loudnorm filter at the target: measuring (its report printed as JSON), or applying a measurement
    (a plain gain where the true peak allows it)."""
    options = dict(I=TARGET_LUFS, TP=TRUE_PEAK_AIM, LRA=LOUDNESS_RANGE, print_format="json")
    if measured:
        options.update(measured_I=measured["input_i"], measured_TP=measured["input_tp"],
                       measured_LRA=measured["input_lra"], measured_thresh=measured["input_thresh"],
                       offset=measured["target_offset"], linear="true")
    return filt("loudnorm", **options)


def loudness_report(printed):
    """The input_* figures and target_offset of loudnorm's JSON report at the end of what ffmpeg printed, as
    numbers; None when there is none or the sound is silent ("-inf")."""
    start, end = printed.rfind("{"), printed.rfind("}")
    try:
        report = json.loads(printed[start:end + 1]) if 0 <= start < end else {}
        values = {key: float(report[key]) for key in ("input_i", "input_tp", "input_lra", "input_thresh",
                                                       "target_offset")}
    except (ValueError, KeyError, TypeError):
        return None
    return values if all(abs(v) != float("inf") and v == v for v in values.values()) else None


def normalise_loudness(rendered, part, clip, duration, name, workdir):
    """Writes the clip `rendered` to `part` with its sound at TARGET_LUFS: measured in one pass, applied in a
    second, the picture copied as it is, the clip `duration` seconds long as rendered; so that narrated clips and
    imported footage play at one level. A clip
    without narration (the title's hum and hiss) is copied as it is: raised to the target, its noise would roar."""
    if not clip["narration"]:
        shutil.copyfile(rendered, part)
        return
    printed = run_tool(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", rendered, "-map", "0:a:0",
                        "-af", "aformat=channel_layouts=stereo," + loudnorm(), "-f", "null", "-"], name, "ffmpeg", workdir)
    measured = loudness_report(printed)
    if measured is None:
        raise ClipError(f"{name}: ffmpeg measured no loudness of the clip's sound")
    run_tool(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", rendered, "-map", "0:v:0",
              "-map", "0:a:0", "-c:v", "copy",
              "-af", "aformat=channel_layouts=stereo," + loudnorm(measured) + ",aresample=44100,aformat=channel_layouts=stereo",
              "-c:a", "aac",
              "-b:a", "96k", "-t", f"{duration:.2f}", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact",
              "-movflags", "+faststart", "-f", "mp4", part], name, "ffmpeg", workdir)


def make_clip(spoken, out_dir):
    """Makes the clip of a spoken entry (the picture, and the sound over its narration, at the target loudness) and
    moves it into place."""
    job = spoken.job
    workdir = spoken.workdir
    target = media_target(out_dir, job.media)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    seed = zlib.crc32(job.media.encode("utf-8")) % 100000
    inputs = ["-i", "voice.wav"] if job.clip["narration"] else []
    graph = build_graph(job.clip, job.episode, job.index, spoken.duration, spoken.speech, workdir, seed)
    with open(os.path.join(workdir, "graph.txt"), "w", encoding="utf-8") as f:
        f.write(graph)
    part = part_path(target, PART_SUFFIX)
    args = (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-filter_threads", "1"]
            + inputs
            + ["-filter_complex_script", "graph.txt", "-map", "[v]", "-map", "[a]", "-t", f"{spoken.duration:.2f}",
               "-c:v", "libx264", "-preset", "veryfast", "-crf", "28", "-maxrate", "700k", "-bufsize", "1400k",
               "-pix_fmt", "yuv420p", "-g", str(FPS * 2), "-threads", "1",
               "-c:a", "aac", "-b:a", "96k",
               "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
               "-movflags", "+faststart", "-f", "mp4", os.path.join(workdir, "rendered.mp4")])
    # The part file is created here, new (never through a link, never over a file that is there), so that ffmpeg
    # writes into a file of this run's own and only that file is removed when it fails.
    os.close(create_part(part))
    try:
        run_tool(args, spoken.name, "ffmpeg", workdir)
        normalise_loudness(os.path.join(workdir, "rendered.mp4"), part, job.clip, spoken.duration, spoken.name,
                           workdir)
        os.replace(part, target)
    finally:
        if os.path.lexists(part):
            os.remove(part)


# ---------------------------------------------------------------------------------------------------------------------
# What is up to date


def generator_version():
    """What makes the same entry come out differently: this script (everything it draws and mixes is in it) and
    the versions of the tools it runs. A tool that cannot tell its version counts as "unknown"."""
    digest = hashlib.sha256()
    with open(os.path.abspath(__file__), "rb") as f:
        digest.update(f.read())
    for tool, flag in (("ffmpeg", "-version"), ("espeak-ng", "--version")):
        try:
            out = subprocess.run([tool, flag], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            line = out.stdout.decode("utf-8", "replace").splitlines()[0] if out.returncode == 0 and out.stdout else ""
        except (OSError, subprocess.SubprocessError, IndexError):
            line = ""
        digest.update(f"\n{tool}: {line or 'unknown'}".encode("utf-8"))
    return digest.hexdigest()


def fingerprint(job, version):
    """The fingerprint of a clip: its own entry, what it takes from its tape (the date, and the clock it starts at)
    and the generator's version. An edit of any other entry leaves it alone."""
    tape = None
    if job.episode is not None:
        tape = {"date": job.episode["date"], "clock": job.episode["clock"], "index": job.index}
    text = json.dumps({"clip": job.clip, "tape": tape, "generator": version}, sort_keys=True, ensure_ascii=False)
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def read_made(out_dir):
    """What an earlier run made, by clip: {"fingerprint"}; nothing when the record is missing or unreadable (every
    clip is then made again). Only the fingerprint is read: it decides whether a clip is made again, never what the
    captions say (those come from the narration spoken again, see Spoken)."""
    try:
        with open(os.path.join(out_dir, MADE_NAME), encoding="utf-8") as f:
            clips = json.load(f)["clips"]
        return {media: {"fingerprint": entry["fingerprint"]} for media, entry in clips.items()
                if isinstance(entry, dict) and isinstance(entry.get("fingerprint"), str)}
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return {}


def write_json(out_dir, name, document):
    """Writes OUT_DIR/NAME (through a file beside it, renamed into place) when its content changed."""
    target = os.path.join(out_dir, name)
    text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == text:
                return
    except (OSError, UnicodeDecodeError):
        pass
    part = part_path(target, ".part")
    handle = create_part(part)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(part, target)
    finally:
        if os.path.lexists(part):
            os.remove(part)


def write_made(out_dir, made):
    write_json(out_dir, MADE_NAME, {"about": MADE_ABOUT, "clips": dict(sorted(made.items()))})


def read_footage(out_dir):
    """The clips of real footage in the media folder, which `tapes import` wrote and records in footage.json: {media:
    its caption cues}. They are never made here, whatever the story says. A record that is there but cannot be read
    raises ClipError: making its clips anew would write over the footage."""
    path = os.path.join(out_dir, FOOTAGE_NAME)
    if not os.path.lexists(path):
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            clips = json.load(f)["clips"]
        footage = {media: entry["cues"] for media, entry in clips.items()}
        if all(isinstance(cues, list) and all(isinstance(c, dict) and set(c) == {"start", "end", "text"}
                                              for c in cues) for cues in footage.values()):
            return footage
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        pass
    raise ClipError(f"{path} cannot be read (tapes import writes it: the folder's clips of real footage); mend or "
                    "delete it, and import the footage again, so that no clip of footage is made over")


def write_lines(out_dir, jobs, lines, footage):
    """Writes the on-screen lines of every clip of the story that `lines` has (by media path), but for the footage,
    whose picture is its own."""
    write_json(out_dir, LINES_NAME, {"about": LINES_ABOUT, "clips": {
        job.media: lines[job.media] for job in sorted(jobs, key=lambda j: j.media)
        if job.media not in footage and lines.get(job.media)}})


def write_captions(out_dir, jobs, cues, footage):
    """Writes the cues of every clip of the story that `cues` has cues for (by media path), but for the footage,
    and those of the footage (from its record)."""
    clips = {job.media: cues[job.media] for job in jobs if job.media not in footage and cues.get(job.media)}
    clips.update({media: footage_cues for media, footage_cues in footage.items() if footage_cues})
    write_json(out_dir, CAPTIONS_NAME, {"about": CAPTIONS_ABOUT, "clips": dict(sorted(clips.items()))})


# ---------------------------------------------------------------------------------------------------------------------
# Where it writes: only inside the media folder, and only into files of its own


def media_target(out_dir, media):
    return os.path.join(out_dir, *media.split("/"))


def part_path(target, suffix):
    """The temporary file a file is written to before it is renamed into place: hidden, beside it."""
    return os.path.join(os.path.dirname(target), "." + os.path.basename(target) + suffix)


def create_part(path):
    """Creates the temporary file `path`, new: never through a link, never over something that is there."""
    return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)


def outside_link(out_dir, media):
    """The first folder on the way to a clip's file that is a link leading outside the media folder (once every
    link is resolved), or None. A folder that does not exist yet is made as a folder, inside."""
    root = os.path.realpath(out_dir)
    folder = out_dir
    for name in media.split("/")[:-1]:
        folder = os.path.join(folder, name)
        if not os.path.lexists(folder):
            return None
        resolved = os.path.realpath(folder)
        if os.path.islink(folder) and os.path.commonpath([root, resolved]) != root:
            return folder, resolved
    return None


def check_output_paths(out_dir, jobs, story_path):
    """Every clip's folder inside the media folder, and no stranger's file where a temporary file of this generator
    goes: the message of each one that is not (an empty list: all are)."""
    errors = []
    for job in jobs:
        link = outside_link(out_dir, job.media)
        if link:
            errors.append(f"{job.name(story_path)}: {link[0]} is a link to {link[1]}, outside the media folder "
                          f"{out_dir}; make it a folder of the media folder")
    targets = [media_target(out_dir, job.media) for job in jobs if not outside_link(out_dir, job.media)]
    parts = [part_path(t, PART_SUFFIX) for t in targets]
    parts += [part_path(os.path.join(out_dir, name), ".part") for name in (MADE_NAME, CAPTIONS_NAME, LINES_NAME)]
    for part in parts:
        if os.path.lexists(part) and (os.path.islink(part) or not os.path.isfile(part)):
            errors.append(f"{part}: is not a file this generator left; move it away (clips are made through this "
                          f"name)")
    return errors


def remove_stale_parts(out_dir, jobs):
    """Removes the temporary files an interrupted run of this generator left: each at the name it uses for one of
    the story's clips or manifests, and a plain file. Anything else in the folders is not its own and stays."""
    targets = [media_target(out_dir, job.media) for job in jobs]
    parts = [part_path(t, PART_SUFFIX) for t in targets]
    parts += [part_path(os.path.join(out_dir, name), ".part") for name in (MADE_NAME, CAPTIONS_NAME, LINES_NAME)]
    for part in sorted(set(parts)):
        if os.path.isfile(part) and not os.path.islink(part):
            os.remove(part)


def check_tools():
    missing = [(tool, package) for tool, package in (("ffmpeg", "ffmpeg"), ("espeak-ng", "espeak-ng"))
               if shutil.which(tool) is None]
    if missing:
        tool, package = missing[0]
        raise ClipError(f"{tool} not found; install it with: apt-get install {package}")
    for font in (FONT, FONT_BOLD):
        if not os.path.isfile(font):
            raise ClipError(f"font {font} not found; install it with: apt-get install {FONT_PACKAGE}")


def run_all(pool, items, work, failed):
    """Runs `work` on every item in the pool and waits for all; returns their error messages."""
    futures = [pool.submit(work, item) for item in items]
    errors = []
    try:
        for future in futures:
            try:
                future.result()
            except ClipError as e:
                errors.append(str(e))
            except OSError as e:
                errors.append(f"{e.filename or 'media'}: {e.strerror or e}")
    except KeyboardInterrupt:
        failed.set()
        stop_children()
        pool.shutdown(wait=True, cancel_futures=True)
        raise
    return errors


def main(argv):
    parser = argparse.ArgumentParser(prog="make_media.sh", description="Renders the game's clips from the story.")
    parser.add_argument("out_dir", nargs="?", default=DEFAULT_OUT, help="media folder (default: <repo>/media)")
    parser.add_argument("--story", default=DEFAULT_STORY, help="story file (default: tools/story.json)")
    parser.add_argument("--data", default=DEFAULT_DATA,
                        help="data folder whose build list's story files (.tape) are made too (default: <repo>/data)")
    parser.add_argument("--tapes", help="the tapes program that reads the story files (default: $TAPES, or a build "
                                        "of this tree)")
    parser.add_argument("--force", action="store_true", help="remake every clip")
    parser.add_argument("--validate", action="store_true", help="only check the story file (needs no tools)")
    options = parser.parse_args(argv)

    try:
        jobs = load_story(options.story, options.data, options.tapes)
    except StoryError as e:
        for line in str(e).splitlines():
            say(f"make_media: {line}", sys.stderr)
        return 1
    if options.validate:
        files = story_files_of(options.data)
        say(f"{options.story}" + (f" and {len(files)} story file(s)" if files else "") +
            f": {len(jobs)} clips, story is valid")
        return 0

    out_dir = os.path.abspath(options.out_dir)
    try:
        check_tools()
        os.makedirs(out_dir, exist_ok=True)
        errors = check_output_paths(out_dir, jobs, options.story)
        if not errors:
            remove_stale_parts(out_dir, jobs)
    except (ClipError, OSError) as e:
        say(f"make_media: {e}", sys.stderr)
        return 1
    if errors:
        for error in errors:
            say(f"make_media: {error}", sys.stderr)
        say("make_media: no clip made", sys.stderr)
        return 1

    try:
        footage = read_footage(out_dir)
    except ClipError as e:
        say(f"make_media: {e}", sys.stderr)
        return 1
    version = generator_version()
    earlier = read_made(out_dir)
    story_clips = {job.media for job in jobs if job.media not in footage}
    made = {}
    todo = []
    missing_footage = []
    for job in jobs:
        if job.media in footage:
            if not os.path.isfile(media_target(out_dir, job.media)):
                missing_footage.append(job.media)
            continue
        mark = fingerprint(job, version)
        entry = earlier.get(job.media)
        current = (not options.force and entry is not None and entry["fingerprint"] == mark
                   and os.path.isfile(media_target(out_dir, job.media)))
        if current:
            made[job.media] = entry
        else:
            todo.append((job, mark))

    failed = threading.Event()
    lock = threading.Lock()
    with tempfile.TemporaryDirectory(prefix="tapes-media-") as workroot, \
            concurrent.futures.ThreadPoolExecutor(max_workers=MAX_JOBS) as pool:
        # First every entry is spoken and measured, so that a narration too long for its clip stops the run (naming
        # every such entry) before any clip is made. The clips that are up to date are spoken too: their caption
        # cues are rebuilt from their narration, never taken from what the record says (a second a run).
        spoken = {}

        def prepare(job):
            workdir = os.path.join(workroot, f"clip{jobs.index(job)}")
            os.makedirs(workdir)
            result = Spoken(job, workdir, options.story)
            with lock:
                spoken[job.media] = result

        generated = [job for job in jobs if job.media not in footage]
        errors = run_all(pool, generated, prepare, failed)
        if errors:
            for error in errors:
                say(f"make_media: {error}", sys.stderr)
            say(f"make_media: no clip made; {len(errors)} of the {len(generated)} clip(s) cannot be made",
                sys.stderr)
            return 1

        def render(item):
            job, mark = item
            if failed.is_set():
                return
            try:
                make_clip(spoken[job.media], out_dir)
            except (ClipError, OSError):
                failed.set()
                raise
            with lock:
                made[job.media] = {"fingerprint": mark}
                # Recorded clip by clip, so that an interrupted run keeps what it finished; a clip not made yet keeps
                # the record of the file it still has (a changed entry's fingerprint does not match it).
                write_made(out_dir, {**{m: e for m, e in earlier.items() if m in story_clips}, **made})
            say(f"made {job.media} ({spoken[job.media].duration:.1f} s)")

        errors = run_all(pool, todo, render, failed)
    for error in errors:
        say(f"make_media: {error}", sys.stderr)
    # The captions of the clips as they are on disk: those up to date or made now. A clip that was to be made and
    # was not (a failure) has none: its file is from another entry, whose sentences are not known.
    recorded = {**{m: e for m, e in earlier.items() if m in story_clips}, **made}
    try:
        write_made(out_dir, recorded)
        write_captions(out_dir, jobs, {media: spoken[media].cues for media in made}, footage)
        write_lines(out_dir, jobs, {media: spoken[media].lines for media in made}, footage)
    except OSError as e:
        say(f"make_media: cannot write in {out_dir}: {e.strerror}", sys.stderr)
        return 1
    for media in missing_footage:
        say(f"make_media: {media} is footage ({FOOTAGE_NAME}) but its file is gone; import it again with tapes "
            "import (it is not made from the story)", sys.stderr)
    if errors or missing_footage:
        return 1
    kept = len(jobs) - len(todo) - sum(1 for job in jobs if job.media in footage)
    say(f"{len(todo)} clip(s) made, {kept} up to date"
        + (f", {len(footage)} of footage (tapes import) not made" if footage else "") + f" in {out_dir}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        say("make_media: interrupted; finished clips are kept, unfinished ones were removed", sys.stderr)
        sys.exit(130)
