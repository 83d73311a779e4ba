// The store's category tabs, navigation bar and cart list: the tabs' clicks,
// the drop-down cart following the cart (entries, counts, removal, the
// checkout buttons), the bar's requests to the store, and the compact list.
#include "ctleditfixture.h"
#include "gameharness.h"
#include "storepagefixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storenav.h"
#include "vx/ui/store/storeprice.h"

namespace {

using storetest::StorePageTest;

constexpr uint32_t ROW = 87;        // the account below may hold up to 8 of it
constexpr uint32_t OTHER_ROW = 88;

class StoreNavTest : public StorePageTest {
protected:
    void SetUp() override {
        StorePageTest::SetUp();
        storetest::SetAccountMasks(1, 0);
    }
    FrameId NavBar() {
        const FrameId bar = FrameCreate(store, 0x300, 16, StoreNavBarProc, 0, nullptr);
        FrameSetRect(bar, Vec2{0, 700}, Vec2{1024, 32});
        Pass();
        return bar;
    }
    // Passes until the frame's opacity reaches the value (at most ten seconds).
    void PassUntilOpacity(FrameId f, float opacity) {
        for (int pass = 0; pass < 600 && FrameIsValid(f) && FrameGetOpacity(f) != opacity; ++pass)
            Pass();
    }
    static std::vector<FrameId> Entries(FrameId list) {
        std::vector<FrameId> entries;
        const FrameId items = StoreCartListGetEntries(list);
        int32_t       code = 0;
        for (FrameId e = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
             e = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            entries.push_back(e);
        return entries;
    }
    static uint32_t NameColour(FrameId entry) {
        uint32_t colour = 0;
        FrameSendMsg(FrameGetChild(entry, STORE_ENTRY_CHILD_NAME), CTL_TEXT_MSG_GET_COLOR, nullptr, &colour);
        return colour;
    }
    static std::wstring CountText(FrameId entry) {
        return ctledit_fixture::Text(FrameGetChild(FrameGetChild(entry, STORE_ENTRY_CHILD_COUNT), UI_LABELLED_EDIT_CHILD_EDIT));
    }
    // The count the entry last asked to show (its decode is held until delivered).
    static std::string CountAsked(FrameId entry) {
        for (auto a = s_asks.rbegin(); a != s_asks.rend(); ++a)
            if (a->frameId == entry && a->key == 1)
                return game::CodedTree(a->coded.c_str());
        return "";
    }
    static bool Pulsing(FrameId bar) {
        return !uih::LayerItems(FrameGetChild(bar, STORE_NAV_CHILD_CART), 1).empty();
    }
};

TEST_F(StoreNavTest, TabsSelectAndShowTheirCategory) {
    const FrameId tabs = FrameCreate(store, 0x300, 4, StoreCategoriesProc, 0, nullptr);
    FrameSetRect(tabs, Vec2{0, 600}, Vec2{1024, 48});
    Pass();
    EXPECT_EQ(uih::LayerArt(tabs, 4), std::to_string(STORE_TABS_ART));
    const FrameRectF first = Placed(FrameGetChild(tabs, STORE_TABS_CHILD_FIRST));
    const FrameRectF second = Placed(FrameGetChild(tabs, STORE_TABS_CHILD_SECOND));
    EXPECT_EQ(first.x1, 1024.0f - 50);
    EXPECT_EQ(second.x1, first.x0 - 50);
    EXPECT_EQ(first.y1 - first.y0, 48.0f);
    const std::string asked = Asked();
    for (const char* caption : {"32944", "32943"})
        EXPECT_NE(asked.find(caption), std::string::npos) << caption;

    const std::pair<int32_t, const char*> clicks[] = {{STORE_TABS_CHILD_SECOND, "show category 0"},
                                                      {STORE_TABS_CHILD_FIRST, "show category 1"}};
    for (auto [child, heardLine] : clicks) {
        FrameSendMsg(FrameGetChild(tabs, child), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
        Pass();
        EXPECT_EQ(TakeHeard(), heardLine);
        EXPECT_FALSE(TakeSounds().empty());
    }
    // The selected tab shows its selected picture, the other its plain one.
    MoveTo({10, 10});
    Pass();
    const auto uv = [&](int32_t child) { return uih::LayerItems(FrameGetChild(tabs, child), 0).at(0).uv; };
    const FrameRectF selected = uv(STORE_TABS_CHILD_FIRST);
    FrameSendMsg(FrameGetChild(tabs, STORE_TABS_CHILD_SECOND), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    MoveTo({10, 10});
    Pass();
    EXPECT_NE(uv(STORE_TABS_CHILD_FIRST), selected);
}

// The first product opens the drop-down, pulses the cart button and enables
// checkout; a count of 0 turns the name red and disables checkout in the bar
// and the list; removing the last entry reverses it all.
TEST_F(StoreNavTest, TheDropDownCartFollowsTheCart) {
    const FrameId bar = NavBar();
    const FrameId list = FrameGetChild(bar, STORE_NAV_CHILD_LIST);
    const FrameId checkout = FrameGetChild(bar, STORE_NAV_CHILD_CHECKOUT);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(FrameGetOpacity(list), 0.0f);
    EXPECT_FALSE(FrameIsEnabled(checkout));
    EXPECT_FALSE(Pulsing(bar));

    cart.Add(ROW);
    Pass();
    PassUntilOpacity(list, 1);
    ASSERT_EQ(Entries(list).size(), 1u);
    const FrameId entry = Entries(list)[0];
    EXPECT_TRUE(Pulsing(bar));
    EXPECT_TRUE(FrameIsEnabled(checkout));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, STORE_CART_CHILD_CHECKOUT)));
    for (int pass = 0; pass < 120; ++pass)
        Pass();
    const FrameRectF drop = Placed(list);
    EXPECT_NEAR(drop.x0, 1024 - STORE_NAV_DROP_WIDTH - STORE_NAV_DROP_RIGHT, 0.01);
    EXPECT_NEAR(drop.x1 - drop.x0, STORE_NAV_DROP_WIDTH, 0.01);
    EXPECT_NEAR(drop.y1, -STORE_NAV_DROP_BELOW, 0.01);
    EXPECT_NEAR(drop.y1 - drop.y0, STORE_NAV_DROP_HEIGHT, 1);
    EXPECT_EQ(CountAsked(entry), "4(n1=1)");
    ASSERT_TRUE(Deliver(entry, L"1", 1));
    EXPECT_EQ(CountText(entry), L"1");
    EXPECT_EQ(NameColour(entry), STORE_ENTRY_NAME_COLOUR);

    // Counts in the field: 0 keeps the entry but stops checkout; 3 starts it
    // again; a field without digits counts as 0; the rules cut 9 to 8.
    const FrameId edit = FrameGetChild(FrameGetChild(entry, STORE_ENTRY_CHILD_COUNT), UI_LABELLED_EDIT_CHILD_EDIT);
    struct Typed {
        const wchar_t* text;  // "" erases the field's last digit
        uint32_t       count;
        bool           orderable;
    };
    const Typed typed[] = {{L"0", 0, false}, {L"3", 3, true}, {L"", 0, false}, {L"9", 8, true}};
    for (const Typed& t : typed) {
        if (*t.text)
            CtlEditSetText(edit, L"");
        FrameSetFocus(edit);
        Pass();
        ASSERT_EQ(FrameGetFocus(), edit);
        if (*t.text)
            ctledit_fixture::Type(t.text);
        else
            Key(CTL_KEY_BACKSPACE);
        Pass();
        Pass();
        EXPECT_EQ(cart.CountOf(ROW), t.count) << t.text;
        EXPECT_EQ(NameColour(entry), t.count ? STORE_ENTRY_NAME_COLOUR : STORE_ENTRY_NAME_COLOUR_EMPTY) << t.text;
        EXPECT_EQ(FrameIsEnabled(checkout) != 0, t.orderable) << t.text;
        EXPECT_EQ(Pulsing(bar), t.orderable) << t.text;
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(list, STORE_CART_CHILD_CHECKOUT)) != 0, t.orderable) << t.text;
        EXPECT_EQ(Entries(list).size(), 1u);
    }
    EXPECT_EQ(CountAsked(entry), "4(n1=8)") << "the field shows what the cart holds";

    TakeSounds();
    FrameNotify(FrameGetChild(entry, STORE_ENTRY_CHILD_REMOVE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeSounds().size(), 1u);
    EXPECT_EQ(cart.ItemCount(), 0u);
    PassUntilOpacity(list, 0);
    EXPECT_FALSE(FrameIsValid(entry));
    EXPECT_TRUE(Entries(list).empty());
    EXPECT_FALSE(Pulsing(bar));
    EXPECT_FALSE(FrameIsEnabled(checkout));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(list, STORE_CART_CHILD_CHECKOUT)));
}

// An entry's price follows the cart's marks: a sale row (63, a campaign
// row) shows half its price with the full price as the regular one; another
// marked row its price with the regular price the price table gives; an
// unmarked row its plain price.
TEST_F(StoreNavTest, MarkedEntriesShowTheirSaleAndRegularPrices) {
    const FrameId bar = NavBar();
    const FrameId list = FrameGetChild(bar, STORE_NAV_CHILD_LIST);
    struct Case {
        uint32_t row, flags;
        float    price;
        StorePriceRecord shown;
    };
    const Case cases[] = {
        {ROW, 0, 4.99f, {{4.99f, 4.99f, 4.99f, 4.99f}, 1, 0}},
        {ROW, 0x800, 4.99f, {{4.99f, 4.99f, 4.99f, 4.99f}, 1, 9.99f}},
        {63, 0, 9.98f, {{9.98f, 9.98f, 9.98f, 9.98f}, 1, 0}},
        {63, 0x10, 9.98f, {{4.99f, 4.99f, 4.99f, 4.99f}, 1, 9.98f}},
        {8, 0x10, 9.98f, {{4.99f, 4.99f, 4.99f, 4.99f}, 1, 9.98f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " flags " << c.flags);
        cart.SetAccountFlags(c.flags);
        storetest::SetPrice(cart, c.row, c.price, 1);
        cart.Add(c.row);
        Pass();
        const std::vector<FrameId> entries = Entries(list);
        ASSERT_EQ(entries.size(), 1u);
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(entries[0], STORE_ENTRY_CHILD_PRICE), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        ASSERT_GT(coded.Count(), 0u);
        EXPECT_EQ(game::CodedTree(coded.Ptr()), game::CodedTree(StorePriceText(c.shown)));
        cart.Remove(c.row);
        for (int pass = 0; pass < 600 && FrameIsValid(entries[0]); ++pass)
            Pass();
        ASSERT_FALSE(FrameIsValid(entries[0]));
    }
}

// A cleared cart (-1) removes no entry by itself; each row's own removal
// does.  An entry fading out no longer answers for its row, so a row added
// again at once gets the counts.
TEST_F(StoreNavTest, EntriesGoWithTheirOwnRemoval) {
    const FrameId bar = NavBar();
    const FrameId list = FrameGetChild(bar, STORE_NAV_CHILD_LIST);
    cart.Add(ROW);
    cart.Add(OTHER_ROW);
    Pass();
    ASSERT_EQ(Entries(list).size(), 2u);
    UiMsgBroadcast<UI_MSG_STORE_CART_REMOVED>(UiMsgStoreRemoved{-1});
    for (int pass = 0; pass < 60; ++pass)
        Pass();
    EXPECT_EQ(Entries(list).size(), 2u);

    cart.Remove(ROW);
    cart.Add(ROW);
    cart.Add(ROW);
    Pass();
    Pass();
    const std::vector<FrameId> entries = Entries(list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(CountAsked(entries[2]), "4(n1=2)");
    EXPECT_EQ(CountAsked(entries[0]), "4(n1=1)");
    for (int pass = 0; pass < 60; ++pass)
        Pass();
    EXPECT_EQ(Entries(list).size(), 2u);
}

// The bar's buttons and requests, as the store sees them.
TEST_F(StoreNavTest, TheBarAsksTheStoreToCheckOutOrLeave) {
    const FrameId bar = NavBar();
    TakeNotes();
    FrameSendMsg(bar, STORE_NAV_MSG_LEAVE, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), "16:71:0");
    FrameSendMsg(FrameGetChild(bar, STORE_NAV_CHILD_CHECKOUT), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), "16:70:0");
    const FrameId list = FrameGetChild(bar, STORE_NAV_CHILD_LIST);
    FrameNotify(FrameGetChild(list, STORE_CART_CHILD_CHECKOUT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "16:70:0");

    FrameRectF cartRect = {};
    FrameSendMsg(bar, STORE_NAV_MSG_CART_RECT, nullptr, &cartRect);
    EXPECT_EQ(cartRect, Placed(FrameGetChild(bar, STORE_NAV_CHILD_CART)));
    // Leave, cart and checkout from the right, 32 high, half a line apart.
    const FrameRectF leave = Placed(FrameGetChild(bar, STORE_NAV_CHILD_LEAVE));
    const FrameRectF checkoutRect = Placed(FrameGetChild(bar, STORE_NAV_CHILD_CHECKOUT));
    EXPECT_EQ(leave.x1, 1024.0f);
    EXPECT_EQ(leave.y1 - leave.y0, 32.0f);
    EXPECT_GT(leave.x0, cartRect.x1);
    EXPECT_GT(cartRect.x0, checkoutRect.x1);
    EXPECT_EQ(FrameMeasure(bar, Vec2{0, 0}).y, 32.0f);

    // The cart button opens and closes the drop-down; so do the list's close
    // button and a list reset.
    const auto openTo = [&](float opacity) {
        PassUntilOpacity(list, opacity);
        return FrameGetOpacity(list);
    };
    FrameSendMsg(FrameGetChild(bar, STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(openTo(1), 1.0f);
    FrameNotify(FrameGetChild(list, STORE_CART_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(openTo(0), 0.0f);
    const uint32_t on = 1;
    FrameSendMsg(bar, STORE_NAV_MSG_PULSE, &on, nullptr);
    FrameSendMsg(FrameGetChild(bar, STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(openTo(1), 1.0f);
    Pass();
    EXPECT_TRUE(Pulsing(bar));
    UiMsgBroadcast<UI_MSG_STORE_LIST_RESET>();
    EXPECT_EQ(openTo(0), 0.0f);
    EXPECT_FALSE(Pulsing(bar));
}

// The checkout page's compact list: no buttons, no notice of an added entry,
// a notice of a removal.
TEST_F(StoreNavTest, TheCompactListAnnouncesOnlyRemovals) {
    cart.Add(ROW);
    const FrameId list = FrameCreate(store, 0x300 | STORE_CART_LIST_STYLE_COMPACT, 9, StoreCartListProc, 0, nullptr);
    FrameSetRect(list, Vec2{100, 100}, Vec2{500, 300});
    Pass();
    EXPECT_EQ(Entries(list).size(), 1u) << "the cart's entries at creation";
    EXPECT_EQ(FrameGetChild(list, STORE_CART_CHILD_CHECKOUT), 0u);
    EXPECT_EQ(FrameGetChild(list, STORE_CART_CHILD_CLOSE), 0u);
    TakeNotes();
    cart.Add(OTHER_ROW);
    Pass();
    EXPECT_EQ(Entries(list).size(), 2u);
    EXPECT_EQ(TakeNotes(), "");
    cart.Remove(OTHER_ROW);
    EXPECT_EQ(TakeNotes(), "9:70:1");
    // A row the cart replaced (a region change) moves its entry to the new row.
    const FrameId entry = Entries(list)[0];
    UiMsgBroadcast<UI_MSG_STORE_ROW_REPLACED>(UiMsgStoreReplaced{ROW, OTHER_ROW});
    uint32_t row = 0;
    FrameSendMsg(entry, STORE_ENTRY_MSG_ROW, nullptr, &row);
    EXPECT_EQ(row, OTHER_ROW);
    // Compact entries lay out on one line: the name left of the count field.
    EXPECT_LT(Placed(FrameGetChild(entry, STORE_ENTRY_CHILD_NAME)).x1,
              Placed(FrameGetChild(entry, STORE_ENTRY_CHILD_COUNT)).x0 + 1);
}

}  // namespace
