"""Converts the driver's 24-bit bottom-up BMP into a PNG (standard library only).

    bmp_to_png.py IN.bmp OUT.png"""
import struct
import sys
import zlib

src, dst = sys.argv[1:3]
data = open(src, "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(abs(height)):
    row_index = abs(height) - 1 - y if height > 0 else y
    row = data[offset + row_index * stride: offset + row_index * stride + width * 3]
    rgb = bytearray(row)
    rgb[0::3], rgb[2::3] = row[2::3], row[0::3]  # BGR -> RGB
    rows.append(b"\x00" + bytes(rgb))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(dst, "wb").write(png)
