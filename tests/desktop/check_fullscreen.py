#!/usr/bin/env python3
"""Checks the screenshots and window places of tests/desktop/fullscreen.tapes: at full screen the window covers
the 1600x900 display from its corner and its picture is the canvas scaled to it, not shifted; back in a window
it is 1280x720 in the display's middle again; the dialogs' rows of one and of two buttons are centred.
Usage: check_fullscreen.py SHOTS_DIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_screens import Shot  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks  # noqa: E402

checks = Checks("check_fullscreen")
check = checks.check


def geometry(shots, name):
    values = {}
    with open(os.path.join(shots, name + ".geometry"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().rpartition(" ")
            values[key] = int(value)
    return (values.get("Absolute upper-left X"), values.get("Absolute upper-left Y"), values.get("Width"),
            values.get("Height"))


def centre_of_text(shot, rect):
    """Mean x (canvas pixels) of the bright pixels of `rect`, and how many there are."""
    x, y, w, h = rect
    s = shot.scale
    total, count = 0, 0
    for py in range(int(y * s), int((y + h) * s)):
        for px in range(int(x * s), int((x + w) * s)):
            i = (py * shot.width + px) * 3
            if min(shot.raw[i:i + 3]) >= 200:
                total += px
                count += 1
    return (total / count / s if count else None), count


def main():
    shots = sys.argv[1]
    places = {
        "fullscreen": (0, 0, 1600, 900),  # over the whole display
        "back": (160, 90, 1280, 720),     # where it was, in the display's middle
    }
    for name, expected in places.items():
        found = geometry(shots, name)
        check(found == expected, f"{name}: the window lies at {found} on the display, not at {expected}")

    windowed = Shot(os.path.join(shots, "windowed.png"))
    full = Shot(os.path.join(shots, "fullscreen.png"))
    back = Shot(os.path.join(shots, "back.png"))
    check((full.width, full.height) == (1600, 900), f"fullscreen.png is {full.width}x{full.height}, not 1600x900")
    check((back.width, back.height) == (1280, 720), f"back.png is {back.width}x{back.height}, not 1280x720")
    # The same picture at every size: the two buttons' labels where the canvas puts them, nothing shifted.
    for shot in (windowed, full, back):
        for rect in ([440, 260, 400, 80], [440, 380, 400, 80]):
            centre, count = centre_of_text(shot, rect)
            check(count > 200 and abs(centre - 640) < 12,
                  f"{shot.name}: the label of the button at {rect} is not centred on it ({centre}, {count} px)")
        check(shot.bright([0, 0, 1280, 240]) == 0, f"{shot.name}: text above the buttons (the picture shifted?)")

    # The dialogs: their rows of buttons centred on the panel (x 340 to 940) whatever their number.
    for name, buttons in (("dialog_one.png", 1), ("dialog_two.png", 2)):
        shot = Shot(os.path.join(shots, name))
        row = [340, 470, 600, 60]
        centre, count = centre_of_text(shot, row)
        check(count > 100 * buttons and abs(centre - 640) < 12,
              f"{name}: the row of {buttons} button(s) is not centred on the dialog ({centre}, {count} px)")
        if buttons == 2:
            left, _ = centre_of_text(shot, [340, 470, 300, 60])
            right, _ = centre_of_text(shot, [640, 470, 300, 60])
            check(left is not None and right is not None and abs((640 - left) - (right - 640)) < 20,
                  f"{name}: the two buttons are not placed alike about the middle ({left}, {right})")

    return checks.report(f"the screens of {shots} look right")


if __name__ == "__main__":
    sys.exit(main())
