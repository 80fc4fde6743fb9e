#!/usr/bin/env python3
"""`tapes explore` and `tapes graph` on the shipped data and on copies of it with one thing broken.

    explore_data_test.py TAPES DATA_DIR MEDIA_DIR [SVG]

The shipped episodes: every clip reached, no loose end, a route to the end, exit code 0; the same episodes written
for EpisodePlayer (tests/data/data_episodes) explore to the same report and draw the same graph. Each broken copy (one
answer's binding removed, a failed clip that hides its prompt for good, a text field bound to nothing): the clips
that can no longer be reached and the loose end, exit code 1. The route of an episode (explore --route) opens it by
the menu's button, and there is none when that button is gone. The graph of Episode 1: its clips, prompts and answers
as nodes and labelled edges. With SVG (docs/episode1.svg): the committed picture is what `tapes graph --scene 2
--svg` draws now (skipped when Graphviz's dot is not installed); with TAPES_UPDATE_GOLDENS=1 it is redrawn instead.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from checks import Checks  # noqa: E402
from data_episode_run import data_episode_scene  # noqa: E402

TAPES, DATA, MEDIA = sys.argv[1:4]
SVG = sys.argv[4] if len(sys.argv) > 4 else None
checks = Checks("explore")


def tapes(*args, data=DATA):
    return subprocess.run([TAPES, *args, "--data", data, "--media", MEDIA], capture_output=True, text=True,
                          timeout=120)


def explore(data, *args):
    result = tapes("explore", "--json", *args, data=data)
    try:
        report = json.loads(result.stdout)
    except json.JSONDecodeError:
        checks.check(False, f"explore {' '.join(args)} printed no JSON report: {result.stdout[:500]} {result.stderr[:500]}")
        return result.returncode, {"scenes": [], "ok": False}
    return result.returncode, report


def find(obj, name):
    if obj.get("name") == name:
        return obj
    for child in obj.get("children", []):
        found = find(child, name)
        if found:
            return found
    return None


def episode(data, file):
    with open(os.path.join(data, "scenes", file)) as f:
        return json.load(f)


def save(data, file, scene):
    with open(os.path.join(data, "scenes", file), "w") as f:
        json.dump(scene, f)


# ---- The shipped episodes ----

code, report = explore(DATA)
checks.check(code == 0, f"explore of the shipped data exits with 0, not {code}")
scenes = {s["scene"]: s for s in report["scenes"]}
checks.check({2, 3, 4} <= set(scenes), f"the episodes explored include scenes 2, 3 and 4: {sorted(scenes)}")
checks.check(1 not in scenes and 0 not in scenes, "the launch scene and the menu are not explored as episodes")
for index, scene in scenes.items():
    name = f"scene {index} {scene['name']}"
    checks.check(scene["clips"] and all(c["reached"] for c in scene["clips"]), f"{name}: every clip is reached")
    checks.check(scene["unreachedClips"] == [], f"{name}: no clip is out of reach: {scene['unreachedClips']}")
    checks.check(scene["looseEnds"] == [], f"{name}: no loose end: {scene['looseEnds']}")
    checks.check(scene["errors"] == [], f"{name}: no error logged: {scene['errors']}")
    checks.check(scene["end"] is not None and scene["end"]["scenes"] == ["1 menu"],
                 f"{name}: the end loads the menu")
    if scene["end"]:
        shortest, longest = scene["end"]["shortest"], scene["end"]["longest"]
        clips = {c["path"]: c["duration"] for c in scene["clips"]}
        # Every clip played once to its end on the longest route, the failed ones included; the main ones only on
        # the shortest (each answer takes a frame).
        checks.check(abs(longest["seconds"] - sum(clips.values())) < 0.5,
                     f"{name}: the longest route plays every clip to its end: {longest['seconds']} s, "
                     f"the clips last {sum(clips.values())} s")
        failed_clips = {to for p in scene["prompts"] for a in p["answers"] if a["result"] == "fails" for to in a["to"]}
        checks.check(failed_clips, f"{name}: some answer fails")
        failed = sum(clips[c] for c in failed_clips if c in clips)
        checks.check(abs(shortest["seconds"] - (sum(clips.values()) - failed)) < 0.5,
                     f"{name}: the shortest route plays the main clips and the end clip: {shortest['seconds']} s")
        checks.check(all(m["move"] != "click" or "Hud" not in m["control"] for m in longest["moves"]),
                     f"{name}: the help, store and menu buttons are not part of a route")

# Episode 1's prompts, as Part of its script: what moves on, what fails, what is ignored.
ep1 = scenes.get(2, {"prompts": []})
prompts = {p["path"]: p for p in ep1["prompts"]}


def answers(prompt, result):
    return sorted(a["answer"] for a in prompts.get(prompt, {"answers": []})["answers"] if a["result"] == result)


checks.check(answers("Episode/Prompts/inputText", "moves on") == ["no", "yes"], "yes and no move on at stage 1")
checks.check(answers("Episode/Prompts/inputText", "fails") == [], "stage 1 has no wrong answer")
checks.check("" in answers("Episode/Prompts/inputText", "ignored"), "the empty text is ignored at stage 1")
checks.check(answers("Episode/Prompts/buttons", "moves on") == ["Right door"], "the right door moves on")
checks.check(answers("Episode/Prompts/buttons", "fails") == ["Left door"], "the left door fails")
checks.check(answers("Episode/Prompts/Tape1Scene3Input", "moves on") == ["apple"], "apple moves on")
checks.check(len(answers("Episode/Prompts/Tape1Scene3Input", "fails")) == 1, "a wrong five-letter word fails")
checks.check(len(answers("Episode/Prompts/Tape1Scene3Input", "ignored")) == 2,
             "a word of another length and the empty text are ignored at stage 3")

# ---- The same episodes written in data (EpisodePlayer in place of each controller) ----

with tempfile.TemporaryDirectory() as folder:
    data = os.path.join(folder, "data")
    shutil.copytree(DATA, data)
    episodes = os.path.join(HERE, "..", "data", "data_episodes")
    problems = []
    for name in sorted(os.listdir(episodes)):
        with open(os.path.join(episodes, name)) as f:
            written = json.load(f)
        scene_file = os.path.join(data, written["scene"])
        with open(scene_file) as f:
            scene = data_episode_scene(json.load(f), written, problems)
        with open(scene_file, "w") as f:
            json.dump(scene, f)
    checks.check(not problems, f"the data episodes build: {problems}")
    code, played = explore(data)
    checks.check(code == 0, f"explore of the data episodes exits with 0, not {code}")
    by_data = {s["scene"]: s for s in played["scenes"]}
    for index, scene in scenes.items():
        other = by_data.get(index)
        if not other:
            checks.check(False, f"scene {index} is an episode written in data too")
            continue
        checks.check(other["storyComponents"] == ["EpisodePlayer on Episode"],
                     f"scene {index} is played by its EpisodePlayer: {other['storyComponents']}")
        # Everything but who plays it: states, clips, prompts, loose ends, routes.
        same = {k: v for k, v in scene.items() if k != "storyComponents"}
        same_data = {k: v for k, v in other.items() if k != "storyComponents"}
        checks.check(same == same_data, f"scene {index} written in data explores as its controller does")
        controllers = tapes("graph", "--scene", str(index))
        written_graph = tapes("graph", "--scene", str(index), data=data)
        checks.check(controllers.returncode == 0 and controllers.stdout == written_graph.stdout,
                     f"scene {index} written in data draws the same graph as its controller")

# ---- Copies with one thing broken ----


def remove_right_door(data):
    scene = episode(data, "episode1.json")
    right = find(scene["objects"][0], "Right")
    right["components"] = [c for c in right["components"] if c["type"] != "Button"] + [{"type": "Button"}]
    save(data, "episode1.json", scene)


def failed_clip_hides_prompt(data):
    # The button row under the second clip's object: the wrong answer hides that clip, and the row with it.
    scene = episode(data, "episode1.json")
    root = scene["objects"][0]
    prompts_object = find(root, "Prompts")
    buttons = find(root, "buttons")
    prompts_object["children"].remove(buttons)
    find(root, "Tape1Scene2").setdefault("children", []).append(buttons)
    root["components"][0]["buttons"] = "Episode/Clips/Tape1Scene2/buttons"
    save(data, "episode1.json", scene)


def unbind_text_field(data):
    scene = episode(data, "episode2.json")
    field = find(find(scene["objects"][0], "Tape2Scene2Input"), "Field")
    for component in field["components"]:
        if component["type"] == "TextField":
            component.pop("onSubmit", None)
            component.pop("onChange", None)
    save(data, "episode2.json", scene)


BROKEN = [
    # (what, edit, scene, clips out of reach, where the loose end is, prompts shown there)
    ("the right door bound to nothing", remove_right_door, 2,
     ["Episode/Clips/Tape1Scene3", "Episode/Clips/Tape1Scene3Falied1", "Episode/Clips/Tape1End"],
     "Episode/Prompts/buttons", ["Episode/Prompts/buttons"]),
    ("a failed clip that hides its prompt", failed_clip_hides_prompt, 2, [],
     "Episode/Clips/Tape1Scene2Failed2", []),
    ("the riddle's text field bound to nothing", unbind_text_field, 3,
     ["Episode/Clips/Tape2Scene2Faile2", "Episode/Clips/Tape2End"],
     "Episode/Prompts/Tape2Scene2Input", ["Episode/Prompts/Tape2Scene2Input"]),
]

for what, edit, index, unreached, at, shown in BROKEN:
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        shutil.copytree(DATA, data)
        edit(data)
        code, report = explore(data, "--scene", str(index))
        checks.check(code == 1, f"{what}: explore exits with 1, not {code}")
        scene = report["scenes"][0] if report["scenes"] else {"unreachedClips": None, "looseEnds": [], "ok": True}
        checks.check(scene["unreachedClips"] == unreached,
                     f"{what}: out of reach {scene['unreachedClips']}, expected {unreached}")
        loose = scene["looseEnds"]
        checks.check(len(loose) == 1, f"{what}: one loose end, not {len(loose)}")
        if loose:
            checks.check(loose[0]["at"] == at, f"{what}: the loose end is at {loose[0]['at']}, expected {at}")
            checks.check(loose[0]["shownPrompts"] == shown,
                         f"{what}: prompts shown there {loose[0]['shownPrompts']}, expected {shown}")
            checks.check(loose[0]["route"]["moves"], f"{what}: the loose end comes with the route to it")
        checks.check(report["ok"] is False and scene["ok"] is False, f"{what}: the report says it is not ok")
        # The text form says so too.
        text = tapes("explore", "--scene", str(index), data=data)
        checks.check(text.returncode == 1 and "loose ends: 1" in text.stdout and "explore: not ok" in text.stdout,
                     f"{what}: the text report names the loose end: {text.stdout[-400:]}")
        graph = tapes("graph", "--scene", str(index), data=data)
        checks.check(graph.returncode == 0 and "loose end" in graph.stdout, f"{what}: the graph marks the loose end")
        for clip in unreached:
            node = re.search(r'"s%d:%s" \[label="[^"]*never reached' % (index, re.escape(clip)), graph.stdout)
            checks.check(node is not None, f"{what}: the graph marks {clip} as never reached")

# ---- The route of an episode (explore --route) ----

# Through the menu's own button of the episode: the one whose bound call loads its scene.
route = tapes("explore", "--scene", "3", "--route")
checks.check(route.returncode == 0 and "\nclick @openMenu\nexpect scene 1\nclick @LoadEpisode2\nexpect scene 3\n"
             in route.stdout, f"the route of Episode 2 opens it by the menu's button: {route.stdout} {route.stderr}")
# Without that button there is no route, whatever else the menu shows.
with tempfile.TemporaryDirectory() as folder:
    data = os.path.join(folder, "data")
    shutil.copytree(DATA, data)
    menu = episode(data, "menu.json")
    episodes = find(menu["objects"][0], "Episodes")
    episodes["children"] = [child for child in episodes["children"] if child["name"] != "Episode2"]
    # ... and without the list that gives every tape the menu's data leaves out a row of its own.
    episodes["components"] = [c for c in episodes.get("components", []) if c["type"] != "TapeList"]
    save(data, "menu.json", menu)
    route = tapes("explore", "--scene", "3", "--route", data=data)
    checks.check(route.returncode == 1 and route.stdout == "" and
                 re.search(r"no shown button of the scenes reached from the launch scene \(0, 1, [0-9, ]+\) loads "
                           r"scene 3 episode2", route.stderr),
                 f"without its menu button Episode 2 has no route: {route.returncode} {route.stderr}")

# ---- The graph's shape ----

graph = tapes("graph", "--scene", "2")
checks.check(graph.returncode == 0 and graph.stdout.startswith("digraph"), "graph prints a digraph")
edges = {}
for source, target, attributes in re.findall(r'^\s*"s2:([^"]+)" -> "s2:([^"]+)"(?: \[(.*)\])?;$', graph.stdout, re.M):
    label = re.search(r'label="((?:[^"\\]|\\.)*)"', attributes or "")
    edges[(source, target)] = label.group(1) if label else ""
clips = "Episode/Clips/"
prompt = "Episode/Prompts/"
expected = {
    ("start", clips + "Tape1Scene1"): "",
    (clips + "Tape1Scene1", prompt + "inputText"): "",
    (prompt + "inputText", clips + "Tape1Scene2"): '\\"yes\\" | \\"no\\"',
    (clips + "Tape1Scene2", prompt + "buttons"): "",
    (prompt + "buttons", clips + "Tape1Scene3"): "Right door",
    (prompt + "buttons", clips + "Tape1Scene2Failed2"): "Left door",
    (clips + "Tape1Scene2Failed2", prompt + "buttons"): "",
    (clips + "Tape1Scene3", prompt + "Tape1Scene3Input"): "",
    (prompt + "Tape1Scene3Input", clips + "Tape1End"): '\\"apple\\"',
    (prompt + "Tape1Scene3Input", clips + "Tape1Scene3Falied1"): "other 5 characters",
    (clips + "Tape1Scene3Falied1", prompt + "Tape1Scene3Input"): "",
    (clips + "Tape1End", "end"): "",
}
checks.check(edges == expected, f"Episode 1's graph has the edges of its script: {edges}")
for node in ["end", "menu", clips + "Tape1End", prompt + "buttons"]:
    checks.check(f'"s2:{node}" [' in graph.stdout, f"the graph has the node {node}")

# ---- The picture in the README ----

if SVG and shutil.which("dot"):
    with tempfile.TemporaryDirectory() as folder:
        drawn = os.path.join(folder, "episode1.svg")
        result = tapes("graph", "--scene", "2", "--svg", drawn)
        checks.check(result.returncode == 0, f"graph --svg draws: {result.stderr}")
        if result.returncode == 0 and os.environ.get("TAPES_UPDATE_GOLDENS") == "1":
            shutil.copyfile(drawn, SVG)
            print(f"explore: updated {SVG}")
        elif result.returncode == 0:
            with open(drawn) as f, open(SVG) as committed:
                checks.check(f.read() == committed.read(),
                             f"{SVG} is not what `tapes graph --scene 2 --svg` draws now: run tools/update_goldens.sh "
                             "and commit it")
elif SVG:
    print("explore: Graphviz's dot is not installed: the picture is not compared")

sys.exit(checks.report("the shipped episodes explore clean, the broken copies show their loose ends"))
