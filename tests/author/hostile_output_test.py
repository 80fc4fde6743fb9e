#!/usr/bin/env python3
"""The author's tools on hostile input: where `tapes graph --svg` writes, how data text reaches the graph, and how
the text report shows it.

    hostile_output_test.py TAPES

- Output paths, one row each: a regular file is replaced and a new path made; a named pipe, a socket, a device (one
  made for the test, where it may make one), a folder, a link to a file and a dangling link are refused with their
  kind (exit code 2) before anything is explored, and left as they were (the file behind the link keeps its bytes).
- Data text with Graphviz's escapes (\\N, \\G, \\L, \\E, \\H, \\T, \\n, \\l, \\r), HTML entities, quotes and a trailing
  backslash, in a button's label (an edge), a prompt's question (a node), a clip's subtitle (a tooltip), an object's
  name (a node), the scene's name (the cluster), a hint broken over lines (a node) and the name of a prompt that a
  shared failed clip's copy names: the DOT quotes every one of them, and the SVG that Graphviz draws
  shows each as it is written in the data (skipped without Graphviz's dot).
- The text report of `tapes explore` shows a right-to-left override and the other bidirectional controls of a label
  escaped, as every message does.
"""

import html
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import Checks  # noqa: E402

TAPES = sys.argv[1]
FIXTURE = os.path.join(REPO, "tests", "data", "data_episode_fixture")
checks = Checks("hostile_output")

# Data text that Graphviz would read as its own escapes or entities if it were not escaped.
HOSTILE = ["\\N", "\\G", "\\L", "\\E", "\\H", "\\T", "\\n", "\\l", "\\r", "&lt;b&gt;", "&amp;", "&#92;N", '"q"',
           "end\\"]


def expect(name, ok, detail):
    print(("ok   " if ok else "FAIL ") + name)
    checks.check(ok, f"{name}: {detail}")


def run(*args, data):
    return subprocess.run([TAPES, *args, "--data", data], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)


def objects_of(tree):
    stack = list(reversed(tree.get("objects", [])))
    while stack:
        obj = stack.pop()
        yield obj
        stack.extend(reversed(obj.get("children", [])))


def fixture_copy(workdir, name, change=None):
    """A copy of the data episode fixture, its episode scene changed by `change(scene, menu)`."""
    data = os.path.join(workdir, name)
    shutil.copytree(FIXTURE, data)
    if change:
        scene_file = os.path.join(data, "scenes", "tape4.json")
        menu_file = os.path.join(data, "scenes", "menu.json")
        with open(scene_file, encoding="utf-8") as f:
            scene = json.load(f)
        with open(menu_file, encoding="utf-8") as f:
            menu = json.load(f)
        change(scene, menu)
        for path, document in ((scene_file, scene), (menu_file, menu)):
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document, f, ensure_ascii=False, indent=1)
    return data


def find(scene, name):
    return next(obj for obj in objects_of(scene) if obj["name"] == name)


def at(scene, path):
    """The object at `path` (names joined by "/")."""
    names = path.split("/")
    obj = next(o for o in scene["objects"] if o["name"] == names[0])
    for name in names[1:]:
        obj = next(o for o in obj.get("children", []) if o["name"] == name)
    return obj


def label_of(obj):
    return next(c for c in obj["components"] if c["type"] == "Label")


def check_output_paths(workdir):
    data = fixture_copy(workdir, "paths")
    out = os.path.join(workdir, "out")
    os.mkdir(out)
    precious = os.path.join(workdir, "precious.txt")
    with open(precious, "w") as f:
        f.write("keep me")

    def fifo(path):
        os.mkfifo(path)

    def sock(path):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.close()

    def link(path):
        os.symlink(precious, path)

    def dangling(path):
        os.symlink(os.path.join(workdir, "nowhere.svg"), path)

    def folder(path):
        os.mkdir(path)

    def device(path):
        os.mknod(path, 0o600 | stat.S_IFCHR, os.makedev(1, 3))

    rows = [
        ("a named pipe", "pipe.svg", fifo, "it is a named pipe (FIFO)"),
        ("a socket", "socket.svg", sock, "it is a socket"),
        # A null device of its own, never a system's (where the rule failed, the node would be replaced).
        ("a device", "device.svg", device, "it is a device"),
        ("a folder", "folder.svg", folder, "it is a folder"),
        ("a link to a file", "link.svg", link, "it is a symbolic link"),
        ("a dangling link", "dangling.svg", dangling, "it is a symbolic link"),
        ("a path in a missing folder", "missing/x.svg", None, "its folder"),
    ]
    for name, target, make, reason in rows:
        path = os.path.join(out, target)
        if make:
            try:
                make(path)
            except PermissionError:
                print(f"skip --svg into {name} (no right to make one)")
                continue
        before = os.lstat(path) if os.path.lexists(path) else None
        listing = sorted(os.listdir(out))
        result = run("graph", "--scene", "tape4", "--svg", path, data=data)
        after = os.lstat(path) if os.path.lexists(path) else None
        same = (before is None and after is None) or (
            before is not None and after is not None and stat.S_IFMT(before.st_mode) == stat.S_IFMT(after.st_mode)
            and before.st_ino == after.st_ino)
        with open(precious) as f:
            kept = f.read() == "keep me"
        expect(f"--svg into {name} is refused",
               result.returncode == 2 and f"cannot write \"{path}\": {reason}" in result.stderr and same and kept
               and sorted(os.listdir(out)) == listing and result.stdout == "",
               f"exit {result.returncode}, same {same}, kept {kept}, stderr {result.stderr!r}")

    if not shutil.which("dot"):
        print("skip --svg into a regular file and a new path (needs Graphviz's dot)")
        return
    regular = os.path.join(out, "graph.svg")
    with open(regular, "w") as f:
        f.write("old picture")
    for name, path in (("a regular file", regular), ("a new path", os.path.join(out, "new.svg"))):
        result = run("graph", "--scene", "tape4", "--svg", path, data=data)
        with open(path) as f:
            text = f.read()
        expect(f"--svg into {name} draws it", result.returncode == 0 and text.startswith("<?xml")
               and "</svg>" in text, f"exit {result.returncode}: {result.stderr}")


def check_dot_text(workdir):
    """Every hostile text in each place of the graph."""
    def change(scene, menu):
        player = scene["objects"][0]["components"][0]
        label_of(find(scene, "Climb"))["text"] = "climb " + " ".join(HOSTILE)
        label_of(find(scene, "Question"))["text"] = "Q " + " ".join(HOSTILE)
        echo = find(scene, "Echo")
        next(c for c in echo["components"] if c["type"] == "ClipPlayer")["subtitle"] = "S " + " ".join(HOSTILE)
        # An object's name may hold a backslash: the light clip, renamed, with every reference to it.
        old, new = "Episode/Clips/Light", "Episode/Clips/L\\Nx&amp;\\"
        find(scene, "Light")["name"] = "L\\Nx&amp;\\"
        for stage in player["stages"]:
            if stage["clip"] == old:
                stage["clip"] = new
        scene["name"] = "t\\G&lt;"
        # A hint long enough to be broken over lines, and a failed clip two prompts share (the rope's, also the
        # light's gate's) beside a prompt whose name is hostile: each copy names the other prompt.
        hint = at(scene, "Episode/Hints/Rope/Text")
        label_of(hint)["text"] = "H " + " ".join(HOSTILE)
        at(scene, "Episode/Prompts/Light")["name"] = "P\\Tq&lt;\\"
        light = next(stage for stage in player["stages"] if stage["name"] == "light")
        light.update({"prompt": "Episode/Prompts/P\\Tq&lt;\\", "gate": 2, "failedClip": "Episode/Clips/RopeSnaps"})
        for obj in objects_of(menu):
            for c in obj.get("components", []):
                call = c.get("onClick")
                if isinstance(call, dict) and call.get("argument") == "tape4":
                    call["argument"] = scene["name"]

    data = fixture_copy(workdir, "texts", change)
    result = run("graph", "--scene", "2", data=data)
    dot = result.stdout
    expect("the graph of hostile texts is drawn", result.returncode == 0 and dot.startswith("digraph"),
           f"exit {result.returncode}: {result.stderr}")
    # Every quoted string of the DOT ends where it should: an unescaped quote would split one.
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', dot)
    unquoted = re.sub(r'"((?:[^"\\]|\\.)*)"', "", dot)
    expect("the DOT quotes every data string", '"' not in unquoted and "\\" not in unquoted
           and any("climb" in s for s in strings) and any("Q " in s for s in strings),
           f"left outside quotes: {[line for line in unquoted.splitlines() if chr(92) in line or chr(34) in line]}")
    if not shutil.which("dot"):
        print("skip the SVG of hostile texts (needs Graphviz's dot)")
        return
    svg = subprocess.run(["dot", "-Tsvg"], input=dot, capture_output=True, text=True, timeout=60).stdout
    texts = [html.unescape(t) for t in re.findall(r"<text[^>]*>([^<]*)</text>", svg)]
    tips = [html.unescape(t) for t in re.findall(r'xlink:title="([^"]*)"', svg)]
    shown = " ".join(texts)
    for place, wanted, where in (
            ("an edge label", ("climb " + " ".join(HOSTILE))[:28], texts),
            ("a node label", "Q " + " ".join(HOSTILE)[:36], texts),
            ("a tooltip", "S " + " ".join(HOSTILE), tips),
            ("a node's name", "L\\Nx&amp;\\", texts),
            ("the cluster's name", "scene 2 t\\G&lt;", texts),
            ("a shared failed clip's other prompt", "also plays after P\\Tq&lt;\\", texts)):
        expect(f"the SVG shows {place} as the data writes it", any(wanted in t for t in where),
               f"{wanted!r} not among {where if where is tips else shown!r}")
    # The hint, over the lines of its prompt's box: read on, they are the hint as written (or its start, where it
    # is cut).
    written = "hint: H " + " ".join(HOSTILE)
    start = next((i for i, t in enumerate(texts) if t.startswith("hint: ")), None)
    read = [" ".join(texts[start:start + n]) for n in (2, 3)] if start is not None else []
    expect("the SVG shows a hint broken over lines as the data writes it",
           any(text == written or (text.endswith(" \u2026") and written.startswith(text[:-2])) for text in read),
           f"{read!r} among {shown!r}")


def check_text_report(workdir):
    def change(scene, menu):
        label_of(find(scene, "Climb"))["text"] = "Climb\u202e\u2066 up\u2069\u200f"

    data = fixture_copy(workdir, "bidi", change)
    result = run("explore", "--scene", "tape4", data=data)
    report = result.stdout
    bidi = [c for c in report if c in "\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"]
    expect("the text report shows bidirectional controls escaped",
           result.returncode == 0 and "Climb\\u202e\\u2066 up\\u2069\\u200f" in report and not bidi,
           f"exit {result.returncode}, raw {bidi!r}: {report[:3000]}")


def main():
    with tempfile.TemporaryDirectory() as workdir:
        check_output_paths(workdir)
        check_dot_text(workdir)
        check_text_report(workdir)
    return checks.report("the author's tools on hostile input")


if __name__ == "__main__":
    sys.exit(main())
