// The tip, hint, panel-skin, framed-button and divider frames: their art by
// style layer by layer, their insets, the close box's hit area and the
// framed button's mouse and messages.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"

namespace {

using uih::LayerArt;
using uih::LayerItems;

class UiTipTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    FrameId Box(FrameProc proc, uint32_t style, Vec2 size = {200, 100}) {
        // Style 1 (the close box) also starts the frame hidden, as tips are.
        FrameId f = Control(panel, proc, style, Vec2{100, 100}, size);
        FrameShow(f, 1);
        Pass();
        return f;
    }
    static FrameRectF Insets(FrameId f) {
        const FrameInsets in = FrameGetInsets(f);
        return FrameRectF{in.left, in.bottom, in.right, in.top};
    }
    FrameId panel = 0;
};

int s_paints = 0;
int32_t PaintSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        ++s_paints;
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(UiTipTest, TipBackgroundAndBorderFollowTheColour) {
    FrameId tip = Box(UiCtlTipProc, 0);
    // Alpha 0: no background, the plain border.
    EXPECT_EQ(LayerArt(tip, 0), "");
    EXPECT_EQ(LayerArt(tip, 1), "143005");
    EXPECT_EQ(LayerItems(tip, 1)[0].rect, (FrameRectF{-7, -9, 193, 91}));

    UiCtlTipSetColor(tip, 0xC0102030);
    Pass();
    std::vector<uih::LayerItem> fill = LayerItems(tip, 0);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].art, 0u);  // a solid colour, not art
    EXPECT_EQ(fill[0].rect, (FrameRectF{-5, -7, 191, 89}));
    EXPECT_EQ(LayerArt(tip, 1), "284000");

    // The same colour again rebuilds nothing; another one every layer.
    FrameAddClass(tip, PaintSpyProc, 0);
    s_paints = 0;
    UiCtlTipSetColor(tip, 0xC0102030);
    Pass();
    EXPECT_EQ(s_paints, 0);
    UiCtlTipSetColor(tip, 0);
    Pass();
    EXPECT_EQ(s_paints, 1);
    EXPECT_EQ(LayerArt(tip, 0), "");
    EXPECT_EQ(LayerArt(tip, 1), "143005");
}

TEST_F(UiTipTest, InsetsByClassAndStyle) {
    struct Case {
        const char* name;
        FrameProc   proc;
        uint32_t    style;
        FrameRectF  insets;
    };
    const Case cases[] = {
        {"tip", UiCtlTipProc, 0, {7, 9, 7, 9}},
        {"tip with close box", UiCtlTipProc, UI_TIP_STYLE_CLOSE, {7, 9, 7, 20}},
        {"hint", UiCtlHintProc, UI_HINT_STYLE_WARNING, {10, 12, 10, 12}},
        {"hint with close box", UiCtlHintProc, UI_HINT_STYLE_CLOSE, {10, 12, 10, 26}},
        {"framed button", UiCtlFramedButtonProc, 0, {5, 7, 5, 7}},
        {"divider", UiCtlDividerProc, 0, {0, 3, 0, 4}},
        {"vertical divider", UiCtlDividerProc, UI_DIVIDER_STYLE_VERTICAL, {3, 0, 3, 0}},
        {"raised divider", UiCtlDividerProc, UI_DIVIDER_STYLE_RAISED | UI_DIVIDER_STYLE_VERTICAL, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FrameId f = Box(c.proc, c.style);
        EXPECT_EQ(Insets(f), c.insets) << c.name;
        FrameDestroy(f);
    }
    // The skin as a class of another frame; style 1 leaves the frame's own.
    struct Skin {
        uint32_t   style;
        FrameRectF insets;
        const char* art0;
        const char* art9;
    };
    const Skin skins[] = {
        {0, {6, 4, 6, 4}, "134698", ""},
        {UI_PANEL_SKIN_STYLE_DARK, {6, 4, 6, 4}, "134696", ""},
        {UI_PANEL_SKIN_STYLE_LIGHT, {6, 4, 6, 4}, "134697", ""},
        {UI_PANEL_SKIN_STYLE_PLAIN, {6, 4, 6, 4}, "191395", ""},
        {UI_PANEL_SKIN_STYLE_INSET | UI_PANEL_SKIN_STYLE_DARK, {4, 9, 4, 10}, "156340", ""},
        {UI_PANEL_SKIN_STYLE_TOP | UI_TIP_STYLE_CLOSE, {7, 9, 7, 20}, "", "144524"},
    };
    for (const Skin& s : skins) {
        FrameId f = Box(UiCtlTipProc, s.style);
        FrameAddClass(f, UiCtlPanelSkinProc, 0);
        FrameClearContent(f);
        FrameInvalidateLayout(f);
        Pass();
        EXPECT_EQ(Insets(f), s.insets) << s.style;
        // The skin draws first; the tip's border follows on its own layer.
        EXPECT_EQ(LayerArt(f, 0).substr(0, 6), s.art0) << s.style;
        EXPECT_EQ(LayerArt(f, 9), s.art9) << s.style;
        FrameDestroy(f);
    }
}

TEST_F(UiTipTest, HalfTransparentSkin) {
    FrameId f = Box(UiCtlTipProc, UI_PANEL_SKIN_STYLE_HALF);
    FrameAddClass(f, UiCtlPanelSkinProc, 0);
    FrameClearContent(f);
    Pass();
    ASSERT_EQ(LayerArt(f, 0), "134698");
    EXPECT_EQ(LayerItems(f, 0)[0].color, 0x80FFFFFFu);
}

TEST_F(UiTipTest, HintBorderByLook) {
    const std::pair<uint32_t, const char*> looks[] = {
        {0, "151817"}, {UI_HINT_STYLE_WARNING, "151819"}, {UI_HINT_STYLE_ALT, "344369"}};
    for (const auto& look : looks) {
        FrameId f = Box(UiCtlHintProc, look.first);
        EXPECT_EQ(LayerArt(f, 1), look.second) << look.first;
        FrameDestroy(f);
    }
}

// The non-client elements the frame system reports to a class on top.
int32_t s_track = -1;
int32_t TrackSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NC_STATE && payload)
        s_track = ((const FrameMsgNcState*)payload)->track;
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(UiTipTest, CloseBoxOnlyWithItsStyle) {
    struct Case {
        FrameProc proc;
        uint32_t  style;
        Vec2      inBox;  // screen point inside where the close box is
        bool      box;
        FrameRectF image;
    };
    // Frames from (100, 100) to (300, 200); the close box below the top
    // right corner of the whole frame (points on the screen, rectangles in
    // the client's units).
    const Case cases[] = {
        {UiCtlTipProc, UI_TIP_STYLE_CLOSE, Vec2{288, 188}, true, {173, 71, 189, 87}},
        {UiCtlTipProc, 0, Vec2{288, 188}, false, {}},
        {UiCtlHintProc, UI_HINT_STYLE_CLOSE, Vec2{290, 182}, true, {172, 62, 188, 78}},
        {UiCtlHintProc, 0, Vec2{290, 182}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FrameId f = Box(c.proc, c.style);
        FrameAddClass(f, TrackSpyProc, 0);
        s_track = -1;
        MoveTo(c.inBox);
        Pass();
        if (!c.box) {
            EXPECT_NE(s_track, FRAME_NC_CLOSE);
            EXPECT_EQ(LayerItems(f, 2).size(), 0u);
        } else {
            EXPECT_EQ(s_track, FRAME_NC_CLOSE);
            std::vector<uih::LayerItem> images = LayerItems(f, 2);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].rect, c.image);
        }
        MoveTo(Vec2{900, 700});
        Pass();
        FrameDestroy(f);
    }
}

TEST_F(UiTipTest, DividerThicknessArtAndMouse) {
    struct Case {
        uint32_t style;
        float    width, height;  // measured: the thickness across
        const char* art;
    };
    const Case cases[] = {
        {0, 0, 1, "143760"},
        {UI_DIVIDER_STYLE_ALT, 0, 1, "329728"},
        {UI_DIVIDER_STYLE_RAISED, 0, 12, "294789"},
        {UI_DIVIDER_STYLE_VERTICAL, 1 + 6, 0, "143760"},
        {UI_DIVIDER_STYLE_VERTICAL | UI_DIVIDER_STYLE_RAISED, 12, 0, "294789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FrameId f = Box(UiCtlDividerProc, c.style);
        const Vec2 size = FrameMeasureUnbounded(f);
        // Horizontal: 3 below and 4 above the line.
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, (c.style & (UI_DIVIDER_STYLE_VERTICAL | UI_DIVIDER_STYLE_RAISED)) ? c.height : c.height + 7);
        EXPECT_EQ(LayerArt(f, 0), c.art);
        FrameDestroy(f);
    }
    // Transparent to the mouse: the frame below answers.
    Box(UiCtlDividerProc, 0);
    MoveTo(Vec2{150, 150});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), panel);
}

TEST_F(UiTipTest, VerticalDividerIsTheHorizontalOneTurned) {
    FrameId f = Box(UiCtlDividerProc, UI_DIVIDER_STYLE_VERTICAL, Vec2{10, 100});
    std::vector<uih::LayerItem> items = LayerItems(f, 0);
    ASSERT_EQ(items.size(), 1u);
    // Client 4 x 100 (3 a side): the strip's length runs up, its top edge on the left.
    EXPECT_EQ(items[0].rect, (FrameRectF{0, 0, 4, 100}));
    const std::vector<float>& v = items[0].vertices;
    ASSERT_EQ(v.size(), 20u);
    for (size_t i = 0; i < v.size(); i += 5) {
        EXPECT_EQ(v[i + 3], v[i + 1] / 100) << i;           // u along y
        EXPECT_EQ(v[i + 4], v[i] == 0 ? 0 : 0.25f) << i;    // v: the art's top on the left
    }
}

TEST_F(UiTipTest, FramedButtonPassesOnAndIgnoresTheMouseWhileDisabled) {
    RecordNotifications(panel);
    FrameId framed = Control(panel, UiCtlFramedButtonProc, UI_BTN_STYLE_ART, Vec2{100, 100}, Vec2{200, 60}, 9);
    Pass();
    FrameId button = FrameGetChild(framed, 0);
    ASSERT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    // The button's class is the large one: its art and insets.
    EXPECT_EQ(LayerArt(button, 0), "134709");
    EXPECT_EQ(Insets(button), (FrameRectF{6, 5, 8, 6}));

    Press(Vec2{200, 130});
    Release(Vec2{200, 130});
    Pass();
    EXPECT_EQ(TakeNotes(), "9:6:0");
    // Control messages reach the button.
    CtlBtnSetChecked(framed, true);
    EXPECT_EQ(CtlBtnIsChecked(button), 1u);
    EXPECT_EQ(CtlBtnIsChecked(framed), 1u);

    FrameEnable(framed, 0);
    MoveTo(Vec2{200, 130});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), panel);
    EXPECT_FALSE(FrameIsEnabled(button));
    Press(Vec2{200, 130});
    Release(Vec2{200, 130});
    Pass();
    EXPECT_EQ(TakeNotes(), "");

    FrameEnable(framed, 1);
    MoveTo(Vec2{200, 131});
    Pass();
    EXPECT_EQ(FrameGetUnderMouse(), button);
}

TEST_F(UiTipTest, FramedButtonDestroyedByItsParentOnTheClick) {
    FrameId framed = Control(panel, UiCtlFramedButtonProc, UI_BTN_STYLE_ART, Vec2{100, 100}, Vec2{200, 60}, 9);
    spy.On(panel, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, const void* payload, void*) {
        if (((const FrameMsgNotify*)payload)->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameDestroy(framed);
    }, -1);
    Pass();
    Press(Vec2{200, 130});
    Release(Vec2{200, 130});
    Pass();
    EXPECT_FALSE(FrameIsValid(framed));
}

}  // namespace
