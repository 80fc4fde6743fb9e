#!/usr/bin/env python3
"""Plays the shipped data with the story files of tests/data/story_tapes added to its build list, as a writer adds a
tape: the story file and one build-list line, no other data. Their clips are tests/data/media/one_second.mp4 (the
shipped media besides, linked, not copied). Checks:

- the script (more_tapes.tapes: the menu lists every tape and scrolls, a further tape plays to its end) gives its
  golden trace, golden/more_tapes.trace (written instead with TAPES_UPDATE_GOLDENS=1, as tools/update_goldens.sh
  does);
- `tapes explore --scene well` finds no loose end and reaches every clip; its shortest route, written by
  `tapes explore --route`, plays back to the menu, and so does that of the last tape (vault.tape, the menu's seventh
  row at least, below its fold: its route scrolls the menu to it); `tapes graph --scene well` shows each clip's
  first line, each stage's hint, and the failed clip two stages share drawn beside each, with a loop back to each
  one's own prompt;
- `--at echo` starts the run at that stage of well.tape, by its name;
- the whole tape of docs/STORY_FORMAT.md is well.tape, word for word (the example the writer copies reads).

    story_tapes_run.py --tapes BIN [--emulator PROGRAM] --source DIR --work DIR
"""
import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from work_folder import link_or_copy  # noqa: E402


# What the FFmpeg probe reads of tests/data/media/one_second.mp4 (tapes_media_manifest writes the same), for the
# builds that take clip durations from media/durations.json (the WebAssembly runner).
ONE_SECOND = 1.0

# The story files of tests/data/story_tapes in the order they are added to the build list, after however many tapes
# it ships with: seven rows or more in the menu, more than its list shows at once.
TAPES = ["well", "attic", "cellar", "vault"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tapes", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    args = parser.parse_args()
    source, work = args.source.resolve(), args.work.resolve()
    tapes_dir = source / "tests" / "data" / "story_tapes"
    scripts = source / "tests" / "scripts"
    problems = []

    def tapes(*command, cwd=None):
        return subprocess.run(([args.emulator] if args.emulator else []) + [args.tapes, *command],
                              cwd=cwd or work, capture_output=True, text=True)

    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(source / "data", work / "data")
    build_file = work / "data" / "build.json"
    build = json.loads(build_file.read_text())
    for tape in sorted(tapes_dir.glob("*.tape"), key=lambda p: TAPES.index(p.stem)):
        shutil.copy(tape, work / "data" / "scenes" / tape.name)
        build["scenes"].append(f"scenes/{tape.name}")
    build_file.write_text(json.dumps(build, indent=2) + "\n")
    for clip in (source / "media").rglob("*"):
        if clip.is_file():
            link_or_copy(clip, work / "media" / clip.relative_to(source / "media"))
    told = tapes("story", "--json", "--data", str(work / "data"))
    if told.returncode != 0:
        sys.exit(f"tapes story failed:\n{told.stderr}")
    durations_file = work / "media" / "durations.json"
    durations = json.loads(durations_file.read_text()) if durations_file.exists() else None
    for story in json.loads(told.stdout)["stories"]:
        for clip in story["clips"]:
            link_or_copy(source / "tests" / "data" / "media" / "one_second.mp4", work / "media" / clip["media"])
            if durations is not None:
                durations["clips"][clip["media"]] = ONE_SECOND
    if durations is not None:
        durations_file.write_text(json.dumps(durations, indent=2) + "\n")
    where = ["--data", str(work / "data"), "--media", str(work / "media")]

    # The script and its golden trace. The menu numbers its rows ("Tape 6: The Cellar" behind the three tapes
    # shipped today): the label the script clicks is given the number the menu gives the cellar, so that the script
    # plays over a build list that ships more tapes (its golden trace then differs, as tools/update_goldens.sh
    # rewrites it).
    listed = tapes("list", "--data", str(work / "data"))
    episodes = re.findall(r"^scene \d+ (\S+) \(.*\): episode ", listed.stdout, re.M)
    if listed.returncode != 0 or "cellar" not in episodes:
        sys.exit(f"tapes list does not list the cellar as an episode:\n{listed.stdout}{listed.stderr}")
    script = (scripts / "more_tapes.tapes").read_text()
    (work / "more_tapes.tapes").write_text(
        script.replace('"Tape 6: The Cellar"', f'"Tape {episodes.index("cellar") + 1}: The Cellar"'))
    run = tapes("run", "--headless", *where, "--script", "more_tapes.tapes")
    actual = (run.stdout + (f"--- stderr\n{run.stderr}" if run.stderr else "")).replace(str(work), "<work>")
    golden = scripts / "golden" / "more_tapes.trace"
    if run.returncode != 0:
        problems.append(f"more_tapes.tapes exits with {run.returncode}:\n{actual[-3000:]}")
    elif os.environ.get("TAPES_UPDATE_GOLDENS") == "1":
        golden.write_text(actual)
        print(f"updated {golden}")
    elif not golden.exists() or golden.read_text() != actual:
        (work / "more_tapes.trace.actual").write_text(actual)
        expected = golden.read_text() if golden.exists() else ""
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(keepends=True),
                                                   actual.splitlines(keepends=True), str(golden),
                                                   str(work / "more_tapes.trace.actual")))
        problems.append(f"more_tapes.tapes does not give {golden}")

    # Every route of the three-stage well.tape; its shortest one, and that of the last tape (in the menu's last row,
    # below its fold: the route scrolls the menu to it), played back to the menu.
    explored = tapes("explore", "--scene", "well", *where)
    if explored.returncode != 0 or "loose ends: none" not in explored.stdout:
        problems.append(f"explore --scene well: exit {explored.returncode}\n{explored.stdout}{explored.stderr}")
    for name in ("well", TAPES[-1]):
        route = tapes("explore", "--scene", name, "--route", *where)
        if route.returncode != 0:
            problems.append(f"explore --scene {name} --route: exit {route.returncode}\n{route.stderr}")
            continue
        (work / f"{name}_route.tapes").write_text(route.stdout)
        played = tapes("run", "--headless", *where, "--script", f"{name}_route.tapes")
        if played.returncode != 0 or not re.search(r"clip ended: Episode/Clips/end\n(.*\n)*.*scene: 1 menu",
                                                    played.stdout):
            problems.append(f"the shortest route of {name} does not play to the menu:\n{played.stdout[-2000:]}")
        if name == TAPES[-1] and not re.search(r"^scroll Menu/Episodes [1-9]", route.stdout, re.M):
            problems.append(f"the route of {name} does not scroll the menu to its button:\n{route.stdout}")

    # Started at a story file's stage by its name: the run begins with that stage's prompt up.
    (work / "at_echo.tapes").write_text("expect shown Episode/Prompts/echo\ntype @ReadInput:echo name\n"
                                        "expect playing Episode/Clips/light\n")
    at = tapes("run", "--headless", *where, "--scene", "well", "--at", "echo", "--script", "at_echo.tapes")
    if at.returncode != 0 or not at.stdout.startswith("at Episode/Prompts/echo of well, "):
        problems.append(f"run --scene well --at echo: exit {at.returncode}\n{at.stdout}{at.stderr}")

    # The graph reads as the story: each clip's first line, each stage's whole hint, and the failed clip two stages
    # share drawn beside each, with a loop back to each one's own prompt.
    # Its nodes are named by the scene's build index ("s6:" behind the six scenes shipped today).
    graph = tapes("graph", "--scene", "well", *where)
    scene = f's{build["scenes"].index("scenes/well.tape")}:'
    drowned = '"{s}Episode/Clips/drowned/./Episode/Prompts/'
    wanted = [
        ("the first clip's first line", '"rope\\n\u201cYou wake at the bottom of a well. The \u2026\u201d\\n'),
        ("a failed clip's first line", '\u201cWrong. It laughs, and it is your own \u2026\u201d'),
        ("the first stage's question and its whole hint",
         '"rope\\nWhat do you do?\\nhint: The rope is rotten, and nobody can hear\\nyou. Wait."'),
        ("the text stage's hint", '"echo\\nWhat answers you?\\nhint: It says your own words back to you."'),
        ("the shared failed clip beside the first stage", drowned + 'rope" [label="drowned\\n'),
        ("which names the other stage that plays it", '\\nalso plays after light"'),
        ("Climb plays it", '"{s}Episode/Prompts/rope" -> ' + drowned + 'rope" [label="Climb"'),
        ("and it loops back to the first stage", drowned + 'rope" -> "{s}Episode/Prompts/rope" [label="back to rope"'),
        ("Into the dark plays it beside the last stage",
         '"{s}Episode/Prompts/light" -> ' + drowned + 'light" [label="Into the dark"'),
        ("and it loops back to the last stage",
         drowned + 'light" -> "{s}Episode/Prompts/light" [label="back to light"'),
        ("the menu, left by the Menu button alone (not by a Hint pressed as the last clip ends)",
         '"{s}menu" [label="menu\\nleft by Menu from anywhere"'),
        ("a failed clip of one stage loops back to it",
         '"{s}Episode/Clips/nobody_comes" -> "{s}Episode/Prompts/rope" [style=dashed'),
    ]
    missing = [what for what, text in wanted if text.replace("{s}", scene) not in graph.stdout]
    astray = re.findall((drowned.replace(".", r"\.") + r'(\w+)" -> "{s}Episode/Prompts/(\w+)"').replace("{s}", scene),
                        graph.stdout)
    if graph.returncode != 0 or missing or sorted(astray) != [("light", "light"), ("rope", "rope")]:
        problems.append(f"graph --scene well: missing {missing}, loops of drowned {astray}:\n{graph.stdout}{graph.stderr}")

    # The example of the docs is the fixture.
    docs = (source / "docs" / "STORY_FORMAT.md").read_text()
    example = re.search(r"## A whole tape\n.*?```\n(.*?)```", docs, re.S)
    if not example or example.group(1) != (tapes_dir / "well.tape").read_text():
        problems.append("docs/STORY_FORMAT.md's whole tape is not tests/data/story_tapes/well.tape")

    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
