#!/usr/bin/env python3
"""Resident memory of the real program under openbox: the setup form alone, and
a project of the screen's size three seconds after Create, on a 1920 x 1080 and
a 3840 x 2160 screen (three runs each, medians), each run the first program on
a new display. A measurement, printed, never part of the test command.

    VORLAPAD_EXE=build/vorlapad python3 bench/resident_memory.py [RUNS]

It drives the program through the end-to-end harness (Xvfb, openbox, xdotool)."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import E2ETestCase  # noqa: E402

SCREENS = ((1920, 1080), (3840, 2160))
SETTLE = 3.0  # seconds after the form shows, and after Create


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no VmRSS for process %d" % pid)


def print_largest_mappings(pid, count):
    """The `count` largest shares of resident memory, summed by mapped file
    ("[anon]" for memory of no file), from /proc/PID/smaps."""
    by_name, name = {}, None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if fields[0].endswith(":"):
                if fields[0] == "Rss:":
                    by_name[name] = by_name.get(name, 0) + int(fields[1])
            else:
                name = fields[5] if len(fields) > 5 else "[anon]"
    for name, kb in sorted(by_name.items(), key=lambda item: -item[1])[:count]:
        print("  %7.1f MB  %s" % (kb / 1024, name), flush=True)


class ResidentMemory(E2ETestCase):

    def measure(self, width, height):
        """(form alone, project) resident MB of one run."""
        app = self.start()
        setup = app.wait_window(self.setup_title())
        time.sleep(SETTLE)
        form = rss_mb(app.pid)
        self.fill_form(app, setup, "Measured", str(width), str(height))
        mark = app.mark()
        self.submit(app, setup)
        created = time.monotonic()
        app.expect_line("Canvas thread started", start=mark)
        app.wait_window("Vorlapad - Measured")  # a new project: its name
        time.sleep(max(0.0, created + SETTLE - time.monotonic()))
        project = rss_mb(app.pid)
        if os.environ.get("SHOW_MAPS"):
            print_largest_mappings(app.pid, int(os.environ["SHOW_MAPS"]))
        if os.environ.get("SHOW_GL"):
            with open("/proc/%d/maps" % app.pid) as f:
                print("GL driver loaded:", any("LLVM" in line or "swrast" in line for line in f), flush=True)
        app.stop()
        return form, project

    def runTest(self):
        pass


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    for width, height in SCREENS:
        ResidentMemory.screen = (width, height)
        forms, projects = [], []
        for _ in range(runs):
            # A display of its own each run: GTK probes OpenGL for its visuals on
            # a display's first program only, then keeps its choice on the root window.
            ResidentMemory.setUpClass()
            try:
                case = ResidentMemory()
                try:
                    form, project = case.measure(width, height)
                finally:
                    case.doCleanups()
            finally:
                ResidentMemory.doClassCleanups()
            forms.append(form)
            projects.append(project)
        print("screen and picture %dx%d: setup form %.1f MB, project %.1f MB %gs after Create "
              "(medians of %d; runs: form %s, project %s)"
              % (width, height, statistics.median(forms), statistics.median(projects), SETTLE, runs,
                 ", ".join("%.1f" % f for f in forms), ", ".join("%.1f" % p for p in projects)), flush=True)


if __name__ == "__main__":
    main()
