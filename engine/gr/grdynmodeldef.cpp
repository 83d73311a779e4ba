#include "engine/gr/grdynmodel.h"

#include "engine/gr/grmodelint.h"

namespace {

// The model module's own models.  Indices come from model data (a cloth's
// obstacle nodes, an emitter's submodels): one the model does not have is
// answered with nothing rather than the module's assertion.
const GrDynModelAccess s_modelAccess = {
    [](CIGrIdObject* model) { return IGrModelGetUserData(static_cast<CIGrModel*>(model)); },
    [](CIGrIdObject* model, uint32_t submodel, uint32_t* count) -> const GrMatrix* {
        auto* m = static_cast<CIGrModel*>(model);
        *count = 0;
        return submodel < m->m_submodel.Count() ? IGrModelGetSubmodelTransforms(m, submodel, count) : nullptr;
    },
    [](CIGrIdObject* model, uint32_t node) -> const GrMatrix* {
        auto* m = static_cast<CIGrModel*>(model);
        if (m->m_combiner.m_combinedDirty)
            m->Update();
        return node < m->m_combiner.m_worldToCombined.Count() ? IGrModelGetWorldTransform(m, node) : nullptr;
    },
    [](CIGrIdObject* model, uint32_t submodel) -> CIGrIdObject* {
        auto* m = static_cast<CIGrModel*>(model);
        return submodel < m->m_submodel.Count() ? IGrModelGetSubmodelGeometry(m, submodel) : nullptr;
    },
};

}  // namespace

const GrDynModelAccess* IGrDynModelDefaultAccess() { return &s_modelAccess; }
