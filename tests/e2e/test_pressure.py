"""Pressure from outside, through the real program: an address space capped
with prlimit (as `ulimit -v`, strict overcommit or an exhausted Windows do) is
a refusal with an "Error:" line and a dialog, never a crash; an export under
way when the X server dies still ends, and says how."""

import os
import random
import re
import resource
import shutil
import signal
import struct
import tempfile
import unittest
import zlib

from harness import E2ETestCase, encode_png, export_as, line_points, wait_until, writing_into

PEN = (40, 40, 40)
MIB = 1 << 20


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cap_address_space(pid, headroom):
    """What the process has mapped now plus `headroom` bytes, and no more."""
    limit = status_kib(pid, "VmSize") * 1024 + headroom
    resource.prlimit(pid, resource.RLIMIT_AS, (limit, limit))


class AddressSpaceTests(E2ETestCase):

    screen = (2400, 2300)  # room for a 2048 × 2048 picture at 100 % beside the panel

    def test_a_project_that_cannot_get_its_memory_goes_back_to_the_form(self):
        app = self.start()
        setup = app.wait_window(self.setup_title())
        cap_address_space(app.pid, 64 * MIB)
        # 64 MiB for the picture alone, as much again for its undo copy
        self.fill_form(app, setup, "Capped", "4096", "4096")
        mark = app.mark()
        self.submit(app, setup)
        app.expect_prefix("Error: There is not enough memory for a picture of 4096 × 4096 pixels")
        app.dismiss_error()
        app.wait_window(self.setup_title())
        self.assertEqual(app.find_windows("Vorlapad - Capped"), [], "no drawing window")
        self.assertTrue(app.running(), app.report())

    def test_a_turn_without_memory_is_refused_and_the_history_stays_whole(self):
        # One malloc arena: a thread's own arena reserves 64 MiB of address space
        # ahead, which the cap would then not see being used.
        app = self.start(extra_env={"MALLOC_ARENA_MAX": "1"})
        canvas, options = self.start_project(app, "Tight", 2048, 2048)
        first = line_points((20, 20), (200, 20), 10)
        app.drag(canvas, first)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 220, 60) > 50, what="the first stroke")
        # Far less room than the 16 MiB picture: a Clear keeps the cleared
        # picture as tiles of one colour and still fits; a quarter turn, which
        # needs a whole copy of the picture, does not.
        cap_address_space(app.pid, 6 * MIB)
        app.key(options, self.options_ui.mnemonic("clear"))
        app.expect_line("Canvas cleared")
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 220, 60) == 0, what="the cleared picture")
        app.drag(canvas, line_points((20, 80), (200, 80), 10))
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 60, 220, 100) > 50, what="the second stroke")

        mark = app.mark()
        size = canvas.geometry()[2:]
        app.key(options, "ctrl+r")
        app.expect_line(re.compile("^Error: There is not enough memory"), start=mark)
        app.dismiss_error()
        self.assertFalse([line for line in app.lines_since(mark) if line.startswith("Picture rotated")])
        self.assertEqual(canvas.geometry()[2:], size)
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 60, 220, 100) > 50, what="the stroke kept")

        # The history is whole: the second stroke, then the Clear, undo.
        app.key(canvas, "ctrl+z")
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 220, 100) == 0, what="the second stroke undone")
        app.key(canvas, "ctrl+z")
        self.wait_pixels(canvas, lambda img: img.count(PEN, 0, 0, 220, 60) > 50, what="the Clear undone")
        self.assertTrue(app.running(), app.report())
        self.assertNotIn("SIGSEGV", app.report())


class LostDisplayTests(E2ETestCase):
    """The X server is killed: one test a class, since the display goes with it."""

    WIDTH, HEIGHT = 4096, 4096  # noise: a PNG that takes a while to write

    def test_an_export_under_way_when_the_display_dies_is_finished_and_said(self):
        folder = tempfile.mkdtemp(prefix="vorlapad-e2e-lost-")
        self.addCleanup(shutil.rmtree, folder, True)
        source = os.path.join(folder, "noise.png")
        noise = bytearray(random.Random(5).randbytes(self.WIDTH * self.HEIGHT * 4))
        noise[3::4] = b"\xff" * (self.WIDTH * self.HEIGHT)
        with open(source, "wb") as f:
            f.write(encode_png(self.WIDTH, self.HEIGHT, bytes(noise)))
        app = self.start(args=[source], cwd=folder)
        options = app.wait_window(self.options_title())
        canvas = app.wait_window("Vorlapad - noise.png", timeout=120)
        self.wait_pixels(canvas, lambda img: len(img.colours(0, 0, 64, 64)) > 100, timeout=120,
                         what="the noise on screen")

        target = os.path.join(folder, "written.png")
        start = export_as(app, options, self.options_ui.mnemonic("export"), target)
        done = "File exported as: " + target
        wait_until(lambda: done in app.lines_since(start) or writing_into(app.pid, folder),
                   what="the export under way")
        if done in app.lines_since(start):
            self.skipTest("the export ended before the display was taken away; this proves nothing")
        # The test's own connection dies with the server: never used again.
        self.xserver.x.dpy = None
        self.xserver.proc.send_signal(signal.SIGKILL)

        self.assertExited(app, 1, timeout=120)
        after = app.lines_since(start)
        self.assertIn("Error: the display was lost; Vorlapad ends.", after, app.report())
        self.assertIn(done, after, app.report())
        self.assertEqual(after.index(done), len(after) - 1, "the export's line comes last" + app.report())
        # Whole: every row there (decoding it pixel by pixel here would take minutes).
        with open(target, "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack(">II", data[16:24]), (self.WIDTH, self.HEIGHT))
        self.assertTrue(data.endswith(b"IEND\xaeB`\x82"), "the file ends")
        rows = zlib.decompressobj()
        pos, size = 8, 0
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            if kind == b"IDAT":
                size += len(rows.decompress(data[pos + 8:pos + 8 + length]))
            pos += 12 + length
        self.assertEqual(size, self.HEIGHT * (1 + 3 * self.WIDTH))
        self.assertEqual(sorted(os.listdir(folder)), ["noise.png", "written.png"], "nothing left behind")


if __name__ == "__main__":
    unittest.main()
