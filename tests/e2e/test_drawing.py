"""Real pointer and key events in the drawing window: plain pen, eraser, undo, cells."""

import unittest

from harness import E2ETestCase, line_points

PEN = (40, 40, 40)


def painted_outside(img, colour, allowed):
    """Pixels of `colour` that lie in none of the `allowed` rectangles (x0, y0, x1, y1)."""
    stray = []
    for y in range(img.height):
        for x in range(img.width):
            if img.pixel(x, y) == colour and not any(
                    x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in allowed):
                stray.append((x, y))
    return stray


def stroke_shapes(points, pen):
    """Rectangles the plain pen may paint for a stroke through `points`: a square
    right of and below each point, runs of 2 * pen across each joining line, and a
    margin round the press point, where the zero-length line's shape is free."""
    w = 2 * pen
    rects = [(points[0][0] - w, points[0][1] - w, points[0][0] + w + 1, points[0][1] + w + 1)]
    for x, y in points:
        rects.append((x, y, x + pen, y + pen))
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        if abs(bx - ax) > abs(by - ay):  # vertical runs
            rects.append((min(ax, bx), min(ay, by) - (w // 2 - 1) - 1,
                          max(ax, bx) + 1, max(ay, by) + w // 2 + 2))
        else:
            rects.append((min(ax, bx) - (w // 2 - 1) - 1, min(ay, by),
                          max(ax, bx) + w // 2 + 2, max(ay, by) + 1))
    return rects


class FreehandTests(E2ETestCase):
    """One project, each test in its own band of the picture."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.app = cls.start_shared()
        cls.canvas, cls.options = cls.start_project(cls.app, "Strokes", 400, 300)
        cls.bg = cls.background()

    def setUp(self):
        self.clear()

    def clear(self):
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("clear"))
        self.app.expect_line("Canvas cleared")
        self.wait_pixels(self.canvas, lambda img: img.count(self.bg) == 400 * 300,
                         what="a cleared canvas")

    def set_pen_size(self, size):
        self.app.fill(self.options, self.options_ui.mnemonic("penSize"), str(size))
        self.app.key(self.options, "Return")
        # handled after the size change: a sync point
        self.clear()

    def test_left_drag_paints_a_continuous_stroke_at_pen_4(self):
        pts = line_points((20, 40), (200, 40), 15) + line_points((200, 40), (260, 100), 10)[1:]
        self.app.drag(self.canvas, pts, button=1)
        band = (20, 37, 201, 45)

        def done(img):
            return img.pixel(263, 103) == PEN and img.count(PEN, *band) == 181 * 8
        img = self.wait_pixels(self.canvas, done, what="the stroke's band and last square")
        for t in range(61):  # the diagonal: horizontal runs 3 left, 4 right of each pixel
            x, y = 200 + t, 40 + t
            for dx in range(-3, 5):
                self.assertEqual(img.pixel(x + dx, y), PEN, (x + dx, y))
        self.assertEqual(painted_outside(img, PEN, stroke_shapes(pts, 4)), [])

    def test_right_drag_erases_with_the_background_colour(self):
        pts = line_points((20, 140), (200, 140), 15)
        self.app.drag(self.canvas, pts, button=1)
        self.wait_pixels(self.canvas, lambda img: img.count(PEN, 20, 137, 201, 145) == 181 * 8,
                         what="the stroke to erase")
        self.app.drag(self.canvas, pts, button=3)
        self.wait_pixels(self.canvas, lambda img: img.count(self.bg, 10, 128, 215, 155)
                         == 205 * 27, what="the band back to the background colour")

    def test_pen_40_stroke_is_continuous_between_distant_stamps(self):
        try:
            self.set_pen_size(40)
            pts = line_points((40, 190), (340, 190), 60)
            self.app.drag(self.canvas, pts)
            # runs of 80: 39 above, 40 below the line; the last square reaches x = 379
            img = self.wait_pixels(
                self.canvas, lambda img: img.count(PEN, 40, 151, 341, 231) == 301 * 80
                and img.count(PEN, 340, 190, 380, 230) == 1600,
                what="a continuous 80-pixel band")
            self.assertEqual(img.pixel(380, 200), self.bg)
            self.assertEqual(painted_outside(img, PEN, stroke_shapes(pts, 40)), [])
        finally:
            self.set_pen_size(4)

    def test_ctrl_z_removes_the_last_stroke_and_z_alone_does_nothing(self):
        app, canvas = self.app, self.canvas
        first = line_points((20, 255), (180, 255), 15)
        second = line_points((20, 280), (180, 280), 15)
        app.drag(canvas, first)
        app.drag(canvas, second)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 252, 181, 260) == 161 * 8
                         and img.count(PEN, 20, 277, 181, 285) == 161 * 8, what="two strokes")
        mark = app.mark()
        app.key(canvas, "z")
        app.click(canvas, 300, 270)  # a third stroke, after the "z": a sync point
        self.wait_pixels(canvas, lambda img: img.count(PEN, 300, 270, 304, 274) == 16,
                         what="the click after z")
        img = canvas.capture()
        self.assertEqual(img.count(PEN, 20, 277, 181, 285), 161 * 8, "z alone undid a stroke")

        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        img = self.wait_pixels(canvas, lambda img: img.count(PEN, 10, 268, 320, 295) == 0,
                               what="the last two strokes undone")
        self.assertEqual(img.count(PEN, 20, 252, 181, 260), 161 * 8, "the first stroke stays")
        self.assertEqual(app.lines_since(mark).count("Undo operation successful"), 2)


class GridTests(E2ETestCase):

    def test_cells_grid_lines_and_strips(self):
        app = self.start()
        # 20 x 15 whole cells; strips x >= 200 and y >= 150 belong to no cell
        canvas, options = self.start_project(app, "Cells", 205, 155, grid=True, cell="10")
        bg, grid = self.background(), self.grid_colour()
        total = 205 * 155
        self.wait_pixels(canvas, lambda img: img.count(bg) == total, what="an empty grid")

        app.click(canvas, 25, 39)
        app.click(canvas, 200, 5)   # strip right of the cells
        app.click(canvas, 5, 150)   # strip below the cells
        app.click(canvas, 5, 5)
        img = self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 10, 10) == 100,
                               what="cell (0, 0) painted")
        self.assertEqual(img.count(PEN, 20, 30, 30, 40), 100, "row 3, column 2")
        self.assertEqual(img.count(PEN), 200, "only the two cells")

        app.click(canvas, 29, 30, button=3)
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 100, what="a cell erased")

        app.key(options, self.options_ui.mnemonic("hideGrid"))
        app.expect_line("Grid visibility toggled: True")
        img = self.wait_pixels(canvas, lambda img: img.pixel(10, 5) == grid, what="grid lines")
        for x in range(0, 205, 10):
            self.assertEqual(img.pixel(x, 77), grid, "vertical line at x=%d" % x)
        for y in range(0, 155, 10):
            self.assertEqual(img.pixel(103, y), grid, "horizontal line at y=%d" % y)
        self.assertEqual(img.pixel(5, 5), PEN)

        app.key(options, self.options_ui.mnemonic("hideGrid"))
        app.expect_line("Grid visibility toggled: False")
        img = self.wait_pixels(canvas, lambda img: img.pixel(10, 5) == bg, what="lines hidden")
        # lines drawn in the strips stay: no cell pass covers them
        self.assertEqual(img.pixel(200, 77), grid)
        self.assertEqual(img.pixel(103, 150), grid)
        self.assertEqual(img.count(grid, 0, 0, 200, 150), 0)

        # a pen colour chosen in the options window's dialog paints the next cell
        colour = self.choose_colour(app, options, "penColour", self.options_ui)
        self.assertNotIn(colour, (PEN, bg, grid))
        app.click(canvas, 105, 75)
        img = self.wait_pixels(canvas, lambda img: img.count(colour, 100, 70, 110, 80) == 100,
                               what="a cell in the chosen colour")
        self.assertEqual(img.count(colour), 100)
        app.close_request(canvas)
        self.discard_changes(app)
        self.assertExited(app, 0)


if __name__ == "__main__":
    unittest.main()
