#include "engine/map/occluders/occluders.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>

struct OccluderNode {
    struct Slot {
        const Occluder* occluder;
        float           radius;
        OccluderNode*   child;
    } slots[2];
};

static float DistSq(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

static OccluderNode* NodeNew() { return new OccluderNode{}; }

static void TreeFree(OccluderNode* root) {
    TArray<OccluderNode*> stack;
    if (root)
        stack.Add(root);
    while (stack.Count()) {
        OccluderNode* node = stack.Last();
        stack.SetCount(stack.Count() - 1);
        for (auto& slot : node->slots)
            if (slot.child)
                stack.Add(slot.child);
        delete node;
    }
}

static void TreeInsert(OccluderNode* node, const Occluder* occluder) {
    const Vec3& c = occluder->centre;
    for (;;) {
        if (!node->slots[0].occluder) {
            node->slots[0] = {occluder, 0.0f, node->slots[0].child};
            return;
        }
        if (!node->slots[1].occluder) {
            node->slots[1] = {occluder, 0.0f, node->slots[1].child};
            return;
        }
        float d0 = DistSq(c, node->slots[0].occluder->centre);
        float d1 = DistSq(c, node->slots[1].occluder->centre);
        unsigned s = d0 < d1 ? 0 : 1;
        float d = s ? d1 : d0;
        OccluderNode::Slot& slot = node->slots[s];
        if (!slot.child)
            slot.child = NodeNew();
        if (slot.radius * slot.radius < d)
            slot.radius = sqrtf(d);
        node = slot.child;
    }
}

void OccludersAdd(Occluders* occluders, uint32_t id, const Vec3* vertices, uint32_t count) {
    auto* occluder = new Occluder;
    occluder->id = id;
    occluder->vertices.AddRange(vertices, count);
    Vec3 sum = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < count; ++i) {
        sum.x += vertices[i].x;
        sum.y += vertices[i].y;
        sum.z += vertices[i].z;
    }
    float inv = count ? 1.0f / (float)count : 0.0f;
    occluder->centre = {sum.x * inv, sum.y * inv, sum.z * inv};
    occluders->occluders.Add(occluder);
    occluders->rebuild = true;
}

bool OccludersParse(uint32_t bytes, const void* data, Occluders* occluders) {
    MapReader in(data, bytes);
    uint32_t magic = in.U32();
    uint32_t version = in.U32();
    if (in.bad || magic != OCCLUDERS_MAGIC || version != OCCLUDERS_VERSION)
        return false;
    if (!MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, 0, nullptr))
        return false;
    uint32_t count = in.U16();
    if (in.bad)
        return false;
    TArray<Vec3> corners;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = in.U8();
        uint32_t id = in.U32();
        if (in.bad || (uint64_t)n * 12 > in.Left())
            return false;
        corners.Clear();
        for (uint32_t v = 0; v < n; ++v) {
            Vec3 p;
            p.x = in.F32();
            p.y = in.F32();
            p.z = in.F32();
            corners.Add(p);
        }
        // The graphics core reads four corners an occluder.
        if (n < OCCLUDER_CORNERS) {
            LogMsg(LOG_WARNING, "Occluder %u has %u corners; it is left out", id, n);
            continue;
        }
        OccludersAdd(occluders, id, corners.Ptr(), n);
    }
    return MsChunkReadHeader(MAP_STAGE_STRIP, &in.cur, in.end, MS_CHUNK_TAG_END, nullptr);
}

void OccludersFree(Occluders* occluders) {
    TreeFree(occluders->root);
    occluders->root = nullptr;
    occluders->occluders.Clear();
    occluders->occluders.Free();
    occluders->rebuild = true;
}

uint32_t OccludersCollect(Occluders* occluders, const Vec3& eye, TArray<Vec3>* vertices) {
    if (occluders->rebuild) {
        occluders->rebuild = false;
        TreeFree(occluders->root);
        occluders->root = NodeNew();
        for (const Occluder* occluder : occluders->occluders)
            TreeInsert(occluders->root, occluder);
    }
    ASSERT_TEXT(occluders->root, "root");

    struct Frame {
        const OccluderNode* node;
        unsigned            slot;
    };
    const float reach = OCCLUDERS_REACH;
    uint32_t selected = 0;
    TArray<Frame> stack;
    stack.Add({occluders->root, 0});
    while (stack.Count()) {
        Frame& frame = stack.Last();
        if (frame.slot == 2) {
            stack.SetCount(stack.Count() - 1);
            continue;
        }
        const OccluderNode::Slot& slot = frame.node->slots[frame.slot++];
        if (!slot.occluder)
            continue;
        float distSq = DistSq(eye, slot.occluder->centre);
        if (distSq <= reach * reach) {
            vertices->AddRange(slot.occluder->vertices.Ptr(), OCCLUDER_CORNERS);
            ++selected;
        }
        if (slot.child && sqrtf(distSq) <= reach + slot.radius)
            stack.Add({slot.child, 0});  // `frame` is not used after this
    }
    return selected;
}
