"""Drives the real Vorlapad executable inside an Xvfb of its own.

Standard library only: Xlib is reached through ctypes (pixels, WM_DELETE_WINDOW),
pointer and keyboard go through xdotool (XTEST), PNG files are decoded here.
"""

import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET
import zlib

DEFAULT_TIMEOUT = 15.0

# "(vorlapad:123): Gtk-CRITICAL **: ...", "GLib-GObject-WARNING **: ..."
COMPLAINT = re.compile(r"^.*\b[A-Za-z][\w-]*-(?:CRITICAL|WARNING) \*\*.*$", re.M)

HERE = os.path.dirname(os.path.abspath(__file__))

# The two greys of the checkerboard the view shows under what is not opaque.
CHECKER = ((255, 255, 255), (204, 204, 204))


def exe_path():
    exe = os.environ.get("VORLAPAD_EXE")
    if not exe:
        raise unittest.SkipTest("VORLAPAD_EXE is not set")
    return os.path.abspath(exe)


def resource_path(relative):
    """The UI file the program itself loads: beside the executable, else the
    installed data folder, else the source tree."""
    exe_dir = os.path.dirname(exe_path())
    for base in (exe_dir,
                 os.path.join(exe_dir, "..", "share", "vorlapad"),
                 os.path.join(HERE, "..", "..")):
        candidate = os.path.normpath(os.path.join(base, relative))
        if os.path.exists(candidate):
            return candidate
    raise FileNotFoundError(relative)


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.03, what="condition"):
    """Polls until predicate() returns something truthy; returns it."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


# --------------------------------------------------------------------------- PNG

def decode_png(data):
    """8-bit (or 16-bit) grey/RGB/palette/alpha PNG, non-interlaced -> Image."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    idat = b""
    palette = None
    width = height = depth = ctype = interlace = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace:
        raise ValueError("interlaced PNG not supported")
    if depth not in (8, 16):
        raise ValueError("bit depth %d not supported" % depth)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = channels * depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    rows = []
    prev = bytearray(stride)
    i = 0
    for _ in range(height):
        ftype = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        prev = line
    rgb = bytearray()
    alpha = bytearray()
    step = depth // 8
    for line in rows:
        samples = line[::step] if step == 1 else line[::2]  # high byte of 16-bit
        for x in range(width):
            s = samples[x * channels:(x + 1) * channels]
            if ctype == 0:
                rgb += bytes((s[0], s[0], s[0])); alpha.append(255)
            elif ctype == 4:
                rgb += bytes((s[0], s[0], s[0])); alpha.append(s[1])
            elif ctype == 2:
                rgb += s; alpha.append(255)
            elif ctype == 6:
                rgb += s[:3]; alpha.append(s[3])
            else:
                idx = s[0]
                rgb += palette[idx * 3:idx * 3 + 3]; alpha.append(255)
    return Image(width, height, bytes(rgb), bytes(alpha))


def read_png(path):
    """The decoded PNG at path, or None while it is missing or half written."""
    try:
        with open(path, "rb") as f:
            return decode_png(f.read())
    except Exception:
        return None


def encode_png(width, height, rgba):
    """RGBA bytes (row-major) -> PNG file bytes."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    raw = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


class Image:
    """RGB pixels, row-major, (0, 0) top-left."""

    def __init__(self, width, height, rgb, alpha=None):
        self.width, self.height, self.rgb, self.alpha = width, height, rgb, alpha

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, colour, x0=0, y0=0, x1=None, y1=None):
        """Pixels of `colour` in the half-open rectangle [x0, x1) x [y0, y1)."""
        x0, y0 = max(0, x0), max(0, y0)
        x1 = self.width if x1 is None else min(self.width, x1)
        y1 = self.height if y1 is None else min(self.height, y1)
        if x1 <= x0 or y1 <= y0:
            return 0
        # per channel, bytes that match become 1; the three masks ANDed as big integers
        tables = [bytes(1 if v == c else 0 for v in range(256)) for c in colour]
        whole = bytes(colour) * (x1 - x0)
        n = 0
        for y in range(y0, y1):
            row = self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            if row == whole:
                n += x1 - x0
                continue
            mask = -1
            for c in range(3):
                mask &= int.from_bytes(row[c::3].translate(tables[c]), "big")
            n += bin(mask).count("1")
        return n

    def colours(self, x0=0, y0=0, x1=None, y1=None):
        """{colour: count} in the rectangle."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        found = {}
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                c = self.pixel(x, y)
                found[c] = found.get(c, 0) + 1
        return found

    def save_png(self, path):
        rgba = bytearray()
        for i in range(self.width * self.height):
            rgba += self.rgb[i * 3:i * 3 + 3] + b"\xff"
        with open(path, "wb") as f:
            f.write(encode_png(self.width, self.height, bytes(rgba)))


# --------------------------------------------------------------------------- Xlib via ctypes

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_X_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x_errors = []


@_X_ERROR_HANDLER_TYPE
def _record_x_error(_display, _event):
    # The default handler would end the whole test process on e.g. BadWindow.
    _x_errors.append(1)
    return 0


class XConnection:
    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        x = self.x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_long, ctypes.POINTER(_XEvent)]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(_XWindowAttributes)]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                         ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                         ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_uint)]
        x.XSetErrorHandler(_record_x_error)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def send_delete(self, window):
        """What a window manager sends when the user clicks the title bar's close."""
        protocols = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        delete = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0] = delete
        ev.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        self.x.XSync(self.dpy, 0)

    def maximise(self, window):
        """What a window manager's maximise button does, asked of it as a pager would."""
        state = self.x.XInternAtom(self.dpy, b"_NET_WM_STATE", 0)
        ev = _XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = state
        ev.xclient.format = 32
        ev.xclient.data[0] = 1  # add
        ev.xclient.data[1] = self.x.XInternAtom(self.dpy, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
        ev.xclient.data[2] = self.x.XInternAtom(self.dpy, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
        ev.xclient.data[3] = 2  # from a pager: the window manager does as asked
        root = self.x.XDefaultRootWindow(self.dpy)
        # SubstructureRedirectMask | SubstructureNotifyMask
        self.x.XSendEvent(self.dpy, root, 0, (1 << 20) | (1 << 19), ctypes.byref(ev))
        self.x.XSync(self.dpy, 0)

    def _property(self, window, name, text=True):
        atom = self.x.XInternAtom(self.dpy, name, 0)
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        nitems, after, prop = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.x.XGetWindowProperty(self.dpy, window, atom, 0, 4096, 0, 0,
                                           ctypes.byref(actual_type), ctypes.byref(actual_format),
                                           ctypes.byref(nitems), ctypes.byref(after),
                                           ctypes.byref(prop))
        if status != 0 or not prop.value:
            return None
        try:
            # Xlib hands 32-bit items back as C longs
            size = {8: 1, 16: 2, 32: ctypes.sizeof(ctypes.c_long)}[actual_format.value]
            data = ctypes.string_at(prop.value, nitems.value * size)
            return data if actual_format.value == 8 or not text else None
        finally:
            self.x.XFree(prop)

    def _children(self, window):
        r, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, window, ctypes.byref(r), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return []
        ids = [children[i] for i in range(n.value)]
        if children:
            self.x.XFree(children)
        return ids

    def _client_of(self, window, depth=3):
        """The application window inside a window manager's frame: the one with WM_STATE."""
        if self._property(window, b"WM_STATE", text=False) is not None:
            return window
        if depth == 0:
            return None
        for child in self._children(window):
            found = self._client_of(child, depth - 1)
            if found:
                return found
        return None

    def parent(self, window):
        r, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        before = len(_x_errors)
        ok = self.x.XQueryTree(self.dpy, window, ctypes.byref(r), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(n))
        if children:
            self.x.XFree(children)
        self.x.XSync(self.dpy, 0)
        del _x_errors[before:]
        return parent.value if ok else 0

    def root_position(self, window):
        root = self.x.XDefaultRootWindow(self.dpy)
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, window, root, 0, 0, ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def pointer(self):
        """(x, y) of the pointer on the screen and the top-level window shown there
        (the application's window inside a frame; 0 over the bare root)."""
        root = self.x.XDefaultRootWindow(self.dpy)
        r, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
        before = len(_x_errors)
        self.x.XQueryPointer(self.dpy, root, ctypes.byref(r), ctypes.byref(child), ctypes.byref(rx),
                             ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        # the child of the root is the frame of whatever is on top at that spot
        top = (self._client_of(child.value) or child.value) if child.value else 0
        self.x.XSync(self.dpy, 0)
        del _x_errors[before:]
        return (rx.value, ry.value), top

    def toplevels(self):
        """[(id, name, viewable, (x, y, width, height))] of the top-level windows: the
        applications' own windows inside the window manager's frames (positions on the
        screen), and windows the manager does not frame. Names are read as UTF-8."""
        root = self.x.XDefaultRootWindow(self.dpy)
        before = len(_x_errors)
        found = []
        manager = set(self.longs(root, "_NET_SUPPORTING_WM_CHECK") or [])
        for frame in self._children(root):
            if frame in manager:
                continue
            frame_attrs = _XWindowAttributes()
            if not self.x.XGetWindowAttributes(self.dpy, frame, ctypes.byref(frame_attrs)):
                continue
            wid = self._client_of(frame) or frame
            attrs = _XWindowAttributes()
            if not self.x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attrs)):
                continue
            raw = self._property(wid, b"_NET_WM_NAME") or self._property(wid, b"WM_NAME")
            name = raw.decode("utf-8", "replace") if raw else ""
            x, y = self.root_position(wid) if wid != frame else (attrs.x, attrs.y)
            found.append((wid, name, attrs.map_state == 2 and frame_attrs.map_state == 2,
                          (x, y, attrs.width, attrs.height)))
        self.x.XSync(self.dpy, 0)
        del _x_errors[before:]  # windows may vanish while we look
        return found

    def longs(self, window, name):
        """A property of 32-bit items as a list of integers, or None."""
        raw = self._property(window, name.encode(), text=False)
        if raw is None:
            return None
        size = ctypes.sizeof(ctypes.c_long)
        return [int.from_bytes(raw[i:i + size], "little", signed=True)
                for i in range(0, len(raw), size)]

    def atom_name(self, atom):
        self.x.XGetAtomName.restype = ctypes.c_void_p
        self.x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        p = self.x.XGetAtomName(self.dpy, atom)
        if not p:
            return None
        try:
            return ctypes.string_at(p).decode()
        finally:
            self.x.XFree(p)

    def window_manager(self):
        """The name of the running window manager, or None while there is none."""
        root = self.x.XDefaultRootWindow(self.dpy)
        before = len(_x_errors)
        check = self.longs(root, "_NET_SUPPORTING_WM_CHECK")
        name = None
        if check:
            raw = self._property(check[0], b"_NET_WM_NAME")
            name = raw.decode("utf-8", "replace") if raw else None
        self.x.XSync(self.dpy, 0)
        del _x_errors[before:]
        return name

    def property(self, window, name):
        """Raw bytes of a window property, or None."""
        return self._property(window, name.encode(), text=False)

    def exists(self, window):
        before = len(_x_errors)
        attrs = _XWindowAttributes()
        ok = self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs))
        self.x.XSync(self.dpy, 0)
        return bool(ok) and len(_x_errors) == before

    def capture(self, window, width, height, x=0, y=0):
        """The window's pixels as shown on screen (parts covered by other windows
        show those windows: keep windows apart)."""
        before = len(_x_errors)
        img = self.x.XGetImage(self.dpy, window, x, y, width, height, 0xffffffff, 2)
        self.x.XSync(self.dpy, 0)
        if not img or len(_x_errors) != before:
            raise AssertionError("XGetImage failed for window 0x%x" % window)
        try:
            im = img.contents
            if im.bits_per_pixel != 32:
                raise AssertionError("unexpected %d bits per pixel" % im.bits_per_pixel)
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            shifts = []
            for mask in (im.red_mask, im.green_mask, im.blue_mask):
                shifts.append((mask & -mask).bit_length() - 1)
            # Byte index of each 8-bit channel within a little- or big-endian pixel.
            idx = [(s // 8) if im.byte_order == 0 else 3 - s // 8 for s in shifts]
            rgb = bytearray(width * height * 3)
            for y in range(im.height):
                row = raw[y * im.bytes_per_line:y * im.bytes_per_line + width * 4]
                base = y * width * 3
                for c in range(3):
                    rgb[base + c:base + width * 3:3] = row[idx[c]::4]
            return Image(width, height, bytes(rgb))
        finally:
            self.x.XDestroyImage(img)


# --------------------------------------------------------------------------- X server

class XServer:
    """An Xvfb of its own, display number chosen by the server."""

    def __init__(self, width=1280, height=1024):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            text += chunk
        os.close(read_fd)
        if not text.strip():
            self.stop()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = ":" + text.decode().strip()
        self.width, self.height = width, height
        self.x = XConnection(self.display)
        self.start_window_manager()

    def start_window_manager(self):
        """Openbox with its packaged configuration, as a person's desktop would run it:
        it frames, places, stacks and focuses the windows."""
        if not shutil.which("openbox"):
            self.stop()
            raise AssertionError("openbox is not installed")
        self.wm_home = tempfile.mkdtemp(prefix="vorlapad-e2e-wm-")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
               "HOME": self.wm_home, "XDG_CONFIG_HOME": os.path.join(self.wm_home, "config"),
               "XDG_CACHE_HOME": os.path.join(self.wm_home, "cache"), "LANG": "C.UTF-8"}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)

        def managing():
            if self.wm.poll() is not None:
                raise AssertionError("openbox ended with status %s" % self.wm.returncode)
            return self.x.window_manager() == "Openbox"
        try:
            wait_until(managing, 20, 0.05, "openbox to manage the display")
        except AssertionError:
            self.stop()
            raise

    def screenshot(self, path):
        """The whole screen as a PNG, for looking at a failure."""
        root = self.x.x.XDefaultRootWindow(self.x.dpy)
        self.x.capture(root, self.width, self.height).save_png(path)
        return path

    def stop(self):
        wm = getattr(self, "wm", None)
        if wm is not None and wm.poll() is None:
            wm.terminate()
            try:
                wm.wait(10)
            except subprocess.TimeoutExpired:
                wm.kill()
                wm.wait()
        if getattr(self, "wm_home", None):
            shutil.rmtree(self.wm_home, ignore_errors=True)
        if getattr(self, "x", None):
            self.x.close()
            self.x = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# --------------------------------------------------------------------------- UI definition files

class UiFile:
    """What the tests need to know of a GtkBuilder file: titles and mnemonics."""

    def __init__(self, relative):
        self.path = resource_path(relative)
        self.root = ET.parse(self.path).getroot()
        self.objects = {o.get("id"): o for o in self.root.iter("object") if o.get("id")}

    @staticmethod
    def _props(obj):
        return {p.get("name").replace("-", "_"): (p.text or "")
                for p in obj.findall("property")}

    def has(self, object_id):
        return object_id in self.objects

    def prop(self, object_id, name, default=None):
        return self._props(self.objects[object_id]).get(name, default)

    def title(self, object_id):
        return self.prop(object_id, "title")

    @staticmethod
    def _mnemonic(text):
        m = re.search(r"(?<!_)_([^_])", text or "")
        return m.group(1).lower() if m else None

    def mnemonic(self, object_id):
        """Key that reaches `object_id`: its own underlined label, that of a label
        inside it, or that of a label linked to it."""
        def key_of(props):
            if props.get("use_underline", "").lower() in ("true", "yes", "1"):
                return self._mnemonic(props.get("label"))
            return None

        obj = self.objects[object_id]
        candidates = [obj] + [c for c in obj.iter("object") if c.get("class") == "GtkLabel"]
        candidates += [lab for lab in self.root.iter("object")
                       if self._props(lab).get("mnemonic_widget") == object_id]
        for candidate in candidates:
            key = key_of(self._props(candidate))
            if key:
                return "alt+" + key
        raise AssertionError("%s: no keyboard mnemonic reaches %r" % (self.path, object_id))

    def rgba(self, object_id):
        """The colour a GtkColorButton starts with, as GdkRGBA doubles."""
        text = (self.prop(object_id, "rgba") or self.prop(object_id, "color") or "").strip()
        return parse_gdk_colour(text)


_NAMED = {"white": (255, 255, 255), "black": (0, 0, 0), "red": (255, 0, 0),
          "green": (0, 128, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
          "grey": (190, 190, 190), "gray": (190, 190, 190)}


def parse_gdk_colour(text):
    """Mirrors gdk_rgba_parse for the forms a UI file uses."""
    t = text.strip().lower()
    m = re.fullmatch(r"rgba?\(([^)]*)\)", t)
    if m:
        parts = [p.strip() for p in m.group(1).split(",")]
        vals = []
        for p in parts[:3]:
            vals.append(float(p[:-1]) / 100.0 if p.endswith("%") else float(p) / 255.0)
        return tuple(min(1.0, max(0.0, v)) for v in vals)
    if t.startswith("#"):
        h = t[1:]
        n = len(h) // 3
        vals = [int(h[i * n:(i + 1) * n], 16) for i in range(3)]
        # pango_color_parse widens to 16 bits, GDK divides by 65535
        scale = {1: 0x1111, 2: 0x101, 3: 0x10, 4: 1}[n]
        return tuple(v * scale / 65535.0 for v in vals)
    if t in _NAMED:
        return tuple(v * 257 / 65535.0 for v in _NAMED[t])
    if t == "":
        raise AssertionError("colour button has no initial colour in its UI file")
    raise AssertionError("colour %r not understood by the tests" % text)


def to_rgb(gdk):
    return tuple(int(c * 255) for c in gdk)


# --------------------------------------------------------------------------- the program

class WindowGone(AssertionError):
    pass


class Window:
    def __init__(self, app, wid, name):
        self.app, self.id, self.name = app, wid, name

    def geometry(self):
        for wid, _, _, geo in self.app.xserver.x.toplevels():
            if wid == self.id:
                return geo
        raise WindowGone("window %r no longer exists" % self)

    def property(self, name):
        return self.app.xserver.x.property(self.id, name)

    def frame(self):
        """(x, y, width, height) of the window with the window manager's frame."""
        x, y, w, h = self.geometry()
        left, right, top, bottom = self.app.xserver.x.longs(self.id, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def states(self):
        """The names of the window's _NET_WM_STATE atoms."""
        x = self.app.xserver.x
        return {x.atom_name(a) for a in (x.longs(self.id, "_NET_WM_STATE") or [])}

    def capture(self, x=0, y=0, width=None, height=None):
        """The window, or the rectangle of it at (x, y)."""
        _, _, w, h = self.geometry()
        try:
            return self.app.xserver.x.capture(self.id, width or w - x, height or h - y, x, y)
        except AssertionError:
            if not self.app.xserver.x.exists(self.id):
                raise WindowGone("window %r no longer exists" % self)
            raise

    def __repr__(self):
        return "<window 0x%x %r>" % (self.id, self.name)


class App:
    """One start of the program with a temporary HOME."""

    def __init__(self, xserver, home=None, cwd="/", extra_env=None, preexec=None, args=(),
                 exe=None):
        self.xserver = xserver
        self.tmp = tempfile.mkdtemp(prefix="vorlapad-e2e-")
        self.home = home or os.path.join(self.tmp, "home")
        os.makedirs(self.home, exist_ok=True)
        runtime = os.path.join(self.tmp, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # the program's own temporary folder, so that a test sees what it leaves there
        self.tmpdir = os.path.join(self.tmp, "tmp")
        os.makedirs(self.tmpdir, exist_ok=True)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "DISPLAY": xserver.display,
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": runtime,
            "TMPDIR": self.tmpdir,
            # elsewhere on purpose: the program must use HOME/.config and nothing else
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "xdg-config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "xdg-data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "xdg-cache"),
            # each run's own recovery copies: a run killed at a test's end leaves
            # one, which a later run with the same HOME would otherwise offer
            "XDG_STATE_HOME": os.path.join(self.tmp, "xdg-state"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "GIO_USE_VFS": "local",
            "GSETTINGS_BACKEND": "memory",
            "SDL_AUDIODRIVER": "dummy",
        }
        for passthrough in ("LD_LIBRARY_PATH", "TSAN_OPTIONS", "ASAN_OPTIONS"):
            if passthrough in os.environ:
                env[passthrough] = os.environ[passthrough]
        for name, value in (extra_env or {}).items():
            if value is None:
                env.pop(name, None)  # None takes a variable away
            else:
                env[name] = value
        self.env = env
        self.stderr_path = os.path.join(self.tmp, "stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([exe or exe_path()] + list(args), cwd=cwd, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=self._stderr, start_new_session=True,
                                     preexec_fn=preexec)
        self.pid = self.proc.pid
        self._stderr_checked = 0
        self._lines = []
        self._cond = threading.Condition()
        self._eof = False
        self._cursor = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    # ---- standard output
    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n").rstrip("\r")
            with self._cond:
                self._lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._eof = True
            self._cond.notify_all()

    def lines(self):
        with self._cond:
            return list(self._lines)

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def report(self):
        return ("\n--- stdout so far ---\n" + "\n".join(self.lines())
                + "\n--- stderr ---\n" + self.stderr()[-4000:])

    def expect_line(self, text, timeout=DEFAULT_TIMEOUT, start=None):
        """Waits for a line equal to `text` (or matching a compiled regex) at or after
        the line where the last expect_line matched; returns its index."""
        start = self._cursor if start is None else start
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(start, len(self._lines)):
                    line = self._lines[i]
                    if (line == text) if isinstance(text, str) else text.search(line):
                        self._cursor = i + 1
                        return i
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self._eof and start >= len(self._lines)):
                    break
                if self._eof:
                    start = len(self._lines)
                    break
                self._cond.wait(min(remaining, 0.2))
        raise AssertionError("expected line %r within %.0fs (exit status %s)%s"
                             % (getattr(text, "pattern", text), timeout,
                                self.proc.poll(), self.report()))

    def expect_prefix(self, prefix, timeout=DEFAULT_TIMEOUT):
        i = self.expect_line(re.compile("^" + re.escape(prefix)), timeout)
        return self.lines()[i]

    def mark(self):
        """Makes the next expect_line look only at lines printed from now on."""
        with self._cond:
            self._cursor = len(self._lines)
        return self._cursor

    def lines_since(self, index):
        return self.lines()[index:]

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program still running after %.0fs%s" % (timeout, self.report()))

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)
        self._reader.join(5)
        self.proc.stdout.close()
        self._stderr.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- windows and input
    def xdotool(self, *args, check=True):
        # a UTF-8 locale, or names set as UTF8_STRING (SDL's) are not matched
        r = subprocess.run(["xdotool"] + list(args), env={"DISPLAY": self.xserver.display,
                                                          "PATH": os.environ.get("PATH", ""),
                                                          "LC_ALL": "C.UTF-8"},
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(args), r.stderr.decode()))
        return r.stdout.decode()

    def visible_windows(self):
        """(id, name) of every viewable top-level window that has a name."""
        return [(w, n) for w, n, viewable, _ in self.xserver.x.toplevels() if viewable and n]

    def find_windows(self, name):
        return [w for w, n in self.visible_windows() if n == name]

    def wait_window(self, name, timeout=DEFAULT_TIMEOUT):
        def look():
            if self.proc.poll() is not None:
                raise AssertionError("program ended (status %s) while waiting for window %r%s"
                                     % (self.proc.returncode, name, self.report()))
            ids = self.find_windows(name)
            return ids[0] if ids else None
        try:
            wid = wait_until(look, timeout, 0.05, "window %r" % name)
        except AssertionError as e:
            if "program ended" in str(e):
                raise
            raise AssertionError("%s; visible windows: %r%s"
                                 % (e, self.visible_windows(), self.report()))
        return Window(self, wid, name)

    def wait_window_gone(self, window, timeout=DEFAULT_TIMEOUT):
        wid = window.id if isinstance(window, Window) else window
        wait_until(lambda: wid not in [w for w, _ in self.visible_windows()], timeout, 0.05,
                   "window 0x%x to disappear" % wid)

    def dismiss_error(self, title="Error"):
        """Waits for the error dialog and closes it with Escape, as a person would."""
        dialog = self.wait_window(title)
        self.key(dialog, "Escape")
        self.wait_window_gone(dialog)

    def focus(self, window, timeout=10):
        """Activates the window through the window manager, as a click on it would,
        and waits until it has the keyboard focus."""
        asked = [time.monotonic()]
        self.xdotool("windowactivate", str(window.id), check=False)

        def focused():
            # toolkits may give the focus to a child of the top-level window
            if self.has_focus(window):
                return True
            if time.monotonic() - asked[0] > 1:  # a request made while the window mapped can be lost
                asked[0] = time.monotonic()
                self.xdotool("windowactivate", str(window.id), check=False)
            return False
        try:
            wait_until(focused, timeout, 0.03, "focus")
        except AssertionError:
            pass  # a window manager may refuse (a modal dialog takes it); the keys are sent all the same

    def key(self, window, *keys):
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", "--delay", "40", *keys)

    def press(self, *keys):
        """Keys to whatever window has the focus now."""
        self.xdotool("key", "--clearmodifiers", "--delay", "40", *keys)

    def focused(self):
        """The id of the window with the keyboard focus (a toolkit may give it to a
        child of its top-level window)."""
        return int(self.xdotool("getwindowfocus", "-f", check=False).strip() or 0)

    def has_focus(self, window):
        """The window or one of its children has the keyboard focus."""
        focused = self.focused()
        for _ in range(8):
            if focused == window.id:
                return True
            if not focused:
                return False
            focused = self.xserver.x.parent(focused)
        return False

    def complaints(self):
        """GTK or GLib criticals and warnings on standard error since the last call."""
        text = self.stderr()
        new, self._stderr_checked = text[self._stderr_checked:], len(text)
        return COMPLAINT.findall(new)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "30", text)

    def fill(self, window, mnemonic, text):
        """Reaches an entry by its label's mnemonic, replaces its text."""
        self.key(window, mnemonic, "ctrl+a", "BackSpace")
        if text:
            self.xdotool("type", "--delay", "30", text)

    def choose_file(self, window, ui, chooser_id, path, default_title="Select a File"):
        """A real file chooser button reached by its mnemonic, then the location field."""
        known = {w for w, _ in self.visible_windows()}
        self.key(window, ui.mnemonic(chooser_id))
        title = ui.prop(chooser_id, "title") or default_title
        try:
            dialog = self.wait_window(title, timeout=3)
        except AssertionError:
            self.key(window, "space")  # the mnemonic only focused the button
            dialog = self.wait_window(title)
        if dialog.id in known:
            raise AssertionError("no new file chooser for %r" % chooser_id)
        self.key(dialog, "ctrl+l")
        self.type_text(dialog, path)
        self.confirm_chooser(dialog, title)

    def confirm_chooser(self, dialog, title):
        """Return in a file chooser's location field until the chooser is gone. A Return
        typed while the chooser still loads its folder is dropped, so it is typed again;
        but only after long enough that a chooser still closing on a busy machine is not
        sent keys as it goes (GTK then complains of an event for an unrealized widget).
        A line printed since the Return means the program took it and is busy with the
        choice: the chooser is then only waited for."""
        for _ in range(3):
            printed = len(self.lines())
            try:
                self.key(dialog, "Return")
                self.wait_window_gone(dialog, timeout=10)
                return
            except AssertionError:
                if dialog.id not in self.find_windows(title):
                    return
                if len(self.lines()) > printed:
                    break
        self.wait_window_gone(dialog)

    def move(self, window, x, y):
        if not self.xserver.x.exists(window.id):
            raise WindowGone("window %r no longer exists" % window)
        self.xdotool("windowmove", str(window.id), str(x), str(y), check=False)
        # the window manager puts the frame's corner there, the window inside its border
        wait_until(lambda: window.frame()[:2] == (x, y), 5, 0.05,
                   "window %r framed at (%d, %d)" % (window.name, x, y))

    def point_at(self, window, x, y, timeout=DEFAULT_TIMEOUT):
        """Puts the pointer at (x, y) in `window` and waits until the X server has it
        there with `window` on top at that spot: a button sent sooner, or while another
        window covers the spot or this one moves, goes to something else."""
        x_conn = self.xserver.x

        def there():
            if not x_conn.exists(window.id):
                raise WindowGone("window %r no longer exists" % window)
            wx, wy = x_conn.root_position(window.id)
            at, top = x_conn.pointer()
            if at == (wx + x, wy + y) and top == window.id:
                return True
            self.xdotool("mousemove", "--window", str(window.id), str(x), str(y))
            return False
        try:
            wait_until(there, timeout, 0.05, "the pointer at (%d, %d) in %r" % (x, y, window))
        except AssertionError as e:
            if isinstance(e, WindowGone):
                raise
            at, top = x_conn.pointer()
            raise AssertionError("%s: it is at %r over window 0x%x" % (e, at, top))

    def click(self, window, x, y, button=1):
        self.point_at(window, x, y)
        self.xdotool("click", str(button))

    def drag(self, window, points, button=1, modifiers=()):
        """Press at the first point, move through the others, release at the last."""
        self.point_at(window, *points[0])
        args = ["mousedown", str(button)]
        for x, y in points[1:]:
            args += ["sleep", "0.01", "mousemove", "--window", str(window.id), str(x), str(y)]
        args += ["sleep", "0.05", "mouseup", str(button)]
        self.xdotool(*args)

    def close_request(self, window):
        """What the title bar's close button sends."""
        self.xserver.x.send_delete(window.id)


def writing_into(pid, folder):
    """Whether the process holds a file open in `folder` other than the picture
    it opened, noise.png (an unnamed one shows as "folder/#inode (deleted)")."""
    fds = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fds)
    except OSError:
        return False
    for name in names:
        try:
            target = os.readlink(os.path.join(fds, name))
        except OSError:
            continue
        if os.path.dirname(target) == folder and not target.endswith("noise.png"):
            return True
    return False


def export_as(app, options, keys, target):
    """Opens the export dialog with `keys` in the panel and saves under `target`;
    returns the output mark taken just before the dialog answered."""
    app.key(options, *([keys] if isinstance(keys, str) else keys))
    dialog = app.wait_window("Save File")
    app.key(dialog, "ctrl+a")
    app.type_text(dialog, target)
    start = app.mark()
    app.key(dialog, "Return")
    app.wait_window_gone(dialog)
    return start


def drawing_title(document, changed=False):
    """The drawing window's title: the picture's file, or a new project's name,
    a leading "*" while it has unexported changes."""
    return ("*" if changed else "") + "Vorlapad - " + document


def line_points(a, b, step=10):
    """Points from a to b at most `step` pixels apart, both ends included."""
    (x0, y0), (x1, y1) = a, b
    n = max(1, int(max(abs(x1 - x0), abs(y1 - y0)) / step + 0.999))
    return [(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)) for i in range(n + 1)]


def proc_comm(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


class E2ETestCase(unittest.TestCase):
    """One Xvfb per test class; programs started through start() end at teardown."""

    screen = (1280, 1024)

    @classmethod
    def setUpClass(cls):
        exe_path()
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise AssertionError("%s is not installed" % tool)
        cls.xserver = XServer(*cls.screen)
        # class cleanups run even when setUpClass fails half-way
        cls.addClassCleanup(cls.xserver.stop)
        cls.setup_ui = UiFile("gtk/setup.xml")
        cls.options_ui = UiFile("gtk/options.xml") if os.path.exists(
            os.path.join(os.path.dirname(cls.setup_ui.path), "options.xml")) else None


    # GTK and GLib complain on standard error about faults that show nowhere else
    # (a signal on a destroyed widget, a dialog without a parent): each fails the
    # test that caused it. Shared runs are checked after every test and at exit.
    def start(self, **kwargs):
        """A program run that ends with this test."""
        app = App(self.xserver, **kwargs)
        self.addCleanup(self.assertNoComplaints, app)  # after stop: cleanups run last-in first
        self.addCleanup(app.stop)
        return app

    @classmethod
    def start_shared(cls, **kwargs):
        """A program run shared by the tests of the class, ended at its teardown."""
        app = App(cls.xserver, **kwargs)
        if "_shared_apps" not in cls.__dict__:
            cls._shared_apps = []
        cls._shared_apps.append(app)
        cls.addClassCleanup(cls._assert_no_complaints_at_exit, app)
        cls.addClassCleanup(app.stop)  # before the X server's: cleanups run last-in first
        return app

    def assertNoComplaints(self, app):
        found = app.complaints()
        if found:
            raise AssertionError("GTK or GLib complained on standard error:\n" + "\n".join(found))

    @staticmethod
    def _assert_no_complaints_at_exit(app):
        found = app.complaints()
        if found:
            raise AssertionError("GTK or GLib complained on standard error at exit:\n"
                                 + "\n".join(found))

    def tearDown(self):
        for app in type(self).__dict__.get("_shared_apps", []):
            self.assertNoComplaints(app)

    def assertExited(self, app, status=0, timeout=DEFAULT_TIMEOUT):
        code = app.wait_exit(timeout)
        self.assertEqual(code, status, "exit status" + app.report())

    # ---- flows shared by the test files
    @classmethod
    def setup_title(cls):
        title = cls.setup_ui.title("setupWindow")
        if not title:
            raise AssertionError("setupWindow has no title in gtk/setup.xml")
        return title

    @classmethod
    def options_title(cls):
        if cls.options_ui is None:
            raise AssertionError("gtk/options.xml is missing")
        title = cls.options_ui.title("optionsWindow")
        if not title:
            raise AssertionError("optionsWindow has no title in gtk/options.xml")
        return title

    @classmethod
    def background(cls):
        return to_rgb(cls.setup_ui.rgba("backgroundColour"))

    @classmethod
    def grid_colour(cls):
        return to_rgb(cls.setup_ui.rgba("gridColour"))

    @classmethod
    def fill_form(cls, app, setup, name=None, width=None, height=None, grid=None,
                  cell=None):
        ui = cls.setup_ui
        if name is not None:
            app.fill(setup, ui.mnemonic("projectName"), name)
        if width is not None:
            app.fill(setup, ui.mnemonic("windowWidth"), width)
        if height is not None:
            app.fill(setup, ui.mnemonic("windowHeight"), height)
        if grid:
            app.key(setup, ui.mnemonic("gridMode"))
        if cell is not None:
            app.fill(setup, ui.mnemonic("pixelSize"), cell)

    @classmethod
    def choose_colour(cls, app, setup, object_id, ui=None):
        """Picks the palette's second swatch in the dialog of the colour button
        `object_id` of window `setup` (described by `ui`, the setup form's by default);
        returns the colour the button then shows (the most frequent new pixel colour)."""
        ui = ui or cls.setup_ui
        previous = [None]

        def settled():  # a dialog closed just before may not be repainted over yet
            img = setup.capture()
            same = previous[0] is not None and img.rgb == previous[0].rgb
            previous[0] = img
            return img if same else None
        before = wait_until(settled, what="the setup window to settle")
        known = set(before.rgb[i:i + 3] for i in range(0, len(before.rgb), 3))
        app.key(setup, ui.mnemonic(object_id))
        dialog = app.wait_window(ui.prop(object_id, "title"))
        app.key(dialog, "Tab", "space", "alt+s")  # next swatch, choose it, Select
        app.wait_window_gone(dialog)

        last = [None]

        def changed():
            # A capture taken while the window is being repainted (a button's state
            # fading, a redraw half done) has colours of its own: only a settled one counts.
            after = setup.capture()
            settled_now = last[0] is not None and after.rgb == last[0].rgb
            last[0] = after
            if not settled_now:
                return None
            counts = {}
            for i in range(0, len(before.rgb), 3):
                c = after.rgb[i:i + 3]
                if c != before.rgb[i:i + 3] and c not in known:
                    counts[c] = counts.get(c, 0) + 1
            best = max(counts.items(), key=lambda kv: kv[1], default=(None, 0))
            return tuple(best[0]) if best[1] > 500 else None
        return wait_until(changed, what="the colour button showing a new colour")

    @classmethod
    def submit(cls, app, setup):
        app.key(setup, cls.setup_ui.mnemonic("createCanvas"))

    @classmethod
    def start_project(cls, app, name="Sketch", width=320, height=240, grid=False, cell=None,
                      setup=None, transparent=False):
        """Fills and submits the form; returns (drawing window, options window or None).
        A transparent picture is waited for as the checkerboard under it."""
        setup = setup or app.wait_window(cls.setup_title())
        cls.fill_form(app, setup, name, str(width), str(height), grid, cell)
        if transparent:
            app.key(setup, cls.setup_ui.mnemonic("transparentBackground"))
        mark = app.mark()
        cls.submit(app, setup)
        app.expect_line("Creating project '%s'" % name)
        app.expect_line("Canvas thread started", start=mark)
        options = None
        if cls.options_ui is not None:
            options = app.wait_window(cls.options_title())
            # apart, so that a capture of one never shows the other
            if max(width + 40, 700) + options.frame()[2] <= cls.xserver.width:
                app.move(options, max(width + 40, 700), 0)
        bg = cls.background()
        for attempt in range(3):
            # a drawing window may be replaced right after it first maps: take the one
            # that stays
            canvas = app.wait_window(drawing_title(name))
            try:
                if width + 40 <= cls.xserver.width and height + 60 <= cls.xserver.height:
                    app.move(canvas, 0, 0)
                # pointer events sent before the first frame is shown can be lost
                shown = CHECKER if transparent else (bg,)
                wait_until(lambda: sum(canvas.capture().count(c, 0, 0, width, height) for c in shown)
                           == width * height, DEFAULT_TIMEOUT, 0.05, "the new canvas filled with %r" % (shown,))
                return canvas, options
            except WindowGone:
                continue
        raise AssertionError("the drawing window kept disappearing" + app.report())

    @classmethod
    def discard_changes(cls, app):
        """Answers "Discard" to the question asked before unexported changes are lost."""
        question = app.wait_window("Discard Changes")
        app.key(question, "alt+d")
        app.wait_window_gone(question)

    @staticmethod
    def caught_up(app, canvas):
        """Returns once the drawing window has handled every input sent to it before,
        and shown what it drew: the panel prints a tool's line only after the pass
        that took the tool's key, and the strokes queued ahead of it, has shown them."""
        mark = app.mark()
        app.key(canvas, "f", "b")
        app.expect_line("Tool selected: Pen", start=mark)

    def open_picture_menu(self, app, options):
        """Opens the panel's picture menu and returns once it is drawn whole (two
        captures alike and unlike the closed panel): its buttons' keys go to it
        as it is, since focusing the panel again would close it."""
        closed = options.capture()
        app.key(options, self.options_ui.mnemonic("pictureMenu"))
        shown = []

        def menu_drawn():
            shown.append(options.capture().rgb)
            del shown[:-2]
            return len(shown) == 2 and shown[0] == shown[1] and shown[1] != closed.rgb
        wait_until(menu_drawn, interval=0.05, what="the picture menu open")

    def wait_noise_shown(self, window, timeout=120):
        """A large picture of noise is taken in after its window shows, in a time
        that grows with the machine's load: waits until the window shows it."""
        def varied(img):
            return len({img.pixel(x, y) for x in range(0, 64, 2) for y in range(0, 64, 2)}) > 4
        return self.wait_pixels(window, varied, timeout, what="the picture in its window")

    def wait_pixels(self, window, check, timeout=DEFAULT_TIMEOUT, what="pixels"):
        """Captures the window until check(image) holds; returns that image. On timeout
        the last capture is saved in the temporary folder for inspection."""
        last = [None]

        def probe():
            try:
                img = window.capture()
            except AssertionError:
                # A window the window manager is still placing can reach past the
                # screen for a moment, and X refuses such a capture: not yet.
                return None
            last[0] = img
            return img if check(img) else None
        try:
            return wait_until(probe, timeout, 0.05, what)
        except AssertionError:
            if last[0] is not None:
                out = os.path.join(tempfile.gettempdir(), "vorlapad-e2e-%s.png" % self.id())
                last[0].save_png(out)
                raise AssertionError("timed out waiting for %s (last capture: %s)" % (what, out))
            raise


class ClearedProjectTestCase(E2ETestCase):
    """One project for the class, started once and cleared before each test:
    PROJECT names it and gives its width and height."""

    PROJECT = ("Project", 400, 300)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.app = cls.start_shared()
        name, width, height = cls.PROJECT
        cls.canvas, cls.options = cls.start_project(cls.app, name, width, height)
        cls.bg = cls.background()

    def setUp(self):
        _, width, height = self.PROJECT
        self.app.mark()
        self.app.key(self.options, self.options_ui.mnemonic("clear"))
        self.app.expect_line("Canvas cleared")
        self.wait_pixels(self.canvas, lambda img: img.count(self.bg, 0, 0, width, height) == width * height,
                         what="a cleared canvas")
