// The store window on the window harness: the login server's replies as
// client events (records from the connection layer's own writers), the
// pages each state shows, the dialogs and the background's colour.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/dialog/dlgmsg.h"
#include "net/login/gcstoremsg.h"
#include "vx/net/cli/gcstore.h"
#include "vx/ui/store/store.h"
#include "vx/ui/store/storebanner.h"
#include "vx/ui/store/storebrowse.h"
#include "vx/ui/store/storedetails.h"
#include "vx/ui/store/storeproducts.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storenav.h"
#include "vx/ui/store/storepromo.h"
#include "vx/ui/store/storestart.h"
#include "vx/ui/store/storecheckout.h"
#include "ctleditfixture.h"
#include "storepagefixture.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "vx/const/conststore.h"
#include "engine/controls/ctldroplist.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/pref/pref.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsgstore.h"

#include <algorithm>
#include <math.h>
#include <utility>
#include <wchar.h>
#include <string>
#include <vector>

namespace {

const char* const kPageNames[STORE_PAGES] = {
    "BtnCancel", "BtnNext",    "BtnPrev",     "BtnShopPrev",  "Categories", "Checkout", "CheckoutNext",
    "Confirm",   "CreateLogin", "CreateNew",  "NewNext",      "LinkExisting", "LoginNext", "Logo",
    "PhonePayment", "Promo",   "NavBar",      "StartPage",    "Store",      "TopBar",   "Warning"};

class StoreBaseTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        // The details panels' skill lists are dialogs, which keep their
        // places in the preferences.
        PrefResetForTest();
        PrefInitialize();
        owner = Parent();
        RecordNotifications(owner);
        FrameMsgSubscribe(owner, (uint32_t)UI_MSG_STORE_PURCHASE_DONE);
        spy.On(owner, (uint32_t)UI_MSG_STORE_PURCHASE_DONE, [this](const FrameMsgHdr*, const void* payload, void*) {
            done.push_back(((const UiMsgStorePurchase*)payload)->success);
        }, -1);
    }
    void TearDown() override {
        StoreShopCartTestSetOffer(nullptr);
        if (FrameIsValid(store))
            FrameDestroy(store);
        Pass();
        UiWindowTest::TearDown();
    }
    void Open(StoreCreateRecord create = {7, 0, 0}, FrameProc proc = StoreBaseProc) {
        store = FrameCreate(owner, FRAME_STYLE_VIEW, UI_GAME_CHILD_STORE, proc, (uintptr_t)&create, nullptr);
        ASSERT_TRUE(store);
        FrameSetRect(store, {0, 0}, {1024, 768});
        Pass();
    }
    static void Event(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgAppEvent event = {0, code, bytes, data};
        FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
    }
    void Status(uint32_t status) {
        Event(GC_STORE_CODE_BEGIN, &status, sizeof(status));
        Pass();
    }
    void List(uint32_t status = 0, uint32_t currency = 1) {
        GcStoreProductListRecord list = {};
        const GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, 0, currency};
        GcStoreListSetValues(&list, &values);
        list.result = status;
        Event(GC_STORE_CODE_PRODUCT_LIST, &list, sizeof(list));
        Settle();
    }
    void Purchase(uint32_t code, uint32_t status, uint32_t currency = 1) {
        GcStoreOrderRecord order = {};
        order.result = status;
        order.val3 = currency;
        order.negVal6 = 9.99f;  // the amount charged
        Event(code, &order, sizeof(order));
        Settle();
    }
    // Opened, listed and at the start page; linked or not.
    void OpenAtStart(bool linked) {
        Open();
        Status(linked ? 0 : 176);
        List();
    }
    StoreShopCart* Cart() {
        StoreShopCart* cart = nullptr;
        UiMsgBroadcast<UI_MSG_STORE_GET_CART>(&cart);
        return cart;
    }
    void Notify(int32_t code, uint32_t id, uintptr_t data = 0) {
        const FrameId child = FrameGetChild(store, code);
        ASSERT_TRUE(child) << "child " << code;
        FrameNotify(child, id, data, 0);
        Settle();
    }
    // Passes until every fade of the pages has ended.
    void Settle() {
        for (int i = 0; i < 60; ++i) {
            Pass();
            bool moving = false;
            for (int32_t code = 0; code < STORE_PAGES && FrameIsValid(store); ++code)
                if (const FrameId page = FrameGetChild(store, code)) {
                    const float o = FrameGetOpacity(page);
                    moving = moving || (o > 0.001f && o < 0.999f);
                }
            if (!moving)
                return;
        }
        ADD_FAILURE() << "the pages' fades did not end";
    }
    // The pages shown (faded in), by name in row order.
    std::string Shown() {
        std::string out;
        for (int32_t code = 0; code < STORE_PAGES; ++code) {
            const FrameId page = FrameGetChild(store, code);
            if (page && FrameGetOpacity(page) > 0.5f)
                out += (out.empty() ? "" : " ") + std::string(kPageNames[code]);
        }
        return out;
    }
    bool Has(int32_t code) const {
        const FrameId f = FrameGetChild(store, code);
        return f && !FrameIsDestroying(f);
    }
    // The player's typing into a labelled field of a page (emptied first).
    void Type(FrameId page, int32_t code, const wchar_t* text) {
        const FrameId box = FrameGetChild(FrameGetChild(page, code), UI_LABELLED_EDIT_CHILD_EDIT);
        FrameSetFocus(box);
        Settle();
        CtlEditSetText(box, L"");
        ctledit_fixture::Type(text);
        Settle();
    }
    // The player's choice in a drop list of a page: the entry with `data`.
    void Choose(FrameId page, int32_t code, uint32_t data) {
        EXPECT_TRUE(storetest::ChooseByData(FrameGetChild(page, code), data)) << "list " << code << " data " << data;
        Settle();
    }
    // The blue byte of the last colour-and-depth clear drawn.
    int ClearBlue() {
        const std::string dump = Records();
        const size_t at = dump.rfind("CLEAR flags=3 color=0x");
        if (at == std::string::npos)
            return -1;
        return (int)(std::stoul(dump.substr(at + 22, 8), nullptr, 16) & 0xFF);
    }

    FrameId           owner = 0, store = 0;
    std::vector<uint32_t> done;
};

TEST_F(StoreBaseTest, OpensListsAndClosesThroughTheLoginServer) {
    Open();
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store begin 7"});
    EXPECT_TRUE(Has(STORE_CHILD_NET_WAIT));
    EXPECT_EQ(Shown(), "") << "only the background until the first list";
    Status(0);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store list"});
    EXPECT_TRUE(Has(STORE_CHILD_NET_WAIT)) << "a list that never comes can still be cancelled";
    List();
    EXPECT_FALSE(Has(STORE_CHILD_NET_WAIT));
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    EXPECT_TRUE(FrameIsEnabled(store));
    record.Take();
    FrameDestroy(store);
    Pass();
    std::vector<std::string> closing;
    for (const std::string& line : record.Take())
        if (line.rfind("gc store", 0) == 0 || line.rfind("music", 0) == 0)
            closing.push_back(line);
    EXPECT_EQ(closing, (std::vector<std::string>{"gc store close", "music 4 F1145736"}));
    EXPECT_EQ(TakeNotes(), "");
}

// What each opening reply asks next, and where each dialog's buttons lead.
TEST_F(StoreBaseTest, OpeningRepliesAndTheirDialogs) {
    struct Case {
        uint32_t    status;
        const char* request;  // "" for none
        int32_t     dialog;   // -1 for none
    };
    for (const Case& c : {Case{176, "gc store list unlinked", -1}, Case{11, "", STORE_CHILD_ERROR_BUSY},
                          Case{5, "", STORE_CHILD_ERROR_OPEN}}) {
        SCOPED_TRACE(c.status);
        Open();
        record.Take();
        Status(c.status);
        const std::vector<std::string> sent = record.Take("gc store");
        EXPECT_EQ(sent, c.request[0] ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        if (c.dialog >= 0) {
            EXPECT_TRUE(Has(c.dialog));
            EXPECT_FALSE(Has(STORE_CHILD_NET_WAIT)) << "the dialog replaces the wait";
            // Dismissed before any list: the store closes (no dead end on the background).
            Notify(c.dialog, UI_BOX_NOTIFY_DONE);
            EXPECT_EQ(TakeNotes(), "4:6:0");
            EXPECT_FALSE(FrameIsEnabled(store));
        }
        FrameDestroy(store);
        Pass();
        EXPECT_EQ(record.Take("gc store close").size(), 1u) << "closed once";
        TakeNotes();
    }
    // After the list a busy server's dialog only hands the store back.
    OpenAtStart(true);
    Status(11);
    Notify(STORE_CHILD_ERROR_BUSY, UI_BOX_NOTIFY_DONE);
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_TRUE(FrameIsEnabled(store));
    // A failed opening's retry opens again, with its wait.
    FrameDestroy(store);
    Open();
    Status(5);
    record.Take();
    Notify(STORE_CHILD_ERROR_OPEN, UI_BOX_NOTIFY_YES);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store begin 7"});
    EXPECT_TRUE(Has(STORE_CHILD_NET_WAIT));
    // A failed list: retry asks again (the unlinked list here), dismissal closes.
    FrameDestroy(store);
    Open();
    Status(176);
    List(3);
    EXPECT_TRUE(Has(STORE_CHILD_ERROR_LIST));
    record.Take();
    Notify(STORE_CHILD_ERROR_LIST, UI_BOX_NOTIFY_YES);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store list unlinked"});
    List(3);
    Notify(STORE_CHILD_ERROR_LIST, UI_BOX_NOTIFY_DONE);
    EXPECT_EQ(TakeNotes(), "4:6:0");
}

// Replies that do not fit their records change nothing; the wait stays
// cancellable and cancelling it closes the store.
TEST_F(StoreBaseTest, RefusedRepliesChangeNothing) {
    Open();
    const uint8_t shortList[12] = {};
    Event(GC_STORE_CODE_PRODUCT_LIST, shortList, sizeof(shortList));
    const uint8_t longStatus[12] = {};
    Event(GC_STORE_CODE_BEGIN, longStatus, sizeof(longStatus));
    Pass();
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store begin 7"});
    EXPECT_EQ(Shown(), "");
    ASSERT_TRUE(Has(STORE_CHILD_NET_WAIT));
    Notify(STORE_CHILD_NET_WAIT, DLG_MSG_NOTIFY_BTN_CANCEL);
    EXPECT_EQ(TakeNotes(), "4:6:0");
    EXPECT_FALSE(Has(STORE_CHILD_NET_WAIT));
}

// Every state reached the way the player reaches it, against the pages
// each state shows.
TEST_F(StoreBaseTest, EachStateShowsItsPages) {
    const std::string category = "BtnShopPrev Categories Logo NavBar Store TopBar Warning";
    OpenAtStart(true);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{0});
    Settle();
    EXPECT_EQ(Shown(), category);
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{1});
    Settle();
    EXPECT_EQ(Shown(), category);
    UiMsgBroadcast<UI_MSG_STORE_SHOW_PROMO>();
    Settle();
    EXPECT_EQ(Shown(), "Categories Logo Promo NavBar TopBar");
    Notify(STORE_CHILD_PROMO, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar") << "the promotion's back state is the start page";
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_EQ(Shown(), "BtnPrev Checkout CheckoutNext Logo Warning");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT))) << "until the page is complete";
    Notify(STORE_CHILD_CHECKOUT, 6, 1);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT)));
    Purchase(GC_STORE_CODE_CARD, 0);
    EXPECT_EQ(Shown(), "Confirm Logo");
    Notify(STORE_CHILD_CONFIRM, 7);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    EXPECT_EQ(Cart()->ItemCount(), 0u) << "keep shopping empties the cart";
    UiMsgBroadcast<UI_MSG_STORE_PAY_BY_PHONE>(UiMsgStoreRow{0});
    Settle();
    EXPECT_EQ(Shown(), "BtnPrev Logo PhonePayment Warning");
    FrameDestroy(store);

    // Without a store account: the link pages, then a new account's.
    OpenAtStart(false);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_EQ(Shown(), "BtnCancel BtnNext LinkExisting Logo");
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    EXPECT_EQ(Shown(), "BtnCancel LinkExisting LoginNext Logo");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_LOGIN_NEXT)));
    Notify(STORE_CHILD_LINK_EXISTING, 7, 0);
    EXPECT_EQ(Shown(), "BtnCancel BtnNext LinkExisting Logo");
    Notify(STORE_CHILD_BTN_NEXT, 6);
    EXPECT_EQ(Shown(), "BtnNext BtnPrev CreateNew Logo");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_CREATE_NEW, 6, 1);
    Notify(STORE_CHILD_BTN_NEXT, 6);
    EXPECT_EQ(Shown(), "BtnPrev CreateLogin NewNext Logo");
    Notify(STORE_CHILD_BTN_PREV, 6);
    EXPECT_EQ(Shown(), "BtnNext BtnPrev CreateNew Logo");
}

TEST_F(StoreBaseTest, WaysBackToTheStartPageAndOut) {
    OpenAtStart(true);
    UiMsgBroadcast<UI_MSG_STORE_SHOW_PROMO>();  // the promotion page made once
    Settle();
    Notify(STORE_CHILD_LOGO, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    struct Way {
        int32_t     child;
        const char* name;
    };
    for (const Way& w : {Way{STORE_CHILD_BTN_SHOP_PREV, "BtnShopPrev"}, Way{STORE_CHILD_LOGO, "Logo"},
                         Way{STORE_CHILD_PROMO, "Promo"}}) {
        SCOPED_TRACE(w.name);
        UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{1});
        Settle();
        record.Take();
        Notify(w.child, 6);
        EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    }
    record.Take();
    Notify(STORE_CHILD_LOGO, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar") << "the logo does nothing on the start page";
    EXPECT_EQ(record.Take("sound play 175330").size(), 1u);
    // Leaving with a cart asks first; its yes empties the cart and presses leave again.
    Cart()->Add(0);
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_LEAVE);
    ASSERT_TRUE(Has(STORE_CHILD_LEAVE));
    EXPECT_EQ(TakeNotes(), "");
    Notify(STORE_CHILD_LEAVE, DLG_MSG_NOTIFY_BTN_YES);
    EXPECT_EQ(Cart()->ItemCount(), 0u);
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_LEAVE);
    EXPECT_EQ(TakeNotes(), "4:6:0");
    EXPECT_FALSE(FrameIsEnabled(store));
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_LEAVE);
    EXPECT_EQ(TakeNotes(), "") << "closed once";
    // The log-out closes from any state, even before the list.
    FrameDestroy(store);
    Pass();
    record.Take();
    Open();
    UiMsgBroadcast<UI_MSG_LOGOUT_STATE>(UiMsgLogoutState{1, 1});
    Pass();
    EXPECT_EQ(TakeNotes(), "4:6:0");
    // The closing fade ends with the store destroyed.
    for (int i = 0; i < 60 && FrameIsValid(store); ++i)
        Pass();
    EXPECT_FALSE(FrameIsValid(store));
    EXPECT_EQ(record.Take("gc store close").size(), 1u);
}

// The checkout follows the cart: an empty cart or an entry of count 0
// keeps it shut; emptying the cart at the checkout goes back.
TEST_F(StoreBaseTest, TheCheckoutFollowsTheCart) {
    OpenAtStart(true);
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{0});
    Settle();
    StoreShopCart* cart = Cart();
    ASSERT_TRUE(cart);
    cart->Add(0);
    Settle();
    cart->SetCount(0, 0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_EQ(Shown(), "BtnShopPrev Categories Logo NavBar Store TopBar Warning") << "an entry of count 0";
    Notify(STORE_CHILD_BTN_SHOP_PREV, 6);
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar") << "nor from the start page";
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{0});
    Settle();
    cart->SetCount(0, 1);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_EQ(Shown(), "BtnPrev Checkout CheckoutNext Logo Warning");
    cart->Remove(0);
    Settle();
    EXPECT_EQ(Shown(), "BtnShopPrev Categories Logo NavBar Store TopBar Warning") << "back to the category";
}

// A failed link puts the account back: the next checkout asks for the link
// again, and the next list does not jump to the checkout.
TEST_F(StoreBaseTest, AFailedLinkLeavesTheAccountAsItWas) {
    OpenAtStart(false);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    record.Take();
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store link  password 0"});
    EXPECT_TRUE(Has(STORE_CHILD_ACCOUNT_BUSY));
    EXPECT_FALSE(FrameIsEnabled(store));
    Status(9);
    EXPECT_FALSE(Has(STORE_CHILD_ACCOUNT_BUSY));
    Notify(STORE_CHILD_ERROR_OPEN, UI_BOX_NOTIFY_YES);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store link  password 0"}) << "retry links again";
    Status(9);
    // Dismissed in a link state: the store closes.
    Notify(STORE_CHILD_ERROR_OPEN, UI_BOX_NOTIFY_DONE);
    EXPECT_EQ(TakeNotes(), "4:6:0");
    FrameDestroy(store);

    OpenAtStart(false);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    Status(9);
    Notify(STORE_CHILD_BTN_CANCEL, 6);
    List();
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar") << "not the checkout";
    // A link that succeeds lands on the checkout with the start page behind it.
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    record.Take();
    Status(0);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store list"});
    List();
    EXPECT_EQ(Shown(), "BtnPrev Checkout CheckoutNext Logo Warning");
    Notify(STORE_CHILD_BTN_PREV, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
}

// Paying by telephone without a store account links first, then lands on
// the telephone page with the start page behind it.
TEST_F(StoreBaseTest, PayingByPhoneWithoutAnAccountLinksFirst) {
    OpenAtStart(false);
    UiMsgBroadcast<UI_MSG_STORE_PAY_BY_PHONE>(UiMsgStoreRow{0});
    Settle();
    EXPECT_EQ(Shown(), "BtnCancel BtnNext LinkExisting Logo");
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    Status(0);
    List();
    EXPECT_EQ(Shown(), "BtnPrev Logo PhonePayment Warning");
    Notify(STORE_CHILD_BTN_PREV, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
}

// The link page of the page table: choosing the existing account and typing
// name and password enables LoginNext, whose link carries what was typed;
// pointing the way to the link state again empties the password.
TEST_F(StoreBaseTest, TheLinkPageTakesTheTypedAccount) {
    OpenAtStart(false);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    const FrameId page = FrameGetChild(store, STORE_CHILD_LINK_EXISTING);
    ASSERT_TRUE(FrameHasClass(page, StoreLinkPageProc));
    FrameNotify(FrameGetChild(page, STORE_LINK_CHILD_EXISTING), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    Settle();
    EXPECT_EQ(Shown(), "BtnCancel LinkExisting LoginNext Logo");
    for (auto [code, text] : {std::pair{STORE_LINK_CHILD_NAME, L"tamsin"}, std::pair{STORE_LINK_CHILD_PASSWORD, L"Qv7-quarry"}}) {
        FrameSetFocus(FrameGetChild(FrameGetChild(page, code), UI_LABELLED_EDIT_CHILD_EDIT));
        Settle();
        ctledit_fixture::Type(text);
    }
    Settle();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_LOGIN_NEXT)));
    record.Take();
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store link tamsin password 10"});
    FrameSendMsg(page, STORE_LINK_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(page, STORE_LINK_CHILD_PASSWORD)), 0u);
}

// A new account through the real pages: CreateNew and then CreateLogin
// fill one record, which goes out whole with the five words.
TEST_F(StoreBaseTest, ANewAccountTakesBothPagesRecord) {
    OpenAtStart(false);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    const FrameId link = FrameGetChild(store, STORE_CHILD_LINK_EXISTING);
    FrameNotify(FrameGetChild(link, STORE_LINK_CHILD_NEW), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    Settle();
    Notify(STORE_CHILD_BTN_NEXT, 6);
    const FrameId personal = FrameGetChild(store, STORE_CHILD_CREATE_NEW);
    ASSERT_TRUE(FrameHasClass(personal, StoreCreateNewPageProc));
    auto type = [&](FrameId page, int32_t code, const wchar_t* text) { Type(page, code, text); };
    auto choose = [&](FrameId page, int32_t code, uint32_t data) { Choose(page, code, data); };
    type(personal, STORE_NEW_CHILD_FIRST_NAME, L"Tamsin");
    type(personal, STORE_NEW_CHILD_LAST_NAME, L"Orrow");
    choose(personal, STORE_NEW_CHILD_YEAR, 1970);
    choose(personal, STORE_NEW_CHILD_MONTH, 4);
    choose(personal, STORE_NEW_CHILD_DAY, 9);
    type(personal, STORE_NEW_CHILD_STREET1, L"12 Quarry Lane");
    type(personal, STORE_NEW_CHILD_CITY, L"Dunmere");
    type(personal, STORE_NEW_CHILD_POSTAL, L"40213");
    choose(personal, STORE_NEW_CHILD_COUNTRY, StoreCodePack(L"DE"));
    type(personal, STORE_NEW_CHILD_PHONE, L"+49 555 123 4567");
    type(personal, STORE_NEW_CHILD_EMAIL, L"tamsin@dunmere.test");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_BTN_NEXT, 6);
    const FrameId login = FrameGetChild(store, STORE_CHILD_CREATE_LOGIN);
    ASSERT_TRUE(FrameHasClass(login, StoreCreateLoginPageProc));
    type(login, STORE_LOGIN_CHILD_NAME, L"tamsin7");
    type(login, STORE_LOGIN_CHILD_PASSWORD, L"quarry9lane");
    type(login, STORE_LOGIN_CHILD_PASSWORD_AGAIN, L"quarry9lane");
    type(login, STORE_LOGIN_CHILD_QUESTION, L"First pony?");
    type(login, STORE_LOGIN_CHILD_ANSWER, L"Brindle");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_NEW_NEXT)));
    record.Take();
    Notify(STORE_CHILD_NEW_NEXT, 6);
    EXPECT_EQ(record.Take("gc store"),
              std::vector<std::string>{"gc store account 1970 4 9 0 0 | tamsin7 | 11 | First pony? | 7 | Tamsin | "
                                       "Orrow | 12 Quarry Lane |  | Dunmere | Ot |  | DE |  | 40213 | "
                                       "+49 555 123 4567 | tamsin@dunmere.test"});
    EXPECT_TRUE(Has(STORE_CHILD_ACCOUNT_BUSY));
}

TEST_F(StoreBaseTest, PurchaseRepliesConfirmOrOfferTheirDialog) {
    OpenAtStart(true);
    record.Take();
    Purchase(GC_STORE_CODE_CARD, 4);
    EXPECT_TRUE(Has(STORE_CHILD_ERROR_BUY));
    EXPECT_EQ(done, std::vector<uint32_t>{0});
    EXPECT_TRUE(record.Take("mission").empty());
    Notify(STORE_CHILD_ERROR_BUY, UI_BOX_NOTIFY_DONE);
    EXPECT_TRUE(FrameIsEnabled(store));
    // A charged order whose currency is unknown is still confirmed.
    done.clear();
    Purchase(GC_STORE_CODE_PHONE, 0, 9);
    EXPECT_EQ(Shown(), "Confirm Logo");
    EXPECT_EQ(done, std::vector<uint32_t>{1});
    EXPECT_EQ(record.Take("mission"), std::vector<std::string>{"mission chapter masks reset"});
    EXPECT_TRUE(Cart()->IsPaid());
    Notify(STORE_CHILD_CONFIRM, 6);
    EXPECT_EQ(TakeNotes(), "4:6:0");
}

// The checkout page's order goes out as a card order with the texts in the
// login layer's order, and a failed one is offered again as the same order.
int32_t FillOrder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == STORE_PAGE_MSG_FILL && reply) {
        StoreOrder* o = (StoreOrder*)reply;
        o->itemCount = 2;
        o->productIds[0] = 31, o->counts[0] = 1, o->productIds[1] = 44, o->counts[1] = 3;
        o->cardType = 4, o->issueNumber = 2, o->startMonth = 5, o->startYear = 21;
        const std::pair<wchar_t*, const wchar_t*> texts[] = {
            {o->cardholder, L"Ada Vex"}, {o->street, L"1 Kiln Row"}, {o->city, L"Brask"}, {o->stateCode, L"Ot"},
            {o->countryCode, L"FR"},     {o->cardNumber, L"4111111111111111"}, {o->postalCode, L"75001"},
            {o->expiry, L"01/2030"},     {o->otherState, L"Nord"}, {o->otherCountry, L""},
            {o->securityCode, L"123"}};
        for (const auto& t : texts)
            wcscpy(t.first, t.second);
        // One text without its terminator: it is cut, never read past.
        for (wchar_t& c : o->account3)
            c = L'z';
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

TEST_F(StoreBaseTest, CheckoutNextSendsTheCheckoutPagesOrder) {
    OpenAtStart(true);
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    FrameAddClass(FrameGetChild(store, STORE_CHILD_CHECKOUT), FillOrder, 0);
    record.Take();
    Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
    const std::string sent = "gc store card 31x1 44x3 0 4 2 5 21 | Ada Vex | 1 Kiln Row | Brask | Ot | FR | 16 | 75001 | "
                             "01/2030 | Nord |  |  |  | zzzzzzzzz | 3";
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{sent});
    EXPECT_TRUE(Has(STORE_CHILD_BUSY));
    EXPECT_FALSE(FrameIsEnabled(store));
    Purchase(GC_STORE_CODE_CARD, 7);
    EXPECT_FALSE(Has(STORE_CHILD_BUSY));
    Notify(STORE_CHILD_ERROR_BUY, UI_BOX_NOTIFY_YES);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{sent}) << "the retry is the same card order";
    // A failed phone purchase is never retried as a card order.
    Purchase(GC_STORE_CODE_PHONE, 7);
    Notify(STORE_CHILD_ERROR_BUY, UI_BOX_NOTIFY_YES);
    EXPECT_TRUE(record.Take("gc store").empty());
    EXPECT_TRUE(FrameIsEnabled(store));
}

TEST_F(StoreBaseTest, OpensAtThePromotionWhenAsked) {
    Open({7, 0, 1});
    Status(0);
    List();
    EXPECT_EQ(Shown(), "Categories Logo Promo NavBar TopBar");
    Notify(STORE_CHILD_LOGO, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    // Once only.
    List();
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
}

// The background turns towards the product's colour (smooth time 1 s) and
// its music; no product goes back to black with the music kept.
TEST_F(StoreBaseTest, TheBackgroundFollowsTheProductShown) {
    OpenAtStart(true);
    UiMsgBroadcast<UI_MSG_STORE_SHOW_CATEGORY>(UiMsgStoreCategory{0});  // the start page keeps its own
    record.Take();
    UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{3});
    EXPECT_EQ(record.Take("music"), std::vector<std::string>{"music 4 A916DEDA"});
    Records();
    // 60 passes a second: 16, 17 and 17 ms in turn.
    const uint32_t steps[3] = {16, 17, 17};
    const int expected[3] = {57, 88, 95};
    for (int second = 0; second < 3; ++second) {
        for (int i = 0; i < 60; ++i)
            Pass(steps[i % 3]);
        const int blue = ClearBlue();
        EXPECT_NEAR(blue, expected[second], 1) << "after " << second + 1 << " s";
    }
    UiMsgBroadcast<UI_MSG_STORE_SHOW_PRODUCT>(UiMsgStoreRow{STORE_ROW_NONE});
    for (int i = 0; i < 600; ++i)
        Pass(steps[i % 3]);
    EXPECT_EQ(ClearBlue(), 0);
    EXPECT_TRUE(record.Take("music").empty());
}

// The program's tables: the Game frame's child 4 is the store, and the
// store's closing goes out as the login layer's closing transaction (45),
// never its opening.
TEST_F(StoreBaseTest, TheProgramsTablesHoldTheStore) {
    Open({3, 0, 0}, UiGameChildProc(UI_GAME_CHILD_STORE));
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store begin 3"});
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_EQ(program.gcStoreBegin, &GcStoreBegin);
    EXPECT_EQ(program.gcStoreClose, &GcStoreOpen);
    EXPECT_EQ(program.gcStoreProductList, &GcStoreProductList);
    EXPECT_EQ(program.gcStoreProductListUnlinked, &GcStoreProductList2);
    EXPECT_EQ(program.gcStoreCreateAccount, &GcStoreOrder);
    EXPECT_EQ(program.gcStoreQuoteCart, &GcStoreQuoteCart);
}

// The start page, its banner, the category tabs and the navigation bar are
// the store's own pages: the account's banner opens its product's category,
// the tabs switch it, and the bar's checkout follows the cart to checkout.
TEST_F(StoreBaseTest, TheStartPageTabsAndNavigationBarDriveTheStore) {
    std::vector<uint32_t> shown;
    FrameMsgSubscribe(owner, (uint32_t)UI_MSG_STORE_CATEGORY_SHOWN);
    spy.On(owner, (uint32_t)UI_MSG_STORE_CATEGORY_SHOWN, [&](const FrameMsgHdr*, const void* payload, void*) {
        shown.push_back(((const UiMsgStoreCategory*)payload)->category);
    }, -1);
    Open({7, 0x20, 0});
    Status(0);
    List();
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    const FrameId banner = FrameGetChild(FrameGetChild(store, STORE_CHILD_START_PAGE), STORE_START_CHILD_BANNER);
    ASSERT_TRUE(FrameGetChild(banner, STORE_BANNER_CHILD_BODY)) << "the account's banner (kind 7)";
    FrameNotify(banner, STORE_BANNER_NOTIFY_CLICKED, 7, 0);
    Settle();
    EXPECT_EQ(Shown(), "BtnShopPrev Categories Logo NavBar Store TopBar Warning");
    EXPECT_EQ(shown, std::vector<uint32_t>{1}) << "row 73's category";

    const FrameId tabs = FrameGetChild(store, STORE_CHILD_CATEGORIES);
    FrameSendMsg(FrameGetChild(tabs, STORE_TABS_CHILD_SECOND), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    Settle();
    EXPECT_EQ(shown, (std::vector<uint32_t>{1, 0}));

    const FrameId bar = FrameGetChild(store, STORE_CHILD_NAVBAR);
    const FrameId checkout = FrameGetChild(bar, STORE_NAV_CHILD_CHECKOUT);
    EXPECT_FALSE(FrameIsEnabled(checkout));
    Cart()->Add(87);
    Settle();
    ASSERT_TRUE(FrameIsEnabled(checkout));
    FrameSendMsg(checkout, STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    Settle();
    EXPECT_NE(Shown().find("Checkout"), std::string::npos) << Shown();
}

// The promotion page is the store's own: a press on its call to action goes
// back to the start page; a press elsewhere only sounds.
TEST_F(StoreBaseTest, ThePromotionPageLeadsBackToTheStart) {
    Open({7, 0, 1});
    Status(0);
    List();
    EXPECT_EQ(Shown(), "Categories Logo Promo NavBar TopBar");
    const FrameId promo = FrameGetChild(store, STORE_CHILD_PROMO);
    const FrameId action = FrameGetChild(promo, STORE_PROMO_CHILD_ACTION);
    ASSERT_TRUE(action);
    Vec2 pos = {0, 0}, size = {0, 0};
    FrameGetLayoutInfo(action, &pos, &size, nullptr, nullptr);
    for (Vec2 local : {Vec2{pos.x - 40, pos.y - 40}, Vec2{pos.x + size.x / 2, pos.y + size.y / 2}}) {
        const Vec2 at = FrameMapPoint(promo, local, 0);
        Press(at);
        Release(at);
        Settle();
    }
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    EXPECT_EQ(record.Take("sound play").size(), 2u);
}

// ---- the checkout page ------------------------------------------------------------

class StoreCheckoutPageTest : public StoreBaseTest {
protected:
    // Linked, the rows in the cart, at the checkout page of the program's page table.
    void AtCheckout(std::initializer_list<uint32_t> rows) {
        OpenAtStart(true);
        for (uint32_t row : rows)
            Cart()->Add(row);
        Settle();
        Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
        page = FrameGetChild(store, STORE_CHILD_CHECKOUT);
        ASSERT_TRUE(FrameHasClass(page, StoreCheckoutPageProc));
        card = FrameGetChild(page, STORE_CHECKOUT_CHILD_CARD);
        address = FrameGetChild(page, STORE_CHECKOUT_CHILD_ADDRESS);
        record.Take();
    }
    void Quote(uint32_t status, uint32_t currency = 1) {
        GcStoreQuoteRecord quote = {};
        quote.result = status;
        quote.val3 = currency;
        quote.negVal6 = 4.99f;
        quote.count = 1;
        quote.secondList[0] = 1;
        quote.firstList[0] = STORE_CARD_VALUE_NEW;
        Event(GC_STORE_CODE_QUOTE, &quote, sizeof(quote));
        Settle();
    }
    // Passes 50 ms at a time until the page asks for a subtotal: the
    // seconds waited, 99 when none came within 5 s.
    float WaitQuote(std::string* line) {
        for (int i = 1; i <= 100; ++i) {
            Pass(50);
            const std::vector<std::string> asked = record.Take("gc store quote");
            if (!asked.empty()) {
                *line = Join(asked, " | ");
                return (float)i * 0.05f;
            }
        }
        return 99;
    }
    void PassSeconds(unsigned seconds) {
        for (unsigned i = 0; i < seconds * 2; ++i)
            Pass(500);
    }
    bool OrderEnabled() const { return FrameIsEnabled(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT)) != 0; }
    std::string Product(uint32_t row) const { return std::to_string(StoreRowGetProductId(row)); }

    FrameId page = 0, card = 0, address = 0;
};

// The page prices the cart through the login server: a count of 0 is left
// out, a reply to a request made before the cart changed is ignored, a
// busy server is asked again a second later until it answers, and no
// longer once the store has left the checkout.
TEST_F(StoreCheckoutPageTest, TheSubtotalIsAskedForTheCurrentCartAndRetriedWhileBusy) {
    AtCheckout({0, 1});
    std::string line;
    EXPECT_LT(WaitQuote(&line), 5.0f);
    EXPECT_EQ(line, "gc store quote " + Product(0) + "x1 " + Product(1) + "x1");
    Cart()->SetCount(1, 0);
    Settle();
    Quote(0);  // the answer to the request before the change
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(card, STORE_CARD_CHILD_OPTIONS)), 0u) << "a stale subtotal";
    const float first = WaitQuote(&line);
    EXPECT_GT(first, 0.7f);
    EXPECT_LT(first, 1.7f);
    EXPECT_EQ(line, "gc store quote " + Product(0) + "x1") << "the entry at 0 is left out";
    for (int busy = 0; busy < 3; ++busy) {
        SCOPED_TRACE(busy);
        Quote(34);
        const float waited = WaitQuote(&line);
        EXPECT_GT(waited, 0.7f);
        EXPECT_LT(waited, 1.7f);
        EXPECT_EQ(line, "gc store quote " + Product(0) + "x1");
    }
    Quote(0);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(card, STORE_CARD_CHILD_OPTIONS)), 1u);
    PassSeconds(3);
    EXPECT_TRUE(record.Take("gc store quote").empty()) << "answered";
    EXPECT_FALSE(OrderEnabled()) << "an entry at 0 keeps the order shut";
    // Busy again, and the player leaves: nobody asks any more.
    Cart()->SetCount(1, 1);
    Settle();
    EXPECT_LT(WaitQuote(&line), 5.0f);
    Quote(34);
    Notify(STORE_CHILD_BTN_PREV, 6);
    EXPECT_EQ(Shown(), "NavBar StartPage TopBar");
    PassSeconds(4);
    EXPECT_TRUE(record.Take("gc store quote").empty());
}

// The typed card and address go out as the card order (the card number
// and the code only as lengths in the harness's line); readiness follows
// the panels both ways; a failed order keeps every field and its retry
// sends one order; a sale clears the card but the holder's name.
TEST_F(StoreCheckoutPageTest, TheTypedOrderGoesOutAndASaleClearsTheCard) {
    AtCheckout({0});
    std::string line;
    EXPECT_LT(WaitQuote(&line), 5.0f);
    Quote(0);
    Type(card, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
    Type(card, STORE_CARD_CHILD_NUMBER, L"4000123412341234");
    Type(card, STORE_CARD_CHILD_CODE, L"123");
    Type(address, STORE_ADDRESS_CHILD_STREET1, L"12 Quarry Lane");
    Type(address, STORE_ADDRESS_CHILD_CITY, L"Dunmere");
    Choose(address, STORE_ADDRESS_CHILD_COUNTRY, StoreCodePack(L"DE"));
    EXPECT_FALSE(OrderEnabled()) << "no postal code";
    Type(address, STORE_ADDRESS_CHILD_POSTAL, L"40213");
    EXPECT_TRUE(OrderEnabled());
    Type(card, STORE_CARD_CHILD_CODE, L"12");
    EXPECT_FALSE(OrderEnabled());
    Type(card, STORE_CARD_CHILD_CODE, L"123");
    EXPECT_TRUE(OrderEnabled());

    record.Take();
    Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
    const std::vector<std::string> sent = record.Take("gc store card");
    ASSERT_EQ(sent.size(), 1u);
    const std::string head = "gc store card " + Product(0) + "x1 0 1 0 0 0 | Tamsin Orrow | 12 Quarry Lane | Dunmere | "
                             "Ot | DE | 16 | 40213 | 01/";
    const std::string tail = " |  |  |  |  |  | 3";
    EXPECT_EQ(sent[0].substr(0, head.size()), head);
    EXPECT_EQ(sent[0].substr(sent[0].size() - tail.size()), tail);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, STORE_CHECKOUT_CHILD_CART)));

    Purchase(GC_STORE_CODE_CARD, 7);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, STORE_CHECKOUT_CHILD_CART)));
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(card, STORE_CARD_CHILD_NUMBER)), 16u);
    Notify(STORE_CHILD_ERROR_BUY, UI_BOX_NOTIFY_YES);
    EXPECT_EQ(record.Take("gc store card"), sent) << "one order again";

    Purchase(GC_STORE_CODE_CARD, 0);
    EXPECT_EQ(Shown(), "Confirm Logo");
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(card, STORE_CARD_CHILD_NUMBER)), 0u);
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(card, STORE_CARD_CHILD_CODE)), 0u);
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(card, STORE_CARD_CHILD_NAME)), 12u);
}

// A failed subtotal, or one in a currency the store does not know, is
// offered again by the error dialog; its retry asks at once, and the order
// stays shut meanwhile.
TEST_F(StoreCheckoutPageTest, AFailedSubtotalIsOfferedAgain) {
    AtCheckout({0});
    std::string line;
    EXPECT_LT(WaitQuote(&line), 5.0f);
    const struct {
        const char* name;
        uint32_t    status, currency;
    } cases[] = {{"refused", 5, 1}, {"unknown currency", 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quote(c.status, c.currency);
        const FrameId box = FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR);
        ASSERT_TRUE(box);
        EXPECT_EQ(CtlDropListGetCount(FrameGetChild(card, STORE_CARD_CHILD_OPTIONS)), 0u);
        FrameNotify(box, UI_BOX_NOTIFY_YES, 0, 0);
        EXPECT_EQ(record.Take("gc store quote"), std::vector<std::string>{"gc store quote " + Product(0) + "x1"});
    }
    Quote(0);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(card, STORE_CARD_CHILD_OPTIONS)), 1u);
}

// Ten minutes without a report of the panels end the checkout: the page
// fades out and the store's message closes the store.
TEST_F(StoreCheckoutPageTest, TenIdleMinutesCloseTheStore) {
    AtCheckout({0});
    std::string line;
    EXPECT_LT(WaitQuote(&line), 5.0f);
    Quote(0);
    Type(card, STORE_CARD_CHILD_NAME, L"T");
    PassSeconds(590);
    EXPECT_FALSE(Has(STORE_CHILD_CHECKOUT_FAIL));
    for (int i = 0; i < 60 && !Has(STORE_CHILD_CHECKOUT_FAIL); ++i)
        Pass(500);
    ASSERT_TRUE(Has(STORE_CHILD_CHECKOUT_FAIL));
    TakeNotes();
    Notify(STORE_CHILD_CHECKOUT_FAIL, DLG_MSG_NOTIFY_BTN_OK);
    EXPECT_EQ(TakeNotes(), "4:6:0");
}

// No screenshot while the link, account or checkout pages are shown; the
// hold goes with the page and with the store.
TEST_F(StoreBaseTest, PrivatePagesHoldScreenCaptures) {
    OpenAtStart(false);
    EXPECT_FALSE(FrameIsCaptureHeld());
    Cart()->Add(0);
    Settle();
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_TRUE(FrameIsCaptureHeld());
    record.Take();
    TLinks<UiLinks>::program.screenshotBegin(true);
    TLinks<UiLinks>::program.screenshotTake();
    EXPECT_EQ(record.Take(), std::vector<std::string>{}) << "nothing prepared, nothing written or printed";
    Notify(STORE_CHILD_BTN_CANCEL, 6);
    EXPECT_FALSE(FrameIsCaptureHeld());
    Notify(STORE_CHILD_NAVBAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_TRUE(FrameIsCaptureHeld());
    FrameDestroy(store);
    EXPECT_FALSE(FrameIsCaptureHeld());
}

// The program's Store page is the browse page: the account's banner (flag
// 0x20) shows row 73 in its category, which slides into a details view with
// the list; putting it in the cart from the details view flies its picture
// to the top centre of the navigation bar's cart.
bool OnlyRow73(uint32_t row) { return row == 73; }

TEST_F(StoreBaseTest, TheStorePageShowsTheBannersProductAndFliesItToTheCart) {
    StoreShopCartTestSetOffer(OnlyRow73);
    Open({7, 0x20, 0}, UiGameChildProc(UI_GAME_CHILD_STORE));
    Status(0);
    List();
    const FrameId banner = FrameGetChild(FrameGetChild(store, STORE_CHILD_START_PAGE), STORE_START_CHILD_BANNER);
    FrameNotify(banner, STORE_BANNER_NOTIFY_CLICKED, 7, 0);
    Settle();
    const FrameId page = FrameGetChild(store, STORE_CHILD_STORE);
    ASSERT_TRUE(page);
    const FrameId view = FrameGetChild(page, STORE_BROWSE_CHILD_DETAILS_1);
    const FrameId list = FrameGetChild(page, STORE_BROWSE_CHILD_LIST);
    ASSERT_TRUE(view && list) << "the browse page's children, not a stand-in";
    const FrameId cards = StoreProductListGetCards(list);
    // Wait for the slides: the view in, the list in with row 73's card marked.
    FrameId card = 0;
    Vec2    at = {0, 0};
    for (int i = 0; i < 3000; ++i) {
        Pass();
        card = CtlFrameListGetItemFrameId(cards, 73);
        FrameGetLayoutInfo(view, &at, nullptr, nullptr, nullptr);
        Vec2 listAt = {0, 0};
        FrameGetLayoutInfo(list, &listAt, nullptr, nullptr, nullptr);
        if (card && FrameGetChild(card, STORE_PRODUCT_CHILD_MARK) && FrameGetOpacity(view) > 0.999f &&
            fabsf(at.x - 315) < 0.5f && fabsf(listAt.x + 10) < 0.5f)
            break;
    }
    ASSERT_TRUE(card && FrameGetChild(card, STORE_PRODUCT_CHILD_MARK)) << "row 73 listed and marked";
    EXPECT_NEAR(at.x, 315, 0.5f) << "details view 1 slid in";
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(page, STORE_BROWSE_CHILD_DETAILS_2)), 0.f);

    // The details panel's add to cart puts the row in the cart and starts
    // a flight.
    const FrameId panel = CtlViewGetPage(view);
    ASSERT_TRUE(FrameHasClass(panel, StoreDetailsProc));
    const FrameId add = FrameGetChild(panel, STORE_DETAILS_CHILD_ADD);
    Cart()->Add(31);  // a campaign in the cart makes row 73 available
    ASSERT_TRUE(FrameIsEnabled(add));
    FrameSendMsg(add, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Cart()->CountOf(73), 1u);
    EXPECT_TRUE(FrameGetChild(page, STORE_BROWSE_CHILD_FLYING));

    // Without a start size the flight is a straight line: its place is
    // start + (end - start) * a with a its size over the end size.  A new
    // flight replaces the one under way.
    const StoreDetailsAdded added = {ConstStoreGet(73)->files[0], 20, 30, 0, 0};
    const Vec2 start = FrameMapPoint(0, {20, 30}, page);
    FrameNotify(panel, STORE_DETAILS_NOTIFY_ADDED, (uintptr_t)&added, 0);
    const FrameId flying = FrameGetChild(page, STORE_BROWSE_CHILD_FLYING);
    ASSERT_TRUE(flying);
    for (int i = 0; i < 3000 && FrameGetOpacity(flying) > 0.999f; ++i)
        Pass();
    ASSERT_TRUE(FrameIsValid(flying) && FrameGetOpacity(flying) < 1) << "landed and fading";
    const FrameId bar = FrameGetChild(store, STORE_CHILD_NAVBAR);
    FrameRectF cartRect = {};
    FrameSendMsg(bar, STORE_NAVBAR_MSG_RECT, nullptr, &cartRect);
    const float endSize = cartRect.y1 - cartRect.y0;
    ASSERT_GT(endSize, 0);
    const Vec2 top = FrameMapPoint(bar, {(cartRect.x0 + cartRect.x1) / 2, cartRect.y1}, page);
    Vec2 pos = {0, 0}, size = {0, 0};
    FrameGetLayoutInfo(flying, &pos, &size, nullptr, nullptr);
    const float a = size.y / endSize;
    ASSERT_GT(a, 0.9f);
    EXPECT_NEAR(size.x, size.y, 0.01f);
    EXPECT_NEAR(start.x + (pos.x - start.x) / a, top.x, 0.5f);
    EXPECT_NEAR(start.y + (pos.y - start.y) / a, top.y, 0.5f);
}

}  // namespace
