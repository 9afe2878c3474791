#!/usr/bin/env python3
"""Writes camdial/camdial.ico: the launcher's application icon.

A white video camera (body and lens hood) on a green rounded square, in
16x16 and 32x32, 32 bits per pixel with an AND mask, drawn with 4x4
supersampling. Run it after changing the picture:
    python3 tools/gen_camdial_icon.py camdial/camdial.ico
"""
import struct
import sys

SIZES = (16, 32)
SAMPLES = 4
GREEN = (0x2E, 0x9E, 0x4F)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded(x, y, x0, y0, x1, y1, r):
    """Whether (x, y) lies in the rectangle [x0, x1] x [y0, y1] with corners of radius r."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shape(x, y):
    """The colour at (x, y) in the unit square, or None where transparent."""
    if not inside_rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.2):
        return None
    # Camera body.
    if inside_rounded(x, y, 0.14, 0.30, 0.64, 0.70, 0.07):
        return WHITE
    # Lens hood: a trapezoid widening to the right.
    if 0.64 <= x <= 0.88:
        half = 0.08 + (x - 0.64) * 0.55
        if abs(y - 0.5) <= half:
            return WHITE
    return GREEN


def render(size):
    """BGRA rows, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shape((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (acc[i] // hits for i in range(3))
                row.append((b, g, r, hits * 255 // (SAMPLES * SAMPLES)))
        rows.append(row)
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, XOR bitmap (bottom-up), AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes(c for px in row for c in px) for row in reversed(rows))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "camdial/camdial.ico"
    images = [icon_image(s) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
