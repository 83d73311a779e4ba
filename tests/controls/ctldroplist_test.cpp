// The drop-down list: opening and picking by key and mouse, type-ahead by
// characters, greyed items, sorting that keeps the selected item, and the
// popup's place under or above the list.
#include "ctlfixture.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"

#include <map>

namespace ctldroplist_test {

class CtlDropListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        parent = Parent();
        RecordNotifications(parent);
    }
    // A drop list at pos with the items, their texts delivered.
    FrameId Drop(std::initializer_list<const wchar_t*> names, uint32_t style = CTL_STYLE_FOCUSABLE,
                 Vec2 pos = {100, 400}) {
        FrameId d = Control(parent, CtlDropListProc, style, pos, {120, 20}, 1);
        for (uint32_t id = 100; id < 100 + names.size(); ++id)
            CtlDropListAddItem(d, Coded(id).c_str(), id + 1);
        DeliverAll(names);
        Pass();
        TakeNotes();
        return d;
    }
    // Answers the pending decodes in order with the names.
    void DeliverAll(std::initializer_list<const wchar_t*> names) {
        std::vector<CtlDecodeAsk> asks = s_asks;
        s_asks.clear();
        auto n = names.begin();
        for (const CtlDecodeAsk& a : asks) {
            if (n == names.end())
                break;
            Deliver(a.frameId, *n++, a.key);
        }
    }
    static std::wstring Selected(FrameId d) {
        const int32_t s = CtlDropListGetSelection(d);
        if (s < 0)
            return L"-";
        wchar_t buffer[64];
        CtlDropListGetItemText(d, (uint32_t)s, 64, buffer);
        return buffer;
    }
    static void Char(wchar_t c) { FrameKeyChar(c, 0, 0); }
    FrameId parent = 0;
};

TEST_F(CtlDropListTest, DownOpensThenMovesAndNotifiesAtOnce) {
    FrameId d = Drop({L"ash", L"birch", L"cedar"});
    FrameSetFocus(d);
    CtlDropListSetSelection(d, 0);
    TakeNotes();
    Key(CTL_KEY_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(d));
    EXPECT_EQ(Selected(d), L"ash");
    EXPECT_EQ(TakeNotes(), "1:8:0");
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Selected(d), L"birch");
    EXPECT_EQ(TakeNotes(), "1:6:1");
    EXPECT_EQ(CtlListGetSelection(FrameGetChild(d, CTL_LIST)), 1);
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_DOWN);  // the last stays
    EXPECT_EQ(Selected(d), L"cedar");
    Key(CTL_KEY_ENTER);
    EXPECT_FALSE(CtlDropListIsOpen(d));
    EXPECT_EQ(TakeNotes(), "1:6:2 1:7:0");
}

TEST_F(CtlDropListTest, UpFromNothingTakesTheLastAndStopsAtTheFirst) {
    FrameId d = Drop({L"ash", L"birch", L"cedar"});
    FrameSetFocus(d);
    CtlDropListSetSelection(d, 0);
    FrameSendMsg(d, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(CtlDropListGetSelection(d), -1);
    CtlDropListSetSelection(d, CTL_DROPLIST_INDEX_NULL);  // in an empty list it stays -1
    EXPECT_EQ(CtlDropListGetSelection(d), -1);
    for (uint32_t i = 0; i < 3; ++i)
        CtlDropListAddItem(d, Coded(200 + i).c_str(), i);
    DeliverAll({L"x", L"y", L"z"});
    CtlDropListSetSelection(d, CTL_DROPLIST_INDEX_NULL);  // -1 names the last
    EXPECT_EQ(Selected(d), L"z");
    FrameSendMsg(d, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        CtlDropListAddItem(d, Coded(210 + i).c_str(), i);
    DeliverAll({L"x", L"y", L"z"});
    FrameSendMsg(d, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Selected(d), L"z");
    Key(CTL_KEY_UP);
    Key(CTL_KEY_UP);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Selected(d), L"x");
}

TEST_F(CtlDropListTest, TypeAheadReadsCharactersAndStartsAgainAfterASecond) {
    FrameId d = Drop({L"apple", L"Banana", L"bar", L"2nd"});
    FrameSetFocus(d);
    Key(CTL_KEY_DOWN);
    TakeNotes();
    Char(L'b');
    Char(L'A');
    EXPECT_EQ(Selected(d), L"Banana");
    Char(L'r');
    EXPECT_EQ(Selected(d), L"bar");
    for (int i = 0; i < 80; ++i)
        Pass();  // more than a second
    Char(L'a');
    EXPECT_EQ(Selected(d), L"apple");
    // The keypad's 2 key types "2", not the key code of a letter.
    for (int i = 0; i < 80; ++i)
        Pass();
    FrameKeyDown(98, 0, 0);
    FrameKeyChar(L'2', 0, 0);
    FrameKeyUp(98, 0, 0);
    EXPECT_EQ(Selected(d), L"2nd");
}

TEST_F(CtlDropListTest, AGreyedItemCannotBePickedInThePopupButCanBeSelected) {
    FrameId d = Drop({L"ash"});
    CtlDropListAddItemData(d, Coded(300).c_str(), 9);
    DeliverAll({L"hidden"});
    FrameSendMsg(d, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
    FrameId popup = FrameGetChild(d, CTL_LIST);
    ASSERT_TRUE(popup);
    wchar_t text[8];
    CtlListItem read = {};
    read.fieldMask = CtlListItem::FIELD_FLAGS;
    read.index = 1;
    read.text = text;
    read.textCapacity = 8;
    FrameSendMsg(popup, CTL_LIST_MSG_READ, &read, nullptr);
    EXPECT_EQ(read.flags & CTL_LIST_ITEM_NOT_SELECTABLE, CTL_LIST_ITEM_NOT_SELECTABLE);
    CtlDropListSetSelection(d, 1);
    EXPECT_EQ(Selected(d), L"hidden");
    EXPECT_EQ(CtlDropListGetItemData(d, 1), 9u);
}

int SortByText(const wchar_t* a, uint32_t, const wchar_t* b, uint32_t) { return StrCmp(a, b) > 0; }

TEST_F(CtlDropListTest, SortingFollowsTheDecodesAndKeepsTheSelectedItem) {
    FrameId d = Control(parent, CtlDropListProc, 0, {100, 400}, {120, 20}, 1);
    CtlDropListSetSort(d, SortByText);
    for (uint32_t i = 0; i < 3; ++i)
        CtlDropListAddItem(d, Coded(400 + i).c_str(), i);
    CtlDropListSetSelection(d, 2);
    std::vector<CtlDecodeAsk> asks = s_asks;
    s_asks.clear();
    Deliver(asks[2].frameId, L"cherry", asks[2].key);
    Deliver(asks[0].frameId, L"plum", asks[0].key);
    EXPECT_EQ(Selected(d), L"cherry");
    Deliver(asks[1].frameId, L"apple", asks[1].key);
    EXPECT_EQ(Selected(d), L"cherry");
    wchar_t text[16];
    CtlDropListGetItemText(d, 0, 16, text);
    EXPECT_STREQ(text, L"apple");
    CtlDropListGetItemText(d, 2, 16, text);
    EXPECT_STREQ(text, L"plum");
    EXPECT_EQ(CtlDropListGetItemData(d, 2), 0u);
}

// The list sorts once every text has come (a long refill sorts once, not
// once a text); a coded text the decoder refuses shows empty and holds
// nothing up; a font change asks for every text again and sorts once they
// came, the selected item kept.
TEST_F(CtlDropListTest, TheListSortsOnceEveryTextCame) {
    FrameId d = Control(parent, CtlDropListProc, 0, {100, 400}, {120, 20}, 1);
    CtlDropListSetSort(d, SortByText);
    ASSERT_FALSE(TextValidateCoded(L"not coded"));
    CtlDropListAddItem(d, L"not coded", 9);
    for (uint32_t i = 0; i < 3; ++i)
        CtlDropListAddItem(d, Coded(400 + i).c_str(), i);
    CtlDropListSetSelection(d, 3);
    const auto order = [d] {
        std::vector<uint32_t> data;
        for (uint32_t i = 0; i < CtlDropListGetCount(d); ++i)
            data.push_back(CtlDropListGetItemData(d, i));
        return data;
    };
    std::vector<CtlDecodeAsk> asks = s_asks;
    s_asks.clear();
    ASSERT_EQ(asks.size(), 3u) << "the refused text is not asked for";
    Deliver(asks[2].frameId, L"apple", asks[2].key);
    Deliver(asks[0].frameId, L"plum", asks[0].key);
    EXPECT_EQ(order(), (std::vector<uint32_t>{9, 0, 1, 2}));
    Deliver(asks[1].frameId, L"cherry", asks[1].key);
    EXPECT_EQ(order(), (std::vector<uint32_t>{9, 2, 1, 0}));
    EXPECT_EQ(Selected(d), L"apple");

    const FrameMsgFontSet fontSet = {0, 0};
    FrameSendObj(FrameGetObject(d), FRAME_MSG_FONT_SET, &fontSet, nullptr);
    asks = s_asks;
    s_asks.clear();
    ASSERT_EQ(asks.size(), 3u);
    const wchar_t* renamed[3] = {L"zebra", L"mango", L"kiwi"};  // data 2, 1, 0 in list order
    Deliver(asks[0].frameId, renamed[0], asks[0].key);
    Deliver(asks[1].frameId, renamed[1], asks[1].key);
    EXPECT_EQ(order(), (std::vector<uint32_t>{9, 2, 1, 0}));
    Deliver(asks[2].frameId, renamed[2], asks[2].key);
    EXPECT_EQ(order(), (std::vector<uint32_t>{9, 0, 1, 2}));
    EXPECT_EQ(Selected(d), L"zebra");
}

// Texts the decoder answers at once (cached strings) leave nothing pending
// after each add: a fill of n items still sorts once, when the order is
// next looked at (sorting after each add made a long fill quadratic).
unsigned                      s_compares;
std::map<std::wstring, uint32_t> s_indexOf;  // coded text -> the item's index
int CountedSortByText(const wchar_t* a, uint32_t, const wchar_t* b, uint32_t) {
    ++s_compares;
    return StrCmp(a, b) > 0;
}

TEST_F(CtlDropListTest, TextsAnsweredAtOnceAreSortedOnceAFill) {
    const uint32_t N = 128;
    for (uint32_t i = 0; i < N; ++i)
        s_indexOf[Coded(600 + i)] = i;
    FrameTextSetDecodeHook([](FrameId frameId, const wchar_t* coded, uint32_t key) {
        // Item i reads as a name that sorts in reverse order.
        const std::wstring name = L"n" + std::to_wstring(2000 - s_indexOf.at(coded));
        FrameTextDeliverDecoded(frameId, key, name.c_str());
    });
    FrameId d = Control(parent, CtlDropListProc, 0, {100, 400}, {120, 20}, 1);
    CtlDropListSetSort(d, CountedSortByText);
    s_compares = 0;
    for (uint32_t i = 0; i < N; ++i)
        CtlDropListAddItem(d, Coded(600 + i).c_str(), i);
    EXPECT_EQ(s_compares, 0u) << "nothing sorted while adding";
    CtlDropListSetSelection(d, 0);  // the first by name: the last added
    EXPECT_LE(s_compares, 2 * N * 7) << "one sort of " << N;
    EXPECT_EQ(CtlDropListGetItemData(d, 0), N - 1);
    EXPECT_EQ(CtlDropListGetItemData(d, N - 1), 0u);
    // A font change answered at once: one sort again, the selection kept.
    s_compares = 0;
    const FrameMsgFontSet fontSet = {0, 0};
    FrameSendObj(FrameGetObject(d), FRAME_MSG_FONT_SET, &fontSet, nullptr);
    EXPECT_EQ(Selected(d), L"n" + std::to_wstring(2000 - (N - 1)));
    EXPECT_LE(s_compares, 2 * N * 7);
    EXPECT_EQ(CtlDropListGetItemData(d, CtlDropListGetSelection(d)), N - 1);
}

TEST_F(CtlDropListTest, TheMouseOpensPicksAndThePopupGoesAboveNearTheBottom) {
    FrameId d = Drop({L"ash", L"birch", L"cedar"}, CTL_STYLE_FOCUSABLE, {100, 400});
    Press({150, 410});
    Release({150, 410});
    ASSERT_TRUE(CtlDropListIsOpen(d));
    Pass();
    FrameRectF r = Placed(FrameGetChild(d, CTL_LIST));
    EXPECT_LE(r.y1, 0.0f);  // under the list
    EXPECT_EQ(TakeNotes(), "1:8:0");
    // An activated row becomes the selection and closes the popup.
    const CtlListNotifyPoint point = {2, 0, 0};
    FrameNotify(FrameGetChild(d, CTL_LIST), CTL_LIST_NOTIFY_ACTIVATE, (uintptr_t)&point, 0);
    EXPECT_EQ(Selected(d), L"cedar");
    EXPECT_FALSE(CtlDropListIsOpen(d));
    EXPECT_EQ(TakeNotes(), "1:6:2 1:7:0");
    // A press on an open drop list closes it.
    Press({150, 410});
    Release({150, 410});
    Press({150, 410});
    Release({150, 410});
    EXPECT_FALSE(CtlDropListIsOpen(d));
    // Near the screen's bottom the popup opens above.
    FrameId low = Drop({L"one", L"two", L"three"}, CTL_STYLE_FOCUSABLE, {400, 10});
    FrameSendMsg(low, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
    DeliverAll({L"one", L"two", L"three"});  // the popup's own rows
    Pass();
    Pass();
    r = Placed(FrameGetChild(low, CTL_LIST));
    EXPECT_GE(r.y0, 20.0f);
    // Losing the focus closes it.
    FrameSetFocus(low);
    FrameSetFocus(0);
    EXPECT_FALSE(CtlDropListIsOpen(low));
}

}  // namespace ctldroplist_test
