// The pay-by-phone page: the phone information asked and shown, the code
// sent, the service's pages opened from the fixed table only, and the page
// in the store window with the purchase reply and its retry.
#include "storepagefixture.h"
#include "vxtest.h"

#include "ctleditfixture.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frinput.h"
#include "net/login/gcstoremsg.h"
#include "vx/net/cli/gcstore.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/store/store.h"
#include "vx/ui/store/storepages.h"
#include "vx/ui/store/storephone.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

#include <functional>
#include <math.h>
#include <string>
#include <vector>

namespace phonetest {

using storetest::StorePageTest;

template <class T> const T* ptr(const T& value) { return &value; }

// A phone information record as the connection layer writes it.
GcStoreProductInfoRecord Info(const wchar_t* country, const wchar_t* text1 = L"SMS 81818",
                              const wchar_t* text0 = L"Call 0900", uint32_t status = 0, uint32_t currency = 1) {
    GcStoreMsgRecvInfo msg = {};
    msg.value = currency;
    StrCopy(msg.text4, country, 4);
    StrCopy(msg.text20, text1, 20);
    StrCopy(msg.text16, text0, 16);
    GcStoreProductInfoRecord info = {};
    GcStoreInfoSet(&info, &msg);
    info.result = status;
    return info;
}

void SendEvent(uint32_t code, const void* data, uint32_t bytes) {
    const FrameMsgAppEvent event = {0, code, bytes, data};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
}

std::string CodedOf(FrameId markup) {
    TArray<wchar_t> coded;
    FrameSendMsg(markup, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
}

// Passes until the panel has glided to the centre of the 1024 x 768 screen
// (the player types once it is there); false when it never arrives.
bool Arrive(FrameId panel, const std::function<void()>& pass) {
    const Vec2 size = FrameMeasure(panel, Vec2{0, 0});
    const Vec2 centre = {(1024 - size.x) / 2, (768 - size.y) / 2};
    for (int i = 0; i < 2000; ++i) {
        Vec2 pos = {0, 0};
        FrameGetLayoutInfo(panel, &pos, nullptr, nullptr, nullptr);
        if (fabsf(pos.x - centre.x) < 0.25f && fabsf(pos.y - centre.y) < 0.25f)
            return true;
        pass();
    }
    return false;
}

class StorePhoneTest : public StorePageTest {
protected:
    void SetUp() override {
        StorePageTest::SetUp();
        m_os = CtlEditQuietOs();
        CtlEditTestInjectOs(&m_os);
        StorePhoneConfigureDefaults();
    }
    void TearDown() override {
        if (FrameIsValid(page))
            FrameDestroy(page);
        CtlEditTestInjectOs(nullptr);
        StorePhoneConfigureDefaults();
        StorePageTest::TearDown();
    }
    // The page over the screen, the cart's phone row set first.
    void Open(uint32_t row) {
        if (row < STORE_ROWS)
            cart.SetPhoneRow(row);
        page = FrameCreate(store, 0, STORE_CHILD_PHONE, StorePhonePageProc, 0, nullptr);
        ASSERT_TRUE(page);
        FrameSetRect(page, Vec2{0, 0}, Vec2{1024, 768});
        Pass();
    }
    void Reply(const GcStoreProductInfoRecord& info) {
        SendEvent(GC_STORE_CODE_PRODUCT_INFO, &info, sizeof(info));
        Pass();
    }
    FrameId Panel(uint32_t option) const { return FrameGetChild(page, STORE_PHONE_CHILD_PANEL + (int32_t)option); }
    FrameId Busy() const {
        const FrameId box = FrameGetChild(page, STORE_PHONE_CHILD_BUSY);
        return box && !FrameIsDestroying(box) ? box : 0;
    }
    // The player's typing into the code box of a panel (emptied first).
    void TypeCode(FrameId panel, const std::wstring& text) {
        const FrameId box = FrameGetChild(panel, STORE_PHONE_PANEL_CODE);
        FrameSetFocus(box);
        Pass();
        CtlEditSetText(box, L"");
        FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        ctledit_fixture::Type(text);
        Pass();
    }
    static bool SubmitEnabled(FrameId panel) {
        return FrameIsEnabled(FrameGetChild(panel, STORE_PHONE_PANEL_SUBMIT)) != 0;
    }
    static void ClickLink(FrameId panel, int32_t code) {
        FrameNotify(FrameGetChild(panel, code), CTL_TEXTML_NOTIFY_ANCHOR, 0, 0);
    }

    CtlEditOs m_os = {};
    FrameId   page = 0;
};

// With the cart's offer test answering no, option 1 is taken at once: its
// phone information is asked (flag 0), the page waits disabled behind its
// processing box, and the answer slides panel 1 in with option 1's text.
TEST_F(StorePhoneTest, OptionOneIsTakenAtOnceAndItsPanelShowsTheAnswer) {
    Open(40);  // product 19
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone info 19 0"});
    EXPECT_FALSE(FrameIsEnabled(page));
    ASSERT_TRUE(Busy());
    EXPECT_TRUE(FrameHasClass(Busy(), UiCtlDlgProc));
    for (uint32_t o = 0; o < 2; ++o)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_PHONE_CHILD_OPTION + (int32_t)o))) << o;

    // Another event code, and a record of the wrong size, change nothing.
    const GcStoreProductInfoRecord info = Info(L"GB");
    SendEvent(GC_STORE_CODE_QUOTE, &info, sizeof(info));
    EXPECT_TRUE(Busy());
    SendEvent(GC_STORE_CODE_PRODUCT_INFO, &info, sizeof(info) - 4);
    EXPECT_FALSE(Busy()) << "a refused answer ends the wait";
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_FALSE(FrameIsShown(Panel(1)));

    // The same row again asks again; a second answer nobody asked for is ignored.
    cart.SetPhoneRow(40);
    Pass();
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone info 19 0"});
    Reply(info);
    Reply(Info(L"DE", L"other"));
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(FrameIsShown(Panel(1)));
    EXPECT_FALSE(FrameIsShown(Panel(0)));
    EXPECT_EQ(CodedOf(FrameGetChild(Panel(1), STORE_PHONE_PANEL_INSTRUCTIONS)), "77599(s1='SMS 81818')");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Panel(1), STORE_PHONE_PANEL_STEPS_LINK)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Panel(1), STORE_PHONE_PANEL_BADGE)));
    EXPECT_FALSE(SubmitEnabled(Panel(1)));
    EXPECT_TRUE(record.Take("gc store").empty());

    // The panel glides up into the centre of the screen.
    EXPECT_TRUE(Arrive(Panel(1), [this] { Pass(16); }));
    EXPECT_NEAR(FrameMeasure(Panel(1), Vec2{0, 0}).x, 575 + 10, 0.01f) << "with the panel border's insets";

    // The two-button path: the chosen option again asks nothing; option 0
    // asks with flag 1 and its answer brings panel 0 while panel 1 goes.
    const FrameId option0 = FrameGetChild(page, STORE_PHONE_CHILD_OPTION), option1 = FrameGetChild(page, 1);
    FrameNotify(option1, 7, 0, 0);
    EXPECT_TRUE(record.Take("gc store").empty());
    FrameNotify(option0, 7, 0, 0);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone info 19 1"});
    EXPECT_TRUE(Busy());
    Reply(info);
    EXPECT_TRUE(FrameIsShown(Panel(0)));
    EXPECT_EQ(CodedOf(FrameGetChild(Panel(0), STORE_PHONE_PANEL_INSTRUCTIONS)), "63045(s1='Call 0900')");
    EXPECT_TRUE(Arrive(Panel(0), [this] { Pass(16); }));
    EXPECT_GT(Placed(Panel(1)).y0, 768) << "panel 1 sent above the screen";
}

// Nothing is sent for a cart without a phone row; an error status goes to
// the store with the record and shows no panel.
TEST_F(StorePhoneTest, NoProductSendsNothingAndAnErrorGoesToTheStore) {
    Open(STORE_ROW_NONE);
    EXPECT_TRUE(record.Take("gc store").empty());
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_FALSE(Busy());
    FrameDestroy(page);

    Open(19);  // product 3
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone info 3 0"});
    TakeNotes();
    const GcStoreProductInfoRecord failed = Info(L"GB", L"", L"", 12, 9);
    Reply(failed);
    const std::string notes = TakeNotes();
    EXPECT_EQ(notes.substr(0, 5), "14:6:");
    EXPECT_TRUE(FrameIsEnabled(page));
    EXPECT_FALSE(Busy());
    EXPECT_FALSE(FrameIsShown(Panel(1)));
}

// The code box: empty keeps submit off, typing turns it on, clearing off
// again; a code over 17 characters goes cut at 17 with the store told busy;
// the purchase reply empties the box and submit waits for new typing.
TEST_F(StorePhoneTest, TheCodeIsSentCutAndTheBoxResetsAfterTheReply) {
    bool busy = false;
    spy.On(store, (uint32_t)UI_MSG_STORE_BUSY, [&busy](const FrameMsgHdr*, const void*, void*) { busy = true; }, -1);
    Open(55);  // product 30
    Reply(Info(L"GB"));
    record.Take();
    ASSERT_TRUE(Arrive(Panel(1), [this] { Pass(16); }));
    const FrameId panel = Panel(1), box = FrameGetChild(panel, STORE_PHONE_PANEL_CODE);
    EXPECT_TRUE(FrameTestStyles(box, CTL_EDIT_STYLE_SECRET));
    TypeCode(panel, L"12");
    EXPECT_TRUE(SubmitEnabled(panel));
    FrameSetFocus(box);
    Key(CTL_KEY_BACKSPACE), Key(CTL_KEY_BACKSPACE);
    Pass();
    EXPECT_FALSE(SubmitEnabled(panel));

    TypeCode(panel, L"123456789012345678901");
    ASSERT_TRUE(SubmitEnabled(panel));
    CtlBtnClick(FrameGetChild(panel, STORE_PHONE_PANEL_SUBMIT));
    Pass();
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone 30 0 1 | 12345678901234567"});
    EXPECT_TRUE(busy);
    EXPECT_FALSE(SubmitEnabled(panel));
    EXPECT_FALSE(FrameIsEnabled(box));

    UiMsgBroadcast<UI_MSG_STORE_PURCHASE_DONE>(UiMsgStorePurchase{0});
    Pass();
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_EQ(ctledit_fixture::Text(box), L"");
    EXPECT_FALSE(SubmitEnabled(panel));
}

// A record whose texts fill their fields without terminators: the texts
// stay within 16 and 20 units, and "GBXX" is no country.
TEST_F(StorePhoneTest, AnUnterminatedRecordStaysBounded) {
    Open(40);
    GcStoreProductInfoRecord info = {};
    info.value = 1;
    for (wchar_t& c : info.text4)
        c = L'G';
    info.text4[1] = L'B';
    for (wchar_t& c : info.text20)
        c = L'T';
    for (wchar_t& c : info.text16)
        c = L'S';
    Reply(info);
    EXPECT_EQ(CodedOf(FrameGetChild(Panel(1), STORE_PHONE_PANEL_INSTRUCTIONS)),
              "77599(s1='" + std::string(20, 'T') + "')");
    // Panel 0 takes the other field.
    FrameSendMsg(Panel(0), STORE_PHONE_PANEL_MSG_INFO, &info, nullptr);
    EXPECT_EQ(CodedOf(FrameGetChild(Panel(0), STORE_PHONE_PANEL_INSTRUCTIONS)),
              "63045(s1='" + std::string(16, 'S') + "')");
}

// The service's pages by product slot, panel and country: panel 0 outside
// "DE" has pages only for slots 0 and 1, panel 1 takes entries 8 to 15,
// "DE" entries 16 to 23 on either panel; a country neither "GB" nor "DE"
// keeps the one before; a row outside the slot table opens nothing.  Every
// address reaching the shell is a table entry over https.
TEST_F(StorePhoneTest, ServicePagesOpenOnlyFromTheTable) {
    struct Case {
        uint32_t       row;
        uint32_t       panel;
        const wchar_t* country;
        int32_t        link;
        const char*    opened;  // "" for nothing
    };
    const Case cases[] = {
        {40, 0, L"GB", STORE_PHONE_PANEL_TERMS, "terms.aspx?PayWindowId=9100"},
        {19, 0, L"GB", STORE_PHONE_PANEL_PRIVACY, "privacy.aspx?PayWindowId=9101"},
        {55, 0, L"GB", STORE_PHONE_PANEL_SUPPORT, ""},  // entry 2: empty
        {53, 0, L"FR", STORE_PHONE_PANEL_TERMS, ""},    // entry 7: empty
        {55, 1, L"GB", STORE_PHONE_PANEL_SUPPORT, "support.aspx?PayWindowId=9110"},
        {53, 1, L"GB", STORE_PHONE_PANEL_TERMS, "terms.aspx?PayWindowId=9115"},
        {37, 0, L"DE", STORE_PHONE_PANEL_TERMS, "terms.aspx?PayWindowId=9116&langID=2"},
        {53, 0, L"DE", STORE_PHONE_PANEL_PRIVACY, "privacy.aspx?PayWindowId=9123&langID=2"},
        {49, 1, L"DE", STORE_PHONE_PANEL_SUPPORT, "support.aspx?PayWindowId=9119&langID=2"},
        {20, 1, L"DE", STORE_PHONE_PANEL_TERMS, ""},  // row 20 has no slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 10 + c.panel);
        Open(c.row);
        FrameSendMsg(Panel(c.panel), STORE_PHONE_PANEL_MSG_INFO, ptr(Info(c.country)), nullptr);
        record.Take();
        ClickLink(Panel(c.panel), c.link);
        const std::vector<std::string> opened = record.Take("open ");
        if (!*c.opened)
            EXPECT_TRUE(opened.empty()) << opened.size();
        else
            EXPECT_EQ(opened, std::vector<std::string>{std::string("open https://pay.vexholm.invalid/") + c.opened});
        // A country code of another land keeps the panel's.
        FrameSendMsg(Panel(c.panel), STORE_PHONE_PANEL_MSG_INFO, ptr(Info(L"FR")), nullptr);
        ClickLink(Panel(c.panel), c.link);
        EXPECT_EQ(record.Take("open ").size(), opened.size());
        FrameDestroy(page);
    }
}

// The deployment's host, key and identifiers: only names of safe
// characters are taken, and a refused setting changes nothing.
TEST_F(StorePhoneTest, TheMerchantPagesAreASettingCheckedBeforeUse) {
    std::wstring ids;
    for (unsigned e = 0; e < STORE_PHONE_PAGE_ENTRIES; ++e)
        ids += (e ? L"," : L"") + (e >= 2 && e < 8 ? std::wstring() : L"m" + std::to_wstring(e));
    EXPECT_TRUE(StorePhoneConfigure(L"pay.example.invalid", L"Window_Id", ids.c_str()));
    char address[STORE_PHONE_ADDRESS_CHARS];
    StorePhonePageAddress(STORE_PHONE_PAGE_SUPPORT, 17, address, STORE_PHONE_ADDRESS_CHARS);
    EXPECT_STREQ(address, "https://pay.example.invalid/support.aspx?Window_Id=m17&langID=2");
    StorePhonePageAddress(STORE_PHONE_PAGE_TERMS, 3, address, STORE_PHONE_ADDRESS_CHARS);
    EXPECT_STREQ(address, "");
    StorePhonePageAddress(STORE_PHONE_PAGE_KINDS, 0, address, STORE_PHONE_ADDRESS_CHARS);
    EXPECT_STREQ(address, "");

    const std::wstring seventh = L"a,b,,,,,,x" + ids.substr(ids.find(L",m8"));
    const struct {
        const wchar_t* host;
        const wchar_t* key;
        std::wstring   ids;
    } refused[] = {
        {L"evil.invalid/x?", nullptr, L""}, {L"a..b", nullptr, L""}, {L"host name", nullptr, L""},
        {nullptr, L"k=v&x", L""},           {nullptr, L"key#", L""}, {nullptr, nullptr, L"1,2,3"},
        {nullptr, nullptr, seventh},        {nullptr, nullptr, ids + L",extra"},
        {nullptr, nullptr, L"a&b" + ids.substr(ids.find(L','))},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(StorePhoneConfigure(r.host, r.key, r.ids.c_str())) << (r.host ? "host" : r.key ? "key" : "ids");
        StorePhonePageAddress(STORE_PHONE_PAGE_SUPPORT, 17, address, STORE_PHONE_ADDRESS_CHARS);
        EXPECT_STREQ(address, "https://pay.example.invalid/support.aspx?Window_Id=m17&langID=2");
    }
}

// The step guide (panel 0 only) copies the instruction text when it opens,
// opens once, and fades out and goes with its button.
TEST_F(StorePhoneTest, TheStepGuideKeepsItsOwnText) {
    Open(40);
    const FrameId panel = Panel(0);
    FrameSendMsg(panel, STORE_PHONE_PANEL_MSG_INFO, ptr(Info(L"GB", L"", L"Dial 0900 12")), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_STEPS_LINK)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_BADGE)));
    TakeSounds();
    ClickLink(panel, STORE_PHONE_PANEL_STEPS_LINK);
    const FrameId guide = FrameGetChild(panel, STORE_PHONE_PANEL_STEPS);
    ASSERT_TRUE(guide);
    EXPECT_EQ(TakeSounds().size(), 1u);
    ClickLink(panel, STORE_PHONE_PANEL_STEPS_LINK);
    EXPECT_EQ(FrameGetChild(panel, STORE_PHONE_PANEL_STEPS), guide);
    // The panel's text changes; the guide's stays.
    FrameSendMsg(panel, STORE_PHONE_PANEL_MSG_INFO,
                 ptr(Info(L"DE", L"", L"a text long enough to regrow the array")), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PHONE_PANEL_BADGE)));
    EXPECT_EQ(CodedOf(FrameGetChild(guide, 7)), "63377(s1='Dial 0900 12')");
    CtlBtnClick(FrameGetChild(guide, STORE_PHONE_STEPS_CLOSE));
    for (int i = 0; i < 600 && FrameIsValid(guide); ++i)
        Pass(16);
    EXPECT_FALSE(FrameIsValid(guide));
}

// ---- In the store window ----------------------------------------------------------------

class StorePhoneStoreTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        m_os = CtlEditQuietOs();
        CtlEditTestInjectOs(&m_os);
        owner = Parent();
    }
    void TearDown() override {
        if (FrameIsValid(store))
            FrameDestroy(store);
        Pass();
        CtlEditTestInjectOs(nullptr);
        UiWindowTest::TearDown();
    }
    // The Game frame's store child, linked, at its start page.
    void OpenLinked() {
        StoreCreateRecord create = {7, 0, 0};
        store = FrameCreate(owner, FRAME_STYLE_VIEW, UI_GAME_CHILD_STORE, UiGameChildProc(UI_GAME_CHILD_STORE),
                            (uintptr_t)&create, nullptr);
        ASSERT_TRUE(store);
        FrameSetRect(store, {0, 0}, {1024, 768});
        Pass();
        const uint32_t status = 0;
        SendEvent(GC_STORE_CODE_BEGIN, &status, sizeof(status));
        GcStoreProductListRecord list = {};
        const GcStoreMsgRecvListValues values = {GC_STORE_RECV_LIST_VALUES, 1, 0, 1};
        GcStoreListSetValues(&list, &values);
        SendEvent(GC_STORE_CODE_PRODUCT_LIST, &list, sizeof(list));
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 200; ++i) {
            Pass();
            bool moving = false;
            for (int32_t code = 0; code < STORE_PAGES && FrameIsValid(store); ++code)
                if (const FrameId p = FrameGetChild(store, code)) {
                    const float o = FrameGetOpacity(p);
                    moving = moving || (o > 0.001f && o < 0.999f);
                }
            if (!moving)
                return;
        }
        ADD_FAILURE() << "the pages' fades did not end";
    }
    static StoreShopCart* Cart() { return StoreGetCart(); }
    bool Has(int32_t code) const {
        const FrameId f = FrameGetChild(store, code);
        return f && !FrameIsDestroying(f);
    }
    void Submit(FrameId panel, const std::wstring& code) {
        const FrameId box = FrameGetChild(panel, STORE_PHONE_PANEL_CODE);
        FrameSetFocus(box);
        Pass();
        ctledit_fixture::Type(code);
        Pass();
        CtlBtnClick(FrameGetChild(panel, STORE_PHONE_PANEL_SUBMIT));
        Pass();
    }
    void Purchase(uint32_t status) {
        GcStoreOrderRecord order = {};
        order.result = status;
        order.val3 = 1;
        SendEvent(GC_STORE_CODE_PHONE, &order, sizeof(order));
        Settle();
    }

    CtlEditOs m_os = {};
    FrameId   owner = 0, store = 0;
};

// The program's page table and links: paying by phone from the store window
// asks the phone information of the cart's product, sends the typed code as
// a phone purchase, and a failed one is retried as a phone purchase (a new
// code on the reset panel), never as a card order.
TEST_F(StorePhoneStoreTest, TheStoreWindowsPhonePageBuysByPhone) {
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_EQ(program.gcStoreProductInfo, &GcStoreProductInfo);
    EXPECT_EQ(program.gcStoreOrderPhone, &GcStoreOrderPhone);
    EXPECT_EQ(StorePagesGet()[STORE_CHILD_PHONE].proc, &StorePhonePageProc);

    OpenLinked();
    record.Take();
    Cart()->SetPhoneRow(51);  // product 26
    Settle();
    const FrameId page = FrameGetChild(store, STORE_CHILD_PHONE);
    ASSERT_TRUE(page);
    EXPECT_GT(FrameGetOpacity(page), 0.5f);
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone info 26 0"});
    const GcStoreProductInfoRecord info = Info(L"DE");
    SendEvent(GC_STORE_CODE_PRODUCT_INFO, &info, sizeof(info));
    Pass();
    const FrameId panel = FrameGetChild(page, STORE_PHONE_CHILD_PANEL + 1);
    ASSERT_TRUE(FrameIsShown(panel));
    ASSERT_TRUE(Arrive(panel, [this] { Pass(); }));

    // Its terms link opens the "DE" entry of slot 5.
    FrameNotify(FrameGetChild(panel, STORE_PHONE_PANEL_TERMS), CTL_TEXTML_NOTIFY_ANCHOR, 0, 0);
    EXPECT_EQ(record.Take("open "),
              std::vector<std::string>{"open https://pay.vexholm.invalid/terms.aspx?PayWindowId=9121&langID=2"});

    Submit(panel, L"4711");
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone 26 0 1 | 4711"});
    EXPECT_TRUE(Has(STORE_CHILD_BUSY));
    Purchase(7);
    ASSERT_TRUE(Has(STORE_CHILD_ERROR_BUY));
    FrameNotify(FrameGetChild(store, STORE_CHILD_ERROR_BUY), UI_BOX_NOTIFY_YES, 0, 0);
    Settle();
    EXPECT_TRUE(record.Take("gc store").empty()) << "the code is gone: the panel takes a new one";
    EXPECT_TRUE(FrameIsEnabled(store));
    EXPECT_EQ(ctledit_fixture::Text(FrameGetChild(panel, STORE_PHONE_PANEL_CODE)), L"");

    Submit(panel, L"4712");
    EXPECT_EQ(record.Take("gc store"), std::vector<std::string>{"gc store phone 26 0 1 | 4712"});
    Purchase(0);
    EXPECT_TRUE(Has(STORE_CHILD_CONFIRM));
    EXPECT_TRUE(record.Take("gc store card").empty());
}

// An error in the phone information sends the store back a state and shows
// its phone error dialog.
TEST_F(StorePhoneStoreTest, AnErrorInThePhoneInformationGoesBackWithItsDialog) {
    OpenLinked();
    Cart()->SetPhoneRow(40);
    Settle();
    const GcStoreProductInfoRecord info = Info(L"GB", L"", L"", 3);
    SendEvent(GC_STORE_CODE_PRODUCT_INFO, &info, sizeof(info));
    Settle();
    EXPECT_TRUE(Has(STORE_CHILD_ERROR_PHONE));
    EXPECT_LT(FrameGetOpacity(FrameGetChild(store, STORE_CHILD_PHONE)), 0.5f);
}

}  // namespace phonetest
