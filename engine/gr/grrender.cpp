// The render queue (models held for a device until its sub-frame ends) and
// the draw path that sorts their items into groups and writes draw batches.
#include "engine/gr/grrender.h"

#include "base/rtl/log.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t SORT16 = 16;
static_assert(GR_SORTS <= 32, "a group mask is one word");
// Ids come from the id tables and stay small; a table never grows past this.
constexpr uint32_t DEPTH_TABLE_LIMIT = 1u << 20;

const uint8_t s_sortType[GR_SORTS] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 2, 2};

TArray<TArray<CIGrModel*>> s_rows{4};
GrQueueStats s_stats;

TArray<GrSubmodel*> s_groups[GR_SORTS] = {
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64), TArray<GrSubmodel*>(64),
    TArray<GrSubmodel*>(64)};
TArray<float> s_collageDepth{256};
TArray<float> s_shaderDepth{256};
// The entries of each table that are not +infinity: a reset puts back only
// these, not the whole table (it spans every id drawn so far; a call draws
// a few).
TArray<uint32_t> s_collageSet{256};
TArray<uint32_t> s_shaderSet{256};

float TableDepth(const TArray<float>& table, DdiId id) { return id < table.Count() ? table[id] : INFINITY; }

void Cover(TArray<float>* table, TArray<uint32_t>* set, DdiId id, float fill) {
    if (id >= DEPTH_TABLE_LIMIT)
        return;
    while (table->Count() <= id) {
        if (!isinf(fill))
            set->Add(table->Count());
        table->Add(fill);
    }
}

void Lower(TArray<float>* table, TArray<uint32_t>* set, DdiId id, float depth) {
    if (id >= table->Count() || !(depth < (*table)[id]))
        return;
    if (isinf((*table)[id]))
        set->Add(id);
    (*table)[id] = depth;
}

void Reset(TArray<float>* table, TArray<uint32_t>* set) {
    for (uint32_t id : *set)
        (*table)[id] = INFINITY;
    set->SetCount(0);
}

// Comparisons: negative when a draws before b.
int CompareIds(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int CompareState(const GrSubmodel* a, const GrSubmodel* b) {
    if (int c = CompareIds(a->shader, b->shader))
        return c;
    if (int c = CompareIds(a->collage, b->collage))
        return c;
    return CompareIds(a->transformState, b->transformState);
}

int CompareFrontToBack(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->shader == b->shader) {
        if (a->collage == b->collage)
            return CompareIds(a->transformState, b->transformState);
        float da = TableDepth(s_collageDepth, a->collage), db = TableDepth(s_collageDepth, b->collage);
        if (da != db)
            return da < db ? -1 : 1;
        return CompareIds(a->collage, b->collage);
    }
    float da = TableDepth(s_shaderDepth, a->shader), db = TableDepth(s_shaderDepth, b->shader);
    if (da != db)
        return da < db ? -1 : 1;
    return CompareIds(a->shader, b->shader);
}

int CompareBackToFront(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->depth != b->depth)
        return a->depth > b->depth ? -1 : 1;
    return CompareState(a, b);
}

// In-place quicksort on pointers: middle element as pivot, an explicit
// stack (the smaller side is pushed, so it never holds more than 32
// ranges), insertion sort for short ranges.
template <class Compare> void SortItems(GrSubmodel** items, uint32_t count, Compare compare) {
    struct Range {
        uint32_t first, end;
    };
    Range stack[64];
    uint32_t depth = 0;
    stack[depth++] = {0, count};
    while (depth) {
        Range r = stack[--depth];
        while (r.end - r.first > 12) {
            GrSubmodel* pivot = items[r.first + (r.end - r.first) / 2];
            uint32_t i = r.first, j = r.end - 1;
            for (;;) {
                while (compare(items[i], pivot) < 0)
                    ++i;
                while (compare(pivot, items[j]) < 0)
                    --j;
                if (i >= j)
                    break;
                GrSubmodel* t = items[i];
                items[i++] = items[j];
                items[j--] = t;
            }
            // [first, j] and [j + 1, end)
            Range left = {r.first, j + 1}, right = {j + 1, r.end};
            if (left.end - left.first < right.end - right.first) {
                stack[depth++] = left;
                r = right;
            } else {
                stack[depth++] = right;
                r = left;
            }
        }
        for (uint32_t i = r.first + 1; i < r.end; ++i) {
            GrSubmodel* item = items[i];
            uint32_t j = i;
            while (j > r.first && compare(item, items[j - 1]) < 0) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = item;
        }
    }
}

void SortGroup(uint32_t group) {
    TArray<GrSubmodel*>& items = s_groups[group];
    if (items.Count() < 2)
        return;
    switch (s_sortType[group]) {
    case GR_SORT_TYPE_FRONT_TO_BACK:
        SortItems(items.Ptr(), items.Count(), CompareFrontToBack);
        break;
    case GR_SORT_TYPE_BACK_TO_FRONT:
        SortItems(items.Ptr(), items.Count(), CompareBackToFront);
        break;
    case GR_SORT_TYPE_STATE:
        SortItems(items.Ptr(), items.Count(), CompareState);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
    }
}

// The groups that hold items in this call, in drawing order: most calls
// fill one or two of the seventeen, and every step below walks only these.
uint8_t  s_active[GR_SORTS];
uint32_t s_activeCount;
uint32_t s_filledMask;  // groups that may hold items from the last call

// The groups of the mask the queue filled, lowest first.
void FindActiveGroups(uint32_t filled) {
    s_activeCount = 0;
    s_filledMask = filled;
    for (uint32_t rest = filled & ~1u; rest; rest &= rest - 1)
        s_active[s_activeCount++] = (uint8_t)__builtin_ctz(rest);
}

void FillDepthTables(bool keep) {
    if (!keep) {
        Reset(&s_collageDepth, &s_collageSet);
        Reset(&s_shaderDepth, &s_shaderSet);
    }
    for (uint32_t slot = s_activeCount; slot-- > 0;)
        for (const GrSubmodel* item : s_groups[s_active[slot]]) {
            Cover(&s_collageDepth, &s_collageSet, item->collage, keep ? 0 : INFINITY);
            Cover(&s_shaderDepth, &s_shaderSet, item->shader, keep ? 0 : INFINITY);
            if (keep)
                continue;
            Lower(&s_collageDepth, &s_collageSet, item->collage, item->depth);
            Lower(&s_shaderDepth, &s_shaderSet, item->shader, item->depth);
        }
}

// A position in the walk over the active groups (each holds an item).
struct Cursor {
    uint32_t slot, index;
    uint32_t Group() const { return s_active[slot]; }
};

bool Valid(const Cursor& c) { return c.slot < s_activeCount; }

void Advance(Cursor* c) {
    if (++c->index < s_groups[c->Group()].Count())
        return;
    ++c->slot;
    c->index = 0;
}

bool SameCursor(const Cursor& a, const Cursor& b) { return a.slot == b.slot && a.index == b.index; }

bool TakesLights(const CIGrDevice* device, const GrSubmodel* item) {
    bool geometry = !item->dynamic || (item->dynamic->m_flags & GR_DYN_TAKES_LIGHTS);
    bool wanted = device->m_debug || (item->shaderFlags & GR_SHADER_LIT);
    return geometry && wanted;
}

template <class T> T* Append(CIGrDevice* device, uint32_t queue, uint32_t kind) {
    auto* cmd = (T*)device->QueueAlloc(queue, sizeof(T));
    cmd->kind = kind;
    return cmd;
}

void WriteBatches(CIGrDevice* device) {
    Cursor cursor = {0, 0};
    if (!Valid(cursor))
        return;  // nothing gathered: not even a header
    uint32_t lightValue = GrLightGetAmbient();
    uint32_t queue = device->m_queueFlushing == 2 ? 0 : 2;
    while (Valid(cursor)) {
        // Lights first: the batch ends before the first item whose lights no
        // longer fit beside those of the items before it.
        uint32_t used = 0;
        Cursor end = cursor;
        for (bool first = true; Valid(end); first = false, Advance(&end)) {
            GrSubmodel* item = s_groups[end.Group()][end.index];
            if (!TakesLights(device, item)) {
                item->lightSet = 0;
                continue;
            }
            if (!GrLightAssignForItem(device->m_id, item->lightZone, item->lightZone2, item->worldBound, true,
                                      &item->lightSet, &used) &&
                !first)
                break;
        }
        TArray<uint8_t>& records = device->m_queue[queue];
        uint32_t batchBytesOffset = records.Count();
        auto* header = Append<DdiCmdDrawBatch>(device, queue, DDI_CMD_DRAW_BATCH);
        header->lightValue = lightValue;
        header->totalBytes = 0;
        bool first = true;
        DdiId previousShader = 0, previousCollage = 0;
        uint32_t previousGroup = 0, order = 0;
        for (; !SameCursor(cursor, end); Advance(&cursor)) {
            const uint32_t group = cursor.Group();
            GrSubmodel* item = s_groups[group][cursor.index];
            DdiId shaderId = item->shader, collageId = item->collage;
            uint32_t shaderFlags = item->shaderFlags, materialFlags = item->materialFlags;
            // Debug modes draw with their own materials, chosen per draw.
            if (device->m_debug)
                device->m_debug->ChooseVariant(&shaderId, &shaderFlags, &collageId, &materialFlags);
            if (first || shaderId != previousShader) {
                auto* shader = Append<DdiCmdBatchShader>(device, queue, DDI_CMD_BATCH_SHADER);
                shader->shader = shaderId;
                shader->shaderFlags = shaderFlags;
            }
            if (first || collageId != previousCollage) {
                auto* collage = Append<DdiCmdBatchCollage>(device, queue, DDI_CMD_BATCH_COLLAGE);
                collage->collage = collageId;
                float nearest = TableDepth(s_collageDepth, collageId);
                collage->nearestDepth = isinf(nearest) ? item->depth : nearest;
            }
            if (first || group != previousGroup || s_sortType[group] == GR_SORT_TYPE_BACK_TO_FRONT)
                ++order;
            bool dynamic = item->dynamicId != DDI_INVALID_ID;
            auto* draw = Append<DdiCmdBatchDraw>(device, queue,
                                                 dynamic ? DDI_CMD_BATCH_DRAW_DYNAMIC : DDI_CMD_BATCH_DRAW_STATIC);
            draw->model = item->model;
            draw->submodel = item->index;
            draw->geometry = dynamic ? item->dynamicId : item->geosetId;
            draw->transformState = item->transformState;
            draw->materialFlags = materialFlags;
            draw->color = (materialFlags & GR_MATERIAL_HALF_COLOUR) ? (item->colour >> 1) & 0x7F7F7F7Fu : item->colour;
            draw->order = order;
            draw->lightSet = item->lightSet;
            draw->submodelWords[0] = draw->submodelWords[1] = 0;
            first = false;
            previousShader = shaderId;
            previousCollage = collageId;
            previousGroup = group;
        }
        // The queue may have moved while it grew.
        auto* written = (DdiCmdDrawBatch*)(device->m_queue[queue].Ptr() + batchBytesOffset);
        written->totalBytes = device->m_queue[queue].Count() - batchBytesOffset;
    }
}

}  // namespace

uint32_t GrRenderGetSortType(uint32_t sortGroup) { return sortGroup < GR_SORTS ? s_sortType[sortGroup] : 0; }

// The queue.

namespace {

// The performance counters of queued models, summed over a render call and
// added once.
struct QueueCounts {
    uint32_t models = 0, triangles = 0, vertices = 0, considered = 0, queued = 0;
};

void AddCounts(const QueueCounts& c) {
    IGrPerfCounterAddDirect(GR_COUNTER_MODELS_QUEUED, c.models);
    IGrPerfCounterAddDirect(GR_COUNTER_TRIANGLES_QUEUED, c.triangles);
    IGrPerfCounterAddDirect(GR_COUNTER_VERTICES_QUEUED, c.vertices);
    IGrPerfCounterAddDirect(GR_COUNTER_SUBMODELS_CONSIDERED, c.considered);
    IGrPerfCounterAddDirect(GR_COUNTER_SUBMODELS_QUEUED, c.queued);
}

// The queue of one model; the render call passes its device (its shader
// detail read once, not looked up by id for every model).
void QueueModel(DdiId device, const CIGrDevice* at, CIGrModel* model, float* layerTriangles, uint32_t layerMask,
                uint32_t flags, TArray<GrSubmodel*>* sortLists, uint32_t* filled, QueueCounts* counts) {
    if (device >= DEPTH_TABLE_LIMIT)
        return;  // not a device id
    // A counted reference: a model closed while queued lives until the
    // device has consumed the records that name it.
    model->AddRef();
    ++model->m_renderRefCount;
    while (s_rows.Count() <= device)
        s_rows.Add(TArray<CIGrModel*>(64));
    s_rows[device].Add(model);
    ++counts->models;

    if (!(layerMask >> (model->m_layer % 32) & 1))
        return;
    if (model->NeedsUpdate())
        model->Update();
    if (!ALWAYS_TEXT(model->m_frustum, "m_frustum"))
        return;
    GrTransformCullInfo cull;
    IGrTransformStateGetCullInfo(model->m_frustum, &cull);
    uint32_t level = at ? IGrDeviceShaderDetailOf(at) : IGrDeviceGetShaderDetail(device);
    uint32_t queued = 0, queuedTriangles = 0, queuedVertices = 0;
    for (GrSubmodel& s : model->m_submodel) {
        if (!s.visible || !IGrMaterialIsReady(s.material))
            continue;
        // A file material may have resolved since the model was made: the
        // ids it had then may name nothing now.
        GrMaterialRenderInfo info;
        IGrMaterialGetRenderInfo(s.material, &info);
        s.sortOrder = info.sortOrder;
        s.shader = info.shader;
        s.shaderFlags = info.shaderFlags;
        s.collage = info.collage;
        s.materialFlags = info.materialFlags;
        float depth = 0;
        if (!GrBoundTestView(s.worldBound, cull.planes, cull.viewDepth, cull.occluderPlanes, cull.occluders, &depth))
            continue;
        s.depth = depth > 0 ? depth : 0;  // NaN and negative give 0
        if ((flags & GR_RENDER_SORT16) ? s.sortOrder != SORT16 : s.sortOrder == SORT16)
            continue;
        uint32_t triangles, vertices;
        if (s.geoset) {
            triangles = IGrGeosetGetIndexCount(s.geoset) / 3;
            vertices = IGrGeosetGetVertexCount(s.geoset);
        } else {
            vertices = s.dynamic->GetVertexCount();
            uint32_t indices = s.dynamic->GetIndexCount();
            triangles = (indices ? indices : vertices) / 3;
        }
        if (!triangles)
            continue;
        ASSERT_TEXT(vertices, "vertexCount");
        s.transformState = cull.id;
        s.lightZone = model->m_lightZone;
        s.lightZone2 = nullptr;
        // Sort order 0 is resolved by the material; anything else outside
        // the groups is a fault, and the item is left out.
        if (!ALWAYS_TEXT(s.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS") || s.sortOrder == GR_SORT_DEFAULT)
            continue;
        sortLists[s.sortOrder].Add(&s);
        *filled |= 1u << s.sortOrder;
        IGrMaterialPreload(s.material, device, level, s.depth);
        if (layerTriangles && model->m_layer < GR_MODEL_LAYERS)
            layerTriangles[model->m_layer] += (float)triangles;
        queuedTriangles += triangles;
        queuedVertices += vertices;
        ++queued;
    }
    // Counted once a model: the sums are what counting each item gave.
    s_stats.triangles += queuedTriangles;
    s_stats.vertices += queuedVertices;
    counts->triangles += queuedTriangles;
    counts->vertices += queuedVertices;
    s_stats.considered += model->m_submodel.Count();
    s_stats.queued += queued;
    s_stats.transforms += model->m_texTransform0.Count() + model->m_combiner.m_worldToCombined.Count();
    counts->considered += model->m_submodel.Count();
    counts->queued += queued;
}

}  // namespace

void IGrModelQueue(DdiId device, CIGrModel* model, float* layerTriangles, uint32_t layerMask, uint32_t flags,
                   TArray<GrSubmodel*>* sortLists) {
    uint32_t filled = 0;
    QueueCounts counts;
    QueueModel(device, nullptr, model, layerTriangles, layerMask, flags, sortLists, &filled, &counts);
    if (counts.models)
        AddCounts(counts);
}

void IGrModelQueueRelease(DdiId device) {
    if (device >= s_rows.Count())
        return;
    TArray<CIGrModel*>& row = s_rows[device];
    // Taken out first: a model released here may free what queues others.
    for (uint32_t i = 0; i < row.Count(); ++i) {
        CIGrModel* model = row[i];
        if (ALWAYS_TEXT(model->m_renderRefCount, "m_renderRefCount"))
            --model->m_renderRefCount;
        row[i] = nullptr;
        model->Release();
    }
    row.SetCount(0);
}

void IGrModelGetQueueStats(GrQueueStats* stats) { *stats = s_stats; }

// Drawing.

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags) {
    CIGrDevice* ptr = IGrDeviceFromHandle(device);
    ASSERT(models || !count);
    if (!ptr || (!models && count))
        return;
    ptr->OpenFrame();
    ptr->OpenSubFrame();
    IGrPerfCounterAddDirect(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfCounterAddDirect(GR_COUNTER_MODELS_RENDERED, count);
    for (uint32_t rest = s_filledMask; rest; rest &= rest - 1)
        s_groups[__builtin_ctz(rest)].SetCount(0);
    uint32_t filled = 0;
    QueueCounts counts;
    for (uint32_t i = 0; i < count; ++i)
        if (CIGrModel* model = IGrModelFromHandle(models[i]))
            QueueModel(ptr->m_id, ptr, model, ptr->m_layerTriangles, 0xFFFFFFFFu, flags, s_groups, &filled, &counts);
    if (counts.models)
        AddCounts(counts);
    FindActiveGroups(filled);
    FillDepthTables(flags & GR_RENDER_KEEP_DEPTHS);
    ASSERT_TEXT(!s_groups[GR_SORT_DEFAULT].Count(), "!array[GR_SORT_DEFAULT].Count()");
    for (uint32_t slot = 0; slot < s_activeCount; ++slot)
        SortGroup(s_active[slot]);
    WriteBatches(ptr);
}
