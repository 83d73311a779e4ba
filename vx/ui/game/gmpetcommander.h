// The pet commanders "PetCommanderPlayer" and "PetCommanderHero0" to
// "PetCommanderHero6", the game view's floating dialogs for the pet of the
// controlled character and of the hero in each commander slot.  A pet
// commander shows its pet (the create parameter's first word): doll, health
// bar, effects and three behaviour-mode buttons, the first of which also
// sends the pet after the player's hostile target.  A target the player
// asked for holds the shown mode at 0 until the pet reports another target.
// The window closes itself when its pet is removed.
#pragma once

#include "vx/ui/game/gmagentcommander.h"

enum : int32_t {
    GM_PET_COMMANDER_CHILD_MODE0 = 0,  // modes 0, 1, 2
    GM_PET_COMMANDER_CHILD_DOLL = 4,
    GM_PET_COMMANDER_CHILD_EFFECTS = 5,
    GM_PET_COMMANDER_CHILD_HEALTH = 6,
    GM_PET_COMMANDER_CHILD_EFFECTS2 = 7,
};
constexpr uint32_t GM_PET_COMMANDER_MSG_GET_PET = 70;  // result: the pet agent
constexpr uint32_t GM_PET_COMMANDER_TEXT_TITLE = 63271;  // {display number, name}
// The mode buttons ask the window by notification; the data points at the
// uint32_t reply.
constexpr uint32_t GM_PET_NOTIFY_GET_PET = 6;     // reply: the pet
constexpr uint32_t GM_PET_NOTIFY_GET_MODE = 7;    // param d; reply: 0 when a target is set and d, else the mode
constexpr uint32_t GM_PET_NOTIFY_GET_TARGET = 8;  // reply: the target
constexpr uint32_t GM_PET_NOTIFY_SET_TARGET = 9;  // data: the target asked for (no reply)
constexpr uint32_t GM_PET_MSG_PRESS = 70;         // to a mode button: pressed as by the mouse
constexpr uint32_t GM_PET_MSG_UPDATE = 71;        // to a mode button: the window's pet or target changed
int32_t GmPetCommanderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmPetCommanderModeButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
