"""Zoom and scroll through the real program on a 1920 × 1080 desktop: a picture larger
than the screen opens whole, every corner of it can be reached and drawn on, and a
sprite zoomed in paints the cell under the pointer."""

import os
import unittest

from harness import E2ETestCase, drawing_title, line_points, read_png, wait_until

PEN = (40, 40, 40)
BAR = 12  # the scroll bars' thickness
TRACK, THUMB = (208, 208, 208), (104, 104, 104)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


class ViewTests(E2ETestCase):
    screen = (1920, 1080)

    def open_project(self, app, name, width, height, grid=False, cell=None):
        setup = app.wait_window(self.setup_title())
        self.fill_form(app, setup, name, str(width), str(height), grid, cell)
        app.mark()
        self.submit(app, setup)
        app.expect_line("Creating project '%s'" % name)
        canvas = app.wait_window(drawing_title(name))
        options = app.wait_window(self.options_title())
        return canvas, options

    def work_area(self):
        x = self.xserver.x
        area = x.longs(x.x.XDefaultRootWindow(x.dpy), "_NET_WORKAREA")
        return tuple(area[:4]) if area else (0, 0) + self.screen

    @staticmethod
    def panel_margin(options):
        """How far past the picture's edges the view scrolls where the panel floats
        over it: the panel's width and the frame allowed for it."""
        return options.geometry()[2] + 16

    def keys_to(self, app, canvas, *keys):
        app.focus(canvas)
        for key in keys:
            app.press(key)

    def export(self, app, canvas, name):
        app.focus(canvas)
        app.press("ctrl+s")
        dialog = app.wait_window("Save File")
        wait_until(lambda: app.has_focus(dialog), what="the dialog focused")
        path = os.path.join(app.tmp, name)
        app.press("ctrl+a")
        app.xdotool("type", "--delay", "30", path)
        app.press("Return")
        app.expect_line("File exported as: " + path)
        return wait_until(lambda: read_png(path), what="the exported file")

    def test_a_picture_larger_than_the_screen_opens_whole_and_its_far_corner_takes_a_stroke(self):
        app = self.start()
        bg = self.background()
        canvas, options = self.open_project(app, "Big", 4000, 3000)
        screen = (0, 0) + self.screen
        # 25 %: the whole picture in 1000 × 750, frame and all on the screen
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (1000, 750)
                         and img.count(bg) == 1000 * 750, what="the whole picture at 25 %")
        wait_until(lambda: canvas.frame() != canvas.geometry(), what="the window framed")
        self.assertTrue(inside(canvas.frame(), screen), (canvas.frame(), screen))

        # 100 % grows the window to what the screen holds, with scroll bars along
        # both edges; then the wheel scrolls to the bottom and Shift+wheel to the right edge
        self.keys_to(app, canvas, "ctrl+1")
        wait_until(lambda: canvas.geometry()[2] > 1000 and canvas.geometry()[3] > 750, what="a larger window")
        wait_until(lambda: inside(canvas.frame(), screen), what="the grown window on the screen: %r"
                   % (canvas.frame(),))
        _, _, whole_width, whole_height = canvas.geometry()
        # the view; the panel floats over it, so it scrolls the margin past the edges
        view_width, view_height = whole_width - BAR, whole_height - BAR
        margin = self.panel_margin(options)
        width, height = view_width - margin, view_height - margin  # the picture's bottom-right, scrolled to
        app.point_at(canvas, view_width // 2, view_height // 2)
        app.xdotool("click", "--repeat", "70", "--delay", "5", "5",
                    "keydown", "shift", "click", "--repeat", "80", "--delay", "5", "5", "keyup", "shift")
        stroke = line_points((width - 300, height - 20), (width - 20, height - 20))
        app.drag(canvas, stroke)
        self.caught_up(app, canvas)
        shown = self.wait_pixels(canvas, lambda img: img.count(PEN, width - 310, height - 30, width, height) > 1000,
                                 what="the stroke at the bottom-right corner")
        self.assertEqual(shown.count(PEN), shown.count(PEN, width - 310, height - 30, width, height))
        self.assertEqual(shown.pixel(width + 5, height - 20)[:3], (128, 128, 128), "the backdrop past the edge")

        exported = self.export(app, canvas, "big.png")
        self.assertEqual((exported.width, exported.height), (4000, 3000))
        left, top = 4000 - width, 3000 - height  # the window's top-left in the picture
        for x, y in stroke:
            self.assertEqual(exported.pixel(left + x, top + y)[:3], PEN, (x, y))
        self.assertEqual(exported.count(PEN), exported.count(PEN, left + width - 310, top + height - 30, 4000, 3000))
        self.assertEqual(exported.count(PEN), shown.count(PEN), "the window shows the picture at 100 %")

    def test_dragging_the_scroll_bar_thumb_scrolls_without_painting(self):
        app = self.start()
        canvas, options = self.open_project(app, "Wide", 4000, 3000)
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (1000, 750), what="the picture at 25 %")
        wait_until(lambda: canvas.frame() != canvas.geometry(), what="the window framed")
        self.keys_to(app, canvas, "ctrl+1")
        wait_until(lambda: canvas.geometry()[2] > 1000 and canvas.geometry()[3] > 750, what="a larger window")
        _, _, whole_width, whole_height = canvas.geometry()
        width, height = whole_width - BAR, whole_height - BAR
        # 100 % about the centre, then grown: the horizontal thumb, width / 4000
        # of the track long, and the margins past the edges with it (the panel
        # floats over the window), short of the right end
        margin = self.panel_margin(options)
        y = height + BAR // 2
        thumb = round(width * width / (4000 + 2 * margin))
        shown = self.wait_pixels(canvas, lambda img: {img.pixel(x, y)[:3] for x in range(width)} == {TRACK, THUMB},
                                 what="the horizontal bar")
        run = [x for x in range(width) if shown.pixel(x, y)[:3] == THUMB]
        self.assertEqual(len(run), run[-1] - run[0] + 1)
        self.assertLessEqual(abs(len(run) - thumb), 1, len(run))
        self.assertLess(run[-1], width - 50)
        self.assertEqual(shown.pixel(width + BAR // 2, height - 2)[:3], TRACK, "the vertical bar")

        # taken by its middle and dragged to the window's right edge
        app.drag(canvas, [(run[len(run) // 2], y), (width - thumb, y), (width - 1, y)])
        self.wait_pixels(canvas, lambda img: img.pixel(width - 2, y)[:3] == THUMB
                         and img.pixel(width - thumb - 2, y)[:3] == TRACK, what="the thumb at the right end")
        app.click(canvas, width - margin - 5, height - 20)  # clear of the panel, top right
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 0, what="the dot")
        exported = self.export(app, canvas, "wide.png")
        # the view at the picture's right edge: the dot 5 pixels from it (the drag painted nothing)
        self.assertGreater(exported.count(PEN), 0)
        self.assertEqual(exported.count(PEN), exported.count(PEN, 4000 - 10, 0, 4000, 3000))

    def test_a_sprite_zoomed_to_1600_percent_paints_the_cell_under_the_pointer(self):
        app = self.start()
        bg = self.background()
        canvas, _ = self.open_project(app, "Sprite", 16, 16, grid=True, cell="1")
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (16, 16), what="the sprite at 100 %")
        # seven steps up: 200, 300, 400, 600, 800, 1200, 1600 %; the window grows with them
        self.keys_to(app, canvas, *["ctrl+plus"] * 7)
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (256, 256) and img.count(bg) == 256 * 256,
                         what="the sprite at 1600 %")
        app.click(canvas, 5 * 16 + 3, 9 * 16 + 12)
        shown = self.wait_pixels(canvas, lambda img: img.count(PEN) == 16 * 16, what="one cell painted")
        self.assertEqual(shown.count(PEN, 80, 144, 96, 160), 16 * 16, "the cell at column 6, row 10")

    def test_a_small_picture_zoomed_in_grows_beside_the_panel_and_follows_a_resize(self):
        app = self.start()
        bg = self.background()
        canvas, options = self.open_project(app, "Small", 200, 150)
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (200, 150), what="the picture at 100 %")
        wait_until(lambda: canvas.frame() != canvas.geometry() and options.frame() != options.geometry(),
                   what="both windows framed")
        ax, ay, aw, ah = self.work_area()
        left, right, top, bottom = self.xserver.x.longs(canvas.id, "_NET_FRAME_EXTENTS")
        # the drawing window's room: the work area but a column for the panel (at
        # its natural width, with the frame the program allows for)
        room_right = ax + aw - (options.geometry()[2] + 16)
        largest = (room_right - ax - left - right, ah - top - bottom)
        x, y, _, _ = canvas.geometry()
        # 200, 300, 400, 600, 800, 1200 %: from 600 % higher than the room, at 1200 % wider
        for zoom in (2, 3, 4, 6, 8, 12):
            with self.subTest(zoom=zoom):
                self.keys_to(app, canvas, "ctrl+plus")
                size = (min(200 * zoom, largest[0]), min(150 * zoom, largest[1]))
                # the top-left stays unless the grown window would leave the room
                x, y = min(x, room_right - right - size[0]), min(y, ay + ah - bottom - size[1])
                wait_until(lambda: canvas.geometry() == (x, y) + size, what="the window at %r, %r: %r"
                           % ((x, y), size, canvas.geometry()))
                wait_until(lambda: not overlap(canvas.frame(), options.frame()),
                           what="the windows apart: %r, %r" % (canvas.frame(), options.frame()))
                self.assertTrue(inside(canvas.frame(), (ax, ay, aw, ah)), canvas.frame())
                self.assertTrue(inside(options.frame(), (ax, ay, aw, ah)), options.frame())
        self.assertEqual((x, y), (ax + left, ay + top), "the grown window fills the room")

        # the person's own resize: the view follows, the picture fills the smaller
        # window but for the scroll bars
        app.xdotool("windowsize", str(canvas.id), "500", "400")
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (500, 400)
                         and img.count(bg, 0, 0, 500 - BAR, 400 - BAR) == (500 - BAR) * (400 - BAR)
                         and img.count(bg) == (500 - BAR) * (400 - BAR),
                         what="the picture filling the resized window")
        app.mark()
        app.click(canvas, 250, 200)
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 0, what="a dot where clicked")

    def test_a_picture_opened_at_25_percent_shows_its_stroke_at_50_percent_once_zoomed_in(self):
        app = self.start()
        canvas, _ = self.open_project(app, "Quarter", 4000, 3000)
        bg = self.background()
        self.wait_pixels(canvas, lambda img: (img.width, img.height) == (1000, 750)
                         and img.count(bg) == 1000 * 750, what="the whole picture at 25 %")
        # picture row 1200 from column 400 to 3600
        app.drag(canvas, line_points((100, 300), (900, 300), step=50))
        self.wait_pixels(canvas, lambda img: img.count(bg, 0, 300, 1000, 301) < 300, what="the stroke at 25 %")
        self.keys_to(app, canvas, "ctrl+plus")

        def pen_rows(img):
            return [y for y in range(img.height) if img.count(PEN, 0, y, img.width, y + 1)]

        def a_thin_line_of_pen(img):
            rows = pen_rows(img)
            return (img.width, img.height) != (1000, 750) and 0 < len(rows) <= 3 and \
                rows[-1] - rows[0] == len(rows) - 1 and max(img.count(PEN, 0, y, img.width, y + 1) for y in rows) > 700
        # the half-size copy, made only now, shows the stroke's rows in the pen's own colour
        shown = self.wait_pixels(canvas, a_thin_line_of_pen, what="the stroke at 50 %")
        row = max(pen_rows(shown), key=lambda y: shown.count(PEN, 0, y, shown.width, y + 1))
        columns = [x for x in range(shown.width) if shown.pixel(x, row)[:3] == PEN]
        self.assertEqual(len(columns), columns[-1] - columns[0] + 1, "one unbroken run")
        self.assertNoComplaints(app)


class FloatingPanelTests(E2ETestCase):
    """Where the panel floats over the drawing window, and a window the person
    makes larger than the screen."""

    screen = ViewTests.screen
    open_project = ViewTests.open_project
    keys_to = ViewTests.keys_to

    def test_the_far_corner_of_a_large_picture_scrolls_out_from_under_the_floating_panel(self):
        app = self.start()
        bg, backdrop = self.background(), (128, 128, 128)
        canvas, options = self.open_project(app, "Wide", 4000, 3000)
        self.wait_pixels(canvas, lambda img: img.count(bg) == 1000 * 750, what="the whole picture at 25 %")
        self.keys_to(app, canvas, "ctrl+1")
        wait_until(lambda: canvas.geometry()[2] > 1000, what="a larger window")
        wait_until(lambda: overlap(canvas.frame(), options.frame()), what="the panel over the drawing window")
        _, _, width, height = canvas.geometry()
        app.point_at(canvas, (width - BAR) // 2, (height - BAR) // 2)
        # as far right and up as the view goes: past the picture's edge by the margin
        app.xdotool("click", "--repeat", "50", "--delay", "5", "4",
                    "keydown", "shift", "click", "--repeat", "90", "--delay", "5", "5", "keyup", "shift")
        self.caught_up(app, canvas)

        # Left of the panel, which hides the rest: the picture's right edge, then the backdrop.
        shown = min(width - BAR, options.frame()[0] - canvas.geometry()[0])

        def edge(img):
            row = [img.pixel(x, height // 2)[:3] for x in range(shown)]
            if row[-1] != backdrop or bg not in row:
                return None
            return max(x for x, colour in enumerate(row) if colour == bg)
        right = wait_until(lambda: edge(canvas.capture()), what="the backdrop past the picture's right edge")
        # the top-right corner is reachable, and takes a stroke there
        shot = canvas.capture()
        top = next(y for y in range(height) if shot.pixel(right, y)[:3] == bg)
        app.click(canvas, right - 1, top + 1)
        self.wait_pixels(canvas, lambda img: img.pixel(right, top + 2)[:3] == PEN, what="a dot in the far corner")

    def test_a_window_resized_larger_than_the_screen_is_brought_within_it(self):
        app = self.start()
        bg = self.background()
        canvas, options = self.open_project(app, "Room", 400, 300)
        self.wait_pixels(canvas, lambda img: img.count(bg) == 400 * 300, what="the picture at 100 %")
        wait_until(lambda: canvas.frame() != canvas.geometry(), what="the window framed")
        # The panel, which stays over the window once the window covers it, set
        # aside at the screen's edge: where it lies otherwise hides part of the picture.
        app.xdotool("windowmove", str(options.id), "0", "0")
        wait_until(lambda: options.frame()[0] <= 0, what="the panel at the screen's edge")
        app.xdotool("windowsize", str(canvas.id), "3000", "2500")
        screen = (0, 0) + self.screen
        wait_until(lambda: canvas.geometry()[2] > 400 and inside(canvas.frame(), screen),
                   what="the resized window on the screen: %r" % (canvas.frame(),))
        _, _, width, height = canvas.geometry()
        # the picture centred in what is on the screen, whole
        self.wait_pixels(canvas, lambda img: img.count(bg) == 400 * 300
                         and img.pixel(width // 2, height // 2)[:3] == bg, what="the picture in sight")


class FirstZoomOutTests(E2ETestCase):
    """A picture that fits the screen makes its reduced copies only when first zoomed
    out; one this large builds them between pointer events before the zoom shows."""
    screen = (3840, 2160)
    BACKDROP = (128, 128, 128)

    def test_a_large_picture_that_fits_shows_its_stroke_at_50_percent_after_the_first_zoom_out(self):
        app = self.start()
        width, height = 3000, 1500
        canvas, _ = self.start_project(app, "Fits", width, height)
        app.drag(canvas, line_points((100, 700), (2900, 700), step=100))
        self.wait_pixels(canvas, lambda img: img.pixel(2890, 701)[:3] == PEN, what="the stroke at 100 %")
        app.focus(canvas)
        app.press("ctrl+minus")
        # the picture at half its size, centred in the unchanged window; the pen's
        # rows from 700 on reduced to rows from 350 on
        left, top = (width - width // 2) // 2, (height - height // 2) // 2
        shown = self.wait_pixels(canvas, lambda img: img.pixel(5, 5)[:3] == self.BACKDROP
                                 and img.pixel(left + 1000, top + 350)[:3] == PEN,
                                 what="the picture and its stroke at 50 %")
        bg = self.background()
        for row in (top + 340, top + 360):  # clear of the stroke, above and below
            self.assertEqual(shown.count(bg, left, row, left + width // 2, row + 1), width // 2, row)
        self.assertEqual(shown.count(PEN), shown.count(PEN, left, top + 340, left + width // 2, top + 360))
        # strokes go on at 50 %, in picture pixels
        app.drag(canvas, line_points((left + 100, top + 600), (left + 600, top + 600), step=50))
        self.wait_pixels(canvas, lambda img: img.pixel(left + 590, top + 600)[:3] != bg,
                         what="a stroke at 50 %")


if __name__ == "__main__":
    unittest.main()
