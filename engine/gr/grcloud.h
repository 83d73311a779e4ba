// Clouds: particle systems (smoke, sparks, dust, glows).  Emitters of five
// shapes place particles along the path their transform took during the
// step; the particles move under force, gravity and drag, bounce off or die
// at collision planes and are drawn as billboards (camera-facing or flat
// quads, or single triangles) coloured and scaled by age through baked
// ramps, optionally sorted back to front.  A cloud is dynamic geometry held
// by a model (handle key "grgm", device object type 2).
//
// Parameters usually come from model files: values that are not finite
// numbers, a period or mass that is not above 0, and texture frames of no
// columns, rows or frames are refused; a cloud holds at most
// GR_CLOUD_MAX_PARTICLES particles, what 16-bit indices of quads address.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grdynfx.h"
#include "engine/gr/grdynmodel.h"

#include <stdint.h>

HANDLE_DECLARE(HGrCloud);

enum : uint32_t {
    GR_CLOUD_QUAD_GEOMETRY = 0x1,  // quads with indices instead of single triangles
    GR_CLOUD_FLAT_QUADS    = 0x2,  // quads in the x-y plane, randomly turned (implies quads)
};

enum : uint32_t {
    GR_CLOUD_SHAPE_RING      = 0,
    GR_CLOUD_SHAPE_LINE      = 1,
    GR_CLOUD_SHAPE_MODEL     = 2,  // the vertices of a submodel's geoset
    GR_CLOUD_SHAPE_RECTANGLE = 3,
    GR_CLOUD_SHAPE_BALL      = 4,
};

// Collision plane kinds.
enum : uint32_t {
    GR_CLOUD_OBSTACLE_REFLECT = 0,
    GR_CLOUD_OBSTACLE_DAMP    = 1,  // passes on along the plane, damped
    GR_CLOUD_OBSTACLE_STOP    = 2,
    GR_CLOUD_OBSTACLE_KILL    = 3,
};

constexpr uint32_t GR_CLOUD_MAX_PARTICLES = 16384;
constexpr uint32_t GR_CLOUD_MAX_TEXTURE_FRAMES = 4096;

// Null when refused: a minimum lifetime not above 0, a rebirth probability
// without a rebirth cloud, a value that is not a finite number, a transform
// index above 255.  The rebirth probability is a fraction (0 to 1).
HGrCloud GrCloudCreate(uint32_t transformIndex, float size, const GrVec3& force, const GrVec3& gravity, float drag,
                       const GrFloatRange& particleLifetime, float rebirthProbability, HGrCloud rebirthCloud,
                       uint32_t flags);
// The emitter's index, or -1 when refused (period or minimum mass not above
// 0, a shape above 4, values that are not finite numbers).
int  GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const GrFloatRange& shapeRange,
                       const GrVec3& baseVelocity, const GrFloatRange& inheritRange,
                       const GrFloatRange& outwardRange, const GrFloatRange& randomRange,
                       const GrFloatRange& massRange);
// The current world matrix becomes the emitter's transform.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
// 0 when applied; otherwise the submodel count (nothing changed).
uint32_t GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                                const uint32_t* submodels);
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const uint32_t* keyColors);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float* keyTimes, const float* keyScales);
// Also switches the cloud to quads.
void GrCloudSetTextureFrames(HGrCloud cloud, uint32_t columns, uint32_t rows, uint32_t firstFrame,
                             uint32_t frameCount, float framesPerSecond);
// planes: normal and offset (n . p + offset = 0, the positive side open).
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* types,
                         const float* dampings);
// True while the cloud has particles.  wind is not read; enableFlags holds
// one word for each of the first emitterCount emitters.
bool  GrCloudUpdate(HGrCloud cloud, float seconds, const GrVec3* wind, uint32_t emitterCount,
                    const uint32_t* enableFlags);
// Removes every emitter; the longest life left among the particles.
float GrCloudRemoveEmitters(HGrCloud cloud);

// Inspection (tests, tools).
struct GrCloudParticle {
    GrVec3   position;
    GrVec3   velocity;
    GrVec3   acceleration;
    float    age;
    float    lifetime;
    uint32_t random;  // 0 to 15: a flat quad's turn
};
class CIGrCloud;
CIGrCloud*             IGrCloudFromHandle(HGrCloud cloud);
uint32_t               IGrCloudGetParticleCount(const CIGrCloud* cloud);
const GrCloudParticle* IGrCloudGetParticles(const CIGrCloud* cloud);
uint32_t               IGrCloudGetColorCount(const CIGrCloud* cloud);
const uint32_t*        IGrCloudGetColors(const CIGrCloud* cloud);
uint32_t               IGrCloudGetScaleCount(const CIGrCloud* cloud);
float                  IGrCloudGetTableRate(const CIGrCloud* cloud);
float                  IGrCloudGetSize(const CIGrCloud* cloud);
