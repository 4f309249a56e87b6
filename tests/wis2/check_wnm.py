#!/usr/bin/env python3
"""Checks one WIS2 notification as a subscriber would: the message against the schema, then the
file behind its link, downloaded over HTTP, against the link's length and the integrity value.

usage: check_wnm.py SCHEMA MESSAGE_FILE DOWNLOAD_TO   (DOWNLOAD_TO "-": the schema only)
Prints "ok" and exits 0, or prints what is wrong and exits 1.
"""
import base64
import hashlib
import json
import sys
import urllib.request

import jsonschema


def main():
    schema_path, message_path, download_to = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(message_path, "rb") as f:
        message = json.loads(f.read().decode("utf-8"))
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    errors = sorted(validator.iter_errors(message), key=lambda e: list(e.path))
    if errors:
        for e in errors:
            print("schema:", "/".join(str(p) for p in e.path), e.message)
        return 1
    if download_to == "-":
        print("ok")
        return 0
    link = message["links"][0]
    with urllib.request.urlopen(link["href"], timeout=10) as r:
        data = r.read()
    with open(download_to, "wb") as f:
        f.write(data)
    if len(data) != link["length"]:
        print("length", link["length"], "but the file has", len(data))
        return 1
    digest = base64.b64encode(hashlib.sha512(data).digest()).decode("ascii")
    if digest != message["properties"]["integrity"]["value"]:
        print("integrity value does not match the file")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
