// The help guide: its context of recent missions and skills, and its search
// line opening the encyclopedia through the UI's address message.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/hud/gmhelpguide.h"

#include <string>
#include <vector>

namespace gmhelpguide_test {

using Strings = std::vector<std::string>;

class HelpGuideTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        GmContextCreate();
        record.Take();
    }
    void TearDown() override {
        GmContextDestroy();
        UiWindowTest::TearDown();
    }
    static std::string Missions() {
        HelpGuideMission list[HELP_GUIDE_RECENT_MISSIONS + 1];
        const unsigned   n = HelpGuideRecentMissions(list, HELP_GUIDE_RECENT_MISSIONS + 1);
        std::string      out;
        for (unsigned i = 0; i < n; ++i)
            out += (i ? " " : "") + std::to_string(list[i].missionId) + "/" + std::to_string(list[i].mapKind);
        return out;
    }
    static std::string Skills() {
        uint32_t       list[HELP_GUIDE_RECENT_SKILLS + 1];
        const unsigned n = HelpGuideRecentSkills(list, HELP_GUIDE_RECENT_SKILLS + 1);
        std::string    out;
        for (unsigned i = 0; i < n; ++i)
            out += (i ? " " : "") + std::to_string(list[i]);
        return out;
    }
};

// Six maps entered keep the last five, newest first; entering one again
// moves it to the front without a copy; the same map as an outpost is
// another entry.  Each change is told, a repeat of the newest is not.
TEST_F(HelpGuideTest, RecentMissionsKeepTheLastFiveNewestFirst) {
    for (uint32_t map : {11u, 12u, 13u, 14u, 15u, 16u})
        HelpGuideFindMission(map, MISSION_MAP_GAME);
    EXPECT_EQ(Missions(), "16/1 15/1 14/1 13/1 12/1");
    EXPECT_EQ(record.Take("ui HelpRecentMissions").size(), 6u);
    HelpGuideFindMission(14, MISSION_MAP_GAME);
    EXPECT_EQ(Missions(), "14/1 16/1 15/1 13/1 12/1");
    HelpGuideFindMission(14, MISSION_MAP_GAME);
    EXPECT_EQ(record.Take("ui HelpRecentMissions").size(), 1u) << "the newest again changes nothing";
    HelpGuideFindMission(14, MISSION_MAP_OUTPOST);
    EXPECT_EQ(Missions(), "14/0 14/1 16/1 15/1 13/1");

    HelpGuideFindMission(MISSIONS, MISSION_MAP_GAME);
    EXPECT_EQ(Missions(), "14/0 14/1 16/1 15/1 13/1") << "past the table: ignored";

    GmContextReset();
    EXPECT_EQ(Missions(), "");
}

TEST_F(HelpGuideTest, RecentSkillsKeepEighteen) {
    for (uint32_t skill = 1; skill <= 20; ++skill)
        HelpGuideFindSkill(skill);
    EXPECT_EQ(Skills(), "20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3");
    HelpGuideFindSkill(3);
    EXPECT_EQ(Skills(), "3 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4");
    HelpGuideFindSkill(CONST_SKILLS);
    EXPECT_EQ(Skills().substr(0, 4), "3 20");
    EXPECT_EQ(record.Take("ui HelpRecentSkills").size(), 21u);
}

// The search: "a b&c" escaped into the search address; an empty line opens
// the start page; a long text is cut without a broken escape.
TEST_F(HelpGuideTest, TheSearchOpensTheEncyclopediaAtTheText) {
    const FrameId f = Control(Parent(), HelpGuideProc, 0, {100, 100}, {400, 500});
    Pass();
    const FrameId edit = FrameGetChild(f, HELP_GUIDE_CHILD_TEXT);
    ASSERT_TRUE(edit);
    CtlEditSetText(edit, L"a b&c");
    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Pass();
    const Strings opened = record.Take("ui OpenUrl");
    ASSERT_EQ(opened.size(), 1u);
    const std::string tail = "?search=a+b%26c";
    EXPECT_EQ(opened[0].substr(opened[0].size() - tail.size()), tail) << opened[0];

    CtlEditSetText(edit, L"");
    FrameSendMsg(FrameGetChild(f, HELP_GUIDE_CHILD_SEARCH), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Pass();
    const Strings start = record.Take("ui OpenUrl");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].find("search"), std::string::npos) << start[0];
    FrameDestroy(f);

    // Whatever the cut's alignment, the address ends on a whole escape.
    for (unsigned lead = 0; lead < 3; ++lead) {
        const std::wstring text = std::wstring(lead, L'a') + std::wstring(300, L'&');
        wchar_t            url[HELP_GUIDE_URL_CHARS];
        HelpGuideSearchUrl(text.c_str(), url);
        const std::wstring got = url;
        ASSERT_LT(got.size(), HELP_GUIDE_URL_CHARS);
        const size_t equals = got.rfind(L"=");
        ASSERT_NE(equals, std::wstring::npos);
        EXPECT_EQ((got.size() - equals - 1 - lead) % 3, 0u) << "lead " << lead;
        EXPECT_EQ(got.substr(got.size() - 3), L"%26") << "lead " << lead;
    }
}

}  // namespace gmhelpguide_test
