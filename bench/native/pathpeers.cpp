// The path search against Detour (Debian's librecast), natively on one
// thread, on the same walkable area: a random world of obstacles cut into
// trapezoids for ours, and the same trapezoids as a floor mesh that Recast
// voxelises (4-unit cells) into Detour's navigation mesh.  Timed: locating
// a point, a search to a goal within 250 units, one across the map; and the
// route length of both over the shortest route of the visibility graph
// (tests/path/pathmaker.h) on a smaller world; Detour's walls are the
// voxels' outlines, so its routes may cut a corner by up to a cell and come
// out below the shortest.  Detour cannot be cross-built
// with the Windows program here, so the comparison runs on the host; the
// host build's square root is exact where the program's uses a table.
#include "bench/benchtime.h"
#include "bench/native/detourpeer.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/path/pathmap.h"
#include "tests/path/pathmaker.h"

#include <stdio.h>

#include <random>
#include <vector>

// The benchmark imports expanded path data only: the expansion of a map's
// stripped chunk needs its props, terrain and zones, which the host build
// leaves out.
bool PathDataExpand(const PathExpandSources&, uint32_t, const void*, MapProgress*, TArray<uint8_t>*) { return false; }

// The loaded map of the host build: none.
bool MapGetRect(MapRect* rect) {
    *rect = {0, 0, 0, 0};
    return false;
}
uint32_t MapGetMissionId() { return 0; }

namespace {

volatile uint64_t s_sink;

typedef detourpeer::Detour Detour;

// The trapezoids as a floor of counter-clockwise triangles.
Detour BuildDetour(const pathw::Plane& plane, const pathm::World& w, float cell) {
    std::vector<float> xy;
    std::vector<int> tris;
    for (const pathw::Trap& t : plane.traps) {
        const int base = (int)xy.size() / 2;
        const float corners[4][2] = {{t.bl, t.bottom}, {t.br, t.bottom}, {t.tr, t.top}, {t.tl, t.top}};
        for (auto& c : corners)
            xy.insert(xy.end(), {c[0], c[1]});
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return detourpeer::Build(xy, tris, w.width, w.height, cell, 0);
}

std::vector<pathm::Point> DetourRoute(Detour& d, pathm::Point a, pathm::Point b) {
    std::vector<pathm::Point> out;
    for (const detourpeer::Point& p : detourpeer::Route(d, {a.x, a.y}, {b.x, b.y}))
        out.push_back({p.x, p.y});
    return out;
}

PathState* Import(const pathw::Plane& plane, const pathm::World& w) {
    pathw::Data data;
    data.groundStarts = {{1, 1}};
    data.planes = {plane};
    data.props = {0};
    const std::vector<uint8_t> bytes = pathw::Write(data).b;
    return PathImport({0, 0, w.width, w.height}, (uint32_t)bytes.size(), bytes.data(), nullptr);
}

double RouteLength(pathm::Point a, const std::vector<pathm::Point>& route) {
    double length = 0;
    for (const pathm::Point& p : route) {
        length += pathm::Dist(a, p);
        a = p;
    }
    return length;
}

}  // namespace

int main() {
    std::mt19937 random(5);

    // Quality: 12 x 12 cells, 200 pairs, against the visibility graph.
    {
        const pathm::World w = pathm::RandomWorld(21, 12, 12, 200);
        const pathw::Plane plane = pathm::Decompose(w);
        PathState* path = Import(plane, w);
        Detour detour = BuildDetour(plane, w, 4);
        if (!path || !detour.query) {
            printf("path peers: the quality world did not build\n");
            return 1;
        }
        const pathm::Graph graph = pathm::MakeGraph(w);
        double ours = 0, theirs = 0, worstOurs = 1, worstTheirs = 1;
        int pairs = 0;
        for (int i = 0; pairs < 200 && i < 2000; ++i) {
            const pathm::Point a = pathm::RandomFreePoint(w, random, 6), b = pathm::RandomFreePoint(w, random, 6);
            const double best = pathm::Optimum(graph, a, b);
            if (!(best < INFINITY) || best < 1)
                continue;
            MapPoint route[64];
            uint32_t count = 0;
            PathFindPath(path, {a.x, a.y, 0, nullptr}, {b.x, b.y, 0, nullptr}, 1e6f, 64, &count, route);
            std::vector<pathm::Point> mine;
            for (uint32_t j = 0; j < count; ++j)
                mine.push_back({route[j].x, route[j].y});
            const std::vector<pathm::Point> other = DetourRoute(detour, a, b);
            if (mine.empty() || other.empty())
                continue;
            const double r0 = RouteLength(a, mine) / best, r1 = RouteLength(a, other) / best;
            ours += r0;
            theirs += r1;
            worstOurs = std::max(worstOurs, r0);
            worstTheirs = std::max(worstTheirs, r1);
            ++pairs;
        }
        printf("path peers: route over the shortest (%d pairs, 2,400 x 2,400): ours %.4f mean, %.4f worst; "
               "Detour %.4f mean, %.4f worst\n",
               pairs, ours / pairs, worstOurs, theirs / pairs, worstTheirs);
        PathDestroy(path);
        dtFreeNavMeshQuery(detour.query);
        dtFreeNavMesh(detour.mesh);
    }

    // Speed: 30 x 30 cells of 200 units.
    const pathm::World w = pathm::RandomWorld(7, 30, 30, 200);
    const pathw::Plane plane = pathm::Decompose(w);
    PathState* path = Import(plane, w);
    Detour detour = BuildDetour(plane, w, 4);
    if (!path || !detour.query) {
        printf("path peers: the speed world did not build\n");
        return 1;
    }
    printf("path peers: 6,000 x 6,000 world: %zu trapezoids; Detour %d polygons\n", plane.traps.size(), detour.polys);
    std::vector<pathm::Point> from(2048), nearGoal(2048), farGoal(2048);
    std::uniform_real_distribution<float> offset(-250, 250);
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = pathm::RandomFreePoint(w, random, 6);
        pathm::Point q;
        do
            q = {from[i].x + offset(random), from[i].y + offset(random)};
        while (!pathm::IsFree(w, q.x, q.y) || pathm::WallDist(w, q.x, q.y) < 6);
        nearGoal[i] = q;
        farGoal[i] = {w.width - from[i].x, w.height - from[i].y};
        if (!pathm::IsFree(w, farGoal[i].x, farGoal[i].y) || pathm::WallDist(w, farGoal[i].x, farGoal[i].y) < 6)
            farGoal[i] = from[(i + 1024) % from.size()];
    }
    uint64_t sink = 0;
    const double locOurs = BenchSecondsPerCall([&](unsigned call) {
        const pathm::Point p = from[call % from.size()];
        sink += PathFindTrapezoid(path, {p.x, p.y, 0, nullptr}) != nullptr;
    });
    const double locTheirs = BenchSecondsPerCall([&](unsigned call) {
        const pathm::Point p = from[call % from.size()];
        const float pos[3] = {p.x, 0, p.y}, ext[3] = {2, 2, 2};
        dtPolyRef ref = 0;
        float nearest[3];
        detour.query->findNearestPoly(pos, ext, &detour.filter, &ref, nearest);
        sink += ref != 0;
    });
    printf("path peers: locate %.3f us; Detour findNearestPoly %.3f us\n", locOurs * 1e6, locTheirs * 1e6);
    MapPoint route[64];
    uint32_t count = 0;
    // Each search timed in turns with Detour's: min / median / max of the runs.
    const auto ours = [&](const std::vector<pathm::Point>& goals, float bound) {
        return [&, bound](unsigned call) {
            const size_t i = call % from.size();
            PathFindPath(path, {from[i].x, from[i].y, 0, nullptr}, {goals[i].x, goals[i].y, 0, nullptr}, bound, 64,
                         &count, route);
            sink += count;
        };
    };
    const auto theirs = [&](const std::vector<pathm::Point>& goals) {
        return [&](unsigned call) {
            const size_t i = call % from.size();
            sink += DetourRoute(detour, from[i], goals[i]).size();
        };
    };
    const BenchTurns nearRuns = BenchInTurns(7, ours(nearGoal, 300), theirs(nearGoal));
    printf("path peers: within 250 units %s us (bounded at 300); Detour findPath + findStraightPath %s us; ours %sx "
           "of Detour's speed run by run (min / median / max)\n",
           nearRuns.Spread(nearRuns.ours, 1e6, 2).c_str(), nearRuns.Spread(nearRuns.peer, 1e6, 2).c_str(),
           nearRuns.Spread(nearRuns.ratios, 1, 2).c_str());
    const BenchTurns farRuns = BenchInTurns(7, ours(farGoal, 1e6f), theirs(farGoal));
    printf("path peers: across the map %s ms; Detour %s ms; ours %sx of Detour's speed run by run (min / median / "
           "max)\n",
           farRuns.Spread(farRuns.ours, 1e3, 3).c_str(), farRuns.Spread(farRuns.peer, 1e3, 3).c_str(),
           farRuns.Spread(farRuns.ratios, 1, 2).c_str());
    s_sink = sink;
    PathDestroy(path);
    dtFreeNavMeshQuery(detour.query);
    dtFreeNavMesh(detour.mesh);
    return 0;
}
