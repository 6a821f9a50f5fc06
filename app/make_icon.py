#!/usr/bin/env python3
"""Draws the application icon: a silver disc with a green boot arrow, one
64 x 64 image with 32 bits per pixel, written as an .ico file."""
import math
import struct
import sys

SIZE = 64


def pixel(x, y):
    """BGRA of one pixel, antialiased by 4 x 4 supersampling."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            c = sample(px, py)
            if c:
                a = c[3] / 255.0
                for i in range(3):
                    acc[i] += c[i] * a
                acc[3] += a
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(acc[i] / acc[3]) for i in range(3)) + (int(255 * acc[3] / 16),)


def sample(px, py):
    cx = cy = SIZE / 2
    d = math.hypot(px - cx, py - cy)
    arrow = in_arrow(px, py)
    if arrow:
        return (60, 170, 40, 255)
    if d <= 30 and d >= 6:
        # silver with a rainbow sheen that turns with the angle
        ang = math.atan2(py - cy, px - cx)
        shade = 200 + int(40 * math.cos(2 * ang))
        tint = int(25 * math.sin(3 * ang))
        if d >= 28.5 or d <= 7.5:
            return (120, 120, 120, 255)
        return (min(255, shade + tint), shade, min(255, shade - tint), 255)
    return None


def in_arrow(px, py):
    # an arrow pointing down into the disc: shaft and head
    if 26 <= px <= 38 and 8 <= py <= 36:
        return True
    return 36 <= py <= 54 and abs(px - 32) <= (54 - py)


def main(path):
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up DIB rows
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    andmask = b"\0" * (SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    image = header + xor + andmask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
