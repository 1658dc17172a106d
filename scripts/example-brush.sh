#!/bin/sh
# Builds a small example brush package, "Soft dot", to install with the setup
# form's brush button or to start a brush of one's own from.
# Usage: scripts/example-brush.sh [OUTPUT.vorlabrush]   (default: ./soft-dot.vorlabrush)
set -eu
output=${1:-soft-dot.vorlabrush}
exec python3 - "$output" <<'PYTHON'
import math, struct, sys, zipfile, zlib

def png(size, alpha_at):
    """A white square picture whose alpha comes from alpha_at(x, y): white takes the
    pen colour when the brush uses it."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    rows = b"".join(b"\x00" + b"".join(bytes((255, 255, 255, alpha_at(x, y))) for x in range(size))
                    for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))

def dot(size, hardness):
    centre = (size - 1) / 2
    def alpha(x, y):
        d = math.hypot(x - centre, y - centre) / (size / 2)
        return 0 if d >= 1 else int(255 * (1 - d ** hardness))
    return alpha

def streak(size):
    centre = (size - 1) / 2
    def alpha(x, y):
        across = abs(y - centre) / (size / 2)
        along = abs(x - centre) / (size / 2)
        return 0 if across >= 0.35 or along >= 1 else int(200 * (1 - across / 0.35) * (1 - along ** 2))
    return alpha

properties = """{
  "name": "Soft dot",
  "author": "Vorlapad examples",
  "description": "A soft round dot in the pen colour, now and then a short streak, turned at random.",
  "drawLine": false,
  "lineSize": 0,
  "useColour": true,
  "rotate": true,
  "textureAmount": 2
}
"""
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    package.writestr("properties.json", properties)
    package.writestr("texture1.png", png(64, dot(64, 2)))
    package.writestr("texture2.png", png(64, streak(64)))
print("Wrote " + sys.argv[1])
PYTHON
