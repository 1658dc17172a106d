"""Undo history of a long session on a large picture stays within memory."""

import unittest

from harness import E2ETestCase, wait_until

PEN = (40, 40, 40)
WIDTH, HEIGHT = 3840, 2160
STROKES = 2000
BATCH = 20
LIMIT_KB = 600 * 1024


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class LongSessionTests(E2ETestCase):

    # room for the window manager's frame and the panel beside the picture
    screen = (WIDTH + 320, HEIGHT + 120)

    def test_2000_strokes_on_3840_by_2160_stay_under_600_mb(self):
        app = self.start()
        canvas, _ = self.start_project(app, "Large", WIDTH, HEIGHT)
        wid = str(canvas.id)
        peak = 0
        for first in range(0, STROKES, BATCH):
            args = []
            for n in range(first, first + BATCH):
                # short strokes spread over the picture, each changing its own pixels
                x, y = 20 + (n % 60) * 60, 20 + (n // 60) * 60
                args += ["mousemove", "--window", wid, str(x), str(y), "mousedown", "1"]
                for step in range(1, 6):
                    args += ["mousemove", "--window", wid, str(x + 8 * step), str(y + 4 * step)]
                args += ["mouseup", "1"]
            app.xdotool(*args)
            last = first + BATCH - 1
            x, y = 20 + (last % 60) * 60 + 40, 20 + (last // 60) * 60 + 20
            # the end square of the batch's last stroke: every release has been handled
            wait_until(lambda: canvas.capture(x, y, 4, 4).count(PEN) == 16,
                       what="the end of stroke %d at (%d, %d)" % (last + 1, x, y))
            peak = max(peak, rss_kb(app.pid))
            # a history that keeps whole copies would pass the limit long before the end
            self.assertLess(peak, LIMIT_KB, "resident memory after %d strokes" % (last + 1))

        mark = app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.assertEqual(app.lines_since(mark).count("Undo operation successful"), 1)
        self.assertLess(rss_kb(app.pid), LIMIT_KB)
        app.close_request(canvas)
        self.discard_changes(app)
        self.assertExited(app, 0, timeout=30)


if __name__ == "__main__":
    unittest.main()
