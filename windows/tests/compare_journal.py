#!/usr/bin/env python3
"""Compares the journal listings (varsel-batch journal --format csv) of the Linux and the Windows
build after the same sends on two copies of one station: the header byte for byte, then every
row and field but the time, with each copy's own folder (as its program names it) taken out of
the fields and the Windows path delimiters read as '/'.

usage: compare_journal.py LINUX.csv LINUX-STATION-FOLDER WINDOWS.csv WINDOWS-STATION-FOLDER
Prints what differs and exits 1, or exits 0."""
import csv
import io
import sys


def rows(path, folder, windows):
    data = open(path, "rb").read()
    header, _, _ = data.partition(b"\r\n")
    table = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    out = []
    for record in table[1:]:
        fields = []
        for name, value in zip(table[0], record):
            if name == "time":
                continue
            value = value.replace(folder, "<station>")
            if windows:
                value = value.replace("\\", "/")
            fields.append((name, value))
        out.append(fields)
    return header, out


def main():
    lpath, lfolder, wpath, wfolder = sys.argv[1:5]
    lhead, lrows = rows(lpath, lfolder.rstrip("/"), False)
    whead, wrows = rows(wpath, wfolder.rstrip("\\"), True)
    problems = []
    if lhead != whead:
        problems.append(f"header: {whead!r} under Wine, {lhead!r} on Linux")
    if len(lrows) != len(wrows):
        problems.append(f"{len(wrows)} rows under Wine, {len(lrows)} on Linux")
    if not lrows:
        problems.append("the Linux journal is empty")
    for i, (l, w) in enumerate(zip(lrows, wrows)):
        for (name, lv), (_, wv) in zip(l, w):
            if lv != wv:
                problems.append(f"row {i + 1} {name}: {wv!r} under Wine, {lv!r} on Linux")
    for p in problems:
        print("    ", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
