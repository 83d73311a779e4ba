#!/usr/bin/python3
"""An independent model of the card-select control's track, written from its
definition: checks the table test_ui leaves in <folder>/track.txt (the track
points and field of view, the Catmull-Rom placement and its derivative, the
card positions, the scroll bound and the card frame's shading texels) to
1e-5.  Usage: cardselect_model.py <folder>"""
import math
import os
import sys

TOLERANCE = 1e-5


def track(card_width, card_height, end_depth, centre_depth, visible, aspect):
    b = 1.2 * card_height
    if 2 / aspect > b:
        span, fov = 2.0, math.radians(75)
    else:
        span, fov = aspect * b, 2 * math.atan(aspect * b * 0.3836635)
    e = (card_width + span) / 2
    f = e * (centre_depth - end_depth)
    points = []
    for k in range(visible - 1):
        g = math.pi * k / (visible - 2)
        points.append((-e * math.cos(g), 0.0, f * math.sin(g) + end_depth))
    return points, fov


def catmull_rom(points, t):
    count = len(points)
    b = t * (count - 1)
    i0, i1 = math.floor(b), math.ceil(b)
    p0 = points[max(i0 - 1, 0)]
    p1, p2 = points[i0], points[i1]
    p3 = points[i1 + 1] if i1 + 1 < count else points[i1]
    u = b - i0
    # The uniform Catmull-Rom basis and its derivative.
    w = (-0.5 * u ** 3 + u ** 2 - 0.5 * u, 1.5 * u ** 3 - 2.5 * u ** 2 + 1,
         -1.5 * u ** 3 + 2 * u ** 2 + 0.5 * u, 0.5 * u ** 3 - 0.5 * u ** 2)
    d = (-1.5 * u ** 2 + 2 * u - 0.5, 4.5 * u ** 2 - 5 * u, -4.5 * u ** 2 + 4 * u + 0.5, 1.5 * u ** 2 - u)
    ps = (p0, p1, p2, p3)
    at = tuple(sum(w[k] * ps[k][c] for k in range(4)) for c in range(3))
    tangent = tuple(sum(d[k] * ps[k][c] for k in range(4)) for c in range(3))
    return at, tangent


def main():
    folder = sys.argv[1]
    lines = open(os.path.join(folder, "track.txt")).read().splitlines()
    failed = checked = 0
    tracks = {}

    def near(what, got, expected):
        nonlocal failed, checked
        checked += 1
        if abs(got - expected) > TOLERANCE:
            print("%s: %.9g, the model says %.9g" % (what, got, expected))
            failed += 1

    for line in lines:
        w = line.split()
        if w[0] == "track":
            cw, ch, end, centre = map(float, w[1:5])
            visible, aspect, fov = int(w[5]), float(w[6]), float(w[7])
            values = list(map(float, w[8:]))
            points, model_fov = track(cw, ch, end, centre, visible, aspect)
            tracks[(visible, w[6])] = points
            near("fov V=%d a=%s" % (visible, w[6]), fov, model_fov)
            if len(values) != 3 * len(points):
                print("track V=%d: %d points, the model has %d" % (visible, len(values) // 3, len(points)))
                failed += 1
                continue
            for k, p in enumerate(points):
                for c in range(3):
                    near("track V=%d a=%s point %d[%d]" % (visible, w[6], k, c), values[3 * k + c], p[c])
        elif w[0] == "spline":
            visible, t = int(w[1]), float(w[3])
            values = list(map(float, w[4:]))
            at, tangent = catmull_rom(tracks[(visible, w[2])], t)
            for c in range(3):
                near("spline V=%d a=%s t=%s at[%d]" % (visible, w[2], w[3], c), values[c], at[c])
                near("spline V=%d a=%s t=%s tangent[%d]" % (visible, w[2], w[3], c), values[3 + c], tangent[c])
        elif w[0] == "limit":
            n, v = int(w[1]), int(w[2])
            near("limit n=%d V=%d" % (n, v), float(w[3]), (n + 3 - v) / (2 * (v - 1)))
        elif w[0] == "position":
            n, v, i, s = int(w[1]), int(w[2]), int(w[3]), float(w[4])
            near("position n=%d V=%d i=%d s=%s" % (n, v, i, w[4]), float(w[5]),
                 0.5 - 0.5 * (n - 1) / (v - 1) + i / (v - 1) + s)
        elif w[0] == "shade":
            i, j, v = int(w[1]), int(w[2]), int(w[3])
            x, y = 2 * (i / 32 - 0.5), 2 * (j / 32 - 0.5)
            expected = math.floor(200 * max(0.0, 1 - math.sqrt(x * x + y * y)) ** 2)
            checked += 1
            if v != expected:
                print("shade %d %d: %d, the model says %d" % (i, j, v, expected))
                failed += 1
    print("cardselect model: %d values checked, %d differ" % (checked, failed))
    sys.exit(1 if failed or not checked else 0)


main()
