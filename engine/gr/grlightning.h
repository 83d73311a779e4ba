// Lightning: electric bolts jumping from sources to targets.  Each bolt is
// a jagged line from a random point near its source to a random point near
// its target (recursive midpoint displacement), re-shaped at a flicker rate
// and drawn as a camera-facing ribbon with a scrolling texture and a colour
// that follows its age.  Dynamic geometry held by a model (handle key
// "grgm", device object type 2).
//
// Parameters come from model files: values that are not finite numbers are
// refused, the segment count is at least 1, source periods are at least
// 0.01 s, at most 32 targets exist, and bolts stop spawning while the
// vertices of all bolts would pass what 16-bit indices address.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdynfx.h"

#include <stdint.h>

HANDLE_DECLARE(HGrLightning);

enum : uint32_t {
    GR_LIGHTNING_SHAPE_RING       = 0,  // in the x-y plane around the point
    GR_LIGHTNING_SHAPE_HEMISPHERE = 1,  // on the side facing the other end
    GR_LIGHTNING_SHAPE_BALL       = 2,
};

enum : uint32_t {
    GR_LIGHTNING_RANDOM_PHASE = 0x1,  // each bolt's own phase in its texture offset
};

constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;
constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;

HGrLightning GrLightningCreate(uint32_t transformIndex, const GrFloatRange& boltLifetime, float flickerRate,
                               uint32_t numSegments, float textureScrollRate, float textureLength, float halfWidth,
                               float jaggedness, uint32_t flags);
// The source's index, or -1 when refused.
int  GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const GrFloatRange& range,
                          const GrVec3& position, uint32_t targetMask);
// The target's index, or -1 when refused (the 33rd).
int  GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrFloatRange& range, const GrVec3& position);
// Living bolts of the source (target) follow its move.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrFloatRange& range, const GrVec3& position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const GrFloatRange& range,
                          const GrVec3& position);
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float* keyTimes,
                             const uint32_t* keyColors);
// True while bolts exist.  At most one second is simulated a call.
bool GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask, uint32_t targetMask);

// Inspection (tests, tools).
struct GrLightningBoltInfo {
    GrVec3   start, end;
    float    age, lifetime;
    uint32_t source, target;
};
class CIGrLightning;
CIGrLightning* IGrLightningFromHandle(HGrLightning lightning);
uint32_t       IGrLightningGetBoltCount(const CIGrLightning* lightning);
void           IGrLightningGetBolt(const CIGrLightning* lightning, uint32_t bolt, GrLightningBoltInfo* info);
float          IGrLightningGetSourceTimer(const CIGrLightning* lightning, uint32_t source);
