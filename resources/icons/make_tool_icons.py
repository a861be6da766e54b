#!/usr/bin/env python3
"""Draws the main window's tool-button icons as 20 x 20 icon files into
resources/UI (tool_*.ico): 32-bit colour with a transparency mask, so that a
disabled button can draw the icon's shape greyed. Run again after changing a
drawing; the outputs are checked in."""
import math
import os
import struct

W = H = 20
KEY = (255, 0, 255)
INK = (40, 56, 84)
BLUE = (44, 110, 200)
RED = (200, 48, 40)
GOLD = (226, 168, 24)
GREY = (150, 156, 166)
WHITE = (255, 255, 255)
GREEN = (40, 150, 70)


class Canvas:
    def __init__(self):
        self.px = [[KEY] * W for _ in range(H)]

    def set(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H and (x, y) != (0, 0):
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1.0):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 3) + 1
        r = (width - 1) / 2.0
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dy in range(-int(math.ceil(r)), int(math.ceil(r)) + 1):
                for dx in range(-int(math.ceil(r)), int(math.ceil(r)) + 1):
                    if dx * dx + dy * dy <= r * r + 0.25:
                        self.set(x + dx, y + dy, c)

    def disc(self, cx, cy, rad, c):
        for y in range(H):
            for x in range(W):
                if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                    self.set(x, y, c)

    def ring(self, cx, cy, rad, c, width=1.6, a0=0, a1=360):
        steps = 240
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            x, y = cx + rad * math.cos(a), cy - rad * math.sin(a)
            self.line(x, y, x, y, c, width)

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if (ya <= y + 0.5 < yb) or (yb <= y + 0.5 < ya):
                    xs.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for j in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[j] - 0.5)), int(math.floor(xs[j + 1] - 0.5)) + 1):
                    self.set(x, y, c)

    def save_ico(self, path):
        # One 32-bit image: BITMAPINFOHEADER (height doubled), BGRA rows
        # bottom-up, then the 1-bit AND mask (1 = see-through), rows padded to 4 bytes.
        xor = b""
        for y in range(H - 1, -1, -1):
            for (r, g, b) in self.px[y]:
                xor += bytes((b, g, r, 0 if (r, g, b) == KEY else 255))
        mask_row = ((W + 31) // 32) * 4
        mask = b""
        for y in range(H - 1, -1, -1):
            bits = 0
            row = bytearray(mask_row)
            for x, px in enumerate(self.px[y]):
                if px == KEY:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(row)
        info = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        image = info + xor + mask
        header = struct.pack("<HHH", 0, 1, 1)
        entry = struct.pack("<BBBBHHII", W, H, 0, 0, 1, 32, len(image), 6 + 16)
        with open(path, "wb") as f:
            f.write(header + entry + image)

    def save(self, path):
        row = (W * 3 + 3) & ~3
        data = b""
        for y in range(H - 1, -1, -1):
            line = b"".join(bytes((b, g, r)) for (r, g, b) in self.px[y])
            data += line + b"\0" * (row - W * 3)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def review(c):       # a magnifier over a picture
    c.rect(2, 3, 13, 12, WHITE)
    c.frame(2, 3, 13, 12, INK)
    c.poly([(3, 11), (7, 6), (10, 10), (12, 8), (12, 11)], GREEN)
    c.ring(12, 11, 4, BLUE, 1.8)
    c.line(15, 14, 18, 17, INK, 2.4)


def save_as(c):      # a floppy disk
    c.rect(3, 3, 16, 16, BLUE)
    c.rect(6, 3, 13, 8, WHITE)
    c.rect(11, 4, 12, 7, INK)
    c.rect(5, 11, 14, 16, WHITE)
    c.line(6, 13, 13, 13, GREY)
    c.frame(3, 3, 16, 16, INK)


def print_icon(c):   # a printer with a sheet
    c.rect(6, 2, 13, 7, WHITE)
    c.frame(6, 2, 13, 7, INK)
    c.rect(2, 7, 17, 13, GREY)
    c.frame(2, 7, 17, 13, INK)
    c.rect(6, 11, 13, 17, WHITE)
    c.frame(6, 11, 13, 17, INK)
    c.line(8, 13, 11, 13, GREY)
    c.line(8, 15, 11, 15, GREY)
    c.set(15, 9, GREEN)


def reelshow(c):     # a screen with a play triangle
    c.rect(2, 3, 17, 14, INK)
    c.poly([(7.5, 5.5), (7.5, 12.5), (13.5, 9)], WHITE)
    c.line(9, 15, 10, 17, INK, 1.5)
    c.line(6, 17, 13, 17, INK, 1.5)


def rotate(c, arrow_left):
    if arrow_left:  # the arrow ends on the left: the turn runs right, over the top, to the left
        c.ring(10, 11, 6, BLUE, 2.0, -60, 160)
        c.poly([(1.5, 8.5), (9.5, 8.5), (5.5, 13.5)], BLUE)
    else:
        c.ring(10, 11, 6, BLUE, 2.0, 20, 240)
        c.poly([(10.5, 8.5), (18.5, 8.5), (14.5, 13.5)], BLUE)
    c.rect(8, 9, 12, 13, WHITE)
    c.frame(8, 9, 12, 13, INK)


def mark(c):         # a flag
    c.line(5, 2, 5, 18, INK, 1.8)
    c.poly([(6, 3), (16, 6), (6, 10)], RED)


def lock(c):         # a padlock
    c.ring(10, 8, 4, INK, 1.8, 0, 180)
    c.line(6, 8, 6, 10, INK, 1.8)
    c.line(14, 8, 14, 10, INK, 1.8)
    c.rect(4, 10, 16, 17, GOLD)
    c.frame(4, 10, 16, 17, INK)
    c.rect(9, 12, 11, 15, INK)


def delete(c):       # a waste bin with a red cross
    c.rect(5, 6, 14, 17, GREY)
    c.frame(5, 6, 14, 17, INK)
    c.line(3, 5, 16, 5, INK, 1.5)
    c.line(8, 3, 11, 3, INK, 1.5)
    c.line(7, 9, 12, 15, RED, 2.0)
    c.line(12, 9, 7, 15, RED, 2.0)


def information(c):  # an "i" in a blue disc
    c.disc(9.5, 9.5, 8, BLUE)
    c.rect(9, 4, 10, 5, WHITE)
    c.rect(9, 8, 10, 14, WHITE)
    c.rect(8, 14, 11, 15, WHITE)


ICONS = {
    "tool_review.ico": review,
    "tool_saveas.ico": save_as,
    "tool_print.ico": print_icon,
    "tool_reelshow.ico": reelshow,
    "tool_rotate_ccw.ico": lambda c: rotate(c, True),
    "tool_rotate_cw.ico": lambda c: rotate(c, False),
    "tool_mark.ico": mark,
    "tool_lock.ico": lock,
    "tool_delete.ico": delete,
    "tool_info.ico": information,
}

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "UI")
    for name, draw in ICONS.items():
        canvas = Canvas()
        draw(canvas)
        canvas.save_ico(os.path.join(out, name))
