// The character client's context, players, monster classes and display
// records, driven by server messages through the game protocol's codec.
#include "gameharness.h"

#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/agentview/avchar.h"

#include "base/rtl/str.h"
#include "engine/text/text.h"

using namespace game;
using namespace game::charmsg;

namespace {

constexpr uint32_t PLAYER = CHAR_CLASS_PLAYER_BASE;
constexpr uint32_t MONSTER = CHAR_CLASS_MONSTER_BASE;

class CharCliTest : public GameTest {};

// The plain names of players 1 to `count - 1`, "" for none.
std::vector<std::string> Names(uint32_t count) {
    std::vector<std::string> out;
    for (uint32_t id = 1; id < count; ++id)
        out.push_back(Narrow(CharCliPlayerGetCharName(id)));
    return out;
}

}  // namespace

TEST_F(CharCliTest, GettersBeforeTheServerSpokeAnswerEmpty) {
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_EQ(CharCliPlayerGetName(1), nullptr);  // the table did not grow
    EXPECT_EQ(CharCliPlayerGetCharName(0), nullptr);
    EXPECT_EQ(CharCliPlayerFindByName(L""), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
    EXPECT_EQ(CharCliPlayerGetDisplayTitle(7), 0u);
    EXPECT_EQ(CharCliPlayerGetWatchedLink(7), nullptr);
    EXPECT_EQ(CharCliIsPvpCharacter(), 0u);
    EXPECT_FALSE(CharCliAgentIsDisplayed(5));
    unsigned it = 0;
    EXPECT_EQ(CharCliHenchmanEnum(&it), 0u);
    EXPECT_EQ(CharCliClientFlagsGet(), 0u);
    EXPECT_EQ(CharCliTeamTokenGet(), 0u);
    EXPECT_EQ(CharCliClassGetData(MONSTER + 3)[CHAR_INFO_MODEL], 0u);

    // The mission client's player 500 on an empty table: the table grows to
    // it, and the player has no agent yet.
    links->playerId = 500;
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_STREQ(CharCliPlayerGetCharName(500), L"");
    EXPECT_EQ(CharCliPlayerGetCharName(501), nullptr);
    EXPECT_TRUE(record.events.empty());
}

// A player is named, bound to its agent, displayed, renamed twice with one
// name and removed: the calls and UI messages in their order.
TEST_F(CharCliTest, ScriptedPlayerFlow) {
    CreateCharacter(12, PLAYER + 5);
    uint32_t appearance = CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 4) | 1;
    Send(PlayerName(5, L"Ilsa Vantreed"));
    Send(PlayerCharacter(5, 12, appearance, 6, CHAR_PLAYER_FLAG_PVP, L"Ilsa Vantreed"));
    Send(DisplayAdd(12, 0x77, PLAYER + 5));
    Send(HenchmanAdd(12));
    Send(HenchmanAdd(12));  // already listed
    Send(AgentName(12, Coded(L"Ilsa").c_str()));
    Send(AgentName(12, Coded(L"Ilsa").c_str()));  // the same name again: no message
    Send(DisplayTitle(5, 9));

    EXPECT_EQ(CharCliPlayerGetAgentId(5), 12u);
    const uint32_t* info = CharCliPlayerGetInfo(5);
    EXPECT_EQ(info[CHAR_INFO_APPEARANCE], appearance);
    EXPECT_EQ(info[CHAR_INFO_PRIMARY], 4u);
    EXPECT_EQ(info[CHAR_INFO_SECONDARY], 6u);
    EXPECT_EQ(info[CHAR_INFO_FLAGS], CHAR_PLAYER_FLAG_PVP | CHAR_PLAYER_FLAG_CHARACTER);
    EXPECT_EQ(CharCliAgentGetBaseClassInfo(12), info);
    EXPECT_EQ(CharCliAgentGetName(12), Coded(L"Ilsa"));
    EXPECT_EQ(CharCliPlayerFindByName(L"Ilsa Vantreed"), 5u);
    EXPECT_EQ(CharCliPlayerFindByName(L"Ilsa"), 0u);  // whole names only
    EXPECT_EQ(CharCliPlayerGetDisplayTitle(5), 9u);

    Send(PlayerRemove(5));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "av SetProfessions 12 4 6",
                                 "ui HenchmanAdded 12",
                                 "ui AgentNameChanged 12 name",
                                 "ui PlayerTitleChanged 5 9",
                                 "av Forget 12",
                                 "ui HenchmanRemoved 12",
                             }));
    // A player who left keeps the names for chat lines and lists.
    EXPECT_EQ(Narrow(CharCliPlayerGetCharName(5)), "Ilsa Vantreed");
    EXPECT_EQ(Narrow(CharCliPlayerGetContactName(5)), "Ilsa Vantreed");
    EXPECT_TRUE(CharCliPlayerGetName(5) && *CharCliPlayerGetName(5));
    EXPECT_EQ(CharCliPlayerGetAgentId(5), 0u);
    EXPECT_EQ(CharCliPlayerGetDisplayTitle(5), 0u);
    EXPECT_FALSE(CharCliAgentIsDisplayed(12));
    unsigned it = 0;
    EXPECT_EQ(CharCliHenchmanEnum(&it), 0u);
    // The display record went with the agent: the name is the player's again.
    EXPECT_STREQ(CharCliAgentGetName(12), CharCliPlayerGetName(5));
    EXPECT_EQ(Log(), "");
}

// On a game map a displayed agent joins every party of its team, and
// leaves them when it is removed; elsewhere the parties are not told.
TEST_F(CharCliTest, DisplayTableAndTheTeamsParties) {
    links->teamParties[0x40] = { 3, 8 };
    Send(DisplayAdd(30, 0x40, MONSTER + 2));  // no map: no parties
    links->mapKind = MISSION_MAP_GAME;
    Send(DisplayAdd(20, 0x40, MONSTER + 2));
    Send(DisplayAdd(20, 0x40, MONSTER + 2));  // once only
    Send(DisplayAdd(25, 0x41, MONSTER + 2));  // a team without parties
    EXPECT_TRUE(CharCliAgentIsDisplayed(20));
    EXPECT_TRUE(CharCliAgentIsDisplayed(25));
    EXPECT_TRUE(CharCliAgentIsDisplayed(30));
    Send(AgentRemove(20));
    Send(AgentRemove(20));  // no longer displayed
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "party add 3 20", "party add 8 20", "party remove 3 20",
                                                        "party remove 8 20", "av Forget 20", "av Forget 20" }));

    // A first name for an agent that is not displayed posts nothing; a new
    // name for a displayed one does.
    Send(AgentName(40, Coded(L"Brannoch").c_str()));
    Send(AgentName(30, Coded(L"Brannoch").c_str()));
    Send(AgentName(30, Coded(L"Brannoch the Grey").c_str()));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui AgentNameChanged 30 name", "ui AgentNameChanged 30 name" }));
}

TEST_F(CharCliTest, MonsterClassesOverridesScaleLevelAndComposites) {
    const std::wstring wyrmkin = TextEncode(4711), gloomhound = TextEncode(4712);
    Send(MonsterClass(2, { 9001, 9002, 0x64000000, 0, 0x04 }, 3, 17, wyrmkin.c_str()));
    Send(MonsterClass(7, { 9101, 0, 0x96000000, 0, 0 }, 1, 30, gloomhound.c_str()));
    Send(MonsterComposite(2, { 501, 502, 503, 504 }));
    CreateCharacter(40, MONSTER + 2);
    const uint32_t* info = CharCliAgentGetClassInfo(40);
    EXPECT_EQ(info[CHAR_INFO_MODEL], 9001u);
    EXPECT_EQ(info[CHAR_INFO_PRIMARY], 3u);
    EXPECT_EQ(info[CHAR_INFO_SECONDARY], 0u);
    EXPECT_EQ(info[CHAR_INFO_LEVEL], 17u);
    EXPECT_EQ(CharCliAgentGetLevel(40), 17u);
    EXPECT_EQ(CharCliAgentGetScale(40), 0x64000000u);
    EXPECT_EQ(CharCliAgentGetName(40), wyrmkin);

    // Composites of the class, less those the agent's mask leaves out.
    CharCliCharSetCompositeMask(40, 0x2);
    std::vector<uint32_t> ids;
    unsigned it = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(40, &it, &id))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{ 501, 503, 504 }));

    // The override shows another class; 0 clears it.  The name keeps the
    // agent's own class.
    Send(ClassOverride(40, 7));
    EXPECT_EQ(CharCliAgentGetClassInfo(40)[CHAR_INFO_MODEL], 9101u);
    EXPECT_EQ(CharCliAgentGetBaseClassInfo(40)[CHAR_INFO_MODEL], 9001u);
    EXPECT_EQ(CharCliAgentGetLevel(40), 30u);
    it = 0;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(40, &it, &id));  // class 7 has none
    Send(ClassOverride(40, 0));
    EXPECT_EQ(CharCliAgentGetClassInfo(40)[CHAR_INFO_MODEL], 9001u);

    // Display record overrides: a scale word counts only with its top byte.
    Send(AgentScale(40, 0x00FFFFFF));
    EXPECT_EQ(CharCliAgentGetScale(40), 0x64000000u);
    Send(AgentScale(40, 0x50000102));
    EXPECT_EQ(CharCliAgentGetScale(40), 0x50000102u);
    CharCliAgentSetLevel(40, 12);
    EXPECT_EQ(CharCliAgentGetLevel(40), 12u);
    CharCliAgentSetAppearance(40, 0x12345678);
    CharCliAgentSetEquipItem(40, 4, 77);
    CharCliAgentSetEquipDye(40, 0, 3);
    EXPECT_EQ(CharCliPlayerGetAppearance(40), 0x12345678u);
    EXPECT_EQ(CharCliPlayerGetEquipItem(40, 4), 77u);
    EXPECT_EQ(CharCliPlayerGetEquipDye(40, 0), 3u);
    EXPECT_EQ(CharCliPlayerGetEquipDye(40, 1), 0u);

    // A carried bundle is the item of position 0 when its type is 6.
    links->itemTypes = { { 900, 6 }, { 901, 2 } };
    CharCliCharSetEquipment(40, 0, 901);
    EXPECT_EQ(CharCliAgentGetBundle(40), 0u);
    CharCliCharSetEquipment(40, 0, 900);
    EXPECT_EQ(CharCliAgentGetBundle(40), 900u);
    EXPECT_EQ(CharCliAgentGetEquipment(40, 0), 900u);
    EXPECT_EQ(CharCliAgentGetBundle(41), 0u);  // no such agent

    Send(MonsterClass(2, { 9001, 0, 0, 0, 0 }, 0, 0, L"Wyrmkin"));  // a new record empties the composites
    EXPECT_EQ(CharCliAgentGetName(40), std::wstring());  // and plain text is no coded name
    EXPECT_EQ(CharCliClassGetData(MONSTER + 2)[CHAR_INFO_MODEL], 9001u);
    EXPECT_NE(Log().find("refused an invalid coded string"), std::string::npos);
    it = 0;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(40, &it, &id));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "av SetClassOverride 40 536870919", "av ClearClassOverride 40" }));
}

TEST_F(CharCliTest, ObserversFollowTheWatchedPlayer) {
    Send(PlayerName(1, L"Corvane"));
    Send(PlayerName(2, L"Dessa"));
    Send(Watched(3, 1));
    Send(Watched(4, 1));
    Send(Watched(3, 1));  // unchanged: nothing
    CharObserverLink* link = CharCliPlayerGetWatchedLink(3);
    ASSERT_TRUE(link);
    EXPECT_EQ(CharCliObserverLinkGetCount(link), 2u);
    Send(Watched(3, 2));
    EXPECT_EQ(CharCliObserverLinkGetCount(link), 1u);
    EXPECT_EQ(CharCliObserverLinkGetPlayer(link, 0), 4u);
    EXPECT_EQ(CharCliObserverLinkGetPlayer(CharCliPlayerGetWatchedLink(3), 0), 3u);
    Send(Watched(4, 0));
    EXPECT_EQ(CharCliPlayerGetWatchedLink(4), nullptr);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ "ui ObserverLinkChanged 3", "ui ObserverLinkChanged 4",
                                                        "ui ObserverLinkChanged 3", "ui ObserverLinkChanged 4" }));
    EXPECT_EQ(Names(5), (std::vector<std::string>{ "Corvane", "Dessa", "", "" }));
}

// Ids past the tables' bounds from the server are refused with a log line
// and change nothing; the connection stays (every message is accepted).
TEST_F(CharCliTest, HostileIdsAreRefused) {
    const uint32_t hugePlayer = 0xFFFFFFFF;
    const uint32_t basePlayer = PLAYER + 3;  // a class word where a player id belongs
    const uint32_t hugeAgent = AGENT_ID_LIMIT;
    const struct {
        MsgBuilder  msg;
        const char* log;
    } cases[] = {
        { PlayerName(hugePlayer, L"Oskel"), "CharCliPlayerSetName: player id 4294967295 refused" },
        { PlayerName(basePlayer, L"Oskel"), "CharCliPlayerSetName: player id 805306371 refused" },
        { PlayerName(CHAR_PLAYER_ID_LIMIT, L"Oskel"), "CharCliPlayerSetName: player id 8192 refused" },
        { PlayerCharacter(hugePlayer, 12, 0, 0, 0, L"Oskel"), "CharCliPlayerSetCharacter: player id" },
        { PlayerCharacter(3, hugeAgent, 0, 0, 0, L"Oskel"), "CharCliPlayerSetCharacter: agent id 65536 refused" },
        { PlayerRemove(hugePlayer), "CharCliPlayerRemove: player id" },
        { MonsterClass(0xFFFFFFFF, { 1, 2, 3, 4, 5 }, 0, 0, L"Ghast"), "CharCliMonsterClassSet: monster class" },
        { MonsterClass(CHAR_MONSTER_CLASS_LIMIT, { 1, 2, 3, 4, 5 }, 0, 0, L"Ghast"), "monster class 16384 refused" },
        { MonsterComposite(0x0FFFFFFF, { 1 }), "CharCliMonsterClassSetComposite: monster class" },
        { HenchmanAdd(0xFFFFFFFF), "CharCliHenchmanAdd: agent id" },
        { AgentScale(0xFFFFFFFF, 0x64000000), "CharCliAgentSetScale: agent id" },
        { AgentName(0xFFFFFFFF, Coded(L"Ghast").c_str()), "CharCliAgentSetName: agent id" },
        { AgentName(12, L"Ghast"), "refused an invalid coded string" },  // plain text where a coded one belongs
        { ControlledName(L"Ghast"), "refused an invalid coded string" },
        { DisplayAdd(0xFFFFFFFF, 1, MONSTER), "CharCliAgentDisplayAdd: agent id" },
        { ClassOverride(12, 0x0FFFFFFF), "CharCliAgentSetClassOverride: monster class" },
        { ClassOverride(99, 1), "CharCliAgentSetClassOverride: agent 99 is no character" },
    };
    CreateCharacter(12, MONSTER + 1);
    for (const auto& c : cases) {
        Send(c.msg);
        std::string log = Log();
        EXPECT_NE(log.find(c.log), std::string::npos) << "expected \"" << c.log << "\" in: " << log;
    }
    EXPECT_STREQ(CharCliAgentGetName(12), L"");  // monster class 1 is unknown, and no name was taken
    // Nothing grew: the highest player and agent ids still answer as absent.
    EXPECT_EQ(CharCliPlayerGetCharName(3), nullptr);
    EXPECT_EQ(CharCliPlayerFindByName(L"Oskel"), 0u);
    EXPECT_EQ(CharCliClassGetData(MONSTER + 0x0FFFFFFF)[CHAR_INFO_MODEL], 0u);
    EXPECT_EQ(CharCliAgentGetClassInfo(12)[CHAR_INFO_MODEL], 0u);
    EXPECT_TRUE(record.events.empty());

    // A class word of another base reads as an empty class, with a log line.
    EXPECT_EQ(CharCliClassGetData(0x50000001)[CHAR_INFO_MODEL], 0u);
    EXPECT_NE(Log().find("has no valid base"), std::string::npos);
    // Growing getters stop at the bound too.
    EXPECT_EQ(CharCliPlayerGetAgentId(CHAR_PLAYER_ID_LIMIT), 0u);
    EXPECT_EQ(CharCliPlayerGetInfo(CHAR_PLAYER_ID_LIMIT)[CHAR_INFO_FLAGS], 0u);
    EXPECT_EQ(CharCliPlayerGetCharName(CHAR_PLAYER_ID_LIMIT), nullptr);
}

TEST_F(CharCliTest, ResetEmptiesTheMapBoundTables) {
    Send(ClientFlags(CHAR_CLIENT_FLAG_SYNTH));
    Send(TeamToken(0x99));
    Send(ControlledName(Coded(L"Me").c_str()));
    Send(PlayerName(2, L"Fenwick"));
    Send(MonsterClass(4, { 1, 2, 3, 4, 5 }, 6, 7, L"Ghast"));
    Send(DisplayAdd(50, 1, MONSTER + 4));
    Send(HenchmanAdd(51));
    Send(AgentName(52, Coded(L"Tobble").c_str()));
    Send(AgentScale(52, 0x50000000));
    Send(DisplayTitle(2, 4));
    EXPECT_EQ(CharCliClientFlagsGet(), CHAR_CLIENT_FLAG_SYNTH);
    links->playerId = 2;
    EXPECT_EQ(CharCliPlayerGetName(2), Coded(L"Me"));  // the controlled name stands for the player's own
    record.Take();

    CharCliContextReset();
    EXPECT_EQ(CharCliClientFlagsGet(), 0u);
    EXPECT_EQ(CharCliTeamTokenGet(), 0u);
    EXPECT_EQ(CharCliPlayerGetCharName(2), nullptr);
    EXPECT_EQ(CharCliPlayerGetName(2), nullptr);
    EXPECT_EQ(CharCliPlayerGetDisplayTitle(2), 0u);
    EXPECT_EQ(CharCliClassGetData(MONSTER + 4)[CHAR_INFO_MODEL], 0u);
    EXPECT_FALSE(CharCliAgentIsDisplayed(50));
    unsigned it = 0;
    EXPECT_EQ(CharCliHenchmanEnum(&it), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(L"Fenwick"), 0u);
    CreateCharacter(52, MONSTER + 4);
    EXPECT_EQ(CharCliAgentGetScale(52), 0u);
    EXPECT_STREQ(CharCliAgentGetName(52), L"");
    EXPECT_TRUE(record.events.empty());

    // The tables fill again as before.
    Send(PlayerName(2, L"Fenwick"));
    EXPECT_EQ(CharCliPlayerFindByName(L"Fenwick"), 2u);
}

TEST_F(CharCliTest, TriggersPendingHoldsTheQueuedProcedures) {
    static int runs;
    runs = 0;
    const CharCliLinks& l = LinksGet<CharCliLinks>();
    l.avCallAfterTriggers([] { ++runs; });
    EXPECT_EQ(runs, 1);
    links->triggersPending = true;
    l.avCallAfterTriggers([] { ++runs; });
    l.avCallAfterTriggers([] { runs += 10; });
    EXPECT_EQ(runs, 1);
    links->RunTriggers();
    EXPECT_EQ(runs, 12);
}

// Without the recorder, the professions reach the agent view's stored data
// of the agent and a removal drops it.
TEST_F(CharCliTest, TheProgramsLinksReachTheAgentView) {
    const CharCliLinks* recorder = LinksSet<CharCliLinks>(nullptr);
    CreateCharacter(14, PLAYER + 6);
    Send(PlayerCharacter(6, 14, CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 3), 7, 0, L"Rook"));
    EXPECT_EQ(AvCharDataGetProfession(14, 0), 3u);
    EXPECT_EQ(AvCharDataGetProfession(14, 1), 7u);
    Send(PlayerRemove(6));
    EXPECT_EQ(AvCharDataGetProfession(14, 0), 0u);
    // Before the item client holds the player's inventory, a hero fielded
    // with the player's look keeps the flag only.
    Send(MsgBuilder(114).U32(4).U32(10).U32(3).U32(5).U32(0).U32(0).U32(0).U32(0));
    CharCliHeroSetPlayerLook(4, 1);
    EXPECT_EQ(CharCliHeroGetData(4)->playerLook, 1u);
    EXPECT_EQ(LinksGet<CharCliLinks>().itemGetData(0), nullptr);
    LinksSet<CharCliLinks>(recorder);
}

// A window may ask or act with an id from an earlier UI message that names
// nothing now: an agent without attributes or a display record, an attribute,
// entry, part, hot key, statistic, title, tier, quest, objective or score
// team beyond the tables.  Each getter answers its neutral value, each request
// sends nothing, and the log names the id.
TEST_F(CharCliTest, StaleIdsFromWindowsAnswerNeutralValues) {
    Log();
    const AgentId gone = 20;
    EXPECT_EQ(CharCliAttribGet(gone, 3), nullptr);
    unsigned cursor = 0;
    EXPECT_EQ(CharCliAttribEnum(gone, &cursor), nullptr);
    EXPECT_EQ(CharCliAttribGetPointsFree(gone), 0);
    EXPECT_EQ(CharCliAttribGetPointsTotal(gone), 0);
    CharCliAttribRaise(gone, 3);
    CharCliAttribLower(gone, CHAR_ATTRIBS);
    CharCliAttribApply(gone, 0, nullptr, nullptr);

    struct Word {
        const char* name;
        uint32_t (*get)(AgentId agent, unsigned id);
        unsigned id;
    };
    const Word words[] = {
        { "equipment part", CharCliAgentGetEquipment, CHAR_DISPLAY_PARTS },
        { "equip item", CharCliPlayerGetEquipItem, 2 },
        { "equip dye", CharCliPlayerGetEquipDye, CHAR_EQUIP_ENTRIES },
        { "recharge", CharCliSkillbarGetRecharge, CHAR_SKILL_HOTKEYS },
    };
    for (const Word& w : words)
        EXPECT_EQ(w.get(gone, w.id), 0u) << w.name;
    EXPECT_EQ(CharCliPlayerGetAppearance(gone), 0u);
    EXPECT_EQ(CharCliAgentGetDisplayClass(gone), nullptr);
    EXPECT_EQ(CharCliSkillbarGetHotKey(0, 1), nullptr);
    EXPECT_FALSE(CharCliSkillbarIsActive(gone, CHAR_SKILL_HOTKEYS));
    CharCliSkillbarSwap(gone, 0, CHAR_SKILL_HOTKEYS);
    CharCliSkillbarUse(gone, 12, 0);

    EXPECT_EQ(CharCliStatGet(CHAR_STATS), 0u);
    EXPECT_STREQ(CharCliTitleGetName(7), L"");
    EXPECT_STREQ(CharCliTitleGetDescription(7), L"");
    EXPECT_EQ(CharCliTitleGetPoints(7), 0u);
    EXPECT_EQ(CharCliTitleGet(7)[0], 0u);
    EXPECT_STREQ(CharCliTitleTierGet(4).name, L"");
    CharQuestInfo info = { nullptr, nullptr, 9 };
    CharCliQuestGetInfo(31, &info);
    EXPECT_STREQ(info.name, L"");
    EXPECT_EQ(info.flags, 0u);
    CharQuestDetails details = {};
    EXPECT_EQ(CharCliQuestGetDetails(31, &details), 0);
    CharObjectiveInfo objective = { nullptr, 9 };
    CharCliObjectiveGet(32, &objective);
    EXPECT_STREQ(objective.text, L"");
    CharCliQuestAbandon(31);
    CharCliQuestRequestDetails(31);
    CharCliQuestSetActive(31);
    TArray<uint32_t> column;
    CharCliScoreGetColumn(5, 0, &column);
    CharCliScoreGetColumn(0, CHAR_SCORE_COLUMNS, &column);
    EXPECT_EQ(column.Count(), 0u);
    EXPECT_TRUE(record.Take().empty()) << "nothing sent, no UI message";

    const std::string log = Log();
    for (const char* line : {
             "CharCliAttribGet: agent 20 is not known", "CharCliAttribEnum: agent 20 is not known",
             "CharCliAttribGetPointsFree: agent 20 is not known", "CharCliAttribRaise: agent 20 is not known",
             "CharCliAttribLower: agent 20 is not known", "CharCliAttribApply: agent 20 is not known",
             "CharCliAgentGetEquipment: part 9 refused", "CharCliPlayerGetEquipItem: agent 20 is not known",
             "CharCliPlayerGetEquipDye: entry 5 refused", "CharCliPlayerGetAppearance: agent 20 is not known",
             "CharCliAgentGetDisplayClass: displayed agent 20 is not known", "Skill bar getter: hot key 8 refused",
             "Skill bar getter: agent 0 outside a synthetic client", "CharCliSkillbarSwap: hot key 8 refused",
             "Skill bar request: hot key 12 refused", "CharCliStatGet: statistic 15 refused",
             "CharCliTitleGetName: title 7 is not known", "CharCliTitleGet: title 7 is not known",
             "CharCliTitleTierGet: tier 4 is not known", "CharCliQuestGetInfo: unknown quest 31",
             "CharCliQuestGetDetails: unknown quest 31", "CharCliObjectiveGet: objective 32 is not known",
             "CharCliQuestAbandon: unknown quest 31", "CharCliQuestSetActive: unknown quest 31",
             "CharCliScoreGetColumn: team 5 column 0 refused", "CharCliScoreGetColumn: team 0 column 3 refused" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
