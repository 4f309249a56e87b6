#!/usr/bin/env python3
"""A stand-in Global Cache with its Global Broker's rule, for the tests: subscribes to the
station's broker, keeps the channels of every discovery record it hears of, refuses data
notifications on a topic no record names (as a Global Broker does), downloads every file and
checks its length and integrity, and republishes the notification of what it keeps on
cache/a/wis2/... of a second broker (the stand-in Global Broker) with properties.global-cache.

usage: global_cache.py STATION_PORT GLOBAL_PORT CENTRE_ID EVENTS_FILE [--drop TEXT]...
Every decision is appended to EVENTS_FILE as one JSON line {"event", "topic", "data_id", ...}:
record, refused (no record), dropped (asked to), bad-file, cached. The line {"event": "ready"}
comes once both brokers are connected and the subscription is acknowledged.
"""
import base64
import hashlib
import json
import sys
import threading
import urllib.request

import paho.mqtt.client as mqtt


class Cache:
    def __init__(self, station_port, global_port, centre, events, drop):
        self.centre = centre
        self.events = events
        self.drop = drop
        self.channels = set()
        self.lock = threading.Lock()
        self.ready = {"station": False, "global": False}
        self.glob = mqtt.Client(client_id="stand-in-global-cache-out", protocol=mqtt.MQTTv311)
        self.glob.on_connect = lambda c, u, f, rc: self.up("global")
        self.glob.connect("127.0.0.1", global_port)
        self.glob.loop_start()
        self.station = mqtt.Client(client_id="stand-in-global-cache-in", protocol=mqtt.MQTTv311)
        self.station.on_connect = self.on_connect
        self.station.on_subscribe = lambda c, u, mid, q: self.up("station")
        self.station.on_message = self.on_message
        self.station.connect("127.0.0.1", station_port)

    def log(self, **fields):
        with self.lock:
            with open(self.events, "a", encoding="utf-8") as f:
                f.write(json.dumps(fields, ensure_ascii=False) + "\n")

    def up(self, which):
        self.ready[which] = True
        if all(self.ready.values()):
            self.log(event="ready")

    def on_connect(self, client, userdata, flags, rc):
        client.subscribe("origin/a/wis2/%s/#" % self.centre, qos=1)

    def download(self, message):
        link = message["links"][0]
        with urllib.request.urlopen(link["href"], timeout=10) as r:
            data = r.read()
        if "length" in link and len(data) != link["length"]:
            return None, "length %d, file %d" % (link["length"], len(data))
        integrity = message["properties"]["integrity"]
        digest = base64.b64encode(hashlib.new(integrity["method"], data).digest()).decode("ascii")
        if digest != integrity["value"]:
            return None, "integrity value does not match the file"
        return data, None

    def on_message(self, client, userdata, msg):
        try:
            message = json.loads(msg.payload.decode("utf-8"))
            data_id = message["properties"]["data_id"]
        except Exception as e:  # not a notification
            self.log(event="bad-message", topic=msg.topic, why=str(e))
            return
        is_record = msg.topic == "origin/a/wis2/%s/metadata" % self.centre
        if not is_record and not any(msg.topic == c or msg.topic.startswith(c + "/") for c in self.channels):
            self.log(event="refused", topic=msg.topic, data_id=data_id, id=message.get("id"))
            return
        if any(d in data_id for d in self.drop):
            self.log(event="dropped", topic=msg.topic, data_id=data_id, id=message.get("id"))
            return
        try:
            data, why = self.download(message)
        except Exception as e:
            data, why = None, "download: %s" % e
        if data is None:
            self.log(event="bad-file", topic=msg.topic, data_id=data_id, why=why)
            return
        if is_record:
            record = json.loads(data.decode("utf-8"))
            for link in record.get("links", []):
                if "channel" in link:
                    self.channels.add(link["channel"])
            self.log(event="record", topic=msg.topic, data_id=data_id, rel=message["links"][0]["rel"],
                     channels=sorted(self.channels), record_id=record.get("id"))
        message["properties"]["global-cache"] = "stand-in-global-cache"
        topic = "cache/" + msg.topic[len("origin/"):]
        self.glob.publish(topic, json.dumps(message), qos=1).wait_for_publish()
        self.log(event="cached", topic=topic, data_id=data_id, id=message.get("id"),
                 gts=message["properties"].get("gts"))


def main():
    args = sys.argv[1:]
    drop = []
    while "--drop" in args:
        i = args.index("--drop")
        drop.append(args[i + 1])
        del args[i:i + 2]
    station_port, global_port, centre, events = int(args[0]), int(args[1]), args[2], args[3]
    cache = Cache(station_port, global_port, centre, events, drop)
    cache.station.loop_forever()


if __name__ == "__main__":
    main()
