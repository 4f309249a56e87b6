#!/usr/bin/env python3
"""Writes full TAE-3 ascents (table + surface layer) as the station's sounding software does:
Windows-1251, CR LF, fixed columns. A smooth winter sounding over a station near sea level,
made by integrating the hypsometric equation over a temperature profile, with standard levels,
the tropopause and some significant points marked.

  gen_ascents.py                 regenerate the fixtures under tests/sounding/data/ and demo/
Rerun it only when the file layout changes on purpose; the tests pin values of its output.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
STANDARD = [1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10]


def profile(seed, p0, t0, tropo_km, top_km, step_m):
    """Levels from the ground to top_km: dicts with z (m), p, t, u, dd, ff, marks."""
    rnd = random.Random(seed)
    z0 = 74.0

    def temp(z):
        if z < 350:
            return t0 + (z - z0) * 4.0 / 276.0  # a morning inversion
        zt = tropo_km * 1000
        t350 = t0 + 4.0
        if z < zt:
            return t350 - 6.3 * (z - 350) / 1000
        ttrop = t350 - 6.3 * (zt - 350) / 1000
        if z < 20000:
            return ttrop + 0.3 * (z - zt) / 1000
        return ttrop + 0.3 * (20000 - zt) / 1000 + 1.2 * (z - 20000) / 1000

    def humidity(z):
        if z < 1500:
            return 92 - 8 * z / 1500
        if z < 8000:
            return 84 - 54 * (z - 1500) / 6500
        return 30 - 15 * min(1.0, (z - 8000) / 4000)

    def wind(z):
        dd = 200 + 70 * min(1.0, z / 6000)
        if z < 10000:
            ff = 3 + 42 * z / 10000
        elif z < 20000:
            ff = 45 - 35 * (z - 10000) / 10000
        else:
            ff = 10 + 6 * (z - 20000) / 10000
        return dd, ff

    heights = []
    z = z0
    while z < top_km * 1000:
        heights.append(z)
        z += step_m * rnd.uniform(0.8, 1.2)
    levels = []
    p = p0
    prev_z = z0
    for z in heights:
        t = temp(z) + (rnd.uniform(-0.3, 0.3) if z > z0 else 0.0)
        tm = 273.15 + (temp(prev_z) + temp(z)) / 2
        p = p * math.exp(-9.80665 * (z - prev_z) / (287.05 * tm))
        prev_z = z
        levels.append({"z": z, "p": p, "t": t})
    # Standard levels at their interpolated heights.
    out = []
    for a, b in zip(levels, levels[1:] + [None]):
        out.append(a)
        if b is None:
            break
        for sp in STANDARD:
            if a["p"] > sp > b["p"]:
                f = math.log(a["p"] / sp) / math.log(a["p"] / b["p"])
                out.append({"z": a["z"] + f * (b["z"] - a["z"]), "p": float(sp),
                            "t": a["t"] + f * (b["t"] - a["t"]), "std": True})
    for i, lv in enumerate(out):
        u = max(10, min(100, round(humidity(lv["z"]) + rnd.uniform(-3, 3))))
        if i == 0:
            u = 100 if seed % 2 == 0 else 93
        dd, ff = wind(lv["z"])
        dd = int(round(dd + rnd.uniform(-8, 8))) % 360
        ff = max(0, int(round(ff + rnd.uniform(-2, 2))))
        if i == 0:
            dd, ff = (0, 0) if seed % 2 == 0 else (210, 3)
        lv.update(u=u, dd=dd, ff=ff)
        tk = lv["t"]
        # Magnus formula over water: the dew point of this humidity.
        g = math.log(u / 100.0) + 17.62 * tk / (243.12 + tk)
        td = 243.12 * g / (17.62 - g)
        lv["d"] = max(0.0, tk - td)
        marks = []
        if lv.get("std"):
            marks.append("std")
        if i > 0 and i % 17 == 0:
            marks.append("T")
        if i > 0 and i % 23 == 0:
            marks.append("U")
        lv["marks"] = marks
    trop = min((lv for lv in out if not lv.get("std")), key=lambda lv: abs(lv["z"] - tropo_km * 1000))
    trop["marks"].append("trop")
    return out


def narrow_line(lv):
    marks = ("ТР" if "trop" in lv["marks"] else "") + "".join(
        m for m in ("U", "T") if m in lv["marks"])
    rem = "%3s" % (" %2d" % lv["u"]) if lv["u"] < 100 else " 100"
    rem += " %3d%5d%5.1f" % (lv["dd"], lv["ff"], lv["d"])
    return "%-3s%6.3f%7.2f%6.1f%s" % (marks[:3], lv["z"] / 1000, lv["p"], lv["t"], rem)


def wide_line(lv):
    marks = []
    if "std" in lv["marks"]:
        marks.append("ИП")
    if "trop" in lv["marks"]:
        marks.append("НГ")
    su = "".join(m for m in ("U", "T") if m in lv["marks"])
    if su:
        marks.append(su)
    rem = "  %3d%5d%5d%7.1f" % (lv["u"], lv["dd"], lv["ff"], lv["d"])
    return "%-7s%6.3f%8.2f%7.1f%s" % (" ".join(marks)[:7], lv["z"] / 1000, lv["p"], lv["t"], rem)


def narrow_table(station, cloud, date, levels):
    lines = ["ТАБЛИЦА ТАЭ-3. ВЫПУСК " + date,
             "СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ %d" % station,
             "ОБЛАЧНОСТЬ: " + cloud,
             "",
             "ТР       H      P     T    U  dd   ff    D"]
    return lines + [narrow_line(lv) for lv in levels]


def wide_table(station, cloud, date, levels):
    lines = ["ТАБЛИЦА ТАЭ-3 (АРВК). ВЫПУСК " + date,
             "СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ: %d" % station,
             "ОБЛАЧНОСТЬ: " + cloud,
             "",
             "ОТМЕТКИ       H       P       T    U   dd   ff      D"]
    return lines + [wide_line(lv) for lv in levels]


def surface_line(h10, p, ff, dd, t, u, d):
    ptxt = "%.1f" % p
    s = "%3d %s %2d %3d %5.1f %3d" % (h10, ptxt, ff, dd, t, u)
    s += (" " if u == 100 else "") + "%4.1f" % d
    return s


def surface_table(levels, barometer):
    """Fixed heights every 50 m up to 1 km, interpolated in the profile."""
    # Every line after the title is data, so the column names share the title's line.
    lines = ["ДАННЫЕ ЗОНДИРОВАНИЯ У ЗЕМЛИ",
             "ПРИЗЕМНЫЙ СЛОЙ:  H(10 М)  P  ff  dd  T  U  D"]
    z0 = levels[0]["z"]
    for h10 in range(0, 101, 5):
        z = z0 + 10 * h10
        for a, b in zip(levels, levels[1:]):
            if a["z"] <= z <= b["z"]:
                f = (z - a["z"]) / (b["z"] - a["z"]) if b["z"] > a["z"] else 0
                break
        else:
            continue
        p = math.exp(math.log(a["p"]) + f * (math.log(b["p"]) - math.log(a["p"])))
        t = a["t"] + f * (b["t"] - a["t"])
        u = int(round(a["u"] + f * (b["u"] - a["u"])))
        d = a["d"] + f * (b["d"] - a["d"])
        ff = int(round(a["ff"] + f * (b["ff"] - a["ff"])))
        if h10 == 0:
            dd = a["dd"]
        elif a["ff"] == 0:  # no direction to start from in a calm
            dd = b["dd"]
        else:
            dd = int(round(a["dd"] + f * (b["dd"] - a["dd"]))) % 360
        lines.append(surface_line(h10, p, ff, dd, t, u, d))
    return lines


def write(path, lines, ctrl_z=False):
    data = "\r\n".join(lines).encode("cp1251") + b"\r\n"
    if ctrl_z:
        data += b"\x1a"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    data = HERE
    demo = os.path.join(ROOT, "demo", "ascents")
    full_n = profile(seed=7, p0=1004.1, t0=-3.4, tropo_km=9.4, top_km=31.0, step_m=100)
    write(os.path.join(data, "full", "narrow.tae3"),
          narrow_table(26063, "38262", "14.12.2026 05:30", full_n), ctrl_z=True)
    write(os.path.join(data, "full", "narrow.GLAYER"), surface_table(full_n, 74))
    full_w = profile(seed=8, p0=997.6, t0=-1.2, tropo_km=10.1, top_km=30.0, step_m=100)
    write(os.path.join(data, "full", "wide.tae3"),
          wide_table(26063, "9////", "15.12.2026 05:30", full_w))
    write(os.path.join(data, "full", "wide.GROUND"), surface_table(full_w, 74), ctrl_z=True)
    # Benchmark input: 2000 levels of the wide layout.
    big = profile(seed=9, p0=1012.8, t0=-6.0, tropo_km=9.0, top_km=32.0, step_m=15.6)[:2000]
    write(os.path.join(data, "bench", "wide-2000.tae3"),
          wide_table(26063, "70500", "16.12.2026 05:30", big))
    write(os.path.join(data, "bench", "wide-2000.GROUND"), surface_table(big, 74))
    # Demo station (wide layout, ".GROUND").
    d0 = profile(seed=10, p0=1008.4, t0=-4.1, tropo_km=9.7, top_km=30.5, step_m=95)
    write(os.path.join(demo, "D0-05.30.tae3"), wide_table(26063, "38262", "05:30", d0))
    write(os.path.join(demo, "D0-05.30.GROUND"), surface_table(d0, 74), ctrl_z=True)
    d1 = profile(seed=11, p0=1001.7, t0=1.3, tropo_km=10.4, top_km=28.5, step_m=105)
    write(os.path.join(demo, "D1-17.30.tae3"), wide_table(26063, "62611", "17:30", d1),
          ctrl_z=True)
    write(os.path.join(demo, "D1-17.30.GROUND"), surface_table(d1, 74))
    print(len(full_n), len(full_w), len(big), len(d0), len(d1))


if __name__ == "__main__":
    main()
