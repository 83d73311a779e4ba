// The frame list: sorted insertion and the full merge sort against
// std::stable_sort, stacking and measuring, hidden items, relation queries,
// passed-on notifications, and the selecting list's selection moves.
#include "ctlfixture.h"

#include "engine/controls/ctlframelist.h"

#include <algorithm>
#include <random>

namespace ctlframelist_test {

// Items of the tests: the create parameter holds a sort key (low 16 bits),
// a height (bits 16 to 23) and a width (bits 24 to 31); the key is kept as
// the frame's user data.  Messages 70 and 71 are traced.
std::vector<std::string> s_trace;
unsigned s_compares = 0;

uintptr_t ItemParam(uint32_t key, uint32_t width = 40, uint32_t height = 10) {
    return key | (height << 16) | (width << 24);
}

int32_t ItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uintptr_t param = ((const FrameMsgCreate*)payload)->createParam;
        *hdr->param = new uintptr_t(param);
        FrameSetUserData(hdr->frameId, (uint32_t)(param & 0xFFFF));
        break;
    }
    case FRAME_MSG_DESTROY:
        delete (uintptr_t*)*hdr->param;
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t param = (uint32_t)*(const uintptr_t*)*hdr->param;
        *((const FrameMsgMeasure*)payload)->result = Vec2{(float)(param >> 24), (float)((param >> 16) & 0xFF)};
        return 0;
    }
    case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
    case CTL_FRAMELIST_ITEM_MSG_SELECTED:
        s_trace.push_back(std::to_string(hdr->msgId) + " " + std::to_string(FrameGetChildCode(hdr->frameId)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

int ByKey(FrameId a, FrameId b) {
    ++s_compares;
    return FrameGetUserData(a) > FrameGetUserData(b);
}

class CtlFrameListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_trace.clear();
        s_compares = 0;
        parent = Parent();
        // Selection notifications join the items' trace; item
        // notifications are noted with the record they carry.
        spy.On(parent, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
                s_trace.push_back("item " + std::to_string(item->controlId) + ":" + std::to_string(item->notifyId) +
                                  ":" + std::to_string(item->notifyData));
            } else if (n->notifyId >= FRAME_NOTIFY_EX) {
                s_trace.push_back("note " + std::to_string(n->notifyId) + " " + std::to_string(n->notifyData));
            }
        }, -1);
    }

    FrameId List(uint32_t style = 0, FrameProc proc = CtlFrameListProc) {
        return Control(parent, proc, style, {100, 100}, {100, 100}, 5);
    }
    static FrameId Add(FrameId list, int32_t code, uint32_t key, uint32_t width = 40, uint32_t height = 10) {
        return CtlFrameListAddItem(list, 0, code, ItemProc, ItemParam(key, width, height));
    }
    // The item codes in list order.
    static std::string Order(FrameId list) {
        std::vector<std::string> codes;
        for (FrameId f = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); f;
             f = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, f))
            codes.push_back(std::to_string(FrameGetChildCode(f)));
        return Join(codes, " ");
    }
    static std::string TakeTrace() {
        std::string out = Join(s_trace, ", ");
        s_trace.clear();
        return out;
    }

    FrameId parent = 0;
};

TEST_F(CtlFrameListTest, SortedInsertionPutsEqualsAfterInnerItemsButBeforeTheFirst) {
    FrameId list = List();
    CtlFrameListSetSortHandler(list, ByKey);
    Add(list, 3, 3);
    Add(list, 1, 1);
    Add(list, 2, 2);
    EXPECT_EQ(Order(list), "1 2 3");
    Add(list, 20, 2);  // equal to an inner item: after it
    EXPECT_EQ(Order(list), "1 2 20 3");
    Add(list, 10, 1);  // equal to the first: before it
    EXPECT_EQ(Order(list), "10 1 2 20 3");
    Add(list, 40, 4);
    EXPECT_EQ(Order(list), "10 1 2 20 3 40");
    // A move breaks the order until the next sort, which is stable.
    CtlFrameListMoveItem(list, 40, CTL_FRAMELIST_RELATION_FIRST, 0);
    CtlFrameListMoveItem(list, 3, CTL_FRAMELIST_RELATION_PREV, 1);
    EXPECT_EQ(Order(list), "40 10 3 1 2 20");
    CtlFrameListMoveItem(list, 10, CTL_FRAMELIST_RELATION_LAST, 0);
    CtlFrameListMoveItem(list, 2, CTL_FRAMELIST_RELATION_NEXT, 10);
    EXPECT_EQ(Order(list), "40 3 1 20 10 2");
    CtlFrameListSortItems(list);
    EXPECT_EQ(Order(list), "1 10 20 2 3 40");
    // One item's key changes: re-inserting it alone finds its place.
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 40), 0);
    CtlFrameListResortItem(list, 40);
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 1), 5);
    CtlFrameListResortItem(list, 1);
    EXPECT_EQ(Order(list), "40 10 20 2 3 1");
}

TEST_F(CtlFrameListTest, TheFullSortOrdersAsStdStableSort) {
    std::mt19937 random(64);
    for (uint32_t keys : {1000u, 30u, 1u}) {
        FrameId list = List();
        std::vector<std::pair<uint32_t, int32_t>> expected;
        for (int32_t code = 1; code <= 1000; ++code) {
            const uint32_t key = random() % keys;
            Add(list, code, key);
            expected.push_back({key, code});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string want;
        for (const auto& e : expected)
            want += (want.empty() ? "" : " ") + std::to_string(e.second);
        s_compares = 0;
        CtlFrameListSetSortHandler(list, ByKey);  // a new handler sorts at once
        EXPECT_EQ(Order(list), want) << keys << " keys";
        EXPECT_LE(s_compares, 1000u * 10u) << keys << " keys";  // n log2 n
        FrameDestroy(list);
    }
    // Sorted insertion of random keys keeps the list ordered.
    FrameId list = List();
    CtlFrameListSetSortHandler(list, ByKey);
    for (int32_t code = 1; code <= 300; ++code)
        Add(list, code, random() % 50);
    uint32_t previous = 0;
    for (FrameId f = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); f;
         f = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, f)) {
        EXPECT_LE(previous, FrameGetUserData(f));
        previous = FrameGetUserData(f);
    }
}

// Sorted insertion in a list that also loses, moves and re-sorts items, and
// is moved out of order behind its back, against the insertion rule on a
// plain array: an item goes before the tail of the items that belong after
// it, and before the first item when it does not belong after that one.
TEST_F(CtlFrameListTest, SortedInsertionFollowsTheRuleThroughEveryOtherChange) {
    struct Item {
        int32_t  code;
        uint32_t key;
    };
    std::mt19937 random(169);
    for (uint32_t keys : {2u, 40u, 5000u}) {
        FrameId list = List();
        CtlFrameListSetSortHandler(list, ByKey);
        std::vector<Item> want;
        int32_t next = 1;
        for (int step = 0; step < 1500; ++step) {
            const unsigned what = random() % 20;
            if (what < 14 || want.empty()) {
                const Item item = {next++, (uint32_t)(random() % keys)};
                size_t at = want.size();
                if (!want.empty() && !(item.key > want[0].key))
                    at = 0;
                else
                    while (at > 0 && want[at - 1].key > item.key)
                        --at;
                want.insert(want.begin() + at, item);
                Add(list, item.code, item.key);
            } else if (what < 16) {
                const size_t at = random() % want.size();
                CtlFrameListRemoveItem(list, want[at].code);
                want.erase(want.begin() + at);
            } else if (what < 18) {
                // Out of order until the next sort; items added meanwhile walk.
                const size_t at = random() % want.size();
                const Item item = want[at];
                want.erase(want.begin() + at);
                if (what == 16) {
                    CtlFrameListMoveItem(list, item.code, CTL_FRAMELIST_RELATION_FIRST, 0);
                    want.insert(want.begin(), item);
                } else {
                    FrameMoveSibling(CtlFrameListGetItemFrameId(list, item.code), 1, 0);
                    want.push_back(item);
                }
            } else if (what == 18) {
                CtlFrameListSortItems(list);
                std::stable_sort(want.begin(), want.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
            } else if (random() % 8 == 0) {
                CtlFrameListClear(list);
                want.clear();
            }
            std::string expected;
            for (const Item& item : want)
                expected += (expected.empty() ? "" : " ") + std::to_string(item.code);
            ASSERT_EQ(Order(list), expected) << keys << " keys, step " << step;
        }
        FrameDestroy(list);
    }
}

// A sort handler that destroys its list while a new item finds its place.
FrameId s_doomed = 0;
int DestroyingByKey(FrameId a, FrameId b) {
    const uint32_t keyA = FrameGetUserData(a), keyB = FrameGetUserData(b);
    if (s_doomed && keyA == 7) {
        FrameDestroy(s_doomed);
        s_doomed = 0;
    }
    return keyA > keyB;
}

TEST_F(CtlFrameListTest, ASortHandlerMayDestroyTheListDuringAnInsert) {
    for (bool moved : {false, true}) {  // the place found by halving; the order read again after a move
        FrameId list = List();
        CtlFrameListSetSortHandler(list, DestroyingByKey);
        for (int32_t code = 1; code <= 100; ++code)
            Add(list, code, code == 50 ? 7 : code < 50 ? 1 : 9);
        if (moved)
            CtlFrameListMoveItem(list, 100, CTL_FRAMELIST_RELATION_LAST, 0);
        s_doomed = list;
        EXPECT_TRUE(Add(list, 200, 8)) << moved;
        EXPECT_FALSE(FrameIsValid(list)) << moved;
        s_doomed = 0;
    }
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenItemsGiveUpTheirPlace) {
    for (uint32_t style : {0u, CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN}) {
        FrameId list = List(style);
        FrameId a = Add(list, 1, 0, 30, 10), b = Add(list, 2, 0, 60, 20), c = Add(list, 3, 0, 50, 30);
        Pass();
        EXPECT_EQ(Placed(a), (FrameRectF{0, 90, 100, 100}));
        EXPECT_EQ(Placed(b), (FrameRectF{0, 70, 100, 90}));
        EXPECT_EQ(Placed(c), (FrameRectF{0, 40, 100, 70}));
        Vec2 size = FrameMeasure(list, {200, 300});
        EXPECT_EQ(size.x, 200);
        EXPECT_EQ(size.y, 60);
        CtlFrameListShowItem(list, 2, false);
        EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
        Pass();
        const bool keep = style != 0;
        EXPECT_EQ(Placed(c), keep ? (FrameRectF{0, 40, 100, 70}) : (FrameRectF{0, 60, 100, 90})) << style;
        EXPECT_EQ(FrameMeasure(list, {200, 300}).y, keep ? 60 : 40) << style;
        FrameDestroy(list);
    }
    FrameId fit = List(CTL_FRAMELIST_STYLE_FIT_WIDTH);
    Add(fit, 1, 0, 30, 10);
    Add(fit, 2, 0, 60, 20);
    EXPECT_EQ(FrameMeasure(fit, {200, 300}).x, 60);
    // The item's rectangle in root coordinates (the list sits at 100, 100).
    Pass();
    FrameRectF rect;
    CtlFrameListGetItemRect(fit, 2, &rect);
    EXPECT_EQ(rect, (FrameRectF{100, 170, 200, 190}));
    EXPECT_FALSE(CtlFrameListIsEmpty(fit));
    CtlFrameListClear(fit);
    EXPECT_TRUE(CtlFrameListIsEmpty(fit));
}

// Handlers that place the items side by side and want their total width.
std::vector<FrameId> s_handled;
void SideBySide(const TArray<FrameId>* items, const FrameMsgLayout* layout) {
    s_handled.assign(items->begin(), items->end());
    float x = 0;
    for (FrameId item : *items) {
        FrameSetRect(item, Vec2{x, 0}, Vec2{25, layout->height});
        x += 25;
    }
}
void TotalWidth(const TArray<FrameId>* items, const FrameMsgMeasure* measure) {
    *measure->result = Vec2{25.0f * (float)items->Count(), 10};
}

TEST_F(CtlFrameListTest, HandlersPlaceAndMeasureTheItemsTheListWouldShow) {
    FrameId list = List();
    FrameId a = Add(list, 1, 0), b = Add(list, 2, 0), c = Add(list, 3, 0);
    CtlFrameListSetLayoutHandler(list, SideBySide);
    CtlFrameListSetMeasureHandler(list, TotalWidth);
    CtlFrameListShowItem(list, 2, false);
    Pass();
    EXPECT_EQ(s_handled, (std::vector<FrameId>{a, c}));
    EXPECT_EQ(Placed(c), (FrameRectF{25, 0, 50, 100}));
    EXPECT_EQ(FrameMeasure(list, {200, 300}).x, 50);
    // Back to the stock stacking.
    CtlFrameListSetLayoutHandler(list, nullptr);
    CtlFrameListShowItem(list, 2, true);
    Pass();
    EXPECT_EQ(Placed(b), (FrameRectF{0, 80, 100, 90}));
}

TEST_F(CtlFrameListTest, RelationQueriesCanSkipHiddenItems) {
    FrameId list = List();
    for (int32_t code = 1; code <= 5; ++code)
        Add(list, code, 0);
    CtlFrameListShowItem(list, 2, false);
    CtlFrameListShowItem(list, 5, false);
    struct Case {
        uint32_t relation;
        int32_t  sibling;
        int32_t  any, shown;
    } cases[] = {
        {CTL_FRAMELIST_RELATION_NEXT, 1, 2, 3}, {CTL_FRAMELIST_RELATION_PREV, 3, 2, 1},
        {CTL_FRAMELIST_RELATION_NEXT, 4, 5, 0}, {CTL_FRAMELIST_RELATION_NEXT, 5, 0, 0},
        {CTL_FRAMELIST_RELATION_PREV, 1, 0, 0}, {CTL_FRAMELIST_RELATION_FIRST, 0, 1, 1},
        {CTL_FRAMELIST_RELATION_LAST, 0, 5, 4},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        FrameId f = CtlFrameListGetRelatedItem(list, c.relation, c.sibling, &code);
        EXPECT_EQ(code, c.any) << c.relation << " " << c.sibling;
        EXPECT_EQ(f, CtlFrameListGetItemFrameId(list, c.any));
        f = CtlFrameListGetRelatedShownItem(list, c.relation, c.sibling, &code);
        EXPECT_EQ(code, c.shown) << c.relation << " " << c.sibling;
        EXPECT_EQ(f, CtlFrameListGetItemFrameId(list, c.shown));
    }
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentAsRecords) {
    FrameId list = List();
    FrameId item = Add(list, 7, 0);
    FrameNotify(item, 9, 41, 0);
    EXPECT_EQ(TakeTrace(), "item 7:9:41");
    // The selecting list keeps 6 and 7 for itself.
    FrameId select = List(0, CtlFrameListSelectProc);
    FrameSetRect(select, {300, 100}, {100, 100});
    FrameId a = Add(select, 1, 0);
    FrameNotify(a, 9, 2, 0);
    FrameNotify(a, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    EXPECT_EQ(TakeTrace(), "item 1:9:2, 71 1, note 8 1");
}

TEST_F(CtlFrameListTest, TheSelectionMovesInOrder) {
    FrameId list = List(0, CtlFrameListSelectProc);
    for (int32_t code = 1; code <= 4; ++code)
        Add(list, code, 0);
    CtlFrameListSelectItem(list, 2);
    EXPECT_EQ(TakeTrace(), "71 2, note 8 2");
    CtlFrameListSelectItem(list, 2);
    EXPECT_EQ(TakeTrace(), "");
    CtlFrameListSelectItem(list, 3);
    EXPECT_EQ(TakeTrace(), "70 2, note 7 2, 71 3, note 8 3");
    int32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 3);
    // Without SELECT_NEXT a removed, hidden or resigning selection is gone.
    CtlFrameListRemoveItem(list, 3);
    EXPECT_EQ(TakeTrace(), "70 3, note 7 3");
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    CtlFrameListSelectItem(list, 4);
    CtlFrameListShowItem(list, 4, false);
    EXPECT_EQ(TakeTrace(), "71 4, note 8 4, 70 4, note 7 4");
    CtlFrameListSelectItem(list, 1);
    FrameNotify(CtlFrameListGetItemFrameId(list, 1), CTL_FRAMELIST_ITEM_NOTIFY_UNSELECT, 0, 0);
    FrameNotify(CtlFrameListGetItemFrameId(list, 2), CTL_FRAMELIST_ITEM_NOTIFY_UNSELECT, 0, 0);  // not selected
    EXPECT_EQ(TakeTrace(), "71 1, note 8 1, 70 1, note 7 1");
    CtlFrameListSelectItem(list, 2);
    CtlFrameListClear(list);
    EXPECT_EQ(TakeTrace(), "71 2, note 8 2, 70 2, note 7 2");
    // An item destroyed behind the list's back gets no message; the parent
    // still hears that the selection went.
    Add(list, 5, 0);
    CtlFrameListSelectItem(list, 5);
    FrameDestroy(CtlFrameListGetItemFrameId(list, 5));
    CtlFrameListClearSelection(list);
    EXPECT_EQ(TakeTrace(), "71 5, note 8 5, note 7 5");
}

TEST_F(CtlFrameListTest, WithSelectNextTheNeighbourTakesTheSelection) {
    FrameId list = List(CTL_FRAMELIST_STYLE_SELECT_NEXT | CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    Add(list, 1, 0);
    EXPECT_EQ(TakeTrace(), "71 1, note 8 1");  // the first item added
    for (int32_t code = 2; code <= 5; ++code)
        Add(list, code, 0);
    EXPECT_EQ(TakeTrace(), "");
    CtlFrameListShowItem(list, 3, false);
    CtlFrameListSelectItem(list, 2);
    TakeTrace();
    CtlFrameListRemoveItem(list, 2);  // the next shown is 4
    EXPECT_EQ(TakeTrace(), "70 2, note 7 2, 71 4, note 8 4");
    CtlFrameListSelectItem(list, 5);
    TakeTrace();
    CtlFrameListRemoveItem(list, 5);  // the last: the previous shown
    EXPECT_EQ(TakeTrace(), "70 5, note 7 5, 71 4, note 8 4");
    CtlFrameListShowItem(list, 1, false);
    CtlFrameListRemoveItem(list, 4);  // nothing shown is left
    EXPECT_EQ(TakeTrace(), "70 4, note 7 4");
    int32_t code = -1;
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 0);
}

// An item of one list taken into another keeps its frame and children and
// lands where its key sorts; a taken first item of a list selecting its
// first is selected; a frame without the item styles is refused.
TEST_F(CtlFrameListTest, AnItemTakenFromAnotherListKeepsItsFrameAndSortsIn) {
    const FrameId from = List(), to = List(CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    CtlFrameListSetSortHandler(to, ByKey);
    const FrameId moved = Add(from, 1, 5), stays = Add(from, 2, 9);
    const FrameId inner = FrameCreate(moved, 0, 3, nullptr, 0, nullptr);
    ASSERT_TRUE(CtlFrameListTakeItem(to, moved, 50));
    EXPECT_EQ(TakeTrace(), "71 50, note 8 50") << "selected as the first item";
    EXPECT_EQ(Order(from), "2");
    EXPECT_EQ(CtlFrameListGetItemFrameId(to, 50), moved);
    EXPECT_EQ(FrameGetChild(moved, 3), inner);
    for (uint32_t key : {1u, 7u, 9u})
        Add(to, (int32_t)key, key);
    ASSERT_TRUE(CtlFrameListTakeItem(to, stays, 80));
    EXPECT_EQ(Order(to), "1 50 7 9 80") << "equal keys: after the inner item";
    EXPECT_TRUE(CtlFrameListIsEmpty(from));
    // Placed in its new list: stacked under the others, 10 high.
    Pass();
    FrameRectF r = {};
    CtlFrameListGetItemRect(to, 80, &r);
    EXPECT_EQ(r.y1 - r.y0, 10);
    EXPECT_EQ(TakeTrace(), "");

    const FrameId plain = FrameCreate(parent, 0, 9, ItemProc, ItemParam(2), nullptr);
    EXPECT_FALSE(CtlFrameListTakeItem(to, plain, 90));
    EXPECT_EQ(FrameGetParent(plain), parent);
    EXPECT_FALSE(CtlFrameListTakeItem(to, to, 91)) << "itself";
    EXPECT_EQ(Order(to), "1 50 7 9 80");

    // A hidden item taken as a list's only item is not selected.
    const FrameId empty = List(CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    const FrameId hidden = Add(from, 4, 3);
    CtlFrameListShowItem(from, 4, false);
    TakeTrace();
    ASSERT_TRUE(CtlFrameListTakeItem(empty, hidden, 60));
    EXPECT_EQ(TakeTrace(), "");
    int32_t code = -1;
    EXPECT_FALSE(CtlFrameListGetSelection(empty, &code));
}

}  // namespace ctlframelist_test
