// The checkout's payment card and billing address panels: the options a
// quote offers and the fields each needs, when an entry is complete, what
// lands in the order record, and that card data never leaves the boxes.
#include "uiharness.h"

#include "ctleditfixture.h"
#include "storepagefixture.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/event/event.h"
#include "engine/frame/frinput.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/ui/uigame.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/store/storecheckout.h"

#include <string.h>

namespace {

using game::CodedTree;

std::wstring s_clipboard;

// Builds a quote from pairs of card type and value: the type goes to secondList and the value to
// firstList, at the same index. For example {2, 77} as the third pair gives secondList[2] = 2 and
// firstList[2] = 77.
GcStoreQuoteRecord Quote(std::initializer_list<std::pair<uint32_t, uint32_t>> options) {
    GcStoreQuoteRecord quote = {};
    for (const auto& o : options) {
        // Pairs past the record's arrays are not stored, but the count below still rises for them,
        // so count can be larger than the number of entries filled.
        if (quote.count < GC_STORE_QUOTE_LIST) {
            quote.secondList[quote.count] = o.first;
            quote.firstList[quote.count] = o.second;
        }
        ++quote.count;
    }
    return quote;
}

// Holds one owner frame whose notifications are recorded, and helpers that act as the player on a
// panel below it. The tests drive a panel with Choose and Set, read its verdict with Completeness,
// then ask it to fill a record.
class StoreCheckoutTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        // The edit controls are handed the address of this member, not a local, because it has to
        // last as long as the test. TearDown takes the pointer back before the base class takes
        // the windows down.
        m_os = CtlEditQuietOs();
        m_os.clipboardSetText = [](const wchar_t* t) { s_clipboard = t; };
        CtlEditTestInjectOs(&m_os);
        owner = Parent();
        RecordNotifications(owner);
    }
    void TearDown() override {
        CtlEditTestInjectOs(nullptr);
        UiWindowTest::TearDown();
    }
    // Creates a panel under the recorded owner. The code becomes the first number of each note the
    // panel sends, as in "11:7:1" for code 11. The pass at the end lets the new size take effect
    // before a test touches the children.
    FrameId Panel(FrameProc proc, int32_t code) {
        const FrameId panel = FrameCreate(owner, 0x300, code, proc, 0, nullptr);
        FrameSetRect(panel, Vec2{0, 0}, Vec2{500, 700});
        Pass();
        return panel;
    }
    // The player's choice in a list: the entry whose data is `data`.
    static void Choose(FrameId panel, int32_t code, uint32_t data) {
        // Entries are found by their data and not by their place in the list, so a test holds
        // whatever the sort order. A missing entry fails the test here, with the list and the data
        // named.
        EXPECT_TRUE(storetest::ChooseByData(FrameGetChild(panel, code), data)) << "list " << code << " data " << data;
    }
    // The player's typing into a field (emptied first), so the field
    // tells the panel of each change.
    void Set(FrameId panel, int32_t code, const wchar_t* text) {
        // The child with this code is a labelled wrapper; the edit box that takes the text is a
        // child of it.
        const FrameId box = FrameGetChild(FrameGetChild(panel, code), UI_LABELLED_EDIT_CHILD_EDIT);
        // Type is given no box, so the typing goes to whatever has the focus. Without this line
        // the text would land in the field used before.
        FrameSetFocus(box);
        Pass();
        // Typing adds to what is there, so the old text must go first. With an empty text argument
        // this line does all the work and the field is left empty.
        CtlEditSetText(box, L"");
        ctledit_fixture::Type(text);
    }
    // The last completeness the panel reported (-1 when none).
    int Completeness() {
        // Taking the notes also empties the record, so a second call with no new report in between
        // gives -1. The last ":6:" wins: in "11:7:1 11:6:0" it is found at index 8, and the
        // character three further on is '0', giving 0. The panel's code is not looked at, so notes
        // of two live panels would mix.
        const std::string notes = TakeNotes();
        const size_t at = notes.rfind(":6:");
        return at == std::string::npos ? -1 : notes[at + 3] - '0';
    }
    // Lists the codes of the visible children below the given limit, in rising order with single
    // spaces, so that one string compare covers both the fields that must show and those that must
    // not.
    static std::string Shown(FrameId panel, int32_t children) {
        std::string shown;
        for (int32_t code = 0; code < children; ++code)
            if (FrameIsShown(FrameGetChild(panel, code)))
                shown += (shown.empty() ? "" : " ") + std::to_string(code);
        return shown;
    }
    CtlEditOs m_os;
    FrameId   owner = 0;
};

// A card panel with the options of a quote, the given type chosen and a
// complete card entered.
struct CardCase {
    // Names the case in the failure trace.
    const char* name;
    uint32_t    type;
    // Text typed into the security code box, not a list code.
    const wchar_t* code;
    int         startMonth, expiryMonth;  // list data; 0 leaves the lists
    // Ticks the box that says the card has no start date, after the dates have been chosen.
    bool        noStart;
    // The completeness expected in the last report: 1 for complete, 0 for not.
    int         complete;
};

TEST_F(StoreCheckoutTest, TheCardEntryIsCompleteByItsTypesRules) {
    // The cases come in pairs that differ in one thing. Three digits fail for type 4 but pass for
    // type 1. A start in the expiry month fails for type 9 but a month earlier passes. Type 8 uses
    // the same failing dates, yet passes because its start date is waived.
    const CardCase cases[] = {
        {"type 4, three digits", 4, L"123", 0, 0, false, 0},
        {"type 4, four digits", 4, L"1234", 0, 0, false, 1},
        {"type 1, three digits", 1, L"123", 0, 0, false, 1},
        {"type 9, start May, expiry May", 9, L"123", 5, 5, false, 0},
        {"type 9, start April, expiry May", 9, L"123", 4, 5, false, 1},
        {"type 8, no start date", 8, L"123", 5, 5, true, 1},
        {"type 12 without its account fields", 12, L"123", 0, 0, false, 0},
        {"type 13 needs nothing", 13, L"", 0, 0, false, 1},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId card = Panel(StoreCheckoutCardProc, 1);
        // The tested type sits in slot 1 behind a type 1 option. The list entries carry the slot
        // and not the type, so the choice of data 1 below picks the tested type in every case,
        // even when both slots hold type 1.
        const GcStoreQuoteRecord quote = Quote({{1, STORE_CARD_VALUE_NEW}, {c.type, STORE_CARD_VALUE_NEW}});
        FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
        Choose(card, STORE_CARD_CHILD_OPTIONS, 1);
        Set(card, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
        Set(card, STORE_CARD_CHILD_NUMBER, L"4000123412341234");
        Set(card, STORE_CARD_CHILD_CODE, c.code);
        if (c.startMonth) {
            // Both dates in the current year: the last start year, the first expiry year.
            const FrameId startYear = FrameGetChild(card, STORE_CARD_CHILD_START_YEAR);
            // The count is reduced by one to get the last index, so the list must not be empty.
            // With both years equal, the months alone decide: 5 and 5 is refused, 4 and 5 is
            // accepted.
            const uint32_t last = CtlDropListGetCount(startYear) - 1;
            Choose(card, STORE_CARD_CHILD_START_YEAR, CtlDropListGetItemData(startYear, last));
            Choose(card, STORE_CARD_CHILD_START_MONTH, (uint32_t)c.startMonth);
            Choose(card, STORE_CARD_CHILD_EXPIRY_MONTH, (uint32_t)c.expiryMonth);
        }
        if (c.noStart)
            CtlBtnSetChecked(FrameGetChild(card, STORE_CARD_CHILD_NO_START), true);
        // The test sends the checked notification itself, in place of a player's click, so that
        // the panel judges the entry again with the box ticked.
        if (c.noStart)
            FrameNotify(FrameGetChild(card, STORE_CARD_CHILD_NO_START), CTL_BTN_NOTIFY_CHECKED, 0, 0);
        // Every step above may have sent a report; what counts is the last one, made once all the
        // fields are in.
        EXPECT_EQ(Completeness(), c.complete);
        FrameDestroy(card);
        Pass();
    }
}

// Unlisted types (3, 5) keep their slots: the entries carry them, so the
// preselected option on file is the one ordered; the order gets each type's
// fields and no others.
TEST_F(StoreCheckoutTest, TheOrderCarriesTheChosenOptionsFields) {
    {
        const FrameId card = Panel(StoreCheckoutCardProc, 1);
        // Slot 0 holds type 3, which is not listed, slot 1 a new card of type 1, and slot 2 type 2
        // with the value 77, the option on file. The list therefore has two entries, with data 1
        // and 2, and the preselected one must say 2, not its position 1.
        const GcStoreQuoteRecord quote = Quote({{3, STORE_CARD_VALUE_NEW}, {1, STORE_CARD_VALUE_NEW}, {2, 77}});
        FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
        const FrameId list = FrameGetChild(card, STORE_CARD_CHILD_OPTIONS);
        ASSERT_EQ(CtlDropListGetCount(list), 2u);
        EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), 2u);
        EXPECT_NE(Asked().find("34866(c1=34855)"), std::string::npos);
        EXPECT_EQ(Shown(card, STORE_CARD_CHILDREN), "0 1 2 7 8 11 12 16 18");
        Set(card, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
        Set(card, STORE_CARD_CHILD_NUMBER, L"4000123412341234");
        Set(card, STORE_CARD_CHILD_CODE, L"123");
        // The expiry year is left at its first entry, which is why the expected text further down
        // is built from item 0 of the year list.
        Choose(card, STORE_CARD_CHILD_EXPIRY_MONTH, 3);
        EXPECT_EQ(Completeness(), 1);
        StoreOrder order = {};
        FrameSendMsg(card, STORE_CARD_MSG_FILL, &order, nullptr);
        EXPECT_EQ(order.cardType, 2u);
        EXPECT_STREQ(order.cardNumber, L"4000123412341234");
        EXPECT_STREQ(order.securityCode, L"123");
        EXPECT_STREQ(order.cardholder, L"Tamsin Orrow");
        const uint32_t year = CtlDropListGetItemData(FrameGetChild(card, STORE_CARD_CHILD_EXPIRY_YEAR), 0);
        // The month is padded to two digits and the year written in full: month 3 with 2001 gives
        // "03/2001".
        EXPECT_EQ(order.expiry, L"03/" + std::to_wstring(year));
        // A later quote leaves the list; a reset empties all but the name.
        const GcStoreQuoteRecord other = Quote({{4, STORE_CARD_VALUE_NEW}});
        // This quote offers a single option of another type. The count staying at 2 shows that the
        // list was not filled a second time.
        FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &other, nullptr);
        EXPECT_EQ(CtlDropListGetCount(list), 2u);
        FrameSendMsg(card, STORE_CARD_MSG_RESET, nullptr, nullptr);
        EXPECT_EQ(ctledit_fixture::Text(FrameGetChild(card, STORE_CARD_CHILD_NAME)), L"Tamsin Orrow");
        for (int32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE})
            EXPECT_EQ(CtlEditGetLength(FrameGetChild(card, code)), 0u);
        // The reset has to send a report too; otherwise the owner would still hold the earlier 1
        // for a card whose number is now empty.
        EXPECT_EQ(Completeness(), 0);
        FrameDestroy(card);
    }
    {
        SCOPED_TRACE("type 12: no expiry, the account fields");
        const FrameId card = Panel(StoreCheckoutCardProc, 1);
        // A lone option needs no choice by the player: the fields for type 12 show at once.
        const GcStoreQuoteRecord quote = Quote({{12, STORE_CARD_VALUE_NEW}});
        FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
        EXPECT_EQ(Shown(card, STORE_CARD_CHILDREN), "0 1 2 3 4 5 7 16 18");
        Set(card, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
        Set(card, STORE_CARD_CHILD_NUMBER, L"4000123412341234");
        Set(card, STORE_CARD_CHILD_CODE, L"123");
        Set(card, STORE_CARD_CHILD_ACCOUNT1, L"Harrowmere Bank");
        Set(card, STORE_CARD_CHILD_ACCOUNT2, L"T. Orrow");
        Set(card, STORE_CARD_CHILD_ACCOUNT3, L"12345678");
        EXPECT_EQ(Completeness(), 1);
        StoreOrder order = {};
        FrameSendMsg(card, STORE_CARD_MSG_FILL, &order, nullptr);
        EXPECT_EQ(order.cardType, 12u);
        // Type 12 shows no expiry lists, so the order's expiry must stay empty and not carry a
        // default month and year.
        EXPECT_STREQ(order.expiry, L"");
        EXPECT_STREQ(order.account1, L"Harrowmere Bank");
        EXPECT_STREQ(order.account2, L"T. Orrow");
        EXPECT_STREQ(order.account3, L"12345678");
        FrameDestroy(card);
    }
    {
        SCOPED_TRACE("types 8 and 9: the start date and the issue number");
        const FrameId card = Panel(StoreCheckoutCardProc, 1);
        const GcStoreQuoteRecord quote = Quote({{8, STORE_CARD_VALUE_NEW}});
        FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
        Set(card, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
        Set(card, STORE_CARD_CHILD_NUMBER, L"4000123412341234");
        Set(card, STORE_CARD_CHILD_CODE, L"123");
        // June 2001 is before any month of 2002, so the dates are in order whatever the expiry
        // month is, and the issue number alone decides the two checks below.
        Choose(card, STORE_CARD_CHILD_START_MONTH, 6);
        Choose(card, STORE_CARD_CHILD_START_YEAR, 2001);  // the fixture's today is in 2001
        Choose(card, STORE_CARD_CHILD_EXPIRY_YEAR, 2002);
        // 4294967296 is one more than an unsigned 32-bit number can hold. It must make the entry
        // incomplete and not wrap to 0; 4294967295, the largest that fits, is accepted and arrives
        // unchanged.
        Set(card, STORE_CARD_CHILD_ISSUE, L"4294967296");  // past 32 bits
        EXPECT_EQ(Completeness(), 0);
        Set(card, STORE_CARD_CHILD_ISSUE, L"4294967295");
        EXPECT_EQ(Completeness(), 1);
        StoreOrder order = {};
        FrameSendMsg(card, STORE_CARD_MSG_FILL, &order, nullptr);
        EXPECT_EQ(order.issueNumber, 4294967295u);
        EXPECT_EQ(order.startMonth, 6u);
        // The order holds the start year without its century: 2001 in the list arrives as 1.
        EXPECT_EQ(order.startYear, 1u);
        CtlBtnSetChecked(FrameGetChild(card, STORE_CARD_CHILD_NO_START), true);
        FrameNotify(FrameGetChild(card, STORE_CARD_CHILD_NO_START), CTL_BTN_NOTIFY_CHECKED, 0, 0);
        // The record is emptied so that the 6 and the 1 from the first fill cannot linger. The
        // lists still hold June 2001, so the zeros show that the ticked box overrides them.
        order = {};
        FrameSendMsg(card, STORE_CARD_MSG_FILL, &order, nullptr);
        EXPECT_EQ(order.startMonth, 0u);
        EXPECT_EQ(order.startYear, 0u);
        FrameDestroy(card);
    }
}

// A quote's option count is the server's: past the 14 slots the rest is
// dropped with a log line, and a type the client does not know is listed
// without a text and never completes.
TEST_F(StoreCheckoutTest, OptionsPastTheSlotsAndUnknownTypesAreRefusedSafely) {
    const FrameId card = Panel(StoreCheckoutCardProc, 1);
    GcStoreQuoteRecord quote = {};
    // The count claims 40 options whatever the arrays hold, so a panel that trusted it would read
    // past them.
    quote.count = 40;
    for (uint32_t i = 0; i < GC_STORE_QUOTE_LIST; ++i) {
        // Runs through types 1 to 13 and starts again: index 12 gives 13 and index 13 gives 1. In
        // the first 14 slots types 3 and 5 come up once each, at indexes 2 and 4, which leaves 12
        // entries.
        quote.secondList[i] = 1 + i % 13;
        quote.firstList[i] = STORE_CARD_VALUE_NEW;
    }
    FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
    const FrameId list = FrameGetChild(card, STORE_CARD_CHILD_OPTIONS);
    EXPECT_EQ(CtlDropListGetCount(list), STORE_CARD_OPTIONS - 2);  // types 3 and 5 unlisted
    // The data is used as a slot number, so each entry must stay below the number of slots even
    // though the quote claimed more.
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        EXPECT_LT(CtlDropListGetItemData(list, i), STORE_CARD_OPTIONS);
    FrameDestroy(card);

    const FrameId other = Panel(StoreCheckoutCardProc, 1);
    const GcStoreQuoteRecord odd = Quote({{0, STORE_CARD_VALUE_NEW}, {99, STORE_CARD_VALUE_NEW}});
    FrameSendMsg(other, STORE_CARD_MSG_OPTIONS, &odd, nullptr);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(other, STORE_CARD_CHILD_OPTIONS)), 2u);
    EXPECT_NE(Asked().find("100298"), std::string::npos);
    // Typing a name makes the panel judge the entry and report, which gives the next line
    // something to read.
    Set(other, STORE_CARD_CHILD_NAME, L"Tamsin Orrow");
    EXPECT_EQ(Completeness(), 0);
    StoreOrder order = {};
    FrameSendMsg(other, STORE_CARD_MSG_FILL, &order, nullptr);
    // The record starts zeroed, so the 0 shows that the unknown type 99 did not reach the order.
    EXPECT_EQ(order.cardType, 0u);
}

// Copy and cut from the number and the code box do nothing; the focus goes
// to the number when an option is chosen.
TEST_F(StoreCheckoutTest, CardDataIsNeverCopiedOut) {
    const FrameId card = Panel(StoreCheckoutCardProc, 1);
    const GcStoreQuoteRecord quote = Quote({{1, STORE_CARD_VALUE_NEW}});
    FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);
    Pass();
    for (int32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE}) {
        // The focus must be on the inner edit box, since key presses go there and not to its
        // labelled wrapper.
        const FrameId box = FrameGetChild(FrameGetChild(card, code), UI_LABELLED_EDIT_CHILD_EDIT);
        FrameSetFocus(box);
        Pass();
        EXPECT_EQ(CtlEditGetFocus(), box);
        ctledit_fixture::Type(L"4000");
        // A marker value: any write to the clipboard by the keys below would replace it.
        s_clipboard = L"before";
        // Everything is selected first, because copy and cut with no selection would do nothing in
        // an ordinary box either and the test would prove little.
        FrameKeyDown('A', 0, CTL_MOD_CTRL);
        FrameKeyDown('C', 0, CTL_MOD_CTRL);
        FrameKeyDown('X', 0, CTL_MOD_CTRL);
        EXPECT_EQ(s_clipboard, L"before");
        // The cut must also leave the text in place; if it removed the selection without copying
        // it, the clipboard check alone would still pass.
        EXPECT_EQ(ctledit_fixture::Text(box), L"4000");
    }
}

// ---- the billing address ---------------------------------------------------------------

TEST_F(StoreCheckoutTest, TheAddressIsCompleteByItsCountrysRules) {
    struct Case {
        const char*    name;
        const wchar_t* country;
        const wchar_t* state;  // null: left
        const wchar_t* other;  // the other-state or other-country field
        int            complete;
        // The two letters expected in the order, whether or not the entry is complete.
        const char*    stateCode;
    };
    // "Ot" stands for a state given as free text, so with US it needs that text to be complete. It
    // is also what the order says when the state does not apply: for DE the list is set to WA, yet
    // the order must say "Ot".
    const Case cases[] = {
        {"no country", L"__", nullptr, nullptr, 0, "Ot"},
        {"US, a state", L"US", L"WA", nullptr, 1, "WA"},
        {"US, another state, empty", L"US", L"Ot", nullptr, 0, "Ot"},
        {"US, another state, given", L"US", L"Ot", L"Fenmarch", 1, "Ot"},
        {"DE", L"DE", L"WA", nullptr, 1, "Ot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId address = Panel(StoreCheckoutAddressProc, 2);
        Set(address, STORE_ADDRESS_CHILD_STREET1, L"12 Quarry Lane");
        Set(address, STORE_ADDRESS_CHILD_CITY, L"Dunmere");
        Set(address, STORE_ADDRESS_CHILD_POSTAL, L"40213");
        // The list data is the two-letter code packed into a number, so the same packing is needed
        // to find the entry.
        Choose(address, STORE_ADDRESS_CHILD_COUNTRY, StoreCodePack(c.country));
        if (c.state)
            Choose(address, STORE_ADDRESS_CHILD_STATE, StoreCodePack(c.state));
        if (c.other) {
            // The country and state already chosen decide which free-text field is visible, so
            // this has to be asked after those choices and not before.
            const bool otherState = FrameIsShown(FrameGetChild(address, STORE_ADDRESS_CHILD_OTHER_STATE));
            Set(address, otherState ? STORE_ADDRESS_CHILD_OTHER_STATE : STORE_ADDRESS_CHILD_OTHER_COUNTRY, c.other);
        }
        EXPECT_EQ(FrameIsShown(FrameGetChild(address, STORE_ADDRESS_CHILD_STATE)) != 0, wcscmp(c.country, L"US") == 0);
        EXPECT_EQ(Completeness(), c.complete);
        StoreOrder order = {};
        FrameSendMsg(address, STORE_ADDRESS_MSG_FILL, &order, nullptr);
        // The first two wide characters are narrowed one by one, which is enough for these plain
        // letters and lets the result be compared with a narrow string.
        EXPECT_EQ(std::string(order.stateCode, order.stateCode + 2), c.stateCode);
        EXPECT_STREQ(order.countryCode, c.country);
        FrameDestroy(address);
        Pass();
    }
}

// Every field at its limit arrives whole and terminated; typing past a
// limit is refused.
TEST_F(StoreCheckoutTest, AMaximalAddressArrivesWholeInTheOrder) {
    const FrameId address = Panel(StoreCheckoutAddressProc, 2);
    // The country and then the state come first because together they bring up the other-state
    // field that is typed into below.
    Choose(address, STORE_ADDRESS_CHILD_COUNTRY, StoreCodePack(L"US"));
    Choose(address, STORE_ADDRESS_CHILD_STATE, StoreCodePack(L"Ot"));
    const std::wstring line1(31, L'a'), line2(31, L'b'), city(27, L'c'), state(27, L's'), postal(11, L'9');
    // The first line is typed with 32 characters where 31 fit; the extra "x" must be refused and
    // must not show up in the order.
    Set(address, STORE_ADDRESS_CHILD_STREET1, (line1 + L"x").c_str());
    Set(address, STORE_ADDRESS_CHILD_STREET2, line2.c_str());
    Set(address, STORE_ADDRESS_CHILD_CITY, city.c_str());
    Set(address, STORE_ADDRESS_CHILD_OTHER_STATE, state.c_str());
    Set(address, STORE_ADDRESS_CHILD_POSTAL, postal.c_str());
    EXPECT_EQ(Completeness(), 1);
    StoreOrder order = {};
    FrameSendMsg(address, STORE_ADDRESS_MSG_FILL, &order, nullptr);
    // Both street lines share one field of the order, joined by a line break: 31 + 1 + 31 makes 63
    // characters, besides the terminator.
    EXPECT_EQ(std::wstring(order.street), line1 + L"\n" + line2);
    EXPECT_EQ(std::wstring(order.city), city);
    EXPECT_EQ(std::wstring(order.otherState), state);
    EXPECT_EQ(std::wstring(order.postalCode), postal);
    EXPECT_STREQ(order.countryCode, L"US");
    EXPECT_STREQ(order.stateCode, L"Ot");
}

TEST_F(StoreCheckoutTest, CountriesSortThePriorityCodesFirstThenByName) {
    struct Entry {
        const wchar_t* name;
        const wchar_t* code;
    };
    const Entry in[] = {{L"zeta", L"ZZ"}, {L"United States", L"US"}, {L"alpha", L"AA"}, {L"Canada", L"CA"},
                        {L"Beta", L"BB"}, {L"(none)", L"__"}, {L"France", L"FR"}, {L"United Kingdom", L"GB"},
                        {L"Germany", L"DE"}, {L"Spain", L"ES"}, {L"Italy", L"IT"}};
    std::vector<Entry> sorted(std::begin(in), std::end(in));
    // The function tells whether its first entry belongs after its second, while the sort asks
    // whether a belongs before b. The arguments are therefore swapped: a goes first when b sorts
    // after a.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        return StoreCodeSortAfter(b.name, StoreCodePack(b.code), a.name, StoreCodePack(a.code)) != 0;
    });
    std::wstring order;
    for (const Entry& e : sorted)
        order += std::wstring(e.code) + L" ";
    // The entry without a country leads, then the priority countries by name and not by code, so
    // FR for France precedes DE for Germany. The rest follow with case ignored: "alpha" comes
    // before "Beta", although a plain character compare would put the capital first.
    EXPECT_EQ(order, L"__ CA FR DE IT ES GB US AA BB ZZ ");
}

// A font change fills both lists again in the new language; the chosen
// country and state stay chosen, and an address without a country stays
// without one (never a country the player did not choose).
TEST_F(StoreCheckoutTest, AFontChangeRefillsTheListsKeepingTheChoices) {
    const FrameMsgFontSet fontSet = {0, 0};
    // This panel is left untouched, so that the refill is seen both with and without a chosen
    // country.
    const FrameId none = Panel(StoreCheckoutAddressProc, 2);
    const FrameId address = Panel(StoreCheckoutAddressProc, 3);
    Choose(address, STORE_ADDRESS_CHILD_COUNTRY, StoreCodePack(L"US"));
    Choose(address, STORE_ADDRESS_CHILD_STATE, StoreCodePack(L"Ot"));
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
    Pass();
    const FrameId noCountry = FrameGetChild(none, STORE_ADDRESS_CHILD_COUNTRY);
    // One more than the 196 of the other panel: the entry without a country is still offered here,
    // while a panel with a chosen country no longer lists it.
    EXPECT_EQ(CtlDropListGetCount(noCountry), 197u);
    EXPECT_EQ(CtlDropListGetItemData(noCountry, (uint32_t)CtlDropListGetSelection(noCountry)), StoreCodePack(L"__"));

    for (auto [code, want] : {std::pair{STORE_ADDRESS_CHILD_COUNTRY, L"US"}, std::pair{STORE_ADDRESS_CHILD_STATE, L"Ot"}}) {
        const FrameId list = FrameGetChild(address, code);
        // Stops the test when nothing is selected: a negative selection cast to unsigned in the
        // next line would ask for a huge index.
        ASSERT_GE(CtlDropListGetSelection(list), 0);
        EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), StoreCodePack(want));
    }
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(address, STORE_ADDRESS_CHILD_COUNTRY)), 196u);
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(address, STORE_ADDRESS_CHILD_STATE)), 61u);
    // The free-text field depends on the state choice, so it must still be visible after the list
    // behind that choice was refilled.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(address, STORE_ADDRESS_CHILD_OTHER_STATE)));
}

// ---- the account pages ---------------------------------------------------------------

TEST_F(StoreCheckoutTest, CreateLoginChecksTheNameThePasswordAndTheQuestion) {
    const FrameId page = Panel(StoreCreateLoginPageProc, 8);
    struct PasswordCase {
        const wchar_t* password;
        const wchar_t* again;
        bool           ok;
    };
    // The accepted password has eight characters, starts with a letter and holds a digit; each
    // refused pair breaks one of these rules or the match with its confirmation.
    const PasswordCase passwords[] = {
        {L"abcdefgh", L"abcdefgh", false},  // letters only
        {L"abcdefg1", L"abcdefg1", true},
        {L"abcdefg1", L"ABCDEFG1", false},  // the confirmation matches exactly
        {L"abcdefg1", L"abcdefg2", false},
        {L"1bcdefgh", L"1bcdefgh", false},  // begins with a digit
        {L"abcde1", L"abcde1", false},      // too short
    };
    // The other fields are filled with valid entries first, so that only the password pair decides
    // the reports in the loop.
    Set(page, STORE_LOGIN_CHILD_QUESTION, L"Pet?");
    Set(page, STORE_LOGIN_CHILD_ANSWER, L"Brindle");
    Set(page, STORE_LOGIN_CHILD_NAME, L"Abcde");
    for (const PasswordCase& c : passwords) {
        SCOPED_TRACE(std::string(c.password, c.password + wcslen(c.password)) + " / " +
                     std::string(c.again, c.again + wcslen(c.again)));
        Set(page, STORE_LOGIN_CHILD_PASSWORD, c.password);
        Set(page, STORE_LOGIN_CHILD_PASSWORD_AGAIN, c.again);
        EXPECT_EQ(Completeness(), c.ok ? 1 : 0);
    }
    // The loop ends on a refused password. A good pair is put back so that the name and question
    // checks below have a single cause.
    Set(page, STORE_LOGIN_CHILD_PASSWORD, L"abcdefg1");
    Set(page, STORE_LOGIN_CHILD_PASSWORD_AGAIN, L"abcdefg1");
    EXPECT_EQ(Completeness(), 1);
    // The same pattern repeats for the name and the question: a bad value, then a good one again.
    // Five characters starting with a letter pass while four fail, and a two-character question
    // fails.
    Set(page, STORE_LOGIN_CHILD_NAME, L"1bcde");
    EXPECT_EQ(Completeness(), 0);
    Set(page, STORE_LOGIN_CHILD_NAME, L"Abcd");
    EXPECT_EQ(Completeness(), 0);
    Set(page, STORE_LOGIN_CHILD_NAME, L"Abcde");
    EXPECT_EQ(Completeness(), 1);
    Set(page, STORE_LOGIN_CHILD_QUESTION, L"Pe");
    EXPECT_EQ(Completeness(), 0);
    Set(page, STORE_LOGIN_CHILD_QUESTION, L"Pet?");
    EXPECT_EQ(Completeness(), 1);
    // The page was already complete before this tick, so the terms do not count towards
    // completeness; they reach the owner through the record.
    CtlBtnSetChecked(FrameGetChild(page, STORE_LOGIN_CHILD_TERMS), true);
    StoreAccountRecord record = {};
    FrameSendMsg(page, STORE_ACCOUNT_MSG_FILL, &record, nullptr);
    EXPECT_STREQ(record.accountName, L"Abcde");
    EXPECT_STREQ(record.password, L"abcdefg1");
    EXPECT_STREQ(record.question, L"Pet?");
    EXPECT_STREQ(record.answer, L"Brindle");
    EXPECT_EQ(record.terms, 1u);
    // A disabled page keeps its checks to itself.
    FrameEnable(page, 0);
    Set(page, STORE_LOGIN_CHILD_ANSWER, L"");
    // The last completeness check emptied the notes, so this also covers the tick and the fill
    // above: none of them may have sent a report.
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(StoreCheckoutTest, CreateNewChecksAgePhoneEmailAndAddress) {
    OsTimeDesc today;
    OsTimeToDesc(TimeGetFileTime(), &today);
    // A birthday counts from the day itself, so someone born on this date 13 years ago is already
    // 13.
    EXPECT_EQ(StoreAgeOn(today.year, today.month, today.day, today.year - 13, today.month, today.day), 13u);
    // The years differ by 13, but the birthday is a day away, so one is taken off. The next line
    // does the same for a later month, where the day of the month, 10 against 1, must not matter.
    EXPECT_EQ(StoreAgeOn(2001, 1, 1, 1988, 1, 2), 12u);
    EXPECT_EQ(StoreAgeOn(2001, 3, 10, 1988, 4, 1), 12u);
    // A birth date in the future gives 0; a plain unsigned difference of the years would wrap to a
    // huge age.
    EXPECT_EQ(StoreAgeOn(2001, 3, 10, 2002, 1, 1), 0u);

    const FrameId page = Panel(StoreCreateNewPageProc, 9);
    Set(page, STORE_NEW_CHILD_FIRST_NAME, L"Tamsin");
    Set(page, STORE_NEW_CHILD_LAST_NAME, L"Orrow");
    // Thirteen today passes; a birthday one day later does not.
    Choose(page, STORE_NEW_CHILD_YEAR, today.year - 13);
    Choose(page, STORE_NEW_CHILD_MONTH, today.month);
    Choose(page, STORE_NEW_CHILD_DAY, today.day + 1);
    Choose(page, STORE_NEW_CHILD_DAY, today.day);
    Set(page, STORE_NEW_CHILD_STREET1, L"12 Quarry Lane");
    Set(page, STORE_NEW_CHILD_CITY, L"Dunmere");
    Set(page, STORE_NEW_CHILD_POSTAL, L"40213");
    Choose(page, STORE_NEW_CHILD_COUNTRY, StoreCodePack(L"US"));
    Choose(page, STORE_NEW_CHILD_STATE, StoreCodePack(L"Ot"));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_OTHER_STATE)));
    Set(page, STORE_NEW_CHILD_EMAIL, L"tamsin@dunmere.test");
    struct PhoneCase {
        const wchar_t* typed;
        const wchar_t* kept;
    };
    // The field filters while typing: digits, spaces, brackets, hyphens, the plus sign and "x"
    // stay, and other letters such as "k" are dropped. Only the kept text is checked here, not
    // whether the number is complete.
    const PhoneCase phones[] = {{L"(555) 12-34-5", L"(555) 12-34-5"},  // 8 digits
                                {L"+1 555 123 4567", L"+1 555 123 4567"},
                                {L"555k1234x99", L"5551234x99"}};
    for (const PhoneCase& c : phones) {
        Set(page, STORE_NEW_CHILD_PHONE, c.typed);
        EXPECT_EQ(ctledit_fixture::Text(FrameGetChild(FrameGetChild(page, STORE_NEW_CHILD_PHONE),
                                                       UI_LABELLED_EDIT_CHILD_EDIT)),
                  c.kept);
    }
    Set(page, STORE_NEW_CHILD_PHONE, L"+1 555 123 4567");
    // Everything else is valid by now; what is missing is the free text that US with the state
    // "Ot" requires, and the next step supplies it.
    EXPECT_EQ(Completeness(), 0);
    Set(page, STORE_NEW_CHILD_OTHER_STATE, L"Fenmarch");
    EXPECT_EQ(Completeness(), 1);
    Choose(page, STORE_NEW_CHILD_DAY, today.day + 1);
    EXPECT_EQ(Completeness(), 0);
    // The valid day is put back before the email is spoiled, so that the next 0 can come only from
    // the address without an "@".
    Choose(page, STORE_NEW_CHILD_DAY, today.day);
    Set(page, STORE_NEW_CHILD_EMAIL, L"tamsin-at-dunmere");
    EXPECT_EQ(Completeness(), 0);
    Set(page, STORE_NEW_CHILD_EMAIL, L"tamsin@dunmere.test");
    EXPECT_EQ(Completeness(), 1);
    // Another country hides the state and its free text; the record says "Ot".
    Choose(page, STORE_NEW_CHILD_COUNTRY, StoreCodePack(L"FR"));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_STATE)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_CHILD_OTHER_STATE)));
    EXPECT_EQ(Completeness(), 1);
    StoreAccountRecord record = {};
    FrameSendMsg(page, STORE_ACCOUNT_MSG_FILL, &record, nullptr);
    EXPECT_EQ(record.birthYear, today.year - 13);
    EXPECT_EQ(record.birthMonth, today.month);
    EXPECT_EQ(record.birthDay, today.day);
    EXPECT_STREQ(record.stateCode, L"Ot");
    // "Fenmarch" was typed while the field was visible. Once the country hides the field, that
    // text must not slip into the record.
    EXPECT_STREQ(record.otherState, L"");
    EXPECT_STREQ(record.countryCode, L"FR");
    EXPECT_STREQ(record.phone, L"+1 555 123 4567");
    EXPECT_STREQ(record.email, L"tamsin@dunmere.test");
    EXPECT_STREQ(record.firstName, L"Tamsin");
}

TEST_F(StoreCheckoutTest, LinkExistingTakesTheChoiceAndBoundedCredentials) {
    const FrameId page = Panel(StoreLinkPageProc, 11);
    // Stands for the player's click on the choice of an existing account.
    FrameNotify(FrameGetChild(page, STORE_LINK_CHILD_EXISTING), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    // Two reports follow one choice: notification 7 carries the choice, 1 for existing, and 6 the
    // completeness, 0 while the fields are empty.
    EXPECT_EQ(TakeNotes(), "11:7:1 11:6:0");
    const FrameId name = FrameGetChild(page, STORE_LINK_CHILD_NAME);
    EXPECT_EQ(FrameGetFocus(), FrameGetChild(name, UI_LABELLED_EDIT_CHILD_EDIT));
    // Typed past the limits on purpose: of 40 characters 35 are kept for the name, and of 20 the
    // password keeps 15.
    Set(page, STORE_LINK_CHILD_NAME, std::wstring(40, L'n').c_str());
    Set(page, STORE_LINK_CHILD_PASSWORD, std::wstring(20, L'p').c_str());
    EXPECT_EQ(Completeness(), 1);
    StoreLinkRecord record = {};
    // The record goes in the last argument, as a result; the fill messages of the other pages pass
    // theirs in the one before it.
    FrameSendMsg(page, STORE_LINK_MSG_ACCOUNT, nullptr, &record);
    EXPECT_EQ(std::wstring(record.account), std::wstring(35, L'n'));
    EXPECT_EQ(std::wstring(record.password), std::wstring(15, L'p'));
    FrameSendMsg(page, STORE_LINK_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_EQ(CtlEditGetLength(FrameGetChild(page, STORE_LINK_CHILD_PASSWORD)), 0u);
    FrameNotify(FrameGetChild(page, STORE_LINK_CHILD_NEW), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    // No completeness report may appear here, neither from clearing the password nor from choosing
    // a new account.
    EXPECT_EQ(TakeNotes(), "11:7:0");
    EXPECT_FALSE(FrameIsEnabled(name));
    // The name box had been given the focus for typing; now that its field is disabled, no frame
    // may keep it.
    EXPECT_EQ(FrameGetFocus(), 0u);
}

using uih::UiStartTest;

// Through the program's start-up: while the login password or a card field
// has the focus, a recording takes placeholders for the typing; the account
// name and a closed panel leave it recorded as typed.
TEST_F(UiStartTest, ASecretBoxWithTheFocusKeepsItsTypingOutOfTheRecording) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    Pass();
    // From here the login fields are reached by walking down the real frame tree: game, pre-game
    // screen, login dialog, then its fields.
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    const FrameId screen = FrameGetChild(FrameGetChild(game, UI_GAME_CHILD_PREGAME), 0);
    const FrameId dialog = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    const FrameId fields = FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_FIELDS), 0);
    FrameSetFocus(FrameGetChild(fields, ACT_LOGIN_CHILD_ACCOUNT));
    EXPECT_FALSE(EventIsSecretInput());
    FrameSetFocus(FrameGetChild(fields, ACT_LOGIN_CHILD_PASSWORD));
    EXPECT_TRUE(EventIsSecretInput());
    // Returning to the account name must turn the secret state off again, so it follows the focus
    // and does not stick once set.
    FrameSetFocus(FrameGetChild(fields, ACT_LOGIN_CHILD_ACCOUNT));
    EXPECT_FALSE(EventIsSecretInput());

    const FrameId card = FrameCreate(root, 0x300, 90, StoreCheckoutCardProc, 0, nullptr);
    ASSERT_TRUE(card);
    const GcStoreQuoteRecord quote = Quote({{1, STORE_CARD_VALUE_NEW}});
    FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, &quote, nullptr);  // the focus goes to the number
    EXPECT_TRUE(EventIsSecretInput());
    // The panel is destroyed while its number box still has the focus, so no ordinary focus change
    // clears the secret state. If it stayed on, later typing elsewhere would be recorded as
    // placeholders.
    FrameDestroy(card);
    Pass();
    EXPECT_FALSE(EventIsSecretInput());
}

}  // namespace
