// What the effect geometries (cloth, clouds) read of the model that drives
// them: its user value, the combined transforms of a submodel's groups, the
// combined transform of a node and a submodel's geometry.  The model module
// answers through a table of entries it installs at start-up; until it has,
// every read gives a neutral answer (no transforms, no geometry) and the
// geometries skip what needs the model.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

#include <stdint.h>

// Models share this handle type with the model module (key "grmd", type 5).
struct HGrModel__;
typedef HGrModel__* HGrModel;

constexpr uint32_t GR_MODEL_KEY = HandleKey("grmd");

struct GrDynModelAccess {
    uint32_t        (*getUserData)(CIGrIdObject* model);
    // The combined transforms of the submodel's groups; null and 0 for a
    // submodel the model does not have.
    const GrMatrix* (*getSubmodelTransforms)(CIGrIdObject* model, uint32_t submodel, uint32_t* count);
    // Null for a node the model does not have.
    const GrMatrix* (*getNodeTransform)(CIGrIdObject* model, uint32_t node);
    // The submodel's geometry object (dynamic geometry, geoset, ...); null
    // for a submodel the model does not have.
    CIGrIdObject*   (*getSubmodelGeometry)(CIGrIdObject* model, uint32_t submodel);
};

// The table stays the caller's; null removes it.
void IGrDynModelSetAccess(const GrDynModelAccess* access);

// The model object of a handle (key "grmd", type 5), or null after the
// module's report of a missing object or another type.
CIGrIdObject*   IGrDynModelFromHandle(HGrModel model);
uint32_t        IGrDynModelGetUserData(CIGrIdObject* model);
const GrMatrix* IGrDynModelGetSubmodelTransforms(CIGrIdObject* model, uint32_t submodel, uint32_t* count);
const GrMatrix* IGrDynModelGetNodeTransform(CIGrIdObject* model, uint32_t node);
CIGrIdObject*   IGrDynModelGetSubmodelGeometry(CIGrIdObject* model, uint32_t submodel);
