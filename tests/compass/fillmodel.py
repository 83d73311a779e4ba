#!/usr/bin/env python3
"""An independent model of the compass minimap's fill rules, written from
their definition: for each scenario it walks the centre through its steps
and writes the expected 128 x 128 DXT1 buffer after every step
(data/<scenario>-<step>.bin) and the chunk pictures loaded, in order
(data/<scenario>-loads.txt).  compassfill_test.cpp builds the same pictures
and compares.  Run it to write the files again.

The pictures: block (bx, by) of a picture tagged t holds the bytes
t, bx & 255, bx >> 8, by & 255, by >> 8, t ^ 0x5A, (7 bx + 13 by) & 255, 0xA5.
Chunk (cx, cy) is tagged 0x40 + cx + 8 cy; the own picture 0x10; the
fallback 0xF0."""
import math
import os

S = 128
REACH = 4500 / 96
CHUNK = 512


def block(tag, bx, by):
    return bytes([tag, bx & 255, bx >> 8, by & 255, by >> 8, tag ^ 0x5A, (7 * bx + 13 * by) & 255, 0xA5])


class Scenario:
    def __init__(self, name, mission, steps, fallback, own=None, own_named=False, origin=(0, 0),
                 chunks=lambda cx, cy: True):
        self.name, self.mission, self.steps = name, mission, steps
        self.fallback, self.own, self.own_named, self.origin = fallback, own, own_named, origin
        self.chunks = chunks  # whether chunk (cx, cy) has a 512-texel picture
        self.cache = [[-1, -1, 0] for _ in range(4)]  # x, y, stamp
        self.stamp = 0
        self.loads = []

    def chunk_has_picture(self, cx, cy):
        for slot in self.cache:
            if slot[0] == cx and slot[1] == cy:
                slot[2] = self.stamp
                return self.chunks(cx, cy)
        oldest = min(range(4), key=lambda i: (self.cache[i][2], i))
        self.cache[oldest] = [cx, cy, self.stamp]
        self.loads.append((cx, cy))
        return self.chunks(cx, cy)

    def fallback_block(self, x, y):
        w, h = self.fallback
        return block(0xF0, (x % w) // 4, (y % h) // 4)

    def source(self, x, y):
        mx0, my0, mx1, my1 = self.mission
        if not (mx0 < mx1 and my0 < my1 and mx0 <= x < mx1 and my0 <= y < my1):
            return self.fallback_block(x, y)
        if self.own_named:
            if self.own is None:
                return self.fallback_block(x, y)
            w, h = self.own
            return block(0x10, (x % w) // 4, (y % h) // 4)
        wx, wy = x + self.origin[0], y + self.origin[1]
        if wx < 0 or wy < 0:
            return self.fallback_block(x, y)
        cx, cy = wx // CHUNK, wy // CHUNK
        if not self.chunk_has_picture(cx, cy):
            return self.fallback_block(x, y)
        return block(0x40 + cx + 8 * cy, (wx % CHUNK) // 4, (wy % CHUNK) // 4)

    def fill(self, buf, x0, y0, x1, y1):
        for y in range(y0, y1, 4):
            for x in range(x0, x1, 4):
                at = (((y % S) // 4) * (S // 4) + (x % S) // 4) * 8
                buf[at:at + 8] = self.source(x, y)

    def run(self, folder):
        buf = bytearray(S * S // 2)
        loaded = None
        for n, (tx, ty) in enumerate(self.steps):
            need = (math.floor(tx - REACH) // 32 * 32, math.floor(ty - REACH) // 32 * 32,
                    -(-math.ceil(tx + REACH) // 32) * 32, -(-math.ceil(ty + REACH) // 32) * 32)
            if loaded is None or not (loaded[0] <= need[0] and loaded[1] <= need[1] and
                                      need[2] <= loaded[2] and need[3] <= loaded[3]):
                self.stamp += 1
                x0, y0, x1, y1 = need
                if loaded is None or not (loaded[0] < x1 and x0 < loaded[2] and loaded[1] < y1 and y0 < loaded[3]):
                    self.fill(buf, x0, y0, x1, y1)
                else:
                    # What is new, in this order: the rows above the texels
                    # held, the rows below, then within the shared rows the
                    # columns left and right of them.
                    sy0, sy1 = max(y0, loaded[1]), min(y1, loaded[3])
                    self.fill(buf, x0, y0, x1, sy0)
                    self.fill(buf, x0, sy1, x1, y1)
                    self.fill(buf, x0, sy0, loaded[0], sy1)
                    self.fill(buf, loaded[2], sy0, x1, sy1)
                loaded = need
            with open(os.path.join(folder, "%s-%d.bin" % (self.name, n)), "wb") as f:
                f.write(buf)
        with open(os.path.join(folder, "%s-loads.txt" % self.name), "w") as f:
            f.write("".join("%d %d\n" % load for load in self.loads))


SCENARIOS = [
    # The demo map, 64 texels square, with a picture of its own of 24 x 16
    # (repeated across the map), near its top-left corner and then its
    # bottom-right one: the fallback of 16 x 8 around it.
    Scenario("own", (0, 0, 64, 64), [(10.5, 7.25), (60.0, 50.0)], (16, 8), own=(24, 16), own_named=True),
    # A map that names a picture the fill cannot use: the fallback everywhere.
    Scenario("ownrefused", (0, 0, 64, 64), [(30.0, 30.0)], (8, 8), own_named=True),
    # A map of 2048 x 1024 texels at (488, 1020) on the world map: crossing
    # chunk lines, five chunks in turn through four slots, back to the first
    # one (loaded again); chunk (2, 2) has no 512-texel picture.
    Scenario("chunks", (0, 0, 2048, 1024), [(20.0, 3.0), (700.0, 300.0), (1500.0, 900.0), (1500.0, 40.0),
                                            (20.0, 3.0)], (32, 32), origin=(488, 1020),
             chunks=lambda cx, cy: (cx, cy) != (2, 2)),
]

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
    os.makedirs(folder, exist_ok=True)
    for scenario in SCENARIOS:
        scenario.run(folder)
