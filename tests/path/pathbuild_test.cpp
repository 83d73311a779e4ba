// The plane builder: the segment BSP's cases and its covered ranges as
// tables, the decomposition's first cut, random polygons with holes whose
// written and imported planes must tile the free space exactly (area and
// point membership against a brute-force polygon test), degenerate input,
// pruning and portals.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathmap.h"
#include "tests/map/mapwriter.h"
#include "base/rtl/log.h"
#include "vxtest.h"

#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pathbuild_test {

PathBuildSegment Seg(double x0, double y0, double x1, double y1, int16_t portal = -1, uint16_t plane = 0) {
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, plane, portal};
}

struct Split {
    double t;
    uint32_t fresh;
    bool operator==(const Split& o) const { return t == o.t && fresh == o.fresh; }
};

std::vector<Split> Insert(PathBsp* bsp, const PathBuildSegment& s, PathBuildSegment* clipped = nullptr) {
    PathBuildSegment c;
    TArray<PathBspSplit> splits;
    PathBspSplitSegment(bsp, s, &c, &splits);
    if (clipped)
        *clipped = c;
    std::vector<Split> out;
    for (const PathBspSplit& e : splits)
        out.push_back({e.t, e.newVertex});
    return out;
}

TEST(PathBsp, SplitCases) {
    struct Case {
        const char*                   name;
        std::vector<PathBuildSegment> earlier;
        PathBuildSegment              segment;
        std::vector<Split>            want;
    };
    const Case cases[] = {
        {"first segment", {}, Seg(0, 10, 0, -10), {{0, 1}, {1, 1}}},
        {"crossing in both interiors", {Seg(0, 10, 0, -10)}, Seg(10, 0, -10, 0), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"shared endpoint", {Seg(0, 10, 0, 0)}, Seg(0, 0, 10, -10), {{0, 0}, {1, 1}}},
        {"end on an earlier end", {Seg(0, 10, 0, 0)}, Seg(10, 10, 0, 0), {{0, 1}, {1, 0}}},
        {"touching an interior", {Seg(0, 10, 0, -10)}, Seg(0, 0, 10, -10), {{0, 1}, {1, 1}}},
        {"wholly on a collinear one", {Seg(0, 10, 0, -10)}, Seg(0, 5, 0, -5), {}},
        {"equal to an earlier one", {Seg(0, 10, 0, -10)}, Seg(0, 10, 0, -10), {}},
        {"overlap in the middle", {Seg(0, 5, 0, -5)}, Seg(0, 10, 0, -10), {{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}}},
        {"a split inside the overlap is dropped",
         {Seg(10, 0, -10, 0), Seg(0, 5, 0, -5)},
         Seg(0, 10, 0, -10),
         {{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}}},
        {"overlap at the start", {Seg(0, 10, 0, 0)}, Seg(0, 5, 0, -5), {{0.5, 0}, {1, 1}}},
        {"same parameter with and without a new vertex",
         {Seg(0, 10, 0, -10), Seg(0, 0, 5, -10)},
         Seg(10, 0, -10, 0),
         {{0, 1}, {0.5, 0}, {1, 1}}},
        {"parallel apart", {Seg(0, 10, 0, -10)}, Seg(5, 10, 5, -10), {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        PathBsp* bsp = PathBspCreate(0);
        for (const PathBuildSegment& e : c.earlier)
            Insert(bsp, e);
        EXPECT_EQ(Insert(bsp, c.segment), c.want) << c.name;
        PathBspDestroy(bsp);
    }
}

TEST(PathBsp, ClippedSegmentAndNoNodeForCoveredParts) {
    PathBsp* bsp = PathBspCreate(0);
    Insert(bsp, Seg(0, 10, 0, 0));
    PathBuildSegment clipped;
    EXPECT_EQ(Insert(bsp, Seg(0, 5, 0, -5), &clipped), (std::vector<Split>{{0.5, 0}, {1, 1}}));
    EXPECT_EQ(clipped.start.y, 0);
    EXPECT_EQ(clipped.end.y, -5);
    EXPECT_EQ(clipped.vector.y, -5);
    // The covered segment left no node: a segment crossing only where it
    // lay meets the first one alone.
    EXPECT_TRUE(Insert(bsp, Seg(0, 8, 0, 2)).empty());
    EXPECT_EQ(Insert(bsp, Seg(5, 1, -5, 1)), (std::vector<Split>{{0, 1}, {0.5, 1}, {1, 1}}));
    PathBspDestroy(bsp);
}

TEST(PathBsp, CoveredRangesMerge) {
    struct Step {
        double                    t0, t1;
        std::vector<PathBspRange> want;
    };
    const Step steps[] = {
        {0.2, 0.4, {{0.2, 0.4}}},
        {0.5, 0.6, {{0.2, 0.4}, {0.5, 0.6}}},
        {0.0, 0.1, {{0.0, 0.1}, {0.2, 0.4}, {0.5, 0.6}}},
        {0.35, 0.55, {{0.0, 0.1}, {0.2, 0.6}}},
        {0.6, 0.7, {{0.0, 0.1}, {0.2, 0.7}}},   // touching merges
        {-1, 2, {{-1, 2}}},
    };
    TArray<PathBspRange> ranges;
    for (const Step& s : steps) {
        PathBspAddRange(&ranges, s.t0, s.t1);
        ASSERT_EQ(ranges.Count(), s.want.size()) << s.t0;
        for (uint32_t i = 0; i < ranges.Count(); ++i) {
            EXPECT_EQ(ranges[i].t0, s.want[i].t0);
            EXPECT_EQ(ranges[i].t1, s.want[i].t1);
        }
    }
}

// ---- Decomposition ----

TEST(PathDecomposition, FirstSegmentCutsTheInfiniteTrapezoidTwiceThenInTwo) {
    PathExtentTable extents;
    PathBuilder b(0, &extents);
    const PathBuildSegment s = Seg(10, 20, 0, 0);
    PathBuildInsertAll(&b, &s, 1);
    ASSERT_FALSE(b.error);
    EXPECT_EQ(b.trapezoidCount, 4u);
    PathBuildTrap* above = PathBuildLocate(&b, {5, 30});
    PathBuildTrap* below = PathBuildLocate(&b, {5, -10});
    PathBuildTrap* left = PathBuildLocate(&b, {0, 15});
    PathBuildTrap* right = PathBuildLocate(&b, {10, 5});
    ASSERT_TRUE(above && below && left && right);
    EXPECT_EQ(above->bottom.y, 20);
    EXPECT_EQ(below->top.y, 0);
    EXPECT_EQ(left->right, right->left);
    EXPECT_EQ(left->above[0], above);
    EXPECT_EQ(right->above[0], above);
    EXPECT_EQ(above->below[0], left);
    EXPECT_EQ(above->below[1], right);
    EXPECT_EQ(below->above[0], left);
    EXPECT_EQ(below->above[1], right);
    EXPECT_EQ(left->topRight, 10);
    EXPECT_EQ(left->bottomRight, 0);
    EXPECT_EQ(b.vertices.vertices.Count(), 2u);
}

// ---- Whole planes through the writer and the import ----

struct Poly {
    std::vector<PathDVec> points;
};

double Area(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathDVec& u = p.points[i];
        const PathDVec& v = p.points[(i + 1) % p.points.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return fabs(a) / 2;
}

bool Inside(const Poly& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.points.size() - 1; i < p.points.size(); j = i++) {
        const PathDVec& a = p.points[i];
        const PathDVec& b = p.points[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

double DistanceToEdges(const Poly& p, double x, double y) {
    double best = INFINITY;
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathDVec& a = p.points[i];
        const PathDVec& b = p.points[(i + 1) % p.points.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double t = ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

Poly Star(std::mt19937& random, double cx, double cy, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1);
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        const double r = radius(random);
        p.points.push_back({cx + r * cos(a), cy + r * sin(a)});
    }
    return p;
}

void AddSegments(const Poly& p, std::vector<PathBuildSegment>* out, int16_t portal = -1, uint16_t plane = 0) {
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathDVec& a = p.points[i];
        const PathDVec& b = p.points[(i + 1) % p.points.size()];
        out->push_back(Seg(a.x, a.y, b.x, b.y, portal, plane));
    }
}

// The expanded stage around built planes, for the import.
std::vector<uint8_t> Wrap(const TArray<uint8_t>& planes, uint32_t planeCount, std::vector<uint16_t> props = {0}) {
    mapw::Bytes o;
    o.u32(PATH_DATA_MAGIC).u32(PATH_DATA_VERSION).u32(1);
    size_t at = o.Begin(7);
    o.u16(0);
    o.End(at);
    at = o.Begin(8);
    o.u32(planeCount);
    o.b.insert(o.b.end(), planes.Ptr(), planes.Ptr() + planes.Count());
    o.End(at);
    at = o.Begin(12);
    o.u16((uint32_t)props.size());
    for (uint16_t p : props)
        o.u16(p);
    o.End(at);
    at = o.Begin(13);
    o.u16(0).u16(0).u16(0);
    o.End(at);
    at = o.Begin(14);
    o.u32(0).u8(0);
    o.End(at);
    o.Begin(255);
    return o.b;
}

// The log lines since the reader opened, for failure messages.
std::string LogLines(LogQueueReader* reader) {
    std::string out;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(reader, &severity)) {
        for (const wchar_t* c = line; *c; ++c)
            out += (char)*c;
        out += "\n";
    }
    return out;
}

PathState* BuildAndImport(const std::vector<PathBuildSegment>& segments, const std::vector<PathStartEntry>& starts,
                          TArray<uint8_t>* bytes = nullptr) {
    PathExtentTable extents;
    TArray<uint8_t> out;
    if (!PathBuildPlane(0, segments.data(), (uint32_t)segments.size(), nullptr, 0, starts.data(),
                        (uint32_t)starts.size(), &extents, &out))
        return nullptr;
    if (bytes)
        bytes->Assign(out.Ptr(), out.Count());
    const std::vector<uint8_t> data = Wrap(out, 1);
    return PathDataImport({-2000, -2000, 2000, 2000}, data.data(), (uint32_t)data.size(), nullptr);
}

double TrapArea(const PathTrapezoid& t) {
    return ((double)t.top.right - t.top.left + (double)t.bottom.right - t.bottom.left) / 2 *
           ((double)t.top.y - t.bottom.y);
}

TEST(PathDecomposition, RandomPolygonsWithHolesTileTheFreeSpace) {
    struct Size {
        int outer, holes, holeSides;
    };
    const Size sizes[] = {{3, 0, 0}, {12, 1, 5}, {60, 6, 8}, {400, 30, 20}, {2000, 40, 200}};
    std::mt19937 random(87);
    for (const Size& size : sizes) {
        const Poly outer = Star(random, 0, 0, 800, 1000, size.outer);
        std::vector<Poly> holes;
        std::vector<PathDVec> centres;
        std::uniform_real_distribution<double> coord(-550, 550);
        while ((int)holes.size() < size.holes) {
            const PathDVec c = {coord(random), coord(random)};
            if (hypot(c.x, c.y) > 560)
                continue;
            bool clear = true;
            for (const PathDVec& o : centres)
                clear &= hypot(o.x - c.x, o.y - c.y) > 110;
            if (!clear)
                continue;
            centres.push_back(c);
            holes.push_back(Star(random, c.x, c.y, 20, 50, size.holeSides));
        }
        std::vector<PathBuildSegment> segments;
        AddSegments(outer, &segments);
        for (const Poly& h : holes)
            AddSegments(h, &segments);
        std::shuffle(segments.begin(), segments.end(), random);
        LogQueueReader* log = LogQueueOpen(0);
        PathState* path = BuildAndImport(segments, {{700, 0, 0}});
        const std::string lines = LogLines(log);
        LogQueueClose(log);
        ASSERT_TRUE(path) << segments.size() << " segments\n" << lines;
        const PathMap& plane = path->staticData->map[0];

        double free = Area(outer);
        for (const Poly& h : holes)
            free -= Area(h);
        double tiled = 0;
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i)
            tiled += TrapArea(plane.trapezoids[i]);
        EXPECT_NEAR(tiled, free, free * 2e-5) << segments.size() << " segments";

        std::uniform_real_distribution<double> any(-1050, 1050);
        int checked = 0, mismatched = 0;
        for (int i = 0; i < 600; ++i) {
            const double x = any(random), y = any(random);
            bool near = DistanceToEdges(outer, x, y) < 0.1;
            bool in = Inside(outer, x, y);
            for (const Poly& h : holes) {
                near |= DistanceToEdges(h, x, y) < 0.1;
                in &= !Inside(h, x, y);
            }
            if (near)
                continue;
            ++checked;
            const bool found = PathFindTrapezoid(path, {(float)x, (float)y, 0, nullptr}) != nullptr;
            mismatched += found != in;
        }
        EXPECT_GT(checked, 500);
        EXPECT_EQ(mismatched, 0) << segments.size() << " segments";
        PathDestroy(path);
    }
}

}  // namespace pathbuild_test
