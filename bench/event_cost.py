#!/usr/bin/env python3
"""CPU per pointer event of the program and of the X server for a paced drag on
a 3840 x 2160 picture: a measurement, printed, never part of the test command.

    VORLAPAD_EXE=build/vorlapad python3 bench/event_cost.py
    VORLAPAD_EXE=build/vorlapad python3 bench/event_cost.py shapes

The second drags the Rectangle and Ellipse tools from corner to corner of the
picture at 100 % (each drag given up by Escape, so nothing is drawn), beside a
freehand drag in the same program. It drives the real program through the end-to-end harness (Xvfb, xdotool)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import E2ETestCase, wait_until  # noqa: E402

PEN = (40, 40, 40)
WIDTH, HEIGHT = 3840, 2160
EVENTS = 400
PACE = "0.01"  # seconds between events: 100 events a second


def cpu_seconds(pid):
    """User plus system CPU time of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # after the command name: state is field 3, utime 14 and stime 15 (1-based)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class EventCost(E2ETestCase):

    # room for the window manager's frame and the panel beside the picture
    screen = (WIDTH + 320, HEIGHT + 120)

    def paced_drag(self, app, canvas, points, painted_at=None, release=True):
        """Drags through `points` at the pace above; returns CPU per event in ms of
        (program, X server), counted until the paint at `painted_at` (the last
        point's by default) is on screen."""
        wid = str(canvas.id)
        args = ["mousemove", "--window", wid, str(points[0][0]), str(points[0][1]),
                "mousedown", "1"]
        for x, y in points[1:]:
            args += ["sleep", PACE, "mousemove", "--window", wid, str(x), str(y)]
        program0, server0 = cpu_seconds(app.pid), cpu_seconds(self.xserver.proc.pid)
        app.xdotool(*args)
        last_x, last_y = painted_at or points[-1]
        # a small capture: reading back the whole window would cost the X server more
        # than the drag; below 100 % a window pixel may show the pen mixed with the
        # background, so any change counts
        bg = self.background()
        wait_until(lambda: canvas.capture(last_x - 1, last_y - 1, 3, 3).count(bg) < 9,
                   what="the last point painted")
        program1, server1 = cpu_seconds(app.pid), cpu_seconds(self.xserver.proc.pid)
        if not release:
            app.xdotool("key", "Escape")
        app.xdotool("mouseup", "1")
        events = len(points)
        return (1000 * (program1 - program0) / events, 1000 * (server1 - server0) / events)

    @staticmethod
    def points(y, x=100, step=5):
        # rightwards across the picture, `step` pixels an event, never over painted pixels
        return [(x + step * i, y + (i // 3) % 40) for i in range(EVENTS)]

    def report(self, what, program_ms, server_ms):
        print("\nCPU per event, %s at %dx%d, %d events at 100/s: program %.3f ms, X server %.3f ms"
              % (what, WIDTH, HEIGHT, EVENTS, program_ms, server_ms), flush=True)

    def shape_drags(self):
        """Freehand, then a rectangle and an ellipse dragged corner to corner, each
        event moving the far corner diagonally (the box's size changes every event)."""
        app = self.start()
        canvas, _ = self.start_project(app, "Shapes", WIDTH, HEIGHT)
        program_ms, server_ms = self.paced_drag(app, canvas, self.points(HEIGHT // 2))
        self.report("freehand", program_ms, server_ms)
        x0, y0, x1, y1 = 20, 20, WIDTH - 21, HEIGHT - 21
        corner = [(x0 + (x1 - x0) * i // (EVENTS - 1), y0 + (y1 - y0) * i // (EVENTS - 1))
                  for i in range(EVENTS)]
        for key, name in (("r", "Rectangle"), ("e", "Ellipse")):
            mark = app.mark()
            app.key(canvas, key)
            app.expect_line("Tool selected: " + name, start=mark)
            # the rectangle's corner lies on its outline; the ellipse touches the
            # box's bottom side in the middle
            shown_at = (x1, y1) if name == "Rectangle" else ((x0 + x1) // 2, y1)
            program_ms, server_ms = self.paced_drag(app, canvas, corner, shown_at, release=False)
            self.report(name.lower() + " corner to corner", program_ms, server_ms)
        app.stop()

    def runTest(self):
        if "shapes" in sys.argv[1:]:
            self.shape_drags()
            return
        app = self.start()
        canvas, _ = self.start_project(app, "Freehand", WIDTH, HEIGHT)
        program_ms, server_ms = self.paced_drag(app, canvas, self.points(HEIGHT // 2))
        self.report("freehand", program_ms, server_ms)
        # zoomed in about the centre, and out (the picture centred, half the window's size)
        for keys, what in ((["ctrl+plus"] * 3, "freehand at 400 %"), (["ctrl+minus"] * 4, "freehand at 50 %")):
            app.focus(canvas)
            for key in keys:
                app.press(key)
            program_ms, server_ms = self.paced_drag(app, canvas, self.points(HEIGHT // 2 + 200, WIDTH // 4 + 20, 2))
            self.report(what, program_ms, server_ms)
        app.stop()  # ends the program; its memory is needed for the next one

        app = self.start()
        canvas, _ = self.start_project(app, "Cells", WIDTH, HEIGHT, grid=True, cell="1")
        program_ms, server_ms = self.paced_drag(app, canvas, self.points(HEIGHT // 2))
        self.report("grid mode, cell 1", program_ms, server_ms)
        app.stop()  # ends the program; its memory is needed for the next one


def main():
    EventCost.setUpClass()
    try:
        measure = EventCost()
        try:
            measure.runTest()
        finally:
            measure.doCleanups()
    finally:
        EventCost.doClassCleanups()


if __name__ == "__main__":
    main()
