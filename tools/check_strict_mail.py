#!/usr/bin/python3
"""Reads a message as strict receivers do and prints what it found as JSON.

Usage: check_strict_mail.py MESSAGE
"problems" lists every fault: a defect Python's email package finds
(policy.strict raises on the first; policy.default collects them all, in
every part), a header line over 998 bytes, an 8-bit byte in the header of
the message or of a part, a missing or unreadable Date or Message-ID.
"date" is the Date's moment in seconds since the epoch, "zone" its offset
as written, "message_id" the Message-ID.
"""
import email.utils
import json
import re
import sys
from email import policy
from email.parser import BytesParser


def header_blocks(data):
    """The header block of the message and of every MIME part, as bytes."""
    blocks = [re.split(b"\r?\n\r?\n", data, maxsplit=1)[0]]
    for boundary in re.findall(rb'boundary="([^"]+)"', blocks[0]):
        for part in data.split(b"--" + boundary)[1:]:
            if part.startswith(b"--"):
                continue
            blocks.append(re.split(b"\r?\n\r?\n", part.lstrip(b"\r\n"), maxsplit=1)[0])
    return blocks


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    problems = []
    try:
        BytesParser(policy=policy.strict).parsebytes(data)
    except Exception as e:  # the strict policy raises the defect it met
        problems.append("strict: %s: %s" % (type(e).__name__, e))
    msg = BytesParser(policy=policy.default).parsebytes(data)
    for part in msg.walk():
        for d in part.defects:
            problems.append("defect: %s" % type(d).__name__)
        for name, value in part.items():
            for d in getattr(value, "defects", []):
                problems.append("defect in %s: %s" % (name, type(d).__name__))
    for block in header_blocks(data):
        for line in block.split(b"\r\n"):
            if len(line) > 998:
                problems.append("header line of %d bytes" % len(line))
            if any(b > 127 for b in line):
                problems.append("8-bit byte in %r" % line[:60])
    result = {"problems": problems, "date": None, "zone": None, "message_id": msg["Message-ID"]}
    date = msg["Date"]
    if date is None:
        problems.append("no Date")
    else:
        try:
            moment = email.utils.parsedate_to_datetime(str(date))
            result["date"] = moment.timestamp()
            result["zone"] = str(date).split()[-1]
        except (TypeError, ValueError) as e:
            problems.append("unreadable Date %r: %s" % (str(date), e))
    if not msg["Message-ID"] or not re.match(r"^<[^<>@\s]+@[^<>@\s]+>$", str(msg["Message-ID"])):
        problems.append("no Message-ID of the form <left@right>: %r" % msg["Message-ID"])
    print(json.dumps(result))


if __name__ == "__main__":
    main()
