#!/usr/bin/python3
"""Compares the screenshots the test programs took with the golden images.
A screenshot may differ from its golden image in at most 0.5 % of its pixels
(the text is drawn by the system's font engine).  With --update the golden
images are replaced by the screenshots (look at them before committing).
Usage: compare_screens.py [--update] <golden folder> <screenshot folder>"""
import glob
import os
import sys

from PIL import Image, ImageChops

args = sys.argv[1:]
update = args[:1] == ['--update']
if update:
    args = args[1:]
golden_dir, shot_dir = args
failed = 0
goldens = sorted(glob.glob(os.path.join(golden_dir, '*.png')))
if update:
    for shot in sorted(glob.glob(os.path.join(shot_dir, '*.bmp'))):
        name = os.path.basename(shot)[:-4]
        Image.open(shot).convert('RGB').save(os.path.join(golden_dir, name + '.png'), optimize=True)
        print('updated', name)
    sys.exit(0)
for golden in goldens:
    name = os.path.basename(golden)[:-4]
    shot = os.path.join(shot_dir, name + '.bmp')
    if not os.path.exists(shot):
        print('%s: no screenshot' % name)
        failed += 1
        continue
    a = Image.open(golden).convert('RGB')
    b = Image.open(shot).convert('RGB')
    if a.size != b.size:
        print('%s: %dx%d, golden %dx%d' % (name, b.size[0], b.size[1], a.size[0], a.size[1]))
        failed += 1
        continue
    diff = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v else 0)
    changed = diff.histogram()[255]
    limit = a.size[0] * a.size[1] // 200
    if changed > limit:
        print('%s: %d pixels differ (at most %d)' % (name, changed, limit))
        failed += 1
if not goldens:
    print('no golden images in %s' % golden_dir)
    failed += 1
print('screens: %d match their golden image, %d differ' % (len(goldens) - failed, failed))
sys.exit(1 if failed else 0)
