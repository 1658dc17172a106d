"""The program on a desktop with a window manager (openbox): where the windows go,
which one has the keyboard, and that a person never has to click twice."""

import os
import unittest

from harness import E2ETestCase, drawing_title, line_points, read_png, wait_until

PEN = (40, 40, 40)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


class DesktopTests(E2ETestCase):

    def work_area(self):
        x = self.xserver.x
        root = x.x.XDefaultRootWindow(x.dpy)
        area = x.longs(root, "_NET_WORKAREA")
        return tuple(area[:4]) if area else (0, 0, self.xserver.width, self.xserver.height)

    def stacking(self):
        """Top-level ids from bottom to top, as the window manager stacks them."""
        return [w for w, _, _, _ in self.xserver.x.toplevels()]

    def create(self, app, name, width=None, height=None, grid=False, cell=None, fullscreen=False,
               setup=None):
        """Submits the form as a person would, leaving the windows where the program put them."""
        setup = setup or app.wait_window(self.setup_title())
        self.fill_form(app, setup, name, None if width is None else str(width),
                       None if height is None else str(height), grid, cell)
        if fullscreen:
            app.key(setup, self.setup_ui.mnemonic("fullscreen"))
        app.mark()
        self.submit(app, setup)
        app.expect_line("Creating project '%s'" % name)
        canvas = app.wait_window(drawing_title(name))
        options = app.wait_window(self.options_title())
        w, h = (self.xserver.width, self.xserver.height) if fullscreen else (width, height)
        self.wait_pixels(canvas, lambda img: img.width == w and img.height == h, what="the full drawing window")
        return canvas, options

    def panel_above(self, canvas, options):
        order = self.stacking()
        return order.index(options.id) > order.index(canvas.id)

    def test_windows_side_by_side_or_the_panel_above(self):
        app = self.start()
        area = self.work_area()
        cases = [
            dict(name="Freehand", width=800, height=600),
            dict(name="Grid", width=640, height=480, grid=True, cell="16"),
            dict(name="Full", fullscreen=True),
            dict(name="Dot", width=1, height=1),
            dict(name="Wide", width=1200, height=700),  # no room beside it
        ]
        for case in cases:
            with self.subTest(case["name"]):
                canvas, options = self.create(app, **case)
                # the window manager has framed both and settled
                wait_until(lambda: canvas.frame() != canvas.geometry() and options.frame() != options.geometry()
                           or case.get("fullscreen"), what="both windows framed")
                if case.get("fullscreen"):
                    self.assertEqual(canvas.geometry(), (0, 0, self.xserver.width, self.xserver.height))
                    self.assertEqual(canvas.frame(), canvas.geometry(), "no decorations")
                    self.assertIn("_NET_WM_STATE_FULLSCREEN", canvas.states())
                if case["name"] in ("Full", "Wide"):
                    wait_until(lambda: self.panel_above(canvas, options), what="the panel above the picture")
                    # it stays above when the drawing window is used
                    app.click(canvas, 5, 5)
                    app.focus(canvas)
                    self.assertTrue(self.panel_above(canvas, options), "the panel went under the picture")
                else:
                    wait_until(lambda: not overlap(canvas.frame(), options.frame()),
                               what="the windows apart: %r, %r" % (canvas.frame(), options.frame()))
                    self.assertTrue(inside(canvas.frame(), area), (canvas.frame(), area))
                    self.assertTrue(inside(options.frame(), area), (options.frame(), area))
                app.key(options, self.options_ui.mnemonic("new"))
                if case["name"] in ("Full", "Wide"):
                    self.discard_changes(app)  # the click painted
                app.wait_window_gone(canvas)
        app.key(app.wait_window(self.setup_title()), self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_a_maximised_drawing_window_keeps_the_panel_above_it(self):
        app = self.start()
        canvas, options = self.create(app, "Big", 640, 480)
        wait_until(lambda: not overlap(canvas.frame(), options.frame()), what="the windows side by side")
        self.xserver.x.maximise(canvas.id)
        wait_until(lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= canvas.states(),
                   what="the drawing window maximised")
        # grown over the panel's place
        wait_until(lambda: overlap(canvas.frame(), options.frame()), what="the drawing window over the panel's place")
        wait_until(lambda: self.panel_above(canvas, options), what="the panel above the maximised picture")
        # it stays above when the drawing window is used, and its tools answer
        app.click(canvas, 5, 5)
        app.focus(canvas)
        self.assertTrue(self.panel_above(canvas, options), "the panel went under the picture")
        app.mark()
        app.key(options, self.options_ui.mnemonic("clear"))
        app.expect_line("Canvas cleared")
        app.key(options, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        self.assertExited(app, 0)

    def test_first_press_paints_dialogs_take_the_keys_and_the_panel_undoes(self):
        app = self.start()
        canvas, options = self.create(app, "Desk", 400, 300)
        bg = self.background()

        # after using the panel, the first drag paints
        app.fill(options, self.options_ui.mnemonic("penSize"), "6")
        app.key(options, "Tab")
        self.assertFalse(app.has_focus(canvas))
        app.drag(canvas, line_points((20, 20), (200, 20)))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 400, 60) > 500, what="the first drag painted")

        # Clear, then the panel's Undo brings the stroke back; its keys redo and undo
        self.caught_up(app, canvas)
        before = canvas.capture()
        app.mark()
        app.key(options, self.options_ui.mnemonic("clear"))
        app.expect_line("Canvas cleared")
        self.wait_pixels(canvas, lambda img: img.count(bg) == 400 * 300, what="a cleared picture")
        app.key(options, self.options_ui.mnemonic("undo"))
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.rgb == before.rgb, what="the stroke back")
        app.key(options, "ctrl+shift+z")
        app.expect_line("Redo operation successful")
        self.wait_pixels(canvas, lambda img: img.count(bg) == 400 * 300, what="cleared again")
        app.key(options, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: img.rgb == before.rgb, what="the stroke back again")

        # Ctrl+S in the drawing window: the dialog has the keys, a typed path and Enter export
        app.focus(canvas)
        app.press("ctrl+s")
        dialog = app.wait_window("Save File")
        wait_until(lambda: app.has_focus(dialog), what="the dialog focused")
        path = os.path.join(app.tmp, "typed.png")
        app.press("ctrl+a")
        app.xdotool("type", "--delay", "30", path)
        app.press("Return")
        app.expect_line("File exported as: " + path)
        exported = wait_until(lambda: read_png(path), what="the exported file")
        self.assertEqual(exported.rgb, before.rgb)

        # closing the drawing window with changes asks over it; Escape cancels
        app.drag(canvas, line_points((20, 200), (200, 200)))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 180, 400, 240) > 500, what="a second stroke")
        app.mark()
        app.close_request(canvas)
        question = app.wait_window("Discard Changes")
        wait_until(lambda: app.has_focus(question), what="the question focused")
        self.assertTrue(self.panel_above(canvas, question) or not overlap(canvas.frame(), question.frame()))
        app.press("Escape")
        app.expect_line("Discard canceled")
        app.wait_window_gone(question)
        self.assertTrue(app.running())

        # New project, Discard: no complaint from GTK (checked at the end of every test)
        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)
        app.key(app.wait_window(self.setup_title()), self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)


if __name__ == "__main__":
    unittest.main()
