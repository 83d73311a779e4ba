// Zones: polygons of the map floor filled with scattered decoration, the
// map's component of chunk kind 3.  The objects are never stored: each chunk
// of a five-level grid around the camera is populated again, identically,
// from the zone definitions, the zone's seed and the chunk's coordinates
// whenever it comes into view, and ZonesGetPlacements gives every object of
// the whole map to the path and sight builders.
//
// The chunk is outside data: ZonesImport returns null and ZonesBloat 0, with
// a log line, for any malformed payload (counts, ids, raster offsets and
// bounds, model counts and dependency names are checked), never an
// assertion or a read past the data.  Main thread only.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grmodelops.h"
#include "engine/map/map.h"

#include <stdint.h>

constexpr uint32_t ZONE_LEVEL_COUNT = 5;

struct ZonePlacement {
    const wchar_t* modelName;  // owned by the component
    float          position[3];
    float          forward[3];
    float          up[3];
    float          radius;  // the model's radius times the scale
    float          scale;
};

struct Terrain;
struct Environment;
namespace IZones {
class CZones;
}
typedef IZones::CZones Zones;

Zones* ZonesCreate(const MapRect& rect, uint32_t flags);
void   ZonesDestroy(Zones* zones);
// deps: the chunk's dependency names (zero-terminated, ended by an empty
// one) or null.
Zones* ZonesImport(const MapRect& rect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                   const wchar_t* deps);
// Appends the bloated chunk to `buffer`; 0 (buffer as found) on failure.
int    ZonesBloat(const MapRect& rect, uint32_t flags, uint32_t stripDataLength, const void* stripData,
                  TArray<uint8_t>* buffer);
void   ZonesSetTerrain(Zones* zones, Terrain* terrain);
void   ZonesSetEnvironment(Zones* zones, Environment* environment);
void   ZonesEnableOcclusionFade(Zones* zones, uint32_t enable);
// Levels below 1 select 1; takes effect for components made afterwards.
void   ZonesSetDetail(uint32_t level);
void   ZonesUpdate(Zones* zones, const float camera[3], const float target[3]);
// view: 0 normal, 1 reflection.
void   ZonesAnimate(Zones* zones, uint32_t view, float elapsed, float windFactor, uint32_t frameStamp,
                    TArray<HGrModel>* models);
// Appends every object placed at levels minMipLevel .. 4 over the whole map;
// onlySized leaves out objects of radius 0.
void   ZonesGetPlacements(Zones* zones, uint32_t minMipLevel, uint32_t onlySized, TArray<ZonePlacement>* placements);
