// The store's order totals panel and confirmation page: which rows of an
// order's amounts show, the amounts' texts, the order number, and the
// page's answers with the store's click sound.
#include "uiharness.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "vx/ui/store/storeorder.h"

#include <string.h>

namespace {

using game::CodedTree;

// Builds an order from a currency, up to five amounts and an order number. Amounts left out stay
// zero because the record is zeroed first; the array below has five slots, so a longer list must
// not be passed.
GcStoreOrderRecord StoreOrder(uint32_t currency, std::initializer_list<float> amounts, uint32_t number = 0) {
    GcStoreOrderRecord order = {};
    order.val3 = currency;
    order.val2 = number;
    // The list fills the fields in this order, so {5, 1, 2, 3, 11} puts 5 in val4, 2 in negVal6
    // and 11 in val8.
    float* fields[] = {&order.val4, &order.val5, &order.negVal6, &order.val7, &order.val8};
    unsigned i = 0;
    for (float a : amounts)
        *fields[i++] = a;
    return order;
}

class StoreOrderTest : public uih::UiWindowTest {
protected:
    // The owner's notifications are recorded so that TakeNotes can tell what a page under test
    // reported to its parent.
    void SetUp() override {
        UiWindowTest::SetUp();
        owner = Parent();
        RecordNotifications(owner);
    }
    // The children of the panel shown, in code order.
    static std::string Shown(FrameId panel) {
        std::string shown;
        // Codes 0 to 9 cover the panel's ten children; the shown ones are joined by spaces, as in
        // "2 4 7 9".
        for (int32_t code = 0; code < 10; ++code)
            if (FrameIsShown(FrameGetChild(panel, code)))
                shown += (shown.empty() ? "" : " ") + std::to_string(code);
        return shown;
    }
    // The decoded text of one price child, or an empty string when the control gives no coded
    // text, so that CodedTree is not called on an empty array.
    static std::string PriceText(FrameId panel, int32_t code) {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(panel, code), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? CodedTree(coded.Ptr()) : "";
    }
    FrameId owner = 0;
};

TEST_F(StoreOrderTest, TotalsShowTheAmountsAboveZero) {
    // One panel serves all the cases in turn, so each order must also hide the rows the one before
    // it showed.
    const FrameId panel = FrameCreate(owner, 0, 3, StoreOrderTotalsProc, 0, nullptr);
    FrameSetRect(panel, Vec2{100, 100}, Vec2{400, 300});
    struct Case {
        const char*        name;
        GcStoreOrderRecord order;
        const char*        shown;
    };
    // An amount's two children lie five codes apart: the first amount shows 2 and 7, the last 4
    // and 9. In the third case the 0.01 adds 0 and 5, while -1 and 0 add nothing. Currency 4 hides
    // everything, even with all amounts set.
    const Case cases[] = {
        {"only the first and last", StoreOrder(1, {5, 0, 0, 0, 5.5f}), "2 4 7 9"},
        {"every row", StoreOrder(1, {5, 1, 2, 3, 11}), "0 1 2 3 4 5 6 7 8 9"},
        {"at or below zero", StoreOrder(2, {5, -1, 0.01f, 0, 5}), "0 2 4 5 7 9"},
        {"a currency past the last", StoreOrder(4, {5, 1, 2, 3, 11}), ""},
    };
    for (const Case& c : cases) {
        FrameSendMsg(panel, STORE_ORDER_MSG_SET, &c.order, nullptr);
        Pass();
        EXPECT_EQ(Shown(panel), c.shown) << c.name;
    }
    // Currency 2 is written with a decimal comma, so 4.99 must come out as 4,99.
    const GcStoreOrderRecord order = StoreOrder(2, {4.99f, 0, 0, 0, 6.74f});
    FrameSendMsg(panel, STORE_ORDER_MSG_SET, &order, nullptr);
    Pass();
    EXPECT_EQ(PriceText(panel, 2), "34889(s1='4,99')");
    EXPECT_EQ(PriceText(panel, 4), "34889(s1='6,74')");
    // The captions are looked for by text id among the texts asked for, which does not tie an id
    // to a particular row.
    const std::string asked = Asked();
    for (const char* caption : {"34893", "34881"})
        EXPECT_NE(asked.find(caption), std::string::npos) << caption << " in " << asked;
    // Shown rows are stacked from the top, the first above the last.
    EXPECT_GT(Placed(FrameGetChild(panel, 2)).y0, Placed(FrameGetChild(panel, 4)).y0);
}

TEST_F(StoreOrderTest, TheConfirmationShowsTheOrderNumberAndAnswers) {
    const FrameId page = FrameCreate(owner, 0, 7, StoreConfirmProc, 0, nullptr);
    FrameSetRect(page, Vec2{0, 0}, Vec2{600, 500});
    // Number 0 must appear as "0" rather than leave the text blank, and the second order must
    // replace the first on the same page.
    for (uint32_t number : {0u, 4242u}) {
        const GcStoreOrderRecord order = StoreOrder(1, {9.99f, 0, 0, 0, 9.99f}, number);
        FrameSendMsg(page, STORE_ORDER_MSG_SET, &order, nullptr);
        Pass();
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(page, STORE_CONFIRM_CHILD_TEXT), CTL_TEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        EXPECT_EQ(CodedTree(coded.Ptr()), "34894(s1='" + std::to_string(number) + "')");
        // The order was sent to the page only, so this price shows that the page hands it on to
        // its totals panel.
        EXPECT_EQ(PriceText(FrameGetChild(page, STORE_CONFIRM_CHILD_TOTALS), 2), "33142(s1='9.99')");
    }
    const std::string asked = Asked();
    for (const char* button : {"38394", "38393"})
        EXPECT_NE(asked.find(button), std::string::npos) << button;
    // Empties the record first, so that the sounds checked at the end belong to the two clicks
    // alone.
    record.Take();
    // The leading 7 in the expected note is the page's own child code; the second number is its
    // answer, 7 for shop and 6 for close.
    FrameNotify(FrameGetChild(page, STORE_CONFIRM_CHILD_SHOP), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "7:7:0");
    FrameNotify(FrameGetChild(page, STORE_CONFIRM_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "7:6:0");
    // Two equal entries, one for each click.
    EXPECT_EQ(record.Take("sound play"), (std::vector<std::string>{"sound play 175330 flags 8258", "sound play 175330 flags 8258"}));
}

// The status line: no picture until told, then picture 3 when accepted and
// 1 when refused; its caption is the text id it was made with.
TEST_F(StoreOrderTest, TheStatusLineShowsAcceptedOrRefused) {
    const FrameId line = FrameCreate(owner, 0x300, 5, StoreStatusLineProc, 36001, nullptr);
    FrameSetRect(line, Vec2{100, 100}, Vec2{300, 40});
    Pass();
    EXPECT_NE(Asked().find("36001"), std::string::npos);
    // Returns the picture's index, or -1 when no image list is set, whatever the index says. The
    // list handle obtained here is closed again, so its presence is noted beforehand.
    auto picture = [&]() {
        HFrameImageList list = nullptr;
        int32_t         index = -1;
        CtlImageListGet(FrameGetChild(line, STORE_STATUS_CHILD_PICTURE), &list, &index);
        const bool has = list != nullptr;
        if (list)
            HandleClose(list);
        return has ? index : -1;
    };
    EXPECT_EQ(picture(), -1);
    // Flag 7 counts as accepted just as 1 does, and the order 1, 0, 7 makes the picture change in
    // both directions.
    const std::pair<uintptr_t, int32_t> cases[] = {{1, 3}, {0, 1}, {7, 3}};
    for (auto [flag, index] : cases) {
        // The flag travels as the pointer's own value, not as the address of one.
        FrameSendMsg(line, STORE_STATUS_MSG_SET, (const void*)flag, nullptr);
        Pass();
        EXPECT_EQ(picture(), index) << flag;
    }
    // The caption right of the picture.
    EXPECT_GT(Placed(FrameGetChild(line, STORE_STATUS_CHILD_CAPTION)).x0,
              Placed(FrameGetChild(line, STORE_STATUS_CHILD_PICTURE)).x1);
}

// The badge: its caption by the create parameter, its art on layer 7, its
// measure, and the caption inset by 5.
TEST_F(StoreOrderTest, TheBadgeShowsItsArtAndCaption) {
    for (uintptr_t param : {(uintptr_t)1, (uintptr_t)0}) {
        const FrameId badge = FrameCreate(owner, 0x300, 6, StoreBadgeProc, param, nullptr);
        FrameSetRect(badge, Vec2{100, 100}, Vec2{128, 128});
        Pass();
        EXPECT_NE(Asked().find(param ? "80522" : "88096"), std::string::npos) << param;
        EXPECT_EQ(uih::LayerArt(badge, 7), "366331");
        const Vec2 size = FrameMeasure(badge, Vec2{0, 0});
        EXPECT_EQ(size.x, 128.0f);
        EXPECT_EQ(size.y, 128.0f);
        // The placement is relative to the badge, not to its parent: the caption runs from 5 to
        // 128 - 5 = 123 although the badge stands at 100.
        const FrameRectF caption = Placed(FrameGetChild(badge, 0));
        EXPECT_EQ(caption.x0, 5.0f);
        EXPECT_EQ(caption.x1, 123.0f);
        // The next round creates its badge under the same child code, 6, so this one goes first.
        FrameDestroy(badge);
    }
}

// The panel border: its art by the class flag, and the client inset by 5.
TEST_F(StoreOrderTest, ThePagePanelDrawsItsBorderAndInsets) {
    const std::pair<uint32_t, const char*> cases[] = {{0, "200552"}, {STORE_PANEL_CLASS_ALT, "200554"}};
    for (auto [flags, art] : cases) {
        const FrameId page = FrameCreate(owner, 0x300, 8, uih::StubProc, 0, nullptr);
        // The border procedure is added as a class on top of a stub frame, so the art and insets
        // checked below are its own.
        FrameAddClass(page, StorePagePanelProc, flags);
        FrameSetRect(page, Vec2{200, 200}, Vec2{300, 200});
        Pass();
        EXPECT_EQ(uih::LayerArt(page, 7), art) << flags;
        const FrameInsets insets = FrameGetInsets(page);
        // Four sides of 5 each make 20.
        EXPECT_EQ(insets.left + insets.right + insets.top + insets.bottom, 20.0f) << flags;
        FrameDestroy(page);
    }
}

}  // namespace
