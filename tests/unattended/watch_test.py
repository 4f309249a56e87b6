#!/usr/bin/python3
"""The unattended station end to end: the real varsel-batch (watch, status, publish-pending)
on a copy of the demo station, a real SMTP server (aiosmtpd) and a real Mosquitto on
127.0.0.1, the journal file read with sqlite3, and systemd-analyze on the watcher's unit.

Usage: watch_test.py VARSEL_BATCH SOURCE_DIR
Time passing for a retry is shown to the watcher by moving the journal's rows back, never by
sleeping through RetryMinutes.
"""
import asyncio
import datetime
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

BATCH = SRC = None
PRODUCTS = ["TTAA", "TTBB", "BUFR-AB"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SmtpServer:
    """aiosmtpd on a port chosen beforehand, so that the station can name it while it is down."""

    def __init__(self, port, outdir):
        from aiosmtpd.controller import Controller

        class Keep:
            async def handle_DATA(self, server, session, envelope):
                n = len(os.listdir(outdir)) + 1
                with open(os.path.join(outdir, "msg-%d.eml" % n), "wb") as f:
                    f.write(envelope.original_content or envelope.content)
                return "250 OK"

        self.controller = Controller(Keep(), hostname="127.0.0.1", port=port)
        self.controller.start()

    def stop(self):
        self.controller.stop()


class SilentServer:
    """Accepts connections and never answers: a send into it hangs until SMTPTimeout."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(16)

    def stop(self):
        self.sock.close()


def cp1251(text):
    return text.encode("cp1251")


class Station:
    """A copy of the demo station whose today's ascent was launched `age_hours` ago."""

    def __init__(self, tmp, settings, age_hours=1.0, settle=0):
        self.home = os.path.join(tmp, "station")
        subprocess.run([os.path.join(SRC, "scripts/prepare-demo.sh"), "demo", self.home],
                       check=True, cwd=SRC, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        asc = os.path.join(self.home, "ascents")
        launch = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=age_hours)
        launch = launch.replace(minute=30 if launch.minute >= 30 else 0, second=0)
        self.name = "%d.%d.%d-%02d.%02d" % (launch.day, launch.month, launch.year, launch.hour,
                                             launch.minute)
        prefix = self.today_prefix() + "."
        for f in os.listdir(asc):
            if f.startswith(prefix):
                os.rename(os.path.join(asc, f), os.path.join(asc, self.name + "." + f[len(prefix):]))
            else:
                os.remove(os.path.join(asc, f))
        self.ascent = self.name + ".info"
        for f in os.listdir(asc):
            old = time.time() - 3600
            os.utime(os.path.join(asc, f), (old, old))
        lines = ["[AUTO]", "Products=" + ",".join(PRODUCTS), "SettleSeconds=%d" % settle]
        extra = {}
        for key, value in settings.items():
            section, name = key.split("/")
            extra.setdefault(section, []).append("%s=%s" % (name, value))
        cnf = os.path.join(self.home, "OSTREL.CNF")
        with open(cnf, "rb") as f:
            data = f.read()
        text = b""
        for line in data.split(b"\r\n"):
            if line.startswith(b"[") and line.strip(b"[]").decode("cp1251") in extra:
                text += line + b"\r\n"
                for kv in extra.pop(line.strip(b"[]").decode("cp1251")):
                    text += cp1251(kv) + b"\r\n"
                continue
            key = line.split(b"=", 1)[0].decode("cp1251", "replace")
            if any(key == kv.split("=")[0] for kvs in extra.values() for kv in kvs):
                continue
            text += line + b"\r\n"
        for section, kvs in extra.items():
            text += cp1251("[%s]\r\n" % section) + b"".join(cp1251(kv) + b"\r\n" for kv in kvs)
        text += b"".join(cp1251(l) + b"\r\n" for l in lines)
        with open(cnf, "wb") as f:
            f.write(text)

    @staticmethod
    def today_prefix():
        now = datetime.datetime.now(datetime.timezone.utc)
        return "%d.%d.%d-05.30" % (now.day, now.month, now.year)

    def run(self, *args, timeout=60):
        return subprocess.run([BATCH, "--home", self.home, *args], capture_output=True,
                              timeout=timeout, env=dict(os.environ, LANG="ru_RU.UTF-8"))

    def start(self, *args):
        return subprocess.Popen([BATCH, "--home", self.home, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def rows(self, where="1"):
        path = os.path.join(self.home, "journal.sqlite")
        if not os.path.exists(path):
            return []
        db = sqlite3.connect(path, timeout=15)
        try:
            return db.execute("SELECT product, route, result, nnn, retry, detail FROM deliveries "
                              "WHERE %s ORDER BY id" % where).fetchall()
        except sqlite3.OperationalError:
            return []  # being made by the watcher just now
        finally:
            db.close()

    def age_journal(self, minutes):
        db = sqlite3.connect(os.path.join(self.home, "journal.sqlite"), timeout=15)
        db.execute("UPDATE deliveries SET time = strftime('%%Y-%%m-%%dT%%H:%%M:%%SZ', time, '-%d minutes')"
                   % minutes)
        db.commit()
        db.close()

    def set_auto(self, key, value):
        """Sets one key of [AUTO], the last section of OSTREL.CNF."""
        cnf = os.path.join(self.home, "OSTREL.CNF")
        with open(cnf, "rb") as f:
            lines = f.read().split(b"\r\n")
        start = lines.index(b"[AUTO]")
        lines = [l for i, l in enumerate(lines) if i <= start or not l.startswith(cp1251(key + "="))]
        lines.insert(start + 1, cp1251("%s=%s" % (key, value)))
        with open(cnf, "wb") as f:
            f.write(b"\r\n".join(lines))

    def nnn(self):
        with open(os.path.join(self.home, "ASCVAR.CNF"), "rb") as f:
            for line in f.read().split(b"\r\n"):
                if line.startswith(b"NNN="):
                    return int(line[4:])
        return None

    def wait_for(self, predicate, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            if predicate():
                return True
            time.sleep(0.1)
        return False


def smtp_settings(port, timeout=60):
    return {"MAIL/Client": "smtp", "MAIL/SMTPServer": "smtp://127.0.0.1:%d" % port,
            "MAIL/SMTPTLS": "0", "MAIL/SMTPFrom": "aero@26063.example",
            "MAIL/SMTPTimeout": str(timeout), "OPTIONS/SendingBUFRPath": ""}


class Watch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="varsel-watch-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.mail = os.path.join(self.tmp, "mail")
        os.mkdir(self.mail)

    def test_bad_auto_value_is_refused_with_its_key(self):
        for key, value in [("RetryMinutes", "1,x"), ("MaxAgeHours", "0"), ("Products", "TTAA,TTEE"),
                           ("SettleSeconds", "-5"), ("RetryHours", "сутки"), ("RescanSeconds", "0")]:
            with self.subTest(key=key):
                st = Station(os.path.join(self.tmp, key), {"AUTO/" + key: value})
                for command in (["watch", "--once"], ["publish-pending"]):
                    r = st.run(*command)
                    self.assertEqual(r.returncode, 1, r.stderr.decode())
                    self.assertIn("[AUTO] " + key, r.stderr.decode())
                self.assertEqual(st.run("status").returncode, 3)
                self.assertEqual(st.rows(), [])

    def test_server_down_then_up_delivers_once_after_the_retry(self):
        port = free_port()
        st = Station(self.tmp, smtp_settings(port))
        nnn = st.nnn()
        r = st.run("watch", "--once")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual([(p, res, retry) for p, _, res, _, retry, _ in st.rows()],
                         [(p, "failed", 1) for p in PRODUCTS])
        self.assertEqual(st.nnn(), nnn, "an undelivered bulletin gave its number back")
        self.assertEqual(st.run("status").returncode, 1)
        # Not yet due: nothing is tried again.
        st.run("watch", "--once")
        self.assertEqual(len(st.rows()), len(PRODUCTS))
        server = SmtpServer(port, self.mail)
        self.addCleanup(server.stop)
        st.age_journal(2)
        r = st.run("watch", "--once")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        for p in PRODUCTS:
            self.assertEqual([res for q, _, res, _, _, _ in st.rows() if q == p], ["failed", "sent"], p)
        self.assertEqual(len(os.listdir(self.mail)), len(PRODUCTS))
        self.assertEqual(st.nnn(), (nnn + 1) % 1000)
        st.run("watch", "--once")
        self.assertEqual(len(os.listdir(self.mail)), len(PRODUCTS), "nothing is sent twice")
        status = st.run("status", "--format", "json")
        self.assertEqual(status.returncode, 0, status.stdout.decode())
        self.assertIn(b'"state":"ok"', status.stdout)

    def test_permanent_refusal_is_not_retried(self):
        port = free_port()
        from aiosmtpd.controller import Controller

        class Refuse:
            async def handle_RCPT(self, server, session, envelope, address, options):
                return "550 5.1.1 <%s>: Recipient address rejected" % address

        c = Controller(Refuse(), hostname="127.0.0.1", port=port)
        c.start()
        self.addCleanup(c.stop)
        st = Station(self.tmp, smtp_settings(port))
        st.run("watch", "--once")
        self.assertEqual({(res, retry) for _, _, res, _, retry, _ in st.rows()}, {("failed", 0)})
        st.age_journal(600)
        st.run("watch", "--once")
        self.assertEqual(len(st.rows()), len(PRODUCTS))
        status = st.run("status")
        self.assertEqual(status.returncode, 2, "a bulletin refused for good is a failure to look at")
        self.assertIn("повтора не будет", status.stdout.decode())

    def test_what_cannot_run_unattended_is_refused_at_start(self):
        cases = [("xdg-email", {"MAIL/Client": "xdg-email"}, "Client=xdg-email"),
                 # a folder that cannot be made: below a file
                 ("no journal", {"JOURNAL/Path": "OSTREL.CNF/journal.sqlite"}, "Журнал отправок не открыт")]
        for name, settings, said in cases:
            with self.subTest(name):
                st = Station(os.path.join(self.tmp, name.replace(" ", "-")), settings)
                r = st.run("watch", "--once")
                self.assertEqual(r.returncode, 1, r.stderr.decode())
                self.assertIn(said, r.stderr.decode())
                outbox = os.path.join(st.home, "outbox")
                self.assertEqual(os.listdir(outbox) if os.path.isdir(outbox) else [], [], "nothing was sent")

    def test_retries_outlive_max_age_but_nothing_new_starts(self):
        port = free_port()
        st = Station(self.tmp, dict(smtp_settings(port), **{"AUTO/MaxAgeHours": "2"}), age_hours=1.5)
        st.set_auto("Products", "TTAA,TTBB")
        st.run("watch", "--once")
        self.assertEqual([(p, res) for p, _, res, _, _, _ in st.rows()], [("TTAA", "failed"), ("TTBB", "failed")])
        # An hour and a half old, now past MaxAgeHours, still within RetryHours.
        st.set_auto("MaxAgeHours", "1")
        st.set_auto("Products", "TTAA,TTBB,TTCC")
        server = SmtpServer(port, self.mail)
        self.addCleanup(server.stop)
        st.age_journal(2)
        r = st.run("watch", "--once")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual([(p, res) for p, _, res, _, _, _ in st.rows()],
                         [("TTAA", "failed"), ("TTBB", "failed"), ("TTAA", "sent"), ("TTBB", "sent")])

    def test_growing_files_wait_and_old_ascents_are_ignored(self):
        st = Station(self.tmp, {}, settle=30)
        asc = os.path.join(st.home, "ascents")
        tae3 = [f for f in os.listdir(asc) if f.endswith(".tae3")][0]
        os.utime(os.path.join(asc, tae3))  # written just now
        st.run("watch", "--once")
        self.assertEqual(st.rows(), [])
        old = time.time() - 31
        os.utime(os.path.join(asc, tae3), (old, old))
        st.run("watch", "--once")
        self.assertEqual([r[2] for r in st.rows()], ["sent"] * len(PRODUCTS))

        other = os.path.join(self.tmp, "old")
        old_station = Station(other, {}, age_hours=8)
        r = old_station.run("watch", "--once")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(old_station.rows(), [])

    def test_two_watchers_send_each_product_once(self):
        st = Station(self.tmp, {})
        nnn = st.nnn()
        watchers = [st.start("watch") for _ in range(2)]
        self.assertTrue(st.wait_for(lambda: len([r for r in st.rows() if r[2] == "sent"]) >= len(PRODUCTS)))
        time.sleep(1)
        for w in watchers:
            w.send_signal(signal.SIGTERM)
        for w in watchers:
            self.assertEqual(w.wait(30), 0)
        outbox = os.listdir(os.path.join(st.home, "outbox"))
        self.assertEqual(len([f for f in outbox if f.endswith(".eml")]), len(PRODUCTS))
        self.assertEqual(sorted(r[0] for r in st.rows() if r[2] == "sent"), sorted(PRODUCTS))
        self.assertEqual(st.nnn(), (nnn + 1) % 1000)

    def test_sigterm_mid_send_settles_the_number(self):
        port = free_port()
        silent = SilentServer(port)
        self.addCleanup(silent.stop)
        global PRODUCTS
        st = Station(self.tmp, smtp_settings(port, timeout=3))
        nnn = st.nnn()
        w = st.start("watch")
        self.assertTrue(st.wait_for(lambda: any(r[2] == "sending" for r in st.rows())))
        w.send_signal(signal.SIGTERM)
        self.assertEqual(w.wait(30), 0)
        rows = st.rows()
        self.assertNotIn("sending", [r[2] for r in rows], "the send under way was finished")
        self.assertEqual(st.nnn(), nnn, "no number lost")
        silent.stop()
        server = SmtpServer(port, self.mail)
        self.addCleanup(server.stop)
        st.age_journal(2)
        st.run("watch", "--once")
        bufr = [r for r in st.rows() if r[0] == "BUFR-AB" and r[2] == "sent"]
        self.assertEqual([r[3] for r in bufr], ["%03d" % nnn], "the number is used once")
        self.assertEqual(st.nnn(), (nnn + 1) % 1000)

    def test_killed_send_is_reported_and_not_resent(self):
        port = free_port()
        silent = SilentServer(port)
        self.addCleanup(silent.stop)
        st = Station(self.tmp, smtp_settings(port, timeout=60))
        w = st.start("watch")
        self.assertTrue(st.wait_for(lambda: any(r[2] == "sending" for r in st.rows())))
        w.kill()
        w.wait(30)
        silent.stop()
        server = SmtpServer(port, self.mail)
        self.addCleanup(server.stop)
        before = st.rows()
        r = st.run("watch", "--once")
        self.assertIn("Прерванная отправка", r.stderr.decode())
        self.assertEqual(st.rows()[: len(before)], before)
        self.assertNotIn("TTAA", [q for q, _, res, _, _, _ in st.rows()[len(before):]])
        status = st.run("status")
        self.assertEqual(status.returncode, 2)
        self.assertIn("прерванная отправка", status.stdout.decode())
        # The operator settles it with --resend yes.
        ascent = os.path.join(st.home, "ascents", st.ascent)
        self.assertEqual(st.run("send-ttaa", ascent).returncode, 1)
        self.assertEqual(st.run("--resend", "yes", "send-ttaa", ascent).returncode, 0)
        self.assertNotIn("прерванная", st.run("status").stdout.decode())


class Publication(unittest.TestCase):
    def test_broker_down_then_up_publishes_once(self):
        if not shutil.which("mosquitto") and not os.path.exists("/usr/sbin/mosquitto"):
            self.skipTest("mosquitto не установлен")
        tmp = tempfile.mkdtemp(prefix="varsel-wis2-")
        self.addCleanup(shutil.rmtree, tmp, True)
        port = free_port()
        public = os.path.join(tmp, "public")
        os.mkdir(public)
        st = Station(tmp, {"WIS2/Broker": "mqtt://127.0.0.1:%d" % port, "WIS2/CentreId": "ru-test",
                           "WIS2/MetadataId": "urn:wmo:md:ru-test:upper-air-temp",
                           "WIS2/ContactOrganization": "Test UGMS",
                           "WIS2/PublishPath": public, "WIS2/BaseURL": "http://127.0.0.1/",
                           "WIS2/Timeout": "3"})
        st.run("watch", "--once")
        # The bulletins' publications; the dataset's record (product WCMP2) goes before them.
        wis2 = lambda: [r[2] for r in st.rows("route = 'wis2' AND product != 'WCMP2'")]
        self.assertEqual(wis2(), ["failed"])
        self.assertEqual(st.run("status").returncode, 1)
        conf = os.path.join(tmp, "mq.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % port)
        broker = subprocess.Popen([shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-c", conf],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(broker.wait)
        self.addCleanup(broker.terminate)
        time.sleep(1.0)
        sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t", "origin/#",
                                "-v"], stdout=subprocess.PIPE) if shutil.which("mosquitto_sub") else None
        time.sleep(1.5)
        st.age_journal(2)
        st.run("watch", "--once")
        st.run("watch", "--once")
        self.assertEqual(wis2(), ["failed", "sent"])
        self.assertEqual(st.run("status").returncode, 0)
        r = st.run("publish-pending")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(wis2(), ["failed", "sent"], "published exactly once")
        if sub:
            time.sleep(0.5)
            sub.terminate()
            out = sub.communicate()[0]
            self.assertEqual(out.count(b"origin/a/wis2/ru-test/data/"), 1)
            self.assertEqual(out.count(b"origin/a/wis2/ru-test/metadata"), 1, "the record once, before the data")


class Unit(unittest.TestCase):
    def test_systemd_analyze_verify(self):
        analyze = shutil.which("systemd-analyze")
        if not analyze:
            self.skipTest("systemd-analyze не установлен")
        tmp = tempfile.mkdtemp(prefix="varsel-unit-")
        self.addCleanup(shutil.rmtree, tmp, True)
        with open(os.path.join(SRC, "packaging/systemd/varsel-watch.service")) as f:
            unit = f.read()
        self.assertIn("ExecStart=/usr/bin/varsel-batch watch\n", unit)
        self.assertIn("Restart=on-failure\n", unit)
        # Verified against the built program, which is not installed where the package puts it.
        path = os.path.join(tmp, "varsel-watch.service")
        with open(path, "w") as f:
            f.write(unit.replace("/usr/bin/varsel-batch", os.path.abspath(BATCH)))
        r = subprocess.run([analyze, "--user", "verify", "--man=no", path], capture_output=True, text=True,
                           env=dict(os.environ, SYSTEMD_LOG_LEVEL="warning"))
        if r.returncode != 0 and "manager" in r.stderr:
            # No user manager in this session (a build machine): the system one reads it the same.
            r = subprocess.run([analyze, "verify", "--man=no", path], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("varsel-watch.service:", r.stderr, r.stderr)


if __name__ == "__main__":
    BATCH, SRC = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
