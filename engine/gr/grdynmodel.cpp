/*
 * Forwards each read of a model to a table of function pointers: the one last set or, when that is
 * null, the default. Every reader fetches the table through Access again, so a change takes effect
 * at the next call, and answers zero or null when the model or the table is null.
 */
#include "engine/gr/grdynmodel.h"

namespace {

const GrDynModelAccess* s_access;

const GrDynModelAccess* Access() { return s_access ? s_access : IGrDynModelDefaultAccess(); }

}  // namespace

void IGrDynModelSetAccess(const GrDynModelAccess* access) { s_access = access; }

CIGrIdObject* IGrDynModelFromHandle(HGrModel model) {
    return IGrIdFromHandle(model, GR_MODEL_KEY, DDI_ID_MODEL);
}

uint32_t IGrDynModelGetUserData(CIGrIdObject* model) {
    const GrDynModelAccess* access = Access();
    return model && access ? access->getUserData(model) : 0;
}

const GrMatrix* IGrDynModelGetSubmodelTransforms(CIGrIdObject* model, uint32_t submodel, uint32_t* count) {
    *count = 0;
    const GrDynModelAccess* access = Access();
    const GrMatrix* transforms = model && access ? access->getSubmodelTransforms(model, submodel, count) : nullptr;
    // An entry may have written a count and still returned null; clearing it keeps a loop over the
    // count from indexing a null pointer.
    if (!transforms)
        *count = 0;
    return transforms;
}

const GrMatrix* IGrDynModelGetNodeTransform(CIGrIdObject* model, uint32_t node) {
    const GrDynModelAccess* access = Access();
    return model && access ? access->getNodeTransform(model, node) : nullptr;
}

CIGrIdObject* IGrDynModelGetSubmodelGeometry(CIGrIdObject* model, uint32_t submodel) {
    const GrDynModelAccess* access = Access();
    return model && access ? access->getSubmodelGeometry(model, submodel) : nullptr;
}
