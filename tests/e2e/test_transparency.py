"""A transparent picture: the form's box, a stroke and an erasing stroke over the
checkerboard, and the alpha of the exported PNG."""

import os
import re
import unittest

from harness import CHECKER, E2ETestCase, export_as, line_points, read_png

PEN = (40, 40, 40)


class TransparencyTests(E2ETestCase):

    def test_a_transparent_picture_is_drawn_erased_and_exported_with_alpha(self):
        app = self.start()
        width, height = 200, 120
        # the whole picture shows the checkerboard, both greys, nothing else
        canvas, options = self.start_project(app, "Sprite", width, height, transparent=True)
        self.assertGreater(canvas.capture().count(CHECKER[1], 0, 0, width, height), 1000)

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

    def test_the_right_buttons_shape_shows_the_checkerboard_it_will_leave(self):
        app = self.start()
        width, height = 200, 120
        canvas, _ = self.start_project(app, "Sprite", width, height, transparent=True)
        app.drag(canvas, line_points((20, 40), (180, 40), 15), button=1)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 38, 181, 44) == 161 * 6, what="the stroke")
        mark = app.mark()
        app.key(canvas, "r")
        app.expect_line("Tool selected: Rectangle", start=mark)
        # the rectangle's left side crosses the stroke at column 40, rows 38 to 43:
        # two rows on a dark square of the checkerboard, four on a light one
        side = [(40, y) for y in range(38, 44)]
        checker = [CHECKER[(x // 8 + y // 8) % 2] for x, y in side]
        app.point_at(canvas, 40, 20)
        app.xdotool("mousedown", "3", "sleep", "0.05",
                    "mousemove", "--window", str(canvas.id), "150", "100")
        self.wait_pixels(canvas, lambda img: [img.pixel(x, y) for x, y in side] == checker,
                         what="the checkerboard where the held shape will clear the stroke")
        app.xdotool("mouseup", "3")
        self.caught_up(app, canvas)
        img = canvas.capture()
        self.assertEqual([img.pixel(x, y) for x, y in side], checker, "the release leaves what was shown")
        self.assertEqual(img.pixel(100, 40), PEN, "inside the outline the stroke stays")

    def test_a_transparent_grid_keeps_empty_cells_transparent_in_the_export(self):
        app = self.start()
        width, height, cell = 160, 80, 20
        canvas, options = self.start_project(app, "Cells", width, height, grid=True, cell=str(cell),
                                             transparent=True)
        app.drag(canvas, line_points((10, 10), (150, 10), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, width, cell) == width * cell, what="a row of cells")
        app.click(canvas, 50, 10, button=3)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 40, 0, 60, cell) == 0, what="an emptied cell")
        self.caught_up(app, canvas)

        target = os.path.join(app.home, "cells.png")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: %s" % target, start=start)
        picture = read_png(target)
        alpha = lambda x, y: picture.alpha[y * width + x]
        self.assertEqual((picture.pixel(5, 5), alpha(5, 5)), (PEN, 255), "a painted cell")
        self.assertEqual(alpha(45, 5), 0, "the right button emptied it")
        self.assertEqual(alpha(5, 45), 0, "an untouched cell: transparent")
        with open(target, "rb") as f:
            self.assertRegex(f.read(), re.compile(rb"tEXtVorlapad project\0grid=1 cell=20 .* transparent=1"))
        self.assertNoComplaints(app)


if __name__ == "__main__":
    unittest.main()
