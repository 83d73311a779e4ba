/*
 * Draws the compass ground as a textured disc and, separately, the face laid over it.
 * CompassMapUpdate lets the fill write into a CPU-side DXT1 buffer and builds a new texture and
 * material when the fill reports a change; turning and scrolling go through the disc's texture
 * transform instead. The fill fetches chunk pictures through two callbacks that get the CompassMap
 * as their context. The face loads its textures once, and afterwards an update changes just its
 * first texture transform. Each object must be created, updated and added to a frame by its owner,
 * then destroyed.
 */
#include "vx/ui/game/compass/compassmap.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/uiart.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"

#include "engine/frame/frdraw.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/links.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <math.h>
#include <string.h>

namespace ICompassMap {

// A fraction of the dial's shorter side, because PlaceOnDial scales the disc by that side: a dial
// 128 units wide and high gets a disc of radius 52.
constexpr float    DIAL_RADIUS = 0.40625f;
constexpr uint32_t DISC_SEGMENTS = 16;
constexpr uint32_t DISC_COLOR = 0xFF000000;
constexpr uint32_t DIAL_SORT = 6;
constexpr uint32_t MINIMAP_TEX_FLAGS = 16;
constexpr uint32_t MINIMAP_TEX_OP = 0;
// The minimap and the face layers are placed by their texture transforms
// (the layer flag, without which the device never sees them).
constexpr uint32_t MINIMAP_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM;
constexpr uint32_t FACE_TEX_FLAGS = 16;
constexpr uint32_t FACE_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
// The face's first layer turns with the dial (transform 0); the others stay (transform 1).
constexpr int32_t  FACE_TRANSFORMS[3] = {0, 1, 1};
constexpr unsigned DISC_LAYER = 4;
constexpr unsigned FACE_LAYER = 5;

// A picture in DXT1, read whole from the archive (null when it cannot be
// read or its sides do not pass `fits`, which is checked before any
// conversion, so a refused picture is never read further).
uint8_t** ReadDxt1Picture(uint32_t fileId, bool (*fits)(uint32_t, uint32_t), Coord2u* dims) {
    *dims = {0, 0};
    // A failed read returns null with dims at {0, 0}; dims gets the real size just before a
    // picture is returned.
    if (!FileIdHasPath(fileId))
        return nullptr;
    uint8_t** bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u size = {0, 0};
    uint32_t levels = 0;
    if (!GrImageLoadFile(UiArtName(fileId).c_str(), &bits, nullptr, &format, &size, &levels) || !bits)
        return nullptr;
    if (!fits(size.x, size.y)) {
        LogMsg(LOG_WARNING, "Compass: picture %u of %u x %u is refused", fileId, size.x, size.y);
        GrImageFree(bits);
        return nullptr;
    }
    if (format != GR_FORMAT_DXT1) {
        LogMsg(LOG_NOTE, "Converting world minimap texture to DXT1.\n");
        // The source picture is freed whether or not this allocation works, so a failure here
        // returns null and leaks nothing.
        uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT1, size, 1, nullptr);
        if (dxt)
            GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, nullptr, bits, nullptr, format, size, 1, 0);
        GrImageFree(bits);
        bits = dxt;
    }
    if (bits)
        *dims = size;
    return bits;
}

// An exact match is required; a chunk picture of another size counts as not loaded.
bool FitsChunkPicture(uint32_t width, uint32_t height) { return width == COMPASS_CHUNK_SIZE && height == COMPASS_CHUNK_SIZE; }

// The dial's model transform: origin at the dial's centre, scaled by its side.
void PlaceOnDial(HGrModel model, const FrameRectF& dial, bool centred) {
    if (!model)
        return;
    // For a dial from (10, 20) to (110, 100), w is 100, h is 80 and side is 80. A centred model
    // gets its origin at (60, 60) and scale 80, a cornered one its origin at (10, 20) and scale
    // 100.
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0, side = w < h ? w : h;
    // The push, identity and pop keep the caller's world transform out of the placement and leave
    // it unchanged afterwards.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (centred)
        GrTransformTranslate(GR_TRANSFORM_WORLD, dial.x0 + w / 2, dial.y0 + h / 2, 0);
    else
        GrTransformTranslate(GR_TRANSFORM_WORLD, dial.x0, dial.y0, 0);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, centred ? side : w);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Rows (ry, rx, 0, u), (rx, -ry, 0, v), (0, 0, 1, 0) then a uniform scale:
// the texture turns with the compass about (u, v).
void TurnDialTexture(uint32_t transform, Vec2 r, float u, float v, float scale) {
    GrTransformIdentity(transform);
    // With r = (0, 1) the rows become (1, 0, 0, u) and (0, -1, 0, v): no turn, but v runs against
    // the model's y, since picture rows go down while the dial's y goes up.
    const float a[4] = {r.y, r.x, 0, u}, b[4] = {r.x, -r.y, 0, v}, c[4] = {0, 0, 1, 0};
    GrTransformMultiplyAxes(transform, a, b, c);
    GrTransformScaleUniform(transform, scale);
}

}  // namespace ICompassMap
using namespace ICompassMap;

// Owns the three level tables and the disc handle. The fill holds pointers into own and fallback
// and has this object as its context, so the object must stay at one address while the fill is in
// use.
struct CompassMap {
    CompassFill    fill;
    uint8_t**      image = nullptr;   // the S x S DXT1 texture's level table
    // The mission's own picture; null when the mission names none or it could not be read.
    uint8_t**      own = nullptr;
    uint8_t**      fallback = nullptr;
    // Read once, when the buffer is allocated; all zero if the map gives no rectangle.
    MapRect        mapRect = {};
    // What the buffer currently holds, kept up by CompassFillStep and emptied with a new buffer.
    CompassTexRect loaded = {};
    uint32_t       world = 0;
    // Counts fill steps that reported a change, even if creating the texture then fails.
    uint32_t       refreshes = 0;
    HGrModel       disc = nullptr;
    FrameRectF     dial = {};
};

namespace ICompassMap {

// Leaves picture and owner untouched on failure. On success the picture points into the level
// table handed over as owner, so its texels last until FillChunkRelease frees that table.
void FillChunkLoad(void* context, int32_t chunkX, int32_t chunkY, CompassPicture* picture, void** owner) {
    const CompassMap* map = static_cast<const CompassMap*>(context);
    const WorldData* world = map->world < WORLDS ? ConstWorldGetData(map->world) : nullptr;
    if (!world || chunkX < 0 || chunkY < 0 || (uint32_t)chunkX >= world->chunkCX || (uint32_t)chunkY >= world->chunkCY)
        return;
    Coord2u dims;
    uint8_t** bits = ReadDxt1Picture(ConstWorldMapGetChunkFile(map->world, (unsigned)chunkX, (unsigned)chunkY), FitsChunkPicture,
                              &dims);
    if (!bits)
        return;
    *picture = CompassPicture{bits[0], dims.x, dims.y};
    *owner = bits;
}

void FillChunkRelease(void*, void* owner) { GrImageFree(owner); }

void InitMapFill(CompassMap* map) {
    CompassFill* fill = &map->fill;
    CompassFillInit(fill);
    fill->load = FillChunkLoad;
    fill->release = FillChunkRelease;
    fill->context = map;
    Coord2u dims;
    map->fallback = ReadDxt1Picture(COMPASS_ART_FALLBACK, CompassPictureFitsFallback, &dims);
    if (map->fallback)
        fill->fallback = CompassPicture{map->fallback[0], dims.x, dims.y};
    const uint32_t id = MissionCliGetMapId();
    const MissionClientData* row = id < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(id) : nullptr;
    if (row && row->file) {
        // Set before the read, so a picture that is named but unreadable can still be told apart
        // from a mission that names none.
        fill->ownNamed = true;
        map->own = ReadDxt1Picture(row->file, CompassPictureFitsOwn, &dims);
        if (map->own)
            fill->own = CompassPicture{map->own[0], dims.x, dims.y};
    }
    const WmRect corner = WmMissionGetRect(id);
    // Rounds down to a multiple of 4, for example 1030 to 1028, because DXT1 stores texels in 4 x
    // 4 blocks and a block cannot be split by a plain copy.
    fill->originX = (int32_t)(corner.x0 & ~3u);
    fill->originY = (int32_t)(corner.y0 & ~3u);
}

}  // namespace ICompassMap

// World and mission are read here and not again, so the object serves the mission current at
// creation. The buffer waits for the first update.
CompassMap* CompassMapCreate(const FrameRectF& dial) {
    CompassMap* map = new CompassMap;
    map->world = MissionCliGetMapWorld();
    InitMapFill(map);
    HGrMaterial material = GrBuildColorMaterial(DISC_COLOR, UI_ART_MATERIAL_FLAGS, 0);
    map->disc = GrBuildDiscModel(GrVec3{0, 0, 0}, DIAL_RADIUS, DISC_SEGMENTS, GR_BUILD_TEXCOORD_UNIT, material);
    if (material)
        HandleClose(material);
    // Must follow the building of the disc, as the placement is stored on the model.
    CompassMapSetDialRect(map, dial);
    return map;
}

void CompassMapDestroy(CompassMap* map) {
    if (!map)
        return;
    // Comes first, while the pictures the fill points to and its callback context still exist.
    CompassFillReset(&map->fill);
    GrImageFree(map->image);
    GrImageFree(map->own);
    GrImageFree(map->fallback);
    if (map->disc)
        HandleClose(map->disc);
    delete map;
}

void CompassMapSetDialRect(CompassMap* map, const FrameRectF& dial) {
    ASSERT_TEXT(map, "map");
    if (!map)
        return;
    map->dial = dial;
    PlaceOnDial(map->disc, dial, true);
}

void CompassMapUpdate(CompassMap* map, Vec2 centre, Vec2 rotation) {
    ASSERT_TEXT(map, "map");
    if (!map)
        return;
    // If the allocation fails, image stays null and the next update tries again.
    if (!map->image) {
        map->image = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{COMPASS_TEX_SIZE, COMPASS_TEX_SIZE}, 1, nullptr);
        if (!map->image)
            return;
        // A zeroed DXT1 block decodes to black, so parts not yet filled show black rather than
        // leftover memory.
        memset(map->image[0], 0, COMPASS_TEX_BYTES);
        if (!MapGetRect(&map->mapRect))
            map->mapRect = {};
        // The mission's size in texels. Rounding keeps a quotient such as 1023.9999 from losing a
        // texel, and a negative size becomes 0 below.
        const float w = roundf((map->mapRect.x1 - map->mapRect.x0) / COMPASS_MAP_UNIT);
        const float h = roundf((map->mapRect.y1 - map->mapRect.y0) / COMPASS_MAP_UNIT);
        map->fill.mission = {0, 0, w > 0 ? (int32_t)w : 0, h > 0 ? (int32_t)h : 0};
        map->loaded = {};
    }
    // The centre in texels from the map's top left corner; v is measured down from y1 because
    // world y goes up and buffer rows go down.
    const float u = (centre.x - map->mapRect.x0) / COMPASS_MAP_UNIT, v = (map->mapRect.y1 - centre.y) / COMPASS_MAP_UNIT;
    if (CompassFillStep(&map->fill, map->image[0], &map->loaded, CompassFillNeeded(u, v))) {
        ++map->refreshes;
        HGrTexture texture = GrTextureCreate(map->image, GR_FORMAT_DXT1, Coord2u{COMPASS_TEX_SIZE, COMPASS_TEX_SIZE}, 1,
                                             MINIMAP_TEX_FLAGS);
        const uint32_t op = MINIMAP_TEX_OP, flags = MINIMAP_LAYER_FLAGS;
        HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                                          UI_ART_MATERIAL_FLAGS, DIAL_SORT)
                                       : nullptr;
        // When the texture or material could not be made, the disc keeps the material it had.
        if (material && map->disc)
            GrModelSetMaterialAll(map->disc, material);
        if (material)
            HandleClose(material);
        if (texture)
            HandleClose(texture);
    }
    if (!map->disc)
        return;
    // The buffer's side in world units, so 1 in texture coordinates is one full wrap. The layer is
    // not clamped: a centre 1.25 sides from the left edge samples at 0.25.
    const float texture = COMPASS_MAP_UNIT * COMPASS_TEX_SIZE;
    // Done on each update, refilled or not, so the ground scrolls smoothly between refills.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    TurnDialTexture(GR_TRANSFORM_TEXTURE0, rotation, (centre.x - map->mapRect.x0) / texture,
                (map->mapRect.y1 - centre.y) / texture, COMPASS_RANGE / texture);
    GrModelSetTextureTransform(map->disc, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

void CompassMapAddModels(CompassMap* map, FrameId frameId) {
    if (map && map->disc)
        FrameAddModels(frameId, 1, &map->disc, DISC_LAYER);
}

// Points into the live buffer: later updates may rewrite it and CompassMapDestroy frees it.
const uint8_t* CompassMapGetTexels(const CompassMap* map) { return map && map->image ? map->image[0] : nullptr; }

uint32_t CompassMapGetRefreshes(const CompassMap* map) { return map ? map->refreshes : 0; }

// The model stays null if a texture, the material or the quad fails; the object is then still
// valid but draws nothing.
struct CompassModel {
    HGrModel   model = nullptr;
    FrameRectF dial = {};
};

CompassModel* CompassModelCreate(const FrameRectF& dial) {
    CompassModel* face = new CompassModel;
    HGrTexture textures[3] = {};
    for (unsigned i = 0; i < 3; ++i)
        textures[i] = GrTextureCreateFromFile(UiArtName(COMPASS_ART_FACE[i]).c_str(), FACE_TEX_FLAGS);
    // The material needs the three textures together; if one is missing, the loop below still
    // closes those that did load.
    if (textures[0] && textures[1] && textures[2]) {
        const uint32_t ops[3] = {7, 7, 14}, flags[3] = {FACE_LAYER_FLAGS, FACE_LAYER_FLAGS, FACE_LAYER_FLAGS};
        HGrMaterial material = GrMaterialCreate(3, textures, ops, flags, nullptr, FACE_TRANSFORMS,
                                                UI_ART_MATERIAL_FLAGS, DIAL_SORT);
        if (material) {
            face->model = GrBuildQuadModel(0, 0, 1, 1, 0, GR_BUILD_TEXCOORD_UNIT, material);
            HandleClose(material);
        }
    }
    for (HGrTexture texture : textures)
        if (texture)
            HandleClose(texture);
    if (face->model) {
        // Transform 1, shared by the two still layers, is set once here to north up. Transform 0
        // is left to CompassModelUpdate.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        TurnDialTexture(GR_TRANSFORM_TEXTURE0, Vec2{0, 1}, 0.5f, 0.5f, 0.5f);
        GrModelSetTextureTransform(face->model, 1);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    CompassModelSetDialRect(face, dial);
    return face;
}

void CompassModelDestroy(CompassModel* model) {
    if (!model)
        return;
    if (model->model)
        HandleClose(model->model);
    delete model;
}

void CompassModelSetDialRect(CompassModel* model, const FrameRectF& dial) {
    ASSERT_TEXT(model, "model");
    if (!model)
        return;
    model->dial = dial;
    // Anchored at the corner, not centred, because the quad was built from (0, 0) to (1, 1).
    PlaceOnDial(model->model, dial, false);
}

void CompassModelUpdate(CompassModel* model, Vec2 rotation) {
    if (!model || !model->model)
        return;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    // Turns about (0.5, 0.5), the middle of the texture, and touches transform 0 alone so the
    // other two layers stay put.
    TurnDialTexture(GR_TRANSFORM_TEXTURE0, rotation, 0.5f, 0.5f, 0.5f);
    GrModelSetTextureTransform(model->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

void CompassModelAddModels(CompassModel* model, FrameId frameId) {
    if (model && model->model)
        FrameAddModels(frameId, 1, &model->model, FACE_LAYER);
}
