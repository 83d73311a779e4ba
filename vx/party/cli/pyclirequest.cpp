// The party client's requests: each tests the client flags and the party
// state, then sends one client message (150 to 176) or refuses locally with
// a result code; a refusal sends nothing.
#include "vx/party/cli/pyclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

using namespace IPartyCli;

namespace {

// Builds client messages that start with their id and hands them to Send with their exact size.
// Most entry points first consult the shared context: the leader, launched and pending bits in
// clientFlags, the own party, and state. LaunchOrAbort, ListChoice and LeaderSend hold checks that
// several requests share, and the two battle lookups end in PartyCliBattleEnter. The launch,
// battle and 161 requests set a pending bit once they have sent.
struct MsgWord {
    uint32_t msgId;
    uint32_t value;
};
struct MsgName {  // 159
    uint32_t msgId;
    wchar_t  name[20];
};
struct MsgBattleEnter {  // 162
    uint32_t msgId;
    uint32_t index;
    wchar_t  text[64];
};
struct MsgMapEnter {  // 164
    uint32_t msgId;
    uint32_t mapId;
    uint32_t value1;
    uint32_t value2;
};
struct MsgTravelById {  // 174
    uint32_t msgId;
    uint8_t  id[16];
    uint32_t value;
};
struct MsgTravelToMap {  // 175
    uint32_t msgId;
    uint32_t mapId;
    uint32_t value[4];
};

// The sizes hold only with a two-byte wchar_t: message 159 is 4 + 20 * 2 = 44 and message 162 is 8
// + 64 * 2 = 136. Send gets sizeof, so changing a field changes the bytes that go out.
static_assert(sizeof(MsgName) == 44, "message 159");
static_assert(sizeof(MsgBattleEnter) == 136, "message 162");
static_assert(sizeof(MsgMapEnter) == 16, "message 164");
static_assert(sizeof(MsgTravelById) == 24, "message 174");
static_assert(sizeof(MsgTravelToMap) == 24, "message 175");

void SendId(uint32_t msgId) { Send(4, &msgId); }

void SendWord(uint32_t msgId, uint32_t value) {
    MsgWord msg = { msgId, value };
    Send(sizeof(msg), &msg);
}

// True when at least one of the bits is set, not all of them, so a mask such as
// PARTY_FLAGS_PENDING asks whether anything in it is pending.
bool HasFlags(uint32_t bits) { return Ctx()->clientFlags & bits; }

bool OwnPartyRequired() {
    bool own = Ctx()->own != nullptr;
    ASSERT_TEXT(own, "m_partyClient");
    return own;
}

// Refusals of requests 150, 151 and 161 are printed and broadcast.
void Refuse(uint32_t code) {
    PrintCode(code);
    UiMsgPartyCode msg = { code, PartyCliGetCodeText(code) };
    UiMsgBroadcast<UI_MSG_PARTY_NOTICE>(&msg);
}

// Refusals of the battle requests 162 to 164 are only broadcast.
void RefuseBattle(uint32_t code) {
    Ctx()->clientFlags &= ~PARTY_FLAG_BATTLE_PENDING;
    UiMsgPartyText msg = { code, 8, PartyCliGetCodeText(code) };
    UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&msg);
}

void LaunchOrAbort(uint32_t msgId, bool launchedExpected) {
    if (!OwnPartyRequired())
        return;
    // Later tests overwrite earlier ones, so their order sets the priority: 2 for a pending
    // request beats 42 for the wrong launch state, which beats 55 for a non-leader. A non-leader
    // who calls launch when already launched gets 42, not 55.
    uint32_t code = HasFlags(PARTY_FLAG_LEADER) ? PARTY_CODE_ALLOWED : 55;
    if (HasFlags(PARTY_FLAG_LAUNCHED) != launchedExpected)
        code = 42;
    if (HasFlags(PARTY_FLAGS_PENDING))
        code = 2;
    if (code != PARTY_CODE_ALLOWED) {
        Refuse(code);
        return;
    }
    SendId(msgId);
    Ctx()->clientFlags |= PARTY_FLAG_JOIN_PENDING;
}

void ListChoice(uint32_t msgId, uint32_t party, const TArray<uint32_t>& list) {
    if (!OwnPartyRequired() || !HasFlags(PARTY_FLAG_LEADER))
        return;
    bool found = false;
    for (uint32_t id : list)
        found = found || id == party;
    // A window's party id may be from before the list changed.
    if (!found) {
        LogMsg(LOG_WARNING, "Party: party %u is not in the list chosen from", party);
        return;
    }
    SendWord(msgId, party);
}

// Drops the request silently without the leader flag. The own party is tested first, so a missing
// party asserts for non-leaders too.
void LeaderSend(uint32_t msgId, uint32_t value) {
    if (OwnPartyRequired() && HasFlags(PARTY_FLAG_LEADER))
        SendWord(msgId, value);
}

}  // namespace

void PartyCliLaunch() { LaunchOrAbort(150, false); }

void PartyCliAbortLaunch() { LaunchOrAbort(151, true); }

void PartyCliRequestServerList() {
    PartyCliContext* context = Ctx();
    // With the lowest bit set, the stored values answer at once and 152 is not sent. The message
    // passes the array's own pointer and count, not a copy.
    if (context->contextFlags & 1) {
        UiMsgPartyServerList msg = { context->serverValues.Count(), context->serverValues.Ptr() };
        UiMsgBroadcast<UI_MSG_PARTY_SERVER_LIST>(&msg);
        return;
    }
    SendId(152);
}

void PartyCliSetMissionMode(bool flag) {
    if (!OwnPartyRequired())
        return;
    PartyCliContext* context = Ctx();
    // The local flag changes without waiting for an answer to 153, and no leader flag is needed.
    context->clientFlags = flag ? context->clientFlags | PARTY_FLAG_MISSION_MODE
                                : context->clientFlags & ~PARTY_FLAG_MISSION_MODE;
    SendWord(153, flag);
}

void PartyCliFirstListChoice1(uint32_t party) { ListChoice(154, party, Ctx()->firstList); }
void PartyCliFirstListChoice2(uint32_t party) { ListChoice(156, party, Ctx()->firstList); }
void PartyCliSecondListChoice(uint32_t party) { ListChoice(155, party, Ctx()->secondList); }

void PartyCliInviteAgent(AgentId agent) { LeaderSend(157, agent); }
void PartyCliInvitePlayer(uint32_t playerId) { LeaderSend(158, playerId); }

void PartyCliInviteByName(const wchar_t* name) {
    if (NEVER(!name) || !HasFlags(PARTY_FLAG_LEADER))
        return;
    MsgName msg = { 159, {} };
    StrCopy(msg.name, name, 20);
    Send(sizeof(msg), &msg);
}

void PartyCliLeave() {
    if (!OwnPartyRequired())
        return;
    const PartyCliParty* own = Ctx()->own;
    // Someone alone has nothing to leave: 1 player, 0 henchmen and 0 heroes give 1 and send
    // nothing, while 1 + 2 + 0 = 3 sends 160.
    if (own->players.Count() + own->henchmen.Count() + own->heroes.Count() > 1)
        SendId(160);
}

void PartyCliRequest161() {
    if (HasFlags(PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_BATTLE_PENDING)) {
        Refuse(42);
        return;
    }
    if (!OwnPartyRequired())
        return;
    SendId(161);
    Ctx()->clientFlags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliBattleEnter(uint32_t index, const wchar_t* text) {
    if (!OwnPartyRequired())
        return;
    // c judges the index alone and counts only once the other tests pass. Pending gives 2, not
    // launched or a nonzero state gives 42, a non-leader gets 55, and only a launched leader gets
    // c. So a launched non-leader with index 0 sees 55, not 42.
    uint32_t c = index && PartyCliBattleGet(index) ? PARTY_CODE_ALLOWED : 42;
    uint32_t code = 42;
    if (HasFlags(PARTY_FLAGS_PENDING))
        code = 2;
    else if (HasFlags(PARTY_FLAG_LAUNCHED) && !Ctx()->state)
        code = HasFlags(PARTY_FLAG_LEADER) ? c : 55;
    if (code != PARTY_CODE_ALLOWED) {
        RefuseBattle(code);
        return;
    }
    MsgBattleEnter msg = { 162, index, {} };
    StrCopy(msg.text, text ? text : L"", 64);
    Send(sizeof(msg), &msg);
    Ctx()->clientFlags |= PARTY_FLAG_BATTLE_PENDING;
}

namespace {

// The index of the first listed battle entry with the field's value, else 0.
uint32_t FindBattle(uint32_t PartyBattleEntry::*field, uint32_t value) {
    uint32_t cursor = 0;
    while (const PartyBattleEntry* entry = PartyCliBattleGetNext(&cursor))
        if (entry->*field == value)
            return entry->index;
    return 0;
}

}  // namespace

// An unknown tournament yields index 0, which PartyCliBattleEnter refuses, so a failed lookup
// needs no handling here.
void PartyCliBattleEnterTournament(uint32_t tournamentId) {
    PartyCliBattleEnter(FindBattle(&PartyBattleEntry::tournament, tournamentId), L"");
}

void PartyCliBattleEnterByMap(uint32_t mapId) {
    // Map 0 skips the search, since an entry whose value1 is 0 would otherwise match it.
    PartyCliBattleEnter(mapId ? FindBattle(&PartyBattleEntry::value1, mapId) : 0, L"");
}

void PartyCliMapEnter(uint32_t mapId, uint32_t value1, uint32_t value2) {
    // A nonzero state is tested ahead of the leader flag, so a non-leader then gets 42; a pending
    // request overrides both with 2.
    uint32_t code = Ctx()->state ? 42 : HasFlags(PARTY_FLAG_LEADER) ? PARTY_CODE_ALLOWED : 55;
    if (HasFlags(PARTY_FLAGS_PENDING))
        code = 2;
    if (code != PARTY_CODE_ALLOWED) {
        RefuseBattle(code);
        return;
    }
    if (!OwnPartyRequired())
        return;
    // Without a map the shorter message 163 carries value2 alone, and value1 is dropped.
    if (mapId == PARTY_NO_MAP) {
        SendWord(163, value2);
    } else {
        MsgMapEnter msg = { 164, mapId, value1, value2 };
        Send(sizeof(msg), &msg);
    }
    Ctx()->clientFlags |= PARTY_FLAG_BATTLE_PENDING;
}

void PartyCliRequest165() {
    const PartyCliContext* context = Ctx();
    uint32_t flags = context->clientFlags;
    // Unlike the other battle requests, this one gives up without a code or broadcast when a
    // condition fails.
    if ((flags & PARTY_FLAG_LEADER) && (flags & PARTY_FLAG_BATTLE_REQUEST_OPEN) && !(flags & PARTY_FLAGS_PENDING) && !context->state) {
        SendId(165);
        Ctx()->clientFlags |= PARTY_FLAG_BATTLE_PENDING;
    }
}

void PartyCliRemoveAgent(AgentId agent) { LeaderSend(166, agent); }
void PartyCliRemovePlayer(uint32_t playerId) { LeaderSend(167, playerId); }

void PartyCliSetPlayerFlag1(bool flag) {
    if (OwnPartyRequired())
        SendWord(173, flag);
}

void PartyCliTravelById(const uint8_t id[16], uint32_t value) {
    ASSERT(id);
    MsgTravelById msg = { 174, {}, value };
    if (id)
        memcpy(msg.id, id, 16);
    Send(sizeof(msg), &msg);
}

void PartyCliTravelToMap(uint32_t mapId, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4) {
    MsgTravelToMap msg = { 175, mapId, { value1, value2, value3, value4 } };
    Send(sizeof(msg), &msg);
}

void PartyCliTravel(uint32_t value) { SendWord(176, value); }
