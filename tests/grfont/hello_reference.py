#!/usr/bin/python3
"""Reference pages of "Hello" in the built-in font, one per text effect,
written from the rules of the font pipeline (glyph coding, spacing
profiles and pen, band layout, colour ramp, effect converters, ARGB 4444)
without the client's code: the client's pages must match them pixel for
pixel.  Reads the built-in glyph data from its generated source.

  hello_reference.py OUT_DIR
  hello_reference.py --check DIR     exit 1 when DIR's pages differ from these

Writes hello_<effect>.page: width and height (u16 each), then the page's
ARGB 4444 pixels (u16), rows top first.
"""
import os
import re
import struct
import sys

GREY = [0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255]
CELL_H, FIRST = 21, 0x21
LEVELS = (0, 255, 255, 255)
COLOR = (0x30, 0x90, 0xF0, 0xFF)           # B, G, R, A
TEXT = "Hello"
EFFECTS = {"none": 0, "bold": 0x1, "invert": 0x4, "outline": 0x8, "shadow": 0x10,
           "glow": 0x40, "strike": 0x80, "underline": 0x100, "hotkey": 0x2}   # hotkey: "_Hello"


def builtin_bytes():
    here = os.path.dirname(os.path.abspath(__file__))
    src = open(os.path.join(here, "..", "..", "engine", "gr", "fnt", "grfontbuiltin.cpp")).read()
    body = src[src.index("{") + 1:src.index("};")]
    return bytes(int(h, 16) for h in re.findall(r"0x([0-9a-fA-F]{2})", body))


class Nibbles:
    def __init__(self, data, offset):
        self.data, self.pos = data, offset * 2

    def next(self):
        b = self.data[self.pos // 2]
        v = b >> 4 if self.pos & 1 else b & 15
        self.pos += 1
        return v

    def small(self):
        n = self.next()
        return n if n < 8 else (n & 7) | self.next() << 3

    def run(self):
        a = self.next()
        total = a + 1
        while a == 15:
            a = self.next()
            total += a
        return total


def decode(data, offset):
    """(top, width, height, pixels, next offset)."""
    r = Nibbles(data, offset)
    top, w, h, kind = r.small(), r.small() + 1, r.small() + 1, r.next()
    px, high = [], kind == 15
    while len(px) < w * h:
        if kind == 1:
            i = r.next()
            px += [GREY[i]] * (r.run() if i in (0, 15) else 1)
        else:
            px += [255 if high else 0] * r.run()
            high = not high
    return top, w, h, px, (r.pos + 1) // 2


def glyphs():
    data, out, offset, ch = builtin_bytes(), {}, 0, FIRST
    while offset < len(data):
        top, w, h, px, offset = decode(data, offset)
        out[chr(ch)] = (top, w, h, px)
        ch += 1
    return out


def zone_profile(glyph, t):
    top, w, h, px = glyph
    lefts, widths = [0] * 4, [0] * 4
    for z in range(4):
        cols = [x for y in range(h) if 4 * (top + y) // CELL_H == z for x in range(w) if px[y * w + x] >= t]
        if cols:
            lefts[z], widths[z] = min(cols), max(cols) - min(cols) + 1
    return lefts, widths


def layout_positions(text, font, bold):
    """Pen walk of the line with zone profiles: x of each glyph, line width."""
    mid = (LEVELS[1] + LEVELS[0]) // 2
    s = (CELL_H + 23) // 24 + (1 if bold else 0)
    x, R, prev_profiled, xs, width = 0, [0, 0, 0, 0], True, [], 0
    for ch in text:
        L, W = zone_profile(font[ch], mid)
        # place: zone profile, spacing 0 after a profiled glyph, forced
        b = 0
        for i in range(4):
            if W[i]:
                x = max(x, R[i] - L[i] if L[i] <= R[i] else R[i])
                b = max(b, L[i] + W[i])
        x += 0 if prev_profiled else s
        b //= 3
        for i in range(4):
            if R[i] >= b:
                x = max(x, R[i] - b)
        xs.append(x)
        # advance by s
        x += s
        R = [max(x + (L[i] + W[i] if W[i] else 0), s + R[i]) for i in range(4)]
        width = max([x] + R)
        prev_profiled = True
    return xs, width


def pow2(n, least=4):
    p = least
    while p < n:
        p *= 2
    return p


def alpha(i):
    l0, l1 = LEVELS[0], LEVELS[1]
    if i <= l0:
        return 0
    if i < l1:
        return (i - l0) * COLOR[3] // (l1 - l0)
    return COLOR[3]


def colour(j):
    base = COLOR[:3]
    l1, l2, l3 = LEVELS[1], LEVELS[2], LEVELS[3]
    dark = [c * min(l1, l2) // l2 for c in base]
    b, g, r = base
    light = [min(255, (max(r, g) + 5 * b) // 3), min(255, (max(r, b) + 5 * g) // 3), min(255, (max(g, b) + 5 * r) // 3)]
    out = []
    for c in range(3):
        if j <= l1:
            out.append(dark[c])
        elif j <= l2:
            out.append(dark[c] + (base[c] - dark[c]) * (j - l1) // (l2 - l1))
        elif j < l3:
            out.append(base[c] + (light[c] - base[c]) * (j - l2) // (l3 - l2))
        else:
            out.append(light[c])
    return out


# The image library's 8-to-4-bit narrowing: the first byte of each 4-bit value.
NARROW_4 = [8, 25, 42, 59, 76, 93, 110, 127, 145, 162, 179, 196, 213, 230, 247]


def to4444(a, bgr):
    n = lambda v: sum(1 for t in NARROW_4 if v >= t)
    return n(a) << 12 | n(bgr[2]) << 8 | n(bgr[1]) << 4 | n(bgr[0])


def ramp():
    rows = [[0] * 256 for _ in range(17)]
    for j in range(256):
        c, a = colour(j), alpha(j)
        rows[0][j] = to4444(a, c)
        for r in range(1, 17):
            s = alpha((r - 1) * 16)
            k = (255 - s) * (255 - a) // 255
            q = 255 - k
            rows[r][j] = to4444(0, c) if k == 255 else to4444(q, [v * a // q for v in c])
    return rows


def convert(band, bw, bh, effect, rows):
    at = lambda x, y: band[y * bw + x] if 0 <= x < bw and 0 <= y < bh else 0
    out = []
    for y in range(bh):
        for x in range(bw):
            b = at(x, y)
            if effect == 0x1:
                v = rows[0][max(b, at(x - 1, y))]
            elif effect == 0x4:
                v = rows[0][255 - b]
            elif effect == 0x8:
                s = sum(at(x + dx, y + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1))
                v = rows[16][b] if s >= 512 else rows[s // 32 + 1][b] if s > 1 else rows[0][b]
            elif effect == 0x10:
                n = at(x - 1, y - 1)
                v = rows[n // 16 + 1][b] if n else rows[0][b]
            elif effect == 0x40:
                s = sum(at(x + dx, y + dy) for dy in range(-2, 3) for dx in range(-2, 3))
                g = s // 12
                v = rows[16][b] if g >= 256 else rows[s // 192 + 1][b] if g else rows[0][b]
            else:
                v = rows[0][b]
            out.append(v)
    return out


def page(flags):
    font = glyphs()
    xs, width = layout_positions(TEXT, font, flags & 0x1)
    bw, bh = pow2(width + 2), pow2(CELL_H + 1)
    band = [0] * (bw * bh)
    for ch, x in zip(TEXT, xs):
        top, w, h, px = font[ch]
        for y in range(h):
            for gx in range(w):
                col = x + 1 + gx                   # the band starts one column left of the text
                if col < bw:
                    i = (top + y) * bw + col
                    band[i] = max(band[i], px[y * w + gx])
    if flags & 0x2:                                # the underscore marks H: its columns underlined
        top, w, h, px = font[TEXT[0]]
        for col in range(xs[0] + 1, xs[0] + 1 + w):
            band[(CELL_H - 1) * bw + col] = 255
    if flags & 0x100:
        band[(CELL_H - 1) * bw:CELL_H * bw] = [255] * bw
    if flags & 0x80:
        row = CELL_H // 2
        band[row * bw:(row + 1) * bw] = [255] * bw
    pixels = convert(band, bw, bh, flags & 0x7D, ramp())
    pw = max(pow2(width + 2), bh)
    ph = bh
    while pw // ph > 8:
        ph *= 2
    out = [0] * (pw * ph)
    for y in range(bh):
        out[y * pw:y * pw + bw] = pixels[y * bw:(y + 1) * bw]
    return pw, ph, out


def main():
    check = sys.argv[1] == "--check"
    out_dir = sys.argv[2] if check else sys.argv[1]
    stale = []
    for name, flags in EFFECTS.items():
        pw, ph, px = page(flags)
        data = struct.pack("<HH", pw, ph) + struct.pack("<%dH" % len(px), *px)
        path = os.path.join(out_dir, "hello_%s.page" % name)
        if check:
            if not os.path.exists(path) or open(path, "rb").read() != data:
                stale.append(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for path in stale:
        print("hello_reference: %s differs from the reference" % path)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
