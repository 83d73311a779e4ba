// The outside path library: our own PathEngine.dll through the map's
// binding (loaded from beside the test program under Wine), its planner
// against brute-force references (the hexagon moved in small steps against
// every wall, and shortest routes over a fine grid), and the content tool's
// mesh of the demo map against the map's own path planes.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathexpand.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/pathengine/pathext.h"
#include "pathlib/pathlibint.h"
#include "demomanifest.h"
#include "pathmeshwriter.h"
#include "tools/vxcontent/content.h"
#include "vxtest.h"

#include <math.h>

#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace pathext_test {

// The binding's agent shape.
const double kHexagon[6][2] = {{0, 10}, {10, 3}, {10, -3}, {0, -10}, {-10, -3}, {-10, 3}};

struct P {
    double x, y;
};
struct Wall {
    P a, b;
};

// The walls of a grid mesh: every side of a kept cell whose neighbour is
// left out, found from the cells alone.
std::vector<Wall> GridWalls(int32_t size, int32_t columns, int32_t rows,
                            const std::function<bool(int32_t, int32_t)>& walkable) {
    const auto kept = [&](int32_t c, int32_t r) { return c >= 0 && r >= 0 && c < columns && r < rows && walkable(c, r); };
    std::vector<Wall> walls;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (!kept(c, r))
                continue;
            const double x0 = c * size, y0 = r * size, x1 = x0 + size, y1 = y0 + size;
            if (!kept(c, r - 1))
                walls.push_back({{x0, y0}, {x1, y0}});
            if (!kept(c + 1, r))
                walls.push_back({{x1, y0}, {x1, y1}});
            if (!kept(c, r + 1))
                walls.push_back({{x1, y1}, {x0, y1}});
            if (!kept(c - 1, r))
                walls.push_back({{x0, y1}, {x0, y0}});
        }
    return walls;
}

// Whether the wall passes through the hexagon's open interior: the part of
// the wall inside every edge's open half-plane is longer than nothing.
bool HexagonMeetsWall(P centre, const Wall& w) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 6; ++i) {
        // Clockwise corners: the inside is on the right of each edge.
        const P e0 = {centre.x + kHexagon[i][0], centre.y + kHexagon[i][1]};
        const P e1 = {centre.x + kHexagon[(i + 1) % 6][0], centre.y + kHexagon[(i + 1) % 6][1]};
        const auto side = [&](P p) { return (e1.x - e0.x) * (p.y - e0.y) - (e1.y - e0.y) * (p.x - e0.x); };
        const double fa = -side(w.a), fb = -side(w.b);  // > 0 inside
        if (fa <= 0 && fb <= 0)
            return false;
        if (fa < 0)
            lo = std::max(lo, fa / (fa - fb));
        else if (fb < 0)
            hi = std::min(hi, fa / (fa - fb));
    }
    return hi - lo > 1e-9;
}

bool Overlaps(P centre, const std::vector<Wall>& walls) {
    for (const Wall& w : walls)
        if (HexagonMeetsWall(centre, w))
            return true;
    return false;
}

// The first fraction of the move a..b where the hexagon overlaps a wall
// (steps of a tenth of a unit, then halving); 2 when it never does.
double BruteContact(P a, P b, const std::vector<Wall>& walls) {
    const double len = hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, (int)(len * 10));
    double prev = 0;
    for (int i = 1; i <= steps; ++i) {
        double t = (double)i / steps;
        if (Overlaps({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}, walls)) {
            double lo = prev, hi = t;
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                (Overlaps({a.x + mid * (b.x - a.x), a.y + mid * (b.y - a.y)}, walls) ? hi : lo) = mid;
            }
            return hi;
        }
        prev = t;
    }
    return 2;
}

// ---- the planner against the references ----
struct Scene {
    int32_t                                columns = 10, rows = 10, size = 100;
    std::vector<bool>                      kept;
    std::vector<Wall>                      walls;
    pathlib::Mesh*                         mesh = nullptr;
    pathlib::Shape*                        shape = nullptr;
    bool Walkable(int32_t c, int32_t r) const { return kept[r * columns + c]; }
    ~Scene() {
        delete mesh;
        delete shape;
    }
};

void MakeScene(std::mt19937* rng, Scene* s) {
    s->kept.resize(s->columns * s->rows);
    for (size_t i = 0; i < s->kept.size(); ++i)
        s->kept[i] = (*rng)() % 100 < 78;
    const auto walkable = [s](int32_t c, int32_t r) { return s->Walkable(c, r); };
    const std::vector<uint8_t> bytes = meshw::Write(
        meshw::Grid(0, 0, s->size, s->columns, s->rows, walkable, [](int32_t x, int32_t y) { return x + 0.5f * y; }));
    const char* error = nullptr;
    s->mesh = pathlib::Mesh::Load((const char*)bytes.data(), (uint32_t)bytes.size(), &error);
    ASSERT_TRUE(s->mesh) << error;
    const int32_t coords[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
    s->shape = pathlib::NewShape(6, coords);
    s->mesh->PrepareCollision(s->shape, nullptr);
    s->walls = GridWalls(s->size, s->columns, s->rows, walkable);
}

// A whole-unit point on a kept cell where the hexagon touches no wall.
P FreePoint(std::mt19937* rng, const Scene& s) {
    for (;;) {
        const P p = {(double)((*rng)() % 1000), (double)((*rng)() % 1000)};
        if (s.Walkable((int32_t)p.x / 100, (int32_t)p.y / 100) && !Overlaps(p, s.walls))
            return p;
    }
}

TEST(PathLibTest, SweepsMeetWallsWhereTheHexagonFirstTouchesOne) {
    std::mt19937 rng(8801);
    for (int scene = 0; scene < 3; ++scene) {
        Scene s;
        MakeScene(&rng, &s);
        int blocked = 0;
        for (int i = 0; i < 150; ++i) {
            const P a = FreePoint(&rng, s);
            const P b = {a.x + (double)((int)(rng() % 601) - 300), a.y + (double)((int)(rng() % 601) - 300)};
            double fraction = 2;
            pathlib::Vec e0, e1;
            const bool hit = s.mesh->Sweep({a.x, a.y}, {b.x, b.y}, &fraction, &e0, &e1);
            const double brute = BruteContact(a, b, s.walls);
            const double len = hypot(b.x - a.x, b.y - a.y);
            ASSERT_EQ(brute <= 1, hit) << "scene " << scene << " move " << i << " brute " << brute;
            if (hit) {
                ++blocked;
                EXPECT_NEAR(brute * len, fraction * len, 0.05) << "scene " << scene << " move " << i;
                // The wall comes with the free side on its left: the start is there
                // (or on the wall, touching it).
                EXPECT_GE((e0.x - e1.x) * (a.y - e1.y) - (e0.y - e1.y) * (a.x - e1.x), 0) << i;
            }
        }
        EXPECT_GT(blocked, 20) << "the scenes block a fair share of moves";
        EXPECT_LT(blocked, 140);
    }
}

// Shortest routes over a 5-unit grid of free points (8 neighbours, each
// step checked at its middle): an upper bound a little above the true
// shortest route; -1 when the goal cannot be reached on the grid.
double GridRoute(const Scene& s, P a, P b) {
    const int n = 200, cell = 5;
    std::vector<int8_t> free((size_t)(n + 1) * (n + 1), -1);
    const auto isFree = [&](int gx, int gy) {
        int8_t& f = free[(size_t)gy * (n + 1) + gx];
        if (f < 0) {
            const P p = {(double)gx * cell, (double)gy * cell};
            const int32_t c = std::min(gx * cell / 100, 9), r = std::min(gy * cell / 100, 9);
            f = s.Walkable(c, r) && !Overlaps(p, s.walls);
        }
        return f == 1;
    };
    const auto nearest = [&](P p) { return std::pair<int, int>{(int)lround(p.x / cell), (int)lround(p.y / cell)}; };
    const auto [sx, sy] = nearest(a);
    const auto [tx, ty] = nearest(b);
    if (!isFree(sx, sy) || !isFree(tx, ty))
        return -1;
    std::vector<double> dist((size_t)(n + 1) * (n + 1), INFINITY);
    typedef std::pair<double, int> Item;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[(size_t)sy * (n + 1) + sx] = 0;
    open.push({0, sy * (n + 1) + sx});
    while (!open.empty()) {
        const auto [d, at] = open.top();
        open.pop();
        if (d > dist[at])
            continue;
        const int gx = at % (n + 1), gy = at / (n + 1);
        if (gx == tx && gy == ty)
            return d + hypot(a.x - sx * cell, a.y - sy * cell) + hypot(b.x - tx * cell, b.y - ty * cell);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = gx + dx, ny = gy + dy;
                if ((!dx && !dy) || nx < 0 || ny < 0 || nx > n || ny > n || !isFree(nx, ny))
                    continue;
                if (Overlaps({(gx + nx) * cell / 2.0, (gy + ny) * cell / 2.0}, s.walls))
                    continue;
                const double nd = d + cell * hypot(dx, dy);
                if (nd < dist[(size_t)ny * (n + 1) + nx]) {
                    dist[(size_t)ny * (n + 1) + nx] = nd;
                    open.push({nd, ny * (n + 1) + nx});
                }
            }
    }
    return -1;
}

TEST(PathLibTest, PathsAreFreeAndNoLongerThanGridRoutes) {
    std::mt19937 rng(8802);
    int found = 0;
    for (int scene = 0; scene < 3; ++scene) {
        Scene s;
        MakeScene(&rng, &s);
        for (int i = 0; i < 10; ++i) {
            const P a = FreePoint(&rng, s), b = FreePoint(&rng, s);
            const PathExtPosition from = s.mesh->PositionFor((int32_t)a.x, (int32_t)a.y, 0);
            const PathExtPosition to = s.mesh->PositionFor((int32_t)b.x, (int32_t)b.y, 0);
            ASSERT_GE(from.cell, 0);
            ASSERT_GE(to.cell, 0);
            IPathExtPath* path = s.mesh->ShortestPath(s.shape, nullptr, from, to);
            const double grid = GridRoute(s, a, b);
            if (grid >= 0) {
                ASSERT_TRUE(path) << "scene " << scene << " pair " << i << ": the grid reaches the goal";
            }
            if (!path)
                continue;
            ++found;
            ASSERT_GE(path->Size(), 1u);
            const PathExtPosition* points = path->Positions();
            EXPECT_EQ(b.x, points[path->Size() - 1].x);
            EXPECT_EQ(b.y, points[path->Size() - 1].y);
            double length = 0;
            P prev = a;
            for (uint32_t k = 0; k < path->Size(); ++k) {
                const P next = {(double)points[k].x, (double)points[k].y};
                EXPECT_GE(points[k].cell, 0) << "on the mesh";
                EXPECT_GT(BruteContact(prev, next, s.walls), 1) << "scene " << scene << " pair " << i << " leg " << k;
                length += hypot(next.x - prev.x, next.y - prev.y);
                prev = next;
            }
            if (grid >= 0) {
                EXPECT_LE(length, grid * 1.01 + 5) << "scene " << scene << " pair " << i;
            }
            delete path;
        }
    }
    EXPECT_GT(found, 15);
}

TEST(PathLibTest, HostileMeshesAreRefused) {
    const auto grid = meshw::Grid(0, 0, 10, 2, 2, [](int32_t, int32_t) { return true; },
                                  [](int32_t, int32_t) { return 0.0f; });
    struct Case {
        const char*                          what;
        std::function<void(meshw::Mesh&)>   edit;
        uint32_t                             magic = 0x4D4E5856, version = 1;
        int                                  cut = 0;
    } cases[] = {
        {"wrong signature", [](meshw::Mesh&) {}, 0x4D4E5857},
        {"wrong version", [](meshw::Mesh&) {}, 0x4D4E5856, 2},
        {"cut short", [](meshw::Mesh&) {}, 0x4D4E5856, 1, 4},
        {"corner out of range", [](meshw::Mesh& m) { m.triangles[3][1] = 9; }},
        {"clockwise triangle", [](meshw::Mesh& m) { std::swap(m.triangles[2][0], m.triangles[2][1]); }},
        {"flat triangle", [](meshw::Mesh& m) { m.triangles[0] = {0, 1, 2}; }},
        {"an edge used twice one way", [](meshw::Mesh& m) { m.triangles.push_back(m.triangles[0]); }},
        {"no triangles", [](meshw::Mesh& m) { m.triangles.clear(); }},
        {"a corner too far out", [](meshw::Mesh& m) { m.vertices[0].x = -(1 << 25); }},
    };
    for (const Case& c : cases) {
        meshw::Mesh m = grid;
        c.edit(m);
        std::vector<uint8_t> bytes = meshw::Write(m, c.magic, c.version);
        bytes.resize(bytes.size() - c.cut);
        const char* error = nullptr;
        pathlib::Mesh* mesh = pathlib::Mesh::Load((const char*)bytes.data(), (uint32_t)bytes.size(), &error);
        EXPECT_FALSE(mesh) << c.what;
        EXPECT_TRUE(error) << c.what;
        delete mesh;
    }
    // A huge count is refused before anything is read or sized.
    std::vector<uint8_t> bytes = meshw::Write(grid);
    bytes[8] = bytes[9] = bytes[10] = 0xFF;
    const char* error = nullptr;
    EXPECT_FALSE(pathlib::Mesh::Load((const char*)bytes.data(), (uint32_t)bytes.size(), &error));
}

// ---- the binding with the library beside the program ----
// The demo map's ground two ways: the content tool's mesh for the outside
// library (the tracer's reached triangles) and the path planes the client
// expands from the same heights (the traced outline, simplified).  Away
// from the walls both hold the same points, and routes between them are
// found by both, of like lengths.
TEST(PathLibTest, TheDemoMapsMeshAgreesWithItsPathPlanes) {
    ContentManifest manifest;
    const ContentMap* demo = nullptr;
    std::string error;
    ASSERT_TRUE(TestDemoMap(&manifest, &demo, &error)) << error;

    const std::vector<uint8_t> meshBytes = ContentMapMesh(*demo);
    const char* why = nullptr;
    std::unique_ptr<pathlib::Mesh> mesh(pathlib::Mesh::Load((const char*)meshBytes.data(), (uint32_t)meshBytes.size(), &why));
    ASSERT_TRUE(mesh) << why;
    const int32_t coords[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
    std::unique_ptr<pathlib::Shape> shape(pathlib::NewShape(6, coords));
    mesh->PrepareCollision(shape.get(), nullptr);

    const MapRect rect = ContentMapRect(*demo);
    const std::vector<int32_t> heights = ContentMapHeights(*demo);
    const std::vector<float> samples(heights.begin(), heights.end());
    PathExpandSources sources = {rect, kContentMapType << 24, nullptr, nullptr, nullptr};
    sources.heights = samples.data();
    sources.columns = demo->chunksX * 32;
    sources.rows = demo->chunksY * 32;
    const std::vector<uint8_t> stripped = mapw::PathStripped(demo->starts, 0).b;
    TArray<uint8_t> expanded;
    ASSERT_TRUE(PathDataExpand(sources, (uint32_t)stripped.size(), stripped.data(), nullptr, &expanded));
    PathState* path = PathImport(rect, expanded.Count(), expanded.Ptr(), nullptr);
    ASSERT_TRUE(path);

    // Clear of the walls: the mesh answers alike at the point and at eight
    // points 200 units round it (two cells, past the outline's shortcuts).
    const auto onMesh = [&](double x, double y) { return mesh->Locate(x, y) >= 0; };
    const auto clear = [&](double x, double y) {
        const bool in = onMesh(x, y);
        for (int k = 0; k < 8; ++k)
            if (onMesh(x + 200 * cos(k * 0.785398), y + 200 * sin(k * 0.785398)) != in)
                return false;
        return true;
    };
    std::mt19937 rng(8788);
    std::uniform_real_distribution<double> ax(rect.x0, rect.x1), ay(rect.y0, rect.y1);
    int inside = 0, outside = 0;
    std::vector<P> spots;
    for (int i = 0; i < 10000; ++i) {
        const double x = ax(rng), y = ay(rng);
        if (!clear(x, y))
            continue;
        const bool planes = PathFindTrapezoid(path, {(float)x, (float)y, 0, nullptr}) != nullptr;
        EXPECT_EQ(planes, onMesh(x, y)) << x << ", " << y;
        (planes ? inside : outside)++;
        if (planes && spots.size() < 60)
            spots.push_back({floor(x), floor(y)});
    }
    EXPECT_GT(inside, 5000);
    EXPECT_GT(outside, 40) << "the mound's top, cut off by its steep sides";

    // Against the slopes alone, from the terrain's triangles (two a cell,
    // split from top right to bottom left): gentle within two cells is
    // walkable, unless on the mound's top (reached only up its steep sides)
    // or by the map's edge; steep beyond the blocking angle within a cell
    // is not.
    const uint32_t columns = sources.columns, rows = sources.rows;
    const auto sample = [&](int32_t sx, int32_t sy) {
        sx = std::min(std::max(sx, 0), (int32_t)columns - 1);
        sy = std::min(std::max(sy, 0), (int32_t)rows - 1);
        return (double)heights[(size_t)sy * columns + sx];
    };
    const auto angle = [](const double a[3], const double b[3], const double c[3]) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        return acos(fabs(n[2]) / sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    };
    // The gentlest and the steepest slope within r cells.
    const auto slopesAround = [&](double x, double y, int32_t r) {
        const int32_t ci = (int32_t)floor((x - rect.x0) / 96), cj = (int32_t)floor((rect.y1 - y) / 96);
        std::pair<double, double> range = {10, 0};
        for (int32_t j = cj - r; j <= cj + r; ++j)
            for (int32_t i = ci - r; i <= ci + r; ++i) {
                const double a[3] = {0, 0, sample(i, j)}, b[3] = {96, 0, sample(i + 1, j)};
                const double e[3] = {0, -96, sample(i, j + 1)}, d[3] = {96, -96, sample(i + 1, j + 1)};
                for (double t : {angle(a, b, e), angle(b, d, e)})
                    range = {std::min(range.first, t), std::max(range.second, t)};
            }
        return range;
    };
    const ContentMapHill& mound = demo->hills[1];
    int gentle = 0, steep = 0;
    for (int i = 0; i < 10000; ++i) {
        const double x = ax(rng), y = ay(rng);
        if (x < rect.x0 + 300 || x > rect.x1 - 300 || y < rect.y0 + 300 || y > rect.y1 - 300)
            continue;
        const bool planes = PathFindTrapezoid(path, {(float)x, (float)y, 0, nullptr}) != nullptr;
        if (slopesAround(x, y, 2).second < 0.69 && hypot(x - mound.x, y - mound.y) > mound.radius) {
            EXPECT_TRUE(planes) << "gentle: " << x << ", " << y;
            ++gentle;
        } else if (slopesAround(x, y, 1).first > 0.79) {
            EXPECT_FALSE(planes) << "steep: " << x << ", " << y;
            ++steep;
        }
    }
    EXPECT_GT(gentle, 5000);
    EXPECT_GT(steep, 20);

    int compared = 0;
    for (size_t i = 0; i + 1 < spots.size(); i += 2) {
        const P a = spots[i], b = spots[i + 1];
        MapPoint out[256];
        uint32_t count = 0;
        PathFindPath(path, {(float)a.x, (float)a.y, 0, nullptr}, {(float)b.x, (float)b.y, 0, nullptr}, 1e6f, 256,
                     &count, out);
        ASSERT_GT(count, 0u) << "planes: " << a.x << ", " << a.y << " to " << b.x << ", " << b.y;
        EXPECT_EQ(out[count - 1].x, (float)b.x);
        EXPECT_EQ(out[count - 1].y, (float)b.y);
        double ours = 0;
        P prev = a;
        for (uint32_t k = 0; k < count; ++k) {
            ours += hypot(out[k].x - prev.x, out[k].y - prev.y);
            prev = {out[k].x, out[k].y};
        }
        const PathExtPosition from = mesh->PositionFor((int32_t)a.x, (int32_t)a.y, 0);
        const PathExtPosition to = mesh->PositionFor((int32_t)b.x, (int32_t)b.y, 0);
        std::unique_ptr<IPathExtPath> theirs(mesh->ShortestPath(shape.get(), nullptr, from, to));
        ASSERT_TRUE(theirs) << "mesh: " << a.x << ", " << a.y << " to " << b.x << ", " << b.y;
        double length = 0;
        prev = a;
        for (uint32_t k = 0; k < theirs->Size(); ++k) {
            const PathExtPosition& q = theirs->Positions()[k];
            length += hypot(q.x - prev.x, q.y - prev.y);
            prev = {(double)q.x, (double)q.y};
        }
        EXPECT_EQ(prev.x, b.x);
        EXPECT_EQ(prev.y, b.y);
        EXPECT_NEAR(ours, length, 0.1 * length + 100) << a.x << ", " << a.y << " to " << b.x << ", " << b.y;
        ++compared;
    }
    EXPECT_GE(compared, 25);
    PathDestroy(path);
}

// A 500-unit square of 100-unit cells without the middle one; heights
// z = x + 2y.
const auto kHole = [](int32_t c, int32_t r) { return !(c == 2 && r == 2); };
std::vector<uint8_t> HoleMesh() {
    return meshw::Write(meshw::Grid(0, 0, 100, 5, 5, kHole, [](int32_t x, int32_t y) { return (float)(x + 2 * y); }));
}

class PathExtTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        m_components = IMapGetLiveComponents();
    }
    void TearDown() override {
        MapDestroy();
        IPathExtSetLibraryPath(nullptr);
        EXPECT_EQ(m_components, IMapGetLiveComponents());
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    bool LoadWithMesh(const std::vector<uint8_t>& chunk) {
        mapw::MapFile file = mapw::Smallest(mapw::STAGE_BLOAT);
        file.Add(mapw::ChunkId(mapw::K_PATHENGINE, mapw::STAGE_BLOAT), chunk);
        const std::vector<uint8_t> bytes = file.Save();
        const std::wstring path = TestDataDir() + L"pathext.map";
        return TestWriteFile(path, bytes.data(), bytes.size()) && MapLoad(path.c_str(), 0, nullptr, nullptr) == 1;
    }
    LogQueueReader* m_log = nullptr;
    int32_t         m_components = 0;
};

TEST_F(PathExtTest, TheLibraryAnswersHeightsPathsAndWalks) {
    const std::vector<uint8_t> mesh = HoleMesh();
    MapPathExt* b = PathExtLoad((uint32_t)mesh.size(), mesh.data());
    ASSERT_TRUE(b);
    ASSERT_TRUE(PathExtIsLoaded(b)) << "PathEngine.dll lies beside the program";
    const std::vector<Wall> walls = GridWalls(100, 5, 5, kHole);

    float altitude = 0;
    EXPECT_TRUE(PathGetHeightExt(b, {150.4f, 120.6f, 0, nullptr}, &altitude));
    EXPECT_NEAR(-(150 + 2 * 121), altitude, 1e-3) << "rounded, negated";

    // Around the hole: every leg free, the goal last.
    MapPoint points[8];
    uint32_t count = 0;
    PathFindPathExt(b, {150, 250, 0, nullptr}, {350, 250, 0, nullptr}, 0, 1000, 8, &count, points);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(350.0f, points[count - 1].x);
    P prev = {150, 250};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(0u, points[i].plane);
        EXPECT_FALSE(points[i].trapezoid);
        EXPECT_GT(BruteContact(prev, {points[i].x, points[i].y}, walls), 1) << "leg " << i;
        prev = {points[i].x, points[i].y};
    }
    // Points beyond the maximum are dropped.
    uint32_t one = 0;
    PathFindPathExt(b, {150, 250, 0, nullptr}, {350, 250, 0, nullptr}, 0, 1000, 1, &one, points);
    EXPECT_EQ(1u, one);

    // A free first move writes the rounded target alone.
    const float free[2] = {100.4f, 30.2f};
    PathWalkDirectionExt(b, {50, 50, 0, nullptr}, free, 0, 8, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(150.0f, points[0].x);
    EXPECT_EQ(80.0f, points[0].y);

    // Blocked with stop set: one point, where the hexagon meets the hole's
    // wall at x = 200 (its centre 10 units short), not inside it.
    const float east[2] = {160, 33};
    PathWalkDirectionExt(b, {110, 240, 0, nullptr}, east, 1, 8, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_NEAR(190, points[0].x, 1.0);
    EXPECT_FALSE(Overlaps({points[0].x, points[0].y}, walls));
    EXPECT_TRUE(Overlaps({points[0].x + 1.5, points[0].y}, walls)) << "touching, give or take a unit";

    // Sliding: the contact, then along the wall.
    const float slant[2] = {160, 80};
    PathWalkDirectionExt(b, {110, 240, 0, nullptr}, slant, 0, 8, &count, points);
    ASSERT_EQ(2u, count);
    EXPECT_NEAR(190, points[0].x, 1.0);
    EXPECT_NEAR(points[0].x, points[1].x, 1.0);
    EXPECT_GT(points[1].y, points[0].y + 30);

    // Off the mesh beyond the search range: nothing, for paths and walks.
    PathFindPathExt(b, {200000, 0, 0, nullptr}, {350, 250, 0, nullptr}, 0, 1000, 8, &count, points);
    EXPECT_EQ(0u, count);
    PathWalkDirectionExt(b, {200000, 0, 0, nullptr}, free, 0, 8, &count, points);
    EXPECT_EQ(0u, count);
    // Just off it: moved onto it.
    PathFindPathExt(b, {-30, 250, 0, nullptr}, {50, 50, 0, nullptr}, 0, 1000, 8, &count, points);
    EXPECT_GE(count, 1u);
    PathExtDestroy(b);
}

TEST_F(PathExtTest, TheMapAsksTheLibraryWhenItsChunkHoldsAMesh) {
    ASSERT_TRUE(LoadWithMesh(HoleMesh())) << TestDrainLog(m_log);
    EXPECT_TRUE(PathExtIsLoaded());
    float altitude = 0;
    EXPECT_TRUE(MapQueryAltitude({100, 100, 0, nullptr}, 1, &altitude, nullptr));
    EXPECT_EQ(-300.0f, altitude);
    MapPoint points[4];
    uint32_t count = 0;
    MapFindPath({150, 250, 0, nullptr}, {350, 250, 0, nullptr}, 300, 4, &count, points);
    EXPECT_GE(count, 2u) << "around the hole";
    const float direction[2] = {100, 0};
    MapWalkDirection({50, 50, 0, nullptr}, direction, 1, 4, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(150.0f, points[0].x);
}

// A content tool's map that carries the library's mesh: the library
// answers its heights and routes, through the gap of its wall.
TEST_F(PathExtTest, AToolMapWithItsMeshIsAnsweredByTheLibrary) {
    ContentMap tool;
    tool.chunksX = tool.chunksY = 1;
    tool.hills = {{-700, 800, 500, 200}};
    tool.ridges = {{-1600, 0, -300, 0, 250, 400}, {300, 0, 1600, 0, 250, 400}};
    tool.starts = {{0, -800}};
    tool.mesh = true;
    std::vector<uint8_t> stripped;
    std::string error;
    ASSERT_TRUE(ContentMapBytes(tool, &stripped, &error)) << error;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> expanded;
    ASSERT_TRUE(MapDataBloat(L"tool", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             &progress, &expanded, nullptr, nullptr));
    MapProgressFree(&progress);
    const std::wstring path = TestDataDir() + L"toolmesh.map";
    ASSERT_TRUE(TestWriteFile(path, expanded.Ptr(), expanded.Count()));
    ASSERT_EQ(MapLoad(path.c_str(), 0, nullptr, nullptr), 1) << TestDrainLog(m_log);
    ASSERT_TRUE(PathExtIsLoaded());

    float altitude = 0;
    ASSERT_TRUE(MapQueryAltitude({-700, 800, 0, nullptr}, 1, &altitude, nullptr));
    EXPECT_NEAR(altitude, MapGetTerrainAltitude(-700, 800, 0), 1.0f) << "the mesh's heights are the terrain's";
    EXPECT_LT(altitude, -150.0f);
    MapPoint points[32];
    uint32_t count = 0;
    MapFindPath({-800, -800, 0, nullptr}, {-800, 800, 0, nullptr}, 100000, 32, &count, points);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(points[count - 1].x, -800.0f);
    EXPECT_EQ(points[count - 1].y, 800.0f);
    MapPoint prev = {-800, -800, 0, nullptr};
    for (uint32_t i = 0; i < count; ++i) {
        if ((prev.y < 0) != (points[i].y < 0)) {
            const float x = prev.x + (points[i].x - prev.x) * (0 - prev.y) / (points[i].y - prev.y);
            EXPECT_LT(fabsf(x), 300.0f) << "through the gap, leg " << i;
        }
        prev = points[i];
    }
}

TEST_F(PathExtTest, WithoutAMeshOrALibraryTheMapsOwnPathsAnswer) {
    // An empty chunk: a binding without a mesh.
    ASSERT_TRUE(LoadWithMesh({})) << TestDrainLog(m_log);
    EXPECT_FALSE(PathExtIsLoaded());
    MapDestroy();
    // No library where the binding looks: the mesh is not even read.
    IPathExtSetLibraryPath(L"C:\\vexholm-nowhere\\PathEngine.dll");
    ASSERT_TRUE(LoadWithMesh(HoleMesh())) << TestDrainLog(m_log);
    EXPECT_FALSE(PathExtIsLoaded());
    MapDestroy();
    IPathExtSetLibraryPath(nullptr);
    // A mesh the library refuses fails the chunk, and says why.
    std::vector<uint8_t> bad = HoleMesh();
    bad[4] = 7;
    EXPECT_FALSE(LoadWithMesh(bad));
    const std::string log = TestDrainLog(m_log);
    EXPECT_NE(std::string::npos, log.find("Path error (LoadMesh): unknown mesh version")) << log;
    EXPECT_NE(std::string::npos, log.find("PathEngine Bloated Data")) << log;
}

}  // namespace pathext_test
