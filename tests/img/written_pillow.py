#!/usr/bin/python3
"""Opens every file the image writers wrote (test_img) with Pillow and
compares its pixels with NAME.rgba, the RGBA pixels the writer was given:
exactly, except JPEG files, which must come within 30 dB PSNR.
Usage: written_pillow.py <folder>"""
import glob
import math
import os
import sys

from PIL import Image

folder = sys.argv[1]
failed = checked = 0
for expected_path in sorted(glob.glob(os.path.join(folder, "*.rgba"))):
    name = expected_path[:-5]
    expected = open(expected_path, "rb").read()
    with Image.open(name) as im:
        im.load()
        got = im.convert("RGBA").tobytes()
    checked += 1
    if len(got) != len(expected):
        print("%s: %d bytes of pixels, expected %d" % (os.path.basename(name), len(got), len(expected)))
        failed += 1
        continue
    if name.lower().endswith(".jpg"):
        err = sum((a - b) ** 2 for i, (a, b) in enumerate(zip(got, expected)) if i % 4 != 3) / (len(got) * 3 / 4)
        psnr = 99.0 if err == 0 else 10 * math.log10(255 * 255 / err)
        print("%s: PSNR %.1f dB" % (os.path.basename(name), psnr))
        if psnr < 30:
            failed += 1
    elif got != expected:
        bad = sum(1 for i in range(0, len(got), 4) if got[i:i + 4] != expected[i:i + 4])
        print("%s: %d of %d pixels differ" % (os.path.basename(name), bad, len(got) // 4))
        failed += 1
if not checked:
    print("no written files in", folder)
    sys.exit(1)
print("%d files checked, %d failed" % (checked, failed))
sys.exit(1 if failed else 0)
