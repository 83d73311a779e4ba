// Rows and columns: measure and arrange of child frames through the
// instance template, the placement table and the layout's misuse.
#include "ctlfixture.h"

#include "base/rtl/mem.h"

#include <algorithm>
#include <functional>

namespace ctllayout_test {

// A template control whose layout the test builds.
struct LayoutControl : CtlInstance {
    static inline std::function<void(Ui::CLayout*)> s_build;
    void BuildLayout(Ui::CLayout* layout) override {
        if (s_build)
            s_build(layout);
    }
};

using L = Ui::CLayout;

class CtlLayoutTest : public CtlTest {
protected:
    void TearDown() override {
        LayoutControl::s_build = nullptr;
        CtlTest::TearDown();
    }
    // Child frames of the spy answering MEASURE with their size (and counting the questions).
    FrameId Child(FrameId parent, int32_t code, Vec2 size) {
        FrameId f = FrameCreate(parent, 0, code, FrameSpyLone, 0, nullptr);
        spy.On(f, FRAME_MSG_MEASURE, [this, f, size](const FrameMsgHdr*, const void* p, void*) {
            ++measured[f];
            *((const FrameMsgMeasure*)p)->result = size;
        }, -1);
        return f;
    }
    FrameId Container(std::function<void(Ui::CLayout*)> build, Vec2 size = {400, 300}) {
        LayoutControl::s_build = std::move(build);
        FrameId f = FrameCreate(0, 0, 0, CtlInstanceProc<LayoutControl>, 0, nullptr);
        FrameSetRect(f, {100, 100}, size);
        return f;
    }
    static Vec2 MeasureOf(FrameId f, Vec2 available = {0, 0}) { return FrameMeasure(f, available); }
    std::map<FrameId, int> measured;
};

TEST_F(CtlLayoutTest, TheBuildersPlacementsGiveTheMarginFlags) {
    struct Case {
        uint32_t h, v;
        bool     consume;
        uint32_t flags;
    } cases[] = {
        {L::H_LEFT, L::V_TOP, false, 0x14},        {L::H_CENTER, L::V_CENTER, false, 0x02},
        {L::H_RIGHT, L::V_BOTTOM, false, 0x09},    {L::H_FILL, L::V_FILL, false, 0x60},
        {L::H_LEFT, L::V_FILL, false, 0x44},       {L::H_FILL, L::V_TOP, false, 0x30},
        {L::H_LEFT, L::V_TOP, true, 0x194},        {L::H_CENTER, L::V_TOP, true, 0x112},
        {L::H_RIGHT, L::V_CENTER, true, 0x8A},     {L::H_CENTER, L::V_CENTER, true, 0x02},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::PlaceFlags(c.h, c.v, c.consume), c.flags) << c.h << "," << c.v << "," << c.consume;
}

TEST_F(CtlLayoutTest, AColumnStacksItsControlsFromTheTop) {
    FrameId box = Container([](L* l) {
        l->BeginColumn(L::H_LEFT, L::V_TOP, true);
        l->AddControl(1, L::H_LEFT, L::V_TOP, true);
        l->AddControl(2, L::H_LEFT, L::V_TOP, true)->SetMargins(5, 0, 0, 3);
        l->End();
    });
    FrameId a = Child(box, 1, {100, 20}), b = Child(box, 2, {60, 30});
    EXPECT_EQ(MeasureOf(box).x, 100.0f);  // the wider child
    EXPECT_EQ(MeasureOf(box).y, 53.0f);   // 20 + 3 + 30
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{0, 280, 100, 300}));
    EXPECT_EQ(Placed(b), (FrameRectF{5, 247, 65, 277}));
}

TEST_F(CtlLayoutTest, ACentredChildOfARowCountsInTheMeasureButIsNotConsumed) {
    FrameId box = Container([](L* l) {
        l->BeginRow(L::H_LEFT, L::V_TOP, true);
        l->AddControl(1, L::H_LEFT, L::V_TOP, true);
        l->AddControl(2, L::H_CENTER, L::V_TOP, true);  // 0x112
        l->End();
    });
    FrameId a = Child(box, 1, {100, 20}), b = Child(box, 2, {50, 10});
    EXPECT_EQ(MeasureOf(box).x, 150.0f);
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{0, 280, 100, 300}));
    // Centred in what the row has left: 100..150 of the row's 150.
    EXPECT_EQ(Placed(b), (FrameRectF{100, 290, 150, 300}));
}

TEST_F(CtlLayoutTest, DimsFixTheirAxesAndLimitOnlyWhatTheySay) {
    struct Case {
        uint32_t type;
        Vec2     dims;
        Vec2     size;        // measured, with margins 2 all round
        bool     asksChild;
    } cases[] = {
        {L::DIMS_FIXED, {70, 40}, {74, 44}, false},  // both set: the child is not asked
        {L::DIMS_FIXED, {70, 0}, {74, 24}, true},
        {L::DIMS_MIN, {0, 50}, {104, 54}, true},     // only the set component is raised
        {L::DIMS_MIN, {30, 0}, {104, 24}, true},
        {L::DIMS_MAX, {0, 0}, {104, 24}, true},      // no limit
    };
    for (const Case& c : cases) {
        FrameId box = Container([&c](L* l) {
            l->BeginColumn(L::H_LEFT, L::V_TOP, true);
            l->AddControl(1, L::H_LEFT, L::V_TOP, true)->SetDims(c.dims, c.type)->SetMargins(2, 2, 2, 2);
            l->End();
        });
        FrameId child = Child(box, 1, {100, 20});
        Vec2 got = MeasureOf(box);
        EXPECT_EQ(got.x, c.size.x) << c.type << " " << c.dims.x << "," << c.dims.y;
        EXPECT_EQ(got.y, c.size.y) << c.type << " " << c.dims.x << "," << c.dims.y;
        EXPECT_EQ(measured[child] > 0, c.asksChild) << c.type;
        FrameDestroy(box);
    }
}

TEST_F(CtlLayoutTest, HiddenAndMissingChildrenTakeNoSpaceUnlessKept) {
    FrameId box = Container([](L* l) {
        l->BeginColumn(L::H_LEFT, L::V_TOP, true);
        l->AddControl(1, L::H_LEFT, L::V_TOP, true)->SetMargins(0, 0, 0, 5);
        l->AddControl(2, L::H_LEFT, L::V_TOP, true)->SetKeepWhenHidden(true);
        l->AddControl(3, L::H_LEFT, L::V_TOP, true)->SetKeepWhenHidden(true);  // no such child
        l->AddControl(4, L::H_LEFT, L::V_TOP, true);
        l->End();
    });
    FrameId a = Child(box, 1, {10, 20}), b = Child(box, 2, {10, 30}), d = Child(box, 4, {10, 40});
    EXPECT_EQ(MeasureOf(box).y, 95.0f);
    FrameShow(a, 0);  // its margin goes with it
    EXPECT_EQ(MeasureOf(box).y, 70.0f);
    FrameShow(b, 0);  // kept
    EXPECT_EQ(MeasureOf(box).y, 70.0f);
    Pass();
    EXPECT_EQ(Placed(d), (FrameRectF{0, 230, 10, 270}));
}

TEST_F(CtlLayoutTest, MarginsThatUseUpTheWidthMeasureTheWholeWidth) {
    FrameId box = Container([](L* l) {
        l->BeginColumn(L::H_LEFT, L::V_TOP, true);
        l->AddControl(1, L::H_LEFT, L::V_TOP, true)->SetMargins(60, 0, 40, 0);
        l->End();
    });
    Child(box, 1, {10, 20});
    EXPECT_EQ(MeasureOf(box, {100, 300}).x, 100.0f);
}

TEST_F(CtlLayoutTest, ASpacerTakesItsSizeAlongItsContainersAxis) {
    FrameId box = Container([](L* l) {
        l->BeginColumn(L::H_LEFT, L::V_TOP, true);
        l->AddSpacer(25, L::H_LEFT, L::V_TOP);
        l->AddControl(1, L::H_LEFT, L::V_TOP, true);
        l->End();
    });
    FrameId a = Child(box, 1, {10, 20});
    Vec2 size = MeasureOf(box);
    EXPECT_EQ(size.x, 10.0f);
    EXPECT_EQ(size.y, 45.0f);
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{0, 255, 10, 275}));
}

// A Measure and the Arrange right after it make one pass: each child is
// asked once for every size it is offered, the size of the measure and the
// size its placement leaves it (re-measuring the rows while arranging asks
// nobody), and the placements are those of an Arrange that asks afresh.
TEST_F(CtlLayoutTest, AMeasureAndItsArrangeAskEachChildOncePerSize) {
    FrameId box = Parent({0, 0}, {400, 300});
    std::vector<FrameId> kids;
    for (int32_t code = 1; code <= 6; ++code)
        kids.push_back(Child(box, code, {30.0f + (float)code, 12}));
    Pass();
    Ui::CLayout layout;
    layout.SetFrame(box);
    layout.BeginColumn(L::H_FILL, L::V_FILL, false);
    for (int32_t row = 0; row < 2; ++row) {
        layout.BeginRow(L::H_LEFT, L::V_TOP, true)->SetMargins(0, 0, 0, 4);
        for (int32_t col = 1; col <= 3; ++col) {
            L::SizeNode* node = layout.AddControl(row * 3 + col, L::H_LEFT, L::V_TOP, true);
            node->SetMargins(2, 0, 0, 1);
            if (row * 3 + col == 6)
                node->SetMargins(2, 2, 2, 1);
        }
        layout.End();
    }
    layout.End();
    measured.clear();
    Vec2 size;
    layout.Measure(&size, Vec2{400, 300});
    FrameRectF rect = {0, 0, 400, 300};
    layout.Arrange(&rect);
    Pass();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(measured[kids[(size_t)i]], 2) << "child " << i + 1;
    std::vector<FrameRectF> once;
    for (FrameId k : kids)
        once.push_back(Placed(k));
    EXPECT_EQ(once[0], (FrameRectF{2, 283, 33, 295}));
    EXPECT_EQ(once[3], (FrameRectF{2, 266, 36, 278}));  // below the first row's 13 and its own 4 and 1

    // A change the frame system reports between them: the Arrange asks
    // everything again, and places it all the same.
    measured.clear();
    layout.Measure(&size, Vec2{400, 300});
    FrameInvalidateSize(kids[0]);
    rect = FrameRectF{0, 0, 400, 300};
    layout.Arrange(&rect);
    Pass();
    EXPECT_EQ(measured[kids[0]], 3);
    for (size_t i = 0; i < kids.size(); ++i)
        EXPECT_EQ(Placed(kids[i]), once[i]) << "child " << i + 1;
    layout.Clear();
}

TEST_F(CtlLayoutTest, TwoHundredNodesMeasureAndArrangeWithoutAllocating) {
    FrameId box = Parent({0, 0}, {1000, 700});
    for (int32_t i = 1; i <= 160; ++i)
        FrameCreate(box, 0, i, CtlDefProc, 0, nullptr);
    Pass();
    Ui::CLayout layout;
    layout.SetFrame(box);
    layout.BeginColumn(L::H_FILL, L::V_FILL, false);
    for (int32_t row = 0; row < 20; ++row) {
        layout.BeginRow(L::H_LEFT, L::V_TOP, true);
        for (int32_t col = 0; col < 8; ++col)
            layout.AddControl(row * 8 + col + 1, L::H_LEFT, L::V_TOP, true);
        layout.End();
    }
    layout.End();
    EXPECT_EQ(layout.NodeCount(), 202u);
    Vec2 size;
    layout.Measure(&size, Vec2{1000, 700});  // the first pass may settle the frames
    FrameRectF rect = {0, 0, 1000, 700};
    layout.Arrange(&rect);
    // The count is the whole process's, and a worker thread may allocate
    // during a pass: one of three passes must make no request at all.
    uint32_t fewest = UINT32_MAX;
    for (int attempt = 0; attempt < 3 && fewest; ++attempt) {
        const uint32_t before = MemGetRequestCount();
        layout.Measure(&size, Vec2{1000, 700});
        rect = FrameRectF{0, 0, 1000, 700};
        layout.Arrange(&rect);
        fewest = std::min(fewest, MemGetRequestCount() - before);
    }
    EXPECT_EQ(fewest, 0u);
}

// Without the frame system: the layout's own checks.
TEST(CtlLayoutDeathTest, MisuseIsAnAssertion) {
    EXPECT_ASSERTION(
        {
            Ui::CLayout l;
            l.SetFrame(1);
            l.BeginColumn(L::H_LEFT, L::V_TOP, true);
            l.BeginRow(L::H_LEFT, L::V_TOP, true);
            l.AddSpacer(5, L::H_LEFT, L::V_TOP);
            l.End();  // the column stays open
            Vec2 size;
            l.Measure(&size, Vec2{100, 100});
        },
        "node == NULL");
    EXPECT_ASSERTION(Ui::CLayout::ValidateFlags(L::LEFT | L::RIGHT | L::TOP),
                     "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    EXPECT_ASSERTION(
        {
            Ui::CLayout l;
            l.AddControl(1, L::H_LEFT, L::V_TOP, true);
        },
        "m_nodes.Count() != 0");
}

}  // namespace ctllayout_test
