// The map's terrain queries on the default map (6144 units square around
// the origin) whose terrain is made a slope: points off the map are logged
// and answered 1 unit inside the edge; without a map every query answers
// nothing.
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/terrainint.h"
#include "vxtest.h"

#include <string.h>

#include <string>

namespace map_query_test {

class MapQueryTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        ASSERT_EQ(1, MapLoad(L"(null)", 0, nullptr, nullptr));
        MapRect r;
        ASSERT_TRUE(MapGetRect(&r));
        ASSERT_EQ(-3072.0f, r.x0);
        Terrain* t = ((MapObject*)PropContextGetSlot(PROP_SLOT_MAP))->terrain;
        ASSERT_TRUE(t);
        // z = x / 96 per sample column: one unit of z per unit of x.
        for (uint32_t y = 0; y <= t->dims.y; ++y)
            for (uint32_t x = 0; x <= t->dims.x; ++x)
                TiledGridAt4(&t->mapMgr.heights, x, y) = (float)x * 96.0f;
        TerrainMapUpdateRanges(&t->mapMgr, 0, 0, t->m_gridDims.x, t->m_gridDims.y);
        // The line query follows the chunks the update built.
        TerrainSetCamera(t, {0, 0, -1000}, {}, 0);
        TerrainUpdateFlush(t);
    }
    void TearDown() override {
        MapDestroy();
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    LogQueueReader* m_log = nullptr;
};

TEST_F(MapQueryTest, AltitudesInsideAndJustOutsideTheMap) {
    // z at x is x + 3072; the highest ground of a circle is its left rim.
    float alt = 0;
    Vec3 n;
    EXPECT_TRUE(MapQueryAltitude({100, 200, 0, nullptr}, 10, &alt, &n));
    EXPECT_NEAR(100 + 3072 - 10, alt, 0.01);
    EXPECT_NEAR(-1 / sqrtf(2), n.z, 2e-3);
    EXPECT_EQ(std::string::npos, TestDrainLog(m_log).find("invalid params"));

    // Just beyond the right edge: answered 1 unit inside it, logged.
    EXPECT_TRUE(MapQueryAltitude({3072.5f, 0, 0, nullptr}, 1, &alt, nullptr));
    EXPECT_NEAR(3071 + 3072 - 1, alt, 0.01);
    const std::string log = TestDrainLog(m_log);
    EXPECT_NE(std::string::npos, log.find("MapQueryAltitude() invalid params point=(3072.500000,0.000000,0)"));
    // Far off, not even a number: the same clamp (the circle then reaches
    // the left edge, where z is 0).
    EXPECT_NEAR(0.0f, MapGetAltitude({-1e30f, NAN, 0, nullptr}, 5), 0.01);
    // A raised plane's normal is straight up; without a prop carrying the
    // plane it has no altitude, and without an altitude output the
    // terrain's answer stands.
    EXPECT_FALSE(MapQueryAltitude({0, 0, 2, nullptr}, 10, &alt, &n));
    EXPECT_EQ(-1.0f, n.z);
    EXPECT_EQ(0.0f, alt);
    EXPECT_TRUE(MapQueryAltitude({0, 0, 2, nullptr}, 10, nullptr, &n));
    // Surfaces: the ground's tiles carry no flags here (4); a plane no
    // prop carries has none.
    EXPECT_EQ(4u, MapGetSurfaceFlags({0, 0, 0, nullptr}));
    EXPECT_EQ(0u, MapGetSurfaceFlags({0, 0, 3, nullptr}));
    float free = -1;
    EXPECT_EQ(0, MapLineOfSight({5, 5, -10}, {5, 5, -10}, 0x10, &free));
    EXPECT_EQ(0.0f, free);
    EXPECT_EQ(1, MapLineOfSight({0, 0, -5000}, {0, 0, 5000}, 0x10, &free)) << "the ground blocks";
    EXPECT_NEAR(5000 + 3072, free, 0.1);
    MapGetSurfaceNormal({0, 0, 0, nullptr}, 300, &n);
    EXPECT_NEAR(1 / sqrtf(2), n.x, 2e-3);

    float d = 10000;
    EXPECT_TRUE(MapIntersectTerrain({0, 0, -1000}, {0, 0, 1}, &d));
    EXPECT_NEAR(1000 + 3072, d, 0.05);
    TArray<Vec3> line;
    EXPECT_TRUE(MapTraceTerrainLine({-100, 0}, {100, 0}, &line));
    ASSERT_GE(line.Count(), 2u);
    EXPECT_NEAR(100 + 3072, line.Last().z, 0.05);
    float size[2];
    MapGetElement(size, 1);
    EXPECT_EQ(96.0f, size[0]);
}

TEST(MapDebugTexture, CellsBecomeRedTexels) {
    uint32_t side;
    TArray<uint16_t> texels;
    const uint8_t square[4] = {1, 0, 0, 9};
    ASSERT_TRUE(MapDebugTextureImage(2, 2, square, &side, &texels));
    EXPECT_EQ(2u, side);
    EXPECT_EQ(0x7800, texels[0]);
    EXPECT_EQ(0, texels[1]);
    EXPECT_EQ(0x7800, texels[3]);
    // Three cells on a texture of four: each texel covers three quarters of
    // a cell; the second straddles a set and a clear cell.
    const uint8_t row[3] = {1, 0, 1};
    ASSERT_TRUE(MapDebugTextureImage(3, 1, row, &side, &texels));
    EXPECT_EQ(4u, side);
    EXPECT_EQ(15 << 11, texels[0]) << "wholly inside the first cell";
    EXPECT_EQ(5 << 11, texels[1]) << "a third set: (255 / 3 x 15 + 128) >> 8";
    EXPECT_EQ(texels[0], texels[4]) << "the one row stretches over the square";
    EXPECT_FALSE(MapDebugTextureImage(0, 4, row, &side, &texels));
}

// A tile image as an image file in memory: a colour ramp, encoded.
TArray<uint8_t> TileFile(GrFormat format, uint32_t side, const char* extension) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {side, side}, 1, nullptr);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            ((uint32_t*)argb[0])[y * side + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF);
    uint8_t** bits = GrImageAlloc(format, {side, side}, 1, nullptr);
    GrImageBlt(bits, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {side, side}, 1, 0);
    TArray<uint8_t> file;
    EXPECT_TRUE(GrImageSaveToMemory(&file, extension, bits, nullptr, format, {side, side}, 1));
    GrImageFree(argb);
    GrImageFree(bits);
    return file;
}

uint32_t WordAt(const TArray<uint8_t>& b, uint32_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A tile image becomes the expanded tile file: the image with its whole
// chain of levels first (the trailer's first word is its size), read back
// by the terrain.  Anything else is refused and the buffer left alone.
TEST(MapConvertTexture, TileImagesOnly) {
    const TArray<uint8_t> tile = TileFile(GR_FORMAT_DXT3, 256, "dds");
    TArray<uint8_t> out;
    ASSERT_TRUE(MapConvertTexture(tile.Count(), tile.Ptr(), &out));
    ASSERT_GT(out.Count(), 12u);
    const uint32_t end = out.Count();
    EXPECT_EQ(0x41545458u, WordAt(out, end - 4)) << "XTTA";
    EXPECT_EQ(0u, WordAt(out, end - 8));
    const uint32_t imageBytes = WordAt(out, end - 12);
    ASSERT_LT(imageBytes, end - 12);
    uint8_t** image = nullptr;
    uint8_t** source = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0, sourceLevels = 0;
    ASSERT_TRUE(GrImageLoadFromMemory(imageBytes, out.Ptr(), &image, nullptr, &format, &dims, &levels));
    EXPECT_EQ(GR_FORMAT_DXT3, format);
    EXPECT_EQ(256u, dims.x);
    EXPECT_EQ(9u, levels) << "every level down to 1 x 1";
    ASSERT_TRUE(GrImageLoadFromMemory(tile.Count(), tile.Ptr(), &source, nullptr, &format, &dims, &sourceLevels));
    // The file's own format leaves out the tiles' borders and mirrors them
    // back; inside them the top level is the given one.
    for (uint32_t by = 4; by < 28; ++by)
        EXPECT_EQ(0, memcmp(image[0] + (by * 64 + 4) * 16, source[0] + (by * 64 + 4) * 16, 24 * 16)) << by;
    GrImageFree(image);
    GrImageFree(source);
    TerrainTile read;
    ASSERT_TRUE(TerrainTileParse(out.Ptr(), out.Count(), &read));
    GrImageFree(read.hiRes);
    GrImageFree(read.loRes);

    const TArray<uint8_t> refused[] = {TileFile(GR_FORMAT_ARGB8888, 256, "dds"), TileFile(GR_FORMAT_DXT3, 128, "dds"),
                                       TileFile(GR_FORMAT_DXT1, 256, "dds")};
    for (const TArray<uint8_t>& file : refused) {
        TArray<uint8_t> kept;
        kept.Add(7);
        EXPECT_FALSE(MapConvertTexture(file.Count(), file.Ptr(), &kept)) << &file - refused;
        ASSERT_EQ(1u, kept.Count());
        EXPECT_EQ(7, kept[0]);
    }
    // Cut short, the image does not decode.
    EXPECT_FALSE(MapConvertTexture(tile.Count() / 2, tile.Ptr(), &out));
    EXPECT_FALSE(MapConvertTexture(0, nullptr, &out));
}

class MapQueryNoMapTest : public TestContextClock {};

TEST_F(MapQueryNoMapTest, EveryQueryAnswersNothing) {
    float alt = 5;
    EXPECT_FALSE(MapQueryAltitude({0, 0, 0, nullptr}, 10, &alt, nullptr));
    EXPECT_EQ(0.0f, alt);
    EXPECT_EQ(0.0f, MapGetAltitude({0, 0, 0, nullptr}, 10));
    float d = 100;
    EXPECT_FALSE(MapIntersectTerrain({0, 0, 0}, {0, 0, 1}, &d));
    TArray<Vec3> line;
    EXPECT_FALSE(MapTraceTerrainLine({1, 2}, {3, 4}, &line));
    EXPECT_EQ(2u, line.Count());
    MapSetTerrainBudget(1);
    MapTerrainSetUpdate(0);
}

}  // namespace map_query_test
