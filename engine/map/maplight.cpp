/*
 * Keeps records and graphics lights in step: adding appends to both lists, so record i describes
 * light i, and freeing closes the handles before dropping the lists.
 */
#include "engine/map/maplight.h"

void MapLightAdd(MapLight* light, const MapLightRecord& r) {
    light->records.Add(r);
    HGrLight handle = GrLightCreate(GR_LIGHT_OMNI, r.red, r.green, r.blue, r.intensity);
    GrLightSetPosition(handle, {r.x, r.y, r.z}, false);
    GrLightSetRange(handle, r.nearRange, r.farRange);
    light->lights.Add(handle);
}

void MapLightFree(MapLight* light) {
    for (HGrLight handle : light->lights)
        HandleCloseSafe(handle);
    light->lights.Free();
    light->records.Free();
}
