"""What the fault tests stand on: a copy of the demo station driven through the real
varsel-batch, and the real components around it on loopback, each one able to misbehave the
way a station meets it: an SMTP relay (aiosmtpd) that answers the end of DATA late or never,
a Mosquitto broker behind a proxy that holds its PUBACKs, the journal locked by a second
SQLite connection, a folder made read-only, a folder on a small tmpfs that is full.

Every server listens on a free port of 127.0.0.1; every process the tests start is killed
at the latest when its test ends; every wait is bounded.

What was delivered is read where it arrived: the files the relay stored (or the outbox),
one .eml each, by the subject's first word (the product) and, for BUFR, by the sequence
number at the head of the attached bulletin.
"""
import asyncio
import datetime
import email
import email.header
import email.policy
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

BATCH = SRC = None
PYTHON = "/usr/bin/python3"
# Exit status of a case that cannot run on this machine (CTest's SKIP_RETURN_CODE).
SKIPPED = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cp1251(text):
    return text.encode("cp1251")


def wait_until(predicate, seconds, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


# ---------------------------------------------------------------------------------------------
# OSTREL.CNF and ASCVAR.CNF: Windows-1251 lines ended by CR LF.

def edit_ini(path, changes):
    """`changes`: {"SECTION/Key": value}; None removes the key. Keys of a section that exists
    are replaced in place, new ones go right below its heading, new sections at the end."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    wanted = {}
    for key, value in changes.items():
        section, name = key.split("/", 1)
        wanted.setdefault(section.upper(), {})[name.upper()] = (name, value)
    out, section, done = [], None, set()

    def flush_section(sec):
        for upper, (name, value) in wanted.get(sec, {}).items():
            if (sec, upper) not in done and value is not None:
                out.append(cp1251("%s=%s" % (name, value)))
            done.add((sec, upper))

    for line in lines:
        text = line.decode("cp1251", "replace").strip()
        if text.startswith("[") and text.endswith("]"):
            section = text[1:-1].upper()
            out.append(line)
            flush_section(section)
            continue
        if section in wanted and "=" in text and not text.startswith(";"):
            upper = text.split("=", 1)[0].strip().upper()
            if upper in wanted[section]:
                continue  # replaced below the heading, or removed
        out.append(line)
    for sec in wanted:
        if any((sec, k) not in done for k in wanted[sec]) and any(
                v is not None for k, (_, v) in wanted[sec].items() if (sec, k) not in done):
            out.append(cp1251("[%s]" % sec))
            flush_section(sec)
    with open(path, "wb") as f:
        f.write(b"\r\n".join(out) + b"\r\n")


# ---------------------------------------------------------------------------------------------
# The station.

_templates = {}


def _template(demo):
    """The demo station laid out by prepare-demo.sh once per run, copied for each station."""
    if demo not in _templates:
        root = tempfile.mkdtemp(prefix="varsel-fault-template-")
        home = os.path.join(root, "station")
        subprocess.run([os.path.join(SRC, "scripts/prepare-demo.sh"), demo, home], check=True,
                       cwd=SRC, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        _templates[demo] = home
    return _templates[demo]


def cleanup_templates():
    for home in _templates.values():
        shutil.rmtree(os.path.dirname(home), True)
    _templates.clear()


class Station:
    """A copy of a demo station with one ascent as prepare-demo.sh dates it (today's 05.30, or
    yesterday's 17.30 before 07:00 UTC, when today's is still to come), every file of it
    settled an hour ago. The watcher takes ascents of the last day and retries within it.
    `settings` are "SECTION/Key": value pairs for OSTREL.CNF; `products` go to [AUTO]
    Products."""

    def __init__(self, root, settings=None, products=("TTAA", "TTBB", "BUFR-AB"), demo="demo"):
        os.makedirs(root, exist_ok=True)
        self.root = root
        self.home = os.path.join(root, "station")
        shutil.copytree(_template(demo), self.home, symlinks=True)
        self.ascents = os.path.join(self.home, "ascents")
        now = datetime.datetime.now(datetime.timezone.utc)
        day = now if now.hour >= 7 else now - datetime.timedelta(days=1)
        self.name = "%d.%d.%d-%s" % (day.day, day.month, day.year,
                                     "05.30" if now.hour >= 7 else "17.30")
        for f in os.listdir(self.ascents):
            if not f.startswith(self.name + "."):
                os.remove(os.path.join(self.ascents, f))
        self.info = os.path.join(self.ascents, self.name + ".info")
        assert os.path.exists(self.info), "no ascent %s in %s" % (self.name, demo)
        self.settle_files()
        self.products = list(products)
        cnf = {"AUTO/Products": ",".join(self.products), "AUTO/SettleSeconds": "0",
               "AUTO/RetryMinutes": "1", "AUTO/MaxAgeHours": "24", "AUTO/RetryHours": "24",
               # The template's own folders are absolute: the copy gets its own.
               "OPTIONS/Src": self.ascents,
               "OPTIONS/SendingBUFRPath": os.path.join(self.home, "send") + "/"}
        cnf.update(settings or {})
        self.configure(cnf)

    def configure(self, changes):
        edit_ini(os.path.join(self.home, "OSTREL.CNF"), changes)

    def settle_files(self, age=3600):
        old = time.time() - age
        for f in os.listdir(self.ascents):
            os.utime(os.path.join(self.ascents, f), (old, old))

    def file(self, suffix):
        return os.path.join(self.ascents, self.name + suffix)

    @property
    def journal(self):
        return os.path.join(self.home, "journal.sqlite")

    def env(self):
        return dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")

    def run(self, *args, timeout=120):
        """varsel-batch run to its end; `elapsed` (seconds) is set on the result."""
        start = time.monotonic()
        p = subprocess.Popen([BATCH, "--home", self.home, *args], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=self.env())
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            raise AssertionError("varsel-batch %s did not end within %d s" % (" ".join(args), timeout))
        r = subprocess.CompletedProcess(p.args, p.returncode, out, err)
        r.elapsed = time.monotonic() - start
        r.text = err.decode("utf-8", "replace")
        return r

    def start(self, *args):
        return subprocess.Popen([BATCH, "--home", self.home, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.env())

    def at_once(self, commands, timeout=90):
        """Starts every command (a list of argument lists) at the same moment and waits for
        all of them, killing any still running after `timeout`; (args, exit code, stderr)."""
        procs = [(c, self.start(*c)) for c in commands]
        return finish(procs, timeout)

    def status(self, timeout=120):
        """(exit code, the JSON object or None) of `status --format json`."""
        import json
        r = self.run("status", "--format", "json", timeout=timeout)
        try:
            return r.returncode, json.loads(r.stdout.decode("utf-8"))
        except ValueError:
            return r.returncode, None

    def rows(self, path=None):
        """The journal's deliveries as dicts, in order; [] without a journal or table."""
        path = path or self.journal
        if not os.path.exists(path):
            return []
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=30)
        db.row_factory = sqlite3.Row
        try:
            return [dict(r) for r in db.execute("SELECT * FROM deliveries ORDER BY id")]
        except sqlite3.DatabaseError:
            return []
        finally:
            db.close()

    def deliveries(self, product=None):
        """Rows of deliveries (not WIS2 publications), of one product if named."""
        return [r for r in self.rows() if r["route"] != "wis2"
                and (product is None or r["product"] == product)]

    def age_journal(self, minutes, path=None):
        """Moves every row `minutes` into the past: a retry falls due without waiting for it."""
        db = sqlite3.connect(path or self.journal, timeout=30)
        db.execute("UPDATE deliveries SET time = strftime('%%Y-%%m-%%dT%%H:%%M:%%SZ', time, '-%d minutes')"
                   % minutes)
        db.commit()
        db.close()

    def nnn_text(self):
        path = os.path.join(self.home, "ASCVAR.CNF")
        with open(path, "rb") as f:
            return f.read()

    def nnn(self):
        for line in self.nnn_text().split(b"\r\n"):
            if line.startswith(b"NNN="):
                return int(line[4:])
        return None

    def outbox(self):
        return delivered_in(os.path.join(self.home, "outbox"))

    def break_check(self):
        """Dates the TEMP report's TTAA a day off: the check finds it belongs to another ascent."""
        path = self.file(".KN4")
        with open(path, "rb") as f:
            data = f.read()
        i = data.index(b"TTAA ") + 5
        day = int(data[i:i + 2]) % 50
        data = data[:i] + b"%02d" % (day % 28 + 1 + (int(data[i:i + 2]) // 50) * 50) + data[i + 2:]
        with open(path, "wb") as f:
            f.write(data)
        old = time.time() - 3600
        os.utime(path, (old, old))


def finish(procs, timeout):
    end = time.monotonic() + timeout
    results = []
    for args, p in procs:
        left = max(0.1, end - time.monotonic())
        try:
            out, err = p.communicate(timeout=left)
        except subprocess.TimeoutExpired:
            kill_group(p)
            out, err = p.communicate()
            err += b"\n[killed: still running after the test's bound]"
        results.append((args, p.returncode, err.decode("utf-8", "replace")))
    return results


def kill_group(p):
    """SIGKILL to a process started by Station.start (it starts nothing of its own here)."""
    try:
        p.kill()
    except ProcessLookupError:
        pass


def smtp_settings(port, timeout=3, data_timeout=None):
    s = {"MAIL/Client": "smtp", "MAIL/SMTPServer": "smtp://127.0.0.1:%d" % port,
         "MAIL/SMTPTLS": "0", "MAIL/SMTPFrom": "aero@26063.example",
         "MAIL/SMTPTimeout": str(timeout), "OPTIONS/SendingBUFRPath": ""}
    if data_timeout is not None:
        # How long the reply to the end of DATA is awaited (seconds).
        s["MAIL/SMTPDataTimeout"] = str(data_timeout)
    return s


# ---------------------------------------------------------------------------------------------
# What was delivered.

class Delivered:
    """One message as it reached the centre."""

    def __init__(self, path):
        with open(path, "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.compat32)
        subject = str(email.header.make_header(email.header.decode_header(msg["Subject"] or "")))
        self.path = path
        self.subject = subject
        self.product = subject.split(" ", 1)[0]
        self.nnn = None
        self.heading = None
        self.complete = None  # a BUFR bulletin: the whole message, "BUFR" to "7777"
        for part in msg.walk():
            if part.get_content_type() == "application/octet-stream":
                data = part.get_payload(decode=True) or b""
                # SOH CR CR LF nnn CR CR LF heading CR CR LF BUFR...
                if data[:1] == b"\x01":
                    head = data[1:].split(b"\r\r\n")
                    if len(head) > 2:
                        self.nnn = head[1].decode("ascii", "replace")
                        self.heading = head[2].decode("cp1251", "replace").strip()
                    start = data.find(b"BUFR")
                    body = data[start:].rstrip(b"\r\n\x03")
                    self.complete = (start >= 0 and len(body) > 8 and body.endswith(b"7777")
                                     and int.from_bytes(body[4:7], "big") == len(body))

    def __repr__(self):
        return "%s(NNN %s)" % (self.product, self.nnn) if self.nnn else self.product


def delivered_in(folder):
    if not os.path.isdir(folder):
        return []
    return [Delivered(os.path.join(folder, f)) for f in sorted(os.listdir(folder))
            if f.endswith(".eml") and not f.startswith(".")]


class Relay:
    """aiosmtpd keeping every message it accepts as a file. `mode` is read at each end of
    DATA: "ok" answers at once; ("late", s) keeps the message, then answers after s seconds;
    "never" keeps the message and never answers (until the relay stops). The message is kept
    before the answer: a mail whose answer is late is already on its way to the centre.
    "no 354" leaves the DATA command itself unanswered: nothing is handed over."""

    def __init__(self, folder, port=None):
        from aiosmtpd.controller import Controller
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.port = port or free_port()
        self.mode = "ok"
        self.on_message = None  # called with each message kept, before the answer
        self.stopping = False
        relay = self

        class Keep:
            async def handle_DATA(self, server, session, envelope):
                name = "%s-%s.eml" % (time.strftime("%H%M%S"), uuid.uuid4().hex[:8])
                tmp = os.path.join(relay.folder, "." + name)
                with open(tmp, "wb") as f:
                    f.write(envelope.original_content or envelope.content)
                os.rename(tmp, os.path.join(relay.folder, name))
                if relay.on_message:
                    relay.on_message()
                mode = relay.mode
                if mode == "never":
                    while not relay.stopping:
                        await asyncio.sleep(0.1)
                    return "421 closing"
                if isinstance(mode, tuple) and mode[0] == "late":
                    end = time.monotonic() + mode[1]
                    while not relay.stopping and time.monotonic() < end:
                        await asyncio.sleep(0.05)
                return "250 OK"

        from aiosmtpd.smtp import SMTP

        class Smtp(SMTP):
            async def smtp_DATA(self, arg):
                # "no 354": the DATA command itself is never answered; nothing is handed over.
                if relay.mode == "no 354":
                    while not relay.stopping:
                        await asyncio.sleep(0.1)
                    return
                await super().smtp_DATA(arg)

        class Serve(Controller):
            def factory(self):
                return Smtp(self.handler, **self.SMTP_kwargs)

        self.controller = Serve(Keep(), hostname="127.0.0.1", port=self.port)
        self.controller.start()

    def settings(self, timeout=3, data_timeout=None):
        return smtp_settings(self.port, timeout, data_timeout)

    def messages(self):
        return delivered_in(self.folder)

    def stop(self):
        self.stopping = True
        try:
            self.controller.stop()
        except Exception:
            pass


class SilentRelay:
    """Takes connections and never says a word."""

    def __init__(self, port=None):
        self.port = port or free_port()
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", self.port))
        self.sock.listen(64)

    def stop(self):
        self.sock.close()


# ---------------------------------------------------------------------------------------------
# WIS2: Mosquitto, a proxy that holds its PUBACKs, and a subscriber that keeps every
# notification.

def mosquitto_path():
    return shutil.which("mosquitto") or ("/usr/sbin/mosquitto" if os.path.exists("/usr/sbin/mosquitto") else None)


class PubackProxy:
    """TCP proxy in front of the broker. Packets pass as they are, except the PUBACK of a
    publication whose topic holds `topic_part` (the data notifications): it waits `hold`
    seconds (0: none) before it is passed on. The broker has the message by then and has
    sent it to its subscribers."""

    def __init__(self, upstream_port, topic_part="/data/"):
        self.upstream = upstream_port
        self.topic_part = topic_part.encode()
        self.port = free_port()
        self.hold = 0.0
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", self.port))
        self.sock.listen(64)
        self.closed = False
        self.conns = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closed:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            try:
                up = socket.create_connection(("127.0.0.1", self.upstream), timeout=5)
                up.settimeout(None)
            except OSError:
                client.close()
                continue
            self.conns += [client, up]
            held = set()  # packet ids of this connection's data publications
            threading.Thread(target=self._relay, args=(client, up, held, True), daemon=True).start()
            threading.Thread(target=self._relay, args=(up, client, held, False), daemon=True).start()

    @staticmethod
    def _read(sock, n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def _packet(self, sock):
        """One MQTT control packet: (type, its flags, the whole packet, the rest after the
        fixed header)."""
        first = self._read(sock, 1)
        length, multiplier, header = 0, 1, first
        while True:
            b = self._read(sock, 1)
            header += b
            length += (b[0] & 0x7F) * multiplier
            multiplier *= 128
            if not b[0] & 0x80:
                break
        rest = self._read(sock, length)
        return first[0] >> 4, first[0] & 0x0F, header + rest, rest

    def _relay(self, src, dst, held, upward):
        try:
            while True:
                kind, flags, packet, rest = self._packet(src)
                if upward and kind == 3 and (flags >> 1) & 3:  # PUBLISH, QoS 1 or 2
                    topic_len = int.from_bytes(rest[:2], "big")
                    if self.topic_part in rest[2:2 + topic_len]:
                        held.add(rest[2 + topic_len:4 + topic_len])
                elif not upward and kind == 4 and rest[:2] in held:  # its PUBACK
                    held.discard(rest[:2])
                    if self.hold > 0:
                        time.sleep(self.hold)
                dst.sendall(packet)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def stop(self):
        self.closed = True
        self.sock.close()
        for s in self.conns:
            try:
                s.close()
            except OSError:
                pass


class Broker:
    """Mosquitto on loopback with the PUBACK proxy in front (the station speaks to the proxy)
    and mosquitto_sub keeping every notification published under origin/a/wis2/."""

    def __init__(self, tmp):
        exe = mosquitto_path()
        if not exe or not shutil.which("mosquitto_sub"):
            raise unittest.SkipTest("mosquitto или mosquitto_sub не установлен")
        self.port = free_port()
        conf = os.path.join(tmp, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % self.port)
        self.process = subprocess.Popen([exe, "-c", conf], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_until(self._listening, 10):
            self.stop()
            raise AssertionError("mosquitto did not start")
        self.proxy = PubackProxy(self.port)
        self.lines = []
        self.sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port),
                                     "-t", "origin/a/wis2/#", "-v", "-q", "1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        threading.Thread(target=self._keep, daemon=True).start()
        # The subscription is in place once a message of our own comes back.
        probe = "origin/a/wis2/probe/%s" % uuid.uuid4().hex
        ok = wait_until(lambda: self._probe(probe), 10, step=0.3)
        if not ok:
            self.stop()
            raise AssertionError("mosquitto_sub did not subscribe")

    def _listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=0.5).close()
            return True
        except OSError:
            return False

    def _probe(self, topic):
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-t", topic,
                        "-m", "{}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        time.sleep(0.1)
        return any(l.startswith(topic) for l in self.lines)

    def _keep(self):
        for line in self.sub.stdout:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def settings(self, centre, public, timeout=2):
        return {"WIS2/Broker": "mqtt://127.0.0.1:%d" % self.proxy.port, "WIS2/CentreId": centre,
                "WIS2/MetadataId": "urn:wmo:md:%s:upper-air-temp" % centre,
                "WIS2/PublishPath": public, "WIS2/BaseURL": "http://127.0.0.1/",
                "WIS2/Timeout": str(timeout), "WIS2/ContactOrganization": "Станция 26063"}

    def notifications(self, centre):
        """The data notifications of a centre, as (topic, JSON object)."""
        import json
        out = []
        for line in list(self.lines):
            topic, _, payload = line.partition(" ")
            if not topic.startswith("origin/a/wis2/%s/data/" % centre):
                continue
            try:
                out.append((topic, json.loads(payload)))
            except ValueError:
                pass
        return out

    def stop(self):
        for p in (getattr(self, "sub", None), self.process):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if hasattr(self, "proxy"):
            self.proxy.stop()


def announcements(notifications):
    """{bulletin's data id: set of message ids it was announced with}."""
    out = {}
    for _, n in notifications:
        data_id = (n.get("properties") or {}).get("data_id")
        out.setdefault(data_id, set()).add(n.get("id"))
    return out


# ---------------------------------------------------------------------------------------------
# Faults of the journal's file and of folders.

class JournalLock:
    """A second SQLite connection holding the journal in BEGIN EXCLUSIVE, in a process of its
    own, until release()."""

    def __init__(self, path):
        code = ("import sqlite3, sys, time\n"
                "db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
                "db.execute('BEGIN EXCLUSIVE')\n"
                "print('locked', flush=True)\n"
                "sys.stdin.read()\n")
        self.process = subprocess.Popen([PYTHON, "-c", code, path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline()
        if line.strip() != b"locked":
            self.release()
            raise AssertionError("the journal could not be locked: %s" % self.process.stderr.read())

    def release(self):
        try:
            self.process.kill()
        except ProcessLookupError:
            pass
        self.process.wait(10)


def is_root():
    return os.geteuid() == 0


# What this run mounted and has not unmounted yet: unmounted on the way out, also when the run
# is ended by SIGTERM (CTest's timeout).
_mounted = set()


def _mount(*args):
    """mount ARGS; the mount point is the last argument."""
    r = subprocess.run(["mount", *args], capture_output=True, timeout=30)
    if r.returncode == 0:
        _mounted.add(os.path.realpath(args[-1]))
    return r.returncode == 0, r.stderr.decode("utf-8", "replace").strip()


def _umount(path):
    _mounted.discard(os.path.realpath(path))
    for _ in range(50):
        r = subprocess.run(["umount", path], capture_output=True, timeout=30)
        if r.returncode == 0 or b"not mounted" in r.stderr:
            return
        time.sleep(0.1)
    subprocess.run(["umount", "-l", path], capture_output=True, timeout=30)


class ReadOnlyFolder:
    """`path` made read-only for varsel-batch. Root writes through permissions, so as root
    the folder is bind-mounted onto itself read-only; otherwise its mode is 0555."""

    def __init__(self, path):
        self.path = path
        self.mounted = False
        if is_root():
            ok, why = _mount("--bind", path, path)
            if not ok:
                raise unittest.SkipTest("папку нельзя сделать доступной только для чтения: " + why)
            self.mounted = True
            ok, why = _mount("-o", "remount,bind,ro", path)
            if not ok:
                self.lift()
                raise unittest.SkipTest("папку нельзя сделать доступной только для чтения: " + why)
        else:
            self.mode = os.stat(path).st_mode & 0o7777
            os.chmod(path, 0o555)

    def lift(self):
        if self.mounted:
            _umount(self.path)
            self.mounted = False
        elif hasattr(self, "mode"):
            os.chmod(self.path, self.mode)
            del self.mode


class FullFolder:
    """`path` on a tmpfs of `size_kb` KiB holding what the folder held, the rest taken by a
    filler file, so that the next write runs out of space; free() deletes the filler, lift()
    puts the folder back on its disk with what the tmpfs holds by then."""

    def __init__(self, path, size_kb=512):
        if not is_root():
            raise unittest.SkipTest("tmpfs монтирует только root: случай полного диска пропущен")
        self.path = path
        self.aside = path + ".on-disk"
        os.rename(path, self.aside)
        os.mkdir(path)
        ok, why = _mount("-t", "tmpfs", "-o", "size=%dk,mode=0755" % size_kb, "tmpfs", path)
        if not ok:
            os.rmdir(path)
            os.rename(self.aside, path)
            raise unittest.SkipTest("tmpfs не монтируется: " + why)
        self.mounted = True
        try:
            for f in os.listdir(self.aside):
                src = os.path.join(self.aside, f)
                if os.path.isfile(src):
                    shutil.copy2(src, os.path.join(path, f))
            self.fill()
        except BaseException:
            self.lift()
            raise

    def fill(self):
        fd = os.open(os.path.join(self.path, ".filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            for chunk in (65536, 4096, 1):
                try:
                    while True:
                        os.write(fd, b"\0" * chunk)
                except OSError:
                    pass
        finally:
            os.close(fd)

    def free(self):
        for name in (".filler",):
            try:
                os.remove(os.path.join(self.path, name))
            except FileNotFoundError:
                pass

    def lift(self):
        if not self.mounted:
            return
        self.free()
        for f in os.listdir(self.path):
            src = os.path.join(self.path, f)
            if os.path.isfile(src):
                shutil.copy2(src, os.path.join(self.aside, f))
        _umount(self.path)
        self.mounted = False
        os.rmdir(self.path)
        os.rename(self.aside, self.path)


def unmount_below(folder):
    """Whatever a failed case left mounted under its folder goes, deepest first (only what
    this run mounted: names under the temporary folder that begin with «varsel-»)."""
    folder = os.path.realpath(folder) + "/"
    try:
        with open("/proc/self/mounts") as f:
            points = [line.split()[1].replace("\\040", " ") for line in f]
    except OSError:
        return
    for point in sorted((p for p in points if p.startswith(folder)), key=len, reverse=True):
        if "/varsel-" in point:
            _umount(point)


def damage(path):
    """Overwrites the head of the file, as a disk error or a stray copy would."""
    with open(path, "r+b") as f:
        f.write(b"\x13\x37 this is not the journal any more \x00" * 64)


# ---------------------------------------------------------------------------------------------
# The runner: one test case per CTest entry.

def main(argv):
    """fault_*.py VARSEL_BATCH SOURCE_DIR [Class.test_name ...]: runs the named cases (all
    without names); exits 77 when every case that ran was skipped, so CTest shows it as
    skipped with the reason in its output."""
    global BATCH, SRC
    BATCH, SRC = os.path.abspath(argv[1]), os.path.abspath(argv[2])

    def ended(signum, frame):
        for point in sorted(_mounted, key=len, reverse=True):
            _umount(point)
        cleanup_templates()
        os._exit(1)
    signal.signal(signal.SIGTERM, ended)
    names = argv[3:]
    module = sys.modules["__main__"]
    loader = unittest.TestLoader()
    suite = loader.loadTestsFromNames(names, module) if names else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    cleanup_templates()
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)
