// The skill controls' window harness: the UI harness with the character
// client fed by the server's messages through the codec (the controlled
// character 12 of player 5, hero 4 as agent 50, hero 40 past the heroes kept
// as agent 60), the skill lists' store of open groups, and skill rows of the
// tests' own.
#pragma once

#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/text/text.h"
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/controls/gmctlskstat.h"

#include <functional>
#include <string>
#include <vector>

namespace gmskfix {

using namespace game::charmsg;
using Strings = std::vector<std::string>;
using uih::UiStartTest;

constexpr uint32_t CONTROLLED = 12, HERO_AGENT = 50, FAR_HERO_AGENT = 60;
constexpr uint32_t PLAYER = CHAR_CLASS_PLAYER_BASE;
constexpr uint32_t NONE = GM_CTL_SKILL_STAT_TYPES;

inline uint32_t FindSkill(const std::function<bool(const SkillData&)>& test) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (test(*ConstSkillGet(skill)))
            return skill;
    return 0;
}

inline std::string Tree(const wchar_t* coded) { return game::CodedTree(coded); }

// The window harness with the character client fed by the server's messages.
class SkillTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        client.Register(2, 5);
        AgentSetWorldRect(MapRect{0, 0, 10000, 10000});
        server = new agt::Scripter();
        CharCliMsgRegister();
        charLinks = new game::FakeLinks(&record);
        charLinks->playerId = 5;
        charLinks->mapKind = MISSION_MAP_GAME;
        log = LogQueueOpen(0);
        SkillListContextCreate();
        // Agent 12 is the controlled character of player 5; hero 4 is agent
        // 50, hero 40 (past the heroes kept) agent 60.
        AgentMsgCreate m = agt::Scripter::Standing(CONTROLLED, 100, 100);
        m.createData = PLAYER + 5;
        server->Create(m);
        Send(PlayerCharacter(5, CONTROLLED, 0, 0, 0, L"Ilsa"));
        server->Send(AgentMsgValue{AGENT_MSG_VALUE, CONTROLLED, 1});
        for (uint32_t hero : {4u, 40u})
            Send(Words(114, {hero, 10, 3, 5, 0x1234, 0x5678, 9, 0}));
        Send(Words(113, {4, HERO_AGENT, 7, 1}));
        Send(Words(113, {40, FAR_HERO_AGENT, 8, 1}));
        for (uint32_t agent : {CONTROLLED, HERO_AGENT, FAR_HERO_AGENT})
            Send(AttribCreate(agent, 30, 50));
        ASSERT_EQ(CharCliAgentGetControlled(), CONTROLLED);
        record.Take();
        Asked();
    }
    void TearDown() override {
        SkillListContextDestroy();
        LogQueueClose(log);
        AgentClearAll(true);
        delete charLinks;
        CharCliMsgUnregister();
        delete server;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Send(const game::MsgBuilder& msg) { server->Deliver(msg.Data(), msg.Bytes()); }
    Strings Groups() { return record.Take("ui SkillListGroupExpanded"); }
    std::string Log() { return TestDrainLog(log); }
    // The tip attach sets on a frame, opened by resting the mouse on it.
    FrameId Hovered(const std::function<void(FrameId owner)>& attach) {
        const FrameId owner = Control(Parent(), FrameDefProc, 0, {500, 500}, {40, 40}, 9);
        attach(owner);
        Pass();
        MoveTo({510, 510});
        Pass();
        return FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    }

    agt::FakeMap      map;
    agt::FakeClient   client;
    agt::Scripter*    server = nullptr;
    game::FakeLinks*  charLinks = nullptr;
    LogQueueReader*   log = nullptr;
};

// The same with the mission client on the game harness's sends, the
// program's links, and maps entered through the server's message 408.
// The mission client on the game harness's sends (the program's links
// otherwise): started in a fixture's SetUp, emptied and stopped in its
// TearDown.
struct HarnessMission {
    void Start() {
        links = LinksProgram<MissionCliLinks>();
        links.gameSend = LinksGet<CharCliLinks>().gameSend;
        previous = LinksSet<MissionCliLinks>(&links);
        MissionCliRegister();
    }
    void Stop() {
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previous);
    }

    MissionCliLinks        links = {};
    const MissionCliLinks* previous = nullptr;
};

class MissionSkillTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        MainLinksInstall();
        mission.Start();
    }
    void TearDown() override {
        mission.Stop();
        MainLinksRemove();
        SkillTest::TearDown();
    }
    void EnterMap(uint32_t kind, uint32_t observer = 0) {
        Send(game::MsgBuilder(408).U32(5).U32(3).U32(kind).U32(1).U32(0).U32(observer));
    }

    HarnessMission mission;
};

// The skill harness with the party windows' clients: the mission client on
// the game harness's sends (the program's links, without the agent view the
// start installs), the party client's messages, the social links' fake, and
// a panel whose notifications are recorded.  Each test leaves the party and
// mission clients empty.
class PartySkillTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        mission.Start();
        social = new game::FakeSocialLinks(&record);
        PartyCliMsgRegister();
        panel = Parent();
        RecordNotifications(panel);
        record.Take();
        Log();
    }
    void TearDown() override {
        if (panel)
            FrameDestroy(panel);
        PartyCliMsgUnregister();
        PartyCliReset();
        delete social;
        mission.Stop();
        SkillTest::TearDown();
    }

    // The item codes of a frame list child of parent, in list order.
    static std::string ListCodes(FrameId parent, int32_t list) {
        std::string   out;
        const FrameId l = FrameGetChild(parent, list);
        for (FrameId f = l ? CtlFrameListGetRelatedItem(l, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr) : 0; f;
             f = CtlFrameListGetRelatedItem(l, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(f), nullptr))
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(f));
        return out;
    }

    HarnessMission         mission;
    game::FakeSocialLinks* social = nullptr;
    FrameId                panel = 0;
    int32_t                rosters = 0;
};

// A row without costs, times, attribute or title, then edited.
inline SkillData Row(std::function<void(SkillData&)> edit) {
    SkillData row = {};  // no costs, no times
    row.attribute = CONST_ATTRIBUTES;
    row.title = CONST_TITLES;
    edit(row);
    return row;
}

}  // namespace gmskfix
