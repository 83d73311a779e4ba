// The game-UI context: the in-game interface state that outlives one game
// view (a fresh view is built on every map entry) but not a district change.
//
// The UI context makes and ends it (its game-UI hooks, GmContextHooks) and
// resets it when the district key changes.  It holds the skill lists' open
// groups too (gmctlsklistcontext.h), the help guide's and the presence
// notices (gmperson.h), the guild window's context (guild.h), the observe
// context and the tournament window's remembered instances (atn.h): made,
// reset and ended with it, reset before the record.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned GM_CONTEXT_CHARACTERS      = 8;  // the controlled character and 7 heroes
constexpr unsigned GM_CONTEXT_COMMANDER_SLOTS = 7;
constexpr uint32_t GM_CONTEXT_RESERVED_RESET  = 11;
constexpr uint32_t GM_CONTEXT_SEARCH_TABS     = 3;

// A hero's commander record (gmherocommander.h): its place among the
// player's heroes (-1 unknown), its slot and the hero id.
struct GmCommanderSlot {
    uint32_t rosterIndex;
    uint32_t slotIndex;
    uint32_t hero;
};

struct GmContext {
    uint32_t                deckBuilder[GM_CONTEXT_CHARACTERS];  // word 0 the controlled character, 1-7 heroes
    TArray<GmCommanderSlot> commanders{21};                            // sorted by hero id
    uint32_t                commanderSlots[GM_CONTEXT_COMMANDER_SLOTS];  // hero id, 0 free
    float                   worldMapZoom;
    uint32_t                reserved;
    TArray<uint16_t>        battleGuideA{128};
    TArray<uint16_t>        battleGuideB{128};
    uint32_t                partySearchTab;  // below GM_CONTEXT_SEARCH_TABS
};

void       GmContextCreate();   // asserts "!s_context"
void       GmContextDestroy();  // nothing without a context
// The sub-contexts first, then the record: zoom 1, slots free, lists {0}.
void       GmContextReset();    // asserts "s_context"
GmContext* GmContextGet();      // asserts "s_context"
GmContext* GmContextFind();     // null without a context

struct UiGameUiHooks;
// Create, destroy and reset as the UI context's game-UI hooks.
const UiGameUiHooks* GmContextHooks();
