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
    uint32_t id;
    uint32_t firstVertex;  // in the component's vertex array
    uint32_t vertexCount;
    Vec3     centre;
};

// A ball-tree node: two slots, each an occluder, the radius that bounds the
// distance from its centre to every centre stored below its child, and the
// child (nodes and occluders by index; OCCLUDER_NONE for none).
constexpr uint32_t OCCLUDER_NONE = ~0u;
struct OccluderNode {
    struct Slot {
        uint32_t occluder;
        float    radius;
        uint32_t child;
    } slots[2];
};

struct Occluders {
    TArray<Occluder>     occluders{64};
    TArray<Vec3>         vertices{21};
    TArray<OccluderNode> tree;  // node 0 is the root
    bool                 rebuild = true;
    bool                 debugDisplay = false;
};

// Decodes the payload into the component; false when it is malformed.
// Occluders of fewer than four corners are left out with a log line.
bool     OccludersParse(uint32_t bytes, const void* data, Occluders* occluders);
void     OccludersAdd(Occluders* occluders, uint32_t id, const Vec3* vertices, uint32_t count);
void     OccludersFree(Occluders* occluders);
// Appends four corners of every occluder whose centre lies within reach of
// the eye, in selection order; returns their number.
uint32_t OccludersCollect(Occluders* occluders, const Vec3& eye, TArray<Vec3>* vertices);
