// The props' calls into the models and the graphics core.
#include "engine/map/props/propsint.h"

#include "base/rtl/file.h"
#include "engine/map/cubemap/mapcubemap.h"
#include "engine/model/mdlcollide.h"
#include "engine/services/postproc/postproc.h"

namespace {

// Binds the table of model, texture and archive calls that the props go through to the real engine
// functions. Where a signature already fits, the engine function sits in the table itself; the
// others get a thin wrapper that repacks arrays, casts handles or fills in fixed arguments. The
// wrappers keep no state between calls. g_propsModelOps starts out pointing at this table, so the
// props reach the engine until another table is installed.
constexpr uint32_t PROPS_RENDER_TARGET = 3;

HModel Duplicate(HModel model) { return (HModel)HandleDuplicate(model); }
void Close(HModel model) { HandleClose(model); }

// The local starts as null, so a slot for which ModelGetTexture stores nothing reads as null. A
// handle that does come back is the caller's to close.
HGrTexture GetBlitTexture(HModel model, uint32_t slot) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, slot, &texture, nullptr);
    return texture;
}

void GetBounds(HModel model, float* radius, float* top, float* bottom) {
    ModelGetCylinder(model, 0, radius, top, bottom);
}

void SetPosition(HModel model, const float position[3], const float forward[3], const float up[3]) {
    ModelSetPosition(model, position, forward, up);
}

void SetVisibleDistance(HModel model, float distance) { ModelSetImpostorDistance(model, distance); }

// The table describes the segment by start and direction, the model call by two end points. The
// end lies one whole direction away, whatever *dist holds: start x 10 with direction x 5 gives 15.
int IntersectLayers(HModel model, const float start[3], const float direction[3], float radius, float* dist,
                    uint32_t* layer) {
    const float end[3] = {start[0] + direction[0], start[1] + direction[1], start[2] + direction[2]};
    return ModelIntersectCollision(model, start, end, radius, dist, layer);
}

// The model's path records are the props' collision points byte for byte:
// group, flags, portal and linked group, then x, y, z.
bool ReadCollision(const wchar_t* name, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>* shapes) {
    HFile file = ModelOpenCollisionData(name, nullptr);
    if (!file)
        return false;
    TArray<ModelPathRecord> paths;
    TArray<ModelCylinderRecord> cylinders;
    ModelReadCollisionInfo(file, nullptr, nullptr, &paths, &cylinders);
    HandleClose(file);
    for (const ModelPathRecord& r : paths)
        points->Add({r.first, r.flags, r.kind, r.second, r.x, r.y, r.z});
    // The record's slot becomes the shape's kind, and the radius must come first because values[0]
    // is read as the radius.
    for (const ModelCylinderRecord& c : cylinders)
        shapes->Add({c.slot, {c.radius, c.top, c.bottom}});
    // A file that opens answers true even if it adds no records; false is kept for one that does
    // not open.
    return true;
}

bool IntersectRay(HGrModel model, const float start[3], const float direction[3], float* dist) {
    return GrModelIntersectRay(model, {start[0], start[1], start[2]}, {direction[0], direction[1], direction[2]},
                               0.0f, dist, 0);
}

bool ArchiveHasFile(uint32_t fileId) { return ArchiveFileExists(nullptr, fileId, 0); }
HGrTexture TextureFromFile(const wchar_t* name) { return GrTextureCreateFromFile(name, 0); }
void CloseTexture(HGrTexture texture) { HandleClose(texture); }
void AdjustTexture(HGrTexture texture, const float adjust[5]) {
    GrTextureAdjust(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
}
HGrTexture RenderTarget() { return PostProcGetRenderTarget(PROPS_RENDER_TARGET); }
HGrTexture DuplicateTexture(HGrTexture texture) { return GrTextureClone(texture); }
// The cube map is cloned so that the caller owns the handle it gets, unlike the one from
// RenderTarget, which it must not close.
HGrTexture NearestCubeMap(const float position[3]) {
    HGrTextureCube cube = MapGetCubeMapTexture({position[0], position[1], position[2]});
    return cube ? GrTextureClone(cube) : nullptr;
}

// Entries match IPropsModelOps by position alone. ModelSetEffectModel and ModelSetDisplayMode
// share a signature, so swapping them would still compile.
const IPropsModelOps s_modelOps = {
    ModelCreate,      Duplicate,         Close,          ModelPlaySequence, GetBlitTexture,  ModelUpdateBlitTexture,
    ModelSetBlitTexture, SetVisibleDistance, ModelSetEffectModel, ModelSetDisplayMode, GetBounds, ModelGetFileFlags,
    SetPosition,      ModelSetScale,     ModelSetSortGroup, ModelSetAlpha,  ModelAnimate,    IntersectLayers,
    ModelGetCollisionHeight, IntersectRay,      ReadCollision,  ArchiveHasFile,    TextureFromFile, CloseTexture,
    AdjustTexture,    RenderTarget,      DuplicateTexture, NearestCubeMap,
};

}  // namespace

const IPropsModelOps* g_propsModelOps = &s_modelOps;
