// Terrain texturing: corner orders and cell layers, the tile atlas, tile
// texture files and their expansion, the processor blend against a float
// composite, the light map, and the chunk materials of every display mode
// on the recording back end.
#include "../grcore/grfixture.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "base/rtl/riff.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/map/terrain/trnprog.h"
#include "engine/map/zones/zonesint.h"
#include "engine/gr/grmtlfile.h"

#include <math.h>
#include <string>
#include <vector>

namespace terrain_tex_test {

// A one-chunk terrain whose tile ids 0 to 3 have the types 0 to 3.
Terrain* FourTypes() {
    // The map is exactly one chunk wide, so the tests address it as chunk {0, 0}. Ids map to equal
    // types, which lets a test use one number for both. The caller owns the result.
    Terrain* t = TerrainCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    const uint8_t types[4] = {0, 1, 2, 3};
    const uint32_t flags[4] = {};
    TerrainMapSetTileTypes(&t->mapMgr, 4, types);
    TerrainMapSetTileFlags(&t->mapMgr, 4, flags);
    return t;
}

// Gives the tests a log reader and a slot for a terrain. A test that needs a terrain stores it in
// m_t, and TearDown destroys it.
class TexTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        // Some tests never create a terrain. One that exists goes first, while the log reader and
        // the base fixture are still up.
        if (m_t)
            TerrainDestroy(m_t);
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    // Takes the messages out of the queue, so a call sees only what was logged since the last one.
    // Tests rely on this to show that a later step logged nothing.
    std::string Log() { return TestDrainLog(m_log); }
    Terrain*        m_t = nullptr;
    LogQueueReader* m_log = nullptr;
};

// ---- Corner orders and layers ----
TEST_F(TexTest, CornerOrdersAndLayersOfEveryTypeCombination) {
    // The order byte holds one corner per two bits, the smallest type in the lowest pair. For {3,
    // 2, 1, 0} the smallest is corner 3 and the largest corner 0, so the pairs from the top read
    // 0, 1, 2, 3, which is 0x1B. Equal types don't simply go by corner number: 0x6C puts corner 0
    // before 3 but corner 2 before 1.
    const struct {
        uint32_t type[4];
        uint8_t  order;
    } cases[] = {
        {{0, 0, 0, 0}, 0xE4},  // largest 3, third 2, second 1, smallest 0
        {{0, 1, 1, 0}, 0x6C},  // largest 1, third 2, second 3, smallest 0
        {{3, 2, 1, 0}, 0x1B},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.order, TerrainCornerOrder(c.type)) << c.type[0] << c.type[1] << c.type[2] << c.type[3];

    m_t = FourTypes();
    for (uint32_t combo = 0; combo < 256; ++combo) {
        // Two bits per corner make 4^4 = 256 combinations. The last corner needs no mask because
        // combo stays below 256.
        const uint32_t ids[4] = {combo & 3, combo >> 2 & 3, combo >> 4 & 3, combo >> 6};
        const uint8_t order = TerrainCornerOrder(ids);
        uint32_t seen = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t corner = order >> (2 * k) & 3;
            seen |= 1u << corner;
            // The smallest corner has no predecessor; from the second on, types must not decrease.
            if (k) {
                EXPECT_LE(ids[order >> (2 * (k - 1)) & 3], ids[corner]) << combo;
            }
        }
        // Four bits set from four steps mean that each corner was named exactly once.
        EXPECT_EQ(15u, seen) << combo;
        uint32_t distinct = 0;
        for (uint32_t v = 0; v < 4; ++v)
            distinct += (ids[0] == v || ids[1] == v || ids[2] == v || ids[3] == v);
        for (bool pieces : {false, true}) {
            // The call fills three slots. The fourth holds a marker that shows a write past them.
            uint32_t layers[4] = {0, 0, 0, 0xABCDEF};
            // A layer word has the tile id in its low 16 bits and the shape or quadrant in its
            // high 16 bits.
            const uint32_t count = TerrainCellGroups(m_t, ids, order, 2, pieces, layers);
            EXPECT_LE(count, 3u) << combo;
            EXPECT_EQ(0xABCDEFu, layers[3]) << "wrote past the layers, combo " << combo;
            EXPECT_EQ(ids[order & 3], layers[0] & 0xFFFF) << "the base is the smallest type";
            EXPECT_EQ(pieces ? 2u : 5u, layers[0] >> 16) << "variant 2: quadrant 2 or shape 5";
            if (!pieces) {
                // Without pieces there is one layer per distinct type, but four types still give
                // only three layers. With pieces only the upper limit is checked.
                EXPECT_EQ(distinct < 4 ? distinct : 3u, count) << combo;
            }
            for (uint32_t i = count; i < 3; ++i)
                EXPECT_EQ(TRN_NO_LAYER, layers[i]);
        }
    }
    // One group of two corners: the shape of their mask.
    const uint32_t ids[4] = {0, 1, 0, 1};
    uint32_t layers[3];
    // Type 1 sits at corners 1 and 3, so the mask is 2 + 8 = 10 and goes into the upper half of
    // the word above tile id 1.
    EXPECT_EQ(2u, TerrainCellGroups(m_t, ids, TerrainCornerOrder(ids), 0, false, layers));
    EXPECT_EQ(1u | 10u << 16, layers[1]);
    EXPECT_EQ(2u, TerrainCellGroups(m_t, ids, TerrainCornerOrder(ids), 0, true, layers));
    EXPECT_EQ(1u | 0x8002u << 16, layers[1]);
}

// ---- Atlas ----
TEST_F(TexTest, AtlasSizesAndSharedEntries) {
    m_t = FourTypes();
    // Held by reference, so the checks after TerrainSetTileTextures see the rebuilt atlas.
    const TerrainTileAtlas& atlas = m_t->tex.state.atlas;
    // Created with no names: one "SolidWhite" tile beside the solid cell.
    EXPECT_EQ(1u, atlas.entries.Count());
    EXPECT_EQ(2u, atlas.m_tileDims[0]);
    EXPECT_EQ(1u, atlas.m_tileDims[1]);
    EXPECT_TRUE(atlas.texture);
    // In an atlas two cells wide, the tile starts at the second cell, 0.5, and the solid colour is
    // read from the middle of the first, 0.25.
    EXPECT_FLOAT_EQ(0.5f, atlas.entries[0]->origin[0]);
    EXPECT_FLOAT_EQ(0.25f, atlas.solid[0]);

    // The atlas needs one cell more than there are tiles, for the solid one, and the cell count is
    // rounded up to a power of two, the width growing first. Four tiles need 5 cells and get 4 x
    // 2; 31 need 32 and get 8 x 4.
    const struct {
        uint32_t count, x, y;
    } sizes[] = {{1, 2, 1}, {2, 2, 2}, {3, 2, 2}, {4, 4, 2}, {31, 8, 4}, {63, 8, 8}};
    for (const auto& s : sizes) {
        TerrainTileAtlas a;
        TerrainAtlasBuild(&a, s.count);
        EXPECT_EQ(s.x, a.m_tileDims[0]) << s.count;
        EXPECT_EQ(s.y, a.m_tileDims[1]) << s.count;
        // A quadrant is inset by 8.5 of the cell's 256 units on both sides, so 128 - 17 = 111
        // units remain. In an atlas two cells wide the origin is 8.5 / 512 and the extent 111 /
        // 512.
        EXPECT_FLOAT_EQ(8.5f / (256.0f * (float)s.x), a.quadOrigin[0][0]);
        EXPECT_FLOAT_EQ(0.5f / (float)s.x - 17.0f / (256.0f * (float)s.x), a.quadExtent[0]);
        TerrainAtlasFree(&a);
    }

    const wchar_t* names[3] = {L"Tiles\\none.dds", L"Tiles\\none.dds", L"Tiles\\other.dds"};
    TerrainSetTileTextures(m_t, 3, names);
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Terrain texture 'Tiles\\none.dds' failed to load.Solid texture substituted."))
        << log;
    EXPECT_EQ(2u, atlas.entries.Count()) << "equal names share an entry";
    EXPECT_EQ(m_t->tex.state.slots[0], m_t->tex.state.slots[1]);
    uint32_t count = 0;
    const uint16_t* colors = TerrainGetTileColors(m_t, &count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0xFFFF, colors[2]) << "solid white";
}

// ---- Tile files ----
// A 256 x 256 DXT3 tile: each quadrant its own colour, alpha rising by row.
std::vector<uint8_t> TileSource(GrFormat format = GR_FORMAT_DXT3, uint32_t size = 256) {
    // Painted in plain 32-bit colour first and then converted, so one picture can be made in the
    // accepted format and in refused ones.
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {size, size}, 1, nullptr);
    const uint32_t colors[4] = {0x00C04020, 0x0020C040, 0x004020C0, 0x00A0A0A0};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            ((uint32_t*)argb[0])[y * size + x] =
                colors[(x >= size / 2) + 2 * (y >= size / 2)] | (y * 255 / (size - 1)) << 24;
    uint8_t** bits = GrImageAlloc(format, {size, size}, 1, nullptr);
    GrImageBlt(bits, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {size, size}, 1, 0);
    TArray<uint8_t> file;
    // Saved with a single level; the smaller levels found in the expanded tile come from the
    // expansion.
    EXPECT_TRUE(GrImageSaveToMemory(&file, "dds", bits, nullptr, format, {size, size}, 1));
    GrImageFree(argb);
    GrImageFree(bits);
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// Reads a little-endian number byte by byte, so the address needs no alignment. The top byte is
// widened to unsigned first, because shifting it as an int could reach the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// An expanded tile is a DDS image, then a RIFF block, then a trailer of 12 bytes. The trailer's
// first word is the length of the image, so a reader starts from the end.
TEST_F(TexTest, ExpandedTileLayout) {
    const std::vector<uint8_t> source = TileSource();
    TArray<uint8_t> out;
    ASSERT_TRUE(TerrainTextureBloat(source.data(), (uint32_t)source.size(), &out));
    const uint8_t* end = out.Ptr() + out.Count();
    EXPECT_EQ(0x41545458u, U32(end - 4)) << "XTTA";
    EXPECT_EQ(0u, U32(end - 8));
    const uint32_t at = U32(end - 12);
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    uint8_t** hi = nullptr;
    ASSERT_TRUE(GrImageLoadFromMemory(at, out.Ptr(), &hi, nullptr, &format, &dims, &levels));
    EXPECT_EQ(GR_FORMAT_DXT3, format);
    EXPECT_EQ(256u, dims.x);
    // Halving 256 down to 1 takes eight steps, which makes nine levels.
    EXPECT_EQ(9u, levels);
    EXPECT_EQ(GR_FORMAT_DXT3, (GrFormat)format);
    // The RIFF block fills the space between the image and the trailer, hence the size minus 12
    // and minus the image.
    EXPECT_EQ(7u, RiffGetType(out.Count() - 12 - at, out.Ptr() + at));

    TerrainTile tile;
    ASSERT_TRUE(TerrainTileParse(out.Ptr(), out.Count(), &tile));
    // The 1 x 1 level of the grey and coloured quadrants: a mix of them.
    EXPECT_NE(0xFFFF, tile.color);
    // Shape 12 is quadrant 0 unturned: its first block is the first block of
    // level 2; shape 3 is quadrant 0 turned, whose first block is level 2's
    // block (7, 7) turned.
    EXPECT_EQ(0, memcmp(tile.loRes[0] + 16 * 64 * 12, hi[2], 16));
    int32_t plain[16][3], turned[16][3];
    // Level 2 is 64 texels or 16 blocks wide, so block (7, 7) has index 7 * 16 + 7 = 119. The
    // further 8 bytes skip the alpha half.
    TerrainDecodeColorHalf(hi[2] + 16 * (7 * 16 + 7) + 8, plain);
    TerrainDecodeColorHalf(tile.loRes[0] + 16 * 64 * 3 + 8, turned);
    // A half turn moves texel k of a block to 15 - k. The green channel stands for the colour.
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(plain[15 - k][1], turned[k][1]) << k;
    EXPECT_EQ(tile.hiRes[0][0], hi[0][0]);
    GrImageFree(hi);
    // The parsed tile owns two images of its own, apart from the one loaded above.
    GrImageFree(tile.hiRes);
    GrImageFree(tile.loRes);

    // Refused sources: not DXT3, not 256 x 256.
    for (const auto& bad : {TileSource(GR_FORMAT_DXT1), TileSource(GR_FORMAT_DXT3, 128)})
        EXPECT_FALSE(TerrainTextureBloat(bad.data(), (uint32_t)bad.size(), &out));
}

// Adds an archive as the default place for files named by id. It is opened before the base fixture
// and closed after it, so the terrain is destroyed while the archive is still there.
class TileFileTest : public TexTest {
protected:
    void SetUp() override {
        archive = TestArchiveOpenDefault(L"tiles.dat");
        TexTest::SetUp();
    }
    void TearDown() override {
        TexTest::TearDown();
        TestArchiveCloseDefault(archive);
    }
    HArchive archive = nullptr;
};

TEST_F(TileFileTest, LoadOnceExpandArchiveContentOnlyAndFallBackToWhite) {
    ASSERT_TRUE(archive);
    const std::vector<uint8_t> source = TileSource();
    TArray<uint8_t> expanded;
    ASSERT_TRUE(TerrainTextureBloat(source.data(), (uint32_t)source.size(), &expanded));
    // The archive receives the unexpanded picture, so the first load has work to do.
    ASSERT_TRUE(TestArchiveStore(archive, 0x321, source.data(), source.size()));
    const std::wstring byId = TestArchiveIdName(0x321);
    // Returns the whole file as a string, or an empty one if it doesn't open. The bytes are copied
    // before the lock is given back.
    auto contents = [](const wchar_t* name) {
        unsigned error;
        HFile f = FileOpenPath(name, FILE_OPEN_READ, &error);
        std::string s;
        if (f) {
            uint32_t bytes;
            const char* p = (const char*)FileLock(f, &bytes);
            s.assign(p, bytes);
            FileUnlock(f, p);
            HandleClose(f);
        }
        return s;
    };

    // Archive content is expanded once, in place; a second load reads it.
    TerrainTile tile;
    EXPECT_TRUE(TerrainTileLoad(&tile, byId.c_str()));
    // Reading the log here also empties it, which the check after the second load depends on.
    EXPECT_NE(std::string::npos, Log().find("Bloating terrain texture: '0x000321'"));
    // The archive entry must now equal, byte for byte, what a direct call of the expansion
    // produced.
    EXPECT_EQ(std::string((const char*)expanded.Ptr(), expanded.Count()), contents(byId.c_str()));
    EXPECT_TRUE(TerrainTileLoad(&tile, byId.c_str()));
    EXPECT_EQ(std::string::npos, Log().find("Bloating")) << "a second load rewrites nothing";

    // A file of its own path is expanded in memory only.
    const std::wstring path = TestDataDir() + L"\\plain.dds";
    ASSERT_TRUE(TestWriteFile(path, source.data(), source.size()));
    EXPECT_TRUE(TerrainTileLoad(&tile, path.c_str()));
    // The file on disk must still hold the unexpanded source.
    EXPECT_EQ(std::string((const char*)source.data(), source.size()), TestReadFile(path));

    // A colour sub-chunk of 3 bytes: solid white.
    TArray<uint8_t> bad;
    // Builds a tile that is well formed except for one chunk: the image and the shapes come from
    // the good tile, and only chunk 2 is too short.
    HRiff riff = RiffCreate(7);
    const uint32_t at = U32(expanded.Ptr() + expanded.Count() - 12);
    HRiff good = RiffOpen(0, expanded.Count() - 12 - at, expanded.Ptr() + at);
    uint32_t shapeBytes;
    const void* shapes = RiffChunkLock(good, 1, &shapeBytes);
    RiffChunkWriteLock(riff, 1)->AddRange((const uint8_t*)shapes, shapeBytes);
    RiffChunkWriteUnlock(riff, 1);
    RiffChunkUnlock(good, 1);
    HandleClose(good);
    const uint8_t three[3] = {1, 2, 3};
    RiffChunkWriteLock(riff, 2)->AddRange(three, 3);
    RiffChunkWriteUnlock(riff, 2);
    // The image is copied unchanged, so its length is still the right offset for the new trailer.
    bad.AddRange(expanded.Ptr(), at);
    RiffSave(riff, &bad);
    HandleClose(riff);
    const uint32_t trailer[3] = {at, 0, 0x41545458};
    bad.AddRange((const uint8_t*)trailer, 12);
    // The parser is asked directly first; the same bytes then go through a file and the terrain,
    // to see the substitute tile.
    EXPECT_FALSE(TerrainTileParse(bad.Ptr(), bad.Count(), &tile));
    const std::wstring badPath = TestDataDir() + L"\\badcolor.dds";
    ASSERT_TRUE(TestWriteFile(badPath, bad.Ptr(), bad.Count()));
    m_t = FourTypes();
    const wchar_t* names[1] = {badPath.c_str()};
    TerrainSetTileTextures(m_t, 1, names);
    EXPECT_NE(std::string::npos, Log().find("failed to load.Solid texture substituted."));
    EXPECT_EQ(0xFFFF, m_t->tex.state.tileColors[0]);
    // The first byte of a DXT3 block holds the 4-bit alpha of two texels, so 0xFF makes both
    // opaque.
    EXPECT_EQ(0xFF, m_t->tex.state.slots[0]->hiRes[0][0]) << "opaque";
    GrImageFree(tile.hiRes);
    GrImageFree(tile.loRes);
}

// ---- Processor blend ----
// Random DXT3 layers composited into DXT1 against a float composite of the
// decoded layers.
TEST_F(TexTest, BlendedBlocksFollowTheFloatComposite) {
    RandomLcg rng;
    // A fixed seed gives the same blocks on every run, so the error limit at the end can't pass or
    // fail by chance.
    RandomLcgSeed(&rng, 77);
    double sum = 0.0, baseSum = 0.0;
    uint32_t samples = 0;
    for (uint32_t round = 0; round < 3000; ++round) {
        uint8_t blocks[3][16];
        for (auto& b : blocks)
            for (uint8_t& byte : b)
                byte = (uint8_t)RandomLcgNext(&rng);
        // Whole-opaque and whole-clear layers take their own paths.
        const uint32_t kind = round % 6;
        if (kind == 1)
            memset(blocks[2], 0xFF, 8);
        if (kind == 2)
            memset(blocks[1], 0xFF, 8);
        if (kind == 3)
            memset(blocks[2], 0, 8);
        if (kind == 4)
            memset(blocks[1], 0, 8);
        // Bottom layer first; the reference below stacks them in the same order.
        const uint8_t* layers[3] = {blocks[0], blocks[1], blocks[2]};
        uint8_t out[8];
        TerrainCompositeBlock(layers, out);
        uint32_t got[16];
        // Decoded with one-bit alpha, so that a block written in three-colour order would show its
        // transparent texels.
        DxtDecodeBlock(got, out, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        // DXT3 colour halves always have four colours.
        double ref[16][3];
        for (uint32_t l = 0; l < 3; ++l) {
            int32_t c[16][3];
            TerrainDecodeColorHalf(blocks[l] + 8, c);
            for (uint32_t k = 0; k < 16; ++k) {
                // Two texels share a byte, the even one in the low four bits: texel 5 is the high
                // half of byte 2. The bottom layer's alpha is ignored and counts as 1.
                const double a = l ? (double)(blocks[l][k / 2] >> (4 * (k & 1)) & 15) / 15.0 : 1.0;
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    // Green has 6 bits and the other channels 5, so 63 and 31 both map to 255.
                    const double v = (double)c[k][ch] * 255.0 / (ch == 1 ? 63.0 : 31.0);
                    // Each upper layer is blended over the result so far; the bottom layer starts
                    // it.
                    ref[k][ch] = l ? a * v + (1.0 - a) * ref[k][ch] : v;
                }
            }
        }
        // The image library's DXT1 encoder on the float composite: what a
        // block of four colours can do at best, roughly.
        uint32_t pixels[16], encoded[4], words = 0, baseline[16];
        for (uint32_t k = 0; k < 16; ++k)
            pixels[k] = 0xFF000000u | (uint32_t)lrint(ref[k][0]) << 16 | (uint32_t)lrint(ref[k][1]) << 8 |
                        (uint32_t)lrint(ref[k][2]);
        DxtEncodeBlock(encoded, &words, pixels, DXT_ALPHA_OPAQUE, DXT_COLOR_STRAIGHT);
        DxtDecodeBlock(baseline, (const uint8_t*)encoded, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t ch = 0; ch < 3; ++ch) {
                // Channel 0 is red in bits 16 to 23 and channel 2 blue in the lowest bits, the
                // same layout as the pixels packed above.
                const double d = (double)(baseline[k] >> (16 - 8 * ch) & 0xFF) - ref[k][ch];
                baseSum += d * d;
            }
        for (uint32_t k = 0; k < 16; ++k) {
            EXPECT_EQ(0xFF000000u, got[k] & 0xFF000000u) << "no transparent texel, round " << round;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const double d = (double)(got[k] >> (16 - 8 * ch) & 0xFF) - ref[k][ch];
                sum += d * d;
                // One count serves both sums, since the encoder's loop also adds 48 terms per
                // round; 3000 rounds make 144000.
                ++samples;
            }
        }
    }
    const double rmse = sqrt(sum / samples), base = sqrt(baseSum / samples);
    printf("blend rmse %.2f, the image library's encoder %.2f\n", rmse, base);
    // Blends of random blocks seldom fit a block of four colours, so the limit is relative to what
    // a full encoder reaches on the same pixels.
    EXPECT_LT(rmse, base * 1.5);
}

// A top layer copied whole keeps its colours in DXT1 even when its
// endpoints are in DXT1's three-colour order (DXT3 always has four).
TEST_F(TexTest, CopiedHalvesKeepTheirColours) {
    // The first endpoint is 0x001F. Against 0xF800 it is the smaller one and against 0x001F it is
    // equal; DXT1 reads both orders as three colours.
    for (const uint16_t c1 : {0xF800, 0x001F}) {
        uint8_t top[16];
        memset(top, 0xFF, 8);
        // Endpoints first, low byte first, then one index byte per row: 0xE4 is 0, 1, 2, 3 from
        // the first texel on, 0x1B the reverse, 0xFF all 3 and 0x00 all 0, so every palette entry
        // is used.
        const uint8_t half[8] = {0x1F, 0x00, (uint8_t)c1, (uint8_t)(c1 >> 8), 0xE4, 0x1B, 0xFF, 0x00};
        memcpy(top + 8, half, 8);
        uint8_t base[16] = {};
        // The missing middle layer is passed as null. The opaque top must then decide every texel,
        // whatever the base holds.
        const uint8_t* layers[3] = {base, nullptr, top};
        uint8_t out[8];
        TerrainCompositeBlock(layers, out);
        // If the endpoints are exchanged to reach this order, the indices must change with them;
        // the colour comparison below catches a swap of only one.
        EXPECT_GE(out[0] | out[1] << 8, out[2] | out[3] << 8) << "four-colour order";
        int32_t want[16][3], got[16][3];
        TerrainDecodeColorHalf(top + 8, want);
        TerrainDecodeColorHalf(out, got);
        for (uint32_t k = 0; k < 16; ++k)
            for (uint32_t ch = 0; ch < 3; ++ch)
                EXPECT_EQ(want[k][ch], got[k][ch]) << k;
    }
}

// ---- Light map ----
class LightTest : public TexTest {
protected:
    void SetUp() override {
        TexTest::SetUp();
        m_t = FourTypes();
        // One step per column and two per row, so mixing up the axes changes the values. The
        // largest, 100 + 32 + 64 = 196, still fits a byte.
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                TiledGridAt1(&m_t->mapMgr.intensity, x, y) = (uint8_t)(100 + x + 2 * y);
        memset(m_bits, 0, sizeof(m_bits));
    }
    // The buffer's row length shrinks with the level, so this must be read with the level that was
    // composed last.
    uint8_t Texel(uint32_t level, uint32_t x, uint32_t y) {
        return m_t->tex.state.lightBuffer[y * (256 >> level) + x];
    }
    uint8_t m_bits[TRN_SHADOW_BYTES];
};

TEST_F(LightTest, UnshadowedCellsInterpolateTheirCorners) {
    for (uint32_t level = 0; level < 4; ++level) {
        // No shadow mask and cleared shadow bits leave the interpolation alone; all 32 rows of
        // cells are composed at once.
        TerrainLightCompose(m_t, {0, 0}, level, m_bits, nullptr, 0, 32);
        const uint32_t side = 8 >> level;
        // Cell (3, 5): c00 = 113, c10 = 114, c01 = 115, c11 = 116.
        const int32_t c00 = 113, c10 = 114, c01 = 115, c11 = 116;
        for (uint32_t j = 0; j < side; ++j)
            for (uint32_t i = 0; i < side; ++i) {
                int32_t want;
                // The coarsest level has one texel per cell and takes corner c00 as it is. The
                // next has 2 x 2: the corner, two edge means rounded up, and the mean of c01 and
                // c10 for the last texel.
                if (level == 3)
                    want = c00;
                else if (level == 2)
                    want = i == 0 && j == 0 ? c00 : i && !j ? (c00 + c10 + 1) >> 1 : !i && j ? (c00 + c01 + 1) >> 1
                                                                                     : (c01 + c10 + 1) >> 1;
                else {
                    // A cell is two triangles split along the diagonal from c10 to c01. The near
                    // one steps from c00, the far one back from c11, and n / 2 rounds before the
                    // shift divides by n. At level 0, texel (5, 2) is near: (904 + 4 + 5 + 4) >> 3
                    // = 114. Texel (6, 6) is far: (928 + 4 - 2 - 4) >> 3 = 115.
                    const int32_t n = (int32_t)side, s = level ? 2 : 3, ii = (int32_t)i, jj = (int32_t)j;
                    const bool far = level ? ii + jj > 4 : (ii + jj > 8 || (ii == 4 && jj == 4));
                    want = far ? (n * c11 + n / 2 - (n - ii) * (c11 - c01) - (n - jj) * (c11 - c10)) >> s
                               : (n * c00 + n / 2 + ii * (c10 - c00) + jj * (c01 - c00)) >> s;
                }
                EXPECT_EQ(want, Texel(level, 3 * side + i, 5 * side + j)) << level << " " << i << "," << j;
            }
    }
}

TEST_F(LightTest, ShadowsDarkenOnlyWhereTheyFall) {
    // Fully shadowed cell (2, 2) by its mask, cell (4, 4) by all its bits.
    uint8_t mask[TRN_SHADOW_MASK_BYTES] = {};
    const uint32_t cell = 2 * 32 + 2;
    // One bit per cell, the highest bit first: cell 66 is byte 8, bit 0x20.
    mask[cell / 8] = (uint8_t)(0x80 >> (cell % 8));
    for (uint32_t r = 0; r < 8; ++r)
        m_bits[(8 + 4 * 8 + r) * TRN_SHADOW_ROW_BYTES + 1 + 4] = 0xFF;
    for (uint32_t level = 0; level < 4; ++level) {
        TerrainLightCompose(m_t, {0, 0}, level, m_bits, mask, 0, 32);
        const uint32_t side = 8 >> level;
        for (uint32_t c : {2u, 4u}) {
            // Level 0 and 1 soften the edges of cell 4: its middle is black.
            const uint32_t lo = c == 4 && level < 2 ? side / 4 : 0, hi = side - lo;
            // For cell 4 this covers texels 2 to 5 of 8 at level 0 and 1 to 2 of 4 at level 1. The
            // masked cell 2 must be black up to its edges.
            for (uint32_t j = lo; j < hi; ++j)
                for (uint32_t i = lo; i < hi; ++i)
                    EXPECT_EQ(0, Texel(level, c * side + i, c * side + j)) << level << " cell " << c;
        }
    }

    // Through the texture task: a level-0 chunk shadowed in rows 16 to 31 is
    // dark there and only there, over both compose steps.
    memset(m_bits, 0, sizeof(m_bits));
    // Cell rows 16 to 31 are bit rows 136 to 263 after the border of 8. The 32 bytes cover the
    // chunk's width, and the border around it stays unshadowed.
    for (uint32_t row = 8 + 16 * 8; row < 8 + 32 * 8; ++row)
        memset(m_bits + row * TRN_SHADOW_ROW_BYTES + 1, 0xFF, 32);
    TerrainChunk* chunk = ChunkGetOrCreate(&m_t->chunkMgr, {0, 0});
    chunk->textureLevel = 0;
    ITerrain::TextureTask task = {};
    task.coord = {0, 0};
    // The light step is entered at phase 2 and moves the task on to 3 once the light map is coded.
    task.phase = 2;
    int64_t allowance = 1000000;
    for (uint32_t step = 0; step < 2; ++step)
        ASSERT_TRUE(TerrainLightStep(m_t, chunk, &task, m_bits, &allowance));
    EXPECT_EQ(0x10000u, task.step) << "two compose steps, then the coding";
    for (uint32_t y = 0; y < 256; ++y) {
        const uint8_t v = Texel(0, 37, y);
        // The tent softens one texel on each side of the edges (row 255
        // reads the unshadowed border below the chunk).
        if (y < 127) {
            // The unshadowed intensities start at 100, so anything above 90 shows that no shadow
            // reached these rows. Rows 127 and 128, on either side of the edge, are not checked.
            EXPECT_GT(v, 90) << y;
        } else if (y > 128 && y < 255) {
            EXPECT_EQ(0, v) << y;
        }
    }
    // The third call codes the buffer that the first two filled.
    ASSERT_TRUE(TerrainLightStep(m_t, chunk, &task, m_bits, &allowance));
    EXPECT_EQ(3u, task.phase);
    // The allowance is an in and out value that the calls draw down, here by 3000 in all.
    EXPECT_EQ(1000000 - 2000 - 1000, allowance);
    uint8_t** image = m_t->tex.state.m_lightMap;
    ASSERT_TRUE(image);
    // Alpha is the darkness: block (9, 50) lies in the shadow, (9, 10) in the light.
    uint32_t px[16];
    // A 256-texel row has 64 blocks of 16 bytes. Block row 50 starts at texel row 200, below the
    // shadow's edge at 128.
    DxtDecodeBlock(px, image[0] + 16 * (50 * 64 + 9), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    EXPECT_EQ(255u, px[0] >> 24);
    DxtDecodeBlock(px, image[0] + 16 * (10 * 64 + 9), DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    // The brightness is about 115 at this block, which leaves a darkness of some 140, clear of the
    // limit.
    EXPECT_LT(px[0] >> 24, 160u);
    TerrainTexReleaseImages(m_t);
}

// A point is dark only where its chunk's light texture has no light at all:
// the top half of this one (the texture's rows run from the map's top edge).
TEST_F(LightTest, APointIsDarkWhereItsChunksLightTextureIsFullyDark) {
    constexpr uint32_t SIDE = 8;
    std::vector<uint32_t> texels(SIDE * SIDE);
    // Rows 0 to 3 are fully dark. Below them column 0 has alpha 0xFE, one short of full, and the
    // rest 0x20, so only a test for exactly 0xFF gives the answers expected below.
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x)
            texels[y * SIDE + x] = y < SIDE / 2 ? 0xFF000000u : x == 0 ? 0xFE000000u : 0x20000000u;
    uint8_t* levels[1] = {(uint8_t*)texels.data()};
    HGrTexture light = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {SIDE, SIDE}, 1, 0);
    ASSERT_TRUE(light);
    EXPECT_FALSE(TerrainIsPointDark(m_t, Vec2{1000, 3000})) << "a chunk without a light texture";
    TerrainChunk* chunk = ChunkGetOrCreate(&m_t->chunkMgr, {0, 0});
    ChunkSetLightTexture(chunk, light);
    // The chunk's texture is still read after this, so the chunk holds a reference of its own.
    HandleClose(light);
    // A texel covers 3072 / 8 = 384 units and rows count down from y = 3072. y = 2000 falls in row
    // 1072 / 384 = 2, dark, and y = 1000 in row 5, lit. x = 10 is in column 0.
    const struct {
        float x, y;
        bool  dark;
    } cases[] = {
        {1000, 3000, true},    // near the top edge
        {1000, 2000, true},
        {1000, 1000, false},   // lit
        {10, 1000, false},     // almost dark is not dark
        {-1, 3000, false},     // off the map
        {1000, 3072, false},   // the top edge is outside
        {3072, 3000, false},
    };
    // The texture is the same 8 texels at both levels, so the answer must not depend on the
    // chunk's textureLevel.
    for (uint32_t level : {0u, 2u}) {
        chunk->textureLevel = (int32_t)level;
        for (const auto& c : cases)
            EXPECT_EQ(TerrainIsPointDark(m_t, Vec2{c.x, c.y}), c.dark) << c.x << ", " << c.y << " level " << level;
    }
    // The zones' population asks it through the program's table: ground
    // cover in the dark is made shaded.
    EXPECT_TRUE(g_zonesOps->isDark(m_t, 1000, 3000));
    EXPECT_FALSE(g_zonesOps->isDark(m_t, 1000, 1000));
    ChunkRelease(&m_t->chunkMgr, {0, 0});
}

// ---- Materials ----
class MaterialTest : public GrTest {
protected:
    // The device gets its mode before the terrain and the texture are made on top of it.
    void SetUp() override {
        GrTest::SetUp();
        device = Create();
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        t = FourTypes();
        texture = GrBuildColorTexture(0xFF808080);
    }
    void TearDown() override {
        // Texture and terrain are let go before the base fixture is torn down.
        HandleClose(texture);
        TerrainDestroy(t);
        GrTest::TearDown();
    }
    // The material's shader kind and layer count, "" for none.
    std::string Describe(HGrMaterial m) {
        if (!m)
            return "none";
        CIGrMaterial* mat = IGrMaterialFromHandle(m);
        // The text is built before the handle is closed, as mat points into the material. Describe
        // takes over the handle, so callers pass a newly built material straight in.
        std::string s = std::to_string(mat->m_shader->m_kind) + "/" + std::to_string(mat->m_collage->m_textures.Count());
        HandleClose(m);
        return s;
    }
    HGrDevice device = nullptr;
    Terrain*  t = nullptr;
    HGrTexture texture = nullptr;
};

TEST_F(MaterialTest, EveryDisplayModeAndTheFallBacks) {
    const std::string file = std::to_string(GR_SHADER_KIND_FILE), layers = std::to_string(GR_SHADER_KIND_LAYERS);
    HGrTexture overlay = GrBuildColorTexture(0xFF00FF00);
    TerrainSetOverlayTexture(t, overlay);
    HandleClose(overlay);
    // This value includes the 0x8000 used alone further down, so that case removes only the
    // program materials.
    t->tex.state.metric = 0x408000;
    const struct {
        uint32_t    mode;
        std::string level0, lower;
    } modes[] = {
        {1, layers + "/4", layers + "/2"},
        {3, layers + "/4", layers + "/2"},
        {4, file + "/4", file + "/2"},
    };
    for (const auto& m : modes) {
        TerrainSetDisplayMode(t, m.mode);
        EXPECT_EQ(m.level0, Describe(TerrainBuildMaterial(t, true, texture, texture))) << m.mode;
        EXPECT_EQ(m.lower, Describe(TerrainBuildMaterial(t, false, texture, texture))) << m.mode;
    }
    const uint32_t before = t->tex.invalidations;
    // Mode 4 is already set by the last row of the table above.
    TerrainSetDisplayMode(t, 4);
    EXPECT_EQ(before, t->tex.invalidations) << "the same mode twice invalidates nothing";

    // Mode 0: the material files of the terrain's programs where the device
    // takes them, put to the device once.
    TerrainSetDisplayMode(t, 0);
    EXPECT_EQ(file + "/4", Describe(TerrainBuildMaterial(t, true, texture, texture)));
    EXPECT_EQ(file + "/2", Describe(TerrainBuildMaterial(t, false, texture, texture)));
    // A variant starts at 1, not yet asked; the device's answer turns it into 2, accepted, or 0,
    // refused. That answer is kept, which is why the test puts 1 back before it changes the
    // device's behaviour.
    EXPECT_EQ(2u, t->tex.state.variants[0]);
    EXPECT_EQ(2u, t->tex.state.variants[1]) << "the stage file is asked about first";
    EXPECT_EQ(2u, t->tex.state.variants[2]);
    // Refused programs fall to the stage file, then to three plain layers.
    for (uint32_t& v : t->tex.state.variants)
        v = 1;
    // Makes the recording device refuse validation, so the build has to go through its fallbacks.
    recorder->script.validateResult = DDI_ERR_FAILED;
    EXPECT_EQ(layers + "/3", Describe(TerrainBuildMaterial(t, true, texture, texture)));
    EXPECT_EQ(layers + "/1", Describe(TerrainBuildMaterial(t, false, texture, texture)));
    EXPECT_EQ(0u, t->tex.state.variants[0]);
    EXPECT_EQ(0u, t->tex.state.variants[1]);
    for (uint32_t& v : t->tex.state.variants)
        v = 1;
    t->tex.state.metric = 0x8000;  // pixel programs, but no program materials
    // The device accepts again, so what is chosen now follows from metric alone.
    recorder->script.validateResult = DDI_OK;
    EXPECT_EQ(file + "/4", Describe(TerrainBuildMaterial(t, true, texture, texture)));
    t->tex.state.metric = 0;  // no pixel programs at all: the stage files
    EXPECT_EQ(file + "/4", Describe(TerrainBuildMaterial(t, true, texture, texture)));
    EXPECT_EQ(file + "/2", Describe(TerrainBuildMaterial(t, false, texture, texture)));
    // Mode 2 without shine is mode 0.
    TerrainSetDisplayMode(t, 2);
    EXPECT_EQ(file + "/2", Describe(TerrainBuildMaterial(t, false, texture, texture)));
}

// The built-in material files pass the graphics core's own checks.
TEST(TerrainMaterialFiles, PassTheValidator) {
    for (uint32_t i = 0; i < TERRAIN_MATERIAL_FILES; ++i) {
        const TerrainMaterialBytes f = TerrainGetMaterialFile(i);
        // A null result means that the header passed; otherwise a pointer comes back.
        EXPECT_EQ(nullptr, AmatCheckHeader(f.data, f.bytes)) << i;
        AmatMaterial m;
        // The layer reader needs the texture count from here, so a failure ends the test.
        ASSERT_TRUE(AmatReadMaterial(f.data, f.bytes, &m)) << i;
        AmatLayers l;
        ASSERT_TRUE(AmatReadLayers(f.data, f.bytes, m.textureCount, 0, &l)) << i;
        // Files before TERRAIN_MTL_LOWER are for level 0 and have four layers, the later ones two,
        // matching the counts the display mode test expects.
        EXPECT_EQ(i < TERRAIN_MTL_LOWER ? 4u : 2u, l.count);
        const uint32_t at = AmatFindChunk(f.data, f.bytes, AMAT_CHUNK_SHADERS);
        // Files with an even index carry a shader chunk and those with an odd index must have
        // none.
        EXPECT_EQ(i % 2 == 0, at != AMAT_NO_CHUNK) << i;
        if (at != AMAT_NO_CHUNK) {
            EXPECT_TRUE(AmatShadersAreValid(f.data, f.bytes, at)) << i;
        }
    }
}

}  // namespace terrain_tex_test
