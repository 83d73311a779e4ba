// The map window's layer rules that need no window: a map's own picture cut
// into 256-texel tiles without reading past it, which pictures are used,
// and where a marker image lies on its page.
#include "vx/ui/game/map/wmlayers.h"
#include "vx/ui/game/map/wmwindow.h"

#include "base/rtl/prop.h"
#include "engine/gr/grtrans.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace wmlayers_test {

constexpr uint32_t BLOCK = 8;                 // bytes of a DXT1 block
constexpr uint32_t TILE_BLOCKS = 256 / 4;

// A picture whose last byte sits right before an inaccessible page.
struct GuardedPicture {
    explicit GuardedPicture(uint32_t bytes) {
        span = (bytes + 4095) & ~(size_t)4095;
        base = (uint8_t*)VirtualAlloc(nullptr, span + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD was;
        VirtualProtect(base + span, 4096, PAGE_NOACCESS, &was);
        data = base + span - bytes;
    }
    ~GuardedPicture() { VirtualFree(base, 0, MEM_RELEASE); }
    uint8_t* base = nullptr;
    uint8_t* data = nullptr;
    size_t   span = 0;
};

// Each block's eight bytes say which block it is (x, y as two words).
void FillBlocks(uint8_t* picture, uint32_t blocksX, uint32_t blocksY) {
    for (uint32_t y = 0; y < blocksY; ++y)
        for (uint32_t x = 0; x < blocksX; ++x) {
            const uint32_t words[2] = {x + 1, y + 1};
            memcpy(picture + ((size_t)y * blocksX + x) * BLOCK, words, BLOCK);
        }
}

// 600 x 300 is 150 x 75 blocks: tiles of 64, 64 and 22 columns, 64 and 11
// rows; every copied block is the picture's, the rest zero, and nothing
// past the picture's last byte is read.
TEST(WmImageTiles, APictureNotAMultipleOfTheTileIsCutWithoutReadingPastIt) {
    const Coord2u dims = {600, 300};
    const uint32_t bx = 150, by = 75;
    GuardedPicture picture(bx * by * BLOCK);
    FillBlocks(picture.data, bx, by);
    std::vector<uint8_t> tile(TILE_BLOCKS * TILE_BLOCKS * BLOCK, 0xCC);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t column = 0; column < 3; ++column) {
            WmImageCopyTile(picture.data, dims, column, row, tile.data());
            for (uint32_t y = 0; y < TILE_BLOCKS; ++y)
                for (uint32_t x = 0; x < TILE_BLOCKS; ++x) {
                    uint32_t words[2];
                    memcpy(words, &tile[((size_t)y * TILE_BLOCKS + x) * BLOCK], BLOCK);
                    const uint32_t px = column * TILE_BLOCKS + x, py = row * TILE_BLOCKS + y;
                    const bool inside = px < bx && py < by;
                    ASSERT_EQ(words[0], inside ? px + 1 : 0) << column << "," << row << " block " << x << "," << y;
                    ASSERT_EQ(words[1], inside ? py + 1 : 0) << column << "," << row << " block " << x << "," << y;
                }
        }
}

TEST(WmImageTiles, OnlyDxt1PicturesOfWholeBlocksAreUsed) {
    struct Case {
        GrFormat format;
        Coord2u  dims;
        bool     usable;
    } cases[] = {
        {GR_FORMAT_DXT1, {600, 300}, true},   {GR_FORMAT_DXT1, {4, 4}, true},
        {GR_FORMAT_DXT1, {2, 4}, false},      {GR_FORMAT_DXT1, {4, 0}, false},
        {GR_FORMAT_DXT1, {602, 300}, false},  {GR_FORMAT_DXT1, {600, 301}, false},
        {GR_FORMAT_DXT3, {256, 256}, false},  {GR_FORMAT_ARGB8888, {256, 256}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WmImageIsUsable(c.format, c.dims), c.usable) << c.format << " " << c.dims.x << " x " << c.dims.y;
}

TEST(WmMarkerCells, SixteenImagesAPageInRowsOfFour) {
    struct Case {
        uint32_t     image;
        WmMarkerCell cell;
    } cases[] = {{0, {0, 0, 0}}, {3, {0, 96, 0}}, {4, {0, 0, 32}}, {15, {0, 96, 96}},
                 {16, {1, 0, 0}}, {21, {1, 32, 32}}, {33, {2, 32, 0}}};
    for (const Case& c : cases) {
        const WmMarkerCell got = WmMarkerCellOf(c.image);
        EXPECT_EQ(got.page, c.cell.page) << c.image;
        EXPECT_EQ(got.x, c.cell.x) << c.image;
        EXPECT_EQ(got.y, c.cell.y) << c.image;
    }
}

// The arrow's art points up; turned by the graphics core's matrix
// convention, a look east points it east and a look north keeps it north
// (drawing y is north), at its place and at the zoom's scale.
TEST(WmArrow, TheArrowPointsWhereTheCameraLooks) {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    struct Case {
        Vec2 look;
        Vec2 tip;  // where the art's (0, 1) lands, less the arrow's place
    } cases[] = {{{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}, {{-1, 0}, {-1, 0}}, {{0.6f, -0.8f}, {0.6f, -0.8f}}};
    for (const Case& c : cases) {
        WmArrowTransform({10, 20}, c.look, 2.0f);
        GrVec3 tip = {0, 1, 0};
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, &tip);
        EXPECT_NEAR(tip.x, 10 + c.tip.x / 2, 1e-5f) << c.look.x << ", " << c.look.y;
        EXPECT_NEAR(tip.y, -20 + c.tip.y / 2, 1e-5f) << c.look.x << ", " << c.look.y;
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

}  // namespace wmlayers_test
