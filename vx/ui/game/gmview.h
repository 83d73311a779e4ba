// The game view: the in-game root frame, the Game frame's child 6 while the
// player is in a map.  It draws the world through the game camera, runs
// walking and the agent view every pass, pumps downloads, texts and the game
// connection's queue, and holds the heads-up windows under fixed child codes
// (GMVIEW_CHILD_*; FrameGetChild on the view finds them).  Every map entry
// builds a new one; what must outlive it is the game-UI context's.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Child codes other windows look the heads-up windows up by.
enum : int32_t {
    GMVIEW_CHILD_MATCH          = 0,
    GMVIEW_CHILD_CINEMATIC      = 1,
    GMVIEW_CHILD_ERROR          = 4,
    GMVIEW_CHILD_ANIM_MONITOR   = 5,
    GMVIEW_CHILD_PERF           = 7,
    GMVIEW_CHILD_BUNDLE         = 11,
    GMVIEW_CHILD_CHAT           = 12,
    GMVIEW_CHILD_COMPASS        = 13,
    GMVIEW_CHILD_DAMAGE         = 14,
    GMVIEW_CHILD_CLOCK          = 15,
    GMVIEW_CHILD_EFFECTS        = 75,
    GMVIEW_CHILD_DISTRICT       = 76,
    GMVIEW_CHILD_DOWNLOADS      = 77,
    GMVIEW_CHILD_PARTY          = 89,
    GMVIEW_CHILD_SKILL_BAR      = 101,
    GMVIEW_CHILD_START_MENU     = 110,
    GMVIEW_CHILD_TRADE          = 112,
    GMVIEW_CHILD_WEAPON_BAR     = 113,
    GMVIEW_CHILD_WORLD_MAP      = 133,
    GMVIEW_CHILDREN_DIRECT      = 134,  // codes below this have a hide byte
};

// The view's camera is applied before each of its messages; these bound
// the view volume, past which the camera is refused for that message.
constexpr float GMVIEW_FAR = 48000.0f;
constexpr float GMVIEW_FRUSTUM_LIMIT = 1000000.0f;

int32_t GmViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The last layout size (0, 0 before the first layout or without a view).
void GmViewGetSize(uint32_t* width, uint32_t* height);

// The heads-up children made at creation: one row per window; a row whose
// window is not built yet holds a stub frame with its name, title and form
// place.  Tests swap the table; Set returns the one in force before.
struct GmViewChild {
    int32_t        code;
    const wchar_t* name;
    uint32_t       style;
    uint32_t       title;   // text id, 0 none
    int32_t        depth;   // depth layer, GMVIEW_NO_DEPTH none
    uint32_t       when;    // GMVIEW_WHEN_*
    FrameProc      proc;
};
constexpr int32_t GMVIEW_NO_DEPTH = 0x7FFFFFFF;
enum : uint32_t {
    GMVIEW_WHEN_ALWAYS      = 0,
    GMVIEW_WHEN_PLAYER      = 1,
    GMVIEW_WHEN_OBSERVER    = 2,
    GMVIEW_WHEN_DISTRICT    = 3,  // a player in an outpost with a district number
    GMVIEW_WHEN_NOT_CHAPTER5 = 4, // a player, except in a game map of chapter 5
    GMVIEW_WHEN_PERF        = 5,  // the performance meter's command-line flag
};
const GmViewChild* GmViewChildrenDefault(unsigned* count);
const GmViewChild* GmViewChildrenSet(const GmViewChild* rows, unsigned count, unsigned* previousCount);
