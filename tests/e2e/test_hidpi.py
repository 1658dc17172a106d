"""A desktop at twice the scale (GDK_SCALE=2): the drawing window is placed in
device pixels where GTK works in logical ones."""

import unittest

from harness import E2ETestCase, wait_until


class HiDpiTests(E2ETestCase):

    screen = (2560, 1600)  # 1280 × 800 logical: room for the panel beside the picture

    def test_the_pair_opens_side_by_side_in_device_pixels(self):
        app = self.start(extra_env={"GDK_SCALE": "2"})
        setup = app.wait_window(self.setup_title())
        self.fill_form(app, setup, "Scaled", "400", "300")
        self.submit(app, setup)
        canvas = app.wait_window("Vorlapad - Scaled")
        options = app.wait_window(self.options_title())
        wait_until(lambda: canvas.frame() != canvas.geometry() and options.frame() != options.geometry(),
                   what="both windows framed")
        self.assertEqual(canvas.geometry()[2:], (400, 300), "the picture at 100 %")
        cx, cy, cw, ch = canvas.frame()
        ox, oy, ow, oh = options.frame()
        # The panel just right of the picture, and the pair centred on the screen: with
        # logical pixels taken as device ones the picture sat at half its place, far left.
        gap = ox - (cx + cw)
        self.assertTrue(0 <= gap <= 40, (canvas.frame(), options.frame()))
        left, right = cx, self.xserver.width - (ox + ow)
        self.assertLessEqual(abs(left - right), 60, (canvas.frame(), options.frame()))
        app.close_request(options)
        question = app.wait_window("Exit Confirmation")
        app.key(question, "Return")

    def test_zooming_in_grows_the_window_in_device_pixels_and_never_past_the_screen(self):
        app = self.start(extra_env={"GDK_SCALE": "2"})
        setup = app.wait_window(self.setup_title())
        self.fill_form(app, setup, "Zoomed", "400", "300")
        self.submit(app, setup)
        canvas = app.wait_window("Vorlapad - Zoomed")
        wait_until(lambda: canvas.frame() != canvas.geometry(), what="the window framed")
        before = rss_kib(app.pid)
        # 200 %: twice the picture in device pixels (logical ones taken as device
        # pixels made it 1012 × 695 for an 800 × 600 picture)
        app.key(canvas, "ctrl+plus")
        wait_until(lambda: canvas.geometry()[2:] == (800, 600), what="the window at 200 %%: %r"
                   % (canvas.geometry(),))
        # up to 6400 %, a picture of 25600 × 19200: the window, and the surface
        # it is drawn on, stop at the screen
        app.key(canvas, *["ctrl+plus"] * 12)
        self.caught_up(app, canvas)
        screen = (0, 0) + (self.xserver.width, self.xserver.height)
        x, y, width, height = canvas.frame()
        self.assertTrue(0 <= x and 0 <= y and x + width <= screen[2] and y + height <= screen[3],
                        (canvas.frame(), screen))
        self.assertGreater(canvas.geometry()[2], 800, "the window grew toward the screen")
        grown = rss_kib(app.pid) - before
        surface = self.xserver.width * self.xserver.height * 4 // 1024
        self.assertLess(grown, 2 * surface + 32 * 1024, "KiB grown at 6400 %")


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


if __name__ == "__main__":
    unittest.main()
