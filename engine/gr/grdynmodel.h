// What the effect geometries (cloth, clouds) read of the model that drives
// them: its user value, the combined transforms of a submodel's groups, the
// combined transform of a node and a submodel's geometry.  The reads go
// through a table of entries: the model module's by default, a stand-in's in
// tests.  A submodel or node the model does not have reads as nothing, and
// the geometries skip what needs it.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"

#include <stdint.h>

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

// The table stays the caller's; null goes back to the model module's.
void IGrDynModelSetAccess(const GrDynModelAccess* access);
// The model module's table.
const GrDynModelAccess* IGrDynModelDefaultAccess();

// The model object of a handle (key "grmd", type 5), or null after the
// module's report of a missing object or another type.
CIGrIdObject*   IGrDynModelFromHandle(HGrModel model);
uint32_t        IGrDynModelGetUserData(CIGrIdObject* model);
const GrMatrix* IGrDynModelGetSubmodelTransforms(CIGrIdObject* model, uint32_t submodel, uint32_t* count);
const GrMatrix* IGrDynModelGetNodeTransform(CIGrIdObject* model, uint32_t node);
CIGrIdObject*   IGrDynModelGetSubmodelGeometry(CIGrIdObject* model, uint32_t submodel);
