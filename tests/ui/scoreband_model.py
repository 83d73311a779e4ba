#!/usr/bin/python3
"""An independent model of the score history graph's series band, written
from its definition: checks the table test_ui leaves in <folder>/bands.txt
(each case's samples, view and the vertices and triangles the client built)
to 1e-4 (relative past 512 units, where a float holds no finer steps).

The band: samples lie 32/15 units apart from x = 2 * first, at
y = 12 + min(v, 255) / 255 * (h - 12); at most floor(w) samples are drawn.
Each segment's edges run 1.5 units off along its normal (the first
segment's normal taken with a run of 2).  Vertices: the first sample's two
edge points, then per later sample the two end points of the segment that
ends there and, at inner samples, a joint point: the inner edge point, or
where the rise changes by at least 32/15 the meeting of the two segments'
inner edges (parameter on the first clamped to 0..1, 1 when parallel), from
which the next segment's inner side starts.  Triangles: per segment
(start upper, start lower, end upper), (end upper, start lower, end lower);
per joint (end upper, end lower, joint).
Usage: scoreband_model.py <folder>"""
import math
import os
import sys

TOLERANCE = 1e-4
STEP = 32.0 / 15.0
R = 1.5


def band(samples, first, w, h):
    seen = samples[first:]
    m = min(len(seen), int(w) if w > 0 else 0, 21845)
    if m < 2:
        return [], []
    pts = [(2 * first + k * STEP, 12 + min(v, 255) / 255.0 * (h - 12)) for k, v in enumerate(seen[:m])]

    def normal(j):
        dx = 2.0 if j == 0 else STEP
        dy = pts[j + 1][1] - pts[j][1]
        n = math.hypot(dx, dy)
        return (-dy / n, dx / n)

    def off(p, n, s):
        return (p[0] + s * R * n[0], p[1] + s * R * n[1])

    verts, tris = [], []
    n0 = normal(0)
    verts += [off(pts[0], n0, 1), off(pts[0], n0, -1)]
    su, sl = 0, 1
    for k in range(1, m):
        n = normal(k - 1)
        u, l = len(verts), len(verts) + 1
        verts += [off(pts[k], n, 1), off(pts[k], n, -1)]
        tris += [(su, sl, u), (u, sl, l)]
        su, sl = u, l
        if k + 1 >= m:
            break
        prev, p, nxt = pts[k - 1], pts[k], pts[k + 1]
        turn = (nxt[1] - p[1]) - (p[1] - prev[1])
        side = 1 if turn > 1e-9 else -1
        joint = verts[u] if side > 0 else verts[l]
        if abs(turn) >= STEP - 1e-9:
            n1 = normal(k)
            p1, d1 = off(prev, n, side), (p[0] - prev[0], p[1] - prev[1])
            p2, d2 = off(p, n1, side), (nxt[0] - p[0], nxt[1] - p[1])
            det = d1[0] * d2[1] - d1[1] * d2[0]
            t = 1.0
            if abs(det) > 1e-12:
                t = ((p2[0] - p1[0]) * d2[1] - (p2[1] - p1[1]) * d2[0]) / det
            t = min(max(t, 0.0), 1.0)
            joint = (p1[0] + t * d1[0], p1[1] + t * d1[1])
        j = len(verts)
        verts.append(joint)
        tris.append((u, l, j))
        if side > 0:
            su = j
        else:
            sl = j
    return verts, tris


def main():
    folder = sys.argv[1]
    lines = open(os.path.join(folder, "bands.txt")).read().splitlines()
    cases, failures = [], 0
    for line in lines:
        f = line.split()
        if f[0] == "case":
            cases.append({"name": f[1], "first": int(f[2]), "w": float(f[3]), "h": float(f[4]),
                          "samples": [int(x) for x in f[6:6 + int(f[5])]], "v": [], "t": []})
        elif f[0] == "v":
            cases[-1]["v"].append((float(f[1]), float(f[2])))
        elif f[0] == "t":
            cases[-1]["t"].append(tuple(int(x) for x in f[1:4]))
    if not cases:
        print("no cases")
        return 1
    for c in cases:
        verts, tris = band(c["samples"], c["first"], c["w"], c["h"])
        if len(verts) != len(c["v"]) or tris != c["t"]:
            print("%s: %d vertices, %d triangles; the model %d, %d" % (c["name"], len(c["v"]), len(c["t"]),
                                                                       len(verts), len(tris)))
            failures += 1
            continue
        for i, (a, b) in enumerate(zip(verts, c["v"])):
            if any(abs(x - y) > TOLERANCE * max(1.0, abs(x) / 512) for x, y in zip(a, b)):
                print("%s vertex %d: %s, the model %s" % (c["name"], i, b, a))
                failures += 1
                break
    print("%d cases, %d failed" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
