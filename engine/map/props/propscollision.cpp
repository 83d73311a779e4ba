// The props' collision footprints, computed once when the props chunk is
// expanded: blocking outlines from the map's own outline points and the
// models' collision points placed in the world, walkable layers numbered
// map-wide, and the portal edges between them.
#include "engine/map/props/propsint.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"

#include <math.h>
#include <string.h>

using namespace IProps;

namespace {

constexpr uint32_t BUILDER_GROWTH = 65536;
// Measured in the model's own units, before the prop's scale: at scale 0.5 a dropped point lies
// less than 1 world unit off its line, before rounding.
constexpr float SIMPLIFY_DISTANCE = 2.0f;
// Collision points are rounded to whole units: positions beyond this (no
// map reaches it) are refused rather than rounded.
constexpr float WORLD_LIMIT = 2000000.0f;

// One model's slice of the cache's point list, shared by all props of that model. It holds an
// index, not a pointer, because reading another model appends to the list and may move it. Count
// and radius stay 0 for a model without usable collision data.
struct Shape {
    CHashLink link;
    wchar_t*  name;
    uint32_t  first;
    uint32_t  count;
    float     radius;
};

struct ShapeCache {
    THashTable<Shape>        hash{offsetof(Shape, link)};
    TArray<PropsModelPoint>  points{BUILDER_GROWTH};
    TArray<PropsShapeRecord> shapes{16};

    ~ShapeCache() {
        // Each shape is unlinked before it is freed, so Head moves on and the table never refers
        // to freed memory.
        while (Shape* shape = hash.Head()) {
            shape->link.Unlink();
            MemFree(shape->name);
            delete shape;
        }
    }
};

// State carried from prop to prop. The bases hold the highest map-wide group and portal numbers
// given so far: after a prop with groups 1 to 3, group 1 of the next prop becomes 4.
struct Builder {
    uint32_t                   groupBase = 0;
    uint32_t                   portalBase = 0;
    TArray<uint16_t>           groups{BUILDER_GROWTH};
    TArray<PropCollisionPoint> grouped{BUILDER_GROWTH};
    TArray<PropCollisionPoint> blocking{BUILDER_GROWTH};
    TArray<PropsModelPoint>    tmp{16};
    ShapeCache                 cache;
};

// The model's collision points from the cache, read on first use; null when
// the model file is missing from the archive.
const Shape* LoadShape(ShapeCache* cache, const wchar_t* name) {
    if (const Shape* shape = cache->hash.FindStringI(name, [](const Shape* s) { return s->name; }))
        return shape;
    const uint32_t fileId = ExtractArchiveFileId(name);
    if (fileId && !g_propsModelOps->archiveHasFile(fileId)) {
        LogMsg(LOG_WARNING, "Prop FileExists: %08x", fileId);
        return nullptr;
    }
    Shape* shape = new Shape();
    shape->name = StrDup(name);
    shape->first = cache->points.Count();
    // The shape enters the table before its file is read, so a model whose collision cannot be
    // read is cached as empty and not tried again.
    cache->hash.Add(shape, StrHashI(name));
    cache->shapes.SetCount(0);
    if (g_propsModelOps->readCollision(name, &cache->points, &cache->shapes)) {
        shape->count = cache->points.Count() - shape->first;
        const PropsShapeRecord* chosen = nullptr;
        // The first record of kind 0 gives the radius, else the last record; a value that is not
        // finite leaves 0.
        for (const PropsShapeRecord& record : cache->shapes)
            if (!record.kind) {
                chosen = &record;
                break;
            }
        if (!chosen && cache->shapes.Count())
            chosen = &cache->shapes.Last();
        if (chosen && isfinite(chosen->values[0]))
            shape->radius = chosen->values[0];
    }
    return shape;
}

// Collinear runs of equal points shrink to their ends.  Points flagged 0x1
// or 0x2 are always kept.
void SimplifyOutline(const PropsModelPoint* points, uint32_t count, TArray<PropsModelPoint>* out) {
    for (uint32_t i = 0; i < count;) {
        const PropsModelPoint& anchor = points[i++];
        out->Add(anchor);
        if (anchor.flags & 0x3)
            continue;
        // Drops p when it lies within SIMPLIFY_DISTANCE of the line from the anchor to the point
        // after it, seen in x and y. For (0,0), (10,1), (20,0) the middle point is 1 unit off and
        // goes; at (10,3) it would stay and become the next anchor. The last point has no
        // successor and is kept.
        while (i + 1 < count) {
            const PropsModelPoint& p = points[i];
            if (p.flags != anchor.flags || p.group != anchor.group || p.portal != anchor.portal)
                break;
            const PropsModelPoint& next = points[i + 1];
            float lengthSq = (next.y - anchor.y) * (next.y - anchor.y) + (anchor.x - next.x) * (anchor.x - next.x);
            // Negated so that NaN also ends the run. Length zero means that anchor and next
            // coincide and give no line to measure from.
            if (!(lengthSq > 0.0f) || !isfinite(lengthSq))
                break;
            MathFastRsqrt(&lengthSq);
            const float distance =
                ((next.y - anchor.y) * (p.x - anchor.x) + (anchor.x - next.x) * (p.y - anchor.y)) * lengthSq;
            if (!(fabsf(distance) < SIMPLIFY_DISTANCE))
                break;
            ++i;
        }
    }
}

// The negated test refuses NaN and infinity too, so the integer conversion stays in range; whole
// numbers below the limit are exact in a float.
bool WholeUnit(float value, float* out) {
    if (!(fabsf(value) < WORLD_LIMIT))
        return false;
    *out = (float)MathRoundToInt(value);
    return true;
}

// Turns the points by forward's x and y, then scales and moves them; z is only scaled and moved.
// With forward (0,1) a point keeps its direction; with forward (1,0) and scale 1, model point
// (3,5) lands at x + 5, y - 3. The bases change only after the whole model is placed, so all its
// points are numbered from the same base.
bool AddModelCollision(Builder* b, uint32_t propIndex, const PropsModelPoint* points, uint32_t count,
                       const float position[3], float fx, float fy, float scale) {
    ASSERT_TEXT(!b->tmp.Count(), "!m_tmpPointArray.Count()");
    b->tmp.SetCount(0);
    SimplifyOutline(points, count, &b->tmp);
    TArray<PropCollisionPoint>* lastList = nullptr;
    uint32_t lastIndex = 0;
    // No rounded position equals infinity, so the first point is never taken for a duplicate and
    // lastList is set before it is used.
    float px = INFINITY, py = INFINITY, pz = INFINITY;
    uint32_t pgroup = 255, pend = 0;
    uint32_t maxGroup = 0, maxPortal = 0;
    bool ok = true;
    for (const PropsModelPoint& lp : b->tmp) {
        float x, y;
        if (!WholeUnit(position[0] + scale * (fy * lp.x + fx * lp.y), &x) ||
            !WholeUnit(position[1] + scale * (fy * lp.y - fx * lp.x), &y)) {
            LogMsg(LOG_WARNING, "Props: prop %u lies outside the world", propIndex);
            ok = false;
            break;
        }
        const float z = position[2] + scale * lp.z;
        // Rounding can put neighbouring points on one spot; only the first is stored. After an end
        // of polygon an equal point starts a new polygon and is kept.
        if (x == px && y == py && z == pz && lp.group == pgroup && !pend) {
            // The duplicate's end of polygon stays, so outlines never merge.
            if (lp.flags & PROPS_POINT_END) {
                (*lastList)[lastIndex].flags |= PROPS_POINT_END;
                pend = 1;
            }
            continue;
        }
        PropCollisionPoint cp = {x, y, z, lp.group ? lp.group + b->groupBase : 0, lp.flags, 0, 0};
        if (lp.portal) {
            cp.portal = (uint16_t)(lp.portal + b->portalBase);
            cp.linkedGroup = (uint16_t)(lp.linked ? lp.linked + b->groupBase : 0);
            cp.flags |= PROPS_POINT_PORTAL;
        }
        lastList = lp.group ? &b->grouped : &b->blocking;
        lastIndex = lastList->Add(cp);
        px = x;
        py = y;
        pz = z;
        pgroup = lp.group;
        pend = lp.flags & PROPS_POINT_END;
        maxGroup = lp.group > maxGroup ? lp.group : maxGroup;
        maxPortal = lp.portal > maxPortal ? lp.portal : maxPortal;
    }
    b->tmp.SetCount(0);
    if (!ok)
        return false;
    b->portalBase += maxPortal;
    if (maxGroup) {
        const uint32_t from = b->groups.Count();
        // Slot g names the prop that owns map-wide group g. If prop 0 has 2 groups and prop 5 has
        // 3, the array grows to 3 and then 6 entries, and slots 3 to 5 hold 5. Slot 0 belongs to
        // no group and stays 0.
        b->groups.SetCount(b->groupBase + maxGroup + 1);
        for (uint32_t g = from; g < b->groups.Count(); ++g)
            b->groups[g] = 0;
        for (uint32_t g = b->groupBase + 1; g <= b->groupBase + maxGroup; ++g)
            b->groups[g] = (uint16_t)propIndex;
        b->groupBase += maxGroup;
    }
    return true;
}

// Room for `extra` more points, doubling: the lists reach hundreds of
// thousands of points, which steps of a fixed size would copy over and over.
void Reserve(TArray<PropCollisionPoint>* list, uint32_t extra) {
    const uint32_t need = list->Count() + extra;
    if (need > list->Capacity())
        list->SetCount(need > 2 * list->Capacity() ? need : 2 * list->Capacity(), list->Count());
}

// The last point of a polygon closes onto its first.
uint32_t PolygonNext(const TArray<PropCollisionPoint>& list, uint32_t i, uint32_t polygonStart) {
    return (list[i].flags & PROPS_POINT_END) || i + 1 == list.Count() ? polygonStart : i + 1;
}

}  // namespace

// Walks the bloated records once, writes each radius back into its record and gathers the points
// in two lists. The outputs are appended only after the last record succeeded, so a failure leaves
// them as they were, though some radii may already be written.
bool PropsBuildCollision(uint32_t count, uint32_t bytes, uint8_t* records, const wchar_t* names,
                         MapProgress* progress, TArray<PropCollisionPoint>* points, TArray<uint16_t>* groups,
                         TArray<Vec3>* portals) {
    TArray<const wchar_t*> index;
    if (!IndexNames(names, &index))
        return false;
    Builder b;
    uint8_t* cursor = records;
    uint8_t* const end = records + bytes;
    for (uint32_t i = 0; i < count; ++i) {
        MapReader r(cursor, (uint32_t)(end - cursor));
        const uint32_t nameIndex = r.U16();
        float position[3], up[3], forward[3];
        for (float& v : position)
            v = r.F32();
        for (float& v : up)
            v = r.F32();
        for (float& v : forward)
            v = r.F32();
        const float scale = r.F32();
        // Steps over the radius field, which is filled in below.
        r.F32();
        const uint32_t flags = r.U8();
        const uint32_t n = r.U8();
        const uint8_t* outline = r.Take((uint64_t)n * 8);
        if (r.bad || !outline)
            return Fail("prop record passes the end of the data");
        if (nameIndex >= index.Count())
            return Fail("model name index outside the dependency list");
        const Shape* shape = LoadShape(&b.cache, index[nameIndex]);
        if (!shape)
            return false;

        // Upper bounds: simplifying and merging only remove points, and each model point goes to
        // just one of the lists.
        Reserve(&b.blocking, n + shape->count);
        Reserve(&b.grouped, shape->count);
        MapReader pr(outline, n * 8);
        for (uint32_t p = 0; p < n; ++p) {
            const float x = pr.F32();
            const float y = pr.F32();
            b.blocking.Add({x, y, 0.0f, 0, p + 1 == n ? PROPS_POINT_END : 0u, 0, 0});
        }
        // Every record gets its radius, even one whose flags keep the model's points out.
        const float radius = scale * shape->radius;
        memcpy(cursor + BLOATED_RADIUS_OFFSET, &radius, 4);
        if (shape->count && !(flags & PROPS_FLAG_NO_OUTLINE) &&
            !AddModelCollision(&b, i, b.cache.points.Ptr() + shape->first, shape->count, position, forward[0],
                               forward[1], scale))
            return false;
        cursor = (uint8_t*)r.cur;
        if (progress) {
            MapProgressPush(progress, 1.0f / (float)count);
            MapProgressPop(progress);
        }
    }

    points->AddRange(b.blocking.Ptr(), b.blocking.Count());
    points->AddRange(b.grouped.Ptr(), b.grouped.Count());
    groups->AddRange(b.groups.Ptr(), b.groups.Count());
    uint32_t polygonStart = 0;
    // Each portal edge runs from its flagged point to the next point of the same polygon and is
    // stored as two entries. In a polygon of points 0 to 3, a portal at 3 pairs with 0. A polygon
    // of one point has no edge and adds nothing.
    for (uint32_t i = 0; i < b.blocking.Count(); ++i) {
        const PropCollisionPoint& p = b.blocking[i];
        if (p.flags & PROPS_POINT_PORTAL) {
            const PropCollisionPoint& q = b.blocking[PolygonNext(b.blocking, i, polygonStart)];
            if (&q != &p) {
                portals->Add({p.x, p.y, p.z});
                portals->Add({q.x, q.y, q.z});
            }
        }
        if (p.flags & PROPS_POINT_END)
            polygonStart = i + 1;
    }
    return true;
}
