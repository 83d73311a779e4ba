// The progress bar: automatic texts in 64 bits, runs to either end, the
// fill of horizontal and vertical bars, and the caller's text.
#include "ctlfixture.h"

#include "engine/controls/ctlprogress.h"
#include "engine/gr/grbound.h"
#include "engine/frame/frdraw.h"

namespace ctlprogress_test {

std::vector<std::wstring> s_texts;  // what message 77 was asked to draw

// A skin that notes the texts and lets the bar draw them.
int32_t NoteTexts(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_PROGRESS_MSG_DRAW_TEXT && payload)
        s_texts.push_back(((const FrameTextBlock*)payload)->text);
    return FrameDefProc(hdr, payload, reply);
}

class CtlProgressTest : public CtlTest {
protected:
    FrameId Bar(uint32_t style = 0, Vec2 size = {200, 20}) {
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId b = Control(parent, CtlProgressProc, style, {100, 100}, size, 1);
        FrameAddClass(b, NoteTexts, CLASS_FLAG_DISPATCHABLE);
        s_texts.clear();
        Pass();
        return b;
    }
    static void Timing(float seconds) {
        float timing[2] = {seconds, seconds};
        FrameBroadcastSystem(FRAME_MSG_TIMING, timing, nullptr);
    }
    // The text drawn by the next paint ("-" for none).
    static std::wstring Drawn(FrameId b) {
        s_texts.clear();
        FrameClearContent(b);
        Pass();
        return s_texts.empty() ? L"-" : s_texts.back();
    }
    // The fill's corners on the bar after its transform: {x0, y0, x1, y1}.
    static FrameRectF Fill(FrameId b) {
        const TArray<HGrModel>& layer = Layer(b, 4);
        EXPECT_EQ(layer.Count(), 1u);
        if (layer.Count() != 1)
            return FrameRectF{NAN, NAN, NAN, NAN};
        const GrMatrix* m = IGrModelGetWorldTransform(IGrModelFromHandle(layer[0]), 0);
        std::vector<float> v = Vertices(layer[0]);
        FrameRectF r = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (size_t i = 0; i + 4 < v.size(); i += 5) {
            float x = m->m[0][0] * v[i] + m->m[0][1] * v[i + 1] + m->m[0][3];
            float y = m->m[1][0] * v[i] + m->m[1][1] * v[i + 1] + m->m[1][3];
            r = FrameRectF{std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
        }
        return r;
    }
    FrameId parent = 0;
};

TEST_F(CtlProgressTest, AutomaticTextsAreWorkedOutIn64Bits) {
    struct Case {
        uint32_t style, current, maximum;
        const wchar_t* text;
    } cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 50000000, 100000000, L"50%"},
        {CTL_PROGRESS_STYLE_PERCENT, 4000000000u, 4000000000u, L"100%"},
        {CTL_PROGRESS_STYLE_PERCENT, 1, 3, L"33%"},
        {CTL_PROGRESS_STYLE_PERCENT, 7, 0, L"0%"},  // no division by 0
        {CTL_PROGRESS_STYLE_PERCENT | CTL_PROGRESS_STYLE_COUNT, 3, 4, L"75%"},
        {CTL_PROGRESS_STYLE_COUNT, 3, 7, L"3 / 7"},
        {CTL_PROGRESS_STYLE_COUNT, 0, 0, L"0 / 0"},
        {0, 3, 7, L"-"},
    };
    for (const Case& c : cases) {
        FrameId b = Bar(c.style);
        CtlProgressSetMaximum(b, c.maximum);
        CtlProgressSetCurrent(b, c.current);
        EXPECT_EQ(Drawn(b), c.text) << c.style << " " << c.current << " " << c.maximum;
        FrameDestroy(b);
    }
    // Percent of a maximum above 42.9 million.
    FrameId b = Bar();
    CtlProgressSetMaximum(b, 100000000);
    CtlProgressSetPercent(b, 50);
    EXPECT_EQ(CtlProgressGetCurrent(b), 50000000u);
    CtlProgressSetMaximum(b, 0xFFFFFFFFu);
    CtlProgressSetPercent(b, 200);
    EXPECT_EQ(CtlProgressGetCurrent(b), 0xFFFFFFFFu);
    EXPECT_EQ(CtlProgressGetMaximum(b), 0xFFFFFFFFu);
}

TEST_F(CtlProgressTest, ARunMovesWholeIncrementsAndNotifiesOnceAtItsEnd) {
    FrameId b = Bar(CTL_PROGRESS_STYLE_COUNT);
    CtlProgressSetMaximum(b, 5);
    CtlProgressSetSpeed(b, 10);
    Timing(0.05f);
    EXPECT_EQ(CtlProgressGetCurrent(b), 0u);  // half an increment waits
    Timing(0.2f);
    EXPECT_EQ(CtlProgressGetCurrent(b), 2u);
    EXPECT_EQ(Drawn(b), L"2 / 5");
    EXPECT_EQ(TakeNotes(), "");
    Timing(1.0f);
    EXPECT_EQ(CtlProgressGetCurrent(b), 5u);  // not past the maximum
    EXPECT_EQ(TakeNotes(), "1:6:0");
    Timing(1.0f);
    EXPECT_EQ(TakeNotes(), "");

    // Down to 0.
    CtlProgressSetSpeed(b, -4);
    Timing(1.0f);
    EXPECT_EQ(CtlProgressGetCurrent(b), 1u);
    Timing(1.0f);
    EXPECT_EQ(CtlProgressGetCurrent(b), 0u);
    EXPECT_EQ(TakeNotes(), "1:6:0");

    // Already at the end it runs towards: the first whole increment ends it.
    CtlProgressSetSpeed(b, -2);
    Timing(0.25f);
    EXPECT_EQ(TakeNotes(), "");
    Timing(0.25f);
    EXPECT_EQ(TakeNotes(), "1:6:0");

    // Above the maximum: stopped at the next timing, current untouched.
    CtlProgressSetCurrent(b, 9);
    CtlProgressSetSpeed(b, 1);
    Timing(0.001f);
    EXPECT_EQ(TakeNotes(), "1:6:0");
    EXPECT_EQ(CtlProgressGetCurrent(b), 9u);
    Timing(5);
    EXPECT_EQ(CtlProgressGetCurrent(b), 9u);

    // A speed that is not a number does not run.
    CtlProgressSetCurrent(b, 1);
    CtlProgressSetSpeed(b, NAN);
    Timing(5);
    EXPECT_EQ(CtlProgressGetCurrent(b), 1u);
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(CtlProgressTest, TheFillGrowsRightwardsOrUpwardsAndAVerticalBarHasNoText) {
    FrameId h = Bar(CTL_PROGRESS_STYLE_PERCENT, {200, 20});
    CtlProgressSetCurrent(h, 25);
    Pass();
    EXPECT_EQ(Fill(h), (FrameRectF{0, 0, 50, 20}));
    CtlProgressSetCurrent(h, 400);  // never past the bar
    Pass();
    EXPECT_EQ(Fill(h), (FrameRectF{0, 0, 200, 20}));
    CtlProgressSetMaximum(h, 0);
    Pass();
    EXPECT_EQ(Fill(h), (FrameRectF{0, 0, 0, 20}));

    FrameId v = Bar(CTL_PROGRESS_STYLE_PERCENT, {20, 200});
    CtlProgressSetCurrent(v, 25);
    Pass();
    EXPECT_EQ(Fill(v), (FrameRectF{0, 0, 20, 50}));
    EXPECT_EQ(Drawn(v), L"-");
    // A bar lower than 0.85 lines shows no text either.
    FrameId low = Bar(CTL_PROGRESS_STYLE_PERCENT, {200, 11});
    EXPECT_EQ(Drawn(low), L"-");
    EXPECT_EQ(FrameMeasureUnbounded(low).y, 1.5f * CTL_LINE);
}

TEST_F(CtlProgressTest, TheCallersTextIsDecodedOnceAndAClearedOneStaysCleared) {
    FrameId b = Bar();
    CtlProgressSetText(b, Coded(1).c_str());
    CtlProgressSetText(b, Coded(1).c_str());
    ASSERT_EQ(s_asks.size(), 1u);
    EXPECT_TRUE(Deliver(b, L"Loading"));
    EXPECT_EQ(Drawn(b), L"Loading");

    CtlProgressSetText(b, Coded(2).c_str());
    CtlProgressSetText(b, nullptr);
    EXPECT_FALSE(Deliver(b, L"Late"));
    EXPECT_EQ(Drawn(b), L"-");

    // A new font set decodes the text again.
    CtlProgressSetText(b, Coded(3).c_str());
    EXPECT_TRUE(Deliver(b, L"Three"));
    s_asks.clear();
    FrameSetFontSet(0, 0);
    EXPECT_EQ(s_asks.size(), 1u);
    EXPECT_TRUE(Deliver(b, L"Drei"));
    EXPECT_EQ(Drawn(b), L"Drei");
}

}  // namespace ctlprogress_test
