// Post-processing internals shared with its pass materials and its tests.
#pragma once

#include "engine/services/postproc/postproc.h"

#include <stdint.h>

// The pass materials ("AMAT" files with precompiled shaders), written by
// tools/gen-postproc-materials.py.
enum : uint32_t {
    POSTPROC_MTL_DOWNSAMPLE = 0,
    POSTPROC_MTL_BLUR_H,
    POSTPROC_MTL_BLUR_V,
    POSTPROC_MTL_COPY,
    POSTPROC_MTL_MOTION_BLUR,
    POSTPROC_MTL_BLOOM,
    POSTPROC_MTL_BLOOM_ADD_SMOOTH,
    POSTPROC_MTL_BLOOM_SATURATE,
    POSTPROC_MTL_BLOOM_TINT,
    POSTPROC_MTL_DISTORT,
    POSTPROC_MATERIALS,
};

struct PostProcMaterialBytes {
    const uint8_t* data;
    uint32_t       bytes;
};
PostProcMaterialBytes PostProcGetMaterialBytes(uint32_t which);

// Needed passes and effect flags.
enum : uint32_t {
    POSTPROC_PASS_BLOOM       = 0x1,
    POSTPROC_PASS_OVERLAYS    = 0x2,
    POSTPROC_PASS_MOTION_BLUR = 0x4,
    POSTPROC_PASS_TINT        = 0x8,
    POSTPROC_EFFECT_BLOOM       = 0x1,
    POSTPROC_EFFECT_DISTORTION  = 0x2,
    POSTPROC_EFFECT_MOTION_BLUR = 0x4,
    POSTPROC_EFFECT_TINT        = 0x8,
};

constexpr uint32_t POSTPROC_SLOTS = 5;

// What the last update decided.
struct PostProcState {
    uint32_t enabled;
    uint32_t neededPasses;
    uint32_t effectFlags;
    float    strength;
    float    bloom;
    float    motionBlur[2];   // amount, zoom
    float    tint[2];         // amount, saturation
    float    color[3];        // r, g, b
    float    distortion[3];   // amplitude, frequency, speed
    float    phase;
    bool     targetsFailed;
    uint32_t composite;       // the last frame's composite material, POSTPROC_MATERIALS for none
};
void PostProcGetState(PostProcState* out);
// The size a target slot was made with (0 x 0 when it has none).
void PostProcGetTargetDims(uint32_t slot, uint32_t* width, uint32_t* height);

// The critically damped smoothing of the effects, for one to three
// components.
template <unsigned N>
struct PostProcDamped {
    float smoothTime = 1;
    float value[N] = {};
    float target[N] = {};
    float velocity[N] = {};
    void Step(float dt);
    void Snap();
};
