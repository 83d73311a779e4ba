// Tool tips: shown for the frame under the mouse, kept while the mouse is on
// the tip, placed by the owner's rectangle and kept on the screen.
#include "framefixture.h"

#include "engine/event/event.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include <string.h>

namespace tip_test {

// The tip procedure: 80 x 40, a child filling it (so the tip has something
// the mouse can be over), and the creation bytes it was given and still
// read when it is destroyed.
struct TipSeen {
    int      created = 0;
    int      destroyed = 0;
    char     createdWith[9] = "";
    char     destroyedWith[9] = "";
    uintptr_t param = 0;
};
TipSeen s_seen;

int32_t TipProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        uintptr_t param = ((const FrameMsgCreate*)payload)->createParam;
        *(uintptr_t*)hdr->param = param;
        ++s_seen.created;
        s_seen.param = param;
        if (param > 0xFFFF)
            memcpy(s_seen.createdWith, (const void*)param, 8);
        FrameCreate(hdr->frameId, FRAME_STYLE_FILL, 7, FrameSpyLone, 0, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY: {
        uintptr_t param = *(uintptr_t*)hdr->param;
        ++s_seen.destroyed;
        if (param > 0xFFFF)
            memcpy(s_seen.destroyedWith, (const void*)param, 8);
        break;
    }
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)payload)->result = Vec2{80, 40};
        break;
    }
    return 0;
}

class FrameTipTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_seen = TipSeen();
        FrameSetScreenSize(1000, 1000);
        FrameLayoutPass();
    }

    static void Move(float px, float py) {
        EventMouse e = {EVENT_NO_BUTTON, 0, px / 1000.0f, py / 1000.0f, 0, 0};
        FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
        FrameLayoutPass();
    }
    static FrameId TipFrame() { return FrameGetChild(0, -1); }
    static FrameRectF TipRect() { return FrameGetObject(TipFrame())->rect.frame; }
};

TEST_F(FrameTipTest, TheTipSitsOnTheUpperRightAndStaysWhileTheMouseIsOnIt) {
    FrameId owner = LoneAt(100, 100, 200, 200), other = LoneAt(500, 500, 600, 600);
    FrameSetTip(owner, 0, TipProc, 42, 0);
    EXPECT_TRUE(FrameHasTip(owner));
    EXPECT_FALSE(FrameHasTip(other));
    Move(150, 150);
    FrameId tip = TipFrame();
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(s_seen.param, 42u);  // without a byte count the value itself
    EXPECT_TRUE(FrameTestStyles(tip, FRAME_STYLE_POPUP));
    EXPECT_EQ(TipRect(), (FrameRectF{200, 200, 280, 240}));
    EXPECT_EQ(FrameGetUnderMouse(), owner);

    // Over the tip's own content the tip stays; the tip frame itself is
    // transparent to the mouse.
    Move(240, 220);
    EXPECT_EQ(TipFrame(), tip);
    EXPECT_EQ(s_seen.created, 1);
    Move(160, 150);
    EXPECT_EQ(TipFrame(), tip);

    // Another frame, or nothing with a tip: gone.
    Move(550, 550);
    EXPECT_EQ(TipFrame(), 0u);
    EXPECT_EQ(FrameTipGetActive(), 0u);
    Move(150, 150);
    EXPECT_NE(TipFrame(), 0u);
    EXPECT_EQ(s_seen.created, 2);

    // Placement: the owner's left edge and vertical centre, the tip's right
    // edge and top, moved by the offset.
    FrameSetTipPlacement(owner, FRAME_TIP_LEFT, FRAME_TIP_RIGHT | FRAME_TIP_TOP, {-5, 2});
    EXPECT_EQ(s_seen.created, 3);
    FrameLayoutPass();
    EXPECT_EQ(TipRect(), (FrameRectF{15, 112, 95, 152}));

    // The owner going takes its tip along.
    FrameDestroy(owner);
    EXPECT_EQ(TipFrame(), 0u);
    EXPECT_EQ(s_seen.destroyed, 3);
}

TEST_F(FrameTipTest, CreationBytesAreCopiedAndOutliveTheTipShowingThem) {
    FrameId owner = LoneAt(100, 100, 200, 200);
    char bytes[8];
    memcpy(bytes, "Rowanfel", 8);
    FrameSetTip(owner, 0, TipProc, (uintptr_t)bytes, 8);
    memcpy(bytes, "changed!", 8);
    Move(150, 150);
    EXPECT_EQ(std::string(s_seen.createdWith), "Rowanfel");

    // A new tip for the frame while its tip shows: the old tip goes while its
    // bytes are still there, the new one shows at once.
    char longer[16];
    memcpy(longer, "Ashmoor!longer..", 16);
    FrameSetTip(owner, 0, TipProc, (uintptr_t)longer, 16);
    EXPECT_EQ(std::string(s_seen.destroyedWith), "Rowanfel");
    EXPECT_EQ(std::string(s_seen.createdWith), "Ashmoor!");
    EXPECT_EQ(s_seen.created, 2);
}

TEST_F(FrameTipTest, ClearingTheHoveredFramesTipKeepsItActive) {
    FrameId owner = LoneAt(100, 100, 200, 200);
    FrameSetTip(owner, 0, TipProc, 1, 0);
    Move(150, 150);
    ASSERT_NE(TipFrame(), 0u);
    FrameClearTip(owner);
    EXPECT_EQ(TipFrame(), 0u);
    EXPECT_FALSE(FrameHasTip(owner));
    EXPECT_EQ(FrameTipGetActive(), owner);
    // Moving on the frame changes nothing; a new tip shows at once.
    Move(155, 150);
    EXPECT_EQ(TipFrame(), 0u);
    FrameSetTip(owner, 0, TipProc, 2, 0);
    EXPECT_NE(TipFrame(), 0u);
    EXPECT_EQ(s_seen.param, 2u);

    // The mouse going idle closes it.
    FrameMouseSetIdle(true);
    EXPECT_EQ(TipFrame(), 0u);
    FrameMouseSetIdle(false);
}

TEST_F(FrameTipTest, ATipPastTheScreenEdgeIsMovedBackOnIt) {
    FrameId owner = LoneAt(900, 940, 990, 990);
    FrameSetTip(owner, 0, TipProc, 1, 0);
    Move(950, 950);
    ASSERT_NE(TipFrame(), 0u);
    FrameRectF r = TipRect();
    EXPECT_EQ(r.x1 - r.x0, 80);
    EXPECT_EQ(r.y1 - r.y0, 40);
    EXPECT_LE(r.x1, 1000);
    EXPECT_LE(r.y1, 1000);
    EXPECT_GE(r.x0, 0);
}

}  // namespace tip_test
