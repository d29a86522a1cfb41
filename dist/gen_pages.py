#!/usr/bin/env python3
"""Draws the installer's two pictures: the tall one beside the welcome and
finish pages and the small one in the other pages' header, both showing
Tavrin's camcorder from the application icon, drawn larger from the same
shapes (res/gen_art.py).

    python3 dist/gen_pages.py           rewrite dist/pages/*.bmp
    python3 dist/gen_pages.py --check   exit 1 if a committed file differs

Committed for the same reason as the program's pictures: makensis needs the
files, not Python.
"""

import argparse
import os
import sys

DIST_DIR = os.path.dirname(os.path.abspath(__file__))
PAGES_DIR = os.path.join(DIST_DIR, "pages")
# Read from res/, nothing written there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(DIST_DIR, "..", "res"))

import gen_art  # noqa: E402

# Samples per picture pixel along each side.
SAMPLES = 4

WIZARD_W, WIZARD_H = 164, 314
WIZARD_TOP = (238, 242, 248)
WIZARD_BOTTOM = (176, 190, 212)
HEADER_W, HEADER_H = 150, 57
HEADER_BACK = (255, 255, 255)


def camcorder(scale):
    """The icon's camcorder, 32 * scale pixels square: rows of (r, g, b, a)."""
    cv = gen_art.Canvas(0, 0, 32, 32, scale * SAMPLES)
    gen_art.draw_camcorder(cv, gen_art.ICON_CAMCORDER, gen_art.ICON_PALETTE)
    # A picture pixel is a smaller block of samples than an icon pixel.
    return cv.pixels(SAMPLES)


def put(img, pix, left, top):
    for dy, row in enumerate(pix):
        for dx, (r, g, b, a) in enumerate(row):
            bg = img[top + dy][left + dx]
            img[top + dy][left + dx] = tuple(gen_art.byte(c * a + k * (1 - a)) for c, k in zip((r, g, b), bg))


def wizard():
    img = [[gen_art.shade(WIZARD_TOP, WIZARD_BOTTOM, y, WIZARD_H - 1)] * WIZARD_W for y in range(WIZARD_H)]
    pix = camcorder(4)
    put(img, pix, (WIZARD_W - len(pix)) // 2, 48)
    return gen_art.bmp_file(img)


def header():
    img = [[HEADER_BACK] * HEADER_W for _ in range(HEADER_H)]
    pix = camcorder(1)
    put(img, pix, HEADER_W - len(pix) - 12, (HEADER_H - len(pix)) // 2)
    return gen_art.bmp_file(img)


def generate():
    return {"wizard.bmp": wizard(), "header.bmp": header()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare with the files in dist/pages instead of writing")
    args = parser.parse_args()
    return gen_art.check_or_write(generate(), PAGES_DIR, "dist/pages", "gen_pages.py", args.check)

if __name__ == "__main__":
    sys.exit(main())
