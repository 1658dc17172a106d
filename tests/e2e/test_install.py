"""The installed program, its desktop integration and the Debian package."""

import configparser
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from harness import E2ETestCase, encode_png, exe_path

APP_ID = "io.github.vorlapad.Vorlapad"
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def build_dir():
    """The CMake build that made the program under test (it sits at the build's top)."""
    build = os.path.dirname(exe_path())
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        raise unittest.SkipTest("the program under test is not in a CMake build folder")
    return build


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        found = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.+)$", f.read(), re.M)
    if not found:
        raise AssertionError("no project version in the CMake cache")
    return found.group(1)


def run(args, **kwargs):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                            **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(args), result.returncode,
                                                      result.stdout.decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return parser["Desktop Entry"]


def installed_files(prefix):
    """What the install must put under `prefix` (a path inside the staging folder or package)."""
    files = ["bin/vorlapad", "share/vorlapad/gtk/setup.xml", "share/vorlapad/gtk/options.xml",
             "share/vorlapad/assets/icon.png",
             "share/applications/%s.desktop" % APP_ID,
             "share/metainfo/%s.metainfo.xml" % APP_ID,
             "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID]
    files += ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]
    return [os.path.join(prefix, f) for f in files]


class InstalledProgramTests(E2ETestCase):
    """Installed with DESTDIR into a temporary folder, as a package build stages it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.build = build_dir()
        cls.version = project_version(cls.build)
        cls.stage = tempfile.mkdtemp(prefix="vorlapad-stage-")
        cls.addClassCleanup(shutil.rmtree, cls.stage, ignore_errors=True)
        env = dict(os.environ, DESTDIR=cls.stage)
        run(["cmake", "--install", cls.build, "--prefix", "/usr"], env=env)
        cls.prefix = os.path.join(cls.stage, "usr")

    def test_everything_is_installed_and_the_entries_validate(self):
        for path in installed_files(self.prefix):
            self.assertTrue(os.path.isfile(path), path)
        version = run([os.path.join(self.prefix, "bin", "vorlapad"), "--version"], cwd="/")
        self.assertEqual(version.strip(), "Vorlapad " + self.version)

        desktop = os.path.join(self.prefix, "share/applications/%s.desktop" % APP_ID)
        metainfo = os.path.join(self.prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)
        run(["desktop-file-validate", desktop])
        run(["appstreamcli", "validate", "--no-net", metainfo])

        entry = desktop_entry(desktop)
        self.assertEqual(entry["Exec"], "vorlapad %f")
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["GenericName"], "Drawing program")
        self.assertEqual(set(entry["MimeType"].strip(";").split(";")),
                         {"image/png", "image/jpeg", "image/bmp", "image/gif"})

        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual(root.find("releases/release").get("version"), self.version)
        shot = root.findtext("screenshots/screenshot/image")
        self.assertTrue(shot and shot.endswith("docs/screenshot.png"), shot)

        with open(os.path.join(self.prefix, "share/icons/hicolor/256x256/apps/%s.png" % APP_ID), "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(header[16:20], "big"), 256, "icon width")

    def test_installed_program_opens_a_picture_from_root_with_empty_home_and_one_window_class(self):
        exe = os.path.join(self.prefix, "bin", "vorlapad")
        picture = os.path.join(self.stage, "teal.png")
        teal = (0, 128, 128)
        with open(picture, "wb") as f:
            f.write(encode_png(40, 30, (bytes(teal) + b"\xff") * 40 * 30))
        app = self.start(exe=exe, cwd="/", args=[picture])  # as the desktop entry starts it, with a new HOME
        app.expect_line("Picture chosen: %s (PNG, 40 x 30)" % picture)
        app.expect_line("Creating project 'teal'")
        banner = app.lines()[:5]
        self.assertIn(self.version, banner[2], "the banner names the version")

        entry = desktop_entry(os.path.join(self.prefix, "share/applications/%s.desktop" % APP_ID))
        wm_class = entry["StartupWMClass"]

        def classes(window):
            raw = window.property("WM_CLASS") or b""
            return [part.decode() for part in raw.split(b"\0") if part]

        options = app.wait_window(self.options_title())
        canvas = app.wait_window("Vorlapad - teal.png")
        self.wait_pixels(canvas, lambda img: img.count(teal) == 40 * 30, what="the opened picture")
        for window in (canvas, options):
            self.assertEqual(classes(window), [wm_class, wm_class], window)
            # the icon comes from the installed data folder
            self.assertTrue(window.property("_NET_WM_ICON"), window)

        # the next project's windows keep the class, and so does the form
        app.key(options, self.options_ui.mnemonic("new"))
        setup = app.wait_window(self.setup_title())
        self.assertEqual(classes(setup), [wm_class, wm_class])
        canvas, options = self.start_project(app, "Second", 60, 40, setup=setup)
        for window in (canvas, options):
            self.assertEqual(classes(window), [wm_class, wm_class], window)

        app.close_request(canvas)
        self.assertExited(app, 0)


class DebianPackageTests(unittest.TestCase):

    def test_package_installs_everything_under_usr_with_computed_dependencies(self):
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
            if not shutil.which(tool):
                raise AssertionError("%s is not installed" % tool)
        build = build_dir()
        version = project_version(build)
        out = tempfile.mkdtemp(prefix="vorlapad-deb-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")],
            cwd=build)
        arch = run(["dpkg", "--print-architecture"]).strip()
        deb = os.path.join(out, "vorlapad_%s_%s.deb" % (version, arch))
        self.assertTrue(os.path.isfile(deb), os.listdir(out))

        listing = run(["dpkg-deb", "-c", deb])
        paths = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
        for path in installed_files("/usr"):
            self.assertIn(path, paths)
        outside = [p for p in paths if not p.startswith("/usr/")]
        self.assertEqual(outside, [], "everything lies under /usr")

        self.assertEqual(run(["dpkg-deb", "-f", deb, "Version"]).strip(), version)
        depends = run(["dpkg-deb", "-f", deb, "Depends"])
        for library in ("libgtk-3-0", "libsdl2-2.0-0", "libsdl2-image-2.0-0", "libzip4", "libc6"):
            self.assertIn(library, depends)


if __name__ == "__main__":
    unittest.main()
