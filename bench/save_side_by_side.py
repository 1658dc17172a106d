#!/usr/bin/env python3
"""Saves the same 3840 x 2160 picture with mtPaint and with Vorlapad, side by
side in one Xvfb, and prints how long each took: from the key that saves
(Ctrl+S in both) to the file written, as each program shows it (mtPaint: the
file closed after writing, seen by inotifywait; Vorlapad: its "File exported
as:" line, printed once the file is whole and in place). A measuring script,
not a test.

Usage: VORLAPAD_EXE=build/vorlapad python3 bench/save_side_by_side.py [ROUNDS] [drawing|noise]
Needs Xvfb, openbox, xdotool, inotifywait (inotify-tools) and mtpaint.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import App, UiFile, XServer, encode_png, wait_until  # noqa: E402

WIDTH, HEIGHT = 3840, 2160


def drawing(seed=1):
    """RGBA: white with a few hundred rectangles of flat colour, as a drawing is mostly flat."""
    rng = random.Random(seed)
    pixels = bytearray(b"\xff" * (WIDTH * HEIGHT * 4))
    for _ in range(300):
        w, h = rng.randint(4, 400), rng.randint(4, 60)
        x, y = rng.randrange(WIDTH - w), rng.randrange(HEIGHT - h)
        colour = bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256), 255))
        for row in range(y, y + h):
            start = (row * WIDTH + x) * 4
            pixels[start:start + w * 4] = colour * w
    return bytes(pixels)


def noise(seed=1):
    pixels = bytearray(random.Random(seed).randbytes(WIDTH * HEIGHT * 4))
    pixels[3::4] = b"\xff" * (WIDTH * HEIGHT)
    return bytes(pixels)


def window_of(display, name, timeout=60):
    found = []

    def look():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, text=True)
        found[:] = result.stdout.split()
        return bool(found)
    wait_until(look, timeout, 0.1, "a window named %r" % name)
    return found[0]


def key(display, window, keys):
    subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", keys],
                   env=dict(os.environ, DISPLAY=display), check=True)


def mtpaint_saves(xserver, picture, rounds):
    env = dict(os.environ, DISPLAY=xserver.display, HOME=tempfile.mkdtemp(prefix="mtpaint-home-"))
    proc = subprocess.Popen(["mtpaint", picture], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times = []
    try:
        window = window_of(xserver.display, os.path.basename(picture))
        time.sleep(1)  # the picture is drawn on screen after the window maps
        for _ in range(rounds):
            watch = subprocess.Popen(["inotifywait", "-e", "close_write", os.path.dirname(picture)],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            while "Watches established" not in watch.stderr.readline():
                pass
            start = time.monotonic()
            key(xserver.display, window, "ctrl+s")
            watch.wait(60)
            times.append(time.monotonic() - start)
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(env["HOME"], True)
    return times


def vorlapad_saves(xserver, picture, rounds):
    options_title = UiFile("gtk/options.xml").title("optionsWindow")
    app = App(xserver, args=[picture], cwd=os.path.dirname(picture))
    times = []
    try:
        app.wait_window("Vorlapad - " + os.path.basename(picture), timeout=60)
        options = app.wait_window(options_title)
        target = os.path.join(os.path.dirname(picture), "vorlapad.png")
        # The first export asks where; the timed ones write there again, as Ctrl+S does.
        app.key(options, "ctrl+s")
        dialog = app.wait_window("Save File")
        app.key(dialog, "ctrl+a")
        app.type_text(dialog, target)
        start = app.mark()
        app.key(dialog, "Return")
        app.expect_line("File exported as: " + target, timeout=60, start=start)
        app.wait_window_gone(dialog)
        for _ in range(rounds):
            app.focus(options)  # may wait for a focus the toolkit gives a child window
            start = app.mark()
            began = time.monotonic()
            app.press("ctrl+s")
            app.expect_line("File exported as: " + target, timeout=60, start=start)
            times.append(time.monotonic() - began)
    finally:
        app.stop()
    return times


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    kind = sys.argv[2] if len(sys.argv) > 2 else "drawing"
    folder = tempfile.mkdtemp(prefix="save-side-by-side-")
    xserver = XServer(1920, 1080)
    try:
        picture = os.path.join(folder, "picture.png")
        with open(picture, "wb") as f:
            f.write(encode_png(WIDTH, HEIGHT, noise() if kind == "noise" else drawing()))
        mtpaint = mtpaint_saves(xserver, picture, rounds)
        vorlapad = vorlapad_saves(xserver, picture, rounds)
    finally:
        xserver.stop()
        shutil.rmtree(folder, True)
    for name, times in (("mtPaint", mtpaint), ("Vorlapad", vorlapad)):
        print("%-9s %s %dx%d: median %.2f s, min %.2f s, max %.2f s (%s)" % (
            name, kind, WIDTH, HEIGHT, statistics.median(times), min(times), max(times),
            ", ".join("%.2f" % t for t in times)))


if __name__ == "__main__":
    main()
