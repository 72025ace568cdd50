#!/usr/bin/python3
"""A one-connection TCP server that plays a script, for tests of hostile peers.

Usage: scripted_server.py SCRIPT_JSON
Prints the chosen 127.0.0.1 port on its first output line, serves one
client, and exits; it never runs longer than its time limit.

Script steps (a JSON list):
  ["send", text]        send text (Python escapes allowed in JSON: \\r\\n, \\u0000)
  ["expect"]            read one line from the client (up to CR LF)
  ["expect", text]      read one line; when it is not text, close at once
  ["expect_data"]       read until the client's end-of-data line "."
  ["sleep", seconds]    wait
  ["close"]             close the connection normally
  ["reset"]             close with a TCP reset
  ["flood", n, text]    send text n times
  ["touch", path]       create an empty file at path (tells a test the script got here)
"""
import json
import signal
import socket
import struct
import sys
import time

LIMIT_SECONDS = 30


def main():
    script = json.loads(sys.argv[1])
    signal.alarm(LIMIT_SECONDS)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    buffered = b""

    def read_line():
        nonlocal buffered
        while b"\r\n" not in buffered:
            chunk = conn.recv(65536)
            if not chunk:
                raise EOFError
            buffered += chunk
        line, buffered = buffered.split(b"\r\n", 1)
        return line

    try:
        for step in script:
            kind = step[0]
            if kind == "send":
                conn.sendall(step[1].encode("latin-1"))
            elif kind == "expect":
                line = read_line()
                if len(step) > 1 and line != step[1].encode("latin-1"):
                    print("scripted_server: expected %r, got %r" % (step[1], line), file=sys.stderr, flush=True)
                    return
            elif kind == "expect_data":
                while read_line() != b".":
                    pass
            elif kind == "sleep":
                time.sleep(step[1])
            elif kind == "flood":
                for _ in range(step[1]):
                    conn.sendall(step[2].encode("latin-1"))
            elif kind == "touch":
                open(step[1], "wb").close()
            elif kind == "close":
                conn.close()
                return
            elif kind == "reset":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                return
        # Script done: wait for the client to close, bounded by the alarm.
        while conn.recv(65536):
            pass
    except (EOFError, ConnectionError, BrokenPipeError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


if __name__ == "__main__":
    main()
