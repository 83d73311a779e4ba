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

TEST_F(PathSearchTest, RandomWorldsAgainstTheOptimum) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const pathm::World w = pathm::RandomWorld(seed, 6, 5, 200);
        ASSERT_TRUE(Load(w)) << seed;
        std::mt19937 random(seed * 77);
        double worst = 1;
        int joined = 0, apart = 0;
        for (int i = 0; i < 40; ++i) {
            const pathm::Point a = pathm::RandomFreePoint(w, random, 1), b = pathm::RandomFreePoint(w, random, 1);
            const MapPoint start = {a.x, a.y, 0, nullptr}, goal = {b.x, b.y, 0, nullptr};
            // Exact location: the trapezoid found holds the point.
            const PathTrapezoid* trap = PathFindTrapezoid(m_path, start);
            ASSERT_TRUE(trap);
            EXPECT_TRUE(PathPointInTrapezoid({a.x, a.y}, *trap));
            const std::vector<MapPoint> route = Find(start, goal);
            const double best = pathm::Optimum(w, a, b);
            if (pathm::FloodJoins(w, a, b, 2)) {
                ++joined;
                ASSERT_FALSE(route.empty());
                EXPECT_EQ(route.back().x, b.x);
                EXPECT_EQ(route.back().y, b.y);
                ExpectWalkable(w, start, route);
                const double ratio = Length(start, route) / best;
                EXPECT_LE(ratio, 1.25) << seed << " " << i;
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

}  // namespace pathsearch_test
