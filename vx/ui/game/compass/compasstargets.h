// What the compass puts on its dial besides the ground: map markers (their
// fade towards the centre and the rim, and the marker under a point), the
// characters around the player as dots in seven groups, and the active
// quest's marker with its rim arrow.  Offsets are dial offsets
// (compassdial.h): 4500 world units to COMPASS_DIAL_RADIUS.
#pragma once

#include "vx/ui/game/compass/compassdial.h"

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr float COMPASS_MARKER_HIT = 0.002197265625f;  // squared, of the dial: 0.046875 of it
constexpr float COMPASS_MARKER_NEAR = 0.1015625f;      // markers fade in from the centre to here
constexpr float COMPASS_MARKER_FAR = 0.328125f;        // and brighten from here to the rim

// The alpha byte of a marker icon g (the offset's length) from the centre:
// 0 at the centre rising to 158 at COMPASS_MARKER_NEAR, 158 to
// COMPASS_MARKER_FAR, rising to 191 at the rim, 191 outside (drawn on the
// rim); 255 for the marker under the mouse.
uint32_t CompassMarkerAlpha(float g, bool hover);

// A marker as the dial last placed it.
struct CompassMarkerSpot {
    uint32_t markerId;
    Vec2     point;  // frame point
};
// The marker whose spot lies within COMPASS_MARKER_HIT of the point (the
// squared distance over the dial's height squared), the nearest first; 0
// when none.
uint32_t CompassMarkerFindAt(const CompassMarkerSpot* spots, unsigned count, float dialHeight, Vec2 point,
                             Vec2* spotPoint);

// The quest marker at dial offset `rel` (not yet turned), spin in radians.
struct CompassQuestPose {
    uint32_t frame;     // 1 inside the dial (the target), 2 on the rim (the arrow)
    float    alpha;     // 0..255
    Vec2     offset;    // the dial offset it is drawn at (clamped onto the rim outside)
    float    rotation;  // radians, 0 pointing up on the dial, counter-clockwise
    float    scale;     // of the quad, in UI units
};
CompassQuestPose CompassQuestMarkerPose(Vec2 rel, Vec2 rotation, float spin, float dialSide);

// The characters around the centre, collected in the seven groups' order
// (later groups draw over earlier ones): the agent view's collect masks, a
// character in several groups once in each.  North up skips `skip` (the
// focus agent, drawn as the arrow).
struct CompassDot {
    AgentId  agent;
    Vec2     point;    // frame point
    uint32_t variant;  // bit 0: colour halved, bit 1: the second shape
};
void CompassTargetsCollect(const FrameRectF& dial, Vec2 centre, Vec2 rotation, AgentId skip, TArray<CompassDot>* dots);
// A dot's colour from the agent's display colour.
uint32_t CompassDotColor(uint32_t colour, uint32_t variant);

// The quest flash of a newly shown quest target: child 0 of the compass
// (65 x 65, depth layer 1, CompassQuestEffectProc), an earlier flash
// destroyed first, and the quest sound.  Placing centres the flash on the
// marker's frame point; ending destroys it.
constexpr uint32_t COMPASS_SOUND_QUEST = 122702;
constexpr int32_t  COMPASS_CHILD_QUEST_EFFECT = 0;
void CompassQuestAnnounce(FrameId compass);
void CompassQuestEffectPlace(FrameId compass, Vec2 point);
void CompassQuestEnd(FrameId compass);

// The marker layer: the character client's map markers as icons on pages
// of 16 (tinted by the marker's colour), faded by CompassMarkerAlpha; the
// hovered one full.  Visibility follows the map window's rules (explored
// blocks, always-shown markers, maps with their own picture).
struct CompassMarkers;
CompassMarkers* CompassMarkersCreate(const FrameRectF& dial);
void            CompassMarkersDestroy(CompassMarkers* markers);
void            CompassMarkersSetDialRect(CompassMarkers* markers, const FrameRectF& dial);
void            CompassMarkersRefresh(CompassMarkers* markers);               // explored bits changed
void            CompassMarkersChange(CompassMarkers* markers, uint32_t index);  // one marker changed
void            CompassMarkersUpdate(CompassMarkers* markers, Vec2 centre, Vec2 rotation);
// The pages on layer 9.
void            CompassMarkersAddModels(CompassMarkers* markers, FrameId frameId);
uint32_t        CompassMarkersFindAt(const CompassMarkers* markers, Vec2 point, Vec2* spotPoint);
void            CompassMarkersSetHover(CompassMarkers* markers, uint32_t markerId);
// The visible marker within reach of a world point (a flag on a marker), 0 if none.
uint32_t        CompassMarkersFlagOnMarker(const CompassMarkers* markers, Vec2 world);
// The quads drawn by the last update (for the tests).
unsigned        CompassMarkersGetDrawn(const CompassMarkers* markers);

// The target layer: the dots of the characters around the centre, the
// highlight on the current target, the player's arrow (north up only) and
// the quest marker with its flash (child 0 of the compass).
struct CompassTargets;
CompassTargets* CompassTargetsCreate(FrameId frameId, const FrameRectF& dial);
void            CompassTargetsDestroy(CompassTargets* targets);
void            CompassTargetsSetDialRect(CompassTargets* targets, const FrameRectF& dial);
void            CompassTargetsUpdate(CompassTargets* targets, Vec2 centre, Vec2 rotation, Vec2 facing, float elapsed);
// Dots and highlight on layer 4, the quest marker and the arrow on layer 8.
void            CompassTargetsAddModels(CompassTargets* targets, FrameId frameId);
void            CompassTargetsSetQuest(CompassTargets* targets, uint32_t questId, Vec2 point, bool announce);
void            CompassTargetsClearQuest(CompassTargets* targets);
uint32_t        CompassTargetsGetQuestId(const CompassTargets* targets);  // COMPASS_NO_QUEST when none
constexpr uint32_t COMPASS_NO_QUEST = 0xFFFFFFFF;
// What the last update drew (for the tests).
struct CompassTargetsInfo {
    unsigned dots;
    AgentId  highlighted;  // 0: none shown
    bool     arrow;
    bool     quest;
    uint32_t questFrame;   // 1 inside, 2 the rim arrow
};
CompassTargetsInfo CompassTargetsInspect(const CompassTargets* targets);
