#!/usr/bin/python3
"""Writes the image-file fixtures of tests/img/files with outside tools:
ImageMagick (convert), netpbm and Pillow, from Debian (tools/deps.sh fixtures).
A few layouts no tool writes (16-bit and right-to-left TGA, luminance and
cube DDS) are put together here byte by byte.  Next to each file,
NAME.rgba (or NAME.N.rgba for each level or face) holds the pixels Pillow
reads from it, top row first, as RGBA bytes.  The files are committed, so the
tests need none of these tools.

    /usr/bin/python3 tools/gen-img-fixtures.py [OUT_DIR]
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "img", "files")
CONVERT = "/usr/bin/convert"  # ImageMagick itself, not a stand-in on the path
TMP = tempfile.mkdtemp()


def path(name):
    return os.path.join(OUT, name)


def tmp(name):
    return os.path.join(TMP, name)


def run(*args, stdout=None):
    subprocess.run(args, check=True, stdout=stdout)


def expect(name, image, suffix=""):
    """Pillow's reading of a file, as RGBA."""
    with open(path(name + suffix + ".rgba"), "wb") as f:
        f.write(image.convert("RGBA").tobytes())


def expect_file(name):
    with Image.open(path(name)) as im:
        im.load()
        expect(name, im)


def rgb_source(w, h, seed=0):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 255 // max(w - 1, 1) + seed * 40) & 255, (y * 255 // max(h - 1, 1)) & 255,
                 (x * 7 + y * 13 + seed * 50) & 255) for y in range(h) for x in range(w)])
    return im


def rgba_source(w, h):
    im = rgb_source(w, h).convert("RGBA")
    im.putalpha(Image.linear_gradient("L").resize((w, h)))
    return im


def palette_source(w, h):
    """16 colours in runs: RLE has something to code, and a few literal stretches."""
    im = Image.new("P", (w, h))
    pal = []
    for i in range(256):
        pal += [(i * 37) & 255, (i * 91) & 255, (i * 53 + 7) & 255]
    im.putpalette(pal)
    im.putdata([(x // 5 + y) % 16 if x < w - 6 else (x * 3 + y) % 16 for y in range(h) for x in range(w)])
    return im


def grey_source(w, h):
    return rgb_source(w, h).convert("L")


def save_png(im, name):
    im.save(tmp(name))
    return tmp(name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def bmp():
    rgb, rgba, pal = rgb_source(37, 23), rgba_source(37, 23), palette_source(37, 23)
    pal.save(path("bmp_p8.bmp"))
    expect_file("bmp_p8.bmp")
    rgb.save(path("bmp_rgb24.bmp"))
    expect_file("bmp_rgb24.bmp")
    rgba.save(path("bmp_rgb32.bmp"))  # 32 bits, no bit fields: read as RGB
    expect_file("bmp_rgb32.bmp")
    run(CONVERT, save_png(pal, "pal.png"), "-compress", "RLE", "BMP3:" + path("bmp_rle8.bmp"))
    expect_file("bmp_rle8.bmp")
    run(CONVERT, save_png(rgb, "rgb.png"), "-define", "bmp:subtype=RGB565", path("bmp_rgb565.bmp"))
    expect_file("bmp_rgb565.bmp")
    with open(path("bmp_netpbm24.bmp"), "wb") as f:
        run("ppmtobmp", "-bpp=24", ppm(rgb, "rgb.ppm"), stdout=f)
    expect_file("bmp_netpbm24.bmp")


def ppm(im, name):
    im.save(tmp(name))
    return tmp(name)


def tga():
    rgb, rgba, pal, grey = rgb_source(37, 23), rgba_source(37, 23), palette_source(37, 23), grey_source(37, 23)
    rgb.save(path("tga_rgb24_rle.tga"), compression="tga_rle")
    rgba.save(path("tga_rgb32.tga"))
    pal.save(path("tga_p8_rle.tga"), compression="tga_rle")
    grey.save(path("tga_l8.tga"))
    rgb.save(path("tga_rgb24_top.tga"), orientation=1)
    # netpbm writes no footer: colour-mapped raw, grey coded.
    with open(path("tga_netpbm_cmap.tga"), "wb") as f:
        run("pamtotga", "-cmap", "-norle", ppm(pal.convert("RGB"), "palrgb.ppm"), stdout=f)
    with open(path("tga_netpbm_grey_rle.tga"), "wb") as f:
        run("pamtotga", "-mono", ppm(grey, "grey.pgm"), stdout=f)
    # 15 and 16 bits, with the alpha bit, in every origin corner.
    w, h = 9, 5
    px = [((x * 4 + y) & 31, (x * 3 + y * 5) & 31, (y * 7 + x) & 31, (x + y) & 1) for y in range(h) for x in range(w)]
    for depth, alpha_bits in ((15, 0), (16, 1)):
        for origin in (0x00, 0x10, 0x20, 0x30):
            rows = [px[y * w:(y + 1) * w] for y in range(h)]
            if not origin & 0x20:
                rows.reverse()
            if origin & 0x10:
                rows = [list(reversed(r)) for r in rows]
            body = b"".join(struct.pack("<H", r << 10 | g << 5 | b | a << 15) for row in rows for r, g, b, a in row)
            head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, depth, alpha_bits | origin)
            write("tga_%d_%02x.tga" % (depth, origin), head + body)
    for name in sorted(os.listdir(OUT)):
        if name.startswith("tga_15_"):
            # Pillow reads no 15-bit files: its reading of the same bytes
            # marked as 16 bits without alpha.
            with open(path(name), "rb") as f:
                data = bytearray(f.read())
            data[16] = 16
            with open(tmp(name), "wb") as f:
                f.write(data)
            with Image.open(tmp(name)) as im:
                im.load()
                expect(name, im)
        elif name.endswith(".tga"):
            expect_file(name)


def pcx():
    rgb, pal, grey = rgb_source(38, 23), palette_source(38, 23), grey_source(38, 23)
    pal.save(path("pcx_p8.pcx"))
    grey.save(path("pcx_l8.pcx"))
    with open(path("pcx_netpbm_rgb.pcx"), "wb") as f:
        run("ppmtopcx", "-24bit", ppm(rgb, "rgb38.ppm"), stdout=f)
    for name in ("pcx_p8.pcx", "pcx_l8.pcx", "pcx_netpbm_rgb.pcx"):
        expect_file(name)
    # Three pages halving: a mip chain.
    pages = [save_png(rgb_source(64 >> i, 32 >> i, i), "page%d.png" % i) for i in range(3)]
    run(CONVERT, *pages, "DCX:" + path("dcx_rgb3.dcx"))
    with Image.open(path("dcx_rgb3.dcx")) as im:
        for i in range(3):
            im.seek(i)
            im.load()
            expect("dcx_rgb3.dcx", im, ".%d" % i)


def psd():
    rgb, rgba, pal, grey = rgb_source(37, 23), rgba_source(37, 23), palette_source(37, 23), grey_source(37, 23)
    sources = {"rgb": save_png(rgb, "rgb.png"), "rgba": save_png(rgba, "rgba.png"),
               "p8": save_png(pal, "pal.png"), "l8": save_png(grey, "grey.png")}
    extra = {"p8": ["-type", "Palette"], "l8": ["-type", "Grayscale"], "rgb": ["-type", "TrueColor"],
             "rgba": ["-type", "TrueColorAlpha"]}
    for kind, source in sources.items():
        for comp, tag in (("None", "raw"), ("RLE", "rle")):
            name = "psd_%s_%s.psd" % (kind, tag)
            run(CONVERT, source, *extra[kind], "-compress", comp, path(name))
            expect_file(name)


def dds_header(w, h, levels, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), caps2=0):
    flags = 0x1007 | (0x20000 if levels > 1 else 0)
    head = struct.pack("<4sIIIIIII44x", b"DDS ", 124, flags, h, w, 0, 0, levels)
    head += struct.pack("<II4sIIIII", 32, pf_flags, fourcc, bits, *masks)
    head += struct.pack("<IIIII", 0x1000 | (0x400008 if levels > 1 else 0), caps2, 0, 0, 0)
    return head


def dds():
    rgba = rgba_source(64, 32)
    src = save_png(rgba, "rgba64.png")
    for comp in ("dxt1", "dxt5"):
        name = "dds_%s.dds" % comp
        run(CONVERT, src, "-define", "dds:compression=" + comp, "-define", "dds:mipmaps=0", path(name))
        expect_file(name)
    # ImageMagick writes no DXT3: ImageMagick's DXT5 colour halves under the
    # source's alpha as explicit 4-bit values.
    with open(path("dds_dxt5.dds"), "rb") as f:
        dxt5 = f.read()
    alpha = rgba.getchannel("A").tobytes()
    blocks = b""
    for b in range(len(dxt5[128:]) // 16):
        bx, by = b % 16, b // 16
        nibbles = [alpha[(by * 4 + k // 4) * 64 + bx * 4 + k % 4] >> 4 for k in range(16)]
        blocks += bytes(nibbles[i] | nibbles[i + 1] << 4 for i in range(0, 16, 2))
        blocks += dxt5[128 + b * 16 + 8:128 + b * 16 + 16]
    write("dds_dxt3.dds", dds_header(64, 32, 1, 0x4, b"DXT3") + blocks)
    expect_file("dds_dxt3.dds")
    run(CONVERT, src, "-define", "dds:compression=none", "-define", "dds:mipmaps=0", path("dds_argb.dds"))
    expect_file("dds_argb.dds")
    grey = grey_source(16, 8)
    write("dds_l8.dds", dds_header(16, 8, 1, 0x20000, bits=8, masks=(0xFF, 0, 0, 0)) + grey.tobytes())
    expect_file("dds_l8.dds")
    # A cube: six DXT1 faces of 16 x 16 with their 5-level chains, as
    # ImageMagick codes them one by one.
    faces = b""
    for face in range(6):
        one = tmp("face%d.dds" % face)
        run(CONVERT, save_png(rgb_source(16, 16, face), "face%d.png" % face), "-define", "dds:compression=dxt1",
            "-define", "dds:mipmaps=4", one)
        with open(one, "rb") as f:
            data = f.read()
        faces += data[128:]
        with Image.open(one) as im:
            im.load()
            expect("dds_cube.dds", im, ".%d" % face)
    write("dds_cube.dds", dds_header(16, 16, 5, 0x4, b"DXT1", caps2=0xFE00) + faces)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(path(name))
    bmp()
    tga()
    pcx()
    psd()
    dds()


if __name__ == "__main__":
    main()
