#!/usr/bin/env python3
"""How the scene loader scales with the number of objects: the wall time of `tapes check` and of
a headless run that loads the scene and quits, on one scene whose one parent holds N children (each with a label),
for each N asked for.

    bench/data_scale.py [--tapes build/ci/src/app/tapes] [--sizes 10000,100000] [--runs 1]

Loading is meant to be linear: ten times the objects should take about ten times as long, not a hundred. A scene
is built once by the check at start and that tree is the one the first load plays, so the run costs about what the
check costs.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write_data(folder, count):
    """A data folder of one scene: "Wide" with `count` children, and the shipped service settings."""
    os.makedirs(os.path.join(folder, "scenes"))
    shutil.copy(os.path.join(ROOT, "data", "services.json"), folder)
    children = [{"name": "Item%d" % i, "rect": [i % 1280, 0, 1, 1],
                 "components": [{"type": "Label", "text": "item %d" % i}]} for i in range(count)]
    scene = {"name": "wide", "objects": [{"name": "Wide", "rect": [0, 0, 1280, 720], "children": children}]}
    with open(os.path.join(folder, "scenes", "wide.json"), "w") as out:
        json.dump(scene, out)
    with open(os.path.join(folder, "build.json"), "w") as out:
        json.dump({"scenes": ["scenes/wide.json"]}, out)


def measure(command, stdin_text):
    """Wall seconds of one run of `command`."""
    start = time.monotonic()
    done = subprocess.run(command, input=stdin_text, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.strip()))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build", "ci", "src", "app", "tapes"))
    parser.add_argument("--sizes", default="10000,100000", help="numbers of children, comma-separated")
    parser.add_argument("--runs", type=int, default=1, help="runs of each; the fastest is reported")
    args = parser.parse_args()
    if not os.access(args.tapes, os.X_OK):
        sys.exit("no tapes command at %s (build it first)" % args.tapes)
    sizes = [int(n) for n in args.sizes.split(",") if n]
    with tempfile.TemporaryDirectory(prefix="tapes-scale-") as work:
        for count in sizes:
            data = os.path.join(work, "data%d" % count)
            write_data(data, count)
            media = os.path.join(work, "media")
            os.makedirs(media, exist_ok=True)
            check = [args.tapes, "check", "--data", data, "--media", media]
            run = [args.tapes, "run", "--headless", "--data", data, "--media", media]
            results = []
            for label, command, stdin_text in (("check", check, ""), ("run --headless, quit", run, "quit\n")):
                best = min(measure(command, stdin_text) for _ in range(max(1, args.runs)))
                results.append("%s %.2f s" % (label, best))
            print("%7d objects: %s" % (count + 1, "; ".join(results)), flush=True)


if __name__ == "__main__":
    main()
