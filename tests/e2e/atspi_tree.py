"""Prints, as JSON, the controls that AT-SPI shows in one window of one process.

Usage: atspi_tree.py PID WINDOW-TITLE TIMEOUT
Run with a Python that has GObject introspection and Atspi (python3-gi,
gir1.2-atspi-2.0), on the session bus whose accessibility bus the program uses.
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40  # a GTK window is far shallower; a cycle must not hang the test


def frame_of(pid, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is not None and frame.get_name() == title:
                return frame
    return None


def describe(node):
    states = node.get_state_set()
    labels = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            labels += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return {
        "role": node.get_role_name(),
        "name": node.get_name() or "",
        "focusable": states.contains(Atspi.StateType.FOCUSABLE),
        "showing": states.contains(Atspi.StateType.SHOWING),
        "labelled_by": labels,
    }


def controls(frame):
    found = []

    def walk(node, depth):
        if node is None or depth > MAX_DEPTH:
            return
        found.append(describe(node))
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1)
    walk(frame, 0)
    return found


def main():
    pid, title, timeout = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    deadline = time.monotonic() + timeout
    while True:
        frame = frame_of(pid, title)
        if frame is not None:
            break
        if time.monotonic() > deadline:
            sys.exit("no window %r of process %d on the accessibility bus" % (title, pid))
        time.sleep(0.2)
    json.dump(controls(frame), sys.stdout)


if __name__ == "__main__":
    main()
