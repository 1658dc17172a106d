#!/usr/bin/env python3
"""Resident memory of the real program while a large picture is drawn on and
kept in a recovery copy: an 8192 x 8192 project (256 MiB of picture), its
first copy written, then strokes, each waited for in the copy on disk, then a
Clear handed over whole. Prints the resident size after each phase and the
peak (VmHWM), in MiB; with EXPORT=1 an export as PNG comes before the Clear,
and SHOW_MAPS=N lists the N largest shares of memory of no file after each
phase. With "noise" the project is a picture of random pixels
opened from a PNG (which deflate cannot shrink), its first copy the largest.
A measurement, printed, never part of the test command.

    VORLAPAD_EXE=build/vorlapad python3 bench/recovery_memory.py [SIDE [STROKES [noise]]]

It drives the program through the end-to-end harness (Xvfb, openbox, xdotool)."""

import glob
import re
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import E2ETestCase, drawing_title, encode_png, export_as, line_points, wait_until  # noqa: E402


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no %s for process %d" % (field, pid))


def print_mappings(pid, count):
    """The `count` largest resident shares of memory of no file, one a
    mapping (blocks of 1 MiB and more get mappings of their own), and the rest summed."""
    shares, name, size = [], None, 0
    files = 0
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if not fields[0].endswith(":"):
                name = fields[5] if len(fields) > 5 else "[anon]"
                size = (int(fields[0].split("-")[1], 16) - int(fields[0].split("-")[0], 16)) / 2**20
            elif fields[0] == "Rss:":
                rss = int(fields[1]) / 1024
                if name.startswith("/"):
                    files += rss
                else:
                    shares.append((rss, size, name))
    shares.sort(reverse=True)
    for rss, size, name in shares[:count]:
        print("    %7.1f MiB resident of %7.1f MiB %s" % (rss, size, name))
    print("    %7.1f MiB in %d smaller shares of no file, %.1f MiB of mapped files"
          % (sum(r for r, _, _ in shares[count:]), max(0, len(shares) - count), files), flush=True)


def phase(pid):
    if os.environ.get("SHOW_MAPS"):
        print_mappings(pid, int(os.environ["SHOW_MAPS"]))


def copy_files(state):
    """{path: (size, mtime_ns)} of the recovery copy's files."""
    found = {}
    for path in glob.glob(os.path.join(state, "Vorlapad", "recovery", "*.base")) + \
            glob.glob(os.path.join(state, "Vorlapad", "recovery", "*.changes")):
        try:
            info = os.stat(path)
            found[path] = (info.st_size, info.st_mtime_ns)
        except FileNotFoundError:
            pass
    return found


class RecoveryMemory(E2ETestCase):

    def measure(self, side, strokes, noise):
        state = tempfile.mkdtemp(prefix="vorlapad-bench-state-")
        self.addCleanup(shutil.rmtree, state, True)
        if noise:
            picture = os.path.join(state, "noise.png")
            pixels = bytearray(os.urandom(side * side * 4))
            pixels[3::4] = b"\xff" * (side * side)
            with open(picture, "wb") as f:
                f.write(encode_png(side, side, bytes(pixels)))
            del pixels
            app = self.start(extra_env={"XDG_STATE_HOME": state}, args=[picture])
            canvas = app.wait_window(drawing_title("noise.png"), timeout=120)
        else:
            app = self.start(extra_env={"XDG_STATE_HOME": state})
            setup = app.wait_window(self.setup_title())
            self.fill_form(app, setup, "Big", str(side), str(side))
            mark = app.mark()
            self.submit(app, setup)
            app.expect_line("Canvas thread started", start=mark, timeout=60)
            canvas = app.wait_window(drawing_title("Big"), timeout=60)
        options = app.wait_window(self.options_title())
        app.move(canvas, 0, 0)
        print("picture %d x %d%s: %.0f MiB; after the start %.0f MiB resident"
              % (side, side, " of noise" if noise else "", side * side * 4 / 2**20,
                 status_mib(app.pid, "VmRSS")), flush=True)
        phase(app.pid)

        for i in range(strokes):
            before = copy_files(state)
            y = 40 + (i * 37) % 500
            app.drag(canvas, line_points((20, y), (700, 40 + (y * 7) % 500), 20))
            wait_until(lambda: copy_files(state) != before and copy_files(state), timeout=120,
                       what="stroke %d in the copy" % i)
        sizes = copy_files(state)
        print("after %d strokes, each in the copy: %.0f MiB resident, peak %.0f MiB; files %s"
              % (strokes, status_mib(app.pid, "VmRSS"), status_mib(app.pid, "VmHWM"),
                 ", ".join("%s %.1f MiB" % (os.path.basename(p).split(".", 1)[1], s / 2**20)
                           for p, (s, _) in sorted(sizes.items()))), flush=True)
        phase(app.pid)

        if os.environ.get("EXPORT"):
            start = export_as(app, options, self.options_ui.mnemonic("export"), os.path.join(state, "out.png"))
            app.expect_line(re.compile("^File exported as"), start=start, timeout=300)
            print("after an export: %.0f MiB resident, peak %.0f MiB"
                  % (status_mib(app.pid, "VmRSS"), status_mib(app.pid, "VmHWM")), flush=True)
            phase(app.pid)

        before = copy_files(state)
        mark = app.mark()
        app.key(options, self.options_ui.mnemonic("clear"))
        app.expect_line("Canvas cleared", start=mark)
        wait_until(lambda: copy_files(state) != before, timeout=120, what="the Clear in the copy")
        print("after a Clear in the copy: %.0f MiB resident, peak %.0f MiB"
              % (status_mib(app.pid, "VmRSS"), status_mib(app.pid, "VmHWM")), flush=True)
        phase(app.pid)
        app.stop()

    def runTest(self):
        pass


def main():
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 8192
    strokes = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    noise = len(sys.argv) > 3 and sys.argv[3] == "noise"
    RecoveryMemory.setUpClass()
    try:
        case = RecoveryMemory()
        try:
            case.measure(side, strokes, noise)
        finally:
            case.doCleanups()
    finally:
        RecoveryMemory.doClassCleanups()


if __name__ == "__main__":
    main()
