/*
 * Checks that a DXT5 file with missing levels is extended to its full chain, either in one call or
 * step by step through a task. The helpers build a small source file and repeat the expected work
 * on plain ARGB texels: decode, scale down, encode. The output file is then loaded through the
 * normal header check and decode and compared with that result. Level blocks from ImgMemAlloc are
 * owned by the test that receives them.
 */
#include "vxtest.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"
#include "base/rtl/mem.h"

#include <string.h>
#include <vector>

namespace imgatexbloat_test {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint32_t> Argb;

// A dimension that shifts down to 0 stays 1, as for the narrow side of a long texture: 8 x 2 at
// level 2 is 2 x 1.
Coord2u LevelDims(Coord2u dims, uint32_t l) { return { dims.x >> l ? dims.x >> l : 1, dims.y >> l ? dims.y >> l : 1 }; }

Argb Decode5(const uint8_t* blocks, Coord2u dims) {
    Argb out((size_t)dims.x * dims.y);
    // Rounds up, so a level 1 or 2 texels wide still has one block per row.
    uint32_t bw = (dims.x + 3) / 4;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint32_t px[16];
            // Decodes the containing block again for each texel, slow but with no edge cases:
            // texels of a block past the level's edge are simply not asked for.
            DxtDecodeBlock(px, blocks + 16 * ((y / 4) * bw + x / 4), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
            out[(size_t)y * dims.x + x] = px[4 * (y % 4) + x % 4];
        }
    }
    return out;
}

// Texels past the level's edge repeat the last texel inside, in raster order.
Bytes Encode5(const Argb& image, Coord2u dims) {
    uint32_t bw = (dims.x + 3) / 4, bh = (dims.y + 3) / 4;
    Bytes out(16 * (size_t)bw * bh);
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            uint32_t px[16], last = 0, words[4];
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // The first texel of a block is inside the level, so `last` is set before it is
                // repeated. A 2 x 2 level A B / C D becomes A B B B, C D D D and two rows of D.
                if (x < dims.x && y < dims.y)
                    last = image[(size_t)y * dims.x + x];
                px[i] = last;
            }
            unsigned n;
            DxtEncodeBlock(words, &n, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
            memcpy(&out[16 * ((size_t)by * bw + bx)], words, 16);
        }
    }
    return out;
}

// A one-level 256 x 256 DXT5 file of soft shapes with an alpha ramp.
Bytes OneLevelFile(uint8_t*** levelOut) {
    // The block behind levelOut passes to the caller, who must release it with MemFree.
    Coord2u dims = { 256, 256 };
    Argb image(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            image[y * 256 + x] = (x + y) / 2 << 24 | ((((x / 32) ^ (y / 32)) & 1 ? 0xC04020 : 0x2080E0) + (x & 15));
    uint8_t** level = ImgMemAlloc(GR_FORMAT_DXT5, dims, 1, nullptr);
    Bytes blocks = Encode5(image, dims);
    memcpy(level[0], blocks.data(), blocks.size());
    TArray<uint8_t> file;
    EXPECT_EQ(ImgAtexWrite(level, nullptr, GR_FORMAT_DXT5, dims, 1, &file), 1u);
    *levelOut = level;
    return Bytes(file.begin(), file.end());
}

// A 256 x 256 DXT5 chain of 9 levels read from a file; null when it is not one.
uint8_t** LoadFullChain(const TArray<uint8_t>& file) {
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    // Halving 256 down to 1 gives 9 levels. On success the caller frees the returned block.
    if (!ImgAtexCheckHeader(file.Ptr(), file.Count(), &format, &dims, &levels) || format != GR_FORMAT_DXT5 ||
        dims.x != 256 || dims.y != 256 || levels != 9)
        return nullptr;
    uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgAtexDecode(file.Ptr(), file.Count(), format, dims, levels, bits, nullptr);
    return bits;
}



TEST(ImgAtexBloat, AOneLevelFileGetsItsFullChain) {
    uint8_t** source;
    Bytes file = OneLevelFile(&source);
    TArray<uint8_t> out;
    ASSERT_EQ(ImgAtexBloat((uint32_t)file.size(), file.data(), &out, nullptr), 1u);

    const Coord2u dims = { 256, 256 };
    uint8_t** bits = LoadFullChain(out);
    ASSERT_TRUE(bits);
    // The given level must not be encoded a second time, so it is compared byte by byte.
    EXPECT_EQ(0, memcmp(bits[0], source[0], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, 0)));

    // Each later level: the one above decoded, halved with sharpness 1 and
    // encoded (compared as texels: the file may store a uniform alpha half
    // in its own bytes).
    Argb above = Decode5(source[0], dims);
    for (uint32_t l = 1; l < 9; ++l) {
        Coord2u d = LevelDims(dims, l);
        Argb scaled((size_t)d.x * d.y);
        ImgScale(scaled.data(), d, above.data(), LevelDims(dims, l - 1), 1.0f);
        Bytes want = Encode5(scaled, d);
        ASSERT_EQ(Decode5(bits[l], d), Decode5(want.data(), d)) << "level " << l;
        // Carries the scaled texels on, not the decoded block data, so compression loss from one
        // level does not build up in the next. Only level 0 starts from decoded blocks.
        above = scaled;
    }
    MemFree(bits);

    // With a task: one call per step (load, into ARGB 8888, 8 scalings, 8
    // conversions back, the write), the same file, the task freed at the end.
    TArray<uint8_t> stepped;
    ImgAtexBloatTask* task = nullptr;
    unsigned calls = 0;
    uint32_t result;
    // The final call clears the task and ends the loop before it is counted, hence calls + 1: 1 +
    // 1 + 8 + 8 + 1 = 19. The same task and output array go into each call.
    while ((result = ImgAtexBloat((uint32_t)file.size(), file.data(), &stepped, &task)) == 1 && task)
        ++calls;
    EXPECT_EQ(calls + 1, 19u);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(Bytes(stepped.begin(), stepped.end()), Bytes(out.begin(), out.end()));
    MemFree(source);
}

TEST(ImgAtexBloat, DataThatDoesNotLoadIsRefused) {
    uint8_t** source;
    Bytes file = OneLevelFile(&source);
    MemFree(source);
    Bytes fourCC = file;
    fourCC[7] = '9';
    // 30 bytes hold the header, the record header and 10 data bytes, so the record claims more
    // than is there.
    Bytes cut(file.begin(), file.begin() + 30);
    for (const Bytes* bad : { &fourCC, &cut }) {
        TArray<uint8_t> out;
        ImgAtexBloatTask* task = nullptr;
        EXPECT_EQ(ImgAtexBloat((uint32_t)bad->size(), bad->data(), &out, &task), 0u);
        // After a refusal no task is left behind, so the caller has nothing to continue or free.
        EXPECT_EQ(task, nullptr);
        EXPECT_EQ(ImgAtexBloat((uint32_t)bad->size(), bad->data(), &out, nullptr), 0u);
    }
    TArray<uint8_t> out;
    // Three bytes are shorter than the magic itself.
    EXPECT_EQ(ImgAtexBloat(3, "ATE", &out, nullptr), 0u);
}

TEST(ImgAtexBloat, ProvidedLevelsAreKept) {
    // A file of two levels keeps both and gets the seven missing ones.
    uint8_t** source;
    Bytes one = OneLevelFile(&source);
    uint8_t** two = ImgMemAlloc(GR_FORMAT_DXT5, { 256, 256 }, 2, nullptr);
    memcpy(two[0], source[0], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, { 256, 256 }, 0));
    // A byte pattern unrelated to level 0, so a level 1 recomputed by scaling would not match.
    for (uint32_t i = 0; i < ImgCalcFormatLevelSize(GR_FORMAT_DXT5, { 256, 256 }, 1); ++i)
        two[1][i] = (uint8_t)(i * 7);
    TArray<uint8_t> file, out;
    ASSERT_EQ(ImgAtexWrite(two, nullptr, GR_FORMAT_DXT5, { 256, 256 }, 2, &file), 1u);
    ASSERT_EQ(ImgAtexBloat(file.Count(), file.Ptr(), &out, nullptr), 1u);
    uint8_t** bits = LoadFullChain(out);
    ASSERT_TRUE(bits);
    for (uint32_t l = 0; l < 2; ++l)
        EXPECT_EQ(0, memcmp(bits[l], two[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, { 256, 256 }, l))) << l;
    MemFree(bits);
    MemFree(two);
    MemFree(source);
}

}  // namespace imgatexbloat_test
