// The character models the interface shows (the equipment doll, character
// selection and creation): equipment put into a composite's slots honouring
// the player's hide switches, the idle pose that fits the weapon in hand,
// and one two-light rig shared by every such model, so they are lit alike.
//
// Slots and the rig's reference count are checked, not trusted: a slot
// outside 0 to 8, a release without a reference or models given to a rig
// nobody holds are refused with a log line.  Runs on the client context.
#pragma once

#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "vx/composite/cpsapi.h"

#include <stdint.h>

constexpr unsigned UI_CHAR_MODEL_SLOTS = 9;  // 0 main hand, 1 off hand, 2 to 8 worn

// Hide flags.
enum : uint32_t {
    UI_CHAR_MODEL_HIDE_SLOT_4 = 0x1,
    UI_CHAR_MODEL_POSE_ALTERNATIVE = 0x2,
    UI_CHAR_MODEL_HIDE_SLOT_7 = 0x4,
    UI_CHAR_MODEL_HIDE_SLOT_8 = 0x8,
};

// The pose sequence id of a letter of the pose lists; 0 (an empty place)
// gives the empty place's id.
constexpr uint32_t UI_CHAR_MODEL_POSE_EMPTY = 0x33E46F23;
uint32_t UiCharModelPoseSequenceId(char letter);

// Sets the composite's slot from itemIds[slot] (nine ids; dyes: nine words
// or null).  The hands are set together, a two-handed main-hand item
// emptying the off hand, and the model (may be null) then plays the pose
// of the hand items.  False for a slot outside 0 to 8 (logged).
bool UiCharModelSetSlot(HComposite composite, unsigned slot, const uint32_t itemIds[UI_CHAR_MODEL_SLOTS],
                        const uint16_t dyes[UI_CHAR_MODEL_SLOTS], HModel model, uint32_t hideFlags);
// Plays the idle pose for a hand item (0: the empty hand): the first
// sequence of the item's weapon kind's list the model has, else its first
// sequence.  An item whose data cannot be read takes the general list.
void UiCharModelPlayWeaponPose(HModel model, uint32_t itemId, bool alternative);

// The shared light rig: the first reference makes the zone and its two
// lights, the last release closes them.
void UiCharModelLightAddRef();
void UiCharModelLightRelease();
// Puts the models into the rig's zone; refused while no reference is held.
void UiCharModelLightModels(uint32_t count, const HGrModel* models);
// At the interface's end: a rig still referenced is logged and closed.
void UiCharModelLightShutdown();
// For the tests: the references held and the zone (null while closed; no
// new reference).
uint32_t     UiCharModelLightGetRefCount();
HGrLightZone UiCharModelLightGetZone();
