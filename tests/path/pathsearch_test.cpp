// Trapezoid location, the path search with its funnel, the direction walk
// and the map's path forwards: hand-built fixtures for the edge cases and
// random worlds (seeded) checked against a visibility-graph optimum and a
// flood fill made without the client's code.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "pathmaker.h"
#include "pathwriter.h"
#include "vxtest.h"

#include <math.h>

#include <random>
#include <vector>

namespace pathsearch_test {

class PathSearchTest : public TestContextClock {
protected:
    void TearDown() override {
        if (m_path)
            PathDestroy(m_path);
        TestContextClock::TearDown();
    }
    PathState* Load(const pathw::Data& d, const MapRect& rect) {
        if (m_path)
            PathDestroy(m_path);
        std::vector<uint8_t> b = pathw::Write(d).b;
        m_path = PathImport(rect, (uint32_t)b.size(), b.data(), nullptr);
        return m_path;
    }
    PathState* Load(const pathm::World& w) { return Load(pathm::WorldData(w), {0, 0, w.width, w.height}); }

    std::vector<MapPoint> Find(MapPoint a, MapPoint b, float maxLength = 1e6f, uint32_t maxCount = 64) {
        std::vector<MapPoint> out(maxCount);
        uint32_t count = 99;
        PathFindPath(m_path, a, b, maxLength, maxCount, &count, out.data());
        out.resize(count);
        return out;
    }
    std::vector<MapPoint> Walk(MapPoint a, Vec2 dir, float distance, uint32_t mode, uint32_t maxCount = 64) {
        std::vector<MapPoint> out(maxCount);
        uint32_t count = 99;
        PathWalkDirection(m_path, a, dir, distance, mode, maxCount, &count, out.data());
        out.resize(count);
        return out;
    }
    PathState* m_path = nullptr;
};

double Length(MapPoint start, const std::vector<MapPoint>& route) {
    double length = 0;
    MapPoint at = start;
    for (const MapPoint& p : route) {
        length += hypot((double)p.x - at.x, (double)p.y - at.y);
        at = p;
    }
    return length;
}

// Every stretch of the route lies in walkable space, up to a rounding
// tolerance where it touches a corner.
void ExpectWalkable(const pathm::World& w, MapPoint start, const std::vector<MapPoint>& route) {
    MapPoint at = start;
    for (const MapPoint& p : route) {
        const double len = hypot((double)p.x - at.x, (double)p.y - at.y);
        const int samples = 1 + (int)(len / 2);
        for (int i = 0; i <= samples; ++i) {
            const double x = at.x + (p.x - at.x) * (double)i / samples, y = at.y + (p.y - at.y) * (double)i / samples;
            if (!pathm::IsFree(w, x, y)) {
                ASSERT_LT(pathm::WallDist(w, x, y), 0.05) << x << "," << y;
            }
        }
        at = p;
    }
}

// Location on the two-plane fixture: the lower ground rectangle 0 (0..1000 x
// 0..500), the upper one 1 (200..800 x 500..900), the deck (plane 1).
TEST_F(PathSearchTest, LocationTable) {
    ASSERT_TRUE(Load(pathw::TwoPlanes(), {0, 0, 1000, 1000}));
    const PathTrapezoid* low = &m_path->staticData->map[0].trapezoids[0];
    const PathTrapezoid* high = &m_path->staticData->map[0].trapezoids[1];
    const PathTrapezoid* deck = &m_path->staticData->map[1].trapezoids[0];
    struct Case {
        const char*          name;
        MapPoint             p;
        const PathTrapezoid* exact;   // FindTrapezoid
        bool                 inside;  // PointInTrapezoid of the exact one
        const PathTrapezoid* closest;
        Vec2                 moved;
    } cases[] = {
        {"inside", {500, 250, 0, nullptr}, low, true, low, {500, 250}},
        // On a vertex test's own point both sides are searched, the upper
        // first; the upper rectangle's chain rejects it, the lower takes it.
        {"on the lower's top-left corner", {0, 500, 0, nullptr}, low, false, low, {0, 500}},
        {"on the shared line, right of the vertex", {500, 500, 0, nullptr}, high, false, high, {500, 500}},
        {"on a side: inside", {200, 700, 0, nullptr}, high, true, high, {200, 700}},
        {"30 left of a side", {170, 700, 0, nullptr}, nullptr, false, high, {200.01f, 700}},
        {"30 above a top", {500, 930, 0, nullptr}, nullptr, false, high, {500, 900}},
        {"near an outer corner: onto the top edge's end", {1020, 520, 0, nullptr}, nullptr, false, low, {1000, 500}},
        {"60 away", {140, 700, 0, nullptr}, nullptr, false, nullptr, {140, 700}},
        {"on the deck", {500, 700, 1, nullptr}, deck, true, deck, {500, 700}},
        {"a plane that does not exist", {500, 700, 7, nullptr}, nullptr, false, nullptr, {500, 700}},
    };
    for (const Case& c : cases) {
        const PathTrapezoid* exact = PathFindTrapezoid(m_path, c.p);
        EXPECT_EQ(exact, c.exact) << c.name;
        if (exact) {
            EXPECT_EQ(PathPointInTrapezoid({c.p.x, c.p.y}, *exact), c.inside) << c.name;
        }
        MapPoint out;
        EXPECT_EQ(PathFindClosestTrapezoid(m_path, c.p, &out), c.closest) << c.name;
        EXPECT_EQ(out.trapezoid, c.closest) << c.name;
        EXPECT_EQ(out.plane, c.p.plane) << c.name;
        EXPECT_FLOAT_EQ(out.x, c.moved.x) << c.name;
        EXPECT_FLOAT_EQ(out.y, c.moved.y) << c.name;
    }
}

TEST_F(PathSearchTest, RandomWorldsAgainstTheOptimum) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const pathm::World w = pathm::RandomWorld(seed, 7, 6, 200);
        ASSERT_TRUE(Load(w)) << seed;
        const pathm::Graph graph = pathm::MakeGraph(w);
        const pathm::Regions regions = pathm::Flood(w, 4);
        std::mt19937 random(seed * 77);
        double worst = 1;
        int joined = 0, apart = 0;
        for (int i = 0; i < 40; ++i) {
            const pathm::Point a = pathm::RandomFreePoint(w, random, 6), b = pathm::RandomFreePoint(w, random, 6);
            const MapPoint start = {a.x, a.y, 0, nullptr}, goal = {b.x, b.y, 0, nullptr};
            // Exact location: the trapezoid found holds the point.
            const PathTrapezoid* trap = PathFindTrapezoid(m_path, start);
            ASSERT_TRUE(trap);
            EXPECT_TRUE(PathPointInTrapezoid({a.x, a.y}, *trap));
            const std::vector<MapPoint> route = Find(start, goal);
            const double best = pathm::Optimum(graph, a, b);
            if (regions.Join(a, b)) {
                ++joined;
                ASSERT_FALSE(route.empty());
                EXPECT_EQ(route.back().x, b.x);
                EXPECT_EQ(route.back().y, b.y);
                ExpectWalkable(w, start, route);
                // The search over trapezoids gives up to 1.064 on these worlds.
                const double ratio = Length(start, route) / best;
                EXPECT_LE(ratio, 1.08) << seed << " " << i;
                worst = std::max(worst, ratio);
            } else {
                ++apart;
                EXPECT_EQ(best, INFINITY);
                if (!route.empty()) {
                    EXPECT_GT(hypot(route.back().x - b.x, route.back().y - b.y), 1) << seed << " " << i;
                }
            }
        }
        printf("seed %u: %d joined, %d apart, worst ratio %.4f\n", seed, joined, apart, worst);
    }
}


// Two fields of ground (plane 0) either side of a river, 400 to 600 wide,
// and a bridge deck (plane 1, prop 3) from 400 to 600 at y 400..600 joined
// to each field by a pair of portals on its sides.
pathw::Data Bridge() {
    pathw::Data d;
    d.groundStarts = {{100, 100}};
    pathw::Plane ground, deck;
    pathw::Rect west = {0, 0, 400, 1000}, east = {600, 0, 1000, 1000}, span = {400, 400, 600, 600};
    west.portalRight = 0;
    east.portalLeft = 1;
    span.portalLeft = 0;
    span.portalRight = 1;
    ground.rects = {west, east};
    ground.refs = {0, 1};
    ground.portals = {{1, 0, 1, 10, 1}, {1, 1, 1, 11, 2}};
    deck.rects = {span};
    deck.refs = {0, 0};
    deck.portals = {{1, 0, 0, 10, 2}, {1, 1, 0, 11, 1}};
    d.planes = {ground, deck};
    d.props = {0, 3};
    return d;
}

struct Waypoint {
    float    x, y;
    uint32_t plane;
};

void ExpectRoute(const std::vector<MapPoint>& route, const std::vector<Waypoint>& expected, const char* name) {
    ASSERT_EQ(route.size(), expected.size()) << name;
    for (size_t i = 0; i < route.size(); ++i) {
        EXPECT_NEAR(route[i].x, expected[i].x, 0.01) << name << " point " << i;
        EXPECT_NEAR(route[i].y, expected[i].y, 0.01) << name << " point " << i;
        EXPECT_EQ(route[i].plane, expected[i].plane) << name << " point " << i;
        EXPECT_TRUE(route[i].trapezoid) << name << " point " << i;
    }
}

// A box on a 1000 x 1000 field with a short way round it on the right and a
// long one on the left.
pathw::Data BoxInAField() {
    pathm::World w;
    w.width = w.height = 1000;
    w.polys = {{{380, 300}, {750, 310}, {740, 540}, {390, 550}}};
    return pathm::WorldData(w);
}

TEST_F(PathSearchTest, SearchEdgeCases) {
    enum Change { NONE, DECK_OFF, PORTAL_HALF, PORTAL_UNPAIRED, BOX };
    struct Case {
        const char*           name;
        Change                change;
        MapPoint              start, goal;
        float                 maxLength;
        uint32_t              maxCount;
        std::vector<Waypoint> route;
    } cases[] = {
        {"one trapezoid: the goal alone", NONE, {100, 100, 0, nullptr}, {300, 900, 0, nullptr}, 1e6f, 8,
         {{300, 900, 0}}},
        // Round the deck's corners; the corner on the portal keeps the plane it leads into.
        {"over the bridge", NONE, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 1e6f, 8,
         {{400, 600, 1}, {600, 600, 0}, {900, 800, 0}}},
        {"over the bridge, one point kept", NONE, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 1e6f, 1,
         {{400, 600, 1}}},
        {"onto the deck: the goal on the plane that holds it", NONE, {100, 500, 0, nullptr}, {500, 500, 0, nullptr},
         1e6f, 8, {{400, 500, 1}, {500, 500, 1}}},
        // Out of reach: the walk towards the goal, stopped by the first wall
        // (the axis direction nudged to +0.001 in y).
        {"deck disabled", DECK_OFF, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 1e6f, 8, {{400, 800.3f, 0}}},
        {"portal half without a named side", PORTAL_HALF, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 1e6f, 8,
         {{400, 800.3f, 0}}},
        {"portal without a partner", PORTAL_UNPAIRED, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 1e6f, 8,
         {{400, 800.3f, 0}}},
        {"goal beyond the bound", NONE, {100, 800, 0, nullptr}, {900, 800, 0, nullptr}, 200, 8, {{300, 800.2f, 0}}},
        // Within 50 units of a side: moved onto it, 0.01 inside its corners' line.
        {"goal just off the ground", NONE, {100, 100, 0, nullptr}, {430, 800, 0, nullptr}, 1e6f, 8,
         {{399.99f, 800, 0}}},
        {"start far off the ground", NONE, {-500, 100, 0, nullptr}, {300, 900, 0, nullptr}, 1e6f, 8, {}},
        {"start on a plane that does not exist", NONE, {100, 100, 5, nullptr}, {300, 900, 0, nullptr}, 1e6f, 8, {}},
        // The long way reaches the trapezoid beyond the box first; the short
        // way's later, better offer must replace the queued one.
        {"round a box: the short way", BOX, {650, 180, 0, nullptr}, {620, 720, 0, nullptr}, 1e6f, 8,
         {{750, 310, 0}, {740, 540, 0}, {620, 720, 0}}},
    };
    for (const Case& c : cases) {
        pathw::Data d = c.change == BOX ? BoxInAField() : Bridge();
        if (c.change == PORTAL_HALF)
            d.planes[0].portals[0].sides = 4;
        if (c.change == PORTAL_UNPAIRED)
            d.planes[1].portals[0].id = 12;
        ASSERT_TRUE(Load(d, {0, 0, 1000, 1000}));
        if (c.change == DECK_OFF)
            PathDisablePlane(m_path, 1);
        ExpectRoute(Find(c.start, c.goal, c.maxLength, c.maxCount), c.route, c.name);
        // The search leaves its members empty.
        for (IPath::PathNode* node : m_path->searchNodes)
            ASSERT_FALSE(node) << c.name;
        EXPECT_TRUE(m_path->openList.IsEmpty());
        EXPECT_EQ(m_path->nodeList.Count(), 0u);
        EXPECT_EQ(m_path->nodeCache.count, 0u);
    }
}

// A floor, a zero-height strip 300..700 wide at y 500 whose top is 400..600,
// and a room 400..600 above it.  Point location finds only the floor (the
// walk goes on through the neighbour links).
pathw::Data ZeroHeightStrip() {
    pathw::Data d;
    pathw::Plane plane;
    pathw::Trap floor = {500, 0, 0, 1000, 0, 1000}, strip = {500, 500, 400, 600, 300, 700},
                room = {1000, 500, 400, 600, 400, 600};
    floor.above[0] = 1;
    strip.below[0] = 0;
    strip.above[0] = 2;
    room.below[0] = 1;
    plane.traps = {floor, strip, room};
    plane.sinks = {0};
    plane.rootKind = 2;
    d.planes = {plane};
    d.props = {0};
    return d;
}

// One room narrower at the top: its right side runs from (800, 1000) down
// and out to (1000, 0).
pathw::Data FlaredRoom() {
    pathw::Data d;
    pathw::Plane plane;
    plane.traps = {{1000, 0, 200, 800, 0, 1000}};
    plane.sinks = {0};
    plane.rootKind = 2;
    d.planes = {plane};
    d.props = {0};
    return d;
}

TEST_F(PathSearchTest, WalkEdgeCases) {
    const float diag = sqrtf(0.5f);
    struct Case {
        const char*           name;
        bool                  strip;
        MapRect               rect;
        MapPoint              start;
        Vec2                  dir;
        float                 distance;
        uint32_t              mode;
        std::vector<Waypoint> route;
        bool                  flared = false;
    } cases[] = {
        {"stop at the wall", false, {0, 0, 1000, 1000}, {100, 800, 0, nullptr}, {1, 0}, 1000, 1, {{400, 800.3f, 0}}},
        // Along +x the walk drifts up: it slides up the wall to the corner,
        // where the wall turns back against it.
        {"slide to the corner", false, {0, 0, 1000, 1000}, {100, 800, 0, nullptr}, {1, 0}, 1000, 0,
         {{400, 800.3f, 0}, {400, 1000, 0}}},
        {"slide until the distance is used", false, {0, 0, 1000, 1000}, {100, 100, 0, nullptr}, {0.8f, 0.6f}, 1000, 0,
         {{400, 325, 0}, {400, 950, 0}}},
        {"along +y nudged to +x", false, {0, 0, 1000, 1000}, {100, 100, 0, nullptr}, {0, 1}, 500, 1,
         {{100.5f, 600, 0}}},
        {"along -x nudged up", false, {0, 0, 1000, 1000}, {300, 100, 0, nullptr}, {-1, 0}, 100, 1,
         {{200, 100.1f, 0}}},
        {"distance 0: the start", false, {0, 0, 1000, 1000}, {100, 100, 0, nullptr}, {1, 0}, 0, 1, {{100, 100, 0}}},
        {"end inside the margin", false, {1000, 1000, 1500, 1500}, {300, 700, 0, nullptr}, {1, 0}, 50, 1,
         {{350, 700.05f, 0}}},
        {"end beyond the margin", false, {-2000, -2000, -1500, -1500}, {300, 700, 0, nullptr}, {1, 0}, 50, 1, {}},
        {"over the bridge", false, {0, 0, 1000, 1000}, {100, 500, 0, nullptr}, {1, 0}, 700, 1,
         {{400, 500.3f, 1}, {600, 500.5f, 0}, {800, 500.7f, 0}}},
        {"start off the ground", false, {0, 0, 1000, 1000}, {-500, 100, 0, nullptr}, {1, 0}, 100, 1, {}},
        // Through the corner of the zero-height strip: out by its top.
        // Slides down the flared side to the bottom corner, where the wall
        // turns away; the straight walk from the corner meets the same side
        // at once, in the trapezoid the slide began in: the walk ends there.
        {"no progress in a pass", false, {0, 0, 1000, 1000}, {500, 500, 0, nullptr}, {1, 0}, 1000, 0,
         {{899.92f, 500.4f, 0}, {1000, 0, 0}}, true},
        {"corner of a zero-height trapezoid", true, {0, 0, 1000, 1000}, {300, 400, 0, nullptr}, {diag, diag}, 300, 1,
         {{300 + 300 * diag, 400 + 300 * diag, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(c.strip ? ZeroHeightStrip() : c.flared ? FlaredRoom() : Bridge(), c.rect));
        ExpectRoute(Walk(c.start, c.dir, c.distance, c.mode), c.route, c.name);
    }
}

// Walks in both modes on random worlds stay in walkable space and within
// their distance; a walk that stops short ends at a wall.
TEST_F(PathSearchTest, RandomWalksStayOnTheGround) {
    for (uint32_t seed = 11; seed <= 14; ++seed) {
        const pathm::World w = pathm::RandomWorld(seed, 6, 5, 200);
        ASSERT_TRUE(Load(w)) << seed;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> angle(0, 6.2831853f), distance(10, 1500);
        for (int i = 0; i < 60; ++i) {
            const pathm::Point a = pathm::RandomFreePoint(w, random, 1);
            const float t = angle(random), dist = distance(random);
            const MapPoint start = {a.x, a.y, 0, nullptr};
            for (uint32_t mode = 0; mode < 2; ++mode) {
                const std::vector<MapPoint> route = Walk(start, {cosf(t), sinf(t)}, dist, mode);
                ASSERT_FALSE(route.empty()) << seed << " " << i;
                ExpectWalkable(w, start, route);
                const double length = Length(start, route);
                EXPECT_LE(length, dist * 1.0001 + 0.01) << seed << " " << i << " mode " << mode;
                if (mode == 1 && length < dist - 0.01) {
                    EXPECT_LT(pathm::WallDist(w, route.back().x, route.back().y), 0.05) << seed << " " << i;
                }
            }
        }
    }
}

TEST_F(PathSearchTest, NoHeapRequestOnceWarmedUp) {
    const pathm::World w = pathm::RandomWorld(3, 6, 5, 200);
    ASSERT_TRUE(Load(w));
    std::mt19937 random(9);
    std::vector<pathm::Point> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(pathm::RandomFreePoint(w, random, 1));
    MapPoint out[16];
    uint32_t count;
    auto run = [&] {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const MapPoint a = {points[i].x, points[i].y, 0, nullptr}, b = {points[i + 1].x, points[i + 1].y, 0, nullptr};
            PathFindPath(m_path, a, b, 1e6f, 16, &count, out);
            PathFindPath(m_path, a, b, 150, 16, &count, out);
            PathWalkDirection(m_path, a, {0.6f, -0.8f}, 900, 0, 16, &count, out);
            PathWalkDirection(m_path, a, {-0.28f, 0.96f}, 900, 1, 16, &count, out);
        }
    };
    run();
    const uint32_t before = MemGetRequestCount();
    run();
    EXPECT_EQ(MemGetRequestCount() - before, 0u);
}

// The map's forwards: the straight walk that spares the search, the search,
// the walking distance both ways, and a zero direction.
TEST_F(PathSearchTest, MapForwards) {
    ASSERT_TRUE(Load(Bridge(), {0, 0, 1000, 1000}));
    MapObject* map = IMapObjectCreate(MAP_TYPE_CLIENT);
    map->params.rect = {0, 0, 1000, 1000};
    map->path = m_path;
    PropContextSetSlot(PROP_SLOT_MAP, map);
    MapPoint out[8];
    uint32_t count = 99;
    const MapPoint a = {100, 800, 0, nullptr}, b = {900, 800, 0, nullptr};

    MapFindPath(a, {100.0001f, 800, 0, nullptr}, 300, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 100.0001f);
    MapFindPath({100, 100, 0, nullptr}, {300, 700, 0, nullptr}, 300, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 300.0f);
    EXPECT_EQ(out[0].y, 700.0f);
    MapFindPath(a, b, 10000, 8, &count, out);
    ExpectRoute(std::vector<MapPoint>(out, out + count), {{400, 600, 1}, {600, 600, 0}, {900, 800, 0}}, "map route");

    const float around = (float)(hypot(300, 200) + 200 + hypot(300, 200));
    EXPECT_NEAR(MapPathDistance(a, b, 5000, 0), around, 0.01);
    EXPECT_EQ(MapPathDistance(a, b, 5000, 0), MapPathDistance(b, a, 5000, 0));
    EXPECT_EQ(MapPathDistance(a, b, 5000, 1), 800.0f);
    EXPECT_EQ(MapPathDistance(a, b, 100, 0), 101.0f);
    PathDisablePlane(m_path, 1);
    // The search gives up with a walk that stops at the river: no distance.
    EXPECT_EQ(MapPathDistance(a, b, 5000, 0), 5001.0f);
    PathEnablePlane(m_path, 1);

    const float none[2] = {0, 0}, east[2] = {3, 0};
    MapWalkDirection(a, none, 1, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(out[0].x, 100.0f);
    MapWalkDirection(a, east, 1, 8, &count, out);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].x, 103.5f, 1e-3);

    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    map->path = nullptr;
    IMapObjectFree(map);
}

}  // namespace pathsearch_test
