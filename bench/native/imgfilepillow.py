#!/usr/bin/python3
"""Writes the BMP and TGA files of the decode benchmark (Pillow and
ImageMagick) into a folder and times Pillow's decoding of each, in MB/s of
decoded pixels; imgfilepeers then times ours on the same files.
Usage: imgfilepillow.py <folder>"""
import io
import os
import random
import subprocess
import sys
import time

from PIL import Image

folder = os.path.join(sys.argv[1], "imgfiles")
os.makedirs(folder, exist_ok=True)
W = H = 2048
rnd = random.Random(4)
# Flat areas, gradients and noisy patches: what screenshots and textures hold.
base = Image.linear_gradient("L").resize((W, H))
rgb = Image.merge("RGB", (base, base.rotate(90), base.transpose(Image.FLIP_LEFT_RIGHT)))
noise = Image.effect_noise((W // 4, H // 4), 40).resize((W, H))
rgb.paste(Image.merge("RGB", (noise, noise, noise)).crop((0, 0, W // 2, H // 2)), (0, 0))
rgb.paste((200, 30, 60), (W // 2, H // 2, W, H))  # a flat quarter
rgba = rgb.copy()
rgba.putalpha(base)
pal = rgb.quantize(64)

files = {
    "bmp_rgb24.bmp": lambda p: rgb.save(p),
    "bmp_p8.bmp": lambda p: pal.save(p),
    "bmp_rle8.bmp": lambda p: (pal.save(p + ".png"),
                               subprocess.run(["/usr/bin/convert", p + ".png", "-compress", "RLE", "BMP3:" + p],
                                              check=True), os.remove(p + ".png")),
    "tga_rgb24.tga": lambda p: rgb.save(p),
    "tga_rgb24_rle.tga": lambda p: rgb.save(p, compression="tga_rle"),
    "tga_argb_rle.tga": lambda p: rgba.save(p, compression="tga_rle"),
}
print("Pillow %s, %d x %d, MB/s of decoded pixels:" % (Image.__version__, W, H))
for name, save in files.items():
    path = os.path.join(folder, name)
    save(path)
    data = open(path, "rb").read()
    best = None
    for _ in range(7):
        start = time.perf_counter()
        with Image.open(io.BytesIO(data)) as im:
            im.load()
            out = len(im.mode) * W * H if im.mode != "P" else W * H
        seconds = time.perf_counter() - start
        best = seconds if best is None or seconds < best else best
    print("  pillow %-20s %8.1f MB/s" % (name, out / best / 1e6))
