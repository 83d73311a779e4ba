// What the map's components need of the graphics core and the models on the
// host: there is no device, so no light or cube texture is made; a cube
// sample's image is still decoded from the map's bytes (grimage) and its
// block freed here, where the core would have adopted it.
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtexint.h"
#include "engine/map/environment/env.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/props/propsint.h"
#include "engine/model/mdlmat.h"

HGrTextureCube GrTextureCubeCreate(uint8_t*** bits, GrFormat, Coord2u, uint32_t, uint32_t) {
    GrImageFree(bits);
    return nullptr;
}
HGrTextureCube GrBuildColorCubeTexture(uint32_t, uint32_t) { return nullptr; }
const char* CIGrTextureCubeData::CheckDimsError(Coord2u dims) {
    return dims.x < 4 || dims.x != dims.y || (dims.x & (dims.x - 1)) ? "dims" : nullptr;
}
HGrLight GrLightCreate(uint32_t, uint8_t, uint8_t, uint8_t, float) { return nullptr; }
void GrLightSetPosition(HGrLight, const GrVec3&, bool) {}
void GrLightSetRange(HGrLight, float, float) {}
void ModelTexSetVariant(int32_t) {}

// The loaded map of the host build: none.
bool MapGetRect(MapRect* rect) {
    *rect = {0, 0, 0, 0};
    return false;
}

// The environment's drawing parts are left out of the host build: its steps
// keep only the records, so the map targets still read the Environment
// chunk.  The component pointer then names a record set, which nothing else
// of the host build reads.
Environment* EnvCreate(const MapRect&) { return (Environment*)new EnvRecordSet; }

Environment* EnvImport(const MapRect&, uint32_t bytes, const void* data, const wchar_t* strings, Terrain*, void*) {
    EnvRecordSet* set = new EnvRecordSet;
    if (EnvDataImport(bytes, data, strings, set))
        return (Environment*)set;
    delete set;
    return nullptr;
}

void EnvDestroy(Environment* env) { delete (EnvRecordSet*)env; }

// The terrain's chunk models: none without a device.
HGrModel GrModelCreate(uint32_t, const HGrGeometry*, const HGrMaterial*, const uint32_t*, const uint32_t*) {
    return nullptr;
}
void GrModelSetGeometry(HGrModel, uint32_t, HGrGeometry) {}
void GrModelSetMaterial(HGrModel, uint32_t, HGrMaterial) {}
void IGrModelSetSortGroup(HGrModel, uint32_t) {}
void GrTransformScale(uint32_t, float, float, float) {}

// No overlay is ever made on the host.
MapOverlaySet::MapOverlaySet() {}
void MapOverlaysUseMap(MapOverlaySet*, MapObject*) {}
void MapOverlaysDestroy(MapOverlaySet*) {}
// The props' models: none (the props target installs stand-ins of its own).
const IPropsModelOps* g_propsModelOps = &g_propsNullModelOps;
