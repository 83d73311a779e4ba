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
#include "engine/map/sound/mapsound.h"
#include "engine/map/pathengine/pathext.h"
#include "engine/map/sight/sightint.h"
#include "engine/map/zones/zonesint.h"
#include "engine/model/mdlmat.h"

#include <math.h>

HGrTextureCube GrTextureCubeCreate(uint8_t*** bits, GrFormat, Coord2u, uint32_t, uint32_t) {
    GrImageFree(bits);
    return nullptr;
}
HGrTextureCube GrBuildColorCubeTexture(uint32_t, uint32_t) { return nullptr; }
// The terrain's chunk textures and materials: the images the core would
// adopt are freed here.
HGrTexture GrTextureCreate(uint8_t** bits, GrFormat, Coord2u, uint32_t, uint32_t flags) {
    if (flags & GR_TEXTURE_TRANSFER_OWNERSHIP)
        GrImageFree(bits);
    return nullptr;
}
HGrTexture GrBuildColorTexture(uint32_t) { return nullptr; }
// No texture is ever made here, so none is sampled.
uint32_t GrTextureSampleAlpha(HGrTexture, Vec2, uint32_t) { return 0; }
HGrMaterial GrMaterialCreateFromMemory(uint32_t, const void*, uint32_t, const HGrTexture*, uint32_t, const int32_t*,
                                       uint32_t) {
    return nullptr;
}
bool GrDeviceValidateMaterial(HGrDevice, HGrMaterial) { return false; }
bool GrDeviceIsCreated() { return false; }
void GrDeviceSetConstant(HGrDevice, uint32_t, const float[4]) {}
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
Environment* EnvCreate(const MapRect&, MapWater*) { return (Environment*)new EnvRecordSet; }

Environment* EnvImport(const MapRect&, uint32_t bytes, const void* data, const wchar_t* strings, Terrain*, MapWater*) {
    EnvRecordSet* set = new EnvRecordSet;
    if (EnvDataImport(bytes, data, strings, set))
        return (Environment*)set;
    delete set;
    return nullptr;
}

void EnvDestroy(Environment* env) { delete (EnvRecordSet*)env; }

// The environment's polygon fade band (math.cpp, which the host build leaves
// out for its own exact forms).
float MathDistSqPointSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
    const float abx = b.x - a.x, aby = b.y - a.y, apx = p.x - a.x, apy = p.y - a.y;
    const float len2 = abx * abx + aby * aby;
    float s = len2 > 0 ? (apx * abx + apy * aby) / len2 : 0;
    s = s < 0 ? 0 : s;
    const float qx = s >= 1 ? b.x : a.x + abx * s, qy = s >= 1 ? b.y : a.y + aby * s;
    return (p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy);
}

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

// The map sound's calls: every sound starts (a token handle) so the whole
// mix runs; no sound layer behind them.
const IMapSoundOps g_mapSoundLayerOps = {
    [](const wchar_t*, uint32_t) { return (HSound)(uintptr_t)1; },
    [](HSound, uint32_t) {},
    [](HSound, float volume) { ASSERT_TEXT(volume >= 0.0f && volume <= 1.0f, "a volume lies in [0, 1]"); },
    [](HSound) {},
};

// The props' models: none (the props target installs stand-ins of its own).
const IPropsModelOps* g_propsModelOps = &g_propsNullModelOps;

// The props' line and circle tests (math.cpp, which the host build leaves out
// for its own exact forms).
int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir, float* t1, float* t2) {
    const float a = dir.x * dir.x + dir.y * dir.y;
    if (a <= 0)
        return 0;
    const Vec2 f = {point.x - centre.x, point.y - centre.y};
    const float b = f.x * dir.x + f.y * dir.y;
    const float disc = b * b - a * (f.x * f.x + f.y * f.y - radius * radius);
    if (!(disc >= 0))
        return 0;
    *t1 = (-b - sqrtf(disc)) / a;
    *t2 = (-b + sqrtf(disc)) / a;
    return 1;
}

int MathLineCircleIntersect(const Vec2& centre, float radius, const Vec2& point, const Vec2& dir) {
    float t1, t2;
    if (!MathLineCircleIntersect(centre, radius, point, dir, &t1, &t2))
        return 0;
    return (t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1) || (t1 < 0 && t2 > 1);
}

// The sight build's models: none has collision hulls here.
bool StModelSolids(const wchar_t*, TArray<uint32_t>*, TArray<uint32_t>*, TArray<ModelHullPlane>*, void*) {
    return false;
}
void StPlacementFrame(const float position[3], const float[3], const float[3], float scale, float rows[3][4]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rows[r][c] = r == c ? scale : 0.0f;
        rows[r][3] = position[r];
    }
}
// No models on the host: the zones place their objects without them.
const IZonesOps* g_zonesOps = &g_zonesNullOps;

// The outside path library is never there on the host: every binding is
// empty, as the client's is without the file.
struct MapPathExt {};
MapPathExt* PathExtCreate() { return new MapPathExt; }
MapPathExt* PathExtLoad(uint32_t, const void*) { return new MapPathExt; }
void PathExtDestroy(MapPathExt* binding) { delete binding; }
bool PathExtLoadMesh(MapPathExt*, uint32_t, const void*) { return true; }
bool PathExtIsLoaded(const MapPathExt*) { return false; }
bool PathGetHeightExt(MapPathExt*, const MapPoint&, float* altitude) {
    *altitude = 0;
    return false;
}
void PathFindPathExt(MapPathExt*, const MapPoint&, const MapPoint&, int, float, uint32_t, uint32_t* count, MapPoint*) {
    *count = 0;
}
void PathWalkDirectionExt(MapPathExt*, const MapPoint&, const float[2], int, uint32_t, uint32_t* count, MapPoint*) {
    *count = 0;
}
