#!/usr/bin/env python3
"""Draws the maker's logos of the video-call options' about page, which
`handset image init` puts in the device's \\Windows:

    VELMORABOUTLOGO.BMP   96 x 36, the normal presentation's logo
    VELMORABOUTLOGO2.BMP  109 x 41, the large-button presentation's logo

A blue disc with a white chevron and the word "Velmor" in blue strokes, on
white, as 24-bit bottom-up BMP files, drawn stroke by stroke with 4x4
supersampling so the repository holds no picture of unknown origin.

Run from the repository's top folder:  python3 tools/gen_about_logos.py
"""
import math
import os
import struct

OUT = os.path.join("handset", "image", "root", "Windows")
SAMPLES = 4
WHITE = (0xFF, 0xFF, 0xFF)
BLUE = (0x1F, 0x4E, 0x9C)

# The word's letters as strokes in a box one unit high (the capital's
# height; the x-height is 0.62), each letter with its advance. A stroke is a
# polyline of (x, y) points, y growing downwards from the cap line.
XH = 1 - 0.62


def arc(cx, cy, rx, ry, start, end, steps=24):
    """Points of an elliptic arc, angles in degrees, 0 to the right, counter-clockwise on screen."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


MID = (XH + 1) / 2  # the middle of the x-height
RX = 0.27           # the round letters' half width
RY = (1 - XH) / 2
LETTERS = [
    ("V", 0.78, [[(0.0, 0.0), (0.36, 1.0), (0.72, 0.0)]]),
    ("e", 0.66, [[(0.04, MID), (0.58, MID)] + arc(0.31, MID, RX, RY, 0, 315)]),
    ("l", 0.26, [[(0.08, 0.0), (0.08, 1.0)]]),
    ("m", 0.92, [[(0.06, 1.0), (0.06, XH)],
                 [(0.06, 1.0)] + arc(0.26, XH + 0.2, 0.20, 0.2, 180, 0, 12) + [(0.46, 1.0)],
                 [(0.46, XH + 0.2)] + arc(0.66, XH + 0.2, 0.20, 0.2, 180, 0, 12) + [(0.86, 1.0)]]),
    ("o", 0.66, [arc(0.31, MID, RX, RY, 0, 360, 32)]),
    ("r", 0.44, [[(0.06, 1.0), (0.06, XH)], [(0.06, XH + 0.22)] + arc(0.30, XH + 0.22, 0.24, 0.22, 180, 60, 8)]),
]


def segments(strokes):
    for pts in strokes:
        for a, b in zip(pts, pts[1:]):
            yield a, b


def distance(p, a, b):
    """The distance from p to the segment a-b."""
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def layout(width, height):
    """The emblem's centre and radius, the word's strokes in pixels and its stroke width."""
    radius = height * 0.42
    emblem = (height * 0.5, height * 0.5, radius)
    cap = height * 0.46
    stroke = max(1.6, height * 0.075)
    advance = sum(a for _, a, _ in LETTERS)
    left = height * 1.05
    scale = min(cap, (width - left - height * 0.1) / advance)
    top = (height - scale) / 2
    word = []
    x = left
    for _, adv, strokes in LETTERS:
        for a, b in segments(strokes):
            word.append(((x + a[0] * scale, top + a[1] * scale), (x + b[0] * scale, top + b[1] * scale)))
        x += adv * scale
    return emblem, word, stroke


def colour_at(p, emblem, word, stroke):
    cx, cy, r = emblem
    dx, dy = p[0] - cx, p[1] - cy
    if dx * dx + dy * dy <= r * r:
        # A white chevron across the disc.
        chevron = [((cx - r * 0.5, cy - r * 0.45), (cx, cy + r * 0.5)), ((cx, cy + r * 0.5), (cx + r * 0.5, cy - r * 0.45))]
        if min(distance(p, a, b) for a, b in chevron) <= r * 0.14:
            return WHITE
        return BLUE
    if min(distance(p, a, b) for a, b in word) <= stroke / 2:
        return BLUE
    return WHITE


def render(width, height):
    emblem, word, stroke = layout(width, height)
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES), emblem, word, stroke)
                    for i in range(3):
                        acc[i] += c[i]
            row.append(tuple(v // (SAMPLES * SAMPLES) for v in acc))
        rows.append(row)
    return rows


def bmp(rows):
    """A 24-bit BITMAPINFOHEADER file, rows bottom-up, each padded to 4 bytes."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    return file_header + header + bytes(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, width, height in (("VELMORABOUTLOGO.BMP", 96, 36), ("VELMORABOUTLOGO2.BMP", 109, 41)):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bmp(render(width, height)))


if __name__ == "__main__":
    main()
