#!/usr/bin/env python3
"""Soak: random playthroughs of the headless runner under the address and undefined-behaviour sanitizers.

Each run starts `tapes run --headless` at a random scene with a random seed, then drives it over a pipe: it reads
`state`, and picks among clicks on the shown buttons, typed text (right answers, invalid UTF-8, control bytes,
very long), random waits, network flaps, ad profiles (seeds, fill rates, scripted broken units), closing an ad.
One long single run watches memory. Everything follows from the seed printed first, so a failure replays:

    tools/soak.py --minutes 30                    # build/fuzz/src/app/tapes (cmake --preset fuzz)
    tools/soak.py --seed 1234 --minutes 1         # replay
    tools/soak.py --tapes build/asan/src/app/tapes --runs 20

It fails (exit 1) on a sanitizer report, a crash, a hang, an exit code other than 0 (script passed) or 1 (a
generated command refused), or memory that keeps growing over the long run. It reports runs, commands, scene
loads, peak RSS of the long run (early and late), the most ad trace lines in one game second and the most timers
queued at once.
"""
import argparse
import os
import random
import re
import select
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = ["0", "1", "2", "3", "4", "demo"]
ANSWERS = ["yes", "no", "YES", "apple", "Apple", "   apple  ", "door", "left", "seven", "7", "", "a"]
PROFILES = ["fill", "nofill", "flaky:{seed}:{pct}", "flaky:{seed}", "fill;maxInter3=broken,fail",
            "flaky:{seed}:{pct};@secondary=broken;5e1f0c9a7b3d2e42=broken,broken,fail"]
MARK = "@@soak-mark@@"
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")
TRACE = re.compile(r"^\[\s*(-?[0-9.]+)\] (.*)$")
SHOWN = re.compile(r'^  shown (.+?)(?: "(?:[^"\\]|\\.)*")?(?: \[(button|text field)([^\]]*)\])?$')


class Failure(Exception):
    pass


def random_text(rng):
    kind = rng.random()
    if kind < 0.4:
        return rng.choice(ANSWERS)
    if kind < 0.55:
        return bytes(rng.choice([0xff, 0xfe, 0xc3, 0x28, 0xed, 0xa0, 0x80, 0xe2, 0x82]) for _ in range(rng.randint(1, 12)))
    if kind < 0.7:  # control bytes (not the line end: one command is one line)
        return bytes(rng.choice([0, 1, 7, 8, 9, 11, 12, 27, 127]) for _ in range(rng.randint(1, 8)))
    if kind < 0.8:
        return "x" * rng.choice([1000, 10000, 100000])
    return "".join(rng.choice("aéß漢字🙂 \t\"\\") for _ in range(rng.randint(1, 30)))


class Session:
    """One `tapes run --headless` process driven line by line."""

    def __init__(self, tapes, seed, scene, offline, env, timeout):
        args = [tapes, "run", "--headless", "--seed", str(seed), "--scene", scene]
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

    def rss_kb(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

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
    buttons, fields, ad_on_screen = [], [], False
    for line in state:
        match = SHOWN.match(line)
        if match and match.group(2) == "button":
            buttons.append(match.group(1))
        elif match and match.group(2) == "text field":
            fields.append(match.group(1))
        elif line.startswith("  ad on screen:"):
            ad_on_screen = True
    roll = rng.random()
    if ad_on_screen and roll < 0.3:
        command = "close-ad"
    elif buttons and roll < 0.55:
        command = "click " + rng.choice(buttons)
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


def run_one(args, rng, index, steps, env, totals, watch_memory=False):
    seed = rng.randint(0, 2**32 - 1)
    scene = rng.choice(SCENES)
    offline = rng.random() < 0.1
    session = Session(args.tapes, seed, scene, offline, env, args.timeout)
    samples = []
    try:
        for n in range(steps):
            if not step(session, rng):
                break
            if watch_memory and n % 50 == 0:
                samples.append(session.rss_kb())
        code, most_timers = session.finish()
    except Failure as failure:
        raise Failure("run %d (seed %d, scene %s%s): %s" % (index, seed, scene, ", offline" if offline else "",
                                                             failure))
    err = session.err.decode("utf-8", "replace")
    if SANITIZER.search(err) or code not in (0, 1):
        sys.stderr.write(err[-6000:])
        raise Failure("run %d (seed %d, scene %s%s) ended with exit code %d" %
                      (index, seed, scene, ", offline" if offline else "", code))
    totals["runs"] += 1
    totals["commands"] += session.commands
    totals["scene_loads"] += session.scene_loads
    totals["ad_lines_per_second"] = max([totals["ad_lines_per_second"]] + list(session.ad_lines.values()))
    totals["most_timers"] = max(totals["most_timers"], most_timers)
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tapes", default=os.path.join(ROOT, "build/fuzz/src/app/tapes"))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--minutes", type=float, default=1.0, help="stop starting runs after this long")
    parser.add_argument("--runs", type=int, default=0, help="stop after this many runs (0: by time only)")
    parser.add_argument("--steps", type=int, default=60, help="random steps of one run")
    parser.add_argument("--long-steps", type=int, default=2000, help="steps of the one long run (memory)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds one command may take")
    args = parser.parse_args()
    if not os.access(args.tapes, os.X_OK):
        sys.exit("soak: %s is missing; build it with cmake --preset fuzz && cmake --build --preset fuzz" % args.tapes)
    seed = args.seed if args.seed is not None else random.SystemRandom().randint(0, 2**31)
    print("soak: seed %d (replay with --seed %d)" % (seed, seed), flush=True)
    rng = random.Random(seed)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=86:" + env.get("ASAN_OPTIONS", "")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=87:" + env.get("UBSAN_OPTIONS", "")
    totals = {"runs": 0, "commands": 0, "scene_loads": 0, "ad_lines_per_second": 0, "most_timers": 0}
    started = time.monotonic()
    try:
        # The long single run first: memory early and late in it.
        samples = run_one(args, rng, 0, args.long_steps, env, totals, watch_memory=True)
        quarter = max(1, len(samples) // 4)
        early, late = max(samples[:quarter] or [0]), max(samples[-quarter:] or [0])
        index = 1
        while time.monotonic() - started < args.minutes * 60 and (args.runs == 0 or index < args.runs):
            run_one(args, rng, index, args.steps, env, totals)
            index += 1
    except Failure as failure:
        print("soak: FAILED after %d runs: %s (seed %d)" % (totals["runs"], failure, seed), flush=True)
        return 1
    elapsed = time.monotonic() - started
    print("soak: %d runs, %d commands, %d scene loads in %.0f s" %
          (totals["runs"], totals["commands"], totals["scene_loads"], elapsed))
    print("soak: long run peak RSS %d kB in its first quarter, %d kB in its last (%d samples)" %
          (early, late, len(samples)))
    print("soak: most ad trace lines in one game second: %d; most timers queued at once: %d" %
          (totals["ad_lines_per_second"], totals["most_timers"]))
    # Memory that keeps growing: the last quarter of the long run well above the first.
    if early and late > early * 1.5 + 20000:
        print("soak: FAILED: memory grew over the long run (seed %d)" % seed)
        return 1
    print("soak: passed (seed %d)" % seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
