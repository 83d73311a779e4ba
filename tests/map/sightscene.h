// Sight scenes for tests and benchmarks: stand-in models with solids, a
// random field of their placements built by the client's tree build, and
// random segments over it.
#pragma once

#include "base/rtl/str.h"
#include "engine/map/sight/sightint.h"
#include "sightwriter.h"

#include <math.h>

#include <random>
#include <vector>

namespace sights {

struct FakeModel {
    const wchar_t*            name;
    std::vector<sightw::Solid> solids;
};

// Boxes of several sizes, a wedge, a slab with no ground area, and a model
// with a degenerate solid (three planes, no corners).
inline std::vector<FakeModel> FakeModels() {
    std::vector<FakeModel> models = {
        {L"crate.mdl", {sightw::Box(8, 20)}},
        {L"Tower.mdl", {sightw::Box(8, 60), sightw::Box(4, 90)}},
        {L"wedge.mdl", {{12, {{0, 0, 1, -40}, {0, 0, -1, -40}, {-1, 0, 0, -30}, {0.6f, 0.8f, 0, -10}, {0.6f, -0.8f, 0, -10}}}}},
        {L"post.mdl", {{8, {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, -5}, {0, -1, 0, -5}, {0, 0, 1, -50}, {0, 0, -1, -50}}}}},
        {L"broken.mdl", {sightw::Box(8, 10), {8, {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1}}}}},
    };
    return models;
}

inline bool FakeSource(const wchar_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* counts,
                TArray<ModelHullPlane>* planes, void* param) {
    for (const FakeModel& m : *(const std::vector<FakeModel>*)param) {
        if (StrCmpI(m.name, name))
            continue;
        for (const sightw::Solid& s : m.solids) {
            flags->Add(s.flags);
            counts->Add((uint32_t)s.planes.size());
            for (const sightw::Plane& p : s.planes)
                planes->Add({{p[0], p[1], p[2]}, p[3]});
        }
        return true;
    }
    return false;
}

inline std::vector<uint8_t> BuildChunk(const std::vector<StBuildInput>& inputs,
                                       const MapRect& rect = {-3072, -3072, 3072, 3072}) {
    std::vector<FakeModel> models = FakeModels();
    TArray<uint8_t> tree, placements, modelBytes;
    StBuild(rect, inputs.data(), (uint32_t)inputs.size(), FakeSource, &models, &tree, &placements, &modelBytes);
    sightw::Parts parts;
    parts.tree.b.assign(tree.Ptr(), tree.Ptr() + tree.Count());
    parts.placements.b.assign(placements.Ptr(), placements.Ptr() + placements.Count());
    parts.models.b.assign(modelBytes.Ptr(), modelBytes.Ptr() + modelBytes.Count());
    return sightw::Expanded(parts);
}

inline StBuildInput Input(const wchar_t* name, float x, float y, float z, float angle, float scale, int32_t key = -1) {
    return {name, {x, y, z}, {cosf(angle), sinf(angle), 0}, {0, 0, -1}, scale, key};
}

inline float Uniform(std::mt19937* r, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(*r); }

// Placements of every stand-in model over the map, keyed by their number.
inline std::vector<StBuildInput> RandomScene(std::mt19937* r, int count) {
    const wchar_t* names[] = {L"crate.mdl", L"TOWER.mdl", L"wedge.mdl", L"post.mdl", L"broken.mdl"};
    std::vector<StBuildInput> inputs;
    for (int i = 0; i < count; ++i)
        inputs.push_back(Input(names[(*r)() % 5], Uniform(r, -3000, 3000), Uniform(r, -3000, 3000),
                               Uniform(r, -40, 40), Uniform(r, 0, 6.2832f), Uniform(r, 0.5f, 3), i));
    return inputs;
}

// Segment i: mostly short, every third across much of the map, some along
// the x axis.
inline void RandomSegment(std::mt19937* r, int i, Vec3* a, Vec3* b) {
    *a = {Uniform(r, -3072, 3072), Uniform(r, -3072, 3072), Uniform(r, -150, 150)};
    const float reach = i % 3 ? 400.0f : 6000.0f;
    *b = {a->x + Uniform(r, -reach, reach), a->y + Uniform(r, -reach, reach), Uniform(r, -150, 150)};
    if (i % 17 == 0)
        b->y = a->y;
}

}  // namespace sights
