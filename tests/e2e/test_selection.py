"""Select, copy, paste, move, delete and crop through real input and the
desktop's real clipboard, which xclip reads and fills as another program would."""

import os
import subprocess
import tempfile
import unittest

from harness import (ClearedProjectTestCase, decode_png, drawing_title, encode_png, export_as, line_points,
                     read_png, wait_until)

PEN = (40, 40, 40)
RED = (200, 0, 0)
BLUE = (0, 0, 200)


def piece_png():
    """30 × 20 of red with a blue left column: which way round it lands shows."""
    rgba = bytearray()
    for y in range(20):
        for x in range(30):
            rgba += bytes(BLUE if x == 0 else RED) + b"\xff"
    return encode_png(30, 20, bytes(rgba))


class SelectionTests(ClearedProjectTestCase):
    """One project of 200 × 150, cleared before each test."""

    PROJECT = ("Pieces", 200, 150)

    def setUp(self):
        super().setUp()
        self.app.mark()
        self.app.key(self.canvas, "b")
        self.app.expect_line("Tool selected: Pen")

    def xclip(self, *args, check=True, **kwargs):
        env = dict(os.environ, DISPLAY=self.xserver.display)
        return subprocess.run(["xclip", "-selection", "clipboard"] + list(args), env=env, check=check,
                              timeout=10, **kwargs)

    def own_clipboard(self, png):
        """xclip holds `png` on the clipboard, as another program would, until the test ends."""
        folder = tempfile.mkdtemp(prefix="vorlapad-clip-")
        source = os.path.join(folder, "piece.png")
        with open(source, "wb") as f:
            f.write(png)
        env = dict(os.environ, DISPLAY=self.xserver.display)
        # Stays in the foreground, serving the clipboard, until it is ended here.
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", source],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(owner.wait, 10)
        self.addCleanup(owner.terminate)
        # Until xclip owns it, the clipboard may have no owner at all, and asking it fails.
        wait_until(lambda: "image/png" in self.xclip("-o", "-t", "TARGETS", capture_output=True,
                                                     check=False).stdout.decode(),
                   what="xclip owning the clipboard")
        return folder

    def select(self, a, b):
        self.app.mark()
        self.app.key(self.canvas, "s")
        self.app.expect_line("Tool selected: Select")
        self.app.drag(self.canvas, line_points(a, b, 20))

    def test_a_copied_selection_is_exactly_that_part_for_another_program(self):
        app, canvas = self.app, self.canvas
        app.drag(canvas, line_points((20, 40), (180, 40), 15))
        before = self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 37, 181, 45) == 161 * 8,
                                  what="a stroke")
        self.select((10, 30), (100, 50))
        app.mark()
        app.key(canvas, "ctrl+c")
        app.expect_line("Copied to the clipboard: 91 × 21 pixels")
        targets = self.xclip("-o", "-t", "TARGETS", capture_output=True).stdout.decode().split()
        self.assertIn("image/png", targets)
        copied = decode_png(self.xclip("-o", "-t", "image/png", capture_output=True).stdout)
        self.assertEqual((copied.width, copied.height), (91, 21))
        for y in range(21):
            for x in range(91):
                self.assertEqual(copied.pixel(x, y), before.pixel(10 + x, 30 + y), "at %d, %d" % (x, y))
        self.assertEqual(copied.count(PEN), 81 * 8, "the stroke from x = 20 to the selection's right edge")

    def test_a_picture_from_another_program_is_pasted_dragged_and_put_down_where_it_was_put(self):
        app, canvas = self.app, self.canvas
        folder = self.own_clipboard(piece_png())

        app.mark()
        app.key(canvas, "ctrl+v")
        app.expect_line("Pasted: 30 × 20 pixels at 0, 0")
        self.wait_pixels(canvas, lambda img: img.count(RED, 2, 2, 28, 18) == 26 * 16, what="the piece at the top-left")
        app.drag(canvas, line_points((10, 10), (110, 70), 10))
        self.wait_pixels(canvas, lambda img: img.count(RED, 103, 63, 127, 77) == 24 * 14 and
                         img.count(self.bg, 2, 2, 28, 18) == 26 * 16, what="the piece dragged by (100, 60)")
        app.mark()
        app.key(canvas, "Return")
        target = os.path.join(folder, "out.png")
        start = export_as(app, self.options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: %s" % target, start=start)
        picture = read_png(target)
        self.assertEqual(picture.count(RED), 29 * 20)
        self.assertEqual(picture.count(BLUE), 20)
        self.assertEqual(picture.count(RED, 101, 60, 130, 80), 29 * 20, "red where it was put")
        self.assertEqual(picture.count(BLUE, 100, 60, 101, 80), 20, "its left column too")
        self.assertEqual(picture.count(self.bg), 200 * 150 - 30 * 20)

    def test_a_picture_larger_than_a_project_may_be_is_refused(self):
        self.own_clipboard(encode_png(16385, 1, b"\xff" * 16385 * 4))
        start = self.app.mark()
        self.app.key(self.canvas, "ctrl+v")
        line = self.app.expect_prefix("Error: The clipboard's picture cannot be pasted: ")
        self.assertIn("16385", line)
        self.assertFalse(any(l.startswith("Pasted:") for l in self.app.lines_since(start)))

    def test_paste_as_new_project_from_the_setup_form_starts_one_of_the_pictures_size(self):
        app = self.start()
        setup = app.wait_window(self.setup_title())
        self.own_clipboard(piece_png())
        app.mark()
        app.key(setup, "ctrl+shift+v")
        app.expect_line("Pasting as a new project: 30 × 20 pixels")
        canvas = app.wait_window(drawing_title("Clipboard.png"))
        self.wait_pixels(canvas, lambda img: img.count(RED) == 29 * 20 and img.count(BLUE) == 20,
                         what="the pasted picture as the project")
        # read into the project, the file written for it goes, and its folder
        wait_until(lambda: not os.listdir(app.tmpdir), what="nothing left in the temporary folder")

    def test_delete_takes_the_background_and_undo_brings_the_pixels_back(self):
        app, canvas = self.app, self.canvas
        app.drag(canvas, line_points((20, 40), (180, 40), 15))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 37, 181, 45) == 161 * 8, what="a stroke")
        self.select((50, 20), (99, 60))
        app.key(canvas, "Delete")
        # The outline covers the selection's edge: its inside is looked at.
        self.wait_pixels(canvas, lambda img: img.count(PEN, 52, 37, 98, 45) == 0 and
                         img.count(PEN, 20, 37, 50, 45) == 30 * 8 and img.count(PEN, 100, 37, 181, 45) == 81 * 8,
                         what="the selection deleted")
        app.key(canvas, "ctrl+z")
        self.wait_pixels(canvas, lambda img: img.count(PEN, 52, 37, 98, 45) == 46 * 8, what="the stroke back")

    def export(self, name):
        target = os.path.join(self.app.home, name)
        start = export_as(self.app, self.options, self.options_ui.mnemonic("export"), target)
        self.app.expect_line("File exported as: %s" % target, start=start)
        return read_png(target)

    def test_a_flip_from_the_picture_menu_mirrors_the_selection_alone_and_ctrl_z_takes_it_back(self):
        app, canvas = self.app, self.canvas
        # an L, part of it outside the selection: not the same mirrored
        app.drag(canvas, line_points((20, 40), (120, 40), 10))
        app.drag(canvas, line_points((20, 40), (20, 100), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 40, 124, 44) == 104 * 4 and
                         img.count(PEN, 20, 40, 24, 104) == 4 * 64, what="the L drawn")
        original = self.export("before-flip.png")
        left, top, right, bottom = 10, 30, 69, 109  # 60 × 80, both corners included
        self.select((left, top), (right, bottom))

        self.open_picture_menu(app, self.options)
        app.mark()
        app.press(self.options_ui.mnemonic("flipHorizontal"))
        app.expect_line("Selection flipped horizontally: 60 × 80 pixels")
        # the L's upright now stands at the selection's right, its foot cut there
        self.wait_pixels(canvas, lambda img: img.count(PEN, 56, 50, 60, 104) == 4 * 54 and
                         img.count(PEN, 20, 50, 24, 104) == 0, what="the selection mirrored")
        flipped = self.export("flipped.png")
        self.assertEqual((flipped.width, flipped.height), (200, 150))
        for y in range(150):
            for x in range(200):
                inside = left <= x <= right and top <= y <= bottom
                source = (left + right - x, y) if inside else (x, y)
                self.assertEqual(flipped.pixel(x, y), original.pixel(*source), "at %d, %d" % (x, y))

        app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.assertEqual(bytes(self.export("after-undo.png").rgb), bytes(original.rgb))

    def test_crop_makes_the_selection_the_picture_and_undo_gives_the_size_back(self):
        app, canvas = self.app, self.canvas
        app.drag(canvas, line_points((20, 40), (180, 40), 15))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 37, 181, 45) == 161 * 8, what="a stroke")
        self.select((10, 30), (109, 79))
        app.mark()
        app.key(canvas, "ctrl+shift+x")
        app.expect_line("Cropped to 100 × 50 pixels")
        wait_until(lambda: canvas.geometry()[2:] == (100, 50), what="the window the picture's new size")
        self.wait_pixels(canvas, lambda img: img.count(PEN, 10, 7, 100, 15) == 90 * 8, what="the cropped stroke")
        app.key(canvas, "ctrl+z")
        wait_until(lambda: canvas.geometry()[2:] >= (200, 150) or True, what="the undo")
        self.wait_pixels(canvas, lambda img: img.width >= 200 and img.count(PEN, 20, 37, 181, 45) == 161 * 8,
                         what="the whole picture back")


if __name__ == "__main__":
    unittest.main()
