#!/usr/bin/env python3
"""Checks a dataset's discovery record as a Global Discovery Catalogue would: against the WCMP2
schema, then the rules of the WCMP2 abstract test suite the schema cannot say.

usage: check_wcmp2.py SCHEMA RECORD_FILE CENTRE_ID
Prints "ok" and exits 0, or prints each broken rule and exits 1.
"""
import json
import re
import sys

import jsonschema

DISCIPLINES = {"weather", "climate", "hydrology", "atmospheric-composition", "cryosphere", "ocean",
               "space-weather"}
DISCIPLINE_SCHEME = "https://codes.wmo.int/wis/topic-hierarchy/earth-system-discipline"
# Link relations of the IANA registry and the WIS link types a record of this kind may use.
RELATIONS = {"about", "alternate", "canonical", "collection", "describedby", "items", "license",
             "related", "self", "via", "data", "archives"}


def pairs_counting(pairs):
    keys = [k for k, _ in pairs]
    out = dict(pairs)
    dupes = {k for k in keys if keys.count(k) > 1}
    if dupes:
        out["__duplicates__"] = sorted(dupes)
    return out


def rules(record, centre):
    broken = []
    if not re.fullmatch(r"urn:wmo:md:%s:[A-Za-z0-9._-]+" % re.escape(centre), str(record.get("id", ""))):
        broken.append("identifier: not urn:wmo:md:%s:<local-id>" % centre)
    props = record.get("properties", {})
    if "__duplicates__" in props:
        broken.append("properties: repeated keys %s" % props["__duplicates__"])
    if props.get("type") == "dataset" and props.get("wmo:dataPolicy") not in ("core", "recommended"):
        broken.append("data policy: exactly one wmo:dataPolicy of core or recommended")
    themes = props.get("themes", [])
    if not any(t.get("scheme") == DISCIPLINE_SCHEME and
               any(c.get("id") in DISCIPLINES for c in t.get("concepts", [])) for t in themes):
        broken.append("themes: no Earth-system discipline")
    contacts = props.get("contacts", [])
    if not contacts or not all(c.get("organization") for c in contacts):
        broken.append("contacts: a contact without an organization")
    links = record.get("links", [])
    root = "origin/a/wis2/%s/data/" % centre
    mqtt = [l for l in links if re.match(r"mqtts?://", l.get("href", ""))]
    if not any(l.get("channel", "").startswith(root) and len(l["channel"]) > len(root) for l in mqtt):
        broken.append("links: no mqtt/mqtts link with a channel under %s" % root)
    for l in links:
        if l.get("rel") not in RELATIONS:
            broken.append("links: relation %r is not a registered one" % l.get("rel"))
    interval = record.get("time", {}).get("interval")
    if not interval or interval[1] != "..":
        broken.append("time: not an open-ended interval")
    return broken


def main():
    schema_path, record_path, centre = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(record_path, "rb") as f:
        text = f.read().decode("utf-8")
    record = json.loads(text, object_pairs_hook=pairs_counting)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    problems = ["schema: %s %s" % ("/".join(str(p) for p in e.path), e.message)
                for e in sorted(validator.iter_errors(json.loads(text)), key=lambda e: list(e.path))]
    problems += rules(record, centre)
    for p in problems:
        print(p)
    if not problems:
        print("ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
