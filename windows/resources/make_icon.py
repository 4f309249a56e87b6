#!/usr/bin/env python3
"""Renders packaging/varsel.svg into windows/resources/varsel.ico (PNG images of 16 to 256
pixels, as Windows Vista and later read them), through librsvg and cairo:
    python3 windows/resources/make_icon.py
The icon is kept in the project; run this again after the SVG changes."""
import ctypes
import os
import struct
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
svg = os.path.join(here, "..", "..", "packaging", "varsel.svg")
rsvg = ctypes.CDLL("librsvg-2.so.2")
cairo = ctypes.CDLL("libcairo.so.2")
for f in ("rsvg_handle_new_from_file",):
    getattr(rsvg, f).restype = ctypes.c_void_p
cairo.cairo_image_surface_create.restype = ctypes.c_void_p
cairo.cairo_create.restype = ctypes.c_void_p
cairo.cairo_create.argtypes = [ctypes.c_void_p]
cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

handle = rsvg.rsvg_handle_new_from_file(svg.encode(), None)
if not handle:
    raise SystemExit("cannot read " + svg)
images = []
with tempfile.TemporaryDirectory() as tmp:
    for size in (16, 24, 32, 48, 64, 256):
        surface = cairo.cairo_image_surface_create(0, size, size)  # ARGB32
        cr = cairo.cairo_create(surface)
        cairo.cairo_scale(cr, size / 128.0, size / 128.0)
        rsvg.rsvg_handle_render_cairo(handle, cr)
        png = os.path.join(tmp, f"{size}.png")
        cairo.cairo_surface_write_to_png(surface, png.encode())
        cairo.cairo_destroy(cr)
        cairo.cairo_surface_destroy(surface)
        with open(png, "rb") as f:
            images.append((size, f.read()))
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries, data = b"", b""
for size, png in images:
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset + len(data))
    data += png
with open(os.path.join(here, "varsel.ico"), "wb") as f:
    f.write(header + entries + data)
