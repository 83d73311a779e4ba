#include "framefixture.h"

#include "engine/event/event.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"

#include <math.h>
#include <sstream>

namespace mouse_test {

// A 1000 x 1000 screen: one UI unit per pixel, fractions are pixels / 1000.
class FrameMouse : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameSetScreenSize(1000, 1000);
        FrameLayoutPass();
    }

    // A frame of the lone procedure at {x0, y0, x1, y1} on the screen.
    FrameId At(float x0, float y0, float x1, float y1, FrameId parent = 0, uint32_t style = 0) {
        FrameId id = Lone(parent, style);
        const FrameRectF& origin = FrameGetObject(parent ? parent : 1)->rect.client;
        FrameSetRect(id, {x0 - origin.x0, y0 - origin.y0}, {x1 - x0, y1 - y0});
        FrameLayoutPass();
        return id;
    }

    static void Mouse(uint32_t eventId, uint32_t button, float px, float py, uint32_t held) {
        EventMouse e = {button, 0, px / 1000.0f, py / 1000.0f, held, 0};
        FrameMouseEvent(eventId, &e, sizeof(e));
    }
    static void Move(float px, float py, uint32_t held = 0) { Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, px, py, held); }
    static void Down(uint32_t button, float px, float py, uint32_t held) {
        Mouse(EVENT_MOUSE_DOWN, button, px, py, held);
    }
    static void Up(uint32_t button, float px, float py, uint32_t held) { Mouse(EVENT_MOUSE_UP, button, px, py, held); }

    // The trace without the hit-test, non-client, notification and broadcast traffic.
    std::string Events() {
        std::stringstream in(spy.Take());
        std::string line, kept;
        while (std::getline(in, line, '|')) {
            size_t b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
            line = line.substr(b, e - b + 1);
            if (line.find(":msg 2") != std::string::npos || line.find(":msg 41") != std::string::npos ||
                line.find("NOTIFY") != std::string::npos ||
                line.find("HOVER_CHANGED") != std::string::npos)
                continue;
            kept += (kept.empty() ? "" : " | ") + line;
        }
        return kept;
    }
};

TEST_F(FrameMouse, TheFrontMostInterestedFrameIsHitAndNothingBehindAModalFrame) {
    FrameId a = At(100, 100, 300, 300), b = At(200, 200, 400, 400);
    spy.Take();
    Move(250, 250);  // both overlap here: the later sibling is in front
    EXPECT_EQ(FrameGetUnderMouse(), b);
    Move(150, 150);
    EXPECT_EQ(FrameGetUnderMouse(), a);
    EXPECT_EQ(Events(), "3:Lone:OVER 1 | 3:Lone:MOVE b5 (50,50) u1 s0 | 3:Lone:OVER 0 | 2:Lone:OVER 1 | "
                        "2:Lone:MOVE b5 (50,50) u1 s0");
    // The right and top edges are outside, the left and bottom inside.
    Move(300, 250);
    EXPECT_EQ(FrameGetUnderMouse(), b);
    Move(399.5f, 400);
    EXPECT_EQ(FrameGetUnderMouse(), 1u);  // the root
    Move(200, 200);
    EXPECT_EQ(FrameGetUnderMouse(), b);

    // Interest 0: transparent, the frame behind is hit.
    FrameSetMouseFlags(b, 0, ~0u);
    Move(250, 250);
    EXPECT_EQ(FrameGetUnderMouse(), a);

    // A modal frame elsewhere hides everything behind it.
    FrameId modal = At(600, 600, 700, 700, 0, FRAME_STYLE_MODAL);
    Move(250, 250);
    EXPECT_EQ(FrameGetUnderMouse(), 0u);
    Move(650, 650);
    EXPECT_EQ(FrameGetUnderMouse(), modal);
    FrameDestroy(modal);
    // Refreshed on the next pass without a move.
    EXPECT_TRUE(FrameMouseRefreshPending());
    FrameMousePass();
    EXPECT_EQ(FrameGetUnderMouse(), 1u);  // the root, under the old spot
    Move(250, 250);
    EXPECT_EQ(FrameGetUnderMouse(), a);

    // Hiding the hover frame re-chooses on the next pass.
    FrameShow(a, 0);
    FrameMousePass();
    EXPECT_EQ(FrameGetUnderMouse(), 1u);
    EXPECT_FALSE(FrameIsMouseOver(a));
}

TEST_F(FrameMouse, ButtonsGoToTheFrameTheyWerePressedOnUntilReleased) {
    FrameId a = At(100, 100, 300, 300), b = At(400, 100, 600, 300);
    FrameSetMouseFlags(a, FRAME_MOUSE_BUTTON2, 0);
    FrameSetMouseFlags(b, FRAME_MOUSE_BUTTON2, 0);
    Move(150, 150);
    spy.Take();
    Down(0, 150, 150, 1);
    Move(450, 150, 1);  // off a, over b: a keeps the moves, under-mouse 0
    Down(2, 450, 150, 5);  // the second button goes to the frame of the first press
    Up(0, 450, 150, 4);
    Move(460, 150, 4);
    Up(2, 460, 150, 0);
    Move(470, 150);  // now b hovers
    EXPECT_EQ(Events(),
              "2:Lone:DOWN b0 (50,50) u1 s1 | 2:Lone:MOVE b5 (350,50) u0 s1 | 2:Lone:DOWN b2 (350,50) u1 s5 | "
              "2:Lone:UP b0 (350,50) u0 s4 | 2:Lone:MOVE b5 (360,50) u0 s4 | 2:Lone:UP b2 (360,50) u0 s0 | "
              "2:Lone:OVER 0 | 3:Lone:OVER 1 | 3:Lone:MOVE b5 (70,50) u1 s0");
    EXPECT_EQ(FrameMousePressCount(), 0u);

    // Relative motion goes to the frames holding presses; the wheel to the
    // frame under the mouse that wants it.
    FrameSetMouseFlags(b, FRAME_MOUSE_WHEEL, 0);
    Down(0, 470, 150, 1);
    Mouse(EVENT_MOUSE_RELATIVE_MOVE, EVENT_NO_BUTTON, 10, -20, 1);
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120, 470, 150, 1);
    Mouse(EVENT_MOUSE_WHEEL, 120, 150, 150, 1);  // a has no wheel interest
    Up(0, 470, 150, 0);
    EXPECT_EQ(Events(), "3:Lone:DOWN b0 (70,50) u1 s1 | 3:Lone:DELTA b5 (10,-20) u0 s1 | "
                        "3:Lone:WHEEL b-120 (70,50) u1 s1 | 3:Lone:UP b0 (70,50) u1 s0");

    // Disabling the pressed frame releases its press at once.
    Down(0, 470, 150, 1);
    spy.Take();
    FrameEnable(b, 0);
    Up(0, 470, 150, 0);
    EXPECT_EQ(Events(), "3:Lone:UP b0 (70,50) u0 s0 | 3:Lone:OVER 0 | 3:Lone:ENABLE 0");
}

TEST_F(FrameMouse, AClickOutsideTheEphemeralFrameClosesItFirst) {
    FrameId a = At(100, 100, 300, 300), opener = At(400, 100, 600, 300);
    FrameId menu = At(400, 300, 600, 500, opener, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    ASSERT_EQ(FrameGetEphemeral(), menu);
    Down(0, 450, 150, 1);  // on its parent: it stays
    Up(0, 450, 150, 0);
    Down(0, 450, 350, 1);  // inside it
    Up(0, 450, 350, 0);
    EXPECT_EQ(FrameGetEphemeral(), menu);
    spy.Take();
    Down(0, 150, 150, 1);
    // The menu is deactivated (no popup holds a), then destroyed, before a hears of the press.
    EXPECT_EQ(Events(), "4:Lone:ACTIVATE 0 | 4:Lone:ACTIVATE 0 | 4:Lone:DESTROY | 2:Lone:OVER 1 | "
                        "2:Lone:DOWN b0 (50,50) u1 s1");
    Up(0, 150, 150, 0);
    EXPECT_EQ(FrameGetEphemeral(), 0u);

    // Escape closes it and is consumed; with nothing open it reaches the focus.
    menu = At(400, 300, 600, 500, opener, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    FrameSetFocus(a);
    spy.Take();
    FrameKeyDown(OS_KEY_ESCAPE, 0, 0);
    FrameKeyUp(OS_KEY_ESCAPE, 0, 0);
    FrameKeyDown(OS_KEY_ESCAPE, 0, 0);
    FrameKeyUp(OS_KEY_ESCAPE, 0, 0);
    EXPECT_EQ(Events(), "5:Lone:ACTIVATE 0 | 5:Lone:DESTROY | 2:Lone:KEY_DOWN 9 | 2:Lone:KEY_UP 9");
}

// Mouse events come from the event stream, which a recording feeds from a
// file: a short record or a button out of range is dropped.
TEST_F(FrameMouse, MalformedEventsAreDropped) {
    FrameId a = At(100, 100, 300, 300);
    spy.Take();
    EventMouse e = {40, 0, 0.15f, 0.15f, 1, 0};
    FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e));
    FrameMouseEvent(EVENT_MOUSE_UP, &e, sizeof(e));
    e.button = 0;
    FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e) - 1);
    FrameMouseEvent(EVENT_MOUSE_DOWN, nullptr, sizeof(e));
    e.x = NAN;
    FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(FrameMousePressCount(), 0u);
    EXPECT_FALSE(FrameIsMouseOver(a));
}

class FrameDrag : public FrameMouse {
protected:
    void SetUp() override {
        FrameMouse::SetUp();
        source = At(100, 100, 300, 300);
        target = At(400, 100, 600, 300);
        FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
        // The target accepts with the value it is given; the source reads the data.
        spy.On(target, FRAME_MSG_DRAG_TARGET_OVER, [this](const FrameMsgHdr*, const void* payload, void*) {
            *((const FrameMsgDragTarget*)payload)->accept = answer;
        }, -1);
        spy.On(source, FRAME_MSG_DRAG_SOURCE_END, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgDragSource* d = (const FrameMsgDragSource*)payload;
            data = d->data ? (const char*)d->data : "";
        }, -1);
    }
    void Start(uint32_t flags) {
        char text[] = "gem";
        FrameDragStart(source, 0, flags, 7, text, sizeof(text));
        text[0] = 'X';  // the drag holds its own copy
    }
    FrameId source = 0, target = 0;
    int32_t answer = 1;
    std::string data;
};

TEST_F(FrameDrag, ADropOnReleaseReachesAnAcceptingTarget) {
    Move(150, 150);
    Down(0, 150, 150, 1);
    Start(0);
    Move(450, 150, 1);
    spy.Take();
    Up(0, 450, 150, 0);
    EXPECT_EQ(Events(), "3:Lone:DRAG_OVER | 3:Lone:DROP | 2:Lone:DRAG_END a1 | 3:Lone:PRESS 0 | "
                        "2:Lone:UP b0 (350,50) u0 s0");
    EXPECT_EQ(data, "gem");
    EXPECT_EQ(FrameGetDragSource(), 0u);

    // A target that answers 0 gets no drop; the source still hears the end.
    answer = 0;
    Down(0, 150, 150, 1);
    Start(0);
    Move(450, 150, 1);
    spy.Take();
    Up(0, 450, 150, 0);
    EXPECT_EQ(Events(), "3:Lone:DRAG_OVER | 2:Lone:DRAG_END a0 | 3:Lone:PRESS 0 | 2:Lone:UP b0 (350,50) u0 s0");
}

TEST_F(FrameDrag, ADropOnPressIsConsumedAndEscapeCancels) {
    Move(150, 150);
    Start(FRAME_DRAG_DROP_ON_PRESS);
    Move(450, 150);
    EXPECT_EQ(FrameGetDragTarget(), target);
    spy.Take();
    Down(0, 450, 150, 1);
    Up(0, 450, 150, 0);
    EXPECT_EQ(Events(), "3:Lone:DRAG_OVER | 3:Lone:DROP | 2:Lone:DRAG_END a1 | 3:Lone:PRESS 0");

    // Escape during a drag ends it with 0, closes the drag frame and is
    // not passed on to the focus.
    FrameSetFocus(target);
    Start(0);
    FrameId dragFrame = FrameCreateDragFrame(0, FrameSpyLone, 0, {32, 32}, {16, 16});
    ASSERT_TRUE(dragFrame);
    EXPECT_EQ(FrameGetDragFrame(), dragFrame);
    // The 2D transform is the screen's, its view at the mouse (the last
    // move, at 450, 150 thousandths of the screen), on a pixel.
    const Vec2 screen = FrameGetScreenSize();
    const Vec2 mouse = FrameRoundPointToPixel(Vec2{0.45f * screen.x, 0.15f * screen.y});
    const GrMatrix* proj = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(proj->m[0][0] / proj->m[2][2], 2.0f / screen.x);
    EXPECT_FLOAT_EQ(proj->m[1][1] / proj->m[2][2], 2.0f / screen.y);
    const GrMatrix* view = GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    EXPECT_EQ(view->m[0][3], mouse.x);
    EXPECT_EQ(view->m[1][3], mouse.y);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    Move(460, 160);
    EXPECT_EQ(FrameGetDragTarget(), target);  // the drag frame under the mouse is transparent
    spy.Take();
    FrameKeyDown(OS_KEY_ESCAPE, 0, 0);
    EXPECT_EQ(Events(), "2:Lone:DRAG_END a0 | 4:Lone:QUERY_CLOSE | 4:Lone:ACTIVATE 0 | 4:Lone:DESTROY | "
                        "3:Lone:PRESS 0");
    EXPECT_FALSE(FrameIsValid(dragFrame));
    FrameKeyUp(OS_KEY_ESCAPE, 0, 0);
}

TEST_F(FrameDrag, TheDragEndsWhenItsSourceGoes) {
    Start(0);
    Move(450, 150);
    FrameDestroy(source);
    EXPECT_EQ(FrameGetDragSource(), 0u);
    EXPECT_EQ(FrameGetDragTarget(), 0u);
    EXPECT_FALSE(FrameGetState(target) & FRAME_STATE_PRESSED);
}

TEST(FrameDragDeathTest, ASecondDragFrameIsAnAssertion) {
    FrameSpy spy;
    FrameSpyStart();
    FrameCreateDragFrame(0, FrameSpyLone, 0, {10, 10}, {0, 0});
    EXPECT_ASSERTION(FrameCreateDragFrame(0, FrameSpyLone, 0, {10, 10}, {0, 0}), "frameProc && !s_dragFrame");
    EXPECT_ASSERTION(FrameDragStart(0, 0, 0, 0, nullptr, 0), "sourceFrameId");
    FrameSpyShutdown();
}

}  // namespace mouse_test
