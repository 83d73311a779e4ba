// The trader's pages: the quote held and given up as the player looks
// elsewhere, the accepted deal, the price lists asked in requests of at
// most sixteen, the profession filter and which goods a trader deals in.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/vendor/vendor.h"

#include <sstream>
#include <string>
#include <vector>

namespace vntrade_test {

using Strings = std::vector<std::string>;
using namespace gmitemfix;
using namespace game::charmsg;

// Drives the trader's buy and sell pages from both ends and checks what the player would see and
// what leaves for the server. A fixture test makes goods known to the item client, opens a vendor
// window holding one trade service, then plays the server by broadcasting prices and quotes.
// Answers are read from frame states and from the shared record of sends and sounds. Pass() lets
// the pages react before a check, and the record is emptied before a step whose output is to be
// counted alone.
constexpr uint32_t TRADER = 42;

// Calls the pages' pure helper functions directly, so it needs no fixture, window or item.
TEST(VendorTradeTables, QuantitiesProfessionsAndImages) {
    EXPECT_EQ(VnTradeQuantity(0), 1u) << "it divides";
    EXPECT_EQ(VnTradeQuantity(10), 10u);
    struct {
        uint32_t item, chosen;
        // The match is not symmetric: chosen 0 also takes item profession 11, while an item of
        // profession 0 stays hidden under chosen 9.
        bool     shown;
    } prof[] = {{9, 9, true}, {8, 9, false}, {0, 0, true}, {11, 0, true}, {11, 9, false}, {0, 9, false}};
    for (const auto& p : prof)
        EXPECT_EQ(VnTradeProfessionShown(p.item, p.chosen), p.shown) << p.item << " " << p.chosen;
    // Indexed by profession. 0 and 11 share image 20, and the order is not numeric: 10 has image
    // 16 but 9 has 18.
    const uint32_t images[12] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (uint32_t p = 0; p < 12; ++p)
        EXPECT_EQ(VnProfessionButtonImage(p), images[p]) << p;
}

class TradeTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        PrefInitialize();
        // Sets the preference flag of every pane bag, so the panes start from the same state
        // whatever the preferences held before.
        for (uint32_t bag = 0; bag < VN_PANE_BAGS; ++bag)
            PrefSetFlag(VnBagPrefFlag(bag), 1);
        // BuyCompletes counts on exactly this sum: a quote of 600 must be too dear until another
        // 100 arrives.
        ItemCliSrvGoldAdd(INVENTORY, 500);
        Pass();
    }
    // Makes a plain item without modifiers. With bag 0 the client merely knows the item, as with
    // goods a trader offers; another bag also places it in the inventory. A failed assertion in
    // here returns from this helper only, so the test itself runs on.
    static void Goods(uint32_t id, uint32_t type, uint32_t flags, uint32_t quantity, uint32_t bag = 0,
                      uint32_t slot = 0) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, flags, 10, false, &existed));
        ItemCliSrvSetDetail(id, 600 + id, quantity, L"Goods", 0, nullptr);
        if (bag)
            ItemCliSrvItemPlace(INVENTORY, id, bag, slot);
    }
    FrameId Window(uint32_t service, uint32_t traderKind, uint32_t tradeQuantity) {
        window = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        // The trade words sit right behind the header in one struct. The message gets the header's
        // address, and the page finds trader kind and quantity after it.
        const UiMsgAccumWords offer = {{service, TRADER, 0, 1}, {traderKind, tradeQuantity, 0}};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, &offer.header, nullptr);
        Pass();
        // The window was given a single service, so its page is number 0.
        return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0);
    }
    // Plays the server's price list. Both vectors must be equally long, since only the count of
    // ids is passed, and the pointers hold only during the broadcast. There is no Pass() here; the
    // caller runs it.
    static void List(uint32_t service, std::vector<uint32_t> ids, std::vector<uint32_t> prices) {
        const UiMsgAccumPairs pairs = {service, (uint32_t)ids.size(), ids.data(), prices.data()};
        UiMsgBroadcast<UI_MSG_ACCUM_LIST_PAIRS>(&pairs);
    }
    // The goods live in the page inside the scrolling view, so the view is asked for it. The
    // result stays 0 if nothing answers.
    static FrameId OfferList(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    // Raises the button's notification directly, without pointer input, so tests check Enabled
    // separately.
    void Click(FrameId page, int32_t code) {
        FrameNotify(FrameGetChild(page, code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    void Quote(uint32_t item, uint32_t price) {
        const UiMsgTradeQuote quote = {item, price};
        UiMsgBroadcast<UI_MSG_TRADE_QUOTE>(&quote);
        Pass();
    }
    static bool Enabled(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)); }
    // The sends as their first words ("74 12 0 0 0" and the like).
    Strings Sends(size_t words = 5) {
        // Takes the recorded sends, so a second call returns only later ones. Cutting to the first
        // words leaves out trailing fields a test does not care about: "send 72 12 40 ..." with
        // words 3 becomes "72 12 40".
        Strings out;
        for (const std::string& line : record.Take("send ")) {
            std::istringstream in(line.substr(5));
            std::string        head, w;
            for (size_t i = 0; i < words && in >> w; ++i)
                head += (i ? " " : "") + w;
            out.push_back(head);
        }
        return out;
    }

    FrameId window = 0;
};

// Choosing another item while a quote is held gives it up (73); a tab
// change while asking does too; a quote accepted buys at the quoted price
// and result 10 takes the item off the list; closing while holding a quote
// gives it up; a trade quantity of 0 counts as 1.
TEST_F(TradeTest, BuyQuoteStates) {
    Goods(95, TYPE_PLAIN, 0, 1);
    Goods(96, TYPE_PLAIN, 0, 1);
    const FrameId page = Window(CHAR_TRANSACTION_TRADE_BUY, 0, 0);
    ASSERT_TRUE(page);
    // Neither listed price is the one paid; that comes with the quote.
    List(CHAR_TRANSACTION_TRADE_BUY, {95, 96}, {0, 40});
    Pass();
    const FrameId list = OfferList(page);
    ASSERT_TRUE(CtlFrameListGetItemFrameId(list, 95));
    CtlFrameListSelectItem(list, 95);
    Pass();
    ASSERT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST));
    record.Take();
    Click(page, VN_TRADE_BUY_CHILD_REQUEST);
    EXPECT_EQ(Sends(4), Strings{"74 12 0 0"});
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST));
    // Item 95 was asked for, so a quote for 96 must leave the page waiting.
    Quote(96, 30);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_CHILD_DETAIL))) << "a quote for another item";
    Quote(95, 100);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_CHILD_DETAIL)));
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_BUY));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_CHILD_REQUEST)));

    CtlFrameListSelectItem(list, 96);
    Pass();
    EXPECT_EQ(Sends(2), Strings{"73 12"}) << "another item gives up the quote";
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_REQUEST));
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_BUY));

    // The request is for 96 now. Its 74 is dropped from the record so that the 73 below stands
    // alone.
    Click(page, VN_TRADE_BUY_CHILD_REQUEST);
    record.Take();
    FrameSendMsg(page, VN_MSG_PAGE_CHANGED, nullptr, nullptr);
    Pass();
    EXPECT_EQ(Sends(2), Strings{"73 12"}) << "a tab change while asking";

    // 96 is still selected after the tab change and can be asked for again.
    Click(page, VN_TRADE_BUY_CHILD_REQUEST);
    Quote(96, 40);
    record.Take();
    Click(page, VN_TRADE_BUY_CHILD_BUY);
    // The third word is the quoted price, 40.
    EXPECT_EQ(Sends(3), Strings{"72 12 40"});
    CharCliTransactionResult(CHAR_TRANSACTION_TRADE_BUY, VN_RESULT_NOT_OFFERED);
    Pass();
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 96)) << "result 10 takes it off the list";
    EXPECT_TRUE(FrameGetChild(page, VN_TRADE_BUY_CHILD_MESSAGE));

    CtlFrameListSelectItem(list, 95);
    Click(page, VN_TRADE_BUY_CHILD_REQUEST);
    Quote(95, 100);
    record.Take();
    FrameDestroy(window);
    Pass();
    EXPECT_EQ(Sends(2), Strings{"73 12"}) << "closing gives up the held quote";
}

// A sent buy completes: the list shows the price paid and the sound plays;
// gold falling below the quote disables Buy.
TEST_F(TradeTest, BuyCompletes) {
    Goods(95, TYPE_PLAIN, 0, 1);
    const FrameId page = Window(CHAR_TRANSACTION_TRADE_BUY, 0, 5);
    List(CHAR_TRANSACTION_TRADE_BUY, {95}, {0});
    Pass();
    CtlFrameListSelectItem(OfferList(page), 95);
    Click(page, VN_TRADE_BUY_CHILD_REQUEST);
    Quote(95, 600);
    EXPECT_FALSE(Enabled(page, VN_TRADE_BUY_CHILD_BUY)) << "500 gold carried";
    // 500 + 100 equals the quote of 600, and equal is enough.
    ItemCliSrvGoldAdd(INVENTORY, 100);
    Pass();
    EXPECT_TRUE(Enabled(page, VN_TRADE_BUY_CHILD_BUY));
    Click(page, VN_TRADE_BUY_CHILD_BUY);
    // Drops what the click recorded, so the one sound counted below comes from the completion.
    record.Take();
    CharCliTransactionDone(CHAR_TRANSACTION_TRADE_BUY);
    Pass();
    EXPECT_EQ(record.Take("sound play ").size(), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, VN_TRADE_BUY_CHILD_DETAIL))) << "back to idle";
}

// A kind-257 trader opens with the character's primary profession (9)
// checked and only its goods shown; profession 0 shows 0 and 11.
TEST_F(TradeTest, ProfessionFilter) {
    // Sent before the window opens, because the page picks its first checked profession from the
    // character on opening.
    Send(Words(182, {gmskfix::CONTROLLED, 9, 0, 0}));
    const uint32_t goods[4] = {95, 96, 97, 98}, professions[4] = {9, 3, 0, 11};
    for (uint32_t i = 0; i < 4; ++i) {
        Goods(goods[i], 8, 0, 1);
        // Gives the item its profession, which Goods does not set.
        Send(Words(345, {goods[i], professions[i]}));
    }
    Pass();
    const FrameId page = Window(CHAR_TRANSACTION_TRADE_BUY, VN_TRADER_KIND_PROFESSIONS, 1);
    List(CHAR_TRANSACTION_TRADE_BUY, {95, 96, 97, 98}, {0, 0, 0, 0});
    Pass();
    const FrameId nine = FrameGetChild(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + 9);
    ASSERT_TRUE(nine);
    EXPECT_TRUE(CtlBtnIsChecked(nine));
    const FrameId list = OfferList(page);
    EXPECT_TRUE(CtlFrameListIsItemShown(list, 95));
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 96));
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 97));

    const FrameId zero = FrameGetChild(page, VN_TRADE_BUY_CHILD_PROFESSION_LAST);
    // Starts at a value no profession here uses, so an unanswered message cannot pass for
    // profession 0.
    uint32_t      profession = 99;
    FrameSendMsg(zero, VN_PROFESSION_MSG_GET, nullptr, &profession);
    ASSERT_EQ(profession, 0u);
    FrameNotify(zero, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    Pass();
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 95));
    EXPECT_TRUE(CtlFrameListIsItemShown(list, 97));
    EXPECT_TRUE(CtlFrameListIsItemShown(list, 98));
}

// Which goods each trader kind deals in.
TEST_F(TradeTest, SellFilterByTraderKind) {
    struct {
        uint32_t id, type, flags;
    } items[] = {{95, 10, 0}, {96, 11, 0x20}, {97, 11, 0x120}, {98, 11, 0}, {99, 11, 0x20000},
                 {100, 14, 0}, {101, 31, 0}, {102, 8, 0}, {103, 8, 0x800000}};
    for (const auto& i : items)
        Goods(i.id, i.type, i.flags, 1);
    // The trader modifier is the dye code's (590) second value as a signed
    // byte; a non-zero upgrade-target code (603) keeps an item from traders.
    struct {
        // A code holds its identifier from bit 20 up, a first value from bit 8 and a second in the
        // low byte. Item 104 has 590 << 20 | 3 << 8 | 0xFF = 0x24E003FF: first value 3, second
        // value -1 as a signed byte.
        uint32_t id, type, flags, code;
    } coded[] = {{104, 10, 0, 590u << 20 | 3u << 8 | 0xFF}, {105, 10, 0, 590u << 20 | 1},
                 {106, 10, 0, 590u << 20 | 2},  {107, 10, 0x100, 590u << 20 | 2},
                 {108, 10, 0, 590u << 20 | 14}, {109, 8, 0, 603u << 20 | 5}};
    for (const auto& c : coded) {
        // Goods passes no modifiers, so these items are built by hand with one code each.
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(c.id, 0x1000 + c.id, c.type, 0, 0, 0, 0, c.flags, 10, false, &existed));
        ItemCliSrvSetDetail(c.id, 600 + c.id, 1, L"Goods", 1, &c.code);
    }
    Pass();
    struct {
        uint32_t kind, id;
        bool     shown;
    } rows[] = {{10, 95, false} /* no trader modifier: 14 */, {11, 96, true},  {11, 97, false}, {11, 98, false},
                {258, 98, true},  {258, 96, false},  {258, 99, false}, {14, 100, true}, {14, 101, false},
                {31, 101, true},  {257, 102, true},  {257, 103, false}, {99, 100, false},
                {10, 104, true} /* -1 */, {10, 105, false}, {10, 106, true}, {10, 107, false}, {10, 108, false},
                {257, 109, false}};
    for (const auto& r : rows)
        EXPECT_EQ(!VnTradeSellFilter(r.id, r.kind), r.shown) << r.kind << " " << r.id;
}

// The sell page: 40 goods ask their prices in requests of 16, 16 and 8; a
// 250-piece stack with trade quantity 10 may be quoted and sold, a
// 7-piece one may not and reads short.
TEST_F(TradeTest, SellPriceListsAndQuote) {
    constexpr uint32_t EXTRA_BAG = 37, BIG = 300, SMALL = 301;
    // The bag has 40 slots and the goods fill them all: 38 in slots 0 to 37, then BIG in 38 and
    // SMALL in 39.
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 2, EXTRA_BAG, 40, 0);
    for (uint32_t i = 0; i < 38; ++i)
        Goods(200 + i, 14, 0x80000, 10, EXTRA_BAG, i);
    Goods(BIG, 14, 0x80000, 250, EXTRA_BAG, 38);
    Goods(SMALL, 14, 0x80000, 7, EXTRA_BAG, 39);
    Pass();
    record.Take();
    const FrameId page = Window(CHAR_TRANSACTION_TRADE_SELL, 14, 10);
    ASSERT_TRUE(page);
    const Strings lists = Sends(5);
    // The third word is 1 for a price list and 0 for a single quote; the fifth is the number of
    // items. 16 + 16 + 8 = 40, so the fixture's own items are not asked about.
    EXPECT_EQ(lists, (Strings{"74 13 1 0 16", "74 13 1 0 16", "74 13 1 0 8"}));

    const FrameId pane = FrameGetChild(page, VN_TRADE_SELL_CHILD_PANE);
    FrameId       small = 0, big = 0;
    // The item id travels in the pointer argument itself and must not be dereferenced.
    FrameSendMsg(pane, VN_PANE_MSG_GET_ENTRY, (const void*)(uintptr_t)SMALL, &small);
    FrameSendMsg(pane, VN_PANE_MSG_GET_ENTRY, (const void*)(uintptr_t)BIG, &big);
    ASSERT_TRUE(small);
    ASSERT_TRUE(big);
    FrameNotify(small, VN_ITEM_NOTIFY_CLICKED, SMALL, 0);
    Pass();
    EXPECT_FALSE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST)) << "7 is less than one unit of 10";
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(small, VN_TRADE_SELL_ITEM_CHILD_QUANTITY)), 0xFFFC423Bu);

    // 250 pieces make 25 units of 10, so a request is allowed.
    FrameNotify(big, VN_ITEM_NOTIFY_CLICKED, BIG, 0);
    Pass();
    ASSERT_TRUE(Enabled(page, VN_TRADE_SELL_CHILD_REQUEST));
    record.Take();
    Click(page, VN_TRADE_SELL_CHILD_REQUEST);
    EXPECT_EQ(Sends(6), Strings{"74 13 0 0 1 " + std::to_string(BIG)});
    Quote(BIG, 77);
    ASSERT_TRUE(Enabled(page, VN_TRADE_SELL_CHILD_SELL));
    Click(page, VN_TRADE_SELL_CHILD_SELL);
    // Unlike a buy, the third word is 0 here, not the quoted 77; the item count and id follow it.
    EXPECT_EQ(Sends(5), Strings{"72 13 0 1 " + std::to_string(BIG)});
    CharCliTransactionDone(CHAR_TRANSACTION_TRADE_SELL);
    Pass();
    EXPECT_EQ(record.Take("sound play ").size(), 1u);
}

}  // namespace vntrade_test
