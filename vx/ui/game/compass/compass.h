// The compass: the circular radar and minimap of the game view (its child
// 13).  Its parts (compassmap.h, compassring.h, compassmarkers.h and the
// quest effect) draw on the dial; the window arms and places command flags.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Command flags: 0 the party-wide flag, 1 to 7 the player's heroes in the
// order of CharCliHeroEnum; COMPASS_FLAG_NONE is no flag.
constexpr uint32_t AI_COMMAND_FLAGS = 8;
constexpr uint32_t COMPASS_FLAG_NONE = 8;

// Control messages of the compass window (FrameSendMsg).
enum : uint32_t {
    COMPASS_MSG_PLACE_FLAG_AT_SCREEN = FRAME_MSG_EX,  // {x, y in -1..1}; reply u32 a flag was armed
    COMPASS_MSG_PLACE_FLAG_AT,                        // {world x, y}
    COMPASS_MSG_IS_FLAG_ARMED,                        // reply u32
    COMPASS_MSG_SHOW_ROUTE,                           // CompassRoute
    COMPASS_MSG_ARM_FLAG,                             // flag index or COMPASS_FLAG_NONE
    COMPASS_MSG_CLEAR_FLAGS,
    COMPASS_MSG_GET_ARMED_FLAG,                       // reply u32
    COMPASS_MSG_IS_FLAG_PLACED,                       // payload flag index; reply u32
};

// The quest flash: a short-lived child that swells, turns and fades within
// a second, then destroys itself.  Create parameter: a const float* size
// (UI units; 65 from the compass).
int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t COMPASS_ART_QUEST_EFFECT = 111831;
constexpr float    COMPASS_QUEST_EFFECT_SIZE = 65.0f;
// The flash's opacity (0..1) at an age in seconds.
float CompassQuestEffectAlpha(float age);
