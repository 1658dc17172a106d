"""What a screen reader learns of both windows, read through AT-SPI on an
accessibility bus of the test's own."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from harness import DEFAULT_TIMEOUT, E2ETestCase, HERE, UiFile

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Roles a user operates; GTK leaves FOCUSABLE off some (a combo box's focus is its button's).
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "spin button",
                 "combo box", "slider", "password text"}


def python_with_atspi():
    """This interpreter when it has Atspi, else the system's (a virtual environment may not)."""
    probe = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", probe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return python
    raise AssertionError("no Python with Atspi: install python3-gi and gir1.2-atspi-2.0")


def spoken_labels(ui):
    """Texts of the window's mnemonic labels and of its buttons' own labels, without underlines;
    not those of a menu's popover, which is in the tree only while it is open."""
    texts = []
    in_menus = {id(o) for pop in ui.root.iter("object") if pop.get("class") == "GtkPopover"
                for o in pop.iter("object")}
    for obj in ui.root.iter("object"):
        if id(obj) in in_menus:
            continue
        props = UiFile._props(obj)
        if props.get("use_underline", "").lower() not in ("true", "yes", "1"):
            continue
        if obj.get("class") == "GtkLabel" and not props.get("mnemonic_widget"):
            continue
        texts.append(re.sub(r"_(.)", r"\1", props.get("label", "")))
    return texts


class AccessibilityBus:
    """A session bus and an accessibility bus that belong to one test class."""

    def __init__(self, display):
        self.tmp = tempfile.mkdtemp(prefix="vorlapad-a11y-")
        runtime = os.path.join(self.tmp, "run")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, HOME=self.tmp)
        self.env.pop("NO_AT_BRIDGE", None)
        self.groups = []
        session = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE)
        self.address = session.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise AssertionError("the session bus did not report its address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        # Claims org.a11y.Bus on our session bus and starts the accessibility bus.
        self._start([BUS_LAUNCHER, "--launch-immediately"])

    def _start(self, args, stdout=subprocess.DEVNULL):
        # A process group each, so that the buses and what they start end together.
        proc = subprocess.Popen(args, env=self.env, stdout=stdout, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.groups.append(proc)
        return proc

    def stop(self):
        for proc in reversed(self.groups):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


class AccessibleNamesTests(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not os.path.exists(BUS_LAUNCHER):
            raise AssertionError("at-spi2-core is not installed")
        cls.python = python_with_atspi()
        cls.bus = AccessibilityBus(cls.xserver.display)
        cls.addClassCleanup(cls.bus.stop)

    def controls(self, app, title):
        result = subprocess.run([self.python, os.path.join(HERE, "atspi_tree.py"), str(app.pid), title,
                                 str(DEFAULT_TIMEOUT)],
                                env=self.bus.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=DEFAULT_TIMEOUT * 3)
        if result.returncode != 0:
            raise AssertionError("reading the accessibility tree failed: %s%s"
                                 % (result.stderr.decode(errors="replace")[-2000:], app.report()))
        return [c for c in json.loads(result.stdout)
                if c["showing"] and (c["focusable"] or c["role"] in CONTROL_ROLES)]

    def assertSpokenNames(self, controls, ui, title):
        names = [c["name"].strip() for c in controls]
        for control, name in zip(controls, names):
            with self.subTest(window=title, control=control):
                # "(None)" is what an unnamed file chooser's button says
                self.assertRegex(name, r"[A-Za-z]{2}", "a name a screen reader can speak")
                self.assertNotIn(name, ("(None)", "None"))
        self.assertEqual(sorted(set(names)), sorted(names), "%s: two controls share a name" % title)
        for label in spoken_labels(ui):
            self.assertIn(label, names, "%s: no control is named after its label %r" % (title, label))

    def test_every_control_of_both_windows_has_a_name_to_speak(self):
        app = self.start(extra_env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address,
                                    "NO_AT_BRIDGE": None,
                                    "XDG_RUNTIME_DIR": self.bus.env["XDG_RUNTIME_DIR"]})
        setup = app.wait_window(self.setup_title())
        self.assertSpokenNames(self.controls(app, self.setup_title()), self.setup_ui, "setup")

        canvas, options = self.start_project(app, setup=setup)
        self.assertSpokenNames(self.controls(app, self.options_title()), self.options_ui, "options")
        app.close_request(canvas)
        self.assertExited(app, 0)

    def test_every_control_with_a_label_has_a_mnemonic(self):
        controls = {"GtkEntry", "GtkSpinButton", "GtkColorButton", "GtkComboBox", "GtkComboBoxText",
                    "GtkFileChooserButton", "GtkButton", "GtkCheckButton", "GtkToggleButton"}
        for ui in (self.setup_ui, self.options_ui):
            for object_id, obj in ui.objects.items():
                if obj.get("class") in controls:
                    with self.subTest(file=ui.path, control=object_id):
                        ui.mnemonic(object_id)  # fails when no underlined label reaches it


if __name__ == "__main__":
    unittest.main()
