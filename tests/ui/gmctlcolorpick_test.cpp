// The colour picker and the animated selection ring: the grid, the swatch
// spring and the ring's geometry as tables, then the picker in a frame (its
// swatches, the checked swatch's ring, clicks and refused records) and the
// ring's timer, which runs only while the ring is shown.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameinputint.h"
#include "vx/ui/controls/uictlanimselection.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"

#include <math.h>
#include <string>

namespace {

// ---- The rules ----------------------------------------------------------------------

TEST(GmCtlColorPickRules, SevenColoursInTwoRowsMakeFourColumnsFromTheTop) {
    // Seven colours over two rows round up to four columns, so a 200 x 100 area gives min(200 / 4,
    // 100 / 2) = 50 per side. Y grows upward: index 0 has y 50 to 100, and index 4, the first of
    // the second row, has y 0 to 50.
    const struct {
        uint32_t   index;
        FrameRectF cell;
    } cases[] = {{0, {0, 50, 50, 100}}, {3, {150, 50, 200, 100}}, {4, {0, 0, 50, 50}}, {6, {100, 0, 150, 50}}};
    for (const auto& c : cases) {
        FrameRectF r = {};
        ASSERT_TRUE(GmCtlColorPickCell(7, 2, 200, 100, c.index, &r)) << c.index;
        EXPECT_EQ(r, c.cell) << c.index;
    }
    // The cell is the smaller of the two fits.
    FrameRectF r = {};
    // Here the width would allow 400 / 4 = 100 but the height only 100 / 2 = 50, so cells stay
    // square at 50. Index 1 starts at x 50, which shows that the spare width stays on the right
    // and the grid isn't centred.
    ASSERT_TRUE(GmCtlColorPickCell(7, 2, 400, 100, 1, &r));
    EXPECT_EQ(r, (FrameRectF{50, 50, 100, 100}));
    // No rows, no colours, an index past the count or an empty size place nothing.
    const struct {
        // Index 7 with seven colours is the first one past the end. The NAN row matters because
        // NaN fails ordinary comparisons, so a plain "less than or equal to zero" test would let
        // it through.
        uint32_t count, rows, index;
        float    w, h;
    } refused[] = {{7, 0, 0, 200, 100}, {0, 2, 0, 200, 100}, {7, 2, 7, 200, 100}, {7, 2, 0, 0, 100},
                   {7, 2, 0, 200, -1},  {7, 2, 0, NAN, 100}};
    for (const auto& c : refused)
        EXPECT_FALSE(GmCtlColorPickCell(c.count, c.rows, c.w, c.h, c.index, &r)) << c.count << " " << c.rows;
}

TEST(GmCtlColorPickRules, TheSwatchSpringGrowsWithoutOvershoot) {
    // The caller owns both values and hands them back at every step. The spring keeps no state of
    // its own, so losing the velocity between frames would restart the motion each time.
    float scale = GM_CTL_COLOR_SWATCH_REST, velocity = 0;
    const float span = GM_CTL_COLOR_SWATCH_GROWN - GM_CTL_COLOR_SWATCH_REST;
    float at100ms = 0;
    for (int frame = 1; frame <= 15; ++frame) {  // 60 Hz for a quarter of a second
        GmCtlColorSwatchSpring(&scale, &velocity, GM_CTL_COLOR_SWATCH_GROWN, GM_CTL_COLOR_SWATCH_PERIOD, 1.0f / 60);
        // Checked on every frame without tolerance, because an overshoot that settles again would
        // not show in the final value. Frame 6 is 6 / 60 = 0.1 s, the moment sampled for the shape
        // of the curve.
        EXPECT_LE(scale, GM_CTL_COLOR_SWATCH_GROWN) << frame;
        if (frame == 6)
            at100ms = (scale - GM_CTL_COLOR_SWATCH_REST) / span;
    }
    EXPECT_NEAR(at100ms, 0.75f, 0.1f) << "about three quarters of the way at 0.1 s";
    EXPECT_NEAR(scale, GM_CTL_COLOR_SWATCH_GROWN, 0.01f * GM_CTL_COLOR_SWATCH_GROWN);
    // A step that is not a time changes nothing.
    const float kept = scale;
    // The target is now the rest size, so a step that was wrongly applied would pull the grown
    // swatch back and break the exact comparison below.
    GmCtlColorSwatchSpring(&scale, &velocity, GM_CTL_COLOR_SWATCH_REST, GM_CTL_COLOR_SWATCH_PERIOD, 0);
    GmCtlColorSwatchSpring(&scale, &velocity, GM_CTL_COLOR_SWATCH_REST, GM_CTL_COLOR_SWATCH_PERIOD, NAN);
    EXPECT_EQ(scale, kept);
}

TEST(UiCtlAnimSelectionRules, TheRingRunsItsTextureAroundBothRectangles) {
    for (float border : {UI_CTL_ANIM_SELECTION_BORDER, UI_CTL_ANIM_SELECTION_BORDER_THIN}) {
        // Vertices 0 to 4 go round the outer unit square and 5 to 9 round the inner one, inset by
        // the border. Four corners need five vertices per ring because the closing corner must
        // carry u = 1 while the same corner at the start carries u = 0.
        UiArtVertex v[UI_CTL_ANIM_SELECTION_VERTICES];
        uint16_t indices[UI_CTL_ANIM_SELECTION_INDICES];
        UiCtlAnimSelectionRing(border, 0.5f, 1, v, indices);
        const float us[5] = {0, 0.25f, 0.5f, 0.75f, 1};
        for (unsigned i = 0; i < 5; ++i) {
            EXPECT_EQ(v[i].u, us[i]);
            EXPECT_EQ(v[5 + i].u, us[i]);
            EXPECT_EQ(v[i].v, 0.5f);
            EXPECT_EQ(v[5 + i].v, 1.0f);
            EXPECT_TRUE(v[i].x == 0 || v[i].x == 1) << i;
            // The inner corners are compared with a tolerance since 1 - border may round, while
            // the outer ones are exactly 0 or 1.
            EXPECT_TRUE(fabsf(v[5 + i].x - border) < 1e-6f || fabsf(v[5 + i].x - (1 - border)) < 1e-6f) << i;
        }
        EXPECT_EQ(v[0].x, v[4].x) << "the first vertex repeated closes the ring";
        EXPECT_EQ(v[5].y, v[9].y);
        for (uint16_t i : indices)
            EXPECT_LT(i, UI_CTL_ANIM_SELECTION_VERTICES);
    }
    // The scroll keeps the fraction only.
    EXPECT_FLOAT_EQ(UiCtlAnimSelectionScroll(0.9f, 0.5f, 0.4f), 0.1f);
    // The finite case is 0.9 + 0.5 * 0.4 = 1.1, kept as 0.1. An infinite factor has no usable
    // fraction, so the old offset of 0.25 must come back unchanged.
    EXPECT_FLOAT_EQ(UiCtlAnimSelectionScroll(0.25f, 0.2f, INFINITY), 0.25f);
}

// ---- In a frame ---------------------------------------------------------------------------

class GmCtlColorPickTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        parent = Parent();
        RecordNotifications(parent);
    }
    // The frames go first, followed by a pass, while the window set up by the base class still
    // exists.
    void TearDown() override {
        FrameDestroy(parent);
        Pass();
        UiWindowTest::TearDown();
    }
    // The create record lives on this stack frame and is passed by address, so it stays valid
    // through both passes. The colours it points to belong to the fixture. Control id 3 is what
    // later appears at the front of the recorded note.
    FrameId Picker(uint32_t count, uint32_t rows, uint32_t selected, uint32_t firstIsEmpty = 0) {
        const GmCtlColorPickCreate c = {colors, 0, firstIsEmpty, count, rows, selected};
        FrameId f = Control(parent, GmCtlColorPickProc, 0, {100, 100}, {200, 100}, 3, (uintptr_t)&c);
        Pass();
        Pass();
        return f;
    }
    // A swatch's child id is its colour index, and the ring is child 0 of the swatch. The ring is
    // looked up by visibility because an unchecked swatch hides it.
    static bool RingShown(FrameId picker, int32_t swatch) {
        return FrameIsShown(FrameGetChild(FrameGetChild(picker, swatch), 0)) != 0;
    }
    uint32_t colors[7] = {0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7};
    FrameId  parent = 0;
};

TEST_F(GmCtlColorPickTest, SwatchesFillTheGridAndTheCheckedOneCarriesTheRunningRing) {
    FrameId f = Picker(7, 2, 2, 1);
    for (int32_t i = 0; i < 7; ++i)
        ASSERT_TRUE(FrameGetChild(f, i)) << i;
    EXPECT_FALSE(FrameGetChild(f, 7));
    EXPECT_EQ(Placed(FrameGetChild(f, 6)), (FrameRectF{100, 0, 150, 50}));
    // The empty first swatch is framed but shows no colour.
    EXPECT_TRUE(uih::LayerItems(FrameGetChild(f, 0), 0).empty());
    // Layer 1 holds the swatch's border and layer 0 its colour, so the empty swatch has an item on
    // the first and none on the second.
    EXPECT_EQ(uih::LayerItems(FrameGetChild(f, 0), 1).size(), 1u);
    EXPECT_EQ(uih::LayerItems(FrameGetChild(f, 1), 0).size(), 1u);

    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(RingShown(f, i), i == 2) << i;
    EXPECT_EQ(FrameTimerFrameCount(), 1u) << "hidden rings run no timer";
    uint32_t selected = 0;
    CtlCallMsg(f, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 2u);

    // A click through the picker moves the check, the ring and the selection.
    CtlSendPtr(f, GM_CTL_COLOR_PICK_MSG_CLICK, (const void*)(uintptr_t)4);
    Pass();
    CtlCallMsg(f, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 4u);
    // The note starts with the picker's id 3 and ends with the clicked index 4. Recording began
    // before the picker was made, so a single note also shows that the initial selection told the
    // parent nothing.
    EXPECT_EQ(TakeNotes(), "3:6:4");
    EXPECT_TRUE(RingShown(f, 4));
    EXPECT_FALSE(RingShown(f, 2));
    EXPECT_EQ(FrameTimerFrameCount(), 1u);

    // The index equal to the count is outside the grid.
    EXPECT_ASSERTION(CtlSendPtr(f, GM_CTL_COLOR_PICK_MSG_CLICK, (const void*)(uintptr_t)7), "colorIndex < m_colorCount");
    CtlCallMsg(f, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 4u);

    // Swatch 4's ring is still shown here, so destroying the picker must also stop a running
    // timer.
    FrameDestroy(f);
    Pass();
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

TEST_F(GmCtlColorPickTest, NoRowsOrNoColoursMakeAnEmptyPicker) {
    // The two rounds are seven colours with no rows, then two rows with no colours. The click on
    // index 0 fails the count check in both, so a picker without rows also holds a colour count of
    // zero.
    for (uint32_t rows : {0u, 2u}) {
        FrameId f = Picker(rows ? 0 : 7, rows, 0);
        EXPECT_FALSE(FrameGetChild(f, 0)) << rows;
        EXPECT_ASSERTION(CtlSendPtr(f, GM_CTL_COLOR_PICK_MSG_CLICK, (const void*)(uintptr_t)0),
                         "colorIndex < m_colorCount");
        FrameDestroy(f);
    }
}

TEST_F(GmCtlColorPickTest, AHoveredSwatchGrowsToItsCell) {
    FrameId f = Picker(7, 2, GM_CTL_COLOR_PICK_NONE);
    FrameId s = FrameGetChild(f, 1);
    const float rest = uih::LayerItems(s, 1).at(0).rect.x1 - uih::LayerItems(s, 1).at(0).rect.x0;
    EXPECT_NEAR(rest, 50 * GM_CTL_COLOR_SWATCH_REST, 0.5f);
    const FrameRectF cell = Placed(s);
    // The cell is relative to the picker, which sits at (100, 100). Swatch 1 covers 50 to 100 on
    // both axes, so the pointer goes to (175, 175).
    MoveTo(Vec2{100 + (cell.x0 + cell.x1) / 2, 100 + (cell.y0 + cell.y1) / 2});
    // Twenty passes of 16 ms make 320 ms, longer than the quarter second in which the spring table
    // gets within one percent of full size.
    for (int i = 0; i < 20; ++i)
        Pass(16);
    const float grown = uih::LayerItems(s, 1).at(0).rect.x1 - uih::LayerItems(s, 1).at(0).rect.x0;
    EXPECT_NEAR(grown, 50, 0.5f);
}

TEST_F(GmCtlColorPickTest, TheRingRunsItsTimerOnlyWhileShown) {
    FrameId ring = Control(parent, UiCtlAnimSelectionProc, FRAME_STYLE_HIDDEN, {10, 10}, {40, 40});
    Pass();
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
    FrameShow(ring, 1);
    Pass();
    EXPECT_EQ(FrameTimerFrameCount(), 1u);
    EXPECT_EQ(uih::LayerItems(ring, 9).size(), 1u);
    FrameShow(ring, 0);
    Pass(100);
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
    // Shown and destroyed with no pass between, so the timer must end with the frame even if the
    // ring never got a frame to run in.
    FrameShow(ring, 1);
    FrameDestroy(ring);
    Pass(100);
    EXPECT_EQ(FrameTimerFrameCount(), 0u);
}

}  // namespace
