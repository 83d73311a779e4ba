// The map's path forwards beyond the search and the walk: the locate query,
// one straight step with the normal of the wall that stops it, and whether
// the path data matches the checksum it was shipped with.  A hand-built
// two-rectangle ground for the table, random worlds (seeded) checked
// against the walls of the world they were made from.
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "../path/pathmaker.h"
#include "../path/pathwriter.h"
#include "vxtest.h"

#include <math.h>

#include <random>
#include <vector>

namespace map_path_test {

class MapPathTest : public TestContextClock {
protected:
    void TearDown() override {
        Unload();
        TestContextClock::TearDown();
    }
    // Installs a map whose path component is the given data.
    bool Load(const pathw::Data& d, const MapRect& rect) {
        Unload();
        std::vector<uint8_t> b = pathw::Write(d).b;
        m_map = IMapObjectCreate(MAP_TYPE_CLIENT);
        m_map->params.rect = rect;
        m_map->path = PathImport(rect, (uint32_t)b.size(), b.data(), nullptr);
        PropContextSetSlot(PROP_SLOT_MAP, m_map);
        return m_map->path != nullptr;
    }
    void Unload() {
        if (!m_map)
            return;
        PropContextSetSlot(PROP_SLOT_MAP, nullptr);
        if (m_map->path)
            PathDestroy(m_map->path);
        m_map->path = nullptr;
        IMapObjectFree(m_map);
        m_map = nullptr;
    }
    MapObject* m_map = nullptr;
};

// Ground 0..1000 x 0..500 with a narrower room 200..800 x 500..900 above it,
// and a deck (plane 1) over the room.
TEST_F(MapPathTest, LocateAndStepTable) {
    ASSERT_TRUE(Load(pathw::TwoPlanes(), {0, 0, 1000, 1000}));
    struct Locate {
        const char* name;
        MapPoint    p;
        bool        found;
        float       x, y;
    } locates[] = {
        {"inside", {500, 250, 0, nullptr}, true, 500, 250},
        {"30 left of the room: moved onto its side", {170, 700, 0, nullptr}, true, 200.01f, 700},
        {"60 away: nothing", {140, 700, 0, nullptr}, false, 140, 700},
        {"on the deck", {500, 700, 1, nullptr}, true, 500, 700},
        {"a plane the map lacks", {500, 700, 7, nullptr}, false, 500, 700},
    };
    for (const Locate& c : locates) {
        MapPoint p = c.p;
        EXPECT_EQ(MapPathQueryTrapezoid(&p), c.found) << c.name;
        EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
        EXPECT_EQ(p.plane, c.p.plane) << c.name;
        EXPECT_EQ(p.trapezoid != nullptr, c.found) << c.name;
    }

    const float s = sqrtf(0.5f);
    struct Step {
        const char* name;
        MapPoint    start;
        float       dx, dy, distance;
        uint32_t    result;
        float       x, y, nx, ny;
    } steps[] = {
        {"short of every wall", {500, 150, 0, nullptr}, 1, 0, 100, MAP_STEP_DONE, 600, 150, 0, 0},
        {"a direction of any length counts as its unit", {500, 150, 0, nullptr}, 0, -7, 50, MAP_STEP_DONE, 500, 100,
         0, 0},
        {"into the east wall", {500, 150, 0, nullptr}, 1, 0, 1000, MAP_STEP_BLOCKED, 1000, 150, -1, 0},
        {"up through the doorway to the room's top", {500, 150, 0, nullptr}, 0, 1, 1000, MAP_STEP_BLOCKED, 500, 900,
         0, -1},
        {"up beside the doorway: the ground's top", {100, 150, 0, nullptr}, 0, 1, 1000, MAP_STEP_BLOCKED, 100, 500, 0,
         -1},
        {"slanted into the room's east side", {400, 150, 0, nullptr}, s, s, 2000, MAP_STEP_BLOCKED, 800, 550, -1, 0},
        {"no walkable ground near the start", {140, 700, 0, nullptr}, 1, 0, 100, MAP_STEP_NONE, 140, 700, 0, 0},
        {"a zero step stays", {500, 150, 0, nullptr}, 0, 0, 100, MAP_STEP_DONE, 500, 150, 0, 0},
    };
    for (const Step& c : steps) {
        MapPoint end = {-1, -1, 99, nullptr};
        float normal[2] = {9, 9};
        const float d[2] = {c.dx, c.dy};
        EXPECT_EQ(MapPathStep(c.start, d, c.distance, &end, normal), c.result) << c.name;
        // The walk turns a direction along an axis by a thousandth.
        const float slack = 0.02f + 0.0011f * hypotf(c.x - c.start.x, c.y - c.start.y);
        EXPECT_NEAR(end.x, c.x, slack) << c.name;
        EXPECT_NEAR(end.y, c.y, slack) << c.name;
        EXPECT_NEAR(normal[0], c.nx, 1e-4) << c.name;
        EXPECT_NEAR(normal[1], c.ny, 1e-4) << c.name;
    }
}

// The wall of the world nearest a point, as its unit normal; false when a
// wall of another direction lies within a unit more (a corner, where the
// wall that stopped a step is not decided by distance).
bool NearestWall(const pathm::World& w, double x, double y, double normal[2]) {
    std::vector<std::pair<pathw::Point, pathw::Point>> walls = {
        {{0, 0}, {w.width, 0}}, {{w.width, 0}, {w.width, w.height}},
        {{w.width, w.height}, {0, w.height}}, {{0, w.height}, {0, 0}}};
    for (const auto& poly : w.polys)
        for (size_t i = 0; i < poly.size(); ++i)
            walls.push_back({poly[i], poly[(i + 1) % poly.size()]});
    double best = 1e30, bx = 0, by = 0;
    for (const auto& s : walls) {
        const double d = pathm::SegDist(x, y, s.first, s.second);
        if (d < best) {
            best = d;
            bx = s.second.x - s.first.x;
            by = s.second.y - s.first.y;
        }
    }
    const double length = hypot(bx, by);
    normal[0] = -by / length;
    normal[1] = bx / length;
    for (const auto& s : walls) {
        const double vx = s.second.x - s.first.x, vy = s.second.y - s.first.y;
        const double sine = fabs(vx * by - vy * bx) / (hypot(vx, vy) * length);
        if (sine > 1e-3 && pathm::SegDist(x, y, s.first, s.second) < best + 1.0)
            return false;
    }
    return true;
}

// Steps on random worlds: a whole step ends where the direction says, a
// stopped one at a wall of the world, its normal that wall's and facing
// back against the step.
TEST_F(MapPathTest, RandomStepsStopAtTheWorldsWalls) {
    uint32_t blocked = 0, judged = 0;
    for (uint32_t seed = 21; seed <= 24; ++seed) {
        const pathm::World w = pathm::RandomWorld(seed, 6, 5, 200);
        ASSERT_TRUE(Load(pathm::WorldData(w), {0, 0, w.width, w.height})) << seed;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> angle(0, 6.2831853f), distance(10, 1500);
        for (int i = 0; i < 80; ++i) {
            const pathm::Point a = pathm::RandomFreePoint(w, random, 1);
            const float t = angle(random), dist = distance(random);
            const float d[2] = {cosf(t), sinf(t)};
            MapPoint end;
            float n[2];
            const uint32_t result = MapPathStep({a.x, a.y, 0, nullptr}, d, dist, &end, n);
            ASSERT_NE(result, MAP_STEP_NONE) << seed << " " << i;
            const double walked = hypot((double)end.x - a.x, (double)end.y - a.y);
            if (result == MAP_STEP_DONE) {
                EXPECT_NEAR(walked, dist, 0.02) << seed << " " << i;
                EXPECT_EQ(n[0], 0.0f);
                EXPECT_EQ(n[1], 0.0f);
                continue;
            }
            ++blocked;
            EXPECT_LT(walked, dist) << seed << " " << i;
            EXPECT_LT(pathm::WallDist(w, end.x, end.y), 0.05) << seed << " " << i;
            EXPECT_NEAR(hypot(n[0], n[1]), 1.0, 1e-4) << seed << " " << i;
            EXPECT_LE(n[0] * d[0] + n[1] * d[1], 1e-4) << seed << " " << i;
            double ref[2];
            if (NearestWall(w, end.x, end.y, ref)) {
                ++judged;
                EXPECT_NEAR(fabs(ref[0] * n[0] + ref[1] * n[1]), 1.0, 1e-3) << seed << " " << i;
            }
        }
    }
    // The sweep must have met walls, most of them away from corners.
    EXPECT_GT(blocked, 60u);
    EXPECT_GT(judged, blocked / 2);
}

// The planes' switches come out as one record and go back in; a record of
// another map's plane count changes nothing.
TEST_F(MapPathTest, PathStateKeepsAndRestoresThePlaneSwitches) {
    MapPathState none;
    MapPathGetState(&none);
    EXPECT_EQ(none.planes, 0u) << "no map";
    pathw::Data d = pathw::TwoPlanes();
    ASSERT_TRUE(Load(d, {0, 0, 1000, 1000}));
    MapPathState open;
    MapPathGetState(&open);
    ASSERT_EQ(open.planes, 2u);
    EXPECT_EQ(open.disabled[0], 0u);
    PathDisablePlane(m_map->path, 1);
    MapPathState closed;
    MapPathGetState(&closed);
    EXPECT_EQ(closed.disabled[0], 2u);
    EXPECT_TRUE(MapPathSetState(open));
    EXPECT_FALSE(PathIsPlaneDisabled(m_map->path, 1));
    EXPECT_FALSE(MapPathSetState(none));
    EXPECT_TRUE(MapPathSetState(closed));
    EXPECT_TRUE(PathIsPlaneDisabled(m_map->path, 1));
    MapPathState tooShort = open;
    tooShort.disabled.Clear();
    EXPECT_FALSE(MapPathSetState(tooShort)) << "a record without its words";
    EXPECT_TRUE(PathIsPlaneDisabled(m_map->path, 1));
}

TEST_F(MapPathTest, InSyncFollowsTheStoredChecksum) {
    EXPECT_TRUE(MapPathIsInSync()) << "no map: nothing is out of sync";
    pathw::Data d = pathw::TwoPlanes();
    ASSERT_TRUE(Load(d, {0, 0, 1000, 1000}));
    EXPECT_TRUE(MapPathIsInSync());
    d.stale = 1;
    ASSERT_TRUE(Load(d, {0, 0, 1000, 1000}));
    EXPECT_FALSE(MapPathIsInSync());
    PathDestroy(m_map->path);
    m_map->path = nullptr;
    EXPECT_TRUE(MapPathIsInSync()) << "a map without path data";
    MapPoint p = {500, 250, 0, nullptr};
    float n[2];
    const float east[2] = {1, 0};
    EXPECT_FALSE(MapPathQueryTrapezoid(&p));
    MapPoint end;
    EXPECT_EQ(MapPathStep(p, east, 10, &end, n), MAP_STEP_NONE);
    EXPECT_EQ(end.x, 500.0f);
}

}  // namespace map_path_test
