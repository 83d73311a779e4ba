/*
 * Holds one shared table of model functions and forwards calls through it. While an entry is
 * empty, creation answers null and the other two calls do nothing.
 */
#include "engine/gr/grmodelops.h"

namespace {
GrModelOps s_ops = {};
}

void IGrModelSetOps(const GrModelOps* ops) {
    // The table is copied, so the caller's struct may go away afterwards.
    if (ops)
        s_ops = *ops;
    else
        s_ops = {};
}

bool IGrModelOpsInstalled() { return s_ops.create != nullptr; }

GrModelOps IGrModelGetOps() { return s_ops; }

HGrModel IGrModelCreateFrom(uint32_t count, CIGrGeoset* const* geosets, CIGrMaterial* const* materials) {
    return s_ops.create ? s_ops.create(count, geosets, materials) : nullptr;
}

void IGrModelSetSortGroup(HGrModel model, uint32_t group) {
    if (s_ops.setSortGroup && model)
        s_ops.setSortGroup(model, group);
}

void IGrModelResetCombinedTransform(HGrModel model, uint32_t index) {
    if (s_ops.resetCombinedTransform && model)
        s_ops.resetCombinedTransform(model, index);
}
