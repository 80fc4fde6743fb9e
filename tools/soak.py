#!/usr/bin/env python3
"""Soak: random playthroughs of the headless runner under the address and undefined-behaviour sanitizers.

Each session is `tapes run --headless` with a random seed, driven over a pipe: it reads `state`, and picks among
clicks on the shown buttons, typed text (right answers, invalid UTF-8, control bytes, very long), random waits,
network flaps, ad profiles (seeds, fill rates, scripted broken units), closing an ad. Three parts, each following
from the seed printed first whatever the others did, so that a failure replays:

  1. the long run: one session of random play over the shipped data for --long-minutes, its resident memory
     sampled every second (memory must stay flat: the last quarter against the second);
  2. the storm: one session over tests/data/ad_storm_fixture, a scene holding an ad manager that is not kept,
     entered --storm-entries times from a menu under profiles whose units never work (broken ads, no fill,
     flaky), with random waits, network flaps and closed ads;
  3. short runs of random play at random scenes until --minutes have passed in all (or --runs).

    tools/soak.py --minutes 30                    # build/fuzz/src/app/tapes (cmake --preset fuzz)
    tools/soak.py --seed 1234 --minutes 1         # replay
    tools/soak.py --tapes build/release/src/app/tapes --minutes 10   # the same without sanitizers
    tools/soak.py --minutes 30 --memory-log build/soak-memory.csv     # the long run's memory, sample by sample

It fails (exit 1) on a sanitizer report (LeakSanitizer runs at each session's exit), a crash, a hang, an exit
code other than 0 (input ended) or 1 (a generated command refused), memory that keeps growing over the long run,
more than MOST_AD_LINES_PER_SECOND ad trace lines in one game second, or more than MOST_TIMERS timers queued at
once. It reports runs, commands, scene loads, the long run's memory over time (quarters, slope, peak), the storm's
entries, the most ad trace lines in one game second and the most timers queued at once, and the sanitizer
settings it ran with.

Memory under AddressSanitizer: freed blocks wait in a quarantine (ASan's default quarantine_size_mb is 256) and
the allocator keeps its caches, so resident memory climbs for minutes after start without any leak. The soak
runs with a small quarantine (--quarantine-mb, default 16; 0 leaves ASan's default) so that it fills within the
first seconds and what remains is the program's own memory; the settings are printed with the figures.
"""
import argparse
import json
import os
import random
import re
import select
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPTS = os.path.join(ROOT, "tests/scripts")
STORM_DATA = os.path.join(ROOT, "tests/data/ad_storm_fixture")
# Ads under which the storm scene's units never work; the scene's first unit is broken3.
STORM_PROFILES = ["fill;broken3=" + ",".join(["broken"] * 500), "nofill",
                  "flaky:{seed}:{pct};broken3=" + ",".join(["broken"] * 200) + ";@secondary=" + ",".join(["broken"] * 200),
                  "fill;inter2=" + ",".join(["broken"] * 300) + ";broken3=" + ",".join(["fail"] * 300)]
# A storm of ad calls or timers fails the soak. Random play may pile many commands into one game second (waits of
# 0 and clicks that each ask for an interstitial): a few hundred lines; the storm this guards against gave tens of
# thousands in one second and grew with every entry of a scene holding an ad manager.
MOST_AD_LINES_PER_SECOND = 1500
MOST_TIMERS = 1000
# Typed text besides the words the shipped scripts type (right and wrong answers, see typed_words).
ANSWERS = ["door", "left", "seven", "7", "", "a", "   x  "]
PROFILES = ["fill", "nofill", "flaky:{seed}:{pct}", "flaky:{seed}", "fill;maxInter3=broken,fail",
            "flaky:{seed}:{pct};@secondary=broken;5e1f0c9a7b3d2e42=broken,broken,fail"]
MARK = "@@soak-mark@@"
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")
TRACE = re.compile(r"^\[\s*(-?[0-9.]+)\] (.*)$")
SHOWN = re.compile(r'^  shown (.+?)(?: "(?:[^"\\]|\\.)*")?(?: \[(button|text field)([^\]]*)\])?$')


class Failure(Exception):
    pass


def shipped_scenes(tapes, env):
    """The scenes of the shipped data, as (index text, name), as the program lists them."""
    listing = subprocess.run([tapes, "list", "--json"], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, env=env)
    if listing.returncode != 0:
        raise Failure("tapes list failed: %s" % listing.stderr.strip()[-2000:])
    return [(str(scene["index"]), scene["name"]) for scene in json.loads(listing.stdout)["scenes"]]


def typed_words():
    """What the shipped scripts type into the text fields (the episodes' right answers among them), as they are
    and upper-cased, with the soak's own ANSWERS."""
    words = set(ANSWERS)
    for name in sorted(os.listdir(SCRIPTS)):
        if not name.endswith(".tapes"):
            continue
        with open(os.path.join(SCRIPTS, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 2)
                if len(parts) == 3 and parts[0] == "type":
                    words.update((parts[2], parts[2].upper()))
    return sorted(words)


TYPED = typed_words()


def random_text(rng):
    kind = rng.random()
    if kind < 0.4:
        return rng.choice(TYPED)
    if kind < 0.55:
        return bytes(rng.choice([0xff, 0xfe, 0xc3, 0x28, 0xed, 0xa0, 0x80, 0xe2, 0x82]) for _ in range(rng.randint(1, 12)))
    if kind < 0.7:  # control bytes (not the line end: one command is one line)
        return bytes(rng.choice([0, 1, 7, 8, 9, 11, 12, 27, 127]) for _ in range(rng.randint(1, 8)))
    if kind < 0.8:
        return "x" * rng.choice([1000, 10000, 100000])
    return "".join(rng.choice("aéß漢字🙂 \t\"\\") for _ in range(rng.randint(1, 30)))


class Session:
    """One `tapes run --headless` process driven line by line."""

    def __init__(self, tapes, seed, scene, offline, env, timeout, data=None):
        args = [tapes, "run", "--headless", "--seed", str(seed), "--scene", scene]
        if data:
            args += ["--data", data]
        if offline:
            args.append("--offline")
        self.proc = subprocess.Popen(args, cwd=ROOT, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.timeout = timeout
        self.buffer = b""
        self.err = b""
        self.commands = 0
        self.ad_lines = {}  # game second -> ad trace lines
        self.scene_loads = 0
        self.alive = True

    def status_kb(self, field):
        """A memory figure of the process from /proc (VmRSS: resident now, VmHWM: the peak), in kB."""
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def rss_kb(self):
        return self.status_kb("VmRSS")

    def send(self, line):
        """Sends one command and a mark; returns the output lines up to the mark (None once the run ended)."""
        if not self.alive:
            return None
        if isinstance(line, str):
            line = line.encode()
        try:
            self.proc.stdin.write(line + b"\necho " + MARK.encode() + b"\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            self.alive = False
            return None
        self.commands += 1
        lines = []
        deadline = time.monotonic() + self.timeout
        while True:
            while b"\n" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\n", 1)
                text = raw.decode("utf-8", "replace")
                if text == MARK:
                    return lines
                self.account(text)
                lines.append(text)
            left = deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                raise Failure("no answer within %d s to: %r" % (self.timeout, line[:200]))
            ready, _, _ = select.select([self.proc.stdout, self.proc.stderr], [], [], left)
            for stream in ready:
                chunk = os.read(stream.fileno(), 1 << 16)
                if stream is self.proc.stderr:
                    self.err += chunk
                    continue
                if not chunk:
                    self.alive = False
                    for text in self.buffer.decode("utf-8", "replace").split("\n"):
                        self.account(text)
                    return None
                self.buffer += chunk

    def account(self, text):
        match = TRACE.match(text)
        if not match:
            return
        body = match.group(2)
        if body.startswith("ads: "):
            second = int(float(match.group(1)))
            self.ad_lines[second] = self.ad_lines.get(second, 0) + 1
        elif body.startswith("scene: "):
            self.scene_loads += 1

    def finish(self):
        try:
            self.proc.stdin.write(b"stats\nquit\n")
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        out = b""
        deadline = time.monotonic() + self.timeout
        streams = [self.proc.stdout, self.proc.stderr]
        while streams:
            left = deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                raise Failure("did not end within %d s after quit" % self.timeout)
            ready, _, _ = select.select(streams, [], [], left)
            for stream in ready:
                chunk = os.read(stream.fileno(), 1 << 16)
                if not chunk:
                    streams.remove(stream)
                elif stream is self.proc.stderr:
                    self.err += chunk
                else:
                    out += chunk
        self.proc.wait()
        text = (self.buffer + out).decode("utf-8", "replace")
        most_timers = 0
        for line in text.split("\n"):
            self.account(line)
            match = re.match(r"stats: .*most timers queued (\d+)", line)
            if match:
                most_timers = int(match.group(1))
        return self.proc.returncode, most_timers


def step(session, rng):
    """Reads the state and does one random thing a player (or a careless script) could do."""
    state = session.send("state")
    if state is None:
        return False
    buttons, fields, ad_on_screen = parse_state(state)
    roll = rng.random()
    if ad_on_screen and roll < 0.3:
        command = "close-ad"
    elif buttons and roll < 0.55:
        command = "click " + rng.choice(buttons)[0]
    elif fields and roll < 0.7:
        text = random_text(rng)
        command = b"type " + rng.choice(fields).encode() + b" " + (text if isinstance(text, bytes) else text.encode())
    elif roll < 0.85:
        command = "wait %g" % rng.choice([0, 0.01, 0.2, 1, 2.5, 4, 6, 12, 30])
    elif roll < 0.92:
        command = "network " + rng.choice(["on", "off"])
    else:
        command = "ads " + rng.choice(PROFILES).format(seed=rng.randint(0, 2**64 - 1), pct=rng.randint(0, 100))
    return session.send(command) is not None


def parse_state(state):
    """The shown buttons (path, bound operations), the shown text fields, and whether an ad is on screen."""
    buttons, fields, ad_on_screen = [], [], False
    for line in state:
        match = SHOWN.match(line)
        if match and match.group(2) == "button":
            buttons.append((match.group(1), match.group(3).split()))
        elif match and match.group(2) == "text field":
            fields.append(match.group(1))
        elif line.startswith("  ad on screen:"):
            ad_on_screen = True
    return buttons, fields, ad_on_screen


def end_session(session, totals, what):
    """Ends a session and adds it to the totals; a sanitizer report, a crash or a storm fails the soak."""
    code, most_timers = session.finish()
    err = session.err.decode("utf-8", "replace")
    if SANITIZER.search(err) or code not in (0, 1):
        sys.stderr.write(err[-6000:])
        raise Failure("%s ended with exit code %d%s" % (what, code, " and a sanitizer report" if SANITIZER.search(err)
                                                           else ""))
    most_lines = max(session.ad_lines.values() or [0])
    totals["runs"] += 1
    totals["commands"] += session.commands
    totals["scene_loads"] += session.scene_loads
    totals["ad_lines_per_second"] = max(totals["ad_lines_per_second"], most_lines)
    totals["most_timers"] = max(totals["most_timers"], most_timers)
    if most_lines > MOST_AD_LINES_PER_SECOND:
        busiest = max(session.ad_lines, key=session.ad_lines.get)
        raise Failure("%s: %d ad trace lines in game second %d (a storm; at most %d expected)" %
                      (what, most_lines, busiest, MOST_AD_LINES_PER_SECOND))
    if most_timers > MOST_TIMERS:
        raise Failure("%s: %d timers queued at once (at most %d expected)" % (what, most_timers, MOST_TIMERS))
    return most_lines, most_timers


def run_one(args, rng, index, steps, env, totals):
    """One short session of random play at a random scene."""
    seed = rng.randint(0, 2**32 - 1)
    scene, name = rng.choice(args.scenes)
    offline = rng.random() < 0.1
    what = "run %d (seed %d, scene %s %s%s)" % (index, seed, scene, name, ", offline" if offline else "")
    session = Session(args.tapes, seed, scene, offline, env, args.timeout)
    try:
        for _ in range(steps):
            if not step(session, rng):
                break
        end_session(session, totals, what)
    except Failure as failure:
        raise Failure("%s: %s" % (what, failure) if not str(failure).startswith(what) else str(failure))


def long_run(args, rng, env, totals):
    """The long single run: random play for --long-minutes, resident memory sampled about once a second."""
    seed = rng.randint(0, 2**32 - 1)
    what = "the long run (seed %d, scene 0)" % seed
    session = Session(args.tapes, seed, "0", False, env, args.timeout)
    samples = []  # (seconds since start, commands sent, resident kB)
    started = time.monotonic()
    next_sample = started
    steps = 0
    try:
        while time.monotonic() - started < args.long_minutes * 60 and (not args.long_steps or steps < args.long_steps):
            if not step(session, rng):
                break  # a generated command was refused: the session ended (exit code 1)
            steps += 1
            now = time.monotonic()
            if now >= next_sample:
                samples.append((now - started, session.commands, session.rss_kb()))
                next_sample = now + 1.0
        samples.append((time.monotonic() - started, session.commands, session.rss_kb()))
        # The kernel brings its high-water mark up to date only now and then: never report less than a sample.
        peak = max([session.status_kb("VmHWM")] + [rss for _, _, rss in samples])
        commands, loads = session.commands, session.scene_loads
        end_session(session, totals, what)
    except Failure as failure:
        raise Failure("%s: %s" % (what, failure) if not str(failure).startswith(what) else str(failure))
    return {"samples": samples, "peak": peak, "commands": commands, "scene_loads": loads,
            "seconds": samples[-1][0]}


def storm(args, rng, env, totals):
    """The storm scene entered again and again: every entry makes one more ad manager on the same services."""
    seed = rng.randint(0, 2**32 - 1)
    what = "the storm (seed %d)" % seed
    session = Session(args.tapes, seed, "0", False, env, args.timeout, data=STORM_DATA)
    entries = 0
    try:
        def do(command):
            if session.send(command) is None:
                raise Failure("the session ended at: %s" % command)

        def click(operation):
            state = session.send("state")
            if state is None:
                raise Failure("the session ended")
            buttons, _, ad_on_screen = parse_state(state)
            if ad_on_screen and rng.random() < 0.7:
                do("close-ad")
            for path, operations in buttons:
                if "@" + operation in operations:
                    do("click " + path)
                    return True
            return False

        do("wait 1")
        click("openMenu")
        while entries < args.storm_entries:
            if rng.random() < 0.1:
                do("ads " + rng.choice(STORM_PROFILES).format(seed=rng.randint(0, 2**64 - 1),
                                                              pct=rng.randint(0, 100)))
            if rng.random() < 0.05:
                do("network " + rng.choice(["on", "off"]))
            if not click("LoadEpisode1"):
                raise Failure("no button to enter the scene at entry %d" % entries)
            entries += 1
            do("wait %g" % rng.choice([0, 0.01, 0.5, 1, 2, 4, 8]))
            if not click("openMenu"):
                raise Failure("no button to leave the scene at entry %d" % entries)
            do("wait %g" % rng.choice([0, 0.01, 0.5, 1, 2, 4, 8]))
        do("wait 200")  # the reloads the entries left behind run out
        most_lines, most_timers = end_session(session, totals, what)
    except Failure as failure:
        raise Failure("%s: %s" % (what, failure) if not str(failure).startswith(what) else str(failure))
    return {"entries": entries, "most_lines": most_lines, "most_timers": most_timers}


def sanitizer_settings(tapes, env):
    """What the soak runs under, as it will print it."""
    try:
        with open(tapes, "rb") as f:
            binary = f.read()
    except OSError:
        binary = b""
    names = [name for name, mark in (("address", b"AddressSanitizer"), ("undefined-behaviour", b"UndefinedBehaviorSanitizer"))
             if mark in binary]
    if not names:
        return "no sanitizer in %s" % os.path.relpath(tapes, ROOT)
    return "%s sanitizers; ASAN_OPTIONS=%s UBSAN_OPTIONS=%s" % (" and ".join(names), env["ASAN_OPTIONS"],
                                                               env["UBSAN_OPTIONS"])


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else 0


def memory_verdict(long):
    """The long run's memory over time: medians of its quarters, the slope over its second half, the peak."""
    samples = long["samples"]
    n = len(samples)
    quarters = [[rss for _, _, rss in samples[i * n // 4:(i + 1) * n // 4]] or [samples[-1][2]] for i in range(4)]
    q = [median(part) for part in quarters]
    half = samples[n // 2:]
    slope = 0.0  # kB per minute, least squares over the second half
    if len(half) >= 2:
        mean_t = sum(t for t, _, _ in half) / len(half)
        mean_r = sum(r for _, _, r in half) / len(half)
        var = sum((t - mean_t) ** 2 for t, _, _ in half)
        if var > 0:
            slope = 60 * sum((t - mean_t) * (r - mean_r) for t, _, r in half) / var
    # The first quarter holds the start-up and the filling of the allocator's caches and quarantine; a program
    # whose memory is flat keeps the second quarter's level to the end.
    growth = q[3] - q[1]
    allowed = max(4096, q[1] // 20)
    return q, slope, growth, allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build/fuzz/src/app/tapes"))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--minutes", type=float, default=1.0, help="stop starting runs after this long")
    parser.add_argument("--runs", type=int, default=0, help="stop after this many short runs (0: by time only)")
    parser.add_argument("--steps", type=int, default=60, help="random steps of one short run")
    parser.add_argument("--long-minutes", type=float, default=None,
                        help="length of the long single run (default: half of --minutes)")
    parser.add_argument("--long-steps", type=int, default=0, help="at most this many steps of the long run (0: no cap)")
    parser.add_argument("--storm-entries", type=int, default=200, help="entries of the storm scene")
    parser.add_argument("--quarantine-mb", type=int, default=16,
                        help="AddressSanitizer's quarantine for freed memory (0: ASan's own default, 256)")
    parser.add_argument("--memory-log", default=None,
                        help="write the long run's samples here (CSV: seconds, commands, resident kB)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds one command may take")
    args = parser.parse_args()
    if args.long_minutes is None:
        args.long_minutes = args.minutes / 2
    if not os.access(args.tapes, os.X_OK):
        sys.exit("soak: %s is missing; build it with cmake --preset fuzz && cmake --build --preset fuzz" % args.tapes)
    seed = args.seed if args.seed is not None else random.SystemRandom().randint(0, 2**31)
    print("soak: seed %d (replay with --seed %d)" % (seed, seed), flush=True)
    # One generator per part, so that each replays the same whatever the others did (the long run ends by time).
    long_rng, storm_rng, runs_rng = (random.Random("%d/%s" % (seed, part)) for part in ("long", "storm", "runs"))
    env = dict(os.environ)
    asan = "detect_leaks=1:abort_on_error=0:exitcode=86"
    if args.quarantine_mb:
        asan += ":quarantine_size_mb=%d" % args.quarantine_mb
    env["ASAN_OPTIONS"] = asan + (":" + env["ASAN_OPTIONS"] if env.get("ASAN_OPTIONS") else "")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=87" + (
        ":" + env["UBSAN_OPTIONS"] if env.get("UBSAN_OPTIONS") else "")
    print("soak: %s" % sanitizer_settings(args.tapes, env), flush=True)
    totals = {"runs": 0, "commands": 0, "scene_loads": 0, "ad_lines_per_second": 0, "most_timers": 0}
    started = time.monotonic()
    try:
        args.scenes = shipped_scenes(args.tapes, env)
        print("soak: short runs start at the scenes %s; typed answers: %d texts, the shipped scripts' among them" %
              (", ".join("%s %s" % scene for scene in args.scenes), len(TYPED)), flush=True)
        long = long_run(args, long_rng, env, totals)
        q, slope, growth, allowed = memory_verdict(long)
        if args.memory_log:
            with open(args.memory_log, "w") as f:
                f.write("seconds,commands,resident_kb\n")
                f.writelines("%.1f,%d,%d\n" % sample for sample in long["samples"])
        print("soak: long run: %.0f s, %d commands, %d scene loads; resident memory by quarter (median) %s MB, "
              "slope over its second half %+.0f kB/min, peak %.1f MB (%d samples)" %
              (long["seconds"], long["commands"], long["scene_loads"], " / ".join("%.1f" % (k / 1024) for k in q),
               slope, long["peak"] / 1024, len(long["samples"])), flush=True)
        stormed = storm(args, storm_rng, env, totals)
        print("soak: storm: %d entries of a scene holding an ad manager, with units that never work: at most %d ad "
              "trace lines in one game second, %d timers queued at once" %
              (stormed["entries"], stormed["most_lines"], stormed["most_timers"]), flush=True)
        index = 1
        while time.monotonic() - started < args.minutes * 60 and (args.runs == 0 or index <= args.runs):
            run_one(args, runs_rng, index, args.steps, env, totals)
            index += 1
    except Failure as failure:
        print("soak: FAILED after %d runs: %s (seed %d)" % (totals["runs"], failure, seed), flush=True)
        return 1
    elapsed = time.monotonic() - started
    print("soak: %d runs, %d commands, %d scene loads in %.0f s" %
          (totals["runs"], totals["commands"], totals["scene_loads"], elapsed))
    print("soak: most ad trace lines in one game second: %d; most timers queued at once: %d" %
          (totals["ad_lines_per_second"], totals["most_timers"]))
    if growth > allowed:
        print("soak: FAILED: memory grew over the long run: %.1f MB from its second quarter to its last (seed %d)" %
              (growth / 1024, seed))
        return 1
    print("soak: memory flat over the long run (%+.1f MB from its second quarter to its last, within %.1f MB)" %
          (growth / 1024, allowed / 1024))
    print("soak: passed (seed %d)" % seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
