// The props component: creation and destruction, placing props, building
// their models on first draw, and the gadget and debug operations.
#include "engine/map/props/propsint.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <math.h>
#include <new>
#include <string.h>

using namespace IProps;

// Keeps a map's props and creates their models late. AddProp stores a prop with an estimated
// radius; BuildModel later makes the model, measures it and enters the prop in the partition with
// the measured size. The setters keep their values in the prop and touch a model only if there is
// one, so BuildModel can apply whatever was set earlier. Model and texture work goes through
// g_propsModelOps, which has to be set before PropsCreate.
static uint32_t s_detail = 1;

// Read only by PropsCreate, so existing props keep their view distance. Level 0 counts as 1.
void PropsSetDetail(uint32_t level) { s_detail = level ? level : 1; }

Props* PropsCreate(const MapRect& rect) {
    Props* props = new Props;
    // Entry 0 of both tables is a filler: index 0 in a prop means no adjustment or no callback,
    // and the searches start at 1.
    props->colorAdjust.Add(ColorAdjust{});
    props->textureCallbacks.Add(TextureCallback{});
    const float distance = VIEW_DISTANCE_PER_DETAIL * (float)s_detail;
    props->viewDistance = distance < VIEW_DISTANCE_MAX ? distance : VIEW_DISTANCE_MAX;
    SpareInit(&props->pool);
    // The partition's link lies inside Prop, and this offset tells where. It must be set before
    // anything is inserted.
    props->partition.m_entryOffset = offsetof(Prop, partition);
    // The map's rectangle comes from its file: one wider or higher than the
    // partition's 255 cells is cut at its top-left corner (props beyond it
    // are never listed), one that is no rectangle leaves no partition.
    PartitionRect area = {rect.x0, rect.y0, rect.x1, rect.y1};
    const float limit = (float)(PARTITION_MAX_DIM - 1) * PARTITION_TILE_UNITS * PROPS_CHUNK_TILES;
    // Written as a negated <= so that a NaN width or height is caught too, which a plain > would
    // let through.
    if (!(area.right - area.left <= limit) || !(area.top - area.bottom <= limit)) {
        LogMsg(LOG_WARNING, "Props: map rectangle larger than the partition");
        area.right = area.right - area.left <= limit ? area.right : area.left + limit;
        // Top is the larger value here, so the cut keeps the top and raises the bottom.
        area.bottom = area.top - area.bottom <= limit ? area.bottom : area.top - limit;
    }
    // If this fails, m_created stays unset, and AddProp and BuildModel skip their inserts.
    if (isfinite(area.left) && isfinite(area.right) && isfinite(area.top) && isfinite(area.bottom) &&
        area.left <= area.right && area.bottom <= area.top)
        PartitionCreate(&props->partition, area, PROPS_CHUNK_TILES);
    // Rounded up so that the cells cover the whole view distance: 1000 units with cells of 300
    // give 4, not 3.
    props->cellRadius = (uint32_t)ceilf(props->viewDistance / (PARTITION_TILE_UNITS * PROPS_CHUNK_TILES));
    props->renderTarget = g_propsModelOps->renderTarget();
    return props;
}

void PropsDestroy(Props* props) {
    if (NEVER(!props))
        return;
    props->alwaysVisible.Free();
    // The lists are emptied while the props still exist, since the partition's links are part of
    // them.
    PartitionClear(&props->partition);
    // Unlinking takes the entry off the head, which moves the loop on. The name is the copy made
    // by AddProp.
    while (ModelData* data = props->modelDataHash.Head()) {
        data->link.Unlink();
        MemFree(data->name);
        delete data;
    }
    for (Prop* prop : props->propArray) {
        // Props that were never built have no model to close.
        if (prop->model)
            g_propsModelOps->close(prop->model);
        MemFree(prop->customTexture);
        SpareFree(&props->pool, prop);
    }
    props->propArray.Free();
    SpareFreeAll(&props->pool);
    props->keyHash.Destroy();
    delete[] props->keys;
    delete props;
}

// Stored inverted, as a suspension of fading.
void PropsSetFadeEnabled(Props* props, bool enabled) {
    if (ALWAYS(props))
        props->fadeSuspended = !enabled;
}

// Records a prop without creating its model. Props whose names differ only in case share one
// ModelData, so measurements taken from one serve the others.
void IProps::AddProp(Props* props, uint32_t index, const wchar_t* name, const Record& record) {
    Prop* prop = new (SpareAlloc(&props->pool, sizeof(Prop), "IProps::Prop")) Prop();
    prop->index = index;
    memcpy(prop->position, record.position, sizeof(prop->position));
    memcpy(prop->forward, record.forward, sizeof(prop->forward));
    memcpy(prop->up, record.up, sizeof(prop->up));
    prop->scale = record.scale;

    ModelData* data = props->modelDataHash.FindStringI(name, [](const ModelData* d) { return d->name; });
    if (!data) {
        data = new ModelData();
        data->name = StrDup(name);
        // The hash must ignore case like the search above, or the entry would not be found again.
        props->modelDataHash.Add(data, StrHashI(name));
    }
    prop->modelData = data;
    prop->opacity = 1.0f;
    prop->fadeTimer = FADE_HOLD;
    prop->flags = record.flags;

    // A radius in the record is used as it is. Otherwise a model already measured gives its radius
    // times the scale, 50 * 2 = 100 for example, and an unmeasured one gets the default until
    // BuildModel knows better.
    float radius = record.radius;
    if (radius == 0.0f)
        radius = data->radius != 0.0f ? data->radius * record.scale : DEFAULT_RADIUS;
    // These props are kept in their own list and stay out of the partition. If there is no
    // partition, the others are found only through propArray.
    if (prop->flags & PROPS_FLAG_ALWAYS_VISIBLE)
        props->alwaysVisible.Add(prop);
    else if (props->partition.m_created)
        PartitionInsertCircle(&props->partition, prop, prop->position[0], prop->position[1], radius);
    // PropAt goes by the position in this array, so it matches prop->index only when props are
    // added in index order from 0.
    props->propArray.Add(prop);
}

// The texture a painter or colour adjustment works on: blit slot 2, else 1.
static HGrTexture PaintTarget(HModel model, uint32_t* slot2) {
    // The caller has to close the texture returned. The flag tells it which slot was found.
    HGrTexture texture = g_propsModelOps->getBlitTexture(model, 2);
    *slot2 = texture ? 1 : 0;
    if (!texture)
        texture = g_propsModelOps->getBlitTexture(model, 1);
    return texture;
}

static void ApplyPaint(Props* props, Prop* prop) {
    const IPropsModelOps* ops = g_propsModelOps;
    if (!prop->textureCallback && !prop->colorAdjust)
        return;
    uint32_t slot2;
    HGrTexture texture = PaintTarget(prop->model, &slot2);
    if (!texture)
        return;
    ops->updateBlitTexture(prop->model, slot2 ? 2 : 1);
    // A callback takes precedence: while one is set, the colour adjustment is not applied.
    if (prop->textureCallback) {
        const TextureCallback& entry = props->textureCallbacks[prop->textureCallback];
        if (entry.proc)
            entry.proc(texture, entry.userData, slot2);
    } else {
        ops->adjustTexture(texture, props->colorAdjust[prop->colorAdjust].values);
    }
    ops->closeTexture(texture);
}

// Effect model of each debug mode (the prop's flags can exclude it).
static void ApplyVisMode(Prop* prop, uint32_t mode, uint32_t previous) {
    const IPropsModelOps* ops = g_propsModelOps;
    // Mode 5 is the one that changes the display mode, so leaving it has to undo that. The other
    // modes only replace the effect model.
    if (previous == 5 && mode != 5)
        ops->setDisplayMode(prop->model, 0);
    int32_t kind = 0;
    // Modes 5 and 6 leave kind at 0, which removes the previous mode's effect. In mode 2 either
    // flag is enough to exclude the prop: with only PROPS_FLAG_NO_OUTLINE it gets 0, 1 and 0 in
    // modes 0, 1 and 2.
    switch (mode) {
    case 0:
        kind = prop->flags & PROPS_FLAG_NO_OUTLINE ? 0 : 2;
        break;
    case 1:
        kind = prop->flags & PROPS_FLAG_NO_HULL_EFFECT ? 0 : 1;
        break;
    case 2:
        kind = prop->flags & (PROPS_FLAG_NO_OUTLINE | PROPS_FLAG_NO_HULL_EFFECT) ? 0 : 3;
        break;
    case 3:
        kind = 9;
        break;
    case 4:
        kind = 10;
        break;
    case 5:
        ops->setDisplayMode(prop->model, 2);
        break;
    case 6:
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'props->visMode'");
        return;
    }
    ops->setEffectModel(prop->model, kind);
}

// Creates the model and brings it up to the state stored in the prop. If creation fails, the model
// stays null and the prop is otherwise unchanged.
void IProps::BuildModel(Props* props, Prop* prop) {
    if (NEVER(!prop->modelData))
        return;
    const IPropsModelOps* ops = g_propsModelOps;
    // Slots not filled below are passed as null.
    HGrTexture textures[MODEL_BLIT_SLOTS] = {};
    if (prop->customTexture)
        textures[CUSTOM_TEXTURE_SLOT] = ops->textureFromFile(prop->customTexture);
    if (prop->flags & PROPS_FLAG_CUBE_MAP)
        textures[CUBE_MAP_SLOT] = ops->nearestCubeMap(prop->position);
    if (prop->flags & PROPS_FLAG_RENDER_TARGET) {
        // Duplicated because the loop after the creation closes each handle in the array, and the
        // shared target must survive that.
        HGrTexture target = ops->renderTarget();
        textures[RENDER_TARGET_SLOT] = target ? ops->duplicateTexture(target) : nullptr;
    }
    prop->model = ops->create(prop->modelData->name, prop->position,
                              prop->flags & PROPS_FLAG_MODEL_FLAG_40 ? MODEL_CREATE_FLAG_40 : 0, textures);
    // Comes before the check of the model, so the handles are closed when the creation fails as
    // well.
    for (HGrTexture texture : textures)
        if (texture)
            ops->closeTexture(texture);
    if (!prop->model)
        return;
    // Catches up on a sequence that PropsPlaySequence stored before there was a model.
    ops->playSequence(prop->model, prop->sequenceId, prop->sequenceFlags);
    ApplyPaint(props, prop);
    if (prop->flags & (PROPS_FLAG_ALWAYS_VISIBLE | PROPS_FLAG_KEY_FAR))
        ops->setVisibleDistance(prop->model, INFINITY);
    // A new model has no earlier debug mode to undo, so the normal mode is given as the previous
    // one.
    ApplyVisMode(prop, props->visMode, PROPS_VIS_MODE_NORMAL);

    ModelData* data = prop->modelData;
    // Done once per ModelData, by the first of its props to be built. It runs before setScale, so
    // the stored radius is that of the unscaled model and its users multiply by the prop's scale.
    if (!(data->flags & MODEL_DATA_READ)) {
        data->flags |= MODEL_DATA_READ;
        ops->getBounds(prop->model, &data->radius, &data->top, &data->bottom);
        if (ops->getFileFlags(prop->model) & MODEL_FILE_FLAG_NO_FADE)
            data->flags |= MODEL_DATA_NO_FADE;
    }
    ops->setPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ops->setScale(prop->model, prop->scale);
    // Enters the prop with its measured size in place of AddProp's estimate: radius 40 at scale
    // 1.5 gives 60.
    if (!(prop->flags & PROPS_FLAG_ALWAYS_VISIBLE) && props->partition.m_created)
        PartitionInsertCircle(&props->partition, prop, prop->position[0], prop->position[1],
                              data->radius * prop->scale);
    ops->setSortGroup(prop->model, SORT_GROUP);
}

// ---- queries and gadget operations ----

static Prop* PropAt(const Props* props, uint32_t propIndex) {
    if (NEVER(!props))
        return nullptr;
    ASSERT_TEXT(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    // The assertion only reports; this test is what turns a bad index into null, and the
    // operations below rely on that.
    return propIndex < props->propArray.Count() ? props->propArray[propIndex] : nullptr;
}

uint32_t PropsGetCount(const Props* props) {
    ASSERT(props);
    return props ? props->propArray.Count() : 0;
}

// Null until the model is built, although the name is known before. The string belongs to the
// shared ModelData and ends with PropsDestroy.
const wchar_t* PropsGetModelName(const Props* props, uint32_t propIndex) {
    const Prop* prop = PropAt(props, propIndex);
    return prop && prop->model ? prop->modelData->name : nullptr;
}

// The caller gets its own handle and has to close it.
HModel PropsGetModel(const Props* props, uint32_t propIndex) {
    const Prop* prop = PropAt(props, propIndex);
    return prop && prop->model ? g_propsModelOps->duplicate(prop->model) : nullptr;
}

// Returns -1 for an unknown key.
int32_t PropsFindByKey(const Props* props, uint32_t key) {
    if (NEVER(!props))
        return -1;
    const KeyRecord* record = props->keyHash.FindKeyVal(key, &KeyRecord::key);
    return record ? (int32_t)record->propIndex : -1;
}

void PropsUpdateBlitTexture(Props* props, uint32_t propIndex, uint32_t slot) {
    Prop* prop = PropAt(props, propIndex);
    if (prop && prop->model)
        g_propsModelOps->updateBlitTexture(prop->model, slot);
}

void PropsPlaySequence(Props* props, uint32_t propIndex, uint32_t sequenceId, uint32_t flags) {
    Prop* prop = PropAt(props, propIndex);
    if (!prop)
        return;
    // Stored even without a model, so that BuildModel can start the sequence later.
    prop->sequenceId = sequenceId;
    prop->sequenceFlags = flags;
    if (prop->model)
        g_propsModelOps->playSequence(prop->model, sequenceId, flags);
}

// Applies a paint set later to a prop whose model exists.
static void RepaintIfBuilt(Props* props, Prop* prop) {
    if (!prop->model)
        return;
    ApplyPaint(props, prop);
}

// Equal adjustments share one table entry. Entries are not removed here, so the indices held by
// props stay valid.
void PropsSetColorAdjust(Props* props, uint32_t propIndex, const float adjust[5]) {
    Prop* prop = PropAt(props, propIndex);
    if (!prop || NEVER(!adjust))
        return;
    // XOR ignores the order of the values: (1, 2, 0, 0, 0) and (2, 1, 0, 0, 0) have the same hash.
    // It only sorts out mismatches quickly, and the memcmp decides.
    uint32_t hash = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t bits;
        memcpy(&bits, &adjust[i], 4);
        hash ^= bits;
    }
    uint32_t index = 0;
    for (uint32_t i = 1; i < props->colorAdjust.Count() && !index; ++i) {
        const ColorAdjust& entry = props->colorAdjust[i];
        if (entry.hash == hash && !memcmp(entry.values, adjust, sizeof(entry.values)))
            index = i;
    }
    if (!index) {
        ColorAdjust entry = {hash, {}};
        memcpy(entry.values, adjust, sizeof(entry.values));
        index = props->colorAdjust.Add(entry);
    }
    // The record's index is 16-bit: a table that full keeps the prop as it is.
    if (index > 0xFFFF || index == prop->colorAdjust)
        return;
    prop->colorAdjust = (uint16_t)index;
    RepaintIfBuilt(props, prop);
}

// A userData of 0 selects entry 0 and so detaches the callback; the repaint then applies a stored
// colour adjustment, if there is one.
void PropsSetTextureCallback(Props* props, uint32_t propIndex, uintptr_t userData, PropsTextureProc proc) {
    Prop* prop = PropAt(props, propIndex);
    if (!prop)
        return;
    uint32_t index = 0;
    if (userData) {
        for (uint32_t i = 1; i < props->textureCallbacks.Count() && !index; ++i)
            if (props->textureCallbacks[i].userData == userData)
                index = i;
        if (!index)
            index = props->textureCallbacks.Add({userData, proc});
    }
    if (index > 0xFFFF)
        return;
    prop->textureCallback = (uint16_t)index;
    RepaintIfBuilt(props, prop);
}

void PropsCycleVisMode(Props* props) {
    if (NEVER(!props))
        return;
    const uint32_t previous = props->visMode;
    if (!ALWAYS_TEXT(previous < PROPS_VIS_MODES, "No valid case for switch variable 'props->visMode'"))
        return;
    // Wraps from the last mode to 0.
    props->visMode = (previous + 1) % PROPS_VIS_MODES;
    // Only built models are switched now; the others read visMode when they are built. The
    // previous mode is passed so that mode 5 can be undone.
    for (Prop* prop : props->propArray)
        if (prop->model)
            ApplyVisMode(prop, props->visMode, previous);
}

uint32_t PropsGetVisMode(const Props* props) {
    ASSERT(props);
    return props ? props->visMode : 0;
}

// Appends one record per prop, built or not, without clearing the list. The model names are
// borrowed from the props and must not be used after PropsDestroy.
void PropsGetSightRecords(const Props* props, TArray<PropSightRecord>* records) {
    if (NEVER(!props) || NEVER(!records))
        return;
    for (const Prop* prop : props->propArray) {
        PropSightRecord record;
        record.modelName = prop->modelData->name;
        memcpy(record.position, prop->position, sizeof(record.position));
        memcpy(record.forward, prop->forward, sizeof(record.forward));
        memcpy(record.up, prop->up, sizeof(record.up));
        record.scale = prop->scale;
        // Props without a key report -1.
        record.key = prop->key ? (int32_t)prop->key->key : -1;
        record.flags = prop->flags;
        record.propIndex = prop->index;
        records->Add(record);
    }
}

// Adds to both lists and keeps what they already hold.
void PropsGetCollisionPoints(const Props* props, TArray<PropCollisionPoint>* points, TArray<Vec2>* portals) {
    if (NEVER(!props) || NEVER(!points) || NEVER(!portals))
        return;
    points->AddRange(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portals->AddRange(props->portalPoints.Ptr(), props->portalPoints.Count());
}

// The array still belongs to the props: the caller must not free it or keep it beyond
// PropsDestroy.
const uint16_t* PropsGetCollisionGroups(const Props* props, uint32_t* count) {
    if (NEVER(!props) || NEVER(!count))
        return nullptr;
    *count = props->collisionGroups.Count();
    return props->collisionGroups.Ptr();
}
