// The slider: the held track's walk and its timing, thumb drags that snap
// to whole values, keys, the measure, and ranges that are empty, reversed
// or as wide as an int32 goes.
#include "ctlfixture.h"

#include "engine/controls/ctlslider.h"
#include "engine/gr/grbound.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <limits.h>
#include <math.h>

namespace ctlslider_test {

class CtlSliderTest : public CtlTest {
protected:
    // A slider at (100, 100) of the size under a recording parent.
    FrameId Slider(CtlSliderRange range, uint32_t style = 0, Vec2 size = {208, 16}) {
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId s = Control(parent, CtlSliderProc, style, {100, 100}, size, 1, (uintptr_t)&range);
        Pass();
        return s;
    }
    // The thumb model's offset along x and y (its first world transform).
    static Vec2 ThumbOffset(FrameId s) {
        const TArray<HGrModel>& layer = Layer(s, 5);
        EXPECT_EQ(layer.Count(), 1u);
        if (layer.Count() != 1)
            return Vec2{NAN, NAN};
        const GrMatrix* m = IGrModelGetWorldTransform(IGrModelFromHandle(layer[0]), 0);
        return m ? Vec2{m->m[0][3], m->m[1][3]} : Vec2{NAN, NAN};
    }
    FrameId parent = 0;
};

TEST_F(CtlSliderTest, AHeldTrackWalksOneValueAtOnceThenAfterAQuarterSecondThenEveryTenth) {
    FrameId s = Slider({0, 10});
    Press({100 + 205, 108});  // the far end of the track
    EXPECT_EQ(TakeNotes(), "1:6:0 1:7:1");
    Pass(125);
    EXPECT_EQ(TakeNotes(), "");
    Pass(125);  // 0.25 s
    EXPECT_EQ(TakeNotes(), "1:7:2");
    for (int value = 3; value <= 10; ++value) {
        Pass(50);
        EXPECT_EQ(TakeNotes(), "");
        Pass(50);  // every 1 / span seconds
        EXPECT_EQ(TakeNotes(), "1:7:" + std::to_string(value));
    }
    Pass(100);
    Pass(100);
    EXPECT_EQ(TakeNotes(), "");
    Release({100 + 205, 108});
    EXPECT_EQ(TakeNotes(), "1:8:10");
    EXPECT_EQ(CtlSliderGetValue(s), 10);
    EXPECT_EQ(ThumbOffset(s).x, 200);

    // Back towards the start; the release stops the walk where it is.
    Press({100 + 1, 108});
    Pass(250);
    Pass(100);
    Release({100 + 1, 108});
    Pass(100);
    Pass(100);
    EXPECT_EQ(TakeNotes(), "1:6:0 1:7:9 1:7:8 1:7:7 1:8:7");
}

TEST_F(CtlSliderTest, ADraggedThumbIsDrawnAtTheNearestValueAndTheReleaseSnapsToIt) {
    FrameId s = Slider({0, 10});  // travel 200: a value every 20 units
    CtlSliderSetValue(s, 2);
    EXPECT_EQ(TakeNotes(), "");  // setting the value does not notify
    Pass();
    EXPECT_EQ(ThumbOffset(s).x, 40);
    // Grabbed 2 units right of the thumb's centre (x 40..48 inside the slider).
    Press({100 + 46, 104});
    EXPECT_EQ(TakeNotes(), "1:6:0");
    struct Step {
        float x;        // the pointer inside the slider
        float thumb;    // where the thumb is drawn
        const char* notes;
    } steps[] = {
        {46 + 25, 60, "1:7:3"},  // fraction 0.325
        {46 + 28, 60, ""},       // 0.34: still 3
        {46 + 32, 80, "1:7:4"},  // 0.36
        {46 + 500, 200, "1:7:10"},
        {46 + 27, 60, "1:7:3"},
    };
    for (const Step& step : steps) {
        MoveTo({100 + step.x, 104}, 1);
        EXPECT_EQ(TakeNotes(), step.notes) << step.x;
        EXPECT_EQ(ThumbOffset(s).x, step.thumb) << step.x;
    }
    Release({100 + 46 + 27, 104});
    EXPECT_EQ(TakeNotes(), "1:8:3");
    EXPECT_EQ(CtlSliderGetValue(s), 3);
    // Snapped: one key step from a fraction of exactly 0.3 is exactly 4.
    FrameSetFocus(s);
    Key(30);
    EXPECT_EQ(TakeNotes(), "1:7:4");
    EXPECT_EQ(ThumbOffset(s).x, 80);
}

TEST_F(CtlSliderTest, KeysStepByOneValueAndAVerticalSliderRisesUpwards) {
    FrameId s = Slider({0, 4}, CTL_SLIDER_STYLE_VERTICAL, {16, 116});  // travel 100
    FrameSetFocus(s);
    struct Case {
        uint32_t key;
        const char* notes;
        float thumb;
    } cases[] = {
        {28, "1:7:1", 25},  // Down raises the value: the thumb goes up
        {30, "1:7:2", 50},
        {31, "1:7:1", 25},
        {29, "1:7:0", 0},
        {29, "", 0},  // at the start already
        {(uint32_t)'A', "", 0},
    };
    for (const Case& c : cases) {
        Key(c.key);
        EXPECT_EQ(TakeNotes(), c.notes) << c.key;
        EXPECT_EQ(ThumbOffset(s).x, 0) << c.key;
        EXPECT_EQ(ThumbOffset(s).y, c.thumb) << c.key;
    }
}

TEST_F(CtlSliderTest, TheMeasureGivesHalfTheBreadthPerValue) {
    struct Case {
        CtlSliderRange range;
        uint32_t style;
        Vec2 size;
    } cases[] = {
        {{0, 4}, CTL_SLIDER_STYLE_VERTICAL, {8, 16}},  // max(4, 8) wide, 4 x 8 x 0.5 high
        {{0, 4}, 0, {32, 16}},
        {{-5, 5}, 0, {80, 16}},
        {{3, 3}, 0, {0, 16}},
        {{3, -3}, CTL_SLIDER_STYLE_VERTICAL, {8, 0}},
    };
    for (const Case& c : cases) {
        FrameId s = Slider(c.range, c.style);
        Vec2 size = FrameMeasureUnbounded(s);
        EXPECT_EQ(size.x, c.size.x) << c.range.min << " " << c.range.max << " " << c.style;
        EXPECT_EQ(size.y, c.size.y) << c.range.min << " " << c.range.max << " " << c.style;
        FrameDestroy(s);
    }
}

// A span of 0 or below would make infinite steps and timers of infinite
// length; such a slider stays at its start with the value min.
TEST_F(CtlSliderTest, AnEmptyOrReversedRangeHoldsTheThumbAtTheStart) {
    for (CtlSliderRange range : {CtlSliderRange{5, 5}, CtlSliderRange{10, 0}}) {
        FrameId s = Slider(range);
        Press({100 + 205, 108});  // the track: no step, no timer
        Pass(300);
        MoveTo({100 + 100, 108}, 1);
        Release({100 + 100, 108});
        Press({100 + 3, 108});  // the thumb: a drag
        MoveTo({100 + 150, 108}, 1);
        Release({100 + 150, 108});
        FrameSetFocus(s);
        Key(30);
        Pass();
        const std::string end = std::to_string(range.min);
        EXPECT_EQ(TakeNotes(), "1:6:0 1:8:" + end + " 1:6:0 1:8:" + end);
        EXPECT_EQ(CtlSliderGetValue(s), range.min);
        EXPECT_EQ(ThumbOffset(s).x, 0);
        FrameDestroy(s);
    }
    // The widest range: its span does not fit an int32.
    FrameId s = Slider({INT_MIN, INT_MAX});
    for (int32_t value : {INT_MAX, INT_MIN, 0, -1}) {
        CtlSliderSetValue(s, value);
        EXPECT_EQ(CtlSliderGetValue(s), value == -1 ? 0 : value);  // -1 and 0 share a float fraction
    }
    CtlSliderSetValue(s, INT_MAX);
    Pass();
    EXPECT_EQ(ThumbOffset(s).x, 200);
}

int32_t WideThumbSkin(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_SLIDER_MSG_METRICS && payload) {
        *(CtlSliderMetrics*)const_cast<void*>(payload) = CtlSliderMetrics{2, 10, 28};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(CtlSliderTest, ANewRangeKeepsTheThumbWhereItIsAndASkinMayAnswerTheMetrics) {
    FrameId s = Slider({0, 10});
    CtlSliderSetValue(s, 5);
    CtlSliderSetRange(s, 0, 100);
    EXPECT_EQ(CtlSliderGetValue(s), 50);
    EXPECT_EQ(TakeNotes(), "");
    // A class above answers with a wider thumb: the travel shrinks to 180.
    FrameAddClass(s, WideThumbSkin, CLASS_FLAG_DISPATCHABLE);
    FrameClearContent(s);
    Pass();
    EXPECT_EQ(ThumbOffset(s).x, 90);
    EXPECT_EQ(FrameMeasureUnbounded(s).x, 500);  // 100 values x 10 x 0.5
}

}  // namespace ctlslider_test
