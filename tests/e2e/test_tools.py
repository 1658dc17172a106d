"""The first tools through the real program: the colour picker and the recent
colours, Shift+click lines, the fill, in both modes."""

import unittest

from harness import ClearedProjectTestCase, E2ETestCase, line_points, wait_until

PEN = (40, 40, 40)


def runs(img, y, colour, length=10):
    """x of every run of at least `length` pixels of `colour` in row y, left to right."""
    starts, x = [], 0
    while x < img.width:
        if img.pixel(x, y) == colour:
            end = x
            while end < img.width and img.pixel(end, y) == colour:
                end += 1
            if end - x >= length:
                starts.append(x)
            x = end
        else:
            x += 1
    return starts


class ToolTestCase(E2ETestCase):

    def with_modifier(self, window, modifier, x, y, button=1):
        """A click at (x, y) with `modifier` held, the keys sent to the focused window."""
        self.app.focus(window)
        self.app.point_at(window, x, y)
        self.app.xdotool("keydown", modifier, "sleep", "0.05", "click", str(button), "sleep", "0.05",
                         "keyup", modifier)

    def choose_tool(self, key, name):
        self.app.mark()
        self.app.key(self.canvas, key)
        self.app.expect_line("Tool selected: " + name)


class FreehandToolTests(ToolTestCase, ClearedProjectTestCase):
    """One project, cleared before each test."""

    PROJECT = ("Tools", 400, 300)

    def test_ctrl_click_takes_a_drawn_colour_for_the_next_stroke_and_the_swatches(self):
        app, canvas = self.app, self.canvas
        app.drag(canvas, line_points((20, 40), (200, 40), 15))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 37, 201, 45) == 181 * 8, what="a first stroke")
        chosen = self.choose_colour(app, self.options, "penColour", self.options_ui)
        self.assertNotEqual(chosen, PEN)

        app.mark()
        self.with_modifier(canvas, "ctrl", 100, 40)
        app.expect_line("Pen colour picked: #282828")
        app.drag(canvas, line_points((20, 120), (200, 120), 15))
        img = self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 117, 201, 125) == 181 * 8,
                               what="the next stroke in the picked colour")
        self.assertEqual(img.count(chosen), 0, "the pick painted, or the stroke used the colour chosen before it")

        def picked_first(img):
            rows = [y for y in range(img.height) if runs(img, y, chosen)]
            if not rows or rows[-1] - rows[0] > 24:  # the colour button still shows it
                return False
            middle = (rows[0] + rows[-1]) // 2
            pen, other = runs(img, middle, PEN), runs(img, middle, chosen)
            return bool(pen) and bool(other) and pen[0] < other[0]
        self.wait_pixels(self.options, picked_first,
                         what="the picked colour first among the recent colours, the chosen one after it")

    def test_shift_click_draws_the_straight_line_from_the_last_stroke(self):
        app, canvas = self.app, self.canvas
        app.click(canvas, 20, 200)
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 16, what="a click's square")
        self.with_modifier(canvas, "shift", 300, 260)

        def line(img):
            # one-pixel line rounded half up, runs 3 above and 4 below each pixel
            return all(img.pixel(x, 200 + (2 * (x - 20) * 60 + 280) // 560) == PEN for x in range(20, 301))
        img = self.wait_pixels(canvas, line, what="the straight line")
        self.assertEqual(img.count(PEN, 0, 0, 20, 300), 0, "painted left of the first click")
        self.assertEqual(img.count(PEN, 0, 0, 400, 190), 0, "painted above the line")
        app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 16, what="the line undone in one step")

    def test_f_and_a_click_fill_a_closed_shape_and_ctrl_z_takes_it_back(self):
        app, canvas = self.app, self.canvas
        corners = [(220, 60), (360, 60), (360, 160), (220, 160), (220, 60)]
        outline = []
        for a, b in zip(corners, corners[1:]):
            outline += line_points(a, b, 15)[1 if outline else 0:]
        app.drag(canvas, outline)
        drawn = self.wait_pixels(canvas, lambda img: img.count(PEN, 220, 60, 361, 64) == 141 * 4
                                 and img.count(PEN, 220, 157, 361, 161) == 141 * 4, what="a closed outline")
        self.assertEqual(drawn.pixel(290, 110), self.bg)
        self.choose_tool("f", "Fill")
        try:
            app.click(canvas, 290, 110)
            img = self.wait_pixels(canvas, lambda img: img.pixel(290, 110) == PEN, what="the inside filled")
            self.assertEqual(img.count(self.bg, 224, 64, 357, 157), 0, "a gap left inside")
            self.assertEqual(img.count(PEN, 0, 170, 400, 300), 0, "the fill leaked out")
            app.mark()
            app.key(canvas, "ctrl+z")
            app.expect_line("Undo operation successful")
            img = self.wait_pixels(canvas, lambda img: img.pixel(290, 110) == self.bg, what="the fill undone")
            self.assertEqual(img.rgb, drawn.rgb, "the undo did not restore the outline alone")
        finally:
            self.choose_tool("b", "Pen")


class AfterThePanelTests(ToolTestCase):
    """The window manager leaves the keyboard focus in the panel on a click with a
    modifier held: the drawing window never sees the modifier's key go down."""

    def modified_click_after_the_panel(self, modifier, x, y):
        app = self.app
        app.click(self.options, 4, 4)  # the panel's border: focuses it, does nothing else
        wait_until(lambda: app.has_focus(self.options), what="the panel focused by the click")
        app.xdotool("mousemove", "--window", str(self.canvas.id), str(x), str(y), "sleep", "0.05",
                    "keydown", modifier, "sleep", "0.05", "click", "1", "sleep", "0.05", "keyup", modifier)

    def test_modified_clicks_and_the_drawing_keys_work_right_after_the_panel(self):
        self.app = app = self.start()
        self.canvas, self.options = canvas, options = self.start_project(app, "Panel", 400, 300)
        app.click(canvas, 20, 200)
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 16, what="a click's square")

        app.mark()
        self.modified_click_after_the_panel("ctrl", 22, 202)
        app.expect_line("Pen colour picked: #282828")
        self.assertTrue(app.has_focus(options), "the window manager moved the focus: nothing was shown")
        self.modified_click_after_the_panel("shift", 300, 260)

        def line(img):
            return all(img.pixel(x, 200 + (2 * (x - 20) * 60 + 280) // 560) == PEN for x in range(20, 301))
        drawn = self.wait_pixels(canvas, line, what="the straight line from the first click").count(PEN)
        self.assertEqual(canvas.capture().count(PEN, 0, 0, 400, 190), 0, "painted above the line")

        # the drawing window's keys, typed in the panel
        app.mark()
        app.key(options, "f")
        app.expect_line("Tool selected: Fill")
        app.key(options, "b")
        app.expect_line("Tool selected: Pen")
        # a tool button's mnemonic is its own: Alt with it chooses the tool at once
        app.key(options, "alt+t")
        app.expect_line("Tool selected: Rectangle")
        app.key(options, "alt+p")
        app.expect_line("Tool selected: Pen")
        app.key(options, "ctrl+plus")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 4 * drawn, what="the whole picture at 200 %")
        app.key(options, "ctrl+1")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == drawn, what="the picture back at 100 %")
        self.assertNoComplaints(app)


class GridToolTests(ToolTestCase):

    def test_cells_fill_join_and_pick(self):
        self.app = app = self.start()
        self.canvas, self.options = self.start_project(app, "Cells", 200, 150, grid=True, cell="10")
        canvas, bg = self.canvas, self.background()
        # a closed ring of cells: columns 2 to 8, rows 2 to 8
        app.drag(canvas, [(25, 25), (85, 25), (85, 85), (25, 85), (25, 25)])
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 20, 90, 90) == 24 * 100, what="a ring of cells")
        self.choose_tool("f", "Fill")
        app.click(canvas, 55, 55)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 20, 90, 90) == 49 * 100
                         and img.count(PEN) == 49 * 100, what="the cells inside the ring filled")
        app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 24 * 100, what="the fill undone")

        self.choose_tool("b", "Pen")
        app.click(canvas, 125, 15)  # cell (12, 1)
        self.with_modifier(canvas, "shift", 185, 15)  # to cell (18, 1)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 120, 10, 190, 20) == 7 * 100,
                         what="the cells between two clicks")
        app.mark()
        self.with_modifier(canvas, "ctrl", 155, 105)  # the background
        app.expect_line("Pen colour picked: #%02x%02x%02x" % bg)
        app.click(canvas, 25, 25)  # a cell of the ring
        self.wait_pixels(canvas, lambda img: img.count(bg, 20, 20, 30, 30) == 100,
                         what="a click after the pick, in the background colour")
        self.assertEqual(canvas.capture().count(PEN), (24 + 7 - 1) * 100, "the pick painted a cell")


if __name__ == "__main__":
    unittest.main()
