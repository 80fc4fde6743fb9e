#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed inputs, one folder per harness, from what the tree holds as it is: the shipped
data folder with each shipped script (played as `tapes run --headless` does, with a small real clip for each of
its clips and a caption manifest made from the story, and as the browser page does, with duration and caption
manifests made from the data and the story), the test
fixtures, and one input for every kind of hostile data, clip, manifest, script, profile, settings and generated
shape that the program must refuse or bear. The fuzz preset runs it when it builds (fuzz/CMakeLists.txt), into
build/fuzz/seeds/; nothing it writes is committed, so a change of the data changes no file in the tree.

    python3 fuzz/make_seeds.py [FOLDER]       (default: build/fuzz/seeds)

The clips are made from tests/data/media/one_second.mp4 by editing its boxes (a picture size the SPS lies about,
a movie header that lies about the length, a track taken out or copied forty times, a cut file) or are text that
FFmpeg would read as something else (an HLS playlist or a concat list named .mp4); files under
tests/data/media/hostile/ are added as they are.
"""
import json
import math
import pathlib
import re
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
REAL_CLIP = ROOT / "tests/data/media/one_second.mp4"
HOSTILE_CLIPS = ROOT / "tests/data/media/hostile"
MARK = b"\n--- "
HARNESSES = ("data", "script", "profile", "settings", "generated", "story", "author")


def as_bytes(data):
    return data if isinstance(data, bytes) else data.encode("utf-8", "surrogateescape")


def pack(files, script):
    """A data folder and a script in the packed form of fuzz/fuzz_support.h (every byte of each file kept)."""
    out = []
    for path, text in files:
        data = as_bytes(text)
        if MARK in data or data.startswith(b"--- "):
            raise ValueError(path + " holds a line that would start another file")
        out.append(b"--- " + path.encode() + b"\n" + data + b"\n")
    out.append(b"--- script\n" + as_bytes(script))
    return b"".join(out)


def folder(path):
    base = ROOT / path
    return [(str(p.relative_to(base)), p.read_text()) for p in sorted(list(base.rglob("*.json")) +
                                                                      list(base.rglob("*.tape")))]


def replace(files, name, text):
    return [(p, text if p == name else t) for p, t in files]


class Seeds:
    def __init__(self, out):
        self.out = out

    def write(self, harness, name, data):
        assert harness in HARNESSES
        target = self.out / harness
        target.mkdir(parents=True, exist_ok=True)
        (target / name).write_bytes(as_bytes(data))


def shipped_services():
    return (ROOT / "data/services.json").read_text()


def one_scene(objects, extra=()):
    """A data folder of one scene (and the shipped service settings)."""
    return [("build.json", '{"scenes": ["scenes/s.json"]}\n'),
            ("scenes/s.json", json.dumps({"name": "s", "objects": objects}) if not isinstance(objects, str)
             else objects),
            ("services.json", shipped_services())] + list(extra)


def clip_scene(source="a.mp4", **fields):
    """One scene that plays the clip `source` at once."""
    component = {"type": "ClipPlayer", "source": source, "playOnAwake": True}
    component.update(fields)
    return [{"name": "Tv", "rect": [0, 0, 1280, 720], "components": [component]}]


# ---- what the data plays ---------------------------------------------------------------------------------------

def json_values(files):
    """Every parsed document of `files` (those that parse)."""
    for path, text in files:
        try:
            yield path, json.loads(text)
        except ValueError:
            continue


def walk(node):
    if isinstance(node, dict):
        yield node
        for value in node.values():
            yield from walk(value)
    elif isinstance(node, list):
        for value in node:
            yield from walk(value)


def clips_of(files):
    """Every clip path the data names (a string ending in .mp4 that stays inside the media folder), sorted."""
    found = set()
    for _, document in json_values(files):
        for node in walk(document):
            for value in node.values():
                if (isinstance(value, str) and value.endswith(".mp4") and not value.startswith("/")
                        and ".." not in value.split("/")):
                    found.add(value)
    return sorted(found)


def subtitles_of(files):
    """Each clip's subtitle where the data gives one."""
    found = {}
    for _, document in json_values(files):
        for node in walk(document):
            if isinstance(node.get("source"), str) and isinstance(node.get("subtitle"), str):
                found[node["source"]] = node["subtitle"]
    return found


def with_clips(files):
    """`files` with the small real clip for every clip they name."""
    real = REAL_CLIP.read_bytes()
    return files + [("media/" + clip, real) for clip in clips_of(files)]


def narrations():
    """Each clip's narration as the story gives it (tools/story.json: every entry with a media path)."""
    story = ROOT / "tools/story.json"
    if not story.is_file():
        return {}
    return {node["media"]: node["narration"] for node in walk(json.loads(story.read_text()))
            if isinstance(node.get("media"), str) and isinstance(node.get("narration"), str)}


def page_manifests(files, seconds=10.0):
    """The media folder's two manifests as the page fetches them, made from the data and the story: every clip
    lasting `seconds`, and the narration of each clip whose data gives no subtitle of its own cut into sentences
    spread over it."""
    clips = clips_of(files)
    durations = {"clips": {clip: seconds for clip in clips}}
    captions = {"clips": {}}
    subtitled = subtitles_of(files)
    spoken = narrations()
    for clip in clips:
        if clip in subtitled or not spoken.get(clip, "").strip():
            continue
        sentences = [s for s in re.split(r"(?<=[.!?])\s+", spoken[clip].strip()) if s]
        step = (seconds - 1.0) / len(sentences)
        captions["clips"][clip] = [{"start": round(0.5 + i * step, 3), "end": round(0.5 + (i + 1) * step, 3),
                                    "text": sentence} for i, sentence in enumerate(sentences)]
    return [("media/durations.json", json.dumps(durations, indent=1)),
            ("media/captions.json", json.dumps(captions, indent=1))]


# ---- hostile clips, made from the real one ---------------------------------------------------------------------

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf"}


class Box:
    """One MP4 box: containers hold boxes, others their payload."""

    def __init__(self, kind, payload=b"", children=None):
        self.kind, self.payload, self.children = kind, payload, children

    def encode(self):
        body = b"".join(c.encode() for c in self.children) if self.children is not None else self.payload
        return struct.pack(">I", 8 + len(body)) + self.kind + body

    def find(self, kind):
        return [c for c in self.children if c.kind == kind]

    def first(self, *path):
        box = self
        for kind in path:
            box = box.find(kind)[0]
        return box


def parse_boxes(data):
    boxes, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > len(data):
            raise ValueError("not a plain MP4 box list")
        body = data[at + 8:at + size]
        boxes.append(Box(kind, children=parse_boxes(body)) if kind in CONTAINERS else Box(kind, body))
        at += size
    return boxes


def encode_file(boxes, old_moov_size):
    """The boxes as a file; the chunk offsets moved by however much the movie box (ahead of the data) changed."""
    moov = next(b for b in boxes if b.kind == b"moov")
    delta = len(moov.encode()) - old_moov_size
    if delta:
        for trak in moov.find(b"trak"):
            stco = trak.first(b"mdia", b"minf", b"stbl", b"stco")
            count = struct.unpack(">I", stco.payload[4:8])[0]
            offsets = struct.unpack(">%dI" % count, stco.payload[8:8 + 4 * count])
            stco.payload = stco.payload[:8] + struct.pack(">%dI" % count, *(o + delta for o in offsets))
    return b"".join(b.encode() for b in boxes)


def handler(trak):
    return trak.first(b"mdia", b"hdlr").payload[8:12]


def edit_clip(edit):
    boxes = parse_boxes(REAL_CLIP.read_bytes())
    moov = next(b for b in boxes if b.kind == b"moov")
    old = len(moov.encode())
    edit(moov)
    return encode_file(boxes, old)


def set_u32(box, offset, value):
    box.payload = box.payload[:offset] + struct.pack(">I", value) + box.payload[offset + 4:]


class Bits:
    def __init__(self, data):
        self.data, self.at = data, 0

    def bit(self):
        value = (self.data[self.at // 8] >> (7 - self.at % 8)) & 1
        self.at += 1
        return value

    def bits(self, n):
        value = 0
        for _ in range(n):
            value = value * 2 + self.bit()
        return value

    def ue(self):
        zeros = 0
        while self.bit() == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.bits(zeros)


def ue_bits(value):
    code = bin(value + 1)[2:]
    return "0" * (len(code) - 1) + code


def unescape(nal):
    return re.sub(b"\x00\x00\x03", b"\x00\x00", nal)


def escape(rbsp):
    out, zeros = bytearray(), 0
    for byte in rbsp:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


def sps_with_size(sps, width, height):
    """An H.264 sequence parameter set (NAL unit) that states another picture size in macroblocks."""
    rbsp = unescape(sps[1:])
    bits = Bits(rbsp)
    profile = bits.bits(8)
    bits.bits(16)  # constraint flags, level
    bits.ue()  # seq_parameter_set_id
    if profile in (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135):
        if bits.ue() == 3:  # chroma_format_idc
            bits.bit()
        bits.ue()
        bits.ue()
        bits.bit()
        if bits.bit():
            raise ValueError("scaling matrices are not handled")
    bits.ue()  # log2_max_frame_num_minus4
    poc_type = bits.ue()
    if poc_type == 0:
        bits.ue()
    elif poc_type == 1:
        raise ValueError("picture order count type 1 is not handled")
    bits.ue()  # max_num_ref_frames
    bits.bit()
    start = bits.at
    bits.ue()
    bits.ue()
    end = bits.at
    all_bits = "".join(str((rbsp[i // 8] >> (7 - i % 8)) & 1) for i in range(len(rbsp) * 8))
    stop = all_bits.rindex("1")  # rbsp_stop_one_bit
    new = all_bits[:start] + ue_bits(width // 16 - 1) + ue_bits(height // 16 - 1) + all_bits[end:stop] + "1"
    new += "0" * (-len(new) % 8)
    return sps[:1] + escape(bytes(int(new[i:i + 8], 2) for i in range(0, len(new), 8)))


def with_picture_size(width, height):
    def edit(moov):
        for trak in moov.find(b"trak"):
            if handler(trak) != b"vide":
                continue
            tkhd = trak.first(b"tkhd")
            tkhd.payload = tkhd.payload[:-8] + struct.pack(">II", width << 16, height << 16)
            stsd = trak.first(b"mdia", b"minf", b"stbl", b"stsd")
            entry = stsd.payload[8:]  # after version, flags and the entry count
            avc1 = entry[:8 + 78]
            avc1 = avc1[:32] + struct.pack(">HH", width, height) + avc1[36:]
            rest = entry[86:]
            avcc_size = struct.unpack(">I", rest[:4])[0]
            avcc, tail = rest[8:avcc_size], rest[avcc_size:]
            sps_length = struct.unpack(">H", avcc[6:8])[0]
            sps = sps_with_size(avcc[8:8 + sps_length], width, height)
            avcc = avcc[:6] + struct.pack(">H", len(sps)) + sps + avcc[8 + sps_length:]
            body = avc1[8:] + struct.pack(">I", 8 + len(avcc)) + b"avcC" + avcc + tail
            stsd.payload = stsd.payload[:8] + struct.pack(">I", 8 + len(body)) + b"avc1" + body
    return edit


def without_track(kind):
    def edit(moov):
        moov.children = [c for c in moov.children if not (c.kind == b"trak" and handler(c) == kind)]
    return edit


def many_audio_tracks(copies):
    def edit(moov):
        audio = next(c for c in moov.find(b"trak") if handler(c) == b"soun")
        for i in range(copies):
            copy = parse_boxes(audio.encode())[0]
            set_u32(copy.first(b"tkhd"), 12, 3 + i)  # track_ID
            moov.children.append(copy)
    return edit


def movie_length(timescale, duration):
    def edit(moov):
        mvhd = moov.first(b"mvhd")
        set_u32(mvhd, 12, timescale)
        set_u32(mvhd, 16, duration)
    return edit


def video_timescale(factor_num, factor_den):
    def edit(moov):
        for trak in moov.find(b"trak"):
            if handler(trak) == b"vide":
                mdhd = trak.first(b"mdia", b"mdhd")
                scale = struct.unpack(">I", mdhd.payload[12:16])[0]
                set_u32(mdhd, 12, scale * factor_num // factor_den)
    return edit


def hostile_clips():
    """name -> (the clip's bytes, other files of the folder it needs)."""
    real = REAL_CLIP.read_bytes()
    clips = {
        "real": (real, []),
        "hls_names_itself": (b"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.mp4\n", []),
        "hls_leaves_the_media_folder": (b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../outside.mp4\n"
                                        b"#EXT-X-ENDLIST\n", [("outside.mp4", real)]),
        # An absolute path (the harnesses run in the source tree: tools/fuzz.sh starts them there).
        "hls_absolute_path": (b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n/proc/self/cwd/" +
                              str(REAL_CLIP.relative_to(ROOT)).encode() + b"\n#EXT-X-ENDLIST\n", []),
        # A live playlist (no end mark): FFmpeg waits for it to grow.
        "hls_live_playlist": (b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nreal.mp4\n", [("media/real.mp4", real)]),
        "concat_list": (b"ffconcat version 1.0\nfile real.mp4\nfile real.mp4\n", [("media/real.mp4", real)]),
        "picture_16000x16000": (edit_clip(with_picture_size(16000, 16000)), []),
        "picture_8192x8192": (edit_clip(with_picture_size(8192, 8192)), []),
        "movie_header_says_4294967295_s": (edit_clip(movie_length(1, 0xFFFFFFFF)), []),
        "movie_header_says_a_tenth": (edit_clip(movie_length(1000, 100)), []),
        "audio_only": (edit_clip(without_track(b"vide")), []),
        "video_only": (edit_clip(without_track(b"soun")), []),
        "forty_audio_tracks": (edit_clip(many_audio_tracks(40)), []),
        "video_at_1000_fps": (edit_clip(video_timescale(100, 1)), []),
        "video_at_1_fps": (edit_clip(lambda moov: (video_timescale(1, 10)(moov), movie_length(1000, 10000)(moov))),
                           []),
        "cut_in_half": (real[:len(real) // 2], []),
        "cut_in_the_movie_box": (real[:600], []),
        "empty": (b"", []),
        "not_media": ((ROOT / "tests/data/media/not_media.mp4").read_bytes(), []),
        "still_image": ((ROOT / "tests/data/media/still_image.png").read_bytes(), []),
    }
    if HOSTILE_CLIPS.is_dir():
        for path in sorted(p for p in HOSTILE_CLIPS.rglob("*") if p.is_file() and p.suffix not in (".py", ".md")):
            clips["fixture_" + re.sub(r"[^A-Za-z0-9_]", "_", str(path.relative_to(HOSTILE_CLIPS)))] = \
                (path.read_bytes(), [])
    return clips


# ---- the generated harness's parameters ------------------------------------------------------------------------

# Shapes and their bounds as fuzz/fuzz_generated.cpp has them.
SHAPES = {"siblings": (0, 40000), "tree": (1, 20000), "nesting": (2, None), "template_chain": (3, 5000),
          "scenes": (4, 6000), "catalogue": (5, 80000), "components": (6, 80000), "long_text": (7, 1 << 22),
          "clips": (8, 5000)}


def generated(shape, size, variant, choices=b"\x00\x01\x02\x03", near_limit=False):
    """The input that asks fuzz_generated for `shape` at `size`, or, where a shape is near a limit (nesting; a
    template chain or long text with the variant that says so), at `size` from the limit (-2 or -4 and up)."""
    number, bound = SHAPES[shape]
    if bound is None:
        raw = size + 4
    elif near_limit:
        raw = size + 2
    else:
        raw = 0 if size <= 1 else min(65535, round(65535 * math.log(size) / math.log(bound)))
    return bytes([number]) + struct.pack("<H", raw) + bytes([variant]) + choices


# ---- the seeds -------------------------------------------------------------------------------------------------

def script_runs(scripts):
    """(script, data folder, first scene) for every scripted run that tests/scripts/*.cmake registers by name
    (tapes_script_test(NAME SCRIPT.tapes DATA_DIR [ARGS --scene S ...])); a script registered nowhere by name runs
    on data/ from scene 0, as the loops there run them."""
    runs = set()
    for cmake in sorted((ROOT / "tests/scripts").glob("*.cmake")):
        text = re.sub(r"#.*", "", cmake.read_text())
        for match in re.finditer(r"tapes_script_test\(\s*[^\s)]+\s+([^\s)]+?)\.tapes\s+([^\s)]+)([^)]*)\)", text):
            script, folder_name, rest = match.groups()
            scene = re.search(r"--scene\s+(\S+)", rest)
            if script in scripts and (ROOT / folder_name / "build.json").is_file():
                runs.add((script, folder_name, scene.group(1) if scene else ""))
    named = {script for script, _, _ in runs}
    runs |= {(script, "data", "") for script in scripts if script not in named}
    return sorted(runs)


def data_seeds(seeds, scripts, runs):
    data = folder("data")
    for script, folder_name, scene in runs:
        files = folder(folder_name)
        captions = [f for f in page_manifests(files) if f[0] == "media/captions.json"]
        text = ("# scene " + scene + "\n" if scene else "") + scripts[script]
        name = script if folder_name == "data" else folder_name.split("/")[-1] + "_" + script
        seeds.write("data", "shipped_" + name, pack(with_clips(files) + captions, text))
        seeds.write("data", "page_" + name, pack(files + page_manifests(files), text))
    # Every other data folder of the tests, with a look at its first scene.
    played = {folder_name for _, folder_name, _ in runs}
    for build in sorted((ROOT / "tests/data").glob("*/build.json")):
        folder_name = str(build.parent.relative_to(ROOT))
        if folder_name not in played:
            seeds.write("data", "folder_" + build.parent.name, pack(with_clips(folder(folder_name)), "wait 2\nstate\n"))

    deep = '{"name": "n"}'
    for _ in range(10000):
        deep = '{"name": "n", "children": [' + deep + ']}'
    seeds.write("data", "deep_children", pack(one_scene('{"name": "s", "objects": [' + deep + ']}'), "wait 1\n"))
    seeds.write("data", "number_out_of_range",
                pack(one_scene('{"name": "s", "objects": [{"name": "A", "rect": [0, 0, 1e400, 10]}]}'), "wait 1\n"))
    seeds.write("data", "duplicate_type",
                pack(one_scene('{"name": "s", "objects": [{"name": "A", "components": '
                               '[{"type": "Nothing", "type": "Label", "text": "x"}]}]}'), "wait 1\n"))
    seeds.write("data", "tiny_looping_clip",
                pack(one_scene(clip_scene(duration=1e-9, loop=True)), "wait 1\n"))
    seeds.write("data", "huge_rect",
                pack(one_scene([{"name": "A", "rect": [2147483647, -2147483648, 1e300, 1e300],
                                 "components": [{"type": "Label", "text": "x"}]}]), "wait 1\nstate\n"))
    seeds.write("data", "control_bytes_in_names",
                pack(one_scene([{"name": "A\u0000B\n\u001b[31m", "components": [{"type": "Label", "text": "\u0007"}]}]),
                     "state\n"))
    seeds.write("data", "rect_out_of_range",
                pack(one_scene([{"name": "A", "rect": [0, 0, 2e6, 10]}, {"name": "B", "rect": [-1e7, 0, 10, -1]}]),
                     "wait 1\n"))
    seeds.write("data", "control_bytes_in_values",
                pack(one_scene('{"name": "s", "objects": [{"name": "A\\nB", "components": [{"type": "No\\u0000pe"}]}, '
                               '{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a\\u001b[2J.mp4"}]}, '
                               '{"name": "C\\u009b", "components": [{"type": "Label", "text": "one\\ntwo\\u007f"}]}]}'),
                     "state\n"))
    seeds.write("data", "invalid_utf8_in_a_key",
                pack(one_scene('{"name": "s", "objects": [{"name": "A", "\udcff\udcfe": 1}]}'), "wait 1\n"))
    seeds.write("data", "long_key",
                pack(one_scene('{"name": "s", "objects": [{"name": "A", "' + "k" * 65536 + '": 1}]}'), "wait 1\n"))
    episodes = [path for path, _ in data if path.startswith("scenes/episode")]
    if episodes:
        episode = episodes[0]
        text = dict(data)[episode]
        seeds.write("data", "hint_stage_overflow",
                    pack(replace(with_clips(data), episode,
                                 text.replace('"storeLinkUrl"', '"hintStage": 2147483647, "storeLinkUrl"', 1)),
                         "click @LoadEpisode1\nwait 30\nstate\n"))
    services = json.loads(shipped_services())
    services["sandbox"]["profile"] = "profiles/broken.json"
    seeds.write("data", "profile_file_in_settings",
                pack(replace(with_clips(data), "services.json", json.dumps(services)) +
                     [("profiles/broken.json", '{"rule": "flaky:7:30", "scripts": {"maxInter3": ["broken", "fail"]}, '
                                               '"noFillCode": 18446744073709551615}')],
                     "click @LoadEpisode1\nwait 30\n"))
    # A secret of the scene data just before a syntax error, and with a control byte in its string: the parser's
    # account of the fault quotes what it read.
    launch = dict(data).get("scenes/launch.json")
    if launch and '"ironSourceId"' in launch:
        for name, fault in [("syntax_error_after_a_secret", r'\1" ]'), ("control_byte_in_a_secret", "\\1\u0001\"")]:
            broken = re.sub(r'("ironSourceId":\s*"[^"]*)"', fault, launch, count=1)
            seeds.write("data", name, pack(replace(data, "scenes/launch.json", broken), "wait 1\n"))

    # Clips: each hostile clip played, checked in full (# deep) and probed; one that data gives a length but that
    # is not there.
    for name, (clip, extra) in hostile_clips().items():
        seeds.write("data", "clip_" + name,
                    pack(one_scene(clip_scene(), [("media/a.mp4", clip)] + extra), "# deep\nwait 2\nstate\n"))
    seeds.write("data", "clip_missing_with_a_duration",
                pack(one_scene(clip_scene("nosuch.mp4", duration=5)), "# deep\nwait 1\nstate\n"))

    # The page's manifests: lengths and captions out of every range, and forms that are not manifests.
    scene = one_scene(clip_scene(subtitle="One. Two."))
    for name, durations in {
        "length_1e300": {"clips": {"a.mp4": 1e300}},
        "length_a_year": {"clips": {"a.mp4": 31536000}},
        "length_zero": {"clips": {"a.mp4": 0}},
        "length_negative": {"clips": {"a.mp4": -1}},
        "length_tiny": {"clips": {"a.mp4": 1e-9}},
        "length_text": {"clips": {"a.mp4": "ten"}},
        "length_null": {"clips": {"a.mp4": None}},
        "clip_missing": {"clips": {"b.mp4": 3}},
        "clip_unreadable": {"clips": {}, "unreadable": {"a.mp4": "moov atom not found\u001b[2J"}},
        "clips_an_array": {"clips": [3]},
        "many_clips": {"clips": {"c/%d.mp4" % i: 1 + i % 7 for i in range(20000)} | {"a.mp4": 2}},
        "path_leaves_the_folder": {"clips": {"../a.mp4": 2, "/a.mp4": 2, "a.mp4": 2}},
    }.items():
        seeds.write("data", "manifest_" + name,
                    pack(scene + [("media/durations.json", json.dumps(durations))], "wait 3\nstate\n"))
    seeds.write("data", "manifest_not_json",
                pack(scene + [("media/durations.json", '{"clips": {"a.mp4": 1e400}}')], "wait 3\n"))
    durations = ("media/durations.json", json.dumps({"clips": {"a.mp4": 4}}))
    for name, cues in {
        "overlapping": [{"start": 0, "end": 2, "text": "One."}, {"start": 1, "end": 3, "text": "Two."}],
        "end_before_start": [{"start": 2, "end": 1, "text": "One."}],
        "negative": [{"start": -1, "end": 1, "text": "One."}],
        "past_the_clip": [{"start": 1e300, "end": 1e301, "text": "One."}],
        "empty_text": [{"start": 0, "end": 1, "text": ""}],
        "control_bytes": [{"start": 0, "end": 1, "text": "\u001b[2J\u0000\n\u009b"}],
        "long_text": [{"start": 0, "end": 1, "text": "w" * 200000}],
        "many": [{"start": i * 0.001, "end": (i + 1) * 0.001, "text": "c%d" % i} for i in range(2000)],
        "not_a_list": {"start": 0},
    }.items():
        seeds.write("data", "captions_" + name,
                    pack(scene + [durations, ("media/captions.json", json.dumps({"clips": {"a.mp4": cues}}))],
                         "wait 3\nstate\n"))
    seeds.write("data", "captions_not_an_object",
                pack(scene + [durations, ("media/captions.json", "[1, 2]")], "wait 1\n"))


def script_seeds(seeds, scripts, runs):
    for script, folder_name, scene in runs:
        if folder_name == "data":
            seeds.write("script", script, ("# scene " + scene + "\n" if scene else "") + scripts[script])
    for name, script in {
        "wait_1e15": "wait 1e15\n",
        "wait_1e18": "wait 1e18\n",
        "wait_a_day": "wait 86400\nstate\n",
        "byte_order_mark": "\ufeffwait 1\nstate\n",
        "control_bytes": "type @ReadStringInput a\u0000b\u001b[2J\u0007\nclick \"\u0000\"\nexpect shown \u001b\n",
        "invalid_utf8": b"click @LoadEpisode1\nwait 12\ntype @ReadStringInput \xff\xfe\xc3\x28\xed\xa0\x80\n",
        "long_text": "click @LoadEpisode1\nwait 12\ntype @ReadStringInput " + "y" * 3000 + "\n",
        "ads_profiles": "ads flaky:7:30\nads nofill;maxInter3=broken,fail\nads fill\nnetwork off\nnetwork on\n"
                        "click @LoadEpisode1\nwait 20\nclose-ad\n",
        "control_bytes_as_commands": "\u001b[2J\nclick \"\u001b\"\nexpect scene 1\u0007\nclick Menu\u0000x\n",
        "long_command": "k" * 65536 + "\nwait 1\n",
        "many_dialogs": "# scene demo\n" + "click button\n" * 200 + "state\n",
    }.items():
        seeds.write("script", name, script)


def profile_seeds(seeds):
    for i, text in enumerate([
        "fill", "nofill", "flaky:7", "flaky:7:30", "flaky:18446744073709551615:100",
        "fill;maxInter3=fail,fill;@secondary=broken", " nofill ; a = fill , broken ",
        '{"rule": "flaky:7:30", "scripts": {"maxInter3": ["fail", "fill"], "@secondary": ["broken"]}, '
        '"initLatency": 0.5, "loadLatency": 1.0, "autoClose": 5.0, "rewardAfter": 0, "noFillCode": 204, '
        '"showFailureLimit": 3}',
        '{"noFillCode": 18446744073709551615}',
        '{"noFillCode": -9223372036854775808}',
        '{"loadLatency": 1e400}',
        '{"rule": "fill", "rule": "nofill"}',
        '{"autoClose": null, "scripts": {}}',
    ]):
        seeds.write("profile", "seed_%02d" % i, text)


def settings_seeds(seeds):
    shipped = shipped_services()
    key = "A1b2C3d4-" + "x" * 77
    seeds.write("settings", "shipped", "--- services.json\n" + shipped)
    seeds.write("settings", "fixture",
                "--- services.json\n" + (ROOT / "tests/data/fixture/services.json").read_text())
    seeds.write("settings", "environment",
                "TAPES_AD_SERVICE_KEY=" + key + "\nTAPES_PUSH_APP_ID=12345678-1234-4234-8234-123456789abc\n"
                "TAPES_BANNER_AD_UNIT_ID=0123456789abcdef\n--- services.json\n" + shipped)
    seeds.write("settings", "bad_environment_key",
                "TAPES_AD_SERVICE_KEY=short-secret-value\n--- services.json\n" + shipped)
    seeds.write("settings", "bad_file_key",
                '--- services.json\n{"adServiceKey": "secret-in-file-1234", "pushAppId": "p", "bannerAdUnitId": "b"}\n')
    seeds.write("settings", "number_out_of_range",
                "--- services.json\n" + shipped.replace('"initLatency": 0.5', '"initLatency": 1e400'))
    seeds.write("settings", "duplicate_key",
                "--- services.json\n" + shipped.replace("{", '{"bannerAdUnitId": "zz", ', 1))
    # An environment value that the message holds by chance (the file's name), where the stand-in for it is a key
    # that the message quotes: no secret is shown.
    seeds.write("settings", "environment_value_in_the_file_name",
                'TAPES_AD_SERVICE_KEY=s.json: \n--- services.json\n{"t.ktpo: ": 1}')
    # A secret pasted as a key, and just before a syntax error.
    settings = json.loads(shipped)
    settings[key] = 1
    seeds.write("settings", "secret_as_a_key", "--- services.json\n" + json.dumps(settings))
    seeds.write("settings", "syntax_error_after_the_key",
                "--- services.json\n" + re.sub(r'("adServiceKey":\s*"[^"]*")', r"\1 ]", shipped, count=1))


def generated_seeds(seeds):
    # One input at the bound of each wide shape (40,000 siblings, a chain of 5,000 templates, ...), the others
    # smaller: replaying them all takes about 20 s under the sanitizers.
    for shape, name, size, variant in [
        ("siblings", "10", 10, 0), ("siblings", "a_name_twice_1000", 1000, 3),
        ("siblings", "under_a_parent_12500", 12500, 1), ("siblings", "under_a_parent_40000", 40000, 1),
        ("siblings", "1000_with_state", 1000, 0x80),
        ("tree", "of_2_20000", 20000, 0), ("tree", "of_9_2000", 2000, 7),
        ("template_chain", "100", 100, 0), ("template_chain", "5000", 5000, 0),
        ("template_chain", "back_to_its_start_1000", 1000, 1),
        ("template_chain", "to_a_catalogue_naming_itself_10", 10, 2),
        ("template_chain", "of_four_entries_500", 500, 12),
        ("scenes", "one_file_1000", 1000, 0), ("scenes", "own_files_6000", 6000, 1),
        ("catalogue", "80000", 80000, 2), ("catalogue", "with_a_repeat_1000", 1000, 1),
        ("components", "80000", 80000, 0),
        ("long_text", "label_4mb", 1 << 22, 0x80), ("long_text", "name_64kb", 1 << 16, 1),
        ("long_text", "clip_path_64kb", 1 << 16, 2), ("long_text", "key_64kb", 1 << 16, 3),
        ("long_text", "scene_name_64kb", 1 << 16, 4), ("long_text", "subtitle_1mb", 1 << 20, 5),
        ("clips", "5000_playing_looped", 5000, 3), ("clips", "100_with_state", 100, 0x81),
    ]:
        seeds.write("generated", shape + "_" + name, generated(shape, size, variant))
    # Right at the limits: a chain of references 12 to 20 files long (16 may be), a scene file of 16 MiB give or
    # take two bytes.
    for distance in range(-2, 3):
        seeds.write("generated", "template_chain_near_the_limit_%+d" % distance,
                    generated("template_chain", distance, 0x10, near_limit=True))
        seeds.write("generated", "long_text_file_at_the_size_limit_%+d" % distance,
                    generated("long_text", distance, 6, near_limit=True))
    for distance in range(-4, 5):
        for variant, where in enumerate(["children", "field", "scene", "build_list", "template", "settings"]):
            for arrays in (0, 8):
                if arrays and where == "children":
                    continue
                seeds.write("generated", "nesting_%s%s_%+d" % (where, "_arrays" if arrays else "", distance),
                            generated("nesting", distance, variant | arrays))


def story_seeds(seeds):
    """The story files of the tree (Episodes 1 to 3 written as story files, the fixtures), each also with its lines
    broken as another editor breaks them, and what a story file must refuse: bytes that are no text, a line or a file
    past its bound, more faults than one reading reports."""
    stories = sorted(ROOT.glob("tests/data/**/*.tape")) + sorted(ROOT.glob("data/**/*.tape"))
    for path in stories:
        text = path.read_text()
        name = path.parent.name + "_" + path.stem
        seeds.write("story", name, text)
        seeds.write("story", name + "_crlf_bom", "\ufeff" + text.replace("\n", "\r\n"))
    if not stories:
        return
    base = stories[0].read_text()
    first_clip = base.index("clip ")
    for name, text in {
        "invalid_utf8": base.replace("clip ", "clip \udcff", 1),
        "nul_byte": base.replace("stage ", "stage \x00", 1),
        "escape_sequence": base.replace("tape: ", "tape: \x1b[2J", 1),
        "tab_in_text": base.replace(": ", ":\t", 3),
        "long_line": base[:first_clip] + "# " + "x" * 5000 + "\n" + base[first_clip:],
        "many_faults": base + "nonsense here\n" * 100,
        "deep_narration": base[:first_clip] + "clip deep:\n" + "    word\n" * 2000 + base[first_clip:],
        "near_the_size_limit": base + "#" * (256 * 1024 - len(base.encode()) - 2) + "\n",
        "past_the_size_limit": base + "#" * (256 * 1024 - len(base.encode())) + "\n",
        "no_end": base[:base.rindex("clip ")],
        "empty": "",
    }.items():
        seeds.write("story", name, text)


# ---- the author harness's episodes --------------------------------------------------------------------------------

def author_stage(typed=False, buttons=3, right=2, failed=0, hint=0, words=0, gated=False, extra_word=False,
                 length=1, short_failed=False):
    """The four bytes of one stage as fuzz/fuzz_author.cpp reads them (its Stage)."""
    kind = (1 if typed else 0) | (buttons & 3) << 1 | (right & 3) << 3 | (failed & 3) << 5
    return bytes([kind, hint, (words & 0x3f) | (0x40 if gated else 0) | (0x80 if extra_word else 0),
                  (length % 6) | (0x80 if short_failed else 0)])


def author_input(stages, flags=0, rest=b"\x00\x01\x02\x03\x04\x05\x06\x07", story=False):
    return bytes([len(stages) - 1 | (0x80 if story else 0), flags]) + b"".join(stages) + rest


def author_seeds(seeds):
    buttons = author_stage(buttons=3, right=2)
    typed = author_stage(typed=True, words=2, gated=True)
    ungated = author_stage(typed=True, words=0)
    # The shapes of the shipped tapes and of the writer's three-stage tape (three buttons, two wrong; a text stage of
    # two words; a button stage whose wrong answer shares stage one's failed clip), then the largest (the harness's
    # kMaxStages): six stages of three buttons or gated words, every one with a hint.
    seeds.write("author", "one_button_stage", author_input([author_stage(buttons=1, right=0)]))
    seeds.write("author", "buttons_then_words", author_input([buttons, typed]))
    seeds.write("author", "three_stage_tape",
                author_input([buttons, ungated, author_stage(buttons=2, right=1, failed=2)]))
    seeds.write("author", "three_stages_at_the_bound",
                author_input([buttons, author_stage(typed=True, words=3, gated=True),
                              author_stage(buttons=3, right=0)]))
    seeds.write("author", "six_stages_at_the_bound",
                author_input([buttons, author_stage(typed=True, words=3, gated=True), author_stage(buttons=3, right=0),
                              author_stage(typed=True, words=2, gated=True, failed=2), buttons,
                              author_stage(buttons=3, right=1, failed=2)]))
    seeds.write("author", "story_six_stages_at_the_bound",
                author_input([buttons, author_stage(typed=True, words=3, gated=True), author_stage(buttons=3, right=0),
                              author_stage(typed=True, words=2, gated=True, failed=2), buttons,
                              author_stage(buttons=3, right=1, failed=2)], story=True))
    seeds.write("author", "three_stages_of_hostile_texts", author_input([buttons, typed, buttons],
                                                                       rest=bytes(range(4, 16))))
    seeds.write("author", "words_of_another_length", author_input([author_stage(typed=True, words=1,
                                                                                extra_word=True)]))
    # The same as story files.
    seeds.write("author", "story_buttons_then_words", author_input([buttons, typed], story=True))
    seeds.write("author", "story_three_stage_tape",
                author_input([buttons, ungated, author_stage(buttons=2, right=1, failed=2)], story=True))
    seeds.write("author", "story_three_stages_of_hostile_texts",
                author_input([buttons, typed, buttons], rest=bytes([4, 5, 6, 7, 8, 9, 11, 4, 5, 6, 7, 8]), story=True))
    # Soft-locks the story checks refuse (and explore reports as it finds them), one each.
    for hint, name in [(5, "the_bar"), (6, "the_episode"), (7, "its_own_prompt"), (8, "the_next_prompt"),
                       (9, "its_clip"), (10, "the_help_button"), (11, "every_prompt"), (4, "none")]:
        seeds.write("author", "hint_is_" + name,
                    author_input([author_stage(hint=hint), author_stage(typed=True, words=0, hint=hint)]))
    for offline, name in [(5, "the_episode"), (6, "the_bar"), (7, "a_prompt")]:
        seeds.write("author", "offline_hides_" + name, author_input([buttons, typed], flags=offline << 1))
    seeds.write("author", "first_clip_does_not_play", author_input([buttons, typed], flags=1))
    # Data the load refuses: no right answer, a failed clip that is a stage's own clip.
    seeds.write("author", "no_right_answer", author_input([author_stage(buttons=2, right=3)]))
    seeds.write("author", "failed_clip_is_the_stage_clip", author_input([author_stage(failed=3)]))
    # Where random play starts and what it does.
    for start in range(0, 16, 5):
        seeds.write("author", "random_play_from_%d" % start,
                    author_input([buttons, typed, ungated], flags=start << 4, rest=bytes(range(start, start + 64))))


def main():
    out = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT / "build" / "fuzz" / "seeds"
    for harness in HARNESSES:
        shutil.rmtree(out / harness, ignore_errors=True)
    seeds = Seeds(out)
    scripts = {p.stem: p.read_text() for p in sorted((ROOT / "tests/scripts").glob("*.tapes"))}
    runs = script_runs(scripts)
    data_seeds(seeds, scripts, runs)
    script_seeds(seeds, scripts, runs)
    profile_seeds(seeds)
    settings_seeds(seeds)
    generated_seeds(seeds)
    story_seeds(seeds)


    author_seeds(seeds)


if __name__ == "__main__":
    main()
