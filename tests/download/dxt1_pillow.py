#!/usr/bin/python3
"""Decodes the exported DDS files with Pillow and compares every pixel with
the program's own decoding: opaque pixels must be equal, transparent ones
transparent.  Usage: dxt1_pillow.py <folder of .dds and .rgba files>"""
import glob
import os
import sys

from PIL import Image

folder = sys.argv[1]
files = sorted(glob.glob(os.path.join(folder, '*.dds')))
passed = failed = 0
for dds in files:
    name = os.path.basename(dds)[:-4]
    ours = open(dds[:-4] + '.rgba', 'rb').read()
    theirs = Image.open(dds).convert('RGBA').tobytes()
    bad = 0
    for i in range(0, len(ours), 4):
        a, b = ours[i:i + 4], theirs[i:i + 4]
        if a[3] == 0 or b[3] == 0:
            bad += a[3] != b[3]
        else:
            bad += a != b
    if len(ours) != len(theirs) or bad:
        print('%s: %d of %d pixels differ' % (name, bad, len(ours) // 4))
        failed += 1
    else:
        passed += 1
if not files:
    print('no exported pictures in %s' % folder)
    failed += 1
print('dxt1: %d pictures agree with Pillow, %d differ' % (passed, failed))
sys.exit(1 if failed else 0)
