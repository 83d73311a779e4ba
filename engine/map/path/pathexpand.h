// What the expansion of stripped path data reads of the map: its rectangle
// and flags word (the map type in the top byte, the walkable-ground bit in
// bit 0), the terrain's heights, the props' walkable layers and the zones'
// obstacle circles.  Any source may be null.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/map.h"
#include "engine/map/path/pathbuild.h"

#include <stdint.h>

struct Terrain;
struct Props;
namespace IZones {
class CZones;
}
typedef IZones::CZones Zones;

struct PathExpandSources {
    MapRect        rect;
    uint32_t       flags;
    const Terrain* terrain;
    const Props*   props;
    Zones*         zones;
    // Without a terrain: its height grid given directly, row by row from
    // the top (the content tool's and the tests' way in).
    const float*   heights = nullptr;
    uint32_t       columns = 0, rows = 0;
};

// Appends the expanded stage of stripped data to `out`; false (out as
// found, a log line) when the data is refused or a plane cannot be built.
bool PathDataExpand(const PathExpandSources& src, uint32_t bytes, const void* data, MapProgress* progress,
                    TArray<uint8_t>* out);
// The checksum the expansion compares the stored one with, taken from what
// it wrote (the planes and the obstacle grid): a map writer expands once and
// stores this.  False when the data is no complete expanded stage.
bool PathDataRebuiltChecksum(uint32_t bytes, const void* expanded, uint32_t* checksum);

// The builder's inputs: plane 0's traced outline, the props' segments and
// portals, the start points of every plane (ground ones snapped to 4 units)
// and one prop index per plane.
bool PathBuildGather(const PathExpandSources& src, uint32_t groundStartCount, const Vec2* groundStarts,
                     TArray<PathBuildSegment>* segments, TArray<PathPortalEntry>* portals,
                     TArray<PathStartEntry>* starts, TArray<uint16_t>* props);
// Sub-chunk 8's payload: the plane count, then every plane in order.
bool PathBuildPlanes(uint32_t propCount, const TArray<PathBuildSegment>& segments,
                     const TArray<PathPortalEntry>& portals, const TArray<PathStartEntry>& starts,
                     TArray<uint8_t>* out);
