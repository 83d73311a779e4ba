// The environment's parts: the weight lists shared by the sky and the cloud
// layers, the environment light, the sky, the cloud layers and the
// component itself.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprog.h"
#include "engine/gr/grtex.h"
#include "engine/map/environment/env.h"
#include "engine/services/partition/partition.h"

struct Fireworks;
struct Environment;

// Closes a handle the environment owns and clears the slot.
template <class H> inline void EnvClose(H& handle) {
    if (handle)
        HandleClose(handle);
    handle = nullptr;
}

// The vertex of the sky and cloud geometry (format 0x109: position, colour,
// one texture-coordinate set).
constexpr uint32_t ENV_VERTEX_FVF = 0x109;
struct EnvVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};
static_assert(sizeof(EnvVertex) == 24, "vertex layout of format 0x109");

// ---- Weight lists (envweights in env.cpp) ----
struct EnvWeight {
    int32_t index;  // ENV_GLOBAL_INDEX for the global record
    float   weight;
};

constexpr uint32_t ENV_MAX_LAYERS = 2;

// The records a layer set was built from.  Compared whole, so no two
// selections share a key (a key folded into one word would let record 1
// after record 0 equal record 256).
struct EnvLayerKey {
    int32_t count;  // ENV_KEY_RESET forces a rebuild
    int32_t index[ENV_MAX_LAYERS];
};
constexpr int32_t ENV_KEY_RESET = -2;

inline bool operator==(const EnvLayerKey& a, const EnvLayerKey& b) {
    if (a.count != b.count)
        return false;
    for (int32_t i = 0; i < a.count && i < (int32_t)ENV_MAX_LAYERS; ++i)
        if (a.index[i] != b.index[i])
            return false;
    return true;
}

// Adds to the entry of that index, or appends one.
void EnvWeightsAdd(TArray<EnvWeight>* list, int32_t index, float weight);
void EnvWeightsScale(TArray<EnvWeight>* list, float factor);
// Heaviest first; beyond two entries keeps two, renormalised to sum 1; the
// key of what is kept.
EnvLayerKey EnvWeightsKeep(TArray<EnvWeight>* list);

// ---- Environment light (envlight.cpp) ----
struct EnvLight {
    HGrLight     fill = nullptr;   // in zone A, follows the view
    HGrLightZone zoneA = nullptr;
    HGrLight     sun = nullptr;    // the device's global zone
    float        direction[3] = {};
    HGrLight     sun2 = nullptr;   // in zone B
    HGrLightZone zoneB = nullptr;
};

constexpr float ENV_FILL_INTENSITY = 0.35f;

void         EnvLightStart(EnvLight* light, const MapRect& mapRect, const EnvData& lightGroup);
void         EnvLightUpdate(EnvLight* light, const float view[3], const EnvData& current, const EnvData& next);
HGrLightZone EnvLightGetZone(EnvLight* light, uint32_t zone);
void         EnvLightDestroy(EnvLight* light);

// ---- Cloud layers (envclouds.cpp) ----
constexpr uint32_t ENV_CLOUD_ALPHAS = 5;
constexpr float    ENV_CLOUD_RADIUS = 28072.0f;
constexpr float    ENV_CLOUD_DIAMETER = 56144.0f;

struct EnvClouds {
    HGrTexture        alpha[ENV_CLOUD_ALPHAS] = {};
    float             alphaHeight[ENV_CLOUD_ALPHAS] = {};
    EnvLayerKey       key = {ENV_KEY_RESET, {0, 0}};
    float             scrollU = 0, scrollV = 0;
    Environment*      env = nullptr;
    HGrGeoset         disc = nullptr;
    HGrModel          models[ENV_MAX_LAYERS] = {};
    TArray<EnvWeight> weights{32};
    bool              usesAlpha[ENV_MAX_LAYERS] = {};
};

void EnvCloudsUpdate(EnvClouds* clouds, float dt, const float windDirection[3]);
void EnvCloudsRender(EnvClouds* clouds, const float position[3], TArray<HGrModel>* renderList);
void EnvCloudsBuildAllAlpha(EnvClouds* clouds, Terrain* terrain);
void EnvCloudsDestroy(EnvClouds* clouds);
// The disc's vertices (format position, colour, one texture set) and
// indices, for the geoset and for tests.
void EnvCloudsBuildDisc(TArray<uint8_t>* vertices, TArray<uint16_t>* indices);
// The alpha image of one cloud height over a terrain's heights (row by row,
// gridW x gridH samples, altitude the negated value): w x h pixels of 32-bit
// ARGB.
void EnvCloudsComputeAlpha(const float* heights, uint32_t gridW, uint32_t gridH, float height, float fade,
                           uint32_t w, uint32_t h, uint32_t* pixels);

// ---- Sky (envsky.cpp) ----
constexpr float ENV_SKY_FAR = 33941.0f;

struct EnvSkyTexture {
    CHashLink  m_hashLink;
    EnvName    name;  // one pool reference
    HGrTexture texture;
};

struct EnvSky {
    EnvSky();
    ~EnvSky();
    EnvSky(const EnvSky&) = delete;
    EnvSky& operator=(const EnvSky&) = delete;

    EnvLayerKey               key = {ENV_KEY_RESET, {0, 0}};
    bool                      thirdTexture = false;
    Environment*              env = nullptr;
    float                     builtFarDist = 0;
    float                     farDist = 0;
    bool                      built = false;
    HGrModel                  dome1 = nullptr;
    HGrModel                  dome2 = nullptr;
    HGrTexture                placeholder = nullptr;
    THashTable<EnvSkyTexture> cache;
    float                     scroll1 = 0;
    float                     scroll2 = 1.5707963f;
    TArray<EnvWeight>         weights{32};
    HGrModel                  sun = nullptr;
    bool                      useShaders = false;
};

// The cached texture of a name (placeholder for none or a file that fails).
HGrTexture EnvSkyGetTexture(EnvSky* sky, EnvName name);
void       EnvSkyUpdate(EnvSky* sky, float dt, const EnvData& current, const EnvData& next);
void       EnvSkyRender(EnvSky* sky, const EnvData& skyGroup, TArray<HGrModel>* renderList);
void       EnvSkyDestroy(EnvSky* sky);
// The dome's vertices and indices (format position, colour, one texture set).
void       EnvSkyBuildDome(float farDist, TArray<uint8_t>* vertices, TArray<uint16_t>* indices);

// ---- The component (env.cpp) ----
struct Environment {
    EnvClouds    clouds;
    Fireworks*   fireworks = nullptr;
    EnvLight     light;
    EnvSky       sky;
    EnvData      current = {};  // holds its own name references
    int32_t      waterResult = 0;
    float        fogScaleInUse = 1.0f;
    float        windDirection[3] = {1, 0, 0};
    EnvRecordSet set;           // envGlobal, envArray, the tags
    EnvData      saved = {};    // the global settings while a show runs
    bool         hasSaved = false;
    IPartition   partition;
    int32_t      queryNumber = 0;
    MapRect      rect = {};
    bool         hazeSent = false;
};

// The blend of the records around (x, y) into `out` (names not referenced),
// filling the sky's and the clouds' weight lists.  No device needed.
void EnvBlend(Environment* env, float x, float y, EnvData* out);
// The partition and the current settings from the records (EnvStart
// without its graphics).
void EnvStartData(Environment* env, const MapRect& mapRect);
// The process-wide wind clock and fog scale, for tests.
void  IEnvResetClock();
float IEnvGetFogScale();
