#!/usr/bin/env python3
"""Writes the browser page's media from a media folder: for every clip of its durations.json, the clip's picture in
a ladder of renditions and its sound, and the ladders of every clip into renditions.json.

    python3 tools/web_media.py MEDIA_DIR OUT_MEDIA_DIR [--cache DIR] [--jobs N]

For the clip X.mp4 (its path in the media folder):
  X.mp4       the picture at the clip's own size: its video stream, copied (the top rendition)
  X.H.mp4     the picture at each height H of LADDER below the clip's own (360, 480, 720), made smaller with its
              shape kept, H.264 at most the ladder's bitrate; one that is not clearly lighter than the rendition
              above it (at most LIGHTER times its bitrate) is left out: it would buy nothing on a slow link
  X.m4a       the sound, copied: the page plays it through Web Audio, since a <video> with sound starts only once
              its audio output runs
  X.64.m4a    where the sound takes more than LIGHT_SOUND_ABOVE bits a second (footage's 160 kbit/s), the sound at
              64 kbit/s too: the page loads a clip's whole sound before it starts the clip, and plays it with the
              lightest picture on a slow link
renditions.json: {"about", "clips": {X.mp4: [{"file", "width", "height", "bitrate", "peak"}, ...]}, "sounds":
{X.mp4: [{"file", "bitrate"}, ...]}}, each clip's renditions from the lightest up; bitrate is the picture's bits a
second over the clip, peak the most in any PEAK_WINDOW seconds of it (what a link must carry while it plays); the
sounds likewise. The page picks a rendition per clip from them.

What it made is kept in --cache (default build/web-media) and made again only when the clip's file is newer or this
script changed. At most --jobs clips (default 2) are made at a time. A missing tool or a failing ffmpeg stops it
with the clip named, exit 1.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# (height, most kbit/s of the picture): the renditions below a clip's own size.
LADDER = [(360, 450), (480, 800), (720, 1600)]
LIGHTER = 0.8
LIGHT_SOUND_ABOVE = 100000  # bits a second
LIGHT_SOUND = "64k"
PEAK_WINDOW = 2.0  # seconds: as much as the page loads of a clip before it starts it
ABOUT = ("The renditions of each clip's picture and sound, written by tools/web_media.py: per clip (its path in the "
         "media folder) the files of its picture from the lightest up, each with its size, its bits a second over "
         "the clip (bitrate) and the most in any two seconds of it (peak); and its sounds likewise. The browser page "
         "picks one per clip.")


class MediaError(Exception):
    pass


def run(args, clip):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        tail = "\n".join(done.stderr.strip().splitlines()[-5:])
        raise MediaError(f"{clip}: {args[0]} failed (exit {done.returncode}): {tail}")
    return done.stdout


def ffmpeg(args, clip):
    run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args], clip)


def video_stream(path, clip):
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "stream=width,height,avg_frame_rate", "-of", "json", path], clip)
    streams = json.loads(out).get("streams") or []
    if not streams:
        raise MediaError(f"{clip}: no picture")
    s = streams[0]
    num, _, den = s.get("avg_frame_rate", "25/1").partition("/")
    rate = float(num) / float(den or 1) if float(den or 1) else 25.0
    return int(s["width"]), int(s["height"]), rate


def rates(path, clip):
    """(bits a second over the picture, the most bits a second in any PEAK_WINDOW seconds) of a video-only file."""
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,size",
               "-of", "csv=p=0", path], clip)
    packets = []
    for line in out.splitlines():
        parts = line.strip().split(",")
        if len(parts) >= 2 and parts[0] not in ("", "N/A"):
            packets.append((float(parts[0]), int(parts[1])))
    if not packets:
        raise MediaError(f"{clip}: no picture in {path}")
    packets.sort()
    span = max(packets[-1][0] - packets[0][0], 1e-3)
    total = sum(size for _, size in packets)
    peak, start, window = 0, 0, 0
    for t, size in packets:
        window += size
        while packets[start][0] <= t - PEAK_WINDOW:
            window -= packets[start][1]
            start += 1
        peak = max(peak, window)
    seconds = min(PEAK_WINDOW, span)
    return int(total * 8 / span), int(peak * 8 / seconds)


def sound_bitrate(path, clip):
    out = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=bit_rate,duration",
               "-of", "json", path], clip)
    streams = json.loads(out).get("streams") or []
    if not streams:
        raise MediaError(f"{clip}: no sound")
    rate = streams[0].get("bit_rate")
    if rate not in (None, "N/A"):
        return int(rate)
    seconds = float(streams[0].get("duration") or 0)
    return int(os.path.getsize(path) * 8 / seconds) if seconds > 0 else 0


def stamp(source):
    """What the clip's made files depend on: the clip's file and this script."""
    with open(os.path.abspath(__file__), "rb") as f:
        script = hashlib.sha256(f.read()).hexdigest()
    st = os.stat(source)
    return f"{script} {st.st_size} {st.st_mtime_ns}"


def make_clip(media_dir, cache_dir, clip):
    """Makes (or finds in the cache) one clip's files; returns its renditions, lightest first."""
    source = os.path.join(media_dir, clip)
    base = os.path.join(cache_dir, clip[:-len(".mp4")])
    record = base + ".renditions.json"
    mark = stamp(source)
    try:
        with open(record, encoding="utf-8") as f:
            kept = json.load(f)
        if kept.get("stamp") == mark and all(os.path.isfile(os.path.join(cache_dir, r["file"]))
                                             for r in kept["renditions"] + kept["sounds"]):
            return kept["renditions"], kept["sounds"]
    except (OSError, ValueError, KeyError, TypeError):
        pass
    os.makedirs(os.path.dirname(base), exist_ok=True)
    width, height, rate = video_stream(source, clip)
    gop = str(max(1, round(rate * 2)))
    top = base + ".mp4"
    ffmpeg(["-i", source, "-map", "0:v:0", "-c", "copy", "-movflags", "+faststart", base + ".part.mp4"], clip)
    os.replace(base + ".part.mp4", top)
    ffmpeg(["-i", source, "-map", "0:a:0", "-c", "copy", "-movflags", "+faststart", base + ".part.m4a"], clip)
    os.replace(base + ".part.m4a", base + ".m4a")
    sound = clip[:-len(".mp4")] + ".m4a"
    sounds = [{"file": sound, "bitrate": sound_bitrate(base + ".m4a", clip)}]
    if sounds[0]["bitrate"] > LIGHT_SOUND_ABOVE:
        light = clip[:-len(".mp4")] + ".64.m4a"
        ffmpeg(["-i", source, "-map", "0:a:0", "-c:a", "aac", "-b:a", LIGHT_SOUND, "-movflags", "+faststart",
                base + ".part.64.m4a"], clip)
        os.replace(base + ".part.64.m4a", os.path.join(cache_dir, light))
        sounds.insert(0, {"file": light, "bitrate": sound_bitrate(os.path.join(cache_dir, light), clip)})
    bitrate, peak = rates(top, clip)
    renditions = [{"file": clip, "width": width, "height": height, "bitrate": bitrate, "peak": peak}]
    for h, kbits in reversed([step for step in LADDER if step[0] < height]):
        name = f"{clip[:-len('.mp4')]}.{h}.mp4"
        target = os.path.join(cache_dir, name)
        ffmpeg(["-i", source, "-map", "0:v:0", "-an", "-vf", f"scale=-2:{h}:flags=bicubic", "-c:v", "libx264",
                "-preset", "medium", "-crf", "23", "-maxrate", f"{kbits}k", "-bufsize", f"{kbits * 2}k",
                "-profile:v", "high", "-pix_fmt", "yuv420p", "-g", gop, "-threads", "2",
                "-movflags", "+faststart", target + ".part.mp4"], clip)
        os.replace(target + ".part.mp4", target)
        w, _, _ = video_stream(target, clip)
        bitrate, peak = rates(target, clip)
        if peak > LIGHTER * renditions[0]["peak"]:
            os.remove(target)
            continue
        renditions.insert(0, {"file": name, "width": w, "height": h, "bitrate": bitrate, "peak": peak})
    with open(record + ".part", "w", encoding="utf-8") as f:
        json.dump({"stamp": mark, "renditions": renditions, "sounds": sounds}, f)
    os.replace(record + ".part", record)
    return renditions, sounds


def main(argv):
    parser = argparse.ArgumentParser(prog="web_media.py", description="The browser page's media of a media folder.")
    parser.add_argument("media_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--cache", default=os.path.join(REPO, "build", "web-media"))
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args(argv)
    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            print(f"web_media: {tool} is missing (apt-get install ffmpeg)", file=sys.stderr)
            return 1
    manifest = os.path.join(options.media_dir, "durations.json")
    try:
        with open(manifest, encoding="utf-8") as f:
            clips = sorted(json.load(f)["clips"])
    except (OSError, ValueError, KeyError, TypeError) as e:
        print(f"web_media: {manifest}: {e}", file=sys.stderr)
        return 1
    ladders = {}
    sounds = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            for clip, (renditions, clip_sounds) in zip(clips, pool.map(
                    lambda c: make_clip(options.media_dir, options.cache, c), clips)):
                ladders[clip] = renditions
                sounds[clip] = clip_sounds
    except MediaError as e:
        print(f"web_media: {e}", file=sys.stderr)
        return 1
    for clip, renditions in ladders.items():
        os.makedirs(os.path.join(options.out_dir, os.path.dirname(clip)), exist_ok=True)
        for name in [r["file"] for r in renditions + sounds[clip]]:
            shutil.copyfile(os.path.join(options.cache, name), os.path.join(options.out_dir, name))
    with open(os.path.join(options.out_dir, "renditions.json"), "w", encoding="utf-8") as f:
        json.dump({"about": ABOUT, "clips": ladders, "sounds": sounds}, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
