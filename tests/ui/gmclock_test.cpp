// The clock sweep's triangles as the recording back end reads them from the
// geometry after each change of time: the sectors of a square at known
// times, a wide rectangle kept inside its edges with the area still to run
// in proportion, the end of the turn and totals that cannot be counted.
#include "grfixture.h"

#include "engine/gr/grdynvtx.h"
#include "engine/gr/grtrans.h"
#include "vx/ui/game/gmclock.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace gmclock_test {

struct Point {
    float x, y;
    bool  operator==(const Point&) const = default;
};
struct Vertex {
    float    x, y, z;
    uint32_t color;
    float    u, v;
};

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }

class GmClockTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
        device = Create();
        ASSERT_TRUE(device);
    }

    // The geometry's vertices as one draw of it hands them to the back end.
    std::vector<uint8_t> Bytes(const GmClock& clock) {
        recorder->drawn.clear();
        TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_DYNAMIC, IGrDynasetFromHandle(clock.GetGeometry())->GetId(),
                      IGrTransformStateGetId(IGrTransformGetState()));
        GrDeviceFlush(device);
        if (recorder->drawn.empty())
            return {};
        EXPECT_EQ(recorder->drawn[0].fvf, 265u);
        EXPECT_EQ(recorder->drawn[0].indexCount, 0u);
        return recorder->drawn[0].vertices;
    }
    std::vector<Vertex> Vertices(const GmClock& clock) {
        const std::vector<uint8_t> bytes = Bytes(clock);
        std::vector<Vertex> out(bytes.size() / sizeof(Vertex));
        if (!out.empty())
            memcpy(out.data(), bytes.data(), out.size() * sizeof(Vertex));
        return out;
    }
    // The corner points, with every vertex's fixed fields checked.
    std::vector<Point> Points(const GmClock& clock) {
        std::vector<Point> out;
        for (const Vertex& v : Vertices(clock)) {
            EXPECT_EQ(v.z, 0);
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
            EXPECT_EQ(v.u, 0.5f);
            EXPECT_EQ(v.v, 0.5f);
            out.push_back({v.x, v.y});
        }
        EXPECT_EQ(out.size() % 3, 0u);
        return out;
    }
    // The area the triangles cover (they never overlap).
    static double Area(const std::vector<Point>& p) {
        double area = 0;
        for (size_t i = 0; i + 2 < p.size(); i += 3)
            area += fabs(((double)p[i + 1].x - p[i].x) * ((double)p[i + 2].y - p[i].y) -
                         ((double)p[i + 2].x - p[i].x) * ((double)p[i + 1].y - p[i].y)) /
                    2;
        return area;
    }

    HGrDevice device = nullptr;
};

TEST_F(GmClockTest, ASquaresSectorsAtStartQuarterAndHalf) {
    const struct {
        float              elapsed;
        std::vector<Point> points;
    } cases[] = {
        {0,
         {{16, 16}, {16, 32}, {32, 32}, {16, 16}, {32, 32}, {32, 0}, {16, 16}, {32, 0}, {0, 0},
          {16, 16}, {0, 0}, {0, 32}, {16, 16}, {0, 32}, {16, 32}}},
        {0.25f,
         {{16, 16}, {32, 16}, {32, 0}, {16, 16}, {32, 0}, {0, 0}, {16, 16}, {0, 0}, {0, 32}, {16, 16}, {0, 32},
          {16, 32}}},
        {0.5f, {{16, 16}, {16, 0}, {0, 0}, {16, 16}, {0, 0}, {0, 32}, {16, 16}, {0, 32}, {16, 32}}},
    };
    GmClock clock;
    clock.Init(1);
    HGrModel model = clock.SetRect({0, 0, 32, 32});
    EXPECT_TRUE(model);
    for (const auto& c : cases) {
        clock.SetTime(c.elapsed, 1);
        EXPECT_EQ(Points(clock), c.points) << c.elapsed;
    }
    HandleClose(model);
    clock.Release();
}

TEST_F(GmClockTest, AWideRectangleKeepsEveryVertexInsideAndTheAreaStillToRun) {
    GmClock clock;
    clock.Init(8);
    HandleClose(clock.SetRect({0, 0, 64, 32}));
    for (int eighth = 0; eighth < 8; ++eighth) {
        clock.SetTime((float)eighth, 8);
        const std::vector<Point> points = Points(clock);
        for (const Point& p : points) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 64 && p.y >= 0 && p.y <= 32) << eighth << " " << p;
            EXPECT_FALSE(isnan(p.x) || isnan(p.y));
        }
        EXPECT_NEAR(Area(points), 2048.0 * (8 - eighth) / 8, 1e-3) << eighth;
    }
    // Half way the left half is covered, exactly.
    clock.SetTime(4, 8);
    EXPECT_EQ(Points(clock), (std::vector<Point>{{32, 16}, {32, 0}, {0, 0}, {32, 16}, {0, 0}, {0, 32}, {32, 16},
                                                  {0, 32}, {32, 32}}));
    // Between the eighths too, on a rectangle that does not start at 0.
    HandleClose(clock.SetRect({10, 20, 110, 30}));
    for (float t = 0; t < 8; t += 0.37f) {
        clock.SetTime(t, 8);
        for (const Point& p : Points(clock))
            EXPECT_TRUE(p.x >= 10 && p.x <= 110 && p.y >= 20 && p.y <= 30) << t << " " << p;
    }
    clock.Release();
}

TEST_F(GmClockTest, PastTheTotalTheLastSectorStaysAndAdvanceSaysSo) {
    GmClock clock;
    clock.Init(2);
    HandleClose(clock.SetRect({0, 0, 32, 32}));
    clock.SetTime(1.8f, 2);
    const std::vector<uint8_t> early = Bytes(clock);
    EXPECT_TRUE(clock.Advance(0.1f));
    const std::vector<uint8_t> last = Bytes(clock);
    EXPECT_NE(last, early);
    // Times that go backwards or are undefined add nothing.
    for (float dt : {-1.0f, NAN, 0.0f}) {
        EXPECT_TRUE(clock.Advance(dt)) << dt;
        EXPECT_EQ(Bytes(clock), last) << dt;
    }
    EXPECT_FALSE(clock.Advance(0.5f));
    EXPECT_TRUE(clock.IsFinished());
    EXPECT_EQ(Bytes(clock), last);
    EXPECT_FALSE(clock.Advance(0.1f));
    EXPECT_EQ(Bytes(clock), last);
    clock.Release();
}

TEST_F(GmClockTest, TotalsThatCannotCountDownFinishAtOnce) {
    for (float total : {0.0f, -3.0f, NAN, INFINITY, -INFINITY}) {
        GmClock fresh;
        fresh.Init(total);
        HandleClose(fresh.SetRect({0, 0, 32, 32}));
        EXPECT_FALSE(fresh.Advance(0.1f)) << total;
        EXPECT_TRUE(Bytes(fresh).empty()) << total;
        fresh.Release();

        // A running clock given such a total keeps what it showed.
        GmClock running;
        running.Init(4);
        HandleClose(running.SetRect({0, 0, 32, 32}));
        running.SetTime(1, 4);
        const std::vector<uint8_t> before = Bytes(running);
        running.SetTime(0, total);
        EXPECT_FALSE(running.Advance(0.1f)) << total;
        EXPECT_EQ(Bytes(running), before) << total;
        for (const Vertex& v : Vertices(running))
            EXPECT_TRUE(isfinite(v.x) && isfinite(v.y)) << total;
        running.Release();
    }
}

TEST_F(GmClockTest, BadRectanglesAndLateTimesAreRefused) {
    GmClock clock;
    clock.Init(1);
    EXPECT_ASSERTION(clock.SetRect({10, 0, 0, 10}), "MathRectIsValid(rect)");
    EXPECT_ASSERTION(clock.SetRect({0, 0, NAN, 10}), "MathRectIsValid(rect)");
    EXPECT_ASSERTION(clock.SetTime(2, 1), "elapsedSeconds <= seconds");
    clock.Release();
}

TEST_F(GmClockTest, InitAndReleaseLeaveNoHandlesBehind) {
    GmClock keeper;  // the shared material outlives the others' pairs
    keeper.Init(1);
    const unsigned before = HandleGetAllocCount();
    for (int i = 0; i < 1000; ++i) {
        GmClock clock;
        clock.Init(1);
        HandleClose(clock.SetRect({0, 0, 8, 8}));
        clock.Release();
    }
    EXPECT_EQ(HandleGetAllocCount(), before);
    keeper.Release();
    // The last clock takes the shared material with it.
    EXPECT_LT(HandleGetAllocCount(), before);
    const unsigned none = HandleGetAllocCount();
    for (int i = 0; i < 1000; ++i) {
        GmClock clock;
        clock.Init(1);
        clock.Release();
    }
    EXPECT_EQ(HandleGetAllocCount(), none);
}

}  // namespace gmclock_test
