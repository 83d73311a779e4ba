// The compass: the circular radar and minimap of the game view (its child
// 13).  Its parts (compassmap.h, compassring.h, compasstargets.h and the
// quest effect) draw on the dial; the window arms and places command flags.
#pragma once

#include "base/rtl/math.h"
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
    COMPASS_MSG_GET_PARTS,                            // reply CompassParts (diagnostics)
};

struct CompassAiControl;
struct CompassCanvas;
struct CompassMarkers;
struct CompassTargets;
// The window's parts, null before its first paint.
struct CompassParts {
    CompassAiControl* ring;
    CompassCanvas*    canvas;
    CompassMarkers*   markers;
    CompassTargets*   targets;
};

// The quest flash: a short-lived child that swells, turns and fades within
// a second, then destroys itself.  Create parameter: a const float* size
// (UI units; 65 from the compass).
int32_t CompassQuestEffectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t COMPASS_ART_QUEST_EFFECT = 111831;
constexpr float    COMPASS_QUEST_EFFECT_SIZE = 65.0f;
// The flash's opacity (0..1) at an age in seconds.
float CompassQuestEffectAlpha(float age);

// The compass window (the game view's child 13).
int32_t CompassProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// COMPASS_MSG_SHOW_ROUTE's payload.
struct CompassRoute {
    uint32_t    count;
    const Vec2* points;  // world points
};
// Cursor arts while a flag is dragged, and over a frame that refuses it.
constexpr uint32_t COMPASS_ART_CURSOR_PARTY = 265536;
constexpr uint32_t COMPASS_ART_CURSOR_HERO[3] = {265538, 265540, 265542};
constexpr uint32_t COMPASS_ART_CURSOR_REFUSED = 89820;
constexpr uint32_t COMPASS_ART_FLAG_IMAGES = 256682;
constexpr uint32_t COMPASS_ART_RING_IMAGES = 256681;
constexpr uint32_t COMPASS_ARM_TIMER = 0;
constexpr float    COMPASS_ARM_SECONDS = 0.2f;
// The compass's armed flag (COMPASS_MSG_GET_ARMED_FLAG), COMPASS_FLAG_NONE
// when none.
uint32_t CompassGetArmedFlag(FrameId compass);
// Whether command flag n is placed: the party flag's position, or hero n's
// (false with fewer heroes); placed when x or y is finite.
bool CompassIsFlagPlaced(uint32_t flag);
