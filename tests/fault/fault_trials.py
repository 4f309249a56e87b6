#!/usr/bin/python3
"""Trials of the station's three promises under faults, within a time budget.

Each trial takes a fresh station (no journal yet), puts one fault in place, starts more
varsel-batch processes than the machine has cores at once (sends of every product, twice
over, and watchers), lifts the fault, lets two watchers and a publish-pending retry what
is due, and then checks what reached the relay, the broker and `status`:
  - each product of the ascent reached the centre at most once (nobody said --resend);
  - no NNN is carried by two delivered bulletins;
  - `status` is not 0 while a product of [AUTO] Products has not reached the centre;
  - each bulletin was announced on WIS2 under one message id.

The faults go round in a shuffled order (the seed is printed), so that every one of them is
tried before any is tried again; trials start until VARSEL_FAULT_SECONDS (default 150) have
passed, and at least one round is made. VARSEL_FAULT_SEED repeats an order;
VARSEL_FAULT_ONLY="journal locked,Src full" tries only those faults.

Usage: fault_trials.py VARSEL_BATCH SOURCE_DIR [Trials.test_promises_hold_under_faults]
"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (Broker, FullFolder, JournalLock, ReadOnlyFolder, Relay, Station,  # noqa: E402
                     announcements, finish, kill_group, wait_until)

PRODUCTS = ("TTAA", "TTBB", "BUFR-AB", "BUFR-ABCD")
COMMANDS = {"TTAA": "send-ttaa", "TTBB": "send-ttbb", "BUFR-AB": "send-bufr-ab",
            "BUFR-ABCD": "send-bufr-abcd"}
FAULTS = [
    "none",
    "late reply to DATA",     # the relay keeps the mail and answers after the client gave up
    "no reply to DATA",       # the relay keeps the mail and never answers
    "journal locked",         # another connection holds the new journal for a while
    "journal folder read-only",
    "journal disk full",
    "journal damaged",
    "killed mid-send",        # SIGKILL to one process while the relay is slow
    "Src full",               # no room for the BUFR files beside the ascent
    "PUBACK late",            # the broker's acknowledgement after [WIS2] Timeout
]
# Bounds of a trial's phases: a fixed program ends each send within its limits (2 s a step,
# 2 s for the reply to DATA, 2 s for the broker); a hang is cut off here and shows as a fault.
PHASE_SECONDS = 60


class Trials(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="varsel-trials-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(harness.unmount_below, self.tmp)
        self.broker = None
        if harness.mosquitto_path() and shutil.which("mosquitto_sub"):
            self.broker = Broker(self.tmp)
            self.addCleanup(self.broker.stop)

    def test_promises_hold_under_faults(self):
        budget = float(os.environ.get("VARSEL_FAULT_SECONDS", "150"))
        seed = int(os.environ.get("VARSEL_FAULT_SEED", str(int(time.time()))))
        rng = random.Random(seed)
        processes = max(4, len(os.sched_getaffinity(0)) + 2)  # more than `nproc`
        print("seed %d, %d processes a trial, %.0f s" % (seed, processes, budget))
        faults = [f for f in FAULTS if self.broker or f != "PUBACK late"]
        if os.environ.get("VARSEL_FAULT_ONLY"):
            faults = [f for f in faults if f in os.environ["VARSEL_FAULT_ONLY"].split(",")]
        start = time.monotonic()
        order, tried, skipped = [], {}, set()
        trial = 0
        while True:
            if not order:
                if tried and time.monotonic() - start > budget:
                    break
                order = [f for f in faults if f not in skipped]
                rng.shuffle(order)
                if not order:
                    break
            fault = order.pop()
            trial += 1
            try:
                self.trial(trial, fault, processes, rng)
            except unittest.SkipTest as why:
                print("trial %d (%s) skipped: %s" % (trial, fault, why))
                skipped.add(fault)
                continue
            tried[fault] = tried.get(fault, 0) + 1
            if time.monotonic() - start > budget and all(f in tried or f in skipped for f in faults):
                break
        print("%d trials in %.0f s: %s" % (sum(tried.values()), time.monotonic() - start,
                                           ", ".join("%s %d" % kv for kv in sorted(tried.items()))))
        if skipped:
            print("not tried on this machine: %s" % ", ".join(sorted(skipped)))

    def trial(self, n, fault, processes, rng):
        root = os.path.join(self.tmp, "trial-%d" % n)
        relay = Relay(os.path.join(root, "relay"))
        try:
            self._trial(n, root, relay, fault, processes, rng)
        finally:
            relay.stop()
            harness.unmount_below(root)
            shutil.rmtree(root, True)

    def _trial(self, n, root, relay, fault, processes, rng):
        centre = "ru-trial%d" % n
        settings = dict(relay.settings(timeout=2, data_timeout=2),
                        **{"JOURNAL/Path": "journal/journal.sqlite"})
        if self.broker:
            public = os.path.join(root, "public")
            os.makedirs(public)
            settings.update(self.broker.settings(centre, public, timeout=2))
            self.broker.proxy.hold = 0
        st = Station(root, settings, products=PRODUCTS)
        folder = os.path.join(st.home, "journal")
        journal = os.path.join(folder, "journal.sqlite")
        os.mkdir(folder)

        # The processes: each product's send twice, a watcher, then any of them.
        kinds = [[COMMANDS[p], st.info] for p in PRODUCTS] * 2 + [["watch", "--once"]]
        while len(kinds) < processes:
            kinds.append(rng.choice(kinds[:len(PRODUCTS) + 1]))
        rng.shuffle(kinds)

        lift = None
        if fault == "late reply to DATA":
            relay.mode = ("late", 4)
        elif fault == "no reply to DATA":
            relay.mode = "never"
        elif fault == "journal locked":
            lock = JournalLock(journal)
            threading.Timer(rng.uniform(0.3, 4.0), lock.release).start()
            lift = lock.release
        elif fault == "journal folder read-only":
            lift = ReadOnlyFolder(folder).lift
        elif fault == "journal disk full":
            lift = FullFolder(folder, size_kb=128).lift
        elif fault == "journal damaged":
            with open(journal, "wb") as f:
                f.write(b"\x13\x37 not a journal \x00" * 256)
        elif fault == "killed mid-send":
            relay.mode = ("late", 1.5)
        elif fault == "Src full":
            lift = FullFolder(st.ascents, size_kb=256).lift
        elif fault == "PUBACK late":
            self.broker.proxy.hold = 4

        try:
            procs = [(c, st.start(*c)) for c in kinds]
            if fault == "killed mid-send":
                # One of those under way, once a send has begun.
                wait_until(lambda: any(r["result"] == "sending" for r in st.rows(journal)), 10)
                time.sleep(rng.uniform(0, 0.5))
                running = [p for _, p in procs if p.poll() is None]
                if running:
                    kill_group(rng.choice(running))
            first = finish(procs, PHASE_SECONDS)
        finally:
            if lift:
                lift()
        relay.mode = "ok"
        if self.broker:
            # A held PUBACK is let go, to a client that has gone.
            time.sleep(self.broker.proxy.hold)
            self.broker.proxy.hold = 0

        # Later: what is due is retried by two watchers and the queue's worker at once.
        if fault != "journal damaged" and os.path.exists(journal) and st.rows(journal):
            st.age_journal(10, journal)
        second = st.at_once([["watch", "--once"], ["watch", "--once"], ["publish-pending"]],
                            timeout=PHASE_SECONDS)
        if self.broker:
            time.sleep(0.5)

        delivered = relay.messages()
        what = "trial %d, %s: delivered %s\nfirst: %s\nthen: %s\nrows: %s" % (
            n, fault, delivered, summary(first), summary(second),
            [(r["product"], r["route"], r["result"], r["nnn"]) for r in st.rows(journal)])
        products = [d.product for d in delivered]
        self.assertEqual(sorted({p for p in products if products.count(p) > 1}), [],
                         "a product delivered twice; " + what)
        self.assertEqual([d for d in delivered if d.complete is False], [],
                         "a half-written bulletin went out; " + what)
        numbers = [d.nnn for d in delivered if d.nnn is not None]
        self.assertEqual(len(numbers), len(set(numbers)), "an NNN on two bulletins; " + what)
        missing = [p for p in PRODUCTS if p not in products]
        if missing:
            rc, state = st.status(timeout=PHASE_SECONDS)
            self.assertNotEqual(rc, 0, "status 0 with %s undelivered; %s\nstatus: %s"
                                % (missing, what, state))
        if self.broker:
            twice = {k: v for k, v in announcements(self.broker.notifications(centre)).items()
                     if len(v) > 1}
            self.assertEqual(twice, {}, "a bulletin announced under two message ids; " + what)
        print("trial %d, %s: delivered %s; exits %s" % (n, fault, sorted(products), summary(first)))


def summary(results):
    """Each command's exit statuses: {"send-ttaa": [0, 1], ...} (-9: killed)."""
    out = {}
    for args, rc, _ in results:
        out.setdefault(args[0], []).append(rc)
    return {k: sorted(v) for k, v in sorted(out.items())}


if __name__ == "__main__":
    harness.main(sys.argv)
