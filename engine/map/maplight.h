// The map's static point lights: records decoded from the payload, then
// made into graphics-core omni lights.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grlight.h"

#include <stdint.h>

constexpr uint32_t MAP_LIGHT_MAGIC = 0x4554494C;
constexpr uint32_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

struct MapLightRecord {
    float   x, y, z;
    uint8_t blue, green, red;
    float   intensity;
    float   nearRange, farRange;
};

struct MapLight {
    TArray<MapLightRecord> records{9};
    TArray<HGrLight>       lights{64};
};

// False when the header is wrong or the records do not all fit.
bool MapLightParse(uint32_t bytes, const void* data, TArray<MapLightRecord>* records);
// Appends the record and its omni light.
void MapLightAdd(MapLight* light, const MapLightRecord& record);
// Closes every light and frees the lists.
void MapLightFree(MapLight* light);
