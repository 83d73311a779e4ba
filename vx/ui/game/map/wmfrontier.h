// Faction frontiers: on the world map of world 2 the territories of the two
// factions are parted by a soft textured ribbon along the line where one
// faction's influence equals the other's.  Every location of the world with
// a position and a faction is a control point; the builder samples each
// faction's influence field on a grid, finds its zero line by marching
// squares, links the edge crossings into chains and lays a ribbon along
// each.  Ribbons are rebuilt only when asked for and only for a faction
// whose points or parameters changed.
//
// Positions are drawing coordinates: (map x, -map y).  Sampling is guarded:
// a control point on a grid vertex gives no gradient there (never NaN), a
// raster whose bounds are not finite is empty, and one ribbon geoset stays
// within 16-bit indices (further chains go to another geoset).
#pragma once

#include "engine/gr/grmodel.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <stdint.h>

struct WmFrontier;

constexpr unsigned WM_FRONTIER_FACTIONS = 2;
constexpr float    WM_FRONTIER_RIBBON_WIDTH = 32.0f;
constexpr uint32_t WM_FRONTIER_TEXTURE[WM_FRONTIER_FACTIONS] = {265588, 265590};

// A builder for a world: world 2 has factions 0 and 1, every other world none.
WmFrontier* WmFrontierCreate(unsigned world);
void        WmFrontierDestroy(WmFrontier* frontier);
// Reloads the control points from the world's locations.
void        WmFrontierSync(WmFrontier* frontier);
// Appends a new handle to each faction's ribbon (rebuilt when dirty); the
// list must start empty.
void        WmFrontierGetModels(WmFrontier* frontier, TArray<HGrModel>* models);

void WmFrontierSetFalloff(WmFrontier* frontier, float nearRadius, float start, float end, float bias);
void WmFrontierSetCellSize(WmFrontier* frontier, float cell);
void WmFrontierSetAlphaBand(WmFrontier* frontier, float low, float high);
void WmFrontierSetControlPoint(WmFrontier* frontier, uint32_t key, uint32_t faction, Vec2 position);
void WmFrontierRemoveControlPoint(WmFrontier* frontier, uint32_t key);

// ---- The steps, open for tests and benchmarks ------------------------------------------

struct WmFrontierSample {
    float value;     // > 0 inside the faction's territory
    Vec2  gradient;
    float strength;  // the other factions' influence
};
WmFrontierSample WmFrontierSampleAt(const WmFrontier* frontier, uint32_t faction, Vec2 p);

struct WmFrontierRaster {
    float    left, bottom, right, top;
    unsigned columns, rows;
};
// The grid around every control point and its falloff; empty (all zero)
// without points or with bounds that are not finite.
WmFrontierRaster WmFrontierRasterBounds(const WmFrontier* frontier);

struct WmFrontierNode {
    Vec2  position;
    Vec2  gradient;
    float strength;
};
struct WmFrontierChain {
    TArray<WmFrontierNode> nodes;
    bool                   closed;
};
// The zero line of a faction's field as chains of edge crossings.
void WmFrontierTrace(const WmFrontier* frontier, uint32_t faction, TArray<WmFrontierChain>* chains);

// Ribbons built since creation (every faction), and whether a faction is dirty.
unsigned WmFrontierBuildCount(const WmFrontier* frontier);
bool     WmFrontierIsDirty(const WmFrontier* frontier, uint32_t faction);
// The geosets of the faction's current ribbon (0 without one).
unsigned WmFrontierGeosetCount(const WmFrontier* frontier, uint32_t faction);
