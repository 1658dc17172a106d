"""Start-up, configuration folder, setup form and the drawing window's life."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import E2ETestCase, exe_path, proc_comm, wait_until

BANNER_FIRST = "# Vorlapad - A simple bitmap drawing program created with"


class StartTests(E2ETestCase):

    def config_lines(self, home):
        config = os.path.join(home, ".config", "Vorlapad")
        return ("Using configuration directory: " + config,
                "Directory '%s/brushes' not found - created." % config)

    def test_first_and_second_start_from_root_folder(self):
        app = self.start(cwd="/")
        setup_line = app.expect_line("Setup window started")
        setup = app.wait_window(self.setup_title())
        lines = app.lines()

        banner = lines[:5]
        self.assertEqual(banner[0], "", lines)
        for line in banner[1:4]:
            self.assertTrue(line.startswith("# "), lines)
        self.assertTrue(banner[1].startswith(BANNER_FIRST), banner[1])
        self.assertEqual(banner[3], "# Created on 10/07/2024")
        self.assertEqual(banner[4], "")
        self.assertEqual(proc_comm(app.pid), "Vorlapad")
        wm_class = (setup.property("WM_CLASS") or b"").split(b"\0")
        self.assertIn(b"Vorlapad", wm_class, "the program name GTK gives its windows")

        using, created = self.config_lines(app.home)
        between = lines[5:setup_line]
        self.assertEqual(between, [using, created], app.report())
        self.assertTrue(os.path.isdir(os.path.join(app.home, ".config/Vorlapad/brushes")))
        self.assertFalse(os.path.exists(os.path.join(app.env["XDG_CONFIG_HOME"], "Vorlapad")),
                         "only HOME/.config may be used")

        # the form's own "close" button ends the program
        app.key(setup, self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)

        again = self.start(home=app.home, cwd="/")
        second_setup_line = again.expect_line("Setup window started")
        setup = again.wait_window(self.setup_title())
        self.assertEqual(again.lines()[5:second_setup_line], [using], again.report())
        # title-bar close of the setup window ends the program too
        again.close_request(setup)
        self.assertExited(again, 0)

    def test_plain_file_named_brushes_is_left_alone(self):
        app_home = self.start_home_with_file()
        app = self.start(home=app_home)
        setup_line = app.expect_line("Setup window started")
        app.wait_window(self.setup_title())
        using, created = self.config_lines(app_home)
        self.assertIn(using, app.lines()[:setup_line])
        self.assertNotIn(created, app.lines())
        with open(os.path.join(app_home, ".config/Vorlapad/brushes"), "rb") as f:
            self.assertEqual(f.read(), b"not a folder\n")
        self.assertTrue(app.running(), app.report())

    def start_home_with_file(self):
        home = tempfile.mkdtemp(prefix="vorlapad-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, ".config/Vorlapad"))
        with open(os.path.join(home, ".config/Vorlapad/brushes"), "wb") as f:
            f.write(b"not a folder\n")
        return home


class ProjectStartTests(E2ETestCase):

    def test_invalid_input_keeps_form_then_valid_submit_opens_canvas(self):
        app = self.start()
        setup = app.wait_window(self.setup_title())
        bad_rows = [  # (name, width, height)
            ("Sketch 1", "320", "240"),
            ("Meadow7", "320", ""),
            ("Meadow7", "80px", "240"),
        ]
        for name, width, height in bad_rows:
            with self.subTest(name=name, width=width, height=height):
                self.fill_form(app, setup, name, width, height)
                mark = app.mark()
                self.submit(app, setup)
                app.expect_line("Error: Invalid input provided for project creation")
                dialog = app.wait_window("Error")
                self.assertNotIn("Creating project 'Meadow7'", app.lines_since(mark))
                app.key(dialog, "Escape")
                app.wait_window_gone(dialog)
                self.assertIn(setup.id, app.find_windows(self.setup_title()))

        # a colour that no default could give
        bg = self.choose_colour(app, setup, "backgroundColour")
        self.assertNotEqual(bg, self.background())
        # only the width is corrected: name and height must still be what was typed
        self.fill_form(app, setup, width="0320")
        mark = app.mark()
        self.submit(app, setup)
        created = app.expect_line("Creating project 'Meadow7'")
        if self.options_ui is not None:
            options = app.expect_line("Options window started", start=mark)
        else:
            options = created
        started = app.expect_line("Canvas thread started", start=mark)
        self.assertLess(created, started)
        self.assertLessEqual(created, options)
        self.assertLess(options, started)

        canvas = app.wait_window("Vorlapad - Meadow7")
        app.wait_window_gone(setup)
        _, _, w, h = canvas.geometry()
        self.assertEqual((w, h), (320, 240))
        wait_until(lambda: canvas.property("_NET_WM_ICON"), what="the drawing window's icon")
        self.wait_pixels(canvas, lambda img: img.count(bg) == 320 * 240,
                         what="a canvas filled with %r" % (bg,))

        # closing the drawing window ends the whole program, without a question
        app.close_request(canvas)
        self.assertExited(app, 0)
        self.assertEqual(app.find_windows("Vorlapad - Meadow7"), [])

    def test_size_the_display_cannot_give_returns_to_a_usable_form(self):
        app = self.start()
        for width, height in [("100000", "240"), ("320", "0")]:
            with self.subTest(width=width, height=height):
                setup = app.wait_window(self.setup_title())
                self.fill_form(app, setup, "Huge", width, height)
                app.mark()
                self.submit(app, setup)
                app.expect_prefix("Error: ", timeout=20)
                app.dismiss_error()
                self.assertTrue(app.running(), app.report())
                self.assertEqual(app.find_windows("Vorlapad - Huge"), [])

        canvas, _ = self.start_project(app, "Fits", 200, 100)
        self.assertEqual(canvas.geometry()[2:], (200, 100))
        app.close_request(canvas)
        self.assertExited(app, 0)

    def test_full_screen_takes_the_primary_monitor_size_and_ignores_typed_size(self):
        app = self.start()
        setup = app.wait_window(self.setup_title())
        self.fill_form(app, setup, "Whole", "abc", "")
        app.key(setup, self.setup_ui.mnemonic("fullscreen"))
        self.submit(app, setup)
        app.expect_line("Creating project 'Whole'")
        canvas = app.wait_window("Vorlapad - Whole")
        # the window manager makes it full screen after it maps
        wait_until(lambda: canvas.geometry()[2:] == (self.xserver.width, self.xserver.height),
                   what="the drawing window over the whole screen")
        app.close_request(canvas)
        self.assertExited(app, 0)


class OpenConfigTests(E2ETestCase):
    """The form's button shows the configuration folder with the file manager."""

    def fake_path(self, with_opener):
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-path-")
        self.addCleanup(shutil.rmtree, folder, True)
        record = os.path.join(folder, "opened.txt")
        if with_opener:
            opener = os.path.join(folder, "xdg-open")
            with open(opener, "w") as f:
                # one argument per line, so that a split or shell-expanded path shows
                f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && mv "%s.part" "%s"\n'
                        % (record, record, record))
            os.chmod(opener, 0o755)
        return folder, record

    def test_runs_the_opener_with_the_folder_as_one_argument(self):
        path, record = self.fake_path(with_opener=True)
        # a blank and a semicolon in the folder show any splitting or shell use
        home = tempfile.mkdtemp(prefix="vorlapad e2e; home-")
        self.addCleanup(shutil.rmtree, home, True)
        app = self.start(home=home, extra_env={"PATH": path + ":/usr/bin:/bin"})
        setup = app.wait_window(self.setup_title())
        app.key(setup, self.setup_ui.mnemonic("openConfig"))
        wait_until(lambda: os.path.exists(record), what="the opener to run")
        with open(record) as f:
            self.assertEqual(f.read().splitlines(), [os.path.join(app.home, ".config", "Vorlapad")])
        self.assertNotIn("Error", "".join(app.lines()))
        app.key(setup, self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_an_opener_that_cannot_start_is_reported_and_the_form_stays(self):
        path, _ = self.fake_path(with_opener=False)
        app = self.start(extra_env={"PATH": path})
        setup = app.wait_window(self.setup_title())
        app.key(setup, self.setup_ui.mnemonic("openConfig"))
        line = app.expect_prefix("Error: Could not open the configuration folder: ")
        self.assertIn("xdg-open", line)
        app.dismiss_error()
        self.assertTrue(app.running(), app.report())
        app.key(setup, self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)


class NoDisplayTests(unittest.TestCase):

    def test_without_a_display_one_line_on_stderr_and_a_failure_status(self):
        home = tempfile.mkdtemp(prefix="vorlapad-e2e-nodisplay-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home}
        r = subprocess.run([exe_path()], cwd="/", env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        self.assertNotEqual(r.returncode, 0)
        errors = [line for line in r.stderr.decode().splitlines() if line.strip()]
        self.assertEqual(len(errors), 1, errors)


if __name__ == "__main__":
    unittest.main()
