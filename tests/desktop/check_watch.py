#!/usr/bin/env python3
"""The watched window (tapes play --watch) as a writer uses it, on a virtual display of its own, with a tape added to
the shipped data (door.tape) and its clips made by the media generator:

- started at the tape's prompt (--at door), a saved question is on screen at that prompt;
- a save with a fault (a misspelt clip) puts the fault, at its line and column, in a red band over the game, which
  plays on as it was (the question as it was), and the terminal names it too;
- mended, with a changed narration of the failed clip besides: that one clip is made again (the generator says
  "1 clip(s) made") before the data is reloaded, and the band goes.

    check_watch.py --tapes BIN --source DIR --work DIR      (exit 77: no Xvfb, skipped)
"""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import watch_window as w  # noqa: E402

QUESTION_BAND = (300, 500, 680, 60)  # where the prompt's question is drawn


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tapes", required=True)
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    args = parser.parse_args()
    source, work = args.source.resolve(), args.work.resolve()
    try:
        display = w.VirtualDisplay()
    except w.Skip as skip:
        print(f"skipped: {skip}")
        return 77
    window = None
    problems = []
    try:
        data, media = w.writers_folder(source, work, source / "tests" / "desktop" / "door.tape", args.tapes)
        tape = data / "scenes" / "door.tape"
        window = w.WatchedWindow(args.tapes, display.name, data, media, "--scene", "door", "--at", "door")
        window.wait_for_line("tapes: watching")
        time.sleep(1.0)  # the first frames drawn
        before = w.grab(display.name)

        text = tape.read_text()
        tape.write_text(text.replace("stage door: What do you do?", "stage door: What now?"))
        said = window.wait_for_line("reloaded the data", timeout=10)
        if "at Episode/Prompts/door of door" not in window.lines[said]:
            problems.append(f"the reload does not go on at the prompt: {window.lines[said]}")
        time.sleep(0.5)
        asked = w.grab(display.name)
        if w.region(asked, QUESTION_BAND) == w.region(before, QUESTION_BAND):
            problems.append("the saved question is not on screen")
        if w.notice_is_fault(asked):
            problems.append("a notice of faults is up after a good save")

        tape.write_text(tape.read_text().replace("Walk away -> lost", "Walk away -> lsot"))
        said = window.wait_for_line("door.tape:13:", after=said + 1, timeout=10)
        if 'no clip is named "lsot" (did you mean "lost"?)' not in window.lines[said]:
            problems.append(f"the fault is not named with what to write: {window.lines[said]}")
        time.sleep(0.5)
        faulty = w.grab(display.name)
        if not w.notice_is_fault(faulty):
            problems.append("no red band of faults over the game")
        if w.region(faulty, (300, 520, 680, 40)) != w.region(asked, (300, 520, 680, 40)):
            problems.append("the game under the faults is not the one that was")

        mended = tape.read_text().replace("Walk away -> lsot", "Walk away -> lost")
        tape.write_text(mended.replace("You walk for hours.", "You walk for days."))
        made = window.wait_for_line("made the clips again", after=said + 1, timeout=60)
        if "1 clip(s) made" not in window.lines[made]:
            problems.append(f"not only the changed clip was made: {window.lines[made]}")
        window.wait_for_line("reloaded the data", after=made, timeout=10)
        time.sleep(0.5)
        if w.notice_is_fault(w.grab(display.name)):
            problems.append("the band of faults stays after the save is mended")
    except RuntimeError as error:
        problems.append(str(error))
    finally:
        if window:
            window.stop()
        display.stop()
    for problem in problems:
        print(f"check_watch: {problem}")
    if problems and window:
        print("the window printed:\n" + "\n".join(window.lines))
    if not problems:
        print("check_watch: a question, a fault and a narration saved, each on screen as it should be")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
