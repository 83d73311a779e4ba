// Ready-made graphics objects: solid-colour textures, cube textures and
// materials, and the geometry of a box, a disc, a capped cylinder and a quad
// (vertex format 0x105: position, normal, one coordinate set; 16-bit
// indices), optionally made into a model with a material.
//
// Texture-coordinate modes of the disc and the quad: 1 gives [0, 1] with v
// growing against y; anything else gives [-1, 1] following x and y.
#pragma once

#include "base/rtl/math.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

constexpr uint32_t GR_BUILD_FVF = 0x105;
constexpr uint32_t GR_BUILD_TEXCOORD_UNIT = 1;

struct GrBuildVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// One 4 x 4 block of a colour: DXT1 for alpha 0 (transparent black) and 255,
// DXT5 otherwise; block holds 16 bytes.
void GrBuildColorTexels(uint32_t color, GrFormat* format, uint8_t block[16]);
HGrTexture     GrBuildColorTexture(uint32_t color);
HGrTexture     GrBuildColorTextureEx(uint32_t color, uint32_t textureFlags);
HGrTextureCube GrBuildColorCubeTexture(uint32_t color, uint32_t textureFlags);
HGrMaterial    GrBuildColorMaterialDefault(uint32_t color);
HGrMaterial    GrBuildColorMaterial(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);

// 26 vertices, 48 indices; null when a maximum is below its minimum.
HGrGeoset GrBuildBoxGeoset(const GrVec3& minPoint, const GrVec3& maxPoint);
// At least 3 segments.
HGrModel  GrBuildDiscModel(const GrVec3& centre, float radius, uint32_t segments, uint32_t texCoordMode,
                           HGrMaterial material);
// 4 x segments + 6 vertices, 12 x segments indices; at least 3 segments.
HGrGeoset GrBuildCylinderGeoset(float cx, float cy, float radius, float z0, float z1, uint32_t segments);
HGrModel  GrBuildCylinderModel(float cx, float cy, float radius, float z0, float z1, uint32_t segments,
                               HGrMaterial material);
HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, float z, uint32_t texCoordMode);
HGrModel  GrBuildQuadModel(float x0, float y0, float x1, float y1, float z, uint32_t texCoordMode,
                           HGrMaterial material);
