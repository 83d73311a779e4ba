// The import of expanded path data from the independent writer: what a
// fixture becomes in memory, and a table of damaged fields that each give
// null, a log line and no leak.
#include "base/rtl/log.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathmap.h"
#include "pathmaker.h"
#include "pathwriter.h"
#include "vxtest.h"

#include <random>
#include <string>
#include <vector>

namespace pathimport_test {

// Feeds bytes from pathw::Write to PathImport and checks the resulting PathState: ids, links,
// portals, props and point location. A test describes its planes or takes a random world, has it
// serialised, imports it, then reads fields or calls the lookup functions, and destroys the path
// at the end. The damage test edits or cuts the bytes between writing and importing and expects
// null. Reading the fixture's log drains it, so the order of Log() calls matters.
const MapRect kRect = {0, 0, 1000, 1000};

// Opens a log reader for each test. The base set-up runs first and its tear-down last, so the
// reader lives wholly inside the base context.
class PathImportTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    std::string Log() { return TestDrainLog(m_log); }
    // Runs the import with a fresh progress object. One task is the resting state, so a higher
    // count means the import returned without closing a task it opened, on failure too. The check
    // is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer. The caller owns the path and ends it with PathDestroy.
    static PathState* Import(const std::vector<uint8_t>& b) {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        PathState* path = PathImport(kRect, (uint32_t)b.size(), b.data(), &progress);
        EXPECT_EQ(progress.tasks.Count(), 1u) << "progress tasks left open";
        MapProgressFree(&progress);
        return path;
    }
    LogQueueReader* m_log = nullptr;
};

TEST_F(PathImportTest, TwoPlanesImportAsWritten) {
    // The bytes are a temporary gone after this statement, so everything read below has to live in
    // memory the path holds itself.
    PathState* path = Import(pathw::Write(pathw::TwoPlanes()).b);
    ASSERT_TRUE(path) << Log();
    const PathStaticData& d = *path->staticData;
    ASSERT_EQ(d.map.Count(), 2u);
    const PathMap& ground = d.map[0];
    const PathMap& deck = d.map[1];
    EXPECT_EQ(ground.propIndex, -1);
    EXPECT_EQ(ground.propLayer, -1);
    EXPECT_EQ(deck.propIndex, 5);
    EXPECT_EQ(deck.propLayer, 0);
    ASSERT_EQ(ground.trapezoidCount, 2u);
    ASSERT_EQ(deck.trapezoidCount, 1u);
    // Ids run on across planes; neighbours and edges land in their fields.
    EXPECT_EQ(ground.trapezoids[1].id, 1u);
    EXPECT_EQ(deck.trapezoids[0].id, 2u);
    EXPECT_EQ(d.trapezoidTotal, 3u);
    const PathTrapezoid& low = ground.trapezoids[0];
    const PathTrapezoid& high = ground.trapezoids[1];
    EXPECT_EQ(low.above[0], &high);
    EXPECT_EQ(low.above[1], nullptr);
    EXPECT_EQ(high.below[0], &low);
    EXPECT_EQ(high.portalLeft, 0);
    EXPECT_EQ(low.portalLeft, PATH_NO_PORTAL);
    EXPECT_EQ(high.top.left, 200.0f);
    EXPECT_EQ(high.top.right, 800.0f);
    EXPECT_EQ(high.top.y, 900.0f);
    EXPECT_EQ(high.bottom.y, 500.0f);
    // Node ids count from 1 over all planes: 2 + 4 + 2 nodes per rectangle... in file order.
    EXPECT_EQ(ground.xNodes[0].id, 1u);
    // On the ground plane xNodes take ids 1 to 4, yNodes 5 to 8 and sinkNodes 9 and 10, so the
    // deck's first xNode gets 11.
    EXPECT_EQ(ground.yNodes[0].id, 5u);
    EXPECT_EQ(ground.sinkNodes[1].id, 10u);
    EXPECT_EQ(deck.xNodes[0].id, 11u);
    EXPECT_EQ(ground.root, &ground.yNodes[0]);
    EXPECT_EQ(ground.xNodes[0].vector.x, 0.0f);
    EXPECT_EQ(ground.xNodes[0].vector.y, -500.0f);
    // The portals pair across the planes and own their reference runs.
    ASSERT_EQ(ground.portalCount, 1u);
    EXPECT_EQ(ground.portals[0].pair, &deck.portals[0]);
    EXPECT_EQ(deck.portals[0].pair, &ground.portals[0]);
    EXPECT_EQ(ground.portals[0].trapezoidCount, 1u);
    EXPECT_EQ(ground.portals[0].trapezoids[0], &high);
    EXPECT_EQ(deck.portals[0].plane, 1);
    EXPECT_EQ(deck.portals[0].sides, 2);
    // Start points, obstacles, checksum and scratch.
    ASSERT_EQ(ground.startPointCount, 1u);
    EXPECT_EQ(ground.startPoints[0].x, 100.0f);
    EXPECT_TRUE(d.startPoints.IsEmpty());
    EXPECT_EQ(d.obstacles.circles.Count(), 1u);
    EXPECT_TRUE(PathIsUpToDate(path));
    EXPECT_EQ(path->planeFlags.Count(), 2u);
    EXPECT_EQ(path->searchNodes.Count(), 3u);
    EXPECT_EQ(path->trapezoidMarks.Count(), 3u);
    // Point location on both planes.
    struct Case {
        // The same x and y, (500, 700), give high on plane 0 and the deck's trapezoid on plane 1,
        // so the plane number picks the map. Plane 2 is the first index past the two planes and
        // gives null.
        MapPoint             p;
        const PathTrapezoid* trap;
    } cases[] = {
        {{500, 100, 0, nullptr}, &low},
        {{500, 700, 0, nullptr}, &high},
        {{100, 700, 0, nullptr}, nullptr},  // beside the upper rectangle
        {{500, 700, 1, nullptr}, &deck.trapezoids[0]},
        {{500, 700, 2, nullptr}, nullptr},  // no such plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathFindTrapezoid(path, c.p), c.trap) << c.p.x << "," << c.p.y << " plane " << c.p.plane;
    PathDestroy(path);
}

TEST_F(PathImportTest, PairsPropLayersStaleAndFastSave) {
    pathw::Data d = pathw::TwoPlanes();
    // Planes 2..5 of props 5, 5, 9, 5: layers 1, 2, 0, 0.  Plane 2 carries a
    // portal whose partner plane has no such id: it stays unpaired.
    pathw::Plane extra;
    extra.rects = {{0, 0, 10, 10}};
    for (int i = 0; i < 4; ++i)
        d.planes.push_back(extra);
    d.planes[2].refs = {0};
    d.planes[2].portals = {{1, 0, 0, 99, 1}};
    d.props = {0, 5, 5, 5, 9, 5};
    // Neither value stops the import: together they produce the fast-save log line and make
    // PathIsUpToDate false.
    d.stale = 1;
    d.sequence = 0xFFFFFFFF;
    PathState* path = Import(pathw::Write(d).b);
    ASSERT_TRUE(path) << Log();
    // The Log() streamed into the ASSERT above runs only on failure, so the lines are still queued
    // here.
    EXPECT_NE(Log().find("fast-save"), std::string::npos);
    // A layer counts up while the plane before has the same prop and restarts at 0 when the prop
    // changes. Planes 1 to 3 share prop 5 and get 0, 1, 2; plane 4 has prop 9 and gets 0; plane 5
    // returns to prop 5 and also starts at 0.
    const int layers[] = {-1, 0, 1, 2, 0, 0};
    // Plane 5 (prop 5 again, after prop 9) shares plane 1's key: the first wins.
    const uint32_t found[] = {0, 1, 2, 3, 4, 1};
    for (uint32_t plane = 0; plane < 6; ++plane) {
        int32_t index = 77, layer = 77;
        PathGetProp(path, plane, &index, &layer);
        EXPECT_EQ(layer, layers[plane]) << plane;
        if (plane) {
            EXPECT_EQ(PathFindPropPlane(path, (uint32_t)index, (uint32_t)layer), found[plane]);
        }
    }
    // Prop 5 has layers 0 to 2, so layer 3 misses. A miss returns 0, the ground plane's own
    // number, so the result alone cannot tell the two apart.
    EXPECT_EQ(PathFindPropPlane(path, 5, 3), 0u);
    EXPECT_EQ(PathFindPropPlane(path, 0xFFFF, 0xFFFF), 0u);  // plane 0's (no) prop
    EXPECT_EQ(path->staticData->map[2].portals[0].pair, nullptr);
    EXPECT_EQ(path->staticData->map[0].portals[0].pair, &path->staticData->map[1].portals[0]);
    EXPECT_FALSE(PathIsUpToDate(path));
    PathDestroy(path);
}

// The walk starts in the row under the point rather than at the root: on
// random worlds every point finds what the walk from the root finds,
// trapezoid corners and edges (exact ties), row lines and points off the
// plane included.
TEST_F(PathImportTest, StartCellsFindWhatTheRootFinds) {
    for (uint32_t seed : {7u, 31u}) {
        const pathm::World world = pathm::RandomWorld(seed, 24, 48, 200);
        const std::vector<uint8_t> data = pathw::Write(pathm::WorldData(world)).b;
        PathState* path = PathImport({0, 0, world.width, world.height}, (uint32_t)data.size(), data.data(), nullptr);
        ASSERT_TRUE(path);
        PathMap& map = path->staticData->map[0];
        // Without start cells both passes below would walk from the root and the comparison would
        // prove nothing.
        ASSERT_GT(map.locateCells.Count(), 100u) << "the world is large enough for start cells";
        std::vector<Vec2> points;
        // Five points per trapezoid: both top corners, the lower left corner, the middle of the
        // bottom edge and the middle of the left side, where side tests can tie exactly.
        for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
            const PathTrapezoid& t = map.trapezoids[i];
            points.push_back({t.top.left, t.top.y});
            points.push_back({t.top.right, t.top.y});
            points.push_back({t.bottom.left, t.bottom.y});
            points.push_back({(t.bottom.left + t.bottom.right) / 2, t.bottom.y});
            points.push_back({(t.top.left + t.bottom.left) / 2, (t.top.y + t.bottom.y) / 2});
        }
        for (uint32_t cy = 0; cy <= map.locateRows; ++cy)
            for (uint32_t cx = 0; cx <= map.locateColumns; ++cx)
                points.push_back({map.locateLeft + map.locateCellWidth * (float)cx,
                                  map.locateBottom + map.locateCellHeight * (float)cy});
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> x(-100, world.width + 100), y(-100, world.height + 100);
        for (int i = 0; i < 5000; ++i)
            points.push_back({x(random), y(random)});

        // Emptying locateCells makes PathFindTrapezoid start at the root, so the same path answers
        // both ways and the pointers can be compared directly. The copy lets the cells be put back
        // before the path is destroyed.
        TArray<PathQueryNode*> cells;
        cells.Assign(map.locateCells.Ptr(), map.locateCells.Count());
        std::vector<const PathTrapezoid*> fromCells, fromRoot;
        for (const Vec2& p : points)
            fromCells.push_back(PathFindTrapezoid(path, {p.x, p.y, 0, nullptr}));
        map.locateCells.Free();
        for (const Vec2& p : points)
            fromRoot.push_back(PathFindTrapezoid(path, {p.x, p.y, 0, nullptr}));
        map.locateCells.Assign(cells.Ptr(), cells.Count());
        uint32_t found = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(fromCells[i], fromRoot[i]) << points[i].x << "," << points[i].y << " seed " << seed;
            found += fromRoot[i] != nullptr;
        }
        // Guards against comparing nulls with nulls: over half of the points must lie on a
        // trapezoid.
        EXPECT_GT(found, points.size() / 2);
        PathDestroy(path);
    }
}

// One damaged field of the fixture: null, a log line naming the fault, and
// nothing left behind.
TEST_F(PathImportTest, DamagedDataIsRefused) {
    // damage edits the written bytes in place, finding most fields through the marks the writer
    // recorded, and log is a piece of the expected message. Several values sit just past the valid
    // range: the ground has trapezoids 0 and 1, so neighbour 2 is the first bad one, and with a
    // single portal so is portal index 1.
    struct Case {
        const char* what;
        void (*damage)(pathw::Written*);
        const char* log;
    } cases[] = {
        {"magic", [](pathw::Written* w) { w->b[0] ^= 1; }, "magic"},
        {"version", [](pathw::Written* w) { w->b[4] = 11; }, "version 11"},
        {"plane count 0", [](pathw::Written* w) { w->Put32("planes", 0); }, "plane count out of range"},
        {"plane count huge", [](pathw::Written* w) { w->Put32("planes", 0x40000000); }, "plane count out of range"},
        // Counts past the data: the block is never sized from them.
        {"trapezoid count", [](pathw::Written* w) { w->b[w->marks["p0.counts"] + 8] = 0xFF; w->b[w->marks["p0.counts"] + 11] = 0x7F; },
         "plane counts exceed the data"},
        {"reference count", [](pathw::Written* w) { w->b[w->marks["p0.counts"] + 31] = 0xFF; },
         "plane counts exceed the data"},
        {"neighbour", [](pathw::Written* w) { w->Put32("p0.t0", 2); }, "trapezoid neighbour out of range"},
        {"neighbour -2", [](pathw::Written* w) { w->Put32("p0.t0", 0xFFFFFFFE); }, "trapezoid neighbour out of range"},
        {"trapezoid portal", [](pathw::Written* w) { w->Put16("p0.t1.portals", 1); }, "trapezoid portal out of range"},
        {"root kind", [](pathw::Written* w) { w->Put8("p0.root", 3); }, "root kind"},
        {"root without nodes", [](pathw::Written* w) { w->Put8("p0.root", 0); w->b[w->marks["p0.counts"] + 12] = 0; },
         "root kind"},
        {"segment child", [](pathw::Written* w) { w->Put32("p0.x0", 9); }, "segment node index out of range"},
        {"segment child range",
         [](pathw::Written* w) { w->b[w->marks["p0.x0"] + 8] = 4; }, "segment node index out of range"},
        {"vertex node child", [](pathw::Written* w) { w->b[w->marks["p0.y0"] + 4] = 0x80; w->b[w->marks["p0.y0"] + 7] = 0x80; },
         "vertex node index out of range"},
        {"sink trapezoid", [](pathw::Written* w) { w->Put32("p0.s0", 2); }, "sink node trapezoid out of range"},
        {"reference none", [](pathw::Written* w) { w->Put32("p0.r0", 0xFFFFFFFF); }, "trapezoid reference out of range"},
        {"portal run", [](pathw::Written* w) { w->Put16("p0.portal0", 2); }, "portal trapezoid run out of range"},
        {"portal plane", [](pathw::Written* w) { w->b[w->marks["p0.portal0"] + 4] = 2; }, "portal plane out of range"},
        {"props", [](pathw::Written* w) { w->Put16("props", 3); }, "more props than planes"},
        {"obstacle run", [](pathw::Written* w) { w->b[w->marks["cell0"]] = 2; }, "runs past"},
        {"obstacle grid", [](pathw::Written* w) { w->Put16("obstacles", 300); }, "cut short"},
        {"end", [](pathw::Written* w) { w->b.pop_back(); }, "sub-chunk 255"},
    };
    for (const auto& c : cases) {
        pathw::Written w = pathw::Write(pathw::TwoPlanes());
        c.damage(&w);
        // Discards older lines, or a message from the previous case could satisfy the searches
        // below.
        Log();
        EXPECT_EQ(Import(w.b), nullptr) << c.what;
        std::string log = Log();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ":\n" << log;
        EXPECT_NE(log.find("Path data refused"), std::string::npos) << c.what;
    }
    // Every cut of the data is refused.
    const std::vector<uint8_t> whole = pathw::Write(pathw::TwoPlanes()).b;
    // n stops short of the full size, so every proper prefix is tried, from the empty one up;
    // Import also checks the progress tasks at each cut.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
        EXPECT_EQ(Import(cut), nullptr) << n;
    }
    // Called directly because Import always passes a progress object; here the data and the
    // progress are both null.
    EXPECT_EQ(PathImport(kRect, 0, nullptr, nullptr), nullptr);  // fails at the header
    Log();
}

}  // namespace pathimport_test
