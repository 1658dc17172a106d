"""The whole picture changed through the real program: a drawn picture turned
90° right from the panel, exported turned, the drawing window following its
new size, and Ctrl+Z giving the picture back."""

import os
import unittest

from harness import E2ETestCase, export_as, line_points, read_png, wait_until

PEN = (40, 40, 40)


def turned_right(img):
    """The picture turned a quarter clockwise: (x, y) goes to (height - 1 - y, x)."""
    rgb = bytearray(len(img.rgb))
    for y in range(img.height):
        for x in range(img.width):
            i = (y * img.width + x) * 3
            j = (x * img.height + (img.height - 1 - y)) * 3
            rgb[j:j + 3] = img.rgb[i:i + 3]
    return bytes(rgb)


class PictureTests(E2ETestCase):

    def export(self, app, options, name):
        target = os.path.join(app.home, name)
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: " + target, start=start)
        return wait_until(lambda: read_png(target), what="the exported " + name)

    def test_rotate_right_from_the_panel_exports_the_turned_picture_and_ctrl_z_gives_it_back(self):
        app = self.start()
        canvas, options = self.start_project(app, "Turned", 160, 100)
        # an L: not the same under any turn or mirror
        app.drag(canvas, line_points((20, 20), (120, 20), 10))
        app.drag(canvas, line_points((20, 20), (20, 80), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 20, 20, 121, 24) == 101 * 4
                         and img.count(PEN, 20, 20, 24, 81) == 4 * 61, what="the L drawn")
        original = self.export(app, options, "original.png")
        self.assertEqual((original.width, original.height), (160, 100))

        # The turns are in the panel's picture menu: opened, and drawn whole, before its button's key.
        self.open_picture_menu(app, options)
        mark = app.mark()
        app.press(self.options_ui.mnemonic("rotateRight"))
        app.expect_line("Picture rotated 90° right: 100 × 160 pixels", start=mark)
        wait_until(lambda: tuple(canvas.geometry()[2:]) == (100, 160), what="the drawing window turned with it")
        # the L's foot now runs down the right-hand side
        self.wait_pixels(canvas, lambda img: img.count(PEN, 76, 20, 80, 121) == 4 * 101,
                         what="the turned picture shown")
        rotated = self.export(app, options, "rotated.png")
        self.assertEqual((rotated.width, rotated.height), (100, 160))
        self.assertEqual(bytes(rotated.rgb), turned_right(original))

        mark = app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful", start=mark)
        wait_until(lambda: tuple(canvas.geometry()[2:]) == (160, 100), what="the drawing window back to its size")
        back = self.export(app, options, "back.png")
        self.assertEqual((back.width, back.height), (160, 100))
        self.assertEqual(bytes(back.rgb), bytes(original.rgb))
        self.assertNoComplaints(app)


if __name__ == "__main__":
    unittest.main()
