// The feat board over the real mission client fed by the server's feat
// messages (401, 402) through the codec: the requests (139) on opening, on a
// cycle change and every 30 seconds, the mission client's 60-second cache,
// entries past holes in the ranks, the rank column, the detail tip and the
// flow of its member names, and refused boards and cycles.
#include "gmskfixture.h"

#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "vx/ui/game/feat/featboard.h"
#include "vx/ui/game/gmview.h"
#include "vx/uimsg/uimsg.h"

#include <string>
#include <vector>

namespace featboard_test {

using Strings = std::vector<std::string>;

game::MsgBuilder Feat(uint32_t board, uint32_t cycle, uint32_t index, uint32_t score, uint32_t detail,
                      const std::vector<std::wstring>& members = {}) {
    const std::wstring name = TextEncode(8000 + index);
    game::MsgBuilder m(401);
    m.U32(board).U32(detail).U32(cycle).U32(index).U32(score).Text(name.c_str(), 64).U32((uint32_t)members.size());
    for (unsigned i = 0; i < 8; ++i)
        m.Text(i < members.size() ? members[i].c_str() : L"", 20);
    return m;
}

class FeatBoardTest : public gmskfix::MissionSkillTest {
protected:
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        Pass();
        MissionSkillTest::TearDown();
    }
    void Open(uint32_t board) {
        if (!window) {
            window = Control(Parent(), FeatBoardProc, 0, {100, 100}, {500, 400});
            ASSERT_TRUE(window);
        }
        UiMsgOpenWindow open = {0, {board, 0}};
        UiMsgBroadcast<UI_MSG_OPEN_FEAT_BOARD>(&open);
        Pass();
    }
    FrameId Pages() const { return FrameGetChild(window, FEAT_BOARD_CHILD_PAGES); }
    void Choose(int32_t cycle) {
        CtlPageShowPage(Pages(), cycle);
        FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHOSEN, (uintptr_t)cycle, 0);
        Pass();
    }
    // The page's entries by rank, "-" where the list has none.
    FrameId List(uint32_t cycle) const {
        const FrameId view = CtlPageGetPage(Pages(), (int32_t)cycle);
        EXPECT_TRUE(view) << "cycle " << cycle;
        const FrameId cycleList = view ? CtlViewGetPage(view) : 0;
        EXPECT_TRUE(cycleList) << "cycle " << cycle;
        return cycleList ? FrameGetChild(cycleList, FEAT_CYCLE_CHILD_LIST) : 0;
    }
    std::string Ranks(uint32_t cycle) const {
        std::string out;
        int32_t code = 0;
        if (!List(cycle))
            return "no list";
        for (FrameId f = CtlFrameListGetRelatedItem(List(cycle), CTL_FRAMELIST_RELATION_FIRST, 0, &code); f;
             f = CtlFrameListGetRelatedItem(List(cycle), CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out += (out.empty() ? "" : " ") + std::to_string(code);
        return out;
    }
    void Deliver(uint32_t board, uint32_t cycle, std::initializer_list<uint32_t> indexes) {
        for (uint32_t i : indexes)
            Send(Feat(board, cycle, i, 100 - i, 0));
        Send(game::MsgBuilder(402).U32(board).U32(cycle));
        Pass();
    }
    // Time for the mission client's cache and the window's timer alike.
    void Wait(uint32_t seconds) {
        for (uint32_t s = 0; s < seconds; ++s) {
            TimeAdvance(1000);
            Pass(1000);
        }
    }
    Strings Sent() { return record.Take("send "); }

    FrameId window = 0;
};

// Opening asks for the page in view; a new cycle is asked for at once; a
// page delivered less than a minute ago comes from the cache; the timer
// asks again every 30 seconds.
TEST_F(FeatBoardTest, RequestsFollowTheCycleTheCacheAndTheTimer) {
    Open(3);
    EXPECT_EQ(Sent(), Strings{"send 139 3 0"});
    Choose(1);
    EXPECT_EQ(Sent(), Strings{"send 139 3 1"});
    Deliver(3, 1, {0, 1});
    EXPECT_EQ(Ranks(1), "0 1");
    Choose(0);
    EXPECT_EQ(Sent(), Strings{"send 139 3 0"});
    Choose(1);
    EXPECT_EQ(Sent(), Strings{}) << "delivered less than a minute ago";
    EXPECT_EQ(Ranks(1), "0 1");
    Wait(29);
    EXPECT_EQ(Sent(), Strings{});
    Wait(1);
    EXPECT_EQ(Sent(), Strings{}) << "the timer's request comes from the cache too";
    Wait(30);
    EXPECT_EQ(Sent(), Strings{"send 139 3 1"}) << "a minute after the delivery";
}

// Entries past a hole in the ranks are listed; a board past the table, a
// cycle past the three and another board's page change nothing.
TEST_F(FeatBoardTest, PagesListPastHolesAndRefuseWhatIsOutOfRange) {
    Open(3);
    Deliver(3, 0, {0, 1, 3});
    EXPECT_EQ(Ranks(0), "0 1 3");
    Sent();
    Open(FEAT_BOARDS);
    Deliver(4, 0, {0});
    Send(Feat(3, 3, 0, 1, 0));
    Send(game::MsgBuilder(402).U32(3).U32(3));
    Pass();
    EXPECT_EQ(Ranks(0), "0 1 3");
    EXPECT_EQ(Sent(), Strings{});
}

// Opening another board empties every cycle's page until its own come: the
// last board's ranks never show under the new description.
TEST_F(FeatBoardTest, AnotherBoardEmptiesThePagesOfTheLast) {
    Open(3);
    Deliver(3, 0, {0, 1, 3});
    Deliver(3, 1, {0});
    Sent();
    Open(5);
    EXPECT_EQ(Sent(), Strings{"send 139 5 0"});
    EXPECT_EQ(Ranks(0), "");
    EXPECT_EQ(Ranks(1), "");
    Deliver(5, 0, {2});
    EXPECT_EQ(Ranks(0), "2");
}

// The rank column: icons 0 to 2 (the first one larger), then the rank as
// text 27505; every second row shaded, the first one included.
TEST_F(FeatBoardTest, RankColumnAndShading) {
    Open(3);
    Deliver(3, 0, {0, 1, 2, 3});
    Pass();
    std::vector<FrameId> rows;
    for (uint32_t rank = 0; rank < 4; ++rank)
        rows.push_back(CtlFrameListGetItemFrameId(List(0), (int32_t)rank));
    for (uint32_t rank = 0; rank < 3; ++rank) {
        const FrameId icon = FrameGetChild(rows[rank], FEAT_ENTRY_CHILD_ICON);
        ASSERT_TRUE(icon) << rank;
        uint32_t index = 99;
        FrameSendMsg(icon, CTL_IMGLIST_MSG_GET_INDEX, nullptr, &index);
        EXPECT_EQ(index, rank);
        EXPECT_EQ(Placed(icon).x1 - Placed(icon).x0, rank == 0 ? 32.f : 24.f);
        EXPECT_FALSE(FrameGetChild(rows[rank], FEAT_ENTRY_CHILD_RANK));
    }
    EXPECT_FALSE(FrameGetChild(rows[3], FEAT_ENTRY_CHILD_ICON));
    TArray<wchar_t> rank;
    CtlTextGetCodedText(FrameGetChild(rows[3], FEAT_ENTRY_CHILD_RANK), &rank);
    EXPECT_EQ(gmskfix::Tree(rank.Ptr()), "27505(n1=4)");
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(uih::LayerItems(rows[r], 0).size(), r % 2 == 0 ? 1u : 0u) << r;
}

// Names flow from the left, a bullet 2 after a name and the next name 9
// after the bullet; a name that does not fit starts a line without bullet.
TEST(FeatDetailFlowTest, NamesWrapWithoutALeadingBullet) {
    const float widths[] = {40, 40, 40, 10, 90};
    FeatNamePlace at[5];
    FeatDetailFlow(widths, 5, 100, at);
    const struct {
        float    x;
        unsigned line;
        bool     bullet;
        float    bulletX;
    } expected[] = {{0, 0, false, 0}, {51, 0, true, 42}, {0, 1, false, 0}, {51, 1, true, 42}, {0, 2, false, 0}};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(at[i].x, expected[i].x) << i;
        EXPECT_EQ(at[i].line, expected[i].line) << i;
        EXPECT_EQ(at[i].bullet, expected[i].bullet) << i;
        if (expected[i].bullet) {
            EXPECT_EQ(at[i].bulletX, expected[i].bulletX) << i;
        }
    }
}

// The tip of an entry with details: the fourth medal for rank 3, the caption
// with the cycle's name, rank and score, and eight members with a bullet
// between each two (where a line starts is FeatDetailFlow's, above).
TEST_F(FeatBoardTest, TheDetailTipShowsMedalCaptionAndMembers) {
    Open(3);
    Send(Feat(3, 0, 3, 77, 1, {L"Arno", L"Bettany", L"Corvel", L"Dask", L"Edrin", L"Fallow", L"Grue", L"Hesk"}));
    Send(game::MsgBuilder(402).U32(3).U32(0));
    Pass();
    const FrameId row = CtlFrameListGetItemFrameId(List(0), 3);
    ASSERT_TRUE(row);
    const FrameRectF r = Placed(row);
    MoveTo({0, 700});
    Pass();
    MoveTo(FrameMapPoint(row, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0));
    Pass();
    Pass();
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip && FrameHasClass(tip, FeatDetailProc));
    uint32_t medal = 99;
    FrameSendMsg(FrameGetChild(tip, FEAT_DETAIL_CHILD_MEDAL), CTL_IMGLIST_MSG_GET_INDEX, nullptr, &medal);
    EXPECT_EQ(medal, 3u);
    TArray<wchar_t> caption;
    CtlTextGetCodedText(FrameGetChild(tip, FEAT_DETAIL_CHILD_CAPTION), &caption);
    EXPECT_EQ(gmskfix::Tree(caption.Ptr()), "34034(c1=31715,c2=27505(n1=4),n1=77)");
    for (int32_t i = 1; i <= 8; ++i)
        EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_NAME + i)) << i;
    for (int32_t i = 1; i <= 7; ++i)
        EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET + i)) << i;
    EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET + 8));
}

// Floating dialog 12 of the game view is the board, opened by the board message.
TEST_F(FeatBoardTest, TheGameViewOpensTheBoardOnItsMessage) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    UiMsgOpenWindow open = {0, {5, 0}};
    UiMsgBroadcast<UI_MSG_OPEN_FEAT_BOARD>(&open);
    Pass();
    const FrameId dialog = FrameGetChild(view, (int32_t)(GMVIEW_DLG_CODE + 12));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, FeatBoardProc));
    EXPECT_EQ(Sent(), Strings{"send 139 5 0"});
    FrameDestroy(view);
    Pass();
}

}  // namespace featboard_test
