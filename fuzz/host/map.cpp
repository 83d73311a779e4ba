// What the map's components need of the graphics core and the models on the
// host: there is no device, so no light or cube texture is made; a cube
// sample's image is still decoded from the map's bytes (grimage) and its
// block freed here, where the core would have adopted it.
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtexint.h"
#include "engine/map/map.h"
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
