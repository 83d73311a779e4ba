/*
 * Stores a map's occluders in flat arrays and selects those within reach of the eye.
 * OccludersParse passes accepted polygons to OccludersAdd, which records corners and centre and
 * raises the rebuild flag. The tree waits for the next OccludersCollect, which rebuilds it before
 * walking it, so a batch of additions costs one rebuild.
 */
#include "engine/map/occluders/occluders.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>

static float DistSq(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

static uint32_t NodeNew(TArray<OccluderNode>* tree) {
    OccluderNode node;
    for (auto& slot : node.slots)
        slot = {OCCLUDER_NONE, 0.0f, OCCLUDER_NONE};
    return tree->Add(node);
}

// Needs the root node to exist. Fills slot 0, then slot 1, and otherwise descends beside the
// nearer centre, a tie going to slot 1. With centres at x = 0, 10 and 2, the third compares 4 with
// 64, goes below slot 0 and widens that slot's radius to 2.
static void TreeInsert(Occluders* occluders, uint32_t index) {
    TArray<OccluderNode>& tree = occluders->tree;
    const Vec3& c = occluders->occluders[index].centre;
    uint32_t node = 0;
    for (;;) {
        OccluderNode::Slot* slots = tree[node].slots;
        if (slots[0].occluder == OCCLUDER_NONE) {
            slots[0].occluder = index;
            return;
        }
        if (slots[1].occluder == OCCLUDER_NONE) {
            slots[1].occluder = index;
            return;
        }
        float d0 = DistSq(c, occluders->occluders[slots[0].occluder].centre);
        float d1 = DistSq(c, occluders->occluders[slots[1].occluder].centre);
        unsigned s = d0 < d1 ? 0 : 1;
        float d = s ? d1 : d0;
        if (slots[s].child == OCCLUDER_NONE) {
            uint32_t child = NodeNew(&tree);  // may move the nodes
            tree[node].slots[s].child = child;
        }
        // Fetched again by index, because NodeNew may have left slots dangling. The radius grows
        // before the descent so that it covers the new centre wherever it ends up.
        OccluderNode::Slot& slot = tree[node].slots[s];
        if (slot.radius * slot.radius < d)
            slot.radius = sqrtf(d);
        node = slot.child;
    }
}

// OccludersCollect copies four corners from firstVertex whatever the count, so count must be at
// least OCCLUDER_CORNERS. The centre is the mean of all the corners given.
void OccludersAdd(Occluders* occluders, uint32_t id, const Vec3* vertices, uint32_t count) {
    Occluder occluder = {id, occluders->vertices.Count(), count, {0.0f, 0.0f, 0.0f}};
    occluders->vertices.AddRange(vertices, count);
    Vec3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i) {
        sum.x += vertices[i].x;
        sum.y += vertices[i].y;
        sum.z += vertices[i].z;
    }
    float inv = count ? 1.0f / (float)count : 0.0f;
    occluder.centre = {sum.x * inv, sum.y * inv, sum.z * inv};
    occluders->occluders.Add(occluder);
    occluders->rebuild = true;
}

// A failure part way leaves the occluders already added in the component.
bool OccludersParse(uint32_t bytes, const void* data, Occluders* occluders) {
    MapReader in(data, bytes);
    uint32_t magic = in.U32();
    uint32_t version = in.U32();
    if (in.bad || magic != OCCLUDERS_MAGIC || version != OCCLUDERS_VERSION)
        return false;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, 0, nullptr))
        return false;
    uint32_t count = in.U16();
    // An occluder takes at least five bytes: a count that cannot fit reserves nothing.
    if (in.bad || (uint64_t)count * 5 > in.Left())
        return false;
    occluders->occluders.SetAlloc(occluders->occluders.Count() + count, occluders->occluders.Count());
    Vec3 corners[255];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = in.U8();
        uint32_t id = in.U32();
        if (in.bad || (uint64_t)n * 12 > in.Left())
            return false;
        // Read even for an occluder that is then left out, so that the cursor reaches the next
        // record.
        for (uint32_t v = 0; v < n; ++v) {
            corners[v].x = in.F32();
            corners[v].y = in.F32();
            corners[v].z = in.F32();
        }
        // The graphics core reads four corners an occluder.
        if (n < OCCLUDER_CORNERS) {
            LogMsg(LOG_WARNING, "Occluder %u has %u corners; it is left out", id, n);
            continue;
        }
        OccludersAdd(occluders, id, corners, n);
    }
    return MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, MS_CHUNK_TAG_END, nullptr);
}

void OccludersFree(Occluders* occluders) {
    occluders->occluders.Free();
    occluders->vertices.Free();
    occluders->tree.Free();
    occluders->rebuild = true;
}

uint32_t OccludersCollect(Occluders* occluders, const Vec3& eye, TArray<Vec3>* vertices) {
    if (occluders->rebuild) {
        occluders->rebuild = false;
        occluders->tree.Clear();
        NodeNew(&occluders->tree);
        for (uint32_t i = 0; i < occluders->occluders.Count(); ++i)
            TreeInsert(occluders, i);
    }

    // Depth-first walk state: slot is the next one to visit, 2 when the node is done. Equal
    // centres form a chain, so the depth can grow with the count.
    struct Frame {
        uint32_t node;
        unsigned slot;
    };
    const float reach = OCCLUDERS_REACH;
    uint32_t selected = 0;
    TArray<Frame> stack;
    stack.Add({0, 0});
    while (stack.Count()) {
        Frame& frame = stack.Last();
        if (frame.slot == 2) {
            stack.SetCount(stack.Count() - 1);
            continue;
        }
        const OccluderNode::Slot& slot = occluders->tree[frame.node].slots[frame.slot++];
        if (slot.occluder == OCCLUDER_NONE)
            continue;
        const Occluder& occluder = occluders->occluders[slot.occluder];
        float distSq = DistSq(eye, occluder.centre);
        if (distSq <= reach * reach) {
            vertices->AddRange(occluders->vertices.Ptr() + occluder.firstVertex, OCCLUDER_CORNERS);
            ++selected;
        }
        // Centres below the child lie within slot.radius of this one, so none is in reach once the
        // distance passes reach + radius. With radius 500, a centre at 20400 is not selected but
        // its child is searched; at 20501 the branch is dropped.
        if (slot.child != OCCLUDER_NONE && sqrtf(distSq) <= reach + slot.radius)
            stack.Add({slot.child, 0});  // `frame` is not used after this
    }
    return selected;
}
