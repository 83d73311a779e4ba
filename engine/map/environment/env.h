// The map's environment (chunk kind 9): the global and tagged settings
// records, blended every frame by the viewer's position into the current
// settings that drive the haze, post-processing, wind, the environment
// light, the sky, the cloud layers and a fireworks show.
//
// Main thread only.  The records come from untrusted chunk data and are
// checked on import (envdata.h); every record index used afterwards is
// checked again where it is looked up.
#pragma once

#include "engine/gr/grlight.h"
#include "engine/gr/grmodelops.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/map.h"

#include <stdint.h>

struct Environment;
struct MapWater;
struct Terrain;

// Lifecycle.  Create: the built-in defaults, no tagged records.  Import:
// null when the chunk is refused.
Environment* EnvCreate(const MapRect& mapRect, MapWater* water = nullptr);
Environment* EnvImport(const MapRect& mapRect, uint32_t bytes, const void* data, const wchar_t* strings,
                       Terrain* terrain, MapWater* water);
void         EnvDestroy(Environment* env);

// Per frame.  dt in seconds; position: the viewer (z the negated altitude);
// view: the view direction.  The water (may be null) gets the blended water
// settings: water texture 1 is its pattern, texture 2 its perturbation.
void EnvUpdate(Environment* env, MapWater* water, float dt, const float position[3], const float view[3]);
// Appends the cloud layers, the sky and a running show's model.
void EnvRender(Environment* env, const float position[3], TArray<HGrModel>* renderList);

// Copies toTag's settings into fromTag's record (or the global record when
// fromTag names none).  A missing toTag, or one naming the global record, is
// logged and changes nothing.  The change is immediate; time is unused.
void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float time);
void EnvFireworksStart(Environment* env, const wchar_t* const particleTextures[4], const wchar_t* skyTexture,
                       const wchar_t* soundFile, bool alternateColors);
void EnvFireworksStop(Environment* env);
bool EnvFireworksIsRunning(const Environment* env);
void EnvSetFogScale(float scale);  // at least 0.1

// Accessors of the current settings.
struct EnvLightValues {
    uint32_t ambientColor;  // low three bytes blue, green, red
    float    ambientIntensity;
    uint32_t diffuseColor;
    float    diffuseIntensity;
    float    angle;
};
const EnvData* EnvGetCurrent(const Environment* env);
float          EnvGetWaterLevel(const Environment* env);
float          EnvGetFogDistance(const Environment* env);
EnvColor3      EnvGetFogColor(const Environment* env);
void           EnvGetLight(const Environment* env, EnvLightValues* out);
void           EnvGetMapLight(const Environment* env, EnvLightValues* out);
const float*   EnvGetLightDirection(const Environment* env);
// Also made the graphics core's current zone: 0 the device's global zone
// (null), 1 the view-following zone, 2 the sun's copy.
HGrLightZone   EnvGetLightZone(Environment* env, uint32_t zone);
uint32_t       EnvGetWaterType(const Environment* env);
uint32_t       EnvGetWaterFlags(const Environment* env);
int32_t        EnvGetWaterResult(const Environment* env);
float          EnvGetWindStrength(const Environment* env);
const float*   EnvGetWindDirection(const Environment* env);
