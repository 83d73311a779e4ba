#!/usr/bin/python3
"""Stages the glyph ranges a content manifest names: for every line

  range ID NAME first=C term=C cell=H [font=TTF] [size=PX]

the font tool rasterises the range into STAGED/NAME.rng, with the coverage
each glyph must decode to in STAGED/NAME.pix (vxcontent checks one against
the other with the client's decoder).  A font named without a folder is
looked for in Debian's DejaVu folder.  Files whose contents would not change
are left alone.

  stage-fonts.py MANIFEST STAGED
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fonttool"))
import fonttool  # noqa: E402

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def ranges(manifest):
    with open(manifest, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if len(words) < 3 or words[0] != "range":
                continue
            params = dict(w.split("=", 1) for w in words[3:] if "=" in w)
            try:
                yield (words[2], params.get("font", "DejaVuSans.ttf"), int(params.get("size", "15"), 0),
                       int(params["cell"], 0), int(params["first"], 0), int(params["term"], 0))
            except (KeyError, ValueError):
                sys.exit("stage-fonts: %s:%d: range ID NAME first=C term=C cell=H" % (manifest, number))


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    manifest, staged = sys.argv[1], sys.argv[2]
    os.makedirs(staged, exist_ok=True)
    for name, font, size, cell, first, term in ranges(manifest):
        path = font if os.sep in font else os.path.join(FONT_DIR, font)
        pixels = bytearray()
        data = fonttool.range_bytes(path, size, cell, first, term, pixels)
        write_if_changed(os.path.join(staged, name + ".rng"), data)
        write_if_changed(os.path.join(staged, name + ".pix"), bytes(pixels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
