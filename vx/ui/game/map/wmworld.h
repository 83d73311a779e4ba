// The world map screen: the whole continent full-screen over the game view
// (its child 133).  It zooms between the near view (one map unit a UI unit,
// round the player) and the far view (the whole world), pans, shows a
// location tag for every known location of the world, the player's turning
// arrow and the active quest's marker, and sends the travel request of a
// double-clicked tag.  The game view fades it in and out (frame message 70
// with 1 or 0) and closes it on its notification 6.
#pragma once

#include "vx/ui/game/map/wmcoord.h"

#include "engine/frame/frtree.h"

#include <stdint.h>

// States of the screen.
enum : uint32_t {
    WM_WORLD_PANNING = 0,
    WM_WORLD_NEAR = 2,
    WM_WORLD_FAR = 3,
    WM_WORLD_ZOOMING_IN = 4,
    WM_WORLD_ZOOMING_OUT = 5,
    WM_WORLD_CREATED = 6,
};

constexpr uint32_t WM_WORLD_MSG_SHOW = 70;              // payload: 1 opened, 0 closing
constexpr uint32_t WM_WORLD_MSG_INSPECT = FRAME_MSG_EX + 10;  // reply: WmWorldInfo
constexpr uint32_t WM_WORLD_NOTIFY_CLOSE = 6;
constexpr float    WM_WORLD_ZOOMABLE_SIZE = 2048;       // a world wider or higher zooms
constexpr float    WM_WORLD_CLICK_SECONDS = 0.2f;
constexpr float    WM_WORLD_TRANSITION_SECONDS = 0.4f;
constexpr float    WM_WORLD_CLOSE_SECONDS = 0.5f;

// Child codes.
constexpr int32_t WM_WORLD_CHILD_CLOSE = 0, WM_WORLD_CHILD_LEAVE = 1, WM_WORLD_CHILD_MAP = 2,
                  WM_WORLD_CHILD_PLAYER = 4, WM_WORLD_CHILD_INFO = 5, WM_WORLD_CHILD_INSET = 6,
                  WM_WORLD_CHILD_TITLE = 7, WM_WORLD_CHILD_TAG_FIRST = 8;

// A child under WM_WORLD_CHILD_TRAVEL_SOURCE that notifies
// WM_WORLD_NOTIFY_TRAVEL_SOURCE is asked for its destination
// (WM_WORLD_MSG_TRAVEL_QUERY, reply WmWorldTravel) and the screen travels
// there.
constexpr int32_t  WM_WORLD_CHILD_TRAVEL_SOURCE = 3;
constexpr uint32_t WM_WORLD_NOTIFY_TRAVEL_SOURCE = 11;
constexpr uint32_t WM_WORLD_MSG_TRAVEL_QUERY = 80;
struct WmWorldTravel {
    uint32_t map;
    int32_t  territory;
    uint32_t language;
    int32_t  district;
};

struct WmWorldInfo {
    uint32_t state;
    float    blend;      // 1 near, 0 far
    float    t;          // the transition's time, 0 to 1
    bool     zoomable;
    WmRectF  viewRect;   // map units
    WmPoint  centre;
    unsigned tags;
};

// The view rectangle (map units) of a world rectangle shown on a frame of
// size viewSize at blend b around centre: at 1 a map unit is a UI unit, at 0
// the whole world fits the frame's shorter side.
WmRectF WmWorldViewRect(const WmRectF& world, Vec2 viewSize, WmPoint centre, float blend);
// The transition's blend at time t: 3t² − 2t³.
float   WmWorldSmoothStep(float t);

int32_t MapWorldProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
