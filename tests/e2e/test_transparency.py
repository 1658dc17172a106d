"""A transparent picture: the form's box, a stroke and an erasing stroke over the
checkerboard, and the alpha of the exported PNG."""

import os
import re
import unittest

from harness import E2ETestCase, drawing_title, line_points, read_png, wait_until

PEN = (40, 40, 40)
CHECKER = ((255, 255, 255), (204, 204, 204))


def export_as(app, options, keys, target):
    app.key(options, keys)
    dialog = app.wait_window("Save File")
    app.key(dialog, "ctrl+a")
    app.type_text(dialog, target)
    start = app.mark()
    app.key(dialog, "Return")
    app.wait_window_gone(dialog)
    return start


class TransparencyTests(E2ETestCase):

    def test_a_transparent_picture_is_drawn_erased_and_exported_with_alpha(self):
        app = self.start()
        setup = app.wait_window(self.setup_title())
        width, height = 200, 120
        self.fill_form(app, setup, "Sprite", str(width), str(height))
        app.key(setup, self.setup_ui.mnemonic("transparentBackground"))
        mark = app.mark()
        self.submit(app, setup)
        app.expect_line("Creating project 'Sprite'", start=mark)
        options = app.wait_window(self.options_title())
        app.move(options, 700, 0)
        canvas = app.wait_window(drawing_title("Sprite"))
        app.move(canvas, 0, 0)
        # the whole picture shows the checkerboard, both greys, nothing else
        img = self.wait_pixels(canvas, lambda img: sum(img.count(c, 0, 0, width, height) for c in CHECKER)
                               == width * height, what="a transparent picture over the checkerboard")
        self.assertGreater(img.count(CHECKER[1], 0, 0, width, height), 1000)

        app.drag(canvas, line_points((20, 40), (180, 40), 15), button=1)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 37, 181, 45) == 161 * 8, what="the stroke")
        app.drag(canvas, line_points((60, 40), (100, 40), 10), button=3)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 64, 30, 97, 50) == 0, what="the erased part")
        self.caught_up(app, canvas)

        target = os.path.join(app.home, "sprite.png")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: %s" % target, start=start)
        picture = read_png(target)
        self.assertIsNotNone(picture)
        self.assertIsNotNone(picture.alpha)
        alpha = lambda x, y: picture.alpha[y * width + x]
        self.assertEqual((picture.pixel(30, 40), alpha(30, 40)), (PEN, 255), "the stroke is opaque")
        self.assertEqual(alpha(170, 42), 255)
        self.assertEqual(alpha(80, 40), 0, "the right button made it transparent")
        self.assertEqual(alpha(5, 5), 0, "untouched: transparent")
        self.assertEqual(alpha(100, 100), 0)
        with open(target, "rb") as f:
            data = f.read()
        self.assertEqual(data[25], 6, "an RGBA PNG")
        self.assertRegex(data, re.compile(rb"tEXtVorlapad project\0grid=0 cell=1 grid-colour=#[0-9a-f]{6} "
                                          rb"one-pixel-per-cell=0 transparent=1"))
        self.assertNoComplaints(app)


if __name__ == "__main__":
    unittest.main()
