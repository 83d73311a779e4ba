// The hero commander slots: each hero the player has in his own party holds
// one of seven commander windows ("AgentCommander0" to "AgentCommander6")
// while it stays there, and keeps its place among the player's heroes (its
// roster index, shown in the window's title).  The slots and records live in
// the game-UI context (gmcontext.h) and go with its reset on a district
// change.  Heroes are named by hero id.
//
// A record pointer stays valid until the next call that adds or removes a
// record.  Whatever the party reports, an eighth hero gets no slot and no
// record (logged), and a record never names a slot outside 0 to 6.
#pragma once

#include "vx/ui/game/gmcontext.h"

#include <stdint.h>

constexpr uint32_t GM_HERO_COMMANDER_NO_INDEX = 0xFFFFFFFF;  // roster index not known

// The window preference of a slot's dialog: 51 to 53, then 94 to 97.
unsigned GmHeroCommanderSlotPref(unsigned slot);

// The hero's record, null for none.
GmCommanderSlot* GmHeroCommanderFind(uint32_t hero);
// The hero's record; a hero without one takes the lowest free slot with
// roster index unknown.  Null (logged) when every slot is taken.
GmCommanderSlot* GmHeroCommanderAcquire(uint32_t hero);
// The record (acquired) with its roster index set from the own party.
GmCommanderSlot* GmHeroCommanderSlotOfHero(uint32_t hero);
// The record of the next occupied slot at or after *slot, which moves past
// it; null after slot 6.
GmCommanderSlot* GmHeroCommanderEnum(unsigned* slot);
// The record of the hero in the slot; null for a free slot or one above 6.
GmCommanderSlot* GmHeroCommanderGetSlot(unsigned slot);
// Brings slots and records in line with the player's heroes in the own
// party and asks the game view to reopen the commanders whose window
// preference is marked visible.
void GmHeroCommanderRefresh();
// Frees the hero's slot and record; the heroes after it move up one place
// and their commanders hear HERO_COMMANDER_INDEX_CHANGED.
void GmHeroCommanderRemoveHero(uint32_t hero);
