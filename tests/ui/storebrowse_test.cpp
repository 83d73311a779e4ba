// The store's product list and browse page on the window harness.  The
// pages' fixture stands in for the store window and answers the cart; the
// cart's offer test admits no row in the program, so a test names the rows
// it admits through the cart's test seam.
#include "storepagefixture.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/const/conststore.h"
#include "vx/pref/pref.h"
#include "vx/ui/store/store.h"
#include "vx/ui/store/storebrowse.h"
#include "vx/ui/store/storeproducts.h"

#include <math.h>
#include <algorithm>
#include <set>

namespace {

using storetest::StorePageTest;

std::set<uint32_t> s_offered;
bool Offered(uint32_t row) { return s_offered.count(row) != 0; }

// A category's rows in its list's order.
std::vector<uint32_t> CategoryRows(uint32_t category) {
    std::vector<uint32_t> rows;
    const StoreCategory list = ConstStoreGetCategory(category);
    for (const StoreData* const* at = list.first; at && at <= list.last; ++at)
        rows.push_back((*at)->id);
    return rows;
}

class StoreBrowseTest : public StorePageTest {
protected:
    void SetUp() override {
        StorePageTest::SetUp();
        // The details panel's skill list is a dialog, which reads a setting.
        PrefResetForTest();
        PrefInitialize();
        s_offered.clear();
        StoreShopCartTestSetOffer(Offered);
        FrameMsgSubscribe(store, (uint32_t)UI_MSG_STORE_LIST_RESET);
        spy.On(store, (uint32_t)UI_MSG_STORE_LIST_RESET,
               [this](const FrameMsgHdr*, const void*, void*) { heard.push_back("list reset"); }, -1);
    }
    void TearDown() override {
        StoreShopCartTestSetOffer(nullptr);
        s_offered.clear();
        PrefResetForTest();
        StorePageTest::TearDown();
    }
    static void OfferAll() {
        for (uint32_t row = 0; row < STORE_ROWS; ++row)
            s_offered.insert(row);
    }
    static void CategoryShown(uint32_t category) {
        UiMsgBroadcast<UI_MSG_STORE_CATEGORY_SHOWN>(UiMsgStoreCategory{category});
    }
    static void ShowProduct(uint32_t row) { UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{row}); }

    FrameId ProductList() {
        const FrameId list = FrameCreate(store, 0x300, STORE_BROWSE_CHILD_LIST, StoreProductListProc, 0, nullptr);
        FrameSetRect(list, Vec2{0, 0}, Vec2{290, 600});
        Pass();
        return list;
    }
    static FrameId View(FrameId list) { return FrameGetChild(list, STORE_PRODUCTS_CHILD_VIEW); }
    static std::wstring HeaderText(FrameId list) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(CtlViewGetHeader(View(list)), STORE_HEADER_CHILD_TEXT), &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // Passes until the list has been refilled for the category (its header
    // names it) and has dropped back into place.
    void Dropped(FrameId list, uint32_t category) {
        const std::wstring name = TextEncode(category ? STORE_HEADER_TEXT_CATEGORY_1 : STORE_HEADER_TEXT_CATEGORY_0);
        for (int i = 0; i < 3000; ++i) {
            Pass();
            if (HeaderText(list) == name && Placed(View(list)).y0 > -0.5f)
                return;
        }
        ADD_FAILURE() << "the list did not drop in with category " << category;
    }
    static std::vector<uint32_t> Codes(FrameId list) {
        std::vector<uint32_t> codes;
        const FrameId cards = StoreProductListGetCards(list);
        int32_t code = 0;
        for (FrameId item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(cards, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            codes.push_back((uint32_t)code);
        return codes;
    }
    static FrameId Card(FrameId list, uint32_t row) {
        return CtlFrameListGetItemFrameId(StoreProductListGetCards(list), (int32_t)row);
    }

    FrameId BrowsePage() {
        const FrameId page = FrameCreate(store, 0x300, STORE_CHILD_STORE, StoreBrowsePageProc, 0, nullptr);
        FrameSetRect(page, Vec2{0, 0}, Vec2{1024, 700});
        Pass();
        return page;
    }
    // Passes until the page's slides and fades have come to rest with the
    // list at x.
    void Rest(FrameId page, float listAt) {
        for (int i = 0; i < 3000; ++i) {
            Pass();
            bool moving = false;
            for (int32_t code : {STORE_BROWSE_CHILD_DETAILS_1, STORE_BROWSE_CHILD_DETAILS_2}) {
                const FrameId view = FrameGetChild(page, code);
                const float   o = FrameGetOpacity(view), x = Placed(view).x0;
                moving = moving || (o > 0.001f && o < 0.999f) || (fabsf(x - 315) > 0.5f && fabsf(x - 1339) > 0.5f);
            }
            const float listX = Placed(FrameGetChild(page, STORE_BROWSE_CHILD_LIST)).x0;
            moving = moving || fabsf(listX - listAt) > 0.5f;
            if (!moving)
                return;
        }
        ADD_FAILURE() << "the browse page did not come to rest";
    }
    // The details views shown, as child codes ("1", "2" or "").
    static std::string ShownSlots(FrameId page) {
        std::string out;
        for (int32_t code : {STORE_BROWSE_CHILD_DETAILS_1, STORE_BROWSE_CHILD_DETAILS_2}) {
            const FrameId view = FrameGetChild(page, code);
            if (FrameGetOpacity(view) > 0.5f && fabsf(Placed(view).x0 - 315) < 0.5f)
                out += std::to_string(code);
        }
        return out;
    }
};

// The list holds what the cart offers of the shown category, by the rows'
// sort keys, equal keys in the category's order; changing the category
// while the list is still dropping out lists the last one.
TEST_F(StoreBrowseTest, TheListSortsTheOfferedRowsByKey) {
    const FrameId list = ProductList();
    CategoryShown(1);
    Dropped(list, 1);
    EXPECT_TRUE(Codes(list).empty()) << "the cart offers nothing";

    OfferAll();
    CategoryShown(0);
    Pass();
    Pass();
    CategoryShown(1);
    Dropped(list, 1);
    const std::vector<uint32_t> codes = Codes(list), rows = CategoryRows(1);
    ASSERT_EQ(std::multiset<uint32_t>(codes.begin(), codes.end()), std::multiset<uint32_t>(rows.begin(), rows.end()));
    for (size_t i = 1; i < codes.size(); ++i) {
        const uint32_t a = codes[i - 1], b = codes[i];
        ASSERT_LE(StoreProductSortKey(a), StoreProductSortKey(b)) << a << " before " << b;
        if (StoreProductSortKey(a) == StoreProductSortKey(b)) {
            EXPECT_LT(std::find(rows.begin(), rows.end(), a), std::find(rows.begin(), rows.end(), b))
                << a << " and " << b << " keep the category's order";
        }
    }
    // Keys as the store's table gives them: 37 to 42 share 50, 61 is 11,
    // 73 is 0.  The category's list has 38 before 37 (its index sort keeps
    // no row order), and so does the product list.
    for (uint32_t row : {37u, 38u, 42u})
        EXPECT_EQ(StoreProductSortKey(row), 50u) << row;
    EXPECT_EQ(StoreProductSortKey(61), 11u);
    EXPECT_EQ(StoreProductSortKey(73), 0u);
    const auto at = [&codes](uint32_t row) { return std::find(codes.begin(), codes.end(), row) - codes.begin(); };
    ASSERT_LT(std::find(rows.begin(), rows.end(), 38u), std::find(rows.begin(), rows.end(), 37u));
    EXPECT_LT(at(38), at(37));
    EXPECT_LT(at(61), at(37));
    EXPECT_LT(at(73), at(61));
}

// A card's art that arrives later becomes its picture in place; a press
// shows the card's category and product; the product shown is marked.
TEST_F(StoreBrowseTest, ACardTakesLateArtAndShowsItsProduct) {
    s_offered = {37, 38};
    const FrameId list = ProductList();
    CategoryShown(1);
    Dropped(list, 1);
    const FrameId card = Card(list, 37);
    ASSERT_TRUE(card);
    const FrameId picture = FrameGetChild(card, STORE_PRODUCT_CHILD_PICTURE);
    const uint32_t art = ConstStoreGet(37)->files[0];
    ASSERT_NE(art, 0u);
    EXPECT_EQ(FrameMeasureUnbounded(picture).x, 0) << "no art yet";
    UiMsgBroadcast<UI_MSG_STORE_FILE_READY>(UiMsgStoreFile{art});
    Pass();
    EXPECT_EQ(Card(list, 37), card) << "no refill";
    EXPECT_EQ(FrameMeasureUnbounded(picture).x, 185);
    EXPECT_EQ(FrameMeasureUnbounded(picture).y, 256);

    TakeHeard();
    TakeSounds();
    const FrameRectF r = Placed(card);
    const Vec2 at = FrameMapPoint(card, Vec2{(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    Press(at);
    Release(at);
    Pass();
    EXPECT_EQ(TakeHeard(), "show category 1 | show product 37");
    EXPECT_EQ(TakeSounds().size(), 1u);
    EXPECT_TRUE(FrameGetChild(card, STORE_PRODUCT_CHILD_MARK));
    EXPECT_FALSE(FrameGetChild(Card(list, 38), STORE_PRODUCT_CHILD_MARK));
    ShowProduct(38);
    EXPECT_FALSE(FrameGetChild(card, STORE_PRODUCT_CHILD_MARK));
    EXPECT_TRUE(FrameGetChild(Card(list, 38), STORE_PRODUCT_CHILD_MARK));
}

// A cart change refills the list where it is scrolled: the cards of rows
// still offered stay (with their mark), a row no longer offered loses its
// card, a row offered again gets one at its key's place; a new drop marks
// the product last shown.
TEST_F(StoreBrowseTest, ACartChangeKeepsTheScrollPosition) {
    OfferAll();
    const FrameId list = ProductList();
    CategoryShown(1);
    Dropped(list, 1);
    const FrameId view = View(list);
    CtlViewSetVertScrollPos(view, 700);
    Pass();
    CtlViewScrollData before = {};
    CtlViewGetVertScroll(view, &before);
    ASSERT_GT(before.pos, 0) << "the list is longer than its view";
    const FrameId first = Card(list, Codes(list).front());
    const std::vector<uint32_t> codes = Codes(list);
    ShowProduct(73);
    ASSERT_TRUE(FrameGetChild(Card(list, 73), STORE_PRODUCT_CHILD_MARK));
    const FrameId header = FrameGetChild(CtlViewGetHeader(view), STORE_HEADER_CHILD_TEXT);
    ASSERT_EQ(FrameGetOpacity(header), 1.0f);
    cart.Add(73);
    Pass();
    Pass();
    EXPECT_EQ(FrameGetOpacity(header), 1.0f) << "the header does not fade in again";
    EXPECT_EQ(Card(list, Codes(list).front()), first) << "kept";
    EXPECT_TRUE(FrameGetChild(Card(list, 73), STORE_PRODUCT_CHILD_MARK)) << "the shown product stays marked";
    EXPECT_EQ(Codes(list), codes);
    CtlViewScrollData after = {};
    CtlViewGetVertScroll(view, &after);
    EXPECT_EQ(after.pos, before.pos);

    // 38 leaves the offer and comes back: out, then in at its place again.
    s_offered.erase(38);
    cart.Add(73);
    Pass();
    std::vector<uint32_t> without = codes;
    without.erase(std::find(without.begin(), without.end(), 38u));
    EXPECT_EQ(Codes(list), without);
    EXPECT_FALSE(Card(list, 38));
    s_offered.insert(38);
    cart.Remove(73);
    Pass();
    EXPECT_EQ(Codes(list), codes);
    EXPECT_EQ(Card(list, Codes(list).front()), first);

    ShowProduct(90);
    CategoryShown(0);
    Dropped(list, 0);
    CategoryShown(1);
    Dropped(list, 1);
    EXPECT_TRUE(FrameGetChild(Card(list, 90), STORE_PRODUCT_CHILD_MARK)) << "the pending row is marked after the drop";
}

// Entering a category shows its first offered featured row with the list
// in; without one the list stays out and no details panel comes in.
// Shopping again drops the category so that it picks again.
TEST_F(StoreBrowseTest, ACategoryShowsItsFirstOfferedFeaturedRow) {
    struct Case {
        std::set<uint32_t> offered;
        uint32_t           category;
        const char*        heard;  // the product the page shows, "" none
        const char*        slots;
        float              listX;
    };
    const Case cases[] = {
        {{}, 1, "", "", -340},
        {{19, 73}, 1, "show product 73", "1", -10},
        {{73}, 0, "", "", -340},
        {{63, 17}, 0, "show product 17", "1", -10},
    };
    for (const Case& c : cases) {
        s_offered = c.offered;
        const FrameId page = BrowsePage();
        TakeHeard();
        CategoryShown(c.category);
        Rest(page, c.listX);
        const std::string heardNow = TakeHeard();
        EXPECT_EQ(heardNow.find("show product") != std::string::npos, *c.heard != 0) << heardNow;
        if (*c.heard) {
            EXPECT_NE(heardNow.find(c.heard), std::string::npos) << heardNow;
        }
        EXPECT_EQ(ShownSlots(page), c.slots) << c.category;
        EXPECT_NEAR(Placed(FrameGetChild(page, STORE_BROWSE_CHILD_LIST)).x0, c.listX, 0.5f) << c.category;
        if (*c.slots) {
            FrameSendMsg(page, STORE_PAGE_MSG_FILL, nullptr, nullptr);
            EXPECT_EQ(TakeHeard(), "list reset");
            Rest(page, -340);
            CategoryShown(c.category);
            Rest(page, -10);
            EXPECT_EQ(ShownSlots(page), c.slots) << "the featured row is still shown";
        }
        FrameDestroy(page);
        Pass();
    }
}

// Products take the two details views in turn; the same row again changes
// nothing.
TEST_F(StoreBrowseTest, DetailSlotsAlternateAndTheSameRowIsKept) {
    const FrameId page = BrowsePage();
    std::string slots;
    for (uint32_t row : {73u, 74u, 75u}) {
        ShowProduct(row);
        Rest(page, -340);
        slots += ShownSlots(page);
    }
    EXPECT_EQ(slots, "121");
    TakeHeard();
    ShowProduct(75);
    Pass();
    EXPECT_EQ(TakeHeard(), "show product 75") << "only the test's own";
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(page, STORE_BROWSE_CHILD_DETAILS_1)), 1.f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(page, STORE_BROWSE_CHILD_DETAILS_2)), 0.f);
    EXPECT_EQ(ShownSlots(page), "1");
    // "No product" slides the shown one out.
    ShowProduct(STORE_ROW_NONE);
    Rest(page, -340);
    EXPECT_EQ(ShownSlots(page), "");
}

}  // namespace
