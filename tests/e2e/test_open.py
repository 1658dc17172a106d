"""Opening a picture: chosen in the setup form's real file chooser or named on the
command line, drawn on, exported over itself and opened again."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import zlib

from harness import (CHECKER, E2ETestCase, Image, Window, decode_png, encode_png, exe_path, line_points,
                     wait_until)

PEN = (40, 40, 40)
WIDTH, HEIGHT = 160, 120


def picture_rgba():
    """Four opaque quadrants, and a fully transparent band along the bottom."""
    colours = [(200, 40, 40), (40, 160, 60), (30, 60, 220), (240, 200, 0)]
    rgba = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y >= HEIGHT - 10:
                rgba += b"\x00\x00\x00\x00"
            else:
                rgba += bytes(colours[(x >= WIDTH // 2) + 2 * (y >= HEIGHT // 2)]) + b"\xff"
    return bytes(rgba)


def over_checker(rgba, width, height, shown_width=None, shown_height=None):
    """What the window shows of a transparent picture of opaque and fully
    transparent pixels at 100 %: the checkerboard under the transparent ones and
    beside a picture smaller than the project (`shown_width` x `shown_height`)."""
    shown_width, shown_height = shown_width or width, shown_height or height
    rgb = bytearray()
    for y in range(shown_height):
        for x in range(shown_width):
            i = (y * width + x) * 4
            if x < width and y < height and rgba[i + 3] == 255:
                rgb += rgba[i:i + 3]
            else:
                assert x >= width or y >= height or rgba[i + 3] == 0, "half transparent"
                rgb += bytes(CHECKER[(x // 8 + y // 8) % 2])
    return Image(shown_width, shown_height, bytes(rgb))


def rgba_of(image):
    """An Image read from a PNG as RGBA bytes."""
    return b"".join(image.rgb[i * 3:i * 3 + 3] + image.alpha[i:i + 1]
                    for i in range(image.width * image.height))


def noise_png(side, distinct_rows=64):
    """A side x side RGBA PNG of noise, which decodes far slower than a flat picture:
    every row Paeth-filtered and its bytes coded one by one. A few distinct rows are
    compressed once each and repeated; a full flush after each leaves no reference
    from one row to another, so the pieces join into one valid stream."""
    low_nibble = bytes(i & 0x0f for i in range(256))
    rows, packed, header = [], [], b""
    for _ in range(distinct_rows):
        row = b"\x04" + os.urandom(side * 4).translate(low_nibble)
        coder = zlib.compressobj(1)
        data = coder.compress(row) + coder.flush(zlib.Z_FULL_FLUSH)
        header = data[:2]
        rows.append(row)
        packed.append(data[2:])
    body, adler = [header], 1
    for y in range(side):
        body.append(packed[y % distinct_rows])
        adler = zlib.adler32(rows[y % distinct_rows], adler)
    body.append(b"\x03\x00" + struct.pack(">I", adler))  # an empty final block, then the check

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", b"".join(body)) + chunk(b"IEND", b""))


def differing(a, b):
    return sum(1 for i in range(0, len(a.rgb), 3) if a.rgb[i:i + 3] != b.rgb[i:i + 3])


class OpenPictureTests(E2ETestCase):

    def choose_picture(self, app, setup, path):
        app.choose_file(setup, self.setup_ui, "pictureFile", path)

    def create(self, app, setup, name, width, height, document):
        """Submits the form as it stands; returns (drawing window, options window).
        The drawing window is titled by the picture's file, `document`."""
        mark = app.mark()
        self.submit(app, setup)
        app.expect_line("Creating project '%s'" % name)
        app.expect_line("Canvas thread started", start=mark)
        options = app.wait_window(self.options_title())
        app.move(options, 700, 0)
        canvas = app.wait_window("Vorlapad - " + document)
        app.move(canvas, 0, 0)
        self.assertEqual(canvas.geometry()[2:], (width, height), "the window has the picture's size")
        return canvas, options

    def replace_confirmed(self, app, known):
        """GTK's overwrite question, a nameless dialog: answered with Replace."""
        def question():
            return [w for w, _, viewable, _ in self.xserver.x.toplevels()
                    if viewable and w not in known]
        found = wait_until(question, what="the question whether to replace the file")
        app.key(Window(app, found[0], "question"), "alt+r")

    def test_ctrl_o_asks_about_the_changes_then_opens_the_chosen_picture_at_once(self):
        app = self.start()
        path = os.path.join(app.tmp, "second.png")
        with open(path, "wb") as f:
            f.write(encode_png(WIDTH, HEIGHT, picture_rgba()))
        canvas, options = self.start_project(app, "First", 200, 150)
        app.drag(canvas, line_points((20, 20), (180, 120)))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 100, what="a stroke")

        app.key(canvas, "ctrl+o")
        question = app.wait_window("Discard Changes")
        app.key(question, "alt+d")
        app.wait_window_gone(question)
        chooser = app.wait_window("Open Picture")
        app.key(chooser, "ctrl+l")
        app.type_text(chooser, path)
        mark = app.mark()
        app.confirm_chooser(chooser, "Open Picture")
        app.expect_line("Creating project 'second'", start=mark)
        opened = app.wait_window("Vorlapad - second.png")
        # by title: a new drawing window may get the id the old one had
        wait_until(lambda: not app.find_windows("*Vorlapad - First"), what="the first project's window gone")
        # its transparent band kept: over the checkerboard, as a sprite it comes back
        expected = over_checker(picture_rgba(), WIDTH, HEIGHT)
        self.wait_pixels(opened, lambda img: differing(img, expected) == 0, what="the opened picture")
        self.assertEqual(app.find_windows(self.setup_title()), [], "no form")

        # on the desktop's list of recent files, for other programs and choosers
        recent = os.path.join(app.tmp, "xdg-data", "recently-used.xbel")  # the harness's XDG_DATA_HOME

        def listed():
            try:
                with open(recent, encoding="utf-8") as f:
                    return "file://" + path in f.read()
            except FileNotFoundError:
                return False
        wait_until(listed, what="the opened picture in the recent files")
        self.assertNoComplaints(app)

    def test_a_name_that_is_not_utf8_is_exported_under_its_own_bytes_after_asking(self):
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-bytes-")
        self.addCleanup(shutil.rmtree, folder, True)
        name = b"caf\xe9.png"  # Latin-1, not UTF-8
        original = encode_png(WIDTH, HEIGHT, picture_rgba())
        with open(os.path.join(os.fsencode(folder), name), "wb") as f:
            f.write(original)
        shown = os.path.join(folder, "caf\ufffd.png")  # what a person is shown

        app = self.start(args=[name], cwd=folder)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (shown, WIDTH, HEIGHT))
        app.expect_line("Creating project 'caf'")
        canvas = app.wait_window("Vorlapad - caf\ufffd.png")
        options = app.wait_window(self.options_title())
        # a press before the first frame shows can be lost
        expected = over_checker(picture_rgba(), WIDTH, HEIGHT)
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0, what="the window showing the picture")
        app.drag(canvas, line_points((20, 20), (140, 100)))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 100, what="a stroke")

        app.mark()
        app.key(options, self.options_ui.mnemonic("export"))
        dialog = app.wait_window("Save File")
        app.key(dialog, "Return")  # the proposed name, shown with a replacement character
        question = app.wait_window("Replace File")
        app.key(question, "alt+r")
        app.expect_line("File exported as: " + shown)
        app.wait_window_gone(dialog)

        def written():
            with open(os.path.join(os.fsencode(folder), name), "rb") as f:
                data = f.read()
            try:
                return decode_png(data) if data != original else None
            except Exception:  # still being replaced
                return None
        exported = wait_until(written, what="the picture written under its own name")
        self.assertGreater(exported.count(PEN), 100)
        self.assertEqual(exported.alpha[-1], 0, "its transparent band kept")
        self.assertEqual(os.listdir(os.fsencode(folder)), [name], "no file under another name")

    def test_open_draw_export_over_it_and_open_again(self):
        app = self.start()
        folder = os.path.join(app.tmp, "my pictures")
        os.makedirs(folder)
        path = os.path.join(folder, "holiday-2.png")
        rgba = picture_rgba()
        with open(path, "wb") as f:
            f.write(encode_png(WIDTH, HEIGHT, rgba))
        expected = over_checker(rgba, WIDTH, HEIGHT)

        setup = app.wait_window(self.setup_title())
        app.mark()
        self.choose_picture(app, setup, path)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (path, WIDTH, HEIGHT))
        canvas, options = self.create(app, setup, "holiday2", WIDTH, HEIGHT, "holiday-2.png")
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0,
                         what="the window showing the picture")

        app.drag(canvas, line_points((20, 20), (140, 100)))
        self.caught_up(app, canvas)
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 100, what="a stroke")

        # export proposes the picture itself, and asks before replacing it
        app.mark()
        known = {w for w, _, _, _ in self.xserver.x.toplevels()}
        app.key(options, self.options_ui.mnemonic("export"))
        dialog = app.wait_window("Save File")
        known |= {dialog.id}
        app.key(dialog, "Return")
        self.replace_confirmed(app, known)
        app.expect_line("File exported as: " + path)
        app.wait_window_gone(dialog)

        original = encode_png(WIDTH, HEIGHT, rgba)

        def written():  # the line comes before the file is replaced
            with open(path, "rb") as f:
                data = f.read()
            if data == original:
                return None
            try:
                return decode_png(data)
            except Exception:  # still being replaced
                return None
        exported = wait_until(written, what="the exported picture")
        self.assertGreater(exported.count(PEN), 100)
        # RGBA: every pixel of the band still fully transparent, the rest opaque
        self.assertEqual(set(exported.alpha[:WIDTH * (HEIGHT - 10)]), {255})
        self.assertEqual(set(exported.alpha[WIDTH * (HEIGHT - 10):]), {0})
        shown = over_checker(rgba_of(exported), WIDTH, HEIGHT)
        self.assertEqual(differing(shown, canvas.capture()), 0, "the file equals the screen")

        # opened again in a new project: the screen is the file
        app.mark()
        app.key(options, self.options_ui.mnemonic("new"))
        setup = app.wait_window(self.setup_title())
        self.choose_picture(app, setup, path)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (path, WIDTH, HEIGHT))
        canvas, options = self.create(app, setup, "holiday2", WIDTH, HEIGHT, "holiday-2.png")
        self.wait_pixels(canvas, lambda img: differing(img, shown) == 0,
                         what="the reopened picture equal to the exported file")
        app.key(options, self.options_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_other_size_undo_stops_at_the_picture_and_clear_picture_starts_blank(self):
        app = self.start()
        path = os.path.join(app.tmp, "quadrants.png")
        rgba = picture_rgba()
        with open(path, "wb") as f:
            f.write(encode_png(WIDTH, HEIGHT, rgba))
        bg = self.background()

        # wider and lower than the picture: placed at the top-left, cut below (its
        # transparent band with it), transparent beside it
        setup = app.wait_window(self.setup_title())
        self.choose_picture(app, setup, path)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (path, WIDTH, HEIGHT))
        width, height = WIDTH + 40, HEIGHT - 20
        self.fill_form(app, setup, width=str(width), height=str(height))
        canvas, options = self.create(app, setup, "quadrants", width, height, "quadrants.png")
        expected = over_checker(rgba, WIDTH, HEIGHT, width, height)
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0,
                         what="the picture at the top-left, cut and extended")

        # undo goes back to the opened picture and no further
        app.drag(canvas, line_points((10, 10), (190, 90)))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 100, what="a stroke")
        mark = app.mark()
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        app.key(canvas, "ctrl+z")
        app.click(canvas, 190, 90)  # seen only after the second ctrl+z was handled
        self.wait_pixels(canvas, lambda img: img.count(PEN, 190, 90, 194, 94) == 16, what="a click")
        self.assertEqual(app.lines_since(mark).count("Undo operation successful"), 1)
        app.key(canvas, "ctrl+z")
        app.expect_line("Undo operation successful")
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0, what="the opened picture again")

        # a picture chosen, then cleared: the next project is blank
        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)  # undo and redo count as changes since no export
        setup = app.wait_window(self.setup_title())
        self.choose_picture(app, setup, path)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (path, WIDTH, HEIGHT))
        app.key(setup, self.setup_ui.mnemonic("clearPicture"))
        app.expect_line("Picture cleared: the project starts blank")
        app.key(setup, self.setup_ui.mnemonic("transparentBackground"))  # ticked by the picture
        canvas, options = self.start_project(app, "Blank", WIDTH, HEIGHT, setup=setup)
        self.wait_pixels(canvas, lambda img: img.count(bg) == WIDTH * HEIGHT, what="a blank picture")
        app.key(options, self.options_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_named_on_the_command_line_relative_to_the_shell(self):
        cells = 8
        rgba = bytearray()
        for y in range(64):
            for x in range(96):
                block = (x // cells) + (y // cells)
                rgba += bytes(((block * 40) % 256, (block * 90) % 256, 120)) + b"\xff"
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-open-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "blocks.png"), "wb") as f:
            f.write(encode_png(96, 64, bytes(rgba)))
        expected = Image(96, 64, bytes(b for i, b in enumerate(rgba) if i % 4 != 3))

        # the picture at once, ready to draw on: freehand, its size, its name, no form
        app = self.start(args=["blocks.png"], cwd=folder)
        app.expect_line("Picture chosen: %s (PNG, 96 x 64)" % os.path.join(folder, "blocks.png"))
        app.expect_line("Creating project 'blocks'")
        canvas = app.wait_window("Vorlapad - blocks.png")
        options = app.wait_window(self.options_title())
        self.assertEqual(app.find_windows(self.setup_title()), [], "no form")
        self.assertEqual(canvas.geometry()[2:], (96, 64))
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0,
                         what="the drawing window showing the file's pixels")
        app.drag(canvas, line_points((10, 10), (80, 50)))
        self.wait_pixels(canvas, lambda img: img.count(PEN) > 50, what="a stroke on the picture")

        # "New project" shows the form as usual, here choosing the picture again:
        # grid mode with the blocks' own cell size, at the picture's own size
        # (typed: the form would give each pixel a cell), gives back every block
        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)
        setup = app.wait_window(self.setup_title())
        self.choose_picture(app, setup, os.path.join(folder, "blocks.png"))
        self.fill_form(app, setup, grid=True, cell=str(cells))
        self.fill_form(app, setup, width="96", height="64")
        canvas, options = self.create(app, setup, "blocks", 96, 64, "blocks.png")

        def cells_equal(img):  # grid lines, where shown, lie on each cell's first row and column
            return all(img.pixel(x, y) == expected.pixel(x, y)
                       for y in range(64) for x in range(96) if x % cells and y % cells)
        self.wait_pixels(canvas, cells_equal, what="every cell the colour of its block")
        app.key(options, self.options_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_a_pen_size_chosen_while_a_large_picture_decodes_is_the_one_that_paints(self):
        # the largest that opens, of noise: its decoding outlasts typing a size
        side = 8192
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-open-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "large.png")
        with open(path, "wb") as f:
            f.write(noise_png(side))

        app = self.start(args=[path])
        app.expect_line("Creating project 'large'")
        options = app.wait_window(self.options_title())
        app.fill(options, self.options_ui.mnemonic("penSize"), "20")
        app.key(options, "Return")
        if app.find_windows("Vorlapad - large.png"):
            # A machine fast enough to decode even this before the size is typed
            # makes this run prove nothing; the panel's own test covers the hand-over.
            self.skipTest("the picture was ready before the size was chosen")
        canvas = app.wait_window("Vorlapad - large.png", timeout=120)
        self.wait_noise_shown(canvas)
        # opened whole, zoomed out; at 100 % the window grows and a pen's size shows
        fitted = canvas.geometry()[2]
        app.key(canvas, "ctrl+1")
        wait_until(lambda: canvas.geometry()[2] > fitted, what="the window at 100 %")
        gx, gy = canvas.geometry()[:2]
        x0, y0 = max(0, -gx) + 40, max(0, -gy) + 100
        app.drag(canvas, line_points((x0, y0), (x0 + 180, y0), 15))

        def height():  # the default pen paints 8 rows
            img = canvas.capture(x0 + 60, y0 - 40, 40, 80)
            return img.count(PEN, 20, 0, 21, 80)
        wait_until(lambda: height() >= 30, what="a stroke of the size typed during the load")
        app.key(options, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        self.assertExited(app, 0)

    def test_refused_pictures_are_reported_and_the_form_keeps_its_input(self):
        # refused on the command line: the form, with the error
        app = self.start(args=[os.path.join("/", "nonexistent", "x.gif")])
        app.expect_line("Error: Cannot open the picture /nonexistent/x.gif: it cannot be read "
                        "(No such file or directory)")
        app.dismiss_error()

        # a GIF whose codes made the decoder write past its stack: refused from its header
        setup = app.wait_window(self.setup_title())
        looping = os.path.join(app.tmp, "looping.gif")
        with open(looping, "wb") as f:
            f.write(b"GIF89a\x10\x00\x10\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00"
                    b",\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02\x03\xbc\x6f\x05\x00;")
        self.choose_picture(app, setup, looping)
        app.expect_line("Error: Cannot open the picture %s: its GIF header is damaged "
                        "(frame 1's LZW codes refer to codes not yet defined)" % looping)
        app.dismiss_error()

        # a JPEG of headers only: it opened as a grey 16384 x 4096 picture, ready to be exported over itself
        headers = os.path.join(app.tmp, "headers.jpg")
        with open(headers, "wb") as f:
            f.write(b"\xff\xd8\xff\xc0\x00\x0b\x08\x10\x00\x40\x00\x01\x01\x11\x00")
        self.choose_picture(app, setup, headers)
        app.expect_line("Error: Cannot open the picture %s: it is truncated: its JPEG data ends "
                        "before its end marker" % headers)
        app.dismiss_error()

        # a picture that breaks after it was chosen: refused when the project starts
        path = os.path.join(app.tmp, "later.png")
        rgba = picture_rgba()
        good = encode_png(WIDTH, HEIGHT, rgba)
        with open(path, "wb") as f:
            f.write(good)
        self.choose_picture(app, setup, path)
        app.expect_line("Picture chosen: %s (PNG, %d x %d)" % (path, WIDTH, HEIGHT))
        self.fill_form(app, setup, name="Kept")
        with open(path, "wb") as f:
            f.write(good[:len(good) // 2])
        app.mark()
        self.submit(app, setup)
        app.expect_line(re.compile(r"^Error: Cannot open the picture %s: it is truncated"
                                   % re.escape(path)))
        app.dismiss_error()

        # the form came back as it was: name, size and picture
        setup = app.wait_window(self.setup_title())
        with open(path, "wb") as f:
            f.write(good)
        canvas, options = self.create(app, setup, "Kept", WIDTH, HEIGHT, "later.png")
        expected = over_checker(rgba, WIDTH, HEIGHT)
        self.wait_pixels(canvas, lambda img: differing(img, expected) == 0, what="the picture")
        app.key(options, self.options_ui.mnemonic("close"))
        self.assertExited(app, 0)

    def test_version_help_and_usage_errors(self):
        exe = exe_path()
        cases = [
            (["--version"], 0, "Vorlapad ", ""),
            (["--help"], 0, "Usage: vorlapad ", ""),
            (["a.png", "b.png"], 2, "", "Usage: vorlapad "),
            (["--frobnicate"], 2, "", "Usage: vorlapad "),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                r = subprocess.run([exe] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env={"PATH": os.environ.get("PATH", "")}, timeout=30)
                self.assertEqual(r.returncode, status)
                stdout, stderr = r.stdout.decode(), r.stderr.decode()
                self.assertTrue(stdout.startswith(out), stdout)
                self.assertIn(err, stderr)
                if status == 2:
                    self.assertEqual(stdout, "", "nothing else starts")
        r = subprocess.run([exe, "--version"], stdout=subprocess.PIPE, timeout=30)
        self.assertRegex(r.stdout.decode(), re.compile(r"\AVorlapad \d+\.\d+\.\d+\n\Z"))
