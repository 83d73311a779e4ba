// Non-client elements: moving by the title, resizing by edges and corners,
// the close button and the cursor each element asks for, driven through the
// mouse events on a 1000 x 1000 screen (one unit a pixel).
#include "framefixture.h"

#include "engine/event/event.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include <sstream>

namespace nc_test {

// The window under test answers its hit test by zones: 5-unit edges and
// corners, a 30-unit title bar whose right 30 units are the close button.
int32_t Zone(Vec2 p, Vec2 size) {
    // The y axis points up, so the bottom edge lies at small y; in a 300 x 300 window the top and
    // right zones start at 295.
    bool left = p.x < 5, right = p.x >= size.x - 5, bottom = p.y < 5, top = p.y >= size.y - 5;
    // Corners come before edges because a corner point passes two edge tests: (298, 298) would
    // otherwise be reported as the plain top edge.
    if (top && left) return FRAME_NC_TOP_LEFT;
    if (top && right) return FRAME_NC_TOP_RIGHT;
    if (bottom && right) return FRAME_NC_BOTTOM_RIGHT;
    if (bottom && left) return FRAME_NC_BOTTOM_LEFT;
    if (top) return FRAME_NC_TOP;
    if (right) return FRAME_NC_RIGHT;
    if (bottom) return FRAME_NC_BOTTOM;
    if (left) return FRAME_NC_LEFT;
    // The outer 5 units have already returned, so for a height of 300 the bar is left with y from
    // 270 up to 295.
    if (p.y >= size.y - 30)
        return p.x >= size.x - 30 ? FRAME_NC_CLOSE : FRAME_NC_TITLE;
    return FRAME_NC_CLIENT;
}

// Rectangles after arithmetic on mouse fractions agree to a hundredth.
::testing::AssertionResult Near(const FrameRectF& a, const FrameRectF& b) {
    if (fabsf(a.x0 - b.x0) < 0.01f && fabsf(a.y0 - b.y0) < 0.01f && fabsf(a.x1 - b.x1) < 0.01f &&
        fabsf(a.y1 - b.y1) < 0.01f)
        return ::testing::AssertionSuccess();
    std::stringstream out;
    out << a << " against " << b;
    return ::testing::AssertionFailure() << out.str();
}

// Fixture with one window whose hit test is answered by a spy reaction. The helpers turn pixel
// positions into mouse events, and run a layout pass after moves and releases so that Rect() shows
// their effect at once.
class FrameNc : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameSetScreenSize(1000, 1000);
        FrameLayoutPass();
        win = Lone();
        FrameSetRect(win, {100, 100}, {300, 300});  // 100..400 on both axes
        FrameLayoutPass();
        HitZones();
        spy.SetTrace(false);
    }

    void HitZones() {
        // Only a plain hit (1) is refined into an element; a miss stays a miss. The trailing -1
        // keeps the reaction until it is cleared, where the default is to react once.
        spy.On(win, FRAME_MSG_HIT_TEST, [](const FrameMsgHdr*, const void* p, void*) {
            const FrameMsgHitTest* h = (const FrameMsgHitTest*)p;
            if (*h->result == 1)
                *h->result = Zone(h->point, h->size);
        }, -1);
    }

    static void Mouse(uint32_t eventId, uint32_t button, float px, float py, uint32_t held) {
        // The event carries the position as a fraction of the screen, hence the division by the
        // 1000 set in SetUp. A drag move names no button but passes 1 as the held mask.
        EventMouse e = {button, 0, px / 1000.0f, py / 1000.0f, held, 0};
        FrameMouseEvent(eventId, &e, sizeof(e));
    }
    static void Move(float px, float py, uint32_t held = 0) {
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, px, py, held);
        FrameLayoutPass();
    }
    static void Down(float px, float py) { Mouse(EVENT_MOUSE_DOWN, 0, px, py, 1); }
    static void Up(float px, float py) {
        Mouse(EVENT_MOUSE_UP, 0, px, py, 0);
        FrameLayoutPass();
    }
    FrameRectF Rect() const { return FrameGetObject(win)->rect.frame; }

    // The non-client messages the window received, in order.
    std::string NcTrace() {
        std::string out;
        for (const std::string& m : m_nc)
            out += (out.empty() ? "" : " ") + m;
        m_nc.clear();
        return out;
    }
    // Records begin and end messages as decimal ids and state changes as (click,track:changed),
    // the mask in hexadecimal. spy.ClearReactions() removes these reactions too.
    void WatchNc() {
        for (uint32_t id : {FRAME_MSG_NC_TRACK_BEGIN, FRAME_MSG_NC_TRACK_END, FRAME_MSG_NC_HOVER_BEGIN,
                            FRAME_MSG_NC_HOVER_END}) {
            spy.On(win, id, [this, id](const FrameMsgHdr*, const void*, void*) { m_nc.push_back(std::to_string(id)); },
                   -1);
        }
        spy.On(win, FRAME_MSG_NC_STATE, [this](const FrameMsgHdr*, const void* p, void*) {
            const FrameMsgNcState* s = (const FrameMsgNcState*)p;
            std::stringstream line;
            line << "(" << s->click << "," << s->track << ":" << std::hex << s->changed << ")";
            m_nc.push_back(line.str());
        }, -1);
    }

    FrameId win = 0;
    std::vector<std::string> m_nc;
};

TEST_F(FrameNc, TheTitleMovesTheFrameOnlyPastFourUnits) {
    WatchNc();
    Move(200, 390);
    Down(200, 390);
    Move(203, 390, 1);  // 3 units: nothing moves
    EXPECT_TRUE(Near(Rect(), (FrameRectF{100, 100, 400, 400})));
    Up(203, 390);
    // The mask has one bit for the element left and one for the element entered, 0 meaning none:
    // the title is 12, so 1 << 0 | 1 << 12 = 0x1001. The entries are the pointer arriving, the
    // press and the release.
    EXPECT_EQ(NcTrace(), "(0,12:1001) (12,12:1001) (0,12:1001)");
    EXPECT_TRUE(Near(Rect(), (FrameRectF{100, 100, 400, 400})));

    // Not quite 4 units is not past; 5 is.
    Down(200, 390);
    Move(200, 386.1f, 1);
    EXPECT_EQ(NcTrace(), "(12,12:1001)");
    EXPECT_FALSE(FrameGetState(win) & FRAME_STATE_NC_TRACK);
    // Once the drag starts, the whole distance from the press is applied: x goes from 100 to 105,
    // and y is back at 100 because the pointer is back at 390.
    Move(205, 390, 1);
    EXPECT_EQ(NcTrace(), "56");
    EXPECT_TRUE(FrameGetState(win) & FRAME_STATE_NC_TRACK);
    EXPECT_TRUE(Near(Rect(), (FrameRectF{105, 100, 405, 400})));
    // Once moving, small steps follow the mouse, off the frame too.
    Move(150, 500, 1);
    EXPECT_TRUE(Near(Rect(), (FrameRectF{50, 210, 350, 510})));
    FramePlacement placement;
    FrameGetPlacement(win, &placement);
    EXPECT_EQ(placement.anchors, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP);
    Up(150, 500);
    EXPECT_EQ(NcTrace(), "57 (0,12:1001)");
    EXPECT_FALSE(FrameGetState(win) & FRAME_STATE_NC_TRACK);
}

// Resizing: the frame at 100..400 on both axes is pressed on an element and
// dragged by (dx, dy).
struct ResizeCase {
    const char* name;
    float       px, py;  // the press
    float       dx, dy;
    int32_t     defW, defH, maxW, maxH;
    FrameRectF  expect;
};

TEST_F(FrameNc, EdgesAndCornersResizeWithinTheLimits) {
    // The four numbers after the drag are default size and maximum size, 0 meaning unset. Without
    // a default, a dragged edge stops 10 units short of the opposite one: 400 - 10 = 390. A
    // default width of 120 stops it at 280, and a maximum of 350 x 320 puts the far edges at 450
    // and 420.
    const ResizeCase cases[] = {
        {"right edge grows", 398, 200, 50, 0, 0, 0, 0, 0, {100, 100, 450, 400}},
        {"left edge past the right edge keeps the right edge", 101, 200, 400, 0, 0, 0, 0, 0, {390, 100, 400, 400}},
        {"top edge up", 200, 398, 0, 40, 0, 0, 0, 0, {100, 100, 400, 440}},
        {"bottom edge past the top", 200, 101, 0, 500, 0, 0, 0, 0, {100, 390, 400, 400}},
        {"bottom-left corner keeps the top-right corner", 101, 101, -20, -30, 0, 0, 0, 0, {80, 70, 400, 400}},
        {"top-right corner", 398, 398, 10, 10, 0, 0, 0, 0, {100, 100, 410, 410}},
        {"default size is the minimum", 101, 200, 250, 0, 120, 0, 0, 0, {280, 100, 400, 400}},
        {"maximum size", 398, 398, 200, 200, 0, 0, 350, 320, {100, 100, 450, 420}},
        {"under the threshold nothing moves", 398, 200, 3.9f, 0, 0, 0, 0, 0, {100, 100, 400, 400}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same window serves all cases, so its rectangle and both limits are set afresh before
        // each drag.
        FrameSetRect(win, {100, 100}, {300, 300});
        FrameSetDefaultSize(win, c.defW, c.defH);
        FrameSetMaxSize(win, c.maxW, c.maxH);
        FrameLayoutPass();
        WatchNc();
        Move(c.px, c.py);
        Down(c.px, c.py);
        Move(c.px + c.dx, c.py + c.dy, 1);
        EXPECT_TRUE(Near(Rect(), c.expect));
        // The squared threshold is 16: a drag of 3.9 units gives 15.21 and counts as not moved,
        // the smallest real drag here gives 200.
        bool moved = c.dx * c.dx + c.dy * c.dy > 16.5f;
        EXPECT_EQ((FrameGetState(win) & FRAME_STATE_NC_HOVER) != 0, moved);
        Up(c.px + c.dx, c.py + c.dy);
        std::string trace = NcTrace();
        // 58 and 59 are the begin and end ids that go with the hover state, used for resizing; the
        // title drag has 56 and 57.
        EXPECT_EQ(trace.find("58") != std::string::npos, moved) << trace;
        EXPECT_EQ(trace.find("59") != std::string::npos, moved) << trace;
        EXPECT_FALSE(FrameGetState(win) & FRAME_STATE_NC_HOVER);
        // Clearing keeps WatchNc from adding a second set of reactions in the next case, but it
        // also removes the hit-test zones, so those are put back.
        spy.ClearReactions();
        HitZones();
    }
}

TEST_F(FrameNc, TheCloseButtonClosesOnlyWhenReleasedOnIt) {
    WatchNc();
    Move(390, 390);
    Down(390, 390);
    Move(300, 390, 1);  // onto the title: the close button shows released
    Move(391, 391, 1);  // back on it
    Move(300, 390, 1);
    Up(300, 390);
    EXPECT_TRUE(FrameIsValid(win));
    // The close button is 2: entering it gives 1 << 0 | 1 << 2 = 5, and crossing to the title
    // gives 1 << 2 | 1 << 12 = 0x1004. The pressed element stays 2 until the release on the title
    // clears it without closing.
    EXPECT_EQ(NcTrace(), "(0,2:5) (2,2:5) (2,12:1004) (2,2:1004) (2,12:1004) (0,12:5)");

    // A frame that refuses to close stays, and so does its state.
    spy.On(win, FRAME_MSG_QUERY_CLOSE, [](const FrameMsgHdr*, const void*, void* reply) { *(uint32_t*)reply = 1; });
    Move(390, 390);
    Down(390, 390);
    Up(390, 390);
    EXPECT_TRUE(FrameIsValid(win));
    EXPECT_EQ(FrameGetNonclientFocus(), win);

    // The refusal was registered without a count and is spent after one query, so this second
    // click closes the window.
    Down(390, 390);
    Up(390, 390);
    EXPECT_FALSE(FrameIsValid(win));
    EXPECT_EQ(FrameGetNonclientFocus(), 0u);
    m_nc.clear();
}

TEST_F(FrameNc, EachElementAsksForItsCursor) {
    const struct {
        float   px, py;
        int32_t element;
        uint32_t cursor;
    } cases[] = {
        {101, 398, FRAME_NC_TOP_LEFT, 5}, {398, 398, FRAME_NC_TOP_RIGHT, 4}, {398, 101, FRAME_NC_BOTTOM_RIGHT, 5},
        {101, 101, FRAME_NC_BOTTOM_LEFT, 4}, {200, 398, FRAME_NC_TOP, 3}, {398, 200, FRAME_NC_RIGHT, 2},
        {200, 101, FRAME_NC_BOTTOM, 3}, {101, 200, FRAME_NC_LEFT, 2}, {200, 385, FRAME_NC_TITLE, 0},
        {385, 385, FRAME_NC_CLOSE, 0}, {200, 200, FRAME_NC_CLIENT, 0},
    };
    for (const auto& c : cases) {
        // 1 is a cursor no case expects, so a 0 read back proves that the move set it.
        FrameCursorSetSystem(1);
        Move(c.px, c.py);
        int32_t click = -1, track = -1;
        FrameNcGetElements(FrameGetObject(win), &click, &track);
        EXPECT_EQ(track, c.element) << c.px << "," << c.py;
        EXPECT_EQ(click, 0);
        EXPECT_EQ(FrameCursorGetSystem(), c.cursor) << "element " << c.element;
    }
    // Off the frame: the elements are left.
    Move(600, 600);
    int32_t click = -1, track = -1;
    FrameNcGetElements(FrameGetObject(win), &click, &track);
    EXPECT_EQ(track, 0);
}

}  // namespace nc_test
