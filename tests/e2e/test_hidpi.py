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


if __name__ == "__main__":
    unittest.main()
