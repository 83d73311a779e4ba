// The product details panel under the program's Root frame: prices with
// their marks, the reason a row cannot be bought, add to cart, the
// description's links (through the root's page handling to the URL
// recorder), the regional swap and the skill products' counts.
#include "storepagefixture.h"

#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/login/gcstoremsg.h"
#include "vx/const/conststore.h"
#include "vx/pref/pref.h"
#include "vx/ui/store/storedetails.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeskills.h"

#include <string.h>

namespace {

class StoreDetailsTest : public uih::UiRootWindowTest {
protected:
    void SetUp() override {
        UiRootWindowTest::SetUp();
        storetest::SetAccountMasks(0, 0);
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
        store = Parent();
        FrameMsgSubscribe(store, (uint32_t)UI_MSG_STORE_GET_CART);
        spy.On(store, (uint32_t)UI_MSG_STORE_GET_CART,
               [this](const FrameMsgHdr*, const void*, void* reply) {
                   if (reply)
                       *(StoreShopCart**)reply = &cart;
               }, -1);
        spy.On(store, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->controlId == PANEL && n->notifyId == STORE_DETAILS_NOTIFY_ADDED)
                added.push_back(*(const StoreDetailsAdded*)n->notifyData);
        }, -1);
        panel = FrameCreate(store, 0x300, PANEL, StoreDetailsProc, 0, nullptr);
        ASSERT_TRUE(panel);
        FrameSetRect(panel, Vec2{0, 0}, Vec2{700, 560});
        Pass();
    }
    void TearDown() override {
        storetest::SetAccountMasks(0, 0);
        StoreFileCacheClear();
        UiRootWindowTest::TearDown();
    }
    void Show(uint32_t row) {
        FrameSendMsg(panel, STORE_DETAILS_MSG_SHOW, (const void*)(uintptr_t)row, nullptr);
        Pass();
    }
    void SetPrice(uint32_t row, float price, uint32_t currency) { storetest::SetPrice(cart, row, price, currency); }
    FrameId Child(int32_t code) const { return FrameGetChild(panel, code); }
    std::string Coded(int32_t code, uint32_t msg) const {
        TArray<wchar_t> coded;
        FrameSendMsg(Child(code), msg, nullptr, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    std::string Description() const { return Coded(STORE_DETAILS_CHILD_TEXT, CTL_TEXTML_MSG_GET_CODED_TEXT); }
    std::string Price() const { return Coded(STORE_DETAILS_CHILD_PRICE, CTL_TEXTML_MSG_GET_CODED_TEXT); }
    // The description a kind 0 or 1 row shows.
    static std::string PlainDescription(uint32_t row) {
        const StoreData* d = ConstStoreGet(row);
        return game::CodedTree(TextEncodeParams(d->descriptionText, TEXT_PARAM_NUM1, d->files[1], 2, d->files[2], 3,
                                                d->files[3], TEXT_PARAM_CODED1, TextEncode(d->shortNameText), 0));
    }
    // The pages the URL recorder saw opened since the last call.
    std::vector<std::string> Opened() { return record.Take("open "); }
    static std::string Address(int urlId) {
        wchar_t url[256];
        UrlBuild(urlId, L"", 256, url);
        std::string out;
        for (const wchar_t* c = url; *c; ++c)
            out += (char)*c;
        return "open " + out;
    }

    static constexpr int32_t PANEL = 3;
    StoreShopCart                  cart;
    FrameId                        store = 0, panel = 0;
    std::vector<StoreDetailsAdded> added;
};

// A row marked for the half-price sale shows half its price with the full
// price beside it; an unmarked row its plain price.
TEST_F(StoreDetailsTest, RowSixtyThreeWithBothMarksShowsTheHalfPrice) {
    ASSERT_LE(ConstStoreGet(63)->kind, 1u);
    SetPrice(63, 9.98f, 1);
    Show(63);
    StorePriceRecord plain = {{9.98f, 9.98f, 9.98f, 9.98f}, 1, 0};
    EXPECT_EQ(Price(), game::CodedTree(StorePriceText(plain)));
    cart.SetAccountFlags(0x10);
    ASSERT_TRUE(cart.IsMarked(63, false) && cart.IsMarked(63, true));
    Show(63);
    StorePriceRecord sale = {{4.99f, 4.99f, 4.99f, 4.99f}, 1, 9.98f};
    EXPECT_EQ(Price(), game::CodedTree(StorePriceText(sale)));
    EXPECT_NE(Price().find("4.99"), std::string::npos) << Price();
    EXPECT_NE(Price().find("9.98"), std::string::npos) << Price();
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_BADGE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_BADGE + 1)));
    EXPECT_EQ(Description(), PlainDescription(63));
}

// The reason text follows the cart's reason; a row in the cart shows none,
// and nothing that is blocked shows a price or can be added.
TEST_F(StoreDetailsTest, TheReasonFollowsTheCart) {
    struct Case {
        uint32_t    row;
        uint32_t    reason;
        const char* text;  // "" hidden
    };
    const Case cases[] = {
        {37, STORE_BLOCK_NEEDS_FIRST, "57695"},
        {51, STORE_BLOCK_NEEDS_MATCHING, "78935(c1=32950)"},
        {53, STORE_BLOCK_NEEDS_MATCHING, "78935(c1=71951)"},
        {58, STORE_BLOCK_NEEDS_CAMPAIGN, "78980"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(cart.GetBlockReason(c.row), c.reason) << c.row;
        Show(c.row);
        const FrameId reason = Child(STORE_DETAILS_CHILD_REASON);
        EXPECT_TRUE(FrameIsShown(reason)) << c.row;
        TArray<wchar_t> coded;
        FrameSendMsg(reason, CTL_TEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        EXPECT_EQ(coded.Count() ? game::CodedTree(coded.Ptr()) : "", c.text) << c.row;
        EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD))) << c.row;
        EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE))) << c.row;
    }
    // Cart full (reason 5) with the row in it: no reason, no price, no adding.
    for (unsigned i = 0; i <= STORE_CART_MAX_UNITS; ++i)
        cart.Add(63);
    ASSERT_EQ(cart.GetBlockReason(63), STORE_BLOCK_CART_FULL);
    Show(63);
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_REASON)));
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
    // Not in the cart, the same reason is told.
    Show(64);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_REASON)));
}

// Add to cart: the parent hears where the description is and which picture
// flies, the cart grows, and the panel follows the cart's messages.
TEST_F(StoreDetailsTest, AddToCartTellsTheParentAndFillsTheCart) {
    const uint32_t row = 63;
    ASSERT_EQ(cart.GetBlockReason(row), STORE_BLOCK_NONE);
    Show(row);
    EXPECT_TRUE(Deliver(Child(STORE_DETAILS_CHILD_TEXT), L"A bag of gold.", 0));
    Pass();
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PHONE)));  // no row is offered
    const FrameRectF text = Placed(Child(STORE_DETAILS_CHILD_TEXT));
    const Vec2       at = FrameMapPoint(Child(STORE_DETAILS_CHILD_TEXT), Vec2{0, 0}, 0);
    record.Take("sound play");
    FrameSendMsg(Child(STORE_DETAILS_CHILD_ADD), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Pass();
    EXPECT_EQ(cart.CountOf(row), 1u);
    EXPECT_EQ(record.Take("sound play").size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].artFileId, ConstStoreGet(row)->files[0]);
    EXPECT_EQ(added[0].x, at.x);
    EXPECT_EQ(added[0].y, at.y);
    EXPECT_EQ(added[0].width, text.x1 - text.x0);
    EXPECT_EQ(added[0].height, text.y1 - text.y0);
    EXPECT_GT(added[0].height, 0);
    // A row not shown replaced elsewhere changes nothing; the shown one follows.
    UiMsgBroadcast<UI_MSG_STORE_ROW_REPLACED>(UiMsgStoreReplaced{1, 2});
    EXPECT_EQ(Description(), PlainDescription(row));
    UiMsgBroadcast<UI_MSG_STORE_ROW_REPLACED>(UiMsgStoreReplaced{row, 64});
    EXPECT_EQ(Description(), PlainDescription(64));
    // A row past the table is refused and the shown row kept.
    FrameSendMsg(panel, STORE_DETAILS_MSG_SHOW, (const void*)(uintptr_t)STORE_ROWS, nullptr);
    EXPECT_EQ(Description(), PlainDescription(64));
}

// The description's links open only the store's fixed pages, through the
// root's page handling; link 1 by the account's territory.
TEST_F(StoreDetailsTest, LinksOpenTheFixedPages) {
    struct Case {
        uint32_t row;
        uint32_t link;
        int      territory;
        int      url;  // 0: nothing opens
    };
    const Case cases[] = {
        {63, 1, 2, 49}, {63, 1, 0, 48}, {61, 1, 2, 49}, {61, 2, 0, 40}, {61, 3, 0, 0},  {58, 2, 0, 41},
        {59, 2, 0, 42}, {59, 3, 0, 46}, {60, 3, 0, 45}, {62, 3, 0, 47}, {70, 2, 0, 50}, {88, 2, 0, 51},
        {88, 3, 0, 0},  {63, 2, 0, 0},  {63, 9, 0, 0},
    };
    for (const Case& c : cases) {
        links->territory = c.territory;
        Show(c.row);
        Opened();
        FrameNotify(Child(STORE_DETAILS_CHILD_TEXT), CTL_TEXTML_NOTIFY_ANCHOR, c.link, 0);
        Pass();
        const std::vector<std::string> opened = Opened();
        if (!c.url) {
            EXPECT_TRUE(opened.empty()) << c.row << " link " << c.link;
            continue;
        }
        ASSERT_EQ(opened.size(), 1u) << c.row << " link " << c.link;
        EXPECT_EQ(opened[0], Address(c.url)) << c.row << " link " << c.link;
    }
}

// A region change swaps a shown regional row for its product's row of the
// new region; a region without one keeps the row shown.
TEST_F(StoreDetailsTest, ARegionChangeSwapsInTheVariant) {
    // A product with rows for two regions.
    uint32_t from = STORE_ROWS, to = STORE_ROWS;
    for (uint32_t a = 0; a < STORE_ROWS; ++a)
        for (uint32_t b = 0; b < STORE_ROWS; ++b) {
            const StoreData *x = ConstStoreGet(a), *y = ConstStoreGet(b);
            if (from == STORE_ROWS && x->variant && y->variant && x->variant != y->variant &&
                x->category == y->category && StoreRowGetProductId(a) == StoreRowGetProductId(b))
                from = a, to = b;
        }
    ASSERT_LT(from, STORE_ROWS);
    // The home territory that selects a region in the current language.
    auto territoryOf = [](unsigned region) {
        for (int t = 0; t < 16; ++t)
            if (ConstStoreGetRegion((unsigned)t, TextGetLanguage()) == region)
                return t;
        return -1;
    };
    const int toTerritory = territoryOf(ConstStoreGet(to)->variant);
    ASSERT_GE(toTerritory, 0);
    Show(from);
    links->homeTerritory = toTerritory;
    UiMsgBroadcast<UI_MSG_STORE_ROWS_REPLACED>();
    EXPECT_EQ(Description(), PlainDescription(to)) << from << " -> " << to;
    EXPECT_NE(PlainDescription(from), PlainDescription(to));
    // Every regional product of the table has a row for each region: a
    // region without one keeps the row.
    EXPECT_EQ(StoreDetailsRegionalRow(to, 7), to);
    EXPECT_EQ(StoreDetailsRegionalRow(to, ConstStoreGet(to)->variant), to);
}

// A skill product: the description counts the listed skills, the toggle
// opens the skill list and the list's close hides it and unticks the toggle.
TEST_F(StoreDetailsTest, ASkillProductCountsItsSkillsAndTogglesTheList) {
    const uint32_t row = 27;
    const StoreData* d = ConstStoreGet(row);
    ASSERT_EQ(d->kind, 3u);
    Show(row);
    StoreSkillCounts counts = {0, 0};
    FrameSendMsg(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILLS_MSG_SHOW, (const void*)(uintptr_t)row, &counts);
    ASSERT_GT(counts.core, 0u);
    ASSERT_GT(counts.own, 0u);
    EXPECT_EQ(Description(),
              game::CodedTree(TextEncodeParams(d->descriptionText, 1, d->files[1], 2, d->files[2], 3,
                                               counts.core + counts.own, 4, counts.core, 5, counts.own, 6,
                                               d->files[3], TEXT_PARAM_CODED1, TextEncode(d->shortNameText), 0)));
    const FrameId toggle = Child(STORE_DETAILS_CHILD_TOGGLE), skills = Child(STORE_DETAILS_CHILD_SKILLS);
    EXPECT_TRUE(FrameIsShown(toggle));
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_PICTURE)));
    EXPECT_FALSE(FrameIsShown(skills));
    FrameSendMsg(toggle, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Pass();
    EXPECT_TRUE(FrameIsShown(skills));
    EXPECT_TRUE(CtlBtnIsChecked(toggle));
    const FrameRectF list = Placed(skills);
    EXPECT_NEAR(list.x0, 70, 0.01);
    EXPECT_NEAR(list.x1 - list.x0, 560, 0.01);
    FrameClose(skills);
    Pass();
    ASSERT_TRUE(FrameIsValid(skills));
    EXPECT_FALSE(FrameIsShown(skills));
    EXPECT_FALSE(CtlBtnIsChecked(toggle));
    // A cart change shows the row again; its skill list is not made again
    // (no name is asked for anew) and the description keeps its counts.
    s_asks.clear();
    UiMsgBroadcast<UI_MSG_STORE_CART_ADDED>(UiMsgStoreRow{1});
    Pass();
    for (const CtlDecodeAsk& ask : s_asks)
        EXPECT_NE(ask.frameId, skills) << ask.key;
    EXPECT_NE(Description().find("4=" + std::to_string(counts.core)), std::string::npos) << Description();
    // A plain row hides the toggle and the picture again.
    Show(63);
    EXPECT_FALSE(FrameIsShown(toggle));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PICTURE)));
}

}  // namespace

namespace {

// The phone button shows only for rows the cart offers (none in the
// program; the test's offer seam admits row 63) and makes the row the
// cart's phone row.
TEST_F(StoreDetailsTest, ThePhoneButtonFollowsTheOffer) {
    struct Offer {
        Offer() { StoreShopCartTestSetOffer([](uint32_t row) { return row == 63; }); }
        ~Offer() { StoreShopCartTestSetOffer(nullptr); }
    } offer;
    const FrameId phone = Child(STORE_DETAILS_CHILD_PHONE);
    Show(64);
    EXPECT_FALSE(FrameIsShown(phone));
    Show(63);
    EXPECT_TRUE(FrameIsShown(phone));
    EXPECT_TRUE(FrameIsEnabled(phone));
    record.Take("sound play");
    FrameSendMsg(phone, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Pass();
    EXPECT_EQ(cart.GetPhoneRow(), 63u);
    EXPECT_EQ(record.Take("sound play").size(), 1u);
    EXPECT_EQ(cart.CountOf(63), 0u);
}

}  // namespace
