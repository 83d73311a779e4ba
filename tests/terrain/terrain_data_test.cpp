// The terrain object: creation, the import of expanded chunks with a table
// of hostile edits, the expansion of the writer's stripped chunks into
// exactly its expanded ones, the lighting and roughness measures, the
// preferences and the terrain as a map component.
#include "../map/terrainwriter.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrainint.h"
#include "vxtest.h"

#include <math.h>

#include <string>
#include <vector>

namespace terrain_data_test {

// Given to the writer as its source of intensity bytes. They come from the engine's own function,
// so comparing an expansion with the writer's chunk does not test the lighting formula; the
// lighting test does. The sun angle is an elevation in radians, turned into a unit vector in the
// x-z plane, and the heights are the raw bytes of floats.
std::vector<uint8_t> Intensity(uint32_t dx, uint32_t dy, float sun, const std::vector<uint8_t>& heights) {
    TArray<uint8_t> out;
    TerrainComputeIntensity({dx, dy}, {cosf(sun), 0.0f, sinf(sun)}, heights.data(), &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

MapRect Rect(const trnw::Land& land) {
    const mapw::Rect r = land.rect();
    return {r.x0, r.y0, r.x1, r.y1};
}

// Hills with escapes, two tile types in bands, variants, a shadow pattern.
trnw::Land Hills(uint32_t gx, uint32_t gy) {
    trnw::Land land;
    land.gridX = gx;
    land.gridY = gy;
    land.height = [](uint32_t x, uint32_t y) {
        // The sum is cut to a whole number before it is multiplied, so each height is a multiple
        // of 16.
        return (int32_t)(sinf((float)x * 0.11f) * 120.0f + cosf((float)y * 0.07f) * 90.0f) * 16;
    };
    land.tileTypes = {0, 1, 1};
    land.tileFlags = {0x04, 0x42, 0x08};
    // Bands 20 cells wide run along the diagonals. Even bands hold tile 0; odd ones hold tile 1 or
    // 2, which change places every 40 rows.
    land.tile = [](uint32_t x, uint32_t y) { return (uint8_t)((x + y) / 20 % 2 ? 1 + (y / 40) % 2 : 0); };
    land.variant = [](uint32_t x, uint32_t y) { return (uint8_t)((x ^ y) & 3); };
    // Only the second chunk column has a shadow, right of its diagonal. A land one chunk wide
    // therefore has none.
    land.shadow = [](uint32_t cx, uint32_t, uint32_t x, uint32_t y) { return cx == 1 && x > y; };
    land.tileNames = {u"Tiles\\grass.dds", u"Tiles\\rock.dds", u"Tiles\\sand.dds"};
    return land;
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opened before the test body runs, so that Log() can return what an import wrote.
        m_log = LogQueueOpen(0);
        // Leaves one task on the progress. The tests compare against that 1 to see that a call has
        // taken its own tasks off again.
        MapProgressInit(&m_progress, nullptr, nullptr);
    }
    void TearDown() override {
        MapProgressFree(&m_progress);
        LogQueueClose(m_log);
    }
    std::string Log() { return TestDrainLog(m_log); }
    // Runs the import on the fixture's progress. The tile names are optional: a null list is a
    // valid call.
    Terrain* Import(const MapRect& rect, const std::vector<uint8_t>& bytes, const wchar_t* deps = nullptr,
                    uint32_t flags = 0) {
        return TerrainImport(rect, flags, (uint32_t)bytes.size(), bytes.data(), deps, &m_progress);
    }

    LogQueueReader* m_log = nullptr;
    MapProgress     m_progress;
};

TEST_F(TerrainTest, CreatedTerrainHasItsSizeEdgesAndLight) {
    struct Case {
        MapRect  rect;
        uint32_t dx, dy;
    } cases[] = {
        {{100, 200, 100, 200}, 64, 64},      // empty: 2 x 2 chunks
        {{0, 0, 3000, 3100}, 32, 32},        // 31.25 rounds to 31, raised to 32; 32.29 rounds to 32
        {{-3072, -6144, 3072, 6144}, 64, 128},
    };
    for (const Case& c : cases) {
        Terrain* t = TerrainCreate(c.rect, TERRAIN_FLAG_ALT_PROGRAMS);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->dims.x, c.dx);
        EXPECT_EQ(t->dims.y, c.dy);
        EXPECT_EQ(t->mapRect.x0, c.rect.x0);
        EXPECT_EQ(t->mapRect.y1, c.rect.y1);
        // The left and top edges are kept, the right and bottom ones follow from the rounded size.
        // For {0, 0, 3000, 3100} this gives x1 = 32 x 96 = 3072 and y0 = 3100 - 3072 = 28.
        EXPECT_EQ(t->mapRect.x1, c.rect.x0 + 96.0f * (float)c.dx);
        EXPECT_EQ(t->mapRect.y0, c.rect.y1 - 96.0f * (float)c.dy);
        EXPECT_EQ(t->tex.altPrograms, 1u);
        const TerrainMap& map = t->mapMgr;
        // Every sample, the far edge included, is -100 and lit like flat
        // ground under the default sun (255 x (1 - (1 - sin 40)^4) = 251).
        for (uint32_t y = 0; y <= c.dy; ++y)
            for (uint32_t x = 0; x <= c.dx; ++x) {
                ASSERT_EQ(TiledGridAt4(&map.heights, x, y), -100.0f) << x << "," << y;
                ASSERT_EQ(TiledGridAt1(&map.intensity, x, y), 251) << x << "," << y;
            }
        TerrainBox box;
        // Chunk {0, 0} lies at the top left: it reaches 3072 to the right of x0 and 3072 down from
        // y1.
        TerrainMapGetChunkBounds(&map, t->mapRect, 0, 0, &box);
        EXPECT_EQ(box.z0, -100.0f);
        EXPECT_EQ(box.z1, -100.0f);
        EXPECT_EQ(box.x0, t->mapRect.x0);
        EXPECT_EQ(box.x1, t->mapRect.x0 + 3072.0f);
        EXPECT_EQ(box.y1, t->mapRect.y1);
        EXPECT_EQ(box.y0, t->mapRect.y1 - 3072.0f);
        EXPECT_EQ(map.GetTileCount(), 1u);
        // Asks for the cell at the far corner, one past the last cell in both directions, which
        // the apron makes valid.
        EXPECT_EQ(TerrainGetTileFlags(t, c.dx, c.dy), 0u);
        ASSERT_EQ(t->tex.tileTextures.Count(), 1u);
        EXPECT_EQ(StrCmp(t->tex.tileTextures[0].Ptr(), L"SolidWhite"), 0);
        EXPECT_EQ(map.shadow.m_shadowData.Count(), 544u);
        TArray<float> heights;
        TerrainDims dims;
        TerrainMapCopyHeights(t, &dims, &heights);
        EXPECT_EQ(heights.Count(), c.dx * c.dy) << "the apron is left out";
        TerrainDestroy(t);
    }
}

TEST_F(TerrainTest, ExpandedChunkImportsEverySection) {
    trnw::Land land = Hills(2, 1);
    land.shiny = true;
    const std::vector<uint8_t> bytes = trnw::Expanded(land, Intensity).b;
    // Names end with a zero each, and the literal's own closing zero ends the list. With the
    // shiny-name flag the first name goes to the shiny texture, so only two are left as tiles.
    const wchar_t deps[] = L"Tiles\\shine.dds\0Tiles\\a.dds\0Tiles\\b.dds\0";
    Terrain* t = Import(Rect(land), bytes, deps, TERRAIN_FLAG_SHINY_NAME);
    ASSERT_TRUE(t) << Log();
    EXPECT_NEAR(m_progress.value, 1.0f, 1e-5) << "the steps' shares fill the task";
    const TerrainMap& map = t->mapMgr;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 64; ++x) {
            // The grid has one more column and row than the land. They repeat the last sample, so
            // column 64 is compared with column 63 and row 32 with row 31.
            const uint32_t sx = x < 64 ? x : 63, sy = y < 32 ? y : 31;
            ASSERT_EQ(TiledGridAt4(&map.heights, x, y), (float)land.height(sx, sy)) << x << "," << y;
            ASSERT_EQ(TiledGridAt1(&map.tiles, x, y), land.tile(sx, sy)) << x << "," << y;
        }
    // Variants are packed four cells to a byte, lowest bits first, in rows of 16 bytes for 64
    // cells. Cell (5, 0) is in bits 2 and 3 of byte 1.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ((map.twoBit[y * 16 + x / 4] >> (2 * (x % 4))) & 3, land.variant(x, y));
    // A chunk's range takes in the row and column just past it, 33 x 33 samples in all. Ranges are
    // stored as pairs of lowest and highest, so the second chunk owns entries 2 and 3.
    float lo = INFINITY, hi = -INFINITY;
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 32; x <= 64; ++x) {
            lo = std::min(lo, TiledGridAt4(&map.heights, x, y));
            hi = std::max(hi, TiledGridAt4(&map.heights, x, y));
        }
    EXPECT_EQ(map.ranges[2], lo);
    EXPECT_EQ(map.ranges[3], hi);
    // Cell (25, 0) is in band 25 / 20 = 1, an odd one, and 0 / 40 is even, which gives tile 1 and
    // its flags 0x42.
    EXPECT_EQ(TerrainGetTileFlags(t, 25, 0), 0x42u);
    // Iterators across the chunk border and into the apron.
    TiledGridIter heights, tiles;
    // The window starts two columns before the border at 32 and ends past column 64 and row 32,
    // with the upper bounds excluded.
    TerrainMapHeightIter(&heights, t, {30, 29, 65, 33});
    TerrainMapTileIter(&tiles, t, {30, 29, 65, 33});
    for (uint32_t y = 29; y < 33; ++y)
        for (uint32_t x = 30; x < 65; ++x) {
            const uint32_t sx = x < 64 ? x : 63, sy = y < 32 ? y : 31;
            ASSERT_EQ(TiledGridIterFloat(&heights), (float)land.height(sx, sy)) << x << "," << y;
            ASSERT_EQ(TiledGridIterByte(&tiles), land.tile(sx, sy)) << x << "," << y;
            // The iterators go row by row and find the start of the next row themselves. Each has
            // to be advanced once for each cell to stay in step with the loops.
            TerrainMapIterNext(&heights);
            TerrainMapIterNext(&tiles);
        }
    EXPECT_EQ(map.GetTileCount(), 3u);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
    ASSERT_TRUE(TerrainMapGetShadow(&map, 1, 0, bitmap.data()));
    // Byte 1 of a row covers pixels 8 to 15. In row 10 those with x > 10 are set, the lower five
    // bits, 0x1F.
    EXPECT_EQ(bitmap[34 * 10 + 1], 0xFF >> 3) << "row 10: bits from 11 on";
    EXPECT_EQ(map.shadow.chunks[1].mask[0], 0x7F) << "cells whose sub-samples all lie right of the diagonal";

    // Header values and the shiny record, then the shiny name of flag 0x8.
    EXPECT_EQ(t->update.viewDistance, 4.0f * 3072.0f);
    EXPECT_EQ(t->tex.sunElevation, land.sunElevation());
    EXPECT_EQ(t->tex.shadowColor, 0x08410841u);
    EXPECT_EQ(t->tex.ambient, 70 * 2.0f / 255.0f);
    EXPECT_EQ(t->tex.shinyStrength, 0.5f);
    EXPECT_EQ(t->tex.normalScale, 1.5f);
    EXPECT_EQ(t->tex.shinyHeight, 200.0f);
    EXPECT_EQ(t->tex.shinyScale, 0.01f);
    EXPECT_EQ(StrCmp(t->tex.shinyTexture.Ptr(), L"Tiles\\shine.dds"), 0);
    ASSERT_EQ(t->tex.tileTextures.Count(), 2u);
    EXPECT_EQ(StrCmp(t->tex.tileTextures[1].Ptr(), L"Tiles\\b.dds"), 0);
    TerrainDestroy(t);

    // Without the shiny record the defaults stay; a list of only the shiny
    // name leaves the one white tile; no list at all does the same.
    land.shiny = false;
    // The same land is written again without the shiny record, so each difference below comes from
    // the record or from the names.
    const std::vector<uint8_t> plain = trnw::Expanded(land, Intensity).b;
    t = Import(Rect(land), plain, L"Tiles\\shine.dds\0", TERRAIN_FLAG_SHINY_NAME);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tex.shinyStrength, 0.0f);
    EXPECT_EQ(t->tex.normalScale, 1.0f);
    ASSERT_EQ(t->tex.tileTextures.Count(), 1u);
    EXPECT_EQ(StrCmp(t->tex.tileTextures[0].Ptr(), L"SolidWhite"), 0);
    TerrainDestroy(t);
    t = Import(Rect(land), plain, nullptr);
    ASSERT_TRUE(t) << "a map without tile names imports";
    EXPECT_EQ(StrCmp(t->tex.tileTextures[0].Ptr(), L"SolidWhite"), 0);
    TerrainDestroy(t);
}

// A whole expanded chunk laid out quickly, for sizes the writer would take
// long over: flat zero heights, tile 0, default shadows.
struct Raw {
    // The defaults describe a valid 64 x 64 chunk, so a case needs to name only the values it
    // changes.
    uint32_t dx = 64, dy = 64;
    float    view = 0.0f, sun = 0.5f;
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out;
        // Counted in 64 bits: 2^31 x 32 is 2^36, which would be 0 in 32 bits and slip under the
        // size limit below.
        const uint64_t samples = (uint64_t)dx * dy;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back((uint8_t)(v >> (8 * i)));
        };
        auto f32 = [&](float f) {
            uint32_t v;
            memcpy(&v, &f, 4);
            u32(v);
        };
        // A section is a tag byte, a 32-bit size with the low byte first, and then its content.
        // The size does not count these five bytes.
        auto section = [&](uint32_t tag, uint64_t bytes) {
            out.push_back((uint8_t)tag);
            u32((uint32_t)bytes);
        };
        u32(0x87821134);
        u32(17);
        // The header's 26 bytes are the two sizes, view distance and sun angle at 4 bytes each,
        // two single bytes and two more floats.
        section(0, 26);
        u32(dx);
        u32(dy);
        f32(view);
        f32(sun);
        out.push_back(0);
        out.push_back(0);
        f32(0.5f);
        f32(0.5f);
        // An oversized terrain has to be refused from its header, so nothing is allocated for its
        // sections. A size of exactly the limit is still built in full.
        if (samples > TERRAIN_MAX_SAMPLES)
            return out;  // only the header matters
        const uint64_t chunks = samples / 1024;
        out.reserve(out.size() + samples * 6 + chunks * 700 + 100);
        section(1, samples * 4);
        out.resize(out.size() + samples * 4, 0);
        section(2, samples);
        out.resize(out.size() + samples, 0);
        section(4, 2);
        out.push_back(1);
        out.push_back(0);
        // One flag byte with only the top bit set. The import drops that bit, so the test expects
        // flags of 0.
        section(5, 2);
        out.push_back(1);
        out.push_back(0x80);
        section(3, samples / 4);
        out.resize(out.size() + samples / 4, 0);
        section(9, samples);
        out.resize(out.size() + samples, 200);
        // One chunk's shadow record, repeated for the whole terrain: the code size 544, 272 rows
        // of 255, 18 that each hold 272 unset pixels, and 128 zero bytes. That makes 676 bytes a
        // chunk.
        std::vector<uint8_t> record;
        for (int i = 0; i < 4; ++i)
            record.push_back((uint8_t)(544 >> (8 * i)));
        for (int i = 0; i < 272; ++i)
            record.insert(record.end(), {255, 18});
        record.resize(record.size() + 128, 0);
        section(7, chunks * record.size());
        for (uint64_t c = 0; c < chunks; ++c)
            out.insert(out.end(), record.begin(), record.end());
        // Tag 255 with size 0 closes the chunk; an import without it is refused.
        section(255, 0);
        return out;
    }
};

TEST_F(TerrainTest, HeaderLimitsAndTheMapRectangle) {
    // Sizes are in samples and rectangles in map units, 96 to a sample, so 64 x 64 belongs to 6144
    // x 6144. Each refused case breaks one rule and gives a rectangle that fits its size, except
    // the case about the rectangle.
    struct Case {
        const char* what;
        Raw         raw;
        MapRect     rect;
        bool        ok;
    } cases[] = {
        {"4096 x 4096", {4096, 4096}, {0, 0, 4096 * 96, 4096 * 96}, true},
        {"4128 x 4096", {4128, 4096}, {0, 0, 4128 * 96, 4096 * 96}, false},
        {"2^31 x 32 (wraps to 0 in 32 bits)", {0x80000000u, 32}, {0, 0, 2147483648.0f * 96, 32 * 96}, false},
        {"0 x 32", {0, 32}, {0, 0, 0, 32 * 96}, false},
        {"not whole chunks", {48, 64}, {0, 0, 48 * 96, 64 * 96}, false},
        {"a wrong rectangle", {64, 64}, {0, 0, 64 * 96, 32 * 96}, false},
        {"sun at pi/2", {64, 64, 0, 1.5707964f}, {0, 0, 6144, 6144}, true},
        {"sun below 0", {64, 64, 0, -0.001f}, {0, 0, 6144, 6144}, false},
        {"sun above pi/2", {64, 64, 0, 1.5769806f}, {0, 0, 6144, 6144}, false},
        {"sun not a number", {64, 64, 0, NAN}, {0, 0, 6144, 6144}, false},
        {"negative view distance", {64, 64, -1.0f, 0.5f}, {0, 0, 6144, 6144}, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.raw.Build();
        Terrain* t = Import(c.rect, bytes);
        EXPECT_EQ(t != nullptr, c.ok) << c.what;
        // Drained after each import, so that a message from one case cannot satisfy the next.
        const std::string log = Log();
        if (c.ok) {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->dims.x, c.raw.dx);
            EXPECT_EQ(TerrainGetTileFlags(t, c.raw.dx, c.raw.dy), 0u) << "flag bytes lose their top bit";
            EXPECT_EQ(TiledGridAt1(&t->mapMgr.intensity, c.raw.dx, c.raw.dy), 200) << "the corner repeats the edge";
            TerrainDestroy(t);
        } else {
            EXPECT_NE(log.find("Terrain: Failed to import data."), std::string::npos) << c.what;
        }
        EXPECT_EQ(m_progress.tasks.Count(), 1u) << c.what << ": the progress is left as found";
    }
}

// Byte offsets of the sections of an expanded chunk.
std::vector<std::pair<uint32_t, size_t>> Sections(const std::vector<uint8_t>& b) {
    std::vector<std::pair<uint32_t, size_t>> out;
    // Starts behind the signature and version, 4 bytes each. Every entry pairs a tag with the
    // offset of its tag byte, so the content begins 5 bytes further on.
    for (size_t at = 8; at + 5 <= b.size();) {
        out.push_back({b[at], at});
        // The top byte is made unsigned before the shift, because a value of 0x80 or more would
        // not fit a signed int there.
        const uint32_t size = b[at + 1] | b[at + 2] << 8 | b[at + 3] << 16 | (uint32_t)b[at + 4] << 24;
        at += 5 + size;
    }
    return out;
}

TEST_F(TerrainTest, HostileEditsAreRefusedCleanly) {
    trnw::Land land = Hills(2, 1);
    land.shiny = true;
    const std::vector<uint8_t> good = trnw::Expanded(land, Intensity).b;
    // The index is the section's position in the chunk, not its tag. The file order is tags 0, 1,
    // 2, 4, 5, 3, 9, 7, so at(3) is the tile types with tag 4 and at(6) the intensity with tag 9.
    auto at = [&](uint32_t index) { return Sections(good)[index].second; };
    // An offset of +5 reaches the content, +1 to +4 the size bytes from low to high. Lowering byte
    // +2 of the heights takes 256 off their size, from 8192 to 7936, while setting byte +4 of the
    // tiles makes the size run far past the end.
    struct Edit {
        const char*                                 what;
        std::function<void(std::vector<uint8_t>*)> edit;
    } edits[] = {
        {"signature", [](std::vector<uint8_t>* b) { (*b)[0] ^= 1; }},
        {"version", [](std::vector<uint8_t>* b) { (*b)[4] = 16; }},
        {"a height that is no number", [&](std::vector<uint8_t>* b) {
             const float nan = NAN;
             memcpy(b->data() + at(1) + 5 + 4 * 100, &nan, 4);
         }},
        {"a tile id beyond the tile types", [&](std::vector<uint8_t>* b) { (*b)[at(2) + 5 + 77] = 3; }},
        {"fewer tile flags than tiles", [&](std::vector<uint8_t>* b) { (*b)[at(4) + 5] = 2; }},
        {"a tile-type count past its section", [&](std::vector<uint8_t>* b) { (*b)[at(3) + 5] = 9; }},
        {"a shadow record larger than its section", [&](std::vector<uint8_t>* b) { (*b)[at(7) + 5 + 3] = 0x7F; }},
        {"heights shorter than the size", [&](std::vector<uint8_t>* b) { (*b)[at(1) + 2] -= 1; }},
        {"a section size past the end", [&](std::vector<uint8_t>* b) { (*b)[at(2) + 4] = 0xFF; }},
        {"the intensity tag", [&](std::vector<uint8_t>* b) { (*b)[at(6)] = 8; }},
        {"no end", [](std::vector<uint8_t>* b) { b->resize(b->size() - 5); }},
    };
    for (const Edit& e : edits) {
        // Each edit works on a fresh copy, so a refusal can only come from that one change.
        std::vector<uint8_t> bytes = good;
        e.edit(&bytes);
        EXPECT_FALSE(Import(Rect(land), bytes)) << e.what;
        EXPECT_NE(Log().find("Terrain: Failed to import data."), std::string::npos) << e.what;
    }
    // Every cut of the chunk is refused.
    for (size_t cut = 0; cut < good.size(); cut += 997) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        // The cut at 0 leaves no bytes to import and is passed over.
        if (!bytes.empty()) {
            EXPECT_FALSE(Import(Rect(land), bytes)) << "cut at " << cut;
        }
    }
    // The control: if the unedited bytes did not import, the refusals above would prove nothing.
    Terrain* t = Import(Rect(land), good);
    EXPECT_TRUE(t) << "the unedited chunk imports";
    TerrainDestroy(t);
}

TEST_F(TerrainTest, StrippedChunksExpandToTheWritersExpandedChunks) {
    std::vector<trnw::Land> lands;
    // A land with the writer's defaults. The others add hills, a shadow, a shiny record and the
    // largest sun angle that the import accepts.
    lands.push_back(trnw::Land());
    lands.push_back(Hills(2, 1));
    lands.push_back(Hills(1, 3));
    lands.back().shiny = true;
    lands.push_back(Hills(2, 2));
    lands.back().sunCode = 254;  // pi/2
    lands.back().viewCode = 63;
    for (const trnw::Land& land : lands) {
        const std::vector<uint8_t> stripped = trnw::Stripped(land).b;
        const std::vector<uint8_t> expanded = trnw::Expanded(land, Intensity).b;
        TArray<uint8_t> out;
        out.Add(0xEE);  // appended after what the buffer holds
        ASSERT_EQ(TerrainBloat(Rect(land), (uint32_t)stripped.size(), stripped.data(), &m_progress, &out), 1) << Log();
        // The sizes must agree before the bytes are compared, as memcmp reads the full length of
        // both.
        ASSERT_EQ(out.Count(), expanded.size() + 1);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(memcmp(out.Ptr() + 1, expanded.data(), expanded.size()), 0) << land.gridX << "x" << land.gridY;
        EXPECT_EQ(m_progress.tasks.Count(), 1u);
        EXPECT_NEAR(m_progress.value, 1.0f, 1e-5);
        MapProgressInit(&m_progress, nullptr, nullptr);
    }
}

TEST_F(TerrainTest, StrippedChunkRefusals) {
    const trnw::Land land = Hills(2, 1);
    const std::vector<uint8_t> good = trnw::Stripped(land).b;
    // Offsets: signature 8, tag 0 at 8, header 9..17, tag 1 at 18.
    struct Edit {
        const char*                                 what;
        std::function<void(std::vector<uint8_t>*)> edit;
        MapRect                                     rect;
    } edits[] = {
        {"bits 6-7 not 2", [](std::vector<uint8_t>* b) { (*b)[9] ^= 0x40; }, Rect(land)},
        {"sample distance not 96", [](std::vector<uint8_t>* b) { (*b)[10] = 95; }, Rect(land)},
        {"a size that does not match the rectangle", [](std::vector<uint8_t>*) {}, {0, 0, 6144, 6144}},
        {"the heights tag", [](std::vector<uint8_t>* b) { (*b)[18] = 2; }, Rect(land)},
        {"a count width of 32 bits", [](std::vector<uint8_t>* b) { (*b)[19 + 5] = 31; }, Rect(land)},
        {"no end tag", [](std::vector<uint8_t>* b) { b->back() = 254; }, Rect(land)},
    };
    for (const Edit& e : edits) {
        std::vector<uint8_t> bytes = good;
        e.edit(&bytes);
        TArray<uint8_t> out;
        EXPECT_EQ(TerrainBloat(e.rect, (uint32_t)bytes.size(), bytes.data(), &m_progress, &out), 0) << e.what;
        // A refused chunk must leave nothing behind in the buffer, even if the fault shows only at
        // the end tag.
        EXPECT_TRUE(out.IsEmpty()) << e.what;
        EXPECT_EQ(m_progress.tasks.Count(), 1u) << e.what;
    }
    // The buffer stays whole and only the length passed in gets shorter, starting from 0. The
    // refusal must come from that length, though more bytes do follow in memory.
    for (size_t cut = 0; cut < good.size(); cut += 101) {
        TArray<uint8_t> out;
        EXPECT_EQ(TerrainBloat(Rect(land), (uint32_t)cut, good.data(), &m_progress, &out), 0) << "cut at " << cut;
    }
}

TEST_F(TerrainTest, PackedListsAndTheSunCode) {
    // An empty list takes one byte and expands to an empty list, which the
    // import refuses against tile ids (there is no tile 0).
    trnw::Land land;
    land.tileTypes = {};
    std::vector<uint8_t> stripped = trnw::Stripped(land).b;
    TArray<uint8_t> out;
    // The expansion itself succeeds: it carries the empty list over and does not compare it with
    // the tile ids.
    ASSERT_EQ(TerrainBloat(Rect(land), (uint32_t)stripped.size(), stripped.data(), &m_progress, &out), 1);
    const std::vector<uint8_t> bloated(out.begin(), out.end());
    // The fourth section is the tile-type list with tag 4.
    const auto sections = Sections(bloated);
    ASSERT_EQ(sections[3].first, 4u);
    EXPECT_EQ(bloated[sections[3].second + 1], 1) << "size 1: the count 0";
    EXPECT_EQ(bloated[sections[3].second + 5], 0);
    EXPECT_FALSE(Import(Rect(land), bloated));

    // Code 255 gives 1.5769806 radians, which the import refuses; 254 pi/2.
    for (uint8_t code : {254, 255}) {
        land = trnw::Land();
        land.sunCode = code;
        stripped = trnw::Stripped(land).b;
        // The expansion appends to its buffer. Without this the header of the first code would
        // still be at the front and be read again below.
        out.Clear();
        ASSERT_EQ(TerrainBloat(Rect(land), (uint32_t)stripped.size(), stripped.data(), &m_progress, &out), 1);
        float sun;
        // The sun angle follows 8 bytes of signature and version, the 5-byte section head, and the
        // two sizes and the view distance at 4 bytes each.
        memcpy(&sun, out.Ptr() + 8 + 5 + 12, 4);
        // The code counts in steps of a 254th of pi/2: 255 gives 1.5707963 x 255 / 254 =
        // 1.5769806, just past the limit.
        EXPECT_NEAR(sun, code == 254 ? 1.5707963f : 1.5769806f, 2e-7);
        Terrain* t = TerrainImport(Rect(land), 0, out.Count(), out.Ptr(), nullptr, &m_progress);
        EXPECT_EQ(t != nullptr, code == 254);
        if (t)
            TerrainDestroy(t);
    }
}

TEST(TerrainLighting, IntensityAndRoughness) {
    // The same formula as for the created terrain: at 40 degrees flat ground gives 251, and with
    // the sun overhead 1 - sin is 0, which gives the full 255.
    struct Case {
        float   sun;
        uint8_t flat;
    } cases[] = {{0.6981317f, 251}, {1.5707964f, 255}};
    for (const Case& c : cases) {
        // 64 x 32 floats as raw bytes; all bits zero is a height of 0.
        std::vector<uint8_t> heights(64 * 32 * 4, 0);
        TArray<uint8_t> out;
        TerrainComputeIntensity({64, 32}, {cosf(c.sun), 0, sinf(c.sun)}, heights.data(), &out);
        ASSERT_EQ(out.Count(), 64u * 32);
        for (uint8_t v : out)
            ASSERT_EQ(v, c.flat);
    }
    // A slope facing the sun is brighter than one facing away.
    trnw::Land land;
    land.gridX = 2;
    // A ridge along column 32: the ground rises by 48 a sample up to it and falls at the same rate
    // behind it.
    land.height = [](uint32_t x, uint32_t) { return (int32_t)(x < 32 ? x * 48 : (64 - x) * 48); };
    std::vector<uint8_t> i = Intensity(64, 32, 0.6981317f, trnw::HeightsChunkOrder(land));
    // Heights and intensities are stored chunk after chunk, 1024 cells each. Both indices name
    // cell (16, 16) of their chunk, the first on the rising side, the second on the falling one.
    EXPECT_NE(i[16 * 32 + 16], i[1024 + 16 * 32 + 16]);
    // The live recomputation over the grid agrees with the expansion's.
    Terrain* live = TerrainCreate({0, 0, 64 * 96, 32 * 96}, 0);
    // Fills the apron as well, repeating the last samples as the import does. Otherwise the slopes
    // at the far edges would meet the created height of -100 there.
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            TiledGridAt4(&live->mapMgr.heights, x, y) = (float)land.height(x < 64 ? x : 63, y < 32 ? y : 31);
    TerrainUpdateIntensityRect(live, 0, 0, 64, 32);
    // The live grid is addressed by x and y, the expansion's array by chunk. Cell (40, 3) is found
    // at 1024 + 3 x 32 + 8 = 1128.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(TiledGridAt1(&live->mapMgr.intensity, x, y), i[(x / 32) * 1024 + y * 32 + x % 32]) << x << "," << y;
    EXPECT_EQ(TiledGridAt1(&live->mapMgr.intensity, 64, 0), 251) << "outside the rectangle: as created";
    TerrainDestroy(live);

    // Planar boxes of any slope are smooth; a bump is not.
    MapRect rect = {0, 0, 3072, 3072};
    Terrain* t = TerrainCreate(rect, 0);
    uint8_t rough[341];
    // The plane covers 33 x 33 samples. If the apron kept its created -100, the surface would
    // break at the chunk's far edge and no longer be one plane.
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            TiledGridAt4(&t->mapMgr.heights, x, y) = (float)x * 37.0f - (float)y * 11.0f;
    TerrainComputeBoxRoughness(t, 0, 0, rough);
    for (uint32_t b = 0; b < 341; ++b)
        ASSERT_EQ(rough[b], 0) << b;
    // The bump is added to the sloping plane, so the measure has to tell a single raised sample
    // from a plain slope.
    TiledGridAt4(&t->mapMgr.heights, 5, 5) += 400.0f;
    TerrainComputeBoxRoughness(t, 0, 0, rough);
    EXPECT_GT(rough[0], 0);
    EXPECT_GT(rough[5], rough[0]) << "the smaller box holding the bump is rougher";
    EXPECT_EQ(rough[2], 0) << "boxes away from the bump stay smooth";
    TerrainDestroy(t);
}

TEST(TerrainPrefs, StoredValuesAndApply) {
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_REFLECTIONS), 1u);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 2u);
    Terrain* t = TerrainCreate({0, 0, 6144, 6144}, 0);
    TerrainPrefsApply(t);
    // Applying compares the stored quality with the terrain's own, and a new terrain already has
    // this one.
    EXPECT_EQ(t->update.requeues, 0u) << "the same quality queues nothing";
    // Storing under another preference must leave the texture quality as it was.
    TerrainPrefSet(0, 3);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 2u);
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 4);
    EXPECT_EQ(t->tex.texQuality, 2u) << "storing touches no terrain";
    // Only now does the stored value reach the terrain. The change sets the new sampler word,
    // counts one requeue and asks for a re-evaluation.
    TerrainPrefsApply(t);
    EXPECT_EQ(t->tex.texQuality, 4u);
    EXPECT_EQ(t->tex.samplerWord, 0x2180u);
    EXPECT_EQ(t->update.requeues, 1u);
    EXPECT_TRUE(t->update.flags & TERRAIN_UPDATE_FLAG_REEVALUATE);
    // Preferences belong to the process and not to a terrain, so the default is put back for the
    // tests that follow.
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 2);
    TerrainDestroy(t);
    // The range ends before 5: the 4 stored above is the largest quality accepted.
    EXPECT_ASSERTION(TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 2u) << "a value past the range is not stored";
}

TEST(TerrainTexturing, ShadowColourIsDimmedAndPacked) {
    Terrain* t = TerrainCreate({0, 0, 3072, 3072}, 0);
    EXPECT_EQ(t->tex.shadowColor, 0u);
    TerrainTexSetShadowColor(t, 255, 0, 0);  // blue at full: scaled to 0.15, 38
    // The channel is scaled to 5 bits, and adding 128 rounds to the nearest step: (38 x 31 + 128)
    // / 255 = 5.
    EXPECT_EQ(t->tex.shadowColor & 0xFFFF, (38u * 31 + 128) / 255);
    // The packed 16-bit colour is held twice, once in each half of the word.
    EXPECT_EQ(t->tex.shadowColor >> 16, t->tex.shadowColor & 0xFFFF);
    TerrainTexSetShadowColor(t, 10, 20, 30);  // dark enough: kept
    // The arguments come as blue, green, red and are packed with red on top in 5, 6 and 5 bits.
    // For 10, 20, 30 the fields are red 4, green 5 and blue 1, which makes 4 x 2048 + 5 x 32 + 1 =
    // 8353.
    EXPECT_EQ(t->tex.shadowColor & 0xFFFF, ((30u * 31 + 128) / 255) << 11 | ((20u * 63 + 128) / 255) << 5 |
                                               ((10u * 31 + 128) / 255));
    TerrainDestroy(t);
}

// ---- The terrain as the map's component ----
class TerrainMapTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        // The count covers all maps alive in the process, so the test keeps a baseline. TearDown
        // expects the same number again, which makes a test that forgets MapObjectDestroy fail.
        m_components = IMapGetLiveComponents();
    }
    void TearDown() override {
        EXPECT_EQ(IMapGetLiveComponents(), m_components) << "components leaked";
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    std::string Log() { return TestDrainLog(m_log); }
    // Takes a stripped map file through the whole-map expansion with a progress of its own, which
    // is freed whether or not the expansion worked. The output is appended, so a buffer in second
    // use has to be cleared first.
    bool Bloat(const std::vector<uint8_t>& stripped, TArray<uint8_t>* out) {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        const bool ok = MapDataBloat(L"t.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                                     MAP_STAGE_BLOAT, &progress, out, nullptr, nullptr);
        MapProgressFree(&progress);
        return ok;
    }
    LogQueueReader* m_log = nullptr;
    int32_t         m_components = 0;
};

TEST_F(TerrainMapTest, ShippedMapExpandsAndLoadsItsTerrain) {
    const trnw::Land land = Hills(2, 2);
    // The file is saved in its stripped stage. It has to pass through the expansion before
    // MapDataLoad can read its terrain.
    const std::vector<uint8_t> file = trnw::MapWith(land, mapw::STAGE_STRIP).Save();
    TArray<uint8_t> bloated;
    ASSERT_TRUE(Bloat(file, &bloated)) << Log();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"t.map", 0, bloated.Count(), bloated.Ptr(), &progress);
    MapProgressFree(&progress);
    ASSERT_TRUE(map) << Log();
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->dims.x, 64u);
    EXPECT_EQ(map->terrain->mapRect.x0, Rect(land).x0);
    EXPECT_EQ(map->terrain->flags, 0x03000020u) << "the map parameters' flags";
    EXPECT_EQ(map->terrain->tex.altPrograms, 1u);
    ASSERT_EQ(map->terrain->tex.tileTextures.Count(), 3u);
    EXPECT_EQ(StrCmp(map->terrain->tex.tileTextures[2].Ptr(), L"Tiles\\sand.dds"), 0);
    // Cell (40, 50) lies in the last of the four chunks, so the chunk order has to be right in
    // both directions.
    EXPECT_EQ(TiledGridAt4(&map->terrain->mapMgr.heights, 40, 50), (float)land.height(40, 50));
    MapObjectDestroy(map);

    // A terrain of another size than the map is refused by name.
    trnw::Land wrong = land;
    wrong.gridX = 1;
    mapw::MapFile mismatched = trnw::MapWith(wrong, mapw::STAGE_STRIP);
    // Puts back the parameters of the 2 x 2 land, which are the file's second chunk. Now only the
    // narrower terrain disagrees with the map's rectangle.
    mismatched.chunks[1].second = mapw::Params(land.rect(), 0x03000020).b;
    bloated.Clear();
    EXPECT_FALSE(Bloat(mismatched.Save(), &bloated));
    EXPECT_NE(Log().find("corrupt chunk 'Terrain Stripped Data'"), std::string::npos);
}

TEST_F(TerrainMapTest, LargeMapWithoutTerrainGetsTheLargestTerrain) {
    mapw::MapFile file;
    file.Add(mapw::K_HEADER, mapw::STAGE_BLOAT, mapw::Header());
    // The map is 200 chunks wide, 200 x 32 = 6400 samples, and has no terrain chunk. The load
    // creates a terrain and holds its width at 4096 samples, while the height of one chunk stays
    // at 32.
    file.Add(mapw::K_PARAMS, mapw::STAGE_BLOAT, mapw::Params({0, 0, 200 * 3072.0f, 3072.0f}, 0x03000020));
    const std::vector<uint8_t> bytes = file.Save();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"big.map", 0, (uint32_t)bytes.size(), bytes.data(), &progress);
    MapProgressFree(&progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->dims.x, 4096u);
    EXPECT_EQ(map->terrain->dims.y, 32u);
    MapObjectDestroy(map);
}

}  // namespace terrain_data_test
