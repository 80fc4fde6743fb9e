#!/usr/bin/env python3
"""Checks `tapes import` on the camera-like files of make_footage.py: each one it takes is probed with ffprobe and
measured with ffmpeg's EBU R128 meter (codec, size, rate, a key frame at 0, the index first, AAC 48 kHz stereo,
loudness within 1 LU of -16 LUFS and a true peak at most -1 dBTP, its captions, `tapes check --deep`), and each
one it refuses, and each bad --as, leaves the media folder as it was with a message that says why.

Usage: tests/tools/check_import.py TAPES WORK_DIR
WORK_DIR keeps the generated sources between runs (they are made once); the media folders are made anew.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Checks  # noqa: E402
import make_footage  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
checks = Checks("check_import")

SRT = """1
00:00:00,400 --> 00:00:01,200
<i>Who's</i> there?

2
00:00:01,500 --> 00:00:02,750
{\\an8}Only me,
<font color="#ff0000">and the tape.</font>
"""
VTT = """WEBVTT - the second track

NOTE a comment the game never shows

intro
00:00.250 --> 00:01.000 align:start
<v Anna>Lights &amp; <b>sound</b>.</v>

00:01.100 --> 00:05.000
The end runs past the clip.
"""

# What each source is made into: (fixture, extra arguments, width, height, rate, sound, captions' texts or None).
# sound: "loud" (normalised) or "silent" (a silent track made).
TAKEN = [
    ("motion_1080p60", ["--captions", "SRT"], 1920, 1080, 30, "loud", ["Who's there?", "Only me, and the tape."]),
    ("phone_rotated", ["--fit", "pad"], 1138, 640, 30, "loud", None),
    ("odd_size", [], 852, 480, 25, "silent", None),
    ("surround", [], 1280, 720, 25, "loud", None),
    ("program_stream", [], 720, 404, 25, "silent", None),
    ("two_tracks", ["--captions", "VTT"], 640, 360, 25, "loud", ["Lights & sound.", "The end runs past the clip."]),
]

# Sources refused: (fixture or a path kind, extra arguments, a fragment of the message).
REFUSED = [
    ("sound_only", [], "it holds no picture"),
    ("too_long", [], "a clip lasts at most 3600 s"),
    ("playlist", [], "it reads as Apple HTTP Live Streaming (hls), which is no camera file"),
    ("not_media", [], "Invalid data found when processing input"),
    ("phone_rotated", [], "its picture stands upright (360x640 once turned as its header asks)"),
    ("FOLDER", [], "not a regular file"),
    ("MISSING", [], "no such file"),
    ("motion_1080p60", ["--captions", "BAD_SRT"], "bad.srt:6:1: the cue starts (00:00:01.000) before the cue at line 2"),
    ("motion_1080p60", ["--captions", "LATE_SRT"], "late.srt:6:1: the cue starts (00:00:09.000) once the clip is over"),
]

# Bad --as values: (the value, a fragment of the message). "OUTSIDE/..." goes through a link to a folder outside.
BAD_TARGETS = [
    ("../escape.mp4", "\".\" or \"..\" segment"),
    ("/tmp/absolute.mp4", "the path is absolute"),
    ("ep1/.hidden.mp4", "starts with '.'"),
    ("ep1/clip.mov", "a clip's name ends in .mp4"),
    ("ep1/two words.mp4", "letters, digits"),
    ("outside/clip.mp4", "a link to a folder outside the media folder"),
    ("linked.mp4", "it is a symbolic link"),
    ("fifo.mp4", "it is a named pipe (FIFO)"),
    ("folder.mp4", "it is a folder"),
]


def run(args):
    result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def ffprobe(path, *args):
    code, out = run(["ffprobe", "-v", "error", "-of", "json", *args, path])
    return json.loads(out) if code == 0 else {}


def top_boxes(path):
    boxes = []
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8:
                return boxes
            size, kind = struct.unpack(">I4s", head)
            boxes.append(kind.decode("latin-1"))
            if size == 1:
                size = struct.unpack(">Q", f.read(8))[0] - 8
            if size < 8:
                return boxes
            f.seek(size - 8, os.SEEK_CUR)


def loudness(path):
    """Integrated loudness (LUFS) and true peak (dBTP) of the first sound track, by ffmpeg's EBU R128 meter."""
    _, out = run(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-map", "0:a:0",
                  "-af", "ebur128=peak=true", "-f", "null", "-"])
    summary = out[out.rfind("Summary:"):]
    integrated = re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary)
    peak = re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    value = lambda m: float(m.group(1)) if m and m.group(1) != "-inf" else float("-inf")  # noqa: E731
    return value(integrated), value(peak)


def crossings_per_second(path):
    """How often the sound's first channel changes sign in a second: twice its tone's frequency."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-f", "s16le",
                          "-"], capture_output=True, check=True).stdout
    samples = struct.unpack(f"<{len(raw) // 2}h", raw)[48000 // 2:]  # past the start of the loudness filter
    changes = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return changes / (len(samples) / 48000.0)


def first_picture_gray(path):
    """The first picture as rows of gray bytes."""
    info = ffprobe(path, "-select_streams", "v:0", "-show_entries", "stream=width,height")["streams"][0]
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"], capture_output=True, check=True).stdout
    w, h = info["width"], info["height"]
    return [raw[y * w:(y + 1) * w] for y in range(h)]


def snapshot(folder):
    """Every file under `folder` with its size and time (and every folder), to tell that nothing was written."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            seen[os.path.relpath(os.path.join(root, name), folder)] = "folder"
        for name in files:
            path = os.path.join(root, name)
            stat = os.lstat(path)
            seen[os.path.relpath(path, folder)] = (stat.st_size, stat.st_mtime_ns)
    return seen


def check_taken(tapes, sources, media, captions):
    for name, extra, width, height, rate, sound, texts in TAKEN:
        target = f"t/{name}.mp4"
        args = [captions.get(a, a) for a in extra]
        code, out = run([tapes, "import", sources[name], "--as", target, "--media", media] + args)
        if not checks.check(code == 0, f"{name}: tapes import failed ({code}):\n{out}"):
            continue
        clip = os.path.join(media, target)
        streams = ffprobe(clip, "-show_entries", "stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,"
                          "avg_frame_rate,sample_rate,channels:stream_side_data_list")["streams"]
        video = [s for s in streams if s["codec_type"] == "video"]
        audio = [s for s in streams if s["codec_type"] == "audio"]
        checks.check(len(video) == 1 and len(audio) == 1 and len(streams) == 2,
                     f"{name}: expected one video and one sound stream, got {streams}")
        if not video or not audio:
            continue
        v, a = video[0], audio[0]
        checks.check((v["codec_name"], v["pix_fmt"], v["width"], v["height"]) == ("h264", "yuv420p", width, height),
                     f"{name}: video {v['codec_name']} {v['pix_fmt']} {v['width']}x{v['height']}, expected h264 "
                     f"yuv420p {width}x{height}")
        checks.check(v["r_frame_rate"] == f"{rate}/1" and v["avg_frame_rate"] == f"{rate}/1",
                     f"{name}: frame rate {v['r_frame_rate']} (average {v['avg_frame_rate']}), expected {rate}/1")
        checks.check(not v.get("side_data_list"), f"{name}: the video keeps side data (a rotation?): "
                     f"{v.get('side_data_list')}")
        checks.check((a["codec_name"], a["sample_rate"], a["channels"]) == ("aac", "48000", 2),
                     f"{name}: sound {a['codec_name']} {a['sample_rate']} Hz {a['channels']} channels, expected aac "
                     "48000 Hz stereo")
        packet = ffprobe(clip, "-select_streams", "v:0", "-show_packets", "-read_intervals", "%+#1",
                         "-show_entries", "packet=pts,flags")["packets"][0]
        checks.check(packet["pts"] == 0 and packet["flags"].startswith("K"),
                     f"{name}: the first picture is {packet}, expected a key frame at 0")
        boxes = top_boxes(clip)
        checks.check("moov" in boxes and "mdat" in boxes and boxes.index("moov") < boxes.index("mdat"),
                     f"{name}: the index is not before the media data: {boxes}")
        integrated, peak = loudness(clip)
        if sound == "loud":
            checks.check(abs(integrated - -16.0) <= 1.0, f"{name}: loudness {integrated} LUFS, expected -16 +- 1")
            checks.check(peak <= -1.0, f"{name}: true peak {peak} dBTP, expected at most -1")
        else:
            checks.check(integrated <= -70.0 and peak == float("-inf"),
                         f"{name}: a silent track was expected, measured {integrated} LUFS, peak {peak}")
        with open(os.path.join(media, "captions.json"), encoding="utf-8") as f:
            cues = json.load(f)["clips"].get(target)
        with open(os.path.join(media, "footage.json"), encoding="utf-8") as f:
            record = json.load(f)["clips"].get(target, {})
        checks.check((record.get("width"), record.get("height"), record.get("frameRate")) == (width, height, rate),
                     f"{name}: footage.json records {record}")
        if texts is None:
            checks.check(cues is None, f"{name}: no captions were given, captions.json has {cues}")
        else:
            checks.check(cues is not None and [c["text"] for c in cues] == texts,
                         f"{name}: the captions are {cues}, expected the texts {texts}")
            checks.check(cues is not None and record.get("cues") == cues,
                         f"{name}: footage.json's cues {record.get('cues')} are not captions.json's {cues}")
    # The SubRip times kept; the WebVTT cue past the clip's end cut at its end.
    with open(os.path.join(media, "captions.json"), encoding="utf-8") as f:
        clips = json.load(f)["clips"]
    times = [(c["start"], c["end"]) for c in clips.get("t/motion_1080p60.mp4", [])]
    checks.check(times == [(0.4, 1.2), (1.5, 2.75)], f"the SubRip cues' times are {times}")
    last = clips.get("t/two_tracks.mp4", [{}])[-1]
    checks.check(last.get("start") == 1.1 and 2.9 < last.get("end", 0) <= 3.05,
                 f"the cue past the clip's end is {last}, expected it cut at the clip's end")
    # The default of two sound tracks: the 500 Hz tone, not the 200 Hz one.
    if os.path.exists(os.path.join(media, "t/two_tracks.mp4")):
        crossings = crossings_per_second(os.path.join(media, "t/two_tracks.mp4"))
        checks.check(900 < crossings < 1100, f"two_tracks: the sound crosses zero {crossings:.0f} times a second, "
                     "expected about 1000 (the default track's 500 Hz)")
    # The upright phone clip between bars: black at both sides, its picture (turned) in the middle.
    if os.path.exists(os.path.join(media, "t/phone_rotated.mp4")):
        rows = first_picture_gray(os.path.join(media, "t/phone_rotated.mp4"))
        middle = rows[len(rows) // 2]
        bars = max(middle[:380]) <= 20 and max(middle[-380:]) <= 20
        checks.check(bars and max(middle[400:740]) > 60,
                     f"phone_rotated: expected black bars beside a picture 360 wide, got the middle row's "
                     f"left {max(middle[:380])}, right {max(middle[-380:])}, centre {max(middle[400:740])}")
    # Re-imported without captions, the clip has none any more.
    code, out = run([tapes, "import", sources["odd_size"], "--as", "t/two_tracks.mp4", "--media", media])
    with open(os.path.join(media, "captions.json"), encoding="utf-8") as f:
        again = json.load(f)["clips"]
    checks.check(code == 0 and "t/two_tracks.mp4" not in again and "t/motion_1080p60.mp4" in again,
                 f"re-imported without captions: exit {code}, captions.json {sorted(again)}\n{out}")
    return clips


def check_deep(tapes, media, work):
    """`tapes check --deep` passes the imported clips, played by a scene of their own."""
    data = os.path.join(work, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(os.path.join(data, "scenes"))
    shutil.copy(os.path.join(REPO, "tests", "data", "fixture", "services.json"), data)
    with open(os.path.join(data, "build.json"), "w") as f:
        json.dump({"scenes": ["scenes/clips.json"]}, f)
    clips = sorted(os.path.relpath(os.path.join(root, name), media).replace(os.sep, "/")
                   for root, _, files in os.walk(media) for name in files if name.endswith(".mp4"))
    objects = [{"name": f"Clip{i}", "rect": [0, 0, 1280, 720], "shown": i == 0,
                "components": [{"type": "ClipPlayer", "source": clip}]} for i, clip in enumerate(clips)]
    with open(os.path.join(data, "scenes", "clips.json"), "w") as f:
        json.dump({"name": "clips", "objects": objects}, f)
    code, out = run([tapes, "check", "--deep", "--data", data, "--media", media])
    checks.check(code == 0 and f"{len(clips)} clips decode in full" in out,
                 f"tapes check --deep over the imported clips: exit {code}\n{out}")


def check_refused(tapes, sources, media, work, captions):
    os.makedirs(os.path.join(media, "ep1"), exist_ok=True)
    outside = os.path.join(work, "outside")
    os.makedirs(outside, exist_ok=True)
    link = os.path.join(media, "outside")
    if not os.path.islink(link):
        os.symlink(outside, link)
    linked = os.path.join(media, "linked.mp4")
    if not os.path.islink(linked):
        with open(os.path.join(outside, "linked.mp4"), "wb") as f:
            f.write(b"")
        os.symlink(os.path.join(outside, "linked.mp4"), linked)
    if not os.path.exists(os.path.join(media, "fifo.mp4")):
        os.mkfifo(os.path.join(media, "fifo.mp4"))
    os.makedirs(os.path.join(media, "folder.mp4"), exist_ok=True)
    paths = dict(sources, FOLDER=work, MISSING=os.path.join(work, "missing.mov"))
    before = snapshot(media)
    outside_before = snapshot(outside)
    for name, extra, fragment in REFUSED:
        args = [captions.get(a, a) for a in extra]
        code, out = run([tapes, "import", paths[name], "--as", "t/refused.mp4", "--media", media] + args)
        checks.check(code == 2 and fragment in out and "nothing written" in out,
                     f"{name} {extra}: expected exit 2 with \"{fragment}\", got {code}:\n{out}")
    for target, fragment in BAD_TARGETS:
        code, out = run([tapes, "import", sources["odd_size"], "--as", target, "--media", media])
        checks.check(code == 2 and fragment in out, f"--as {target}: expected exit 2 with \"{fragment}\", got {code}:"
                     f"\n{out}")
    after = snapshot(media)
    checks.check(after == before, f"a refused import changed the media folder: {sorted(set(after) ^ set(before))}")
    checks.check(snapshot(outside) == outside_before, "a refused import wrote outside the media folder")


def check_stopped(tapes, sources, media):
    """An import stopped while it converts (SIGTERM, as Ctrl-C is) stops ffmpeg and leaves nothing behind."""
    import signal
    before = snapshot(media)
    process = subprocess.Popen([tapes, "import", sources["motion_1080p60"], "--as", "t/stopped.mp4", "--media", media],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in process.stdout:
        if "converting" in line:
            process.send_signal(signal.SIGTERM)
            break
    out, err = process.communicate(timeout=60)
    checks.check(process.returncode == 130 and "stopped; nothing written" in err,
                 f"a stopped import: exit {process.returncode}, expected 130 with \"stopped\":\n{out}{err}")
    checks.check(snapshot(media) == before, f"a stopped import left {sorted(set(snapshot(media)) ^ set(before))}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    tapes, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            print(f"check_import: {tool} not found; install it with: apt-get install ffmpeg", file=sys.stderr)
            return 1
    sources = make_footage.make(os.path.join(work, "sources"))
    captions = {}
    for name, text in (("SRT", SRT), ("VTT", VTT), ("BAD_SRT", SRT.replace("00:00:01,500", "00:00:01,000")),
                       ("LATE_SRT", SRT.replace("00:00:01,500 --> 00:00:02,750", "00:00:09,000 --> 00:00:09,500"))):
        captions[name] = os.path.join(work, {"SRT": "cues.srt", "VTT": "cues.vtt", "BAD_SRT": "bad.srt",
                                             "LATE_SRT": "late.srt"}[name])
        with open(captions[name], "w", encoding="utf-8") as f:
            f.write(text)
    media = os.path.join(work, "media")
    shutil.rmtree(media, ignore_errors=True)
    os.makedirs(media)
    check_taken(tapes, sources, media, captions)
    check_deep(tapes, media, work)
    check_refused(tapes, sources, media, work, captions)
    check_stopped(tapes, sources, media)
    return checks.report(f"{len(TAKEN)} sources imported and probed, {len(REFUSED)} refused, "
                         f"{len(BAD_TARGETS)} bad targets refused")


if __name__ == "__main__":
    sys.exit(main())
