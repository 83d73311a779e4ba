// The party client through the game protocol's codec: parties built and
// published, the own party reported as 0, the member list, called targets,
// the launch and state messages, requests and their refusals, the party
// search, and server messages that name what the model does not hold.
#include "gameharness.h"

#include "vx/party/cli/pycliapi.h"


using namespace game;
using namespace game::charmsg;

namespace {

using Events = std::vector<std::string>;

MsgBuilder Henchman(uint32_t party, uint32_t agent, const wchar_t* name) {
    return std::move(MsgBuilder(446).U32(party).U32(agent).Text(name, 20).U32(1).U32(2));
}
MsgBuilder Hero(uint32_t party, uint32_t owner, uint32_t agent) { return Words(449, { party, owner, agent, 3, 4 }); }
MsgBuilder Player(uint32_t party, uint32_t player, uint32_t flags = 0) { return Words(458, { party, player, flags }); }
MsgBuilder State(uint32_t state, uint32_t value, const wchar_t* text) {
    return std::move(MsgBuilder(472).U32(state).U32(value).Text(text, 122));
}
MsgBuilder BattleEntry(uint32_t msgId, uint32_t index, uint32_t kind, uint32_t tournament) {
    return std::move(MsgBuilder(msgId).U32(index).U32(kind).Text(L"Arena", 32).U32(5).U32(6).U32(tournament));
}
MsgBuilder SearchEntry(uint32_t id, uint32_t category, const wchar_t* name) {
    return std::move(MsgBuilder(476).U32(id).U32(2).U32(3).U32(4).U32(5).U32(category).U32(1)
                         .Text(L"looking for more", 32).Text(name, 20).U32(6).U32(7).U32(8).U32(9));
}

class PartyTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        social = new FakeSocialLinks(&record);
        PartyCliMsgRegister();
    }
    void TearDown() override {
        PartyCliMsgUnregister();
        delete social;
        GameTest::TearDown();
    }
    // Party 7 built by 465/466 with players 5 and 6 and becomes the own
    // party with the leader's flag.
    void OwnParty(uint32_t flag = 1) {
        Send(Words(465, { 7 }));
        Send(Player(7, 5));
        Send(Player(7, 6));
        Send(Words(466, { 7 }));
        Send(Words(433, { 7, flag }));
        record.Take();
    }
    std::vector<std::string> Members(uint32_t party) {
        std::vector<std::string> out;
        for (unsigned i = 0; const PartyMember* m = PartyCliGetMember(party, i); ++i)
            out.push_back((m->kind == PARTY_MEMBER_PLAYER ? "p" : "a") + std::to_string(m->id));
        return out;
    }
    FakeSocialLinks* social = nullptr;
};

}  // namespace

TEST_F(PartyTest, BuildPublishAndReportOwnPartyAsZero) {
    // Nothing exists: every getter answers neutrally, for party 0 too.
    EXPECT_EQ(PartyCliGetPlayer(0, 0), nullptr);
    EXPECT_EQ(PartyCliGetPlayer(900, 0), nullptr);
    EXPECT_EQ(PartyCliGetMember(0, 0), nullptr);
    EXPECT_FALSE(PartyCliFindHero(3, 1));

    // Between 465 and 466 members go to the party being built, silently.
    Send(Words(465, { 7 }));
    Send(Player(7, 5, 3));
    Send(Hero(7, 6, 40));  // its owner is not there yet
    Send(Henchman(7, 30, L"Brannoc"));
    Send(Player(7, 6, 2));
    Send(Words(466, { 7 }));
    EXPECT_EQ(record.Take(), Events{ "av refresh all" });
    ASSERT_EQ(PartyCliGetPlayerCount(7), 2u);
    EXPECT_EQ(PartyCliGetPlayer(7, 0)->flags, 3u);  // message flags 3: bits 0 and 1
    EXPECT_EQ(PartyCliGetPlayer(7, 1)->flags, 2u);
    EXPECT_EQ(Members(7), (std::vector<std::string>{ "p5", "p6", "a40", "a30" }));

    // 433 makes it the own party; broadcasts then name it 0.
    Send(Words(433, { 7, 1 }));
    Send(Player(7, 8));
    Send(Henchman(7, 30, L"Brannoc"));  // already listed: ignored
    Send(Hero(3, 8, 41));               // no party 3: ignored
    Send(Words(473, { 7, 2 }));
    EXPECT_EQ(record.Take(), (Events{ "av refresh all", "ui PartyClientChanged 7 1", "ui PartyFlagsChanged",
                                      "ui PartyPlayerAdd 0 8 0", "ui PartyExtraCount 0 2" }));
    EXPECT_EQ(PartyCliGetPartyId(), 7u);
    EXPECT_EQ(PartyCliGetPlayerCount(0), 3u);
    EXPECT_EQ(PartyCliGetExtraCount(0), 2u);
    const PartyMember* hero = PartyCliFindMemberByAgent(0, 40);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->position, 2u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 8)->position, 3u);

    // Another party stays under its id; minions create their party.
    PartyCliMinionAdd(12, 77);
    PartyCliMinionAdd(12, 77);
    EXPECT_EQ(record.Take(), (Events{ "ui PartyMinionAdded 12 77", "av refresh 77" }));
    PartyCliMinionRemove(12, 78);  // not listed: refreshed all the same
    PartyCliMinionRemove(12, 77);
    EXPECT_EQ(record.Take(), (Events{ "av refresh 78", "ui PartyMinionRemoved 12 77", "av refresh 77" }));
}

TEST_F(PartyTest, RebuiltPartyAndHeroes) {
    OwnParty();
    EXPECT_EQ(Members(0), (std::vector<std::string>{ "p5", "p6" }));
    Send(Hero(7, 6, 40));
    Send(Hero(7, 9, 41));  // owner 9 is not in the party: not a member
    EXPECT_EQ(Members(0), (std::vector<std::string>{ "p5", "p6", "a40" }));

    // 466 over an existing party replaces its members: the member list
    // read before must not survive it.
    Send(Words(465, { 7 }));
    Send(Player(7, 9));
    Send(Hero(7, 9, 41));
    Send(Words(466, { 7 }));
    EXPECT_EQ(Members(0), (std::vector<std::string>{ "p9", "a41" }));
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 5), nullptr);
    EXPECT_EQ(PartyCliGetPartyId(), 7u);

    // A hero removal: the owner's entry broadcasts, an unknown agent only refreshes.
    record.Take();
    Send(Words(450, { 7, 11, 41 }));
    Send(Words(450, { 7, 11, 99 }));
    EXPECT_EQ(record.Take(), (Events{ "av refresh 41", "ui PartyHeroRemove 0 41 11 9", "av refresh 99" }));
}

TEST_F(PartyTest, CalledTargetsFollowPlayersNotPositions) {
    OwnParty();
    Send(Player(7, 8));
    record.Take();
    PartyCliSetCalledTarget(5, 100);
    PartyCliSetCalledTarget(6, 101);
    PartyCliSetCalledTarget(8, 102);
    PartyCliSetCalledTarget(5, 103);  // again: one place, at the newest end
    PartyCliSetCalledTarget(33, 1);   // not in the own party: nothing
    EXPECT_EQ(record.Take(), (Events{ "ui PartyCalledTarget 5 100 0", "ui PartyCalledTarget 6 101 0",
                                      "ui PartyCalledTarget 8 102 0", "ui PartyCalledTarget 5 103 0" }));

    // Player 5 leaves (positions shift); the order still names 8 and 6.
    social->playerAgents[5] = 12;
    Send(Words(463, { 7, 5 }));
    EXPECT_EQ(record.Take(), (Events{ "av refresh 12", "ui PartyPlayerRemove 0 5" }));
    ASSERT_NE(PartyCliGetCalledTarget(0), nullptr);
    EXPECT_EQ(PartyCliGetCalledTarget(0)->playerId, 8u);
    EXPECT_EQ(PartyCliGetCalledTarget(1)->playerId, 6u);
    EXPECT_EQ(PartyCliGetCalledTarget(2), nullptr);

    // Clearing the newest hands the call on to the next newest.
    PartyCliSetCalledTarget(8, 0);
    PartyCliSetCalledTarget(6, 0);
    EXPECT_EQ(record.Take(), (Events{ "ui PartyCalledTarget 6 101 8", "ui PartyCalledTarget 0 0 6" }));
    EXPECT_EQ(PartyCliGetCalledTarget(0), nullptr);
}

TEST_F(PartyTest, LaunchLockAndState) {
    OwnParty();
    Send(Words(440, {}));
    Send(Words(440, {}));  // locked once
    EXPECT_EQ(record.Take(), (Events{ "ui PartyMembershipLocked 1", "ui PartyStateChanged 1", "ui PartyStateChanged 1" }));
    Send(Words(441, {}));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    Send(Words(441, {}));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    record.Take();
    // An unbalanced unlock from the server is logged and changes nothing.
    Send(Words(441, {}));
    EXPECT_NE(Log().find("Party: membership unlocked while not locked"), std::string::npos);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    record.Take();

    Send(State(2, 1, L"Ready"));
    Send(State(5, 0, L""));
    // 2 then 5: the second message only stores its state.
    EXPECT_EQ(record.Take(), (Events{ "ui PartyMembershipLocked 1", "ui PartyStateActive 1", "ui PartyTextValue Ready 1 0",
                                      "tourn update", "tourn update" }));
    EXPECT_EQ(PartyCliGetState(), 5u);
    EXPECT_EQ(PartyCliGetClientFlags() & PARTY_FLAG_TEXT_VALUE, 0u);
    Send(State(0, 0, L""));
    EXPECT_EQ(record.Take(), (Events{ "ui PartyStateActive 0", "ui PartyMembershipLocked 0", "tourn update" }));

    // The server flags outlive the reset; the parties do not.
    Send(Words(444, { 1 }));
    PartyCliReset();
    EXPECT_TRUE(PartyCliIsStateThree());
    EXPECT_EQ(PartyCliGetPartyId(), 0u);
    EXPECT_EQ(PartyCliGetPlayerCount(7), 0u);
}

TEST_F(PartyTest, LaunchRequests) {
    // With the leader's flag clear, code 55; launched, 42; pending, 2.
    OwnParty(0);
    PartyCliLaunch();
    EXPECT_EQ(record.Take(), (Events{ "chat 10", "ui PartyNotice 55 text" }));
    Send(Words(457, { 1 }));
    Send(Words(440, {}));
    record.Take();
    PartyCliLaunch();
    EXPECT_EQ(record.Take(), (Events{ "chat 10", "ui PartyNotice 42 text" }));
    PartyCliAbortLaunch();
    PartyCliAbortLaunch();
    EXPECT_EQ(record.Take(), (Events{ "send 151", "chat 10", "ui PartyNotice 2 text" }));
    Send(Words(439, { 3 }));
    EXPECT_EQ(record.Take(), (Events{ "chat 10", "ui PartyLaunchResult 3 text" }));
    PartyCliAbortLaunch();
    EXPECT_EQ(record.Take(), Events{ "send 151" });

    // 161 blocks itself until 469.
    PartyCliRequest161();
    PartyCliRequest161();
    Send(Words(469, { 0 }));
    PartyCliRequest161();
    EXPECT_EQ(record.Take(), (Events{ "send 161", "chat 10", "ui PartyNotice 42 text", "chat 10",
                                      "ui PartyRequestResult 0 text", "send 161" }));
}

TEST_F(PartyTest, BattleAndMapRequests) {
    OwnParty();
    social->tournaments = { { 9, PARTY_TOURN_OFF }, { 10, PARTY_TOURN_ON } };
    Send(BattleEntry(434, 1, 2, 0));
    Send(BattleEntry(434, 2, 6, 9));   // kind 6: no broadcast; listed while the state test is false
    Send(BattleEntry(436, 3, 7, 9));   // never broadcast; not listed while false
    Send(BattleEntry(436, 4, 7, 10));
    Send(BattleEntry(436, 5, 2, 11));  // tournament absent: not listed
    Send(BattleEntry(436, 200, 2, 0)); // no slot that far
    EXPECT_EQ(record.Take(), Events{ "ui TournamentListChanged" });
    std::vector<uint32_t> listed;
    uint32_t cursor = 0;
    while (const PartyBattleEntry* entry = PartyCliBattleGetNext(&cursor))
        listed.push_back(entry->index);
    EXPECT_EQ(listed, (std::vector<uint32_t>{ 1, 2, 4 }));

    // Battle requests need the launch state and an entry that exists.
    PartyCliBattleEnter(1, L"go");
    EXPECT_EQ(record.Take(), (Events{ "ui PartyText 42 8 text" }));
    Send(Words(440, {}));
    record.Take();
    PartyCliBattleEnter(6, L"go");
    PartyCliBattleEnterTournament(10);
    PartyCliBattleEnter(1, L"go");  // pending
    auto sent = record.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "ui PartyText 42 8 text");
    EXPECT_EQ(sent[1].rfind("send 162 4 0", 0), 0u) << sent[1];
    EXPECT_EQ(sent[2], "ui PartyText 2 8 text");
    Send(MsgBuilder(482).Text(L"Gate opens", 122));
    EXPECT_EQ(record.Take(), Events{ "ui PartyText 80 8 text" });

    PartyCliMapEnter(PARTY_NO_MAP, 1, 2);
    Send(Words(483, { 9 }));  // no such row: logged, the request still answered
    EXPECT_NE(Log().find("Party: text row 9 of message 483 beyond 8"), std::string::npos);
    PartyCliMapEnter(300, 1, 2);
    Send(Words(481, { 70 }));
    EXPECT_EQ(record.Take(), (Events{ "send 163 2", "send 164 300 1 2", "ui PartyText 70 8 text" }));
    Send(State(2, 0, L""));
    record.Take();
    PartyCliMapEnter(300, 1, 2);
    EXPECT_EQ(record.Take(), Events{ "ui PartyText 42 8 text" });
}

TEST_F(PartyTest, SmallRequests) {
    // Alone, leaving sends nothing; with a henchman it goes.
    Send(Words(465, { 7 }));
    Send(Player(7, 5));
    Send(Words(466, { 7 }));
    Send(Words(433, { 7, 0 }));
    record.Take();
    PartyCliLeave();
    PartyCliInvitePlayer(6);  // not the leader
    PartyCliSearchAdvertise(1, L"x", 0);
    EXPECT_TRUE(record.Take().empty());
    Send(Henchman(7, 30, L"Brannoc"));
    Send(Words(457, { 1 }));
    record.Take();
    PartyCliLeave();
    PartyCliInvitePlayer(6);
    PartyCliRemoveAgent(30);
    PartyCliSetMissionMode(true);
    PartyCliTravel(3);
    EXPECT_EQ(record.Take(), (Events{ "send 160", "send 158 6", "send 166 30", "send 153 1", "send 176 3" }));
    EXPECT_TRUE(PartyCliGetMissionMode());

    // The server list: sent for once, then broadcast from what is held.
    PartyCliRequestServerList();
    // 470 in struct form: the values as 16-bit units, then the records.
    MsgBuilder list(470);
    list.U32(2).U32(11 | 12 << 16);
    for (unsigned i = 1; i < 8; ++i)
        list.U32(0);
    list.U32(1).U32(1).U32(2).U32(3);
    for (unsigned i = 3; i < 48; ++i)
        list.U32(0);
    Send(list);
    PartyCliRequestServerList();
    auto events = record.Take();
    EXPECT_EQ(events, (Events{ "send 152", "ui PartyServerList { 11 12 }", "ui PartyServerList { 11 12 }" }));
}

TEST_F(PartyTest, Lists) {
    OwnParty();
    Send(Words(465, { 20 }));
    Send(Player(20, 40));
    Send(Words(466, { 20 }));
    Send(Words(451, { 20 }));
    Send(Words(452, { 7 }));
    EXPECT_TRUE(PartyCliIsPlayerInSecondList(40));
    EXPECT_FALSE(PartyCliIsPlayerInSecondList(5));
    PartyCliSecondListChoice(20);
    Send(Words(456, { 20 }));
    Send(Words(454, { 7 }));
    EXPECT_EQ(record.Take(), (Events{ "av refresh all", "ui PartySecondListAdd 20", "ui PartyFirstListAdd 0",
                                      "send 155 20", "ui PartyListRemove 20 3", "ui PartyListRemove 0 0" }));
    TArray<uint32_t> ids;
    PartyCliListFirst(&ids);
    PartyCliListSecond(&ids);
    EXPECT_EQ(ids.Count(), 0u);
}

// A window may act on ids from an earlier UI message: a party gone from the
// lists or a player gone from the party is logged and neither asked about
// nor sent.
TEST_F(PartyTest, StaleIdsFromWindowsAreLoggedAndNotSent) {
    OwnParty();
    Send(Words(465, { 20 }));
    Send(Player(20, 40));
    Send(Words(466, { 20 }));
    Send(Words(451, { 20 }));
    record.Take();
    Log();

    struct Choice {
        const char* name;
        void (*choose)(uint32_t party);
    };
    const Choice choices[] = {
        { "first list 1", PartyCliFirstListChoice1 },
        { "first list 2", PartyCliFirstListChoice2 },
        { "second list", PartyCliSecondListChoice },
    };
    for (const Choice& c : choices) {
        c.choose(33);  // in no list
        EXPECT_TRUE(record.Take().empty()) << c.name;
        EXPECT_NE(Log().find("party 33 is not in the list chosen from"), std::string::npos) << c.name;
    }
    PartyCliSecondListChoice(20);  // the second list holds it
    EXPECT_EQ(record.Take(), (Events{ "send 155 20" }));

    EXPECT_FALSE(PartyCliGetPlayerFlag1(0, 41));
    EXPECT_FALSE(PartyCliGetPlayerFlag1(99, 5));
    const std::string log = Log();
    EXPECT_NE(log.find("player 41 is not in party 0"), std::string::npos) << log;
    EXPECT_NE(log.find("player 5 is not in party 99"), std::string::npos) << log;
}

// Server messages naming what the model does not hold: each is logged and
// changes nothing, and no UI message goes out.
TEST_F(PartyTest, MismatchesChangeNothing) {
    OwnParty();
    Send(Words(451, { 7 }));
    Send(SearchEntry(3, 1, L"Vessa"));
    record.Take();
    Log();
    const struct {
        MsgBuilder  msg;
        const char* logged;
    } cases[] = {
        { Player(40, 1), "player add names party 40" },
        { Words(460, { 7, 99 }), "player flag names player 99, not in party 7" },
        { Words(464, { 40, 5, 1 }), "player flag names party 40" },
        { Words(463, { 7, 99 }), "player remove names player 99" },
        { Words(452, { 7 }), "party 7 is already in a list" },
        { Words(454, { 7 }), "party 7 is not in list 1" },
        { Words(453, { 40 }), "list remove names party 40" },
        { Words(466, { 7 }), "party 7 finished while 0 is being built" },
        { Words(433, { 40, 0 }), "own party 40 does not exist" },
        { Words(438, { 50 }), "battle entry 50 removed beyond 0" },
        { Words(475, { 3, 900 }), "search message 475 names entry 900 beyond 4" },
        { Words(478, { 900 }), "search message 478 names entry 900 beyond 4" },
        { Words(478, { 2 }), "search entry 2 removed, which does not exist" },
        { Words(480, { 4, 1, 1 }), "search message 480 names entry 4 beyond 4" },
        { Words(484, { 8 }), "text row 8 of message 484 beyond 8" },
    };
    for (const auto& c : cases)
        SendRefused(c.msg, c.logged);
    EXPECT_EQ(PartyCliGetPartyId(), 7u);
    EXPECT_EQ(Members(0), (std::vector<std::string>{ "p5", "p6" }));
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->flags, 0u);
    EXPECT_TRUE(PartyCliGetFlag7());
    EXPECT_NE(PartyCliSearchGet(3), nullptr);
}

TEST_F(PartyTest, Search) {
    OwnParty();
    Send(SearchEntry(4, 1, L"Vessa"));
    Send(SearchEntry(7, 2, L"Orrin"));
    Send(Words(474, { 4, 9 }));  // entry 9 does not exist
    Send(Words(477, { 4 }));
    Send(Words(474, { 4, 7 }));
    EXPECT_EQ(record.Take(), (Events{ "ui PartySearchAdded 4 1 Vessa", "ui PartySearchAdded 7 2 Orrin", "ui PartySearchOwn 4",
                                      "ui PartySearchRequestOut 7" }));
    EXPECT_TRUE(PartyCliSearchHasRequestTo(7));
    Send(Words(478, { 7 }));
    EXPECT_EQ(record.Take(), (Events{ "ui PartySearchRequestCleared 7", "ui PartySearchRemoved 7" }));
    EXPECT_FALSE(PartyCliSearchHasRequestTo(7));

    Send(Words(480, { 4, 1, 1 }));  // unchanged
    Send(Words(480, { 4, 3, 2 }));
    Send(Words(479, { 4, 8, 9 }));
    Send(SearchEntry(4, 3, L"Vessa"));
    EXPECT_EQ(record.Take(), (Events{ "ui PartySearchChanged 4 6", "ui PartySearchChanged 4 1", "ui PartySearchChanged 4 0" }));

    Send(SearchEntry(7, 2, L"Orrin"));
    Send(Words(474, { 7, 4 }));
    EXPECT_TRUE(PartyCliSearchHasRequestFrom(7));
    Send(Words(477, { 4 }));  // same id: the sets are emptied anyway
    EXPECT_FALSE(PartyCliSearchHasRequestFrom(7));

    record.Take();
    PartyCliSearchAction1(5);  // no entry
    PartyCliSearchAction2(7);
    PartyCliSearchSetValue(2);
    PartyCliSearchAdvertise(1, L"more", 7);
    auto sent = record.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "send 171 7");
    EXPECT_EQ(sent[1], "send 172 2");
    EXPECT_EQ(sent[2].rfind("send 168 1 ", 0), 0u);
    EXPECT_EQ(sent[2].substr(sent[2].rfind(' ')), " 7");

    // The reset frees the entries, keeps the own id.
    PartyCliReset();
    EXPECT_EQ(PartyCliSearchGet(4), nullptr);
    EXPECT_EQ(PartyCliSearchGetOwnId(), 4u);
}
