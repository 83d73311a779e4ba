// The party client's server messages 433 to 484, decoded by the game
// protocol's codec (net/msg/msgcatalog.txt, module party) into the structs
// below.  Every handler accepts its message; one that names a party, member
// or list entry the model does not hold logs the mismatch and changes
// nothing.
#include "vx/party/cli/pyclictx.h"

#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "net/msg/msgcatalog.h"

#include <string.h>

using namespace IPartyCli;

namespace {

// Decoded structs: every scalar a u32, texts with room for their terminator.
struct MsgWord {  // most messages: a party, a byte or nothing
    uint32_t msgId;
    uint32_t value;
};
struct MsgWords2 {
    uint32_t msgId;
    uint32_t value[2];
};
struct MsgWords3 {
    uint32_t msgId;
    uint32_t value[3];
};
struct MsgBattleEntry {  // 434, 436
    uint32_t msgId;
    uint32_t index;
    uint32_t kind;
    wchar_t  name[32];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournament;
};
struct MsgTextValue {  // 442
    uint32_t msgId;
    uint32_t value;
    uint32_t flag;
    wchar_t  text[122];
};
struct MsgHenchman {  // 446
    uint32_t msgId;
    uint32_t party;
    uint32_t agent;
    wchar_t  name[20];
    uint32_t value[2];
};
struct MsgHero {  // 449
    uint32_t msgId;
    uint32_t party;
    uint32_t owner;
    uint32_t agent;
    uint32_t value[2];
};
struct MsgServerList {  // 470
    uint32_t msgId;
    uint32_t valueCount;
    // Sixteen-bit values, unlike the other scalars; OnServerList widens them to 32 bits as it
    // stores them.
    uint16_t values[16];
    uint32_t recordCount;
    uint32_t records[16][3];
};
struct MsgState {  // 472
    uint32_t msgId;
    uint32_t state;
    uint32_t value;
    wchar_t  text[122];
};
struct MsgText {  // 482
    uint32_t msgId;
    wchar_t  text[122];
};

// The handlers read the decoded bytes through these structs, so a layout slip has to fail the
// build. The sizes count on a two-byte wchar_t: message 434 is 12 bytes of words, 64 of name and
// 12 more words, 88 together.
static_assert(sizeof(MsgBattleEntry) == 88, "message 434");
static_assert(sizeof(MsgTextValue) == 256, "message 442");
static_assert(sizeof(MsgHenchman) == 60, "message 446");
static_assert(sizeof(MsgHero) == 24, "message 449");
static_assert(sizeof(MsgServerList) == 236, "message 470");
static_assert(sizeof(MsgState) == 256, "message 472");
static_assert(sizeof(MsgText) == 248, "message 482");

// A plain cast with no check: the caller must have matched the message id to T first.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// ---- Result codes --------------------------------------------------------------

const TextId s_codeTexts[PARTY_CODES] = {
    59896, 63117, 2599,  2582,  2583,  2584,  62668, 55090, 55091, 2585,   // 0
    2587,  2588,  2589,  62670, 2590,  2591,  59836, 59837, 61676, 59897,  // 10
    64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903,  // 20
    68607, 80958, 2592,  2599,  2593,  2594,  2595,  2596,  2597,  2598,   // 30
    2599,  2599,  2599,  2600,  75274, 77637, 2601,  2602,  2603,  2604,   // 40
    2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,   // 50
    2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,   // 60
    82876, 83575, 83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156,  // 70
};
// Indexed by the row that messages 483 and 484 carry, through PartyCliGetTableText, which checks
// the range.
const TextId s_tableTexts[PARTY_TABLE_TEXTS] = { 33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804 };

// The party of messages 446 and 449: the party being built when it has the id.
PartyCliParty* PartyOrBuilding(uint32_t party) {
    // The party being built wins over a stored one with the same id, so its members gather in the
    // new copy while readers still see the old. Party 0 cannot be under construction and falls
    // through to the own party.
    PartyCliParty* building = Ctx()->building;
    return building && building->partyId == party ? building : PartyGet(party);
}

// For handlers where an unknown party is worth a log line; the operation text tells which message
// it was. Callers still have to stop on null.
PartyCliParty* PartyRequired(uint32_t party, const char* operation) {
    PartyCliParty* p = PartyOrBuilding(party);
    if (!p)
        LOG_AT(LOG_WARNING, "Party: %s names party %u, which does not exist", operation, party);
    return p;
}

// The result points into the players array and goes stale when that array changes. The party must
// not be null.
PartyPlayer* PlayerRequired(PartyCliParty* party, uint32_t playerId, const char* operation) {
    for (PartyPlayer& player : party->players) {
        if (player.playerId == playerId)
            return &player;
    }
    LOG_AT(LOG_WARNING, "Party: %s names player %u, not in party %u", operation, playerId, party->partyId);
    return nullptr;
}

void ClientFlagsSet(uint32_t bits, bool on) {
    uint32_t& flags = Ctx()->clientFlags;
    flags = on ? flags | bits : flags & ~bits;
}

// The text is null for a code outside the table, so receivers of these messages must expect that.
void BroadcastCode(uint32_t msgId, uint32_t code) {
    UiMsgPartyCode msg = { code, PartyCliGetCodeText(code) };
    UiMsgBroadcastAs(msgId, &msg);
}

// ---- Handlers --------------------------------------------------------------

void OnClient(uint32_t party, uint32_t flag) {  // 433
    // Party 0 means no party in this message. PartyGet(0) would answer with the present own party,
    // so it is not asked.
    PartyCliParty* p = party ? PartyGet(party) : nullptr;
    if (party && !p) {
        LOG_AT(LOG_WARNING, "Party: own party %u does not exist", party);
        return;
    }
    // With party 0 the present own party stays, while the flags below are still updated.
    if (p)
        Ctx()->own = p;
    ClientFlagsSet(PARTY_FLAGS_PENDING, false);
    ClientFlagsSet(PARTY_FLAG_LEADER, flag);
    LinksGet<PartyCliLinks>().refreshAllChars();
    UiMsgPartyClient msg = { party, flag };
    UiMsgBroadcast<UI_MSG_PARTY_CLIENT_CHANGED>(&msg);
    if (flag)
        UiMsgBroadcast<UI_MSG_PARTY_FLAGS_CHANGED>();
}

// Fills the slot the server names. The context owns the entry and frees it on replacement, on
// removal or in BattleFreeAll.
void OnBattleEntry(const MsgBattleEntry& m) {  // 434, 436
    TArray<PartyBattleEntry*>& battle = Ctx()->battle;
    if (battle.Count() >= PARTY_BATTLE_SLOTS)
        return;
    if (m.index >= PARTY_BATTLE_SLOTS) {
        // The array only grows to PARTY_BATTLE_SLOTS; a later index has no slot.
        LOG_AT(LOG_WARNING, "Party: battle entry %u beyond %u slots", m.index, PARTY_BATTLE_SLOTS);
        return;
    }
    PartyBattleEntry* entry = new PartyBattleEntry();
    entry->index = m.index;
    entry->kind = m.kind;
    StrCopy(entry->name, m.name, 32);
    entry->value1 = m.value1;
    entry->value2 = m.value2;
    entry->tournament = m.tournament;
    // An index past the end leaves a gap: with 2 slots and index 5 the array grows to 6, slots 2
    // to 5 are set to null, and 5 is then filled. Readers skip the null ones.
    if (m.index >= battle.Count()) {
        unsigned old = battle.Count();
        battle.SetCount(m.index + 1);
        for (unsigned i = old; i < battle.Count(); ++i)
            battle[i] = nullptr;
    }
    // Frees the entry that held this slot before; in a fresh or emptied slot this is null and does
    // nothing.
    delete battle[m.index];
    battle[m.index] = entry;
    // Message 436 stores its entry silently, as does kind 6; message 437 can announce the list
    // separately.
    if (m.msgId == 434 && m.kind != 6)
        UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
}

void OnBattleRemove(uint32_t index) {  // 438
    TArray<PartyBattleEntry*>& battle = Ctx()->battle;
    if (index >= battle.Count()) {
        LOG_AT(LOG_WARNING, "Party: battle entry %u removed beyond %u", index, battle.Count());
        return;
    }
    delete battle[index];
    // The slot stays as a gap instead of closing up, so the later entries keep the indexes the
    // server uses for them.
    battle[index] = nullptr;
    UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
}

void OnHenchmanAdd(const MsgHenchman& m) {  // 446
    PartyCliParty* p = PartyOrBuilding(m.party);
    if (!p)
        return;
    // An agent already present is ignored, so a repeated message adds no second henchman and sends
    // no second broadcast.
    for (const PartyHenchman& h : p->henchmen) {
        if (h.agent == m.agent)
            return;
    }
    PartyHenchman henchman = {};
    henchman.agent = m.agent;
    StrCopy(henchman.name, m.name, 20);
    henchman.value[0] = m.value[0];
    henchman.value[1] = m.value[1];
    unsigned index = p->henchmen.Add(henchman);
    MarkDirty(p);
    // A party being built is not visible to readers yet. Its members are added quietly, and
    // OnBuildFinish refreshes the characters once at the end.
    if (p == Ctx()->building)
        return;
    UiMsgPartyHenchman msg = { ReportId(p), &p->henchmen[index] };
    UiMsgBroadcast<UI_MSG_PARTY_HENCHMAN_ADD>(&msg);
    LinksGet<PartyCliLinks>().refreshAgentChar(m.agent);
}

// An unknown party or agent changes nothing and logs nothing. On a hit the list is changed and
// marked dirty before the broadcast, so a listener that reads the members gets them without this
// one.
void OnHenchmanRemove(uint32_t party, AgentId agent) {  // 447
    PartyCliParty* p = PartyOrBuilding(party);
    if (!p)
        return;
    for (unsigned i = 0; i < p->henchmen.Count(); ++i) {
        if (p->henchmen[i].agent == agent) {
            p->henchmen.RemoveAt(i);
            MarkDirty(p);
            UiMsgPartyAgent msg = { ReportId(p), agent };
            UiMsgBroadcast<UI_MSG_PARTY_HENCHMAN_REMOVE>(&msg);
            LinksGet<PartyCliLinks>().refreshAgentChar(agent);
            return;
        }
    }
}

void OnHenchmanClear(uint32_t party) {  // 448
    PartyCliParty* p = PartyOrBuilding(party);
    if (!p)
        return;
    p->henchmen.Clear();
    MarkDirty(p);
    // One refresh of all characters stands in for one per henchman, since the agents were dropped
    // with the list.
    LinksGet<PartyCliLinks>().refreshAllChars();
    UiMsgBroadcast<UI_MSG_PARTY_HENCHMAN_CLEAR>({ ReportId(p) });
}

void OnHeroAdd(const MsgHero& m) {  // 449
    PartyCliParty* p = PartyOrBuilding(m.party);
    if (!p)
        return;
    // The values from the message go to both sides of a pair that starts at zero.
    PartyHero hero = { m.agent, m.owner, m.value[0], { 0, 0 }, m.value[1] };
    unsigned index = p->heroes.Add(hero);
    MarkDirty(p);
    if (p == Ctx()->building)
        return;
    UiMsgPartyHero msg = { ReportId(p), &p->heroes[index] };
    UiMsgBroadcast<UI_MSG_PARTY_HERO_ADD>(&msg);
    LinksGet<PartyCliLinks>().refreshAgentChar(m.agent);
}

// The message's value is not looked at here; it is passed on to listeners in the broadcast.
void OnHeroRemove(uint32_t party, uint32_t value, AgentId agent) {  // 450
    PartyCliParty* p = PartyOrBuilding(party);
    if (!p)
        return;
    for (unsigned i = 0; i < p->heroes.Count(); ++i) {
        if (p->heroes[i].agent == agent) {
            // Copied out before RemoveAt, which takes the hero's record away.
            uint32_t owner = p->heroes[i].owner;
            p->heroes.RemoveAt(i);
            MarkDirty(p);
            LinksGet<PartyCliLinks>().refreshAgentChar(agent);
            // A hero without an owner leaves the list without a broadcast; the character refresh
            // above has already run.
            if (owner) {
                UiMsgPartyHeroRemoved msg = { ReportId(p), agent, value, owner };
                UiMsgBroadcast<UI_MSG_PARTY_HERO_REMOVE>(&msg);
            }
            return;
        }
    }
    // The agent's look is refreshed even if no such hero was found, though an unknown party
    // returns before this.
    LinksGet<PartyCliLinks>().refreshAgentChar(agent);
}

// A party can be in one list at a time. p->list records which, and has to change together with the
// id arrays, because OnListRemove relies on it.
void OnListAdd(uint32_t party, uint32_t list) {  // 451, 452
    PartyCliParty* p = PartyRequired(party, list == PARTY_LIST_FIRST ? "first list add" : "second list add");
    if (!p)
        return;
    if (p->list != PARTY_LIST_NONE || p == Ctx()->building) {
        LOG_AT(LOG_WARNING, "Party: party %u is already in a list", p->partyId);
        return;
    }
    PartyCliContext* context = Ctx();
    (list == PARTY_LIST_FIRST ? context->firstList : context->secondList).Add(p->partyId);
    p->list = list;
    const UiMsgParty msg = { ReportId(p) };
    UiMsgBroadcastAs(list == PARTY_LIST_FIRST ? UI_MSG_PARTY_FIRST_LIST_ADD : UI_MSG_PARTY_SECOND_LIST_ADD, &msg);
}

// The four messages differ in list and reason: 453 is the second list with 1, 454 the first with
// 0, 455 the first with 2 and 456 the second with 3. The reason goes unread into the broadcast.
void OnListRemove(uint32_t party, uint32_t list, uint32_t reason) {  // 453 to 456
    PartyCliParty* p = PartyRequired(party, "list remove");
    if (!p)
        return;
    if (p->list != list) {
        LOG_AT(LOG_WARNING, "Party: party %u is not in list %u", p->partyId, list);
        return;
    }
    PartyCliContext* context = Ctx();
    TArray<uint32_t>& ids = list == PARTY_LIST_FIRST ? context->firstList : context->secondList;
    for (unsigned i = 0; i < ids.Count(); ++i) {
        if (ids[i] == p->partyId) {
            ids.RemoveAt(i);
            // OnListAdd refuses a party that is already listed, so one match is enough.
            break;
        }
    }
    p->list = PARTY_LIST_NONE;
    UiMsgPartyListRemoved msg = { ReportId(p), reason };
    UiMsgBroadcast<UI_MSG_PARTY_LIST_REMOVE>(&msg);
}

void OnPlayerAdd(uint32_t party, uint32_t playerId, uint32_t flags) {  // 458
    PartyCliParty* p = PartyRequired(party, "player add");
    if (!p)
        return;
    // Bits 0 and 1 are taken from the message and other bits dropped; bit 2 is set and cleared by
    // messages 460 and 459.
    PartyPlayer player = { playerId, 0, flags & (PARTY_PLAYER_FLAG_0 | PARTY_PLAYER_FLAG_1) };
    unsigned index = p->players.Add(player);
    MarkDirty(p);
    if (p == Ctx()->building)
        return;
    // The record pointer leads into the players array, which may move when it grows, so listeners
    // should copy what they want to keep.
    UiMsgPartyPlayer msg = { ReportId(p), &p->players[index] };
    UiMsgBroadcast<UI_MSG_PARTY_PLAYER_ADD>(&msg);
}

// One body for five messages: 459 to 462 have their bit and direction fixed by the id, while 464
// carries the new value of bit 1 in flag. The member list does not hold these flags, so the party
// is not marked dirty.
void OnPlayerFlag(uint32_t msgId, uint32_t party, uint32_t playerId, uint32_t flag) {  // 459 to 462, 464
    PartyCliParty* p = PartyRequired(party, "player flag");
    PartyPlayer* player = p ? PlayerRequired(p, playerId, "player flag") : nullptr;
    if (!player)
        return;
    uint32_t uiMsg = 0;
    switch (msgId) {
        case 459: player->flags &= ~PARTY_PLAYER_FLAG_2; uiMsg = UI_MSG_PARTY_PLAYER_BIT2_CLEARED; break;
        case 460: player->flags |= PARTY_PLAYER_FLAG_2; uiMsg = UI_MSG_PARTY_PLAYER_BIT2_SET; break;
        case 461: player->flags |= PARTY_PLAYER_FLAG_0; uiMsg = UI_MSG_PARTY_PLAYER_BIT0_SET; break;
        case 462: player->flags &= ~PARTY_PLAYER_FLAG_0; uiMsg = UI_MSG_PARTY_PLAYER_BIT0_CLEARED; break;
        // Reached by message 464. Any non-zero flag sets the bit and zero clears it.
        default:
            player->flags = flag ? player->flags | PARTY_PLAYER_FLAG_1 : player->flags & ~PARTY_PLAYER_FLAG_1;
            uiMsg = UI_MSG_PARTY_PLAYER_BIT1_CHANGED;
            break;
    }
    UiMsgPartyPlayer msg = { ReportId(p), player };
    UiMsgBroadcastAs(uiMsg, &msg);
}

void OnPlayerRemove(uint32_t party, uint32_t playerId) {  // 463
    PartyCliParty* p = PartyOrBuilding(party);
    if (!p)
        return;
    PartyPlayer* player = PlayerRequired(p, playerId, "player remove");
    if (!player)
        return;
    // The pointer's distance from the array start is the index: the third player gives 2. After
    // the removal player no longer points at the removed record, so the code below uses playerId.
    p->players.RemoveAt((unsigned)(player - p->players.Ptr()));
    MarkDirty(p);
    PartyCliContext* context = Ctx();
    // Calls are kept for the own party alone. A removed player's id has to leave calledOrder too,
    // or PartyCliGetCalledTarget would look for someone who is gone.
    if (p == context->own) {
        for (unsigned i = 0; i < context->calledOrder.Count(); ++i) {
            if (context->calledOrder[i] == playerId) {
                context->calledOrder.RemoveAt(i);
                break;
            }
        }
    }
    // A player may have no agent, which reads as 0; then there is no character to refresh.
    if (AgentId agent = LinksGet<PartyCliLinks>().playerGetAgentId(playerId))
        LinksGet<PartyCliLinks>().refreshAgentChar(agent);
    UiMsgPartyPlayerRemoved msg = { ReportId(p), playerId };
    UiMsgBroadcast<UI_MSG_PARTY_PLAYER_REMOVE>(&msg);
}

// Opens a build: messages that add members under this id go to the new party until message 466
// closes it. One build can be open at a time, and a second start leaves the first as it was.
void OnBuildStart(uint32_t party) {  // 465
    PartyCliContext* context = Ctx();
    if (context->building) {
        LOG_AT(LOG_WARNING, "Party: party %u started while %u is being built", party, context->building->partyId);
        return;
    }
    // Index 0 means the own party in PartyGet, so no stored party may have that id.
    if (!party) {
        LOG_AT(LOG_WARNING, "Party: party 0 cannot be built");
        return;
    }
    context->building = PartyNew(party);
}

// Closes the build. The id must match the one that was started; otherwise the open build stays and
// this message is dropped. The new party is either copied into a stored one or stored itself.
void OnBuildFinish(uint32_t party) {  // 466
    PartyCliContext* context = Ctx();
    PartyCliParty* building = context->building;
    if (!building || building->partyId != party) {
        LOG_AT(LOG_WARNING, "Party: party %u finished while %u is being built", party,
               building ? building->partyId : 0);
        return;
    }
    // Given up by the context first, because the party is deleted or stored below; a pointer left
    // here would be deleted again by ContextReset.
    context->building = nullptr;
    PartyCliParty* existing = PartyGet(party);
    if (existing) {
        // The stored record is refilled and not replaced, so pointers to it such as own stay good.
        // Its minions, extra count and list are not part of a build and are kept.
        existing->players = building->players;
        existing->henchmen = building->henchmen;
        existing->heroes = building->heroes;
        delete building;
        // The member list was derived from the old members.
        MarkDirty(existing);
        PartyCliContext* c = Ctx();
        if (existing == c->own) {
            // Calls of players who left went with them.
            for (unsigned i = c->calledOrder.Count(); i-- > 0;) {
                // Going from the end down, a removal shifts just the ids already checked, so none
                // is skipped.
                if (!PartyCliFindPlayer(0, c->calledOrder[i]))
                    c->calledOrder.RemoveAt(i);
            }
        }
    } else {
        PartyStore(building);
    }
    // The additions during the build refreshed no characters, so this one call covers them.
    LinksGet<PartyCliLinks>().refreshAllChars();
}

// Replaces the earlier list with the new one. Bit 0 of contextFlags records that a list has come,
// which tells an empty list from none at all.
void OnServerList(const MsgServerList& m) {  // 470
    PartyCliContext* context = Ctx();
    context->contextFlags |= 1;
    context->serverValues.Clear();
    // The count comes from the message, so it is also held to the 16 places the array has.
    for (uint32_t i = 0; i < m.valueCount && i < 16; ++i)
        context->serverValues.Add(m.values[i]);
    context->serverRecords.Clear();
    // Records are stored flat, three words each: 2 records give 6 words, and record 1 starts at
    // word 3.
    for (uint32_t i = 0; i < m.recordCount && i < 16; ++i)
        context->serverRecords.AddRange(m.records[i], 3);
    // Passes the count and a pointer to the context's own array, which the next message 470
    // refills. The records are not in the broadcast.
    UiMsgPartyServerList msg = { context->serverValues.Count(), context->serverValues.Ptr() };
    UiMsgBroadcast<UI_MSG_PARTY_SERVER_LIST>(&msg);
}

// Follows the server's state. Going from zero to non-zero takes a membership lock and going back
// gives it up; a change such as 2 to 3 just stores the number and updates the tournaments.
void OnState(const MsgState& m) {  // 472
    PartyCliContext* context = Ctx();
    // Runs before the test for an unchanged state, so a repeated message still clears the pending
    // flags. The text flag needs both a state and a value: state 2 with value 0 clears it.
    if (m.state && m.value) {
        ClientFlagsSet(PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_BATTLE_PENDING, false);
        ClientFlagsSet(PARTY_FLAG_TEXT_VALUE, true);
    } else {
        ClientFlagsSet(PARTY_FLAG_REQUEST_PENDING | PARTY_FLAG_BATTLE_PENDING | PARTY_FLAG_TEXT_VALUE, false);
    }
    if (m.state == context->state)
        return;
    if (!context->state) {
        MembershipLock();
        UiMsgBroadcast<UI_MSG_PARTY_STATE_ACTIVE>({ 1 });
        if (m.text[0]) {
            UiMsgPartyTextValue msg = { m.text, { m.value, 0 } };
            UiMsgBroadcast<UI_MSG_PARTY_TEXT_VALUE>(&msg);
        }
    } else if (!m.state) {
        UiMsgBroadcast<UI_MSG_PARTY_STATE_ACTIVE>({ 0 });
        MembershipUnlock();
    }
    // Stored after the comparisons above, which need the old state to tell entering from leaving.
    context->state = m.state;
    LinksGet<PartyCliLinks>().tournUpdate();
}

void OnExtraCount(uint32_t party, uint32_t count) {  // 473
    PartyCliParty* p = PartyGet(party);
    if (!p)
        return;
    p->extraCount = count;
    UiMsgPartyCount msg = { ReportId(p), count };
    UiMsgBroadcast<UI_MSG_PARTY_EXTRA_COUNT>(&msg);
}

void OnTableText(uint32_t msgId, uint32_t index) {  // 483, 484
    const wchar_t* text = PartyCliGetTableText(index);
    // A row past the table has no text to show, but message 483 still ends the pending battle
    // request, or the flag would stay set.
    if (!text) {
        LOG_AT(LOG_WARNING, "Party: text row %u of message %u beyond %u", index, msgId, PARTY_TABLE_TEXTS);
        if (msgId == 483)
            ClientFlagsSet(PARTY_FLAG_BATTLE_PENDING, false);
        return;
    }
    if (msgId == 483) {
        ClientFlagsSet(PARTY_FLAG_BATTLE_PENDING, false);
        UiMsgPartyText msg = { PARTY_CODE_ALLOWED, index, text };
        UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&msg);
    } else {
        UiMsgPartyCode msg = { index, text };
        UiMsgBroadcast<UI_MSG_PARTY_TABLE_TEXT>(&msg);
    }
}

// Takes the module's messages from the codec. The party search gets the first look; what it
// declines is sorted by id here. It answers 1 for ids without a case too, so they count as
// accepted.
int Sink(unsigned, const void* msg, void*) {
    if (SearchMsgHandle(msg))
        return 1;
    // Points at the words after the id. A message may have fewer than three, so a case must read
    // just the words its own message carries.
    const uint32_t* w = As<MsgWords3>(msg).value;
    switch (As<MsgWord>(msg).msgId) {
        case 433: OnClient(w[0], w[1]); break;
        case 434:
        case 436: OnBattleEntry(As<MsgBattleEntry>(msg)); break;
        case 435:
            BattleFreeAll(Ctx());
            UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
            break;
        case 437: UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>(); break;
        case 438: OnBattleRemove(w[0]); break;
        case 439:
            ClientFlagsSet(PARTY_FLAG_JOIN_PENDING, false);
            PrintCode(w[0]);
            BroadcastCode(UI_MSG_PARTY_LAUNCH_RESULT, w[0]);
            break;
        case 440:
            // Paired with the unlock in message 441 and counted together with the lock of OnState.
            // If both hold one, message 441 lowers the count from 2 to 1 and membership stays
            // locked.
            MembershipLock();
            ClientFlagsSet(PARTY_FLAG_JOIN_PENDING, false);
            ClientFlagsSet(PARTY_FLAG_LAUNCHED, true);
            UiMsgBroadcast<UI_MSG_PARTY_STATE_CHANGED>({ 1 });
            break;
        case 441:
            BattleFreeAll(Ctx());
            ClientFlagsSet(PARTY_FLAG_JOIN_PENDING | PARTY_FLAG_LAUNCHED, false);
            MembershipUnlock();
            UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
            UiMsgBroadcast<UI_MSG_PARTY_STATE_CHANGED>({ 0 });
            break;
        case 442: {
            const MsgTextValue& m = As<MsgTextValue>(msg);
            ClientFlagsSet(PARTY_FLAG_TEXT_VALUE, m.flag);
            UiMsgPartyTextValue ui = { m.text, { m.flag, m.value } };
            UiMsgBroadcast<UI_MSG_PARTY_TEXT_VALUE>(&ui);
            break;
        }
        case 443:
            PrintCode(w[0]);
            BroadcastCode(UI_MSG_PARTY_NOTICE, w[0]);
            break;
        case 444:
            // Bit 0 also makes PartyCliIsStateThree true, whatever the state is.
            Ctx()->serverFlags = w[0];
            LinksGet<PartyCliLinks>().tournUpdate();
            break;
        case 445:
            ClientFlagsSet(PARTY_FLAG_MISSION_MODE, w[0]);
            UiMsgBroadcast<UI_MSG_PARTY_MISSION_MODE>({ w[0] });
            break;
        case 446: OnHenchmanAdd(As<MsgHenchman>(msg)); break;
        case 447: OnHenchmanRemove(w[0], w[1]); break;
        case 448: OnHenchmanClear(w[0]); break;
        case 449: OnHeroAdd(As<MsgHero>(msg)); break;
        case 450: OnHeroRemove(w[0], w[1], w[2]); break;
        case 451: OnListAdd(w[0], PARTY_LIST_SECOND); break;
        case 452: OnListAdd(w[0], PARTY_LIST_FIRST); break;
        case 453: OnListRemove(w[0], PARTY_LIST_SECOND, 1); break;
        case 454: OnListRemove(w[0], PARTY_LIST_FIRST, 0); break;
        case 455: OnListRemove(w[0], PARTY_LIST_FIRST, 2); break;
        case 456: OnListRemove(w[0], PARTY_LIST_SECOND, 3); break;
        case 457:
            ClientFlagsSet(PARTY_FLAG_LEADER, w[0]);
            UiMsgBroadcast<UI_MSG_PARTY_FLAGS_CHANGED>();
            break;
        case 458: OnPlayerAdd(w[0], w[1], w[2]); break;
        case 459:
        case 460:
        case 461:
        case 462:
        // The third word is read for message 464 alone; the other four pass 0, which OnPlayerFlag
        // does not use for them.
        case 464: OnPlayerFlag(As<MsgWord>(msg).msgId, w[0], w[1], As<MsgWord>(msg).msgId == 464 ? w[2] : 0); break;
        case 463: OnPlayerRemove(w[0], w[1]); break;
        case 465: OnBuildStart(w[0]); break;
        case 466: OnBuildFinish(w[0]); break;
        case 467: break;  // the mission client's
        case 468:
            ClientFlagsSet(PARTY_FLAG_8, true);
            UiMsgBroadcast<UI_MSG_PARTY_FLAG8_SET>();
            break;
        case 469:
            ClientFlagsSet(PARTY_FLAG_REQUEST_PENDING, false);
            PrintCode(w[0]);
            BroadcastCode(UI_MSG_PARTY_REQUEST_RESULT, w[0]);
            break;
        case 470: OnServerList(As<MsgServerList>(msg)); break;
        case 471:
            ClientFlagsSet(PARTY_FLAG_BATTLE_REQUEST_OPEN, true);
            UiMsgBroadcast<UI_MSG_PARTY_FLAG5_SET>();
            break;
        case 472: OnState(As<MsgState>(msg)); break;
        case 473: OnExtraCount(w[0], w[1]); break;
        case 481: {
            ClientFlagsSet(PARTY_FLAG_BATTLE_PENDING, false);
            UiMsgPartyText ui = { w[0], 8, PartyCliGetCodeText(w[0]) };
            UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&ui);
            break;
        }
        case 482: {
            ClientFlagsSet(PARTY_FLAG_BATTLE_PENDING, false);
            UiMsgPartyText ui = { PARTY_CODE_ALLOWED, 8, As<MsgText>(msg).text };
            UiMsgBroadcast<UI_MSG_PARTY_TEXT>(&ui);
            break;
        }
        case 483:
        case 484: OnTableText(As<MsgWord>(msg).msgId, w[0]); break;
        default: break;
    }
    return 1;
}

// The sink that was in place before PartyCliMsgRegister, kept so that unregistering can put it
// back.
MsgModuleSink s_previous;

}  // namespace

// Turns a result code into coded text, filling in numbers from the current map where the text has
// places for them. Codes past the table give null.
const wchar_t* PartyCliGetCodeText(uint32_t code) {
    if (code >= PARTY_CODES)
        return nullptr;
    // Without a map the numbers read as 0.
    static const MissionClientData s_noMap = {};
    uint32_t mapId = LinksGet<PartyCliLinks>().missionGetMapId();
    // The map id indexes the constant table, so an id outside it, as when there is no map, takes
    // the zeroed record.
    const MissionClientData* record = mapId < CONST_MAPS ? ConstMissionGetClientData(mapId) : &s_noMap;
    switch (code) {
        case 46:
        case 47:
            // The parameters are pairs of a slot and its value, closed by 0; leaving out the 0
            // would make the call read past its arguments.
            return TextEncodeParams(s_codeTexts[code], TEXT_PARAM_NUM1, record->carried2, TEXT_PARAM_NUM1 + 1,
                                    record->level, 0);
        case 68:
            // The number shown is a difference: a maximum of 8 with 2 to subtract reads as 6.
            return TextEncodeParams(s_codeTexts[code], TEXT_PARAM_NUM1,
                                    record->partySizeMax - record->partySizeTextSub, 0);
        // The parameter is itself a coded text, so it is encoded first and nested in the outer
        // one.
        case 70: return TextEncodeParams(s_codeTexts[code], TEXT_PARAM_CODED1, TextEncode(82779), 0);
        default: return TextEncode(s_codeTexts[code]);
    }
}

const wchar_t* PartyCliGetTableText(uint32_t index) {
    return index < PARTY_TABLE_TEXTS ? TextEncode(s_tableTexts[index]) : nullptr;
}

void IPartyCli::PrintCode(uint32_t code) {
    if (const wchar_t* text = PartyCliGetCodeText(code))
        LinksGet<PartyCliLinks>().commPrintCoded(PARTY_COMM_TYPE_NOTICE, text);
}

// Call once before PartyCliMsgUnregister. A second call in a row would save this module's own Sink
// as the previous one, and unregistering would then leave it in place.
void PartyCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_PARTY, Sink); }

void PartyCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_PARTY, s_previous);
    s_previous = nullptr;
}
