// The zones' calls into the models, the graphics core and the terrain.
#include "engine/map/zones/zonesint.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlcollide.h"

namespace {

// Routes the zones' model, collision and terrain calls to the engine through one table of function
// pointers. The zones call through g_zonesOps, which starts out pointing at s_modelOps, and most
// entries just forward their arguments to the matching engine call. ReadShapes does more: it opens
// a model's collision data, copies each cylinder out as three floats and closes the handle again
// before returning.
HModel Create(const wchar_t* name, const float position[3], uint32_t flags) {
    const HGrTexture textures[MODEL_BLIT_SLOTS] = {};
    return ModelCreate(name, position, flags, textures);
}
void Close(HModel model) { HandleClose(model); }
void SetGrParam(HModel, uint32_t) {}
void SetPosition(HModel model, const float position[3], const float forward[3], const float up[3]) {
    ModelSetPosition(model, position, forward, up);
}
void SetScale(HModel model, float scale) { ModelSetScale(model, scale); }
void SetVisibleDistance(HModel model, float distance) { ModelSetImpostorDistance(model, distance); }
void SetAlpha(HModel model, uint32_t alpha) { ModelSetAlpha(model, alpha); }
void Animate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    ModelAnimate(model, seconds, list, flags);
}
bool IntersectRay(HGrModel model, const float start[3], const float direction[3], float* dist) {
    return GrModelIntersectRay(model, {start[0], start[1], start[2]}, {direction[0], direction[1], direction[2]},
                               0.0f, dist, 0);
}
// The model's collision shapes: the kind is the record's slot, the two
// values its radius and height.
bool ReadShapes(const wchar_t* name, TArray<float>* shapes, uint32_t* fileFlags) {
    HFile file = ModelOpenCollisionData(name, nullptr);
    // With no collision data, both outputs stay as the caller left them.
    if (!file)
        return false;
    uint32_t skelFlags = 0, geomFlags = 0;
    TArray<ModelCylinderRecord> cylinders;
    ModelReadCollisionInfo(file, &skelFlags, &geomFlags, nullptr, &cylinders);
    HandleClose(file);
    *fileFlags = geomFlags;
    for (const ModelCylinderRecord& c : cylinders) {
        shapes->Add((float)c.slot);
        shapes->Add(c.radius);
        // Each cylinder adds three floats in this order, so readers must step by three. A cylinder
        // from 2 to 5 gives height 3.
        shapes->Add(c.top - c.bottom);
    }
    // A file without cylinders still returns true, because its flag word has been delivered.
    return true;
}
bool IsDark(Terrain* terrain, float x, float y) { return terrain && TerrainIsPointDark(terrain, Vec2{x, y}); }
// Ground-cover models are not loaded yet: clusters are kept without a
// graphics model and not drawn.
HGrModel BuildCluster(const IZones::ClusterInstance*, uint32_t, const float[2]) { return nullptr; }
void CloseCluster(HGrModel model) { HandleClose(model); }
// The alpha goes in the top byte over white: 128 gives 0x80FFFFFF. Values above 255 would lose
// their high bits.
void SetClusterAlpha(HGrModel model, uint32_t alpha) { GrModelSetSubmodelColor(model, 0, alpha << 24 | 0xFFFFFF); }

// The initialisers are positional, so their order must match the members of IZonesOps.
const IZonesOps s_modelOps = {Create,   Close,   SetGrParam,   SetPosition, SetScale,     SetVisibleDistance,
                              SetAlpha, Animate, IntersectRay, ReadShapes,  IsDark,       BuildCluster,
                              CloseCluster, SetClusterAlpha};

}  // namespace

const IZonesOps* g_zonesOps = &s_modelOps;
