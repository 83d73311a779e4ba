// What the sight build asks of the model module: a model's collision hulls
// and the frame a placement puts it in.
#include "engine/map/sight/sightint.h"

#include "base/rtl/handle.h"
#include "engine/model/mdlapi.h"

bool StModelSolids(const wchar_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                   TArray<ModelHullPlane>* planes, void*) {
    HFile file = ModelOpenCollisionData(name, nullptr);
    if (!file)
        return false;
    ModelReadCollisionHulls(file, flags, planeCounts, planes);
    HandleClose(file);
    return true;
}

void StPlacementFrame(const float position[3], const float forward[3], const float up[3], float scale,
                      float rows[3][4]) {
    ModelBuildPlacementFrame(position, forward, up, scale, rows);
}
