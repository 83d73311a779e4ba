// The map window's viewport: which part of the map a map window shows.  The
// floating window zooms (its zoom lives in the game-UI context, so it
// survives reopening) and follows a tracked point with a smoothed centre;
// the inset of the world map screen stays at zoom 1 on the current
// mission's rectangle.  Map units, x right, y down; frame points are
// normalised (-1 to 1, y up) as the mouse messages carry them.
#pragma once

#include "vx/ui/game/map/wmcoord.h"

#include "base/rtl/math.h"

#include <stdint.h>

constexpr float WM_ZOOM_MIN = 1.0f;
constexpr float WM_ZOOM_MAX = 3.5f;
constexpr float WM_ZOOM_LOCAL = 2.5f;          // a map's own picture opens at this zoom
constexpr float WM_WHEEL_PER_ZOOM = 240;      // a notch of 120 is half a step
constexpr float WM_FOLLOW_HOLD = 1.0f;         // seconds after the player last moved during a drag
constexpr float WM_FOLLOW_HOLD_OBSERVER = 6.0f;

struct WmViewport {
    uint32_t frame = 0;           // the window's frame (the inset fits its clip)
    bool    inset = false;
    bool    local = false;        // the map's own picture, not the world's tiles
    WmPoint tracked = {0, 0};
    Vec2    viewSize = {0, 0};    // UI units
    Vec2    centre = {0, 0}, target = {0, 0}, velocity = {0, 0};
    float   smoothTime = 1.0f;
    WmRect  bounds = {};
    unsigned world = 0;
    WmRect  missionRect = {};
    // Following the tracked point.
    float   holdOff = 0;
    WmPoint lastTracked = {0, 0};
};

// Whether the current map shows its own picture: observers, and maps that
// are no outpost, name a picture and carry the own-picture flag.
bool    WmUsesLocalImage();
// Set up for the current map (world, rectangle, bounds, mode).
void    WmViewportInit(WmViewport* v, bool inset);
float   WmViewportGetZoom(const WmViewport* v);
// Clamped to WM_ZOOM_MIN..WM_ZOOM_MAX and kept in the game-UI context; the
// centre is clamped again at once.  An inset ignores it.
void    WmViewportSetZoom(WmViewport* v, float zoom);
void    WmViewportWheel(WmViewport* v, int32_t delta);
Vec2    WmViewportVisibleSize(const WmViewport* v);
WmRectF WmViewportVisibleRect(const WmViewport* v);
// Per axis: the bounds' middle when they are no wider than the visible
// size, else the point clamped so the view stays inside them.
WmPoint WmClampCenter(const WmViewport* v, WmPoint requested);
// Moves the target (and with immediate the centre); an inset always centres
// on its mission rectangle.
void    WmViewportSetCenter(WmViewport* v, WmPoint point, bool immediate);
// The inset's size and centre fitted to what its frame's clip leaves
// visible; the floating window's unchanged.
void    WmViewportFitToClip(const WmViewport* v, Vec2* size, Vec2* centre);
// The view and projection a layer draws its map-unit models with: the
// visible rectangle (after the fit) on 0..width x 0..height, y up.
void    WmViewportApplyTransforms(const WmViewport* v);
WmPoint WmViewportPointFromFrame(const WmViewport* v, Vec2 framePoint);
// One frame: the centre eases towards the target, and the view follows the
// tracked point unless a drag holds it (for a second after the player last
// moved, six for an observer, who is followed only out of an inner box).
void    WmViewportStep(WmViewport* v, WmPoint tracked, bool dragging, bool observer, float dt);
