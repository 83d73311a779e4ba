// The scroll bar: its geometry, held buttons and tracks, thumb drags,
// reversed bars, clamping setters, smooth scrolls and bring-into-view.
#include "ctlfixture.h"

#include "engine/controls/ctlscroll.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <limits.h>

namespace ctlscroll_test {

// A skin class pushed on a bar: answers the metrics query when asked to and
// records the elements the bar draws.
struct Skin {
    CtlScrollMetrics metrics = {0, 0};
    std::string      drawn;
};
Skin s_skin;

int32_t SkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_SCROLL_MSG_METRICS && payload) {
        *(CtlScrollMetrics*)payload = s_skin.metrics;
    } else if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT && payload &&
               ((const FrameElementParam*)payload)->kind != FRAME_ELEMENT_BACKGROUND) {
        const FrameElementParam* e = (const FrameElementParam*)payload;
        char line[96];
        snprintf(line, sizeof(line), "%s%u@%u{%g %g %g %g}", s_skin.drawn.empty() ? "" : " ", e->kind, e->layer,
                 e->rect.x0, e->rect.y0, e->rect.x1, e->rect.y1);
        s_skin.drawn += line;
    }
    return FrameDefProc(hdr, payload, reply);
}

class CtlScrollTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_skin = Skin();
        parent = Parent();
        RecordNotifications(parent);
    }

    // A bar at (100, 100) with the range, page and position, painted once.
    FrameId Bar(uint32_t style, Vec2 size, int32_t min, int32_t max, uint32_t page, int32_t pos = 0) {
        FrameId bar = Control(parent, CtlScrollProc, style, {100, 100}, size, 1);
        FrameAddClass(bar, SkinProc, 0);
        CtlScrollSetRange(bar, min, max);
        CtlScrollSetPage(bar, page);
        CtlScrollSetPos(bar, pos);
        Pass();
        return bar;
    }
    // The parent applies what the bar asks for: positions, and lines and
    // pages of `line` and the page size.
    void Apply(int32_t line = 1) {
        spy.On(parent, FRAME_MSG_NOTIFY, [line](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            const FrameId bar = n->frameId;
            const int32_t page = (int32_t)CtlScrollGetPage(bar), pos = CtlScrollGetPos(bar);
            switch (n->notifyId) {
            case CTL_SCROLL_NOTIFY_POSITION: CtlScrollSetPos(bar, (int32_t)n->notifyData); break;
            case CTL_SCROLL_NOTIFY_LINE_MAX: CtlScrollSetPos(bar, pos + line); break;
            case CTL_SCROLL_NOTIFY_LINE_MIN: CtlScrollSetPos(bar, pos - line); break;
            case CTL_SCROLL_NOTIFY_PAGE_MAX: CtlScrollSetPos(bar, pos + page); break;
            case CTL_SCROLL_NOTIFY_PAGE_MIN: CtlScrollSetPos(bar, pos - page); break;
            default: break;
            }
        }, -1);
    }
    // The elements drawn by a full repaint.
    std::string Drawn(FrameId bar) {
        s_skin.drawn.clear();
        FrameClearContent(bar);
        Pass();
        return s_skin.drawn;
    }
    // A point of the bar at (100, 100) by its along-axis coordinate.
    static Vec2 AtY(float y) { return Vec2{106, 100 + y}; }
    static Vec2 AtX(float x) { return Vec2{100 + x, 106}; }

    FrameId parent = 0;
};

// Vertical bars 12 wide: square 12-unit buttons, so a 200-unit bar has the
// track from y = 12 to 188 (176 units) and its thumb starts at the top.
TEST_F(CtlScrollTest, TheThumbShowsThePageWithinTheTrack) {
    struct Case {
        const char* name;
        uint32_t    style;
        Vec2        size;
        int32_t     min, max;
        uint32_t    page;
        int32_t     pos;
        const char* drawn;  // thumb, track, minimum-end button, maximum-end button
    } cases[] = {
        // 17.6 units proportionally: raised to 32; each position moves (176 - 32) / 90 = 1.6.
        {"short page", 0, {12, 200}, 0, 99, 10, 0,
         "4@5{0 156 12 188} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        {"last position", 0, {12, 200}, 0, 99, 10, 90,
         "4@5{0 12 12 44} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        {"proportional", 0, {12, 200}, 0, 99, 50, 25,
         "4@5{0 56 12 144} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        // A track below 64 units: the thumb is half of it (18 of 36).
        {"short track", 0, {12, 60}, 0, 99, 10, 0,
         "4@5{0 30 12 48} 3@4{0 12 12 48} 2@4{0 48 12 60} 1@4{0 0 12 12}"},
        {"one unit", 0, {12, 200}, 5, 5, 1, 5,
         "4@5{0 12 12 188} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        {"page over count", 0, {12, 200}, 0, 9, 20, 0,
         "4@5{0 12 12 188} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        // Shorter than two buttons: each takes half, no track, no thumb.
        {"tiny", 0, {12, 20}, 0, 99, 10, 0, "2@4{0 10 12 20} 1@4{0 0 12 10}"},
        {"horizontal", CTL_SCROLL_STYLE_HORZ, {200, 12}, 0, 99, 10, 0,
         "4@5{12 0 44 12} 3@4{12 0 188 12} 2@4{0 0 12 12} 1@4{188 0 200 12}"},
        {"reversed", CTL_SCROLL_STYLE_REVERSE, {12, 200}, 0, 99, 10, 0,
         "4@5{0 12 12 44} 3@4{0 12 12 188} 2@4{0 188 12 200} 1@4{0 0 12 12}"},
        {"buttons only", CTL_SCROLL_STYLE_BUTTONS_ONLY, {12, 200}, 0, 99, 10, 0,
         "2@4{0 188 12 200} 1@4{0 0 12 12}"},
    };
    for (const Case& c : cases) {
        FrameId bar = Bar(c.style, c.size, c.min, c.max, c.page, c.pos);
        EXPECT_EQ(Drawn(bar), c.drawn) << c.name;
        FrameDestroy(bar);
    }
    // A skin's buttons of 20 units.
    s_skin.metrics = {0, 20};
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 0);
    EXPECT_EQ(Drawn(bar), "4@5{0 148 12 180} 3@4{0 20 12 180} 2@4{0 180 12 200} 1@4{0 0 12 20}");
}

TEST_F(CtlScrollTest, ABarAsksForItsThicknessAndAllTheLengthOffered) {
    FrameId vert = Bar(0, {12, 200}, 0, 9, 1);
    FrameId horz = Bar(CTL_SCROLL_STYLE_HORZ, {200, 12}, 0, 9, 1);
    FrameId buttons = Bar(CTL_SCROLL_STYLE_BUTTONS_ONLY, {12, 200}, 0, 9, 1);
    Vec2 v = FrameMeasure(vert, {300, 400}), h = FrameMeasure(horz, {300, 400}), b = FrameMeasure(buttons, {300, 400});
    EXPECT_EQ(v.x, 12);
    EXPECT_EQ(v.y, 400);
    EXPECT_EQ(h.x, 300);
    EXPECT_EQ(h.y, 12);
    EXPECT_EQ(b.x, 12);
    EXPECT_EQ(b.y, 24);
    s_skin.metrics = {16, 20};
    b = FrameMeasure(buttons, {300, 400});
    EXPECT_EQ(b.x, 16);
    EXPECT_EQ(b.y, 40);
}

// Page 10 of 0..99 at the last position: the thumb spans y = 12 to 44.
// Pressing the track at y = 150 pages up at once, again after half a
// second, then every tenth, until the thumb reaches the pointer.
TEST_F(CtlScrollTest, AHeldTrackRepeatsUntilTheThumbReachesThePointer) {
    Apply();
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 90);
    Press(AtY(150));
    EXPECT_EQ(TakeNotes(), "1:9:0");
    int32_t element = 0;
    FrameSendMsg(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
    EXPECT_EQ(element, CTL_SCROLL_ELEMENT_TRACK_BEFORE);
    Pass(480);
    EXPECT_EQ(TakeNotes(), "");
    Pass(40);
    EXPECT_EQ(TakeNotes(), "1:9:0");
    EXPECT_EQ(CtlScrollGetPos(bar), 70);
    for (int32_t pos : {60, 50, 40, 30, 20}) {
        Pass(80);
        EXPECT_EQ(TakeNotes(), "");
        Pass(30);
        EXPECT_EQ(TakeNotes(), "1:9:0");
        EXPECT_EQ(CtlScrollGetPos(bar), pos);
    }
    // Position 20 puts the thumb (124 to 156) under the pointer.
    for (int i = 0; i < 5; ++i)
        Pass(110);
    EXPECT_EQ(TakeNotes(), "");
    Release(AtY(150));
    element = -1;
    FrameSendMsg(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
    EXPECT_EQ(element, CTL_SCROLL_ELEMENT_NONE);
    // A held button steps only while the pointer stays on it.
    Press(AtY(5));
    EXPECT_EQ(TakeNotes(), "1:6:0");
    MoveTo(AtY(100), 1);
    Pass(600);
    EXPECT_EQ(TakeNotes(), "");
    MoveTo(AtY(5), 1);
    Pass(110);
    EXPECT_EQ(TakeNotes(), "1:6:0");
    Release(AtY(5));
    Pass(600);
    EXPECT_EQ(TakeNotes(), "");
}

// Page 10 of 0..99 at position 45: the thumb spans y = 84 to 116 and each
// position is 1.6 units.
TEST_F(CtlScrollTest, ADraggedThumbNotifiesEachClampedPositionOnce) {
    Apply();
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 45);
    Press(AtY(100));
    EXPECT_EQ(TakeNotes(), "");
    MoveTo(AtY(100.5f), 1);  // less than half a position
    EXPECT_EQ(TakeNotes(), "");
    MoveTo(AtY(108), 1);
    EXPECT_EQ(TakeNotes(), "1:10:40");
    // The thumb follows the pointer, pinned to the track's ends.
    for (float y : {300.0f, 400.0f, 500.0f})
        MoveTo(AtY(y), 1);
    EXPECT_EQ(TakeNotes(), "1:10:0");
    EXPECT_EQ(Drawn(bar).substr(0, 17), "4@5{0 156 12 188}");
    for (float y : {-500.0f, -600.0f})
        MoveTo(AtY(y), 1);
    EXPECT_EQ(TakeNotes(), "1:10:90");
    EXPECT_EQ(Drawn(bar).substr(0, 15), "4@5{0 12 12 44}");
    Release(AtY(-600));
    EXPECT_EQ(CtlScrollGetPos(bar), 90);

    // With the page holding the whole range the thumb fills the track and a
    // drag asks for nothing.
    FrameId full = Bar(0, {12, 200}, 0, 9, 10);
    FrameSetRect(full, {300, 100}, {12, 200});
    Pass();
    Press({306, 200});
    for (float y : {250.0f, 50.0f, 400.0f})
        MoveTo({306, y}, 1);
    Release({306, 400});
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(CtlScrollTest, AReversedBarSwapsItsLineAndPageNotifications) {
    FrameId bar = Bar(CTL_SCROLL_STYLE_REVERSE, {12, 200}, 0, 99, 10, 45);
    FrameId plain = Bar(0, {12, 200}, 0, 99, 10, 45);
    FrameSetRect(plain, {300, 100}, {12, 200});
    Pass();
    struct Case {
        uint32_t key;
        const char* reversed;
        const char* normal;
    } cases[] = {{26, "1:9:0", "1:8:0"}, {27, "1:8:0", "1:9:0"}, {28, "1:7:0", "1:6:0"},
                 {30, "1:7:0", "1:6:0"}, {29, "1:6:0", "1:7:0"}, {31, "1:6:0", "1:7:0"}, {'A', "", ""}};
    for (const Case& c : cases) {
        FrameSetFocus(bar);
        Key(c.key);
        EXPECT_EQ(TakeNotes(), c.reversed) << c.key;
        FrameSetFocus(plain);
        Key(c.key);
        EXPECT_EQ(TakeNotes(), c.normal) << c.key;
    }
    // The minimum-end button (the top) of the reversed bar.
    Press(AtY(195));
    Release(AtY(195));
    EXPECT_EQ(TakeNotes(), "1:6:0");
    // Dragging its thumb yields the mirrored position: position 45 draws
    // where 45 does on a plain bar (90 - 45); 8 units up is 5 positions more.
    Press(AtY(100));
    MoveTo(AtY(108), 1);
    Release(AtY(108));
    EXPECT_EQ(TakeNotes(), "1:10:50");
}

TEST_F(CtlScrollTest, SettersClampQuietly) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 0);
    struct Case {
        const char* name;
        int32_t     min, max;
        uint32_t    page;
        int32_t     pos;
        uint32_t    wantPage;
        int32_t     wantPos;
    } cases[] = {
        {"page 0 is 1", 0, 99, 0, 99, 1, 99},
        {"above the last", 0, 99, 10, 95, 10, 90},
        {"below the minimum", 10, 99, 10, 3, 10, 10},
        {"page holds all", 0, 99, 100, 50, 100, 0},
        {"negative range", -10, 10, 5, -5, 5, -5},
        {"negative last", -10, 10, 5, 8, 5, 6},
        {"whole int32 range", INT_MIN, INT_MAX, 10, INT_MAX, 10, INT_MAX - 9},
    };
    for (const Case& c : cases) {
        CtlScrollSetRange(bar, c.min, c.max);
        CtlScrollSetPage(bar, c.page);
        CtlScrollSetPos(bar, c.pos);
        EXPECT_EQ(CtlScrollGetPage(bar), c.wantPage) << c.name;
        EXPECT_EQ(CtlScrollGetPos(bar), c.wantPos) << c.name;
        CtlScrollRange range;
        CtlScrollGetRange(bar, &range);
        EXPECT_EQ(range.min, c.min) << c.name;
        EXPECT_EQ(range.max, c.max) << c.name;
        EXPECT_EQ(CtlScrollIsScrollable(bar), c.wantPage < (uint64_t)((int64_t)c.max - c.min + 1)) << c.name;
    }
    // A smaller range pulls the position in.
    CtlScrollSetRange(bar, 0, 20);
    EXPECT_EQ(CtlScrollGetPos(bar), 11);
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(CtlScrollTest, SmoothScrollsAddUpToTheAmount) {
    Apply();
    FrameId bar = Bar(0, {12, 200}, 0, 999, 10, 500);
    struct Case {
        int32_t  amount;
        uint32_t ms;
    } cases[] = {{32, 16}, {-32, 16}, {7, 33}, {-100, 7}, {1, 16}, {250, 100}, {-3, 300}};
    int32_t expected = 500;
    for (const Case& c : cases) {
        CtlScrollSmooth(bar, c.amount);
        for (int i = 0; i < 60; ++i)
            Pass(c.ms);
        expected += c.amount;
        EXPECT_EQ(CtlScrollGetPos(bar), expected) << c.amount << " in steps of " << c.ms << " ms";
    }
    // Passes of 16 ms from here on.
    for (int i = 0; i < 60; ++i)
        Pass(16);
    TakeNotes();
    // A new amount restarts from where the view is; a press cancels.
    CtlScrollSmooth(bar, 200);
    Pass(16);
    Pass(16);
    const int32_t partway = CtlScrollGetPos(bar);
    EXPECT_GT(partway, expected);
    EXPECT_LT(partway, expected + 200);
    CtlScrollSmooth(bar, -20);
    for (int i = 0; i < 30; ++i)
        Pass(16);
    EXPECT_EQ(CtlScrollGetPos(bar), partway - 20);
    CtlScrollSmooth(bar, 200);
    Pass(16);
    Press(AtY(5));
    Release(AtY(5));
    const int32_t stopped = CtlScrollGetPos(bar);
    TakeNotes();
    for (int i = 0; i < 30; ++i)
        Pass(16);
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_EQ(CtlScrollGetPos(bar), stopped);
    // Clamped at the end of the range.
    CtlScrollSetPos(bar, 985);
    CtlScrollSmooth(bar, 100);
    for (int i = 0; i < 30; ++i)
        Pass(16);
    EXPECT_EQ(CtlScrollGetPos(bar), 990);
}

TEST_F(CtlScrollTest, ASpanComesIntoViewWithTheLeastMovement) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 20);
    struct Case {
        int32_t     lo, hi;
        const char* notes;
    } cases[] = {
        {22, 25, ""},          // visible
        {20, 30, ""},          // exactly the view
        {15, 35, ""},          // past the view on both sides
        {10, 15, "1:10:10"},   // above: to its start
        {35, 40, "1:10:30"},   // below: to its end
        {5, 25, "1:10:15"},    // longer than the page, starting above: its end stays in view
        {25, 50, "1:10:25"},   // longer, reaching below: its start stays in view
        {95, 120, "1:10:90"},  // clamped
    };
    for (const Case& c : cases) {
        CtlScrollShowSpan(bar, c.lo, c.hi);
        EXPECT_EQ(TakeNotes(), c.notes) << c.lo << ".." << c.hi;
        EXPECT_EQ(CtlScrollGetPos(bar), 20);  // the bar only asks
    }
}

TEST(CtlScrollDeathTest, AnInvertedRangeIsAnAssertion) {
    FrameSpy spy;
    FrameSpyStart();
    FrameId bar = FrameCreate(0, 0, 0, CtlScrollProc, 0, nullptr);
    EXPECT_ASSERTION(CtlScrollSetRange(bar, 5, 4), "range.max >= range.min");
    FrameSpyShutdown();
}

}  // namespace ctlscroll_test
