// The merchant's sell page and the player's inventory pane beside it:
// sections per carried bag and the worn items, the selection as items come
// and go, the bag toggles and their preferences, the confirmation, and the
// sale as it goes out; the window opened through the codec from the game
// view.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/vendor/vendor.h"

#include <string>
#include <vector>

namespace vnsell_test {

using Strings = std::vector<std::string>;
using namespace gmitemfix;
using namespace game::charmsg;

TEST(VendorPaneTables, SectionsFlagsAndToggleImages) {
    struct Row {
        uint32_t bag, section, heading, pref;
    } rows[] = {{21, 7, 0, PREF_FLAGS}, {0, 8, 1, 61}, {1, 9, 2, 62}, {2, 10, 3, 63}, {3, 11, 4, 64}, {4, 12, 5, 79},
                {5, 13, 6, PREF_FLAGS}};
    for (const Row& r : rows) {
        EXPECT_EQ(VnPaneSectionCode(r.bag), r.section) << r.bag;
        EXPECT_EQ(VnPaneHeadingCode(r.bag), r.heading) << r.bag;
        EXPECT_EQ(VnBagPrefFlag(r.bag), r.pref) << r.bag;
    }
    // Bases 0, 4, 8, 12, 0, 16 by slot; disabled +1, on +2, pushed +1, both +3.
    EXPECT_EQ(VnBagToggleImage(0, true, false, false), 0u);
    EXPECT_EQ(VnBagToggleImage(4, true, false, true), 2u);
    EXPECT_EQ(VnBagToggleImage(1, false, true, true), 5u) << "disabled wins";
    EXPECT_EQ(VnBagToggleImage(2, true, true, false), 9u);
    EXPECT_EQ(VnBagToggleImage(3, true, true, true), 15u);
    EXPECT_EQ(VnBagToggleImage(21, true, false, true), 18u);
}

constexpr uint32_t MERCHANT = 40;
constexpr uint32_t HEAP = 80, MARKED = 81, WORTHLESS = 82, SPARE_BAG_ITEM = 83, SPARE_BAG = 36, TRINKET = 84, LATE = 85;
constexpr uint32_t TYPE_UNLISTED = 6;

// The item fixture with every bag toggle remembered on, a stack of 37 and
// a flagged item in the backpack, a worthless one, and an item of the type
// the pane never lists.
class SellTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        PrefInitialize();
        for (uint32_t bag = 0; bag < VN_PANE_BAGS; ++bag)
            PrefSetFlag(VnBagPrefFlag(bag), 1);
        Item(HEAP, TYPE_PLAIN, 37, BACKPACK, 5);
        Item(MARKED, TYPE_PLAIN, 1, BACKPACK, 6, 0x20000);
        Item(TRINKET, TYPE_UNLISTED, 1, BACKPACK, 8);
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(WORTHLESS, 0x1000 + WORTHLESS, TYPE_PLAIN, 0, 0, 0, 0, 0, 0, false, &existed));
        ItemCliSrvSetDetail(WORTHLESS, 500 + WORTHLESS, 1, L"Gear", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, WORTHLESS, BACKPACK, 7);
        Pass();
        record.Take();
    }
    FrameId Window() {
        const FrameId w = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        const UiMsgAccumHeader sell = {CHAR_TRANSACTION_SELL, MERCHANT, 0, 1};
        FrameSendMsg(w, VN_MSG_ADD_SERVICE, &sell, nullptr);
        Pass();
        return w;
    }
    static FrameId Pane(FrameId page) { return FrameGetChild(page, VN_SELL_CHILD_PANE); }
    static FrameId Sections(FrameId pane) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(pane, VN_PANE_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    static FrameId Section(FrameId pane, uint32_t bag) {
        return CtlFrameListGetItemFrameId(Sections(pane), (int32_t)VnPaneSectionCode(bag));
    }
    static FrameId Entry(FrameId pane, uint32_t bag, uint32_t item) {
        return CtlFrameListGetItemFrameId(Section(pane, bag), (int32_t)item);
    }
    static bool Listed(FrameId pane, uint32_t bag, uint32_t item) {
        return Entry(pane, bag, item) && CtlFrameListIsItemShown(Section(pane, bag), (int32_t)item);
    }
    static bool SectionShown(FrameId pane, uint32_t bag) {
        return CtlFrameListIsItemShown(Sections(pane), (int32_t)VnPaneSectionCode(bag)) &&
               CtlFrameListIsItemShown(Sections(pane), (int32_t)VnPaneHeadingCode(bag));
    }
    static std::wstring Heading(FrameId pane, uint32_t bag) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(CtlFrameListGetItemFrameId(Sections(pane), (int32_t)VnPaneHeadingCode(bag)), &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static uint32_t DetailItem(FrameId page) {
        uint32_t item = 0;
        FrameSendMsg(FrameGetChild(page, VN_SELL_CHILD_DETAIL), VN_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
    static FrameId DetailQuantity(FrameId page) {
        return FrameGetChild(FrameGetChild(page, VN_SELL_CHILD_DETAIL), VN_SELL_ITEM_CHILD_QUANTITY);
    }
    void Choose(FrameId pane, uint32_t bag, uint32_t item) {
        FrameNotify(Entry(pane, bag, item), VN_ITEM_NOTIFY_CLICKED, item, 0);
        Pass();
    }
    void ClickSell(FrameId page) {
        FrameNotify(FrameGetChild(page, VN_SELL_CHILD_SELL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    Strings Sends() { return record.Take("send "); }
};

// The pane lists the carried bags' items, never type 6, and starts on the
// first shown one; the worn section is off on the sell page until its
// toggle is clicked, which keeps no preference; an empty bag's heading says
// so around the bag's name; the worn heading is text 1042.
TEST_F(SellTest, PaneSectionsAndToggles) {
    const FrameId w = Window();
    const FrameId page = CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), 0);
    ASSERT_TRUE(page);
    const FrameId pane = Pane(page);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(Listed(pane, 0, SINGLE));
    EXPECT_TRUE(Listed(pane, 0, HEAP));
    EXPECT_TRUE(Listed(pane, 3, STACK));
    EXPECT_FALSE(Entry(pane, 0, TRINKET)) << "type 6 is never listed";
    EXPECT_TRUE(Entry(pane, VN_PANE_EQUIPPED, COAT));
    EXPECT_FALSE(SectionShown(pane, VN_PANE_EQUIPPED)) << "the sell page's selector starts the worn items off";
    EXPECT_TRUE(SectionShown(pane, 0));
    EXPECT_EQ(DetailItem(page), SINGLE) << "the first shown item is selected";
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_SELL)));

    EXPECT_EQ(Heading(pane, VN_PANE_EQUIPPED), std::wstring(TextEncode(VN_TEXT_EQUIPPED)));
    const std::wstring caseName = ItemCliGetName(CASE_ITEM, 2, 0);
    EXPECT_EQ(Heading(pane, 4), std::wstring(TextEncodeParams(VN_TEXT_SECTION_EMPTY, TEXT_PARAM_CODED1,
                                                              caseName.c_str(), 0)));
    EXPECT_EQ(Heading(pane, 3), std::wstring(ItemCliGetName(SATCHEL_ITEM, 2, 0)));

    // Switching the backpack off moves the selection on and keeps the choice.
    const FrameId select = FrameGetChild(pane, VN_PANE_CHILD_BAG_SELECT);
    CtlBtnClick(FrameGetChild(select, 0));
    Pass();
    EXPECT_FALSE(SectionShown(pane, 0));
    EXPECT_EQ(PrefGetFlag(61), 0u);
    EXPECT_EQ(DetailItem(page), STACK) << "the next shown item in a later section";
    CtlBtnClick(FrameGetChild(select, 0));
    CtlBtnClick(FrameGetChild(select, (int32_t)VN_PANE_EQUIPPED));
    Pass();
    EXPECT_EQ(PrefGetFlag(61), 1u);
    EXPECT_TRUE(SectionShown(pane, VN_PANE_EQUIPPED));
    Choose(pane, VN_PANE_EQUIPPED, COAT);
    EXPECT_EQ(DetailItem(page), COAT);

    // A bag put into slot 2 turns its toggle on; taking it away hides the
    // section again and leaves its preference as it was.
    PrefSetFlag(63, 0);
    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(SPARE_BAG_ITEM, 0x1000 + SPARE_BAG_ITEM, TYPE_BAG, 0, 0, 0, 0, 0, 10, false,
                                     &existed));
    ItemCliSrvSetDetail(SPARE_BAG_ITEM, 500 + SPARE_BAG_ITEM, 1, L"Gear", 0, nullptr);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 2, SPARE_BAG, 3, 0);
    Pass();
    EXPECT_TRUE(SectionShown(pane, 2));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(select, 2)));
    ItemCliSrvBagRemove(INVENTORY, SPARE_BAG);
    Pass();
    EXPECT_FALSE(SectionShown(pane, 2));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(select, 2)));
    EXPECT_EQ(PrefGetFlag(63), 0u) << "the bag's going is not the player's choice";
}

// Items leaving: the selected item's successor is the next shown entry, or
// the one before it when it was the last; a filter change hides an entry.
TEST_F(SellTest, SelectionFollowsItemsLeaving) {
    const FrameId w = Window();
    const FrameId page = CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), 0);
    const FrameId pane = Pane(page);
    ASSERT_TRUE(pane);
    Choose(pane, 0, SINGLE);
    ItemCliSrvItemRemove(INVENTORY, SINGLE);
    Pass();
    EXPECT_FALSE(Entry(pane, 0, SINGLE));
    EXPECT_EQ(DetailItem(page), DYE) << "the next in the backpack";

    Choose(pane, 3, STACK);
    EXPECT_EQ(DetailItem(page), STACK);
    ItemCliSrvItemRemove(INVENTORY, STACK);
    Pass();
    EXPECT_EQ(DetailItem(page), LOOSE_BAG) << "the one before it: the backpack's last shown item";
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_SELL)));
    Choose(pane, 0, WORTHLESS);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_SELL))) << "worth nothing, no sale";
    const std::wstring satchelName = ItemCliGetName(SATCHEL_ITEM, 2, 0);
    EXPECT_EQ(Heading(pane, 3), std::wstring(TextEncodeParams(VN_TEXT_SECTION_EMPTY, TEXT_PARAM_CODED1,
                                                              satchelName.c_str(), 0)));

    // An item placed later joins its section and is reported.
    Item(LATE, TYPE_PLAIN, 5, SATCHEL, 2);
    Pass();
    EXPECT_TRUE(Listed(pane, 3, LATE));
    EXPECT_EQ(DetailItem(page), WORTHLESS) << "a selection stays put";
}

// A stack of 37 is offered whole and goes as 72; 5 of it go as 75 with
// the quantity 5 and 5 x 10 gold; a flagged or worn item asks first, and
// declining sends nothing; a sale while dead does not leave; completion
// plays the sell sound.
TEST_F(SellTest, SaleAndConfirmation) {
    const FrameId w = Window();
    const FrameId page = CtlPageGetPage(FrameGetChild(w, VN_CHILD_PAGES), 0);
    const FrameId pane = Pane(page);
    ASSERT_TRUE(pane);
    Choose(pane, 0, HEAP);
    const FrameId quantity = DetailQuantity(page);
    ASSERT_TRUE(quantity);
    uint32_t q = 0;
    FrameSendMsg(quantity, VN_QUANTITY_MSG_GET, nullptr, &q);
    EXPECT_EQ(q, 37u);
    EXPECT_TRUE(FrameIsShown(quantity));
    ClickSell(page);
    const Strings whole = Sends();
    ASSERT_EQ(whole.size(), 1u);
    // Whole stacks may go without quantities (72); with them, 37 for 370 gold.
    EXPECT_TRUE(whole[0].rfind("send 72 11 0 1 80 ", 0) == 0 ||
                whole[0].rfind("send 75 11 0 1 80 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 37 0 0 0 370 ", 0) == 0)
        << whole[0];

    FrameSendMsg(quantity, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)5, nullptr);
    ClickSell(page);
    const Strings part = Sends();
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].rfind("send 75 11 0 1 80 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 5 0 0 0 50 ", 0), 0u) << part[0];
    CharCliTransactionDone(CHAR_TRANSACTION_SELL);
    Pass();
    const Strings sounds = record.Take("sound play ");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NE(sounds[0].find("144761"), std::string::npos) << sounds[0];

    Choose(pane, 0, MARKED);
    ClickSell(page);
    const FrameId box = FrameGetChild(page, VN_SELL_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_EQ(Sends(), Strings{});
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_NO, 0, 0);
    Pass();
    EXPECT_EQ(Sends(), Strings{}) << "declined";
    EXPECT_FALSE(FrameGetChild(page, VN_SELL_CHILD_CONFIRM) && !FrameIsDestroying(FrameGetChild(page, VN_SELL_CHILD_CONFIRM)));
    ClickSell(page);
    ASSERT_TRUE(FrameGetChild(page, VN_SELL_CHILD_CONFIRM));
    FrameNotify(FrameGetChild(page, VN_SELL_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    Pass();
    const Strings accepted = Sends();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_TRUE(accepted[0].rfind("send 72 11 0 1 81 ", 0) == 0 || accepted[0].rfind("send 75 11 0 1 81 ", 0) == 0)
        << accepted[0];
    CharCliTransactionDone(CHAR_TRANSACTION_SELL);
    Pass();

    const struct {
        uint32_t item;
        bool     asks;
    } asks[] = {{SINGLE, false}, {HEAP, false}, {MARKED, true}, {COAT, true}};
    for (const auto& a : asks)
        EXPECT_EQ(VnSellAsks(a.item), a.asks) << a.item;

    Choose(pane, 0, SINGLE);
    Send(Words(239, {gmskfix::CONTROLLED, CHAR_SERVER_FLAG_DEAD}));
    record.Take();
    ClickSell(page);
    EXPECT_EQ(Sends(), Strings{});
    CharCliTransactionResult(CHAR_TRANSACTION_SELL, 3);
    Pass();
    EXPECT_FALSE(FrameGetChild(page, VN_SELL_CHILD_MESSAGE)) << "no box for a sale that never left";
}

// Through the codec and the game view: the agent (195), the buy offer
// (131 items, then 201) and the sell service (194) open one window with the
// tabs Buy and Sell, Buy shown; a tab change reaches every page.
TEST_F(SellTest, CodecOpensBuyAndSell) {
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    Send(Words(195, {MERCHANT}));
    Send(game::MsgBuilder(131).Array({SINGLE, DYE}, 16));
    Send(Words(201, {CHAR_TRANSACTION_BUY, 0x3F800000}));
    Send(Words(194, {CHAR_TRANSACTION_SELL, 0}));
    Send(Words(194, {7, 0}));
    Pass();
    const FrameId window = FrameGetChild(view, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE);
    ASSERT_TRUE(window);
    const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
    const FrameId buy = CtlPageGetPage(pages, 0), sell = CtlPageGetPage(pages, 1);
    ASSERT_TRUE(buy);
    ASSERT_TRUE(sell);
    EXPECT_TRUE(FrameHasClass(buy, VnBuyProc));
    EXPECT_TRUE(FrameHasClass(sell, VnSellProc));
    EXPECT_FALSE(CtlPageGetPage(pages, 2)) << "kind 7 adds nothing";
    EXPECT_EQ(CtlPageGetCurrent(pages), 0);
    EXPECT_TRUE(Entry(Pane(sell), 0, SINGLE));
    FrameDestroy(view);
    Pass();
}

}  // namespace vnsell_test
