#include "vxtest.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/mem.h"

#include <string.h>

namespace imgmem_test {

static const size_t P = sizeof(uint8_t*);

static size_t Offset(uint8_t** block, unsigned level) { return (size_t)(block[level] - (uint8_t*)block); }

// Level l's pixels are filled with bytes of (l + 1) * 16 + position.
static void Fill(uint8_t** block, GrFormat format, Coord2u dims, unsigned levels) {
    for (unsigned l = 0; l < levels; ++l) {
        uint32_t size = ImgCalcFormatLevelSize(format, dims, l);
        for (uint32_t i = 0; i < size; ++i)
            block[l][i] = (uint8_t)((l + 1) * 16 + i);
    }
}

static bool Holds(const uint8_t* level, uint32_t size, unsigned pattern) {
    for (uint32_t i = 0; i < size; ++i)
        if (level[i] != (uint8_t)((pattern + 1) * 16 + i))
            return false;
    return true;
}

TEST(ImgCalc, LevelCountsAndSizes) {
    struct Count {
        Coord2u  dims;
        uint32_t levels;
    } counts[] = {
        { { 1, 1 }, 1 }, { { 256, 1 }, 9 }, { { 3, 3 }, 3 }, { { 6, 1 }, 4 }, { { 5, 5 }, 3 },
        { { 256, 128 }, 9 }, { { 1, 2048 }, 12 }, { { 7, 1 }, 4 }, { { 2, 3 }, 3 },
        // Chains are capped at what level arrays hold.
        { { 4096, 4096 }, 12 }, { { 65536, 1 }, 12 },
    };
    for (const Count& c : counts)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << "x" << c.dims.y;

    struct Size {
        GrFormat format;
        Coord2u  dims;
        uint32_t level, bytes;
    } sizes[] = {
        { GR_FORMAT_DXT5, { 2, 1 }, 0, 16 },      // less than a block is a block
        { GR_FORMAT_DXT1, { 8, 4 }, 0, 16 },
        { GR_FORMAT_DXT1, { 256, 256 }, 8, 8 },   // 1 x 1
        { GR_FORMAT_ARGB8888, { 256, 128 }, 1, 32768 },
        { GR_FORMAT_RGB888, { 5, 3 }, 0, 45 },
        { GR_FORMAT_RGB888, { 5, 3 }, 40, 3 },    // far past the chain: 1 x 1
        { GR_FORMAT_DXTA, { 12, 20 }, 0, 120 },
        { GR_FORMAT_DXT5, { 32768, 32768 }, 0, 1u << 30 },
        // What no 32-bit process could hold is refused, never truncated.
        { GR_FORMAT_DXT5, { 65536, 65536 }, 0, 0 },
        { GR_FORMAT_DXT1, { 65536, 65536 }, 0, 0 },    // 2 GiB
        { GR_FORMAT_DXT5, { 65536, 65536 }, 1, 1u << 30 },
        { GR_FORMAT_RGB888, { 4, 1u << 30 }, 0, 0 },    // above the dimension limit
        { GR_FORMAT_RGB888, { 4, 1u << 30 }, 20, 0 },
        { GR_FORMAT_L8, { 65537, 1 }, 0, 0 },
    };
    for (const Size& s : sizes)
        EXPECT_EQ(ImgCalcFormatLevelSize(s.format, s.dims, s.level), s.bytes)
            << s.format << " " << s.dims.x << "x" << s.dims.y << " level " << s.level;

    EXPECT_TRUE(ImgCalcDimsFit({ 65536, 1 }));
    EXPECT_FALSE(ImgCalcDimsFit({ 65537, 1 }));
    EXPECT_FALSE(ImgCalcDimsFit({ 0, 4 }));
}

TEST(ImgMem, LayoutOfABlock) {
    // ARGB 8888 4 x 4: levels of 4, 16 and 64 bytes, the smallest first.
    uint32_t* palette = (uint32_t*)1;
    uint8_t** block = ImgMemAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 0, &palette);
    ASSERT_TRUE(block);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(Offset(block, 2), 12 * P);
    EXPECT_EQ(Offset(block, 1), 12 * P + 4);
    EXPECT_EQ(Offset(block, 0), 12 * P + 20);
    for (unsigned i = 3; i < 12; ++i)
        EXPECT_EQ(block[i], nullptr) << i;
    EXPECT_GE(MemSize(block), 12 * P + 84);
    MemFree(block);

    // Levels stay 4-byte aligned: RGB 888 3 x 3 has levels of 27, 3 and 3 bytes.
    block = ImgMemAlloc(GR_FORMAT_RGB888, { 3, 3 }, 0, nullptr);
    EXPECT_EQ(Offset(block, 2), 12 * P);
    EXPECT_EQ(Offset(block, 1), 12 * P + 4);
    EXPECT_EQ(Offset(block, 0), 12 * P + 8);
    MemFree(block);

    // A paletted block puts the palette between the table and the smallest level.
    block = ImgMemAlloc(GR_FORMAT_P8, { 8, 2 }, 2, &palette);
    ASSERT_TRUE(palette);
    EXPECT_EQ((uint8_t*)palette, (uint8_t*)block + 12 * P);
    EXPECT_EQ(Offset(block, 1), 12 * P + 1024);
    EXPECT_EQ(Offset(block, 0), 12 * P + 1024 + 4);
    EXPECT_EQ(block[2], nullptr);
    MemFree(block);
    block = ImgMemAlloc(GR_FORMAT_L8, { 8, 2 }, 2, &palette);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(Offset(block, 1), 12 * P);
    MemFree(block);

    EXPECT_EQ(ImgMemLevelSlots(1), 12u);
    EXPECT_EQ(ImgMemLevelSlots(7), 12u);
    EXPECT_EQ(ImgMemLevelSlots(8), 13u);
    EXPECT_EQ(ImgMemLevelSlots(13), 18u);

    uint32_t table, paletteBytes, levelBytes;
    EXPECT_TRUE(ImgMemCalcLayout(32, { 1, 1 }, { 4, 4 }, 3, 12, true, &table, &paletteBytes, &levelBytes));
    EXPECT_EQ(table, 12 * P);
    EXPECT_EQ(paletteBytes, 1024u);
    EXPECT_EQ(levelBytes, 84u);
}

TEST(ImgMem, ImagesThatCannotBeHeldAreRefused) {
    uint32_t table = 1, paletteBytes = 1, levelBytes = 1;
    // 65536 x 65536 DXT5: 4 GiB in level 0 alone.
    EXPECT_FALSE(ImgMemCalcLayout(8, { 4, 4 }, { 65536, 65536 }, 1, 12, false, &table, &paletteBytes, &levelBytes));
    EXPECT_EQ(table + paletteBytes + levelBytes, 0u);
    // 4 x 2^30 RGB 888.
    EXPECT_FALSE(ImgMemCalcLayout(24, { 1, 1 }, { 4, 1u << 30 }, 1, 12, false, &table, &paletteBytes, &levelBytes));
    // Each level fits, the chain does not: 32768^2 DXT1 (512 MiB) levels add up
    // under 2 GiB, ARGB 8888 does not.
    EXPECT_TRUE(ImgMemCalcLayout(4, { 4, 4 }, { 32768, 32768 }, 12, 17, false, &table, &paletteBytes, &levelBytes));
    EXPECT_FALSE(ImgMemCalcLayout(32, { 1, 1 }, { 16384, 32768 }, 12, 17, false, &table, &paletteBytes, &levelBytes));

    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_DXT5, { 65536, 65536 }, 0, nullptr), nullptr);
    EXPECT_EQ(ImgMemAllocCube(GR_FORMAT_RGB888, { 4, 1u << 30 }, 1), nullptr);
    uint32_t* palette = (uint32_t*)1;
    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_P8, { 70000, 8 }, 1, &palette), nullptr);
    EXPECT_EQ(palette, nullptr);
    // A size that fits but whose memory cannot be had is a refusal too.
    MemSetMayFailLimit(1 << 20);
    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_ARGB8888, { 1024, 1024 }, 1, nullptr), nullptr);
    MemSetMayFailLimit(0);
}

class ImgMemResizeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { MemSetInPlaceRefused(GetParam()); }
    void TearDown() override { MemSetInPlaceRefused(false); }
};

TEST_P(ImgMemResizeTest, TopLevelsComeAndGoWithTheirPixelsKept) {
    const GrFormat formats[] = { GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, GR_FORMAT_RGB888 };
    for (GrFormat format : formats) {
        SCOPED_TRACE(format);
        uint8_t** block = ImgMemAlloc(format, { 16, 8 }, 0, nullptr);  // 5 levels
        Fill(block, format, { 16, 8 }, 5);
        EXPECT_EQ(ImgMemResize(block, format, { 16, 8 }, 5), block);
        EXPECT_TRUE(Holds(block[4], ImgCalcFormatLevelSize(format, { 16, 8 }, 4), 4));

        // Removing the top level: old levels 1 to 4 become 0 to 3.
        uint8_t** smaller = ImgMemResize(block, format, { 8, 4 }, 4);
        ASSERT_TRUE(smaller);
        EXPECT_EQ(smaller == block, !GetParam());
        for (unsigned l = 0; l < 4; ++l)
            EXPECT_TRUE(Holds(smaller[l], ImgCalcFormatLevelSize(format, { 8, 4 }, l), l + 1)) << l;
        EXPECT_EQ(smaller[4], nullptr);

        // Adding it back: old levels 0 to 3 become 1 to 4; level 0 is the caller's.
        uint8_t** larger = ImgMemResize(smaller, format, { 16, 8 }, 5);
        ASSERT_TRUE(larger);
        for (unsigned l = 1; l < 5; ++l)
            EXPECT_TRUE(Holds(larger[l], ImgCalcFormatLevelSize(format, { 16, 8 }, l), l)) << l;
        EXPECT_EQ(larger[5], nullptr);
        // What the texture code writes next fits where the layout says.
        memset(larger[0], 0xAB, ImgCalcFormatLevelSize(format, { 16, 8 }, 0));
        EXPECT_TRUE(ImgMemValidate(larger, format, { 16, 8 }, 5, false));
        MemFree(larger);
    }
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndCopied, ImgMemResizeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Copied" : "InPlace"; });

TEST(ImgMem, ResizeCopiesNoMoreThanTheOldLevelsHold) {
    // A caller naming larger dims than the block has: the copy reads only
    // what each old level spans (the sanitized native build would see it).
    MemSetInPlaceRefused(true);
    uint8_t** block = ImgMemAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 0, nullptr);
    Fill(block, GR_FORMAT_ARGB8888, { 4, 4 }, 3);
    uint8_t** fresh = ImgMemResize(block, GR_FORMAT_ARGB8888, { 64, 64 }, 2);
    MemSetInPlaceRefused(false);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(Holds(fresh[0], 16, 1));  // old level 1 (2 x 2)
    EXPECT_TRUE(Holds(fresh[1], 4, 2));
    MemFree(fresh);
}

TEST(ImgMem, ValidateAcceptsOnlyTheExactLayout) {
    uint32_t* palette;
    uint8_t** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, { 32, 16 }, 0, nullptr);
    uint8_t** p8 = ImgMemAlloc(GR_FORMAT_P8, { 32, 16 }, 3, &palette);
    // An opaque palette: one of zeros would read as spare null slots of a
    // larger level table, which the layout without a palette allows.
    for (uint32_t i = 0; i < IMG_PALETTE_BYTES / 4; ++i)
        palette[i] = 0xFF000000u | i;
    uint8_t** dxt = ImgMemAlloc(GR_FORMAT_DXT5, { 64, 64 }, 4, nullptr);
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 0, false));
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 6, false));
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 99, false));  // capped like the allocation
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_XRGB8888, { 32, 16 }, 0, false));   // same layout
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 0, true));    // palette only counts for P 8
    EXPECT_TRUE(ImgMemValidate(p8, GR_FORMAT_P8, { 32, 16 }, 3, true));
    EXPECT_TRUE(ImgMemValidate(dxt, GR_FORMAT_DXT5, { 64, 64 }, 4, false));

    EXPECT_FALSE(ImgMemValidate(nullptr, GR_FORMAT_ARGB8888, { 32, 16 }, 0, false));
    EXPECT_FALSE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 5, false));
    EXPECT_FALSE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 8 }, 0, false));
    EXPECT_FALSE(ImgMemValidate(argb, GR_FORMAT_ARGB4444, { 32, 16 }, 0, false));
    EXPECT_FALSE(ImgMemValidate(p8, GR_FORMAT_P8, { 32, 16 }, 3, false));
    EXPECT_FALSE(ImgMemValidate(dxt, GR_FORMAT_DXT1, { 64, 64 }, 4, false));
    EXPECT_FALSE(ImgMemValidate(dxt, GR_FORMAT_DXT5, { 64, 64 }, 3, false));

    // A block far larger than its layout is not adopted.
    uint8_t** roomy = (uint8_t**)MEM_ALLOC(MemSize(argb) + 8192, 0);
    memcpy(roomy, argb, 12 * P);
    for (unsigned l = 0; l < 6; ++l)
        roomy[l] = (uint8_t*)roomy + Offset(argb, l);
    EXPECT_FALSE(ImgMemValidate(roomy, GR_FORMAT_ARGB8888, { 32, 16 }, 0, false));
    MemFree(roomy);

    // Damaged tables: each answered false, none read outside the block.
    struct Damage {
        const char* what;
        unsigned    index;
        intptr_t    delta;   // added to the entry
        bool        clear;   // or the entry set to null / to a foreign address
        bool        foreign;
    } damages[] = {
        { "entry past the last level", 7, 0, false, true },
        { "level moved by 4", 2, 4, false, false },
        { "smallest level before the table's end", 5, -(intptr_t)(8 * P), false, false },
        { "smallest level far past the block", 5, 1 << 30, false, false },
        { "smallest level below the block", 5, -(intptr_t)(1 << 20), false, false },
        { "smallest level misaligned", 5, 1, false, false },
        { "level pointer outside the block", 0, 0, false, true },
        { "level missing", 3, 0, true, false },
    };
    static uint8_t foreign[64];
    for (const Damage& d : damages) {
        uint8_t* saved = argb[d.index];
        argb[d.index] = d.clear ? nullptr : d.foreign ? foreign : saved + d.delta;
        EXPECT_FALSE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 0, false)) << d.what;
        argb[d.index] = saved;
    }
    EXPECT_TRUE(ImgMemValidate(argb, GR_FORMAT_ARGB8888, { 32, 16 }, 0, false));
    MemFree(argb);
    MemFree(p8);
    MemFree(dxt);
}

TEST(ImgMem, CubeBlocksHoldSixFacesAndValidate) {
    uint8_t*** cube = ImgMemAllocCube(GR_FORMAT_DXT1, { 16, 16 }, 0);  // 5 levels
    ASSERT_TRUE(cube);
    uint32_t table, paletteBytes, levelBytes;
    ASSERT_TRUE(ImgMemCalcLayout(4, { 4, 4 }, { 16, 16 }, 5, 12, false, &table, &paletteBytes, &levelBytes));
    size_t faceBytes = table + levelBytes;
    EXPECT_EQ(levelBytes, 128u + 32 + 8 + 8 + 8);
    EXPECT_GE(MemSize(cube), 6 * (faceBytes + P));
    for (unsigned f = 0; f < 6; ++f) {
        EXPECT_EQ((uint8_t*)cube[f], (uint8_t*)cube + 6 * P + f * faceBytes) << f;
        EXPECT_EQ((size_t)(cube[f][4] - (uint8_t*)cube[f]), 12 * P);
        EXPECT_EQ(cube[f][5], nullptr);
    }
    // The last face's level 0 ends at the block's end.
    EXPECT_EQ(cube[5][0] + 128, (uint8_t*)cube + 6 * (faceBytes + P));
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 0));
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 4));
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT5, { 16, 16 }, 0));
    uint8_t** saved = cube[3];
    cube[3] = cube[2];
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 0));
    cube[3] = saved;
    cube[4][1] += 8;
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 0));
    cube[4][1] -= 8;
    cube[0][4] += 1 << 24;  // face 0's smallest level far outside
    EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 0));
    cube[0][4] -= 1 << 24;
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_DXT1, { 16, 16 }, 0));
    MemFree(cube);
}

TEST(ImgMem, MisuseIsAsserted) {
    EXPECT_ASSERTION(ImgCalcLevelCount({ 0, 4 }), "dims.x");
    EXPECT_ASSERTION(ImgMemAllocCube(GR_FORMAT_P8, { 4, 4 }, 0), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERTION(ImgMemAllocBits(8, { 3, 1 }, { 4, 4 }, 0, nullptr), "MathIsPow2(blockSize.x)");
}

}  // namespace imgmem_test
