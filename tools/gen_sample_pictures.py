#!/usr/bin/env python3
"""Draws the sample pictures that `handset image init` puts in the device's
\\My Documents\\My Pictures: small 24-bit BMP and PNG files, drawn here
pixel by pixel so the repository holds no picture of unknown origin.

Run from the repository's top folder:  python3 tools/gen_sample_pictures.py
"""
import os
import struct
import zlib

OUT = os.path.join("handset", "image", "root", "My Documents", "My Pictures")


def sunset(x, y, w, h):
    # A sky darkening to the top, a sun, and the sea below the horizon.
    horizon = h * 2 // 3
    if y >= horizon:
        return (20, 60 + (y - horizon) * 2, 120 + (y - horizon) * 3)
    dx, dy = x - w * 2 // 3, y - horizon + h // 8
    if dx * dx + dy * dy < (h // 6) ** 2:
        return (255, 220, 80)
    return (250 - y * 2, 120 + y * 2, 60 + y)


def meadow(x, y, w, h):
    if y > h // 2:
        return (40, 140 + (x * 3 + y) % 40, 50)
    if (x - w // 4) ** 2 + (y - h // 4) ** 2 < (h // 8) ** 2:
        return (255, 255, 255)
    return (120, 170, 235)


def tiles(x, y, w, h):
    return (200, 60, 60) if ((x // 8) + (y // 8)) % 2 else (240, 230, 210)


def pixels(draw, w, h):
    return [[tuple(max(0, min(255, c)) for c in draw(x, y, w, h)) for x in range(w)] for y in range(h)]


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_bmp(os.path.join(OUT, "Sunset.bmp"), pixels(sunset, 96, 72))
    write_bmp(os.path.join(OUT, "Tiles.bmp"), pixels(tiles, 48, 48))
    write_png(os.path.join(OUT, "Meadow.png"), pixels(meadow, 96, 72))
    write_png(os.path.join(OUT, "Sunset.png"), pixels(sunset, 64, 48))


if __name__ == "__main__":
    main()
