"""Unexported work survives a kill or the X server's death: the next start offers it
(also when started with a picture), and Recover shows it; a clean end leaves nothing,
and two programs at once each keep their own."""

import glob
import os
import shutil
import signal
import tempfile
import unittest

from harness import (CHECKER, E2ETestCase, Window, XServer, drawing_title, encode_png, export_as,
                     line_points, read_png, wait_until)

PEN = (40, 40, 40)


def copies(state):
    """The recovery copies' files in a state folder."""
    folder = os.path.join(state, "Vorlapad", "recovery")
    return glob.glob(os.path.join(folder, "*.base")) + glob.glob(os.path.join(folder, "*.changes"))


def snapshot(state):
    """{path: bytes} of the recovery copies' files."""
    found = {}
    for path in copies(state):
        try:
            with open(path, "rb") as f:
                found[path] = f.read()
        except FileNotFoundError:  # replaced meanwhile
            pass
    return found


class RecoveryTestCase(E2ETestCase):

    def state_folder(self):
        """A state folder the test's runs share, gone with the test."""
        state = tempfile.mkdtemp(prefix="vorlapad-e2e-state-")
        self.addCleanup(shutil.rmtree, state, True)
        return state

    def copy_everything(self, app, canvas, state, point, bases=1):
        """Returns once the recovery copy holds all that is drawn: a click at
        `point` (on what is drawn) after the copy first shows is handed over
        within a few seconds, with whatever was drawn before it."""
        pattern = os.path.join(state, "Vorlapad", "recovery", "*.base")
        wait_until(lambda: len(glob.glob(pattern)) >= bases, timeout=20, what="the recovery copy written")
        before = snapshot(state)
        app.click(canvas, *point)
        wait_until(lambda: snapshot(state) != before, timeout=20, what="the copy of all that is drawn")


class RecoveryTests(RecoveryTestCase):

    def draw_and_end(self, state, how, transparent=False):
        """A project with strokes kept in a recovery copy, then ended by `how`."""
        app = self.start(extra_env={"XDG_STATE_HOME": state})
        canvas, _ = self.start_project(app, "Lost", 200, 120, transparent=transparent)
        app.drag(canvas, line_points((20, 20), (180, 100), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 300, what="a stroke")
        folder = os.path.join(state, "Vorlapad", "recovery")
        # The first hand-over comes at the stroke's first pass; the rest of it
        # within a few seconds (on so small a picture, as a new base).
        wait_until(lambda: glob.glob(os.path.join(folder, "*.base")), what="the recovery copy written")
        first = open(glob.glob(os.path.join(folder, "*.base"))[0], "rb").read()

        def copied():
            files = glob.glob(os.path.join(folder, "*.base")) + glob.glob(os.path.join(folder, "*.changes"))
            return len(files) > 1 or open(files[0], "rb").read() != first
        wait_until(copied, timeout=20, what="the whole stroke in the copy")
        if how == "kill":
            os.killpg(app.pid, signal.SIGKILL)
            app.proc.wait(10)
        else:
            app.proc.send_signal(signal.SIGTERM)
            self.assertExited(app, 1, timeout=10)
        app.stop()

    def test_recover_after_kill_shows_the_strokes(self):
        for how, transparent in (("kill", False), ("kill", True), ("term", False)):
            with self.subTest(how=how, transparent=transparent):
                state = self.state_folder()
                self.draw_and_end(state, how, transparent)
                again = self.start(extra_env={"XDG_STATE_HOME": state})
                again.expect_prefix("Recovery copy found: The project \u201cLost\u201d (200 \u00d7 120 pixels)")
                question = again.wait_window("Recover Work")
                again.key(question, "Return")
                again.expect_line("Recovering 'Lost'")
                canvas = again.wait_window(drawing_title("Lost", changed=True))
                # a transparent picture comes back transparent: the checkerboard beside the stroke
                self.wait_pixels(canvas, lambda img: img.count(PEN) > 300 and
                                 (img.count(CHECKER[1], 0, 0, 200, 120) > 1000) == transparent,
                                 what="the recovered stroke" + (" over the checkerboard" if transparent else ""))
                # its window has the next case's title: gone before that case looks for it
                again.stop()

    def test_nothing_is_offered_after_a_clean_end(self):
        for how in ("close", "export then close"):
            with self.subTest(how=how):
                state = self.state_folder()
                app = self.start(extra_env={"XDG_STATE_HOME": state})
                canvas, options = self.start_project(app, "Kept", 200, 120)
                app.drag(canvas, line_points((20, 20), (180, 100), 10))
                self.wait_pixels(canvas, lambda img: img.count(PEN) > 300, what="a stroke")
                wait_until(lambda: copies(state), what="the recovery copy written")
                if how == "export then close":
                    target = os.path.join(state, "kept.png")
                    start = export_as(app, options, self.options_ui.mnemonic("export"), target)
                    app.expect_line("File exported as: %s" % target, start=start)
                    wait_until(lambda: not copies(state), what="the copy gone with everything exported")
                app.key(options, self.options_ui.mnemonic("close"))
                if how == "close":
                    self.discard_changes(app)
                self.assertExited(app, 0)
                self.assertEqual(copies(state), [], "nothing left to recover")
                # the offer is made before the form takes any input: by the time a
                # project starts from it, none was made
                again = self.start(extra_env={"XDG_STATE_HOME": state})
                self.start_project(again, "Next", 100, 80)
                self.assertEqual([line for line in again.lines() if line.startswith("Recovery copy")], [])
                again.stop()

    def test_started_with_a_picture_the_offer_comes_first_and_the_copy_exports_where_it_last_did(self):
        state = self.state_folder()
        env = {"XDG_STATE_HOME": state}
        app = self.start(extra_env=env)
        canvas, options = self.start_project(app, "Lost", 200, 120)
        app.drag(canvas, line_points((20, 20), (180, 20), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 200, 40) > 300, what="a first stroke")
        target = os.path.join(state, "lost.png")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: %s" % target, start=start)
        wait_until(lambda: read_png(target), what="the export written")
        # more strokes after the export: the copy that keeps them names the file
        app.drag(canvas, line_points((20, 100), (180, 100), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 80, 200, 120) > 300, what="a second stroke")
        self.copy_everything(app, canvas, state, (100, 100))
        os.killpg(app.pid, signal.SIGKILL)
        app.proc.wait(10)
        app.stop()

        photo = os.path.join(state, "photo.png")
        with open(photo, "wb") as f:
            f.write(encode_png(64, 48, bytes((90, 140, 200, 255)) * (64 * 48)))
        # Later: the picture named opens at once after the question
        again = self.start(extra_env=env, args=[photo])
        again.expect_prefix("Recovery copy found: The project “Lost” (200 × 120 pixels)")
        question = again.wait_window("Recover Work")
        again.key(question, "Escape")
        again.expect_line("Recovery copy kept for later")
        again.expect_line("Creating project 'photo'")
        opened = again.wait_window(drawing_title("photo.png"))
        self.wait_pixels(opened, lambda img: img.count((90, 140, 200)) == 64 * 48, what="the picture named")
        again.key(again.wait_window(self.options_title()), self.options_ui.mnemonic("close"))
        self.assertExited(again, 0)

        # Recover: the work, named by the file it was exported to, and exported there
        third = self.start(extra_env=env, args=[photo])
        question = third.wait_window("Recover Work")
        third.key(question, "Return")
        third.expect_line("Recovering 'Lost'")
        recovered = third.wait_window(drawing_title("lost.png", changed=True))
        self.wait_pixels(recovered, lambda img: img.count(PEN, 0, 0, 200, 40) > 300 and
                         img.count(PEN, 0, 80, 200, 120) > 300, what="both strokes recovered")
        self.assertEqual([line for line in third.lines() if line.startswith("Creating project 'photo'")], [])
        known = {w for w, _, _, _ in self.xserver.x.toplevels()}
        third.key(recovered, "ctrl+s")
        dialog = third.wait_window("Save File")
        known |= {dialog.id}
        start = third.mark()
        third.key(dialog, "Return")  # the name proposed
        found = wait_until(lambda: [w for w, _, viewable, _ in self.xserver.x.toplevels()
                                    if viewable and w not in known], what="the question whether to replace it")
        third.key(Window(third, found[0], "question"), "alt+r")
        third.expect_line("File exported as: %s" % target, start=start)
        wait_until(lambda: (lambda png: png and png.count(PEN, 0, 80, 200, 120) > 300)(read_png(target)),
                   what="the recovered work written over the export")

    def test_two_programs_at_once_keep_and_recover_their_own(self):
        state = self.state_folder()
        env = {"XDG_STATE_HOME": state}
        strokes = {"Across": ((20, 60), (180, 60)), "Down": ((100, 10), (100, 110))}
        apps = []
        for name, (a, b) in strokes.items():
            app = self.start(extra_env=env)
            canvas, _ = self.start_project(app, name, 200, 120)
            app.drag(canvas, line_points(a, b, 10))
            self.wait_pixels(canvas, lambda img: img.count(PEN) > 300, what="the stroke of " + name)
            self.copy_everything(app, canvas, state, a, bases=len(apps) + 1)
            apps.append(app)
        # the second started while the first ran: neither is offered the other's
        for app in apps:
            self.assertEqual([line for line in app.lines() if line.startswith("Recovery copy")], [])
        for app in apps:
            os.killpg(app.pid, signal.SIGKILL)
            app.proc.wait(10)
            app.stop()

        recovered = set()
        for _ in strokes:
            again = self.start(extra_env=env)
            found = again.expect_prefix("Recovery copy found: ")
            name = next(n for n in strokes if "“%s”" % n in found)
            again.key(again.wait_window("Recover Work"), "Return")
            again.expect_line("Recovering '%s'" % name)
            canvas = again.wait_window(drawing_title(name, changed=True))
            (x0, y0), (x1, y1) = strokes[name]
            ox, oy = next(a for n, (a, _) in strokes.items() if n != name)
            # its own stroke, and not the other's start
            self.wait_pixels(canvas, lambda img: img.count(PEN, x0, y0, x1 + 1, y1 + 1) > 100 and
                             img.count(PEN, ox - 3, oy - 3, ox + 4, oy + 4) == 0,
                             what="the stroke of " + name + " alone")
            recovered.add(name)
            # Close with Discard: the copy recovered goes with the project
            again.key(again.wait_window(self.options_title()), self.options_ui.mnemonic("close"))
            self.discard_changes(again)
            self.assertExited(again, 0)
        self.assertEqual(recovered, set(strokes))
        self.assertEqual(copies(state), [])

    def test_later_keeps_the_copy_for_the_next_start(self):
        state = self.state_folder()
        self.draw_and_end(state, "kill")
        again = self.start(extra_env={"XDG_STATE_HOME": state})
        question = again.wait_window("Recover Work")
        again.key(question, "Escape")  # Later
        again.expect_line("Recovery copy kept for later")
        again.stop()
        third = self.start(extra_env={"XDG_STATE_HOME": state})
        third.wait_window("Recover Work")
        folder = os.path.join(state, "Vorlapad", "recovery")
        self.assertEqual(len(glob.glob(os.path.join(folder, "*.base"))), 1)


class LostDisplayRecoveryTests(RecoveryTestCase):
    """The X server is killed under the program: one test a class, since the display goes with it."""

    def test_work_copied_before_the_display_died_is_recovered_on_the_next_display(self):
        state = self.state_folder()
        env = {"XDG_STATE_HOME": state}
        app = self.start(extra_env=env)
        canvas, _ = self.start_project(app, "Lost", 200, 120)
        app.drag(canvas, line_points((20, 20), (180, 20), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 200, 40) > 300, what="the early stroke")
        self.copy_everything(app, canvas, state, (100, 20))
        # drawn after the copy: it may or may not reach the disk before the end
        app.drag(canvas, line_points((20, 100), (180, 100), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 80, 200, 120) > 300, what="the later stroke")

        start = app.mark()
        # The test's own connection dies with the server: never used again.
        self.xserver.x.dpy = None
        self.xserver.proc.send_signal(signal.SIGKILL)
        self.assertExited(app, 1, timeout=60)
        app.expect_line("Error: the display was lost; Vorlapad ends.", start=start)
        self.assertTrue(any(path.endswith(".base") for path in copies(state)), "the copy stays")
        app.stop()

        # A new display, as after logging in again; it ends with this test.
        self.xserver = XServer(*self.screen)
        self.addCleanup(self.xserver.stop)
        again = self.start(extra_env=env)
        again.expect_prefix("Recovery copy found: The project \u201cLost\u201d (200 \u00d7 120 pixels)")
        again.key(again.wait_window("Recover Work"), "Return")
        again.expect_line("Recovering 'Lost'")
        recovered = again.wait_window(drawing_title("Lost", changed=True))
        self.wait_pixels(recovered, lambda img: img.count(PEN, 0, 0, 200, 40) > 300, what="the early stroke recovered")


if __name__ == "__main__":
    unittest.main()
