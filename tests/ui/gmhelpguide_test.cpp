// The help guide: its context of recent missions and skills, its search
// line opening the encyclopedia through the UI's address message, and its
// page of topic groups over the character, mission and guild clients.
#include "gmskfixture.h"
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlweblink.h"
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

// ---- The guide's page -------------------------------------------------------

namespace gmhelpguide_test {

using game::MsgBuilder;

// The dialog over the character, mission and guild clients fed by the
// server's messages: the controlled character 12 in a game map.
class HelpGuidePageTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        HelpGuideContextCreate();
        MainLinksInstall();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        GuildCliMsgRegister();
        map = MapOfRegion(1);
        ASSERT_TRUE(map);
        Send(MsgBuilder(408).U32(5).U32(map).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0));
        record.Take();
    }
    void TearDown() override {
        if (dialog)
            FrameDestroy(dialog);
        GuildCliMsgUnregister();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        MainLinksRemove();
        HelpGuideContextDestroy();
        SkillTest::TearDown();
    }
    void Open() {
        dialog = Control(Parent(), HelpGuideProc, 0, {100, 100}, {400, 600});
        Pass();
    }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(dialog, HELP_GUIDE_CHILD_VIEW)); }
    FrameId List(uint32_t type) const {
        return FrameGetChild(Page(), type == HELP_GROUP_GENERAL ? HELP_PAGE_CHILD_GENERAL : HELP_PAGE_CHILD_TOPICS);
    }
    FrameId Group(uint32_t type) const { return CtlFrameListGetItemFrameId(List(type), (int32_t)type); }
    bool Shown(uint32_t type) const { return CtlFrameListIsItemShown(List(type), (int32_t)type); }
    FrameId Entries(uint32_t type) const { return FrameGetChild(Group(type), HELP_GROUP_CHILD_ENTRIES); }
    // The group's shown links in order, each as its label's coded tree;
    // "-" for a hidden group.
    std::string Links(uint32_t type) const {
        if (!Shown(type))
            return "-";
        const FrameId list = Entries(type);
        std::string   out;
        int32_t       code = 0;
        for (FrameId link = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); link;
             link = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out += (out.empty() ? "" : " ") + LabelAsked(link);
        return out;
    }
    // Answers the labels of the group's links that asked for the coded
    // texts, with the texts.
    void Decode(uint32_t type, const std::vector<std::pair<std::string, std::wstring>>& texts) const {
        const FrameId list = Entries(type);
        int32_t       code = 0;
        std::vector<FrameId> links;
        for (FrameId link = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); link;
             link = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            links.push_back(link);
        for (FrameId link : links)
            for (const auto& text : texts)
                if (LabelAsked(link) == text.first)
                    Deliver(FrameGetChild(link, UI_WEBLINK_CHILD_LABEL), text.second.c_str());
    }
    // The last coded text the link's label asked to be decoded.
    static std::string LabelAsked(FrameId link) {
        const FrameId label = FrameGetChild(link, UI_WEBLINK_CHILD_LABEL);
        for (auto ask = s_asks.rbegin(); ask != s_asks.rend(); ++ask)
            if (ask->frameId == label)
                return game::CodedTree(ask->coded.c_str());
        return "?";
    }
    // A map of the table whose region type is `region`.
    static uint32_t MapOfRegion(uint32_t region) {
        for (uint32_t map = 1; map < CONST_MAPS; ++map)
            if (ConstMissionGetClientData(map)->mapType == region)
                return map;
        return 0;
    }
    static std::string Name(uint32_t map) { return std::to_string(ConstMissionGetClientData(map)->nameText); }
    static std::string Skill(uint32_t skill) { return std::to_string(ConstSkillGet(skill)->nameText); }

    uint32_t               map = 0;  // of region type 1, played as a game map
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
    FrameId                dialog = 0;
};

// The general topics always show; the other groups show once they have a
// link and follow their sources: quests and the map being played, guilds
// known or inviting (once each, in natural order), recent missions by their
// kind of place, recent skills that are not on the bar, and the controlled
// character's professions and bar.
TEST_F(HelpGuidePageTest, EachGroupListsItsTopicsAndShowsOnlyWithLinks) {
    Open();
    ASSERT_TRUE(Page());
    EXPECT_EQ(Links(HELP_GROUP_GENERAL), "69093 69091 70158 69090 91435");
    for (uint32_t type : {HELP_GROUP_QUESTS, HELP_GROUP_GUILDS, HELP_GROUP_MISSIONS, HELP_GROUP_SKILLS, HELP_GROUP_BUILD})
        EXPECT_EQ(Links(type), "-") << "nothing to list: hidden " << type;

    const std::wstring quest = Coded(40);
    Send(game::charmsg::QuestAdd(7, 1, 2, map, 0, quest.c_str()));
    Send(game::charmsg::QuestAdd(UI_WEBLINK_CHALLENGES, 1, 2, map, 0, quest.c_str()));
    Send(game::charmsg::ObjectiveAdd(3, 0, Coded(41).c_str()));
    const std::string mapLink = "70139(c1=" + Name(map) + ",c2=70150)";
    Decode(HELP_GROUP_QUESTS, {{"40", L"Road"}, {mapLink, L"Ashfall (outpost)"}});
    EXPECT_EQ(Links(HELP_GROUP_QUESTS), mapLink + " 40")
        << "the quest and the map played, by their texts; a quest past the table left out";

    // Decoded labels sort the guilds; the invitation of a known guild adds
    // nothing.
    Send(game::guildmsg::ShortRecord(4, 4, L"Hall 10", 19, 1, 0));
    Send(game::guildmsg::ShortRecord(5, 5, L"Hall 9", 19, 1, 0));
    Send(game::guildmsg::Invite(6, L"Hall 10", 0));
    Decode(HELP_GROUP_GUILDS, {{"8(s1='Hall 10')", L"Hall 10"}, {"8(s1='Hall 9')", L"Hall 9"}});
    EXPECT_EQ(Links(HELP_GROUP_GUILDS), "8(s1='Hall 9') 8(s1='Hall 10')") << "digit runs by value";

    // Missions by their kind of place; a pair the table lacks reads text 3.
    const uint32_t lodge = MapOfRegion(4), arena = MapOfRegion(2);
    ASSERT_TRUE(lodge && arena);
    HelpGuideFindMission(lodge, MISSION_MAP_GAME);
    HelpGuideFindMission(lodge, MISSION_MAP_OUTPOST);
    HelpGuideFindMission(arena, MISSION_MAP_GAME);
    EXPECT_EQ(Links(HELP_GROUP_MISSIONS), "70139(c1=" + Name(arena) + ",c2=70145) 70139(c1=" + Name(lodge) +
                                              ",c2=70147) 70139(c1=" + Name(lodge) + ",c2=3)");
    EXPECT_NE(Log().find("There's no type string for missionId " + std::to_string(lodge) + " and missionMap (1)"),
              std::string::npos);

    // The build: professions (11 is none) and the bar; recent skills skip
    // what the bar holds.
    const uint32_t blade = 5, ward = 6, mend = 7;
    for (uint32_t skill : {blade, ward, mend})
        HelpGuideFindSkill(skill);
    EXPECT_EQ(Links(HELP_GROUP_SKILLS), Skill(mend) + " " + Skill(ward) + " " + Skill(blade));
    Send(game::charmsg::Professions(gmskfix::CONTROLLED, 2, 11));
    Send(game::charmsg::SkillbarSync(gmskfix::CONTROLLED, {0, 0, 0, ward, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, true));
    EXPECT_EQ(Links(HELP_GROUP_BUILD), "70157(c1=" + std::to_string(ConstCharGetProfessionName(2)) + ") " + Skill(ward));
    EXPECT_EQ(Links(HELP_GROUP_SKILLS), Skill(mend) + " " + Skill(blade));

    // The last quest gone, its group hides again (the objective's map
    // stays until the objectives go).
    Send(game::charmsg::Words(81, {7}));
    EXPECT_EQ(Links(HELP_GROUP_QUESTS), "70139(c1=" + Name(map) + ",c2=70150)");
}

// Closing a group closes its type: the next dialog opens it closed, and
// other types stay open.
TEST_F(HelpGuidePageTest, AClosedGroupStaysClosedInTheNextDialog) {
    Send(game::charmsg::QuestAdd(7, 1, 2, map, 0, Coded(40).c_str()));
    Send(game::guildmsg::ShortRecord(4, 4, L"Hall", 19, 1, 0));
    Open();
    const auto toggle = [this] {
        const FrameId header = FrameGetChild(Group(HELP_GROUP_QUESTS), HELP_GROUP_CHILD_HEADER);
        ASSERT_TRUE(header);
        FrameSendMsg(FrameGetChild(header, UI_GROUP_HEADER_CHILD_OPEN), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        Pass();
    };
    const auto isOpen = [this](uint32_t type) {
        uint32_t open = 7;
        FrameSendMsg(FrameGetChild(Group(type), HELP_GROUP_CHILD_HEADER), UI_GROUP_HEADER_MSG_IS_OPEN, &open, nullptr);
        return std::to_string(open) + (FrameIsShown(Entries(type)) ? "+" : "-");
    };
    EXPECT_EQ(isOpen(HELP_GROUP_QUESTS), "1+");
    const float tall = Placed(Group(HELP_GROUP_QUESTS)).y1 - Placed(Group(HELP_GROUP_QUESTS)).y0;
    toggle();
    EXPECT_EQ(isOpen(HELP_GROUP_QUESTS), "0-");
    EXPECT_LT(Placed(Group(HELP_GROUP_QUESTS)).y1 - Placed(Group(HELP_GROUP_QUESTS)).y0, tall) << "laid out again";

    FrameDestroy(dialog);
    Open();
    EXPECT_EQ(isOpen(HELP_GROUP_QUESTS), "0-");
    EXPECT_EQ(isOpen(HELP_GROUP_GUILDS), "1+");
    EXPECT_TRUE(Shown(HELP_GROUP_QUESTS)) << "closed, not hidden";
    toggle();
    EXPECT_EQ(isOpen(HELP_GROUP_QUESTS), "1+");
    EXPECT_TRUE(HelpGuideGroupTypeIsOpen(HELP_GROUP_QUESTS));
}

}  // namespace gmhelpguide_test
