#!/usr/bin/env python3
"""How long a save takes to be on screen in a watched play, measured from the save to the first picture whose
pixels changed where the change shows, in the window (tapes play --watch, on a virtual display of its own, grabbed
25 times a second) and in the page (tools/web_watch.py following the data, the page in Chromium, its screenshots).

The data is the shipped data with a tape added as a writer adds one (tests/data/story_tapes/well.tape and a
build-list line; its clips made by the media generator), played from the prompt of its stage "light" (--at light,
?at=light). Each case saves one change and then saves it back, RUNS times each, and the median and the longest of
those are printed beside the target:

- question: the stage's question ("Which way?"): target 2 s in the window, 5 s in the page (data only);
- label: an answer's label ("Up the ladder"): the same;
- narration: the clip before the prompt says another word, so that the clip is made again before the data is
  reloaded (only that clip; its picture shows the new line): target 8 s.

    bench/watch_time.py [--tapes BIN] [--manifest-tool BIN] [--page DIR] [--runs N] [--no-page]
        defaults: build/ci/src/app/tapes and tapes_media_manifest, build/web (tools/web.sh --build-only), 5 runs

Exits with 1 when a target is missed.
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
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "desktop"))
sys.path.insert(0, str(ROOT / "tools"))
import watch_window as w  # noqa: E402
import web_watch  # noqa: E402

PROMPT_BAND = (0, 495, 1280, 150)  # the question and the answers, in the window
PICTURE_BAND = (0, 150, 1280, 330)  # the clip's picture over the prompt
CASES = [
    # name, the line saved, what it becomes, where it shows, the targets (window, page)
    ("question", "stage light: Which way?", "stage light: Which way now?", PROMPT_BAND, 2.0, 5.0),
    ("label", "answer: Up the ladder -> right", "answer: Up the rope -> right", PROMPT_BAND, 2.0, 5.0),
    ("narration", "    A ladder, far above, in the light. Up", "    A ladder, high above, in the light. Up",
     PICTURE_BAND, 8.0, 8.0),
]


def saves(tape, old, new, runs):
    """The texts of the RUNS saves of a case: the change, then back, and so on."""
    text = tape.read_text()
    assert old in text, old
    changed = text.replace(old, new)
    return [changed if i % 2 == 0 else text for i in range(runs)]


def window_times(args, display, data, media, tape):
    window = w.WatchedWindow(args.tapes, display.name, data, media, "--scene", "well", "--at", "light")
    stream = w.FrameStream(display.name)
    results = {}
    try:
        window.wait_for_line("tapes: watching", timeout=120)
        time.sleep(1.5)
        def settle(seen):
            """Reloaded, and where clips were made, reloaded once more after them."""
            window.wait_for_line("reloaded the data", after=seen, timeout=30)
            if any("making those clips again" in line for line in window.lines[seen:]):
                made = window.wait_for_line("made the clips again", after=seen, timeout=60)
                window.wait_for_line("reloaded the data", after=made, timeout=30)
            time.sleep(1.0)

        for name, old, new, box, target, _ in CASES:
            original = tape.read_text()
            times = []
            for text in saves(tape, old, new, args.runs):
                settled = stream.wait_for(lambda f: True, time.monotonic(), 5)
                before = w.region(settled[1], box)
                seen = len(window.lines)
                saved = time.monotonic()
                tape.write_text(text)
                shown = stream.wait_for(lambda f: w.region(f, box) != before, saved, 30)
                if shown is None:
                    raise RuntimeError(f"window, {name}: nothing changed on screen\n" + "\n".join(window.lines))
                times.append(shown[0] - saved)
                settle(seen)
            if tape.read_text() != original:  # an odd number of saves: the tape as it was for the next case
                seen = len(window.lines)
                tape.write_text(original)
                settle(seen)
            print(f"window {name}: {' '.join(f'{t:.2f}' for t in times)}", file=sys.stderr, flush=True)
            results[name] = (times, target)
    finally:
        stream.stop()
        window.stop()
    return results


def page_times(args, data, media, tape, work):
    page = work / "web"
    shutil.copytree(args.page, page)
    for stale in list(page.rglob("*.br")) + list(page.rglob("*.gz")):
        stale.unlink()
    tapes_js = page / "tapes.js"
    tapes_js.write_text(tapes_js.read_text().replace("const WATCH = false;", "const WATCH = true;"))
    (page / "watch.json").write_text('{"generation": 0, "faults": []}\n')
    # The added tape's clips in the durations manifest, and made for the page as tools/web.sh makes the shipped ones.
    subprocess.run([args.manifest_tool, str(media)], check=True, stdout=subprocess.DEVNULL)
    cache = work / "web-media"
    faults = web_watch.page_media(str(media), str(page), str(cache))
    if faults:
        raise RuntimeError("\n".join(faults))
    watcher = subprocess.Popen([sys.executable, str(ROOT / "tools" / "web_watch.py"), "--out", str(page), "--data",
                                str(data), "--media", str(media), "--tapes", args.tapes, "--manifest-tool",
                                args.manifest_tool, "--media-cache", str(cache), "--once"])
    watcher.wait()
    watcher = subprocess.Popen([sys.executable, str(ROOT / "tools" / "web_watch.py"), "--out", str(page), "--data",
                                str(data), "--media", str(media), "--tapes", args.tapes, "--manifest-tool",
                                args.manifest_tool, "--media-cache", str(cache), "--every", "0.2"],
                               stdout=subprocess.DEVNULL)
    try:
        cases = [{"name": name, "saves": saves(tape, old, new, args.runs), "restore": tape.read_text(),
                  "box": dict(zip("xywh", (b / 1280 if i % 2 == 0 else b / 720 for i, b in enumerate(box))))}
                 for name, old, new, box, _, _ in CASES]
        run = subprocess.run(["node", str(ROOT / "bench" / "watch_page.mjs"), str(page), str(tape)],
                             input=json.dumps(cases), capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"watch_page.mjs failed:\n{run.stdout}{run.stderr}")
        measured = json.loads(run.stdout.strip().splitlines()[-1])
    finally:
        watcher.terminate()
        watcher.wait()
    return {name: (measured[name], page_target) for name, _, _, _, _, page_target in CASES}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tapes", default=str(ROOT / "build" / "ci" / "src" / "app" / "tapes"))
    parser.add_argument("--manifest-tool", default=str(ROOT / "build" / "ci" / "src" / "app" / "tapes_media_manifest"))
    parser.add_argument("--page", default=str(ROOT / "build" / "web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-page", action="store_true")
    args = parser.parse_args()
    rows = []
    with tempfile.TemporaryDirectory(prefix="tapes-watch-bench-") as folder:
        work = Path(folder)
        data, media = w.writers_folder(ROOT, work, ROOT / "tests" / "data" / "story_tapes" / "well.tape", args.tapes)
        tape = data / "scenes" / "well.tape"
        display = w.VirtualDisplay()
        try:
            for name, (times, target) in window_times(args, display, data, media, tape).items():
                rows.append(("window", name, times, target))
        finally:
            display.stop()
        if not args.no_page:
            for name, (times, target) in page_times(args, data, media, tape, work).items():
                rows.append(("page", name, times, target))
    missed = 0
    print(f"{'where':7} {'change':10} {'median s':>9} {'longest s':>9} {'target s':>8}")
    for where, name, times, target in rows:
        median = statistics.median(times)
        met = median <= target
        missed += 0 if met else 1
        print(f"{where:7} {name:10} {median:9.2f} {max(times):9.2f} {target:8.1f}  {'met' if met else 'MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
