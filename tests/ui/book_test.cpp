// The book reader: the bound book's page turner against worked figures, the
// gestures and their sounds, the window's requests through the item client
// (decoded from what it sends), the refusals of books and types past the
// tables, the contents' halves and entries, and the scroll, album and
// tablet.
#include "gmitemfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/game/book/bkint.h"
#include "vx/ui/game/item/inv.h"

#include <cmath>

namespace book_test {

using Strings = std::vector<std::string>;

// The turner on its own, with the sounds it plays.
struct TurnerRig {
    static Strings& Sounds() {
        static Strings s;
        return s;
    }
    static void Sound(uint32_t fileId) { Sounds().push_back(std::to_string(fileId)); }
    TurnerRig(uint32_t pages) {
        Sounds().clear();
        turner.sound = Sound;
        turner.SetPageCount(pages);
        turner.GoToNow(0);
    }
    // Steps of 1/60 s until the turner rests (at most max).
    unsigned Settle(unsigned max = 2000) {
        unsigned steps = 0;
        for (; steps < max && (turner.edge != turner.target || turner.front != turner.pageTarget); ++steps)
            turner.Step(1.0f / 60);
        turner.Step(1.0f / 60);
        return steps;
    }
    BkPageTurner turner;
};

// The worked figures of the spring: smoothing 0.15, 512 toward 0 at 60
// steps a second.
TEST(BookTurner, SpringFollowsWorkedFigures) {
    TurnerRig rig(3);
    BkPageTurner& t = rig.turner;
    t.smoothing = 0.15f;
    t.edge = 512;
    t.target = 0;
    t.pageTarget = t.front;
    t.Step(1.0f / 60);
    EXPECT_NEAR(t.edge, 501.1263f, 1e-3f);
    for (int i = 1; i < 10; ++i)
        t.Step(1.0f / 60);
    EXPECT_NEAR(t.edge, 178.9354f, 1e-3f);
    int step = 10;
    while (t.edge != 0 && step < 100) {
        t.Step(1.0f / 60);
        ++step;
    }
    EXPECT_EQ(step, 39) << "snaps to the target within one unit";
    EXPECT_EQ(t.velocity, 0.0f);
}

TEST(BookTurner, HitZones) {
    struct Case {
        float    x, y;
        uint32_t zone;
    };
    const Case cases[] = {
        {10, 10, 0},   {500, 10, 1},  {10, 440, 2},   {500, 440, 3}, {100, 200, 4}, {300, 200, 5},
        {63.9f, 63.9f, 0}, {64, 64, 4}, {448, 63, 1}, {255.9f, 1, 4}, {256, 1, 5},  {-1, 10, 6},
        {512, 10, 6},  {10, 450, 6},  {10, -0.1f, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BkPageTurner::Zone(c.x, c.y), c.zone) << c.x << ", " << c.y;
}

// Going from page 1 to 9 jumps to 6, then turns three pages with one
// riffle; a near page turns with a turn sound each.
TEST(BookTurner, FarPagesJumpThenTurn) {
    TurnerRig rig(12);
    BkPageTurner& t = rig.turner;
    t.GoToNow(1);
    t.GoTo(9);
    EXPECT_EQ(t.front, 6);
    EXPECT_EQ(t.turning, 7);
    EXPECT_EQ(t.direction, BK_DIR_FORWARD);
    std::vector<int32_t> fronts;
    for (int i = 0; i < 2000 && t.front != 9; ++i) {
        const int32_t before = t.front;
        t.Step(1.0f / 60);
        if (t.front != before)
            fronts.push_back(t.front);
    }
    EXPECT_EQ(fronts, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(rig.Sounds(), Strings{"332791"});
    EXPECT_EQ(t.turning, -1);

    rig.Sounds().clear();
    t.GoTo(7);  // two back: a turn sound now and at the next page
    rig.Settle();
    EXPECT_EQ(t.front, 7);
    EXPECT_EQ(rig.Sounds(), (Strings{"332789", "332789"}));
    t.GoTo(1);  // six back: jumps to 4
    EXPECT_EQ(t.front, 4);
    EXPECT_EQ(t.turning, 3);
    rig.Settle();
    EXPECT_EQ(t.front, 1);
}

// Gestures: a quick corner click turns with the turn sound; a slow drag past
// 35 % turns with the release sound; a short drag falls back with it.  A
// press past the last page or before the contents starts nothing.
TEST(BookTurner, Gestures) {
    struct Case {
        const char* name;
        int32_t     front;
        Vec2        press, release;
        uint32_t    heldMs;
        int32_t     page;  // the front page after settling
        const char* sound;
    };
    const Case cases[] = {
        {"quick corner click", 2, {500, 20}, {505, 30}, 100, 3, "332789"},
        {"quick top-left corner", 2, {20, 430}, {30, 440}, 100, 1, "332789"},
        {"slow drag past 332.8", 2, {400, 200}, {332, 200}, 1500, 3, "332785"},
        {"quick drag past 332.8", 2, {400, 200}, {300, 200}, 200, 3, "332789"},
        {"short drag falls back", 2, {400, 200}, {333, 200}, 200, 2, "332785"},
        {"left drag past 179.2", 2, {100, 200}, {180, 200}, 1500, 1, "332785"},
        {"left drag short", 2, {100, 200}, {179, 200}, 1500, 2, "332785"},
        {"corner to another corner", 2, {500, 20}, {500, 440}, 100, 2, "332785"},
        {"released outside on the left", 2, {400, 200}, {-40, 200}, 300, 3, "332789"},
    };
    for (const Case& c : cases) {
        TurnerRig rig(5);
        BkPageTurner& t = rig.turner;
        t.GoToNow(c.front);
        ASSERT_TRUE(t.Press(c.press.x, c.press.y, 1000)) << c.name;
        t.Drag((c.press.x + c.release.x) / 2);
        t.Drag(c.release.x);
        t.Release(c.release.x, c.release.y, 1000 + c.heldMs);
        EXPECT_EQ(rig.Sounds(), Strings{c.sound}) << c.name;
        rig.Settle();
        EXPECT_EQ(t.front, c.page) << c.name;
        EXPECT_EQ(t.turning, -1) << c.name;
        EXPECT_FALSE(t.Dragging()) << c.name;
    }
    TurnerRig rig(5);
    BkPageTurner& t = rig.turner;
    t.GoToNow(4);
    EXPECT_FALSE(t.Press(400, 200, 0)) << "right of the last page";
    EXPECT_FALSE(t.Press(500, 20, 0));
    EXPECT_TRUE(t.Press(100, 200, 0));
    t.GoToNow(0);
    EXPECT_FALSE(t.Press(100, 200, 0)) << "left of the contents";
    EXPECT_FALSE(t.Press(600, 200, 0)) << "outside";
    EXPECT_TRUE(rig.Sounds().empty());
}

// The sheets: the front keeps its page, the turning page goes to the other;
// the halves follow the edge.
TEST(BookTurner, SheetsAndHalves) {
    TurnerRig rig(6);
    BkPageTurner& t = rig.turner;
    t.GoToNow(2);
    EXPECT_EQ(t.AssignSheets(), 1u);
    EXPECT_TRUE(t.sheets[0].front);
    EXPECT_EQ(t.sheets[0].page, 2);
    EXPECT_EQ(t.sheets[1].page, -1);
    ASSERT_TRUE(t.Press(400, 200, 0));
    EXPECT_EQ(t.AssignSheets(), 2u);
    EXPECT_EQ(t.sheets[1].page, 3);
    t.Release(100, 200, 10);
    rig.Settle();
    t.AssignSheets();
    EXPECT_EQ(t.front, 3);
    EXPECT_EQ(t.sheets[1].page, 3) << "the turned sheet keeps its page and becomes the front";
    EXPECT_TRUE(t.sheets[1].front);
    EXPECT_EQ(t.sheets[0].page, -1);

    BkHalfPlace l, r;
    BkSheetPlaceHalves(300, true, BK_DIR_FORWARD, &l, &r);
    EXPECT_TRUE(l.shown && r.shown);
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(r.x, 256);
    EXPECT_EQ(l.width, 256);
    BkSheetPlaceHalves(300, false, BK_DIR_FORWARD, &l, &r);
    EXPECT_EQ(l.x, 300);
    EXPECT_EQ(l.width, 106);
    EXPECT_EQ(r.x, 406);
    EXPECT_EQ(r.offset, -150) << "the right half shows its outer part";
    EXPECT_EQ(l.offset, 0) << "the left half shows its outer part";
    BkSheetPlaceHalves(100, false, BK_DIR_BACKWARD, &l, &r);
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.offset, -206);
    EXPECT_EQ(l.offset, 0);
    BkSheetPlaceHalves(16, false, BK_DIR_BACKWARD, &l, &r);
    EXPECT_FALSE(l.shown) << "8 units or less are not shown";
    BkSheetPlaceHalves(200, false, BK_DIR_NONE, &l, &r);
    EXPECT_FALSE(l.shown || r.shown);
}

TEST(BookButtons, SmallButtonImages) {
    struct Case {
        uint32_t state, set;
        bool     down, hover;
        int32_t  image;
    };
    const Case cases[] = {
        {3, 4, false, false, 12}, {3, 4, false, true, 13}, {3, 4, true, true, 14}, {0, 3, true, false, 9},
        {3, 5, false, false, -1}, {3, 5, true, false, -1},  {1, 2, false, false, 7}, {2, 0, false, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BkSmallButtonImage(c.state, c.set, c.down, c.hover), c.image) << c.state << " " << c.set;
}

// ---- The window -----------------------------------------------------------------

constexpr uint32_t FULL_BOOK = 5;       // a bound book of 18 pages
constexpr uint32_t SHORT_BOUND = 3;     // a bound book of 7 pages
constexpr uint32_t NO_TYPE_BOOK = 0;    // type 4
constexpr uint32_t SCROLL_BOOK = 6;     // type 1
constexpr uint32_t ALBUM_BOOK = 12;     // type 2, 6 pages
constexpr uint32_t TABLET_BOOK = 1;     // type 3
constexpr uint32_t BOOK_ITEM = 80, OTHER_BOOK = 81, PAGE_ITEM = 82;
constexpr Vec2     AT = {100, 100};

class BookTest : public gmitemfix::ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        parent = Parent();
    }
    void TearDown() override {
        ItemCliProtoGet()->books.Clear();
        ItemFixture::TearDown();
    }
    static uint32_t Code(uint32_t kind, uint32_t value) { return kind << 20 | value; }
    static void BookItem(uint32_t id, uint32_t book, uint32_t mask, uint32_t slot) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10, false, &existed));
        const uint32_t mods[2] = {Code(647, book), Code(648, mask)};
        ItemCliSrvSetDetail(id, 0x2000 + id, 1, L"Ledger", 2, mods);
        ItemCliSrvItemPlace(gmitemfix::INVENTORY, id, gmitemfix::BACKPACK, slot);
    }
    // A carried page item of the book's page (1-based).
    static void PageItem(uint32_t id, uint32_t book, uint32_t page, uint32_t slot) {
        const ItemBook* row = ConstItemGetBook(book);
        ASSERT_GE(row->first[page - 1].itemKind, 0);
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, gmitemfix::TYPE_PLAIN, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(id, (uint32_t)row->first[page - 1].itemKind, 1, L"Leaf", 0, nullptr);
        ItemCliSrvItemPlace(gmitemfix::INVENTORY, id, gmitemfix::BACKPACK, slot);
    }
    // The first page (1-based) of a book whose page item is a real item,
    // with the flags asked.
    static uint32_t PageWith(uint32_t book, uint32_t flags = 0, uint32_t from = 1) {
        const ItemBook* row = ConstItemGetBook(book);
        for (uint32_t p = from; p <= (uint32_t)(row->end - row->first); ++p)
            if (row->first[p - 1].itemKind >= 0 && (row->first[p - 1].flags & flags) == flags)
                return p;
        return 0;
    }
    FrameId Open(uint32_t item, uint32_t sound = 0) {
        if (!FrameGetChild(parent, BK_CHILD_CODE))
            if (const FrameId w = FrameCreate(parent, BK_STYLE, BK_CHILD_CODE, BkMainProc, 0, L"Book"))
                FrameSetRect(w, AT, {512, 450});
        const BkOpen open = {item, sound};
        if (const FrameId w = FrameGetChild(parent, BK_CHILD_CODE))
            FrameSendMsg(w, BK_MSG_OPEN, &open, nullptr);
        Pass();
        return FrameGetChild(parent, BK_CHILD_CODE);
    }
    FrameId Type() const { return FrameGetChild(FrameGetChild(parent, BK_CHILD_CODE), 0); }
    const BkPageTurner* Turner() const {
        const BkPageTurner* t = nullptr;
        FrameSendMsg(Type(), BK_BOOK_MSG_GET_TURNER, nullptr, &t);
        return t;
    }
    // Timing messages of 1/60 s until the book rests.
    void Settle() {
        const FrameMsgFrameTick tick = {1.0f / 60, 1.0f / 60, 0};
        for (int i = 0; i < 600; ++i) {
            FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
            const BkPageTurner* t = Turner();
            if (!t || (t->edge == t->target && t->front == t->pageTarget && t->turning < 0))
                break;
        }
        Pass();
    }
    // A contents half's entry of a page, in the half's list; 0 when not
    // listed.
    static FrameId Entry(FrameId half, uint32_t page) { return BkListViewEntry(FrameGetChild(half, BK_TOC_CHILD_LIST), page); }
    // The sheet showing the front page and its half.
    FrameId FrontHalf(int32_t code) {
        const BkPageTurner* t = Turner();
        for (int32_t s = 0; s < 2 && t; ++s)
            if (t->sheets[s].front)
                return FrameGetChild(FrameGetChild(FrameGetChild(Type(), s), code), 0);
        return 0;
    }
    FrameId parent = 0;
};

// Opening: the same item again closes the window; another book replaces the
// contents and keeps the bound book; books and types past the tables and the
// book leaving the bags close it.
TEST_F(BookTest, OpensTogglesAndCloses) {
    static std::vector<uint32_t> agentSounds;
    agentSounds.clear();
    const BkLinks links = {.agentSound = [](uint32_t fileId) { agentSounds.push_back(fileId); }};
    TLinksSwap<BkLinks> swap(links);
    BookItem(BOOK_ITEM, FULL_BOOK, 0x3, 13);
    BookItem(OTHER_BOOK, SHORT_BOUND, 0, 14);
    Pass();
    FrameId w = Open(BOOK_ITEM, 77);
    ASSERT_TRUE(w);
    EXPECT_EQ(agentSounds, std::vector<uint32_t>{77}) << "the opening sound at the character";
    const FrameId book = Type();
    ASSERT_TRUE(book);
    EXPECT_TRUE(FrameHasClass(book, BkBookProc));
    EXPECT_EQ(BkContextGet()->pageCount, 19u);
    EXPECT_EQ(Turner()->front, 0);
    Open(OTHER_BOOK);
    EXPECT_EQ(Type(), book) << "the same type keeps its frame";
    EXPECT_EQ(BkContextGet()->pageCount, 8u);
    EXPECT_FALSE(Open(OTHER_BOOK)) << "the same item closes";
    EXPECT_EQ(BkContextGet(), nullptr);

    // A book past the table and a row of no type open nothing.
    for (uint32_t index : {(uint32_t)ITEM_BOOKS, NO_TYPE_BOOK}) {
        BookItem(90, index, 0, 15);
        Log();
        EXPECT_FALSE(Open(90)) << index;
        EXPECT_NE(Log().find("not opened"), std::string::npos) << index;
    }

    ASSERT_TRUE(Open(BOOK_ITEM));
    ItemCliSrvDestroyItem(OTHER_BOOK);
    Pass();
    EXPECT_TRUE(FrameGetChild(parent, BK_CHILD_CODE)) << "another item leaving keeps it";
    ItemCliSrvDestroyItem(BOOK_ITEM);
    Pass();
    EXPECT_FALSE(FrameGetChild(parent, BK_CHILD_CODE)) << "the book leaving closes it";

    // The server's word that the book changed closes it with its sound.
    BookItem(BOOK_ITEM, FULL_BOOK, 0x3, 13);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    agentSounds.clear();
    const UiMsgValue changed = {BK_SOUND_RELEASE};
    UiMsgBroadcast<UI_MSG_BOOK_CHANGED>(&changed);
    Pass();
    EXPECT_FALSE(FrameGetChild(parent, BK_CHILD_CODE));
    EXPECT_EQ(agentSounds, std::vector<uint32_t>{BK_SOUND_RELEASE});
}

// Mask bits past the book's pages name no page: they are dropped.
TEST_F(BookTest, MaskCutToPageCount) {
    BookItem(BOOK_ITEM, SHORT_BOUND, 0x3FFFF, 13);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_EQ(BkContextGet()->pageMask, 0x7Fu);
    const BkPageInfo last = BkPageGetInfo(7);
    EXPECT_TRUE(last.inBook);
    EXPECT_EQ(last.def, ConstItemGetBook(SHORT_BOUND)->first + 6);
}

// The requests: the action 99, insert 100 with the carried page item, take
// out 101 {book, page - 1, no bag, no slot}; insert without a carried item
// sends nothing.
TEST_F(BookTest, RequestsThroughTheItemClient) {
    const uint32_t page = PageWith(FULL_BOOK);
    ASSERT_TRUE(page);
    BookItem(BOOK_ITEM, FULL_BOOK, 1u << (page - 1), 13);
    Pass();
    const FrameId w = Open(BOOK_ITEM);
    ASSERT_TRUE(w);
    Sent();
    FrameNotify(Type(), BK_NOTIFY_ACTION, 0, 0);
    EXPECT_EQ(Sent(), "send 99 " + std::to_string(BOOK_ITEM));
    FrameNotify(Type(), BK_NOTIFY_TAKE_OUT, page, 0);
    EXPECT_EQ(Sent(), "send 101 " + std::to_string(BOOK_ITEM) + " " + std::to_string(page - 1) + " 0 255");
    const uint32_t missing = PageWith(FULL_BOOK, 0, page + 1);
    ASSERT_TRUE(missing);
    FrameNotify(Type(), BK_NOTIFY_INSERT, missing, 0);
    EXPECT_EQ(Sent(), "") << "no carried page item";
    PageItem(PAGE_ITEM, FULL_BOOK, missing, 14);
    Pass();
    FrameNotify(Type(), BK_NOTIFY_INSERT, missing, 0);
    EXPECT_EQ(Sent(), "send 100 " + std::to_string(BOOK_ITEM) + " " + std::to_string(PAGE_ITEM) + " " +
                          std::to_string(missing - 1));
    FrameNotify(Type(), BK_NOTIFY_TAKE_OUT, 40, 0);
    EXPECT_EQ(Sent(), "") << "a page past the book";
}

// The contents: 18 pages split 1-9 and 10-18; a short book leaves the right
// half to its title.  The state buttons follow the table; a carried page's
// button inserts it and a title turns the book to its page.
TEST_F(BookTest, ContentsHalvesAndEntries) {
    const uint32_t page = PageWith(FULL_BOOK);
    const uint32_t carried = PageWith(FULL_BOOK, 0, page + 1);
    ASSERT_TRUE(page && carried);
    BookItem(BOOK_ITEM, FULL_BOOK, 1u << (page - 1), 13);
    PageItem(PAGE_ITEM, FULL_BOOK, carried, 14);
    const std::wstring title = TextEncodeParams(8, TEXT_PARAM_STR1, L"Tides", 0);
    const wchar_t*     texts[ITEM_BOOK_TEXTS] = {title.c_str(), L"", L"", L""};
    ItemCliProtoGet()->books.Set(FULL_BOOK, page - 1, texts);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    Settle();
    const FrameId left = FrontHalf(BK_SHEET_CHILD_TOC_LEFT), right = FrontHalf(BK_SHEET_CHILD_TOC_RIGHT);
    ASSERT_TRUE(left && right);
    auto listed = [](FrameId half) {
        std::vector<uint32_t> pages;
        for (uint32_t p = 0; p < 20; ++p)
            if (Entry(half, p))
                pages.push_back(p);
        return pages;
    };
    EXPECT_EQ(listed(left), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(listed(right), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, BK_TOC_CHILD_TITLE)));

    auto half = [&](uint32_t p) { return p < 10 ? left : right; };
    const FrameId inBook = FrameGetChild(Entry(half(page), page), BK_TOC_ENTRY_CHILD_STATE);
    const FrameId insert = FrameGetChild(Entry(half(carried), carried), BK_TOC_ENTRY_CHILD_STATE);
    EXPECT_FALSE(FrameIsEnabled(inBook));
    EXPECT_TRUE(FrameIsEnabled(insert));
    for (uint32_t p = 1; p <= 18; ++p) {
        if (p == page || p == carried)
            continue;
        const FrameId state = FrameGetChild(Entry(half(p), p), BK_TOC_ENTRY_CHILD_STATE);
        EXPECT_FALSE(FrameIsEnabled(state)) << "missing page " << p;
    }
    // The dotted leader runs from half a line after the title to half a
    // line before the number, only while more than two line heights are
    // left between them.
    const FrameId entry = Entry(half(page), page);
    const FrameId leader = FrameGetChild(entry, BK_TOC_ENTRY_CHILD_LEADER);
    const FrameId number = FrameGetChild(entry, BK_TOC_ENTRY_CHILD_NUMBER);
    const float   line = FrameGetLineHeight(entry);
    // The text module's answers for the title and the number.
    auto answer = [&](FrameId f, const wchar_t* text) {
        for (auto a = s_asks.rbegin(); a != s_asks.rend(); ++a)
            if (a->frameId == f)
                return Deliver(f, text, a->key);
        return false;
    };
    ASSERT_TRUE(answer(FrameGetChild(entry, BK_TOC_ENTRY_CHILD_TITLE), L"Tides"));
    ASSERT_TRUE(answer(number, std::to_wstring(page).c_str()));
    Pass();
    ASSERT_TRUE(FrameIsShown(leader)) << "a listed entry has room";
    Vec2 leaderAt = {}, leaderSize = {}, numberAt = {};
    FrameGetLayoutInfo(leader, &leaderAt, &leaderSize, nullptr, nullptr);
    FrameGetLayoutInfo(number, &numberAt, nullptr, nullptr, nullptr);
    EXPECT_NEAR(leaderAt.x + leaderSize.x, numberAt.x - line / 2, 0.5);
    Vec2 titleAt = {}, titleSize = {};
    ASSERT_TRUE(FrameIsShown(FrameGetChild(entry, BK_TOC_ENTRY_CHILD_TITLE)));
    FrameGetLayoutInfo(FrameGetChild(entry, BK_TOC_ENTRY_CHILD_TITLE), &titleAt, &titleSize, nullptr, nullptr);
    ASSERT_GT(titleSize.x, 0);
    const float gap = numberAt.x - line / 2 - (titleAt.x + titleSize.x);  // at the list's width
    Vec2 entrySize = {};
    FrameGetLayoutInfo(entry, nullptr, &entrySize, nullptr, nullptr);
    for (const float more : {3.0f, -3.0f}) {
        FrameSetRect(entry, {0, 0}, {entrySize.x - gap + 2 * line + more, entrySize.y});
        Pass();
        EXPECT_EQ(FrameIsShown(leader) != 0, more > 0) << "room beyond two lines: " << more;
    }
    FrameInvalidateLayout(FrameGetParent(entry));
    Pass();

    Sent();
    FrameNotify(insert, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 100 " + std::to_string(BOOK_ITEM) + " " + std::to_string(PAGE_ITEM) + " " +
                          std::to_string(carried - 1));

    const FrameId titleButton = FrameGetChild(Entry(half(page), page), BK_TOC_ENTRY_CHILD_TITLE);
    FrameNotify(titleButton, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    Settle();
    EXPECT_EQ(Turner()->front, (int32_t)page);
    ASSERT_TRUE(FrontHalf(BK_SHEET_CHILD_LEFT));

    // Seven pages: the right half shows the book's title (when it has one).
    BookItem(OTHER_BOOK, SHORT_BOUND, 0, 15);
    Pass();
    Open(OTHER_BOOK);
    Settle();
    const FrameId shortRight = FrontHalf(BK_SHEET_CHILD_TOC_RIGHT);
    ASSERT_TRUE(shortRight);
    EXPECT_TRUE(listed(shortRight).empty());
    EXPECT_EQ(listed(FrontHalf(BK_SHEET_CHILD_TOC_LEFT)).size(), 7u);
    EXPECT_EQ(FrameIsShown(FrameGetChild(shortRight, BK_TOC_CHILD_TITLE)) != 0,
              ConstItemGetBook(SHORT_BOUND)->titleText != BK_TEXT_NONE);
}

// A press and release on the right corner turns the book a page with the
// turn sound, through the frame system's input.
TEST_F(BookTest, CornerClickTurnsThePage) {
    BookItem(BOOK_ITEM, FULL_BOOK, 0, 13);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    Settle();
    Sent();
    Press({AT.x + 500, AT.y + 20});
    Release({AT.x + 500, AT.y + 20});
    EXPECT_EQ(Sent(), "sound 332789");
    Settle();
    EXPECT_EQ(Turner()->front, 1);
    // A missing page without a carried item: no insert button.
    const FrameId right = FrontHalf(BK_SHEET_CHILD_RIGHT);
    ASSERT_TRUE(right);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(right, 5)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(right, 4)));
}

// While a page is dragged over, each turn shadow of the turning sheet draws
// its own art at the seam, so its opacity fades it toward the book's edge;
// the sheet's halves show their outer parts, cut at their edges.
TEST_F(BookTest, TurningSheetShadowsAndHalves) {
    BookItem(BOOK_ITEM, FULL_BOOK, 0, 13);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    Settle();
    Press({AT.x + 400, AT.y + 200});
    struct Case {
        float edge, opacity;
    };
    for (const Case c : {Case{300, 1}, Case{470, (512 - (470 + 20)) / 64.0f}}) {
        MoveTo({AT.x + c.edge, AT.y + 200}, 1);
        const FrameMsgFrameTick tick = {1.0f / 60, 1.0f / 60, 0};
        for (int i = 0; i < 180; ++i)
            FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
        Pass();
        const BkPageTurner* t = Turner();
        ASSERT_TRUE(t);
        ASSERT_EQ(t->edge, c.edge);
        const int32_t turningSheet = t->sheets[0].front ? 1 : 0;
        const FrameId sheet = FrameGetChild(Type(), BK_BOOK_CHILD_SHEET0 + turningSheet);
        const FrameId right = FrameGetChild(sheet, BK_SHEET_CHILD_RIGHT);
        ASSERT_TRUE(right);
        const char* arts[2] = {"332766", "332768"};
        for (int32_t s = 0; s < 2; ++s) {
            const FrameId shadow = FrameGetChild(sheet, BK_SHEET_CHILD_SHADOW0 + s);
            ASSERT_TRUE(FrameIsShown(shadow)) << c.edge << " shadow " << s;
            EXPECT_EQ(uih::LayerArt(shadow, 0), arts[s]) << c.edge;
            EXPECT_NEAR(FrameGetOpacity(shadow), c.opacity, 1e-3f) << c.edge;
            const std::vector<uih::LayerItem> items = uih::LayerItems(shadow, 0);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_NEAR((double)(items[0].color >> 24), 255 * c.opacity, 1.5) << c.edge << " shadow " << s;
        }
        // Against the seam: the first shadow ends where the right half
        // starts, the second starts there.
        Vec2 seam = {}, first = {}, firstSize = {}, second = {};
        FrameGetLayoutInfo(right, &seam, nullptr, nullptr, nullptr);
        FrameGetLayoutInfo(FrameGetChild(sheet, BK_SHEET_CHILD_SHADOW0), &first, &firstSize, nullptr, nullptr);
        FrameGetLayoutInfo(FrameGetChild(sheet, BK_SHEET_CHILD_SHADOW1), &second, nullptr, nullptr, nullptr);
        EXPECT_GT(firstSize.x, 0) << c.edge;
        EXPECT_NEAR(first.x + firstSize.x, seam.x, 1) << c.edge;
        EXPECT_NEAR(second.x, seam.x, 1) << c.edge;
        // Each half is cut at its edges and shows its outer part: the left
        // half its page's left (with the corner's outset), the right half
        // its page's right, the content shifted by c - 256.
        const float   w = roundf((512 - c.edge) / 2);
        const FrameId left = FrameGetChild(sheet, BK_SHEET_CHILD_LEFT);
        const FrameRectF leftClip = FrameGetClipRect(left), rightClip = FrameGetClipRect(right);
        EXPECT_EQ(rightClip.x1 - rightClip.x0, w) << c.edge;
        EXPECT_EQ(leftClip.x1 - leftClip.x0, w + BK_CORNER_OUTSET) << c.edge;
        EXPECT_EQ(leftClip.x1, rightClip.x0) << c.edge;
        Vec2 leftContent = {}, rightContent = {};
        FrameGetLayoutInfo(FrameGetChild(left, 0), &leftContent, nullptr, nullptr, nullptr);
        FrameGetLayoutInfo(FrameGetChild(right, 0), &rightContent, nullptr, nullptr, nullptr);
        EXPECT_EQ(leftContent.x, BK_CORNER_OUTSET) << c.edge;
        EXPECT_EQ(rightContent.x, w - 256) << c.edge;
    }
    Release({AT.x + 470, AT.y + 200});
}

// A page text longer than its page scrolls in a view whose bar wears the
// book's art (arrows, track and thumb); another page starts at the top, the
// same page shown again keeps the reader's place.  A short text shows no bar.
TEST_F(BookTest, LongPageTextScrolls) {
    const uint32_t page = PageWith(FULL_BOOK), next = PageWith(FULL_BOOK, 0, page + 1);
    ASSERT_TRUE(page && next);
    BookItem(BOOK_ITEM, FULL_BOOK, 1u << (page - 1) | 1u << (next - 1), 13);
    std::wstring words;
    for (int i = 0; i < 400; ++i)
        words += L"ledger ";
    const std::wstring longText = TextEncodeParams(8, TEXT_PARAM_STR1, words.c_str(), 0);
    const std::wstring shortText = TextEncodeParams(8, TEXT_PARAM_STR1, L"a line", 0);
    const wchar_t*     texts[2][ITEM_BOOK_TEXTS] = {{L"", L"", longText.c_str(), L""},
                                                    {L"", L"", shortText.c_str(), L""}};
    ItemCliProtoGet()->books.Set(FULL_BOOK, page - 1, texts[0]);
    ItemCliProtoGet()->books.Set(FULL_BOOK, next - 1, texts[1]);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    Settle();
    const FrameId title =
        FrameGetChild(Entry(FrontHalf(page < 10 ? BK_SHEET_CHILD_TOC_LEFT : BK_SHEET_CHILD_TOC_RIGHT), page),
                      BK_TOC_ENTRY_CHILD_TITLE);
    FrameNotify(title, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    Settle();
    ASSERT_EQ(Turner()->front, (int32_t)page);
    // The page's small picture keeps its size on the left page.
    Vec2 pictureSize = {};
    FrameGetLayoutInfo(FrameGetChild(FrontHalf(BK_SHEET_CHILD_LEFT), 2), nullptr, &pictureSize, nullptr, nullptr);
    EXPECT_EQ(pictureSize.x, (ConstItemGetBook(FULL_BOOK)->first[page - 1].flags & ITEM_BOOK_PAGE_SMALL) ? 64 : 240);
    const FrameId right = FrontHalf(BK_SHEET_CHILD_RIGHT);
    const FrameId view = FrameGetChild(right, 3);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(view, BkViewProc));
    // The text module's answer for the page's markup.
    auto decode = [&](const std::wstring& coded, const std::wstring& text) {
        const FrameId markup = CtlViewGetPage(view);
        for (auto a = s_asks.rbegin(); a != s_asks.rend(); ++a)
            if (a->frameId == markup && a->coded == coded)
                return Deliver(markup, text.c_str(), a->key);
        return false;
    };
    ASSERT_TRUE(decode(longText, words));
    Pass();
    CtlViewScrollData bar = {};
    CtlViewGetVertScroll(view, &bar);
    ASSERT_GT(bar.pageSize, 0u);
    EXPECT_LT((int32_t)bar.pageSize, bar.rangeMax - bar.rangeMin + 1) << "the text is longer than its page";
    const FrameId scroll = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    ASSERT_TRUE(scroll && FrameIsShown(scroll));
    EXPECT_TRUE(FrameHasClass(scroll, BkScrollSkinProc));
    Vec2 barSize = {};
    FrameGetLayoutInfo(scroll, nullptr, &barSize, nullptr, nullptr);
    EXPECT_EQ(barSize.x, 16);
    std::string arts;
    for (unsigned layer = 0; layer < 8; ++layer)
        arts += uih::LayerArt(scroll, layer) + " ";
    for (const char* art : {"329770", "329771", "329772"})
        EXPECT_NE(arts.find(art), std::string::npos) << art << " in " << arts;

    CtlViewSetVertScrollPos(view, 40);
    Pass();
    CtlViewGetVertScroll(view, &bar);
    ASSERT_GT(bar.pos, bar.rangeMin);
    FrameSendMsg(right, BK_PAGE_MSG_SHOW, BkWord(page), nullptr);
    Pass();
    CtlViewGetVertScroll(view, &bar);
    EXPECT_GT(bar.pos, bar.rangeMin) << "the same page keeps its place";
    FrameSendMsg(right, BK_PAGE_MSG_SHOW, BkWord(next), nullptr);
    ASSERT_TRUE(decode(shortText, L"a line"));
    Pass();
    CtlViewGetVertScroll(view, &bar);
    EXPECT_EQ(bar.pos, bar.rangeMin) << "another page starts at the top";
    const FrameId shortBar = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
    EXPECT_FALSE(shortBar && FrameIsShown(shortBar)) << "a short text needs no bar";
}

// The scroll takes a dropped page item while it holds no page and refuses
// one while it does, and rolls up when its page is taken out; the album
// lays its slots out in rows of three; the tablet shows page 1.
TEST_F(BookTest, ScrollAlbumAndTablet) {
    const uint32_t page = PageWith(SCROLL_BOOK);
    ASSERT_TRUE(page);
    BookItem(BOOK_ITEM, SCROLL_BOOK, 0, 13);
    PageItem(PAGE_ITEM, SCROLL_BOOK, page, 14);
    const std::wstring fourth = TextEncodeParams(8, TEXT_PARAM_STR1, L"Read the tide marks", 0);
    const wchar_t*     texts[ITEM_BOOK_TEXTS] = {L"", L"", L"", fourth.c_str()};
    ItemCliProtoGet()->books.Set(SCROLL_BOOK, page - 1, texts);
    Pass();
    ASSERT_TRUE(Open(BOOK_ITEM));
    EXPECT_TRUE(FrameHasClass(Type(), BkScrollProc));
    // The contents list the scroll's pages (1 to 8, the range's end
    // exclusive) until a page item is pending, then that page alone.
    auto listed = [&] {
        const FrameId         list = FrameGetChild(FrameGetChild(FrameGetChild(Type(), 2), 0), 3);
        std::vector<uint32_t> out;
        for (uint32_t p = 0; p < 20; ++p)
            if (BkListViewEntry(list, p))
                out.push_back(p);
        return out;
    };
    EXPECT_EQ(listed(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Unrolled, the contents lie on the scroll's paper; the roller draws its
    // art.
    const FrameMsgFrameTick tick = {1.0f / 60, 1.0f / 60, 0};
    for (int i = 0; i < 1200 && !FrameIsShown(FrameGetChild(Type(), 4)); ++i)
        FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
    Pass();
    EXPECT_EQ(uih::LayerArt(FrameGetChild(FrameGetChild(Type(), 2), 0), 0), "332762");
    EXPECT_EQ(uih::LayerArt(FrameGetChild(Type(), 4), 0), "329763");
    auto instruction = [&] {
        TArray<wchar_t> coded;
        FrameSendMsg(FrameGetChild(FrameGetChild(FrameGetChild(Type(), 2), 0), 0), CTL_TEXTML_MSG_GET_CODED_TEXT,
                     nullptr, &coded);
        return std::wstring(coded.Count() ? coded.Ptr() : L"");
    };
    EXPECT_EQ(instruction(), std::wstring(TextEncode(72194)));
    EXPECT_EQ(Drop(Type(), MOUSE_OP_DRAG_ITEM, PAGE_ITEM), 3);
    EXPECT_EQ(listed(), std::vector<uint32_t>{page});
    EXPECT_EQ(instruction(), fourth) << "the pending page's own text";
    EXPECT_EQ(Drop(Type(), MOUSE_OP_DRAG_ITEM, PAGE_ITEM), 0) << "already pending";
    FrameDestroy(FrameGetChild(parent, BK_CHILD_CODE));

    // A scroll holding a page refuses another; taking its page out rolls it
    // up, and once the server's item has no page it unrolls on the contents.
    BookItem(OTHER_BOOK, SCROLL_BOOK, 1u << (page - 1), 15);
    Pass();
    ASSERT_TRUE(Open(OTHER_BOOK));
    EXPECT_EQ(Drop(Type(), MOUSE_OP_DRAG_ITEM, PAGE_ITEM), 0) << "the scroll holds a page";
    const FrameId contents = FrameGetChild(Type(), 2), single = FrameGetChild(Type(), 3);
    auto unrolled = [&](FrameId paper) {
        for (int i = 0; i < 1200 && !(FrameIsShown(paper) && FrameIsShown(FrameGetChild(Type(), 4))); ++i)
            FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
        Pass();
        return FrameIsShown(paper) && FrameIsShown(FrameGetChild(Type(), 4));
    };
    ASSERT_TRUE(unrolled(single));
    EXPECT_FALSE(FrameIsShown(contents));
    Sent();
    FrameNotify(FrameGetChild(FrameGetChild(single, 0), 3), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 101 " + std::to_string(OTHER_BOOK) + " " + std::to_string(page - 1) + " 0 255");
    for (int i = 0; i < 1200 && FrameIsShown(FrameGetChild(Type(), 4)); ++i)
        FrameBroadcastSystem(FRAME_MSG_TIMING, &tick, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Type(), 4))) << "rolled up";
    const uint32_t emptied[2] = {Code(647, SCROLL_BOOK), Code(648, 0)};
    ItemCliSrvSetDetail(OTHER_BOOK, 0x2000 + OTHER_BOOK, 1, L"Ledger", 2, emptied);
    ItemCliSrvNotifyChanged(OTHER_BOOK);
    Pass();
    ASSERT_TRUE(unrolled(contents));
    EXPECT_FALSE(FrameIsShown(single));
    FrameDestroy(FrameGetChild(parent, BK_CHILD_CODE));

    BookItem(90, ALBUM_BOOK, 0x1, 16);
    Pass();
    ASSERT_TRUE(Open(90));
    EXPECT_TRUE(FrameHasClass(Type(), BkAlbumProc));
    const FrameId grid = FrameGetChild(Type(), 1);
    const Vec2    size = FrameMeasure(grid, {256, 256});
    EXPECT_EQ(size.x, 192);
    EXPECT_EQ(size.y, 128) << "six slots: two rows of three";
    // The album is a dialog titled by the book; its close closes the window.
    EXPECT_TRUE(FrameHasClass(Type(), UiCtlDlgProc));
    EXPECT_STREQ(FrameGetTitleCoded(Type()), ItemCliGetName(90, 0, 1));
    FrameClose(Type());
    Pass();
    EXPECT_FALSE(FrameGetChild(parent, BK_CHILD_CODE));

    BookItem(91, TABLET_BOOK, 0x1, 17);
    Pass();
    ASSERT_TRUE(Open(91));
    EXPECT_TRUE(FrameHasClass(Type(), BkTabletProc));
    EXPECT_EQ(FrameMeasure(Type(), {1024, 768}).x, 400);
}

}  // namespace book_test
