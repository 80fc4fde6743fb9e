#!/usr/bin/env python3
"""Plays a shipped script over the shipped data with Episodes 1 to 3 written for EpisodePlayer instead of their
controllers (in scene data, or as story files), and checks that its whole output is the script's golden trace (the
controllers' run), apart from how the script addresses the answers.

Each tests/data/data_episodes/episodeN.json names a shipped scene, the controller component to take out and the
EpisodePlayer component to put in its place, and, under "answers", the bound call that replaces each bound call
of one of the controller's answer operations. The scene is built from the shipped one (so it follows any change
of its objects, clips and texts); the script's "@Tape1Scene2RightAnswer" becomes "@Answer:doors/right-door"
before the run, and back in the output. The golden files are the controllers': this never rewrites them.

With --stories DIR instead, each DIR/episodeN.tape (a story file, read by the program as a scene in the shared
episode layout) takes the place of scenes/episodeN.json in the build list. A story file names its clips, prompts and
hints as the shipped scene names its objects; the bound call of each control (as `tapes scene` prints the scene the
story makes) replaces the controller's operation that the shipped scene binds at that object's path, so that
"@Tape1Scene2RightAnswer" becomes "@Answer:buttons/Right".

    data_episode_run.py --tapes BIN [--emulator PROGRAM] --script NAME.tapes --source DIR
                        (--episodes DIR | --stories DIR) --work DIR
"""
import argparse
import difflib
import json
import shutil
import subprocess
import sys
from pathlib import Path


def bound_calls(value):
    """The bound calls ({"target": ..., "op": ...}) in a component's field value: one, or a list of them."""
    if isinstance(value, dict) and "target" in value and "op" in value:
        return [value]
    if isinstance(value, list):
        return [call for call in value if isinstance(call, dict) and "target" in call and "op" in call]
    return []


def objects_of(tree):
    """Every object of a scene document, parents before children."""
    stack = list(reversed(tree.get("objects", [])))
    while stack:
        obj = stack.pop()
        yield obj
        stack.extend(reversed(obj.get("children", [])))


def data_episode_scene(shipped, episode, problems):
    """The shipped scene document with the controller replaced by the player and the answers rebound."""
    replaced = 0
    unused = set(episode["answers"])
    for obj in objects_of(shipped):
        components = obj.get("components", [])
        for i, component in enumerate(components):
            if component.get("type") == episode["controller"]:
                components[i] = episode["player"]
                replaced += 1
                continue
            for value in component.values():
                for call in bound_calls(value):
                    answer = episode["answers"].get(call["op"])
                    if answer:
                        unused.discard(call["op"])
                        target = call["target"]
                        call.clear()
                        call.update({"target": target, **answer})
    if replaced != 1:
        problems.append(f"{episode['scene']}: {replaced} components of type {episode['controller']}, expected 1")
    for op in sorted(unused):
        problems.append(f"{episode['scene']}: no control is bound to {op}")
    return shipped


def bound_controls(document):
    """(object path, field) -> the bound call of each control of a scene document, parents before children."""
    calls = {}

    def walk(obj, prefix):
        path = f"{prefix}/{obj['name']}" if prefix else obj["name"]
        for component in obj.get("components", []):
            for field, value in component.items():
                for call in bound_calls(value):
                    calls.setdefault((path, component.get("type"), field), call)
        for child in obj.get("children", []):
            walk(child, path)

    for obj in document.get("objects", []):
        walk(obj, "")
    return calls


def address(call):
    return f"@{call['op']}" + (f":{call['argument']}" if "argument" in call else "")


def story_twins(args, work, problems):
    """Puts each story file in place of its shipped scene; returns the (controller's, story's) addresses."""
    build_file = work / "data" / "build.json"
    build = json.loads(build_file.read_text())
    addresses = {}
    for tape in sorted(args.stories.glob("episode*.tape")):
        shipped = f"scenes/{tape.stem}.json"
        if shipped not in build["scenes"]:
            problems.append(f"{tape}: the build list has no {shipped} for it to take the place of")
            continue
        build["scenes"][build["scenes"].index(shipped)] = f"scenes/{tape.name}"
        shutil.copy(tape, work / "data" / "scenes" / tape.name)
    build_file.write_text(json.dumps(build, indent=2) + "\n")
    for tape in sorted(args.stories.glob("episode*.tape")):
        command = ([args.emulator] if args.emulator else []) + [
            args.tapes, "scene", tape.stem, "--data", str(work / "data")]
        made = subprocess.run(command, capture_output=True, text=True)
        if made.returncode != 0:
            problems.append(f"{tape}: tapes scene failed:\n{made.stderr}")
            continue
        shipped = bound_controls(json.loads((args.source / "data" / "scenes" / f"{tape.stem}.json").read_text()))
        story = bound_controls(json.loads(made.stdout))
        for place, call in shipped.items():
            twin = story.get(place)
            if twin is None:
                problems.append(f"{tape}: the story makes no control at {place[0]} ({place[1]}.{place[2]})")
            elif twin != call:
                addresses.setdefault(address(call), address(twin))
    return list(addresses.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tapes", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--script", required=True)
    parser.add_argument("--source", required=True, type=Path)
    twins = parser.add_mutually_exclusive_group(required=True)
    twins.add_argument("--episodes", type=Path)
    twins.add_argument("--stories", type=Path)
    parser.add_argument("--work", required=True, type=Path)
    args = parser.parse_args()

    scripts = args.source / "tests" / "scripts"
    name = Path(args.script).stem
    golden = scripts / "golden" / f"{name}.trace"
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    (work / "scripts").mkdir(parents=True)
    shutil.copytree(args.source / "data", work / "data")

    problems = []
    addresses = story_twins(args, work, problems) if args.stories else []  # (the controller's, the twin's)
    for path in sorted(args.episodes.glob("episode*.json")) if args.episodes else []:
        episode = json.loads(path.read_text())
        scene_file = work / "data" / episode["scene"]
        scene = data_episode_scene(json.loads(scene_file.read_text()), episode, problems)
        scene_file.write_text(json.dumps(scene, indent=2, ensure_ascii=False) + "\n")
        for op, call in episode["answers"].items():
            addresses.append((f"@{op}", f"@{call['op']}:{call['argument']}"))
    if problems:
        sys.exit("\n".join(problems))
    # Longer addresses first, so that none is replaced inside another.
    addresses.sort(key=lambda pair: -len(pair[0]))

    script = (scripts / args.script).read_text()
    for controller, data in addresses:
        script = script.replace(controller, data)
    (work / "scripts" / args.script).write_text(script)

    command = ([args.emulator] if args.emulator else []) + [
        args.tapes, "run", "--headless", "--data", str(work / "data"), "--media", str(args.source / "media"),
        "--script", args.script]
    run = subprocess.run(command, cwd=work / "scripts", capture_output=True, text=True)
    actual = run.stdout + (f"--- stderr\n{run.stderr}" if run.stderr else "")
    for controller, data in sorted(addresses, key=lambda pair: -len(pair[1])):
        actual = actual.replace(data, controller)
    actual = actual.replace(str(args.source), "<source>")

    expected = golden.read_text()
    if run.returncode == 0 and actual == expected:
        return 0
    (work / f"{name}.actual").write_text(actual)
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                               str(golden), str(work / f"{name}.actual")))
    print(f"{args.script} over the data episodes (exit code {run.returncode}) does not give {golden}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
