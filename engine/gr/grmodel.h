// Graphics models: the unit the renderer draws.  A model is a fixed list of
// submodels, each a geometry (a geoset or dynamic geometry) with a material,
// a colour and a visibility flag, plus what the draw needs: the world
// transforms that move its groups (combined per group by the combiner), two
// arrays of texture transforms, the captured transform state, a light zone,
// a layer and the caller's user data.
//
// Models are drawn by GrDeviceRenderModels (grrender.h), which queues them
// until the device's sub-frame ends.  The queue holds a reference: a model
// closed while queued lives until then.  Changes that would leave queued
// items pointing at released data (transform capture, light zone, geometry,
// material) are refused while the model is queued.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>

constexpr uint32_t GR_MODEL_KEY = HandleKey("grmd");
constexpr uint32_t GR_MODEL_LAYERS = 9;

// Any geometry handle (geoset, dynamic vertex set, effect geometry).
typedef HandleRecord* HGrGeometry;

struct GrRowVec {
    float x, y, z, w;
};
struct GrTexRowVec {
    float x, y, z;
};

// Creation.  visible and colours may be null (visible, 0xFFFFFFFF).
HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometries, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colours);
// Merges the geosets, each placed by its world rows, into one geoset drawn
// with one material.  texGenModes: a 4-bit field a texture set, 1 = the
// placement's x, y as constant coordinates, 2 = (0, 0).
HGrModel GrModelCreateEx(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                         const GrRowVec* xWorldTransform, const GrRowVec* yWorldTransform,
                         const GrRowVec* zWorldTransform, const GrTexRowVec* xTextureTransform,
                         const GrTexRowVec* yTextureTransform, uint32_t texGenModes);
HGrModel GrModelClone(HGrModel model);

// Settings.
void GrModelSetColor(HGrModel model, const uint32_t& colour);
void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const uint32_t& colour);
void GrModelSetAlpha(HGrModel model, uint32_t alpha);  // the low byte
void GrModelSetVisible(HGrModel model, uint32_t visible);
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible);
void GrModelSetUserData(HGrModel model, uint32_t value);
void GrModelSetLayer(HGrModel model, uint32_t layer);
void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t key, const float value[4]);
// World transform index from the current world matrix; one that is not
// finite or lies 1,000,000 or more out becomes the identity.
void GrModelSetTransform(HGrModel model, uint32_t index);
void GrModelLoadTransform(HGrModel model, uint32_t index);
void GrModelSetTextureTransform(HGrModel model, uint32_t index);
void GrModelSetTextureTransform1(HGrModel model, uint32_t index);
void GrModelCaptureTransform(HGrModel model);
void GrModelCaptureTransforms(uint32_t count, const HGrModel* models);
void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone);
void GrModelsUseGlobalLightZone(uint32_t count, const HGrModel* models);
void GrModelSetGeometry(HGrModel model, uint32_t index, HGrGeometry geometry);
void GrModelSetGeometries(HGrModel model, uint32_t count, const HGrGeometry* geometries);
// Rewrites a geoset submodel's vertices in place (GrGeosetSetVertices) and
// its bounds with them: a model whose shape moves each frame (a bar's fill)
// is kept instead of built again.  Refused (false) as the geoset refuses
// and for dynamic geometry; while the model is queued for drawing it is
// refused quietly (no assertion), for the caller to build a new model.
bool GrModelSetSubmodelVertices(HGrModel model, uint32_t index, uint32_t vertexCount, const void* vertices);
void GrModelSetMaterial(HGrModel model, uint32_t index, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material);
void GrModelsCacheAddRef(uint32_t count, const HGrModel* models);
void GrModelsCacheRelease(uint32_t count, const HGrModel* models);

// Queries.  flags bit 0: translucent submodels are passed by.
// The box around the visible submodels of the models as last placed (their
// world bounds); false, and nothing written, when there is none.
bool GrModelsGetBox(uint32_t count, const HGrModel* models, GrVec3* minimum, GrVec3* maximum);
bool GrModelIntersectRay(HGrModel model, const GrVec3& start, const GrVec3& direction, float slope, float* dist,
                         uint32_t flags);
