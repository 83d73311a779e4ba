#!/usr/bin/env python3
"""Pillow's decoding of libsquish's DDS files against ours (the .rgba files
dxtpeers writes beside them): the largest difference per channel, leaving out
the colour of pixels both call transparent in DXT1."""
import glob
import os
import sys

from PIL import Image

folder = sys.argv[1]
worst = 0
pixels = 0
for dds in sorted(glob.glob(os.path.join(folder, "squish-*.dds"))):
    theirs = Image.open(dds).convert("RGBA").tobytes()
    with open(dds[:-4] + ".rgba", "rb") as f:
        ours = f.read()
    dxt1 = dds.endswith("dxt1.dds")
    for i in range(0, len(ours), 4):
        first = 3 if dxt1 and ours[i + 3] == 0 and theirs[i + 3] == 0 else 0
        for c in range(first, 4):
            worst = max(worst, abs(ours[i + c] - theirs[i + c]))
        pixels += 1
print(f"libsquish blocks, our decoder against Pillow: {pixels} pixels, largest channel difference {worst}")
