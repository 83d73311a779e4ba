// Requests of the character client at a recording connection: what each
// sends, and what it refuses, by the controlled character's state and the
// map kind.
#include "gameharness.h"

#include "vx/char/cli/chcliworld.h"
#include "vx/const/constskill.h"

#include <functional>
#include <string.h>

using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

// Recorded messages show a float field as its raw 32-bit word in decimal, so expected strings are
// built the same way: 10.0f is 0x41200000 and gives "1092616192".
std::string Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return std::to_string(bits);
}

// Every test starts on a game map with player 5 controlling living character 12, and with an empty
// record.
class CharRequestTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        links->playerId = 5;
        links->mapKind = MISSION_MAP_GAME;
        CreateCharacter(12, CHAR_CLASS_PLAYER_BASE + 5);
        Send(PlayerCharacter(5, 12, 0, 0, 0, L"Ilsa Vantreed"));
        // Take returns the recorded events and empties the record, so the events of the setup
        // never reach a test's first comparison.
        record.Take();
    }
    // Message 239 sets the character's flags; sending it again with 0 revives the character. The
    // record is emptied here too, so expected events must be taken before this call.
    void Dead() { Send(Words(239, { 12, CHAR_SERVER_FLAG_DEAD })); record.Take(); }
    // Returns the first skill of the type whose flags lack 0x800000. The scan starts at 1, which
    // leaves 0 free to mean that none was found; callers must check for it.
    static uint32_t SkillOfType(uint32_t type) {
        for (uint32_t skill = 1; skill < 3433; ++skill) {
            const SkillData* data = ConstSkillGet(skill);
            if (data->type == type && !(data->flags & 0x800000))
                return skill;
        }
        return 0;
    }
};

}  // namespace

// Each request in four states: alive on a game map, dead on a game map,
// alive in an outpost, and without a controlled character.
TEST_F(CharRequestTest, RequestTable) {
    const MapPoint point = { 10.0f, 20.0f, 3, nullptr };
    struct Row {
        const char* name;
        std::function<void()> call;
        std::string alive, dead, outpost, none;
    };
    // Both coordinates travel as float bits, while the third value of the point goes out as the
    // plain integer 3.
    const std::string p24 = "send 24 30 " + Bits(10) + " " + Bits(20) + " 3";
    // The calls are stored as lambdas so that the same request can be repeated in each state. An
    // empty string means that nothing may be sent.
    const std::vector<Row> rows = {
        { "AiModeSet", [] { CharCliAgentAiModeSet(30, 2); }, "send 19 30 2", "send 19 30 2", "send 19 30 2", "send 19 30 2" },
        { "TargetSet", [] { CharCliAgentTargetSet(30, 31); }, "send 20 30 31", "send 20 30 31", "send 20 30 31", "send 20 30 31" },
        { "CommandPosition", [&] { CharCliCommandPosition(30, point); }, p24, p24, "", p24 },
        { "HeroAdd", [] { CharCliHeroAdd(5); }, "", "", "send 28 5", "" },
        { "HeroKick", [] { CharCliHeroKick(38); }, "", "", "send 29 38", "" },
        { "WorldAction0", [] { CharCliWorldAction0(30, 1); }, "send 36 30 1", "send 36 30 1", "", "" },
        { "Request38", [] { CharCliRequest38(); }, "send 38", "", "send 38", "" },
        { "Request39", [] { CharCliRequest39(4); }, "send 39 4", "send 39 4", "send 39 4", "" },
        { "Request42", [] { CharCliRequest42(4, 0x102); }, "send 42 4 2", "send 42 4 2", "", "send 42 4 2" },
        { "DialogSend", [] { CharCliDialogSend(9); }, "send 57 9", "", "send 57 9", "" },
        { "WorldAction1", [] { CharCliWorldAction1(30); }, "send 49 30", "", "send 49 30", "" },
        { "Request71", [] { CharCliRequest71(30); }, "send 71 30", "", "send 71 30", "" },
        { "ItemMove", [] { CharCliItemMove(2, 300, 1); }, "send 77 2 300 1", "send 77 2 300 1", "send 77 2 300 1",
          "send 77 2 300 1" },
        { "PrefDataSend", [] { CharCliPrefDataSend(2, "\x01\x02"); }, "", "", "", "" },  // checked below
        { "TitleDisplayClear", [] { CharCliTitleDisplayClear(); }, "send 87", "send 87", "send 87", "send 87" },
        { "Request191", [] { CharCliRequest191(30, 31); }, "send 191 30 31", "send 191 30 31", "send 191 30 31",
          "send 191 30 31" },
    };
    // The pointer to member picks the column for the current state. Taking the record after each
    // call ties a stray or missing message to its own row.
    auto run = [&](const char* state, std::string Row::*column) {
        for (const Row& row : rows) {
            // This message is compared by its beginning only, which the exact match below cannot
            // do.
            if (!strcmp(row.name, "PrefDataSend"))
                continue;
            row.call();
            EXPECT_EQ(record.Take(), (row.*column).empty() ? Events{} : Events{ row.*column })
                << row.name << ", " << state;
        }
    };
    // The order matters: the outpost pass needs the character alive, and nothing revives it after
    // Dead(). The last pass therefore runs on a game map with the character still dead and
    // playerId 0.
    run("alive", &Row::alive);
    links->mapKind = MISSION_MAP_OUTPOST;
    run("outpost", &Row::outpost);
    links->mapKind = MISSION_MAP_GAME;
    Dead();
    run("dead", &Row::dead);
    links->playerId = 0;
    run("none", &Row::none);

    // A refusal returns the map kind that caused it. In an outpost the result is 0, even though
    // playerId is still 0 here.
    EXPECT_EQ(CharCliHeroAdd(5), MISSION_MAP_GAME);
    links->mapKind = MISSION_MAP_OUTPOST;
    EXPECT_EQ(CharCliHeroAdd(5), 0u);
    record.Take();
}

TEST_F(CharRequestTest, BundlesPreferencesAndPositions) {
    // Dropping a bundle needs only a controlled character that carries one.
    links->itemTypes = { { 500, 6 } };
    CharCliBundleDrop();
    Send(Words(110, { 12, 0, 500 }));
    // Dead() empties the record, so the "send 44" expected below comes from the second drop.
    Dead();
    CharCliBundleDrop();
    EXPECT_EQ(record.Take(), Events{ "send 44" });
    CharCliPrefDataSend(2, "\x01\x02");
    auto sent = record.Take();
    ASSERT_EQ(sent.size(), 1u);
    // The bytes 01 02 are packed low byte first into one word: 1 + 2 * 256 = 513. Searching
    // backwards from position 0 makes this a test of how the text starts.
    EXPECT_EQ(sent[0].rfind("send 67 2 513 0", 0), 0u) << sent[0];
    Send(Words(239, { 12, 0 }));
    record.Take();

    // Two reports without a move send one; the server's reporting start
    // forgets the last position sent.
    const std::string report = "send 69 " + Bits(100) + " " + Bits(100) + " 0";
    CharCliReportPosition();
    CharCliReportPosition();
    Send(Words(170, {}));
    CharCliReportPosition();
    EXPECT_EQ(record.Take(), (Events{ report, "ui AgentInitReporting", report }));
}

TEST_F(CharRequestTest, SkillUseTellsSentFromRefused) {
    const uint32_t spell = SkillOfType(14), other = SkillOfType(1);
    ASSERT_TRUE(spell && other);
    // Slot 2 is left out on purpose for the missing skill case, and slot 3 holds a skill but has a
    // recharge entry, so each refusal below has its own slot.
    links->skillbar = { { 0, { spell, 2 } }, { 1, { other, 0 } }, { 3, { other, 1 } } };
    links->recharge = { { 3, 1500 } };
    links->mapKind = MISSION_MAP_OUTPOST;
    // Slot 0 is also the one sent further down, so the map kind alone accounts for this refusal.
    EXPECT_EQ(CharCliSkillUse(12, 0, 31, 1), CHAR_SKILL_USE_NOT_GAME_MAP);
    links->mapKind = MISSION_MAP_GAME;
    EXPECT_EQ(CharCliSkillUse(12, 2, 31, 1), CHAR_SKILL_USE_NO_SKILL);
    EXPECT_EQ(CharCliSkillUse(12, 3, 31, 1), CHAR_SKILL_USE_RECHARGING);
    // A refused use must not leave a pending entry either, not just no message.
    EXPECT_TRUE(record.Take().empty());
    // Type 14 goes out as client message 37, the target first.
    EXPECT_EQ(CharCliSkillUse(12, 0, 31, 1), CHAR_SKILL_USE_SENT);
    EXPECT_EQ(CharCliSkillUse(12, 1, 31, 0), CHAR_SKILL_USE_SENT);
    // The pending entry is recorded before its message. The other skill goes out as message 68,
    // with the skill first and the target 31 third.
    EXPECT_EQ(record.Take(), (Events{ "skill pending 12 " + std::to_string(spell) + " 2",
                                      "send 37 31 " + std::to_string(spell) + " 2 1",
                                      "skill pending 12 " + std::to_string(other) + " 0",
                                      "send 68 " + std::to_string(other) + " 0 31 0" }));
    Dead();
    EXPECT_EQ(CharCliSkillUse(12, 0, 31, 1), CHAR_SKILL_USE_DEAD);
    EXPECT_TRUE(record.Take().empty());
}
