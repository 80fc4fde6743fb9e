"""The media folder's record of its clips of real footage (footage.json, written by `tapes import`), for the checks
that treat those clips apart from the generated ones."""
import json
import os


def read_footage(media_dir):
    """{media path: its record} of the footage in `media_dir` ({} when the folder has none). A record holds the
    source's file name, the clip's seconds, width, height, frameRate and its caption cues."""
    path = os.path.join(media_dir, "footage.json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)["clips"]


if __name__ == "__main__":
    # python3 footage.py MEDIA_DIR: the footage clips, one a line (for shell scripts).
    import sys
    for media in sorted(read_footage(sys.argv[1])):
        print(media)
