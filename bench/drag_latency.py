#!/usr/bin/env python3
"""How long after a fast drag its last segment shows on screen, for Vorlapad and
mtPaint side by side in one Xvfb under openbox. A measuring script, not a test.

Each run presses the left button on a 640 x 480 picture, sends 2000 pointer
motions through XTEST (four rows of one-pixel steps, then one jump of 60 pixels
to fresh ground), waits with XSync until the server has taken them all and
starts the clock there. It then reads back the 3 x 3 screen pixels around the
jump's end (XGetImage on the root window, every half millisecond) until they
change: only the last segment paints there; and the whole band of the stroke
every 5 ms until it has not changed for a second ("settled": the time of the
read that last saw a change, so 5 ms at the least). Each run draws in a band of its own; the first run of every
case warms up and is not counted.

"burst" sends the motions as fast as the X server takes them; "paced" sends
each alone and sleeps a millisecond after it, about a mouse that reports 1000
times a second (after a burst mtPaint never draws the tail of the drag, paced
it does).

Usage: VORLAPAD_EXE=build/vorlapad python3 bench/drag_latency.py [RUNS] [burst|paced]
Needs Xvfb, openbox, xdotool, libXtst and mtpaint.
"""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import E2ETestCase, XConnection, wait_until  # noqa: E402

WIDTH, HEIGHT = 640, 480
EVENTS = 2000
ROWS = 4  # rows of one-pixel steps, ROW_GAP apart
ROW_GAP = 8
JUMP = 60  # the last segment: from the last row's end to fresh ground
BAND = 60  # each run draws ROW_GAP * (ROWS - 1) tall, plus the pen, this far below the last
PACE = 0.0  # seconds between motions: none for a burst, else each sent and taken alone
POLL = 0.0005  # between two reads of the end point: the reader shares two cores with the rest
BAND_POLL = 0.005  # between two reads of the whole band, to see it settle
QUIET = 1.0  # the band unchanged this long: the stroke is done
TIMEOUT = 10.0  # a program that never shows the last segment is given up on after this


class Input:
    """Pointer and screen of the X server through a connection of our own: XTEST
    for the pointer, XGetImage for the few pixels watched."""

    def __init__(self, display):
        self.conn = XConnection(display)
        self.x, self.dpy = self.conn.x, self.conn.dpy
        self.root = self.x.XDefaultRootWindow(self.dpy)
        tst = self.tst = ctypes.CDLL("libXtst.so.6")
        tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                             ctypes.c_ulong]
        tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    def close(self):
        self.conn.close()

    def move(self, x, y):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)

    def button(self, down):
        self.tst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)

    def sync(self):
        self.x.XSync(self.dpy, 0)

    def pixels(self, x, y, width=3, height=3):
        """Raw bytes of a rectangle of the screen, compared as they are."""
        img = self.x.XGetImage(self.dpy, self.root, x, y, width, height, 0xffffffff, 2)
        if not img:
            raise AssertionError("XGetImage failed at (%d, %d)" % (x, y))
        try:
            return ctypes.string_at(img.contents.data, img.contents.bytes_per_line * height)
        finally:
            self.x.XDestroyImage(img)


def stroke(x0, y0):
    """The press point and EVENTS motions after it, in the picture's coordinates;
    the last motion jumps JUMP pixels right of the last row's end."""
    points = []
    for row in range(ROWS):
        points += [(x0 + 1 + i, y0 + row * ROW_GAP) for i in range(EVENTS // ROWS)]
    last_x, last_y = points[-2]
    points[-1] = (last_x + JUMP, last_y)
    return (x0, y0), points


def drag_latency(pointer, origin, band):
    """One fast drag in band `band` of a picture whose top-left is at `origin` on
    the screen. Returns, in seconds from the last motion taken: when the last
    segment showed (None if never), when the band last changed on screen; then
    the seconds the server took to take the motions and the last segment's
    thickness in pixels."""
    ox, oy = origin
    (px, py), points = stroke(20, 20 + band * BAND)
    ex, ey = ox + points[-1][0], oy + points[-1][1]
    # the whole band, with room for a pen zoomed in
    bx, by = ox + px - 12, oy + py - 12
    bw, bh = ex + 12 - bx, ey + 12 - by
    pointer.move(ox + px, oy + py)
    pointer.sync()
    time.sleep(0.2)
    before = pointer.pixels(ex - 1, ey - 1)
    # thickness of the jump across the column halfway along it, as a check of the zoom
    column_before = pointer.pixels(ex - JUMP // 2, ey - 40, 1, 80)
    pointer.button(True)
    pointer.sync()
    time.sleep(0.05)
    began = time.monotonic()
    for i, (x, y) in enumerate(points):
        if PACE and i:
            pointer.sync()
            time.sleep(PACE)
        pointer.move(ox + x, oy + y)
    pointer.sync()
    taken = time.monotonic()
    shown = None
    band_now = pointer.pixels(bx, by, bw, bh)
    changed = taken
    band_read = taken
    while True:
        now = time.monotonic()
        if shown is None and pointer.pixels(ex - 1, ey - 1) != before:
            shown = now
        if now - band_read >= BAND_POLL:
            band_read = now
            band_then, band_now = band_now, pointer.pixels(bx, by, bw, bh)
            if band_now != band_then:
                changed = now
            elif now - changed >= QUIET and (shown is not None or now - taken >= TIMEOUT):
                break
        time.sleep(POLL)
    pointer.button(False)
    pointer.sync()
    time.sleep(0.3)  # the release's own painting over before the next run
    column = pointer.pixels(ex - JUMP // 2, ey - 40, 1, 80)
    step = len(column) // 80
    thickness = sum(1 for i in range(0, len(column), step) if column[i:i + 3] != column_before[i:i + 3])
    return (None if shown is None else shown - taken), changed - taken, taken - began, thickness


def measure(pointer, origin, runs):
    results = [drag_latency(pointer, origin, band) for band in range(runs + 1)]
    return results[1:]  # the first warms up


class Vorlapad(E2ETestCase):
    screen = (1920, 1080)

    def case(self, pointer, runs, grid=False, zoom_keys=()):
        app = self.start()
        canvas, _ = self.start_project(app, "Latency", WIDTH, HEIGHT, grid=grid, cell="16" if grid else None)
        if zoom_keys:
            app.focus(canvas)
            app.press(*zoom_keys)
            time.sleep(0.5)  # the blank picture shows no zoom: the stroke's thickness will
        origin = self.xserver.x.root_position(canvas.id)
        try:
            return measure(pointer, origin, runs)
        finally:
            app.stop()


def window_named(display, prefix, timeout=30):
    found = []

    def look():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + prefix],
                           env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, text=True)
        found[:] = r.stdout.split()
        return bool(found)
    wait_until(look, timeout, 0.1, "a window named %r" % prefix)
    return int(found[0])


def mtpaint_case(xserver, pointer, runs):
    """mtPaint's new picture (black, colour A red, its paint tool with a brush of one
    pixel) shown at 100 %."""
    env = dict(os.environ, DISPLAY=xserver.display, HOME=tempfile.mkdtemp(prefix="mtpaint-home-"))
    proc = subprocess.Popen(["mtpaint"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main = window_named(xserver.display, "mtPaint")
        tools = window_named(xserver.display, "Settings Toolbar")
        xdo = dict(env, LC_ALL="C.UTF-8")
        subprocess.run(["xdotool", "windowmove", str(tools), "1400", "600"], env=xdo, check=True)
        subprocess.run(["xdotool", "windowsize", "--sync", str(main), "1000", "800",
                        "windowmove", "--sync", str(main), "0", "0"], env=xdo, check=True)
        wx, wy = [0], [0]

        def picture_found():
            # the picture: a black rectangle of its size in the grey around it (parts of
            # the window not yet repainted after the resize are black too)
            wx[0], wy[0] = xserver.x.root_position(main)
            shot = xserver.x.capture(main, 1000, 800)
            black = bytes(3 * WIDTH)
            for y in range(1, shot.height - HEIGHT):
                at = shot.rgb.find(black, y * shot.width * 3, (y + 1) * shot.width * 3)
                if at < 0 or at % 3:
                    continue
                x = at // 3 - y * shot.width
                if (x > 0 and x + WIDTH < shot.width and shot.pixel(x - 1, y) != (0, 0, 0)
                        and shot.pixel(x + WIDTH, y) != (0, 0, 0) and shot.pixel(x, y - 1) != (0, 0, 0)
                        and shot.pixel(x, y + HEIGHT - 1) == (0, 0, 0)
                        and shot.pixel(x, y + HEIGHT) != (0, 0, 0)):
                    return (x, y)
            return None
        left, top = wait_until(picture_found, 10, 0.2, "mtPaint's black picture")
        # the paint tool (mtPaint starts with the rectangle selection)
        subprocess.run(["xdotool", "windowactivate", "--sync", str(main), "key", "F4"], env=xdo, check=True)
        return measure(pointer, (wx[0] + left, wy[0] + top), runs)
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(env["HOME"], True)


def main():
    global PACE
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    if len(sys.argv) > 2 and sys.argv[2] == "paced":
        PACE = 0.001
    elif len(sys.argv) > 2 and sys.argv[2] != "burst":
        sys.exit(__doc__)
    room = (HEIGHT - 20 - (ROWS - 1) * ROW_GAP - 12) // BAND  # bands after the first
    if runs > room:
        sys.exit("at most %d runs fit on the picture" % room)
    Vorlapad.setUpClass()
    results = []
    try:
        pointer = Input(Vorlapad.xserver.display)
        try:
            bench = Vorlapad()
            try:
                results.append(("Vorlapad freehand, 100 %", bench.case(pointer, runs)))
                results.append(("Vorlapad freehand, 400 %",
                                bench.case(pointer, runs, zoom_keys=("ctrl+plus",) * 3)))
                results.append(("Vorlapad grid mode, cell 16", bench.case(pointer, runs, grid=True)))
            finally:
                bench.doCleanups()
            results.append(("mtPaint brush, 100 %", mtpaint_case(Vorlapad.xserver, pointer, runs)))
        finally:
            pointer.close()
    finally:
        Vorlapad.doClassCleanups()
    print("\n%d motions a drag (%s), %d runs a case after one to warm up; medians in ms from the last "
          "motion taken by the X server:" % (EVENTS, "a millisecond apart" if PACE else "in a burst", runs))
    print("%-28s %16s %18s %12s %10s" % ("", "last segment", "stroke settled", "sending", "thickness"))
    for name, found in results:
        shown = [1000 * r[0] for r in found if r[0] is not None]
        settled = [1000 * r[1] for r in found]
        shown_text = "%.1f" % statistics.median(shown) if len(shown) == len(found) else \
            "%d of %d never" % (len(found) - len(shown), len(found))
        print("%-28s %16s %18.1f %12.1f %8d px" % (
            name, shown_text, statistics.median(settled), statistics.median(1000 * r[2] for r in found),
            statistics.median(r[3] for r in found)))
        print("%-28s %s" % ("", "last segment, each run: " + ", ".join(
            "never" if r[0] is None else "%.1f" % (1000 * r[0]) for r in found)), flush=True)


if __name__ == "__main__":
    main()
