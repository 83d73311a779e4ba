// The character client's attributes and professions: the visible list that
// follows the professions, the player's predicted raises and lowerings with
// their sequence ids and confirmations, and the server's values through the
// game protocol's codec.
#include "gameharness.h"

#include "vx/char/cli/chcliapi.h"

using namespace game;
using namespace game::charmsg;

namespace {

constexpr AgentId A = 20;

// Profession 1's attributes are 17 (its primary attribute) to 21, 2's are 22
// to 25 (23 its primary), 3's are 13 to 16 (16 its primary).
class CharAttribTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Send(AttribCreate(A, 30, 50));
        Send(Professions(A, 1, 2));
        record.Take();
    }
    std::vector<uint32_t> Visible() {
        std::vector<uint32_t> ids;
        unsigned cursor = 0;
        while (const CharAttrib* a = CharCliAttribEnum(A, &cursor))
            ids.push_back(a->id);
        return ids;
    }
    std::vector<int32_t> Levels(unsigned attrib) {
        const CharAttrib* a = CharCliAttribGet(A, attrib);
        return { a->baseValue, a->value, a->refund, a->cost };
    }
};

}  // namespace

TEST_F(CharAttribTest, TheVisibleListFollowsTheProfessions) {
    EXPECT_EQ(Visible(), (std::vector<uint32_t>{ 17, 18, 19, 20, 21, 22, 24, 25 }));  // not 23: primary-only
    EXPECT_EQ(Levels(17), (std::vector<int32_t>{ 0, 0, 0, 1 }));
    EXPECT_EQ(Levels(22), (std::vector<int32_t>{ 0, 0, 0, 1 }));
    EXPECT_EQ(Levels(23)[3], -1);  // the secondary's primary attribute
    EXPECT_EQ(CharCliAgentGetPrimaryProf(A), 1u);
    EXPECT_TRUE(CharCliAgentHasProfession(A, 2));

    // A new secondary: the old one's attributes at 0/0 go, one with a level stays.
    Send(AttribSet(A, 24, 2, 3));
    record.Take();
    Send(Professions(A, 1, 3, 1));
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui AgentProfessionsChanged 20 1 3",
                                 "ui AttributeRemoved 20 25",
                                 "ui AttributeRemoved 20 22",
                                 // in the attribute table's order of the profession
                                 "ui AttributeChanged 20 15 0 0 refund 0 cost 1",
                                 "ui AttributeChanged 20 13 0 0 refund 0 cost 1",
                                 "ui AttributeChanged 20 14 0 0 refund 0 cost 1",
                             }));
    EXPECT_EQ(Visible(), (std::vector<uint32_t>{ 13, 14, 15, 17, 18, 19, 20, 21, 24 }));
    EXPECT_EQ(Levels(24), (std::vector<int32_t>{ 2, 3, 2, -1 }));  // kept, no longer raised

    // Bits need a record; an agent without one reads profession 11.
    Send(ProfessionBits(A, 0x44));
    Send(ProfessionBits(A + 1, 0x44));
    EXPECT_EQ(CharCliAgentGetProfessionBits(A), 0x44u);
    EXPECT_EQ(CharCliAgentGetPrimaryProf(A + 1), 11u);
    EXPECT_FALSE(CharCliAgentHasProfession(A + 1, 11));
    EXPECT_NE(Log().find("OnProfessionSecondaryBits (agent 21, secondaryBits 68)"), std::string::npos);

    // An agent without professions sees none of the attributes of no profession.
    Send(AttribCreate(A + 2, 0, 0));
    Send(AttribAll(A + 2, {}));
    unsigned cursor = 0;
    EXPECT_EQ(CharCliAttribEnum(A + 2, &cursor), nullptr);

    Send(AgentForget(A));
    EXPECT_EQ(CharCliAgentGetPrimaryProf(A), 11u);
}

TEST_F(CharAttribTest, RequestsThatDoNothing) {
    Send(AttribSet(A, 18, 12, 12));
    Send(AttribSet(A, 19, 1, 1));
    record.Take();
    CharCliAttribRaise(A, 18);  // at the top: cost -1
    CharCliAttribLower(A, 20);  // at 0
    CharCliAttribRaise(A, 23);  // not of these professions
    Send(AttribPointsFree(A, 1));
    record.Take();
    CharCliAttribRaise(A, 19);  // costs 2, 1 free
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(Levels(18), (std::vector<int32_t>{ 12, 12, 20, -1 }));
}

// Two raises before the server answers hold sequences 0 and 1; the server's
// values re-apply what is still pending, each confirmation reverts its own.
TEST_F(CharAttribTest, PredictionsUntilConfirmed) {
    CharCliAttribRaise(A, 18);
    CharCliAttribRaise(A, 18);
    EXPECT_EQ(record.Take(), (std::vector<std::string>{
                                 "ui AttributePointsChanged 20 29", "ui AttributeChanged 20 18 1 1 refund 1 cost 2",
                                 "send 13 20 0 18",
                                 "ui AttributePointsChanged 20 27", "ui AttributeChanged 20 18 2 2 refund 2 cost 3",
                                 "send 13 20 1 18",
                             }));
    // The server did the first: its values and points, then its confirmation.
    Send(AttribSet(A, 18, 1, 1));
    Send(AttribPointsFree(A, 29));
    EXPECT_EQ(Levels(18)[0], 3);  // both predictions on top
    EXPECT_EQ(CharCliAttribGetPointsFree(A), 26);
    Send(AttribConfirm(A, 0));
    EXPECT_EQ(Levels(18)[0], 2);
    EXPECT_EQ(CharCliAttribGetPointsFree(A), 27);
    Send(AttribConfirm(A, 0));  // not the oldest pending: logged, nothing undone
    EXPECT_EQ(Levels(18)[0], 2);
    EXPECT_NE(Log().find("sequence 0 is not the oldest pending"), std::string::npos);
    record.Take();

    CharCliAttribLower(A, 18);  // sequence 0 again, the one returned
    EXPECT_EQ(record.Take().back(), "send 12 20 0 18");
    EXPECT_EQ(CharCliAttribGetPointsFree(A), 29);

    // The server's whole set drops the predictions; their ids come back, the
    // last returned first.
    Send(AttribAll(A, { 18, 21, 4, 0, 6, 2 }));
    EXPECT_EQ(Levels(18), (std::vector<int32_t>{ 4, 6, 4, 5 }));
    EXPECT_EQ(Levels(21), (std::vector<int32_t>{ 0, 2, 0, 1 }));
    CharCliAttribRaise(A, 21);
    CharCliAttribRaise(A, 21);
    std::vector<std::string> sent;
    for (const std::string& e : record.Take())
        if (e.rfind("send", 0) == 0)
            sent.push_back(e);
    EXPECT_EQ(sent, (std::vector<std::string>{ "send 13 20 0 21", "send 13 20 1 21" }));
}

TEST_F(CharAttribTest, ServerValuesAndHostileOnes) {
    Send(AttribPointsTotal(A, 77));
    EXPECT_EQ(CharCliAttribGetPointsTotal(A), 77);
    // Six values: two attributes; a seventh is dropped.
    Send(AttribAll(A, { 19, 20, 3, 4, 5, 6, 99 }));
    EXPECT_EQ(Levels(19)[0], 3);
    EXPECT_EQ(Levels(20)[1], 6);
    EXPECT_EQ(record.Take().front(), "ui AttributePointsTotalChanged 20 77");

    Send(AttribSet(A, 51, 1, 1));     // no such attribute
    Send(AttribSet(A, 200, 1, 1));
    Send(AttribSet(A, 19, 13, 13));   // above the top level
    Send(AttribAll(A, { 60, 19, 1, 1, 1, 0x10000 }));  // an id past 50, a value past the bound
    Send(AttribSet(A + 5, 19, 1, 1));  // no attributes for the agent
    Send(AttribConfirm(A + 5, 0));
    Send(AttribCreate(A, 1, 1));        // twice
    Send(AttribCreate(0xFFFFFFFF, 1, 1));
    std::string log = Log();
    for (const char* text : { "attribute 51 refused", "attribute 200 refused", "attribute 19 at level 13 (13) refused",
                              "attribute 60 refused", "attribute 19 at level 1 (65536) refused",
                              "agent 25 has no attributes", "has attributes already", "agent id 4294967295 refused" })
        EXPECT_NE(log.find(text), std::string::npos) << text;
    EXPECT_EQ(Visible(), (std::vector<uint32_t>{ 17, 18, 19, 20, 21, 22, 24, 25 }));
    EXPECT_EQ(CharCliAttribGetPointsFree(A), 30);

    // The player's applied set: at most sixteen pairs.
    std::vector<uint32_t> ids(20, 17), values(20, 2);
    record.Take();
    CharCliAttribApply(A, 20, ids.data(), values.data());
    std::string expected = "send 14 20 16";
    for (int i = 0; i < 16; ++i)
        expected += " 17";
    expected += " 16";
    for (int i = 0; i < 16; ++i)
        expected += " 2";
    EXPECT_EQ(record.Take(), (std::vector<std::string>{ expected }));
}
