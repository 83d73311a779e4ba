// Allegiances and skill target rules over characters of every allegiance,
// alive and dead, against the player's own character.
#include "gameharness.h"

#include "vx/char/cli/chcliworld.h"

using namespace game;
using namespace game::charmsg;

namespace {

// Checks how the character client sorts characters into allegiances and which of them each skill
// target type accepts. The fixture creates this client's own character 12 and eight others, whose
// class flags and team tokens between them cover allegiances 1 to 6; the tests then ask for the
// allegiance or the target answer directly. The answers also depend on state that the tests change
// on the way: the party lists and pet owners in links, the flags sent by message 239, and
// links->playerId. Living characters therefore have to be queried before the messages that kill
// them.
constexpr uint32_t TEAM = 0x7465616D;
constexpr uint32_t ANIMAL = 0x616E696D;  // "anim"
constexpr uint32_t FOES = 0x666F6521;
constexpr uint32_t NEUTRAL = 0x6E6F6E63;  // "nonc"

class CharTargetTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Send(TeamToken(TEAM));
        links->playerId = 5;
        Character(12, CHAR_CLASS_PLAYER_BASE + 5, TEAM);
        Send(PlayerCharacter(5, 12, 0, 0, 0, L"Ilsa Vantreed"));
        Send(PlayerCharacter(7, 31, 0, 0, 0, L"Kor Belund"));
        // Indexed by monster class number; entry 0 is a filler, since the loop starts at 1.
        // Classes 1 and 2 both have no flags, which leaves the team token alone to tell agent 32
        // from agent 33.
        const uint32_t classFlags[] = { 0, 0, 0, 0x4000, 0x100, 0x200, 0x10 | 0x200 };
        for (uint32_t index = 1; index <= 6; ++index)
            Send(MonsterClass(index, { 1000 + index, 0, 0x64000000, 0, classFlags[index] }, 0, 1, L""));
        Character(31, CHAR_CLASS_PLAYER_BASE + 7, TEAM);     // 1
        Character(32, CHAR_CLASS_MONSTER_BASE + 1, ANIMAL);  // 2
        Character(33, CHAR_CLASS_MONSTER_BASE + 2, FOES);    // 3
        Character(34, CHAR_CLASS_MONSTER_BASE + 3, TEAM);    // 4
        Character(35, CHAR_CLASS_MONSTER_BASE + 4, TEAM);    // 5
        Character(36, CHAR_CLASS_MONSTER_BASE + 5, TEAM);    // 6
        Character(37, CHAR_CLASS_MONSTER_BASE + 6, TEAM);    // 1: 0x10 before 0x200
        Character(38, CHAR_CLASS_MONSTER_BASE + 2, NEUTRAL); // 6
        record.Take();
    }
    // The team token travels in the create message, so it must be set before server->Create. The
    // id also sets the position: 31 stands at x 3100, 32 at x 3200.
    void Character(AgentId agent, uint32_t classWord, uint32_t token) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 100.0f * agent, 100);
        m.createData = classWord;
        m.teamToken = token;
        server->Create(m);
    }
    // The answers for agents 31 to 36 as a row of digits.
    std::string Row(uint32_t targetType) {
        std::string row;
        for (AgentId agent = 31; agent <= 36; ++agent)
            row += CharCliTargetIsValid(targetType, agent) ? '1' : '0';
        return row;
    }
};

}  // namespace

TEST_F(CharTargetTest, Allegiances) {
    const std::map<AgentId, uint32_t> expected = { { 12, 1 }, { 31, 1 }, { 32, 2 }, { 33, 3 }, { 34, 4 },
                                                   { 35, 5 }, { 36, 6 }, { 37, 1 }, { 38, 6 } };
    for (auto [agent, allegiance] : expected)
        EXPECT_EQ(CharCliAgentGetAllegiance(agent), allegiance) << agent;
    // 0 and 7 lie just outside the valid range and must count as not friendly; inside the range
    // only 3 does.
    for (uint32_t allegiance = 0; allegiance <= 7; ++allegiance)
        EXPECT_EQ(CharCliAllegianceIsFriendly(allegiance), allegiance >= 1 && allegiance <= 6 && allegiance != 3)
            << allegiance;
}

// Target types 0 to 19 (17 is no type) over allegiances 1 to 6, alive and
// then dead; party members 31 (by player) and 34 (by agent), 35 the
// player's pet and 36 another player's.
TEST_F(CharTargetTest, TargetRuleTable) {
    const std::map<uint32_t, std::pair<std::string, std::string>> rows = {
        //        alive     dead
        { 0, { "000000", "000000" } },  { 1, { "111111", "000000" } },  { 2, { "111111", "000000" } },
        { 3, { "110111", "000000" } },  { 4, { "110111", "000000" } },  { 5, { "001000", "000000" } },
        { 6, { "000000", "100100" } },  { 7, { "000000", "000010" } },  { 8, { "000000", "000000" } },
        { 9, { "000001", "000000" } },  { 10, { "000000", "000000" } }, { 11, { "000000", "010111" } },
        { 12, { "100000", "000000" } }, { 13, { "100000", "000000" } }, { 14, { "000010", "000000" } },
        { 15, { "000000", "110111" } }, { 16, { "001000", "000000" } }, { 18, { "000100", "000000" } },
        { 19, { "000100", "000000" } },
    };
    links->partyPlayers = { 7, 5 };
    links->partyAgents = { 34 };
    // Pet agent, then owner agent. 12 is the controlled character, so 35 passes type 14 alive and
    // type 7 dead, while 36, owned by 99, passes neither.
    links->petOwners = { { 35, 12 }, { 36, 99 } };
    for (const auto& [type, row] : rows)
        EXPECT_EQ(Row(type), row.first) << "alive, type " << type;
    // Bit 0x10 is the death flag. Once dead, 33 is the one agent that no type accepts: its digit,
    // the third, is 0 in the whole dead column.
    for (AgentId agent = 31; agent <= 36; ++agent)
        Send(Words(239, { agent, agent == 33 ? 0x14u : 0x10u }));  // 33 keeps its corpse (0x04)
    for (const auto& [type, row] : rows)
        EXPECT_EQ(Row(type), row.second) << "dead, type " << type;
}

TEST_F(CharTargetTest, TheControlledCharacterAndOtherAgents) {
    links->partyPlayers = { 5 };
    // In the table no other agent passes type 0, yet the controlled character does. Types 12 and
    // 13 differ only on the character itself here: both accept party member 31, but 13 refuses 12.
    EXPECT_EQ(CharCliTargetIsValid(0, 12), 1u);
    EXPECT_EQ(CharCliTargetIsValid(2, 12), 0u);
    EXPECT_EQ(CharCliTargetIsValid(12, 12), 1u);
    EXPECT_EQ(CharCliTargetIsValid(13, 12), 0u);
    Send(Words(239, { 12, 0x10 }));
    EXPECT_EQ(CharCliTargetIsValid(6, 12), 0u);   // not self
    EXPECT_EQ(CharCliTargetIsValid(15, 12), 0u);
    EXPECT_EQ(CharCliTargetIsValid(0, 12), 0u);
    // An agent that is not a character: no, without an assertion.
    AgentMsgCreate gadget = agt::Scripter::Standing(50, 500, 500);
    gadget.agentDef = 2;
    server->Create(gadget);
    EXPECT_EQ(CharCliTargetIsValid(1, 50), 0u);
    // Without a controlled character nothing qualifies.
    links->playerId = 0;
    // Agent 31 is alive and passes type 1 in the table, so this 0 comes from the missing
    // controlled character.
    EXPECT_EQ(CharCliTargetIsValid(1, 31), 0u);
}
