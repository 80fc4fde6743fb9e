#!/usr/bin/env python3
"""Checks the screenshots of tests/desktop/slow_clip.tapes: the clip of one picture a second shows its second
picture (green) at 1.5 s and its third (blue) at 2.5 s, and the long note over it is drawn (bright text in its
band, the picture below it). Usage: check_slow_clip.py SHOTS_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_screens import Shot  # noqa: E402
from checks import Checks  # noqa: E402


def mean(pixels):
    total, count = [0, 0, 0], 0
    for pixel in pixels:
        for i in range(3):
            total[i] += pixel[i]
        count += 1
    return [t / max(count, 1) for t in total]


def main():
    shots = sys.argv[1]
    checks = Checks("check_slow_clip")
    for name, channel in (("green.png", 1), ("blue.png", 2)):
        shot = Shot(os.path.join(shots, name))
        colour = mean(shot.pixels([400, 400, 480, 200]))
        checks.check(colour[channel] > 100 and all(colour[i] < 90 for i in range(3) if i != channel),
                      f"{name}: the clip's picture below the note is {name[:-4]} (mean {colour})")
        bright = sum(1 for p in shot.pixels([40, 40, 1200, 200]) if min(p) > 200)
        checks.check(bright > 2000, f"{name}: the note is drawn ({bright} bright pixels in its band)")
    return checks.report("the pictures come at their times; the note is drawn")


if __name__ == "__main__":
    sys.exit(main())
