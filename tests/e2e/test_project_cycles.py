"""Many projects in one run: each "New project" replaces the last one's windows and
threads instead of keeping them until exit."""

import os
import time
import unittest

from harness import E2ETestCase, wait_until

CYCLES = 50
RSS_SLACK_KB = 10 * 1024
# Every tenth project, the second among them, is this large: freed, its picture,
# reduced copies and undo copies must leave nothing resident, whichever thread
# allocated them.
LARGE = 4096
LARGE_EVERY = 10
DRAWING_TITLE = "Vorlapad - Untitled"  # the form's own name


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for process %d" % pid)


def thread_names(pid):
    """The names of the process's threads, sorted."""
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                names.append(f.read().strip())
        except OSError:
            pass  # ended meanwhile
    return sorted(names)


def own_threads(names):
    # GLib's worker pool ("pool-…") grows and shrinks with its work
    return [name for name in names if not name.startswith("pool-")]


def settled_threads(pid, expected, timeout=5.0):
    """The thread names once they match expected, or as they are after timeout.
    A joined thread may still be listed in /proc for a moment while the kernel
    finishes its exit, longer on a busy machine."""
    deadline = time.monotonic() + timeout
    while True:
        names = thread_names(pid)
        if expected is None or own_threads(names) == expected or time.monotonic() > deadline:
            return names
        time.sleep(0.02)


class ProjectCycleTests(E2ETestCase):

    def titles(self, app):
        return [name for _, name in app.visible_windows()]

    def assertOnlyWindow(self, app, title, others):
        titles = self.titles(app)
        self.assertEqual(titles.count(title), 1, "windows: %r" % titles)
        for other in others:
            self.assertNotIn(other, titles)

    def test_50_new_project_discard_create_cycles_some_large_keep_one_window_and_no_growth(self):
        app = self.start()
        setup_title, options_title = self.setup_title(), self.options_title()
        background = self.background()
        # the form's own values but for the large projects, so most cycles only press keys
        setup = app.wait_window(setup_title)
        counts = []
        for cycle in range(CYCLES):
            if cycle % LARGE_EVERY == 1:
                self.fill_form(app, setup, width=str(LARGE), height=str(LARGE))
            mark = app.mark()
            self.submit(app, setup)
            app.expect_line("Canvas thread started", start=mark)
            options = app.wait_window(options_title)
            self.assertOnlyWindow(app, options_title, [setup_title])
            # the first frame shows once the canvas is published and takes changes
            canvas = app.wait_window(DRAWING_TITLE)
            wait_until(lambda: canvas.capture(0, 0, 1, 1).count(background) == 1,
                       what="the drawing window's first frame")

            # a change the export has not seen, so the question comes
            app.key(options, self.options_ui.mnemonic("clear"))
            app.expect_line("Canvas cleared")
            app.key(options, self.options_ui.mnemonic("new"))
            self.discard_changes(app)
            app.expect_line("Starting new project...")
            app.expect_line("Setup window started")
            setup = app.wait_window(setup_title)
            app.wait_window_gone(options)
            self.assertOnlyWindow(app, setup_title, [options_title, DRAWING_TITLE, "*" + DRAWING_TITLE])
            # the last project's canvas thread has been joined by now
            expected = own_threads(counts[1][0]) if len(counts) > 1 else None
            counts.append((settled_threads(app.pid, expected), rss_kb(app.pid)))

        threads, rss = zip(*counts)
        # but for GLib's pool, the threads must be the same after each cycle
        own = [own_threads(names) for names in threads]
        self.assertEqual(own[1:], [own[1]] * (CYCLES - 1), "threads per cycle: %r" % (threads,))
        self.assertLessEqual(rss[-1], rss[1] + RSS_SLACK_KB,
                             "resident kB per cycle: %r" % (rss,))
        app.key(setup, self.setup_ui.mnemonic("close"))
        self.assertExited(app, 0)


if __name__ == "__main__":
    unittest.main()
