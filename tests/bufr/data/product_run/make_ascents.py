#!/usr/bin/env python3
"""Writes the TAE-3 and surface-layer ascents of the product-run tests, laid out as the
station's sounding software writes them (Windows-1251, CR LF, a Ctrl-Z at the end of some).

    python3 tests/bufr/data/product_run/make_ascents.py

The profile ascent of this folder comes from tests/sounding/data/profile/make_profiles.py.
Each file is small enough that the test states every level it expects by hand; see README.md.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, lines, ctrl_z=False):
    data = ("\r\n".join(lines) + "\r\n").encode("cp1251") + (b"\x1a" if ctrl_z else b"")
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def blank(v, width):
    return " " * width if v is None else v


# Narrow layout: marks 3, H 6 (km), P 7, T 6, then U 3, dd 4, ff 5, D 5.
def narrow(marks, h, p, t, u, dd, ff, d):
    return (marks.ljust(3) + "%6.3f" % h + "%7.2f" % p + "%6.1f" % t +
            ("%3d" % u if u is not None else "   ") +
            ("%4d" % dd if dd is not None else "    ") +
            ("%5d" % ff if ff is not None else "     ") +
            ("%5.1f" % d if d is not None else "     "))


# Wide layout: marks 7, H 6 (km), P 8, T 7, then U 5, dd 5, ff 5, D 7 (a missing value "/").
def wide(marks, h, p, t, u, dd, ff, d, tail=""):
    def f(v, w, fmt):
        return ("/" * 3).rjust(w) if v is None else (fmt % v).rjust(w)
    return (marks.ljust(7) + "%6.3f" % h + "%8.2f" % p + "%7.1f" % t +
            f(u, 5, "%d") + f(dd, 5, "%d") + f(ff, 5, "%d") + f(d, 7, "%.1f") + tail)


# Surface layer: height 3 (tens of metres), blank, pressure 5 (6 from 1000 hPa), blank,
# speed 2, blank, direction 3, blank, temperature 5, blank, humidity 3, depression 4
# (one place further right after a humidity of 100).
def layer(h, p, ff, dd, t, u, d):
    s = "%3d " % h + "%.1f" % p
    s += " " + ("//" if ff is None else "%2d" % ff) + " " + ("///" if dd is None else "%3d" % dd)
    s += " " + ("///./" if t is None else "%5.1f" % t) + " " + "%3d" % u
    s += (" " if u == 100 else "") + "%4.1f" % d
    return s


STATION = "СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: 26063"

write("tae3/narrow.tae3", [
    "ТАБЛИЦА ТАЭ-3. ВЫПУСК 14.12.2026 05:30",
    STATION,
    "ОБЛАЧНОСТЬ: 38262",
    "",
    "ОТМ    H      P     T    U  dd   ff    D",
    narrow("", 0.078, 1012.4, -4.8, 86, 210, 3, 1.4),
    narrow("", 0.500, 955.0, -7.0, 80, 230, 6, 2.0),
    narrow("T", 0.800, 925.0, -9.0, 78, 0, 5, 2.5),
    narrow("", 1.480, 850.0, -13.5, 75, 250, 9, 3.0),
    narrow("ТР", 10.900, 230.0, -60.0, 20, 265, 35, 8.0),
    narrow("", 16.000, 100.0, -58.0, 10, 270, 20, 9.0),
    narrow("", 20.500, 50.0, -55.0, 5, None, 25, 10.0),
], ctrl_z=True)

write("tae3/narrow.GLAYER", [
    "ДАННЫЕ ПРИЗЕМНОГО СЛОЯ. ВЫПУСК 14.12.2026 05:30",
    "  H     P  ff  dd     T   U   D   ПРИЗЕМНЫЙ СЛОЙ",
    layer(0, 1012.4, 3, 210, -4.8, 86, 1.4),
    layer(5, 1006.3, 4, 215, -5.2, 85, 1.5),
    layer(10, 1000.2, 5, 220, -5.6, 84, 1.6),
    layer(20, 988.1, 5, 0, -6.3, 83, 1.8),
    layer(30, 976.2, None, None, -6.9, 82, 1.9),
    layer(40, 964.5, 6, 228, -7.4, 81, 2.0),
])

write("tae3/wide.tae3", [
    "ТАБЛИЦА ТАЭ-3 (АРВК). ВЫПУСК 14.12.2026 05:30",
    STATION,
    "ОБЛАЧНОСТЬ: 9////",
    "",
    "ОТМЕТКИ       H       P       T    U   dd   ff      D",
    wide("", 0.078, 1012.4, -4.8, 86, 210, 3, 1.4),
    wide("ИП", 0.110, 1000.0, -5.3, 85, 215, 4, 1.5),
    wide("U", 0.500, 955.0, -7.0, 80, 230, 6, 2.0),
    wide("ИП T", 1.480, 850.0, -13.5, 75, 250, 9, 3.0),
    wide("НГ", 10.900, 230.0, -60.0, 20, 265, 35, None),
    wide("ИП", 16.000, 100.0, -58.0, 15, 270, 350, None),
    wide("ИП", 20.500, 50.0, -55.0, 10, 280, 20, None, tail="1"),
])

write("tae3/wide.GROUND", [
    "ДАННЫЕ ПРИЗЕМНОГО СЛОЯ. ВЫПУСК 14.12.2026 05:30",
    "  H     P  ff  dd     T   U   D   ПРИЗЕМНЫЙ СЛОЙ",
    layer(0, 1012.4, 3, 210, -4.8, 86, 1.4),
    layer(3, 1008.5, 3, 212, -5.0, 86, 1.4),
    layer(5, 1006.2, 4, 0, -5.2, 100, 0.0),
    layer(15, 994.3, 5, 218, None, 84, 1.6),
    layer(25, 982.6, None, None, None, 83, 1.7),
    layer(35, 970.9, 6, 226, -6.8, 82, 1.9),
], ctrl_z=True)
