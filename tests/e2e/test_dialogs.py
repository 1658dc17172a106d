"""Dialogs that outlive the window they were opened over."""

import unittest

from harness import E2ETestCase


class DialogParentTests(E2ETestCase):

    def test_drawing_window_closed_while_exit_confirmation_is_open_ends_cleanly(self):
        app = self.start()
        canvas, options = self.start_project(app, "Orphan", 200, 150)
        app.close_request(options)
        question = app.wait_window("Exit Confirmation")
        mark = app.mark()
        # Closing the drawing window ends the program and takes the options
        # window, and with it the open question, away.
        app.close_request(canvas)
        self.assertExited(app, 0)
        self.assertNotIn("Close canceled", app.lines_since(mark))
        self.assertEqual(app.stderr(), "", "stderr" + app.report())
        self.assertFalse(app.xserver.x.exists(question.id))


if __name__ == "__main__":
    unittest.main()
