// The map view over a world of world 1's layout (4 x 8 chunks, one
// satellite column of two tiles): the chunk window and its cache, chunk
// pictures from the archive (a good one, one that does not decode, and a
// device that refuses the chunk material), the fog of the satellite picture
// and of the chunks, and the alphas each detail draws with.
#include "wmfixture.h"
#include "charmapcode.h"

#include "vx/ui/game/map/wmview.h"
#include "vx/ui/game/map/wmworld.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grtex.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace wmview_test {

using namespace wmtest;

constexpr unsigned WORLD = 1;
constexpr uint32_t BLOCKS_X = 64, BLOCKS_Y = 128;  // world 1's explored map: 2048 x 4096 map units

// A square true-colour TGA with a grid drawn in, so a picture shows where it lies.
std::vector<uint8_t> Picture(uint32_t side, uint32_t tint) {
    std::vector<uint8_t> tga(18 + side * side * 4);
    tga[2] = 2;
    tga[12] = (uint8_t)side;
    tga[13] = (uint8_t)(side >> 8);
    tga[14] = (uint8_t)side;
    tga[15] = (uint8_t)(side >> 8);
    tga[16] = 32;
    tga[17] = 0x28;  // top-left origin, 8 alpha bits
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t c = x % 64 == 0 || y % 64 == 0 ? 0xFF202020 : tint;
            memcpy(&tga[18 + (y * side + x) * 4], &c, 4);
        }
    return tga;
}

class WmViewTest : public WmTest {
protected:
    static void SetUpTestSuite() {
        archive = TestArchiveOpenDefault(L"worldmap.dat");
        // Chunks (0, 1) and (1, 1) are pictures; (0, 2) is not one.
        const std::vector<uint8_t> a = Picture(512, 0xFF4080C0), b = Picture(512, 0xFFC08040);
        TestArchiveStore(archive, ConstWorldMapGetChunkFile(WORLD, 0, 1), a.data(), a.size());
        TestArchiveStore(archive, ConstWorldMapGetChunkFile(WORLD, 1, 1), b.data(), b.size());
        // The satellite's two 256-texel tiles.
        for (unsigned y = 0; y < 2; ++y) {
            const std::vector<uint8_t> tile = Picture(256, 0xFF608060);
            TestArchiveStore(archive, ConstWorldMapGetSatelliteFile(WORLD, 0, y), tile.data(), tile.size());
        }
        const char junk[] = "not a picture at all";
        TestArchiveStore(archive, ConstWorldMapGetChunkFile(WORLD, 0, 2), junk, sizeof(junk));
    }
    static void TearDownTestSuite() { TestArchiveCloseDefault(archive); }
    void TearDown() override {
        WmViewDestroy(view);
        WmTest::TearDown();
    }
    // The explored map as the server sends it (138, then 137 in pieces).
    void SendExplored(const std::vector<uint8_t>& cells) {
        const std::vector<uint8_t> coded = charmap::Encode(cells, BLOCKS_X, BLOCKS_Y);
        Send(Words(138, {BLOCKS_X, BLOCKS_Y, (uint32_t)coded.size()}));
        const std::vector<uint32_t> words = charmap::Words(coded);
        for (size_t at = 0; at < words.size(); at += 64) {
            const size_t n = std::min<size_t>(64, words.size() - at);
            Send(MsgBuilder(137).Array(std::vector<uint32_t>(words.begin() + at, words.begin() + at + n), 64));
        }
    }
    // The satellite picture's alpha at texel (x, y) of the whole area (8 map units a texel).
    uint32_t SatelliteAlpha(uint32_t x, uint32_t y) {
        HGrTexture tile = WmViewGetSatelliteTexture(view, 0, y / 256);
        return GrTextureSampleAlpha(tile, Vec2{((float)x + 0.5f) / 256, ((float)(y % 256) + 0.5f) / 256}, 0);
    }
    // One frame of the owner's draw pass.
    void Draw() {
        WmViewRender(view);
        WmViewDrawQuestMarker(view);
        GrDeviceEndFrame(device);
    }
    static inline HArchive archive = nullptr;
    WmView* view = nullptr;
};

TEST_F(WmViewTest, VisibleRectangleSetsTheChunkWindowInsideTheWorld) {
    view = WmViewInit(WORLD, 0);
    ASSERT_TRUE(view);
    WmViewSetVisibleRect(view, {-10, 700, 990, 1300});
    const WmViewChunkWindow w = WmViewGetChunkWindow(view);
    EXPECT_EQ(w.x, -1);
    EXPECT_EQ(w.y, 1);
    EXPECT_EQ(w.cx, 3u);
    EXPECT_EQ(w.cy, 3u);
    // Column -1 lies outside the world: records for columns 0 and 1, rows 1 to 3.
    EXPECT_EQ(WmViewChunkRecords(view), 6u);
    EXPECT_FALSE(WmViewChunkHasRecord(view, -1, 1));
    EXPECT_TRUE(WmViewChunkHasRecord(view, 1, 3));
    // The first window after construction loads at once; a chunk that does
    // not decode keeps its record without a model (the satellite shows there).
    EXPECT_TRUE(WmViewChunkIsLoaded(view, 0, 1));
    EXPECT_TRUE(WmViewChunkIsLoaded(view, 1, 1));
    EXPECT_FALSE(WmViewChunkIsLoaded(view, 0, 2));
    EXPECT_TRUE(WmViewChunkHasRecord(view, 0, 2));
    EXPECT_NE(Log().find("chunk 0, 2 of world 1 is no 512-texel picture"), std::string::npos);
}

TEST_F(WmViewTest, ChunksLoadOneAFrameAndGoTenSecondsAfterLeavingTheWindow) {
    view = WmViewInit(WORLD, 0);
    WmViewSetVisibleRect(view, {1500, 3500, 1600, 3600});  // far from the pictures: the first pass
    WmViewSetVisibleRect(view, {10, 520, 500, 1000});      // chunks 0..1 x 1..2, loaded frame by frame
    auto loaded = [&] { return (unsigned)WmViewChunkIsLoaded(view, 0, 1) + WmViewChunkIsLoaded(view, 1, 1); };
    EXPECT_EQ(loaded(), 0u);
    // The archive reads in the background: wait for both, never more than
    // one decode a frame.
    unsigned before = 0;
    for (int frame = 0; frame < 2000 && loaded() < 2; ++frame) {
        WmViewUpdate(view, 0.016f);
        EXPECT_LE(loaded(), before + 1);
        before = loaded();
        if (loaded() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(loaded(), 2u);
    // Away from them: kept for ten seconds, then destroyed.
    WmViewSetVisibleRect(view, {1500, 3500, 1600, 3600});
    for (int i = 0; i < 9; ++i)
        WmViewUpdate(view, 1.0f);
    EXPECT_TRUE(WmViewChunkHasRecord(view, 0, 1));
    WmViewUpdate(view, 1.0f);
    EXPECT_FALSE(WmViewChunkHasRecord(view, 0, 1));
    EXPECT_FALSE(WmViewChunkHasRecord(view, 1, 1));
}

TEST_F(WmViewTest, TheFarViewOpensNoChunks) {
    view = WmViewInit(WORLD, 0);
    const unsigned first = WmViewChunkRecords(view);
    WmViewSetDetail(view, 0);
    WmViewSetVisibleRect(view, {0, 0, 2048, 4096});
    WmViewUpdate(view, 0.1f);
    EXPECT_EQ(WmViewChunkRecords(view), first);
}

TEST_F(WmViewTest, ARefusedChunkMaterialTurnsChunkTilesOff) {
    recorder->script.validateResult = DDI_ERR_FAILED;
    view = WmViewInit(WORLD, 0);
    WmViewSetVisibleRect(view, {10, 520, 500, 1000});
    EXPECT_FALSE(WmViewChunksEnabled(view));
    EXPECT_FALSE(WmViewChunkIsLoaded(view, 0, 1));
    EXPECT_NE(Log().find("cannot draw chunk tiles"), std::string::npos);
    Draw();
    EXPECT_GE(WmViewGetDrawInfo(view).groups, 3u);
}

TEST_F(WmViewTest, DetailBlendsChunksSatelliteAndOverlays) {
    view = WmViewInit(WORLD, WM_VIEW_SCREEN);
    WmViewSetDrawRect(view, {0, 0, 800, 600});
    WmViewSetTransparency(view, 0.8f);
    const struct {
        float detail, chunk, satellite, overlayA;
        uint32_t marker;
    } cases[] = {
        {1.0f, 1.0f, -1, 0, 1},
        {0.95f, 0.98726f, 0.05f, 0, 1},
        {0.85f, 0.96018f, 0.15f, 0.5f, 1},
        {0.5f, 0.84090f, 0.5f, 1, 1},
        {0.0f, -1, 1.0f, 1, 1},
    };
    for (const auto& c : cases) {
        WmViewSetDetail(view, c.detail);
        Draw();
        const WmViewDrawInfo info = WmViewGetDrawInfo(view);
        EXPECT_NEAR(info.chunkAlpha, c.chunk, 1e-4) << c.detail;
        EXPECT_NEAR(info.satelliteAlpha, c.satellite, 1e-4) << c.detail;
        EXPECT_NEAR(info.overlayAAlpha, c.overlayA, 1e-4) << c.detail;
        EXPECT_EQ(info.markerIndex, c.marker) << c.detail;
    }
    // The marker goes with the satellite's alpha at 0.5: floor(0.8 x 255 x 0.5).
    WmViewSetDetail(view, 0.5f);
    Draw();
    EXPECT_EQ(WmViewGetDrawInfo(view).markerAlpha, 102u);
    // A transparency outside 0..1 is clamped, and later ones are taken.
    WmViewSetTransparency(view, 7.0f);
    Draw();
    EXPECT_NEAR(WmViewGetDrawInfo(view).satelliteAlpha, 0.5f, 1e-6);
    EXPECT_EQ(WmViewGetDrawInfo(view).markerAlpha, 127u);
    WmViewSetTransparency(view, -3.0f);
    WmViewSetTransparency(view, 0.4f);
    Draw();
    EXPECT_EQ(WmViewGetDrawInfo(view).markerAlpha, 51u);
}

TEST_F(WmViewTest, FogAlphaFollowsTheExploredNeighbourhood) {
    // Corners count their four touching blocks: eight explored neighbours
    // make 0.75 everywhere (alpha 11), a lone explored block 0.25 (alpha 3).
    uint8_t alpha[8];
    WmFogBlockAlpha(0x1FF & ~(1u << 4), alpha);
    for (uint8_t a : alpha)
        EXPECT_EQ(a, 0xBB);
    WmFogBlockAlpha(1u << 4, alpha);
    for (uint8_t a : alpha)
        EXPECT_EQ(a, 0x33);
    WmFogBlockAlpha(0, alpha);
    for (uint8_t a : alpha)
        EXPECT_EQ(a, 0);
    // An explored column on the left ramps across the block: corners 0.5,
    // 0, 0.5, 0 and each row floor(15 x 0.5 x (1 - tx)).
    WmFogBlockAlpha(1u << 0 | 1u << 3 | 1u << 6, alpha);
    float corners[4];
    WmNeighbourhoodCorners(1u << 0 | 1u << 3 | 1u << 6, corners);
    EXPECT_EQ(corners[0], 0.5f);
    EXPECT_EQ(corners[1], 0.0f);
    EXPECT_EQ(corners[2], 0.5f);
    EXPECT_EQ(corners[3], 0.0f);
    EXPECT_EQ(alpha[0], 0x57);  // texels 0 and 1 of the row, low nibble first: 7, 5
    EXPECT_EQ(alpha[1], 0x13);  // 3, 1
    EXPECT_EQ(alpha[6], 0x57);  // every row alike
}

TEST_F(WmViewTest, SatelliteFogFollowsTheExploredMapAndARefreshWritesOnlyItsRectangle) {
    std::vector<uint8_t> cells(BLOCKS_X * BLOCKS_Y, 0);
    cells[20 * BLOCKS_X + 10] = 1;  // a lone explored block
    SendExplored(cells);
    ASSERT_EQ(CharCliMapGetDims().x, BLOCKS_X);
    view = WmViewInit(WORLD, 0);
    // Block (10, 20) is texels 40..43 x 80..83: alpha 3 of 15 (0x33 per byte).
    EXPECT_EQ(SatelliteAlpha(41, 81), 0x33u);
    // The next block ramps from 0.25 at its left edge to 0 at its right.
    EXPECT_EQ(SatelliteAlpha(44, 81), 0x33u);
    EXPECT_EQ(SatelliteAlpha(45, 81), 0x22u);
    EXPECT_EQ(SatelliteAlpha(47, 81), 0u);
    EXPECT_EQ(SatelliteAlpha(48, 81), 0u);
    // Exploring around two places and refreshing one of them: only the
    // refreshed one changes.
    Send(Words(139, {30, 30}));    // blocks 29..31 x 29..31
    Send(Words(139, {40, 120}));   // in the second tile, not refreshed
    WmViewRefreshExplored(view, {30 * 32, 30 * 32, 31 * 32, 31 * 32});
    EXPECT_EQ(SatelliteAlpha(30 * 4 + 1, 30 * 4 + 1), 0xFFu);  // all neighbours explored
    EXPECT_EQ(SatelliteAlpha(40 * 4 + 1, 120 * 4 + 1), 0u);
    EXPECT_EQ(SatelliteAlpha(41, 81), 0x33u);
    WmViewRefreshExplored(view, {40 * 32, 120 * 32, 41 * 32, 121 * 32});
    EXPECT_EQ(SatelliteAlpha(40 * 4 + 1, 120 * 4 + 1), 0xFFu);
}

}  // namespace wmview_test

namespace wmview_test {

// The chunk cache over a zoom-out of world 0 (16 x 32 chunks, 8192 x 9216
// map units) as the world map screen runs it: 0.4 s from the near view of a
// 1024 x 768 screen to the far view, the detail along the smooth step.  The
// window grows to the whole world while the detail is still above 0: the
// cache opened 304 of the 512 chunk files on the way and, since the far
// view kept every chunk it covered in use, held them for as long as the far
// view stayed open.  Now it holds at most WM_CHUNK_RECORDS_MAX, makes room
// for the next near view at once, and empties ten seconds into the far view.
TEST_F(WmViewTest, AZoomOutOfTheLargestWorldKeepsTheChunkCacheBounded) {
    constexpr unsigned LARGEST = 0;
    const WorldData* w = ConstWorldGetData(LARGEST);
    ASSERT_EQ(w->chunkCX * w->chunkCY, 512u);
    const WmRectF world = {(float)w->area[0], (float)w->area[1], (float)w->area[2], (float)w->area[3]};
    const Vec2 screen = {1024, 768};
    view = WmViewInit(LARGEST, 0);
    ASSERT_TRUE(view);
    // The zoom between the views round centre, out (blend 1 to 0) or in.
    unsigned peak = 0;
    auto zoom = [&](WmPoint centre, bool out) {
        for (float t = 0; t <= 1.0001f; t += 0.016f / 0.4f) {
            const float blend = WmWorldSmoothStep(out ? 1 - t : t);
            WmViewSetDetail(view, blend);
            WmViewSetVisibleRect(view, WmWorldViewRect(world, screen, centre, blend));
            WmViewUpdate(view, 0.016f);
            peak = std::max(peak, WmViewChunkRecords(view));
        }
    };
    auto nearHas = [&](WmPoint centre) {
        const WmViewChunkWindow win = WmViewGetChunkWindow(view);
        unsigned held = 0, wanted = 0;
        for (uint32_t j = 0; j < win.cy; ++j)
            for (uint32_t i = 0; i < win.cx; ++i) {
                const int32_t x = win.x + (int32_t)i, y = win.y + (int32_t)j;
                if (x >= 0 && y >= 0 && x < (int32_t)w->chunkCX && y < (int32_t)w->chunkCY) {
                    ++wanted;
                    held += WmViewChunkHasRecord(view, x, y) ? 1 : 0;
                }
            }
        EXPECT_EQ(held, wanted) << "the near view at " << centre.x << ", " << centre.y;
        EXPECT_GT(wanted, 0u);
    };
    const WmPoint first = {4000, 4500}, second = {1200, 8000};
    WmViewSetDetail(view, 1);
    WmViewSetVisibleRect(view, WmWorldViewRect(world, screen, first, 1));
    WmViewUpdate(view, 0.016f);
    nearHas(first);
    EXPECT_LE(WmViewChunkRecords(view), 9u) << "a 1024 x 768 view spans at most 3 x 3 chunks";
    zoom(first, true);
    printf("chunk records: %u at the peak of the zoom-out, of %u\n", peak, w->chunkCX * w->chunkCY);
    EXPECT_LE(peak, WM_CHUNK_RECORDS_MAX);
    // Straight back into another near view: its chunks find room.
    zoom(second, false);
    nearHas(second);
    EXPECT_LE(peak, WM_CHUNK_RECORDS_MAX);
    // Out again and held in the far view: empty ten seconds later.
    zoom(second, true);
    for (int i = 0; i < 11; ++i)
        WmViewUpdate(view, 1.0f);
    EXPECT_EQ(WmViewChunkRecords(view), 0u);
}

}  // namespace wmview_test
