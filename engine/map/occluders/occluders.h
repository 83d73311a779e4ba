// Occluders: polygons stored in the map that hide what lies behind them.
// Each frame the ones near the eye are selected through a ball tree over
// their centres (rebuilt only after occluders were added) and their corners
// handed to the graphics core, which takes four corners an occluder.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <stdint.h>

constexpr uint32_t OCCLUDERS_MAGIC = 0x46554342;
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t OCCLUDER_CORNERS = 4;
constexpr float    OCCLUDERS_REACH = 20000.0f;

struct Occluder {
    uint32_t     id;
    TArray<Vec3> vertices{21};
    Vec3         centre;
};

struct OccluderNode;

struct Occluders {
    TOwnedPtrArray<Occluder> occluders{64};
    OccluderNode*            root = nullptr;
    bool                     rebuild = true;
    bool                     debugDisplay = false;
};

// Decodes the payload into the component; false when it is malformed.
// Occluders of fewer than four corners are left out with a log line.
bool     OccludersParse(uint32_t bytes, const void* data, Occluders* occluders);
void     OccludersAdd(Occluders* occluders, uint32_t id, const Vec3* vertices, uint32_t count);
void     OccludersFree(Occluders* occluders);
// Appends four corners of every occluder whose centre lies within reach of
// the eye, in selection order; returns their number.
uint32_t OccludersCollect(Occluders* occluders, const Vec3& eye, TArray<Vec3>* vertices);
