#!/usr/bin/env python3
"""Writes the small seed corpora in tests/fuzz/corpus/ (run once; the files are committed)."""

import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png(width, height, depth, colour_type, rows, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def bmp(width, height, pixel):
    row = (pixel * width).ljust((len(pixel) * width + 3) // 4 * 4, b"\0")
    data = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data


GOOD = (b'{"name": "Seed", "author": "Fuzz", "description": "A seed.", "drawLine": true, '
        b'"lineSize": 2, "useColour": true, "rotate": false, "textureAmount": 1}')

# properties.json
write("properties", "full.json", GOOD)
write("properties", "empty.json", b"{}")
write("properties", "non-string.json", b'{"name": [1, {"a": null}], "author": 2.5, "lineSize": 3.0}')
write("properties", "unicode.json", '\ufeff{"name": "Кисть", "author": "山田", "description": "墨"}'.encode())
write("properties", "nested.json", b'{"name": [[[["deep"]]]], "textureAmount": -1e300}')

# packages
texture = png(2, 2, 8, 6, [b"\xff\0\0\xff\0\xff\0\x80", b"\0\0\xff\0\xff\xff\xff\xff"])


def package(name, entries, compression=zipfile.ZIP_DEFLATED):
    path = os.path.join(HERE, "corpus", "installer", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", compression) as z:
        for entry, data in entries:
            if isinstance(data, tuple):  # a symbolic link: (target,)
                info = zipfile.ZipInfo(entry)
                info.create_system = 3
                info.external_attr = 0o120777 << 16
                z.writestr(info, data[0])
            else:
                z.writestr(entry, data)


package("good.vorlabrush", [("properties.json", GOOD), ("texture.png", texture)])
package("stored.vorlabrush", [("properties.json", b"{}"), ("texture.png", texture)], zipfile.ZIP_STORED)
package("climbing.vorlabrush", [("../properties.json", GOOD), ("/abs/texture.png", texture),
                                ("C:\\win\\x.png", b"x")])
package("sub-folder.vorlabrush", [("brush/", b""), ("brush/properties.json", GOOD)])
package("link.vorlabrush", [("properties.json", GOOD), ("texture.png", ("/etc/passwd",))])

# textures
write("texture", "rgba.png", texture)
write("texture", "grey-trns.png", png(3, 1, 8, 0, [b"\x80\x10\xfe"],
                                      struct.pack(">I", 2) + b"tRNS\0\x10" + struct.pack(">I", zlib.crc32(b"tRNS\0\x10"))))
write("texture", "palette.png", png(2, 1, 8, 3, [b"\0\1"],
                                    struct.pack(">I", 6) + b"PLTE\xff\0\0\0\xff\0"
                                    + struct.pack(">I", zlib.crc32(b"PLTE\xff\0\0\0\xff\0"))))
write("texture", "small.bmp", bmp(2, 2, b"\x10\x20\x30"))
# 1 x 1 GIF, one frame, global palette of two colours.
write("texture", "one.gif", b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;")
# 16 x 16 GIF of four colours as an encoder writes it: codes widening from 3 bits.
write("texture", "sixteen.gif", bytes.fromhex(
    "47494638396110001000810000000000ff000000ff000000ff2c000000001000100000023f848f0912730282194eaa7b5c04"
    "358a2131d8184046337c29638d4998a65389ba988053c6b7c7760249492a2c8ae6774031629f80c4d9420e4b90066e482900003b"))

# Files whose data cannot fill the pixels they declare, cut short, or of many small chunks.
rgba = png(2, 2, 8, 6, [b"\xff\0\0\xff\0\xff\0\x80", b"\0\0\xff\0\xff\xff\xff\xff"])
write("texture", "short-data.png", png(4096, 4096, 8, 6, [b"\1\2\3\4"]))


def one_byte_chunks(data):
    at, head, idat, tail = 8, b"", b"", b""
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        whole = data[at:at + 12 + length]
        if kind == b"IDAT":
            idat += body
        elif idat:
            tail += whole
        else:
            head += whole
        at += 12 + length
    chunks = b"".join(struct.pack(">I", 1) + b"IDAT" + bytes([b]) + struct.pack(">I", zlib.crc32(b"IDAT" + bytes([b])))
                      for b in idat)
    return data[:8] + head + chunks + tail


write("texture", "one-byte-chunks.png", one_byte_chunks(rgba))
write("texture", "headers-only.bmp", bmp(2, 2, b"\x10\x20\x30")[:54])


def rle_bmp(width, height, palette, data):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


write("texture", "rle.bmp", rle_bmp(2, 2, b"\x30\x20\x10\0\x60\x50\x40\0", b"\2\0\0\0\2\1\0\1"))
write("texture", "rle-cut.bmp", rle_bmp(64, 64, b"\x30\x20\x10\0", b"\x40\0\0\0\x40\0"))
# JPEGs: cut from the baseline seed; progressive, scan-bomb and CMYK ones were
# written once by libjpeg (tests/support/jpeg_bytes.h) and are committed as they are.
with open(os.path.join(HERE, "corpus", "texture", "small.jpg"), "rb") as f:
    jpeg = f.read()
scan = jpeg.index(b"\xff\xda")
write("texture", "headers-only.jpg", jpeg[:scan])
write("texture", "scan-header-only.jpg", jpeg[:scan + 2 + struct.unpack(">H", jpeg[scan + 2:scan + 4])[0]])
write("texture", "cut-with-end.jpg", jpeg[:(scan + len(jpeg)) // 2].rstrip(b"\xff") + b"\xff\xd9")
