#!/usr/bin/env python3
"""Parses OpenMetrics text with the strict parser of prometheus_client (the format's own rules:
# TYPE before the samples, # UNIT matching the name, escaped labels, # EOF at the end) and prints
every sample as JSON, one per line: {"name", "labels", "value"}.

usage: check_openmetrics.py FILE    exits 1 with the parser's complaint when the text breaks a rule
"""
import json
import sys

from prometheus_client.openmetrics.parser import text_string_to_metric_families


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8")
    try:
        for family in text_string_to_metric_families(text):
            for s in family.samples:
                print(json.dumps({"family": family.name, "type": family.type, "unit": family.unit,
                                  "name": s.name, "labels": s.labels, "value": s.value},
                                 ensure_ascii=False))
    except Exception as e:  # the parser raises ValueError with the offending line
        print("invalid:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
