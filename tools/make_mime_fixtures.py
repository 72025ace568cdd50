#!/usr/bin/python3
"""Writes MIME messages made by Python's email package, and the original bytes
of each of their parts, for the tests of the POP3 client's MIME reader.

Usage: make_mime_fixtures.py OUTDIR
Writes OUTDIR/<name>.eml (CR LF lines) and OUTDIR/parts/<name>.<n> with the
bytes each stored part must have, and OUTDIR/<name>.text with the text part.
For the single-part text messages it also writes OUTDIR/<name>.stored: the
lines a mailbox must hold for them, header words decoded, each ended by CR LF.
"""
import os
import random
import sys
from email import policy
from email.header import decode_header, make_header
from email.message import EmailMessage


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "parts"), exist_ok=True)
    rng = random.Random(42)
    binary = bytes(rng.randrange(256) for _ in range(150_000))
    qp_text = ("Zeile mit Umlauten: \u00e4\u00f6\u00fc = gleich, und eine sehr lange Zeile " * 4 + "\r\n").encode("utf-8") * 20
    qp_text += b"last line without break"
    html = "<html><body><p>Hallo \u00e9</p></body></html>\n"

    m = EmailMessage(policy=policy.SMTP)
    m["From"] = "Alice <alice@example.org>"
    m["To"] = "bob@example.org"
    m["Subject"] = "Fixture \u00e9t\u00e9 with parts"
    m.set_content("Plain text first part.\nSecond line.\n")
    alt = EmailMessage(policy=policy.SMTP)
    alt.set_content("alternative plain\n")
    alt.add_alternative(html, subtype="html")
    m.add_attachment(binary, maintype="application", subtype="octet-stream", filename="random.bin")
    m.add_attachment(qp_text, maintype="application", subtype="octet-stream", cte="quoted-printable", filename="umlaut.txt")
    m.attach(alt)
    write(os.path.join(out, "mixed.eml"), m.as_bytes())
    write(os.path.join(out, "parts", "mixed.1"), binary)
    write(os.path.join(out, "parts", "mixed.2"), qp_text)
    # Text parts travel as lines: their line ends arrive as CR LF.
    write(os.path.join(out, "parts", "mixed.3"), b"alternative plain\r\n")
    write(os.path.join(out, "parts", "mixed.4"), html.replace("\n", "\r\n").encode("utf-8"))

    single = EmailMessage(policy=policy.SMTP)
    single["From"] = "a@example.org"
    single["Subject"] = "single"
    single.set_content(binary[:5000], maintype="image", subtype="png", filename="pic.png")
    write(os.path.join(out, "single.eml"), single.as_bytes())
    write(os.path.join(out, "parts", "single.1"), binary[:5000])

    text_messages = [
        ("plain", "Jane Q. Public <jane@example.org>", "Plain hello", "Tue, 15 Dec 2026 10:00:00 +0000",
         "First line.\n.A line that starts with a dot\n\nLast line.\n"),
        ("encoded", "J\u00f6rg M\u00fcller <joerg@example.org>", "Gr\u00fc\u00dfe aus K\u00f6ln",
         "Tue, 15 Dec 2026 11:00:00 +0000", "Hallo Ann,\nbis bald.\n"),
        ("garbage", "Spam <spam@example.net>", "GARBAGE offer", None, "Buy now.\n"),
    ]
    for name, sender, subject, date, text in text_messages:
        m = EmailMessage(policy=policy.SMTP)
        m["From"] = sender
        m["To"] = "ann@example.org"
        m["Subject"] = subject
        if date:
            m["Date"] = date
        m.set_content(text)
        write_text_message(out, name, m)


def write_text_message(out, name, message):
    data = message.as_bytes()
    write(os.path.join(out, name + ".eml"), data)
    header, body = data.split(b"\r\n\r\n", 1)
    lines = []
    for line in header.split(b"\r\n"):
        key, _, value = line.decode("ascii").partition(": ")
        lines.append((key + ": " + str(make_header(decode_header(value)))).encode("utf-8") if "=?" in value else line)
    lines.append(b"")
    lines += body.split(b"\r\n")[:-1]
    write(os.path.join(out, name + ".stored"), b"".join(l + b"\r\n" for l in lines))


if __name__ == "__main__":
    main()
