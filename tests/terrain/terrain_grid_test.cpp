// Tiled grids against a flat array: every sample of the (w + 1) x (h + 1)
// grid is its own storage, the apron reads 0 until written, and iterators
// walk rectangles in row order; a uniform grid until its first write.
#include "engine/map/terrain/mapiter.h"
#include "vxtest.h"

#include <random>
#include <vector>

namespace terrain_grid_test {

// The sizes count samples without the apron, and the accepted ones are multiples of 32. An
// elemSize of 1 selects byte access; the tests treat any other value as float access.
struct GridCase {
    uint32_t w, h, elemSize;
};

class TiledGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(TiledGridTest, MatchesAFlatArray) {
    const GridCase c = GetParam();
    TiledGrid grid;
    ASSERT_TRUE(c.elemSize == 1 ? TiledGridInit1(&grid, c.w, c.h) : TiledGridInit4(&grid, c.w, c.h));
    // One tile more than w / 32 on each axis leaves room for the apron: a 32 x 32 grid has 2 x 2 =
    // 4 tiles.
    EXPECT_EQ(grid.tiles.Count(), (c.w / 32 + 1) * (c.h / 32 + 1));
    const uint32_t W = c.w + 1, H = c.h + 1;
    for (uint32_t y = 0; y < H; ++y)
        ASSERT_EQ(c.elemSize == 1 ? TiledGridAt1(&grid, c.w, y) : (uint8_t)TiledGridAt4(&grid, c.w, y), 0) << y;
    for (uint32_t x = 0; x < W; ++x)
        ASSERT_EQ(c.elemSize == 1 ? TiledGridAt1(&grid, x, c.h) : (uint8_t)TiledGridAt4(&grid, x, c.h), 0) << x;

    std::vector<uint32_t> model((size_t)W * H);
    // Seeding from the size gives each case the same samples and rectangles on every run, so a
    // failure can be repeated.
    std::mt19937 rng(c.w * 7 + c.h);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            // Float samples keep to 24 bits because a float holds every integer in that range
            // exactly, so the cast back compares without rounding.
            const uint32_t v = rng() & (c.elemSize == 1 ? 0xFF : 0xFFFFFF);
            model[(size_t)y * W + x] = v;
            if (c.elemSize == 1)
                TiledGridAt1(&grid, x, y) = (uint8_t)v;
            else
                TiledGridAt4(&grid, x, y) = (float)v;
        }
    // Reading starts only after every sample is written; a write that landed on another sample's
    // storage would then show up as a mismatch.
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t got = c.elemSize == 1 ? TiledGridAt1(&grid, x, y) : (uint32_t)TiledGridAt4(&grid, x, y);
            ASSERT_EQ(got, model[(size_t)y * W + x]) << x << "," << y;
        }

    // Rectangles, the apron included, walked by the iterator.
    for (int r = 0; r < 20; ++r) {
        uint32_t x0 = rng() % W, x1 = rng() % W, y0 = rng() % H, y1 = rng() % H;
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        // The ends become exclusive here. Rows are capped at 70 to bound the work, which still
        // crosses two tile boundaries when the rectangle is that tall.
        x1 = std::min(x1 + 1, W);
        y1 = std::min(y1 + 1, std::min(H, y0 + 70));
        TiledGridIter it;
        TiledGridIterInit(&it, &grid, x0, x1);
        TiledGridIterSeek(&it, x0, y0);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                ASSERT_EQ(it.x, x);
                ASSERT_EQ(it.y, y);
                const uint32_t got = c.elemSize == 1 ? TiledGridIterByte(&it) : (uint32_t)TiledGridIterFloat(&it);
                ASSERT_EQ(got, model[(size_t)y * W + x]) << x << "," << y;
                // This also runs after the rectangle's last sample, so the iterator may end on a
                // row past the grid; nothing is read there.
                TiledGridIterNext(&it);
            }
    }
    TiledGridFree(&grid);
    EXPECT_TRUE(grid.tiles.IsEmpty());
}

// The widths 992, 1024 and 1056 give 32, 33 and 34 tiles a row, on both sides of the point where
// the bottom border needs a second block.
INSTANTIATE_TEST_SUITE_P(Sizes, TiledGridTest,
                         ::testing::Values(GridCase{32, 32, 4}, GridCase{64, 32, 4}, GridCase{32, 96, 1},
                                           GridCase{992, 64, 1}, GridCase{1024, 64, 4}, GridCase{1056, 32, 1},
                                           GridCase{256, 1024, 4}, GridCase{32, 2048, 1},
                                           GridCase{4096, 4096, 1}));

// A uniform grid reads its value everywhere while its tiles are shared; the
// first write gives it tiles of its own, so the write lands on its sample
// alone, the apron included.
TEST(TiledGrid, UniformGridSharesOneTileUntilWritten) {
    const GridCase cases[] = {{32, 32, 4}, {64, 96, 4}, {1056, 32, 1}, {32, 1056, 1}};
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "/" << c.elemSize);
        const float height = -100.0f;
        const uint8_t light = 77;
        const void* value = c.elemSize == 4 ? (const void*)&height : (const void*)&light;
        auto read = [&](const TiledGrid* g, uint32_t x, uint32_t y) {
            return c.elemSize == 4 ? TiledGridAt4(g, x, y) : (float)TiledGridAt1(g, x, y);
        };
        const float expected = c.elemSize == 4 ? height : (float)light;
        TiledGrid grid;
        ASSERT_TRUE(TiledGridInitUniform(&grid, c.w, c.h, c.elemSize, value));
        // Reads go through a pointer to const, while the writes below use the non-const grid and
        // end the sharing. It points at the same grid, so it also sees the written samples later.
        const TiledGrid* shared = &grid;
        for (uint32_t y = 0; y <= c.h; ++y)
            for (uint32_t x = 0; x <= c.w; ++x)
                ASSERT_EQ(read(shared, x, y), expected) << x << "," << y;
        TiledGridIter it;
        TiledGridIterInit(&it, shared, 0, c.w + 1);
        // Starting on the last data row and walking two rows of w + 1 samples takes the iterator
        // across into the apron row.
        TiledGridIterSeek(&it, 0, c.h - 1);
        for (uint32_t i = 0; i < 2 * (c.w + 1); ++i, TiledGridIterNext(&it))
            ASSERT_EQ(c.elemSize == 4 ? TiledGridIterFloat(&it) : (float)TiledGridIterByte(&it), expected) << i;
        EXPECT_TRUE(grid.shared) << "reads leave the tiles shared";

        // The points are the first and last data samples, one on the right apron, one on the
        // bottom apron, and the corner where the two meet.
        const uint32_t points[][2] = {{0, 0}, {c.w - 1, c.h - 1}, {c.w, 5}, {3, c.h}, {c.w, c.h}};
        for (const auto& p : points) {
            if (c.elemSize == 4)
                TiledGridAt4(&grid, p[0], p[1]) = 5.0f + (float)p[0];
            else
                TiledGridAt1(&grid, p[0], p[1]) = (uint8_t)(5 + p[0]);
        }
        EXPECT_FALSE(grid.shared);
        for (uint32_t y = 0; y <= c.h; ++y)
            for (uint32_t x = 0; x <= c.w; ++x) {
                float want = expected;
                // The expected byte wraps just as the written one did: at x = 1056, 5 + 1056 =
                // 1061 is stored as 37.
                for (const auto& p : points)
                    if (p[0] == x && p[1] == y)
                        want = c.elemSize == 4 ? 5.0f + (float)x : (float)(uint8_t)(5 + x);
                ASSERT_EQ(read(shared, x, y), want) << x << "," << y;
            }
        TiledGridFree(&grid);
        EXPECT_FALSE(grid.shared);
    }
}

TEST(TiledGrid, BorderBlocksAndRefusedSizes) {
    EXPECT_EQ(TiledGridBorderBlocks(32, 32), 2u) << "one right-border and one bottom-border block";
    EXPECT_EQ(TiledGridBorderBlocks(1024, 32), 3u) << "33 bottom tiles need 2 blocks";
    EXPECT_EQ(TiledGridBorderBlocks(32, 1056), 3u) << "33 tile rows need 2 right-border blocks";
    TiledGrid grid;
    EXPECT_FALSE(TiledGridInit1(&grid, 0, 32));
    EXPECT_FALSE(TiledGridInit1(&grid, 48, 32));
    EXPECT_TRUE(grid.tiles.IsEmpty());
}

TEST(TiledGrid, SeekingBeyondTheTableStartsAtTheOrigin) {
    TiledGrid grid;
    ASSERT_TRUE(TiledGridInit1(&grid, 32, 32));
    TiledGridAt1(&grid, 0, 0) = 9;
    TiledGridIter it;
    TiledGridIterInit(&it, &grid, 0, 33);
    // Column 70 lies in tile column 2, but a 32-wide grid has only columns 0 and 1. Both
    // coordinates go back to 0, although row 5 alone would be valid, and reading 9 shows that the
    // data position moved with them.
    TiledGridIterSeek(&it, 70, 5);
    EXPECT_EQ(it.x, 0u);
    EXPECT_EQ(it.y, 0u);
    EXPECT_EQ(TiledGridIterByte(&it), 9);
    TiledGridFree(&grid);
}

}  // namespace terrain_grid_test
