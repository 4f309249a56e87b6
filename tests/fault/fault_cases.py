#!/usr/bin/python3
"""The station's promises under the faults a station meets, one case each: the real
varsel-batch on a copy of the demo station, the relay, the broker and the journal's file
misbehaving as they do in the field.

The promises: a product of an ascent reaches the centre at most once unless the operator
says --resend yes; a sequence number NNN is never carried by two delivered bulletins; what
[AUTO] Products names and did not go out keeps `status` from saying all is well.

Usage: fault_cases.py VARSEL_BATCH SOURCE_DIR [Class.test_name ...]
Time passing for a retry is shown by moving the journal's rows back, never by sleeping.
"""
import datetime
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (Broker, FullFolder, JournalLock, ReadOnlyFolder, Relay, Station,  # noqa: E402
                     announcements, damage, wait_until)

# The journal waits this long for another process's lock before it gives up (src/journal).
BUSY_TIMEOUT = 15


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="varsel-fault-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(harness.unmount_below, self.tmp)

    def station(self, *args, name="station", **kw):
        return Station(os.path.join(self.tmp, name), *args, **kw)

    def relay(self, name="relay"):
        r = Relay(os.path.join(self.tmp, name))
        self.addCleanup(r.stop)
        return r

    def assertDeliveredAtMostOnce(self, delivered):
        products = [d.product for d in delivered]
        twice = sorted({p for p in products if products.count(p) > 1})
        self.assertEqual(twice, [], "delivered more than once: %s" % delivered)
        numbers = [d.nnn for d in delivered if d.nnn is not None]
        self.assertEqual(len(numbers), len(set(numbers)), "an NNN on two bulletins: %s" % delivered)

    def assertOk(self, r):
        self.assertEqual(r.returncode, 0, r.text)


def table(cls, rows, check):
    """One test method per row of `rows` ({name: row}), each running `check(self, row)`."""
    for name, row in rows.items():
        def test(self, row=row):
            check(self, row)
        test.__name__ = "test_" + name
        setattr(cls, test.__name__, test)


# ---------------------------------------------------------------------------------------------

class AtOnce(Case):
    def test_fresh_station_sends_each_product_once(self):
        """Four sends at once on a station whose journal does not exist yet: each product
        once, one number used. Processes that create the journal at the same moment collide
        only now and then, so the trial is repeated on fresh stations within a time budget."""
        deadline = time.monotonic() + 30
        trials = 0
        while trials < 3 or (trials < 60 and time.monotonic() < deadline):
            trials += 1
            st = self.station(name="t%d" % trials)
            nnn = st.nnn()
            results = st.at_once([["send-ttaa", st.info], ["send-ttaa", st.info],
                                  ["send-bufr-ab", st.info], ["send-bufr-ab", st.info]])
            trial = "trial %d: %s" % (trials, results)
            delivered = st.outbox()
            self.assertEqual(sorted(d.product for d in delivered), ["BUFR-AB", "TTAA"], trial)
            self.assertEqual([d.nnn for d in delivered if d.nnn], ["%03d" % nnn], trial)
            self.assertEqual(st.nnn(), nnn + 1, "one number used; " + trial)
            for product in ("send-ttaa", "send-bufr-ab"):
                codes = sorted(rc for args, rc, _ in results if args[0] == product)
                self.assertEqual(codes, [0, 1], trial)
            sent = [r["product"] for r in st.deliveries() if r["result"] == "sent"]
            self.assertEqual(sorted(sent), ["BUFR-AB", "TTAA"], trial)
        print("trials: %d" % trials)


# ---------------------------------------------------------------------------------------------

class UnusableJournal(Case):
    """The journal cannot be opened or written: nothing leaves unguarded (exit 1, the journal
    named, nothing delivered, the number kept) unless the operator says --resend yes, and
    `status` says it needs looking at (2) while it lasts; once it is usable again, the product
    still undelivered keeps `status` from 0."""


def _unusable(self, row):
    existing, fault = row
    st = self.station(settings={"JOURNAL/Path": "journal/journal.sqlite"},
                      products=("TTAA", "BUFR-AB"))
    folder = os.path.join(st.home, "journal")
    path = os.path.join(folder, "journal.sqlite")
    os.mkdir(folder)
    if existing:
        self.assertOk(st.run("send-ttdd", st.info))  # the journal is made by a first send
        self.assertTrue(os.path.exists(path))
    nnn = st.nnn()
    lift = None
    if fault == "locked":
        lock = JournalLock(path)
        lift = lock.release
    elif fault == "read-only":
        ro = ReadOnlyFolder(folder)
        lift = ro.lift
    elif fault == "full":
        full = FullFolder(folder, size_kb=256)
        lift = full.lift
    elif fault == "damaged":
        damage(path)
    if lift:
        self.addCleanup(lift)
    results = st.at_once([["send-ttaa", st.info], ["send-bufr-ab", st.info], ["watch", "--once"]],
                         timeout=6 * BUSY_TIMEOUT)
    for args, rc, err in results:
        if args[0] != "watch":  # the watcher refuses too, but a scan's end is not a send's
            self.assertEqual(rc, 1, "%s: %s" % (args[0], err))
            self.assertIn("journal.sqlite", err, "the refusal names the journal")
    self.assertEqual([d.product for d in st.outbox() if d.product != "TTDD"], [],
                     "delivered without the journal's guard")
    self.assertEqual(st.nnn(), nnn, "no number used")
    # The operator's word sends past the guard; meanwhile status says what is wrong.
    resend = st.start("--resend", "yes", "send-ttaa", st.info)
    rc, _ = st.status(timeout=6 * BUSY_TIMEOUT)
    [(_, resent, err)] = harness.finish([(["send-ttaa"], resend)], 6 * BUSY_TIMEOUT)
    self.assertEqual(rc, 2, "status while the journal is unusable")
    self.assertEqual(resent, 0, err)
    self.assertEqual([d.product for d in st.outbox() if d.product != "TTDD"], ["TTAA"])
    if lift:
        lift()
        rc, _ = st.status()
        self.assertNotEqual(rc, 0, "BUFR-AB was not delivered")


table(UnusableJournal, {
    # held past the busy timeout by another connection (a backup, a query in the shell)
    "locked_past_busy_timeout": (True, "locked"),
    "folder_read_only": (True, "read-only"),
    "folder_read_only_no_journal_yet": (False, "read-only"),
    "disk_full": (True, "full"),
    "disk_full_no_journal_yet": (False, "full"),
    "file_damaged": (True, "damaged"),
}, _unusable)


# ---------------------------------------------------------------------------------------------

class FileFaults(Case):
    """A file or folder fault while the ascent is young passes: the watcher tries again and
    picks up what appears later; nothing is journaled `skipped`, and `status` is not 0 until
    every product went out."""

    def watch_until_delivered(self, st, messages):
        st.age_journal(2)
        r = st.run("watch", "--once")
        delivered = messages()
        self.assertEqual(sorted(d.product for d in delivered), sorted(st.products),
                         "%s\n%s" % (r.text, [(x["product"], x["result"], x["detail"]) for x in st.rows()]))
        self.assertDeliveredAtMostOnce(delivered)
        self.assertEqual([d for d in delivered if d.complete is False], [],
                         "a bulletin half-written while the folder was full went out")
        rc, _ = st.status()
        self.assertEqual(rc, 0, "everything delivered")

    def assertNotSkipped(self, st):
        skipped = [(r["product"], r["detail"]) for r in st.rows() if r["result"] == "skipped"]
        self.assertEqual(skipped, [], "a passing fault journaled as skipped")

    def test_src_full_while_the_bufr_file_is_written(self):
        st = self.station(settings={"MAIL/Client": "outbox"}, products=("TTAA", "BUFR-AB"))
        full = FullFolder(st.ascents, size_kb=256)
        self.addCleanup(full.lift)
        st.run("watch", "--once")
        self.assertNotIn("BUFR-AB", [d.product for d in st.outbox()])
        self.assertNotSkipped(st)
        rc, _ = st.status()
        self.assertNotEqual(rc, 0, "BUFR-AB was not delivered")
        full.free()
        self.watch_until_delivered(st, st.outbox)

    def test_src_gone_for_3_seconds(self):
        relay = self.relay()
        st = self.station(settings=relay.settings(), products=("TTAA", "TTBB", "BUFR-AB"))
        away = st.ascents + ".away"
        back = threading.Event()

        def share_drops():
            # The first message is in: the network share goes away for 3 s.
            relay.on_message = None
            os.rename(st.ascents, away)

            def reconnect():
                os.rename(away, st.ascents)
                back.set()
            threading.Timer(3.0, reconnect).start()

        relay.on_message = share_drops
        st.run("watch", "--once")
        self.assertTrue(back.wait(10))
        self.assertNotSkipped(st)
        if len(relay.messages()) < len(st.products):
            rc, _ = st.status()
            self.assertNotEqual(rc, 0, "products not delivered: %s" % relay.messages())
        self.watch_until_delivered(st, relay.messages)

    def test_kn4_written_10_seconds_after_the_rest(self):
        st = self.station(settings={"MAIL/Client": "outbox", "AUTO/SettleSeconds": "5"},
                          products=("TTAA", "BUFR-AB"))
        kn4 = st.file(".KN4")
        later = os.path.join(self.tmp, "late.KN4")
        os.rename(kn4, later)
        st.run("watch", "--once")
        self.assertNotIn("TTAA", [d.product for d in st.outbox()])
        self.assertNotSkipped(st)
        rc, _ = st.status()
        self.assertNotEqual(rc, 0, "TTAA was not delivered")
        # The report arrives 10 s after the rest had settled, and settles in turn.
        shutil.copy(later, kn4)
        old = time.time() - 10
        os.utime(kn4, (old, old))
        self.watch_until_delivered(st, st.outbox)


# ---------------------------------------------------------------------------------------------

class LateReply(Case):
    def test_late_reply_to_the_end_of_data_is_an_unknown_outcome(self):
        """The relay keeps the mail, but its reply to the end of DATA comes after the client
        stopped waiting: the mail may be on its way. The attempt is journaled `unknown`, its
        NNN stays used, nothing is sent again by itself, `status` is 2."""
        relay = self.relay()
        relay.mode = ("late", 6)
        st = self.station(settings=relay.settings(timeout=3, data_timeout=2),
                          products=("TTAA", "BUFR-AB"))
        nnn = st.nnn()
        st.run("watch", "--once", timeout=60)
        self.assertEqual(sorted(d.product for d in relay.messages()), ["BUFR-AB", "TTAA"])
        rows = st.deliveries()
        self.assertEqual(sorted((r["product"], r["result"]) for r in rows),
                         [("BUFR-AB", "unknown"), ("TTAA", "unknown")], rows)
        self.assertEqual([r["nnn"] for r in rows if r["product"] == "BUFR-AB"], ["%03d" % nnn])
        self.assertEqual(st.nnn(), nnn + 1, "the number of a bulletin that may have left stays used")
        rc, _ = st.status()
        self.assertEqual(rc, 2)
        # Later, with the relay answering at once: the watcher leaves them to the operator.
        relay.mode = "ok"
        st.age_journal(30)
        st.run("watch", "--once")
        self.assertEqual(len(relay.messages()), 2, "sent again without the operator: %s" % relay.messages())
        rc, _ = st.status()
        self.assertEqual(rc, 2)
        # The operator sends the BUFR bulletin again: it takes a new number.
        self.assertOk(st.run("--resend", "yes", "send-bufr-ab", st.info))
        self.assertDeliveredAtMostOnce([d for d in relay.messages() if d.product != "BUFR-AB"])
        numbers = [d.nnn for d in relay.messages() if d.product == "BUFR-AB"]
        self.assertEqual(sorted(numbers), ["%03d" % nnn, "%03d" % (nnn + 1)])


def _silent_relay(self, row):
    """SMTPTimeout=3 on every step, SMTPDataTimeout=5 for the reply to the end of DATA: a
    relay that stops answering ends each send within those limits (a bound on a hang, with a
    wide margin; not a measure of speed). Silent after the whole message, the outcome is
    unknown and the number stays used; silent at the DATA command, nothing was handed over:
    a passing failure, the number given back."""
    mode, result, retry, delivered, used = row
    relay = self.relay()
    relay.mode = mode
    st = self.station(settings=relay.settings(timeout=3, data_timeout=5),
                      products=("TTAA", "BUFR-AB"))
    nnn = st.nnn()
    limit = 3 + 5
    start = time.monotonic()
    results = st.at_once([["send-ttaa", st.info], ["send-bufr-ab", st.info]], timeout=200)
    elapsed = time.monotonic() - start
    self.assertLess(elapsed, limit + 20, "the sends took %.0f s: %s" % (elapsed, results))
    for args, rc, err in results:
        self.assertEqual(rc, 1, "%s: %s" % (args[0], err))
    self.assertEqual(sorted((r["result"], r["retry"]) for r in st.deliveries()), [(result, retry)] * 2)
    self.assertEqual(len(relay.messages()), delivered)
    self.assertEqual(st.nnn(), nnn + used)


table(LateReply, {
    # mode, the rows' result and retry, messages kept by the relay, numbers used
    "relay_silent_after_the_message_holds_no_send_past_its_limits": ("never", "unknown", 0, 2, 1),
    "relay_silent_at_data_holds_no_send_past_its_limits": ("no 354", "failed", 1, 0, 0),
}, _silent_relay)


# ---------------------------------------------------------------------------------------------

class Publication(Case):
    """A PUBACK that comes after [WIS2] Timeout: the broker has the notification and passed it
    on. The retry of that publication carries the same message id, and two workers on the
    queue at once publish it once."""


def _publication(self, workers):
    broker = Broker(self.tmp)
    self.addCleanup(broker.stop)
    public = os.path.join(self.tmp, "public")
    os.mkdir(public)
    centre = "ru-fault"
    st = self.station(settings=dict(broker.settings(centre, public, timeout=3), **{"MAIL/Client": "outbox"}),
                      products=("BUFR-AB",))
    broker.proxy.hold = 6
    st.run("send-bufr-ab", st.info)
    self.assertEqual([d.product for d in st.outbox()], ["BUFR-AB"])
    self.assertTrue(wait_until(lambda: len(broker.notifications(centre)) >= 1, 10),
                    "the broker passed the first notification on")
    time.sleep(broker.proxy.hold)  # the late PUBACK goes out to a client that has gone
    first = len(broker.notifications(centre))
    # The acknowledgement is slow now but well in time: the workers overlap.
    broker.proxy.hold = 0.5
    st.age_journal(5)
    results = st.at_once([w.split() for w in workers], timeout=60)
    time.sleep(1.5)
    notes = broker.notifications(centre)
    ids = announcements(notes)
    self.assertEqual(len(ids), 1, ids)
    self.assertEqual([len(v) for v in ids.values()], [1], "one message id for the bulletin: %s" % ids)
    self.assertLessEqual(len(notes) - first, 1, "published by two workers at once: %s" % results)
    # The bulletin's publication rows; the dataset's record (product WCMP2) has rows of its own.
    bulletin = [r for r in st.rows() if r["route"] == "wis2" and r["product"] != "WCMP2"]
    sent = [r for r in bulletin if r["result"] == "sent"]
    self.assertEqual(len(sent), 1, [(r["result"], r["detail"]) for r in bulletin])


table(Publication, {
    "watch_and_publish_pending_at_once": ("watch --once", "publish-pending"),
    "two_publish_pending_at_once": ("publish-pending", "publish-pending"),
}, _publication)


# ---------------------------------------------------------------------------------------------

class SequenceNumber(Case):
    """An ASCVAR.CNF whose NNN does not read as 0-999 stops every BUFR send, with the file
    named; the file is left as it is. A TEMP part still goes."""

    def test_no_ascvar_on_a_fresh_station_starts_at_000(self):
        st = self.station(settings={"MAIL/Client": "outbox"})
        os.remove(os.path.join(st.home, "ASCVAR.CNF"))
        self.assertOk(st.run("send-bufr-ab", st.info))
        self.assertEqual([d.nnn for d in st.outbox()], ["000"])


def _bad_nnn(self, content):
    st = self.station(settings={"MAIL/Client": "outbox"}, products=("TTAA", "BUFR-AB"))
    path = os.path.join(st.home, "ASCVAR.CNF")
    with open(path, "wb") as f:
        f.write(content)
    for command in ("send-bufr-ab", "send-bufr-abcd"):
        r = st.run(command, st.info)
        self.assertEqual(r.returncode, 1, r.text)
        self.assertIn("ASCVAR.CNF", r.text)
    st.run("watch", "--once")
    self.assertEqual([d.product for d in st.outbox()], ["TTAA"])
    self.assertEqual(st.nnn_text(), content, "the file is not rewritten")
    rc, _ = st.status()
    self.assertNotEqual(rc, 0, "BUFR-AB was not delivered")


table(SequenceNumber, {
    "nnn_with_text_after_it": b"[Ascent]\r\nRaRa=3\r\n\r\n[BUFR]\r\nNNN=18;last\r\n",
    "nnn_empty": b"[Ascent]\r\nRaRa=3\r\n\r\n[BUFR]\r\nNNN=\r\n",
    "nnn_missing": b"[Ascent]\r\nRaRa=3\r\n\r\n[BUFR]\r\n",
    "empty_file": b"",
}, _bad_nnn)


# ---------------------------------------------------------------------------------------------

class QcBlock(Case):
    """[QC] Block takes 0 or 1; any other word is refused with the key named, by a send and
    by the watcher, on an ascent whose check finds errors (which `yes` was meant to stop)."""


def _qc_block(self, value):
    st = self.station(settings={"MAIL/Client": "outbox"}, products=("TTAA", "BUFR-AB"))
    st.break_check()
    self.assertEqual(st.run("check", st.info).returncode, 3, "the check finds errors")
    st.configure({"QC/Block": value})
    for command in (["send-ttaa", st.info], ["watch", "--once"]):
        r = st.run(*command)
        self.assertEqual(r.returncode, 1, r.text)
        self.assertIn("Block", r.text)
    self.assertEqual(st.outbox(), [])
    rc, _ = st.status()
    self.assertNotEqual(rc, 0, "a setting that stops every send, and nothing delivered")


table(QcBlock, {"yes": "yes", "true": "true", "da": "да"}, _qc_block)


# ---------------------------------------------------------------------------------------------

class WigosId(Case):
    """A bad [BUFR] WIGOSId: the high-resolution bulletin is not made. The journal's row
    names that error (not a generic input/output failure), is a failure and not `skipped`,
    carries no NNN, the number is kept, and `status` is 2: a setting refused for good."""


def _wigos(self, command):
    st = self.station(settings={"MAIL/Client": "outbox", "BUFR/WIGOSId": "0-99999999-0-26063"},
                      products=("BUFR-ВР",), demo="demo-profile")
    nnn = st.nnn()
    sends = command[0].startswith("send")
    r = st.run(*command, *([st.info] if sends else []))
    if sends:
        self.assertEqual(r.returncode, 1, r.text)
    rows = st.deliveries("BUFR-ВР")
    self.assertTrue(rows, r.text)
    for row in rows:
        self.assertEqual((row["result"], row["retry"]), ("failed", 0), row)
        # The failure first, then (after « | ») what the check had found.
        failure = row["detail"].split(" | ")[0]
        self.assertNotIn("Ошибка ввода-вывода", failure)
        self.assertIn("WIGOS", failure)
        self.assertEqual(row["nnn"], "", "a failed row used no number")
    self.assertEqual(st.nnn(), nnn)
    self.assertEqual(st.outbox(), [])
    rc, _ = st.status()
    self.assertEqual(rc, 2)


table(WigosId, {"send": ["send-bufr-hires"], "watch": ["watch", "--once"]}, _wigos)


# ---------------------------------------------------------------------------------------------

class StaleSending(Case):
    """A `sending` row of another machine: in progress for the mail timeout (SMTPTimeout, 60 s
    when it is 0 or less), interrupted after it. `status` and a send read it the same way."""


def _stale(self, row):
    timeout, age, state = row
    st = self.station(settings={"MAIL/Client": "outbox", "MAIL/SMTPTimeout": timeout},
                      products=("TTBB",))
    self.assertOk(st.run("send-ttdd", st.info))
    key = st.rows()[0]
    when = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=age)
    db = sqlite3.connect(st.journal, timeout=30)
    db.execute("INSERT INTO deliveries (time, station, ascent, obs_time, product, route, result, claim) "
               "VALUES (?, ?, ?, ?, 'TTBB', 'outbox', 'sending', 'another-host/4242/1767225600')",
               (when.strftime("%Y-%m-%dT%H:%M:%SZ"), key["station"], key["ascent"], key["obs_time"]))
    db.commit()
    db.close()
    rc, status = st.status()
    r = st.run("send-ttbb", st.info)
    self.assertEqual(r.returncode, 1, r.text)
    self.assertEqual([d.product for d in st.outbox()], ["TTDD"])
    said = {"sending": "отправляется", "interrupted": "прерван"}[state]
    self.assertIn(said, r.text)
    states = [p["state"] for p in (status or {}).get("last_ascent", {}).get("products", [])
              if p["product"] == "TTBB"]
    self.assertEqual(states, [state], status)
    # A send under way is not a delivery yet: pending (1); one cut off needs a look (2).
    self.assertEqual(rc, {"sending": 1, "interrupted": 2}[state], status)


table(StaleSending, {
    "zero_timeout_row_10_s_old": ("0", 10, "sending"),
    "zero_timeout_row_90_s_old": ("0", 90, "interrupted"),
    "timeout_5_row_10_s_old": ("5", 10, "interrupted"),
}, _stale)


if __name__ == "__main__":
    harness.main(sys.argv)
