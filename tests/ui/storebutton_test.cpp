// The store's shared controls: the store button's pictures, caption colours,
// clicks and pulse; the hover highlight; the flying picture's flight; the
// store art material; the start page shelves' refresh.
#include "storepagefixture.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/uiart.h"

#include <math.h>

namespace {

using storetest::StorePageTest;

class StoreControlsTest : public StorePageTest {
protected:
    FrameId Button(uint32_t style, Vec2 pos = {100, 100}, Vec2 size = {200, 40}, int32_t code = 3) {
        const FrameId b = FrameCreate(store, 0x300 | style, code, StoreButtonProc, (uintptr_t)TextEncode(32947), nullptr);
        FrameSetRect(b, pos, size);
        Pass();
        return b;
    }
    static uint32_t CaptionColour(FrameId button) {
        uint32_t colour = 0;
        FrameSendMsg(FrameGetChild(button, 0), CTL_TEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour;
    }
    static uih::LayerItem Picture(FrameId button) {
        const std::vector<uih::LayerItem> items = uih::LayerItems(button, 0);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? uih::LayerItem{} : items[0];
    }
};

TEST_F(StoreControlsTest, ButtonsPlaceTheirPictureAndCaptionByStyle) {
    struct Case {
        uint32_t style;
        bool     pictureLeft;
    };
    const Case cases[] = {{0, true}, {STORE_BUTTON_STYLE_TAB, true}, {STORE_BUTTON_STYLE_TAB_ALT, true},
                          {STORE_BUTTON_STYLE_BACK, false}, {STORE_BUTTON_STYLE_FORWARD, false},
                          {STORE_BUTTON_STYLE_ACTION, false}};
    for (const Case& c : cases) {
        const FrameId b = Button(c.style);
        const uih::LayerItem picture = Picture(b);
        // A square as high as the button, at its left or right edge.
        EXPECT_EQ(picture.rect.x1 - picture.rect.x0, 40.0f) << c.style;
        EXPECT_EQ(picture.rect.x0, c.pictureLeft ? 0.0f : 160.0f) << c.style;
        const FrameRectF caption = Placed(FrameGetChild(b, 0));
        if (c.pictureLeft)
            EXPECT_GE(caption.x0, 40.0f) << c.style;
        else
            EXPECT_LE(caption.x1, 160.0f) << c.style;
        // The measure leaves room for the picture beside the caption.
        const Vec2 size = FrameMeasure(b, Vec2{0, 32});
        EXPECT_EQ(size.y, 32.0f);
        EXPECT_GT(size.x, 32.0f + (caption.x1 - caption.x0) - 1) << c.style;
        FrameDestroy(b);
    }
    EXPECT_NE(StoreButtonArt(STORE_BUTTON_STYLE_TAB), StoreButtonArt(STORE_BUTTON_STYLE_TAB_ALT));
}

// The picture and the caption follow the mouse, the selection (tabs only)
// and the enabled state; a disabled button is greyed even under the mouse.
TEST_F(StoreControlsTest, ButtonStatesShowInPictureAndCaption) {
    const FrameId tab = Button(STORE_BUTTON_STYLE_TAB);
    const FrameId back = Button(STORE_BUTTON_STYLE_BACK, {100, 300}, {200, 40}, 4);
    MoveTo({500, 600});
    Pass();
    const uih::LayerItem plain = Picture(tab), plainBack = Picture(back);
    EXPECT_EQ(CaptionColour(tab), STORE_BUTTON_CAPTION);
    EXPECT_EQ(plain.color, 0xFFFFFFFFu);

    MoveTo({150, 120});
    Pass();
    EXPECT_EQ(CaptionColour(tab), STORE_BUTTON_CAPTION_HOVER);
    const uih::LayerItem hovered = Picture(tab);
    EXPECT_NE(hovered.uv, plain.uv);

    MoveTo({500, 600});
    for (FrameId b : {tab, back})
        FrameSendMsg(b, STORE_BUTTON_MSG_SELECT, (const void*)1, nullptr);
    Pass();
    const uih::LayerItem selected = Picture(tab);
    EXPECT_NE(selected.uv, plain.uv);
    EXPECT_NE(selected.uv, hovered.uv);
    EXPECT_EQ(Picture(back).uv, plainBack.uv) << "only tabs show the selection";

    FrameEnable(tab, 0);
    MoveTo({150, 120});
    Pass();
    EXPECT_EQ(CaptionColour(tab), STORE_BUTTON_CAPTION_DISABLED);
    const uih::LayerItem disabled = Picture(tab);
    EXPECT_EQ(disabled.uv, plain.uv);
    EXPECT_EQ(disabled.color, STORE_BUTTON_DISABLED_TINT);
    FrameEnable(tab, 1);
    MoveTo({151, 121});
    Pass();
    EXPECT_EQ(CaptionColour(tab), STORE_BUTTON_CAPTION_HOVER);
}

// A left press or a click by program notifies 6 and sounds; a right press
// does nothing.
TEST_F(StoreControlsTest, ButtonsNotifyOnALeftPressOrAClickByProgram) {
    const FrameId b = Button(STORE_BUTTON_STYLE_FORWARD);
    TakeNotes();
    Press({150, 120}, 1);
    Release({150, 120}, 1);
    Pass();
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_TRUE(TakeSounds().empty());
    Press({150, 120});
    Release({150, 120});
    Pass();
    EXPECT_EQ(TakeNotes(), "3:6:0");
    FrameSendMsg(b, STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), "3:6:0");
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"sound play 175330 flags 8258", "sound play 175330 flags 8258"}));
}

// The pulse's highlight (picture 3 on layer 1) swings between about 0.1 and
// 0.9 of full opacity until it is stopped, which drops the highlight.
TEST_F(StoreControlsTest, ThePulseSwingsUntilStopped) {
    const FrameId b = Button(STORE_BUTTON_STYLE_ACTION);
    EXPECT_TRUE(uih::LayerItems(b, 1).empty());
    FrameSendMsg(b, STORE_BUTTON_MSG_PULSE, (const void*)1, nullptr);
    Pass();
    ASSERT_EQ(uih::LayerItems(b, 1).size(), 1u);
    EXPECT_EQ(uih::LayerItems(b, 1)[0].rect, Picture(b).rect);
    unsigned low = 255, high = 0, rises = 0, last = 0;
    for (int pass = 0; pass < 300; ++pass) {
        Pass();
        const unsigned alpha = uih::LayerItems(b, 1)[0].color >> 24;
        low = pass > 60 ? std::min(low, alpha) : low;
        high = std::max(high, alpha);
        rises += alpha > last && last < 40 && pass > 60;
        last = alpha;
    }
    EXPECT_GE(high, 0.9 * 255);
    EXPECT_LE(high, 255u);
    EXPECT_LE(low, 0.1 * 255 + 1);
    EXPECT_GE(rises, 1u) << "it turns back up after falling";
    FrameSendMsg(b, STORE_BUTTON_MSG_PULSE, (const void*)0, nullptr);
    Pass();
    EXPECT_TRUE(uih::LayerItems(b, 1).empty());
}

TEST_F(StoreControlsTest, TheHoverHighlightFramesTheFrameUnderTheMouse) {
    const FrameId card = Control(store, uih::StubProc, 0x300, {200, 200}, {100, 60}, 9);
    FrameAddClass(card, StoreHoverHighlightProc, 0);
    MoveTo({600, 600});
    Pass();
    EXPECT_EQ(uih::LayerArt(card, 5), "");
    MoveTo({250, 230});
    Pass();
    const std::vector<uih::LayerItem> items = uih::LayerItems(card, 5);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].art, STORE_HOVER_ART);
    EXPECT_EQ(items[0].rect, (FrameRectF{-4, -4, 104, 64}));
    MoveTo({600, 600});
    Pass();
    EXPECT_EQ(uih::LayerArt(card, 5), "");
}

// The picture flies from the start rectangle to the end in about a second,
// off the straight line between them, then fades out and goes.
TEST_F(StoreControlsTest, TheFlyingPictureArcsToItsEndAndGoes) {
    const StoreFlyingRecord flight = {200563, 100, 100, 200, 120, 800, 600, 0, 40};
    const FrameId picture = FrameCreate(store, 0x300, 20, StoreFlyingPictureProc, (uintptr_t)&flight, nullptr);
    ASSERT_NE(picture, 0u);
    Pass();
    EXPECT_EQ(uih::LayerArt(picture, 7), "200563");
    int      passes = 0, fadingAt = -1;
    float    offLine = 0;
    FrameRectF last = {};
    while (FrameIsValid(picture) && passes < 600) {
        Pass();
        ++passes;
        if (!FrameIsValid(picture))
            break;
        const FrameRectF r = Placed(picture);
        if (fadingAt < 0 && FrameGetOpacity(picture) < 1) {
            fadingAt = passes;
            last = r;
        }
        // Distance of the lower-left corner from the straight line.
        const float t = (r.x0 - 100) / 700;
        offLine = std::max(offLine, fabsf(r.y0 - (100 + 500 * t)));
    }
    EXPECT_FALSE(FrameIsValid(picture));
    ASSERT_GT(fadingAt, 0);
    EXPECT_GT(fadingAt, 30) << "the arc takes its time";
    EXPECT_LT(fadingAt, 120) << "and ends within about two seconds";
    EXPECT_LT(passes - fadingAt, 30) << "the fade lasts a quarter second";
    EXPECT_NEAR(last.x1 - last.x0, 40, 4);
    EXPECT_NEAR(last.x0, 800, 30);
    EXPECT_GT(offLine, 20);
}

TEST_F(StoreControlsTest, ArtMaterialsArePlainOrGrey) {
    for (bool grey : {false, true}) {
        HGrMaterial material = StoreArtMaterialCreate(UiArtName(200541).c_str(), grey);
        EXPECT_NE(material, nullptr) << grey;
        HandleCloseSafe(material);
    }
}

// A shelf's list is emptied and asks the cart; no row is offered, so it
// stays empty.
TEST_F(StoreControlsTest, TheShelfRefreshEmptiesItsList) {
    const FrameId shelf = Control(store, uih::StubProc, 0x300, {0, 0}, {600, 200}, 5);
    const FrameId list = FrameCreate(shelf, 0x300, 1, CtlFrameListProc, 0, nullptr);
    CtlFrameListAddItem(list, 0x300, 4, uih::StubProc, 0);
    bool asked = false;
    spy.On(store, (uint32_t)UI_MSG_STORE_GET_CART, [&](const FrameMsgHdr*, const void*, void*) { asked = true; });
    StartPageListRefresh(shelf);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

}  // namespace
