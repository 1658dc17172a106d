"""Textured brushes drawn with real drags, and a package installed with the real
file chooser of the setup form."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import zipfile

from harness import E2ETestCase, encode_png, line_points, read_png

PEN = (40, 40, 40)
RED, BLUE = (200, 30, 30), (30, 30, 200)
ONE, TWO, THREE, DECOY = (220, 120, 0), (0, 150, 90), (150, 0, 160), (0, 200, 230)


def solid_png(colour, size=8):
    return encode_png(size, size, (bytes(colour) + b"\xff") * size * size)


def halves_png():
    """8 x 8: top row transparent; below it the left half red, the right half blue."""
    rgba = bytearray()
    for y in range(8):
        for x in range(8):
            if y == 0:
                rgba += b"\x00\x00\x00\x00"
            else:
                rgba += bytes(RED if x < 4 else BLUE) + b"\xff"
    return encode_png(8, 8, bytes(rgba))


def properties(name, author, description, draw_line=False, use_colour=False, amount=1):
    return json.dumps({"name": name, "author": author, "description": description,
                       "drawLine": draw_line, "lineSize": 0, "useColour": use_colour,
                       "rotate": False, "textureAmount": amount}).encode()


def write_brush(brush_dir, files):
    props = json.loads(files["properties.json"])
    folder = os.path.join(brush_dir, "[%s] %s" % (props["author"], props["name"]))
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


HALVES = {"properties.json": properties("Halves", "Tester", "Red and blue halves."),
          "texture.png": halves_png()}
INK = {"properties.json": properties("Ink", "Tester", "White, tinted, joined.",
                                     draw_line=True, use_colour=True),
       "texture.png": solid_png((255, 255, 255))}
THREE_TEXTURES = {"properties.json": properties("Three", "Tester", "Three textures.", amount=3),
                  "texture.png": solid_png(DECOY), "texture1.png": solid_png(ONE),
                  "texture2.png": solid_png(TWO), "texture3.png": solid_png(THREE)}

def soft_png(side=24):
    """White, its alpha falling from the centre to nothing at the edge: a soft round stamp."""
    rgba = bytearray()
    centre = (side - 1) / 2
    for y in range(side):
        for x in range(side):
            r = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            rgba += b"\xff\xff\xff" + bytes([max(0, round(255 * (1 - r / (side / 2))))])
    return encode_png(side, side, bytes(rgba))


# a 20-pixel pen makes 24-pixel stamps, as this texture is
SOFT = {"properties.json": properties("Soft", "Tester", "A soft round stamp.", use_colour=True),
        "texture.png": soft_png()}
BROKEN = {"properties.json": properties("Broken", "Tester", "Its texture is missing.")}
# 29 bytes: a 1 x 1 screen and a 65535 x 65535 frame
HUGE_GIF = bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0, 0, 0,
                  0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B])
HUGE = {"properties.json": properties("Huge", "Tester", "A tiny GIF with a huge frame."),
        "texture.png": HUGE_GIF}
ROWS = 7  # Default and six brushes


class BrushSelection:
    """Chooses brushes in the options window by keyboard; the printed line tells
    which row became active."""

    current = "Default"

    def select_brush(self, key, description, rows):
        app, options = self.app, self.options
        app.key(options, self.options_ui.mnemonic("brushSelect"))
        if self.current != "Default":
            app.mark()
            app.key(options, "Home")
            app.expect_line("Brush selected: Default - The default brush.")
            type(self).current = "Default"
        wanted = "Brush selected: %s - %s" % (key, description)
        for _ in range(rows):
            if self.current == key:
                return
            app.mark()
            app.key(options, "Down")
            line = app.expect_prefix("Brush selected: ")
            type(self).current = line[len("Brush selected: "):].split(" - ")[0]
            if line == wanted:
                return
        self.fail("brush %r not offered%s" % (key, app.report()))


def stamp_ok(img, x, y):
    """The Halves texture unscaled at pen size 4, centred on (x, y)."""
    for dy in range(-4, 4):
        for dx in range(-4, 4):
            want = None if dy == -4 else (RED if dx < 0 else BLUE)
            got = img.pixel(x + dx, y + dy)
            if want is not None and got != want:
                return False
    return True


class TexturedBrushTests(BrushSelection, E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="vorlapad-e2e-brushes-")
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        brush_dir = cls.brush_dir = os.path.join(cls.home, ".config", "Vorlapad", "brushes")
        for files in (HALVES, INK, THREE_TEXTURES, SOFT, BROKEN, HUGE):
            write_brush(brush_dir, files)
        os.makedirs(os.path.join(brush_dir, "no properties here"))
        # nested deeper than any brush needs: refused before it is parsed
        os.makedirs(os.path.join(brush_dir, "[Tester] Deep"))
        with open(os.path.join(brush_dir, "[Tester] Deep", "properties.json"), "w") as f:
            f.write('{"name": %s%s}' % ("[" * 100, "]" * 100))
        # what a killed installation left: removed at start, never offered
        cls.leftover = os.path.join(brush_dir, ".install-Ab3dE9")
        os.makedirs(cls.leftover)
        for name, data in HALVES.items():
            with open(os.path.join(cls.leftover, name), "wb") as f:
                f.write(data)
        cls.app = cls.start_shared(home=cls.home)
        cls.canvas, cls.options = cls.start_project(cls.app, "Textures", 400, 300)
        cls.bg = cls.background()

    def setUp(self):
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("clear"))
        self.app.expect_line("Canvas cleared")
        self.wait_pixels(self.canvas, lambda img: img.count(self.bg) == 400 * 300,
                         what="a cleared canvas")

    def test_texture_is_stamped_centred_along_the_drag(self):
        self.select_brush("[Tester] Halves", "Red and blue halves.", ROWS)
        pts = line_points((40, 60), (340, 60), 20)
        self.app.drag(self.canvas, pts)
        # stamps 2 pixels apart (a quarter of 8) from the press to the release, the last one on top
        img = self.wait_pixels(self.canvas, lambda img: stamp_ok(img, 340, 60), what="the last stamp")
        for x in range(36, 40):
            self.assertEqual(img.pixel(x, 60), RED, "the first stamp's left half")
        for y in range(57, 64):
            self.assertEqual(img.count(RED, 36, y, 344, y + 1) + img.count(BLUE, 36, y, 344, y + 1), 308, y)
        # the transparent top row shows the background; no joining line
        self.assertEqual(img.count(self.bg, 36, 56, 344, 57), 308)
        self.assertEqual(img.count(PEN), 0)

    def test_a_fast_drag_with_a_soft_brush_leaves_no_gap_wider_than_the_spacing(self):
        self.select_brush("[Tester] Soft", "A soft round stamp.", ROWS)
        self.set_pen_size(20)
        self.addCleanup(self.set_pen_size, 4)
        # three motions 150 pixels apart, as a quick flick reports them
        self.app.drag(self.canvas, [(40, 100), (190, 100), (340, 100)])
        self.wait_pixels(self.canvas, lambda img: img.pixel(340, 100) != self.bg, what="the stroke's end")
        target = os.path.join(self.home, "flick.png")
        self.app.key(self.canvas, "ctrl+s")
        dialog = self.app.wait_window("Save File")
        self.app.key(dialog, "ctrl+a")
        self.app.type_text(dialog, target)
        self.app.key(dialog, "Return")
        self.app.expect_line("File exported as: " + target)
        img = read_png(target)
        # A pixel of the stroke's centre row counts as painted when it is at least half the pen colour.
        painted = [all(abs(c - b) * 2 >= abs(p - b) for c, p, b in zip(img.pixel(x, 100), PEN, self.bg))
                   for x in range(0, 400)]
        first, last = painted.index(True), 399 - painted[::-1].index(True)
        self.assertLessEqual(first, 40)
        self.assertGreaterEqual(last, 340)
        gaps, run = [], 0
        for x in range(first, last + 1):
            run = 0 if painted[x] else run + 1
            gaps.append(run)
        self.assertLessEqual(max(gaps), 6, "a gap of %d pixels; stamps go 6 apart" % max(gaps))

    def set_pen_size(self, size):
        self.app.fill(self.options, self.options_ui.mnemonic("penSize"), str(size))
        self.app.key(self.options, "Return")
        # handled after the size change: a sync point
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("clear"))
        self.app.expect_line("Canvas cleared")

    def test_tinted_joined_brush_paints_a_continuous_band_in_the_pen_colour(self):
        self.select_brush("[Tester] Ink", "White, tinted, joined.", ROWS)
        pts = line_points((40, 150), (340, 150), 25)
        self.app.drag(self.canvas, pts)
        # stamps reach 4 above and 3 below, the line of width 8 3 above and 4 below
        img = self.wait_pixels(self.canvas,
                               lambda img: img.count(PEN, 40, 147, 341, 154) == 301 * 7,
                               what="a continuous band")
        # the row above the line holds only stamps: white tinted to the pen colour
        for x, y in pts:
            self.assertEqual(img.count(PEN, x - 4, y - 4, x + 4, y - 3), 8, (x, y))

        # erasing with a brush: solid background rectangles of the texture's size
        self.select_brush("[Tester] Halves", "Red and blue halves.", ROWS)
        self.app.click(self.canvas, 190, 150, button=3)
        img = self.wait_pixels(self.canvas,
                               lambda img: img.count(self.bg, 186, 146, 194, 154) == 64,
                               what="an 8 x 8 background rectangle")
        self.assertEqual(img.pixel(185, 150), PEN)
        self.assertEqual(img.pixel(194, 150), PEN)
        self.assertEqual(img.count(RED) + img.count(BLUE), 0)

    def test_numbered_textures_are_chosen_at_random_and_texture_png_never(self):
        self.select_brush("[Tester] Three", "Three textures.", ROWS)
        pts = line_points((30, 240), (370, 240), 20)
        self.app.drag(self.canvas, pts)

        # stamps every 2 pixels from 30 to 370, each of one texture: an 8-pixel band of them
        def all_stamped(img):
            return set(img.colours(26, 236, 374, 244)) <= {ONE, TWO, THREE}
        img = self.wait_pixels(self.canvas, all_stamped, what="textured stamps along the drag")
        used = img.colours(26, 236, 374, 244)
        self.assertGreater(len(used), 1, "one texture for all stamps")
        self.assertEqual(img.count(DECOY), 0, "texture.png must not be used")

    def test_brush_that_cannot_be_drawn_reports_once_per_stroke_and_drawing_goes_on(self):
        self.select_brush("[Tester] Broken", "Its texture is missing.", ROWS)
        mark = self.app.mark()
        self.app.drag(self.canvas, line_points((40, 60), (340, 60), 10))
        self.app.drag(self.canvas, line_points((40, 120), (340, 120), 10))
        # a working brush afterwards: once its stamp shows, both strokes were handled
        self.select_brush("[Tester] Halves", "Red and blue halves.", ROWS)
        self.app.click(self.canvas, 200, 200)
        img = self.wait_pixels(self.canvas, lambda img: stamp_ok(img, 200, 200),
                               what="a stamp after the broken strokes")
        errors = [l for l in self.app.lines_since(mark) if l.startswith("Error: ")]
        self.assertEqual(len(errors), 2, errors)
        for line in errors:
            self.assertIn("Broken", line)
        self.assertEqual(img.count(self.bg, 0, 0, 400, 180), 400 * 180, "nothing painted")
        self.assertTrue(self.app.running())

    def test_hostile_folders_are_refused_and_leftovers_never_offered(self):
        deep = os.path.join(self.brush_dir, "[Tester] Deep", "properties.json")
        # printed when the list, read apart from the panel, arrives
        self.app.expect_line(re.compile("^" + re.escape("Error reading %s: " % deep)), start=0)
        self.assertFalse(os.path.exists(self.leftover), "a leftover installation survived the start")

        # every row of the list, walked by keyboard from the first
        self.select_brush("Default", "The default brush.", ROWS)
        offered = []
        for _ in range(ROWS - 1):
            self.app.mark()
            self.app.key(self.options, "Down")
            line = self.app.expect_prefix("Brush selected: ")
            offered.append(line[len("Brush selected: "):].split(" - ")[0])
        type(self).current = offered[-1]
        self.assertEqual(sorted(offered), ["[Tester] Broken", "[Tester] Halves", "[Tester] Huge",
                                           "[Tester] Ink", "[Tester] Soft", "[Tester] Three"])

    def test_texture_declaring_a_huge_frame_is_refused_and_drawing_goes_on(self):
        self.select_brush("[Tester] Huge", "A tiny GIF with a huge frame.", ROWS)
        mark = self.app.mark()
        self.app.drag(self.canvas, line_points((40, 60), (340, 60), 10))
        self.select_brush("[Tester] Halves", "Red and blue halves.", ROWS)
        self.app.click(self.canvas, 200, 200)
        self.wait_pixels(self.canvas, lambda img: stamp_ok(img, 200, 200), what="a stamp after the refused one")
        errors = [l for l in self.app.lines_since(mark) if l.startswith("Error: ")]
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("[Tester] Huge", errors[0])
        self.assertIn("65535 x 65535 pixels, more than 4096 a side", errors[0])

    def test_default_again_draws_with_the_plain_pen(self):
        self.select_brush("[Tester] Halves", "Red and blue halves.", ROWS)
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("brushSelect"), "Home")
        self.app.expect_line("Brush selected: Default - The default brush.")
        type(self).current = "Default"
        self.app.click(self.canvas, 200, 100)
        img = self.wait_pixels(self.canvas, lambda img: img.count(PEN, 200, 100, 204, 104) == 16,
                               what="the plain pen's square")
        self.assertEqual(img.count(RED) + img.count(BLUE), 0)


class InstallTests(BrushSelection, E2ETestCase):

    def choose_file(self, setup, path):
        self.app.choose_file(setup, self.setup_ui, "brushInstaller", path)

    def test_package_chosen_in_the_form_installs_and_draws_in_the_next_project(self):
        self.app = app = self.start()
        package = os.path.join(app.tmp, "dots.vorlabrush")
        texture = halves_png()
        props = properties("Dots", "Ann", "Round dots.")
        with zipfile.ZipFile(package, "w") as z:
            z.writestr("properties.json", props)
            z.writestr("texture.png", texture)
        brush_dir = os.path.join(app.home, ".config", "Vorlapad", "brushes")

        setup = app.wait_window(self.setup_title())
        app.mark()
        self.choose_file(setup, package)
        app.expect_line("Installing brush: " + package)
        app.expect_line("Installed brush: Dots by Ann - Round dots.")
        done = app.wait_window("Installing brush...")
        app.key(done, "Escape")
        app.wait_window_gone(done)
        folder = os.path.join(brush_dir, "[Ann] Dots")
        for name, data in (("properties.json", props), ("texture.png", texture)):
            with open(os.path.join(folder, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        # The installations' lock file stays; nothing else but the brush.
        self.assertEqual(sorted(os.listdir(brush_dir)), [".install.lock", "[Ann] Dots"], "no staging folder left")

        # the same package again: nothing is copied, the user is told
        with open(os.path.join(folder, "texture.png"), "ab") as f:
            f.write(b"mark")  # a changed copy shows whether it was overwritten
        app.mark()
        self.choose_file(setup, package)
        app.expect_line("The brush 'Dots' by 'Ann' is already installed.")
        again = app.wait_window("Installing brush...")
        app.key(again, "Escape")
        app.wait_window_gone(again)
        with open(os.path.join(folder, "texture.png"), "rb") as f:
            self.assertEqual(f.read(), texture + b"mark")
        with open(os.path.join(folder, "texture.png"), "wb") as f:
            f.write(texture)

        self.canvas, self.options = self.start_project(app, "Installed", 300, 200, setup=setup)
        type(self).current = "Default"
        self.select_brush("[Ann] Dots", "Round dots.", 2)
        self.app.click(self.canvas, 150, 100)
        self.wait_pixels(self.canvas, lambda img: stamp_ok(img, 150, 100),
                         what="the installed brush's stamp")
        app.key(self.options, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        self.assertExited(app, 0)

    def test_the_example_package_installs_and_paints_in_the_pen_colour(self):
        """The package the README describes, as its script builds it."""
        self.app = app = self.start()
        package = os.path.join(app.tmp, "soft-dot.vorlabrush")
        script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "example-brush.sh")
        subprocess.run(["sh", script, package], check=True, stdout=subprocess.DEVNULL, timeout=60)
        setup = app.wait_window(self.setup_title())
        app.mark()
        self.choose_file(setup, package)
        app.expect_line("Installed brush: Soft dot by Vorlapad examples - A soft round dot in the pen "
                        "colour, now and then a short streak, turned at random.")
        done = app.wait_window("Installing brush...")
        app.key(done, "Escape")
        app.wait_window_gone(done)

        self.canvas, self.options = self.start_project(app, "Example", 300, 200, setup=setup)
        type(self).current = "Default"
        self.select_brush("[Vorlapad examples] Soft dot", "A soft round dot in the pen colour, now and then "
                          "a short streak, turned at random.", 2)
        app.drag(self.canvas, line_points((30, 100), (270, 100), step=6))
        bg = self.background()

        def soft_and_tinted(img):
            # blends of the (grey) pen colour with the background, many shades of them
            painted = {c: n for c, n in img.colours().items() if c != bg}
            return (sum(painted.values()) > 200 and len(painted) > 5
                    and all(r == g == b and r < bg[0] for r, g, b in painted))
        self.wait_pixels(self.canvas, soft_and_tinted, what="soft stamps in the pen colour")
        app.key(self.options, self.options_ui.mnemonic("close"))
        self.discard_changes(app)
        self.assertExited(app, 0)


class ManyLargeBrushesTests(E2ETestCase):
    """Two hundred brushes whose properties.json is about 0.8 MiB each, read at
    every project start."""

    COUNT = 200

    def setUp(self):
        super().setUp()
        self.home = tempfile.mkdtemp(prefix="vorlapad-e2e-many-brushes-")
        self.addCleanup(shutil.rmtree, self.home, True)
        brush_dir = os.path.join(self.home, ".config", "Vorlapad", "brushes")
        # a long description and a large array that the list never shows
        padding = "[" + ",".join(str(i % 997) for i in range(100000)) + "]"
        for i in range(self.COUNT):
            folder = os.path.join(brush_dir, "[Bench] Brush %d" % i)
            os.makedirs(folder)
            with open(os.path.join(folder, "properties.json"), "w") as f:
                f.write('{"name": "Brush %d", "author": "Bench", "description": "%s", "padding": %s}'
                        % (i, "d" * 400000, padding))
        # its refusal is printed when the whole list arrives
        self.broken = os.path.join(brush_dir, "[Bench] Broken", "properties.json")
        os.makedirs(os.path.dirname(self.broken))
        with open(self.broken, "w") as f:
            f.write("{ not json")

    def test_the_panel_answers_at_once_and_the_brushes_arrive_afterwards(self):
        app = self.start(home=self.home)
        canvas, options = self.start_project(app, "Many", 200, 150)
        app.key(options, self.options_ui.mnemonic("clear"))
        answered = app.expect_line("Canvas cleared")
        listed = app.expect_line(re.compile("^" + re.escape("Error reading %s: " % self.broken)),
                                 timeout=120, start=0)
        self.assertLess(answered, listed, "the panel answered only once the brushes were read" + app.report())

        # the last row is a brush; its long description is cut in the line
        app.key(options, self.options_ui.mnemonic("brushSelect"), "End")
        line = app.expect_prefix("Brush selected: [Bench] Brush ")
        self.assertTrue(line.endswith("d\u2026"), line[:80])

        # a project ended while its list is still being read drops the list
        app.key(options, self.options_ui.mnemonic("new"))
        self.discard_changes(app)  # the clear
        setup = app.wait_window(self.setup_title())
        app.wait_window_gone(canvas)
        canvas, options = self.start_project(app, "Again", 200, 150, setup=setup)
        app.key(options, self.options_ui.mnemonic("new"))
        app.key(app.wait_window(self.setup_title()), self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)
