#!/usr/bin/python3
"""A real SMTP server for the mail tests (aiosmtpd on 127.0.0.1).

Usage: smtp_sink.py OUTDIR [--refuse ADDRESS ...]
Prints "PORT <n>" once it listens. Every accepted message N is stored as OUTDIR/msg-N.eml (the
bytes as received, dot-unstuffed) and OUTDIR/msg-N.env ("from <addr>" then "rcpt <addr>" lines).
Recipients given with --refuse get a 550 at RCPT. With --auth LOGIN:PASSWORD the server demands
that login (AUTH PLAIN or LOGIN, offered without TLS on this loopback test server). Stops when its standard input closes, so a
test that dies takes the server with it.

The relay's faults at the end of a message (the message is stored first in each case):
  --reply-delay SECONDS   the reply to the end of the message comes this much later
  --reply-never           it never comes (the connection stays open)
  --reply-drop            the connection is closed instead
  --reply TEXT            this reply instead of "250 ..." ("451 4.3.0 Try again later")
  --stall-data            the DATA command itself is never answered (no 354)
"""
import asyncio
import argparse
import logging
import os
import socket
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


class Recorder:
    def __init__(self, outdir, refuse, args):
        self.outdir = outdir
        self.refuse = {a.lower() for a in refuse}
        self.count = 0
        self.args = args

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, "msg-%d" % self.count)
        with open(base + ".env", "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("rcpt %s\n" % r)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.part", base + ".eml")
        if self.args.reply_never:
            await asyncio.Event().wait()
        if self.args.reply_drop:
            server.transport.abort()
            await asyncio.Event().wait()
        if self.args.reply_delay:
            await asyncio.sleep(self.args.reply_delay)
        return self.args.reply or "250 2.0.0 Message accepted for delivery"


class StallingData(SMTP):
    async def smtp_DATA(self, arg):
        await asyncio.Event().wait()


class StallingController(Controller):
    def factory(self):
        return StallingData(self.handler, **self.SMTP_kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--auth")
    parser.add_argument("--reply-delay", type=float, default=0)
    parser.add_argument("--reply-never", action="store_true")
    parser.add_argument("--reply-drop", action="store_true")
    parser.add_argument("--reply")
    parser.add_argument("--stall-data", action="store_true")
    args = parser.parse_args()
    # Plain AUTH is what this loopback server is for; its warnings would only clutter test output.
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    kwargs = {}
    if args.auth:
        login, password = args.auth.encode().split(b":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login == login and auth_data.password == password
            return AuthResult(success=ok, handled=False)

        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    kind = StallingController if args.stall_data else Controller
    controller = kind(Recorder(args.outdir, args.refuse, args), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
