"""The panel keeps answering while the drawing window works: a slow brush
slows only its own strokes."""

import json
import os
import shutil
import tempfile
import time

from harness import E2ETestCase, encode_png, line_points

SIDE = 4096


def flat_png(colour):
    """A SIDE x SIDE texture of one colour: a small file that decodes to 64 MiB."""
    return encode_png(SIDE, SIDE, (bytes(colour) + b"\xff") * (SIDE * SIDE))


class SlowBrushTests(E2ETestCase):
    """A brush of many large textures: a stamp with a texture not yet used
    decodes 64 MiB of pixels, and the first strokes meet most of them."""

    TEXTURES = 60
    KEY = "[Bench] Heavy"

    def setUp(self):
        super().setUp()
        self.home = tempfile.mkdtemp(prefix="vorlapad-e2e-crossing-")
        self.addCleanup(shutil.rmtree, self.home, True)
        folder = os.path.join(self.home, ".config", "Vorlapad", "brushes", self.KEY)
        os.makedirs(folder)
        with open(os.path.join(folder, "properties.json"), "w") as f:
            json.dump({"name": "Heavy", "author": "Bench", "description": "Large textures.",
                       "drawLine": False, "lineSize": 0, "useColour": False, "rotate": True,
                       "textureAmount": self.TEXTURES}, f)
        # one picture in many files: each file is decoded on its own
        texture = flat_png((30, 100, 220))
        for n in range(1, self.TEXTURES + 1):
            with open(os.path.join(folder, "texture%d.png" % n), "wb") as f:
                f.write(texture)

    def test_a_brush_change_is_confirmed_within_a_second_while_strokes_are_drawn(self):
        app = self.start(home=self.home)
        canvas, options = self.start_project(app, "Heavy", 400, 300)
        app.key(options, self.options_ui.mnemonic("brushSelect"))
        for _ in range(3):
            app.mark()
            app.key(options, "Down")
            line = app.expect_prefix("Brush selected: ")
            if line.startswith("Brush selected: " + self.KEY):
                break
        else:
            self.fail("the heavy brush was not offered" + app.report())

        # Each stroke is many stamps of several seconds' work in all.
        app.mark()
        sent = time.monotonic()
        for y in range(40, 300, 40):
            app.drag(canvas, line_points((20, y), (380, y), 12))
        drawn_for = time.monotonic() - sent
        app.key(options, "Home")
        asked = time.monotonic()
        app.expect_line("Brush selected: Default - The default brush.", timeout=30)
        waited = time.monotonic() - asked
        self.assertLess(waited, 1.0, "the brush change waited %.1f s (strokes sent in %.1f s)%s"
                        % (waited, drawn_for, app.report()))
        # The panel still answers the next command as quickly.
        app.key(options, self.options_ui.mnemonic("clear"))
        asked = time.monotonic()
        app.expect_line("Canvas cleared", timeout=30)
        self.assertLess(time.monotonic() - asked, 1.0, app.report())
