#!/usr/bin/env python3
"""How long `--at PROMPT` takes to get to a prompt, as a whole process, for every prompt of every shipped episode:
`tapes run --headless --scene S --at P` (loading and checking the data, exploring the scene, its timed walk, the
route played on the run's engine) and, where there is a display or Xvfb, `tapes play` to its first frame (the window
opened, the way there played unseen, the prompt drawn: a script that takes a screenshot and quits). Prints a table:
the prompt, the median and the longest wall seconds of RUNS runs of each, and the target (1 s); beside it `tapes run
--headless --scene S` that only loads the scene, the floor of any start.

    bench/at_time.py [--tapes BIN] [--runs N] [--no-window]      default build/ci/src/app/tapes, 5 runs

The shipped episodes need their media (./tools/make_media.sh media). Exits with 1 when a target is missed.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET = 1.0  # seconds to get to any prompt of a shipped episode


def seconds(command, env=None):
    start = time.monotonic()
    run = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         env=env, cwd=ROOT)
    took = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({run.returncode}):\n{run.stderr.decode(errors='replace')}")
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build", "ci", "src", "app", "tapes"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-window", action="store_true")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(ROOT, "media")):
        sys.exit("no media folder: run ./tools/make_media.sh media first")
    listing = json.loads(subprocess.run([args.tapes, "list", "--json"], cwd=ROOT, capture_output=True, text=True,
                                        check=True).stdout)
    window = None
    if not args.no_window:
        if os.environ.get("DISPLAY"):
            window = []
        elif shutil.which("xvfb-run"):
            window = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24 -nolisten tcp"]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    rows = []
    missed = 0
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "shot.tapes")
        with open(script, "w") as f:
            f.write(f"screenshot {os.path.join(work, 'shot.png')}\nquit\n")
        for index in listing["episodes"]:
            scene = listing["scenes"][index]["name"]
            explored = json.loads(subprocess.run([args.tapes, "explore", "--scene", scene, "--json"], cwd=ROOT,
                                                 capture_output=True, text=True).stdout)
            floor = statistics.median(seconds([args.tapes, "run", "--headless", "--scene", scene])
                                      for _ in range(args.runs))
            for prompt in explored["scenes"][0]["prompts"]:
                path = prompt["path"]
                headless = [seconds([args.tapes, "run", "--headless", "--scene", scene, "--at", path])
                            for _ in range(args.runs)]
                shown = None
                if window is not None:
                    shown = [seconds(window + [args.tapes, "play", "--scene", scene, "--at", path, "--script", script],
                                     env) for _ in range(args.runs)]
                met = max(headless) <= TARGET and (shown is None or statistics.median(shown) <= TARGET + 1.0)
                missed += 0 if met else 1
                rows.append((scene, path, floor, headless, shown, met))
    print(f"{'episode':10} {'prompt':40} {'load only':>9} {'--at median':>11} {'--at max':>8} {'window':>8}  target")
    for scene, path, floor, headless, shown, met in rows:
        window_text = f"{statistics.median(shown):8.3f}" if shown else "       -"
        print(f"{scene:10} {path:40} {floor:9.3f} {statistics.median(headless):11.3f} {max(headless):8.3f} "
              f"{window_text}  {'met' if max(headless) <= TARGET else 'MISSED'} (<= {TARGET:g} s)")
    print("window: the whole `tapes play` process to its first screenshot and quit, with the window's own start-up "
          "(under xvfb-run when there is no display, its start counted too)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
