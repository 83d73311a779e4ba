// The terrain object and the state its later parts keep.  The texturing
// state holds data only here: the chunk textures, materials and shader
// constants built from it belong to the texturing tasks.
#pragma once

#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trntables.h"

constexpr float TERRAIN_DEFAULT_AMBIENT = 0.55f;
constexpr float TERRAIN_DEFAULT_DIFFUSE = 0.7f;
constexpr float TERRAIN_DEFAULT_SUN = 0.6981317f;  // 40 degrees
constexpr wchar_t TERRAIN_SOLID_WHITE[] = L"SolidWhite";

typedef TArray<wchar_t> TerrainName;  // zero-terminated

struct TerrainTexturing {
    uint32_t                  m_displayMode = 0;
    uint32_t                  altPrograms = 0;
    uint32_t                  texQuality = 0;
    uint32_t                  samplerWord = 0x180;
    float                     ambient = TERRAIN_DEFAULT_AMBIENT;
    float                     diffuse = TERRAIN_DEFAULT_DIFFUSE;
    uint32_t                  shadowColor = 0;  // RGB565 in both halves
    float                     sunElevation = TERRAIN_DEFAULT_SUN;
    Vec3                      sunDir = {0.7660444f, 0.0f, 0.6427876f};
    float                     normalScale = 1.0f;
    float                     shinyHeight = 0.0f;
    float                     shinyScale = 0.0f;
    float                     shinyStrength = 0.0f;
    TerrainName               shinyTexture;  // empty: none
    TArray<TerrainName>       tileTextures;
    uint32_t                  invalidations = 0;  // texture rebuilds asked for
};

struct TerrainUpdate {
    float    viewDistance = 0.0f;
    uint32_t flags = 0;
    uint32_t requeues = 0;
};

constexpr uint32_t TERRAIN_UPDATE_FLAG_REEVALUATE = 0x4;

struct Terrain {
    uint32_t         type = TERRAIN_TYPE_CLIENT;
    TerrainDims      dims = {};
    TerrainDims      m_gridDims = {};
    uint32_t         flags = 0;
    MapRect          mapRect = {};
    TerrainMap       mapMgr;
    TerrainTexturing tex;
    TerrainUpdate    update;
};

// Texturing setters (data only).
void TerrainTexSetAmbient(Terrain* terrain, float value);
void TerrainTexSetDiffuse(Terrain* terrain, float value);
void TerrainTexSetSunAngle(Terrain* terrain, float radians);
void TerrainTexSetShadowColor565(Terrain* terrain, uint32_t color565);
void TerrainTexSetShadowColor(Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red);
void TerrainTexSetAltPrograms(Terrain* terrain, uint32_t flag);
void TerrainTexSetQuality(Terrain* terrain, uint32_t quality);
// A null name sets no shiny texture.
void TerrainSetShiny(Terrain* terrain, const wchar_t* shinyTextureName, float strength, float scale,
                     float normalScale, float height);
// No names give the one tile "SolidWhite".
void TerrainSetTileTextures(Terrain* terrain, uint32_t count, const wchar_t* const* names);
void TerrainUpdateSetViewDistance(Terrain* terrain, float distance);

bool TerrainIsValid(const Terrain* terrain);
// The intensity of level ground under a sun direction.
uint8_t TerrainFlatIntensity(const Vec3& lightDir);
