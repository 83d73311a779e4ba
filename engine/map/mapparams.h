// Map parameters (the rectangle, a flags word with the detail level in its
// top byte, the map identifier) and the mission start points: plain records
// and their payload parsers, free of graphics so they build anywhere.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/map.h"

#include <stdint.h>

constexpr float    CHUNK_DIMS = 3072.0f;  // world units per map chunk side
// Larger rectangles are refused: no map comes near, and every component
// sizes its grids from this one.
constexpr uint32_t MAP_MAX_CHUNKS_PER_SIDE = 1024;

constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
constexpr uint32_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 41;
constexpr uint32_t MAP_PARAMS_FLAG_DETAILED = 0x20;  // set when the level is 3 or more

struct MapParams {
    MapRect  rect;
    uint32_t flags;  // top byte: detail level
    uint32_t id[4];
};

inline uint32_t MapParamsLevel(const MapParams& params) { return params.flags >> 24; }
// The model-texture variant that goes with the map's detail level.
inline int32_t MapParamsVariant(const MapParams& params) { return MapParamsLevel(params) >= 3 ? 1 : 0; }

// Parameters of an empty map of w x h world units (whole chunks, centred;
// an odd chunk count puts the extra chunk on the positive side).
void MapParamsFromDims(float width, float height, MapParams* params);
// The payload checked and decoded; the identifier is mixed with a value of
// the file name so that equal parameters in two files differ.
bool MapParamsParse(uint32_t bytes, const void* data, const wchar_t* filename, MapParams* params);

constexpr uint32_t MAP_MISSION_START_TYPES = 3;
constexpr uint32_t MAP_MISSION_MAGIC = 0x40010020;
constexpr uint32_t MAP_MISSION_VERSION = 10;

struct MapMissionStart {
    float    x, y;
    float    angle;  // radians
    uint32_t value;
};

struct MapMission {
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES];
    float                   viewPos[3];
    float                   viewDir[3];
};

// One zero record per list and the default view.
void MapMissionDefaults(MapMission* mission);
// False when the header or the two vectors do not fit; lists whose records
// do not fit are left empty.
bool MapMissionParse(uint32_t bytes, const void* data, MapMission* mission);
void MapMissionFree(MapMission* mission);
