// Manifests as the repository keeps them (the demo manifest, one entry of
// every kind) and a range staged by the font tool with its coverage (the
// font tool's random glyphs, cut to their first glyphs with the program's
// glyph reader).
#include "engine/gr/fnt/grglyph.h"
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

static std::string ReadWhole(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "seed: cannot read %s\n", path);
        exit(1);
    }
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.append(chunk, got);
    fclose(f);
    return bytes;
}

static void Manifest(const char* dir, const char* name, const std::string& text) {
    std::string seed = std::string(1, '\0') + text;
    SeedWrite(dir, name, seed.data(), seed.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Manifest(dir, "demo", ReadWhole("content/demo/demo.vxm"));
    Manifest(dir, "kinds",
             "file 0x21 note.txt\n"
             "strings 0x22\n  \"Vexholm\"\n  \"caf\\u00E9 \\\"two\\\"\\nlines\"\n  \"\"\nend\n"
             "profile 0x23\n  [Small]\n  DefSize = 100, 50\n  Box = 10, 5, 30, 20, LT\n"
             "  Wide = 0, 0, 100, 10, LRB\n  Mid = 0x10, 010, 20, 20\n  Screen = 1, 1, 8, 8, LTS\nend\n"
             "texture 0x24 tga 8 4 field\ntexture 0x25 atex 16 16 button state=hover\n"
             "range 0x27 tiny first=0x100 term=0x196 cell=128\n"
             "map 0x28\n  terrain 1 1\n  hill 500 -500.5 400 100\n  ridge -1000 0 1e3 0 200 -4000\n"
             "  start -1000 -1000\n  start 1535 0\n  mesh\nend\n"
             "figures 0x29 first=0x100 cube=0x2A\n");

    // The first eight glyphs of the font tool's random range and their pixels.
    std::string range = ReadWhole("tests/grfont/data/random.rng");
    std::string pixels = ReadWhole("tests/grfont/data/random.pix");
    uint32_t offset = 0;
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        FontGlyph glyph;
        bool bad;
        uint32_t length = FontGlyphRead((const uint8_t*)range.data(), (uint32_t)range.size(), offset, 0, 128,
                                        &glyph, &bad);
        if (!length)
            exit(1);
        offset += length;
        at += 3 + (size_t)((uint8_t)pixels[at + 1] + 1) * ((uint8_t)pixels[at + 2] + 1);
    }
    std::string seed;
    seed += '\1';
    seed += (char)(offset & 0xFF);
    seed += (char)(offset >> 8);
    seed += (char)128;
    seed += (char)8;
    seed += range.substr(0, offset) + pixels.substr(0, at);
    SeedWrite(dir, "range", seed.data(), seed.size());
    return 0;
}
