// What the heads-up windows ask of the character, item and party clients:
// the player's weapon sets and bundle, and the requests that switch,
// announce, drop and start.  The program row (gmhudlinks.cpp) binds the
// clients; tests record the requests.
#pragma once

#include "base/rtl/links.h"
#include "engine/agent/agent.h"

#include <stdint.h>

struct GmHudLinks {
    // The item client: the active set, a set's {weapon, off-hand}, and what
    // an item may be equipped as.
    uint32_t (*itemGetCurrentSet)();
    void (*itemGetSet)(uint32_t set, uint32_t pair[2]);
    bool (*itemIsEquippable)(uint32_t item);
    uint32_t (*itemGetEquipSlotMask)(uint32_t item);
    // The character client.
    AgentId (*charGetControlled)();
    uint32_t (*charGetBundle)(AgentId agent);  // 0: none
    void (*charWeaponSetUse)(uint32_t set);                                       // 48
    void (*charBundleDrop)();                                                     // 44
    void (*charAnnounceWeaponSet)(AgentId agent, uint32_t weapon, uint32_t offHand);  // 35
    // The chat window's announce key.
    bool (*announceKeyIsDown)();
    // The party's start request (the party client prints why it cannot go).
    void (*partyRequestStart)();
};
template <> const GmHudLinks TLinks<GmHudLinks>::program;
