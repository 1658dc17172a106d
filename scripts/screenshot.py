"""Makes docs/screenshot.png through the real program in an Xvfb of its own:
the setup form of one run beside the drawing and options windows of another.

Usage: screenshot.py EXECUTABLE OUTPUT.png
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402

MARGIN = 24
BACKGROUND = (0x3b, 0x44, 0x52)
FRAME = (0x22, 0x28, 0x30)


class Shot(harness.E2ETestCase):
    """The end-to-end flows, used outside a test run."""


def ellipse(cx, cy, rx, ry, steps=48):
    return [(round(cx + rx * math.cos(2 * math.pi * i / steps)),
             round(cy + ry * math.sin(2 * math.pi * i / steps))) for i in range(steps + 1)]


def compose(parts, width, height, path):
    """Pastes each (image, x, y) on the background with a one-pixel frame."""
    rgb = bytearray(bytes(BACKGROUND) * (width * height))
    for image, x0, y0 in parts:
        for y in range(-1, image.height + 1):
            for x in (-1, image.width):
                rgb[((y0 + y) * width + x0 + x) * 3:((y0 + y) * width + x0 + x) * 3 + 3] = bytes(FRAME)
        for x in range(-1, image.width + 1):
            for y in (-1, image.height):
                rgb[((y0 + y) * width + x0 + x) * 3:((y0 + y) * width + x0 + x) * 3 + 3] = bytes(FRAME)
        for y in range(image.height):
            row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
            start = ((y0 + y) * width + x0) * 3
            rgb[start:start + len(row)] = row
    harness.Image(width, height, bytes(rgb)).save_png(path)


def main():
    exe, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.environ["VORLAPAD_EXE"] = exe
    Shot.xserver = harness.XServer(1600, 1000)
    try:
        Shot.setup_ui = harness.UiFile("gtk/setup.xml")
        Shot.options_ui = harness.UiFile("gtk/options.xml")
        # The drawing run first: both runs' setup forms share one title.
        draw_run = harness.App(Shot.xserver, exe=exe)
        form_run = None
        try:
            canvas, options = Shot.start_project(draw_run, name="Landscape", width=560, height=420)
            hills = [(x, 300 - round(40 * math.sin(x / 70.0))) for x in range(10, 551, 12)]
            draw_run.drag(canvas, hills)
            draw_run.drag(canvas, ellipse(440, 110, 50, 50))
            Shot.choose_colour(draw_run, options, "penColour", ui=Shot.options_ui)
            draw_run.key(options, Shot.options_ui.mnemonic("penSize"), "ctrl+a")
            draw_run.xdotool("type", "--delay", "30", "12")
            draw_run.key(options, "Tab")
            for y in (330, 360, 390):
                draw_run.drag(canvas, harness.line_points((60, y), (300, y - 40), 12))
            draw_run.drag(canvas, harness.line_points((120, 250), (180, 160), 10)
                          + harness.line_points((180, 160), (240, 250), 10))

            form_run = harness.App(Shot.xserver, exe=exe)
            form = form_run.wait_window(Shot.setup_title())
            form_run.move(form, 1000, 450)
            form_image = form.capture()
            drawing = canvas.capture()
            panel = options.capture()
            height = MARGIN * 2 + max(drawing.height, panel.height + MARGIN + form_image.height)
            width = MARGIN * 3 + drawing.width + max(panel.width, form_image.width)
            right = MARGIN * 2 + drawing.width
            compose([(drawing, MARGIN, MARGIN), (form_image, right, MARGIN),
                     (panel, right, MARGIN * 2 + form_image.height)], width, height, output)
        finally:
            draw_run.stop()
            if form_run:
                form_run.stop()
    finally:
        Shot.xserver.stop()
    print(output)


if __name__ == "__main__":
    main()
