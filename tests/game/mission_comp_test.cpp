// The mission client's competition lists through the game protocol's codec:
// observable matches, the parties and teams of a match map, tournaments with
// their batches, registrations, rounds and reminder; the client messages
// they send and the UI messages they broadcast.
#include "gameharness.h"

#include "base/rtl/array.h"
#include "base/rtl/time.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constguild.h"
#include "vx/gadget/cli/gdcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclicomp.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

using namespace game;

namespace {

using Events = std::vector<std::string>;

Record* s_compRecord;
std::wstring s_noticeText;
MissionCliLinks s_compLinks;

int32_t CompNoticeProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    const UiMsgTournamentNotice* m = (const UiMsgTournamentNotice*)payload;
    if (hdr->msgId == UI_MSG_TOURNAMENT_NOTICE)
        s_noticeText = m->text ? m->text : L"";
    return 0;
}

uint32_t CompMapOfType(uint32_t type) {
    for (uint32_t map = 1; map < MISSIONS; ++map)
        if (ConstMissionGetClientData(map)->mapType == type)
            return map;
    return MISSIONS;
}

MsgBuilder CompEnterMap(uint32_t mapId, uint32_t kind) {
    return std::move(MsgBuilder(408).U32(3).U32(mapId).U32(kind).U32(1).U32(0).U32(0));
}

// ---- observable matches ----
struct CompObserveTeam {
    uint32_t flags, value;
    const wchar_t* name;
};
MsgBuilder CompObserveMatch(uint32_t key, uint32_t mission, uint32_t minutes, std::vector<CompObserveTeam> teams) {
    MsgBuilder m(412);
    m.U32(key).U32(mission).U32(minutes).U32(1).U32(2).U32(3).U32((uint32_t)teams.size());
    for (unsigned i = 0; i < MISSION_OBSERVE_TEAMS; ++i) {
        CompObserveTeam t = i < teams.size() ? teams[i] : CompObserveTeam{ 0, 0, L"" };
        m.U32(t.flags).U32(t.value);
        for (uint32_t w = 0; w < MISSION_TABARD_WORDS; ++w)
            m.U32(i < teams.size() ? 10 * (i + 1) + w : 0);
        m.Text(t.name, MISSION_OBSERVE_NAME_CHARS);
    }
    return m;
}

// ---- teams ----
MsgBuilder CompTeamParty(uint32_t party, uint32_t token, uint32_t flags, uint32_t color, const wchar_t* name) {
    return std::move(MsgBuilder(428).U32(party).U32(token).U32(flags).U32(color).U32((party + 100) & 0xFF).Text(name, 20));
}
MsgBuilder CompTeamAccount(uint32_t party, uint32_t a, uint32_t b, const wchar_t* name) {
    return std::move(MsgBuilder(427).U32(party).U32(a).U32(b).Text(name, 20));
}
MsgBuilder CompTeamGuild(uint32_t party, uint32_t a, uint32_t b, const wchar_t* name, const wchar_t* tag) {
    MsgBuilder m(429);
    m.U32(party);
    for (uint32_t w = 0; w < MISSION_TABARD_WORDS; ++w)
        m.U32(w + 1);
    return std::move(m.U32(a).U32(b).Text(name, 32).Text(tag, 6));
}

// ---- tournaments ----
struct CompTourn {
    uint32_t id, kind, ageSeconds, nextSeconds, phase;
    uint32_t state = 2;
};
MsgBuilder CompTournMsg(uint32_t msgId, const CompTourn& t) {
    MsgBuilder m(msgId);
    m.U32(t.id).U32(t.kind).U32(5000 + t.id).U32(4).U32(t.ageSeconds).U32(6).U32(7).U32(t.nextSeconds);
    m.U32(9).U32(10).U32(11).U32(t.state).U32(13);          // u8 x5
    m.U32(14).U32(15).U32(16).U32(17).U32(18).U32(19);      // u16 x5, u32
    return std::move(m.U32(20).U32(21).U32(22).U32(t.phase));
}
MsgBuilder CompRegistration(uint32_t msgId, uint32_t id, uint32_t kind, uint32_t state, const wchar_t* name) {
    return std::move(MsgBuilder(msgId).U32(id).U32(kind).U32(state).Text(name, 64));
}
MsgBuilder CompUnregister(uint32_t id, uint32_t kind) { return std::move(MsgBuilder(373).U32(id).U32(kind)); }
MsgBuilder CompId(uint32_t msgId, uint32_t id) { return std::move(MsgBuilder(msgId).U32(id)); }
MsgBuilder CompMatch(uint32_t value, const wchar_t* name, const wchar_t* tag, uint32_t number) {
    MsgBuilder m(375);
    m.U32(value).Text(name, 64).Text(tag, 6).U32(number);
    for (uint32_t i = 0; i < 16; ++i)
        m.U32(i);
    return m;
}
MsgBuilder CompRound(uint32_t id, uint32_t round, uint32_t value) {
    return std::move(MsgBuilder(376).U32(id).U32(round).U32(value));
}

class MissionCompTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_compRecord = &record;
        s_compLinks = LinksProgram<MissionCliLinks>();
        s_compLinks.gameSend = [](uint32_t bytes, const void* msg) {
            std::string text = "send";
            for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
                uint32_t w;
                memcpy(&w, (const uint8_t*)msg + i, 4);
                text += " " + std::to_string(w);
            }
            s_compRecord->Add(text);
        };
        previous = LinksSet<MissionCliLinks>(&s_compLinks);
        MissionCliRegister();
        noticeFrame = FrameCreate(0, 0, 0, CompNoticeProc, 0, nullptr);
        FrameMsgSubscribe(noticeFrame, UI_MSG_TOURNAMENT_NOTICE);
        s_noticeText.clear();
        record.Take();
    }
    void TearDown() override {
        FrameDestroy(noticeFrame);
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previous);
        s_compRecord = nullptr;
        GameTest::TearDown();
    }
    // 368 outside a batch: the tournament is in the table the windows read.
    void AddTourn(const CompTourn& t) {
        Send(CompTournMsg(368, t));
        record.Take();
    }

    const MissionCliLinks* previous = nullptr;
    FrameId noticeFrame = 0;
};

}  // namespace

// ---- Observable matches -------------------------------------------------------------

// The list is collected and then published whole; a match with one team
// has an all-zero second entry; a mission out of the map table names none.
TEST_F(MissionCompTest, ObserveListPublishesCollectedMatches) {
    Send(CompObserveMatch(0xA1, 12, 7, { { 3, 40, L"Ember Wardens" } }));
    Send(CompObserveMatch(0xB2, 60000, 9, { { 1, 41, L"Tidecallers" }, { 2, 42, L"Stonebound" } }));
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);  // nothing published before 413
    EXPECT_TRUE(record.Take().empty());

    Send(MsgBuilder(413));
    EXPECT_EQ(record.Take(), (Events{ "ui ObserveListChanged" }));
    ASSERT_EQ(MissionCliObserveGetCount(), 2u);
    const MissionObserveMatch* one = MissionCliObserveGetByIndex(0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->gameKey, 0xA1u);
    EXPECT_EQ(one->mission, 12u);
    EXPECT_EQ(one->minutes, 7u);
    EXPECT_EQ(one->values[2], 3u);
    EXPECT_EQ(one->teamCount, 1u);
    EXPECT_EQ(one->teams[0].value, 40u);
    EXPECT_EQ(one->teams[0].flag1, 1u);
    EXPECT_EQ(one->teams[0].flag2, 1u);
    EXPECT_EQ(one->teams[0].tabard[6], 16u);
    EXPECT_STREQ(one->teams[0].name, L"Ember Wardens");
    const MissionObserveTeam zero = {};
    EXPECT_EQ(memcmp(&one->teams[1], &zero, sizeof(zero)), 0);

    const MissionObserveMatch* two = MissionCliObserveFind(0xB2);
    ASSERT_EQ(two, MissionCliObserveGetByIndex(1));
    EXPECT_EQ(two->mission, MISSIONS);
    EXPECT_EQ(two->teams[1].flag1, 0u);
    EXPECT_EQ(two->teams[1].flag2, 1u);
    EXPECT_STREQ(two->teams[1].name, L"Stonebound");
    EXPECT_EQ(MissionCliObserveGetByIndex(2), nullptr);
    EXPECT_EQ(MissionCliObserveFind(0xC3), nullptr);

    // Watching: a published key is sent; one no longer in the list is not.
    MissionCliObserveGame(0xB2);
    EXPECT_EQ(record.Take(), (Events{ "send 140 178" }));
    MissionCliObserveGame(0xC3);
    EXPECT_EQ(record.Take(), (Events{ "ui ObserveRequestEnded" })) << "nothing is pending";

    // 413 with no 412 before it empties the list; a reset drops the matches
    // being collected.
    Send(MsgBuilder(413));
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
    Send(CompObserveMatch(0xD4, 12, 1, {}));
    MissionCliReset();
    Send(MsgBuilder(413));
    EXPECT_EQ(MissionCliObserveGetCount(), 0u);
}

TEST_F(MissionCompTest, ObserveListRequestedOncePerFifteenSeconds) {
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "send 141" }));
    TimeAdvance(10000);
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "ui ObserveListChanged" }));
    TimeAdvance(5000);
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "send 141" }));
}

// An observe request the map change never answers ends at the first list
// request 10 s or more after it; a map entry answers it, and nothing ends.
TEST_F(MissionCompTest, AnUnansweredObserveRequestEndsAfterTenSeconds) {
    Send(CompObserveMatch(0xA1, 12, 7, { { 3, 40, L"Ember Wardens" } }));
    Send(MsgBuilder(413));
    MissionCliObserveGame(0xA1);
    record.Take();
    TimeAdvance(9999);
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "send 141" }));
    TimeAdvance(1);
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "ui ObserveRequestEnded", "ui ObserveListChanged" }));
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "ui ObserveListChanged" })) << "ended once";

    MissionCliObserveGame(0xA1);
    Send(MsgBuilder(408).U32(5).U32(12).U32(1).U32(1).U32(0).U32(1));
    record.Take();
    TimeAdvance(20000);
    MissionCliRequestObserveList();
    EXPECT_EQ(record.Take(), (Events{ "send 141" })) << "the map entry answered it";
}

// ---- Teams ----------------------------------------------------------------------

TEST_F(MissionCompTest, TeamPartiesOfAMatchMap) {
    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_GAME));
    Send(CompTeamParty(8, 4, 0, 21, L"Ashen Pact"));
    Send(CompTeamParty(5, 9, TEAM_PARTY_FLAG_ACCOUNT, 22, L"Lead"));
    Send(CompTeamParty(7, 4, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_TABARD, 23, L"Guarded"));
    Send(CompTeamParty(3, 9, TEAM_PARTY_FLAG_GUILD, 24, L"Plain"));
    Send(CompTeamAccount(5, 51, 52, L"Kessa <b>Vorn"));
    Send(CompTeamGuild(3, 31, 32, L"Order of the Quiet Lamp", L"QLMP"));
    Send(CompTeamGuild(7, 71, 72, L"Brine Hall", L"BRN"));
    EXPECT_TRUE(record.Take().empty());

    // Two parties per team, in party id order; n past them gives none.
    EXPECT_EQ(MissionCliTeamGetPartyCount(), 4u);
    EXPECT_EQ(MissionCliTeamGetPartyId(9, 0), 3u);
    EXPECT_EQ(MissionCliTeamGetPartyId(9, 1), 5u);
    EXPECT_EQ(MissionCliTeamGetPartyId(9, 2), 0u);
    EXPECT_TRUE(MissionCliValidateTeam(4));
    EXPECT_FALSE(MissionCliValidateTeam(1));
    TArray<uint32_t> tokens;
    MissionCliTeamGetTokens(&tokens);
    EXPECT_EQ(std::vector<uint32_t>(tokens.begin(), tokens.end()), (std::vector<uint32_t>{ 9, 9, 4, 4 }));

    // Names: the other players' texts are literal parameters.
    EXPECT_EQ(std::wstring(MissionCliPartyGetName(5)), TextEncodeParams(8, TEXT_PARAM_STR1, L"Kessa <b>Vorn", 0));
    EXPECT_EQ(std::wstring(MissionCliPartyGetName(3)),
              TextEncodeParams(2654, TEXT_PARAM_STR1, L"Order of the Quiet Lamp", TEXT_PARAM_STR1 + 1, L"QLMP", 0));
    EXPECT_EQ(std::wstring(MissionCliPartyGetName(8)), TextEncodeParams(2656, TEXT_PARAM_STR1, L"Ashen Pact", 0));
    EXPECT_EQ(std::wstring(MissionCliPartyGetName(99)), TextEncode(3));

    EXPECT_EQ(MissionCliPartyGetColor(7), 23u);
    EXPECT_EQ(MissionCliPartyGetColor(99), 0u);
    EXPECT_EQ(MissionCliPartyGetValue(8), 108u);
    EXPECT_EQ(MissionCliPartyGetValue(99), MISSION_PARTY_VALUE_NONE);
    EXPECT_EQ(MissionCliPartyGetInfoA(5), 51u);
    EXPECT_EQ(MissionCliPartyGetInfoB(3), 32u);
    EXPECT_EQ(MissionCliPartyGetInfoA(8), 0u);
    // A guild party shows its tabard only with flag 4.
    EXPECT_EQ(MissionCliPartyGetTabard(3), nullptr);
    const uint32_t* tabard = MissionCliPartyGetTabard(7);
    ASSERT_TRUE(tabard);
    EXPECT_EQ(tabard[0], 1u);
    EXPECT_EQ(tabard[6], 7u);

    // The gadget client's team lookups are these.
    const GadgetCliLinks* gadgetLinks = LinksSet<GadgetCliLinks>(nullptr);
    uint32_t color = 0;
    bool hasTabard = false;
    EXPECT_TRUE(LinksGet<GadgetCliLinks>().teamValid(4));
    EXPECT_FALSE(LinksGet<GadgetCliLinks>().teamValid(0));
    EXPECT_TRUE(LinksGet<GadgetCliLinks>().teamParty(4, &color, &hasTabard));
    EXPECT_EQ(color, 23u);
    EXPECT_TRUE(hasTabard);
    LinksSet<GadgetCliLinks>(gadgetLinks);

    // Leaving the map empties the table.
    MissionCliReset();
    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_GAME));
    EXPECT_EQ(MissionCliTeamGetPartyCount(), 0u);
    EXPECT_FALSE(MissionCliValidateTeam(9));
}

// Messages that name no announced party, or a party of another kind, and a
// party announced twice change nothing; off a match map there are no teams.
TEST_F(MissionCompTest, TeamMessagesThatNameNoPartyChangeNothing) {
    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_GAME));
    Send(CompTeamParty(5, 9, TEAM_PARTY_FLAG_ACCOUNT, 22, L"Lead"));
    record.Take();
    SendRefused(CompTeamAccount(99, 1, 2, L"Nobody"), "not announced");
    SendRefused(CompTeamGuild(5, 1, 2, L"Wrong Kind", L"WK"), "of another kind");
    SendRefused(CompTeamParty(5, 4, 0, 1, L"Again"), "announced again");
    SendRefused(CompTeamParty(0, 4, 0, 1, L"Zero"), "announced again or invalid");
    Send(CompTeamParty(65535, 4, TEAM_PARTY_FLAG_GUILD, 1, L"Far"));  // the largest id: a record like any
    EXPECT_EQ(MissionCliTeamGetPartyCount(), 2u);
    EXPECT_EQ(MissionCliTeamGetPartyId(9, 0), 5u);
    EXPECT_EQ(MissionCliTeamGetPartyId(4, 0), 65535u);
    EXPECT_EQ(MissionCliPartyGetInfoA(5), 0u);  // flagged, but no account info came
    EXPECT_EQ(MissionCliPartyGetColor(5), 22u);

    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_OUTPOST));
    EXPECT_FALSE(MissionCliValidateTeam(9));
    EXPECT_EQ(MissionCliTeamGetPartyCount(), 0u);
    EXPECT_EQ(MissionCliPartyGetValue(5), MISSION_PARTY_VALUE_NONE);
}

// ---- Tournaments ----------------------------------------------------------------

// A new list arrives in a batch: the windows see the old one until 367.
TEST_F(MissionCompTest, TournamentBatchIsSeenWhenItEnds) {
    Send(CompTournMsg(368, { 10, 2, 0, 100, 1 }));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentsUpdated" }));
    Send(CompRegistration(372, 10, 3, 2, L"Sable Oath"));
    record.Take();

    Send(MsgBuilder(366));
    Send(CompTournMsg(368, { 20, 2, 0, 100, 1 }));
    Send(CompTournMsg(368, { 30, 2, 0, 100, 1 }));
    Send(CompId(369, 30));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_TRUE(MissionCliTournGet(10));
    EXPECT_EQ(MissionCliTournGet(20), nullptr);
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    EXPECT_EQ(MissionCliTournGetRegistrationKind(10), 0u);  // a batch drops the registrations

    Send(MsgBuilder(367));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged", "ui TournamentsUpdated" }));
    EXPECT_EQ(MissionCliTournGet(10), nullptr);
    const MissionTourn* t = MissionCliTournGet(20);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nameTextId, 5020u);
    EXPECT_EQ(t->firstNumber, 11u);
    EXPECT_EQ(t->value14[5], 19u);
    EXPECT_EQ(t->value21, 21u);
    EXPECT_EQ(t->value20, 20u);
    uint32_t index = 0;
    EXPECT_EQ(MissionCliTournGetNext(&index), t);
    EXPECT_EQ(MissionCliTournGetNext(&index), nullptr);

    // 367 outside a batch, 366 inside one: logged; a second 366 starts the
    // list afresh.
    SendRefused(MsgBuilder(367), "ended outside a list");
    Send(MsgBuilder(366));
    Send(CompTournMsg(368, { 40, 2, 0, 100, 1 }));
    SendRefused(MsgBuilder(366), "begun inside a list");
    Send(CompTournMsg(368, { 50, 2, 0, 100, 1 }));
    Send(MsgBuilder(367));
    EXPECT_EQ(MissionCliTournGetCount(), 1u);
    EXPECT_TRUE(MissionCliTournGet(50));
}

// Ids the table does not hold: 369 to 371 change nothing, 376 drops the
// matches collected for it, so they never land in the next round.
TEST_F(MissionCompTest, TournamentMessagesForUnheldIdsChangeNothing) {
    AddTourn({ 10, 2, 0, 100, 1 });
    for (uint32_t msgId : { 369u, 370u })
        SendRefused(CompId(msgId, 0xFFFFFFF0u), "not held");
    SendRefused(CompTournMsg(371, { 0xFFFFFFF0u, 2, 0, 100, 1 }), "not held");
    EXPECT_EQ(MissionCliTournGetCount(), 1u);

    Send(CompMatch(1, L"Lost", L"L", 1));
    Send(CompRound(0xFFFFFFF0u, 1, 0));
    EXPECT_TRUE(record.Take().empty());
    Send(CompRound(10, 65535, 0));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentRoundChanged 10 65535" }));
    EXPECT_EQ(MissionCliTournGetMatchCount(10, 65535), 0u);
    EXPECT_EQ(MissionCliTournGetMatch(10, 65535, 0), nullptr);
    EXPECT_EQ(MissionCliTournGetMatchCount(11, 1), 0u);
}

TEST_F(MissionCompTest, TournamentRoundMatchesAndRequests) {
    AddTourn({ 10, 2, 0, 100, 1 });
    Send(CompMatch(1, L"Eastreach Sentinels of the Morning Gate", L"EAST", 4));
    Send(CompMatch(2, L"Hollow Crown", L"HC", 0xFFFF));
    Send(CompRound(10, 2, 5));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentRoundChanged 10 2" }));
    ASSERT_EQ(MissionCliTournGetMatchCount(10, 2), 2u);
    const MissionTournMatch* first = MissionCliTournGetMatch(10, 2, 0);
    const MissionTournMatch* second = MissionCliTournGetMatch(10, 2, 1);
    EXPECT_EQ(wcslen(first->name), MISSION_TOURN_NAME_CHARS - 1);
    EXPECT_STREQ(first->tag, L"EAST");
    EXPECT_EQ(first->number, 4);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(second->number, MISSION_TOURN_MATCH_NONE);
    EXPECT_EQ(second->sequence, 2u);
    EXPECT_EQ(second->last, 15u);

    // The round just arrived: asked for again only after 2 s; the wait left
    // is the answer, never 0.
    EXPECT_EQ(MissionCliTournRequestRound(10, 2), 2000u);
    TimeAdvance(2500);
    EXPECT_EQ(MissionCliTournRequestRound(10, 2), 0u);
    EXPECT_EQ(record.Take(), (Events{ "send 148 10 2 5" }));
    TimeAdvance(1000);
    EXPECT_EQ(MissionCliTournRequestRound(10, 2), 1000u);
    EXPECT_TRUE(record.Take().empty());
    // Over 60 s later the round is asked for afresh.
    TimeAdvance(61000);
    EXPECT_EQ(MissionCliTournRequestRound(10, 2), 0u);
    EXPECT_EQ(record.Take(), (Events{ "send 148 10 2 0" }));
    // A round never received goes out each time; an unknown tournament never.
    MissionCliTournRequestRound(10, 3);
    MissionCliTournRequestRound(10, 3);
    MissionCliTournRequestRound(11, 3);
    EXPECT_EQ(record.Take(), (Events{ "send 148 10 3 0", "send 148 10 3 0" }));

    // 370 frees the rounds; a new 368 for the id replaces the record.
    Send(CompId(370, 10));
    EXPECT_EQ(MissionCliTournGetMatchCount(10, 2), 0u);
}

// The reminder names the registered tournament whose next event is first,
// among those whose kind suits the outpost's map type.
TEST_F(MissionCompTest, TournamentReminder) {
    const uint32_t type4 = CompMapOfType(4);
    ASSERT_LT(type4, MISSIONS);
    Send(CompEnterMap(type4, MISSION_MAP_OUTPOST));
    AddTourn({ 10, 1, 100, 400, 1 });  // 300 s left
    AddTourn({ 11, 0, 0, 50, 1 });     // type 15 only
    AddTourn({ 12, 2, 0, 900, 3 });
    AddTourn({ 13, 2, 0, 10, 7 });     // no text for phase 7

    Send(CompRegistration(372, 11, 1, 4, L"Early"));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged" }));  // kind 0: not in a type-4 outpost
    Send(CompRegistration(372, 12, 1, 5, L"Idle"));  // state 5 needs no reminder
    Send(CompRegistration(372, 13, 1, 4, L"Phaseless"));
    record.Take();
    Send(CompRegistration(372, 10, 1, 4, L"Sable Oath"));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged", "ui TournamentNotice text59884 4 10 300" }));

    // The earlier event wins.
    Send(CompRegistration(374, 12, 2, 6, L"Idle"));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged", "ui TournamentNotice text59884 4 10 300" }));
    TimeAdvance(301000);
    MissionCliTournUpdateNotice();
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentNotice text59884 4 10 0" }));
    Send(CompUnregister(10, 3));  // another kind: nothing
    EXPECT_TRUE(record.Take().empty());
    Send(CompUnregister(10, 0));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged", "ui TournamentNotice text59901 4 12 599" }));
    // Phase 3: the name, the state text and both numbers.
    const std::wstring stateText = ConstTournamentGetStateText(2, 11, 13);
    const std::wstring name = TextEncode(5012);
    EXPECT_EQ(s_noticeText, TextEncodeParams(59901, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                                             stateText.c_str(), TEXT_PARAM_NUM1, 11, TEXT_PARAM_NUM1 + 1, 13, 0));

    // Phase 2: waiting (state 1), else without a party.  The registration's
    // name is literal text.
    Send(CompTournMsg(371, { 12, 2, 0, 900, 2 }));
    Send(CompRegistration(374, 12, 2, 1, L"Idle"));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentsUpdated", "ui TournamentNotice text61782 5 12 900",
                                      "ui TournamentListChanged", "ui TournamentNotice text63053 4 12 900" }));
    Send(CompRegistration(374, 12, 2, 7, L"[b]Idle<i>"));
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentListChanged", "ui TournamentNotice text61782 5 12 900" }));
    EXPECT_NE(s_noticeText.find(L"\\[b\\]Idle\\<i\\>"), std::wstring::npos);

    // Leaving the outpost takes the reminder back, once.
    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_OUTPOST));
    MissionCliTournUpdateNotice();
    MissionCliTournUpdateNotice();
    EXPECT_EQ(record.Take(), (Events{ "ui TournamentNotice - 0 0 0" }));
}

// A window may ask with a party, tournament, match or list index from an
// earlier UI message: each getter answers its neutral value and the log
// names it; party 0 ("no party") stays quiet.
TEST_F(MissionCompTest, StaleIdsFromWindowsAnswerNeutralValues) {
    Send(CompEnterMap(CompMapOfType(5), MISSION_MAP_GAME));
    Send(CompTeamParty(5, 9, TEAM_PARTY_FLAG_ACCOUNT, 22, L"Lead"));
    AddTourn({ 10, 2, 0, 100, 1 });
    record.Take();
    Log();

    struct Word {
        const char* name;
        uint32_t (*get)(uint32_t partyId);
        uint32_t neutral;
    };
    const Word words[] = {
        { "colour", MissionCliPartyGetColor, 0 },
        { "info A", MissionCliPartyGetInfoA, 0 },
        { "info B", MissionCliPartyGetInfoB, 0 },
        { "value", MissionCliPartyGetValue, MISSION_PARTY_VALUE_NONE },
    };
    for (const Word& w : words)
        EXPECT_EQ(w.get(99), w.neutral) << w.name;
    EXPECT_EQ(std::wstring(MissionCliPartyGetName(99)), TextEncode(3));
    EXPECT_EQ(MissionCliPartyGetTabard(99), nullptr);
    EXPECT_EQ(MissionCliTournGet(11), nullptr);
    EXPECT_EQ(MissionCliTournGetMatch(10, 2, 0), nullptr);
    EXPECT_EQ(MissionCliTournGetMatch(11, 0, 0), nullptr);
    EXPECT_EQ(MissionCliObserveGetByIndex(0), nullptr);
    EXPECT_EQ(MissionCliFeatGet(600, 9, 0), nullptr);
    std::string log = Log();
    for (const char* line : { "party 99 is not on this map", "MissionCliTournGet: tournament 11 is not known",
                              "match 0 of round 2 of tournament 10 is not known", "MissionCliObserveGetByIndex: match 0 beyond 0",
                              "MissionCliFeatGet: entry 0 of list 600.9 is not known" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(record.Take().empty());

    EXPECT_EQ(MissionCliPartyGetColor(5), 22u);
    EXPECT_NE(MissionCliTournGet(10), nullptr);
    EXPECT_EQ(MissionCliPartyGetTabard(0), nullptr);
    EXPECT_EQ(Log(), "");
}
