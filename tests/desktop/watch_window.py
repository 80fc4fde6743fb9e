"""What the checks and the benchmark of a watched window (tapes play --watch) share: a virtual display of their own,
the data folder of a writer who adds a tape (the shipped media linked, the tape's clips made by the media
generator), and the window's pixels, grabbed from the display by FFmpeg (x11grab) as the player sees them.
"""
import json
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from work_folder import link_or_copy  # noqa: E402

WIDTH, HEIGHT = 1280, 720


class Skip(Exception):
    """What the check needs is not on this machine."""


class VirtualDisplay:
    """An Xvfb display of WIDTH x HEIGHT; the window, which no window manager moves, fills it."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise Skip("no Xvfb")
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise Skip("Xvfb did not start")
        self.name = f":{number}"

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def grab(display):
    """The display's picture now: WIDTH x HEIGHT pixels, 3 bytes each (RGB), row by row."""
    run = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-video_size",
                          f"{WIDTH}x{HEIGHT}", "-i", display, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-"], capture_output=True, check=True)
    return run.stdout


class FrameStream:
    """The display grabbed continuously (`rate` pictures a second), each picture with the moment it came in."""

    def __init__(self, display, rate=25):
        self.process = subprocess.Popen(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate",
                                         str(rate), "-video_size", f"{WIDTH}x{HEIGHT}", "-i", display, "-f",
                                         "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
        self.latest = None  # (time.monotonic(), frame)
        self.condition = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        size = WIDTH * HEIGHT * 3
        while True:
            frame = self.process.stdout.read(size)
            if len(frame) < size:
                return
            with self.condition:
                self.latest = (time.monotonic(), frame)
                self.condition.notify_all()

    def wait_for(self, test, after, timeout):
        """The first picture that came in after `after` (time.monotonic()) for which `test(frame)` holds, as
        (time, frame); None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self.condition:
            while True:
                if self.latest and self.latest[0] > after and test(self.latest[1]):
                    return self.latest
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.condition.wait(left)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def region(frame, box):
    """The bytes of `box` (x, y, w, h) of a frame."""
    x, y, w, h = box
    return b"".join(frame[((y + row) * WIDTH + x) * 3:((y + row) * WIDTH + x + w) * 3] for row in range(h))


def pixel(frame, x, y):
    i = (y * WIDTH + x) * 3
    return tuple(frame[i:i + 3])


def notice_is_fault(frame):
    """The window's notice is up, drawn as an error (a dark red band at the top)."""
    r, g, b = pixel(frame, 4, 4)
    return r > 80 and g < 40 and b < 40


def writers_folder(source, work, tape, tapes):
    """The shipped data and media in `work` (the media linked) with the story file `tape` added as a writer adds
    one (the file and a build-list line), its clips made by the media generator. Returns (data, media)."""
    shutil.rmtree(work, ignore_errors=True)
    data, media = work / "data", work / "media"
    shutil.copytree(source / "data", data)
    shutil.copy(tape, data / "scenes" / tape.name)
    build = json.loads((data / "build.json").read_text())
    build["scenes"].append(f"scenes/{tape.name}")
    (data / "build.json").write_text(json.dumps(build, indent=2) + "\n")
    for clip in (source / "media").rglob("*"):
        if clip.is_file():
            link_or_copy(clip, media / clip.relative_to(source / "media"))
    made = subprocess.run(["sh", str(source / "tools" / "make_media.sh"), "--data", str(data), "--tapes", tapes,
                           str(media)], capture_output=True, text=True)
    if made.returncode != 0:
        raise RuntimeError(f"make_media failed:\n{made.stdout}{made.stderr}")
    return data, media


class WatchedWindow:
    """`tapes play --watch` on a display, its output followed line by line."""

    def __init__(self, tapes, display, data, media, *arguments):
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen([tapes, "play", "--watch", "--data", str(data), "--media", str(media),
                                         *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        env=env)
        self.lines = []
        self.condition = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.condition:
                self.lines.append(line.rstrip("\n"))
                self.condition.notify_all()

    def wait_for_line(self, text, after=0, timeout=30):
        """The index of the first line from `after` on that holds `text`; raises after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self.condition:
            while True:
                for i in range(after, len(self.lines)):
                    if text in self.lines[i]:
                        return i
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise RuntimeError(f"no line with {text!r}; the window printed:\n" + "\n".join(self.lines))
                self.condition.wait(min(left, 0.5))

    def stop(self):
        self.process.terminate()
        try:
            return self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()
