// One plane of the expanded stage, built and written: the ten sub-chunks in
// the order the import reads them, every index from the orders fixed here
// (vertices by insertion, trapezoids by creation, nodes depth first from the
// root).
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/services/mapwrite.h"
#include "engine/map/services/mschunk.h"

#include <math.h>

namespace {

// Numbers the parts of a built plane and writes them as chunks that refer to each other by those
// numbers. PathBuildPlane feeds segments, start points and portals into one PathBuilder, cleans up
// the result and hands it to PathBuildWritePlane. There all numbering comes before the first
// reference is written, because links point forwards as well as backwards. The builder's error
// flag is shared by the steps: once it is set the plane is reported as failed.
constexpr uint32_t OUTPUT_STEP = 128 * 1024;

// Grows the capacity in whole steps and leaves the count alone. With 100000 bytes held and 50000
// more wanted, (150000 + 131072) / 131072 is 2, so 262144 bytes are allocated. An exact multiple
// of the step gets one step extra.
void Reserve(TArray<uint8_t>* out, uint32_t more) {
    if (out->Count() + more > out->Capacity())
        out->SetAlloc((out->Count() + more + OUTPUT_STEP) / OUTPUT_STEP * OUTPUT_STEP, out->Count());
}

// The size is not known yet, so the header goes out with 0. The returned position must be handed
// to End once the payload is complete.
uint32_t Begin(uint32_t tag, TArray<uint8_t>* out) {
    uint32_t at = 0;
    MsChunkWriteHeader(MAP_STAGE_BLOAT, tag, 0, &at, out);
    return at;
}

void End(uint32_t at, TArray<uint8_t>* out) { MsChunkWriteSize(MAP_STAGE_BLOAT, at, out); }

// Overwrites four bytes that must already exist, lowest byte first: 0x12345678 becomes 78 56 34
// 12.
void Patch32(TArray<uint8_t>* out, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = (uint8_t)(v >> (8 * i));
}

// A missing link becomes PATH_NO_INDEX. The stored indices mean something only after the numbering
// passes of PathBuildWritePlane.
uint32_t TrapIndex(const PathBuildTrap* t) { return t ? t->writeIndex : PATH_NO_INDEX; }
uint32_t NodeIndex(const PathBuildNode* n) { return n ? n->writeIndex : PATH_NO_INDEX; }

}  // namespace

// Without a root nothing is written. Errors found later do not stop the writing, so on false the
// output may already hold chunks of this plane and the caller has to discard them.
bool PathBuildWritePlane(PathBuilder* b, TArray<uint8_t>* out) {
    if (!b->root) {
        LogMsg(LOG_WARNING, "Path build: plane %u: no start point reaches a trapezoid", b->plane);
        b->error = 1;
        return false;
    }
    // Nodes numbered depth first from the root, each kind counting on its own.
    TArray<PathBuildNode*> lists[3], stack;
    // Indexed by node type. The kind's base is part of a node's index, so the third X node gets
    // FIRST_X_NODE_INDEX + 2.
    const uint32_t firsts[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    stack.Add(b->root);
    // The last child pushed is visited first, so child[1] and what hangs below it come before
    // child[0].
    while (stack.Count()) {
        PathBuildNode* n = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        // A node can hang below several parents and lie on the stack more than once; the flag
        // makes only the first visit count. Nothing here clears it, so a builder can be numbered
        // just once.
        if (n->flags & PATH_BNODE_NUMBERED)
            continue;
        n->flags |= PATH_BNODE_NUMBERED;
        n->writeIndex = firsts[n->type] + lists[n->type].Count();
        lists[n->type].Add(n);
        if (n->type != SINK_NODE)
            for (PathBuildNode* c : n->child)
                if (c)
                    stack.Add(c);
    }
    // Every node's points are vertices; one a cut left off is added here.
    for (PathBuildNode* n : lists[X_NODE]) {
        // Has to happen before the vertex count is taken and the vertices are written, since the
        // node chunks look these points up again.
        PathVertexSetAdd(&b->vertices, n->segment.start);
        PathVertexSetAdd(&b->vertices, n->segment.end);
    }
    for (PathBuildNode* n : lists[Y_NODE])
        PathVertexSetAdd(&b->vertices, n->point);
    // The trapezoid chunk walks the same list, so a trapezoid's index is its position in that
    // chunk.
    uint32_t index = 0;
    for (PathBuildTrap* t = b->head; t; t = t->next)
        t->writeIndex = index++;

    // The header's payload is laid down as eight zeros and filled in through Patch32, starting at
    // the offset kept in counts.
    const uint32_t header = Begin(PATH_PLANE_HEADER, out);
    const uint32_t counts = out->Count();
    for (int i = 0; i < 8; ++i)
        MapWriteU32(out, 0);
    End(header, out);
    // The order is fixed by position and differs from the chunk order: the portal count precedes
    // the reference count, while the reference chunk is written before the portals.
    const uint32_t countValues[8] = {b->startPoints.Count(), b->vertices.vertices.Count(), b->trapezoidCount,
                                     lists[X_NODE].Count(), lists[Y_NODE].Count(), lists[SINK_NODE].Count(),
                                     b->portals.Count(), b->trapezoidRefs.Count()};
    for (int i = 0; i < 8; ++i)
        Patch32(out, counts + 4 * i, countValues[i]);

    uint32_t at = Begin(PATH_PLANE_START_POINTS, out);
    for (const PathDVec& p : b->startPoints) {
        MapWriteF32(out, (float)p.x);
        MapWriteF32(out, (float)p.y);
    }
    End(at, out);

    // Two 32-bit floats per vertex.
    Reserve(out, 8 * b->vertices.vertices.Count());
    at = Begin(PATH_PLANE_VERTICES, out);
    for (const PathBuildVertex* v : b->vertices.vertices) {
        MapWriteF32(out, (float)v->key.x);
        MapWriteF32(out, (float)v->key.y);
    }
    End(at, out);

    // 44 bytes per trapezoid: four 32-bit links, two 16-bit portals and six floats, 16 + 4 + 24.
    Reserve(out, 44 * b->trapezoidCount);
    at = Begin(PATH_PLANE_TRAPEZOIDS, out);
    for (const PathBuildTrap* t = b->head; t; t = t->next) {
        MapWriteU32(out, TrapIndex(t->above[0]));
        MapWriteU32(out, TrapIndex(t->above[1]));
        MapWriteU32(out, TrapIndex(t->below[0]));
        MapWriteU32(out, TrapIndex(t->below[1]));
        MapWriteU16(out, t->portalLeft);
        MapWriteU16(out, t->portalRight);
        float top = (float)t->top.y, bottom = (float)t->bottom.y;
        float tl = (float)t->topLeft, tr = (float)t->topRight, bl = (float)t->bottomLeft, br = (float)t->bottomRight;
        // Crossed edges are closed up so that no written width or height is negative: a left of 10
        // with a right of 9.5 is written as 10 and 10.
        if (tr < tl)
            tr = tl;
        if (br < bl)
            br = bl;
        if (top < bottom)
            top = bottom;
        // A side still at infinity means the trapezoid was never closed there. It is written all
        // the same, which keeps the record count right, but the plane fails; the message appears
        // only if no error came before.
        if (tl == -INFINITY || bl == -INFINITY || tr == INFINITY || br == INFINITY || top == INFINITY ||
            bottom == -INFINITY) {
            if (!b->error)
                LogMsg(LOG_WARNING, "Failure: Infinite trapezoid bounds");
            b->error = 1;
        }
        const float v[6] = {top, bottom, tl, tr, bl, br};
        for (float f : v)
            MapWriteF32(out, f);
    }
    End(at, out);

    at = Begin(PATH_PLANE_ROOT, out);
    // The type is enough to find the root: it is numbered first and is therefore the first node of
    // its kind.
    out->Add((uint8_t)b->root->type);
    End(at, out);

    at = Begin(PATH_PLANE_X_NODES, out);
    for (const PathBuildNode* n : lists[X_NODE]) {
        // Nodes hold points, not vertices, so the index is looked up by value. A miss is written
        // as PATH_NO_INDEX to keep the record's length.
        const PathBuildVertex* s = PathVertexSetFind(&b->vertices, n->segment.start);
        const PathBuildVertex* e = PathVertexSetFind(&b->vertices, n->segment.end);
        ASSERT_TEXT(s, "start");
        ASSERT_TEXT(e, "end");
        MapWriteU32(out, s ? s->index : PATH_NO_INDEX);
        MapWriteU32(out, e ? e->index : PATH_NO_INDEX);
        MapWriteU32(out, NodeIndex(n->child[0]));
        MapWriteU32(out, NodeIndex(n->child[1]));
    }
    End(at, out);
    at = Begin(PATH_PLANE_Y_NODES, out);
    for (const PathBuildNode* n : lists[Y_NODE]) {
        const PathBuildVertex* v = PathVertexSetFind(&b->vertices, n->point);
        ASSERT_TEXT(v, "vertex");
        MapWriteU32(out, v ? v->index : PATH_NO_INDEX);
        MapWriteU32(out, NodeIndex(n->child[0]));
        MapWriteU32(out, NodeIndex(n->child[1]));
    }
    End(at, out);
    at = Begin(PATH_PLANE_SINK_NODES, out);
    for (const PathBuildNode* n : lists[SINK_NODE])
        MapWriteU32(out, n->trapezoid->writeIndex);
    End(at, out);
    at = Begin(PATH_PLANE_TRAPEZOID_REFS, out);
    for (const PathBuildTrap* t : b->trapezoidRefs)
        MapWriteU32(out, t->writeIndex);
    End(at, out);
    at = Begin(PATH_PLANE_PORTALS, out);
    for (const PathPortalDef* d : b->portals) {
        // The record has room for one run of trapezoids, so at most one side may have any. With
        // both empty the right side is taken and count is 0.
        ASSERT_TEXT(!d->count[PATH_SIDE_LEFT] || !d->count[PATH_SIDE_RIGHT],
                    "!curr->trapezoidList[SIDE_LEFT].count || !curr->trapezoidList[SIDE_RIGHT].count");
        const uint32_t side = d->count[PATH_SIDE_LEFT] ? PATH_SIDE_LEFT : PATH_SIDE_RIGHT;
        const uint32_t count = d->count[side];
        // Both values go into 16-bit fields. A portal beyond the limits is still written, but the
        // error flag makes the whole plane fail.
        if (count >= PATH_PORTAL_MAX_TRAPEZOIDS || d->first[side] > 0xFFFF) {
            ASSERT_TEXT(count < PATH_PORTAL_MAX_TRAPEZOIDS, "def->trapezoidCount < 1024");
            LogMsg(LOG_WARNING, "Path build: plane %u: a portal of %u trapezoids", b->plane, count);
            b->error = 1;
        }
        MapWriteU16(out, count);
        MapWriteU16(out, count ? d->first[side] : 0);
        MapWriteU16(out, d->otherPlane);
        MapWriteU16(out, d->portalId);
        out->Add(d->sides);
    }
    End(at, out);
    return !b->error;
}

// Returns true only if every step went without error. After a failed build step the writer is not
// called and the output stays untouched.
bool PathBuildPlane(uint32_t plane, const PathBuildSegment* segments, uint32_t segmentCount,
                    const PathPortalEntry* portals, uint32_t portalCount, const PathStartEntry* starts,
                    uint32_t startCount, PathExtentTable* extents, TArray<uint8_t>* out) {
    PathBuilder b(plane, extents);
    PathBuildInsertAll(&b, segments, segmentCount);
    for (uint32_t i = 0; i < startCount; ++i)
        b.startPoints.Add({starts[i].x, starts[i].y});
    if (!b.error) {
        // The work is done in the condition: the collapse is repeated until a pass reports nothing
        // more to do, and only then is the plane pruned.
        while (PathBuildCollapseFlat(&b)) {
        }
        PathBuildFloodPrune(&b);
    }
    // The definitions must be in the builder before PathBuildPortals runs on it.
    for (uint32_t i = 0; i < portalCount; ++i) {
        auto* def = new PathPortalDef;
        def->otherPlane = portals[i].otherPlane;
        def->portalId = portals[i].portalId;
        def->sides = portals[i].sides;
        b.portals.Add(def);
    }
    if (!b.error)
        PathBuildPortals(&b);
    return !b.error && PathBuildWritePlane(&b, out);
}
