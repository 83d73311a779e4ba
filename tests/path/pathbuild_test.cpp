// The plane builder: the segment BSP's cases and its covered ranges as
// tables, the decomposition's first cut, random polygons with holes whose
// written and imported planes must tile the free space exactly (area and
// point membership against a brute-force polygon test), degenerate input,
// pruning and portals.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathexpand.h"
#include "pathwriter.h"
#include "engine/map/path/pathmap.h"
#include "tests/map/mapwriter.h"
#include "base/rtl/log.h"
#include "vxtest.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pathbuild_test {

// Turns the two points round where needed, so that start is the upper end and, on a level line,
// the one with the larger x. Seg(0, 0, 100, 0) therefore starts at (100, 0) and has vector (-100,
// 0). Callers may walk an outline in either direction, and parameters along a segment run
// downwards from start. A portal of -1 means none; other values index the portal entries given
// with the plane.
PathBuildSegment Seg(double x0, double y0, double x1, double y1, int16_t portal = -1, uint16_t plane = 0) {
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}, plane, portal};
}

// An expected split: t is the fraction of the way from start to end, and fresh is 1 where the
// split makes a new vertex, 0 where it reuses one. The comparison is exact, so the tables hold
// values that binary fractions can represent, such as 0.25 and 0.5.
struct Split {
    double t;
    uint32_t fresh;
    bool operator==(const Split& o) const { return t == o.t && fresh == o.fresh; }
};

// Splits s against the tree and leaves its uncovered part in it, so the order of calls matters:
// each insertion sees those before it. The result lists the splits in order along s and is empty
// when earlier segments cover s wholly. clipped receives what is left of the segment.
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
    // The parameters follow from the heights. In "overlap in the middle" the new segment runs from
    // y 10 to y -10 and the earlier one covers 5 to -5, so the covered part starts at (10 - 5) /
    // 20 = 0.25 and ends at 15 / 20 = 0.75. Both places are ends of the earlier segment, hence no
    // new vertex. An end that merely touches the interior of an earlier segment has no vertex yet
    // and counts as new.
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
        // Each case gets its own tree, as a segment left over from the case before would add
        // splits.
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
    // The first segment covers y 10 to 0, which is the upper half of this one. The parameters
    // still refer to the whole segment, so the rest starts at 0.5 and not at 0, while clipped
    // itself runs from y 0 to y -5 with its vector shortened to match.
    EXPECT_EQ(Insert(bsp, Seg(0, 5, 0, -5), &clipped), (std::vector<Split>{{0.5, 0}, {1, 1}}));
    EXPECT_EQ(clipped.start.y, 0);
    EXPECT_EQ(clipped.end.y, -5);
    EXPECT_EQ(clipped.vector.y, -5);
    // The covered segment left no node: a segment crossing only where it
    // lay meets the first one alone.
    EXPECT_TRUE(Insert(bsp, Seg(0, 8, 0, 2)).empty());
    // The crossing lies at (0, 1), 5 of 10 units along. No vertex exists there, so the split is a
    // new one.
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
        // This has to stop the test on a mismatch, as the loop below indexes the expected list by
        // the actual count.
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
    // Runs from (10, 20) down to (0, 0), so at y 15 it passes x 7.5 and at y 5 it passes x 2.5.
    // The probes at (0, 15) and (10, 5) therefore fall on its left and on its right.
    const PathBuildSegment s = Seg(10, 20, 0, 0);
    PathBuildInsertAll(&b, &s, 1);
    ASSERT_FALSE(b.error);
    // The cuts at y 20 and y 0 make three trapezoids of the infinite one, and the segment then
    // parts the middle one.
    EXPECT_EQ(b.trapezoidCount, 4u);
    PathBuildTrap* above = PathBuildLocate(&b, {5, 30});
    PathBuildTrap* below = PathBuildLocate(&b, {5, -10});
    PathBuildTrap* left = PathBuildLocate(&b, {0, 15});
    PathBuildTrap* right = PathBuildLocate(&b, {10, 5});
    ASSERT_TRUE(above && below && left && right);
    EXPECT_EQ(above->bottom.y, 20);
    EXPECT_EQ(below->top.y, 0);
    // The two halves share the segment as their common side.
    EXPECT_EQ(left->right, right->left);
    EXPECT_EQ(left->above[0], above);
    EXPECT_EQ(right->above[0], above);
    // Where two neighbours lie on one side, slot 0 holds the left one and slot 1 the right one.
    EXPECT_EQ(above->below[0], left);
    EXPECT_EQ(above->below[1], right);
    EXPECT_EQ(below->above[0], left);
    EXPECT_EQ(below->above[1], right);
    // The x of the shared side at the top and at the bottom of the trapezoid, here the segment's
    // two ends.
    EXPECT_EQ(left->topRight, 10);
    EXPECT_EQ(left->bottomRight, 0);
    EXPECT_EQ(b.vertices.vertices.Count(), 2u);
}

// ---- Whole planes through the writer and the import ----

struct Poly {
    // Corners in order around the outline; the last joins the first and is not repeated.
    std::vector<PathDVec> points;
};

// The shoelace sum over the edges. For the square (0, 0), (100, 0), (100, 100), (0, 100) the terms
// are 0, 10000, 10000 and 0, and half their sum is 10000. Taking the absolute value makes the
// direction of the outline irrelevant.
double Area(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.points.size(); ++i) {
        const PathDVec& u = p.points[i];
        const PathDVec& v = p.points[(i + 1) % p.points.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return fabs(a) / 2;
}

// Counts the edges crossed by a ray from the point towards larger x; an odd number means inside.
// Comparing with > at both ends counts a corner on the ray's level once for an edge passing
// through it, and it skips level edges, so the division never has a zero divisor. Points right on
// an edge may come out either way, and the caller leaves those out.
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
        // Clamping to the edge's two ends gives the distance to the segment and not to the endless
        // line through it.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

// Places n corners at equal angles around the centre, each at its own random distance from r0 to
// r1. As the angle keeps growing, the outline cannot cross itself, yet it is usually not convex.
// Corner 0 lies straight to the right of the centre.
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

// The closing edge from the last corner back to the first is included. Seg orders the ends of each
// edge, so the direction of the outline is lost here.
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
    // The builder appends one plane per call to the same buffer, so the count must equal the
    // number of calls that filled it.
    o.u32(planeCount);
    o.b.insert(o.b.end(), planes.Ptr(), planes.Ptr() + planes.Count());
    o.End(at);
    at = o.Begin(12);
    // One entry per plane, in plane order: {0, 7} gives the second plane prop 7.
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
    // The closing chunk is begun but has no contents and no matching End.
    o.Begin(255);
    return o.b;
}

// Builds plane 0 without portals, wraps it and imports it. The result is null when either the
// builder or the import refuses the data, so callers must check it, and a returned path is theirs
// to destroy. Each call uses a fresh extent table, so nothing carries over between builds.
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

// The mean of the top and bottom widths times the height, with the sums carried out in double.
double TrapArea(const PathTrapezoid& t) {
    return ((double)t.top.right - t.top.left + (double)t.bottom.right - t.bottom.left) / 2 *
           ((double)t.top.y - t.bottom.y);
}

TEST(PathDecomposition, RandomPolygonsWithHolesTileTheFreeSpace) {
    struct Size {
        int outer, holes, holeSides;
    };
    // The segment counts grow from 3 to 17, 108, 1000 and finally 2000 + 40 * 200 = 10000.
    const Size sizes[] = {{3, 0, 0}, {12, 1, 5}, {60, 6, 8}, {400, 30, 20}, {2000, 40, 200}};
    // One generator with a fixed seed serves all sizes, so changing an earlier size, or the number
    // of draws made for it, changes the shapes that follow.
    std::mt19937 random(87);
    for (const Size& size : sizes) {
        const Poly outer = Star(random, 0, 0, 800, 1000, size.outer);
        std::vector<Poly> holes;
        std::vector<PathDVec> centres;
        std::uniform_real_distribution<double> coord(-550, 550);
        while ((int)holes.size() < size.holes) {
            const PathDVec c = {coord(random), coord(random)};
            // A hole reaches at most 50 from its centre, so none goes beyond 610 from the origin.
            // With 12 sides or more the outer outline stays over 770 away from it, so no hole can
            // touch it.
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
        // The tiling has to come out right whatever order the segments are inserted in, not just
        // when they follow the outlines.
        std::shuffle(segments.begin(), segments.end(), random);
        // The log is collected around the build, so that a refused plane shows the lines logged
        // during it.
        LogQueueReader* log = LogQueueOpen(0);
        // The start point must lie in free space. Corner 0 of the outer outline is at least 800 to
        // the right of the origin and the holes end at 610, so (700, 0) is free for each size.
        PathState* path = BuildAndImport(segments, {{700, 0, 0}});
        const std::string lines = TestDrainLog(log);
        LogQueueClose(log);
        ASSERT_TRUE(path) << segments.size() << " segments\n" << lines;
        const PathMap& plane = path->staticData->map[0];

        double free = Area(outer);
        for (const Poly& h : holes)
            free -= Area(h);
        double tiled = 0;
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i)
            tiled += TrapArea(plane.trapezoids[i]);
        // The tolerance grows with the area: 2,500,000 square units allow an error of 50.
        EXPECT_NEAR(tiled, free, free * 2e-5) << segments.size() << " segments";

        // Reaches past the largest outer radius of 1000, so points outside the outline are tested
        // too.
        std::uniform_real_distribution<double> any(-1050, 1050);
        int checked = 0, mismatched = 0;
        for (int i = 0; i < 600; ++i) {
            const double x = any(random), y = any(random);
            // Within 0.1 of an edge the rounding of the coordinates to float could decide the
            // answer, so such points are passed over.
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
            // Mismatches are counted so that a bad plane fails with one number instead of hundreds
            // of lines.
            mismatched += found != in;
        }
        // Guards against a run in which nearly all points were passed over and the comparison
        // shows little.
        EXPECT_GT(checked, 500);
        EXPECT_EQ(mismatched, 0) << segments.size() << " segments";
        PathDestroy(path);
    }
}

// The same square drawn with duplicate, overlapping and touching pieces
// tiles exactly what the plain square does.
TEST(PathDecomposition, DegenerateInputTilesLikeThePlainOutline) {
    const std::vector<PathBuildSegment> plain = {Seg(0, 0, 100, 0), Seg(100, 0, 100, 100), Seg(100, 100, 0, 100),
                                                 Seg(0, 100, 0, 0)};
    // The added pieces lie on the sides or outside the square, so the area inside stays 100 * 100.
    std::vector<PathBuildSegment> messy = plain;
    messy.push_back(Seg(0, 0, 100, 0));      // duplicate
    messy.push_back(Seg(0, 20, 0, 70));      // on a side
    // Covers the left side from y 50 to y 100 and stands out 50 units above the corner.
    messy.push_back(Seg(0, 50, 0, 150));     // overlapping a side and beyond
    messy.push_back(Seg(100, 50, 160, 50));  // touching from outside
    // A stub a millionth of a unit long, standing on the top side.
    messy.push_back(Seg(30, 100, 30, 100.000001));
    for (const auto& segments : {plain, messy}) {
        PathState* path = BuildAndImport(segments, {{50, 50, 0}});
        ASSERT_TRUE(path);
        double area = 0;
        const PathMap& plane = path->staticData->map[0];
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i)
            area += TrapArea(plane.trapezoids[i]);
        EXPECT_NEAR(area, 10000, 1e-3);
        EXPECT_TRUE(PathFindTrapezoid(path, {99.5f, 0.5f, 0, nullptr}));
        // Half a unit beyond the right side and just above the piece that touches it from outside:
        // that piece must not enclose any ground.
        EXPECT_FALSE(PathFindTrapezoid(path, {100.5f, 50.5f, 0, nullptr}));
        PathDestroy(path);
    }
    // A start point outside every outline keeps nothing: the plane fails.
    PathExtentTable extents;
    TArray<uint8_t> out;
    // With no start points at all the builder returns false; it does not write an empty plane.
    EXPECT_FALSE(PathBuildPlane(0, plain.data(), 4, nullptr, 0, nullptr, 0, &extents, &out));
}

// The corners (100, 100) and (200, 100) share a level, so cutting at both heights can leave a
// trapezoid without height between the cuts. No portal takes part here, so every trapezoid that
// remains must have its top above its bottom.
TEST(PathPruning, ZeroHeightTrapezoidsGoUnlessBesideAPortal) {
    // Two squares stacked with a shared corner level: cutting at y 100 from
    // both sides leaves no slivers after the collapse.
    std::vector<PathBuildSegment> segments = {Seg(0, 0, 100, 0), Seg(100, 0, 100, 100), Seg(100, 100, 200, 100),
                                              Seg(200, 100, 200, 200), Seg(200, 200, 0, 200), Seg(0, 200, 0, 0)};
    PathState* path = BuildAndImport(segments, {{50, 50, 0}});
    ASSERT_TRUE(path);
    const PathMap& plane = path->staticData->map[0];
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i)
        EXPECT_GT(plane.trapezoids[i].top.y, plane.trapezoids[i].bottom.y) << i;
    PathDestroy(path);
}

// A ground whose left wall is a portal between y 20 and 80, and a deck of
// prop 7 whose whole left side is the same portal: the deck's portal is cut
// to the ground's extent by new vertices, its parts beyond lose it, and the
// import pairs the two.
TEST(PathPortals, DeckPortalClippedToTheGroundsExtentAndPaired) {
    // Both builds share this table and the output buffer. The ground has to come first, since the
    // table is what tells the deck's build how far the ground's portal reaches.
    PathExtentTable extents;
    TArray<uint8_t> out;
    // The left wall is given in three pieces, and the middle one, from y 80 to y 20, carries
    // portal 0.
    const std::vector<PathBuildSegment> ground = {Seg(0, -500, 500, -500), Seg(500, -500, 500, 500),
                                                  Seg(500, 500, 0, 500),   Seg(0, 500, 0, 80),
                                                  Seg(0, 80, 0, 20, 0),    Seg(0, 20, 0, -500)};
    // The entries of ground and deck name each other's plane and share the third value, 3. The
    // last value is the side: the ground lies to the right of x 0 and has 2, the deck lies to the
    // left and has 1.
    const PathPortalEntry groundPortal = {0, 1, 3, 2};
    const PathStartEntry groundStart = {250, 0, 0};
    ASSERT_TRUE(PathBuildPlane(0, ground.data(), (uint32_t)ground.size(), &groundPortal, 1, &groundStart, 1,
                               &extents, &out));
    // The deck spans x -100 to 0, and the portal is its whole edge at x 0, from y 0 to y 100. The
    // last argument puts the segments in plane 1.
    const std::vector<PathBuildSegment> deck = {Seg(-100, 0, 0, 0, -1, 1), Seg(0, 0, 0, 100, 0, 1),
                                                Seg(0, 100, -100, 100, -1, 1), Seg(-100, 100, -100, 0, -1, 1)};
    const PathPortalEntry deckPortal = {1, 0, 3, 1};
    const PathStartEntry deckStart = {-50, 50, 1};
    ASSERT_TRUE(PathBuildPlane(1, deck.data(), (uint32_t)deck.size(), &deckPortal, 1, &deckStart, 1, &extents,
                               &out));
    const std::vector<uint8_t> data = Wrap(out, 2, {0, 7});
    PathState* path = PathDataImport({-2000, -2000, 2000, 2000}, data.data(), (uint32_t)data.size(), nullptr);
    ASSERT_TRUE(path);
    const PathMap& g = path->staticData->map[0];
    const PathMap& d = path->staticData->map[1];
    ASSERT_EQ(g.portalCount, 1u);
    ASSERT_EQ(d.portalCount, 1u);
    EXPECT_EQ(g.portals[0].pair, &d.portals[0]);
    EXPECT_EQ(d.portals[0].pair, &g.portals[0]);
    // The trapezoids of the portal together must reach from y 20 to y 80, which leaves 60 of the
    // deck's 100 units.
    float top = -INFINITY, bottom = INFINITY;
    for (uint32_t i = 0; i < d.portals[0].trapezoidCount; ++i) {
        top = std::max(top, d.portals[0].trapezoids[i]->top.y);
        bottom = std::min(bottom, d.portals[0].trapezoids[i]->bottom.y);
    }
    EXPECT_EQ(top, 80);
    EXPECT_EQ(bottom, 20);
    uint32_t withPortal = 0;
    for (uint32_t i = 0; i < d.trapezoidCount; ++i)
        withPortal += d.trapezoids[i].portalRight != PATH_NO_PORTAL;
    // No trapezoid outside the portal's own list may still refer to a portal on its right, so the
    // stretches from 0 to 20 and from 80 to 100 have lost it.
    EXPECT_EQ(withPortal, d.portals[0].trapezoidCount);
    EXPECT_EQ(path->staticData->map[1].propIndex, 7);
    PathDestroy(path);
}

// A portal segment with walkable area on both sides and its partner in the
// same plane becomes two portals, one a side; marked for one side only, the
// other half is disabled (4).
TEST(PathPortals, TwoSidedPortalInOnePlaneSplits) {
    // A rectangle of 200 by 100 parted at x 0 by the portal segment, which belongs to both halves.
    const std::vector<PathBuildSegment> segments = {Seg(-100, 0, 100, 0), Seg(100, 0, 100, 100),
                                                    Seg(100, 100, -100, 100), Seg(-100, 100, -100, 0),
                                                    Seg(0, 0, 0, 100, 0)};
    for (uint8_t sides : {1, 2, 3}) {
        PathExtentTable extents;
        TArray<uint8_t> out;
        const PathPortalEntry portal = {0, 0, 9, sides};
        // One start point in each half, so that neither depends on being reached through the
        // portal.
        const PathStartEntry starts[2] = {{-50, 50, 0}, {50, 50, 0}};
        ASSERT_TRUE(PathBuildPlane(0, segments.data(), (uint32_t)segments.size(), &portal, 1, starts, 2, &extents,
                                   &out));
        const std::vector<uint8_t> data = Wrap(out, 1);
        PathState* path = PathDataImport({-2000, -2000, 2000, 2000}, data.data(), (uint32_t)data.size(), nullptr);
        ASSERT_TRUE(path);
        const PathMap& plane = path->staticData->map[0];
        ASSERT_EQ(plane.portalCount, 2u) << (int)sides;
        // The marks 1, 2 and 3 give the pairs (1, 4), (4, 2) and (3, 3): a mark for both sides
        // stays on both portals, while a mark for one side leaves 4 on the other.
        EXPECT_EQ(plane.portals[0].sides, sides == 2 ? 4 : sides) << (int)sides;
        EXPECT_EQ(plane.portals[1].sides, sides == 1 ? 4 : sides) << (int)sides;
        // The disabled half keeps its trapezoids as well.
        EXPECT_GT(plane.portals[0].trapezoidCount, 0u);
        EXPECT_GT(plane.portals[1].trapezoidCount, 0u);
        PathDestroy(path);
    }
}

}  // namespace pathbuild_test

namespace pathtrace_test {

// Height samples row by row, row 0 being the one with the largest y.
struct Terrain {
    uint32_t           columns, rows;
    std::vector<float> heights;
    float& At(uint32_t x, uint32_t y) { return heights[(size_t)y * columns + x]; }
};

// The result only points into the terrain and the two lists, so all three must outlive its use.
// Calls that pass a braced list have to hand the result straight to the trace, because the list is
// gone at the end of that statement.
PathTraceInput Input(const Terrain& t, const std::vector<Vec2>& starts, const std::vector<Vec2>& portals = {}) {
    PathTraceInput in = {};
    in.mapType = 0;
    in.columns = t.columns;
    in.rows = t.rows;
    in.heights = t.heights.data();
    in.left = 0;
    // Samples are 96 units apart and the last row lies at y 0: with 30 rows the first is at 96 *
    // 29 = 2784.
    in.top = 96.0f * (t.rows - 1);
    in.startCount = (uint32_t)starts.size();
    in.starts = starts.data();
    in.portalPointCount = (uint32_t)portals.size();
    in.portalPoints = portals.data();
    return in;
}

// Every corner of a closed outline is met by an even number of segments.
void ExpectClosed(const TArray<PathBuildSegment>& segments) {
    // Corners are matched by their exact coordinates, so two segments that meet must give the same
    // doubles for the corner and not merely close ones.
    std::map<std::pair<double, double>, int> degree;
    for (const PathBuildSegment& s : segments) {
        ++degree[{s.start.x, s.start.y}];
        ++degree[{s.end.x, s.end.y}];
    }
    for (const auto& [corner, count] : degree)
        EXPECT_EQ(count % 2, 0) << corner.first << ", " << corner.second;
}

TEST(PathTrace, ArcCosineAgainstTheLibrary) {
    // A step of 1/64 adds up without rounding, so the loop ends exactly on 1.
    for (double x = -1; x <= 1; x += 1.0 / 64)
        EXPECT_NEAR(PathAcos(x), acos(x), 1e-12) << x;
    // Arguments beyond -1 and 1 count as the nearer limit. The library's acos has no value there,
    // hence the fixed numbers.
    EXPECT_EQ(PathAcos(2), 0);
    EXPECT_NEAR(PathAcos(-2), 3.141592653589793, 1e-15);
}

// Rolling ground with a walled plateau and steep bumps: every outline
// closes, the same input gives the same segments, and the plane built from
// them keeps the flat ground and drops the plateau.
TEST(PathTrace, RandomGroundOutlinesCloseAndRepeat) {
    std::mt19937 random(1087);
    for (int round = 0; round < 4; ++round) {
        Terrain t = {40, 30, {}};
        t.heights.assign(40 * 30, 0.0f);
        std::uniform_real_distribution<float> bump(-1, 1);
        // Neighbouring samples differ by at most 6 over 96 units, which leaves the ground
        // walkable.
        for (float& h : t.heights)
            h = bump(random) * 3;
        // A plateau of 200 units in the middle: its walls are blocked.
        for (uint32_t y = 10; y < 20; ++y)
            for (uint32_t x = 15; x < 25; ++x)
                t.At(x, y) = 200;
        // Scattered steep spikes.
        std::uniform_int_distribution<uint32_t> cx(2, 37), cy(2, 27);
        // The rounds use 6, 10, 14 and 18 spikes; a later one may fall on an earlier one.
        for (int i = 0; i < 6 + round * 4; ++i)
            t.At(cx(random), cy(random)) = -120;
        const std::vector<Vec2> starts = {{96.0f * 3 + 10, 96.0f * 3 + 10}, {96.0f * 35 + 10, 96.0f * 25 + 10}};
        TArray<PathBuildSegment> a, b;
        PathTraceGround(Input(t, starts), &a);
        PathTraceGround(Input(t, starts), &b);
        ASSERT_GT(a.Count(), 4u);
        ASSERT_EQ(a.Count(), b.Count());
        for (uint32_t i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(a[i].start.x, b[i].start.x);
            EXPECT_EQ(a[i].start.y, b[i].start.y);
            EXPECT_EQ(a[i].end.x, b[i].end.x);
            EXPECT_EQ(a[i].end.y, b[i].end.y);
        }
        // One start at a time: each gives closed outlines.
        for (const Vec2& s : starts) {
            TArray<PathBuildSegment> one;
            PathTraceGround(Input(t, {s}), &one);
            ExpectClosed(one);
        }
        // The outlines from both starts go in together, so the builder also has to cope with
        // segments that occur twice.
        std::vector<PathBuildSegment> segments(a.Ptr(), a.Ptr() + a.Count());
        std::vector<PathStartEntry> entries;
        for (const Vec2& s : starts)
            entries.push_back({s.x, s.y, 0});
        PathState* path = pathbuild_test::BuildAndImport(segments, entries);
        ASSERT_TRUE(path) << round;
        // Column 19.5 and, counted from the top, row 29 - 14.5 = 14.5, the middle of the plateau's
        // samples 15 to 24 by 10 to 19.
        EXPECT_FALSE(PathFindTrapezoid(path, {96.0f * 19.5f, 96.0f * 14.5f, 0, nullptr}));  // on the plateau
        EXPECT_TRUE(PathFindTrapezoid(path, {starts[0].x, starts[0].y, 0, nullptr}));
        PathDestroy(path);
    }
}

// A start on a blocked triangle (here the border, where a point outside the
// map lands) floods nothing.  A
// portal line makes steep cells walkable.
TEST(PathTrace, BlockedStartAndPortalLines) {
    Terrain t = {20, 20, {}};
    t.heights.assign(400, 0.0f);
    // A drop of 300 within one cell on both sides of x 960, along the full height of the map.
    for (uint32_t y = 0; y < 20; ++y)
        t.At(10, y) = -300;  // a wall of spikes down the middle
    TArray<PathBuildSegment> left, both, blocked;
    PathTraceGround(Input(t, {{96.0f * 3, 96.0f * 10}}), &left);
    PathTraceGround(Input(t, {{96.0f * 3, 96.0f * 10}, {-5000, -5000}}), &blocked);
    // The second flood adds nothing, and the table rebuilt after it traces
    // the first region again (the repeats lie on the first outline).
    EXPECT_EQ(blocked.Count(), 2 * left.Count());
    // A portal line across the wall joins the two sides into one region.
    PathTraceGround(Input(t, {{96.0f * 3, 96.0f * 10}}, {{96.0f * 5, 96.0f * 10}, {96.0f * 15, 96.0f * 10}}), &both);
    double leftMax = -INFINITY, bothMax = -INFINITY;
    for (const PathBuildSegment& s : left)
        leftMax = std::max({leftMax, s.start.x, s.end.x});
    for (const PathBuildSegment& s : both)
        bothMax = std::max({bothMax, s.start.x, s.end.x});
    // The wall's samples lie at column 10, so the left region has to end before column 11. With
    // the portal line, which runs from column 5 to column 15, the outline must get past column 14.
    EXPECT_LT(leftMax, 96.0 * 11);
    EXPECT_GT(bothMax, 96.0 * 14);
}

}  // namespace pathtrace_test

namespace pathexpand_test {

// A ground of 40 x 40 samples (96 units apart) over a map whose top-left
// corner is (0, 3744): flat, with a walled plateau of 10 x 10 samples.
struct Ground {
    // Samples 15 to 24 in both directions are raised by 300, so the slopes fill the cells from 14
    // to 15 and from 24 to 25.
    std::vector<float> heights = std::vector<float>(40 * 40, 0.0f);
    Ground() {
        for (uint32_t y = 15; y < 25; ++y)
            for (uint32_t x = 15; x < 25; ++x)
                heights[y * 40 + x] = 300;
    }
    // The result points at this object's heights, so the Ground must outlive it. Beyond the map's
    // rectangle, the heights and the grid size, everything stays zero or null.
    PathExpandSources Sources() const {
        PathExpandSources s = {{0, 0, 3744, 3744}, 0, nullptr, nullptr, nullptr};
        s.heights = heights.data();
        s.columns = s.rows = 40;
        return s;
    }
};

TEST(PathExpand, GroundAgreesWithTheSlopesAndTheChecksumHolds) {
    const Ground ground;
    const std::vector<uint8_t> stripped = pathw::WriteStripped({{500.6f, 500.2f}}, 0x1234);
    TArray<uint8_t> first, second;
    first.Add(0xAB);  // appended after what the buffer holds
    ASSERT_TRUE(PathDataExpand(ground.Sources(), (uint32_t)stripped.size(), stripped.data(), nullptr, &first));
    // The second run starts with an empty buffer, so its bytes must equal the first run's from
    // offset 1 on. This shows both that the expansion repeats and that it does not depend on what
    // the buffer held.
    ASSERT_TRUE(PathDataExpand(ground.Sources(), (uint32_t)stripped.size(), stripped.data(), nullptr, &second));
    ASSERT_EQ(first.Count(), second.Count() + 1);
    EXPECT_EQ(memcmp(first.Ptr() + 1, second.Ptr(), second.Count()), 0);
    const std::vector<uint8_t> expanded(second.Ptr(), second.Ptr() + second.Count());

    PathState* path = PathImport({0, 0, 3744, 3744}, (uint32_t)expanded.size(), expanded.data(), nullptr);
    ASSERT_TRUE(path);
    EXPECT_FALSE(PathIsUpToDate(path));  // the stored checksum was made up
    // Ground start snapped to 4 units: 500.6 -> 500, 500.2 -> 500.
    ASSERT_EQ(path->staticData->map[0].startPointCount, 1u);
    EXPECT_EQ(path->staticData->map[0].startPoints[0].x, 500);
    // Against the slopes: well inside the plateau is not walkable, the flat
    // ground away from the plateau's walls and the map's edge is.
    std::mt19937 random(8787);
    std::uniform_real_distribution<float> any(0, 3744);
    int walkable = 0, blocked = 0;
    for (int i = 0; i < 10000; ++i) {
        const float x = any(random), y = any(random);
        const float col = x / 96, row = (3744 - y) / 96;
        // Keeps 2.5 cells inside the plateau: columns and rows 17.5 to 21.5.
        const bool onPlateau = col > 15 + 2.5f && col < 24 - 2.5f && row > 15 + 2.5f && row < 24 - 2.5f;
        // Keeps 2.5 cells away from the slopes and from the map's edge: outside 11.5 to 27.5 in at
        // least one direction, and within 2.5 to 36.5 in both. Points in between are not judged,
        // as the exact course of the outline is not tested here.
        const bool flat = (col < 14 - 2.5f || col > 25 + 2.5f || row < 14 - 2.5f || row > 25 + 2.5f) && col > 2.5f &&
                          col < 36.5f && row > 2.5f && row < 36.5f;
        const bool found = PathFindTrapezoid(path, {x, y, 0, nullptr}) != nullptr;
        if (onPlateau) {
            EXPECT_FALSE(found) << x << ", " << y;
            ++blocked;
        } else if (flat) {
            EXPECT_TRUE(found) << x << ", " << y;
            ++walkable;
        }
    }
    // The flat part is about 900 of the map's 1521 cells and the plateau's core 16, so about 5900
    // and 105 of the 10000 points are to be expected.
    EXPECT_GT(walkable, 5000);
    EXPECT_GT(blocked, 50);
    PathDestroy(path);

    // With the rebuilt checksum stored, the expansion is up to date; data
    // cut short or without its planes gives none.
    uint32_t rebuilt = 0;
    ASSERT_TRUE(PathDataRebuiltChecksum((uint32_t)expanded.size(), expanded.data(), &rebuilt));
    EXPECT_FALSE(PathDataRebuiltChecksum((uint32_t)expanded.size() - 1, expanded.data(), &rebuilt));
    // Twelve bytes are the three leading 32-bit values without any chunk. The two refused calls
    // must also leave rebuilt as it was, as it is stored in the data below.
    EXPECT_FALSE(PathDataRebuiltChecksum(12, expanded.data(), &rebuilt));
    const std::vector<uint8_t> good = pathw::WriteStripped({{500.6f, 500.2f}}, rebuilt);
    TArray<uint8_t> third;
    ASSERT_TRUE(PathDataExpand(ground.Sources(), (uint32_t)good.size(), good.data(), nullptr, &third));
    path = PathImport({0, 0, 3744, 3744}, third.Count(), third.Ptr(), nullptr);
    ASSERT_TRUE(path);
    EXPECT_TRUE(PathIsUpToDate(path));
    PathDestroy(path);
}

TEST(PathExpand, RefusedStrippedDataLeavesTheBufferAsFound) {
    const Ground ground;
    const std::vector<uint8_t> good = pathw::WriteStripped({{500, 500}}, 0);
    struct Case {
        const char*          name;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"magic", pathw::WriteStripped({{500, 500}}, 0, 7, 0x12345678)},
        {"version", pathw::WriteStripped({{500, 500}}, 0, 7, 0xEEFE704C, 11)},
        {"cut in the start points", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"cut in the checksum", std::vector<uint8_t>(good.end() - 4, good.end())},
        {"no end", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"no start point reaches ground", pathw::WriteStripped({}, 0)},
    };
    // Puts the start of the good data in front of its last four bytes, which drops three bytes
    // just before them. The case is found by its position, so the order of the table matters.
    cases[4].data.insert(cases[4].data.begin(), good.begin(), good.end() - 7);
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        // One byte already in the buffer: a refused expansion must leave the count at 1, with
        // nothing half written behind it.
        out.Add(1);
        EXPECT_FALSE(PathDataExpand(ground.Sources(), (uint32_t)c.data.size(), c.data.data(), nullptr, &out)) << c.name;
        EXPECT_EQ(out.Count(), 1u) << c.name;
    }
}

}  // namespace pathexpand_test
