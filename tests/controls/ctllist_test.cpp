// The multi-column list: selection by click and key, the header, removal,
// paging, pending texts, changes, reads and finds that never pass what an
// item holds, stale decodes, column widths, and a one-row scroll that keeps
// the models of the rows that stay in view.
#include "ctlfixture.h"

#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include <algorithm>
#include <set>

namespace ctllist_test {

std::vector<uint32_t> s_textMsgs;  // the text messages (89 to 91) the list sent itself

int32_t NoteTextMsgs(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId >= CTL_LIST_MSG_DRAW_TEXT && hdr->msgId <= CTL_LIST_MSG_DRAW_TEXT_SELECTED)
        s_textMsgs.push_back(hdr->msgId);
    return FrameDefProc(hdr, payload, reply);
}

class CtlListTest : public CtlTest {
protected:
    // A list at (100, 100), 300 wide and ten lines high.
    FrameId List(uint32_t style = 0, const CtlListCreate* create = nullptr, Vec2 size = {300, 10 * CTL_LINE}) {
        if (!parent) {
            parent = Parent();
            RecordNotifications(parent);
        }
        FrameId l = Control(parent, CtlListProc, style, {100, 100}, size, 1, (uintptr_t)create);
        return l;
    }
    // Rows of one column named "r<n>" by insertion order; flags per row.
    void AddRows(FrameId list, unsigned count, uint32_t flags = 0) {
        for (unsigned i = 0; i < count; ++i) {
            std::wstring coded = Coded(1);
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_VALUE;
            item.text = coded.data();
            item.flags = flags;
            item.value = named;
            CtlListInsert(list, &item);
            DeliverLast(list, L"r" + std::to_wstring(named++));
        }
    }
    static void DeliverLast(FrameId list, const std::wstring& text) {
        ASSERT_FALSE(s_asks.empty());
        EXPECT_TRUE(Deliver(list, text.c_str(), s_asks.back().key));
    }
    // The decoded text of a row's first item ("" when none).
    static std::wstring Text(FrameId list, uint32_t row, uint32_t column = 0) {
        wchar_t buffer[32] = L"";
        CtlListItem q = {};
        q.fieldMask = CtlListItem::FIELD_TEXT;
        q.index = row;
        q.column = column;
        q.text = buffer;
        q.textCapacity = 32;
        FrameSendMsg(list, CTL_LIST_MSG_READ, &q, nullptr);
        return buffer;
    }
    // The screen point inside the n-th row from the top (no header, top 0).
    static Vec2 RowAt(unsigned n) { return Vec2{110, 100 + 10 * CTL_LINE - CTL_LINE * (float)n - CTL_LINE / 2}; }
    static std::string Sel(uint32_t row) { return "1:17:" + std::to_string(row); }
    FrameId parent = 0;
    unsigned named = 0;
};

TEST_F(CtlListTest, ClicksAndKeysSelectOnlySelectableRowsAndSay17EveryTime) {
    FrameId list = List(CTL_STYLE_FOCUSABLE);
    AddRows(list, 2);
    AddRows(list, 1, CTL_LIST_ITEM_NOT_SELECTABLE);  // r2
    AddRows(list, 2);
    Pass();
    TakeNotes();
    Press(RowAt(1));
    Release(RowAt(1));
    EXPECT_NE(TakeNotes().find(Sel(1)), std::string::npos);
    EXPECT_EQ(CtlListGetSelection(list), 1);
    // Keys step over the row that cannot be selected.
    Key(28);
    EXPECT_EQ(TakeNotes(), Sel(3));
    Key(31);
    EXPECT_EQ(TakeNotes(), Sel(1));
    Key(29);
    Key(29);  // nothing above row 0: it stays, and says so
    EXPECT_EQ(TakeNotes(), Sel(0) + " " + Sel(0));
    Key('A');
    EXPECT_EQ(TakeNotes(), Sel(0));
    // A click on it does nothing; a request selects nothing and clears the selection.
    Press(RowAt(2));
    Release(RowAt(2));
    EXPECT_EQ(CtlListGetSelection(list), 0);
    TakeNotes();
    FrameSendMsg(list, CTL_LIST_MSG_SELECT, (const void*)(uintptr_t)2, nullptr);
    EXPECT_EQ(CtlListGetSelection(list), -1);
    EXPECT_EQ(TakeNotes(), "");
    // Nothing selected: Up starts from the last row.
    Key(31);
    EXPECT_EQ(TakeNotes(), Sel(4));
}

TEST_F(CtlListTest, AHeaderStaysOnTopUnselectedAndOutOfTheScrollRange) {
    std::wstring title = Coded(5);
    CtlListItem headerItem = {};
    headerItem.fieldMask = CtlListItem::FIELD_TEXT;
    headerItem.text = title.data();
    const CtlListCreate create = {1, nullptr, &headerItem};
    FrameId list = List(CTL_STYLE_FOCUSABLE | CTL_LIST_STYLE_HEADER, &create);
    DeliverLast(list, L"Name");
    AddRows(list, 20);
    Pass();
    EXPECT_EQ(CtlListCount(list), 21u);
    CtlScrollRange range = {-1, -1};
    CtlScrollGetRange(FrameGetChild(list, 0), &range);
    EXPECT_EQ(range.max, 19);  // 20 item rows
    TakeNotes();
    FrameSetFocus(list);
    Key(28);
    Key(29);
    EXPECT_EQ(TakeNotes(), Sel(1) + " " + Sel(1));
    // Scrolled by five, the header is still drawn at the top, row 6 under it.
    CtlListSetTop(list, 5);
    Pass();
    CtlListHitTest hit = {10, 10 * CTL_LINE - 1, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    EXPECT_EQ(hit.row, 0u);
    hit = CtlListHitTest{10, 9 * CTL_LINE - 1, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    EXPECT_EQ(hit.row, 6u);
    // Nine item rows fit under the header: the top goes no further than 11.
    CtlListSetTop(list, 100);
    EXPECT_EQ(CtlListGetTop(list), 11);
    // Clear keeps the header.
    CtlListClear(list);
    EXPECT_EQ(CtlListCount(list), 1u);
    EXPECT_EQ(Text(list, 0), L"Name");
}

TEST_F(CtlListTest, RemovalPassesTheSelectionOnAndRenumbersIt) {
    FrameId list = List();
    AddRows(list, 2);
    AddRows(list, 1, CTL_LIST_ITEM_NOT_SELECTABLE);
    AddRows(list, 2);
    CtlListSelect(list, 4);
    TakeNotes();
    CtlListRemove(list, 4);  // the last row: the nearest selectable above is 3
    EXPECT_EQ(TakeNotes(), "1:7:4 " + Sel(3));
    CtlListRemove(list, 3);  // above it 2 cannot be selected: 1 is taken
    EXPECT_EQ(TakeNotes(), "1:7:3 " + Sel(1));
    CtlListRemove(list, 0);  // before it: renumbered silently
    EXPECT_EQ(TakeNotes(), "1:7:0");
    EXPECT_EQ(CtlListGetSelection(list), 0);
    EXPECT_EQ(Text(list, 0), L"r1");
    CtlListRemove(list, CTL_LIST_NONE);  // the selection; below it row 0 (r2) cannot be selected
    EXPECT_EQ(TakeNotes(), "1:7:0 " + Sel(CTL_LIST_NONE));
    CtlListRemove(list, 7);  // not there
    EXPECT_EQ(TakeNotes(), "");
    EXPECT_EQ(CtlListCount(list), 1u);
}

// A list that goes frees its rows as a removal does: the parent hears 7 for
// each, last first, the header too; a parent that destroys the list again
// at the first still hears of each row once.
TEST_F(CtlListTest, DestructionSaysSevenForEveryRowLastFirst) {
    CtlListItem header = {};
    const CtlListCreate create = {1, nullptr, &header};
    FrameId list = List(CTL_LIST_STYLE_HEADER, &create);
    AddRows(list, 3);
    TakeNotes();
    FrameDestroy(list);
    EXPECT_EQ(TakeNotes(), "1:7:3 1:7:2 1:7:1 1:7:0");

    list = List();
    AddRows(list, 3);
    TakeNotes();
    spy.On(parent, FRAME_MSG_NOTIFY, [list](const FrameMsgHdr*, const void*, void*) { FrameDestroy(list); });
    FrameDestroy(list);
    EXPECT_EQ(TakeNotes(), "1:7:2 1:7:1 1:7:0");
    EXPECT_FALSE(FrameIsValid(list));
}

TEST_F(CtlListTest, TheBarsPagesGoDownByVisibleLessOneAndUpByVisiblePlusOne) {
    FrameId list = List();
    AddRows(list, 50);
    Pass();
    const FrameId bar = FrameGetChild(list, 0);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameIsShown(bar));
    struct Step {
        uint32_t notifyId;
        uintptr_t data;
        int32_t top;
    } steps[] = {
        {CTL_SCROLL_NOTIFY_PAGE_MAX, 0, 9},  {CTL_SCROLL_NOTIFY_PAGE_MAX, 0, 18}, {CTL_SCROLL_NOTIFY_PAGE_MIN, 0, 7},
        {CTL_SCROLL_NOTIFY_LINE_MAX, 0, 8},  {CTL_SCROLL_NOTIFY_LINE_MIN, 0, 7},  {CTL_SCROLL_NOTIFY_POSITION, 45, 40},
        {CTL_SCROLL_NOTIFY_PAGE_MIN, 0, 29}, {CTL_SCROLL_NOTIFY_POSITION, 0, 0},  {CTL_SCROLL_NOTIFY_LINE_MIN, 0, 0},
    };
    for (const Step& s : steps) {
        FrameNotify(bar, s.notifyId, s.data, 0);
        Pass();
        EXPECT_EQ(CtlListGetTop(list), s.top) << s.notifyId;
        EXPECT_EQ(CtlScrollGetPos(bar), s.top) << s.notifyId;
    }
    // Few rows: no bar.
    FrameId small = List();
    AddRows(small, 3);
    Pass();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(small, 0)));
}

TEST_F(CtlListTest, APendingTextIsAThinLineOfThreeUnitsUntilItArrivesAndStaleDecodesAreIgnored) {
    FrameId list = List();
    std::wstring coded = Coded(9);
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT;
    item.text = coded.data();
    CtlListInsert(list, &item);
    const uint32_t firstKey = s_asks.back().key;
    EXPECT_EQ(FrameMeasureUnbounded(list).y, 3);
    Pass();
    EXPECT_EQ(Layer(list, 6).Count(), 1u);  // the line
    // A new text: the old key's decode is no longer awaited.
    item.index = 0;
    CtlListItem change = item;
    FrameSendMsg(list, CTL_LIST_MSG_CHANGE, &change, nullptr);
    EXPECT_FALSE(Deliver(list, L"old", firstKey));
    FrameMsgTextDecoded stale = {firstKey, L"old"};
    FrameSendObj(FrameLookup(list), FRAME_MSG_TEXT_DECODED, &stale, nullptr);
    EXPECT_EQ(Text(list, 0), L"");
    DeliverLast(list, L"Arrived");
    EXPECT_EQ(FrameMeasureUnbounded(list).y, CTL_LINE);
    EXPECT_EQ(Text(list, 0), L"Arrived");
    // Removed before its decode: the decode finds nothing.
    AddRows(list, 0);
    CtlListInsert(list, &item);
    const uint32_t key = s_asks.back().key;
    CtlListRemove(list, 1);
    FrameMsgTextDecoded late = {key, L"late"};
    FrameSendObj(FrameLookup(list), FRAME_MSG_TEXT_DECODED, &late, nullptr);
    EXPECT_EQ(CtlListCount(list), 1u);
    Pass();
}

TEST_F(CtlListTest, AChangeNamingOnlyTheTextDropsTheItemsOwnColours) {
    FrameId list = List();
    FrameAddClass(list, NoteTextMsgs, CLASS_FLAG_DISPATCHABLE);
    std::wstring coded = Coded(1);
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_COLORS;
    item.text = coded.data();
    item.color1 = 0xFF00FF00;
    item.color2 = 0xFFFF0000;
    CtlListInsert(list, &item);
    DeliverLast(list, L"green");
    s_textMsgs.clear();
    Pass();
    EXPECT_EQ(s_textMsgs, std::vector<uint32_t>{});  // drawn in its own colours
    CtlListItem change = {};
    change.fieldMask = CtlListItem::FIELD_TEXT;
    change.text = coded.data();
    change.index = 0;
    FrameSendMsg(list, CTL_LIST_MSG_CHANGE, &change, nullptr);
    DeliverLast(list, L"plain");
    Pass();
    EXPECT_EQ(s_textMsgs, std::vector<uint32_t>{CTL_LIST_MSG_DRAW_TEXT});
    s_textMsgs.clear();
    CtlListSelect(list, 0);
    Pass();
    EXPECT_EQ(s_textMsgs, std::vector<uint32_t>{CTL_LIST_MSG_DRAW_TEXT_SELECTED});
}

// Reads, finds and hit tests go no further than the item and the rows hold.
TEST_F(CtlListTest, ReadsFindsAndHitTestsStayInsideWhatIsThere) {
    const float widths[1] = {0.5f};
    const CtlListCreate create = {2, widths, nullptr};
    FrameId list = List(0, &create);
    uint32_t images[3] = {7, 8, 9};
    uint8_t data[4] = {1, 2, 3, 4};
    CtlListItem items[2] = {};
    items[0].fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA | CtlListItem::FIELD_VALUE;
    items[0].images = images;
    items[0].imageCount = 2;
    items[0].data = data;
    items[0].dataBytes = 3;
    items[0].value = 42;
    CtlListInsert(list, items);
    Pass();

    uint32_t gotImages[8] = {};
    uint8_t gotData[8] = {};
    CtlListItem q = {};
    q.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA | CtlListItem::FIELD_VALUE;
    q.images = gotImages;
    q.imageCount = 8;
    q.data = gotData;
    q.dataBytes = 8;
    FrameSendMsg(list, CTL_LIST_MSG_READ, &q, nullptr);
    EXPECT_EQ(q.imageCount, 2u);
    EXPECT_EQ(gotImages[1], 8u);
    EXPECT_EQ(gotImages[2], 0u);
    EXPECT_EQ(gotData[2], 3u);
    EXPECT_EQ(gotData[3], 0u);
    EXPECT_EQ(q.value, 42u);
    // Rows and columns that are not there read nothing.
    for (uint32_t row : {1u, 1000u, CTL_LIST_NONE}) {
        CtlListItem none = q;
        none.index = row;
        FrameSendMsg(list, CTL_LIST_MSG_READ, &none, nullptr);
        EXPECT_EQ(none.index, CTL_LIST_NONE) << row;
    }
    CtlListItem col = q;
    col.column = 5;
    FrameSendMsg(list, CTL_LIST_MSG_READ, &col, nullptr);
    EXPECT_EQ(col.index, CTL_LIST_NONE);

    // A find for more images or data than the item holds matches nothing.
    struct Case {
        uint32_t mask, imageCount, dataBytes;
        uint32_t row;
    } cases[] = {
        {CtlListItem::FIELD_IMAGES, 2, 0, 0},
        {CtlListItem::FIELD_IMAGES, 3, 0, CTL_LIST_NONE},
        {CtlListItem::FIELD_DATA, 0, 3, 0},
        {CtlListItem::FIELD_DATA, 0, 4, CTL_LIST_NONE},
        {CtlListItem::FIELD_VALUE | CtlListItem::FIELD_DATA, 0, 2, 0},
    };
    for (const Case& c : cases) {
        CtlListItem f = {};
        f.fieldMask = c.mask;
        f.images = images;
        f.imageCount = c.imageCount;
        f.data = data;
        f.dataBytes = c.dataBytes;
        f.value = 42;
        FrameSendMsg(list, CTL_LIST_MSG_FIND, &f, nullptr);
        EXPECT_EQ(f.index, c.row) << c.mask << " " << c.imageCount << " " << c.dataBytes;
    }
    // Below the last row, and right of the columns: no field.
    struct Hit {
        float x, y;
        uint32_t row, column;
    } hits[] = {{10, 139, 0, 0}, {160, 139, 0, 1}, {10, 100, CTL_LIST_NONE, CTL_LIST_NONE},
                {-5, 139, CTL_LIST_NONE, CTL_LIST_NONE}};
    for (const Hit& h : hits) {
        CtlListHitTest t = {h.x, h.y, 0, 0};
        FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
        EXPECT_EQ(t.row, h.row) << h.x << " " << h.y;
        EXPECT_EQ(t.column, h.column) << h.x << " " << h.y;
    }
}

TEST_F(CtlListTest, ColumnsShareTheWidthLeftAfterTheSpacing) {
    // Two columns of {0.5}: 0.5 and 0.5 of 300 wide.
    const float widths[1] = {0.5f};
    const CtlListCreate create = {2, widths, nullptr};
    FrameId list = List(0, &create);
    CtlListItem items[2] = {};
    CtlListInsert(list, items);
    Pass();
    CtlListHitTest t = {149, 139, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
    EXPECT_EQ(t.column, 0u);
    t = CtlListHitTest{150, 139, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
    EXPECT_EQ(t.column, 1u);
}

int32_t SpacedMetrics(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == CTL_LIST_MSG_METRICS && reply) {
        *(CtlListMetrics*)reply = CtlListMetrics{nullptr, 2, 3, 4, 5, 0, 10};
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Layout takes the column spacing once per column, the measure once per gap.
TEST_F(CtlListTest, LayoutAndMeasureCountTheColumnSpacingDifferently) {
    const float widths[1] = {0.5f};
    const CtlListCreate create = {2, widths, nullptr};
    FrameId list = List(0, &create);
    FrameAddClass(list, SpacedMetrics, CLASS_FLAG_DISPATCHABLE);
    CtlListItem items[2] = {};
    CtlListInsert(list, items);
    FrameInvalidateLayout(list);
    Pass();
    // Content width 300 - (2 + 4 + 10 x 2) = 274: column 0 is 2..139, column 1 starts at 2 + 10 + 137.
    struct Hit {
        float x;
        uint32_t column;
    } hits[] = {{138.9f, 0}, {144, CTL_LIST_NONE}, {149.1f, 1}, {285.9f, 1}, {286.1f, CTL_LIST_NONE}};
    for (const Hit& h : hits) {
        CtlListHitTest t = {h.x, 125, 0, 0};
        FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
        EXPECT_EQ(t.column, h.column) << h.x;
    }
    // Empty items measure {0, one line}: 2 + 10 + 4 wide, 3 + 14 + 5 high.
    const Vec2 size = FrameMeasureUnbounded(list);
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 22);
}

TEST_F(CtlListTest, AOneRowScrollOfTenThousandRowsKeepsTheModelsOfTheRowsThatStay) {
    FrameId list = List();
    AddRows(list, 10000);
    Pass();
    auto models = [&] {
        // The models themselves: the layer holds handles of its own to them.
        std::set<const void*> out;
        for (HGrModel m : Layer(list, 6))
            out.insert(IGrModelFromHandle(m));
        return out;
    };
    const std::set<const void*> before = models();
    EXPECT_EQ(before.size(), 10u);
    CtlListSetTop(list, 1);
    Pass();
    const std::set<const void*> after = models();
    std::vector<const void*> kept;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(kept));
    EXPECT_EQ(after.size(), 10u);
    EXPECT_EQ(kept.size(), 9u);  // one new row, no other model built
    CtlListClear(list);
    Pass();
}

// The rows the records of notifications 6, 8, 10, 16, 18 and 19 name.
TEST_F(CtlListTest, ReleasesActivateAndHoverEntersAndLeavesItems) {
    FrameId list = List();
    AddRows(list, 3);
    Pass();
    std::string rows;
    spy.On(parent, FRAME_MSG_NOTIFY, [&rows](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        uint32_t row = CTL_LIST_NONE;
        switch (n->notifyId) {
        case CTL_LIST_NOTIFY_DOUBLE_CLICK: row = ((const CtlListNotifyClick*)n->notifyData)->row; break;
        case CTL_LIST_NOTIFY_PRESS: row = ((const CtlListNotifyPress*)n->notifyData)->row; break;
        case CTL_LIST_NOTIFY_ACTIVATE:
        case CTL_LIST_NOTIFY_CONTEXT: row = ((const CtlListNotifyPoint*)n->notifyData)->row; break;
        case CTL_LIST_NOTIFY_HOVER_ENTER:
        case CTL_LIST_NOTIFY_HOVER_LEAVE: row = ((const CtlListNotifyHover*)n->notifyData)->row; break;
        default: return;
        }
        rows += (rows.empty() ? "" : " ") + std::to_string(n->notifyId) + ":" + std::to_string(row);
    }, -1);
    MoveTo(RowAt(0));
    MoveTo(RowAt(2));
    Press(RowAt(2));
    Release(RowAt(2));
    Press(RowAt(1), 2);  // any button selects; the right one asks for the context
    Release(RowAt(1), 2);
    MoveTo({600, 600});
    EXPECT_EQ(rows, "18:0 19:0 18:2 8:2 10:2 19:2 18:1 16:1 19:1");
}

int32_t s_ownerHeight = 20;

TEST_F(CtlListTest, FromTheBottomUpTheWheelAndTheBarRunTheOtherWayAndOwnersMeasure) {
    FrameId list = List(CTL_LIST_STYLE_ORIGIN_BOTTOM | CTL_LIST_STYLE_OWNER_DRAW);
    spy.On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == CTL_LIST_NOTIFY_OWNER_MEASURE)
            *((const CtlListOwnerMeasure*)n->notifyData)->size = Vec2{50, (float)s_ownerHeight};
    }, -1);
    AddRows(list, 30);
    Pass();
    // Rows of 20: seven fit in 140, row 0 at the bottom.
    CtlListHitTest t = {10, 5, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
    EXPECT_EQ(t.row, 0u);
    t = CtlListHitTest{10, 125, 0, 0};
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
    EXPECT_EQ(t.row, 6u);
    const FrameId bar = FrameGetChild(list, 0);
    EXPECT_EQ(CtlScrollGetPos(bar), 30 - 7);  // mirrored
    FrameMsgMouse wheel = {1, 0, 10, 10, 1, 0, 0};
    FrameSendObj(FrameLookup(list), FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    EXPECT_EQ(CtlListGetTop(list), 1);
    FrameNotify(bar, CTL_SCROLL_NOTIFY_LINE_MAX, 0, 0);
    EXPECT_EQ(CtlListGetTop(list), 0);
    FrameNotify(bar, CTL_SCROLL_NOTIFY_POSITION, 3, 0);
    EXPECT_EQ(CtlListGetTop(list), 20);
    Pass();
    EXPECT_EQ(CtlScrollGetPos(bar), 3);
    // A move renumbers the selection with its row.
    CtlListSelect(list, 25);
    const CtlListMove move = {25, 2};
    FrameSendMsg(list, CTL_LIST_MSG_MOVE, &move, nullptr);
    EXPECT_EQ(CtlListGetSelection(list), 2);
    EXPECT_EQ(Text(list, 2), L"r25");
    EXPECT_EQ(Text(list, 3), L"r2");
    Pass();
}

// The owner destroys the list while the list measures its rows for the
// layout; nothing of it may be touched after the notification.
TEST_F(CtlListTest, AnOwnerMayDestroyTheListAtAMeasure) {
    FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW);
    AddRows(list, 5);
    int measures = 0;
    spy.On(parent, FRAME_MSG_NOTIFY, [&measures](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == CTL_LIST_NOTIFY_OWNER_MEASURE && ++measures == 3)
            FrameDestroy(n->frameId);
    }, -1);
    Pass();
    EXPECT_EQ(measures, 3);
    EXPECT_FALSE(FrameIsValid(list));
}

}  // namespace ctllist_test
