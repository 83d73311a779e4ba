// The water's record and the pure steps behind it, for the component and
// its tests.
#pragma once

#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapwater.h"

struct MapWater {
    uint32_t         allowed[MAP_WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    uint32_t         waterColor = 0xC0C0C0C0;
    float            radius = 28072.0f;
    HGrMaterial      material[MAP_WATER_NOISE_LAYERS] = {};
    HGrModel         model = nullptr;
    HGrGeoset        disc = nullptr;
    float            discRadius = 0;   // the radius the disc was built at
    TArray<wchar_t>  noiseNames;          // name, 0, name, 0, ...; empty for none
    TArray<wchar_t>  patternName;         // terminated; empty for none
    TArray<wchar_t>  perturbationName;
    HGrMaterialProgram programs[4] = {};  // pass 1 pixel, pass 1 vertex, pass 2 pixel, pass 2 vertex
    uint32_t         reflectQuality = 0;
    float            height = 0.0f;
    uint32_t         technique = MAP_WATER_TECHNIQUE_NONE;
    uint32_t         layer = 0;           // the noise layer the model shows
    HGrTexture       textureColor = nullptr;
    HGrTexture       textureFresnel = nullptr;
    HGrTexture       textureNoise[MAP_WATER_NOISE_LAYERS] = {};
    HGrTexture       texturePattern = nullptr;
    HGrTexture       texturePerturbation = nullptr;
    HGrTexture       textureReflect = nullptr;
    uint32_t         reflectWidth = 0, reflectHeight = 0;
    HGrTexture       textureSpecular = nullptr;
    uint32_t         visible = 1;
    // Device registers of the shader techniques' constants (looked up on
    // first use): MAP_WATER_CONST_*.
    uint32_t         constRegister[5] = {};
    bool             constLooked = false;
};

enum : uint32_t {
    MAP_WATER_CONST_ABSORPTION,
    MAP_WATER_CONST_FRESNEL,
    MAP_WATER_CONST_PATTERN,
    MAP_WATER_CONST_SPECULAR,
    MAP_WATER_CONST_PERTURBATION,  // the perturbation's scale: the pixel programs have no bump matrix
};
extern const char* const g_mapWaterConstNames[5];

// Which technique the settings ask for (1 to 4).
uint32_t MapWaterWantedTechnique(const MapWaterParams& params);
// Whether technique t draws the reflection target.
bool     MapWaterUsesReflection(uint32_t technique);
// Advances the four wave phases (process-wide) by dt and answers the
// water's z: 2 x the weighted sum of their sines x amplitude - height.
float    MapWaterWaveStep(float dt, float amplitude, float height);
void     MapWaterResetWaves();  // tests: phases and scroll offsets back to 0
// The reflection target's size for a display of w x h and the quality
// (after the video-memory fallback); 0 x 0 for a display under 2 x 2.
void     MapWaterReflectSize(uint32_t quality, uint32_t displayW, uint32_t displayH, uint32_t* w, uint32_t* h);
// Generated textures, level by level: fresnel A8 256 x 4, specular L8 and
// perturbation VU88 256 x 256, each with its full mip chain.
uint8_t** MapWaterBuildFresnel();
uint8_t** MapWaterBuildSpecular();
uint8_t** MapWaterBuildPerturbation();
// The disc of 385 vertices (position, normal) and 2142 indices.
constexpr uint32_t MAP_WATER_DISC_VERTICES = 385;
constexpr uint32_t MAP_WATER_DISC_INDICES = 2142;
void MapWaterBuildDisc(float radius, float (*vertices)[6], uint16_t* indices);
// Reads the chunk: quality (1 high) and the noise names copied into
// `names` (name, 0, ...).  False when the list is refused.
bool MapWaterParse(uint32_t bytes, const void* data, const wchar_t* names, uint32_t* quality,
                   TArray<wchar_t>* noiseNames);

// Process-wide clocks: they keep running across maps.
struct MapWaterClock {
    float wavePhase[4];
    float patternOffset[2];
    float perturbOffset[2];
    float noisePosition;
};
extern MapWaterClock g_mapWaterClock;
// Closes a handle the water holds and forgets it.
template <class H> void MapWaterClose(H& handle) {
    if (handle)
        HandleClose(handle);
    handle = nullptr;
}
uint32_t MapWaterLevels(uint32_t width, uint32_t height);  // of a full mip chain
// Closes the model, the materials and every texture but the reflection
// target; the next update builds again.
void     MapWaterInvalidate(MapWater* water);

// The built-in shader material of technique 3 (pass 1 over perturbation,
// reflection, fresnel, pattern) or 4 (and pass 2, with the specular as a
// fifth texture), as an "AMAT" file image; null for the others.
struct MapWaterMaterialBytes {
    const uint8_t* data;
    uint32_t       bytes;
};
MapWaterMaterialBytes MapWaterGetMaterialBytes(uint32_t technique);
