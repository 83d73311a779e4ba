#include "engine/gr/grdynmodel.h"

namespace {

const GrDynModelAccess* s_access;

}  // namespace

void IGrDynModelSetAccess(const GrDynModelAccess* access) { s_access = access; }

CIGrIdObject* IGrDynModelFromHandle(HGrModel model) {
    // The model module's handle derives from HandleRecord alone.
    return IGrIdFromHandle(reinterpret_cast<const HandleRecord*>(model), GR_MODEL_KEY, DDI_ID_MODEL);
}

uint32_t IGrDynModelGetUserData(CIGrIdObject* model) {
    return model && s_access && s_access->getUserData ? s_access->getUserData(model) : 0;
}

const GrMatrix* IGrDynModelGetSubmodelTransforms(CIGrIdObject* model, uint32_t submodel, uint32_t* count) {
    *count = 0;
    if (!model || !s_access || !s_access->getSubmodelTransforms)
        return nullptr;
    const GrMatrix* transforms = s_access->getSubmodelTransforms(model, submodel, count);
    if (!transforms)
        *count = 0;
    return transforms;
}

const GrMatrix* IGrDynModelGetNodeTransform(CIGrIdObject* model, uint32_t node) {
    return model && s_access && s_access->getNodeTransform ? s_access->getNodeTransform(model, node) : nullptr;
}

CIGrIdObject* IGrDynModelGetSubmodelGeometry(CIGrIdObject* model, uint32_t submodel) {
    return model && s_access && s_access->getSubmodelGeometry ? s_access->getSubmodelGeometry(model, submodel)
                                                              : nullptr;
}
