/*
 * Turns each overlay's position, facing and size into a lifted model over surface geometry, and
 * moves its textures by per-layer matrices. Setters record the new state and mark the overlay for
 * a rebuild. MapOverlaysUpdate then asks the set's geometry source for triangles, recreates the
 * model if they changed, animates it and appends it to the caller's list. The source must be set
 * before anything can be built. The set links overlays without owning them, and its one clock
 * drives every animation.
 */
#include "engine/map/mapoverlay.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/terrain.h"

#include <math.h>
#include <string.h>

namespace {
constexpr uint32_t OVERLAY_RADIUS_MODE = 0x1;
// Set when the geometry has to be queried again; MapOverlaysUpdate clears it just before the
// query.
constexpr uint32_t OVERLAY_REBUILD = 0x2;
constexpr uint32_t OVERLAY_HIDDEN = 0x4;
constexpr float OVERLAY_LIFT = -0.5f;  // half a unit up: z grows downwards
constexpr float OVERLAY_TWO_PI = 6.28318531f;
// The scale pulse divides by 2 - (cos + 1) x amplitude: an amplitude of 1
// reaches 0, so the divisor stops at its value for an amplitude of 0.99.
constexpr float OVERLAY_MIN_PULSE_DIVISOR = 0.02f;
const float s_defaults[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};

// The texture is the overlay's own duplicate, or null for a layer without one.
// MapOverlaySetLayerTexture and the destructor close it.
struct Layer {
    HGrTexture texture;
    uint32_t   flags;
    float      params[MAP_OVERLAY_PARAMS];
};
}  // namespace

// Every resource handle here is a reference the overlay itself must close. The model is derived
// from geometry, material and colour, so it stays null until a geometry query has reported a
// change.
class CIMapOverlay : public CHandleObject {
public:
    ~CIMapOverlay() override;

    // Handed back to the source on each query with the geometry, so it can tell whether the
    // triangles differ from the last ones.
    uint32_t      checksum = 0;
    uint32_t      colour = 0xFFFFFFFF;
    // Used as (cos, sin) of the turn; (0, 1) leaves the local frame unturned.
    float         facing[2] = {0, 0};
    uint32_t      flags = 0;
    HGrGeoset     geometry = nullptr;
    TArray<Layer> m_layerArray{4};
    HGrMaterial   material = nullptr;
    HGrModel      model = nullptr;
    MapPoint      position = {0, 0, 0, nullptr};
    // Kept in rectangle mode too, as half the diagonal, because prop planes are queried by radius
    // whatever the mode.
    float         radius = 0;
    // In local units around position, before facing is applied.
    MapRect       rect = {0, 0, 0, 0};
    // Texture units per local unit, so the rectangle's full width and height each span exactly 1.
    float         texScale[2] = {0, 0};
    float         inverseScale = 1.0f;
    CBaseLink     m_link;
};

// Defined here because the link offset needs the complete CIMapOverlay, which the header only
// declares.
MapOverlaySet::MapOverlaySet() : list(LinkOffsetOf(&CIMapOverlay::m_link)) {}

CIMapOverlay::~CIMapOverlay() {
    // Must come first, so that the set cannot reach an overlay being torn down. MapOverlaysDestroy
    // may already have unlinked it.
    m_link.Unlink();
    for (Layer& layer : m_layerArray)
        if (layer.texture)
            HandleClose(layer.texture);
    for (HandleRecord* h : {(HandleRecord*)model, (HandleRecord*)material, (HandleRecord*)geometry})
        if (h)
            HandleClose(h);
}

namespace {
CIMapOverlay* Get(HMapOverlay overlay) {
    CIMapOverlay* ptr = HandleGet<CIMapOverlay>(overlay, MAP_OVERLAY_KEY);
    ASSERT_TEXT(ptr, "ptr");
    return ptr;
}

// Radius must not be 0, or texScale is infinite. With radius 10 the scale is 0.05, so local -10 to
// 10 maps to u -0.5 to 0.5, and the layer transform adds 0.5.
void SetRadiusMode(CIMapOverlay* o, float radius) {
    o->flags |= OVERLAY_RADIUS_MODE | OVERLAY_REBUILD;
    o->radius = radius;
    o->rect = {-radius, -radius, radius, radius};
    o->texScale[0] = o->texScale[1] = 0.5f / radius;
}

// Needs a rectangle with positive sides. A 6 x 8 one gets radius 5, which reaches the corners when
// it is centred on the point.
void SetRectMode(CIMapOverlay* o, const MapRect& r) {
    o->flags = (o->flags & ~OVERLAY_RADIUS_MODE) | OVERLAY_REBUILD;
    o->rect = r;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    o->radius = 0.5f * sqrtf(w * w + h * h);
    o->texScale[0] = 1.0f / w;
    // Negative so that v runs against local y: the y1 edge gets v = 0 and the y0 edge v = 1.
    o->texScale[1] = -1.0f / h;
}

// Recreates the material from the current layers. It does not touch an existing model, so a caller
// that has one must hand it the new material.
void BuildMaterial(CIMapOverlay* o) {
    const uint32_t n = o->m_layerArray.Count();
    HGrTexture textures[GR_STAGE_MAX_LAYERS];
    uint32_t ops[GR_STAGE_MAX_LAYERS], texFlags[GR_STAGE_MAX_LAYERS];
    int32_t arrays[GR_STAGE_MAX_LAYERS], transforms[GR_STAGE_MAX_LAYERS];
    // Create caps the layer count at GR_STAGE_MAX_LAYERS, so all n entries passed below are
    // filled.
    for (uint32_t i = 0; i < n && i < GR_STAGE_MAX_LAYERS; ++i) {
        const Layer& layer = o->m_layerArray[i];
        textures[i] = layer.texture;
        ops[i] = (layer.flags & MAP_OVERLAY_TEXOP) | GR_TEXOP_BLEND_ALPHA;
        texFlags[i] = layer.flags & MAP_OVERLAY_BLEND2 ? 0x99A : 0x980;
        arrays[i] = -1;
        // Each layer reads the texture transform of its own index, the one Animate writes for it.
        transforms[i] = (int32_t)i;
    }
    if (o->material)
        HandleClose(o->material);
    o->material = GrMaterialCreate(n, textures, ops, texFlags, arrays, transforms, 64, 4);
}

// Shared tail of both creators, which set the shape and flags first. A layer count of 0 or above
// the limit falls back to 1. Null textures or layerFlags are allowed and give empty textures or
// zero flags. Textures are duplicated, so the caller keeps its own handles.
HMapOverlay Create(MapOverlaySet* set, CIMapOverlay* o, uint32_t layerCount, const HGrTexture* textures,
                   const uint32_t* layerFlags) {
    ASSERT_TEXT(layerCount && layerCount <= GR_STAGE_MAX_LAYERS, "layerCount");
    if (!layerCount || layerCount > GR_STAGE_MAX_LAYERS)
        layerCount = 1;
    o->inverseScale = 1.0f;
    o->colour = 0xFFFFFFFF;
    for (uint32_t i = 0; i < layerCount; ++i) {
        Layer layer;
        layer.texture = textures && textures[i] ? (HGrTexture)HandleDuplicate(textures[i]) : nullptr;
        layer.flags = layerFlags ? layerFlags[i] : 0;
        memcpy(layer.params, s_defaults, sizeof(s_defaults));
        o->m_layerArray.Add(layer);
    }
    BuildMaterial(o);
    set->list.LinkTail(o);
    return (HMapOverlay)HandleCreate(o, "HMapOverlay", MAP_OVERLAY_KEY);
}

// Depends on the current property context; without a map there the plain creators return a null
// handle.
MapOverlaySet* LoadedSet() {
    MapObject* map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
    return map ? &map->overlays : nullptr;
}

// A point on a prop plane takes precedence over the circle or rectangle mode. If the source is
// missing, lacks the needed callback or reports no change, the old model stays. Moving over the
// same triangles thus costs no new model, as the texture matrices carry the movement.
void BuildGeometry(const MapOverlaySet* set, CIMapOverlay* o) {
    const MapOverlayGeometrySource* source = set->source;
    if (!source)
        return;
    bool changed = false;
    const float x = o->position.x, y = o->position.y;
    if (o->position.plane) {
        if (source->plane)
            changed = source->plane(set->context, o->position, o->radius, &o->geometry, &o->checksum);
    } else if (o->flags & OVERLAY_RADIUS_MODE) {
        if (source->circle)
            changed = source->circle(set->context, x, y, o->radius, &o->geometry, &o->checksum);
    } else if (source->quad) {
        const float fx = o->facing[0], fy = o->facing[1];
        const float local[4][2] = {{o->rect.x0, o->rect.y0}, {o->rect.x0, o->rect.y1}, {o->rect.x1, o->rect.y1},
                                   {o->rect.x1, o->rect.y0}};
        Vec2 corners[4];
        // Same frame as IMapOverlayLayerTransform, and the two must stay in step. For facing (1,
        // 0), the local corner (-2, -1) lands at (x + 1, y - 2).
        for (int i = 0; i < 4; ++i)
            corners[i] = {x + fy * local[i][0] - fx * local[i][1], y + fx * local[i][0] + fy * local[i][1]};
        changed = source->quad(set->context, corners, &o->geometry, &o->checksum);
    }
    if (!changed)
        return;
    // The old model shows outdated triangles, so it goes even when there is no new geometry to
    // replace it.
    if (o->model)
        HandleClose(o->model);
    o->model = nullptr;
    if (!o->geometry || !o->material)
        return;
    const HGrGeometry geometry = o->geometry;
    o->model = GrModelCreate(1, &geometry, &o->material, nullptr, &o->colour);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starting from identity keeps the caller's world transform out of the lift; push and pop give
    // it back afterwards.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 0, OVERLAY_LIFT);
    GrModelSetTransform(o->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Needs a model. The time is absolute, not a step, so each call computes colour and matrices
// afresh and no error builds up.
void Animate(CIMapOverlay* o, double t) {
    for (uint32_t i = 0; i < o->m_layerArray.Count(); ++i) {
        const Layer& layer = o->m_layerArray[i];
        if (layer.flags & MAP_OVERLAY_PULSE) {
            const float* p = layer.params;
            // Runs between 1 and 1 - depth. With depth 0.5, k is 0.5 when the cosine is 1 and 1
            // when it is -1, so an alpha of 255 swings between 128 and 255.
            const double k = 1.0 - (cos(OVERLAY_TWO_PI * p[2] * (t + p[1])) + 1.0) * p[0] / 2.0;
            const uint32_t alpha = (uint32_t)lround((double)(o->colour >> 24) * k);
            // The colour belongs to the whole model, so with several pulsing layers the last one
            // wins; IMapOverlayParamsValid therefore demands equal pulse values.
            GrModelSetSubmodelColor(o->model, 0, (o->colour & 0xFFFFFF) | (alpha > 255 ? 255 : alpha) << 24);
        }
        float rows[2][3];
        IMapOverlayLayerTransform(o, i, t, rows);
        // Widens the 2 x 3 rows to the renderer's matrix. The z column is 0, so the height of the
        // ground does not shift the texture.
        const GrMatrix m = {{{rows[0][0], rows[0][1], 0, rows[0][2]}, {rows[1][0], rows[1][1], 0, rows[1][2]},
                             {0, 0, 1, 0}},
                            GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE};
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
        GrModelSetTextureTransform(o->model, i);
    }
}
}  // namespace

// ---- Creation and settings ----

HMapOverlay MapOverlayCreateRectIn(MapOverlaySet* set, const MapRect& rect, uint32_t layerCount,
                                   const HGrTexture* textures, const uint32_t* layerFlags) {
    ASSERT_TEXT(set, "set");
    ASSERT_TEXT(rect.x1 > rect.x0 && rect.y1 > rect.y0, "!MathRectIsEmpty(rect)");
    // One infinite or NaN side makes the sum non-finite, so a single test covers all four.
    if (!set || !isfinite(rect.x0 + rect.x1 + rect.y0 + rect.y1))
        return nullptr;
    MapRect r = rect;
    // Widens each side to at least 1 unit, which keeps 1 / w and 1 / h in SetRectMode finite.
    r.x1 = r.x1 < r.x0 + 1.0f ? r.x0 + 1.0f : r.x1;
    r.y1 = r.y1 < r.y0 + 1.0f ? r.y0 + 1.0f : r.y1;
    ASSERT_TEXT(r.x0 < r.x1 && r.y0 < r.y1, "MathRectIsValid(rect)");
    CIMapOverlay* o = new CIMapOverlay;
    SetRectMode(o, r);
    // Drops the rebuild request SetRectMode just made: the geometry waits for a later setter or
    // for the set's rebuildAll.
    o->flags = 0;
    return Create(set, o, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreateIn(MapOverlaySet* set, float radius, uint32_t layerCount, const HGrTexture* textures,
                               const uint32_t* layerFlags) {
    if (NEVER(!set))
        return nullptr;
    CIMapOverlay* o = new CIMapOverlay;
    SetRadiusMode(o, radius >= 1.0f ? radius : 1.0f);  // NaN too
    o->flags = OVERLAY_RADIUS_MODE;
    return Create(set, o, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreate(float radius, uint32_t layerCount, const HGrTexture* textures,
                             const uint32_t* layerFlags) {
    MapOverlaySet* set = LoadedSet();
    return set ? MapOverlayCreateIn(set, radius, layerCount, textures, layerFlags) : nullptr;
}

HMapOverlay MapOverlayCreateRect(const MapRect& rect, uint32_t layerCount, const HGrTexture* textures,
                                 const uint32_t* layerFlags) {
    MapOverlaySet* set = LoadedSet();
    return set ? MapOverlayCreateRectIn(set, rect, layerCount, textures, layerFlags) : nullptr;
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex) {
    CIMapOverlay* o = Get(overlay);
    if (!o)
        return nullptr;
    if (NEVER(layerIndex >= o->m_layerArray.Count()) || !o->m_layerArray[layerIndex].texture)
        return nullptr;
    return (HGrTexture)HandleDuplicate(o->m_layerArray[layerIndex].texture);
}

void MapOverlayHide(HMapOverlay overlay) {
    if (CIMapOverlay* o = Get(overlay))
        o->flags |= OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
    if (CIMapOverlay* o = Get(overlay))
        o->flags &= ~OVERLAY_HIDDEN;
}

void MapOverlaySetColor(HMapOverlay overlay, uint32_t argb) {
    CIMapOverlay* o = Get(overlay);
    if (!o || o->colour == argb)
        return;
    // Stored even without a model, since BuildGeometry passes it to the next one. An alpha of 0
    // makes MapOverlaysUpdate skip the overlay.
    o->colour = argb;
    if (o->model)
        GrModelSetSubmodelColor(o->model, 0, argb);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    if (CIMapOverlay* o = Get(overlay))
        MapOverlaySetColor(overlay, (o->colour & 0xFFFFFF) | (uint32_t)alpha << 24);
}

// Entries apply in order, so a later one for the same parameter wins. An entry with a bad index is
// skipped and the rest still apply.
void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* entries) {
    CIMapOverlay* o = Get(overlay);
    if (!o || (count && !entries))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayParam& e = entries[i];
        if (NEVER(e.layerIndex >= o->m_layerArray.Count()) || NEVER(e.param >= MAP_OVERLAY_PARAMS))
            continue;
        // Copies bits, not the number: 0x3F800000 becomes 1.0.
        memcpy(&o->m_layerArray[e.layerIndex].params[e.param], &e.value, sizeof(float));
    }
    // Checked once after the batch, because changing the pulse of two layers one entry at a time
    // passes through a state where they disagree.
    ASSERT_TEXT(IMapOverlayParamsValid(o), "validated");
}

void MapOverlayUpdate(HMapOverlay overlay, const MapPoint& point, const float facing[2]) {
    CIMapOverlay* o = Get(overlay);
    if (!o)
        return;
    if (point.x == o->position.x && point.y == o->position.y && point.plane == o->position.plane &&
        facing[0] == o->facing[0] && facing[1] == o->facing[1])
        return;
    o->position = point;
    o->facing[0] = facing[0];
    o->facing[1] = facing[1];
    o->flags |= OVERLAY_REBUILD;
}

// Shrinks the texture about its centre and leaves the shape alone: scale 0.5 gives inverseScale 2,
// so the image fills half the width. Zero, negative and NaN values are ignored.
void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    ASSERT_TEXT(scale <= 1.0f, "scale <= 1.0f");
    CIMapOverlay* o = Get(overlay);
    if (!o || !(scale > 0.0f))
        return;
    o->inverseScale = 1.0f / scale;
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetRect(HMapOverlay overlay, const MapRect& rect) {
    CIMapOverlay* o = Get(overlay);
    // An empty or NaN rectangle fails these comparisons and leaves the old shape in place.
    if (o && rect.x1 > rect.x0 && rect.y1 > rect.y0)
        SetRectMode(o, rect);
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    CIMapOverlay* o = Get(overlay);
    if (o && radius > 0.0f)
        SetRadiusMode(o, radius);
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture) {
    CIMapOverlay* o = Get(overlay);
    if (!o)
        return;
    if (NEVER(layerIndex >= o->m_layerArray.Count()))
        return;
    Layer& layer = o->m_layerArray[layerIndex];
    if (layer.texture)
        HandleClose(layer.texture);
    layer.texture = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
    BuildMaterial(o);
    // The model still holds the old material, and a rebuild that finds unchanged geometry would
    // not replace it.
    if (o->model && o->material)
        GrModelSetMaterial(o->model, 0, o->material);
    o->flags |= OVERLAY_REBUILD;
}

// ---- The set ----

namespace {
const MapOverlayGeometrySource s_mapSource = {
    [](void* context, float x, float y, float radius, HGrGeoset* geometry, uint32_t* checksum) {
        // Looked up on each query, so a terrain that is created or replaced later is picked up.
        Terrain* terrain = ((MapObject*)context)->terrain;
        bool changed = false;
        if (terrain)
            TerrainGeoBuildCircle(terrain, {x, y, radius}, geometry, checksum, &changed);
        return changed;
    },
    [](void* context, const Vec2 corners[4], HGrGeoset* geometry, uint32_t* checksum) {
        Terrain* terrain = ((MapObject*)context)->terrain;
        bool changed = false;
        if (terrain)
            TerrainGeoBuildQuad(terrain, corners, geometry, checksum, &changed);
        return changed;
    },
    nullptr,
};
}  // namespace

void MapOverlaysUseMap(MapOverlaySet* set, MapObject* map) { MapOverlaysSetSource(set, &s_mapSource, map); }

// Keeps both pointers without copying, so source and context must outlive their use by the set.
void MapOverlaysSetSource(MapOverlaySet* set, const MapOverlayGeometrySource* source, void* context) {
    set->source = source;
    set->context = context;
    set->rebuildAll = 1;
}

// Each visible overlay is rebuilt before it is animated, since a rebuild can replace or remove the
// model. Models are added without an extra reference taken here.
void MapOverlaysUpdate(MapOverlaySet* set, float dt, TArray<HGrModel>* models) {
    set->time += dt;
    // An empty set rewinds the clock, so the next overlays start their animation near time 0.
    if (set->list.IsEmpty())
        set->time = 0.0;
    for (CIMapOverlay* o = set->list.Head(); o; o = set->list.Next(o)) {
        // Tested before the rebuild flag is cleared, so a request made on a hidden or fully
        // transparent overlay waits until it is drawn again.
        if ((o->flags & OVERLAY_HIDDEN) || !(o->colour >> 24))
            continue;
        if ((o->flags & OVERLAY_REBUILD) || set->rebuildAll) {
            o->flags &= ~OVERLAY_REBUILD;
            BuildGeometry(set, o);
        }
        if (o->model) {
            Animate(o, set->time);
            models->Add(o->model);
        }
    }
    set->rebuildAll = 0;
}

void MapOverlaysInvalidate(MapOverlaySet* set) { set->rebuildAll = 1; }

// Overlays still open belong to their handles: they are only unlinked, and
// the last close deletes them.
void MapOverlaysDestroy(MapOverlaySet* set) {
    if (!set->list.IsEmpty())
        LogMsg(LOG_NOTE, "Map overlays still open when the map goes");
    while (CIMapOverlay* o = set->list.Head())
        o->m_link.Unlink();
    set->time = 0.0;
}

// ---- Tests ----

CIMapOverlay* IMapOverlayFromHandle(HMapOverlay overlay) { return HandleGet<CIMapOverlay>(overlay, MAP_OVERLAY_KEY); }

// Pure function of overlay and time. For radius 10 at (100, 50) facing (0, 1), the first row is
// (0.05, 0, -4.5), so x = 90 gives u = 0 and x = 110 gives u = 1.
void IMapOverlayLayerTransform(const CIMapOverlay* o, uint32_t layer, double t, float rows[2][3]) {
    const Layer& l = o->m_layerArray[layer];
    float c = o->facing[0], s = o->facing[1];
    // A rotating layer ignores the facing and turns by the clock alone.
    if (l.flags & MAP_OVERLAY_ROTATE) {
        c = (float)cos(t * l.params[6]);
        s = (float)sin(t * l.params[6]);
    }
    float sx = o->inverseScale * o->texScale[0], sy = o->inverseScale * o->texScale[1];
    if (l.flags & MAP_OVERLAY_SCALE_PULSE) {
        // With amplitude 0.1 the divisor runs from 1.8 to 2, so the coordinates grow by up to 1.11
        // and the image shrinks to 90 percent.
        float divisor = 2.0f - ((float)cos(OVERLAY_TWO_PI * l.params[5] * (l.params[4] + t)) + 1.0f) * l.params[3];
        divisor = divisor > OVERLAY_MIN_PULSE_DIVISOR ? divisor : OVERLAY_MIN_PULSE_DIVISOR;
        sx *= 2.0f / divisor;
        sy *= 2.0f / divisor;
    }
    // The texture follows the overlay's frame, the one its quad is laid out
    // in (world = position + (s lx - c ly, c lx + s ly) for facing (c, s)):
    // u = sx lx + 0.5, v = sy ly + 0.5 with lx = s dx + c dy and
    // ly = s dy - c dx around the rectangle's centre.  (Turned the other
    // way, a facing off the y axis would lay the texture across the quad.)
    const float cxLocal = 0.5f * (o->rect.x0 + o->rect.x1), cyLocal = 0.5f * (o->rect.y0 + o->rect.y1);
    const float cx = o->position.x + s * cxLocal - c * cyLocal;
    const float cy = o->position.y + c * cxLocal + s * cyLocal;
    rows[0][0] = sx * s, rows[0][1] = sx * c, rows[0][2] = 0.5f - sx * (s * cx + c * cy);
    rows[1][0] = -sy * c, rows[1][1] = sy * s, rows[1][2] = 0.5f - sy * (s * cy - c * cx);
}

// Only parameters whose layer flag is set are judged. The negated comparisons also reject NaN.
bool IMapOverlayParamsValid(const CIMapOverlay* o) {
    const float* pulse = nullptr;
    for (const Layer& l : o->m_layerArray) {
        const float* p = l.params;
        if (l.flags & MAP_OVERLAY_PULSE) {
            if (!(p[0] > 0.0f && p[0] <= 1.0f) || !(p[2] >= 0.0f))
                return false;
            if (pulse && (pulse[0] != p[0] || pulse[1] != p[1] || pulse[2] != p[2]))
                return false;
            pulse = p;
        }
        if ((l.flags & MAP_OVERLAY_SCALE_PULSE) && (!(p[3] > 0.0f && p[3] <= 1.0f) || !(p[5] >= 0.0f)))
            return false;
    }
    return true;
}
