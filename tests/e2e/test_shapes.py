"""Rectangles and ellipses through the real program: the shape follows the
pointer on screen while the button is held, lands at the release as one undo
step; Shift makes a circle; Escape gives the drag up."""

import unittest

from harness import ClearedProjectTestCase, line_points

PEN = (40, 40, 40)
PEN_SIZE = 4  # the panel's starting size


class ShapeTests(ClearedProjectTestCase):

    PROJECT = ("Shapes", 400, 300)

    def choose_tool(self, key, name):
        self.app.mark()
        self.app.key(self.canvas, key)
        self.app.expect_line("Tool selected: " + name)

    def hold(self, points, modifier=None):
        """The button pressed at the first point and moved through the others; still held."""
        self.app.point_at(self.canvas, *points[0])
        args = ["keydown", modifier, "sleep", "0.05"] if modifier else []
        args += ["mousedown", "1"]
        for x, y in points[1:]:
            args += ["sleep", "0.01", "mousemove", "--window", str(self.canvas.id), str(x), str(y)]
        self.app.xdotool(*args)

    def let_go(self, modifier=None):
        self.app.xdotool(*(["mouseup", "1"] + (["sleep", "0.05", "keyup", modifier] if modifier else [])))

    def test_rectangle_follows_the_pointer_while_held_and_undoes_in_one_step(self):
        app, canvas = self.app, self.canvas
        self.choose_tool("r", "Rectangle")
        # Through a smaller box first: its right and bottom sides must not stay.
        self.hold(line_points((50, 60), (150, 130), 20) + line_points((150, 130), (250, 200), 20))
        p = PEN_SIZE
        ring = 201 * 141 - (201 - 2 * p) * (141 - 2 * p)

        def outline(img):
            return (img.count(PEN, 50, 60, 251, 60 + p) == 201 * p  # top side, inside the box
                    and img.count(PEN, 50, 60, 50 + p, 201) == 141 * p  # left side
                    and img.count(PEN, 247, 60, 251, 201) == 141 * p  # right side through the pointer
                    and img.count(PEN) == ring)  # and nothing else: the earlier outlines are gone

        self.wait_pixels(canvas, outline, what="the rectangle's outline while the button is held")
        self.let_go()
        # The release enters the picture: a following key is handled after it.
        self.choose_tool("e", "Ellipse")
        self.wait_pixels(canvas, outline, what="the rectangle after the release")
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 0, what="the whole rectangle undone by one Ctrl+Z")

    def test_shift_makes_a_circle(self):
        self.choose_tool("e", "Ellipse")
        # 60 across and 150 down: the larger side wins, a 151-pixel circle.
        self.hold(line_points((100, 50), (160, 200), 25), modifier="shift")

        def circle(img):
            return (img.pixel(175, 50) == PEN and img.pixel(175, 200) == PEN  # top and bottom
                    and img.pixel(100, 125) == PEN and img.pixel(250, 125) == PEN  # left and right
                    and img.pixel(100, 50) != PEN and img.pixel(175, 125) != PEN  # not a corner, nor the middle
                    and img.count(PEN, 100, 50, 175, 201) == img.count(PEN, 176, 50, 251, 201)  # mirror halves
                    and img.count(PEN) == img.count(PEN, 100, 50, 251, 201))  # nothing outside the box

        self.wait_pixels(self.canvas, circle, what="a circle while Shift and the button are held")
        self.let_go(modifier="shift")
        self.choose_tool("r", "Rectangle")
        self.wait_pixels(self.canvas, circle, what="the circle after the release")

    def test_escape_gives_the_drag_up(self):
        app, canvas = self.app, self.canvas
        self.choose_tool("r", "Rectangle")
        self.hold(line_points((40, 40), (300, 220), 30))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 0, what="the outline while held")
        app.xdotool("key", "Escape")
        self.wait_pixels(canvas, lambda img: img.count(PEN) == 0, what="nothing once Escape is pressed")
        app.xdotool("mousemove", "--window", str(canvas.id), "320", "240")
        self.let_go()
        self.choose_tool("b", "Pen")
        self.assertEqual(canvas.capture().count(PEN), 0, "nothing is drawn at the release")


if __name__ == "__main__":
    unittest.main()
