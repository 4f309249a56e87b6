#!/usr/bin/env python3
"""Turns the public real soundings (University of Wyoming TEXT:LIST and CSV, Iowa Environmental
Mesonet JSON, IGRA v2 and its derived profiles, SPC tabular, GEMPAK SNLIST) into the check
tests' one compact fixture.

    make_soundings.py RAW_FOLDER > tests/check/data/soundings.txt

Per sounding a header line `# <name>` and one line per level, surface first:
`<mark> <p hPa> <z m> <T °C> <Td °C> <dir °> <speed m/s>`, "/" for a missing value; the mark is
S (surface), M (standard level) or . (any other). Levels below the surface (the extrapolated
1000 hPa of a high station) are left out; so are levels other than standard ones without a
temperature (the winds at fixed heights).
"""
import json
import math
import os
import re
import sys

STANDARD = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10}
KT = 0.514444
NAN = float("nan")


def num(text):
    text = text.strip()
    if not text:
        return NAN
    try:
        v = float(text)
    except ValueError:
        return NAN
    if v <= -9998 or v >= 99998 or math.isnan(v):
        return NAN
    return v


def dewpoint_from_rh(t, rh):
    if math.isnan(t) or math.isnan(rh) or rh <= 0:
        return NAN
    a, b = 17.625, 243.04
    g = math.log(rh / 100.0) + a * t / (b + t)
    return b * g / (a - g)


def fixed_columns(lines, header_re):
    """UWyo TEXT:LIST: the table between the dashed lines, 7-character columns."""
    rows, started, dashes = [], False, 0
    for line in lines:
        if line.startswith("-----"):
            dashes += 1
            started = dashes >= 2
            continue
        if not started:
            continue
        if not line.strip() or line.startswith("<") or line.startswith("Station"):
            break
        cols = [line[i:i + 7] for i in range(0, 77, 7)]
        p, z, t, td = (num(c) for c in cols[:4])
        d, s = num(cols[6]), num(cols[7])
        rows.append((p, z, t, td, d, s * KT if not math.isnan(s) else NAN))
    return rows


def read_uwyo_text(path):
    text = open(path, encoding="latin-1").read()
    if "<PRE>" in text:
        text = text.split("<PRE>", 1)[1].split("</PRE>", 1)[0]
    return fixed_columns(text.splitlines(), None)


def read_uwyo_csv(path):
    rows = []
    lines = open(path, encoding="latin-1").read().splitlines()
    for line in lines[1:]:
        c = line.split(",")
        rows.append((num(c[3]), num(c[4]), num(c[5]), num(c[6]), num(c[11]), num(c[12])))
    return rows


def read_gempak(path):
    rows = []
    lines = open(path).read().splitlines()
    head = lines[0].split(",")
    ix = {k: i for i, k in enumerate(head)}
    for line in lines[1:]:
        c = line.split(",")
        s = num(c[ix["SPED"]])
        rows.append((num(c[ix["PRES"]]), num(c[ix["HGHT"]]), num(c[ix["TEMP"]]),
                     num(c[ix["DWPT"]]), num(c[ix["DRCT"]]), s))
    return rows


def read_spc(path):
    rows, on = [], False
    for line in open(path).read().splitlines():
        if line.startswith("%RAW%"):
            on = True
            continue
        if line.startswith("%END%"):
            break
        if on and line.strip():
            c = line.split(",")
            s = num(c[5])
            rows.append((num(c[0]), num(c[1]), num(c[2]), num(c[3]), num(c[4]),
                         s * KT if not math.isnan(s) else NAN))
    return rows


def read_iem(path):
    rows = []
    for lv in json.loads(open(path).read().replace("NaN", "null"))["profile"]:
        def g(k):
            v = lv.get(k)
            return NAN if v is None else float(v)
        s = g("sknt")
        rows.append((g("pres"), g("hght"), g("tmpc"), g("dwpc"), g("drct"),
                     s * KT if not math.isnan(s) else NAN))
    return rows


def read_igra2(path):
    rows, marks = [], []
    for line in open(path).read().splitlines()[1:]:
        p = num(line[9:15])
        if math.isnan(p):
            continue
        z, t = num(line[16:21]), num(line[22:27])
        dpd = num(line[34:39])
        d, s = num(line[40:45]), num(line[46:51])
        t = t / 10 if not math.isnan(t) else NAN
        td = t - dpd / 10 if not math.isnan(dpd) else NAN
        rows.append((p / 100, z, t, td, d, s / 10 if not math.isnan(s) else NAN))
        marks.append(line[0:2])
    return rows, marks


def read_igra2_derived(path):
    rows = []
    for line in open(path).read().splitlines()[1:]:
        c = [line[i:i + 8] for i in range(0, len(line), 8)]
        p, zr, zc, tk = num(c[0]), num(c[1]), num(c[2]), num(c[3])
        rh = num(c[11])
        u, v = num(c[14]), num(c[15])
        t = tk / 10 - 273.15 if not math.isnan(tk) else NAN
        td = dewpoint_from_rh(t, rh / 10) if not math.isnan(rh) else NAN
        if math.isnan(u) or math.isnan(v):
            d = s = NAN
        else:
            u, v = u / 10, v / 10
            s = math.hypot(u, v)
            d = (math.degrees(math.atan2(-u, -v)) + 360) % 360 if s > 0 else 0.0
        rows.append((p / 100, zr if not math.isnan(zr) else zc, t, td, d, s))
    return rows


def read(path):
    name = os.path.basename(path)
    if name.endswith(".igra2.txt"):
        rows, marks = read_igra2(path)
        return rows, marks
    if name.endswith(".igra2drvd.txt"):
        return read_igra2_derived(path), None
    if name.endswith(".iem.json"):
        return read_iem(path), None
    if name.endswith(".spc.txt"):
        return read_spc(path), None
    if name.endswith(".gempak.csv"):
        return read_gempak(path), None
    if name.endswith(".uwyo.csv"):
        return read_uwyo_csv(path), None
    return read_uwyo_text(path), None


def fmt(v, digits):
    if math.isnan(v):
        return "/"
    s = f"{v:.{digits}f}"
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def convert(path):
    rows, marks = read(path)
    # The surface: IGRA's surface level, else the first level with a temperature.
    surface = None
    if marks:
        for i, m in enumerate(marks):
            if m[1] == "1" and not math.isnan(rows[i][2]):
                surface = i
                break
    if surface is None:
        surface = next(i for i, r in enumerate(rows) if not math.isnan(r[2]))
    ps = rows[surface][0]
    out = []
    for i, r in enumerate(rows):
        p, z, t, td, d, s = r
        if i < surface or (i > surface and p >= ps) or math.isnan(p):
            continue
        standard = p == round(p) and int(p) in STANDARD
        if math.isnan(t) and i != surface and not standard:
            continue  # wind-only levels (fixed heights) add nothing the checks look at
        if out and p >= out[-1][1][0]:
            continue  # a repeated or upside-down pressure: not a level of its own
        if i == surface:
            mark = "S"
        elif (marks and marks[i][0] == "1") or (not marks and p == round(p) and int(p) in STANDARD):
            mark = "M"
        else:
            mark = "."
        out.append((mark, r))
    lines = [f"# {os.path.basename(path).split('.')[0]}"]
    for mark, (p, z, t, td, d, s) in out:
        lines.append(" ".join([mark, fmt(p, 2), fmt(z, 0), fmt(t, 1), fmt(td, 1), fmt(d, 0),
                               fmt(s, 1)]))
    return lines


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if name.endswith(".md"):
            continue
        print("\n".join(convert(os.path.join(folder, name))))


if __name__ == "__main__":
    main()
