#!/usr/bin/python3
"""Times Pillow writing the picture bench_uiscreenshot leaves in
<bench folder>/uiscreenshot/frame.bmp as a JPEG file at the program's
quality (95), and gives the ratio of the program's read-back and JPEG file
to it.
Usage: uiscreenshotpillow.py <bench folder> <program's read-back + JPEG in ms>"""
import os
import sys
import time

from PIL import Image

folder = os.path.join(sys.argv[1], "uiscreenshot")
ours_ms = float(sys.argv[2])
picture = Image.open(os.path.join(folder, "frame.bmp")).convert("RGB")
out = os.path.join(folder, "pillow.jpg")
calls, start = 0, time.perf_counter()
while True:
    picture.save(out, "JPEG", quality=95)
    calls += 1
    elapsed = time.perf_counter() - start
    if elapsed > 0.5:
        break
pillow_ms = elapsed / calls * 1000
print("uiscreenshot: Pillow %s JPEG file %ux%u at quality 95 %.2f ms, ours %.2f ms (ratio %.2f)" %
      (Image.__version__, picture.size[0], picture.size[1], pillow_ms, ours_ms, ours_ms / pillow_ms))
