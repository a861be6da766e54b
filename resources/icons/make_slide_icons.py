#!/usr/bin/env python3
"""Draws the slide show overlay's state icons as 32 x 32 icon files beside
this script (Slide*.ico): 32-bit colour with a transparency mask. The
overlay floats on the black show and cuts its window to non-black pixels,
so the drawings use no pure black. Run again after changing a drawing; the
outputs are checked in."""
import math
import os
import struct

S = 32
INK = (70, 78, 96)
RED = (220, 52, 40)
GOLD = (232, 176, 30)
WHITE = (245, 245, 245)
GREEN = (60, 180, 90)


class Canvas:
    def __init__(self):
        self.px = [[None] * S for _ in range(S)]

    def inside(self, test, c):
        # 4 x 4 samples a pixel; a pixel more than half covered takes the colour.
        for y in range(S):
            for x in range(S):
                n = sum(1 for sy in range(4) for sx in range(4) if test(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                if n >= 8:
                    self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        self.inside(lambda x, y: x0 <= x < x1 and y0 <= y < y1, c)

    def ring(self, cx, cy, r0, r1, c, upper_only=False):
        self.inside(lambda x, y: r0 <= math.hypot(x - cx, y - cy) <= r1 and (not upper_only or y <= cy), c)

    def poly(self, pts, c):
        def test(x, y):
            sign = None
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                d = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
                if d != 0:
                    if sign is None:
                        sign = d > 0
                    elif sign != (d > 0):
                        return False
            return True
        self.inside(test, c)

    def save_ico(self, path):
        xor = b""
        mask = b""
        for y in reversed(range(S)):
            bits = 0
            for x in range(S):
                p = self.px[y][x]
                if p is None:
                    xor += bytes((0, 0, 0, 0))
                    bits |= 1 << (31 - x)
                else:
                    xor += bytes((p[2], p[1], p[0], 255))
            mask += struct.pack(">I", bits)
        header = struct.pack("<IiiHHIIiiII", 40, S, S * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        image = header + xor + mask
        with open(path, "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 1))
            f.write(struct.pack("<BBBBHHII", S, S, 0, 0, 1, 32, len(image), 22))
            f.write(image)


def locked(c):       # a padlock
    c.ring(16, 14, 5, 8, INK, upper_only=True)
    c.rect(8, 14, 11, 17, INK)
    c.rect(21, 14, 24, 17, INK)
    c.rect(5, 16, 27, 30, INK)
    c.rect(7, 18, 25, 28, GOLD)
    c.rect(15, 20, 17, 26, INK)


def marked(c):       # a red flag on its pole
    c.rect(7, 3, 10, 30, INK)
    c.poly([(10, 4), (27, 10), (10, 17)], RED)


def playing(c):      # a play triangle in a green disc
    c.ring(16, 16, 0, 14, GREEN)
    c.poly([(12, 9), (12, 23), (23, 16)], WHITE)


ICONS = {
    "SlideLocked.ico": locked,
    "SlideMarked.ico": marked,
    "SlidePlaying.ico": playing,
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in ICONS.items():
        canvas = Canvas()
        draw(canvas)
        canvas.save_ico(os.path.join(here, name))
