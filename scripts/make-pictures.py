#!/usr/bin/env python3
"""Draws the program's pictures into resources/pictures/ (run again after a change)."""
import os, struct, zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "pictures")
WHITE = (255, 255, 255, 255)


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas(w, h, fill):
    return [[fill for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, color):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = color


def folder(img, ox, body, dark, open_):
    """A 13 by 13 folder at column ox: tab, body, and for an open one a tilted front."""
    rect(img, ox + 1, 2, ox + 5, 3, dark)            # tab
    rect(img, ox + 1, 3, ox + 11, 11, dark)          # outline
    rect(img, ox + 2, 4, ox + 10, 10, body)
    if open_:
        for i, y in enumerate(range(6, 12)):
            rect(img, ox + 3 - min(i, 2), y, ox + 12 - min(i, 2), y, dark if y in (6, 11) else body)
            img[y][ox + 3 - min(i, 2)] = dark
            img[y][ox + 12 - min(i, 2)] = dark


def main():
    yellow, brown = (250, 210, 60, 255), (150, 110, 20, 255)
    blue, navy = (90, 140, 230, 255), (20, 40, 130, 255)
    strip = canvas(52, 13, WHITE)
    folder(strip, 0, yellow, brown, False)
    folder(strip, 13, yellow, brown, True)
    folder(strip, 26, blue, navy, False)
    folder(strip, 39, blue, navy, True)
    png(os.path.join(HERE, "folders.png"), strip)

    # Request IP: two screens with arrows between them.
    req = canvas(16, 16, (0, 0, 0, 0))
    green, dark = (40, 160, 70, 255), (20, 60, 30, 255)
    rect(req, 0, 2, 6, 7, dark); rect(req, 1, 3, 5, 6, green)
    rect(req, 9, 8, 15, 13, dark); rect(req, 10, 9, 14, 12, green)
    for i in range(5):
        req[4][8 + i] = dark
        req[11][3 + i] = dark
    req[3][11] = req[5][11] = dark
    req[10][4] = req[12][4] = dark
    png(os.path.join(HERE, "request_ip.png"), req)

    # Program icon: a parcel with a wing.
    icon = canvas(64, 64, (0, 0, 0, 0))
    parcel, edge, wing = (210, 160, 90, 255), (120, 80, 30, 255), (240, 240, 250, 255)
    rect(icon, 8, 24, 47, 57, edge); rect(icon, 10, 26, 45, 55, parcel)
    rect(icon, 26, 24, 29, 57, edge); rect(icon, 8, 38, 47, 40, edge)
    for i in range(18):
        rect(icon, 36 + i // 2, 6 + i, 62 - i // 3, 7 + i, wing)
        icon[6 + i][36 + i // 2] = (90, 90, 120, 255)
    png(os.path.join(HERE, "icon.png"), icon)


main()
