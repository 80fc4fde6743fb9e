#!/usr/bin/env python3
"""Writes the hostile clips of this folder: files named .mp4 that a careless author or an attacker could put in
the media folder, each refused by name (or, where the game can play it right, named by `tapes check --deep`).
The media tests use them (tests/platform/media, tests/app/check_deep_test.cpp) and the fuzz harnesses start
from them. Run from anywhere; it needs the ffmpeg command for the clips it encodes, and rewrites bytes of
../one_second.mp4 (64x36 at 10 fps, H.264 and AAC, 1 s, its header before its data) for the others.

    python3 tests/data/media/hostile/make_hostile.py

What each file is:
  playlist_self.mp4      an HLS playlist (48 bytes) that names itself: opened as a playlist, it opens itself for ever
  playlist_outside.mp4   an HLS playlist whose one entry is ../../outside/x.mp4, a clip outside the media folder
  playlist_live.mp4      the same without its end mark: a live playlist, which FFmpeg waits on to grow for ever
  concat_outside.mp4     an FFmpeg concatenation script naming ../../outside/x.mp4
  audio_only.mp4         one second of sound and no video
  huge_sps.mp4           one_second.mp4 whose H.264 sequence header says 16000x16000 (the container still says
                         64x36)
  picture_8192.mp4       a well-formed 8192x8192 clip of one black picture
  over_1922x1080.mp4     a well-formed clip two pixels wider than a clip may be
  edge_1920x1080.mp4     a well-formed clip of the largest picture a clip may have (plays)
  fast_240fps.mp4        a quarter of a second at 240 pictures a second
  many_streams.mp4       one video and eight sound streams
  mvhd_forever.mp4       one_second.mp4 whose movie header says it lasts 4294967295 s
  mvhd_short.mp4         one_second.mp4 whose movie header says it lasts 0.2 s (its tracks still say 1 s)
  mdhd_short.mp4         one_second.mp4 whose tracks' media headers say 0.2 s (the movie header still says 1 s)
  unknown_codec.mp4      one_second.mp4 whose video sample entry names a format no decoder knows ("tape")
  one_fps.mp4            three pictures, red, green and blue, a second each, with sound (plays)
  variable_rate.mp4      pictures at 0, 0.1, 1.6, 1.7 and 2.9 s of a 3 s clip, with sound (plays)
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(HERE, "..", "one_second.mp4")

# ---- MP4 boxes ------------------------------------------------------------------------------------------------

# Boxes that hold only boxes, and the bytes before the boxes inside the sample entries.
CONTAINERS = {b"moov": 0, b"trak": 0, b"mdia": 0, b"minf": 0, b"stbl": 0, b"edts": 0, b"dinf": 0,
              b"stsd": 8, b"avc1": 78, b"mp4a": 28}


def parse(data):
    """A list of [type, head, children-or-bytes] for the boxes in `data`."""
    boxes, at = [], 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + size]
        if kind in CONTAINERS:
            skip = CONTAINERS[kind]
            boxes.append([kind, body[:skip], parse(body[skip:])])
        else:
            boxes.append([kind, b"", body])
        at += size
    return boxes


def serialise(boxes):
    out = b""
    for kind, head, content in boxes:
        body = head + (serialise(content) if isinstance(content, list) else content)
        out += struct.pack(">I4s", 8 + len(body), kind) + body
    return out


def find_all(boxes, kind):
    for box in boxes:
        if box[0] == kind:
            yield box
        if isinstance(box[2], list):
            yield from find_all(box[2], kind)


def shift_chunk_offsets(boxes, delta):
    """The sample data comes after the header: when the header grows by `delta` bytes, so do its offsets."""
    for box in find_all(boxes, b"stco"):
        body = box[2]
        count = struct.unpack(">I", body[4:8])[0]
        offsets = struct.unpack(">%dI" % count, body[8:8 + 4 * count])
        box[2] = body[:8] + struct.pack(">%dI" % count, *[o + delta for o in offsets])


def rewrite(transform):
    boxes = parse(open(BASE, "rb").read())
    before = len(serialise([b for b in boxes if b[0] == b"moov"]))
    transform(boxes)
    after = len(serialise([b for b in boxes if b[0] == b"moov"]))
    shift_chunk_offsets(boxes, after - before)
    return serialise(boxes)


def set_movie_length(boxes, timescale, duration):
    mvhd = next(find_all(boxes, b"mvhd"))
    body = bytearray(mvhd[2])
    assert body[0] == 0, "a version 0 movie header"
    struct.pack_into(">II", body, 12, timescale, duration)
    mvhd[2] = bytes(body)


def set_track_lengths(boxes, seconds):
    for mdhd in find_all(boxes, b"mdhd"):
        body = bytearray(mdhd[2])
        assert body[0] == 0, "a version 0 media header"
        timescale = struct.unpack_from(">I", body, 12)[0]
        struct.pack_into(">I", body, 16, int(seconds * timescale))
        mdhd[2] = bytes(body)


def rename_video_format(boxes, fourcc):
    next(find_all(boxes, b"avc1"))[0] = fourcc


# ---- H.264 sequence header ------------------------------------------------------------------------------------

class Bits:
    def __init__(self, data):
        self.bits = "".join(format(b, "08b") for b in data)
        self.at = 0

    def u(self, n):
        value = int(self.bits[self.at:self.at + n], 2) if n else 0
        self.at += n
        return value

    def ue(self):
        zeros = 0
        while self.bits[self.at] == "0":
            zeros += 1
            self.at += 1
        return self.u(zeros + 1) - 1


def ue(value):
    code = format(value + 1, "b")
    return "0" * (len(code) - 1) + code


def unescape(nal):
    out, zeros = bytearray(), 0
    for byte in nal:
        if zeros >= 2 and byte == 3:
            zeros = 0
            continue
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


def escape(rbsp):
    out, zeros = bytearray(), 0
    for byte in rbsp:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


def resized_sps(nal, width, height):
    """The sequence header `nal` (its NAL header byte first) with a picture of `width` x `height` (multiples of
    16, no cropping); everything after the size is kept bit for bit."""
    bits = Bits(unescape(nal[1:]))
    profile = bits.u(8)
    bits.u(16)  # constraint flags, level
    bits.ue()  # seq_parameter_set_id
    if profile in (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135):
        chroma = bits.ue()
        if chroma == 3:
            bits.u(1)
        bits.ue()
        bits.ue()
        bits.u(1)
        assert bits.u(1) == 0, "no scaling matrices"
    bits.ue()  # log2_max_frame_num_minus4
    poc_type = bits.ue()
    assert poc_type in (0, 2)
    if poc_type == 0:
        bits.ue()
    bits.ue()  # max_num_ref_frames
    bits.u(1)  # gaps
    head = bits.bits[:bits.at]
    bits.ue()
    bits.ue()
    assert bits.u(1) == 1, "frames only"
    direct = bits.u(1)
    if bits.u(1):  # cropping
        for _ in range(4):
            bits.ue()
    tail = bits.bits[bits.at:].rstrip("0")  # up to and with the stop bit
    out = head + ue(width // 16 - 1) + ue(height // 16 - 1) + "1" + str(direct) + "0" + tail
    out += "0" * (-len(out) % 8)
    rbsp = bytes(int(out[i:i + 8], 2) for i in range(0, len(out), 8))
    return nal[:1] + escape(rbsp)


def set_sps_size(boxes, width, height):
    avcc = next(find_all(boxes, b"avcC"))
    body = avcc[2]
    count = body[5] & 0x1F
    assert count == 1
    length = struct.unpack(">H", body[6:8])[0]
    sps = resized_sps(body[8:8 + length], width, height)
    avcc[2] = body[:6] + struct.pack(">H", len(sps)) + sps + body[8 + length:]


# ---- The files ------------------------------------------------------------------------------------------------

def ffmpeg(name, *args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args, "-map_metadata", "-1", "-fflags", "+bitexact",
                    "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-movflags", "+faststart",
                    os.path.join(HERE, name)], check=True)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def main():
    write("playlist_self.mp4", b"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nplaylist_self.mp4\n")
    write("playlist_outside.mp4", b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../../outside/x.mp4\n"
                                  b"#EXT-X-ENDLIST\n")
    write("playlist_live.mp4", b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../../outside/x.mp4\n")
    write("concat_outside.mp4", b"ffconcat version 1.0\nfile ../../outside/x.mp4\n")
    write("huge_sps.mp4", rewrite(lambda boxes: set_sps_size(boxes, 16000, 16000)))
    write("mvhd_forever.mp4", rewrite(lambda boxes: set_movie_length(boxes, 1, 0xFFFFFFFF)))
    write("mvhd_short.mp4", rewrite(lambda boxes: set_movie_length(boxes, 1000, 200)))
    write("mdhd_short.mp4", rewrite(lambda boxes: set_track_lengths(boxes, 0.2)))
    write("unknown_codec.mp4", rewrite(lambda boxes: rename_video_format(boxes, b"tape")))

    x264 = ["-c:v", "libx264", "-preset", "veryslow", "-crf", "51", "-pix_fmt", "yuv420p"]
    sound = ["-c:a", "aac", "-b:a", "8k", "-ac", "1", "-ar", "8000"]
    ffmpeg("audio_only.mp4", "-f", "lavfi", "-i", "sine=d=1:sample_rate=8000", *sound)
    ffmpeg("picture_8192.mp4", "-f", "lavfi", "-i", "color=c=black:s=8192x8192:r=10:d=0.1", *x264)
    ffmpeg("over_1922x1080.mp4", "-f", "lavfi", "-i", "color=c=black:s=1922x1080:r=10:d=0.1", *x264)
    ffmpeg("edge_1920x1080.mp4", "-f", "lavfi", "-i", "color=c=black:s=1920x1080:r=10:d=0.1", *x264)
    ffmpeg("fast_240fps.mp4", "-f", "lavfi", "-i", "color=c=black:s=32x32:r=240:d=0.25", *x264)
    streams = []
    for _ in range(8):
        streams += ["-f", "lavfi", "-i", "sine=d=0.5:sample_rate=8000"]
    ffmpeg("many_streams.mp4", "-f", "lavfi", "-i", "color=c=black:s=32x32:r=10:d=0.5", *streams,
           *sum((["-map", str(i)] for i in range(9)), []), *x264, *sound)
    ffmpeg("one_fps.mp4", "-f", "lavfi", "-i",
           "color=c=red:s=64x36:r=1:d=3,drawbox=c=green:t=fill:enable='gte(t,1)',"
           "drawbox=c=blue:t=fill:enable='gte(t,2)'", "-f", "lavfi", "-i", "sine=d=3:sample_rate=8000", *x264, *sound)
    ffmpeg("variable_rate.mp4", "-f", "lavfi", "-i", "color=c=gray:s=64x36:r=10:d=3", "-f", "lavfi", "-i",
           "sine=d=3:sample_rate=8000",
           "-vf", "select='eq(n,0)+eq(n,1)+eq(n,16)+eq(n,17)+eq(n,29)'", "-fps_mode", "vfr", *x264,
           *sound)
    return 0


if __name__ == "__main__":
    sys.exit(main())
