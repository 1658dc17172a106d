"""Unexported work survives a kill: the next start offers it, and Recover shows it."""

import glob
import os
import shutil
import signal
import tempfile
import unittest

from harness import CHECKER, E2ETestCase, drawing_title, line_points, wait_until

PEN = (40, 40, 40)


class RecoveryTests(E2ETestCase):

    def state_folder(self):
        """A state folder the test's runs share, gone with the test."""
        state = tempfile.mkdtemp(prefix="vorlapad-e2e-state-")
        self.addCleanup(shutil.rmtree, state, True)
        return state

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


if __name__ == "__main__":
    unittest.main()
