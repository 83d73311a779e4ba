// A stand-in for the model module behind the builders' model creation: it
// keeps the geosets and materials a builder handed over, so tests can read
// the geometry and the textures of a built model.
#pragma once

#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>
#include <vector>

class FakeModel : public CHandleObject {
public:
    ~FakeModel() override {
        for (CIGrGeoset* geoset : geosets)
            IGrGeosetRelease(geoset);
        for (CIGrMaterial* material : materials)
            material->Release();
        --s_live;
    }
    std::vector<CIGrGeoset*>   geosets;
    std::vector<CIGrMaterial*> materials;
    uint32_t sortGroup = 0;
    bool     transformReset = false;

    static constexpr uint32_t KEY = HandleKey("tfmd");
    static inline int s_live = 0;

    static FakeModel* Of(HGrModel model) { return static_cast<FakeModel*>(HandleGetObject(model, KEY)); }

    static HGrModel Create(uint32_t count, CIGrGeoset* const* geosets, CIGrMaterial* const* materials) {
        auto* model = new FakeModel;
        ++s_live;
        for (uint32_t i = 0; i < count; ++i) {
            IGrGeosetAddRef(geosets[i]);
            materials[i]->AddRef();
            model->geosets.push_back(geosets[i]);
            model->materials.push_back(materials[i]);
        }
        return (HGrModel)HandleCreate(model, "HGrModel", KEY);
    }
    static void SetSortGroup(HGrModel model, uint32_t group) { Of(model)->sortGroup = group; }
    static void Reset(HGrModel model, uint32_t index) { Of(model)->transformReset |= index == 0; }

    // Installs the stand-in for the life of the object; the model module's
    // functions come back afterwards.
    struct Installed {
        Installed() : previous(IGrModelGetOps()) {
            static const GrModelOps s_ops = {Create, SetSortGroup, Reset};
            IGrModelSetOps(&s_ops);
        }
        ~Installed() { IGrModelSetOps(&previous); }
        GrModelOps previous;
    };
};

// The vertices (as floats) and indices of one geoset.
struct FakeGeometry {
    uint32_t              fvf = 0;
    uint32_t              vertexCount = 0;
    std::vector<float>    floats;
    std::vector<uint16_t> indices;
};

inline FakeGeometry FakeGeometryOf(const CIGrGeoset* geoset) {
    FakeGeometry g;
    const DdiId id = IGrGeosetGetId(geoset);
    const void* vertices = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0, vertexCount = 0;
    IGrGeosetGetVertexData(id, &g.vertexCount, &vertices, &g.fvf);
    IGrGeosetGetIndexData(id, &indexCount, &indices, &vertexCount);
    const uint32_t stride = g.fvf == 0x101 ? 5 : 8;
    g.floats.assign((const float*)vertices, (const float*)vertices + g.vertexCount * stride);
    g.indices.assign(indices, indices + indexCount);
    return g;
}

inline FakeGeometry FakeGeometryOf(HGrGeoset geoset) { return FakeGeometryOf(IGrGeosetFromHandle(geoset)); }
