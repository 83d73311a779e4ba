// The progress bars: the textured bar's quads against hand-worked figures,
// the fade curve, colour blend, rate arrows and pulse spring, then each bar
// on the harness read back layer by layer through chosen elapsed times.
#include "uiharness.h"

#include "base/rtl/handle.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grmodelint.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlprogress.h"

#include <math.h>
#include <string>

namespace {

using uih::LayerItems;
using uih::UiStartTest;

std::string Quads(const FrameRectF& rect, uint32_t width, uint32_t cA, uint32_t cB, uint32_t current,
                  uint32_t maximum) {
    const UiCtlProgressFillSource source = {nullptr, 0, 0, 1, 1, width, 16, cA, cB};
    UiCtlProgressQuad q[3];
    const uint32_t n = UiCtlProgressFillQuads(rect, source, current, maximum, q);
    std::string out;
    char line[96];
    for (uint32_t i = 0; i < n; ++i) {
        snprintf(line, sizeof line, "%s%g..%g u %.8g..%.8g", i ? " | " : "", q[i].x0, q[i].x1, q[i].u0, q[i].u1);
        out += line;
    }
    return out;
}

TEST(UiCtlProgressFill, QuadsOfTheActionAndStatImages) {
    const FrameRectF bar = {0, 0, 100, 16};
    struct Case {
        uint32_t    width, cA, cB, current, maximum;
        const char* quads;
    };
    // Worked by hand from the placement rule: h = round((x1 - x0 - d) f),
    // the image's column cA at min(h, h + d).
    const Case cases[] = {
        // 256-wide action image, cB right of cA: nothing left of x0 to stretch.
        {256, 180, 186, 0, 100, "0..76 u 0.703125..1 | 76..100 u 1..1"},
        {256, 180, 186, 50, 100, "0..100 u 0.51953125..0.91015625"},
        {256, 180, 186, 100, 100, "0..100 u 0.3359375..0.7265625"},
        // 16-wide stat image, cB left of cA: the half bar's tie rounds up.
        {16, 5, 4, 50, 100, "0..45 u 0..0 | 45..63 u 0..1 | 63..100 u 1..1"},
        {16, 5, 4, 100, 100, "0..95 u 0..0 | 95..100 u 0..0.1875"},
        // A maximum of 0 is an empty bar; past the maximum a full one.
        {256, 180, 186, 7, 0, "0..76 u 0.703125..1 | 76..100 u 1..1"},
        {16, 5, 4, 500, 100, "0..95 u 0..0 | 95..100 u 0..0.1875"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quads(bar, c.width, c.cA, c.cB, c.current, c.maximum), c.quads)
            << c.width << " wide at " << c.current << " / " << c.maximum;
    // An empty, inverted or non-finite bar and an image of no width build nothing.
    EXPECT_EQ(Quads(FrameRectF{10, 0, 10, 16}, 256, 180, 186, 1, 2), "");
    EXPECT_EQ(Quads(FrameRectF{0, 16, 100, 0}, 256, 180, 186, 1, 2), "");
    EXPECT_EQ(Quads(FrameRectF{0, 0, INFINITY, 16}, 256, 180, 186, 1, 2), "");
    EXPECT_EQ(Quads(FrameRectF{0, 0, NAN, 16}, 256, 180, 186, 1, 2), "");
    EXPECT_EQ(Quads(bar, 0, 0, 0, 1, 2), "");
}

TEST(UiCtlProgressFill, FadeCurveAndColourBlend) {
    const float b = 0.3f;
    EXPECT_EQ(UiCtlProgressSmoothStep(b, b), 0.0f);
    EXPECT_EQ(UiCtlProgressSmoothStep(0, b), 1.0f);
    EXPECT_FLOAT_EQ(UiCtlProgressSmoothStep(b / 2, b), 0.5f);
    EXPECT_EQ(UiCtlProgressSmoothStep(0.1f, 0), 1.0f);
    EXPECT_EQ(UiCtlProgressSmoothStep(0.1f, -1), 1.0f);
    EXPECT_EQ(UiCtlProgressSmoothStep(2 * b, b), 0.0f);  // clamped

    struct Case {
        float    left;
        uint32_t from, to, color;
    };
    const Case cases[] = {
        {0.5f, 0xFF000000, 0xFFFFFFFF, 0xFF000000},  {0.25f, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {0.1f, 0xFF000000, 0xFFFFFFFF, 0xFFE4E4E4},  {0, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0.9f, 0x12345678, 0xFFFFFFFF, 0x12345678},  {-1, 0x12345678, 0x00000000, 0x00000000},
        // Falling channels floor too: 255 - 0.5 x 255 = 127.5.
        {0.25f, 0xFFFFFFFF, 0x00000000, 0x7F7F7F7F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlProgressBlendColor(c.left, c.from, c.to), c.color) << c.left;
}

std::string Arrows(const FrameRectF& bounds, int32_t arrows, float textWidth) {
    FrameRectF r[8];
    const uint32_t n = UiCtlProgressRateArrowRects(bounds, arrows, 16, textWidth, r, 8);
    std::string out;
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(r[i].x1 - r[i].x0, 10) << i;
        EXPECT_EQ(r[i].y0, bounds.y0 + (bounds.y1 - bounds.y0) / 2 - 8) << i;
        out += (i ? " " : "") + std::to_string((int)r[i].x0) + ".." + std::to_string((int)r[i].x1);
    }
    return out;
}

TEST(UiCtlProgressFill, RateArrowsBesideTheTextAndInsideTheBar) {
    const FrameRectF bar = {0, 0, 200, 16};
    EXPECT_EQ(Arrows(bar, 3, 30), "125..135 135..145 145..155");
    EXPECT_EQ(Arrows(bar, -3, 30), "65..75 55..65 45..55");
    // Without text the gap is three arrows wide.
    EXPECT_EQ(Arrows(bar, 1, 0), "115..125");
    // A wide text pushes them to the edge; more than fit stop at it.
    EXPECT_EQ(Arrows(bar, 2, 170), "170..180 180..190");
    EXPECT_EQ(Arrows(FrameRectF{0, 0, 60, 16}, 7, 0), "0..10 10..20 20..30 30..40 40..50");
    EXPECT_EQ(Arrows(FrameRectF{0, 0, 60, 16}, -7, 0), "50..60 40..50 30..40 20..30 10..20");
    EXPECT_EQ(Arrows(FrameRectF{0, 0, 8, 16}, 1, 0), "");
}

TEST(UiCtlProgressPulse, SpringStepsDecayWithoutOvershootAndCapped) {
    float value = 1, velocity = 0;
    const float values[3] = {0.997875f, 0.991865f, 0.982479f};
    const float velocities[3] = {-0.249469f, -0.466760f, -0.654986f};
    for (int i = 0; i < 3; ++i) {
        UiCtlProgressPulseStep(&value, &velocity, 0, UI_CTL_PROGRESS_PULSE_PERIOD, 1.0f / 60);
        EXPECT_NEAR(value, values[i], 1e-5) << i;
        EXPECT_NEAR(velocity, velocities[i], 1e-5) << i;
    }
    for (int i = 0; i < 600; ++i) {
        const float before = value;
        UiCtlProgressPulseStep(&value, &velocity, 0, UI_CTL_PROGRESS_PULSE_PERIOD, 1.0f / 60);
        ASSERT_GE(value, 0) << i;
        ASSERT_LE(value, before) << i;
    }
    EXPECT_LT(value, 1e-4);

    // Foreground: each channel moved towards white by the value; alpha by
    // the square of the opacity.
    EXPECT_EQ(UiCtlProgressPulseColor(0xFF204080, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(UiCtlProgressPulseColor(0xFF204080, 0, 1), 0xFF204080u);
    EXPECT_EQ(UiCtlProgressPulseColor(0xFF000000, 0.5f, 1), 0xFF808080u);
    EXPECT_EQ(UiCtlProgressPulseColor(0xFF000000, 0, 0.5f) >> 24, 64u);
}

TEST(UiCtlProgressStat, FillSourceOfEverySkinAndTeamColour) {
    // Rows: skins 0 to 9; columns: team colours 0 to 7, then 8 (none).
    const uint32_t table[10][9] = {
        {18, 18, 18, 18, 18, 18, 18, 18, 0}, {18, 18, 18, 18, 18, 18, 18, 18, 1},
        {18, 18, 18, 18, 18, 18, 18, 18, 2}, {18, 18, 18, 18, 18, 18, 18, 18, 3},
        {18, 18, 18, 18, 18, 18, 18, 18, 4}, {10, 11, 12, 13, 14, 15, 16, 17, 5},
        {18, 18, 18, 18, 18, 18, 18, 18, 6}, {18, 18, 18, 18, 18, 18, 18, 18, 8},
        {18, 18, 18, 18, 18, 18, 18, 18, 9}, {18, 18, 18, 18, 18, 18, 18, 18, 18},
    };
    for (uint32_t skin = 0; skin < 10; ++skin)
        for (uint32_t color = 0; color < 9; ++color)
            EXPECT_EQ(UiCtlProgressStatFillSource(skin, color), table[skin][color]) << skin << " " << color;
}

//============================================================================
// The bars on the harness
//============================================================================

class UiProgressTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    FrameId Bar(FrameProc proc, uint32_t style, Vec2 size = {100, 16}) {
        FrameId f = Control(panel, proc, style, Vec2{100, 100}, size);
        Render();
        return f;
    }
    // One timing message of exactly dt seconds, then a render.
    void Timing(float dt) {
        float t[2] = {dt, dt};
        FrameBroadcastSystem(FRAME_MSG_TIMING, t, nullptr);
        Render();
    }
    void Render() { Step(0.016f); }
    static uint32_t Alpha(const uih::LayerItem& item) { return item.color >> 24; }
    // Where the world transform of a layer's first model puts the unit
    // square: "x0 y0 x1 y1".
    static std::string Placement(FrameId frameId, unsigned layer) {
        const Frame* frame = FrameLookup(frameId);
        if (!frame || !frame->content.layers[layer].Count())
            return "none";
        const GrMatrix* m = IGrModelGetWorldTransform(IGrModelFromHandle(frame->content.layers[layer][0]), 0);
        if (!m)
            return "none";
        char text[96];
        snprintf(text, sizeof text, "%g %g %g %g", m->m[0][3], m->m[1][3], m->m[0][3] + m->m[0][0],
                 m->m[1][3] + m->m[1][1]);
        return text;
    }
    FrameId panel = 0;
};

TEST_F(UiProgressTest, ActionBarDrawsItsSkinAndCrossFadesBetweenSkins) {
    FrameId bar = Bar(UiCtlProgressActionProc, 0);
    CtlProgressSetMaximum(bar, 100);
    CtlProgressSetCurrent(bar, 50);
    Render();
    // No skin: the plain bar, magenta up to the value.
    ASSERT_EQ(LayerItems(bar, 4).size(), 1u);
    EXPECT_TRUE(LayerItems(bar, 5).empty());

    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)2, nullptr);
    Render();
    std::vector<uih::LayerItem> fill = LayerItems(bar, 4);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].rect, (FrameRectF{0, 0, 92, 12})) << "the client: insets 4, 2, 4, 2";
    EXPECT_TRUE(LayerItems(bar, 5).empty()) << "from no skin it cuts over";

    // 2 -> 3: the new skin at once, the old on top fading over 0.3 s.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)3, nullptr);
    Render();
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 255u);
    Timing(0.1f);
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    // 0.2 s left of 0.3: c = 1/3, weight 7/27, alpha round(255 x 20/27) = 189.
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 189u);
    // The same skin again starts nothing.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)3, nullptr);
    Timing(0.1f);
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    Timing(0.1f);
    Timing(0.1f);
    EXPECT_TRUE(LayerItems(bar, 5).empty());
    // Skin 4 (plain) cuts over.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)4, nullptr);
    Render();
    EXPECT_TRUE(LayerItems(bar, 5).empty());
    // An elapsed time that is not finite moves nothing (and is logged).
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)2, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)3, nullptr);
    Render();
    Timing(NAN);
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 255u);
    // A long frame moves a fade by one capped step only.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)0, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)1, nullptr);
    Render();
    Timing(5.0f);
    EXPECT_EQ(LayerItems(bar, 5).size(), 1u);
}

TEST_F(UiProgressTest, ActionBarFlashRisesThenFallsAndFollowsOpacity) {
    FrameId bar = Bar(UiCtlProgressActionProc, 0);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH, nullptr, nullptr);
    Render();
    ASSERT_EQ(LayerItems(bar, 9).size(), 1u);
    EXPECT_EQ(LayerItems(bar, 9)[0].art, 205423u);
    EXPECT_EQ(Alpha(LayerItems(bar, 9)[0]), 0u);
    // Weights at 0.1, 0.2, 0.7 s: 0.5, 1, 0.5; gone at 1.2 s.
    const struct {
        int steps;
        uint32_t alpha;
    } marks[] = {{1, 128}, {1, 255}, {5, 128}};
    for (const auto& m : marks) {
        for (int i = 0; i < m.steps; ++i)
            Timing(0.1f);
        ASSERT_EQ(LayerItems(bar, 9).size(), 1u);
        EXPECT_NEAR(Alpha(LayerItems(bar, 9)[0]), m.alpha, 1u);
    }
    for (int i = 0; i < 5; ++i)
        Timing(0.1f);
    EXPECT_TRUE(LayerItems(bar, 9).empty());

    // The second kind's art; a flash while one runs starts again from 0.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT, nullptr, nullptr);
    Timing(0.1f);
    Timing(0.1f);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT, nullptr, nullptr);
    Render();
    ASSERT_EQ(LayerItems(bar, 9).size(), 1u);
    EXPECT_EQ(LayerItems(bar, 9)[0].art, 205425u);
    EXPECT_EQ(Alpha(LayerItems(bar, 9)[0]), 0u);

    // Half opacity: every kept model at 128.
    FrameSetOpacity(bar, 0.5f);
    Render();
    for (unsigned layer : {4u, 8u})
        for (const uih::LayerItem& item : LayerItems(bar, layer))
            EXPECT_EQ(Alpha(item), 128u) << layer;
}

TEST_F(UiProgressTest, ActionBarTextOnlyOnATallEnoughHorizontalBar) {
    // The test font's cells are 14 high: text from 12 units of client up
    // (frames 4 higher for the insets).
    struct Case {
        Vec2 size;
        bool text;
    } cases[] = {{{100, 20}, true}, {{100, 16}, true}, {{100, 15}, false}, {{20, 100}, false}};
    for (const Case& c : cases) {
        FrameId bar = Bar(UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT, c.size);
        CtlProgressSetCurrent(bar, 40);
        Render();
        EXPECT_EQ(!LayerItems(bar, 6).empty(), c.text) << c.size.x << " x " << c.size.y;
        EXPECT_EQ(LayerItems(bar, 8).size(), 1u) << "the border";
        FrameDestroy(bar);
    }
}

TEST_F(UiProgressTest, VerticalBarsAreBuiltLyingDownAndTurnedBack) {
    FrameId bar = Bar(UiCtlProgressStatProc, 0, Vec2{16, 100});
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)0, nullptr);
    CtlProgressSetCurrent(bar, 100);
    Render();
    std::vector<uih::LayerItem> fill = LayerItems(bar, 4);
    ASSERT_EQ(fill.size(), 1u);
    // Built in the horizontal frame: x along the bar's height, y below zero.
    EXPECT_EQ(fill[0].rect, (FrameRectF{0, -12, 96, 0})) << "the client: insets of 2";
    EXPECT_TRUE(LayerItems(bar, 8).empty()) << "no text on a vertical bar";
}

// The fill and the ghost are kept across value changes and moved in place:
// each draws what a bar made at that value draws, and a bar turned
// vertical and back is unrotated again.
TEST_F(UiProgressTest, StatBarKeepsItsFillAndGhostModelsAsTheValuesMove) {
    // The model object (each layer holds a handle of its own).
    auto firstModel = [](FrameId bar, unsigned layer) -> CIGrModel* {
        const Frame* frame = FrameLookup(bar);
        return frame && frame->content.layers[layer].Count() ? IGrModelFromHandle(frame->content.layers[layer][0])
                                                             : nullptr;
    };
    FrameId bar = Bar(UiCtlProgressStatProc, 0);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)0, nullptr);
    CtlProgressSetCurrent(bar, 30);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)40, nullptr);
    Render();
    CIGrModel* const fill = firstModel(bar, 4);
    CIGrModel* const ghost = firstModel(bar, 5);
    ASSERT_TRUE(fill && ghost);
    const std::vector<float> before = LayerItems(bar, 4)[0].vertices;
    for (uint32_t value : {45u, 60u}) {
        CtlProgressSetCurrent(bar, value);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)(uintptr_t)(value + 20), nullptr);
        Render();
        EXPECT_EQ(firstModel(bar, 4), fill) << value;
        EXPECT_EQ(firstModel(bar, 5), ghost) << value;
        FrameId fresh = Bar(UiCtlProgressStatProc, 0);
        FrameSendMsg(fresh, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)0, nullptr);
        CtlProgressSetCurrent(fresh, value);
        FrameSendMsg(fresh, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)(uintptr_t)(value + 20), nullptr);
        Render();
        for (unsigned layer : {4u, 5u}) {
            ASSERT_EQ(LayerItems(bar, layer).size(), 1u) << value;
            EXPECT_EQ(LayerItems(bar, layer)[0].vertices, LayerItems(fresh, layer)[0].vertices) << value << " " << layer;
        }
        FrameDestroy(fresh);
    }
    EXPECT_NE(LayerItems(bar, 4)[0].vertices, before);

    const std::string flat = Placement(bar, 4);
    FrameSetRect(bar, Vec2{100, 100}, Vec2{16, 100});
    Render();
    EXPECT_NE(Placement(bar, 4), flat);
    FrameSetRect(bar, Vec2{100, 100}, Vec2{100, 16});
    Render();
    EXPECT_EQ(Placement(bar, 4), flat);
}

TEST_F(UiProgressTest, StatBarGhostFadeDimmingAndStatusIcon) {
    FrameId bar = Bar(UiCtlProgressStatProc, 0);
    CtlProgressSetCurrent(bar, 30);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR, (const void*)3, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)2, nullptr);
    Render();
    // Team colour with a skin other than team health: the plain bar, two quads.
    ASSERT_EQ(LayerItems(bar, 4).size(), 1u);
    EXPECT_TRUE(LayerItems(bar, 5).empty()) << "the initial ghost value never draws";

    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)5, nullptr);  // from plain: no fade
    Render();
    EXPECT_TRUE(LayerItems(bar, 5).empty());
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR, (const void*)4, nullptr);  // 13 -> 14 fades
    Render();
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 255u);
    Timing(0.1f);
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 128u);
    // A ghost below the maximum hides the fading bar; at the maximum it draws nothing.
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)60, nullptr);
    Render();
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u);
    EXPECT_EQ(Alpha(LayerItems(bar, 5)[0]), 255u);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)100, nullptr);
    Timing(0.1f);
    Render();
    EXPECT_TRUE(LayerItems(bar, 5).empty());

    const struct {
        bool first, second;
        uint32_t art;
    } icons[] = {{true, false, 205439}, {false, true, 205440}, {true, true, 205441}, {false, false, 0}};
    for (const auto& c : icons) {
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_STATUS, (const void*)(uintptr_t)c.first, nullptr);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_STATUS_ALT, (const void*)(uintptr_t)c.second, nullptr);
        Render();
        std::vector<uih::LayerItem> icon = LayerItems(bar, 9);
        EXPECT_EQ(icon.empty() ? 0 : icon[0].art, c.art) << c.first << c.second;
    }
    EXPECT_EQ(LayerItems(bar, 6).size(), 1u);
    EXPECT_EQ(LayerItems(bar, 6)[0].art, 205438u);

    // Dimmed: a skin change cuts over, every model at alpha 60.
    FrameId dim = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STAT_STYLE_DIMMED | UI_CTL_PROGRESS_STAT_STYLE_LARGE_BORDER);
    FrameSendMsg(dim, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)1, nullptr);
    FrameSendMsg(dim, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)2, nullptr);
    Render();
    EXPECT_TRUE(LayerItems(dim, 5).empty());
    ASSERT_EQ(LayerItems(dim, 6).size(), 1u);
    EXPECT_EQ(LayerItems(dim, 6)[0].art, 205437u);
    for (unsigned layer : {4u, 6u})
        for (const uih::LayerItem& item : LayerItems(dim, layer))
            EXPECT_EQ(Alpha(item), 60u) << layer;
}

TEST_F(UiProgressTest, StatBarArrowsKeepTheWidestTextAndOverflowTextOnVerticalBars) {
    FrameId bar = Bar(UiCtlProgressStatProc, CTL_PROGRESS_STYLE_COUNT, Vec2{200, 16});
    CtlProgressSetMaximum(bar, 1000);
    CtlProgressSetCurrent(bar, 1000);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_ARROWS, (const void*)3, nullptr);
    Render();
    auto arrowLefts = [&] {
        std::string out;
        for (const uih::LayerItem& item : LayerItems(bar, 8))
            if (item.rect.x1 - item.rect.x0 < 12)
                out += std::to_string((int)item.rect.x0) + " ";
        return out;
    };
    // "1000 / 1000" then "1 / 1000"; arrows 14 x 10/16 wide, whole pixels.
    const std::string wide = arrowLefts();
    EXPECT_NE(wide, "");
    CtlProgressSetCurrent(bar, 1);  // "1 / 1000": narrower
    Render();
    EXPECT_EQ(arrowLefts(), wide) << "the arrows do not move inwards";

    FrameId tall = Bar(UiCtlProgressStatProc, CTL_PROGRESS_STYLE_PERCENT | UI_CTL_PROGRESS_STAT_STYLE_OVERFLOW,
                       Vec2{16, 100});
    CtlProgressSetCurrent(tall, 50);
    Render();
    EXPECT_FALSE(LayerItems(tall, 8).empty());
}

TEST_F(UiProgressTest, TintedFadeRestartsFromTheColourShown) {
    FrameId bar = Bar(UiCtlProgressTintProc, 0);
    CtlProgressSetCurrent(bar, 50);
    Render();
    ASSERT_EQ(LayerItems(bar, 4).size(), 1u);
    ASSERT_EQ(LayerItems(bar, 5).size(), 1u) << "the marker";
    ASSERT_EQ(LayerItems(bar, 8).size(), 1u);
    EXPECT_EQ(LayerItems(bar, 4)[0].color, 0xFFFFFFFFu);

    const uint32_t black = 0xFF000000, red = 0xFFFF0000;
    FrameSendMsg(bar, UI_CTL_PROGRESS_TINT_MSG_FILL_COLOR, &black, nullptr);
    Timing(0.1f);
    Timing(0.1f);
    Timing(0.05f);  // 0.25 s left: half way
    EXPECT_EQ(LayerItems(bar, 4)[0].color, 0xFF7F7F7Fu);
    // A new colour fades from the grey shown, not from white or black.
    FrameSendMsg(bar, UI_CTL_PROGRESS_TINT_MSG_FILL_COLOR, &red, nullptr);
    Timing(0.1f);
    Timing(0.1f);
    Timing(0.05f);
    EXPECT_EQ(LayerItems(bar, 4)[0].color, 0xFFBF3F3Fu);
    for (int i = 0; i < 3; ++i)
        Timing(0.1f);
    EXPECT_EQ(LayerItems(bar, 4)[0].color, red);
    // The border fades on its own.
    FrameSendMsg(bar, UI_CTL_PROGRESS_TINT_MSG_BORDER_COLOR, &black, nullptr);
    for (int i = 0; i < 5; ++i)
        Timing(0.1f);
    EXPECT_EQ(LayerItems(bar, 8)[0].color, black);
    // Arrows on layer 6.
    FrameSendMsg(bar, UI_CTL_PROGRESS_TINT_MSG_ARROWS, (const void*)(uintptr_t)(uint32_t)-2, nullptr);
    Render();
    EXPECT_EQ(LayerItems(bar, 6).size(), 2u);
}

TEST_F(UiProgressTest, PulseBarLeavesAOnePixelBorderAndSquaresItsOpacity) {
    FrameId bar = Bar(UiCtlProgressPulseProc, 0, Vec2{100, 3});
    CtlProgressSetCurrent(bar, 100);
    Render();
    ASSERT_EQ(FrameGetPixelSize(), 1.0f);
    EXPECT_EQ(Placement(bar, 0), "0 0 100 3");
    EXPECT_EQ(Placement(bar, 1), "1 1 99 2") << "full: a pixel of the background on every side";
    CtlProgressSetCurrent(bar, 25);
    Render();
    EXPECT_EQ(Placement(bar, 1), "1 1 26 2") << "round(98 x 0.25) = 25 pixels";
    ASSERT_EQ(LayerItems(bar, 0).size(), 1u);
    ASSERT_EQ(LayerItems(bar, 1).size(), 1u);
    EXPECT_EQ(LayerItems(bar, 0)[0].color, 0xFF000000u);
    FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_COLOR, (const void*)0xFF204080u, nullptr);
    Render();
    EXPECT_EQ(LayerItems(bar, 1)[0].color, 0xFF204080u);
    FrameSendMsg(bar, UI_CTL_PROGRESS_PULSE_MSG_PULSE, nullptr, nullptr);
    Render();
    EXPECT_EQ(LayerItems(bar, 1)[0].color, 0xFFFFFFFFu);
    Timing(0.1f);
    const uint32_t after = LayerItems(bar, 1)[0].color;
    EXPECT_LT(after & 0xFF, 0xFFu);
    EXPECT_GT(after & 0xFF, 0x80u);
    FrameSetOpacity(bar, 0.5f);
    Render();
    EXPECT_EQ(LayerItems(bar, 0)[0].color >> 24, 64u);
    EXPECT_EQ(LayerItems(bar, 1)[0].color >> 24, 64u);
}

TEST_F(UiProgressTest, RateArrowsOutliveTheClassThatMadeThem) {
    FrameId stat = Bar(UiCtlProgressStatProc, 0);
    FrameId tint = Bar(UiCtlProgressTintProc, 0);
    EXPECT_EQ(UiCtlProgressRateArrowUsers(), 2u);
    FrameDestroy(stat);
    Render();
    FrameSendMsg(tint, UI_CTL_PROGRESS_TINT_MSG_ARROWS, (const void*)1, nullptr);
    Render();
    EXPECT_EQ(LayerItems(tint, 6).size(), 1u);
}

// Through the program's start-up: the bars' shared art is gone with the
// interface, and nothing of theirs is left.
TEST_F(UiStartTest, ProgressBarsGiveTheirArtBackAtShutdown) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    const unsigned handles = HandleGetAllocCount();
    FrameProc procs[] = {UiCtlProgressActionProc, UiCtlProgressStatProc, UiCtlProgressFrameProc,
                         UiCtlProgressPulseProc};
    for (FrameProc proc : procs) {
        FrameId bar = FrameCreate(root, 0, 0, proc, 0, nullptr);
        FrameSetRect(bar, Vec2{10, 10}, Vec2{200, 18});
        CtlProgressSetCurrent(bar, 30);
    }
    Pass();
    EXPECT_EQ(UiCtlProgressRateArrowUsers(), 2u);
    Stop();
    EXPECT_EQ(UiCtlProgressRateArrowUsers(), 0u);
    EXPECT_EQ(FrameGetLiveCount(), 0u);
    EXPECT_LE(HandleGetAllocCount(), handles);
}

}  // namespace
