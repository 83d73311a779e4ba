#!/usr/bin/python3
"""Checks the frontier tracer's lines against scikit-image's marching squares
(measure.find_contours) on the same sampled field, for every file the test
program wrote (one per faction):
  - every traced node lies within one cell of the independent contour, and
    every contour point within one cell of a traced node (no line missing,
    none invented);
  - the traced chains close where the contours close, as many of each.
Vertices out of every influence ("-") are masked out: the tracer crosses
nothing there.  Usage: frontier_contours.py <folder of faction*.txt>"""
import glob
import math
import os
import sys

import numpy
from skimage import measure


def read(path):
    lines = open(path).read().split('\n')
    cell, left, bottom, columns, rows = lines[0].split()
    cell, left, bottom = float(cell), float(left), float(bottom)
    columns, rows = int(columns), int(rows)
    field = numpy.zeros((rows, columns))
    inside = numpy.ones((rows, columns), dtype=bool)
    for r in range(rows):
        values = lines[1 + r].split()
        for c, v in enumerate(values):
            if v == '-':
                inside[r, c] = False
            else:
                field[r, c] = float(v)
    chains = []
    i = 1 + rows
    while i < len(lines) and lines[i].startswith('chain'):
        _, closed, count = lines[i].split()
        nodes = [tuple(map(float, lines[i + 1 + k].split())) for k in range(int(count))]
        chains.append((closed == '1', nodes))
        i += 1 + int(count)
    return cell, left, bottom, field, inside, chains


def near(points, others):
    """The largest distance from a point of `points` to its nearest of `others`."""
    if not len(points) or not len(others):
        return math.inf
    a = numpy.asarray(points)[:, None, :]
    b = numpy.asarray(others)[None, :, :]
    return float(numpy.sqrt(((a - b) ** 2).sum(axis=2)).min(axis=1).max())


files = sorted(glob.glob(os.path.join(sys.argv[1], 'faction*.txt')))
failed = 0
for path in files:
    name = os.path.basename(path)
    cell, left, bottom, field, inside, chains = read(path)
    contours = measure.find_contours(field, 0.0, mask=inside)
    theirs = [[(left + (c + 1) * cell, bottom + (r + 1) * cell) for r, c in contour] for contour in contours]
    their_points = [p for contour in theirs for p in contour]
    our_points = [p for _, nodes in chains for p in nodes]
    worst_ours = near(our_points, their_points)
    worst_theirs = near(their_points, our_points)
    their_closed = sum(1 for contour in contours if len(contour) > 2 and (contour[0] == contour[-1]).all())
    our_closed = sum(1 for closed, _ in chains if closed)
    problems = []
    if worst_ours > cell:
        problems.append('a traced node lies %.1f from the contour' % worst_ours)
    if worst_theirs > cell:
        problems.append('a contour point lies %.1f from the traced line' % worst_theirs)
    if our_closed != their_closed:
        problems.append('%d closed chains against %d closed contours' % (our_closed, their_closed))
    if problems:
        failed += 1
        print('%s: %s' % (name, '; '.join(problems)))
    else:
        print('%s: %d chains (%d closed), %d nodes within %.1f of %d contours (%d closed), and back within %.1f'
              % (name, len(chains), our_closed, len(our_points), worst_ours, len(contours), their_closed,
                 worst_theirs))
if not files:
    print('no frontier fields in %s' % sys.argv[1])
    failed = 1
sys.exit(1 if failed else 0)
