#!/usr/bin/env python3
"""tapes play beside ffplay: the same clips, the same SDL renderer path and window size, alternating runs.

Usage: bench/desktop/desktop_vs_ffplay.py [--tapes PATH] [--runs N] [--cpus 0,1] [--no-default]

Starts a virtual display (Xvfb) when there is none. Plays two clips: a 10 s 1280x720 H.264 clip at 30 fps made
here with ffmpeg, and the game's 854x480 clip (media/ep1/scene1.mp4); then Episode 1's scene itself (scene 2 of
the shipped data, whose first clip that is, with its other clips ahead) against ffplay playing that clip. Each run is a whole process that plays the
clip and then holds its last frame for a few seconds: tapes play with a one-clip scene and a script that waits and
quits, ffplay stopped after the same time (ffplay -autoexit would leave at the clip's end, with nothing to hold).
Prints medians of: CPU (user + sys seconds of the process from launch to the clip's last picture), peak RSS,
first frame (launch to the first picture presented), holding cost (CPU seconds per second while the last frame
is held), frame intervals (standard deviation and the longest gap while the clip plays, also in frames of the
clip), and the ratios tapes / ffplay; then the decode floor (ffmpeg decoding the clip to nothing on one thread)
and whether tapes meets its targets (CPU and peak RSS at most 0.8x ffplay's, holding at most 0.05 CPU s/s, first
frame at most 150 ms, frame interval sd at most 3 ms, no gap over 2 frames).

Presents are timed by a small LD_PRELOAD library around SDL_RenderPresent (present_log.c, built here with cc).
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HOLD_SECONDS = 4.0
TICKS = os.sysconf("SC_CLK_TCK")


def build_shim(work):
    shim = os.path.join(work, "present_log.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", shim, os.path.join(HERE, "present_log.c"), "-ldl"],
                   check=True)
    return shim


def make_720p_clip(path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-preset", "medium",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path], check=True)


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


def duration_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         capture_output=True, text=True, check=True).stdout
    return float(out.strip())


def make_scene(work, name, clip):
    """A data folder with one scene: the clip full screen, playing at once."""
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


def cpu_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError):
        return None


def run(command, env, end_after):
    """Runs a player until it ends (or stops it `end_after` seconds after launch). Returns the launch time, the
    present times, CPU samples (time, cpu seconds) and the rusage of the whole process."""
    log = env["PRESENT_LOG"]
    if os.path.exists(log):
        os.remove(log)
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = []
    stopped = False
    while True:
        done, status, usage = os.wait4(process.pid, os.WNOHANG)
        if done:
            break
        now = time.monotonic()
        cpu = cpu_of(process.pid)
        if cpu is not None:
            samples.append((now, cpu))
        if not stopped and now - start > end_after:
            process.terminate()
            stopped = True
        time.sleep(0.02)
    return start, read_presents(log), samples, usage, status


def cpu_at(samples, moment):
    """CPU seconds of the process at `moment` (the first sample at or after it)."""
    for when, cpu in samples:
        if when >= moment:
            return cpu
    return samples[-1][1] if samples else float("nan")


def read_presents(log):
    try:
        with open(log) as f:
            return [float(line) for line in f if line.strip()]
    except OSError:
        return []


def frame_stats(presents):
    """Standard deviation (ms) and longest gap (ms) of the intervals between pictures while the clip plays."""
    intervals = [(b - a) * 1000.0 for a, b in zip(presents, presents[1:])]
    if len(intervals) < 2:
        return float("nan"), float("nan")
    return statistics.pstdev(intervals), max(intervals)


def holding_cost(samples, begin, end):
    """CPU seconds per second between `begin` and `end`."""
    window = [s for s in samples if begin <= s[0] <= end]
    if len(window) < 2 or window[-1][0] - window[0][0] < 1.0:
        return float("nan")
    return (window[-1][1] - window[0][1]) / (window[-1][0] - window[0][0])


def median(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build", "release", "src", "app", "tapes"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", help="run both players pinned to these processors (taskset -c)")
    parser.add_argument("--no-default", action="store_true",
                        help="leave out tapes with the renderer it picks itself (the same path without a GPU)")
    args = parser.parse_args()
    if not os.path.exists(args.tapes):
        sys.exit(f"no tapes at {args.tapes}: build it first (cmake --preset release && cmake --build --preset release)")

    work = tempfile.mkdtemp(prefix="tapes_bench_")
    xvfb = None
    env = dict(os.environ)
    if not env.get("DISPLAY"):
        display = ":" + str(90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env["DISPLAY"] = display
        time.sleep(1.0)
    try:
        env["LD_PRELOAD"] = build_shim(work)
        env["PRESENT_LOG"] = os.path.join(work, "presents.txt")
        env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
        env.pop("SDL_RENDER_DRIVER", None)
        env.pop("SDL_FRAMEBUFFER_ACCELERATION", None)
        pin = ["taskset", "-c", args.cpus] if args.cpus else []

        clip720 = os.path.join(work, "clip720.mp4")
        make_720p_clip(clip720)
        first_clip = os.path.join(ROOT, "media", "ep1", "scene1.mp4")
        # The third: Episode 1's own scene (six clips, the first playing), against ffplay playing that first clip:
        # what the window opens besides the clip on screen (the clips ahead) shows in its memory.
        clips = [("1280x720 H.264 30 fps", clip720, None),
                 ("game 854x480 25 fps", first_clip, None),
                 ("Episode 1 scene (its first clip, 854x480 25 fps)", first_clip, "2")]
        # The same renderer path for both: SDL's software renderer drawing straight into the window.
        software = dict(env, SDL_RENDER_DRIVER="software", SDL_FRAMEBUFFER_ACCELERATION="0")
        players = [("tapes", software), ("ffplay", software)] + ([] if args.no_default else [("tapes default", env)])
        print(f"window 1280x720, {args.runs} runs each, alternating"
              f"{', pinned to CPUs ' + args.cpus if args.cpus else ''}; medians. tapes and ffplay: SDL software "
              "renderer into the window; tapes default: the renderer tapes picks itself")
        for title, clip, scene in clips:
            length = duration_of(clip)
            frame = 1.0 / frame_rate_of(clip)
            script = os.path.join(work, "play.tapes")
            with open(script, "w") as f:
                f.write(f"wait {length + HOLD_SECONDS + 1.0:.2f}\nquit\n")
            if scene is None:
                data, media = make_scene(work, str(len(title)), clip)
                tapes = pin + [args.tapes, "play", "--data", data, "--media", media, "--script", script]
            else:
                tapes = pin + [args.tapes, "play", "--data", os.path.join(ROOT, "data"), "--media",
                               os.path.join(ROOT, "media"), "--scene", scene, "--script", script]
            ffplay = pin + ["ffplay", "-v", "quiet", "-x", "1280", "-y", "720", "-window_title", "ffplay", clip]
            results = {name: [] for name, _ in players}
            for _ in range(args.runs):
                for name, player_env in players:
                    command = ffplay if name == "ffplay" else tapes
                    start, presents, samples, usage, _ = run(command, player_env, 3.0 + length + HOLD_SECONDS)
                    if not presents:
                        continue
                    first = presents[0]
                    # The clip's pictures: from the first until the clip's length has passed.
                    playing = [p for p in presents if p <= first + length + 0.05]
                    end_of_clip = playing[-1]
                    std, gap = frame_stats(playing)
                    results[name].append({
                        "cpu": cpu_at(samples, end_of_clip + 0.05), "rss": usage.ru_maxrss / 1024.0,
                        "first": (first - start) * 1000.0,
                        "hold": holding_cost(samples, end_of_clip + 0.5, end_of_clip + 0.5 + HOLD_SECONDS - 1.0),
                        "std": std, "gap": gap, "gapFrames": gap / (frame * 1000.0), "frames": len(playing)})
            print(f"\n{title} ({length:.2f} s)")
            with_default = "tapes default" in results
            print(f"  {'':24}{'tapes':>10}{'ffplay':>10}{'ratio':>8}" +
                  (f"{'tapes default':>15}{'ratio':>8}" if with_default else ""))
            rows = [("CPU user+sys to end (s)", "cpu", "{:.2f}"), ("peak RSS (MB)", "rss", "{:.1f}"),
                    ("first frame (ms)", "first", "{:.0f}"), ("holding (CPU s/s)", "hold", "{:.3f}"),
                    ("frame interval sd (ms)", "std", "{:.2f}"), ("longest gap (ms)", "gap", "{:.1f}"),
                    ("longest gap (frames)", "gapFrames", "{:.2f}"), ("pictures presented", "frames", "{:.0f}")]
            medians = {}
            for label, key, form in rows:
                t = median([r[key] for r in results["tapes"]])
                f = median([r[key] for r in results["ffplay"]])
                medians[key] = (t, f)
                ratio = t / f if f and f == f and t == t else float("nan")
                line = f"  {label:24}{form.format(t):>10}{form.format(f):>10}{ratio:>8.2f}"
                if with_default:
                    d = median([r[key] for r in results["tapes default"]])
                    ratio_d = d / f if f and f == f and d == d else float("nan")
                    line += f"{form.format(d):>15}{ratio_d:>8.2f}"
                print(line)
            print(f"  decode floor (ffmpeg -threads 1 -f null): {decode_floor(clip, pin):.2f} CPU s")
            checks = [("CPU <= 0.8x ffplay", medians["cpu"][0] <= 0.8 * medians["cpu"][1]),
                      ("peak RSS <= 0.8x ffplay", medians["rss"][0] <= 0.8 * medians["rss"][1]),
                      ("holding <= 0.05 CPU s/s", medians["hold"][0] <= 0.05),
                      ("first frame <= 150 ms", medians["first"][0] <= 150.0),
                      ("frame interval sd <= 3 ms", medians["std"][0] <= 3.0),
                      ("no gap over 2 frames", max(r["gapFrames"] for r in results["tapes"]) <= 2.0)]
            print("  tapes targets: " + ", ".join(f"{name} {'met' if ok else 'MISSED'}" for name, ok in checks))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
