// The core actions on a target over the real agent view, character, item
// and mission clients fed by the server's messages through the codec: what a
// click does and what the menu lists for agents of every kind, the requests
// each action sends, and the menu button.
#include "gmskfixture.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itclictx.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/hud/gmcoreaction.h"

#include <string>
#include <vector>

namespace gmcoreaction_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

constexpr AgentId FOE = 80, ALLY = 81, LOOT = 82, NPC = 83, LEVER = 84;
constexpr uint32_t INVENTORY = 9, EQUIP_BAG = 40, BLADE = 93;
constexpr uint32_t TOKEN_FOES = 0x666F6573, TOKEN_NEUTRAL = 0x6E6F6E63;

inline bool s_announce = false;

class CoreActionTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        MainLinksInstall();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        EnterMap(MISSION_MAP_GAME);
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5, 5);
        Char(FOE, gmskfix::PLAYER + 7, TOKEN_FOES, 0);
        Send(game::charmsg::PlayerCharacter(8, ALLY, 0, 0, 0x10, L"Orrin"));
        Char(ALLY, gmskfix::PLAYER + 8, 0, 8);
        Char(NPC, gmskfix::PLAYER + 9, TOKEN_NEUTRAL, 0);
        server->Create(agt::Scripter::Standing(LOOT, 300, 120));
        AvCreateItem(LOOT, 77);
        server->Create(agt::Scripter::Standing(LEVER, 320, 140));
        AvCreateGadget(LEVER, 5);
        AvUpdate(0.1f);
        record.Take();
    }
    void TearDown() override {
        ItemCliReset();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        MainLinksRemove();
        SkillTest::TearDown();
    }
    void Char(AgentId agent, uint32_t classWord, uint32_t token, uint32_t player) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 150 + agent, 100);
        m.createData = classWord;
        m.teamToken = token;
        server->Create(m);
        AvCreateChar(agent, classWord, player);
    }
    void EnterMap(uint32_t kind, uint32_t observer = 0) {
        Send(MsgBuilder(408).U32(5).U32(3).U32(kind).U32(1).U32(0).U32(observer));
    }
    void Dead(AgentId agent) {
        // The character client's word and the view's (its queue is the
        // program's, not the fake links').
        Send(game::charmsg::Words(239, {agent, CHAR_SERVER_FLAG_DEAD}));
        AvQueueStatusNow(agent, CHAR_SERVER_FLAG_DEAD);
        AvUpdate(0.1f);
        ASSERT_TRUE(AvGetFlags(agent) & 0x10) << agent;
    }
    static void ArmPlayer() {
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(BLADE, 0x1000 + BLADE, 2, 0, 0, 0, 0, 0x2000000, 10, false, &existed));
        ItemCliSrvSetDetail(BLADE, 500 + BLADE, 1, L"Held", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, BLADE, EQUIP_BAG, 0);
    }
    // The list as "core action:text" words.
    static std::string Listed(AgentId target) {
        uint32_t       list[GM_CORE_ACTIONS];
        const unsigned count = GmCoreActionList(target, list);
        std::string    out;
        for (unsigned i = 0; i < count; ++i)
            out += (i ? " " : "") + std::to_string(list[i]) + ":" +
                   std::to_string(GmCoreActionText(list[i], target));
        return out;
    }

    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
};

TEST_F(CoreActionTest, TheDefaultActionAndTheListOfEveryKindOfTarget) {
    ASSERT_EQ(AvCharGetAllegiance(FOE), 3);
    ASSERT_EQ(AvCharGetAllegiance(ALLY), 1);
    ASSERT_EQ(AvCharGetAllegiance(NPC), 6);
    const struct {
        const char* what;
        AgentId     target;
        uint32_t    click;
        const char* list;
    } rows[] = {
        {"unarmed against a foe", FOE, 1, "25:38890 3:38888"},
        {"an item on the ground", LOOT, 3, "27:38893 25:38891 3:38888"},
        {"a gadget", LEVER, 5, "29:38895 25:38891 3:38888"},
        {"a neutral character", NPC, 2, "26:38892 25:38890 3:38888"},
        {"a player of the team in a game map", ALLY, 1, "25:38890 28:38894 3:38888"},
        {"the controlled character", gmskfix::CONTROLLED, 1, ""},
        {"no agent", 999, GM_WORLD_ACTION_NONE, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GmCoreActionOfAgent(row.target), row.click) << row.what;
        EXPECT_EQ(Listed(row.target), row.list) << row.what;
    }

    ArmPlayer();
    ASSERT_TRUE(GmCoreActionWeaponReady());
    EXPECT_EQ(GmCoreActionOfAgent(FOE), 0u);
    EXPECT_EQ(Listed(FOE), "24:38887 25:38890 3:38888") << "armed: attack first";

    Dead(FOE);
    EXPECT_EQ(GmCoreActionOfAgent(FOE), 1u);
    EXPECT_EQ(Listed(FOE), "25:38891 3:38888") << "a dead foe is gone to, not followed";
}

TEST_F(CoreActionTest, AnInteractivePlayerInAnOutpostIsTalkedToFirst) {
    EnterMap(MISSION_MAP_OUTPOST);
    ASSERT_TRUE(AvCharClassFlag10(ALLY));
    EXPECT_EQ(GmCoreActionOfAgent(ALLY), 2u);
    EXPECT_EQ(Listed(ALLY), "26:38892 25:38890 28:38894 3:38888");
}

TEST_F(CoreActionTest, AnObserverOrADeadPlayerListsNothing) {
    EnterMap(MISSION_MAP_GAME, 1);
    ASSERT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(Listed(FOE), "");
    EnterMap(MISSION_MAP_GAME);
    EXPECT_NE(Listed(FOE), "");
    Dead(gmskfix::CONTROLLED);
    EXPECT_EQ(Listed(FOE), "");
}

TEST_F(CoreActionTest, EachWorldActionSendsItsRequest) {
    ArmPlayer();
    record.Take();
    GmCoreActionRun(0, FOE, true);
    GmCoreActionRun(1, ALLY, true);
    GmCoreActionRun(2, NPC, true);
    GmCoreActionRun(3, LOOT, true);
    GmCoreActionRun(5, LEVER, true);
    EXPECT_EQ(record.Take("send "), (Strings{"send 36 80 0", "send 49 81", "send 55 83 0", "send 61 82 0",
                                            "send 79 84 0"}));
    GmCoreActionRun(4, ALLY, true);
    EXPECT_EQ(record.Take("ui TradeRequest"), Strings{"ui TradeRequest 81"});

    // Out of range or gone: logged, nothing sent.
    GmCoreActionRun(6, FOE, true);
    GmCoreActionRun(2, 999, true);
    EXPECT_EQ(record.Take("send "), Strings{});
    EXPECT_NE(Log().find("ignored"), std::string::npos);
}

// With announce the party hears where the player goes (33 {3, agent});
// while the player's character is dead only the attack still goes out.
TEST_F(CoreActionTest, AnnouncingAndADeadPlayer) {
    GmCoreActionRun(1, ALLY, false);
    EXPECT_EQ(record.Take("send "), Strings{"send 49 81"}) << "the announce key is up";
    s_announce = true;
    GmViewLinks view = LinksProgram<GmViewLinks>();
    view.announceKeyIsDown = [] { return s_announce; };
    const GmViewLinks* previous = LinksSet<GmViewLinks>(&view);
    GmCoreActionRun(1, ALLY, false);
    EXPECT_EQ(record.Take("send "), (Strings{"send 49 81", "send 33 3 81"}));
    GmCoreActionRun(1, ALLY, true);
    EXPECT_EQ(record.Take("send "), Strings{"send 49 81"}) << "suppressed";

    ArmPlayer();
    Dead(gmskfix::CONTROLLED);
    record.Take();
    for (const uint32_t action : {1u, 2u, 3u, 5u})
        GmCoreActionRun(action, action == 3 ? LOOT : action == 5 ? LEVER : NPC, true);
    EXPECT_EQ(record.Take("send "), Strings{});
    LinksSet<GmViewLinks>(previous);
}

}  // namespace gmcoreaction_test
