// The select-mission dialog on a seeded random source: the random entry
// answers one of the listed missions, never the random item's 0, and the
// random foe one of the options; a double click accepts at once; ids past
// the mission table are left out; and the game view's own table opens it
// as floating dialog 42.
#include "uiharness.h"

#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameint.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmselectmission.h"
#include "vx/ui/uigame.h"

#include <set>
#include <string>
#include <vector>

namespace gmselectmission_test {

constexpr uint32_t MISSIONS[3] = {10, 20, 30};
constexpr GmSelectMissionFoe FOES[2] = {{7, 900, 901}, {9, 902, 903}};

class GmSelectMissionTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
        spy.On(panel, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == GM_SELECT_MISSION_NOTIFY_CHOSEN)
                chosen.push_back({(uint32_t)n->notifyData, (uint32_t)n->notifyParam});
        }, -1);
    }
    FrameId Open(const GmSelectMissionCreate& param) {
        const FrameId dialog = FrameCreate(panel, 0, 4, SelectMissionProc, (uintptr_t)&param, nullptr);
        FrameSetRect(dialog, {100, 100}, {400, 560});
        Pass();
        return dialog;
    }
    static FrameId List(FrameId dialog) {
        FrameId page = 0;
        FrameSendMsg(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    struct Choice {
        uint32_t mission, foe;
    };
    FrameId             panel = 0;
    std::vector<Choice> chosen;
};

// The random item is selected at first: over many seeds every answer is a
// listed mission (never 0) and a listed foe, and both vary.
TEST_F(GmSelectMissionTest, RandomEntriesAnswerListedMissionsAndFoes) {
    const GmSelectMissionCreate param = {MISSIONS, 3, FOES, 2};
    std::set<uint32_t> missions, foes;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        RandomSeed(seed, seed * 7);
        const FrameId dialog = Open(param);
        CtlBtnClick(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_ACCEPT));
        Pass();
        EXPECT_FALSE(FrameIsValid(dialog)) << "closes after accepting";
        ASSERT_EQ(chosen.size(), seed);
        missions.insert(chosen.back().mission);
        foes.insert(chosen.back().foe);
    }
    EXPECT_EQ(missions, (std::set<uint32_t>{10, 20, 30}));
    EXPECT_EQ(foes, (std::set<uint32_t>{7, 9}));
}

// A double click on mission 20 accepts at once, with the foe chosen in the
// drop list; Cancel closes without an answer.
TEST_F(GmSelectMissionTest, ADoubleClickAcceptsAtOnceAndCancelAnswersNothing) {
    const GmSelectMissionCreate param = {MISSIONS, 3, FOES, 2};
    FrameId dialog = Open(param);
    const FrameId foe = FrameGetChild(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_FOE), GM_SELECT_MISSION_FOE_CHILD_LIST);
    ASSERT_TRUE(foe);
    EXPECT_EQ(CtlDropListGetCount(foe), 3u);
    CtlDropListSetSelection(foe, 2);
    const FrameId item = CtlFrameListGetItemFrameId(List(dialog), 20);
    ASSERT_TRUE(item);
    FrameMsgMouse mouse = {0, 1, 10, 10, 1, 1, 0};
    FrameSendObj(FrameGetObject(item), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    Pass();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].mission, 20u);
    EXPECT_EQ(chosen[0].foe, 9u);
    EXPECT_FALSE(FrameIsValid(dialog));

    dialog = Open(param);
    CtlBtnClick(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_CANCEL));
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(chosen.size(), 1u);
}

// Ids at or past the mission table never reach a constant lookup: they are
// left out of the list (and of the random choice).
TEST_F(GmSelectMissionTest, IdsPastTheMissionTableAreLeftOut) {
    const uint32_t              missions[3] = {877, 20, 0xFFFFFFFF};
    const GmSelectMissionCreate param = {missions, 3, FOES, 2};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        RandomSeed(seed, seed);
        const FrameId dialog = Open(param);
        EXPECT_FALSE(CtlFrameListGetItemFrameId(List(dialog), 877));
        EXPECT_TRUE(CtlFrameListGetItemFrameId(List(dialog), 20));
        CtlBtnClick(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_ACCEPT));
        Pass();
        ASSERT_FALSE(chosen.empty());
        EXPECT_EQ(chosen.back().mission, 20u);
    }
}

// The game view made by the Game frame's table opens floating dialog 42 as
// this dialog.
TEST_F(GmSelectMissionTest, TheGameViewOpensItAsDialog42) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const GmSelectMissionCreate param = {MISSIONS, 3, FOES, 2};
    const FrameId dialog = GmViewShowFloatingDialog(view, GMVIEW_DLG_SELECT_MISSION, true, (uintptr_t)&param);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, SelectMissionProc));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(dialog), 30));
    CtlBtnClick(FrameGetChild(dialog, GM_SELECT_MISSION_CHILD_ACCEPT));
    Pass();
    EXPECT_FALSE(FrameIsValid(dialog));
    FrameDestroy(view);
    Pass();
    PrefResetForTest();
}

}  // namespace gmselectmission_test
