#!/usr/bin/python3
"""Reads a message with Python's email package (policy.default) and prints
what it holds as JSON; each attachment's decoded bytes go to OUTDIR/part<n>.

Usage: read_mail.py MESSAGE OUTDIR
Uuencoded parts (no transfer encoding, a "begin" line) are decoded too,
the way uudecode reads them.
"""
import json
import os
import sys
from email import policy
from email.parser import BytesParser


def uudecode(text):
    out = bytearray()
    inside = False
    for line in text.splitlines():
        if not inside:
            inside = line.startswith("begin ")
            continue
        if line.strip() == "end":
            break
        if not line:
            continue
        # The classic decoder: the first character gives the byte count,
        # the quads that follow are read up to it.
        count = (ord(line[0]) - 32) & 63
        values = [(ord(c) - 32) & 63 for c in line[1:]]
        data = bytearray()
        for i in range(0, len(values) - 3, 4):
            a, b, c, d = values[i:i + 4]
            data += bytes([(a << 2 | b >> 4) & 255, (b << 4 | c >> 2) & 255, (c << 6 | d) & 255])
        out += data[:count]
    return bytes(out)


def main():
    with open(sys.argv[1], "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    result = {
        "from": str(msg["From"]),
        "to": [str(v) for v in msg.get_all("To", [])],
        "to_addresses": [a.addr_spec for v in msg.get_all("To", []) for a in v.addresses],
        "to_names": [a.display_name for v in msg.get_all("To", []) for a in v.addresses],
        "cc": [str(v) for v in msg.get_all("Cc", [])],
        "cc_names": [a.display_name for v in msg.get_all("Cc", []) for a in v.addresses],
        "subject": str(msg["Subject"]),
        "keys": list(msg.keys()),
        "headers": [[k, str(v)] for k, v in msg.items()],
        "body": None,
        "parts": [],
        "defects": [type(d).__name__ for d in msg.defects],
    }
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        result["body"] = body.get_content()
    n = 0
    for part in msg.iter_attachments():
        n += 1
        data = part.get_payload(decode=True)
        raw = part.get_payload(decode=False)
        if part.get("Content-Transfer-Encoding") is None and isinstance(raw, str) and "\nbegin " in "\n" + raw:
            data = uudecode(raw)
        path = os.path.join(out, "part%d" % n)
        with open(path, "wb") as f:
            f.write(data)
        result["parts"].append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "description": str(part.get("Content-Description", "")),
            "path": path,
            "defects": [type(d).__name__ for d in part.defects],
        })
    print(json.dumps(result))


if __name__ == "__main__":
    main()
