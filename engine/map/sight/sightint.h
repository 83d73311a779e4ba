// Sight internals: the stored records, the sight data and object, the solid
// tests and the tree build.
#pragma once

#include "base/rtl/hash.h"
#include "engine/map/sight/sight.h"
#include "engine/model/mdlcollide.h"

// ---- sight.cpp ----
// Sub-chunk tags of the expanded chunk.
enum : uint32_t {
    ST_CHUNK_TREE       = 0,
    ST_CHUNK_PLACEMENTS = 1,
    ST_CHUNK_MODELS     = 2,
};

// One placed model: its model's byte offset, the world-to-model matrix in
// rows (x' = m0 x + m1 y + m2 z + m3, ...) and its key (-1: none).
struct StPlacement {
    uint32_t model;
    float    m[12];
    int32_t  key;
};
static_assert(sizeof(StPlacement) == 56, "stored layout");

// Tree node as stored: child offsets (0: none), split, count, indices.
constexpr uint32_t ST_NODE_BYTES = 16;

struct StKeyNode {
    CHashLink link;
    int32_t   key;
    uint32_t  index;
};

struct StData {
    uint32_t               refCount = 0;
    MapRect                rects[2] = {};
    TArray<uint8_t>        tree;
    TArray<StPlacement>    placements;
    TArray<uint8_t>        models;
    TArray<StKeyNode*>     keyNodes;
    THashTable<StKeyNode>  keys;
    // World units per model unit at most, over every placement: how far a
    // thick query reaches beyond a placement's ground extent per unit of
    // radius.
    float                  reach = 1.0f;
};

struct Sight {
    StData*          data;
    TArray<uint32_t> stamps;
    TArray<uint32_t> states;
    uint32_t         counter;
};

// Tests one placement's selected solids against the whole segment, lowering
// *fraction on a nearer hit.
void StTestPlacement(const Sight* sight, uint32_t index, const Vec3& a, const Vec3& b, uint32_t flags,
                     float radius, float* fraction);

// ---- the build's inputs ----
// A placed object handed to the build: model name, position, the two
// orientation vectors (forward, up), scale and key (-1: none).
struct StBuildInput {
    const wchar_t* name;
    float          position[3];
    float          forward[3];
    float          up[3];
    float          scale;
    int32_t        key;
};

// The solids of a model by name, appended (per solid its flags and plane
// count, and its planes); false when the model has no collision data.
typedef bool (*StSolidSourceProc)(const wchar_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                                  TArray<ModelHullPlane>* planes, void* param);
// ---- sightmodel.cpp ----
// The model module's collision hulls.
bool StModelSolids(const wchar_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                   TArray<ModelHullPlane>* planes, void* param);
// The model module's placement frame (model to world, in rows).
void StPlacementFrame(const float position[3], const float forward[3], const float up[3], float scale,
                      float rows[3][4]);

// ---- sightbuild.cpp ----
// Builds the three sub-chunk payloads (tree, placements, models).
void StBuild(const MapRect& rect, const StBuildInput* inputs, uint32_t count, StSolidSourceProc source,
             void* sourceParam, TArray<uint8_t>* tree, TArray<uint8_t>* placements, TArray<uint8_t>* models);
