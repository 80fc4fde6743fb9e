#!/usr/bin/env python3
"""Checks the screenshot of tests/desktop/at_prompt.tapes: taken over at a prompt, the window shows the last picture
of the clip that brought it up (its lines and cue, bright text in the clip's band), and the prompt's question.
Usage: check_at_prompt.py SHOTS_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from check_screens import Shot  # noqa: E402
from checks import Checks  # noqa: E402


def main():
    shot = Shot(os.path.join(sys.argv[1], "prompt.png"))
    checks = Checks("check_at_prompt")
    # The clip's lines and cue in the left half of its text band (y 144 to 492; the VCR overlay is at the right).
    lines = sum(1 for p in shot.pixels([64, 144, 640, 200]) if min(p) > 150)
    checks.check(lines > 1500, f"prompt.png: the clip's last picture, its lines, is under the prompt ({lines} bright "
                               "pixels in its text band)")
    question = sum(1 for p in shot.pixels([220, 504, 840, 46]) if min(p) > 150)
    checks.check(question > 500, f"prompt.png: the prompt's question is drawn ({question} bright pixels)")
    return checks.report("taken over at the prompt, the window shows it over the clip's last picture")


if __name__ == "__main__":
    sys.exit(main())
