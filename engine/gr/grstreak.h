// Streaks: fading ribbons trailing moving points (a swung weapon, a flying
// projectile).  Every frame each emitter is given the two edges of its
// ribbon with their velocities; it drops samples at a fixed period of time
// (or of distance travelled), interpolated smoothly between the last frames,
// lets them drift and fade over its lifetime and keeps one live sample at the
// emitter.  Dynamic geometry held by a model (handle key "grgm", device
// object type 2): two vertices a sample, a quad between neighbours.
//
// Each emitter's samples live in a ring sized at creation; a full ring drops
// its oldest sample first.  Emitters whose rings together could pass what
// 16-bit indices address, or whose values are not finite numbers, are
// refused.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdynfx.h"

#include <stdint.h>

HANDLE_DECLARE(HGrStreak);

enum : uint32_t {
    GR_STREAK_NO_FADE        = 0x1,  // alpha stays at 255
    GR_STREAK_FIXED_TEXTURE  = 0x2,  // the texture travels with the ribbon
    GR_STREAK_BY_DISTANCE    = 0x4,  // advances by the distance edge A moved
};

// The samples of all emitters of a streak together.
constexpr uint32_t GR_STREAK_MAX_SAMPLES = 32768;

HGrStreak GrStreakCreate(uint32_t transformIndex);
// The emitter's index, or -1 when refused.
int  GrStreakAddEmitter(HGrStreak streak, float lifetime, float dropPeriod, float textureScale, uint32_t flags);
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color);
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float seconds, const GrVec3& edgeA,
                           const GrVec3& velocityA, const GrVec3& edgeB, const GrVec3& velocityB);
// The geometry's bound spans every emitter's samples.
void GrStreakUpdateBounds(HGrStreak streak);

// Inspection (tests, tools).
struct GrStreakSample {
    GrVec3 edgeA, edgeB;
    GrVec3 velocityA, velocityB;
    float  life;      // 1 when dropped, falling to 0
    float  dropTime;  // the drop clock at the drop
};
class CIGrStreak;
CIGrStreak* IGrStreakFromHandle(HGrStreak streak);
uint32_t    IGrStreakGetCapacity(const CIGrStreak* streak, uint32_t emitter);
uint32_t    IGrStreakGetSampleCount(const CIGrStreak* streak, uint32_t emitter);
// Oldest first.
void        IGrStreakGetSample(const CIGrStreak* streak, uint32_t emitter, uint32_t sample, GrStreakSample* out);
