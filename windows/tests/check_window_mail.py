"""Compares what varsel.exe handed the stand-in MAPI32.DLL for the eight send buttons with what
the Linux build delivers for the same products on the same station.

    check_window_mail.py RECORD LINUX-DIR

RECORD: the stub's JSON lines, one per button in tag order 1 to 8. LINUX-DIR holds, for each
product N (1 to 8), N.eml (the message the Linux outbox client wrote) and, for the text
products, N.txt (varsel-batch's composed subject, empty line and body)."""
import email
import email.header
import email.policy
import json
import sys

record_path, linux = sys.argv[1:3]
PRODUCTS = ["TTAA", "TTBB", "TTCC", "TTDD", "СЛОЙ", "BUFR-AB", "BUFR-ABCD", "BUFR-ВР"]
TO, CC, BCC = 1, 2, 3
failures = []


def fail(product, text):
    failures.append(f"{product}: {text}")


def raw(hexed):
    return None if hexed is None else bytes.fromhex(hexed)


def header_bytes(value):
    out = b""
    for part, charset in email.header.decode_header(value):
        if isinstance(part, str):
            part = part.encode("ascii")
        if charset and charset.lower() not in ("us-ascii", "ascii", "windows-1251"):
            part = part.decode(charset).encode("cp1251")
        out += part
    return out


def addresses(value):
    return [a for _, a in email.utils.getaddresses([value])] if value else []


records = [json.loads(line) for line in open(record_path, encoding="utf-8") if line.strip()]
if len(records) != len(PRODUCTS):
    print(f"FAIL: {len(records)} MAPISendMail calls recorded, expected {len(PRODUCTS)}")
    sys.exit(1)

for tag, (product, rec) in enumerate(zip(PRODUCTS, records), start=1):
    msg = rec["message"]
    with open(f"{linux}/{tag}.eml", "rb") as f:
        eml = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    parent = rec.get("parent") or {}
    if rec["call"] != "MAPISendMail":
        fail(product, f"call {rec['call']}")
    if not (parent.get("is_window") and parent.get("class") == "TmfVarsel" and parent.get("same_process")
            and parent.get("title") == "Аэрология - отправка — Varsel 26063"):
        fail(product, f"parent window is not the main window: {parent}")
    if rec["flags"] & 0x8 == 0:
        fail(product, f"flags 0x{rec['flags']:x} lack MAPI_DIALOG")
    if rec["result"] != 0:
        fail(product, f"result {rec['result']}")

    subject = raw(msg["subject"])
    body = raw(msg["note_text"])
    if subject != header_bytes(eml["Subject"]):
        fail(product, f"subject {subject!r}, Linux {header_bytes(eml['Subject'])!r}")
    parts = list(eml.walk()) if eml.is_multipart() else [eml]
    texts = [p for p in parts if p.get_content_type() == "text/plain" and not p.get_filename()]
    linux_body = texts[0].get_payload(decode=True) if texts else b""
    # A BUFR message has no text: MAPI gets a null note, the .eml no text part.
    if (body or b"") != linux_body:
        fail(product, f"body differs from the Linux message:\n{body!r}\n{linux_body!r}")
    if tag <= 5:
        with open(f"{linux}/{tag}.txt", "rb") as f:
            composed = f.read()
        if subject + b"\n\n" + body != composed:
            fail(product, "subject and body differ from varsel-batch's composed bytes")

    recips = msg["recips"] or []
    got = {k: [raw(r["address"]).decode("ascii").removeprefix("SMTP:") for r in recips if r["class"] == k]
           for k in (TO, CC, BCC)}
    want = {TO: addresses(eml["To"]), CC: addresses(eml["Cc"]), BCC: addresses(eml["Bcc"])}
    if got != want:
        fail(product, f"recipients {got}, Linux {want}")

    files = msg["files"] or []
    attached = [p for p in parts if p.get_filename()]
    if len(files) != len(attached):
        fail(product, f"{len(files)} attachments, Linux {len(attached)}")
    for f, a in zip(files, attached):
        if raw(f["content"]) != a.get_payload(decode=True):
            fail(product, f"attachment {a.get_filename()} differs")
        name = raw(f["file_name"]) if f["file_name"] else raw(f["path"]).split(b"\\")[-1]
        if name.decode("cp1251") != a.get_filename():
            fail(product, f"attachment name {name!r}, Linux {a.get_filename()!r}")
    if not failures or not failures[-1].startswith(product):
        n = len(files)
        print(f"ok   {product}: subject, body, recipients" + (f", {n} attachment(s)" if n else "") + " as on Linux")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
