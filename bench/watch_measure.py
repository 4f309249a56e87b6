#!/usr/bin/python3
"""Helpers of bench/watch_measure.sh (see there): the station's [AUTO] settings, a process's
figures from /proc, and the latency runs of one watcher.

  watch_measure.py auto OSTREL.CNF KEY=VALUE...      set [AUTO] keys (Windows-1251, CR LF)
  watch_measure.py layers STATION_ASCENTS FROM TO    a layers report for ascent TO from FROM's
  watch_measure.py wait-watcher HOME PID             wait for the watcher's first scan
  watch_measure.py proc PID                          shell assignments of the figures below
  watch_measure.py latency BATCH HOME FIXTURE SETTLE RUNS PRODUCTS
"""
import os
import re
import signal
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

FINAL = ("sent", "skipped", "failed", "cancelled")


def set_auto(cnf, pairs):
    """Sets the [AUTO] keys, adding the section at the end when the file has none."""
    with open(cnf, "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    values = dict(p.split("=", 1) for p in pairs)
    out, section, done = [], None, set()

    def rest():
        for k, v in values.items():
            if k not in done:
                out.append(("%s=%s" % (k, v)).encode("cp1251"))
                done.add(k)

    for line in lines:
        m = re.match(rb"^\s*\[(.*)\]\s*$", line)
        if m:
            if section == "AUTO":
                rest()
            section = m.group(1).decode("cp1251").strip().upper()
            out.append(line)
            continue
        if section == "AUTO":
            key = line.split(b"=", 1)[0].decode("cp1251", "replace").strip()
            if key in values:
                out.append(("%s=%s" % (key, values[key])).encode("cp1251"))
                done.add(key)
                continue
        out.append(line)
    if section == "AUTO":
        rest()
    if len(done) < len(values):
        out.append(b"[AUTO]")
        rest()
    with open(cnf, "wb") as f:
        f.write(b"\r\n".join(out) + b"\r\n")


def layers(folder, frm, to):
    """Writes TO.LAYERS from FROM.LAYERS with the launch time of TO (names "d.m.yyyy-hh.mm")."""
    hm_from, hm_to = frm.split("-")[1], to.split("-")[1]
    with open(os.path.join(folder, frm + ".LAYERS"), "rb") as f:
        data = f.read()
    data = data.replace(hm_from.replace(".", ":").encode(), hm_to.replace(".", ":").encode())
    data = data.replace(hm_from.encode(), hm_to.encode())
    with open(os.path.join(folder, to + ".LAYERS"), "wb") as f:
        f.write(data)


def figures(pid):
    """CPU ticks (utime+stime of /proc/PID/stat), on-CPU nanoseconds and context switches summed
    over the threads, VmRSS and VmHWM in kB, the number of threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    ns = vol = nonvol = threads = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns += int(f.read().split()[0])
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        vol += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        nonvol += int(line.split()[1])
            threads += 1
        except FileNotFoundError:
            pass  # a thread that ended just now
    rss = hwm = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    return {"ticks": ticks, "ns": ns, "vol": vol, "nonvol": nonvol, "rss": rss, "hwm": hwm,
            "threads": threads}


def journal(home, sql, args=()):
    path = os.path.join(home, "journal.sqlite")
    if not os.path.exists(path):
        return []
    db = sqlite3.connect(path, timeout=15)
    try:
        return db.execute(sql, args).fetchall()
    except sqlite3.OperationalError:
        return []  # the schema is being made just now
    finally:
        db.close()


def wait_watcher(home, pid, seconds=60):
    """Until the watcher's row (claim host/PID/start) shows its first scan."""
    end = time.time() + seconds
    while time.time() < end:
        if journal(home, "SELECT 1 FROM watchers WHERE claim LIKE ? AND stopped = 0",
                   ("%%/%d/%%" % pid,)):
            return True
        time.sleep(0.05)
    return False


def mb(kb):
    return "%.1f MB" % (kb / 1024.0)


def latency(batch, home, fixture, settle, runs, products):
    src = os.path.join(home, "ascents")
    names = sorted(os.listdir(fixture))
    ascent = [n for n in names if n.endswith(".info")][0]
    stem = ascent[: -len(".info")]
    watcher = subprocess.Popen([batch, "--home", home, "watch"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=dict(os.environ, LANG="C.UTF-8"))
    said = []  # (time, line) of the watcher's stderr

    def read():
        for raw in watcher.stderr:
            said.append((time.time(), raw.decode("utf-8", "replace").rstrip()))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    if not wait_watcher(home, watcher.pid):
        watcher.kill()
        sys.exit("the watcher made no scan: " + "\n".join(l for _, l in said))
    time.sleep(0.5)
    before = figures(watcher.pid)
    results = []
    hwm_after = []
    for run in range(runs):
        start_said = len(said)
        for n in names:
            with open(os.path.join(fixture, n), "rb") as f, open(os.path.join(src, n), "wb") as g:
                g.write(f.read())
        quiet = max(os.stat(os.path.join(src, n)).st_mtime_ns for n in names) / 1e9
        settled = quiet + settle
        first = done = None
        deadline = time.time() + settle + 120
        while time.time() < deadline:
            rows = journal(home, "SELECT product, result FROM deliveries WHERE ascent = ?",
                           (ascent,))
            now = time.time()
            if rows and first is None:
                first = now
            final = {p for p, r in rows if r in FINAL}
            if len(final) >= len(products):
                done = now
                break
            time.sleep(0.005)
        if done is None:
            watcher.kill()
            sys.exit("run %d: the products are not all in the journal: %s" % (run + 1, rows))
        lines = [(t, l) for t, l in said[start_said:] if ascent in l]
        told = lines[-1][0] if lines else done
        results.append({"latency": done - settled, "reaction": first - settled,
                        "sending": done - first, "told": told - settled,
                        "rows": sorted(journal(home, "SELECT product, result FROM deliveries "
                                                     "WHERE ascent = ?", (ascent,)))})
        time.sleep(1.0)  # the rescan after the bulletins written into Src
        hwm_after.append(figures(watcher.pid))
        # The next run's ascent: its files go first, so that no scan finds it without rows.
        for n in os.listdir(src):
            if n.startswith(stem + ".") or n.endswith(".bin"):
                os.remove(os.path.join(src, n))
        time.sleep(0.6)
        db = sqlite3.connect(os.path.join(home, "journal.sqlite"), timeout=15)
        db.execute("DELETE FROM deliveries WHERE ascent = ?", (ascent,))
        db.commit()
        db.close()
        time.sleep(0.3)
    after = figures(watcher.pid)
    watcher.send_signal(signal.SIGTERM)
    code = watcher.wait(60)
    reader.join(5)

    lat = [r["latency"] for r in results]
    print("  SettleSeconds=%d, %d runs; from the files' last change + SettleSeconds:" % (settle, runs))
    for i, r in enumerate(results):
        print("    run %d: last product in the journal %+.3f s (first row %+.3f s, the seven "
              "sends %.3f s; the watcher's line %+.3f s)" %
              (i + 1, r["latency"], r["reaction"], r["sending"], r["told"]))
    print("    median %.3f s, spread %.3f..%.3f s; first row median %.3f s, sending median %.3f s"
          % (statistics.median(lat), min(lat), max(lat),
             statistics.median(r["reaction"] for r in results),
             statistics.median(r["sending"] for r in results)))
    print("    journal rows of the last run: " +
          ", ".join("%s %s" % (p, res) for p, res in results[-1]["rows"]))
    print("  memory: before the first send VmRSS %s VmHWM %s; after %d ascents VmRSS %s VmHWM %s"
          % (mb(before["rss"]), mb(before["hwm"]), runs, mb(after["rss"]), mb(after["hwm"])))
    shown = hwm_after if len(hwm_after) <= 10 else hwm_after[:5] + hwm_after[-5:]
    gap = "" if len(hwm_after) <= 10 else " (runs 1-5 and the last 5)"
    print("    VmHWM after each run%s: %s; VmRSS: %s" % (gap, ", ".join(mb(f["hwm"]) for f in shown),
                                                   ", ".join(mb(f["rss"]) for f in shown)))
    print("  watcher's exit status after SIGTERM: %d" % code)


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "auto":
        set_auto(args[0], args[1:])
    elif cmd == "layers":
        layers(*args)
    elif cmd == "wait-watcher":
        sys.exit(0 if wait_watcher(args[0], int(args[1])) else 1)
    elif cmd == "proc":
        for k, v in figures(int(args[0])).items():
            print("%s=%d" % (k, v))
    elif cmd == "latency":
        latency(args[0], args[1], args[2], int(args[3]), int(args[4]), args[5].split(","))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
