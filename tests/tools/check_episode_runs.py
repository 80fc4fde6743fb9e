#!/usr/bin/env python3
"""Checks that every episode of the data has its golden run: for each episode scene NAME (as `tapes list --json`
reports them), a script tests/scripts/NAME_right.tapes that plays it by its right answers and a golden trace
golden/NAME_right.trace in which the episode's scene loads and the next scene loaded is the menu (scene 1).
scripts.cmake runs every script of the folder against its golden trace; this only says which one is missing.

Usage: check_episode_runs.py TAPES DATA_DIR SCRIPTS_DIR
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402

SCENE_LINE = re.compile(r"^\[[ 0-9.]+\] scene: (\d+) (.*)$")
MENU_SCENE = 1


def main():
    tapes, data, scripts = sys.argv[1:4]
    checks = Checks("check_episode_runs")
    listing = subprocess.run([tapes, "list", "--json", "--data", data], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
    if listing.returncode != 0:
        checks.check(False, f"tapes list --data {data} failed: {listing.stderr.strip()}")
        return checks.report("")
    scenes = json.loads(listing.stdout)["scenes"]
    episodes = [scene for scene in scenes if scene["episode"]]
    checks.check(episodes, f"no episode in {data}")
    for episode in episodes:
        run = f"{episode['name']}_right"
        script = os.path.join(scripts, run + ".tapes")
        golden = os.path.join(scripts, "golden", run + ".trace")
        what = f"episode {episode['name']} (scene {episode['index']})"
        if not checks.check(os.path.isfile(script), f"{what} has no golden run: add {script} (from the launch scene "
                                                    f"through the menu, its right answers to its end), then run "
                                                    f"tools/update_goldens.sh"):
            continue
        if not checks.check(os.path.isfile(golden), f"{what}: no {golden}; run tools/update_goldens.sh"):
            continue
        with open(golden, encoding="utf-8") as f:
            loads = [(int(m.group(1)), m.group(2)) for m in map(SCENE_LINE.match, f.read().splitlines()) if m]
        entered = [i for i, (index, _) in enumerate(loads) if index == episode["index"]]
        if not checks.check(entered, f"{golden}: {what} is never loaded"):
            continue
        after = loads[entered[0] + 1:]
        checks.check(after and after[0][0] == MENU_SCENE,
                     f"{golden}: after {what} the run loads {after[0] if after else 'nothing'}, not the menu: "
                     f"it should play the episode to its end")
    return checks.report(f"every episode of {data} has its golden run")


if __name__ == "__main__":
    sys.exit(main())
