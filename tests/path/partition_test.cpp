// The spatial partition against a brute-force model, its cell geometry, the
// rebase of cell rectangles, the 2-D bit array, and the point-in-polygon
// test against an independent reference.
#include "engine/services/partition/bitarray2d.h"
#include "engine/services/partition/partition.h"
#include "vxtest.h"

#include <math.h>

#include <algorithm>

#include <random>
#include <set>
#include <vector>

namespace partition_test {

struct Object {
    int            id;
    PartitionEntry entry;
};

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_p.m_entryOffset = offsetof(Object, entry);
        PartitionCreate(&m_p, {-6144, -6144, 6144, 6144}, 4);
    }
    // The cells of the last query, as (x, y).
    std::vector<std::pair<int, int>> Result() const {
        std::vector<std::pair<int, int>> out;
        for (uint32_t cell : m_p.m_result)
            out.push_back({(int)(cell % m_p.m_columns), (int)(cell / m_p.m_columns)});
        return out;
    }
    IPartition m_p;
};

TEST_F(PartitionTest, FourTilesOver12288GiveThirtyTwoCellsOf384) {
    EXPECT_EQ(m_p.m_columns, 32u);
    EXPECT_EQ(m_p.m_rows, 32u);
    EXPECT_EQ(m_p.m_windowX1, 32u);
    EXPECT_EQ(m_p.m_cellSize, 384.0f);
    for (uint32_t c = 0; c < 32 * 32; ++c)
        ASSERT_TRUE(!m_p.m_cells[c].first && !m_p.m_cells[c].last) << c;
}

// A clear walks the tags rather than the cells, and a set-up over a cleared
// grid of the same size keeps the grid: both must leave no cell or entry
// naming a tag, whichever cells the objects spanned.
TEST_F(PartitionTest, ClearAndSetUpAgainLeaveEveryCellEmpty) {
    std::vector<Object> objects(300);
    for (int i = 0; i < 300; ++i) {
        objects[i].id = i;
        PartitionInsertCircle(&m_p, &objects[i], -6000.0f + 40.0f * (float)i, 5000.0f - 30.0f * (float)i,
                              50.0f + (float)(i % 7) * 100.0f);
    }
    const PartitionRect rects[] = {{-6144, -6144, 6144, 6144}, {-6144, -6144, 6144, 6144}, {0, 0, 3072, 1536}};
    for (const PartitionRect& rect : rects) {
        PartitionCreate(&m_p, rect, 4);
        for (const Object& o : objects)
            ASSERT_TRUE(!o.entry.first && !o.entry.last && o.entry.queryMark[0] == -1) << o.id;
        PartitionQueryRect(&m_p, {0, 0, 255, 255});
        EXPECT_TRUE(Result().empty());
        // The grid works as new: one object, four cells round a corner.
        PartitionInsertCircle(&m_p, &objects[0], rect.left + 768, rect.top - 768, 10);
        PartitionQueryRect(&m_p, {0, 0, 255, 255});
        EXPECT_EQ(Result(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
        for (int i = 1; i < 300; ++i)
            PartitionInsertCircle(&m_p, &objects[i], rect.left + 7.0f * (float)i, rect.top - 5.0f * (float)i, 200);
    }
}

TEST_F(PartitionTest, CellRectangles) {
    struct Case {
        PartitionRect     world;
        PartitionCellRect cells;
    } cases[] = {
        {{-6144, 6000, -6000, 6144}, {0, 0, 1, 1}},          // the top-left cell
        {{-6144, -6144, 6144, 6144}, {0, 0, 32, 32}},        // everything
        {{-1e30f, -1e30f, 1e30f, 1e30f}, {0, 0, 32, 32}},    // clipped to the partition
        {{-5760, 5376, -5376, 5760}, {1, 1, 2, 2}},          // exactly one inner cell
        {{-5760, 5376, -5375, 5760}, {1, 1, 3, 2}},          // a unit past it
        {{0, 0, 0, 0}, {16, 16, 16, 16}},                    // a point on a corner covers no cell
        {{7000, 0, 8000, 10}, {0, 0, 0, 0}},                 // outside
        {{10, 10, 0, 0}, {0, 0, 0, 0}},                      // reversed
        {{NAN, 0, 10, 10}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PartitionCellRect r = PartitionGetCellRect(&m_p, c.world);
        if (PartitionCellRectIsEmpty(c.cells)) {
            EXPECT_TRUE(PartitionCellRectIsEmpty(r)) << c.world.left;
            continue;
        }
        EXPECT_EQ(r.x0, c.cells.x0) << c.world.left;
        EXPECT_EQ(r.y0, c.cells.y0) << c.world.left;
        EXPECT_EQ(r.x1, c.cells.x1) << c.world.left;
        EXPECT_EQ(r.y1, c.cells.y1) << c.world.left;
    }
}

TEST_F(PartitionTest, EdgesMovesAndEmptyQueries) {
    Object a = {1, {}};
    // A circle past the left edge lies in the clipped rectangle's cells only.
    PartitionCellRect r = PartitionInsertCircle(&m_p, &a, -6144, 6144 - 384, 100);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 2);
    // Moving by less than a cell keeps the very same tags.
    IPartitionTag* first = a.entry.first;
    IPartitionTag* second = first->nextOfObject;
    PartitionInsertCircle(&m_p, &a, -6140, 6144 - 382, 100);
    EXPECT_EQ(a.entry.first, first);
    EXPECT_EQ(a.entry.first->nextOfObject, second);
    // A move that shares cells keeps the shared tag.
    PartitionInsertCircle(&m_p, &a, -6144, 6144 - 768, 100);
    EXPECT_EQ(a.entry.cells.y0, 1);
    EXPECT_EQ(a.entry.first, second);
    // Wholly outside: out of every cell, marks reset.
    a.entry.queryMark[0] = 5;
    EXPECT_TRUE(PartitionCellRectIsEmpty(PartitionInsertCircle(&m_p, &a, 9000, 0, 10)));
    EXPECT_EQ(a.entry.first, nullptr);
    EXPECT_EQ(a.entry.queryMark[0], -1);
    PartitionInsertCircle(&m_p, &a, 0, 0, 10);
    // A query that is empty after clamping to the window finds nothing.
    m_p.m_windowX0 = 20;
    PartitionQueryRect(&m_p, {0, 0, 20, 32});
    EXPECT_TRUE(Result().empty());
    m_p.m_windowX0 = 0;
    PartitionQueryRect(&m_p, {0, 0, 32, 32});
    EXPECT_EQ(Result().size(), 4u);  // the circle on the centre corner
    PartitionClear(&m_p);
    EXPECT_EQ(a.entry.first, nullptr);
    PartitionQueryRect(&m_p, {0, 0, 32, 32});
    EXPECT_TRUE(Result().empty());
}

TEST(Partition, RefusedSetUpsLeaveNoCells) {
    // Only assertions say no; the partition stays uncreated and answers nothing.
    IPartition p;
    PartitionCreate(&p, {NAN, 0, 1000, 1000}, 4);
    EXPECT_FALSE(p.m_created);
    EXPECT_TRUE(PartitionCellRectIsEmpty(PartitionGetCellRect(&p, {0, 0, 10, 10})));
    PartitionCreate(&p, {0, 0, 1000, 1000}, 2);
    EXPECT_TRUE(p.m_created);
    EXPECT_EQ(p.m_columns, 5u);  // 1000 / 192 = 5.2
    PartitionDestroy(&p);
    EXPECT_FALSE(p.m_created);
}

// Random inserts, moves, removes and queries against a model that keeps each
// object's cell rectangle computed independently in double precision.
TEST_F(PartitionTest, RandomOperationsMatchABruteForceModel) {
    std::mt19937 random(85);
    std::uniform_real_distribution<float> place(-7000, 7000), radius(0.5f, 1500);
    std::uniform_int_distribution<int> pick(0, 199), op(0, 9), cell(0, 32);
    std::vector<Object> objects(200);
    struct Model {
        bool in = false;
        int  x0, y0, x1, y1;
    };
    std::vector<Model> model(200);
    for (int i = 0; i < 200; ++i)
        objects[i].id = i;
    auto modelCells = [](double x, double y, double r, Model* m) {
        double l = fmax(x - r, -6144), rt = fmin(x + r, 6144), b = fmax(y - r, -6144), t = fmin(y + r, 6144);
        m->in = false;
        if (!(l <= rt && b <= t))
            return;
        m->x0 = (int)floor((l + 6144) / 384);
        m->x1 = (int)fmin(ceil((rt + 6144) / 384), 32);
        m->y0 = (int)floor((6144 - t) / 384);
        m->y1 = (int)fmin(ceil((6144 - b) / 384), 32);
        m->in = m->x0 < m->x1 && m->y0 < m->y1;
    };
    for (int step = 0; step < 10000; ++step) {
        int kind = op(random);
        int i = pick(random);
        if (kind < 6) {
            // Whole-unit centres and radii: the model's double and the
            // partition's float agree on every cell boundary.
            float x = roundf(place(random)), y = roundf(place(random)), r = roundf(radius(random));
            PartitionInsertCircle(&m_p, &objects[i], x, y, r);
            modelCells(x, y, r, &model[i]);
        } else if (kind < 7) {
            PartitionRemove(&m_p, &objects[i]);
            model[i].in = false;
        } else {
            int x0 = cell(random), x1 = cell(random), y0 = cell(random), y1 = cell(random);
            PartitionQueryRect(&m_p, {(uint8_t)x0, (uint8_t)y0, (uint8_t)x1, (uint8_t)y1});
            std::vector<std::pair<int, int>> expected;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (const Model& m : model)
                        if (m.in && x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1) {
                            expected.push_back({x, y});
                            break;
                        }
            ASSERT_EQ(Result(), expected) << step;
        }
        // Every object's tags name exactly its model cells, in row order.
        if (step % 97 == 0) {
            for (int k = 0; k < 200; ++k) {
                std::vector<std::pair<int, int>> tags, want;
                for (IPartitionTag* t = objects[k].entry.first; t; t = t->nextOfObject)
                    tags.push_back({t->cellX, t->cellY});
                std::sort(tags.begin(), tags.end(), [](auto a, auto b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
                if (model[k].in)
                    for (int y = model[k].y0; y < model[k].y1; ++y)
                        for (int x = model[k].x0; x < model[k].x1; ++x)
                            want.push_back({x, y});
                ASSERT_EQ(tags, want) << step << " object " << k;
            }
            // And every cell list holds each tag once, each naming that cell.
            size_t tagged = 0;
            for (uint32_t c = 0; c < m_p.m_columns * m_p.m_rows; ++c)
                for (IPartitionTag* t = m_p.m_cells[c].first; t; t = t->nextInCell, ++tagged)
                    ASSERT_EQ(t->cellY * 32u + t->cellX, c);
            size_t expectedTags = 0;
            for (const Model& m : model)
                expectedTags += m.in ? (size_t)(m.x1 - m.x0) * (m.y1 - m.y0) : 0;
            ASSERT_EQ(tagged, expectedTags);
        }
    }
}

TEST(Partition, RebaseIntoTheBlockWindow) {
    struct Case {
        PartitionCellRect in;
        int32_t           ox, oy;
        uint32_t          level;
        PartitionRebased  out;
    } cases[] = {
        {{16, 32, 20, 40}, 1, 2, 0, {(16 & 15) + ((1 - 1 + 12) << 4), (32 & 15) + ((2 - 2 + 12) << 4), 0, 0}},
        {{5, 3, 7, 4}, 0, 0, 4, {17, 15, 19, 16}},   // one cell a block
        {{0, 0, 2, 2}, 20, 0, 4, {0, 12, 2, 14}},    // far left of the window: raised to 0
    };
    for (const Case& c : cases) {
        PartitionRebased r;
        PartitionRebaseRect(c.in, c.ox, c.oy, c.level, &r);
        EXPECT_EQ(r.x0, c.out.x0);
        EXPECT_EQ(r.y0, c.out.y0);
        if (c.out.x1 || c.out.y1) {
            EXPECT_EQ(r.x1, c.out.x1);
            EXPECT_EQ(r.y1, c.out.y1);
        } else {
            EXPECT_EQ(r.x1 - r.x0, c.in.x1 - c.in.x0);
            EXPECT_EQ(r.y1 - r.y0, c.in.y1 - c.in.y0);
        }
    }
}

TEST(BitArray2d, RowsGrowAndWalk) {
    BitArray2d first;
    first.words.SetCount(2);
    first.words[0] = 0xF;
    first.words[1] = 0;
    BitArray2dAddRows(&first, 3);
    ASSERT_TRUE(BitArray2dRow(&first, 3));
    EXPECT_EQ(BitArray2dRow(&first, 3)->Count(), 2u);
    EXPECT_EQ((*BitArray2dRow(&first, 2))[0], 0u);
    (*BitArray2dRow(&first, 2))[1] = 7;
    BitArray2dSetWidth(&first, 4);
    BitArray2d* cursor = nullptr;
    std::vector<uint32_t> seen;
    while (TArray<uint32_t>* row = BitArray2dNextRow(&first, &cursor)) {
        EXPECT_EQ(row->Count(), 5u);
        seen.push_back((*row)[0] + (*row)[1] * 100 + (*row)[4] * 10000);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{15, 0, 700, 0}));
    BitArray2dAddRows(&first, 5);
    EXPECT_EQ(BitArray2dRow(&first, 5)->Count(), 5u);
    BitArray2dDestroy(&first);
    EXPECT_EQ(first.next, nullptr);
}

// Reference: winding number by angle sums in double; a point within one unit
// of cross product of an edge is "on" it and not decided here.
int WindingReference(double px, double py, const std::vector<Vec2>& poly, bool* onEdge) {
    double total = 0;
    *onEdge = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[(i + 1) % poly.size()];
        double cross = ((double)b.x - a.x) * (py - a.y) - (px - a.x) * ((double)b.y - a.y);
        double minY = fmin(a.y, b.y), maxY = fmax(a.y, b.y);
        if (fabs(cross) < 1.0 && py >= minY && py <= maxY && px >= fmin(a.x, b.x) - 1 && px <= fmax(a.x, b.x) + 1)
            *onEdge = true;
        total += atan2((a.x - px) * (b.y - py) - (a.y - py) * (b.x - px), (a.x - px) * (b.x - px) + (a.y - py) * (b.y - py));
    }
    return (int)lround(total / 6.283185307179586);
}

TEST(Polygon, ContainsPointMatchesAWindingReference) {
    std::mt19937 random(6);
    std::uniform_real_distribution<float> coord(-30000, 30000);
    std::uniform_int_distribution<int> corners(3, 9);
    int inside = 0;
    for (int shape = 0; shape < 300; ++shape) {
        std::vector<Vec2> poly(corners(random));
        for (Vec2& v : poly)
            v = {roundf(coord(random)), roundf(coord(random))};  // up to 60,000 units wide
        for (int i = 0; i < 100; ++i) {
            const Vec2 p = {roundf(coord(random)), roundf(coord(random))};
            bool onEdge;
            int winding = WindingReference(p.x, p.y, poly, &onEdge);
            if (onEdge)
                continue;
            EXPECT_EQ(PolygonContainsPoint(p, poly.data(), (uint32_t)poly.size()), winding != 0)
                << shape << " " << p.x << "," << p.y;
            inside += winding != 0;
        }
    }
    EXPECT_GT(inside, 1000);
    // On an edge: less than one unit of cross product and that edge adds
    // nothing, so of a square's left and right edges only the right one's
    // points (and those within a unit of it) are outside.
    const std::vector<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        Vec2 p;
        bool in;
    } cases[] = {{{5, 5}, true},      {{0, 5}, true},    {{10, 5}, false}, {{5, 0}, true},
                 {{5, 10}, false},    {{0.05f, 5}, true}, {{9.95f, 5}, false}, {{-1, 5}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PolygonContainsPoint(c.p, square.data(), 4), c.in) << c.p.x << "," << c.p.y;
}

TEST(Polygon, BoundingCircle) {
    const Vec2 points[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {2, 1.5f}};
    Vec2 centre;
    float radiusSq;
    PointsBoundingCircle(points, 5, &centre, &radiusSq);
    EXPECT_FLOAT_EQ(centre.x, 2);
    EXPECT_FLOAT_EQ(centre.y, 1.5f);
    EXPECT_FLOAT_EQ(radiusSq, 6.25f);
}

}  // namespace partition_test
