// The terrain's own shader-model-1.1 programs and built-in material files
// (tools/gen-terrain-programs.py writes them).
#pragma once

#include <stdint.h>

enum : uint32_t {
    TERRAIN_PS_TILES,  // level 0: three atlas layers and the light texture
    TERRAIN_PS_LOWER,  // lower levels: the colour and the light texture
    TERRAIN_VS_TILES,
    TERRAIN_VS_LOWER,
    TERRAIN_PROGRAMS,
};

enum : uint32_t {
    TERRAIN_MTL_TILES,      // programs
    TERRAIN_MTL_TILES_ALT,  // texture stages
    TERRAIN_MTL_LOWER,
    TERRAIN_MTL_LOWER_ALT,
    TERRAIN_MATERIAL_FILES,
};
constexpr uint32_t TERRAIN_CONSTANTS = 17;

struct TerrainProgramBytes {
    const uint32_t* tokens;
    uint32_t        bytes;
};
struct TerrainMaterialBytes {
    const uint8_t* data;
    uint32_t       bytes;
};

extern const char* const g_terrainConstants[TERRAIN_CONSTANTS];
TerrainProgramBytes  TerrainGetProgram(uint32_t which);
TerrainMaterialBytes TerrainGetMaterialFile(uint32_t which);
