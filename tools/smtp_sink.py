#!/usr/bin/python3
"""An SMTP server (aiosmtpd) on a 127.0.0.1 port that stores what it receives.

Usage: smtp_sink.py OUTDIR
Prints the port on its first output line. Each message is written as
OUTDIR/<n>.eml (the data as received) and OUTDIR/<n>.env (MAIL FROM, then
one RCPT TO address a line). A recipient at refused.example is refused
with 550. Stops on SIGTERM or after its time limit.
"""
import os
import signal
import socket
import sys
import time

from aiosmtpd.controller import Controller

LIMIT_SECONDS = 300


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.example"):
            return "550 5.1.1 <%s>: no such mailbox here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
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
