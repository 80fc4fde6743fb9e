#!/usr/bin/env python3
"""Renders the game's video clips from tools/story.json with espeak-ng and ffmpeg.

Every clip is a dark, grainy "found tape": its on-screen lines are drawn over a noisy background with a rolling
tracking band, scan lines, a vignette, a flicker and a VCR overlay (PLAY, clock, date), and its narration is spoken
by espeak-ng over a low hum and tape hiss. Only clips that are missing or older than the story or this script are
made; each is written to a temporary file and renamed into place, so an interrupted run leaves no broken clip.

The narration is spoken sentence by sentence, so the start of each is known: the caption cues of every clip are
written to one manifest, OUT_DIR/captions.json (see CAPTIONS_ABOUT), which the players read to show the sentence
being spoken.

Where the players draw over a clip (in the 1280x720 canvas, 1.5 times the clip's size), the clip draws no text: the
top band (the HUD in its corners, the hint between them) and the bottom band (the answer prompt, the captions). The
clip's lines, its cue and the VCR overlay stay inside the TEXT_TOP..TEXT_BOTTOM band.

Usage: make_media.sh [--force] [--story FILE] [OUT_DIR]     (OUT_DIR defaults to <repo>/media)
       make_media.sh --validate [--story FILE]              (checks the story only; needs no tools)
"""

import argparse
import concurrent.futures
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

# Files whose change makes every clip out of date (besides the story itself).
GENERATOR_FILES = [os.path.abspath(__file__), os.path.join(TOOLS_DIR, "make_media.sh")]

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
FONT_PACKAGE = "fonts-dejavu-core"

WIDTH, HEIGHT, FPS = 854, 480, 25
MIN_SECONDS, MAX_SECONDS = 5.0, 12.0
LEAD_SECONDS = 0.5  # silence before the narration starts
TAIL_SECONDS = 0.9  # time after the narration, so the last line can be read
MAX_JOBS = 2

VOICE, VOICE_SPEED, VOICE_PITCH = "en-us+m3", "160", "28"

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
CAPTIONS_ABOUT = ("Caption cues of the clips, written by tools/make_media.py: per clip (its path in the media "
                  "folder) the sentences of its narration in order, each with the seconds from the clip's start "
                  "at which it is spoken (start) and at which the next one starts or the clip ends (end).")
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


def check_clip(chk, clip, where, seen_media):
    chk.obj(clip, where, ["media", "look", "narration", "lines", "cue"], ["player", "stage", "heading", "duration"])
    media = chk.text(clip["media"], f"{where}.media")
    if not MEDIA_RE.match(media):
        chk.fail(f"{where}.media", f"\"{media}\" must be a relative path of lower-case names ending in .mp4")
    if media in seen_media:
        chk.fail(f"{where}.media", f"\"{media}\" is already used by {seen_media[media]}")
    seen_media[media] = where
    look = chk.text(clip["look"], f"{where}.look")
    if look not in LOOKS:
        chk.fail(f"{where}.look", f"\"{look}\" is not one of {', '.join(sorted(LOOKS))}")
    chk.text(clip["narration"], f"{where}.narration", allow_empty=(look == "title"))
    for i, line in enumerate(chk.array(clip["lines"], f"{where}.lines", 1, MAX_LINES)):
        chk.text(line, f"{where}.lines[{i}]", MAX_LINE_CHARS)
    chk.text(clip["cue"], f"{where}.cue", MAX_CUE_CHARS)
    if "heading" in clip:
        chk.text(clip["heading"], f"{where}.heading", MAX_HEADING_CHARS)
    if "player" in clip:
        chk.text(clip["player"], f"{where}.player")
    if "stage" in clip:
        chk.integer(clip["stage"], f"{where}.stage", 1)
    if "duration" in clip:
        d = clip["duration"]
        if isinstance(d, bool) or not isinstance(d, (int, float)) or not MIN_SECONDS <= d <= MAX_SECONDS:
            chk.fail(f"{where}.duration", f"expected a number of seconds in {MIN_SECONDS:g}..{MAX_SECONDS:g}")
    elif not clip["narration"]:
        chk.fail(where, "a clip without narration needs a \"duration\"")


def check_prompt(chk, prompt, where):
    chk.obj(prompt, where, ["stage", "object", "kind", "question"],
            ["operation", "placeholder", "accepted", "buttons"])
    chk.integer(prompt["stage"], f"{where}.stage", 1)
    chk.text(prompt["object"], f"{where}.object")
    chk.text(prompt["question"], f"{where}.question", MAX_LINE_CHARS)
    kind = prompt["kind"]
    if kind == "text":
        chk.obj(prompt, where, ["stage", "object", "kind", "question", "operation", "placeholder", "accepted"])
        chk.text(prompt["operation"], f"{where}.operation")
        chk.text(prompt["placeholder"], f"{where}.placeholder", MAX_LABEL_CHARS)
        for i, word in enumerate(chk.array(prompt["accepted"], f"{where}.accepted")):
            chk.text(word, f"{where}.accepted[{i}]")
            if word != word.lower() or word != word.strip():
                chk.fail(f"{where}.accepted[{i}]", "accepted words are lower case without spaces around them")
    elif kind == "buttons":
        chk.obj(prompt, where, ["stage", "object", "kind", "question", "buttons"])
        buttons = chk.array(prompt["buttons"], f"{where}.buttons", 2)
        right = 0
        for i, button in enumerate(buttons):
            bw = f"{where}.buttons[{i}]"
            chk.obj(button, bw, ["label", "operation", "right"])
            chk.text(button["label"], f"{bw}.label", MAX_LABEL_CHARS)
            chk.text(button["operation"], f"{bw}.operation")
            right += chk.boolean(button["right"], f"{bw}.right")
        if right != 1:
            chk.fail(f"{where}.buttons", f"exactly one button must be right, {right} are")
    else:
        chk.fail(f"{where}.kind", "expected \"text\" or \"buttons\"")


def check_episode(chk, episode, where, seen_media):
    chk.obj(episode, where, ["episode", "controller", "title", "date", "clock", "clips", "prompts", "hints"])
    chk.integer(episode["episode"], f"{where}.episode", 1)
    chk.text(episode["controller"], f"{where}.controller")
    chk.text(episode["title"], f"{where}.title")
    chk.text(episode["date"], f"{where}.date", 16)
    if not CLOCK_RE.match(chk.text(episode["clock"], f"{where}.clock")):
        chk.fail(f"{where}.clock", "expected HH:MM:SS")
    clips = chk.array(episode["clips"], f"{where}.clips")
    for i, clip in enumerate(clips):
        check_clip(chk, clip, f"{where}.clips[{i}]", seen_media)
    prompts = chk.array(episode["prompts"], f"{where}.prompts")
    stages = set()
    for i, prompt in enumerate(prompts):
        check_prompt(chk, prompt, f"{where}.prompts[{i}]")
        if prompt["stage"] in stages:
            chk.fail(f"{where}.prompts[{i}].stage", f"stage {prompt['stage']} has two prompts")
        stages.add(prompt["stage"])
    if sorted(stages) != list(range(1, len(stages) + 1)):
        chk.fail(f"{where}.prompts", "stages must be numbered 1, 2, ... without gaps")
    for stage in sorted(stages):
        if not any(c["look"] == "main" and c.get("stage") == stage for c in clips):
            chk.fail(f"{where}.clips", f"stage {stage} has no main clip")
    for i, clip in enumerate(clips):
        if "stage" in clip and clip["stage"] not in stages:
            chk.fail(f"{where}.clips[{i}].stage", f"no prompt for stage {clip['stage']}")
    if sum(1 for c in clips if c["look"] == "end") != 1:
        chk.fail(f"{where}.clips", "expected exactly one clip with look \"end\"")
    covered = set()
    for i, hint in enumerate(chk.array(episode["hints"], f"{where}.hints")):
        hw = f"{where}.hints[{i}]"
        chk.obj(hint, hw, ["object", "stages", "text"])
        chk.text(hint["object"], f"{hw}.object")
        chk.text(hint["text"], f"{hw}.text", MAX_HINT_CHARS)
        for j, stage in enumerate(chk.array(hint["stages"], f"{hw}.stages")):
            chk.integer(stage, f"{hw}.stages[{j}]", 1)
            if stage not in stages:
                chk.fail(f"{hw}.stages[{j}]", f"no prompt for stage {stage}")
            if stage in covered:
                chk.fail(f"{hw}.stages[{j}]", f"stage {stage} already has a hint")
            covered.add(stage)
    if covered != stages:
        chk.fail(f"{where}.hints", f"stage {min(stages - covered)} has no hint")


def load_story(path):
    """Reads and checks the story; returns a list of (clip, episode or None, index within its list)."""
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
    chk.obj(data, "top level", ["episodes"], ["about", "menu"])
    seen_media = {}
    jobs = []
    if "menu" in data:
        chk.obj(data["menu"], "menu", ["clips"])
        for i, clip in enumerate(chk.array(data["menu"]["clips"], "menu.clips")):
            check_clip(chk, clip, f"menu.clips[{i}]", seen_media)
            jobs.append((clip, None, i))
    numbers = set()
    for e, episode in enumerate(chk.array(data["episodes"], "episodes")):
        check_episode(chk, episode, f"episodes[{e}]", seen_media)
        if episode["episode"] in numbers:
            chk.fail(f"episodes[{e}].episode", f"episode {episode['episode']} appears twice")
        numbers.add(episode["episode"])
        for i, clip in enumerate(episode["clips"]):
            jobs.append((clip, episode, i))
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
        times = reveal_times(lines + [cue], LEAD_SECONDS, max(0.5, speech - 0.4))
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


def speak(clip, workdir):
    """Speaks the narration sentence by sentence into workdir/voice.wav; returns each sentence with its seconds."""
    name = clip["media"]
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


def clip_duration(clip, speech):
    """The clip's length in seconds for `speech` seconds of narration; ClipError when it does not fit."""
    name = clip["media"]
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


def clip_cues(clip):
    """The caption cues of a clip that is already made (speaks its narration again; makes no video)."""
    if not clip["narration"]:
        return []
    with tempfile.TemporaryDirectory(prefix="tapes-cues-") as workdir:
        spoken = speak(clip, workdir)
    return caption_cues(spoken, clip_duration(clip, sum(seconds for _, seconds in spoken)))


def make_clip(clip, episode, index, out_dir):
    """Makes one clip; returns its duration and its caption cues."""
    name = clip["media"]
    target = os.path.join(out_dir, *name.split("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    seed = zlib.crc32(name.encode("utf-8")) % 100000
    with tempfile.TemporaryDirectory(prefix="tapes-media-") as workdir:
        spoken = []
        inputs = []
        if clip["narration"]:
            spoken = speak(clip, workdir)
            inputs = ["-i", "voice.wav"]
        speech = sum(seconds for _, seconds in spoken)
        duration = clip_duration(clip, speech)
        cues = caption_cues(spoken, duration)
        graph = build_graph(clip, episode, index, duration, speech, workdir, seed)
        with open(os.path.join(workdir, "graph.txt"), "w", encoding="utf-8") as f:
            f.write(graph)
        part = os.path.join(os.path.dirname(target), "." + os.path.basename(target) + PART_SUFFIX)
        args = (["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-filter_threads", "1"]
                + inputs
                + ["-filter_complex_script", "graph.txt", "-map", "[v]", "-map", "[a]", "-t", f"{duration:.2f}",
                   "-c:v", "libx264", "-preset", "veryfast", "-crf", "28", "-maxrate", "700k", "-bufsize", "1400k",
                   "-pix_fmt", "yuv420p", "-g", str(FPS * 2), "-threads", "1",
                   "-c:a", "aac", "-b:a", "96k",
                   "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                   "-movflags", "+faststart", "-f", "mp4", part])
        try:
            run_tool(args, name, "ffmpeg", workdir)
            os.replace(part, target)
        finally:
            if os.path.exists(part):
                os.remove(part)
    return duration, cues


def newest_input_time(story_path):
    times = [os.path.getmtime(story_path)]
    times += [os.path.getmtime(p) for p in GENERATOR_FILES if os.path.exists(p)]
    return max(times)


def is_current(target, newest_input):
    try:
        return os.path.getmtime(target) >= newest_input
    except OSError:
        return False


def remove_stale_parts(out_dir, jobs):
    for folder in sorted({os.path.dirname(os.path.join(out_dir, *clip["media"].split("/"))) for clip, _, _ in jobs}):
        if not os.path.isdir(folder):
            continue
        for entry in os.listdir(folder):
            if entry.startswith(".") and entry.endswith(PART_SUFFIX):
                os.remove(os.path.join(folder, entry))


def read_captions(out_dir):
    """The cues of the manifest a run before wrote, by clip; nothing when it is missing or not such a manifest."""
    try:
        with open(os.path.join(out_dir, CAPTIONS_NAME), encoding="utf-8") as f:
            clips = json.load(f)["clips"]
        return {media: list(cues) for media, cues in clips.items()
                if isinstance(cues, list) and all(isinstance(c, dict) and set(c) == {"start", "end", "text"}
                                                  for c in cues)}
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return {}


def write_captions(out_dir, cues):
    """Writes OUT_DIR/captions.json (through a file beside it, renamed into place) when its content changed."""
    target = os.path.join(out_dir, CAPTIONS_NAME)
    text = json.dumps({"about": CAPTIONS_ABOUT, "clips": dict(sorted(cues.items()))}, indent=2,
                      ensure_ascii=False) + "\n"
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == text:
                return
    except (OSError, UnicodeDecodeError):
        pass
    part = os.path.join(out_dir, "." + CAPTIONS_NAME + ".part")
    with open(part, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(part, target)


def check_tools():
    missing = [(tool, package) for tool, package in (("ffmpeg", "ffmpeg"), ("espeak-ng", "espeak-ng"))
               if shutil.which(tool) is None]
    if missing:
        tool, package = missing[0]
        raise ClipError(f"{tool} not found; install it with: apt-get install {package}")
    for font in (FONT, FONT_BOLD):
        if not os.path.isfile(font):
            raise ClipError(f"font {font} not found; install it with: apt-get install {FONT_PACKAGE}")


def main(argv):
    parser = argparse.ArgumentParser(prog="make_media.sh", description="Renders the game's clips from the story.")
    parser.add_argument("out_dir", nargs="?", default=DEFAULT_OUT, help="media folder (default: <repo>/media)")
    parser.add_argument("--story", default=DEFAULT_STORY, help="story file (default: tools/story.json)")
    parser.add_argument("--force", action="store_true", help="remake every clip")
    parser.add_argument("--validate", action="store_true", help="only check the story file")
    options = parser.parse_args(argv)

    try:
        jobs = load_story(options.story)
    except StoryError as e:
        say(f"make_media: {e}", sys.stderr)
        return 1
    if options.validate:
        say(f"{options.story}: {len(jobs)} clips, story is valid")
        return 0

    out_dir = os.path.abspath(options.out_dir)
    try:
        check_tools()
        os.makedirs(out_dir, exist_ok=True)
        remove_stale_parts(out_dir, jobs)
    except (ClipError, OSError) as e:
        say(f"make_media: {e}", sys.stderr)
        return 1

    newest = newest_input_time(options.story)
    todo = [job for job in jobs
            if options.force or not is_current(os.path.join(out_dir, *job[0]["media"].split("/")), newest)]
    failed = threading.Event()

    known_cues = read_captions(out_dir)
    cues = {}

    def work(job):
        if failed.is_set():
            return
        clip, episode, index = job
        try:
            duration, cues[clip["media"]] = make_clip(clip, episode, index, out_dir)
        except (ClipError, OSError) as e:
            failed.set()
            raise ClipError(str(e) if isinstance(e, ClipError) else f"{clip['media']}: {e}")
        say(f"made {clip['media']} ({duration:.1f} s)")

    def recue(job):
        # A clip made before whose cues the manifest lacks (it was removed, or is unreadable): speak it again.
        if failed.is_set():
            return
        clip = job[0]
        try:
            cues[clip["media"]] = clip_cues(clip)
        except (ClipError, OSError) as e:
            failed.set()
            raise ClipError(str(e) if isinstance(e, ClipError) else f"{clip['media']}: {e}")

    errors = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=MAX_JOBS) as pool:
        futures = [pool.submit(work, job) for job in todo]
        for job in jobs:
            if job not in todo and job[0]["media"] in known_cues:
                cues[job[0]["media"]] = known_cues[job[0]["media"]]
            elif job not in todo:
                futures.append(pool.submit(recue, job))
        try:
            for future in futures:
                try:
                    future.result()
                except ClipError as e:
                    errors.append(str(e))
        except KeyboardInterrupt:
            failed.set()
            stop_children()
            pool.shutdown(wait=True, cancel_futures=True)
            raise
    for error in errors:
        say(f"make_media: {error}", sys.stderr)
    if errors:
        return 1
    try:
        write_captions(out_dir, {clip["media"]: cues[clip["media"]] for clip, _, _ in jobs if cues[clip["media"]]})
    except OSError as e:
        say(f"make_media: cannot write {os.path.join(out_dir, CAPTIONS_NAME)}: {e.strerror}", sys.stderr)
        return 1
    say(f"{len(todo)} clip(s) made, {len(jobs) - len(todo)} up to date in {out_dir}")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        say("make_media: interrupted; finished clips are kept, unfinished ones were removed", sys.stderr)
        sys.exit(130)
