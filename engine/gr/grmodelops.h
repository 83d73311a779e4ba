// The models' creation as the graphics core's own builders (text models,
// primitive models) reach it: one model of several geosets, each drawn with
// its material.  The model module installs its functions at start-up; until
// one is installed the builders answer no model.  Tests install their own to
// look at what a builder made.
#pragma once

#include "base/rtl/handle.h"

#include <stdint.h>

HANDLE_DECLARE(HGrModel);

class CIGrGeoset;
class CIGrMaterial;

struct GrModelOps {
    // A model holding its own references to every geoset and material.
    HGrModel (*create)(uint32_t count, CIGrGeoset* const* geosets, CIGrMaterial* const* materials);
    void     (*setSortGroup)(HGrModel model, uint32_t group);
    // Resets the combined transform of that index to the identity.
    void     (*resetCombinedTransform)(HGrModel model, uint32_t index);
};

// Null removes the installed functions.
void       IGrModelSetOps(const GrModelOps* ops);
bool       IGrModelOpsInstalled();
GrModelOps IGrModelGetOps();  // a copy of the installed functions
// Null when no model module is installed.
HGrModel   IGrModelCreateFrom(uint32_t count, CIGrGeoset* const* geosets, CIGrMaterial* const* materials);
void       IGrModelSetSortGroup(HGrModel model, uint32_t group);
void       IGrModelResetCombinedTransform(HGrModel model, uint32_t index);
