"""Checks one run of windows/mapi_stub/probe.exe against the stand-in MAPI32.DLL's record.

    check_mapi_stub.py CASE RECORD PROBE-OUTPUT EXIT-CODE ATTACHMENT-PATH ATTACHMENT-CODEPAGE

The expected messages are the ones probe.c sends; ATTACHMENT-PATH is the Windows path the
probe was given, ATTACHMENT-CODEPAGE the ANSI code page it was converted with."""
import json
import sys

case, record_path, output_path, exit_code, attachment, codepage = sys.argv[1:7]
exit_code = int(exit_code)

SUBJECT = "ТЕМП 26063 Ёё".encode("cp1251")
BODY = "Проверка АЯая\r\nNNNN\r\n".encode("cp1251")
ATTACHMENT_BYTES = b"BUFR\x00\x01\xff\xc0\r\n\xd2\xc5\xcc\xcf\r\n7777"


def hexed(data):
    return None if data is None else data.hex()


def recip(klass, address, text=hexed):
    return {"reserved": 0, "class": klass, "name": text(address.encode("ascii")) if text is hexed else address,
            "address": text(("SMTP:" + address).encode("ascii")) if text is hexed else "SMTP:" + address,
            "eid_size": 0, "entry_id": None}


def message(subject, body, recips, files):
    return {"reserved": 0, "subject": subject, "note_text": body, "message_type": None, "date_received": None,
            "conversation_id": None, "flags": 0, "originator": None, "recip_count": len(recips),
            "recips": recips, "file_count": len(files) if files else 0, "files": files}


def attachment_entry(path, name, content):
    return {"reserved": 0, "flags": 0, "position": 0xFFFFFFFF, "path": path, "file_name": name,
            "file_type": None, "content": content}


def fail(text):
    print(f"FAIL [{case}]: {text}")
    sys.exit(1)


output = {}
with open(output_path, encoding="utf-8") as f:
    for line in f:
        key, _, value = line.rstrip("\r\n").partition("=")
        output[key] = value

# What each case expects: the result every call returns (None: per call), whether a record is
# written, and whether the attachment could be read.
CASES = {
    "recorded": {"results": [0, 0, 0], "records": True, "content": True},
    "abort by name": {"results": [1, 1, 1], "records": True, "content": True},
    "result by number": {"results": [26, 26, 26], "records": True, "content": True},
    "missing attachment": {"results": [11, 0, 11], "records": True, "content": False},
    "no record variable": {"results": [2, 2, 2], "records": False, "content": True},
    "record file cannot be written": {"results": [2, 2, 2], "records": False, "content": True},
    "held until released": {"results": [0, 0, 0], "records": True, "content": True},
}
want = CASES[case]

# The copy beside the probe answered, not Wine's own mapi32.
if output.get("stub") != "yes":
    fail(f"MAPI32.DLL loaded is not the stub: {output}")
if not output.get("module", "").upper().endswith("\\BIN\\MAPI32.DLL"):
    fail(f"module loaded from {output.get('module')!r}")
sends = [int(output.get(f"send{i}", "-1")) for i in (1, 2, 3)]
if sends != want["results"]:
    fail(f"results {sends}, expected {want['results']}")
if exit_code != want["results"][0]:
    fail(f"probe exit code {exit_code}, expected {want['results'][0]}")

records = []
try:
    with open(record_path, "rb") as f:
        raw = f.read()
    if not raw.endswith(b"\r\n"):
        fail("record does not end with CR LF")
    records = [json.loads(line) for line in raw.decode("ascii").splitlines() if line]
except FileNotFoundError:
    pass
if not want["records"]:
    if records:
        fail(f"a record was written: {records}")
    sys.exit(0)
if len(records) != 3:
    fail(f"{len(records)} records, expected 3")

window = output["window"]
parent = {"is_window": True, "title": "Проба Varsel", "class": "VarselProbe", "same_process": True,
          "visible": False, "enabled": True}
ansi_path = attachment.encode(codepage)
ansi_name = ansi_path.rsplit(b"\\", 1)[-1]
content = ATTACHMENT_BYTES if want["content"] else None

expected = [
    {"call": "MAPISendMail", "session": "0x0", "ui_param": window, "parent": parent, "flags": 11, "reserved": 0,
     "message": message(hexed(SUBJECT), hexed(BODY),
                        [recip(1, "ugms@example.org"), recip(2, "b@example.org"), recip(2, "c@example.org"),
                         recip(3, "d@example.org")],
                        [attachment_entry(hexed(ansi_path), hexed(ansi_name), hexed(content))]),
     "result": want["results"][0]},
    # Empty subject and body arrive as null pointers; the empty address as "" and "SMTP:".
    {"call": "MAPISendMail", "session": "0x0", "ui_param": "0x0", "parent": None, "flags": 0, "reserved": 0,
     "message": message(None, None, [{"reserved": 0, "class": 1, "name": "", "address": hexed(b"SMTP:"),
                                      "eid_size": 0, "entry_id": None}], None),
     "result": want["results"][1]},
    {"call": "MAPISendMailW", "session": "0x0", "ui_param": window, "parent": parent, "flags": 8, "reserved": 0,
     "message": message("ТЕМП 26063", "СЛОЙ\r\n", [recip(1, "ugms@example.org", text=str)],
                        [attachment_entry(attachment, attachment.rsplit("\\", 1)[-1], hexed(content))]),
     "result": want["results"][2]},
]
for number, (got, exp) in enumerate(zip(records, expected), 1):
    if got != exp:
        for key in sorted(set(got) | set(exp)):
            if got.get(key) != exp.get(key):
                print(f"  call {number} {key}:\n    got      {json.dumps(got.get(key), ensure_ascii=False)}\n"
                      f"    expected {json.dumps(exp.get(key), ensure_ascii=False)}")
        fail(f"record of call {number} differs")
