#!/usr/bin/python3
"""Times Pillow's bilinear resize of the image bench_ldscene leaves in
<bench folder>/ldscene/source.tga to the size of its scaled.tga, and gives
the time ratio and the PSNR between Pillow's result and the program's
(goal: at least 35 dB).
Usage: ldscenepillow.py <bench folder> <program's resize in ms>"""
import math
import os
import sys
import time

from PIL import Image, ImageChops, ImageStat

folder = os.path.join(sys.argv[1], "ldscene")
ours_ms = float(sys.argv[2])
source = Image.open(os.path.join(folder, "source.tga")).convert("RGB")
ours = Image.open(os.path.join(folder, "scaled.tga")).convert("RGB")
calls, start = 0, time.perf_counter()
while True:
    theirs = source.resize(ours.size, Image.BILINEAR)
    calls += 1
    elapsed = time.perf_counter() - start
    if elapsed > 0.5:
        break
pillow_ms = elapsed / calls * 1000
squares = ImageStat.Stat(ImageChops.difference(ours, theirs)).sum2
mse = sum(squares) / (3 * ours.size[0] * ours.size[1])
psnr = float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)
print("ldscene: Pillow %s bilinear %.2f ms, ours %.2f ms (ratio %.2f), PSNR %.1f dB" %
      (Image.__version__, pillow_ms, ours_ms, ours_ms / pillow_ms, psnr))
sys.exit(0 if psnr >= 35 else 1)
