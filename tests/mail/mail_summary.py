#!/usr/bin/python3
"""Reads a message file with Python's email package, as a mail reader would, and prints what it
found: the header fields decoded, the parts with their types and file names, and the defects the
parser noticed. Each part's decoded bytes go to OUTDIR/part-N for byte-for-byte comparison.

Usage: mail_summary.py MESSAGE OUTDIR
"""
import email
import email.policy
import email.utils
import os
import sys


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    out = []
    for name in ("From", "To", "Cc", "Bcc", "Subject", "MIME-Version"):
        value = msg.get(name)
        out.append("%s: %s" % (name, "" if value is None else str(value)))
    try:
        ok = email.utils.parsedate_to_datetime(msg["Date"]) is not None
    except Exception:
        ok = False
    out.append("Date parses: %s" % ("yes" if ok else "no"))
    mid = msg.get("Message-ID") or ""
    out.append("Message-ID: %s" % ("yes" if mid.startswith("<") and "@" in mid and mid.endswith(">") else "no"))
    defects = list(msg.defects)
    n = 0
    for part in msg.walk():
        defects += part.defects
        if part.is_multipart():
            continue
        n += 1
        out.append("part %d: %s charset=%s file=%s" % (
            n, part.get_content_type(), part.get_content_charset() or "", part.get_filename() or ""))
        with open(os.path.join(outdir, "part-%d" % n), "wb") as f:
            f.write(part.get_payload(decode=True) or b"")
    out.append("defects: %d" % len(defects))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
