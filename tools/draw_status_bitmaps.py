#!/usr/bin/python3
"""Draws the client's 16 x 16 status bitmaps and attachment icons as PNG files.

Run it again after changing a drawing: tools/draw_status_bitmaps.py store/views/bitmaps
The files are kept in the tree and compiled into the program as Qt resources.
"""
import struct
import sys
import zlib

SIZE = 16
CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
DARK = (64, 64, 64, 255)
GREY = (128, 128, 128, 255)
SILVER = (192, 192, 192, 255)
WHITE = (255, 255, 255, 255)
PAPER = (255, 255, 230, 255)
YELLOW = (255, 220, 64, 255)
GREEN = (0, 150, 0, 255)
BLUE = (0, 80, 200, 255)
RED = (200, 30, 30, 255)
ORANGE = (230, 130, 0, 255)
PURPLE = (130, 40, 160, 255)
TEAL = (0, 140, 140, 255)


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def box(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x0, y1, x1, y1, c)
        self.line(x0, y0, x0, y1, c)
        self.line(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def envelope(c, fill=WHITE, top=4):
    c.fill(1, top, 14, top + 8, fill)
    c.box(1, top, 14, top + 8, DARK)
    c.line(1, top, 7, top + 5, DARK)
    c.line(14, top, 8, top + 5, DARK)


def mail_unread():
    c = Canvas()
    envelope(c, YELLOW)
    return c


def mail_read():
    c = Canvas()
    c.fill(3, 1, 12, 8, WHITE)
    c.box(3, 1, 12, 8, GREY)
    for y in (3, 5):
        c.line(5, y, 10, y, GREY)
    c.fill(1, 7, 14, 13, WHITE)
    c.box(1, 7, 14, 13, DARK)
    c.line(1, 7, 7, 11, DARK)
    c.line(14, 7, 8, 11, DARK)
    return c


def mail_sent():
    c = Canvas()
    envelope(c, WHITE, 2)
    c.fill(6, 12, 12, 13, GREEN)
    for k in range(3):
        c.line(12 - k, 10 + k, 14 - k, 12 + (k > 1), GREEN)
    c.line(12, 10, 14, 12, GREEN)
    c.line(14, 13, 12, 15, GREEN)
    return c


def mail_attachment():
    c = Canvas()
    c.line(6, 2, 6, 12, GREY)
    c.line(10, 4, 10, 13, GREY)
    c.line(7, 1, 9, 1, GREY)
    c.dot(6, 2, GREY)
    c.dot(10, 2, GREY)
    c.line(10, 2, 10, 4, GREY)
    c.line(7, 14, 9, 14, GREY)
    c.line(8, 4, 8, 11, DARK)
    return c


def mail_queued():
    c = Canvas()
    envelope(c, WHITE, 1)
    c.fill(8, 8, 15, 15, WHITE)
    c.box(8, 8, 15, 15, BLUE)
    c.line(11, 9, 11, 12, BLUE)
    c.line(11, 12, 14, 12, BLUE)
    return c


def bin_body(c):
    c.fill(3, 5, 12, 14, SILVER)
    c.box(3, 5, 12, 14, DARK)
    c.line(2, 4, 13, 4, DARK)
    c.line(6, 2, 9, 2, DARK)
    for x in (5, 8, 10):
        c.line(x, 7, x, 12, GREY)


def mail_trash():
    c = Canvas()
    bin_body(c)
    c.fill(4, 0, 11, 3, WHITE)
    c.box(4, 0, 11, 3, GREY)
    c.line(2, 4, 13, 4, DARK)
    return c


def mail_notrash():
    c = Canvas()
    bin_body(c)
    return c


def page(colour):
    c = Canvas()
    c.fill(2, 0, 13, 15, WHITE)
    c.box(2, 0, 13, 15, DARK)
    c.fill(3, 1, 12, 3, colour)
    return c


def mime_text():
    c = page(BLUE)
    for y in (6, 8, 10, 12):
        c.line(4, y, 11 - (y == 12) * 3, y, DARK)
    return c


def mime_image():
    c = page(GREEN)
    c.fill(4, 6, 11, 13, (170, 210, 255, 255))
    c.fill(9, 7, 10, 8, YELLOW)
    for k in range(4):
        c.line(4 + k, 13 - k, 10 - k + k, 13, GREEN)
    c.line(4, 13, 7, 10, GREEN)
    c.line(7, 10, 11, 13, GREEN)
    return c


def mime_audio():
    c = page(ORANGE)
    c.line(9, 5, 9, 11, BLACK)
    c.line(9, 5, 11, 6, BLACK)
    c.fill(6, 11, 8, 12, BLACK)
    return c


def mime_video():
    c = page(PURPLE)
    c.fill(4, 6, 11, 13, DARK)
    for y in (7, 9, 11, 13):
        c.dot(4, y, WHITE)
        c.dot(11, y, WHITE)
    c.fill(6, 8, 9, 11, SILVER)
    return c


def mime_message():
    c = page(TEAL)
    c.fill(4, 7, 11, 12, YELLOW)
    c.box(4, 7, 11, 12, DARK)
    c.line(4, 7, 7, 10, DARK)
    c.line(11, 7, 8, 10, DARK)
    return c


def mime_application():
    c = page(RED)
    c.fill(5, 6, 10, 11, SILVER)
    c.box(5, 6, 10, 11, DARK)
    for x, y in ((7, 5), (8, 5), (7, 12), (8, 12), (4, 8), (4, 9), (11, 8), (11, 9)):
        c.dot(x, y, DARK)
    c.fill(7, 8, 8, 9, WHITE)
    return c


DRAWINGS = {
    "MAIL_READ": mail_read,
    "MAIL_UNREAD": mail_unread,
    "MAIL_SENT": mail_sent,
    "MAIL_ATTACHMENT": mail_attachment,
    "MAIL_QUEUED": mail_queued,
    "MAIL_TRASH": mail_trash,
    "MAIL_NOTRASH": mail_notrash,
    "MIME_AUDIO": mime_audio,
    "MIME_APPLICATION": mime_application,
    "MIME_IMAGE": mime_image,
    "MIME_MESSAGE": mime_message,
    "MIME_TEXT": mime_text,
    "MIME_VIDEO": mime_video,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, draw in DRAWINGS.items():
        with open(f"{folder}/{name}.png", "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
