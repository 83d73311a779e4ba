// The world map's shared rules: world positions to world-map units and
// back, each mission's rectangle and whether its location is shown, named
// and reachable, the ports between worlds, a location's faction, the active
// quest's point, and two model builders (a tiled picture grid and the
// surround that darkens everything outside the map's bounds).
//
// World-map units: one unit is 96 world units; x grows east, y south (down
// on the map picture).  Drawing coordinates put a map point (x, y) at
// (x, -y).  Map 877 (WM_NO_MAP) is no map: no row is read for it, nor for a
// location that redirects to it, and it is never shown.
#pragma once

#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <stdint.h>

constexpr uint32_t WM_NO_MAP = 877;
constexpr float    WM_WORLD_UNITS = 96.0f;  // world units a map unit

// Mission record flags the map reads.
enum : uint32_t {
    WM_MISSION_FLAG_HIDDEN    = 1u << 5,
    WM_MISSION_FLAG_PORT_LIST = 1u << 16,   // reached through the port list
    WM_MISSION_FLAG_OWN_IMAGE = 1u << 18,   // the map has a picture of its own
    WM_MISSION_FLAG_REDIRECT  = 1u << 27,   // the location stands for its linked map
    WM_MISSION_FLAG_MODE      = 1u << 28,   // a mission-mode location
};

// WmLocationStatus bits.
enum : uint32_t {
    WM_LOCATION_TRAVEL = 1,  // travel allowed
    WM_LOCATION_NAMED  = 2,  // a named location
    WM_LOCATION_SHOWN  = 4,
};

// Factions of the map (WmLocationFaction).
constexpr uint32_t WM_FACTION_NONE = 4;

struct WmPoint {
    float x, y;
};
// Map units, y downwards.
struct WmRect {
    uint32_t x0, y0, x1, y1;
};
// Map units as floats, y downwards.
struct WmRectF {
    float x0, y0, x1, y1;
};
// Drawing coordinates: left, bottom, right, top (y upwards).
struct WmBox {
    float left, bottom, right, top;
};

inline bool WmRectIsEmpty(const WmRect& r) { return !(r.x0 < r.x1 && r.y0 < r.y1); }
inline bool WmPointIsFinite(const WmPoint& p) { return p.x - p.x == 0 && p.y - p.y == 0; }
WmPoint WmPointInfinite();

// The map point of a world point on the loaded map, placed in the mission's
// rectangle; an empty rectangle maps every point to its (x0, y0) corner.
WmPoint  WmPointFromWorld(const WmRect& rect, Vec2 world);
// The inverse on a non-empty rectangle: the world point of a map point.
Vec2     WmPointToWorld(const WmRect& rect, WmPoint point);
// The outpost rectangle on an outpost, the explorable one elsewhere; the
// other when the chosen one is all zero.  Empty for WM_NO_MAP.
WmRect   WmMissionGetRect(uint32_t mission);
// The rectangle a map's views place the map at: WmMissionGetRect, or the
// point rectangle at its world-map position when that is all zero.
WmRect   WmMissionGetViewRect(uint32_t mission);
// Whether the trail is drawn: a map that is not an outpost and has no
// picture of its own.
bool     WmViewShowsTrail(uint32_t mapKind, uint32_t mapFlags);
// WM_LOCATION_* bits of a location (0 for WM_NO_MAP and redirects to it).
uint32_t WmLocationStatus(uint32_t mission);
// The map a location travels to: its linked map when it stands for one
// (WM_MISSION_FLAG_REDIRECT), else itself.
uint32_t WmLocationDestination(uint32_t mission);
// The ports the player can travel to from a world, appended to list.
void     WmPortList(unsigned world, TArray<uint32_t>* list);
// 0 or 1 for the two factions' locations of world 2, else WM_FACTION_NONE.
uint32_t WmLocationFaction(uint32_t mission);
// The colour slot of a faction: 0 -> 1, 1 -> 2, anything else 5.
uint32_t WmFactionColor(uint32_t faction);
// The active quest's map, WM_NO_MAP without one.
uint32_t WmActiveQuestMap();
// Where a mission's quest marker stands on the current world's map:
// infinite for no map, an empty rectangle or a mission of another world.
WmPoint  WmQuestLocationPoint(const WmRect& rect, uint32_t mission);

// One textured quad a tile over box (tiles row by row from its top down),
// columns x rows tiles of texture size texDims (the overlap drops one texel
// of each tile), texture coordinates inset half a texel; one material a
// tile.  Null when a count is 0.
HGrModel WmGridModel(const WmBox& box, unsigned columns, unsigned rows, Coord2u texDims, bool overlap,
                     const HGrMaterial* materials);
// Covers outer outside bounds opaque and fades the bounds' edges to clear
// over margin units inside them.
HGrModel WmSurroundModel(const WmBox& bounds, float margin, const WmBox& outer);
// New geometry for new rectangles, the material kept.
void     WmSurroundRefit(HGrModel model, const WmBox& bounds, float margin, const WmBox& outer);
// The surround's ramp: row i of 32 holds alpha 255 - floor(i / 31 x 255).
uint8_t  WmSurroundRampAlpha(unsigned row);
