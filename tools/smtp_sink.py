#!/usr/bin/python3
"""An SMTP server (aiosmtpd) on a 127.0.0.1 port that stores what it receives.

Usage: smtp_sink.py OUTDIR
Prints the port on its first output line. Each message is written as
OUTDIR/<n>.eml (the data as received) and OUTDIR/<n>.env (MAIL FROM, then
one RCPT TO address a line); OUTDIR/dialogue.txt gets each command as it
arrives. A recipient at refused.example is refused with 550. Stops on
SIGTERM or after its time limit.

It refuses what a strict Postfix refuses: a HELO name that is neither fully
qualified nor an address literal (reject_non_fqdn_helo_hostname, at RCPT
as Postfix does) and a message whose header holds an 8-bit byte
(strict_7bit_headers), with Postfix's replies.
"""
import os
import re
import signal
import socket
import sys
import time

from aiosmtpd.controller import Controller

LIMIT_SECONDS = 300


FQDN = re.compile(r"^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$")
LITERAL = re.compile(r"^\[[0-9A-Fa-f:.]+\]$|^\[IPv6:[0-9A-Fa-f:.]+\]$")


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def note(self, line):
        with open(os.path.join(self.folder, "dialogue.txt"), "a") as f:
            f.write(line + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        self.note("HELO " + hostname)
        session.host_name = hostname
        return "250 %s" % server.hostname

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.note("MAIL FROM:<%s>" % address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        self.note("QUIT")
        return "221 Bye"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.note("RCPT TO:<%s>" % address)
        helo = session.host_name or ""
        if not FQDN.match(helo) and not LITERAL.match(helo):
            return "504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname" % helo
        if address.lower().endswith("@refused.example"):
            return "550 5.1.1 <%s>: no such mailbox here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.note("DATA")
        data = envelope.original_content or envelope.content
        header = re.split(b"\r?\n\r?\n", data, maxsplit=1)[0]
        if any(b > 127 for b in header):
            return "550 5.6.0 Message content rejected: improper use of 8-bit data in message header"
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "".join(r + "\n" for r in envelope.rcpt_tos))
        os.rename(base + ".eml.part", base + ".eml")
        return "250 OK stored"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Store(folder), hostname="127.0.0.1", port=port, data_size_limit=0)
    controller.start()
    print(port, flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    deadline = time.time() + LIMIT_SECONDS
    while not stop and time.time() < deadline:
        time.sleep(0.1)
    controller.stop()


if __name__ == "__main__":
    main()
