// The obstacle grid (build, stored form, point test and swept circle against
// a brute-force scan), the path API's queries and tile map, and the map
// world's path chunk.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "pathwriter.h"
#include "vxtest.h"

#include <math.h>

#include <random>
#include <vector>

namespace pathapi_test {

// Time until circles of radius r (moving from p along d) and rc (at c) touch,
// by bisection on the distance, independent of the closed form.
double ContactReference(Vec2 p, Vec2 d, double r, const PathObstacle& c) {
    auto gap = [&](double t) { return hypot(p.x + t * d.x - c.x, p.y + t * d.y - c.y) - (r + c.radius); };
    if (gap(0) < 0)
        return ((double)c.x - p.x) * d.x + ((double)c.y - p.y) * d.y > 0 ? 0 : INFINITY;
    // The nearest approach along the line.
    double dd = (double)d.x * d.x + (double)d.y * d.y;
    double tMin = (((double)c.x - p.x) * d.x + ((double)c.y - p.y) * d.y) / dd;
    if (tMin <= 0 || gap(tMin) >= 0)
        return INFINITY;
    double lo = 0, hi = tMin;
    for (int i = 0; i < 100; ++i) {
        double mid = (lo + hi) / 2;
        (gap(mid) > 0 ? lo : hi) = mid;
    }
    return lo;
}

TEST(PathObstacles, GridBuildStoreAndQueries) {
    const MapRect rect = {-2048, -1024, 2048, 2048};  // 4 x 3 cells
    std::mt19937 random(124);
    std::uniform_real_distribution<float> x(-2200, 2200), y(-1200, 2200), r(5, 120);
    std::vector<PathObstacle> circles;
    for (int i = 0; i < 150; ++i)
        circles.push_back({x(random), y(random), r(random)});
    circles.push_back({0, 0, 0});          // radius 0: skipped
    circles.push_back({-1024, 512, 10});   // on a cell border: in both cells
    circles.push_back({-1130, 600, 20});   // within 100 of the border: in both
    PathObstacleGrid built;
    PathObstacleGridBuild(rect, circles.data(), (uint32_t)circles.size(), &built);
    EXPECT_EQ(built.columns, 4u);
    EXPECT_EQ(built.rows, 3u);
    auto listed = [&](const PathObstacleGrid& g, uint32_t cell, float cx) {
        for (uint32_t i = 0; i < g.cells[cell].count; ++i)
            if (g.circles[g.cells[cell].first + i].x == cx)
                return true;
        return false;
    };
    // Row 1 (y 0..1024 from the top: 2048..1024 is row 0) holds y 512.
    EXPECT_TRUE(listed(built, 1 * 4 + 0, -1024));
    EXPECT_TRUE(listed(built, 1 * 4 + 1, -1024));
    EXPECT_TRUE(listed(built, 1 * 4 + 0, -1130));
    EXPECT_TRUE(listed(built, 1 * 4 + 1, -1130));
    EXPECT_FALSE(listed(built, 1 * 4 + 2, -1130));

    TArray<uint8_t> stored;
    PathObstacleGridWrite(built, &stored);
    PathObstacleGrid grid;
    const uint8_t* cursor = stored.Ptr();
    ASSERT_TRUE(PathObstacleGridRead(&grid, &cursor, stored.Ptr() + stored.Count()));
    EXPECT_EQ(cursor, stored.Ptr() + stored.Count());
    ASSERT_EQ(grid.circles.Count(), built.circles.Count());

    // Point test and sweep against a scan of every circle.
    std::uniform_real_distribution<float> angle(0, 6.2831853f), speed(0.5f, 3);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec2 p = {x(random), y(random)};
        bool inside = false;
        for (const PathObstacle& c : circles)
            inside |= c.radius * c.radius > (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        const bool inRect = p.x > rect.x0 && p.x < rect.x1 && p.y > rect.y0 && p.y < rect.y1;
        EXPECT_EQ(PathObstacleContains(grid, rect, p), inside && inRect) << i;

        const float a = angle(random), s = speed(random), mover = r(random) / 4;
        const Vec2 d = {s * cosf(a), s * sinf(a)};
        Vec2 centre;
        float radius;
        const float t = PathObstacleSweep(grid, rect, p, d, mover, rect, &centre, &radius);
        double best = INFINITY;
        for (const PathObstacle& c : circles)
            if (c.radius > 0)
                best = fmin(best, ContactReference(p, d, mover, c));
        // The grid finds the first contact of the first cell on the walk that
        // has one; contacts are found only with circles listed near the path.
        if (!isfinite(best)) {
            EXPECT_FALSE(isfinite(t)) << i;
            continue;
        }
        // The walk visits the map's cells only: the first contact must lie in it.
        const Vec2 contact = {p.x + (float)best * d.x, p.y + (float)best * d.y};
        if (!inRect || !(contact.x > rect.x0 && contact.x < rect.x1 && contact.y > rect.y0 && contact.y < rect.y1))
            continue;
        ASSERT_TRUE(isfinite(t)) << i;
        EXPECT_GE(t, best - 1e-4 * fmax(1.0, best)) << i;
        const Vec2 at = {p.x + t * d.x, p.y + t * d.y};
        EXPECT_NEAR(hypot(at.x - centre.x, at.y - centre.y), mover + radius, t ? 1e-3 * fmax(1.0f, t) : mover + radius)
            << i;
        hits += t > 0;
    }
    EXPECT_GT(hits, 200);

    // Starting inside a circle: towards it gives 0, away from it nothing.
    PathObstacleGrid one;
    const PathObstacle ring = {100, 100, 50};
    PathObstacleGridBuild(rect, &ring, 1, &one);
    Vec2 centre;
    float radius;
    EXPECT_EQ(PathObstacleSweep(one, rect, {90, 100}, {1, 0}, 5, rect, &centre, &radius), 0.0f);
    EXPECT_EQ(centre.x, 100.0f);
    EXPECT_EQ(radius, 50.0f);
    EXPECT_FALSE(isfinite(PathObstacleSweep(one, rect, {90, 100}, {-1, 0}, 5, rect, &centre, &radius)));
    EXPECT_EQ(radius, 0.0f);
    EXPECT_FALSE(isfinite(PathObstacleSweep(one, rect, {0, 100}, {0, 0}, 5, rect, &centre, &radius)));
    // A point on the map's border is never inside.
    const PathObstacle border = {-2048, 0, 50};
    PathObstacleGridBuild(rect, &border, 1, &one);
    EXPECT_FALSE(PathObstacleContains(one, rect, {-2048, 0}));
    EXPECT_TRUE(PathObstacleContains(one, rect, {-2047, 0}));
}

TEST(PathObstacles, LaterCellsCountOnlyWithoutAnEarlierHit) {
    const MapRect rect = {0, 0, 4096, 1024};
    // The start's cell lists only the far circle, the next cell only the near
    // one: the first cell's hit wins although the other is met sooner.
    const PathObstacle circles[] = {{1000, 500, 10}, {1030, 500, 10}};
    PathObstacleGrid grid;
    PathObstacleGridBuild(rect, circles, 2, &grid);
    // Move the near circle's listing out of cell 0 by hand: only cell 1 lists it.
    ASSERT_EQ(grid.circles.Count(), 4u);
    grid.cells[0] = {1, 1};  // the far circle
    grid.cells[1] = {1, 2};  // the near one
    Vec2 centre;
    float radius;
    float t = PathObstacleSweep(grid, rect, {500, 500}, {1, 0}, 5, rect, &centre, &radius);
    EXPECT_EQ(centre.x, 1030.0f);
    EXPECT_NEAR(t, 515, 1e-3);
}

class PathApiTest : public TestContextClock {
protected:
    void TearDown() override {
        if (m_path)
            PathDestroy(m_path);
        if (MapObject* map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP)) {
            PropContextSetSlot(PROP_SLOT_MAP, nullptr);
            MapObjectDestroy(map);
        }
        TestContextClock::TearDown();
    }
    PathState* Load(const pathw::Data& d, const MapRect& rect = {0, 0, 1000, 1000}) {
        std::vector<uint8_t> b = pathw::Write(d).b;
        m_path = PathImport(rect, (uint32_t)b.size(), b.data(), nullptr);
        return m_path;
    }
    PathState* m_path = nullptr;
};

TEST_F(PathApiTest, WalkableLocatableAndPlanes) {
    ASSERT_TRUE(Load(pathw::TwoPlanes()));
    const MapRect rect = {0, 0, 1000, 1000};
    struct Case {
        MapPoint p;
        bool     walkable, locatable;
    } cases[] = {
        {{100, 100, 0, nullptr}, true, true},
        {{500, 250, 0, nullptr}, false, true},   // in the obstacle circle
        {{170, 700, 0, nullptr}, false, true},   // 30 units left of the upper rectangle
        {{140, 700, 0, nullptr}, false, false},  // 60 units away
        {{500, 700, 1, nullptr}, true, true},
        {{500, 700, 7, nullptr}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathIsPointWalkable(m_path, rect, c.p), c.walkable) << c.p.x << "," << c.p.y;
        EXPECT_EQ(PathCanLocate(m_path, c.p), c.locatable) << c.p.x << "," << c.p.y;
    }
    // The tolerant location moves a nearby point onto the outline.
    MapPoint out;
    EXPECT_TRUE(PathFindClosestTrapezoid(m_path, {170, 700, 0, nullptr}, &out));
    EXPECT_FLOAT_EQ(out.x, 200.01f);
    EXPECT_FLOAT_EQ(out.y, 700);
    // Planes: props, disabling, plane 0.
    int32_t index = 7, layer = 7;
    PathGetProp(m_path, 0, &index, &layer);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(layer, -1);
    EXPECT_EQ(PathFindPropPlane(m_path, 5, 0), 1u);
    EXPECT_EQ(PathFindPropPlane(m_path, 5, 0x10000), 0u) << "the layer is not cut to 16 bits";
    EXPECT_EQ(PathFindPropPlane(m_path, 0x10005, 0), 0u) << "nor the prop";
    PathDisablePlane(m_path, 1);
    EXPECT_TRUE(PathIsPlaneDisabled(m_path, 1));
    PathEnablePlane(m_path, 1);
    EXPECT_FALSE(PathIsPlaneDisabled(m_path, 1));
}

TEST_F(PathApiTest, OutlinesShowTheWalls) {
    ASSERT_TRUE(Load(pathw::TwoPlanes()));
    const PathMap& ground = m_path->staticData->map[0];
    TArray<Vec2> points;
    // The lower rectangle: both sides, its bottom, and its top beside the upper one.
    PathGetTrapezoidOutline(&ground.trapezoids[0], &points);
    std::vector<std::vector<float>> walls;
    for (uint32_t i = 0; i + 1 < points.Count(); i += 2)
        walls.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
    std::vector<std::vector<float>> expected = {
        {0, 500, 0, 0}, {1000, 500, 1000, 0}, {0, 0, 1000, 0}, {0, 500, 200, 500}, {800, 500, 1000, 500},
    };
    EXPECT_EQ(walls, expected);
    // The upper rectangle: its left side is a portal.
    points.SetCount(0);
    PathGetTrapezoidOutline(&ground.trapezoids[1], &points);
    EXPECT_EQ(points.Count(), 4u);  // the right side and the top
}

TEST_F(PathApiTest, TileMapCoversTheGround) {
    // Rounding of the tile counts: 1000 / 96 = 10.4 gives 10, 1010 gives 11.
    struct Case {
        float    width;
        uint32_t columns;
    } cases[] = {{1000, 10}, {1010, 11}};
    pathw::Data d = pathw::TwoPlanes();
    for (const Case& c : cases) {
        MapObject* map = IMapObjectCreate(MAP_TYPE_CLIENT);
        map->params.rect = {0, 0, c.width, 960};
        PropContextSetSlot(PROP_SLOT_MAP, map);
        ASSERT_TRUE(Load(d));
        uint32_t dims[2];
        TArray<uint8_t> tiles;
        PathGetTileMap(m_path, dims, &tiles);
        EXPECT_EQ(dims[0], c.columns);
        EXPECT_EQ(dims[1], 10u);
        ASSERT_EQ(tiles.Count(), dims[0] * dims[1]);
        // Row 9 (y 0..96) is covered by the lower rectangle across the map;
        // row 0 (y 864..960) only from x 200 to 800 and not at all above 900.
        for (uint32_t x = 0; x < dims[0]; ++x)
            EXPECT_EQ(tiles[9 * dims[0] + x], 0) << x;
        EXPECT_EQ(tiles[0], 1);
        EXPECT_EQ(tiles[1 * dims[0] + 0], 1);  // y 768..864: left of 200
        EXPECT_EQ(tiles[1 * dims[0] + 3], 0);
        PathDestroy(m_path);
        m_path = nullptr;
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
        IMapObjectFree(map);
    }
    // Trapezoids far outside or far larger than the map never write past it.
    pathw::Data huge;
    pathw::Plane ground;
    ground.rects = {{-1e9f, -1e9f, 1e9f, 1e9f}, {5e6f, 5e6f, 6e6f, 6e6f}, {-30000, 0, 30000, 60000}};
    huge.planes = {ground};
    ASSERT_TRUE(Load(huge));
    std::vector<uint8_t> tiles(12 * 10 + 16, 0xEE);
    memset(tiles.data(), 1, 120);
    PathTileMapFill(m_path, 0, 960, 12, 10, tiles.data());
    for (size_t i = 0; i < 120; ++i)
        EXPECT_EQ(tiles[i], 0) << i;
    for (size_t i = 120; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i], 0xEE) << i;
}

TEST_F(PathApiTest, StartPointsAndNullData) {
    const Vec2 starts[] = {{1, 2}, {3, 4}};
    PathState* path = PathCreateFromStartPoints({0, 0, 10, 10}, 2, starts);
    EXPECT_EQ(path->staticData->startPoints.Count(), 2u);
    EXPECT_EQ(path->staticData->startPoints[1].y, 4.0f);
    EXPECT_EQ(path->staticData->map.Count(), 0u);
    EXPECT_FALSE(PathCanLocate(path, {1, 2, 0, nullptr}));
    EXPECT_TRUE(PathIsUpToDate(path));
    PathDestroy(path);
}

// The map world's path chunk: imported with the map, answering its queries,
// and refused whole when damaged.
TEST_F(PathApiTest, TheMapsPathChunk) {
    // The obstacle grid of the 6144-unit map: 6 x 6 cells, the circle in cell (3, 2).
    pathw::Data d = pathw::TwoPlanes();
    d.obstacles.columns = d.obstacles.rows = 6;
    d.obstacles.cells.assign(36, {0, 0});
    d.obstacles.cells[2 * 6 + 3] = {1, 0};
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
    file.Add(mapw::ChunkId(mapw::K_PATH, 2), pathw::Write(d).b);
    std::vector<uint8_t> bytes = file.Save();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    const int32_t components = IMapGetLiveComponents();
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"test.map", 0, (uint32_t)bytes.size(), bytes.data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    PropContextSetSlot(PROP_SLOT_MAP, map);
    // The map is the 6144 square around the origin; the path data lies in its
    // upper right quarter.
    EXPECT_TRUE(MapIsPointWalkable({100, 100, 0, nullptr}));
    EXPECT_FALSE(MapIsPointWalkable({500, 250, 0, nullptr}));
    const float velocity[2] = {1, 0}, query[4] = {-3072, -3072, 3072, 3072};
    float centre[2], radius;
    float t = MapObstacleTimeToHit({300, 250, 0, nullptr}, velocity, 10, query, centre, &radius);
    EXPECT_NEAR(t, 150, 1e-3);
    EXPECT_EQ(centre[0], 500.0f);
    EXPECT_EQ(radius, 40.0f);
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    MapObjectDestroy(map);
    EXPECT_EQ(IMapGetLiveComponents(), components);

    // A map without path data gets an empty component.
    bytes = mapw::Smallest(mapw::STAGE_BLOAT).Save();
    map = MapDataLoad(MAP_TYPE_CLIENT, L"test.map", 0, (uint32_t)bytes.size(), bytes.data(), &progress);
    ASSERT_TRUE(map && map->path);
    EXPECT_EQ(map->path->staticData->map.Count(), 0u);
    MapObjectDestroy(map);

    std::vector<uint8_t> broken = pathw::Write(pathw::TwoPlanes()).b;
    broken.resize(broken.size() - 20);
    file = mapw::Smallest(mapw::STAGE_BLOAT);
    file.Add(mapw::ChunkId(mapw::K_PATH, 2), broken);
    bytes = file.Save();
    EXPECT_FALSE(MapDataLoad(MAP_TYPE_CLIENT, L"test.map", 0, (uint32_t)bytes.size(), bytes.data(), &progress));
    EXPECT_EQ(IMapGetLiveComponents(), components);
    MapProgressFree(&progress);
}

}  // namespace pathapi_test
