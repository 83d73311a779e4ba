// The spatial partition, the grid line walk and the path search.  Goals:
// 10,000 agents moving each frame in under 0.5 ms a frame; a 5 x 5 cell
// query in under 2 us; the grid walk above 20 M cells/s, beside an
// Amanatides-Woo DDA on the same rays; on a plane of about 50,000
// trapezoids, locating a point in under 0.5 us, a search bounded at 300
// units in under 20 us and one across the map in under 1 ms (the same world
// against Detour: bench/native/pathpeers.cpp).  The plane builder's
// decomposition of 10,000 segments, beside the test worlds' slab sweep over
// the same walls as the reference.
#include "benchtime.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathmap.h"
#include "engine/services/partition/gridwalk.h"
#include "engine/services/partition/partition.h"
#include "tests/path/pathmaker.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <random>
#include <vector>

static volatile uint64_t s_sink;

struct Agent {
    PartitionEntry entry;
    float          x, y, vx, vy;
};

// The reference: Amanatides and Woo's voxel traversal over the same grid.
static uint64_t DdaCells(const GridWalkRect& g, uint32_t cols, uint32_t rows, Vec2 from, Vec2 to) {
    const float cw = (g.right - g.left) / cols, ch = (g.top - g.bottom) / rows;
    float fx = (from.x - g.left) / cw, fy = (g.top - from.y) / ch;
    const float dx = (to.x - from.x) / cw, dy = (from.y - to.y) / ch;
    int x = (int)floorf(fx), y = (int)floorf(fy);
    const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    const float tdx = dx ? fabsf(1 / dx) : INFINITY, tdy = dy ? fabsf(1 / dy) : INFINITY;
    float tx = dx ? ((dx > 0 ? x + 1 - fx : fx - x) * tdx) : INFINITY;
    float ty = dy ? ((dy > 0 ? y + 1 - fy : fy - y) * tdy) : INFINITY;
    uint64_t cells = 0;
    while (x >= 0 && y >= 0 && x < (int)cols && y < (int)rows) {
        ++cells;
        if (tx < ty) {
            if (tx > 1)
                break;
            tx += tdx;
            x += stepX;
        } else {
            if (ty > 1)
                break;
            ty += tdy;
            y += stepY;
        }
    }
    return cells;
}

int main() {
    // Partition: a 24,576-unit map, cells of 768 units (8 tiles), 10,000
    // agents of radius 40 walking at up to 12 units a frame.
    IPartition partition;
    partition.m_entryOffset = offsetof(Agent, entry);
    PartitionCreate(&partition, {-12288, -12288, 12288, 12288}, 8);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-12000, 12000), speed(-12, 12);
    std::vector<Agent> agents(10000);
    for (Agent& a : agents) {
        a.x = place(random);
        a.y = place(random);
        a.vx = speed(random);
        a.vy = speed(random);
        PartitionInsertCircle(&partition, &a, a.x, a.y, 40);
    }
    double frame = BenchSecondsPerCall([&](unsigned) {
        for (Agent& a : agents) {
            a.x += a.vx;
            a.y += a.vy;
            if (fabsf(a.x) > 12000)
                a.vx = -a.vx;
            if (fabsf(a.y) > 12000)
                a.vy = -a.vy;
            PartitionInsertCircle(&partition, &a, a.x, a.y, 40);
        }
    });
    printf("partition: 10,000 agents moved in %.3f ms a frame (goal < 0.5 ms)\n", frame * 1e3);

    uint64_t found = 0;
    double query = BenchSecondsPerCall([&](unsigned call) {
        const uint8_t x = (uint8_t)(call % 27), y = (uint8_t)(call / 27 % 27);
        PartitionQueryRect(&partition, {x, y, (uint8_t)(x + 5), (uint8_t)(y + 5)});
        found += partition.m_result.Count();
    });
    s_sink = found;
    printf("partition: 5 x 5 cell query in %.3f us (goal < 2 us)\n", query * 1e6);

    // Grid walk: segments across a 256 x 256 grid.
    const GridWalkRect grid = {0, 0, 24576, 24576};
    std::uniform_real_distribution<float> coord(0, 24575);
    std::vector<Vec2> ends(2048);
    for (Vec2& v : ends)
        v = {coord(random), coord(random)};
    // Taken in turns, so that a change of the machine's load falls on both.
    uint64_t walked = 0, calls = 0, dda = 0, ddaCalls = 0;
    std::vector<double> walks, ddas, ratios;
    for (int round = 0; round < (BenchQuick() ? 1 : 7); ++round) {
        walked = calls = dda = ddaCalls = 0;
        const double walk = BenchSecondsPerCall([&](unsigned call) {
            GridWalk w;
            GridWalkInit(&w, grid, 256, 256);
            const Vec2 a = ends[call % 2048], b = ends[(call * 7 + 1) % 2048];
            if (GridWalkBegin(&w, a, b))
                do
                    ++walked;
                while (GridWalkNext(&w));
            ++calls;
        });
        const double ddaTime = BenchSecondsPerCall([&](unsigned call) {
            dda += DdaCells(grid, 256, 256, ends[call % 2048], ends[(call * 7 + 1) % 2048]);
            ++ddaCalls;
        });
        walks.push_back((double)walked / calls / walk / 1e6);
        ddas.push_back((double)dda / ddaCalls / ddaTime / 1e6);
        ratios.push_back(walks.back() / ddas.back());
    }
    s_sink = dda;
    std::sort(walks.begin(), walks.end());
    std::sort(ddas.begin(), ddas.end());
    std::sort(ratios.begin(), ratios.end());
    const size_t mid = ratios.size() / 2;
    printf("grid walk: %.1f M cells/s (%.0f cells a segment; goal > 20 M cells/s); Amanatides-Woo DDA: %.1f M cells/s "
           "(medians of %u runs)\n",
           walks[mid], (double)walked / calls, ddas[mid], (unsigned)ratios.size());
    printf("grid walk against the DDA, run by run: %.2fx / %.2fx / %.2fx of its speed (min / median / max)\n",
           ratios.front(), ratios[mid], ratios.back());
    PartitionDestroy(&partition);

    // Path search: 60 x 180 cells of 200 units, an obstacle in most.
    const pathm::World world = pathm::RandomWorld(7, 60, 180, 200);
    const std::vector<uint8_t> data = pathw::Write(pathm::WorldData(world)).b;
    PathState* path = PathImport({0, 0, world.width, world.height}, (uint32_t)data.size(), data.data(), nullptr);
    if (!path) {
        printf("path: the world did not import\n");
        return 1;
    }
    const uint32_t traps = path->staticData->map[0].trapezoidCount;
    std::vector<MapPoint> near(4096), far(4096);
    for (size_t i = 0; i < near.size(); ++i) {
        const pathm::Point p = pathm::RandomFreePoint(world, random, 1);
        near[i] = {p.x, p.y, 0, nullptr};
        far[i] = near[i];
    }
    // Partners: within 250 units for the bounded search, across the map else.
    std::vector<MapPoint> nearGoal(4096), farGoal(4096);
    std::uniform_real_distribution<float> offset(-250, 250);
    for (size_t i = 0; i < near.size(); ++i) {
        pathm::Point q;
        do
            q = {near[i].x + offset(random), near[i].y + offset(random)};
        while (!pathm::IsFree(world, q.x, q.y));
        nearGoal[i] = {q.x, q.y, 0, nullptr};
        farGoal[i] = {world.width - far[i].x, world.height - far[i].y, 0, nullptr};
        if (!pathm::IsFree(world, farGoal[i].x, farGoal[i].y))
            farGoal[i] = near[(i + 2048) % near.size()];
    }
    uint64_t located = 0;
    const double locate = BenchSecondsPerCall([&](unsigned call) {
        located += PathFindTrapezoid(path, near[call % near.size()]) != nullptr;
    });
    s_sink = located;
    printf("path: FindTrapezoid in %.3f us on %u trapezoids (goal < 0.5 us)\n", locate * 1e6, traps);
    MapPoint route[32];
    uint32_t count = 0;
    uint64_t points = 0;
    const double bounded = BenchSecondsPerCall([&](unsigned call) {
        const size_t i = call % near.size();
        PathFindPath(path, near[i], nearGoal[i], 300, 32, &count, route);
        points += count;
    });
    printf("path: FindPath bounded at 300 in %.2f us (goal < 20 us)\n", bounded * 1e6);
    uint64_t arrived = 0;
    const double across = BenchSecondsPerCall([&](unsigned call) {
        const size_t i = call % far.size();
        PathFindPath(path, far[i], farGoal[i], 1e6f, 32, &count, route);
        arrived += count && route[count - 1].x == farGoal[i].x && route[count - 1].y == farGoal[i].y;
        points += count;
    });
    s_sink = points + arrived;
    printf("path: FindPath across the map (%.0f x %.0f) in %.3f ms (goal < 1 ms)\n", world.width, world.height,
           across * 1e3);
    const double slide = BenchSecondsPerCall([&](unsigned call) {
        const float a = call * 0.37f;
        PathWalkDirection(path, near[call % near.size()], {cosf(a), sinf(a)}, 600, 0, 32, &count, route);
        points += count;
    });
    s_sink = points;
    printf("path: PathWalkDirection sliding 600 units in %.2f us\n", slide * 1e6);
    PathDestroy(path);

    // Decomposition: the walls of a 48 x 50 cell world (about 10,000
    // segments, each stored with its greater point in (y, x) order first),
    // inserted in a fixed shuffled order.
    const pathm::World walls = pathm::RandomWorld(87, 48, 50, 200);
    std::vector<PathBuildSegment> segments;
    const auto addWall = [&](pathm::Point a, pathm::Point b) {
        if (a.y < b.y || (a.y == b.y && a.x < b.x))
            std::swap(a, b);
        segments.push_back({{a.x, a.y}, {b.x, b.y}, {(double)b.x - a.x, (double)b.y - a.y}, 0, -1});
    };
    const pathm::Point corners[4] = {{0, 0}, {walls.width, 0}, {walls.width, walls.height}, {0, walls.height}};
    for (int i = 0; i < 4; ++i)
        addWall(corners[i], corners[(i + 1) % 4]);
    for (const std::vector<pathm::Point>& poly : walls.polys)
        for (size_t i = 0; i < poly.size(); ++i)
            addWall(poly[i], poly[(i + 1) % poly.size()]);
    std::shuffle(segments.begin(), segments.end(), random);
    uint32_t trapezoids = 0;
    bool failed = false;
    const double decompose = BenchSecondsPerCall([&](unsigned) {
        PathExtentTable extents;
        PathBuilder b(0, &extents);
        PathBuildInsertAll(&b, segments.data(), (uint32_t)segments.size());
        trapezoids = b.trapezoidCount;
        failed |= b.error != 0;
    });
    // The segment tree's share: the same segments cut against each other.
    const double cut = BenchSecondsPerCall([&](unsigned) {
        PathBsp* bsp = PathBspCreate(0);
        TArray<PathBspSplit> splits;
        PathBuildSegment clipped;
        for (const PathBuildSegment& s : segments) {
            splits.SetCount(0);
            PathBspSplitSegment(bsp, s, &clipped, &splits);
        }
        s_sink = bsp->nodeCount;
        PathBspDestroy(bsp);
    });
    size_t referenceTraps = 0;
    const double reference = BenchSecondsPerCall([&](unsigned) { referenceTraps = pathm::Decompose(walls).traps.size(); });
    printf("path: decomposition of %zu segments in %.2f ms (%u trapezoids%s; the segment tree alone %.2f ms); the "
           "slab-sweep reference %.2f ms (%zu walkable trapezoids)\n",
           segments.size(), decompose * 1e3, trapezoids, failed ? ", FAILED" : "", cut * 1e3, reference * 1e3,
           referenceTraps);
    return 0;
}
