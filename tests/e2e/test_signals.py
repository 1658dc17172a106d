"""Signals sent to the real program: each closes it at once, whatever it shows."""

import signal
import unittest

from harness import E2ETestCase, line_points

PEN = (40, 40, 40)


class SignalTests(E2ETestCase):

    def test_each_signal_closes_at_once_and_says_what_is_lost(self):
        # (signal, what the program shows when it comes, exit status)
        cases = [
            (signal.SIGTERM, "form", 0),
            (signal.SIGINT, "idle project", 0),
            (signal.SIGHUP, "changed project", 1),
            (signal.SIGTERM, "question open", 1),
        ]
        for sent, situation, status in cases:
            with self.subTest(signal=sent.name, situation=situation):
                app = self.start()
                if situation == "form":
                    app.wait_window(self.setup_title())
                else:
                    canvas, options = self.start_project(app, "Signal", 200, 120)
                    if situation != "idle project":
                        app.drag(canvas, line_points((20, 20), (180, 100), 10))
                        self.wait_pixels(canvas, lambda img: img.count(PEN) > 300, what="a stroke")
                    if situation == "question open":
                        app.key(options, self.options_ui.mnemonic("new"))
                        app.wait_window("Discard Changes")
                mark = app.mark()
                app.proc.send_signal(sent)
                # No pointer moves and no key is pressed: the signal alone must end it.
                self.assertExited(app, status, timeout=10)
                after = app.lines_since(mark)
                self.assertIn("Closing on " + sent.name, after, app.report())
                lost = "Error: the picture's changes since it was last exported are lost."
                self.assertEqual(lost in after, status == 1, app.report())
                app.stop()


if __name__ == "__main__":
    unittest.main()
