// The vendor window: its pages per service, the result texts and sounds,
// the quantity edit's rule and the merchant's buy page against the item
// client and the character client's sends.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace vendor_test {

using Strings = std::vector<std::string>;
using namespace game::charmsg;

// The result texts, written out from the table the texts were made for.
TEST(VendorTables, ResultTextsAndSounds) {
    const uint32_t common[21] = {1084, 58771, 1084, 1083, 1084, 1085, 1086, 1088, 1089, 1087, 1055,
                                 1064, 1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093, 1084};
    for (uint32_t code = 0; code <= 20; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(VnTransactionResultText(0, code), code == 2 ? 58770u : common[code]);
        EXPECT_EQ(VnTransactionResultText(8, code), code == 2 ? 1033u : common[code]);
        EXPECT_EQ(VnTransactionResultText(CHAR_TRANSACTION_BUY, code), common[code]);
    }
    EXPECT_EQ(VnTransactionResultText(CHAR_TRANSACTION_BUY, 0xFFFFFFFF), 1084u);
    const std::pair<uint32_t, uint32_t> sounds[] = {{1, 144759}, {12, 144759}, {13, 144759}, {10, 144759},
                                                    {2, 144760}, {3, 144760},  {11, 144761}, {4, 144762},
                                                    {0, 0},      {8, 0},       {7, 0},       {99, 0}};
    for (const auto& [service, sound] : sounds)
        EXPECT_EQ(VnTransactionDoneSound(service), sound) << service;
    EXPECT_FALSE(VnServiceOffered(7));
    EXPECT_FALSE(VnServiceOffered(17));
    EXPECT_FALSE(VnServiceOffered(20));
    EXPECT_TRUE(VnServiceOffered(1));
    EXPECT_FALSE(VnServicePage(20)) << "past the table";
}

// Clamping (step, max, wanted) and typed numbers; step 0 counts as 1, a
// value at the maximum stays there even off the step, typed digits saturate.
TEST(VendorTables, QuantityRule) {
    struct Row {
        uint32_t step, max, wanted, value;
    } rows[] = {
        {1, 10, 25, 10}, {1, 10, 0, 1},  {5, 12, 7, 5},  {5, 12, 12, 12}, {5, 12, 15, 12},
        {5, 12, 3, 5},   {0, 10, 4, 4},  {0, 10, 0, 1},  {1, 1, 1, 1},    {3, 100, 99, 99},
        {3, 100, 98, 96}, {1, 10, 0xFFFFFFFF, 10},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VnQuantityClamp(r.wanted, r.step, r.max), r.value) << r.step << " " << r.max << " " << r.wanted;
    EXPECT_EQ(VnQuantityParse(L"4294967297"), 0xFFFFFFFFu);
    EXPECT_EQ(VnQuantityParse(L"4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(VnQuantityParse(L"37"), 37u);
    EXPECT_EQ(VnQuantityParse(L"abc"), 0u);
    EXPECT_EQ(VnQuantityParse(L""), 0u);
    EXPECT_EQ(VnQuantityClamp(VnQuantityParse(L"4294967297"), 1, 10), 10u) << "not 1, as a wrap would give";
}

// Unit prices in float, rounded; factors that are no price never afford.
TEST(VendorTables, BuyPrices) {
    EXPECT_EQ(VnBuyUnitPrice(1.0f, 10), 20u);
    EXPECT_EQ(VnBuyUnitPrice(1.15f, 3), 7u) << "6.8999996 rounds to 7";
    EXPECT_EQ(VnBuyUnitPrice(0.0f, 500), 0u);
    EXPECT_EQ(VnBuyUnitPrice(NAN, 3), 0xFFFFFFFFu);
    EXPECT_EQ(VnBuyUnitPrice(INFINITY, 3), 0xFFFFFFFFu);
    EXPECT_EQ(VnBuyUnitPrice(-1.0f, 3), 0xFFFFFFFFu);
    EXPECT_EQ(VnBuyUnitPrice(1e30f, 3), 0xFFFFFFFFu);
    EXPECT_EQ(VnBuyUnitPrice(1.0f, 0x80000000u), 0xFFFFFFFFu) << "twice the value passes 32 bits";
    EXPECT_EQ(VnBuyMaxQuantity(95, 20, false), 4u);
    EXPECT_EQ(VnBuyMaxQuantity(10000, 20, false), 10u);
    EXPECT_EQ(VnBuyMaxQuantity(10000, 20, true), 250u);
    EXPECT_EQ(VnBuyMaxQuantity(5, 20, true), 1u) << "at least one";
    EXPECT_EQ(VnBuyMaxQuantity(0, 0, true), 250u) << "free";
    EXPECT_EQ(VnPriceTotal(0xFFFFFFFFu, 2), 0xFFFFFFFFu);
    EXPECT_EQ(VnPriceTotal(20, 4), 80u);
}

constexpr uint32_t INVENTORY = 9, BACKPACK = 31;
constexpr uint32_t CHEAP = 60, STACKABLE = 61, DEAR = 62;
constexpr uint32_t MERCHANT = 40;

// The player (character 12) with a backpack and 95 gold; three offered
// items: value 10, value 10 stackable, value 500.
class VendorTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        itemLinks = LinksProgram<ItemCliLinks>();
        itemLinks.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousItem = LinksSet<ItemCliLinks>(&itemLinks);
        ItemCliMsgRegister();
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BACKPACK, 20, 0);
        ItemCliSrvGoldAdd(INVENTORY, 95);
        Item(CHEAP, 10, 0);
        Item(STACKABLE, 10, 0x80000);
        Item(DEAR, 500, 0);
        Pass();
        record.Take();
        Log();
    }
    void TearDown() override {
        ItemCliMsgUnregister();
        ItemCliReset();
        LinksSet<ItemCliLinks>(previousItem);
        SkillTest::TearDown();
    }
    static void Item(uint32_t id, uint32_t value, uint32_t flags) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, 5, 0, 0, 0, 0, flags, value, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, 1, L"Ware", 0, nullptr);
    }
    // A vendor window with the merchant's buy offer at the factor.
    FrameId Window(float factor, std::vector<uint32_t> items = {CHEAP, STACKABLE, DEAR}) {
        const FrameId w = Control(Parent(), VnFrameProc, 0, {100, 50}, {400, 520}, 54);
        const UiMsgAccumScaled buy = {{CHAR_TRANSACTION_BUY, MERCHANT, 0, 1}, factor, (uint32_t)items.size(),
                                      items.data()};
        FrameSendMsg(w, VN_MSG_ADD_SERVICE, &buy.header, nullptr);
        Pass();
        return w;
    }
    static FrameId Page(FrameId window, int32_t code = 0) {
        return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), code);
    }
    static FrameId ListOf(FrameId page) {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(page, VN_BUY_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    // Selects the list's entry as a click would.
    void Choose(FrameId page, int32_t code) {
        FrameNotify(CtlFrameListGetItemFrameId(ListOf(page), code), VN_ITEM_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    static FrameId Quantity(FrameId page) {
        return FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ITEM_CHILD_QUANTITY);
    }
    static uint32_t Max(FrameId quantity) {
        // The maximum is what a huge wanted value becomes.
        FrameSendMsg(quantity, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)0xFFFFFFFF, nullptr);
        uint32_t v = 0;
        FrameSendMsg(quantity, VN_QUANTITY_MSG_GET, nullptr, &v);
        return v;
    }
    void ClickBuy(FrameId page) {
        FrameNotify(FrameGetChild(page, VN_BUY_CHILD_BUY), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    Strings Sent() { return record.Take("send "); }

    ItemCliLinks        itemLinks = {};
    const ItemCliLinks* previousItem = nullptr;
};

// Buy and a service without a page: one tab; the page lists the offer and
// the chosen item shows in the detail; Exit closes the whole window.
TEST_F(VendorTest, WindowPagesAndExit) {
    const FrameId w = Window(1.0f);
    const UiMsgAccumHeader none = {7, MERCHANT, 0, 0};
    FrameSendMsg(w, VN_MSG_ADD_SERVICE, &none, nullptr);
    EXPECT_NE(Log().find("service 7 has no page"), std::string::npos);
    const FrameId page = Page(w);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Page(w, 1)) << "no page for a kind that is no service";
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(w, VN_CHILD_PAGES)), 0);
    const FrameId list = ListOf(page);
    ASSERT_TRUE(list);
    const uint32_t offered[3] = {CHEAP, STACKABLE, DEAR};
    for (int32_t code = 0; code < 3; ++code) {
        uint32_t item = 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(list, code), VN_ITEM_MSG_GET_ID, nullptr, &item);
        EXPECT_EQ(item, offered[code]);
    }
    // The selection list starts on its first entry, which the detail shows.
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_ITEM_MSG_GET_ID, nullptr, &shown);
    EXPECT_EQ(shown, CHEAP);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_BUY_CHILD_DETAIL)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_BUY_CHILD_BUY)));

    FrameNotify(FrameGetChild(page, VN_BUY_CHILD_EXIT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_FALSE(FrameIsValid(w));
}

// 95 gold at 20 a unit buys at most 4; a stackable item the same, capped
// at 250 only with more gold; an item dearer than the gold disables Buy;
// the buy sends 72/75 with the unit price times the quantity.
TEST_F(VendorTest, BuyLimitsAndRequest) {
    const FrameId w = Window(1.0f);
    const FrameId page = Page(w);
    Choose(page, 0);
    const FrameId detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(FrameIsShown(detail));
    const FrameId quantity = Quantity(page);
    ASSERT_TRUE(quantity);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_BUY_CHILD_BUY)));
    EXPECT_EQ(Max(quantity), 4u);
    FrameSendMsg(quantity, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)3, nullptr);
    record.Take();
    ClickBuy(page);
    const Strings sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("send 75 1 60 0", 0), 0u) << sent[0];

    // Gold for more: the stackable item's limit is 250, the other's 10.
    ItemCliSrvGoldAdd(INVENTORY, 10000 - 95);
    Choose(page, 1);
    EXPECT_EQ(Max(Quantity(page)), 250u);
    Choose(page, 0);
    EXPECT_EQ(Max(Quantity(page)), 10u);

    // 1000 a unit with 10,000 gold: ten at most; with 95 gold none affordable.
    ItemCliSrvGoldAdd(INVENTORY, (uint32_t)-(10000 - 95));
    Choose(page, 2);
    EXPECT_EQ(Max(Quantity(page)), 1u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_BUY_CHILD_BUY)));
}

// A result is shown only for a request that left: while the character is
// dead nothing is sent and a result for the buy page shows no box; after a
// sent buy the result shows its text, a second replaces the first, and the
// completion plays the buy sound once.
TEST_F(VendorTest, RepliesOnlyForSentRequests) {
    const FrameId w = Window(1.15f);
    const FrameId page = Page(w);
    Choose(page, 0);
    Send(Words(239, {gmskfix::CONTROLLED, CHAR_SERVER_FLAG_DEAD}));
    record.Take();
    ClickBuy(page);
    EXPECT_EQ(Sent(), Strings{});
    CharCliTransactionResult(CHAR_TRANSACTION_BUY, 10);
    Pass();
    EXPECT_FALSE(FrameGetChild(page, VN_BUY_CHILD_MESSAGE)) << "no box for a request that never left";

    Send(Words(239, {gmskfix::CONTROLLED, 0}));
    record.Take();
    ClickBuy(page);
    ASSERT_EQ(Sent().size(), 1u) << "Buy is still usable";
    CharCliTransactionResult(CHAR_TRANSACTION_SELL, 10);
    Pass();
    EXPECT_FALSE(FrameGetChild(page, VN_BUY_CHILD_MESSAGE)) << "another service's result";
    CharCliTransactionResult(CHAR_TRANSACTION_BUY, 10);
    Pass();
    const FrameId box = FrameGetChild(page, VN_BUY_CHILD_MESSAGE);
    EXPECT_TRUE(box);

    ClickBuy(page);
    record.Take();
    CharCliTransactionResult(CHAR_TRANSACTION_BUY, 3);
    Pass();
    EXPECT_TRUE(FrameGetChild(page, VN_BUY_CHILD_MESSAGE));
    EXPECT_FALSE(FrameIsValid(box) && !FrameIsDestroying(box)) << "the second box replaces the first";

    ClickBuy(page);
    record.Take();
    CharCliTransactionDone(CHAR_TRANSACTION_BUY);
    CharCliTransactionDone(CHAR_TRANSACTION_BUY);
    Pass();
    const Strings sounds = record.Take("sound play ");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NE(sounds[0].find("144759"), std::string::npos) << sounds[0];
}

// Through the codec and the game view's own dispatcher and dialog row: the
// service agent (195), the offer (131) and the scaled buy offer (201) open
// the vendor window with its Buy page listing the offer.
TEST_F(VendorTest, TheGameViewOpensItFromTheServer) {
    const GmViewLinks viewLinks = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const float factor = 1.0f;
    uint32_t    factorBits = 0;
    memcpy(&factorBits, &factor, sizeof(factorBits));
    Send(Words(195, {MERCHANT}));
    Send(std::move(game::MsgBuilder(131).Array({CHEAP, STACKABLE, DEAR}, 16)));
    Send(Words(201, {CHAR_TRANSACTION_BUY, factorBits}));
    Pass();
    const FrameId w = FrameGetChild(gm, GMVIEW_DLG_VENDOR + GMVIEW_DLG_CODE);
    ASSERT_TRUE(w);
    EXPECT_TRUE(FrameHasClass(w, VnFrameProc));
    const FrameId page = Page(w);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, VnBuyProc));
    uint32_t item = 0;
    FrameSendMsg(CtlFrameListGetItemFrameId(ListOf(page), 2), VN_ITEM_MSG_GET_ID, nullptr, &item);
    EXPECT_EQ(item, DEAR);
    FrameDestroy(gm);
}

// The quantity edit on its own: typed text clamps without rewriting, the
// spinner steps and rewrites, and each change is told once.
TEST_F(VendorTest, QuantityEditTypingAndSpinner) {
    const VnQuantityCreate p = {5, 12, 7};
    const FrameId q = Control(Parent(), VnQuantityProc, 0, {10, 10}, {170, 24}, 3, (uintptr_t)&p);
    uint32_t v = 0;
    FrameSendMsg(q, VN_QUANTITY_MSG_GET, nullptr, &v);
    EXPECT_EQ(v, 5u);
    const FrameId edit = FrameGetChild(q, VN_QUANTITY_CHILD_EDIT);
    CtlEditSetText(edit, L"4294967297");
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    FrameSendMsg(q, VN_QUANTITY_MSG_GET, nullptr, &v);
    EXPECT_EQ(v, 12u);
    FrameNotify(FrameGetChild(q, VN_QUANTITY_CHILD_SPINNER), UI_SPIN_NOTIFY_DOWN, 0, 0);
    FrameSendMsg(q, VN_QUANTITY_MSG_GET, nullptr, &v);
    EXPECT_EQ(v, 5u) << "12 - 5 = 7, on the step 5";
    FrameNotify(FrameGetChild(q, VN_QUANTITY_CHILD_SPINNER), UI_SPIN_NOTIFY_UP, 0, 0);
    FrameNotify(FrameGetChild(q, VN_QUANTITY_CHILD_SPINNER), UI_SPIN_NOTIFY_UP, 0, 0);
    FrameSendMsg(q, VN_QUANTITY_MSG_GET, nullptr, &v);
    EXPECT_EQ(v, 12u) << "10 + 5 is past the maximum";
    wchar_t text[16] = {};
    CtlEditGetText(edit, 16, text);
    EXPECT_EQ(std::wstring(text), L"12");
    FrameSendMsg(q, VN_QUANTITY_MSG_SET_MAX, (const void*)(uintptr_t)8, nullptr);
    FrameSendMsg(q, VN_QUANTITY_MSG_GET, nullptr, &v);
    EXPECT_EQ(v, 8u) << "a lower maximum lowers the value";
}

}  // namespace vendor_test
