// Our own outside path library's planner against Detour (Debian's
// librecast), natively on one thread, on the same walkable mesh: 30 x 30
// cells of 200 units with about a fifth left out, as the library's
// triangles and, voxelised by Recast (4-unit cells, eroded by 3 cells for
// the agent's 10-unit reach), as Detour's navigation mesh.  Ours sweeps
// the agent's hexagon exactly; Detour keeps its centre off the eroded
// walls.  Timed: a path to a goal within 250 units and one across the map;
// printed beside the route lengths of both for the same pairs.
#include "bench/benchtime.h"
#include "bench/native/detourpeer.h"
#include "pathlib/pathlibint.h"
#include "tests/map/pathmeshwriter.h"

#include <math.h>
#include <stdio.h>

#include <random>
#include <vector>

namespace {

volatile uint64_t s_sink;
const int32_t kColumns = 30, kRows = 30, kSize = 200;

double Length(detourpeer::Point a, const std::vector<detourpeer::Point>& route) {
    double length = 0;
    for (const detourpeer::Point& p : route) {
        length += hypot(p.x - a.x, p.y - a.y);
        a = p;
    }
    return length;
}

}  // namespace

int main() {
    std::mt19937 random(88);
    std::vector<bool> kept(kColumns * kRows);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i] = random() % 100 < 80;
    const meshw::Mesh grid = meshw::Grid(0, 0, kSize, kColumns, kRows,
                                         [&](int32_t c, int32_t r) { return (bool)kept[r * kColumns + c]; },
                                         [](int32_t, int32_t) { return 0.0f; });
    const std::vector<uint8_t> bytes = meshw::Write(grid);
    const char* error = nullptr;
    pathlib::Mesh* mesh = pathlib::Mesh::Load((const char*)bytes.data(), (uint32_t)bytes.size(), &error);
    const int32_t hexagon[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
    pathlib::Shape* shape = pathlib::NewShape(6, hexagon);
    std::vector<float> xy;
    std::vector<int> tris;
    for (const meshw::Vertex& v : grid.vertices)
        xy.insert(xy.end(), {(float)v.x, (float)v.y});
    for (const auto& t : grid.triangles)
        tris.insert(tris.end(), {(int)t[0], (int)t[1], (int)t[2]});
    detourpeer::Detour detour = detourpeer::Build(xy, tris, kColumns * kSize, kRows * kSize, 4, 3);
    if (!mesh || !detour.query) {
        printf("path library peers: the mesh did not build\n");
        return 1;
    }
    mesh->PrepareCollision(shape, nullptr);
    printf("path library peers: %zu triangles, %zu widened walls; Detour %d polygons\n", mesh->triangles.size(),
           mesh->walls.size(), detour.polys);

    // Start points well inside kept cells; goals near and far.
    const auto freePoint = [&]() {
        for (;;) {
            const int32_t c = random() % kColumns, r = random() % kRows;
            if (kept[r * kColumns + c])
                return detourpeer::Point{(float)(c * kSize + 30 + random() % 140), (float)(r * kSize + 30 + random() % 140)};
        }
    };
    std::vector<detourpeer::Point> from(512), nearGoal(512), farGoal(512);
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = freePoint();
        detourpeer::Point q;
        do
            q = freePoint();
        while (hypot(q.x - from[i].x, q.y - from[i].y) > 250);
        nearGoal[i] = q;
        farGoal[i] = freePoint();
        while (hypot(farGoal[i].x - from[i].x, farGoal[i].y - from[i].y) < 3000)
            farGoal[i] = freePoint();
    }
    const auto ours = [&](detourpeer::Point a, detourpeer::Point b, std::vector<detourpeer::Point>* out) {
        const PathExtPosition pa = mesh->PositionFor((int32_t)a.x, (int32_t)a.y, 50000);
        const PathExtPosition pb = mesh->PositionFor((int32_t)b.x, (int32_t)b.y, 50000);
        IPathExtPath* path = mesh->ShortestPath(shape, nullptr, pa, pb);
        if (!path)
            return 0u;
        const uint32_t n = path->Size();
        if (out)
            for (uint32_t i = 0; i < n; ++i)
                out->push_back({(float)path->Positions()[i].x, (float)path->Positions()[i].y});
        delete path;
        return n;
    };

    double sumOurs = 0, sumTheirs = 0;
    int pairs = 0, onlyOurs = 0, onlyTheirs = 0;
    for (size_t i = 0; i < 200; ++i) {
        std::vector<detourpeer::Point> mine;
        ours(from[i], farGoal[i], &mine);
        const std::vector<detourpeer::Point> other = detourpeer::Route(detour, from[i], farGoal[i], 20);
        if (mine.empty() != other.empty()) {
            (mine.empty() ? onlyTheirs : onlyOurs)++;
            continue;
        }
        if (mine.empty())
            continue;
        sumOurs += Length(from[i], mine);
        sumTheirs += Length(from[i], other);
        ++pairs;
    }
    printf("path library peers: %d pairs across the map both route: ours %.4f of Detour's length on the whole; "
           "%d only ours, %d only Detour\n",
           pairs, sumOurs / sumTheirs, onlyOurs, onlyTheirs);

    uint64_t sink = 0;
    // Each query timed in turns with Detour's: min / median / max of the runs.
    const auto oursTo = [&](const std::vector<detourpeer::Point>& goals) {
        return [&](unsigned call) {
            const size_t i = call % from.size();
            sink += ours(from[i], goals[i], nullptr);
        };
    };
    const auto theirsTo = [&](const std::vector<detourpeer::Point>& goals) {
        return [&](unsigned call) {
            const size_t i = call % from.size();
            sink += detourpeer::Route(detour, from[i], goals[i], 20).size();
        };
    };
    const BenchTurns nearRuns = BenchInTurns(7, oursTo(nearGoal), theirsTo(nearGoal));
    printf("path library peers: within 250 units %s us; Detour findPath + findStraightPath %s us; ours %sx of "
           "Detour's speed run by run (min / median / max)\n",
           nearRuns.Spread(nearRuns.ours, 1e6, 2).c_str(), nearRuns.Spread(nearRuns.peer, 1e6, 2).c_str(),
           nearRuns.Spread(nearRuns.ratios, 1, 2).c_str());
    const BenchTurns farRuns = BenchInTurns(7, oursTo(farGoal), theirsTo(farGoal));
    printf("path library peers: across the map %s ms; Detour %s ms; ours %sx of Detour's speed run by run (min / "
           "median / max)\n",
           farRuns.Spread(farRuns.ours, 1e3, 3).c_str(), farRuns.Spread(farRuns.peer, 1e3, 3).c_str(),
           farRuns.Spread(farRuns.ratios, 1, 2).c_str());
    s_sink = sink;
    detourpeer::Free(detour);
    delete mesh;
    delete shape;
    return 0;
}
