#!/usr/bin/python3
"""Times Pillow's decoding of the files bench_grimage leaves in
<bench folder>/grimage (the ones Pillow reads), in MB/s of decoded pixels,
for comparison with the loader's figures.
Usage: grimagepillow.py <bench folder>"""
import glob
import io
import os
import sys
import time

from PIL import Image

folder = os.path.join(sys.argv[1], "grimage")
print("Pillow %s, MB/s of decoded pixels:" % Image.__version__)
for path in sorted(glob.glob(os.path.join(folder, "*"))):
    data = open(path, "rb").read()
    try:
        Image.open(path).load()
    except Exception as e:  # a kind Pillow does not read
        print("  %-16s not read (%s)" % (os.path.basename(path), e.__class__.__name__))
        continue
    calls, start = 0, time.perf_counter()
    while True:
        with Image.open(io.BytesIO(data)) as im:
            im.load()
            size = len(im.tobytes()) if calls == 0 else size
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed > 0.5:
            break
    print("  %-16s %8.1f MB/s  (%s)" % (os.path.basename(path), size * calls / elapsed / 1e6, im.mode))
