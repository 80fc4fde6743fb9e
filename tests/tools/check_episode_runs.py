#!/usr/bin/env python3
"""Checks that every episode of the data has its golden runs: for each episode scene NAME (as `tapes list --json`
reports them), the golden trace golden/NAME_route.trace of its shortest route (script.route.NAME writes the route's
script with `tapes explore --scene NAME --route` and plays it; tools/update_goldens.sh writes the trace), and, where
the folder has a hand-written tests/scripts/NAME_right.tapes, that one's golden/NAME_right.trace. In each, the
episode's scene loads and the next scene loaded is the menu (scene 1). A route trace with no episode of that name
is left over from an episode that is gone. CTest runs the scripts and routes against their traces; this says which
one is missing.

Usage: check_episode_runs.py TAPES DATA_DIR SCRIPTS_DIR
"""
import glob
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402

SCENE_LINE = re.compile(r"^\[[ 0-9.]+\] scene: (\d+) (.*)$")
MENU_SCENE = 1
ROUTE = "_route.trace"


def check_golden(checks, golden, what, episode):
    """The golden trace enters the episode and plays it to its end: the next scene loaded is the menu."""
    with open(golden, encoding="utf-8") as f:
        loads = [(int(m.group(1)), m.group(2)) for m in map(SCENE_LINE.match, f.read().splitlines()) if m]
    entered = [i for i, (index, _) in enumerate(loads) if index == episode["index"]]
    if not checks.check(entered, f"{golden}: {what} is never loaded"):
        return
    after = loads[entered[0] + 1:]
    checks.check(after and after[0][0] == MENU_SCENE,
                 f"{golden}: after {what} the run loads {after[0] if after else 'nothing'}, not the menu: "
                 f"it should play the episode to its end")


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
    goldens = os.path.join(scripts, "golden")
    for episode in episodes:
        name = episode["name"]
        what = f"episode {name} (scene {episode['index']})"
        route = os.path.join(goldens, name + ROUTE)
        if checks.check(os.path.isfile(route), f"{what}: no {route}, the golden trace of its shortest route; run "
                                               f"tools/update_goldens.sh and read the new file"):
            check_golden(checks, route, what, episode)
        script = os.path.join(scripts, name + "_right.tapes")
        if not os.path.isfile(script):
            continue  # its route is its golden run
        golden = os.path.join(goldens, name + "_right.trace")
        if checks.check(os.path.isfile(golden), f"{what}: no {golden} for {script}; run tools/update_goldens.sh"):
            check_golden(checks, golden, what, episode)
    names = {episode["name"] for episode in episodes}
    for route in sorted(glob.glob(os.path.join(goldens, "*" + ROUTE))):
        name = os.path.basename(route)[:-len(ROUTE)]
        checks.check(name in names, f"{route} is the route of an episode {name} that {data} does not have: "
                                    f"remove it (git rm)")
    return checks.report(f"every episode of {data} has its golden runs")


if __name__ == "__main__":
    sys.exit(main())
