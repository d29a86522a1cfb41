#!/usr/bin/env python3
"""Writes a 213 x 119, 24-bit, bottom-up BMP without a colour table whose
pixel (x, y), counted from the top-left, is red x, green 2y, blue BLUE, so a
test can tell every pixel of the picture from every other.

usage: make_test_skin.py OUT.bmp BLUE
"""
import struct
import sys

WIDTH, HEIGHT = 213, 119


def main():
    out, blue = sys.argv[1], int(sys.argv[2], 0)
    stride = (WIDTH * 3 + 3) & ~3
    rows = []
    for y in reversed(range(HEIGHT)):           # bottom-up
        row = bytearray()
        for x in range(WIDTH):
            row += bytes((blue, 2 * y, x))      # stored blue, green, red
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
