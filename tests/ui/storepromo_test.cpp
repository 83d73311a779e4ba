// The store's promotion page: its texts by the cart's currency, its call to
// action, its markers and hover highlight.
#include "storepagefixture.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "net/login/gcstoremsg.h"
#include "vx/net/cli/gcstore.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storepromo.h"
#include "vx/ui/store/storerecord.h"

namespace {

using storetest::StorePageTest;

class StorePromoTest : public StorePageTest {
protected:
    void SetCurrency(uint32_t currency) {
        GcStoreProductListRecord list = {};
        const GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, 0, currency};
        GcStoreListSetValues(&list, &values);
        const FrameMsgAppEvent event = {0, GC_STORE_CODE_PRODUCT_LIST, sizeof(list), &list};
        StoreShopList read = {};
        ASSERT_TRUE(StoreReadShopList(&event, &read));
        cart.ImportShopList(read);
        ASSERT_EQ(cart.GetCurrency(), currency);
    }
    FrameId Page() {
        const FrameId page = FrameCreate(store, 0x300, 15, StorePromoPageProc, 0, nullptr);
        FrameSetRect(page, Vec2{0, 0}, Vec2{1024, 700});
        Pass();
        return page;
    }
    static std::string TextOf(FrameId page, int32_t code) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(page, code), CTL_TEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
};

TEST_F(StorePromoTest, TheTextsFollowTheCartsCurrency) {
    struct Case {
        uint32_t    currency;
        const char* price;  // text 7
        const char* offer;  // text 13
    };
    const Case currencies[] = {{0, "75240", "63731"}, {1, "75240", "63731"}, {2, "75241", "63732"},
                               {3, "75242", "63733"}};
    for (const Case& c : currencies) {
        SetCurrency(c.currency);
        const FrameId page = Page();
        EXPECT_EQ(TextOf(page, 7), c.price) << c.currency;
        EXPECT_EQ(TextOf(page, 13), c.offer) << c.currency;
        EXPECT_EQ(TextOf(page, 5), "63737");
        EXPECT_EQ(TextOf(page, 16), "63735");
        FrameDestroy(page);
    }
}

// Only a left press inside the call to action tells the store; every left
// press sounds.
TEST_F(StorePromoTest, TheCallToActionLeavesThePromotion) {
    const FrameId page = Page();
    const FrameRectF action = Placed(FrameGetChild(page, STORE_PROMO_CHILD_ACTION));
    // The design grid of 1024 units over the page's client (less the panel's
    // insets of 5): 220 x 34 at (720, H - 213).
    const float k = 1014.0f / 1024, H = 690;
    EXPECT_NEAR(action.x0, 720 * k, 0.01);
    EXPECT_NEAR(action.x1, 940 * k, 0.01);
    EXPECT_NEAR(action.y0, H - 213 * k, 0.01);
    EXPECT_NEAR(action.y1, H - 179 * k, 0.01);
    const Vec2 inside = FrameMapPoint(page, Vec2{800, H - 200}, 0);
    const Vec2 outside = FrameMapPoint(page, Vec2{300, 300}, 0);
    TakeNotes();
    TakeSounds();
    struct Press {
        Vec2        at;
        uint32_t    button;
        const char* notes;
        size_t      sounds;
    };
    const Press presses[] = {{outside, 0, "", 1}, {inside, 1, "", 0}, {inside, 0, "15:6:0", 1}};
    for (const Press& p : presses) {
        CtlTest::Press(p.at, p.button);
        Release(p.at, p.button);
        Pass();
        EXPECT_EQ(TakeNotes(), p.notes) << p.at.x << " " << p.button;
        EXPECT_EQ(TakeSounds().size(), p.sounds) << p.at.x << " " << p.button;
    }
    // Under the mouse the call to action lights up; texts 14 and 16 carry the marker.
    MoveTo(inside);
    Pass();
    EXPECT_EQ(uih::LayerArt(FrameGetChild(page, STORE_PROMO_CHILD_ACTION), 5), std::to_string(STORE_HOVER_ART));
    for (int32_t code : {13, 14, 16})
        Deliver(FrameGetChild(page, code), L"Offer", 0);
    Pass();
    for (int32_t code : {14, 16})
        EXPECT_EQ(uih::LayerArt(FrameGetChild(page, code), 7), std::to_string(STORE_PROMO_MARKER_ART)) << code;
    EXPECT_EQ(uih::LayerArt(FrameGetChild(page, 13), 7), "");
    // The marker is mirrored (u = 1 at its left edge) and reaches a quarter
    // line above and below its text.
    const uih::LayerItem marker = uih::LayerItems(FrameGetChild(page, 16), 7).at(0);
    for (size_t v = 0; v + 4 < marker.vertices.size(); v += 5)
        EXPECT_EQ(marker.vertices[v + 3], marker.vertices[v] == marker.rect.x0 ? 1.0f : 0.0f);
    const FrameRectF text = Placed(FrameGetChild(page, 16));
    const float      quarter = FrameGetLineHeight(page) / 4;
    EXPECT_NEAR(marker.rect.y1 - marker.rect.y0, text.y1 - text.y0 + 2 * quarter, 0.01);
}

}  // namespace
