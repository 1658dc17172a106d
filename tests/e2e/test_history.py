"""The edit history through the real program: undo and redo keys, joined cell
strokes, clear taken back, the question before unexported work goes, Ctrl+S."""

import os
import unittest

from harness import E2ETestCase, drawing_title, line_points, read_png, wait_until

PEN = (40, 40, 40)


class FreehandHistoryTests(E2ETestCase):

    def test_undo_redo_with_both_keys_and_clear_taken_back(self):
        app = self.start()
        canvas, options = self.start_project(app, "Steps", 300, 200)
        top = line_points((20, 40), (200, 40), 15)
        low = line_points((20, 120), (200, 120), 15)
        app.drag(canvas, top)
        app.drag(canvas, low)
        both = lambda img: (img.count(PEN, 20, 37, 201, 45) == 181 * 8
                            and img.count(PEN, 20, 117, 201, 125) == 181 * 8)
        drawn = self.wait_pixels(canvas, both, what="two strokes")
        only_top = lambda img: (img.count(PEN, 20, 37, 201, 45) == 181 * 8
                                and img.count(PEN, 0, 100, 300, 200) == 0)

        for redo_key in ("ctrl+y", "ctrl+shift+z"):
            with self.subTest(redo=redo_key):
                app.mark()
                app.key(canvas, "ctrl+z")
                app.expect_line("Undo operation successful")
                self.wait_pixels(canvas, only_top, what="the lower stroke undone")
                app.key(canvas, redo_key)
                app.expect_line("Redo operation successful")
                img = self.wait_pixels(canvas, both, what="the lower stroke redone")
                self.assertEqual(img.rgb, drawn.rgb)

        # nothing to redo: nothing happens, nothing is printed (a click after it is the sync point)
        mark = app.mark()
        app.key(canvas, "ctrl+y")
        app.click(canvas, 250, 180)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 250, 180, 254, 184) == 16,
                         what="the click after ctrl+y")
        self.assertNotIn("Redo operation successful", app.lines_since(mark))

        app.key(options, self.options_ui.mnemonic("clear"))
        app.expect_line("Canvas cleared")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 0, what="a cleared canvas")
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        img = self.wait_pixels(canvas, lambda img: both(img) and img.count(PEN, 250, 180, 254, 184) == 16,
                               what="the picture back after the clear")

        # a new stroke after an undo drops what could have been redone
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        app.click(canvas, 250, 20)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 250, 20, 254, 24) == 16
                         and img.count(PEN, 250, 180, 254, 184) == 0, what="a click after the undo")
        mark = app.mark()
        app.key(canvas, "ctrl+shift+z")
        app.click(canvas, 100, 180)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 100, 180, 104, 184) == 16,
                         what="the click after ctrl+shift+z")
        self.assertNotIn("Redo operation successful", app.lines_since(mark))
        self.assertEqual(canvas.capture().count(PEN, 250, 180, 254, 184), 0)


class GridHistoryTests(E2ETestCase):

    def test_fast_cell_stroke_has_no_holes_and_undoes_whole(self):
        app = self.start()
        canvas, _ = self.start_project(app, "Joined", 200, 150, grid=True, cell="10")
        bg = self.background()
        # four motion events 60 pixels (six cells) apart, and a diagonal end
        app.drag(canvas, [(5, 25), (65, 25), (125, 25), (185, 25), (185, 85)])
        row = lambda img: all(img.pixel(x, 25) == PEN for x in range(0, 190))
        column = lambda img: all(img.pixel(185, y) == PEN for y in range(20, 90))
        img = self.wait_pixels(canvas, lambda img: row(img) and column(img),
                               what="every cell along the stroke painted")
        self.assertEqual(img.count(PEN), (19 + 6) * 100, "only the cells on the line")

        app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.count(bg) == 200 * 150, what="the cell stroke undone")
        app.key(canvas, "ctrl+y")
        app.expect_line("Redo operation successful")
        redone = self.wait_pixels(canvas, lambda img: img.count(PEN) == 25 * 100, what="the cell stroke redone")
        self.assertEqual(redone.rgb, img.rgb)


class LeavingTests(E2ETestCase):

    def test_new_project_with_changes_asks_cancel_keeps_all_discard_goes_on(self):
        app = self.start()
        canvas, options = self.start_project(app, "Unsaved", 250, 150)
        app.drag(canvas, line_points((20, 20), (200, 100), 10))
        self.caught_up(app, canvas)
        drawn = self.wait_pixels(canvas, lambda img: img.count(PEN) > 500, what="a stroke")

        app.key(options, self.options_ui.mnemonic("new"))
        question = app.wait_window("Discard Changes")
        app.key(question, "Escape")
        app.expect_line("Discard canceled")
        app.wait_window_gone(question)
        self.assertEqual(app.find_windows(drawing_title("Unsaved", changed=True)), [canvas.id])
        self.assertEqual(app.find_windows(self.options_title()), [options.id])
        self.assertEqual(app.find_windows(self.setup_title()), [])
        self.assertEqual(canvas.capture().rgb, drawn.rgb)

        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)
        app.expect_line("Starting new project...")
        app.wait_window(self.setup_title())
        app.wait_window_gone(canvas)
        app.wait_window_gone(options)

    def test_ctrl_s_twice_writes_twice_and_then_close_asks_nothing(self):
        app = self.start()
        pictures = os.path.join(app.home, "Pictures")
        os.makedirs(pictures)
        target = os.path.join(pictures, "Kept.png")
        canvas, options = self.start_project(app, "Kept", 200, 150)
        app.click(canvas, 30, 30)
        shown = self.wait_pixels(canvas, lambda img: img.count(PEN, 30, 30, 34, 34) == 16, what="a click")

        app.key(canvas, "ctrl+s")
        dialog = app.wait_window("Save File")
        app.key(dialog, "Return")  # the proposed name in the proposed folder
        app.expect_line("File exported as: " + target)
        app.wait_window_gone(dialog)
        first = wait_until(lambda: read_png(target), what="the first export")
        self.assertEqual(first.rgb, shown.rgb)

        app.click(canvas, 100, 100)
        shown = self.wait_pixels(canvas, lambda img: img.count(PEN, 100, 100, 104, 104) == 16,
                                 what="a second click")
        app.key(canvas, "ctrl+s")
        app.expect_line("File exported as: " + target)
        def rewritten():  # the same file, written over in place of the first export
            png = read_png(target)
            return png if png and png.rgb == shown.rgb else None
        wait_until(rewritten, what="the second export")
        self.assertEqual(app.find_windows("Save File"), [])

        app.key(options, self.options_ui.mnemonic("close"))
        app.expect_line("Close button pressed - exiting")
        self.assertExited(app, 0)
        self.assertEqual(app.visible_windows(), [])

    def test_drawing_window_close_with_changes_asks_and_cancel_keeps_drawing(self):
        app = self.start()
        canvas, options = self.start_project(app, "Asked", 200, 150)
        app.click(canvas, 30, 30)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 30, 30, 34, 34) == 16, what="a click")
        app.close_request(canvas)
        question = app.wait_window("Discard Changes")
        app.key(question, "alt+c")
        app.expect_line("Discard canceled")
        app.wait_window_gone(question)
        app.click(canvas, 100, 100)  # the canvas went on meanwhile and still draws
        self.wait_pixels(canvas, lambda img: img.count(PEN, 100, 100, 104, 104) == 16,
                         what="a click after the cancel")
        app.close_request(canvas)
        self.discard_changes(app)
        self.assertExited(app, 0)


if __name__ == "__main__":
    unittest.main()
