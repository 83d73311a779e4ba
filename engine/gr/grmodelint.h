// Models inside the graphics core: the model object, its submodel records
// (also the render items the renderer sorts), the combiner state and the
// entries the renderer, the fonts and the back end use.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"

#include <stdint.h>

class CIGrTransformState;

struct GrSubmodelConstant {
    uint32_t key;
    float    value[4];
};

struct GrSubmodel {
    DdiId            model;
    uint32_t         index;
    DdiId            dynamicId;       // DDI_INVALID_ID for a geoset
    DdiId            geosetId;        // DDI_INVALID_ID for dynamic geometry
    uint32_t         sortOrder;       // 1 to 16
    float            depth;           // written when queued
    DdiId            shader;
    uint32_t         shaderFlags;
    DdiId            collage;
    uint32_t         materialFlags;
    DdiId            transformState;  // written when queued
    uint32_t         colour;
    CIGrLightZone*   lightZone;       // written when queued (the model holds the reference)
    CIGrLightZone*   lightZone2;      // none
    GrBound          worldBound;
    uint32_t         lightSet;        // written by the renderer
    TArray<GrSubmodelConstant> constants{12};
    CIGrDynGeometry* dynamic;         // one reference, or none
    CIGrGeoset*      geoset;          // one reference, or none
    CIGrGeoset*      query;           // a second reference to the geoset, for ray queries
    CIGrMaterial*    material;        // one reference
    uint32_t         visible;
};

// Shader flag of the items that take lights (from material flag 0x1000000).
constexpr uint32_t GR_SHADER_LIT = 0x80000;
constexpr uint32_t GR_MATERIAL_HALF_COLOUR = 0x2000;

struct GrSphere {
    float x, y, z, r;
};

struct CIGrCombiner {
    struct DynBound {
        CIGrDynGeometry* geometry;  // the submodel holds the reference
        uint32_t         slot;
    };
    TArray<DynBound>  m_dynasetToBound;
    TArray<GrBound>   m_combinedBound;
    uint32_t          m_combinedDirty = 0;
    TArray<uint32_t>  m_groupRange;
    TArray<GrMatrix>  m_combined;
    TArray<GrSphere>  m_combinedTransformedBound;
    TArray<uint32_t>  m_instructions;
    TArray<uint32_t>  m_worldToCombined;
};

void IGrCombinerBuild(CIGrCombiner* combiner, uint32_t count, GrSubmodel* submodels);
void IGrCombinerUpdate(CIGrCombiner* combiner, uint32_t count, GrSubmodel* submodels, uint32_t userData);
// Slot count of a submodel and its first combined matrix.
const GrMatrix* IGrCombinerGetRange(const CIGrCombiner* combiner, uint32_t submodel, uint32_t* count);
void IGrCombinerSaveTransforms(const CIGrCombiner* combiner, TArray<GrMatrix>* saved);
void IGrCombinerRestoreTransforms(CIGrCombiner* combiner, uint32_t count, const GrMatrix* saved);

class CIGrModel : public CIGrIdObject {
public:
    CIGrModel() : CIGrIdObject(DDI_ID_MODEL) {}
    ~CIGrModel() override;

    bool NeedsUpdate() const { return m_combiner.m_combinedDirty || m_combiner.m_dynasetToBound.Count(); }
    void Update() { IGrCombinerUpdate(&m_combiner, m_submodel.Count(), m_submodel.Ptr(), m_userData); }

    uint32_t             m_cachedCount = 0;
    CIGrCombiner         m_combiner;
    uint32_t             m_userData = 0;
    CIGrTransformState*  m_frustum = nullptr;  // one reference
    CIGrLightZone*       m_lightZone = nullptr;  // one reference
    uint32_t             m_layer = 0;
    TArray<GrMatrix>     m_texTransform1;
    uint32_t             m_renderRefCount = 0;
    TArray<GrSubmodel>   m_submodel;
    TArray<GrMatrix>     m_texTransform0;
};

CIGrModel* IGrModelFromHandle(HGrModel model);
// One reference for the caller (fonts); geometries are geosets or dynamic geometry.
CIGrModel* IGrModelCreate(uint32_t count, CIGrIdObject* const* geometries, CIGrMaterial* const* materials,
                          const uint32_t* visible, const uint32_t* colours);
void       IGrModelSetLayer(CIGrModel* model, uint32_t layer);
void       IGrModelResetTransform(CIGrModel* model, uint32_t index);
// GrModelSetTransform of a model already looked up (the bone walk).
void       IGrModelSetTransform(CIGrModel* model, uint32_t index);
uint32_t   IGrModelGetUserData(const CIGrModel* model);
uint32_t   IGrModelGetUserDataById(DdiId model);
CIGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t index);
const GrMatrix* IGrModelGetSubmodelTransforms(CIGrModel* model, uint32_t submodel, uint32_t* count);
const GrMatrix* IGrModelGetWorldTransform(CIGrModel* model, uint32_t index);
const GrSphere* IGrModelGetTransformedBounds(CIGrModel* model, uint32_t* count);
const GrMatrix* IGrModelGetTextureTransforms(CIGrModel* model, uint32_t* count);
const GrMatrix* IGrModelGetTextureTransforms1(CIGrModel* model, uint32_t* count);
// Upcalls of the back end's draw path (models by device id).
void IGrModelGetConstants(DdiId model, uint32_t submodel, uint32_t* count, const DdiMatConst** constants);
const GrMatrix* IGrModelGetTransformsById(DdiId model, uint32_t submodel, uint32_t* count);
const float* IGrModelGetGroupMatrices(DdiId model, uint32_t submodel, uint32_t* count);
const float (*IGrModelGetDepthPlanes(DdiId state, DdiId model, uint32_t submodel, uint32_t* count))[4];
void IGrModelGetPerturbMatrices(DdiId model, uint32_t count, const uint32_t* transforms, float (*out)[4]);
void IGrModelGetTexMatrices(DdiId model, uint32_t count, const uint32_t* transforms, const uint32_t* flags3d,
                            float (*out)[4][4]);
// Live model objects, for tests.
uint32_t   IGrModelGetCount();
// The reports of bad transforms start over (tests).
void       IGrModelResetBadTransformReports();

// The render queue: one row a device.  Queueing takes a reference and a
// render count on the model until IGrModelQueueRelease for that device.
struct GrQueueStats {
    uint32_t considered, queued, triangles, vertices, transforms;
};
void IGrModelQueue(DdiId device, CIGrModel* model, float* layerTriangles, uint32_t layerMask, uint32_t flags,
                   TArray<GrSubmodel*>* sortLists);
void IGrModelQueueRelease(DdiId device);
void IGrModelGetQueueStats(GrQueueStats* stats);
