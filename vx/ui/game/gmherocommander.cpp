/*
 * Keeps the game-UI context's two views of the player's heroes in step: commanderSlots maps a slot
 * to a hero id, with 0 for free, and commanders holds one record per hero, sorted by hero id.
 * GmHeroCommanderAcquire fills both and RemoveAt clears both, so changes go through them.
 * GmHeroCommanderRefresh walks the own party, drops the records of heroes that left, then acquires
 * the rest. Slot and roster index are separate numbers: a hero keeps its slot while its roster
 * index falls as heroes before it leave.
 */
#include "vx/ui/game/gmherocommander.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr uint32_t OWN_PARTY = 0;
// PREF_LATER is added to the whole slot number, not to its distance from EARLY_SLOTS: slot 2 gives
// 51 + 2 = 53, slot 3 gives 91 + 3 = 94.
constexpr unsigned PREF_FIRST = 51, PREF_LATER = 91, EARLY_SLOTS = 3;

struct ActiveHero {
    uint32_t hero;
    uint32_t rosterIndex;
};

GmContext* Context() { return GmContextGet(); }

// The player's heroes in the own party, in the party's order (at most one
// per slot; more are logged and left out).
unsigned CollectHeroes(ActiveHero (&heroes)[GM_CONTEXT_COMMANDER_SLOTS]) {
    const uint32_t player = MissionCliGetPlayerId();
    unsigned       count = 0;
    for (unsigned i = 0, n = PartyCliGetHeroCount(OWN_PARTY); i < n; ++i) {
        const PartyHero* hero = PartyCliGetHero(OWN_PARTY, i);
        // Player id 0 matches no hero, so the list is then empty and a refresh drops every record.
        if (!hero || !player || hero->owner != player)
            continue;
        if (count == GM_CONTEXT_COMMANDER_SLOTS) {
            LogMsg(LOG_WARNING, "Hero commanders: hero %u is past the seven slots; it gets none", hero->value);
            continue;
        }
        // The index counts this player's heroes, not party places: owners mine, other, mine give 0
        // and 1.
        heroes[count] = {hero->value, count};
        ++count;
    }
    return count;
}

uint32_t RosterIndex(uint32_t hero) {
    ActiveHero     heroes[GM_CONTEXT_COMMANDER_SLOTS];
    const unsigned count = CollectHeroes(heroes);
    for (unsigned i = 0; i < count; ++i)
        if (heroes[i].hero == hero)
            return heroes[i].rosterIndex;
    LogMsg(LOG_WARNING, "Hero commanders: hero %u is not among the player's heroes", hero);
    return GM_HERO_COMMANDER_NO_INDEX;
}

int FindIndex(const GmContext* context, uint32_t hero) {
    for (unsigned i = 0; i < context->commanders.Count(); ++i)
        if (context->commanders[i].hero == hero)
            return (int)i;
    return -1;
}

void RemoveAt(GmContext* context, unsigned index) {
    // The slot is read before the record goes, and checked before it indexes the array.
    const uint32_t slot = context->commanders[index].slotIndex;
    if (slot < GM_CONTEXT_COMMANDER_SLOTS)
        context->commanderSlots[slot] = 0;
    else
        LogMsg(LOG_FAILURE, "Hero commanders: a record names slot %u", slot);
    context->commanders.RemoveAt(index);
}

}  // namespace

unsigned GmHeroCommanderSlotPref(unsigned slot) {
    return slot < EARLY_SLOTS ? PREF_FIRST + slot : PREF_LATER + slot;
}

GmCommanderSlot* GmHeroCommanderFind(uint32_t hero) {
    GmContext* context = Context();
    const int  index = context && hero ? FindIndex(context, hero) : -1;
    return index < 0 ? nullptr : &context->commanders[(unsigned)index];
}

GmCommanderSlot* GmHeroCommanderAcquire(uint32_t hero) {
    GmContext* context = Context();
    if (!context || !hero)
        return nullptr;
    if (GmCommanderSlot* found = GmHeroCommanderFind(hero))
        return found;
    unsigned slot = 0;
    while (slot < GM_CONTEXT_COMMANDER_SLOTS && context->commanderSlots[slot])
        ++slot;
    if (slot == GM_CONTEXT_COMMANDER_SLOTS) {
        LogMsg(LOG_WARNING, "Hero commanders: every slot is taken; hero %u gets none", hero);
        return nullptr;
    }
    context->commanderSlots[slot] = hero;
    // Records are sorted by hero id, independent of slots: hero 9 and then hero 4 take slots 0 and
    // 1, but hero 4's record comes first. The insertion shifts the records after it.
    unsigned at = 0;
    while (at < context->commanders.Count() && context->commanders[at].hero < hero)
        ++at;
    context->commanders.Insert(at, GmCommanderSlot{GM_HERO_COMMANDER_NO_INDEX, slot, hero});
    return &context->commanders[at];
}

GmCommanderSlot* GmHeroCommanderSlotOfHero(uint32_t hero) {
    GmCommanderSlot* record = GmHeroCommanderAcquire(hero);
    // A hero missing from the party still keeps the record, with its index set to
    // GM_HERO_COMMANDER_NO_INDEX.
    if (record)
        record->rosterIndex = RosterIndex(hero);
    return record;
}

GmCommanderSlot* GmHeroCommanderEnum(unsigned* slot) {
    if (!ALWAYS_TEXT(slot, "enumIndex"))
        return nullptr;
    for (; *slot < GM_CONTEXT_COMMANDER_SLOTS; ++*slot)
        if (GmCommanderSlot* record = GmHeroCommanderGetSlot(*slot)) {
            // Stepped past before returning, or the next call would give the same record again.
            ++*slot;
            return record;
        }
    return nullptr;
}

GmCommanderSlot* GmHeroCommanderGetSlot(unsigned slot) {
    GmContext* context = Context();
    if (!context || slot >= GM_CONTEXT_COMMANDER_SLOTS || !context->commanderSlots[slot])
        return nullptr;
    GmCommanderSlot* record = GmHeroCommanderFind(context->commanderSlots[slot]);
    if (!record) {
        // A slot without its record: free it rather than hand out a stale hero.
        LogMsg(LOG_FAILURE, "Hero commanders: slot %u holds hero %u without a record", slot, context->commanderSlots[slot]);
        context->commanderSlots[slot] = 0;
    }
    return record;
}

void GmHeroCommanderRefresh() {
    GmContext* context = Context();
    if (!context)
        return;
    ActiveHero     heroes[GM_CONTEXT_COMMANDER_SLOTS];
    const unsigned count = CollectHeroes(heroes);
    // Backwards, because RemoveAt shifts later records down. Departed heroes go before new ones
    // are acquired, so their slots are free for the newcomers.
    for (unsigned i = context->commanders.Count(); i-- > 0;) {
        bool kept = false;
        for (unsigned h = 0; h < count && !kept; ++h)
            kept = heroes[h].hero == context->commanders[i].hero;
        if (!kept)
            RemoveAt(context, i);
    }
    for (unsigned h = 0; h < count; ++h) {
        GmCommanderSlot* record = GmHeroCommanderAcquire(heroes[h].hero);
        if (!record)
            continue;
        record->rosterIndex = heroes[h].rosterIndex;
        if (PrefGetWindowVisible(GmHeroCommanderSlotPref(record->slotIndex)))
            UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPEN_REQUEST>({heroes[h].hero});
    }
}

void GmHeroCommanderRemoveHero(uint32_t hero) {
    GmContext* context = Context();
    const int  index = context && hero ? FindIndex(context, hero) : -1;
    if (index < 0)
        return;
    const uint32_t removed = context->commanders[(unsigned)index].rosterIndex;
    RemoveAt(context, (unsigned)index);
    if (removed == GM_HERO_COMMANDER_NO_INDEX)
        return;
    // Announced after every index is lowered, so each commander reads its own.
    TArray<AgentId> moved;
    for (GmCommanderSlot& record : context->commanders) {
        // The unknown index is the largest uint32_t and would pass as a place after the removed
        // one, so it is tested by itself. With indexes 0, 1, 2, 3 and 1 removed, 2 and 3 become 1
        // and 2.
        if (record.rosterIndex == GM_HERO_COMMANDER_NO_INDEX || record.rosterIndex <= removed)
            continue;
        --record.rosterIndex;
        const CharHeroData* data = CharCliHeroGetData(record.hero);
        if (data && data->agentId)
            moved.Add(data->agentId);
        else
            LogMsg(LOG_WARNING, "Hero commanders: hero %u has no agent to tell of its new place", record.hero);
    }
    // The list holds agent ids, not records, so a listener that changes the records cannot upset
    // this loop.
    for (AgentId agent : moved)
        UiMsgBroadcast<UI_MSG_HERO_COMMANDER_INDEX_CHANGED>({agent});
}
