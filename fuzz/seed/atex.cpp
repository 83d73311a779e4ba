// Texture files written by the texture writer: every block format with
// blocks the level modes take (transparent, uniform alpha, solid colours)
// and blocks they leave raw, one level and whole chains, and an ATTX
// terrain top level.
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"
#include "fuzz/seed/seed.h"

#include <string.h>

// Fills the levels of a texture block by block with one of four kinds of content, encodes them and
// writes the result. main does this for each DXT format, once as a single 37 by 21 level and once
// as a 64 by 16 chain, then for the terrain. The generator starts from a fixed state shared by all
// the calls, so runs repeat exactly, but adding or moving a WriteOne call changes the blocks of
// those after it.
static uint32_t s_state = 12345;
static uint32_t Next() {
    s_state = s_state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, which would make the % 4 below a
    // fixed cycle; the shift drops them.
    return s_state >> 8;
}

static void WriteOne(const char* dir, const char* name, GrFormat format, Coord2u dims, uint32_t levels,
                     uint32_t magic) {
    uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
    // A block has 16 pixels, so its bytes are bits * 16 / 8: 4 bits a pixel give 8 bytes, 8 bits
    // give 16.
    uint32_t blockBytes = ImgFmtGetBitCount(format) * 2;
    for (uint32_t l = 0; l < levels; ++l) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, l);
        for (uint32_t b = 0; b < size / blockBytes; ++b) {
            uint8_t* block = bits[l] + b * blockBytes;
            uint32_t kind = Next() % 4;
            for (uint32_t i = 0; i < blockBytes; ++i)
                block[i] = kind == 0 ? (uint8_t)Next() : 0;
            uint32_t half[2];
            // The colour half is the last 8 bytes: offset 0 in an 8-byte block, offset 8 in a
            // 16-byte one.
            uint8_t* color = block + blockBytes - 8;
            if (kind == 1 && format == GR_FORMAT_DXT1) {
                // The endpoints read as 0x1000 and 0x2000; the first not being larger selects
                // DXT1's three-colour mode, where index 3, used here for every pixel, is
                // transparent.
                memcpy(color, "\x00\x10\x00\x20\xFF\xFF\xFF\xFF", 8);  // transparent
            } else if (kind == 2 && blockBytes == 16) {
                DxtBuildAlphaBlock(half, 200);
                memcpy(block, half, 8);
            }
            if (kind >= 2 && format != GR_FORMAT_DXTA) {
                DxtBuildColorBlock(half, 0x406080, format == GR_FORMAT_DXT1);
                memcpy(color, half, 8);
            }
        }
    }
    TArray<uint8_t> out;
    if (!ImgAtexEncode(bits, format, dims, levels, magic, &out)) {
        fprintf(stderr, "seed: %s not written\n", name);
        exit(1);
    }
    SeedWrite(dir, name, out.Ptr(), out.Count());
    MemFree(bits);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    static const char* names[] = { "dxt1", "dxt2", "dxt3", "dxt4", "dxt5", "dxta", "dxtl", "dxtn" };
    for (uint32_t f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTN; ++f) {
        char name[32];
        snprintf(name, sizeof(name), "%s-one", names[f - GR_FORMAT_DXT1]);
        WriteOne(dir, name, (GrFormat)f, { 37, 21 }, 1, ATEX_MAGIC);
        snprintf(name, sizeof(name), "%s-chain", names[f - GR_FORMAT_DXT1]);
        WriteOne(dir, name, (GrFormat)f, { 64, 16 }, ImgCalcLevelCount({ 64, 16 }), ATEX_MAGIC);
    }
    WriteOne(dir, "attx-terrain", GR_FORMAT_DXT3, { 256, 256 }, 1, ATTX_MAGIC);
    return 0;
}
