// Sight data: the import with its checks, and the line queries.
#include "engine/map/sight/sightint.h"

#include "base/rtl/log.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

namespace {

uint32_t ReadU32(const TArray<uint8_t>& bytes, uint32_t offset) {
    uint32_t v;
    memcpy(&v, bytes.Ptr() + offset, 4);
    return v;
}

float ReadF32(const TArray<uint8_t>& bytes, uint32_t offset) {
    float v;
    memcpy(&v, bytes.Ptr() + offset, 4);
    return v;
}

StData* DataCreate(const MapRect& first, const MapRect& second) {
    StData* data = new StData;
    data->rects[0] = first;
    data->rects[1] = second;
    data->keys.Init(offsetof(StKeyNode, link));
    return data;
}

void DataDestroy(StData* data) {
    if (!data)
        return;
    ASSERT_TEXT(!data->refCount, "!m_refCount");
    for (StKeyNode* node : data->keyNodes)
        delete node;
    delete data;
}

Sight* SightFromData(StData* data) {
    Sight* sight = new Sight;
    sight->data = data;
    sight->counter = 0;
    ++data->refCount;
    const uint32_t count = data->placements.Count();
    sight->stamps.SetAlloc(count, count);
    sight->states.SetAlloc(count, count);
    if (count) {
        memset(sight->stamps.Ptr(), 0, count * sizeof(uint32_t));
        memset(sight->states.Ptr(), 0, count * sizeof(uint32_t));
    }
    return sight;
}

bool Refuse(const char* what) {
    LogMsg(LOG_WARNING, "Sight: %s", what);
    return false;
}

// A model and its solids lie inside the model bytes, 4-byte aligned, each
// with at least one plane.
bool CheckModel(const TArray<uint8_t>& models, uint32_t offset) {
    const uint32_t size = models.Count();
    if (offset % 4 || offset >= size || size - offset < 4)
        return false;
    const uint32_t solids = ReadU32(models, offset);
    if (!solids || solids > (size - offset - 4) / 4)
        return false;
    for (uint32_t s = 0; s < solids; ++s) {
        const uint32_t at = ReadU32(models, offset + 4 + 4 * s);
        if (at % 4 || at >= size || size - at < 8)
            return false;
        const uint32_t planes = ReadU32(models, at + 4);
        if (!planes || planes > (size - at - 8) / 16)
            return false;
    }
    return true;
}

// The tree is a tree: from the root at 0, children strictly after their
// parent, each node reached once, no deeper than SIGHT_MAX_DEPTH, every
// count and index inside its array.
bool CheckTree(const TArray<uint8_t>& tree, uint32_t placementCount) {
    const uint32_t size = tree.Count();
    if (!size)
        return true;
    if (size % 4)
        return Refuse("tree size is not a multiple of 4");
    TArray<uint8_t> reached;
    reached.SetAlloc(size / 4, size / 4);
    memset(reached.Ptr(), 0, size / 4);
    struct Item {
        uint32_t offset, depth;
    };
    TArray<Item> stack;
    stack.Add({0, 0});
    reached[0] = 1;
    while (stack.Count()) {
        const Item item = stack.Last();
        stack.SetCount(stack.Count() - 1, stack.Count() - 1);
        if (size - item.offset < ST_NODE_BYTES)
            return Refuse("tree node past the end");
        if (!isfinite(ReadF32(tree, item.offset + 8)))
            return Refuse("tree split is not a number");
        const uint32_t count = ReadU32(tree, item.offset + 12);
        if (count > (size - item.offset - ST_NODE_BYTES) / 4)
            return Refuse("tree node list past the end");
        for (uint32_t i = 0; i < count; ++i)
            if (ReadU32(tree, item.offset + ST_NODE_BYTES + 4 * i) >= placementCount)
                return Refuse("tree lists a placement out of range");
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t child = ReadU32(tree, item.offset + 4 * c);
            if (!child)
                continue;
            if (child <= item.offset || child >= size || child % 4)
                return Refuse("tree child offset is not forward inside the tree");
            if (reached[child / 4])
                return Refuse("tree node reached twice");
            if (item.depth + 1 >= SIGHT_MAX_DEPTH)
                return Refuse("tree too deep");
            reached[child / 4] = 1;
            stack.Add({child, item.depth + 1});
        }
    }
    return true;
}

// An upper bound of world units per model unit of a world-to-model matrix
// (1 / its smallest singular value), times a margin for the corners of a
// solid whose planes are pushed out; large for near-singular matrices.
float PlacementReach(const StPlacement& p) {
    const float* m = p.m;
    const double det = (double)m[0] * ((double)m[5] * m[10] - (double)m[6] * m[9]) -
                       (double)m[1] * ((double)m[4] * m[10] - (double)m[6] * m[8]) +
                       (double)m[2] * ((double)m[4] * m[9] - (double)m[5] * m[8]);
    double frob = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            frob += (double)m[r * 4 + c] * m[r * 4 + c];
    // sigma1 * sigma2 <= frob / 2, so sigma3 >= |det| / (frob / 2).
    const double low = fabs(det) / (frob / 2);
    const double reach = 2.0 * sqrt(3.0) / low;
    return isfinite(reach) && reach < 1e6 ? (float)reach : 1e6f;
}

bool ImportData(StData* data, uint32_t bytes, const void* payload) {
    const uint8_t* cur = (const uint8_t*)payload;
    const uint8_t* end = cur + bytes;
    MapReader header(payload, bytes);
    if (header.U32() != SIGHT_MAGIC || header.bad)
        return Refuse("wrong signature");
    if (header.U32() != SIGHT_VERSION || header.bad)
        return Refuse("wrong version");
    cur += 8;
    uint32_t size;
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cur, end, ST_CHUNK_TREE, &size))
        return Refuse("tree missing or cut short");
    data->tree.AddRange(cur, size);
    cur += size;
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cur, end, ST_CHUNK_PLACEMENTS, &size))
        return Refuse("placements missing or cut short");
    if (size % sizeof(StPlacement))
        return Refuse("placement size is not a multiple of 56");
    const uint32_t count = size / sizeof(StPlacement);
    data->placements.SetAlloc(count, count);
    if (count)
        memcpy(data->placements.Ptr(), cur, size);
    cur += size;
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cur, end, ST_CHUNK_MODELS, &size))
        return Refuse("models missing or cut short");
    data->models.AddRange(cur, size);
    cur += size;
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cur, end, MS_CHUNK_TAG_END, &size))
        return Refuse("end tag missing");

    if (!CheckTree(data->tree, count))
        return false;
    // Models shared by many placements are checked once.
    TArray<uint8_t> checked;
    const uint32_t words = data->models.Count() / 4;
    checked.SetAlloc(words, words);
    if (words)
        memset(checked.Ptr(), 0, words);
    float reach = 1.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const StPlacement& p = data->placements[i];
        if (p.model % 4 == 0 && p.model / 4 < words && checked[p.model / 4]) {
        } else if (!CheckModel(data->models, p.model)) {
            return Refuse("placement's model or solids out of range");
        } else {
            checked[p.model / 4] = 1;
        }
        reach = fmaxf(reach, PlacementReach(p));
        if (p.key != -1) {
            StKeyNode* node = new StKeyNode;
            node->key = p.key;
            node->index = i;
            data->keyNodes.Add(node);
            data->keys.Add(node, HashKeyVal((uint32_t)p.key));
        }
    }
    data->reach = reach;
    return true;
}

// ---- the walk ----
struct Query {
    Sight*         sight;
    const StData*  data;
    Vec3           a, b;
    uint32_t       flags;
    float          radius;
    double         margin;
    float          fraction;
};

double Coord(const Query& q, uint32_t axis, double t) {
    const double from = axis ? q.a.y : q.a.x, to = axis ? q.b.y : q.b.x;
    return from + t * (to - from);
}

// The part of [t0, t1] where the coordinate minus the split stays at or
// below `limit` (below) or above it (!below); false when none is left.
bool Clip(double cs, double ce, double limit, bool below, double t0, double t1, double* lo, double* hi) {
    const bool startIn = below ? cs <= limit : cs > limit;
    const bool endIn = below ? ce <= limit : ce > limit;
    *lo = t0;
    *hi = t1;
    if (startIn && endIn)
        return true;
    if (!startIn && !endIn)
        return false;
    const double s = t0 + (t1 - t0) * (limit - cs) / (ce - cs);
    if (startIn)
        *hi = s;
    else
        *lo = s;
    return *lo <= *hi;
}

void Walk(Query& q, uint32_t offset, uint32_t depth, double t0, double t1) {
    const TArray<uint8_t>& tree = q.data->tree;
    const uint32_t count = ReadU32(tree, offset + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = ReadU32(tree, offset + ST_NODE_BYTES + 4 * i);
        uint32_t& stamp = q.sight->stamps[index];
        if (stamp == q.sight->counter)
            continue;
        stamp = q.sight->counter;
        StTestPlacement(q.sight, index, q.a, q.b, q.flags, q.radius, &q.fraction);
    }
    const uint32_t child[2] = {ReadU32(tree, offset), ReadU32(tree, offset + 4)};
    if (!child[0] && !child[1])
        return;
    const uint32_t axis = depth & 1;
    const double split = ReadF32(tree, offset + 8);
    const double cs = Coord(q, axis, t0) - split, ce = Coord(q, axis, t1) - split;
    double lo[2], hi[2];
    bool use[2];
    use[0] = child[0] && Clip(cs, ce, q.margin, true, t0, t1, &lo[0], &hi[0]);
    use[1] = child[1] && Clip(cs, ce, -q.margin, false, t0, t1, &lo[1], &hi[1]);
    // The nearer part first, so that a hit there can spare the other.
    const uint32_t first = use[0] && use[1] && lo[1] < lo[0] ? 1 : 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t c = k ? 1 - first : first;
        if (use[c] && lo[c] < q.fraction)
            Walk(q, child[c], depth + 1, lo[c], hi[c]);
    }
}

}  // namespace

namespace {

// The segment against the planes pushed out by `push`: the fraction where
// it has crossed in through every plane it enters, unless it leaves one
// first.  The 1e-8 widens the contact a little, so that a segment grazing
// an edge still counts.
bool SolidHit(const float* planes, uint32_t planeCount, const Vec3& a, const Vec3& b, float push, bool thick,
              float* fraction) {
    float enter = -1.0f, leave = 1.0f;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < planeCount; ++i) {
        const float* p = planes + 4 * i;
        const float dist = p[3] - push;
        const float t = p[0] * a.x + p[1] * a.y + p[2] * a.z + dist;
        const float u = p[0] * b.x + p[1] * b.y + p[2] * b.z + dist;
        if (t > 0 && u > 0)
            return false;
        if (t > 0)
            startOutside = true;
        if (!(t < 0 && u < 0)) {
            if (t > u)
                enter = fmaxf(enter, (t - 1e-8f) / (t - u));
            else
                leave = fminf(leave, (t + 1e-8f) / (t - u));
        }
        if (u > 0)
            endOutside = true;
    }
    // A segment starting inside: not seen by a thin line (it looks out of
    // the solid), blocked at once for a thick one.  Every plane bounds the
    // contact of a thick one too, also those it moves away from: leaving
    // those out would report long segments passing beside a solid.
    if (!startOutside) {
        if (!thick)
            return false;
        *fraction = 0;
        return true;
    }
    if ((enter >= leave && endOutside) || enter <= -1.0f)
        return false;
    *fraction = fmaxf(enter, 0.0f);
    return true;
}

}  // namespace

void StTestPlacement(const Sight* sight, uint32_t index, const Vec3& a, const Vec3& b, uint32_t flags,
                     float radius, float* fraction) {
    const StData* data = sight->data;
    const StPlacement& p = data->placements[index];
    const uint32_t state = sight->states[index];
    const float* m = p.m;
    const Vec3 la = {m[0] * a.x + m[1] * a.y + m[2] * a.z + m[3], m[4] * a.x + m[5] * a.y + m[6] * a.z + m[7],
                     m[8] * a.x + m[9] * a.y + m[10] * a.z + m[11]};
    const Vec3 lb = {m[0] * b.x + m[1] * b.y + m[2] * b.z + m[3], m[4] * b.x + m[5] * b.y + m[6] * b.z + m[7],
                     m[8] * b.x + m[9] * b.y + m[10] * b.z + m[11]};
    const TArray<uint8_t>& models = data->models;
    ASSERT_TEXT(p.model < models.Count(), "placement->model < data->models.Count()");
    const uint32_t solids = ReadU32(models, p.model);
    for (uint32_t s = 0; s < solids; ++s) {
        const uint32_t at = ReadU32(models, p.model + 4 + 4 * s);
        ASSERT_TEXT(at < models.Count(), "model->solids[s] < data->models.Count()");
        const uint32_t solidFlags = ReadU32(models, at);
        if (!(solidFlags & flags & SIGHT_CLASS_MASK))
            continue;
        if ((solidFlags & SIGHT_SOLID_STATE_1) && state != 1)
            continue;
        if ((solidFlags & SIGHT_SOLID_STATE_2) && state != 2)
            continue;
        const uint32_t planeCount = ReadU32(models, at + 4);
        const float* planes = (const float*)(models.Ptr() + at + 8);
        float hit;
        const bool found = SolidHit(planes, planeCount, la, lb, radius, radius != 0, &hit);
        if (found && hit < *fraction)
            *fraction = hit;
    }
}

Sight* SightCreate(const MapRect& first, const MapRect& second) { return SightFromData(DataCreate(first, second)); }

Sight* SightImport(const MapRect& first, const MapRect& second, uint32_t bytes, const void* data) {
    ASSERT_TEXT(data || !bytes, "bloatData || !bloatDataLength");
    if (!data && bytes)
        return nullptr;
    StData* stored = DataCreate(first, second);
    if (!ImportData(stored, bytes, data)) {
        DataDestroy(stored);
        return nullptr;
    }
    return SightFromData(stored);
}

void SightDestroy(Sight* sight) {
    if (!sight)
        return;
    if (sight->data && !--sight->data->refCount)
        DataDestroy(sight->data);
    delete sight;
}

bool SightIntersectLine(Sight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                        float radius) {
    ASSERT_TEXT(sight, "sight");
    ASSERT_TEXT(fraction, "fraction");
    float local = 1.0f;
    if (!fraction)
        fraction = &local;
    *fraction = 1.0f;
    if (!sight || !sight->data->tree.Count())
        return false;
    // After the counter wraps, old stamps could match it: start afresh.
    if (++sight->counter == 0) {
        memset(sight->stamps.Ptr(), 0, sight->stamps.Count() * sizeof(uint32_t));
        sight->counter = 1;
    }
    Query q;
    q.sight = sight;
    q.data = sight->data;
    q.a = from;
    q.b = to;
    q.flags = flags ? flags : SIGHT_CLASS_HIGH;
    q.radius = radius;
    // A thick segment reaches past the split lines: every depth keeps the
    // margin, so no placement within reach of the segment is passed over.
    q.margin = radius > 0 ? (double)radius * sight->data->reach : 0.0;
    q.fraction = 1.0f;
    Walk(q, 0, 0, 0.0, 1.0);
    *fraction = q.fraction;
    return q.fraction < 1.0f;
}

void SightSetPlacementState(Sight* sight, int32_t key, uint32_t value) {
    if (NEVER(!sight))
        return;
    if (const StKeyNode* node = sight->data->keys.FindKeyVal(key, &StKeyNode::key))
        sight->states[node->index] = value;
}

uint32_t SightGetPlacementCount(const Sight* sight) { return sight ? sight->data->placements.Count() : 0; }
