"""The options window: export through the real save dialog, close, new project."""

import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (E2ETestCase, Image, Window, drawing_title, encode_png, export_as, line_points, read_png,
                     wait_until, writing_into)

PEN = (40, 40, 40)


def listing(folder):
    return sorted(os.listdir(folder))


class TitleAndQuestionTests(E2ETestCase):
    """The drawing window's title follows the work; the discard question can keep it."""

    def draw(self, app, canvas, y):
        before = canvas.capture().count(PEN)
        app.drag(canvas, line_points((20, y), (180, y), 12))
        return self.wait_pixels(canvas, lambda img: img.count(PEN) > before + 500, what="a stroke")

    def test_the_title_names_the_exported_file_and_marks_unexported_changes(self):
        app = self.start()
        canvas, options = self.start_project(app, "Keepsake", 200, 150)
        self.assertEqual(app.find_windows("Vorlapad - Keepsake"), [canvas.id], "a new project: its name")
        self.draw(app, canvas, 40)
        wait_until(lambda: app.find_windows(drawing_title("Keepsake", changed=True)) == [canvas.id],
                   what="the title marking the change")
        target = os.path.join(app.home, "first.jpg")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: %s (JPEG quality 90)" % target, start=start)
        wait_until(lambda: app.find_windows("Vorlapad - first.jpg") == [canvas.id],
                   what="the title naming the exported file, its own extension kept")
        self.draw(app, canvas, 100)
        wait_until(lambda: app.find_windows(drawing_title("first.jpg", changed=True)) == [canvas.id],
                   what="the title marking the change since the export")
        self.assertNoComplaints(app)

    def test_the_file_type_choice_renames_the_file_and_the_line_reports_the_jpeg_quality(self):
        app = self.start()
        canvas, options = self.start_project(app, "Typed", 120, 90)
        self.draw(app, canvas, 40)
        app.key(options, self.options_ui.mnemonic("export"))
        dialog = app.wait_window("Save File")
        # the file type's menu, from PNG down to JPEG; then back in the name field
        app.key(dialog, "alt+t", "space", "Down", "Return")
        start = app.mark()
        app.key(dialog, "alt+n", "Return")
        target = os.path.join(app.home, "Typed.jpg")  # no ~/Pictures: the home folder
        app.expect_line("File exported as: %s (JPEG quality 90)" % target, start=start)
        with open(target, "rb") as f:
            self.assertEqual(f.read(3), b"\xff\xd8\xff", "a JPEG file")
        wait_until(lambda: app.find_windows("Vorlapad - Typed.jpg") == [canvas.id], what="the title")

    def test_export_in_the_discard_question_writes_the_file_then_closes(self):
        app = self.start()
        canvas, options = self.start_project(app, "Keepsake", 200, 150)
        drawn = self.draw(app, canvas, 60)
        app.key(options, self.options_ui.mnemonic("close"))
        question = app.wait_window("Discard Changes")
        app.key(question, "alt+e")
        dialog = app.wait_window("Save File")
        target = os.path.join(app.home, "kept.png")
        app.key(dialog, "ctrl+a")
        app.type_text(dialog, target)
        start = app.mark()
        app.key(dialog, "Return")
        app.expect_line("File exported as: " + target, start=start)
        app.expect_line("Close button pressed - exiting", start=start)
        self.assertExited(app, 0)
        self.assertEqual(read_png(target).rgb, drawn.rgb, "the file holds the picture as it was")


class ExportTests(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.app = cls.start_shared()
        cls.pictures = os.path.join(cls.app.home, "Pictures")
        os.makedirs(cls.pictures)
        cls.canvas, cls.options = cls.start_project(cls.app, "Snap", 320, 240)
        cls.app.drag(cls.canvas, line_points((10, 200), (300, 20), 12))
        cls.caught_up(cls.app, cls.canvas)
        wait_until(lambda: cls.canvas.capture().count(PEN) > 1000, what="a stroke to export")

    def open_save_dialog(self):
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("export"))
        return self.app.wait_window("Save File")

    def viewable(self):
        return {w for w, _, viewable, _ in self.app.xserver.x.toplevels() if viewable}

    def answer_replace_question(self, dialog, key):
        """Accepts the name in the save dialog; GTK's untitled question about
        replacing the existing file must come, and gets `key`."""
        before = self.viewable()

        def question():
            return next(iter(self.viewable() - before), None)
        # A Return typed while the chooser still reads the typed name's folder is
        # dropped (as in App.confirm_chooser): typed again while nothing came of it.
        for attempt in range(3):
            self.app.key(dialog, "Return")
            try:
                found = wait_until(question, timeout=10, what="the question before an existing file is replaced")
                break
            except AssertionError:
                found = question()  # came just after the wait
                if found is not None:
                    break
                if attempt == 2:
                    raise
        self.app.key(Window(self.app, found, "question"), key)
        self.app.wait_window_gone(found)

    def test_export_over_an_existing_file_asks_and_never_replaces_a_read_only_one(self):
        target = os.path.join(self.pictures, "Snap.png")  # the proposed name
        old = b"a picture someone made\n"
        with open(target, "wb") as f:
            f.write(old)
        os.chmod(target, 0o444)
        self.addCleanup(os.remove, target)

        dialog = self.open_save_dialog()
        self.answer_replace_question(dialog, "alt+c")  # Cancel: back in the save dialog

        # The dialog takes keys again only once GTK has given it back the focus.
        start = self.app.mark()

        def cancelled():
            if "File export aborted" in self.app.lines_since(start):
                return True
            if dialog.id not in self.viewable():
                return False  # answered meanwhile: its line is on its way
            self.app.xdotool("windowfocus", str(dialog.id), check=False)
            self.app.xdotool("key", "--clearmodifiers", "alt+c", check=False)
            return False
        wait_until(cancelled, timeout=10, interval=0.5, what="the save dialog cancelled")
        self.app.wait_window_gone(dialog)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)

        dialog = self.open_save_dialog()
        self.answer_replace_question(dialog, "alt+r")  # Replace: still refused, the file is read-only
        self.assertIn("read-only", self.app.expect_prefix("Error: "))
        self.app.wait_window_gone(dialog)
        self.app.dismiss_error()
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o444)
        self.assertEqual(listing(self.pictures), ["Snap.png"], "no temporary file is left")

    def test_ctrl_s_after_the_file_became_a_link_opens_the_dialog(self):
        folder = os.path.join(self.app.home, "relinked")
        elsewhere = os.path.join(self.app.home, "elsewhere")
        os.makedirs(folder)
        os.makedirs(elsewhere)
        target = os.path.join(folder, "Again.png")
        dialog = self.open_save_dialog()
        self.app.key(dialog, "ctrl+a")
        self.app.type_text(dialog, target)
        self.app.key(dialog, "Return")
        self.app.expect_line("File exported as: " + target)
        self.app.wait_window_gone(dialog)
        wait_until(lambda: read_png(target), what="the first export")

        other = os.path.join(elsewhere, "other.png")
        with open(other, "wb") as f:
            f.write(b"another file\n")
        os.remove(target)
        os.symlink(other, target)
        self.app.mark()
        self.app.key(self.canvas, "ctrl+s")
        dialog = self.app.wait_window("Save File")
        self.app.key(dialog, "alt+c")
        self.app.expect_line("File export aborted")
        self.app.wait_window_gone(dialog)
        with open(other, "rb") as f:
            self.assertEqual(f.read(), b"another file\n")
        self.assertTrue(os.path.islink(target))

    def test_export_writes_the_window_pixels_under_the_proposed_name(self):
        dialog = self.open_save_dialog()
        self.app.key(dialog, "Return")  # the proposed name in the proposed folder
        target = os.path.join(self.pictures, "Snap.png")
        self.app.expect_line("File exported as: " + target)
        self.app.wait_window_gone(dialog)

        exported = wait_until(lambda: read_png(target), what="a readable PNG at " + target)
        shown = self.canvas.capture()
        self.assertEqual((exported.width, exported.height), (320, 240))
        differing = sum(1 for i in range(0, len(shown.rgb), 3)
                        if shown.rgb[i:i + 3] != exported.rgb[i:i + 3])
        self.assertEqual(differing, 0, "pixels differ between the file and the window")
        self.assertGreater(exported.count(PEN), 1000)

    def test_cancel_writes_nothing(self):
        before = listing(self.pictures)
        dialog = self.open_save_dialog()
        self.app.key(dialog, "ctrl+a")
        self.app.type_text(dialog, "never.png")
        self.app.key(dialog, "alt+c")  # the Cancel button
        self.app.expect_line("File export aborted")
        self.app.wait_window_gone(dialog)
        self.assertEqual(listing(self.pictures), before)
        self.assertFalse(any("never.png" in files for _, _, files in os.walk(self.app.home)))

    def test_export_through_a_link_replaces_its_file_and_keeps_its_mode(self):
        folder = os.path.join(self.app.home, "linked")
        os.makedirs(folder)
        real = os.path.join(folder, "real.png")
        with open(real, "wb") as f:
            f.write(b"an earlier picture\n")
        os.chmod(real, 0o600)
        link = os.path.join(folder, "link.png")
        os.symlink("real.png", link)

        dialog = self.open_save_dialog()
        self.app.key(dialog, "ctrl+a")
        self.app.type_text(dialog, link)
        self.answer_replace_question(dialog, "alt+r")
        self.app.expect_line("File exported as: " + link)
        self.app.wait_window_gone(dialog)

        exported = wait_until(lambda: read_png(real), what="the picture written into the linked file")
        self.assertEqual((exported.width, exported.height), (320, 240))
        self.assertEqual(os.readlink(link), "real.png", "the link stays a link")
        self.assertEqual(os.stat(real).st_mode & 0o777, 0o600)
        self.assertEqual(listing(folder), ["link.png", "real.png"], "no temporary file is left")

    def test_failed_write_leaves_the_existing_file_unchanged(self):
        folder = os.path.join(self.app.home, "locked")
        os.makedirs(folder)
        target = os.path.join(folder, "Snap.png")
        old = b"an earlier picture that must survive\n"
        with open(target, "wb") as f:
            f.write(old)
        # root ignores permissions; an immutable file refuses even root
        if subprocess.run(["chattr", "+i", target], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("chattr +i is not supported here")
        self.addCleanup(subprocess.run, ["chattr", "-i", target])

        dialog = self.open_save_dialog()
        self.app.key(dialog, "ctrl+a")
        self.app.type_text(dialog, target)
        self.answer_replace_question(dialog, "alt+r")
        self.app.expect_prefix("Error: ")
        self.app.wait_window_gone(dialog)
        self.app.dismiss_error()
        with open(target, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(listing(folder), ["Snap.png"], "no partial or temporary file is left")
        self.assertTrue(self.app.running(), self.app.report())


class LargeExportTests(E2ETestCase):
    """A picture large enough that writing it takes a while: the line comes
    only for a file that is whole, and never for a failed write."""

    WIDTH, HEIGHT = 2048, 1536  # noise, so that it does not compress to nothing

    def test_the_line_comes_only_for_a_whole_file_and_never_for_a_failure(self):
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-large-")
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "noise.png")
        noise = random.Random(7).randbytes(self.WIDTH * self.HEIGHT * 4)
        with open(source, "wb") as f:
            f.write(encode_png(self.WIDTH, self.HEIGHT, opaque(noise)))
        app = self.start(args=[source], cwd=folder)
        app.expect_line("Canvas thread started")
        options = app.wait_window(self.options_title())
        app.wait_window("Vorlapad - noise.png")

        target = os.path.join(folder, "written.png")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        app.expect_line("File exported as: " + target, timeout=60, start=start)
        written = read_png(target)  # at once: the line comes only for a whole file
        self.assertIsNotNone(written, "the file is whole when the line is printed")
        self.assertEqual((written.width, written.height), (self.WIDTH, self.HEIGHT))
        self.assertEqual(sorted(os.listdir(folder)), ["noise.png", "written.png"])

        # Ctrl+S into a folder that refuses new files (even to root): an error, never the line.
        if subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("chattr +i is not supported here")
        self.addCleanup(subprocess.run, ["chattr", "-i", folder])
        start = app.mark()
        app.key(options, "ctrl+s")
        app.expect_prefix("Error: ", timeout=60)
        error = app.wait_window("Error")
        self.assertNotIn("File exported as: " + target, app.lines_since(start))
        app.key(error, "Escape")
        app.wait_window_gone(error)
        self.assertEqual(read_png(target).rgb, written.rgb, "the earlier file is intact")
        self.assertNotIn("File exported as: " + target, app.lines_since(start))


class OnePixelPerCellTests(E2ETestCase):
    """Grid art through the export dialog at one pixel a cell, and opened back as the same cells."""

    def test_the_file_has_one_pixel_a_cell_and_opens_back_as_the_same_cells(self):
        app = self.start()
        cell = 8
        canvas, options = self.start_project(app, "Art", 5 * cell, 4 * cell, grid=True, cell=str(cell))
        app.click(canvas, 3 * cell + 3, 2 * cell + 3)  # column 3, row 2
        wait_until(lambda: canvas.capture().pixel(3 * cell + 3, 2 * cell + 3) == PEN, what="the cell painted")

        app.key(options, self.options_ui.mnemonic("export"))
        dialog = app.wait_window("Save File")
        target = os.path.join(app.home, "art.png")
        # ticked first: once a path is typed, the name's completion popup takes keys and clicks
        app.key(dialog, "alt+o")  # "One pixel per cell"
        app.key(dialog, "alt+n", "ctrl+a")  # back to the name
        app.type_text(dialog, target)
        start = app.mark()
        app.key(dialog, "Return")
        app.expect_line("File exported as: " + target, start=start)
        written = read_png(target)
        self.assertEqual((written.width, written.height), (5, 4))
        painted = {(x, y) for y in range(4) for x in range(5) if written.pixel(x, y) != self.background()}
        self.assertEqual(painted, {(3, 2)})
        self.assertEqual(written.pixel(3, 2), PEN)

        # Opened in grid mode with the same cell size: the form proposes 40 x 32, one cell a pixel.
        second = self.start()
        setup = second.wait_window(self.setup_title())
        self.fill_form(second, setup, grid=True, cell=str(cell))
        second.choose_file(setup, self.setup_ui, "pictureFile", target)
        second.expect_line("Picture chosen: %s (PNG, 5 x 4)" % target)
        mark = second.mark()
        self.submit(second, setup)
        second.expect_line("Canvas thread started", start=mark)
        again = second.wait_window("Vorlapad - art.png")
        self.assertEqual(again.geometry()[2:], (5 * cell, 4 * cell))
        wait_until(lambda: again.capture().pixel(3 * cell + 3, 2 * cell + 3) == PEN
                   and again.capture().pixel(cell + 3, cell + 3) == self.background(),
                   what="the cell painted again, and only it")


class ExportResponsivenessTests(E2ETestCase):
    """The panel answers while the largest picture is encoded and written."""

    WIDTH, HEIGHT = 8192, 4096  # noise: writing it takes seconds, not a frame

    @staticmethod
    def changed_region(before, after):
        """The bounding box (x0, y0, x1, y1) of the pixels that differ."""
        box = None
        stride = before.width * 3
        for y in range(min(before.height, after.height)):
            a, b = before.rgb[y * stride:(y + 1) * stride], after.rgb[y * stride:(y + 1) * stride]
            if a == b:
                continue
            xs = [x for x in range(before.width) if a[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]]
            x0, x1 = min(xs), max(xs) + 1
            box = (x0, y, x1, y + 1) if box is None else (min(box[0], x0), box[1], max(box[2], x1), y + 1)
        return box

    @staticmethod
    def settled(window, box, still=4):
        """The pixels of `box` once `still` captures 50 ms apart agree."""
        seen = []

        def steady():
            seen.append(window.capture(*box).rgb)
            del seen[:-still]
            return len(seen) == still and all(s == seen[0] for s in seen)
        wait_until(steady, interval=0.05, what="the pixels to settle")
        return seen[-1]

    def value_box(self, app, options):
        """(x, y, width, height) of the pen size's digits in the panel: what changes
        between two values that Up showed with the pen size already focused. The
        panel may paint a focus ring later than the key that moved it: a change
        larger than a few digits is taken for that and looked at again."""
        _, _, width, height = options.geometry()
        whole = (0, 0, width, height)
        app.key(options, self.options_ui.mnemonic("penSize"))
        before = self.settled(options, whole)
        for _ in range(5):
            app.key(options, "Up")
            wait_until(lambda: options.capture(*whole).rgb != before, what="the pen size to show a new value")
            after = self.settled(options, whole)
            x0, y0, x1, y1 = self.changed_region(Image(width, height, before), Image(width, height, after))
            if x1 - x0 <= 40 and y1 - y0 <= 30:
                return x0, y0, x1 - x0, y1 - y0
            before = after
        self.fail("the pen size's value never changed alone")

    def test_a_click_on_the_pen_size_answers_within_200_ms_during_an_export(self):
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-busy-")
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "noise.png")
        with open(source, "wb") as f:
            noise = random.Random(11).randbytes(self.WIDTH * self.HEIGHT * 4)
            f.write(encode_png(self.WIDTH, self.HEIGHT, opaque(noise)))
        # A steady text cursor, so that only a new value changes the pen size's pixels.
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink = false\n")
        app = self.start(args=[source], cwd=folder, extra_env={"XDG_CONFIG_HOME": config})
        options = app.wait_window(self.options_title())
        self.wait_noise_shown(app.wait_window("Vorlapad - noise.png", timeout=120))
        box = self.value_box(app, options)

        target = os.path.join(folder, "written.png")
        # out of the pen size's entry first: its Alt+E did not reach the button here
        start = export_as(app, options, ["Tab", self.options_ui.mnemonic("export")], target)
        done = "File exported as: " + target
        # The file is written in its target's folder, unnamed until whole: the
        # program holding a descriptor there is the export under way.
        wait_until(lambda: done in app.lines_since(start) or writing_into(app.pid, folder),
                   what="the export under way")
        # The pointer over the digits with the panel on top there, and what it and
        # the dialog's going left drawn, so that only the wheel can change these pixels.
        x, y, w, h = box
        app.point_at(options, x + w // 2, y + h // 2)
        shown = self.settled(options, box)
        app.xdotool("click", "4")  # the wheel, up: one more
        clicked = time.monotonic()
        wait_until(lambda: options.capture(*box).rgb != shown, interval=0.005,
                   what="the pen size to answer the wheel")
        answered = time.monotonic() - clicked
        if done in app.lines_since(start):
            self.skipTest("the export ended before the panel was asked; this proves nothing")
        self.assertLess(answered, 0.2, "the panel answered %.0f ms after the click" % (answered * 1000))
        app.expect_line(done, timeout=120, start=start)
        self.assertEqual(sorted(os.listdir(folder)), ["config", "noise.png", "written.png"])


def opaque(rgba):
    """Random bytes as RGBA pixels with full alpha."""
    pixels = bytearray(rgba)
    pixels[3::4] = b"\xff" * (len(pixels) // 4)
    return bytes(pixels)


class CloseTests(E2ETestCase):

    def test_title_bar_close_answered_no_keeps_both_windows_then_close_button_exits(self):
        app = self.start()
        canvas, options = self.start_project(app, "Keep", 200, 150)
        app.close_request(options)
        question = app.wait_window("Exit Confirmation")
        app.key(question, "alt+n")
        app.expect_line("Close canceled")
        app.wait_window_gone(question)
        self.assertEqual(app.find_windows("Vorlapad - Keep"), [canvas.id])
        self.assertEqual(app.find_windows(self.options_title()), [options.id])
        app.click(canvas, 50, 50)  # the canvas still draws
        self.wait_pixels(canvas, lambda img: img.count(PEN, 50, 50, 54, 54) == 16,
                         what="a click after the cancelled close")

        app.key(options, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        app.expect_line("Close button pressed - exiting")
        self.assertExited(app, 0)
        self.assertEqual(app.visible_windows(), [])

    def test_title_bar_close_answered_yes_exits(self):
        app = self.start()
        _, options = self.start_project(app, "Leave", 200, 150)
        app.close_request(options)
        question = app.wait_window("Exit Confirmation")
        app.key(question, "alt+y")
        app.expect_line("Close button pressed - exiting")
        self.assertExited(app, 0)
        self.assertEqual(app.visible_windows(), [])

    def test_with_changes_enter_keeps_them_and_the_title_bar_asks_only_the_discard_question(self):
        app = self.start()
        canvas, options = self.start_project(app, "Changed", 200, 150)
        app.click(canvas, 50, 50)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 50, 50, 54, 54) == 16, what="a click")

        # Cancel is the discard question's default
        app.key(options, self.options_ui.mnemonic("close"))
        question = app.wait_window("Discard Changes")
        app.key(question, "Return")
        app.expect_line("Discard canceled")
        app.wait_window_gone(question)

        # with unexported changes the title bar asks the discard question alone
        mark = app.mark()
        app.close_request(options)
        question = app.wait_window("Discard Changes")
        app.key(question, "alt+d")
        app.expect_line("Close button pressed - exiting", start=mark)
        self.assertExited(app, 0)


class NewProjectTests(E2ETestCase):

    def test_new_then_second_project_then_close(self):
        app = self.start()
        first, options = self.start_project(app, "First", 300, 200)
        app.drag(first, line_points((10, 10), (200, 150), 10))
        self.wait_pixels(first, lambda img: img.count(PEN) > 500, what="a stroke")

        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)
        app.expect_line("Starting new project...")
        setup = app.wait_window(self.setup_title())
        app.wait_window_gone(first)
        app.wait_window_gone(options)

        second, options2 = self.start_project(app, "Second", 250, 150, setup=setup)
        self.assertEqual(second.geometry()[2:], (250, 150))
        app.click(second, 100, 100)
        # the click's square, and nothing of the first project's stroke
        self.wait_pixels(second, lambda img: img.count(PEN, 100, 100, 104, 104) == 16
                         and img.count(PEN) == img.count(PEN, 92, 92, 109, 109),
                         what="one click on a fresh canvas")

        app.key(options2, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        app.expect_line("Close button pressed - exiting")
        self.assertExited(app, 0)
        self.assertEqual(app.visible_windows(), [])


if __name__ == "__main__":
    unittest.main()
