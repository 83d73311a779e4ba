// The map's water (chunk kind 6): one disc at the water height that moves
// with slow waves, drawn with the best of five techniques the device takes
// (pattern only; reflection with noise layers; reflection bent by a bump
// texture; and the two program techniques that add a fresnel falloff and a
// sun highlight), with a mirrored reflection rendered into a texture.
//
// The chunk is untrusted: a payload of another version or too short reads
// as low reflection quality, and a dependency list other than 32 non-empty
// names is refused (the list is never read past its end).  Everything else
// is built lazily by the first update.  Main thread only.
#pragma once

#include "engine/gr/grmodelops.h"
#include "base/rtl/array.h"

#include <stdint.h>

struct MapWater;

// The per-frame settings the environment blends and hands over.
struct MapWaterParams {
    float    height;            // positive up; the plane's z is its negation
    float    radius;            // disc radius; a change rebuilds everything
    float    waveAmplitude;
    float    noiseScale;        // scale of texture transform 2; animates the noise layers
    float    bumpScale;         // > 0 asks for the bump technique or better
    float    noiseSpeed;        // perturbation scroll speed
    float    patternScale;
    float    patternSpeed;
    float    fresnel;           // > 0 asks for a program technique
    float    specular;          // non-zero asks for the sun highlight
    float    specularSize;
    float    windX, windY;      // scroll direction
    uint32_t absorptionColor;   // bytes blue, green, red, alpha (an ARGB word)
    uint32_t patternColor;      // the same; also the model's colour
};

constexpr uint32_t MAP_WATER_NOISE_LAYERS = 32;
constexpr uint32_t MAP_WATER_TECHNIQUES = 5;
constexpr uint32_t MAP_WATER_TECHNIQUE_NONE = 5;
constexpr uint32_t MAP_WATER_VERSION = 1;

// Chunk table entries.  Import: null when the dependency list is refused.
MapWater* MapWaterCreate();
MapWater* MapWaterImport(uint32_t bytes, const void* data, const wchar_t* names);
void      MapWaterDestroy(MapWater* water);

// Per frame, from the environment's update: dt in seconds; target the
// camera's target point; sunDir and sunColor (ARGB word, blue in the low
// byte) the environment light's.  *needReflection: the technique uses the
// reflection target and the colours let it show.
void  MapWaterUpdate(MapWater* water, float dt, const float target[3], const float sunDir[3], uint32_t sunColor,
                     const MapWaterParams& params, int32_t* needReflection);
float MapWaterGetHeight(const MapWater* water);  // z of this frame
// Appends the disc when it is visible.
void  MapWaterAddModel(MapWater* water, TArray<HGrModel>* renderList);
// Renders the reflection models into the reflection target, clipped at
// the water plane.
void  MapWaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models);

// Texture names (empty: the built-in texture); each change rebuilds on the
// next update.  Quality 1 high, 0 low.
void MapWaterSetPatternFile(MapWater* water, const wchar_t* name);
void MapWaterSetPerturbationFile(MapWater* water, const wchar_t* name);
void MapWaterSetReflectQuality(MapWater* water, uint32_t quality);
