"""What the screen shows when only the changed parts are sent to the X server: a
random session in each mode, undo and redo included, ends exactly at a full
repaint of the picture, and a window that was covered shows no stale pixels once
uncovered."""

import os
import random
import unittest

from harness import E2ETestCase, line_points, read_png, wait_until

PEN = (40, 40, 40)


class PresentingTests(E2ETestCase):

    def export(self, app, options, name):
        pictures = os.path.join(app.home, "Pictures")
        os.makedirs(pictures, exist_ok=True)
        app.mark()
        app.key(options, self.options_ui.mnemonic("export"))
        dialog = app.wait_window("Save File")
        app.key(dialog, "Return")  # the proposed name in the proposed folder
        target = os.path.join(pictures, name + ".png")
        app.expect_line("File exported as: " + target)
        app.wait_window_gone(dialog)

        return wait_until(lambda: read_png(target), what="a readable PNG at " + target)

    def test_grid_session_ends_at_a_full_repaint(self):
        width, height, cell = 205, 155, 10  # 20 x 15 cells; strips x >= 200, y >= 150
        columns, rows = width // cell, height // cell
        app = self.start()
        canvas, options = self.start_project(app, "Session", width, height, grid=True, cell=str(cell))
        bg, grid = self.background(), self.grid_colour()
        cells = {}            # (column, row) -> colour; absent is the background
        shown = False         # grid lines shown
        strip_lines = False   # lines drawn into the strips since the last clear
        undo, redo = [], []   # the cells before each step, and after each undone one

        def paint(x, y, colour):
            if 0 <= x < columns * cell and 0 <= y < rows * cell:
                cells[(x // cell, y // cell)] = colour

        def step(points):
            """A click, drag or clear is a step once it touches a cell."""
            if any(0 <= x < columns * cell and 0 <= y < rows * cell for x, y in points):
                undo.append(dict(cells))
                redo.clear()

        def expected():
            rgb = bytearray()
            for y in range(height):
                for x in range(width):
                    on_line = x % cell == 0 or y % cell == 0
                    if x < columns * cell and y < rows * cell:
                        c = grid if shown and on_line else cells.get((x // cell, y // cell), bg)
                    else:
                        c = grid if strip_lines and on_line else bg
                    rgb += bytes(c)
            return bytes(rgb)

        # a seed whose session undoes a clear with the grid shown, and redoes
        rng = random.Random(146)
        point = lambda: (rng.randrange(width), rng.randrange(height))
        done = []
        for _ in range(20):
            op = rng.choice(["click", "click", "erase", "drag", "drag", "toggle", "clear", "undo", "undo", "redo"])
            if op == "click" or op == "erase":
                x, y = point()
                button = 1 if op == "click" else 3
                step([(x, y)])
                app.click(canvas, x, y, button=button)
                paint(x, y, PEN if button == 1 else bg)
                done.append("%s (%d, %d)" % (op, x, y))
            elif op == "drag":
                # a cell at a time along a row or a column: joined or not, the same cells
                x, y = rng.randrange(columns * cell), rng.randrange(rows * cell)
                dx, dy = rng.choice([(cell, 0), (-cell, 0), (0, cell), (0, -cell)])
                points = [(x + k * dx, y + k * dy) for k in range(rng.randrange(2, 6))]
                points = [(x, y) for x, y in points if 0 <= x < width and 0 <= y < height]
                step(points)
                app.drag(canvas, points)
                for x, y in points:
                    paint(x, y, PEN)
                done.append("drag %r" % points)
            elif op == "toggle":
                app.mark()
                app.key(options, self.options_ui.mnemonic("hideGrid"))
                shown = not shown
                app.expect_line("Grid visibility toggled: %s" % shown)
                strip_lines = strip_lines or shown
                done.append("toggle")
            elif op == "clear":
                step([(0, 0)])
                app.mark()
                app.key(options, self.options_ui.mnemonic("clear"))
                app.expect_line("Canvas cleared")
                cells.clear()
                strip_lines = shown
                done.append("clear")
            else:
                # Undoing a clear brings the cells back; the strips stay as the clear left them.
                back, forth = (undo, redo) if op == "undo" else (redo, undo)
                app.mark()
                app.key(canvas, "ctrl+z" if op == "undo" else "ctrl+y")
                if back:
                    forth.append(dict(cells))
                    cells = back.pop()
                    app.expect_line("%s operation successful" % op.capitalize())
                done.append(op)
            want = expected()
            self.wait_pixels(canvas, lambda img: img.rgb == want,
                             what="a full repaint after: " + "; ".join(done))

    def test_freehand_session_shows_the_exported_picture(self):
        app = self.start()
        canvas, options = self.start_project(app, "Freehand", 320, 240)
        rng = random.Random(2026)
        for step in range(12):
            op = rng.choice(["stroke", "stroke", "stroke", "erase", "undo"])
            if op == "undo":
                app.key(canvas, "ctrl+z")
                continue
            a = (rng.randrange(-10, 330), rng.randrange(-10, 250))
            b = (rng.randrange(-10, 330), rng.randrange(-10, 250))
            points = [(min(max(x, 0), 319), min(max(y, 0), 239)) for x, y in line_points(a, b, 25)]
            app.drag(canvas, points, button=1 if op == "stroke" else 3)
        self.caught_up(app, canvas)
        shown = canvas.capture()
        exported = self.export(app, options, "Freehand")
        self.assertEqual((exported.width, exported.height), (320, 240))
        differing = [(i // 3 % 320, i // 3 // 320) for i in range(0, len(shown.rgb), 3)
                     if shown.rgb[i:i + 3] != exported.rgb[i:i + 3]]
        self.assertEqual(differing[:10], [], "pixels differ between the window and the picture")
        self.assertGreater(shown.count(PEN), 500, "the session left something to compare")

    def test_uncovered_window_shows_no_stale_pixels(self):
        app = self.start()
        canvas, options = self.start_project(app, "Covered", 320, 240)
        app.drag(canvas, line_points((10, 200), (300, 20), 12))
        self.caught_up(app, canvas)
        before = canvas.capture()
        self.assertGreater(before.count(PEN), 1000)

        # Without a window manager a raised window simply lies on top.
        app.xdotool("windowraise", str(options.id))
        app.move(options, 0, 0)
        self.wait_pixels(canvas, lambda img: img.rgb != before.rgb, what="the canvas covered")
        app.move(options, 700, 0)
        self.wait_pixels(canvas, lambda img: img.rgb == before.rgb,
                         what="the uncovered canvas as it was")


if __name__ == "__main__":
    unittest.main()
