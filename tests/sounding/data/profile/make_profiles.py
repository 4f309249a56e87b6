#!/usr/bin/env python3
"""Writes the profile fixtures, as the station's sounding software lays them out.

Run from anywhere: python3 tests/sounding/data/profile/make_profiles.py
It rewrites the small fixtures of this folder, the realistic ascents, the profile ascents of
tests/bufr/data/product_run/ and the two ascents of demo-profile/ascents/.

Layout of a level line (K grows with the width of the time column, T1 with a humidity of 100):
  time %4.1f (4, 5 or 6 characters: K = 0, 1, 2), range %7d, height %6d, pressure %8.2f,
  elevation %7.2f, azimuth %7.2f, direction %7.1f, speed %6.1f, temperature %7.1f,
  humidity %3d (" 100" when saturated), depression %6.1f, then " " and the marks.
A missing value is written as slashes filling its column.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
PRODUCT_RUN = os.path.join(ROOT, "tests", "bufr", "data", "product_run")
DEMO = os.path.join(ROOT, "demo-profile", "ascents")

WIDTHS = dict(rng=7, h=6, p=8, el=7, az=7, dd=7, ff=6, t=7, dep=6)


def col(value, width, fmt):
    if value is None:
        return "/" * min(width, 5) if width <= 5 else " " * (width - 5) + "/////"
    if isinstance(value, str):
        return value.rjust(width)
    return (fmt % value).rjust(width)


def level_line(t, rng, h, p, el, az, dd, ff, temp, u, dep, marks=""):
    s = col(t, 4, "%.1f") if not isinstance(t, str) else t
    s += col(rng, 7, "%d") + col(h, 6, "%d") + col(p, 8, "%.2f")
    s += col(el, 7, "%.2f") + col(az, 7, "%.2f") + col(dd, 7, "%.1f") + col(ff, 6, "%.1f")
    s += col(temp, 7, "%.1f")
    if u == 100:
        s += " 100"
    else:
        s += col(u, 3, "%d")
    s += col(dep, 6, "%.1f")
    if marks:
        s += " " + marks
    return s


def header(station="26063", cloud="38262", code="88", sp=True, launch="05:30"):
    return [
        "Индекс станции: " + station,
        "Время выпуска: " + launch,
        "Широта: 59.95  Долгота: 30.70",
        "Высота барометра: 78 м",
        "Облачность: " + cloud,
        "Код радиозонда: " + code,
        "Наземные данные: P=1012.4 T=-4.8 U=86",
        "Система: АВК-3",
        "-" * 86,
        ("     t      D     H       P      EL     AZ     DD    SP      T   U   dT  Признаки"
         if sp else "     t      D     H       P      EL     AZ     DD    VV      T   U   dT  Признаки"),
    ]


def write(path, lines, ctrl_z=False, final_newline=True):
    text = "\r\n".join(lines) + ("\r\n" if final_newline else "")
    data = text.encode("cp1251") + (b"\x1a" if ctrl_z else b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- synthetic ascent
STANDARD = [1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10]


def temperature_at(z, surface_t, tropo_z):
    if z <= tropo_z:
        return surface_t - 6.3 * z / 1000.0
    t_tropo = surface_t - 6.3 * tropo_z / 1000.0
    if z <= 20000:
        return t_tropo + 0.4 * (z - tropo_z) / 1000.0
    return t_tropo + 0.4 * (20000 - tropo_z) / 1000.0 + 1.8 * (z - 20000) / 1000.0


def wind_at(z, rnd):
    speed = 4 + 36 * math.exp(-((z - 10500) / 3500.0) ** 2) + 6 * z / 30000.0
    direction = (245 + 30 * z / 30000.0 + rnd.uniform(-6, 6)) % 360
    return direction, max(0.0, speed + rnd.uniform(-1.5, 1.5))


def ascent(seed, surface_p, surface_t, surface_u, step, top_z=29500, station_z=78):
    """Level lines from the surface up; pressure by the hypsometric equation."""
    rnd = random.Random(seed)
    tropo_z = 10800 + rnd.uniform(-600, 600)
    rows = []
    z, p, x, y, t = float(station_z), surface_p, 0.0, 0.0, 0.0
    rate = 5.2
    standard = [s for s in STANDARD if s < surface_p]
    max_wind = (None, -1)
    while z < top_z:
        temp = temperature_at(z - station_z, surface_t, tropo_z) + rnd.uniform(-0.3, 0.3)
        u = surface_u if z == station_z else max(3, min(100, int(surface_u - (z - station_z) / 180 + rnd.uniform(-8, 8))))
        if z > 9000:
            u = None
        dep = None if u is None else round(max(0.1, (100 - u) / 5.0 + rnd.uniform(0, 0.5)), 1)
        if z == station_z:
            dd, ff = 210.0, 3.0
        else:
            dd, ff = wind_at(z, rnd)
        horiz = math.hypot(x, y)
        rng = int(round(math.hypot(horiz, z - station_z)))
        el = 90.0 if horiz < 1 else math.degrees(math.atan2(z - station_z, horiz))
        az = math.degrees(math.atan2(x, y)) % 360 if horiz >= 1 else 0.0
        rows.append(dict(t=t, rng=rng, h=int(round(z)), p=p, el=el, az=az, dd=dd, ff=ff,
                         temp=temp, u=u, dep=dep, marks=""))
        if ff > max_wind[1]:
            max_wind = (len(rows) - 1, ff)
        # next level
        dz = rate * step
        tv = temp + 273.15
        p_next = p * math.exp(-9.80665 * dz / (287.05 * tv))
        # a standard level crossed on the way gets a line of its own
        while standard and p_next <= standard[0] < p:
            sp = float(standard.pop(0))
            frac = math.log(p / sp) / math.log(p / p_next)
            zs = z + frac * dz
            ts = t + frac * step
            dd_s, ff_s = wind_at(zs, rnd)
            temp_s = temperature_at(zs - station_z, surface_t, tropo_z)
            u_s = None if zs > 9000 else max(3, min(99, int(surface_u - (zs - station_z) / 180)))
            dep_s = None if u_s is None else round((100 - u_s) / 5.0, 1)
            rows.append(dict(t=ts, rng=int(round(math.hypot(horiz, zs - station_z))), h=int(round(zs)),
                             p=sp, el=el, az=az, dd=dd_s, ff=ff_s, temp=temp_s, u=u_s, dep=dep_s,
                             marks=""))
        wx = -ff * math.sin(math.radians(dd))
        wy = -ff * math.cos(math.radians(dd))
        x += wx * step
        y += wy * step
        z += dz
        p = p_next
        t += step
    # marks: surface, significant temperature and humidity every few levels, wind marks,
    # the tropopause and the maximum wind, as the station's software sets them
    rows[0]["marks"] = "UI DI VI TI"
    for i, r in enumerate(rows[1:], start=1):
        m = []
        if i % 9 == 0:
            m.append("TI")
        if i % 11 == 0 and r["u"] is not None:
            m.append("UI")
        if i % 7 == 0:
            m += ["DI", "VI"]
        elif i % 13 == 0:
            m += ["dR", "vR"]
        r["marks"] = " ".join(m)
    tropo = min(range(len(rows)), key=lambda i: abs(rows[i]["h"] - tropo_z - station_z))
    rows[tropo]["marks"] = (rows[tropo]["marks"] + " TR").strip()
    rows[max_wind[0]]["marks"] = (rows[max_wind[0]]["marks"] + " M").strip()
    # the wind is lost in the last minutes of the flight
    for r in rows[-6:]:
        r["dd"], r["ff"] = None, None
    return rows


def lines_of(rows):
    out = []
    for r in rows:
        out.append(level_line(round(r["t"], 1), r["rng"], r["h"], round(r["p"], 2), round(r["el"], 2),
                              round(r["az"], 2), None if r["dd"] is None else round(r["dd"], 1),
                              None if r["ff"] is None else round(r["ff"], 1), round(r["temp"], 1),
                              r["u"], r["dep"], r["marks"]))
    return out


# ---------------------------------------------------------------- small fixtures
def small_fixtures():
    L = level_line
    # Time column 4, 5 and 6 characters wide: K 0, 1 and 2 in one file.
    write(os.path.join(HERE, "k-grows.prof"), header() + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4, "UI DI VI TI"),
        L(50.0, 265, 338, 980.12, 78.3, 61.5, 230.5, 6.2, -6.5, 80, 2.2),
        L(100.0, 544, 598, 949.87, 71.2, 64.0, 240.0, 7.9, -8.1, 77, 3.0, "TI"),
        L(500.0, 3321, 2678, 737.05, 52.9, 70.25, 250.0, 14.5, -19.6, 52, 8.4, "DI VI"),
        L(1000.0, 8840, 5278, 520.33, 39.4, 78.0, 262.5, 27.3, -36.2, 35, 11.0),
        L(1500.0, 17790, 7918, 355.48, 27.8, 81.6, 268.0, 38.4, -52.7, None, None, "UI"),
    ], ctrl_z=True)
    # The first line's time is 5 wide ("." at 4); later times are written without a decimal
    # point, so K stays 1 to the end of the file.
    write(os.path.join(HERE, "k1-kept.prof"), header() + [
        L("  0.0", 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L("   30", 160, 234, 993.5, 80.1, 60.0, 220.0, 5.0, -5.9, 84, 1.7),
        L("   60", 330, 390, 975.0, 75.2, 62.0, 225.0, 6.0, -7.0, 81, 2.0),
    ])
    # A humidity of 100 is written one character wider (T1 = 1); the marks follow it.
    write(os.path.join(HERE, "humidity-100.prof"), header() + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L(40.0, 210, 286, 987.0, 79.0, 61.0, 225.0, 5.5, -6.3, 100, 0.0, "UI TI"),
        L(80.0, 450, 494, 962.6, 73.0, 63.0, 233.0, 7.0, -7.4, 93, 0.9),
    ])
    # Standard levels compared to 0.01 hPa; a line without pressure must not use them up.
    write(os.path.join(HERE, "standard-levels.prof"), header() + [
        L(0.0, 0, 78, "1000.004", 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L(60.0, 600, 700, 925.01, 70.0, 60.0, 230.0, 6.0, -8.7, 80, 2.2),
        L(90.0, 900, 1000, None, 68.0, 61.0, 232.0, 6.5, -10.6, 79, 2.5),
        L(140.0, 1300, 1500, 850.0, 66.0, 62.0, 235.0, 7.0, -12.2, 75, 3.0),
        L(141.0, 1310, 1510, 850.0, 66.0, 62.0, 235.0, 7.0, -12.3, 75, 3.0),
        L(300.0, 2800, 3000, 700.0, 60.0, 64.0, 240.0, 10.0, -20.0, 60, 6.0),
    ])
    # Line 3 has a letter O in its pressure column; two good lines follow.
    lines = header() + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L(50.0, 265, 338, 980.12, 78.3, 61.5, 230.5, 6.2, -6.5, 80, 2.2),
        L(100.0, 544, 598, "  95O.00", 71.2, 64.0, 240.0, 7.9, -8.1, 77, 3.0),
        L(150.0, 820, 860, 920.4, 68.0, 65.0, 244.0, 8.8, -9.7, 74, 3.6),
        L(200.0, 1100, 1120, 893.1, 65.0, 66.0, 247.0, 9.6, -11.3, 72, 4.1),
    ]
    write(os.path.join(HERE, "bad-pressure-middle.prof"), lines)
    # The same ascent torn off in the middle of its last line (no line end).
    write(os.path.join(HERE, "torn-last-line.prof"), header() + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L(50.0, 265, 338, 980.12, 78.3, 61.5, 230.5, 6.2, -6.5, 80, 2.2),
        L(100.0, 544, 598, 949.87, 71.2, 64.0, 240.0, 7.9, -8.1, 77, 3.0)[:30],
    ], final_newline=False)
    # Line 3's wind is good but its humidity is not; line 4 has no wind. The wind top must be
    # line 2, not the slot that line 3 gave up to line 4.
    write(os.path.join(HERE, "wind-then-bad-humidity.prof"), header() + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4),
        L(50.0, 265, 338, 980.12, 78.3, 61.5, 230.5, 6.2, -6.5, 80, 2.2),
        L(100.0, 544, 598, 949.87, 71.2, 64.0, 240.0, 7.9, -8.1, "8x", 3.0),
        L(150.0, 820, 860, 920.4, 68.0, 65.0, None, None, -9.7, 74, 3.6),
    ])
    # Header variants.
    good = [L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4)]
    write(os.path.join(HERE, "other-station.prof"), header(station="26064") + good)
    write(os.path.join(HERE, "index-not-a-number.prof"), header(station="26O63") + good)
    write(os.path.join(HERE, "no-sp-heading.prof"), header(sp=False) + good)
    write(os.path.join(HERE, "header-only.prof"), header()[:4])
    h = header()
    h[0] = "№26063"  # no ": ": read from the second character
    h[4] = " 9////"
    write(os.path.join(HERE, "labels-without-colon.prof"), h + good)

    # A realistic ascent of a few hundred levels, with the Ctrl-Z the station's software ends
    # its files with.
    rows = ascent(seed=26063, surface_p=1012.4, surface_t=-4.8, surface_u=86, step=20)
    write(os.path.join(HERE, "ascent-26063.prof.1"), header() + lines_of(rows), ctrl_z=True)


def product_run_fixtures():
    L = level_line
    # A short ascent of five levels for the product runs of systems 2, 3 and 5.
    write(os.path.join(PRODUCT_RUN, "profile", "ascent.prof"), header(cloud="71562", code="88") + [
        L(0.0, 0, 78, 1012.4, 90.0, 0.0, 210.0, 3.0, -4.8, 86, 1.4, "UI DI VI TI"),
        L(60.0, 400, 500, 962.3, 70.0, 60.0, 230.0, 6.0, -7.4, 80, 2.2, "TI"),
        L(140.0, 1600, 1450, 850.0, 60.0, 62.0, 0.2, 12.0, -13.2, 75, 3.0),
        L(300.0, 4300, 3010, 700.0, 45.0, 64.0, 250.0, 15.5, -23.0, 60, 6.0, "DI VI M"),
        L(620.0, 9900, 5570, 500.0, 35.0, 66.0, None, None, -38.4, 40, 9.5, "TR"),
    ], ctrl_z=True)


def demo():
    rows = ascent(seed=5, surface_p=1009.8, surface_t=-7.2, surface_u=88, step=22)
    write(os.path.join(DEMO, "D0-05.30.prof.1"), header(cloud="70/5/", launch="05:30") + lines_of(rows),
          ctrl_z=True)
    rows = ascent(seed=17, surface_p=1014.6, surface_t=-2.9, surface_u=79, step=24, top_z=27800)
    write(os.path.join(DEMO, "D1-17.30.prof"), header(cloud="38262", launch="17:30") + lines_of(rows),
          ctrl_z=True)


if __name__ == "__main__":
    small_fixtures()
    product_run_fixtures()
    demo()
