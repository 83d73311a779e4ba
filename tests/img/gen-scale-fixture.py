#!/usr/bin/python3
# Writes scalefixture.h: a 16 x 16 opaque image (the formula below, also in
# imgscale_test.cpp) enlarged to 40 x 36 by Pillow's bicubic filter, an
# outside reference for the Catmull-Rom kernel (sharpness 0.5).
import os
from PIL import Image

SW, SH, DW, DH = 16, 16, 40, 36

def value(x, y, c):
    return 40 + x * 5 + y * 3 + c * 20 + ((x ^ y) & 3) * 8

src = Image.new("RGB", (SW, SH))
src.putdata([tuple(value(x, y, c) for c in (2, 1, 0)) for y in range(SH) for x in range(SW)])
dst = src.resize((DW, DH), Image.BICUBIC)
words = []
for (r, g, b) in dst.getdata():
    words.append(0xFF000000 | r << 16 | g << 8 | b)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scalefixture.h")
with open(out, "w") as f:
    f.write("// Written by gen-scale-fixture.py (Pillow %s): do not edit.\n" % Image.__version__)
    f.write("#pragma once\n\n#include <stdint.h>\n\n")
    f.write("constexpr uint32_t SCALE_FIXTURE_SOURCE = %d;\n" % SW)
    f.write("constexpr uint32_t SCALE_FIXTURE_WIDTH = %d, SCALE_FIXTURE_HEIGHT = %d;\n" % (DW, DH))
    f.write("static const uint32_t s_scaleFixturePillow[%d] = {\n" % len(words))
    for i in range(0, len(words), 8):
        f.write("    " + ", ".join("0x%08X" % w for w in words[i:i + 8]) + ",\n")
    f.write("};\n")
