#!/usr/bin/env python3
"""tapes play beside ffplay: the window's cost, timing, memory and answers, each side by side in one run.

Usage: bench/desktop/desktop_vs_ffplay.py [--tapes PATH] [--runs N] [--cpus 0,1] [--only cpu,sync,memory,switch]

Both players draw with SDL's software renderer straight into a 1280x720 window (SDL_RENDER_DRIVER=software,
SDL_FRAMEBUFFER_ACCELERATION=0: ffplay's cheapest path on a machine without a GPU; its default here, OpenGL drawn
by llvmpipe, costs more), pinned to the same processors (--cpus, by default the first two this process may use),
on a virtual display (Xvfb) when there is none, the sound on SDL's dummy device (it takes the sound at the real
rate). Runs alternate between the players; each figure is given as min / median / max of --runs runs (5), ratios
of medians. What each section measures, and its targets:

  cpu     CPU (user + sys seconds of the whole process, from its launch to the clip's last picture) playing the
          game's clip (media/ep1/scene1.mp4, 854x480 at 25 fps) and 10 s of 1080p camera footage (made here and
          brought in with tapes import), beside ffplay playing the same file, and beside the decode floor (ffmpeg
          decoding the clip's pictures to nothing on one thread). Targets: at most 0.45x ffplay on the game clip,
          0.6x on the footage, 1.8x the decode floor; every picture presented, no gap over 2 frames.
  sync    A clip of white flashes and tones at whole seconds: how far each flash is presented from its tone's
          start on the sound device (positive: the picture late), for both players on two processors and for tapes
          on one processor kept busy by another process (a spinning loop pinned beside it), where it must still
          present every picture. Targets: every flash within 20 ms of its tone; every picture on one busy core.
  memory  Peak resident memory (the kernel's high-water mark) of tapes playing Episode 1 through every stage (its
          shortest route, as tapes explore --route finds it) and the whole game (the three episodes one after
          another), beside ffplay playing Episode 1's first clip. Targets: Episode 1 at most 0.8x ffplay's, the
          whole game at most 0.9x.
  switch  Every answer of the three episodes given with real input (xdotool's clicks, typing and Return on the
          display), each wrong one first and then the right one, so that answers come both over a prompt and while
          a wrong answer's clip plays: the time from the player reading the input to the present of the frame that
          shows the next clip. Target: the worst at most 20 ms.

Presents, flashes, tones and inputs are timed by a small LD_PRELOAD library (present_log.c, built here with cc).
Needs the release build (cmake --preset release && cmake --build --preset release), the generated media
(tools/make_media.sh media), ffmpeg, ffplay, Xvfb and, for the switches, xdotool and xwininfo.
"""
import argparse
import json
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HOLD_SECONDS = 4.0
TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


# ---------------------------------------------------------------------------------------------------------------------
# Running a player


def build_shim(work):
    shim = os.path.join(work, "present_log.so")
    cflags = subprocess.run(["pkg-config", "--cflags", "sdl2"], capture_output=True, text=True, check=True).stdout
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", shim, os.path.join(HERE, "present_log.c")] + cflags.split()
                   + ["-ldl", "-lm"], check=True)
    return shim


def proc_sample(pid):
    """(CPU seconds, resident MB) of a running process, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS, int(fields[21]) * PAGE / 1048576.0
    except (OSError, IndexError, ValueError):
        return None


def read_log(path):
    events = {"present": [], "flash": [], "beep": [], "input": []}
    try:
        with open(path) as f:
            for line in f:
                kind, _, value = line.partition(" ")
                if kind in events:
                    events[kind].append(float(value))
    except OSError:
        pass
    return events


class Run:
    """One player process: launched, sampled every 20 ms, its standard output read line by line as it comes (with the
    time each line came), stopped `end_after` seconds after launch if it has not ended."""

    def __init__(self, command, env, end_after, watch=None):
        self.log = env["PRESENT_LOG"]
        if os.path.exists(self.log):
            os.remove(self.log)
        self.lines = queue.Queue()
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.samples = []
        self.end_after = end_after
        self.watch = watch

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))

    def wait(self):
        stopped = False
        usage = None
        while True:
            try:
                done, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            except ChildProcessError:  # reaped already (a subprocess call's clean-up may do it): it has ended
                break
            if done:
                break
            now = time.monotonic()
            sample = proc_sample(self.process.pid)
            if sample:
                self.samples.append((now, *sample))
            if self.watch:
                self.watch(self)
            if not stopped and now - self.start > self.end_after:
                self.process.terminate()
                stopped = True
            time.sleep(0.02)
        self.reader.join(timeout=2)
        self.usage = usage
        self.events = read_log(self.log)
        return self

    def peak_rss(self):
        """The kernel's high-water mark of its resident memory (MB), else the most the samples saw."""
        if self.usage is not None:
            return self.usage.ru_maxrss / 1024.0
        return max((rss for _, _, rss in self.samples), default=float("nan"))

    def cpu_at(self, moment):
        for when, cpu, _ in self.samples:
            if when >= moment:
                return cpu
        return self.samples[-1][1] if self.samples else float("nan")


def spread(values, form="{:.2f}"):
    values = [v for v in values if v == v]
    if not values:
        return "-"
    return f"{form.format(min(values))} / {form.format(statistics.median(values))} / {form.format(max(values))}"


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


def verdict(ok):
    return "met" if ok else "MISSED"


def duration_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         capture_output=True, text=True, check=True).stdout
    return float(out.strip())


def frame_rate_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=avg_frame_rate",
                          "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout.strip()
    num, _, den = out.partition("/")
    return float(num) / float(den or 1)


def decode_floor(path, pin):
    """User + sys seconds of ffmpeg decoding the clip's pictures to nothing on one thread."""
    before = os.times()
    subprocess.run(pin + ["ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-an", "-f", "null", "-"], check=True)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def one_clip_data(work, name, clip):
    """A data folder with one scene: the clip full screen over a black backdrop, playing at once."""
    data = os.path.join(work, f"data_{name}")
    media = os.path.join(work, f"media_{name}")
    os.makedirs(os.path.join(data, "scenes"), exist_ok=True)
    os.makedirs(media, exist_ok=True)
    shutil.copy(clip, os.path.join(media, "clip.mp4"))
    shutil.copy(os.path.join(ROOT, "tests", "data", "fixture", "services.json"), data)
    with open(os.path.join(data, "build.json"), "w") as f:
        json.dump({"scenes": ["scenes/clip.json"]}, f)
    scene = {"name": "clip", "objects": [
        {"name": "Backdrop", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 0, 1]}]},
        {"name": "Clip", "rect": [0, 0, 1280, 720],
         "components": [{"type": "ClipPlayer", "source": "clip.mp4", "playOnAwake": True}]}]}
    with open(os.path.join(data, "scenes", "clip.json"), "w") as f:
        json.dump(scene, f)
    return data, media


def tapes_play(args, data, media, script, pin):
    return pin + ["stdbuf", "-oL", args.tapes, "play", "--data", data, "--media", media, "--script", script]


def ffplay(clip, pin):
    return pin + ["ffplay", "-v", "quiet", "-x", "1280", "-y", "720", "-window_title", "ffplay", clip]


# ---------------------------------------------------------------------------------------------------------------------
# Clips made for the bench


def make_footage(args, work):
    """10 s of 1080p camera-like footage (a moving test picture under sensor noise, with sound), brought in with tapes
    import as a clip is."""
    source = os.path.join(work, "camera.mov")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=30:duration=10,noise=alls=10:allf=t+u",
                    "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.1:duration=10:sample_rate=48000",
                    "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    source], check=True)
    media = os.path.join(work, "media_import")
    subprocess.run([args.tapes, "import", source, "--as", "footage.mp4", "--media", media], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(media, "footage.mp4")


def make_sync_clip(work):
    """10 s at 25 fps: black, with the whole picture white for two frames and a 1 kHz tone of 80 ms from each whole
    second on (1 to 9)."""
    path = os.path.join(work, "sync.mp4")
    on = "gte(t,1)*lt(mod(t,1),0.08)"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"color=black:size=854x480:rate=25:duration=10,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:"
                    f"enable='{on}'",
                    "-f", "lavfi", "-i", f"aevalsrc='if({on},0.5*sin(2*PI*1000*t),0)':s=48000:d=10:c=stereo",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac",
                    "-b:a", "128k", "-movflags", "+faststart", path], check=True)
    return path


# ---------------------------------------------------------------------------------------------------------------------
# cpu


def clip_metrics(run, length, frame):
    presents = run.events["present"]
    if not presents:
        return None
    first = presents[0]
    # The clip's pictures: from the first to the last, which is due a frame before the clip's end (a present after
    # it, when the clip stops, shows the same picture again and is no gap in the playing).
    playing = [p for p in presents if p <= first + length - 0.5 * frame]
    gaps = [(b - a) for a, b in zip(playing, playing[1:])]
    return {"cpu": run.cpu_at(playing[-1] + 0.05), "rss": run.peak_rss(),
            "first": (first - run.start) * 1000.0, "pictures": len(playing),
            "gap": max(gaps) / frame if gaps else float("nan")}


def section_cpu(args, env, pin, clips):
    print("\n== cpu: whole-process CPU from launch to the clip's last picture (min / median / max)")
    results = {}
    for title, clip, target in clips:
        length, frame = duration_of(clip), 1.0 / frame_rate_of(clip)
        data, media = one_clip_data(args.work, re.sub(r"\W+", "_", title), clip)
        script = os.path.join(args.work, "cpu.tapes")
        with open(script, "w") as f:
            f.write(f"wait {length + HOLD_SECONDS:.2f}\nquit\n")
        rows = {"tapes": [], "ffplay": []}
        for _ in range(args.runs):
            for name in rows:
                command = tapes_play(args, data, media, script, pin) if name == "tapes" else ffplay(clip, pin)
                run = Run(command, env, 3.0 + length + HOLD_SECONDS).wait()
                metrics = clip_metrics(run, length, frame)
                if metrics:
                    rows[name].append(metrics)
        floor = decode_floor(clip, pin)
        frames = round(length / frame)
        print(f"\n{title} ({length:.2f} s, {frames} pictures)")
        print(f"  {'':26}{'tapes':>24}{'ffplay':>24}")
        for label, key, form in (("CPU to the end (s)", "cpu", "{:.2f}"), ("peak RSS (MB)", "rss", "{:.1f}"),
                                 ("first picture (ms)", "first", "{:.0f}"), ("pictures presented", "pictures", "{:.0f}"),
                                 ("longest gap (frames)", "gap", "{:.2f}")):
            print(f"  {label:26}{spread([r[key] for r in rows['tapes']], form):>24}"
                  f"{spread([r[key] for r in rows['ffplay']], form):>24}")
        t, f = median([r["cpu"] for r in rows["tapes"]]), median([r["cpu"] for r in rows["ffplay"]])
        ratio, to_floor = t / f, t / floor
        print(f"  decode floor (ffmpeg -threads 1 -f null): {floor:.2f} CPU s")
        print(f"  tapes / ffplay: {ratio:.2f} (target {target}: {verdict(ratio <= target)}); tapes / decode floor: "
              f"{to_floor:.2f} (target 1.8: {verdict(to_floor <= 1.8)}); every picture presented: "
              f"{verdict(all(r['pictures'] >= frames - 1 for r in rows['tapes']))}; no gap over 2 frames: "
              f"{verdict(all(r['gap'] <= 2.0 for r in rows['tapes']))}")
        results[title] = (ratio, to_floor)
    return results


# ---------------------------------------------------------------------------------------------------------------------
# sync


def av_offsets(events):
    """For each tone, how far its flash came from it, in ms (positive: the picture after the sound)."""
    offsets = []
    for beep in events["beep"]:
        near = [f for f in events["flash"] if abs(f - beep) < 0.5]
        if near:
            offsets.append((min(near, key=lambda f: abs(f - beep)) - beep) * 1000.0)
    return offsets


def section_sync(args, env, pin, clip):
    print("\n== sync: each flash against its tone (ms, positive: the picture late), min / median / max over every "
          "flash of every run")
    probe = dict(env, PRESENT_PROBE="1")
    length, frame = duration_of(clip), 1.0 / frame_rate_of(clip)
    data, media = one_clip_data(args.work, "sync", clip)
    script = os.path.join(args.work, "sync.tapes")
    with open(script, "w") as f:
        f.write(f"wait {length + 1.0:.2f}\nquit\n")
    one = [pin[0], pin[1], pin[2].split(",")[0]] if pin else ["taskset", "-c", str(sorted(os.sched_getaffinity(0))[0])]
    configurations = [("tapes, two processors", tapes_play(args, data, media, script, pin), None),
                      ("ffplay, two processors", ffplay(clip, pin), None),
                      ("tapes, one busy processor", tapes_play(args, data, media, script, one), one)]
    worst = 0.0
    busy_ok = True
    for title, command, busy in configurations:
        offsets, pictures, gaps, counts = [], [], [], []
        for _ in range(args.runs):
            spinner = subprocess.Popen(busy + [sys.executable, "-c", "while True: pass"]) if busy else None
            try:
                run = Run(command, probe, 3.0 + length + 1.0).wait()
            finally:
                if spinner:
                    spinner.terminate()
                    spinner.wait()
            these = av_offsets(run.events)
            offsets += these
            counts.append(len(these))
            metrics = clip_metrics(run, length, frame)
            if metrics:
                pictures.append(metrics["pictures"])
                gaps.append(metrics["gap"])
        print(f"  {title:28} A/V {spread(offsets, '{:+.1f}'):>26} ms over {sum(counts)} flashes; pictures "
              f"{spread(pictures, '{:.0f}')} of {round(length / frame)}; longest gap {spread(gaps)} frames")
        if title.startswith("tapes"):
            worst = max([worst] + [abs(o) for o in offsets])
            if busy:
                busy_ok = all(p >= round(length / frame) - 1 for p in pictures) and all(g <= 2.0 for g in gaps)
    print(f"  tapes: every flash within 20 ms of its tone: {verdict(worst <= 20.0)} (worst {worst:.1f} ms); every "
          f"picture presented on one busy processor: {verdict(busy_ok)}")


# ---------------------------------------------------------------------------------------------------------------------
# memory and switch: the shipped episodes


def listing(args):
    out = subprocess.run([args.tapes, "list", "--json"], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def route(args, scene):
    return subprocess.run([args.tapes, "explore", "--scene", str(scene), "--route"], capture_output=True, text=True,
                          check=True).stdout.splitlines()


def without_way_in(lines):
    """A route's lines from the menu on (the launch scene's part left out): for an episode played after another one,
    which ends at the menu."""
    for i, line in enumerate(lines):
        if line.strip() == "expect scene 1":
            return lines[i + 1:]
    return lines


def rss_by_stage(run):
    """Peak RSS (MB) while each clip of the run played: the stages as the trace names the clips started."""
    starts = []
    while not run.lines.empty():
        when, line = run.lines.get()
        found = re.search(r"clip started: (\S+)", line)
        if found:
            starts.append((when, found.group(1).rsplit("/", 1)[-1]))
    stages = []
    for i, (when, name) in enumerate(starts):
        end = starts[i + 1][0] if i + 1 < len(starts) else float("inf")
        within = [rss for t, _, rss in run.samples if when <= t < end]
        if within:
            stages.append((name, max(within)))
    return stages


def section_memory(args, env, pin):
    print("\n== memory: peak resident memory (MB, min / median / max)")
    episodes = [s for s in listing(args)["scenes"] if s.get("episode")]
    first_route = route(args, episodes[0]["index"])
    whole = list(first_route)
    for episode in episodes[1:]:
        whole += without_way_in(route(args, episode["index"]))
    scripts = {}
    for name, lines in (("Episode 1 through every stage", first_route), ("the whole game", whole)):
        path = os.path.join(args.work, re.sub(r"\W+", "_", name) + ".tapes")
        with open(path, "w") as f:
            f.write("ads nofill\n" + "\n".join(lines) + "\nwait 1\nquit\n")
        scripts[name] = path
    # The clips are listed by name (end.mp4 first): the episode opens on its scene1.mp4.
    clips = episodes[0]["clips"]
    first_clip = os.path.join(ROOT, "media", next((c for c in clips if c.endswith("/scene1.mp4")), clips[0]))
    data, media = os.path.join(ROOT, "data"), os.path.join(ROOT, "media")
    peaks = {name: [] for name in scripts}
    peaks["ffplay, Episode 1's first clip"] = []
    stages = None
    for _ in range(args.runs):
        for name, script in scripts.items():
            run = Run(tapes_play(args, data, media, script, pin), env, 400.0).wait()
            peaks[name].append(run.peak_rss())
            if name.startswith("Episode 1") and stages is None:
                stages = rss_by_stage(run)
        length = duration_of(first_clip)
        run = Run(ffplay(first_clip, pin), env, 2.0 + length).wait()
        peaks["ffplay, Episode 1's first clip"].append(run.peak_rss())
    for name, values in peaks.items():
        print(f"  {name:34} {spread(values, '{:.1f}')}")
    if stages:
        print("  Episode 1's stages (peak while each clip plays, first run): " +
              ", ".join(f"{name} {rss:.0f}" for name, rss in stages))
    base = median(peaks["ffplay, Episode 1's first clip"])
    one, game = median(peaks["Episode 1 through every stage"]) / base, median(peaks["the whole game"]) / base
    print(f"  Episode 1 / ffplay: {one:.2f} (target 0.8: {verdict(one <= 0.8)}); the whole game / ffplay: {game:.2f} "
          f"(target 0.9: {verdict(game <= 0.9)})")


def scene_objects(path):
    """Object path -> the object's data, for every object of a scene file."""
    objects = {}

    def walk(obj, prefix):
        at = f"{prefix}/{obj['name']}" if prefix else obj["name"]
        objects[at] = obj
        for child in obj.get("children", []):
            walk(child, at)

    with open(path, encoding="utf-8") as f:
        scene = json.load(f)
    for obj in scene["objects"]:
        walk(obj, "")
    return objects


def window_origin(env):
    out = subprocess.run(["xwininfo", "-name", "Tapes"], capture_output=True, text=True, env=env).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", out)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", out)
    return (int(x.group(1)), int(y.group(1))) if x and y else (0, 0)


def plan_answers(args, episode):
    """The answers to give at each prompt, in order, each with what it waits for: every wrong one, then the same again
    once its failed clip has ended (the clip starts over from its first picture), then the next one while that clip
    plays; the right one last. So answers come over the prompt after the stage's clip, over a failed clip's last
    picture, and while a failed clip plays."""
    out = subprocess.run([args.tapes, "explore", "--scene", str(episode["index"]), "--json"], capture_output=True,
                         text=True).stdout
    prompts = json.loads(out)["scenes"][0]["prompts"]
    plan = []
    for prompt in prompts:
        wrong = [a for a in prompt["answers"] if a["result"] == "fails"]
        right = [a for a in prompt["answers"] if a["result"] == "moves on"][:1]
        steps = []
        for i, answer in enumerate(wrong):
            steps.append((answer, "over the prompt" if i == 0 else "while a wrong clip plays", None))
            steps.append((answer, "again, over its clip's end", answer["to"][0]))
        steps += [(answer, "while a wrong clip plays" if wrong else "over the prompt", None) for answer in right]
        plan.append((prompt["path"], steps))
    return plan


def section_switch(args, env, pin):
    print("\n== switch: real input to the present of the next clip's first frame (ms)")
    for tool in ("xdotool", "xwininfo"):
        if not shutil.which(tool):
            print(f"  {tool} not found (apt-get install xdotool x11-utils): skipped")
            return
    rows = []
    for episode in [s for s in listing(args)["scenes"] if s.get("episode")]:
        objects = scene_objects(os.path.join(ROOT, "data", episode["file"]))
        plan = plan_answers(args, episode)
        lines = route(args, episode["index"])
        way_in = lines[:next(i for i, line in enumerate(lines) if line.strip() == f"expect scene {episode['index']}") + 1]
        script = os.path.join(args.work, f"switch_{episode['name']}.tapes")
        with open(script, "w") as f:
            f.write("ads nofill\n" + "\n".join(way_in) + "\nwait 600\nquit\n")
        for _ in range(args.runs):
            actions = []  # (answer, state, the bench's time just before the input)
            state = {"prompt": 0, "answer": 0, "next_at": None, "origin": None, "done_at": None}

            def watch(run, plan=plan, objects=objects, actions=actions, state=state):
                while not run.lines.empty():
                    _, line = run.lines.get()
                    if state["prompt"] >= len(plan):
                        continue
                    path, steps = plan[state["prompt"]]
                    if state["answer"] == 0 and state["next_at"] is None and f"shown: {path}" in line:
                        state["next_at"] = time.monotonic() + 0.5
                    waits_for = steps[state["answer"]][2] if state["answer"] < len(steps) else None
                    if waits_for and state["next_at"] is None and f"clip ended: {waits_for}" in line:
                        state["next_at"] = time.monotonic() + 0.5
                now = time.monotonic()
                if state["next_at"] is None or now < state["next_at"] or state["prompt"] >= len(plan):
                    if state["prompt"] >= len(plan) and state["done_at"] and now > state["done_at"]:
                        run.process.terminate()
                    return
                if state["origin"] is None:
                    state["origin"] = window_origin(env)
                path, steps = plan[state["prompt"]]
                answer, kind, _ = steps[state["answer"]]
                x, y, w, h = objects[answer["control"]]["rect"]
                px, py = state["origin"][0] + int(x + w / 2), state["origin"][1] + int(y + h / 2)

                def xdotool(*arguments):
                    subprocess.run(["xdotool", *arguments], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

                if answer["typed"]:
                    xdotool("mousemove", str(px), str(py), "click", "1")
                    xdotool("key", "--repeat", "12", "BackSpace")
                    xdotool("type", "--delay", "20", answer["answer"])
                    time.sleep(0.1)
                    actions.append((answer["answer"], kind, time.monotonic()))
                    xdotool("key", "Return")
                else:
                    xdotool("mousemove", str(px), str(py))
                    time.sleep(0.05)
                    actions.append((answer["answer"], kind, time.monotonic()))
                    xdotool("click", "1")
                state["answer"] += 1
                if state["answer"] < len(steps):
                    # The next answer: once this clip has ended, or a moment into it.
                    state["next_at"] = None if steps[state["answer"]][2] else time.monotonic() + 1.2
                else:
                    state["prompt"] += 1
                    state["answer"] = 0
                    state["next_at"] = None
                    if state["prompt"] >= len(plan):
                        state["done_at"] = time.monotonic() + 1.0

            run = Run(tapes_play(args, os.path.join(ROOT, "data"), os.path.join(ROOT, "media"), script, pin), env,
                      300.0, watch).wait()
            for answer, kind, before in actions:
                inputs = [t for t in run.events["input"] if t >= before]
                presents = [p for p in run.events["present"] if inputs and p >= inputs[0]]
                switch = (presents[0] - inputs[0]) * 1000.0 if presents else float("nan")
                rows.append((episode["name"], answer, kind, switch))
    by_answer = {}
    for name, answer, kind, switch in rows:
        by_answer.setdefault((name, answer, kind), []).append(switch)
    print(f"  {'episode':10} {'answer':24} {'given':26} {'min / median / max':>24}")
    for (name, answer, kind), values in by_answer.items():
        print(f"  {name:10} {answer!r:24} {kind:26} {spread(values, '{:.1f}'):>24}")
    worst = max((s for *_, s in rows if s == s), default=float("nan"))
    print(f"  worst switch: {worst:.1f} ms (target 20: {verdict(worst <= 20.0)})")


# ---------------------------------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build", "release", "src", "app", "tapes"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", default=",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]),
                        help="the processors both players are pinned to (taskset -c); '' for none")
    parser.add_argument("--only", default="cpu,sync,memory,switch", help="the sections to run")
    args = parser.parse_args()
    args.tapes = os.path.abspath(args.tapes)
    if not os.path.exists(args.tapes):
        sys.exit(f"no tapes at {args.tapes}: build it first (cmake --preset release && cmake --build --preset release)")
    if not os.path.exists(os.path.join(ROOT, "media", "ep1", "scene1.mp4")):
        sys.exit("no generated media: tools/make_media.sh media")
    sections = set(args.only.split(","))
    args.work = tempfile.mkdtemp(prefix="tapes_bench_")
    xvfb = None
    env = dict(os.environ)
    if not env.get("DISPLAY"):
        display = ":" + str(90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["DISPLAY"] = display
        time.sleep(1.0)
    try:
        env["LD_PRELOAD"] = build_shim(args.work)
        env["PRESENT_LOG"] = os.path.join(args.work, "presents.txt")
        env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
        env["SDL_RENDER_DRIVER"] = "software"
        env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
        pin = ["taskset", "-c", args.cpus] if args.cpus else []
        print(f"window 1280x720, SDL's software renderer for both, {args.runs} runs each, alternating"
              f"{', pinned to processors ' + args.cpus if args.cpus else ''}; load average "
              f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
        if "cpu" in sections:
            clips = [("game clip (media/ep1/scene1.mp4)", os.path.join(ROOT, "media", "ep1", "scene1.mp4"), 0.45),
                     ("1080p footage (tapes import)", make_footage(args, args.work), 0.6)]
            section_cpu(args, env, pin, clips)
        if "sync" in sections:
            section_sync(args, env, pin, make_sync_clip(args.work))
        if "memory" in sections:
            section_memory(args, env, pin)
        if "switch" in sections:
            section_switch(args, env, pin)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
