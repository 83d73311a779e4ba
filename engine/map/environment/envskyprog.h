// The sky's own vertex and pixel programs (tools/gen-sky-programs.py writes
// their tokens) and the materials and constants built on them.
#pragma once

#include "engine/gr/grmat.h"

#include <stdint.h>

enum : uint32_t {
    ENV_SKY_VS_LOWER,
    ENV_SKY_VS_UPPER,
    ENV_SKY_PS_LOWER_1,  // one layer: textures 1 and 2
    ENV_SKY_PS_LOWER_2,  // two layers
    ENV_SKY_PS_UPPER_1,  // texture 3 of one layer
    ENV_SKY_PS_UPPER_2,
    ENV_SKY_PROGRAMS,
};
constexpr uint32_t ENV_SKY_CONSTANTS = 8;  // registers c0 to c7 by name

struct EnvSkyProgramBytes {
    const uint32_t* tokens;
    uint32_t        count;
};
extern const char* const g_envSkyConstants[ENV_SKY_CONSTANTS];
EnvSkyProgramBytes EnvSkyGetProgram(uint32_t which);

// The lower (textures 1 and 2) or upper (texture 3) dome's material for one
// or two layers; textures[layer][0..2].  Null when a program is refused.
HGrMaterial EnvSkyProgramMaterial(uint32_t layers, const HGrTexture (*textures)[3], bool upper);
// Device constants of the frame.  scroll2 may be null.
void        EnvSkyProgramSetWeights(const float weights0[4], const float weights1[4]);
void        EnvSkyProgramSetFrame(const float hazeScale[4], const float scroll1[4], const float scroll2[4]);
