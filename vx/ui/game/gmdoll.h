// The doll: one character in 3D inside a frame, a composite built from an
// appearance and nine equipment slots (or a model handed over), turned and
// zoomed with the mouse, framed by a small orbit camera, lit by two lights
// of its own and, with DOLL_STYLE_BACKGROUND, drawn in front of a band of a
// textured sphere.  The match window, the unlock blurb, the agent dolls
// and the character screens create a frame with GmDollProc and drive it with
// the control messages below.
//
// What the doll is told is checked: a slot from 9, an item of message 83 from
// GM_DOLL_COMPOSITE_ITEMS, an override record of another size or a zoom
// entry from GM_DOLL_ZOOM_ENTRIES is refused with a log line, and an
// operation that needs a model, a composite or the background the doll does
// not have does nothing and logs.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/model/mdlapi.h"
#include "vx/composite/cpsapi.h"

#include <stdint.h>

// Frame styles.
constexpr uint32_t DOLL_STYLE_BACKGROUND = 0x1000;      // the background sphere
constexpr uint32_t DOLL_STYLE_HALF_RESOLUTION = 0x2000; // the composite's second create flag
constexpr uint32_t DOLL_STYLE_NORMALIZE = 0x4000;       // the model scaled to a height of 72
constexpr uint32_t DOLL_STYLE_CLEAR = 0x8000;           // cleared to black before drawing
constexpr uint32_t DOLL_STYLE_SKELETON_2 = 0x10000;     // composite kind 7 instead of 6
constexpr uint32_t DOLL_STYLE_LOCK_SLOTS = 0x20000;     // slot changes are ignored

// Control messages; the agent doll's own start at DOLL_MSG_EX.
enum : uint32_t {
    DOLL_MSG_PAUSE = 70,             // const float*: seconds the animation stands still
    DOLL_MSG_SET_APPEARANCE = 71,    // const uint32_t*: the appearance word
    DOLL_MSG_SET_BACKGROUND = 72,    // const GmDollBackgroundColor*
    DOLL_MSG_SET_HIDE_MASK = 73,     // const uint32_t*: composite parts hidden
    DOLL_MSG_SET_MODEL = 74,         // const GmDollModel*
    DOLL_MSG_SET_MODEL_SCALED = 75,  // const GmDollModel*, the height normalised
    DOLL_MSG_SET_SLOT = 76,          // const GmDollSlot*
    DOLL_MSG_SET_INTERACTION = 77,   // const GmDollInteraction*
    DOLL_MSG_SET_ALPHA = 78,         // const float*: 0 to 1
    DOLL_MSG_SET_OVERRIDE = 79,      // const GmDollOverride*
    DOLL_MSG_SET_OVERRIDE_VALUE = 80,  // const uint32_t*: the team colour
    DOLL_MSG_SET_FLAGS = 81,         // const GmDollFlags*
    DOLL_MSG_SET_ZOOM_TARGET = 82,   // const GmDollZoomTarget*
    DOLL_MSG_SET_ITEM = 83,          // const GmDollItem*
    DOLL_MSG_EX = 84,
};

// Notifications to the parent.
constexpr uint32_t DOLL_NOTIFY_MOUSE_DOWN = 6;  // data: the button
constexpr uint32_t DOLL_NOTIFY_HOVER = 7;       // data: 1 over, 0 left

// The background's two textures (archive files).
constexpr uint32_t GM_DOLL_ART_BACKGROUND[2] = {0x3A2B1, 0x3A2B2};

constexpr unsigned GM_DOLL_SLOTS = 9;
constexpr uint32_t GM_DOLL_COMPOSITE_ITEMS = 3803;
constexpr uint32_t GM_DOLL_ZOOM_ENTRIES = 14;  // also "no zoom target"

// Doll flags (message 81): 1 re-applies the appearance; 2, 4 and 8 hide
// slot 4, 7 and 8 when they change.
enum : uint32_t {
    DOLL_FLAG_APPEARANCE = 0x1,
    DOLL_FLAG_HIDE_SLOT_4 = 0x2,
    DOLL_FLAG_HIDE_SLOT_7 = 0x4,
    DOLL_FLAG_HIDE_SLOT_8 = 0x8,
};

struct GmDollBackgroundColor {
    uint8_t  r, g, b, a;
    uint32_t snap;
};
struct GmDollModel {
    HModel model;  // null: the composite is built again
};
struct GmDollSlot {
    uint32_t slot, itemId, dye;
    uint32_t forced;
};
struct GmDollInteraction {
    uint32_t enable;
    uint32_t zoomTarget;  // GM_DOLL_ZOOM_ENTRIES: none
    uint32_t showCursor;
};
// The tabard that takes the emblem's place, as the party and guild clients
// give it; bytes must be sizeof(CpsTabard).  A null record drops it.
struct GmDollOverride {
    const CpsTabard* record;
    uint32_t         bytes;
};
struct GmDollFlags {
    uint32_t clear, set;
};
struct GmDollZoomTarget {
    uint32_t target;  // GM_DOLL_ZOOM_ENTRIES: none
    uint32_t snap;
};
struct GmDollItem {
    uint32_t compositeId;  // below GM_DOLL_COMPOSITE_ITEMS
    uint32_t dye;
    uint32_t material;
};

int32_t GmDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Message 76 and 82 by frame id.
void GmDollSetSlot(FrameId doll, unsigned slot, uint32_t itemId, uint32_t dye, bool forced);
void GmDollSetZoomTarget(FrameId doll, uint32_t target, bool snap);
// Message 72 with an ARGB colour.
void GmDollSetBackgroundArgb(FrameId doll, uint32_t argb, bool snap);
