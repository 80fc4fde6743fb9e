#!/usr/bin/env python3
"""Writes camera-like source files for `tapes import` into OUT_DIR: small and short, each one of the shapes a
film-maker brings, made here with ffmpeg (nothing is downloaded). tests/tools/check_import.py imports them.

    python3 tests/tools/make_footage.py OUT_DIR [NAME...]

What each file is (NAME: file):
  motion_1080p60   motion_1080p60.mp4: 1920x1080, about 60 pictures a second at uneven times (variable frame
                   rate, as a phone records), H.264 with AAC stereo sound: a tone that swells and falls
  phone_rotated    phone_rotated.mov: HEVC 640x360 stored sideways with a quarter-turn rotation in its header
                   (upright once turned, 360x640), 30 fps, AAC mono speech-like sound
  odd_size         odd_size.avi: MPEG-4 part 2 in AVI, 853x479 (odd both ways), 24 fps, no sound
  surround         surround.mts: an MPEG transport stream (a camcorder's .mts), H.264 1280x720 at 50 fps with
                   AC-3 5.1 sound at full scale (every channel peaking at 0 dBFS)
  program_stream   program_stream.mpg: an MPEG-2 program stream, 720x404 at 4.8 Mbit/s, 25 fps, no sound
  two_tracks       two_tracks.mkv: Matroska with VP9 640x360 at 25 fps, two sound tracks (the second one the
                   default, a louder tone) and a subtitle track
  sound_only       sound_only.m4a: three seconds of sound and no picture
  too_long         too_long.mkv: two pictures, the second 3601 s after the first (a clip lasts at most an hour)
  playlist         playlist.mov: an HLS playlist naming a clip beside it (a playlist is no camera file)
  not_media        not_media.mov: bytes that are no media file at all
"""
import os
import subprocess
import sys

# Long enough for the loudness measurement's three-second window, short enough for a quick test.
SECONDS = 3


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args], check=True,
                   stdin=subprocess.DEVNULL)


def lavfi(graph):
    return ["-f", "lavfi", "-i", graph]


def motion_1080p60(out):
    # Uneven picture times: each picture a few milliseconds off the 60 fps grid, in a time base fine enough to
    # keep them.
    ffmpeg(*lavfi(f"testsrc2=size=1920x1080:rate=60:duration={SECONDS}"),
           *lavfi(f"sine=frequency=330:sample_rate=48000:duration={SECONDS},volume='0.2+0.15*sin(2*PI*t/3)':eval=frame"),
           "-vf", "settb=1/90000,setpts='(N/60+0.006*sin(N*1.7))/TB'", "-fps_mode", "vfr", "-enc_time_base", "1/90000",
           "-c:v", "libx264", "-preset", "ultrafast", "-crf", "30", "-video_track_timescale", "90000",
           "-c:a", "aac", "-ac", "2", out)


def phone_rotated(out):
    # The rotation goes into the header by a copy of the streams (an encoder's output starts with none).
    encoded = os.path.join(os.path.dirname(out), ".phone_rotated.unturned.mov")
    try:
        ffmpeg(*lavfi(f"testsrc2=size=640x360:rate=30:duration={SECONDS}"),
               *lavfi(f"anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration={SECONDS}"),
               "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1",
               "-c:a", "aac", "-ac", "1", encoded)
        ffmpeg("-i", encoded, "-c", "copy", "-metadata:s:v:0", "rotate=90", out)
    finally:
        os.remove(encoded)


def odd_size(out):
    ffmpeg(*lavfi(f"testsrc2=size=854x480:rate=24:duration={SECONDS}"), "-vf", "scale=853:479", "-c:v", "mpeg4",
           "-q:v", "5", out)


def surround(out):
    # Six channels, each a tone at full scale.
    tones = "".join(f"sine=frequency={220 * (i + 1)}:sample_rate=48000:duration={SECONDS},volume=1.0[c{i}];"
                    for i in range(6))
    graph = tones + "[c0][c1][c2][c3][c4][c5]join=inputs=6:channel_layout=5.1[a]"
    ffmpeg(*lavfi(f"testsrc2=size=1280x720:rate=50:duration={SECONDS}"), "-filter_complex", graph, "-map", "0:v",
           "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "32", "-c:a", "ac3", "-b:a", "384k",
           "-f", "mpegts", out)


def program_stream(out):
    ffmpeg(*lavfi(f"testsrc2=size=720x404:rate=25:duration={SECONDS}"), "-c:v", "mpeg2video", "-b:v", "4.8M",
           "-maxrate", "4.8M", "-bufsize", "1.8M", "-f", "vob", out)


def two_tracks(out):
    workdir = os.path.dirname(out)
    subtitles = os.path.join(workdir, ".two_tracks.srt")
    with open(subtitles, "w", encoding="utf-8") as f:
        f.write("1\n00:00:00,500 --> 00:00:02,000\nA subtitle track, not taken.\n")
    try:
        ffmpeg(*lavfi(f"testsrc2=size=640x360:rate=25:duration={SECONDS}"),
               *lavfi(f"sine=frequency=200:sample_rate=48000:duration={SECONDS},volume=0.02"),
               *lavfi(f"sine=frequency=500:sample_rate=44100:duration={SECONDS},volume=0.3"),
               "-i", subtitles, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
               "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "300k",
               "-c:a:0", "libopus", "-c:a:1", "libvorbis", "-c:s", "srt",
               "-disposition:a:0", "0", "-disposition:a:1", "default", out)
    finally:
        os.remove(subtitles)


def sound_only(out):
    ffmpeg(*lavfi(f"sine=frequency=440:sample_rate=48000:duration={SECONDS}"), "-c:a", "aac", out)


def too_long(out):
    ffmpeg(*lavfi("color=c=gray:size=64x36:rate=1:duration=2"), "-vf", "settb=1/1000,setpts='N*3601/TB'",
           "-fps_mode", "vfr", "-c:v", "libx264", "-preset", "ultrafast", out)


def playlist(out):
    beside = os.path.join(os.path.dirname(out), "playlist_part.ts")
    ffmpeg(*lavfi("testsrc2=size=64x36:rate=10:duration=1"), "-c:v", "libx264", "-f", "mpegts", beside)
    with open(out, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nplaylist_part.ts\n#EXT-X-ENDLIST\n")


def not_media(out):
    with open(out, "wb") as f:
        f.write(bytes((i * 37 + 11) % 256 for i in range(4096)))


FIXTURES = {
    "motion_1080p60": ("motion_1080p60.mp4", motion_1080p60),
    "phone_rotated": ("phone_rotated.mov", phone_rotated),
    "odd_size": ("odd_size.avi", odd_size),
    "surround": ("surround.mts", surround),
    "program_stream": ("program_stream.mpg", program_stream),
    "two_tracks": ("two_tracks.mkv", two_tracks),
    "sound_only": ("sound_only.m4a", sound_only),
    "too_long": ("too_long.mkv", too_long),
    "playlist": ("playlist.mov", playlist),
    "not_media": ("not_media.mov", not_media),
}


def make(out_dir, names=None):
    """Makes the named fixtures (all by default) in `out_dir`; returns {name: path}."""
    os.makedirs(out_dir, exist_ok=True)
    made = {}
    for name in names or FIXTURES:
        file, maker = FIXTURES[name]
        path = os.path.join(out_dir, file)
        if not os.path.exists(path):
            part = os.path.join(out_dir, ".part." + file)
            maker(part)
            os.replace(part, path)
        made[name] = path
    return made


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    unknown = [name for name in argv[1:] if name not in FIXTURES]
    if unknown:
        print(f"make_footage: no fixture named {unknown[0]} (see --help)", file=sys.stderr)
        return 2
    for name, path in make(argv[0], argv[1:]).items():
        print(f"{name}: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
