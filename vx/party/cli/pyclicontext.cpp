// The party client's context: its life with the property context, the reset
// on leaving a map, and the helpers every part of the module uses.
#include "vx/party/cli/pyclictx.h"

#include "vx/mission/msclicomp.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "vx/uimsg/uimsg.h"

using namespace IPartyCli;

namespace {

// The property slot holds an untyped pointer, hence the void return; Ctx() and ContextDestroy cast
// it back. Ctx() also calls this itself when it finds the slot empty.
void* ContextCreate() { return new PartyCliContext(); }

// Empties the context in place and leaves the object alive, so a pointer from Ctx() still holds
// after PartyCliReset. Record pointers handed out by the getters do not, because the parties and
// battle entries behind them are deleted.
void ContextReset(PartyCliContext* context) {
    // A party being built is not in parties until PartyStore puts it there, so it needs its own
    // delete.
    delete context->building;
    context->building = nullptr;
    // own points at a party that parties owns. It is set to null and not deleted, or the loop
    // below would free that party a second time.
    context->own = nullptr;
    for (PartyCliParty* party : context->parties)
        delete party;
    context->parties.Free();
    BattleFreeAll(context);
    context->firstList.Free();
    context->secondList.Free();
    // The count goes straight to zero, however many locks are open. A MembershipUnlock that comes
    // later for one of them finds zero and only logs.
    context->membershipLockRefCount = 0;
    context->clientFlags = 0;
    context->state = 0;
    context->calledOrder.Free();
    SearchFreeEntries(&context->search);
    context->serverValues.Free();
    context->serverRecords.Free();
    context->contextFlags = 0;
}

// Null is accepted and does nothing. The reset comes first because it deletes what the context's
// raw pointers own; deleting the context alone would leak the parties and battle entries.
void ContextDestroy(void* value) {
    PartyCliContext* context = (PartyCliContext*)value;
    if (!context)
        return;
    ContextReset(context);
    delete context;
}

// These two constants exist for their initialisers: the calls run during static initialisation and
// tie the create and destroy functions to the party slot.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_PARTY, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_PARTY, ContextDestroy);

// Derives the flat member list and its two indexes on demand: changers mark the party dirty and
// the next reader rebuilds once. The order is a player, that player's heroes, the next player,
// then henchmen, then minions. With players 1 and 2, hero agent 50 owned by 1 and henchman agent
// 60, the positions are 0 for player 1, 1 for agent 50, 2 for player 2 and 3 for agent 60, and
// byAgent holds (50, 1) and (60, 3).
void Rebuild(PartyCliParty* party) {
    if (!party->dirty)
        return;
    // The indexes store positions in members, so the three arrays are emptied and refilled
    // together.
    party->members.Clear();
    party->byAgent.Clear();
    party->byPlayer.Clear();
    auto addAgent = [party](AgentId agent) {
        uint32_t position = party->members.Count();
        party->members.Add(PartyMember{ position, PARTY_MEMBER_AGENT, agent });
        party->byAgent.Add(PartyIndexEntry{ agent, position });
    };
    for (const PartyPlayer& player : party->players) {
        uint32_t position = party->members.Count();
        party->members.Add(PartyMember{ position, PARTY_MEMBER_PLAYER, player.playerId });
        party->byPlayer.Add(PartyIndexEntry{ player.playerId, position });
        for (const PartyHero& hero : party->heroes) {
            // Heroes are placed by owner, so one whose owner is not among the players stays in
            // heroes but gets no place in the member list.
            if (hero.owner == player.playerId)
                addAgent(hero.agent);
        }
    }
    for (const PartyHenchman& henchman : party->henchmen)
        addAgent(henchman.agent);
    for (AgentId minion : party->minions)
        addAgent(minion);
    auto sort = [](TArray<PartyIndexEntry>* index) {
        // Insertion sort: stable, and parties hold a few dozen members.
        for (unsigned i = 1; i < index->Count(); ++i) {
            // The entry is copied out first because the shifting overwrites its slot. Ids 60, 20,
            // 40 become 20, 60, 40 and then 20, 40, 60.
            PartyIndexEntry entry = (*index)[i];
            unsigned j = i;
            for (; j > 0 && (*index)[j - 1].id > entry.id; --j)
                (*index)[j] = (*index)[j - 1];
            (*index)[j] = entry;
        }
    };
    // SortedFind needs the ids in order, while the entries were added in member order.
    sort(&party->byAgent);
    sort(&party->byPlayer);
    party->dirty = 0;
}

// The two kinds of id are indexed apart, so a player id that equals an agent id cannot give the
// wrong member. The result points into members and holds until the next rebuild refills that
// array.
const PartyMember* FindMember(uint32_t party, uint32_t id, bool byAgent) {
    PartyCliParty* p = PartyGet(party);
    if (!p)
        return nullptr;
    Rebuild(p);
    const PartyIndexEntry* entry = (byAgent ? p->byAgent : p->byPlayer).SortedFind(id);
    return entry ? &p->members[entry->position] : nullptr;
}

}  // namespace

// ---- Helpers -----------------------------------------------------------------

PartyCliContext* IPartyCli::Ctx() {
    PartyCliContext* context = (PartyCliContext*)PropContextGetSlot(PROP_SLOT_PARTY);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (PartyCliContext*)ContextCreate();
        PropContextSetSlot(PROP_SLOT_PARTY, context);
    }
    return context;
}


// Index 0 stands for the own party, which is null until message 433 names one. Other indexes are
// party ids used directly as array positions. An id past the end and a gap in the array both
// answer null, so callers must check.
PartyCliParty* IPartyCli::PartyGet(uint32_t party) {
    PartyCliContext* context = Ctx();
    if (!party)
        return context->own;
    return party < context->parties.Count() ? context->parties[party] : nullptr;
}

// Compares ids and not pointers. With own party 12, party 12 reports as 0 and party 15 as 15. The
// party must not be null.
uint32_t IPartyCli::ReportId(const PartyCliParty* party) {
    const PartyCliParty* own = Ctx()->own;
    return own && party->partyId == own->partyId ? 0 : party->partyId;
}

// The new party is in no array yet: the caller has to pass it to PartyStore or keep it in
// context->building, or it leaks.
PartyCliParty* IPartyCli::PartyNew(uint32_t partyId) {
    PartyCliParty* party = new PartyCliParty();
    party->partyId = partyId;
    return party;
}

// Hands the party over to the parties array, which ContextReset empties. The slot must be free,
// since an old pointer there would be overwritten without a delete; callers look with PartyGet
// first.
void IPartyCli::PartyStore(PartyCliParty* party) {
    TArray<PartyCliParty*>& parties = Ctx()->parties;
    if (party->partyId >= parties.Count()) {
        unsigned old = parties.Count();
        // With 4 slots and party id 6 the array grows to 7, and slots 4 to 6 become null before
        // slot 6 is filled. PartyGet returns slots as they are, so a gap must read as null.
        parties.SetCount(party->partyId + 1);
        for (unsigned i = old; i < parties.Count(); ++i)
            parties[i] = nullptr;
    }
    parties[party->partyId] = party;
}

void IPartyCli::MarkDirty(PartyCliParty* party) { party->dirty = 1; }

void IPartyCli::Send(uint32_t bytes, const void* msg) { LinksGet<PartyCliLinks>().gameSend(bytes, msg); }

// Sends nothing itself; the handlers of messages 435 and 441 broadcast the list change after it.
void IPartyCli::BattleFreeAll(PartyCliContext* context) {
    TArray<PartyBattleEntry*>& battle = context->battle;
    for (PartyBattleEntry* entry : battle)
        delete entry;
    battle.Free();
}

// Locks nest. The broadcast goes out when the count leaves zero, and MembershipUnlock sends its
// own when the count returns there, so two locks and two unlocks give one message with 1 and one
// with 0.
void IPartyCli::MembershipLock() {
    if (Ctx()->membershipLockRefCount++ == 0)
        UiMsgBroadcast<UI_MSG_PARTY_MEMBERSHIP_LOCKED>({ 1 });
}

void IPartyCli::MembershipUnlock() {
    PartyCliContext* context = Ctx();
    // The count is unsigned: decrementing it at zero would wrap to a huge value and leave
    // membership locked.
    if (!context->membershipLockRefCount) {
        LOG_AT(LOG_WARNING, "Party: membership unlocked while not locked");
        return;
    }
    if (--context->membershipLockRefCount == 0)
        UiMsgBroadcast<UI_MSG_PARTY_MEMBERSHIP_LOCKED>({ 0 });
}

// ---- Getters -------------------------------------------------------------------

uint32_t PartyCliGetPartyId() {
    const PartyCliParty* own = Ctx()->own;
    return own ? own->partyId : 0;
}

uint32_t PartyCliGetClientFlags() { return Ctx()->clientFlags; }
uint32_t PartyCliGetServerFlags() { return Ctx()->serverFlags; }
uint32_t PartyCliGetState() { return Ctx()->state; }

namespace {

// A party's element list by party index: its count, or its element (null past either).
template <class T> unsigned CountOf(uint32_t party, TArray<T> PartyCliParty::*list) {
    // The member pointer picks the array, so players, henchmen, heroes and minions share this
    // lookup and its null check.
    const PartyCliParty* p = PartyGet(party);
    return p ? (p->*list).Count() : 0;
}

template <class T> const T* ElementOf(uint32_t party, TArray<T> PartyCliParty::*list, unsigned index) {
    const PartyCliParty* p = PartyGet(party);
    // The pointer leads into the party's own array, so it must not be kept across a change to that
    // list.
    return p && index < (p->*list).Count() ? &(p->*list)[index] : nullptr;
}

}  // namespace

unsigned PartyCliGetPlayerCount(uint32_t party) { return CountOf(party, &PartyCliParty::players); }
const PartyPlayer* PartyCliGetPlayer(uint32_t party, unsigned index) {
    return ElementOf(party, &PartyCliParty::players, index);
}
unsigned PartyCliGetHenchmanCount(uint32_t party) { return CountOf(party, &PartyCliParty::henchmen); }
const PartyHenchman* PartyCliGetHenchman(uint32_t party, unsigned index) {
    return ElementOf(party, &PartyCliParty::henchmen, index);
}
unsigned PartyCliGetHeroCount(uint32_t party) { return CountOf(party, &PartyCliParty::heroes); }
const PartyHero* PartyCliGetHero(uint32_t party, unsigned index) {
    return ElementOf(party, &PartyCliParty::heroes, index);
}
unsigned PartyCliGetMinionCount(uint32_t party) { return CountOf(party, &PartyCliParty::minions); }
AgentId PartyCliGetMinion(uint32_t party, unsigned index) {
    const AgentId* minion = ElementOf(party, &PartyCliParty::minions, index);
    return minion ? *minion : 0;
}

uint32_t PartyCliGetExtraCount(uint32_t party) {
    const PartyCliParty* p = PartyGet(party);
    return p ? p->extraCount : 0;
}

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, unsigned* position) {
    const PartyCliParty* p = PartyGet(party);
    // The null test sits in the loop condition, so an unknown party falls through to false.
    // position is written on a hit and otherwise left as it was.
    for (unsigned i = 0; p && i < p->players.Count(); ++i) {
        if (p->players[i].playerId == playerId) {
            if (position)
                *position = i;
            return true;
        }
    }
    return false;
}

bool PartyCliFindHenchman(uint32_t party, AgentId agent, unsigned* position) {
    const PartyCliParty* p = PartyGet(party);
    for (unsigned i = 0; p && i < p->henchmen.Count(); ++i) {
        if (p->henchmen[i].agent == agent) {
            if (position)
                *position = i;
            return true;
        }
    }
    return false;
}

// Unlike the player and henchman searches, this hands back the owner's player id and not a
// position.
bool PartyCliFindHero(uint32_t party, AgentId agent, uint32_t* owner) {
    const PartyCliParty* p = PartyGet(party);
    for (unsigned i = 0; p && i < p->heroes.Count(); ++i) {
        if (p->heroes[i].agent == agent) {
            if (owner)
                *owner = p->heroes[i].owner;
            return true;
        }
    }
    return false;
}

unsigned PartyCliGetMemberCount(uint32_t party) {
    PartyCliParty* p = PartyGet(party);
    if (!p)
        return 0;
    Rebuild(p);
    return p->members.Count();
}

const PartyMember* PartyCliGetMember(uint32_t party, unsigned position) {
    PartyCliParty* p = PartyGet(party);
    if (!p)
        return nullptr;
    Rebuild(p);
    return position < p->members.Count() ? &p->members[position] : nullptr;
}

const PartyMember* PartyCliFindMemberByAgent(uint32_t party, AgentId agent) { return FindMember(party, agent, true); }

const PartyMember* PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId) {
    return FindMember(party, playerId, false);
}

bool PartyCliGetPlayerFlag1(uint32_t party, uint32_t playerId) {
    unsigned position = 0;
    if (!PartyCliFindPlayer(party, playerId, &position)) {
        LogMsg(LOG_WARNING, "Party: player %u is not in party %u", playerId, party);
        return false;
    }
    // The search has just succeeded in the same party, so PartyGet is not null here and the
    // position is in range.
    return (PartyGet(party)->players[position].flags & PARTY_PLAYER_FLAG_1) != 0;
}

// Counts back from the newest call: with calledOrder 5, 7, 9, n = 0 gives player 9 and n = 2 gives
// player 5.
const PartyPlayer* PartyCliGetCalledTarget(unsigned n) {
    const PartyCliContext* context = Ctx();
    const TArray<uint32_t>& order = context->calledOrder;
    if (!context->own || n >= order.Count())
        return nullptr;
    unsigned position = 0;
    if (!PartyCliFindPlayer(0, order[order.Count() - 1 - n], &position))
        return nullptr;
    return &context->own->players[position];
}

bool PartyCliIsPlayerInSecondList(uint32_t playerId) {
    for (uint32_t party : Ctx()->secondList) {
        if (PartyCliFindPlayer(party, playerId))
            return true;
    }
    return false;
}

bool PartyCliIsStateActive() { return Ctx()->state != 0; }
bool PartyCliIsStateThree() { return Ctx()->state == 3 || (Ctx()->serverFlags & 1); }
bool PartyCliHasServerList() { return Ctx()->contextFlags & 1; }
bool PartyCliGetFlag6() { return Ctx()->clientFlags & PARTY_FLAG_LAUNCHED; }
bool PartyCliGetMissionMode() { return Ctx()->clientFlags & PARTY_FLAG_MISSION_MODE; }
bool PartyCliGetFlag7() { return Ctx()->clientFlags & PARTY_FLAG_LEADER; }
bool PartyCliGetFlag8() { return Ctx()->clientFlags & PARTY_FLAG_8; }
bool PartyCliIsMembershipLocked() { return Ctx()->membershipLockRefCount > 0; }
bool PartyCliIsQueued() { return Ctx()->state != 0; }

// Appends to the caller's array, so ids already in it stay.
void PartyCliListFirst(TArray<uint32_t>* ids) {
    if (ALWAYS(ids))
        ids->AddRange(Ctx()->firstList.Ptr(), Ctx()->firstList.Count());
}

void PartyCliListSecond(TArray<uint32_t>* ids) {
    if (ALWAYS(ids))
        ids->AddRange(Ctx()->secondList.Ptr(), Ctx()->secondList.Count());
}

const PartyBattleEntry* PartyCliBattleGet(uint32_t index) {
    const TArray<PartyBattleEntry*>& battle = Ctx()->battle;
    return index < battle.Count() ? battle[index] : nullptr;
}

// Steps through the battle entries worth showing. The caller starts the cursor at 0 and passes it
// back unchanged; null means the end. Empty slots are skipped, and so are tournament entries that
// do not fit the player's registration.
const PartyBattleEntry* PartyCliBattleGetNext(uint32_t* cursor) {
    if (NEVER(!cursor))
        return nullptr;
    const TArray<PartyBattleEntry*>& battle = Ctx()->battle;
    for (; *cursor < battle.Count(); ++*cursor) {
        const PartyBattleEntry* entry = battle[*cursor];
        if (!entry)
            continue;
        bool listed = true;
        // An entry without a tournament is listed as it is. With one, kind 6 shows while the
        // player is not registered, kinds 7 and 8 once registered, and other kinds whenever the
        // tournament exists.
        if (entry->tournament) {
            uint32_t state = LinksGet<PartyCliLinks>().tournState(entry->tournament);
            if (state == PARTY_TOURN_ABSENT)
                listed = false;
            else if (entry->kind == 6)
                listed = state == PARTY_TOURN_OFF;
            else if (entry->kind == 7 || entry->kind == 8)
                listed = state == PARTY_TOURN_ON;
        }
        if (listed) {
            // Moved past the returned entry, or the next call would return it again.
            ++*cursor;
            return entry;
        }
    }
    return nullptr;
}

const TArray<uint32_t>& PartyCliGetServerValues() { return Ctx()->serverValues; }

// ---- Changers --------------------------------------------------------------

void PartyCliSetCalledTarget(uint32_t playerId, AgentId target) {
    PartyCliContext* context = Ctx();
    unsigned position = 0;
    if (!context->own || !PartyCliFindPlayer(0, playerId, &position))
        return;
    PartyPlayer& player = context->own->players[position];
    AgentId old = player.calledTarget;
    player.calledTarget = target;
    TArray<uint32_t>& order = context->calledOrder;
    bool wasNewest = false;
    if (old) {
        for (unsigned i = 0; i < order.Count(); ++i) {
            if (order[i] == playerId) {
                // Taken before the removal, which changes the count it is compared with.
                wasNewest = i + 1 == order.Count();
                order.RemoveAt(i);
                break;
            }
        }
    }
    UiMsgPartyCalledTarget msg = { 0, 0, playerId };
    if (target) {
        // The caller's earlier entry was removed above, so a repeated call moves to the newest
        // end: 4, 7, 9 becomes 4, 9, 7 when 7 calls again.
        order.Add(playerId);
        msg = UiMsgPartyCalledTarget{ playerId, target, 0 };
    } else if (wasNewest && order.Count()) {
        // The newest call was withdrawn, so the one before it takes its place in the message. With
        // order 4, 7, player 7 clearing reports player 4 and its target; player 4 clearing leaves
        // caller and target at 0.
        const PartyPlayer* newest = PartyCliGetCalledTarget(0);
        msg.caller = newest ? newest->playerId : 0;
        msg.target = newest ? newest->calledTarget : 0;
    }
    UiMsgBroadcast<UI_MSG_PARTY_CALLED_TARGET>(&msg);
}

void PartyCliMinionAdd(uint32_t party, AgentId agent) {
    PartyCliParty* p = PartyGet(party);
    if (!p) {
        if (!party)
            return;  // no own party to add to
        // The id becomes an array position in PartyStore, so this bound limits how far one call
        // can grow the array; 65535 is the highest id taken.
        if (party > 0xFFFF) {
            LOG_AT(LOG_WARNING, "Party: minion %u for party %u refused", agent, party);
            return;
        }
        // A minion may name a party before its build has finished. The record made here is then
        // the existing one in OnBuildFinish, which fills in the players and keeps the minions.
        p = PartyNew(party);
        PartyStore(p);
    }
    for (AgentId minion : p->minions) {
        if (minion == agent)
            return;
    }
    unsigned index = p->minions.Add(agent);
    MarkDirty(p);
    UiMsgPartyMinion msg = { ReportId(p), &p->minions[index] };
    UiMsgBroadcast<UI_MSG_PARTY_MINION_ADDED>(&msg);
    LinksGet<PartyCliLinks>().refreshAgentChar(agent);
}

void PartyCliMinionRemove(uint32_t party, AgentId agent) {
    PartyCliParty* p = PartyGet(party);
    if (!p)
        return;
    for (unsigned i = 0; i < p->minions.Count(); ++i) {
        if (p->minions[i] == agent) {
            p->minions.RemoveAt(i);
            MarkDirty(p);
            UiMsgPartyAgent msg = { ReportId(p), agent };
            UiMsgBroadcast<UI_MSG_PARTY_MINION_REMOVED>(&msg);
            break;
        }
    }
    // Runs even when the agent was not among the minions.
    LinksGet<PartyCliLinks>().refreshAgentChar(agent);
}

void PartyCliReset() { ContextReset(Ctx()); }
