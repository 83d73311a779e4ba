// The segment BSP of a plane build: every inserted segment is the splitting
// line of a node.  Passing a new segment through the tree finds where it
// must be cut so that no two segments of the plane cross, which cut points
// are new vertices, and which of its parts lie on earlier collinear
// segments (dropped).  Exact comparisons throughout: the tolerance belongs
// to the decomposition.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

// Finds where a new segment must be cut against those inserted before it, then adds it to the
// tree. PathBspSplitSegment seeds bsp->work with the two ends and pops nodes from bsp->stack;
// Descend adds cuts to work, collinear overlaps to ranges and the empty child pointers it reaches
// to slots. Only after the whole search are work and ranges reduced to the caller's splits and the
// slots filled, so a segment never meets its own nodes. One segment may end up in several nodes.
struct PathBspNode {
    PathDVec     start, end, vector;
    uint32_t     portal;
    PathBspNode* front;
    PathBspNode* back;
};

namespace {

PathBspNode* NewNode(PathBsp* bsp, const PathBuildSegment& s) {
    auto* n = (PathBspNode*)SpareAlloc(&bsp->pool, sizeof(PathBspNode), "IPath::BspNode");
    n->start = s.start;
    n->end = s.end;
    n->vector = s.vector;
    n->portal = s.portal != -1;
    n->front = n->back = nullptr;
    ++bsp->nodeCount;
    return n;
}

// Slots hold the addresses of child pointers, so the nodes must stay where they are until
// PathBspSplitSegment has filled the slots.
void Visit(PathBsp* bsp, PathBspNode** slot) {
    if (*slot)
        bsp->stack.Add(*slot);
    else
        bsp->slots.Add(slot);
}

// One descent from a popped node: walks down while the segment stays on one
// side, pushing both children where it touches or crosses.
void Descend(PathBsp* bsp, PathBspNode* node, const PathBuildSegment& s) {
    const PathDVec& v = s.vector;
    const PathDVec e = {s.start.x + v.x, s.start.y + v.y};
    TArray<PathBspSplit>& work = bsp->work;
    for (;;) {
        const PathDVec& n = node->start;
        const PathDVec& w = node->vector;
        const double d = v.x * w.y - v.y * w.x;
        if (d == 0) {
            if ((node->end.x - s.start.x) * v.y == v.x * (node->end.y - s.start.y)) {
                if ((s.start.x == n.x && s.start.y == n.y) || (s.start.x == node->end.x && s.start.y == node->end.y))
                    work[0].newVertex = 0;
                if ((s.end.x == n.x && s.end.y == n.y) || (s.end.x == node->end.x && s.end.y == node->end.y))
                    work[1].newVertex = 0;
                double t0, t1;
                // Dividing by the larger component avoids a zero divisor for upright and level
                // segments. With a segment from (0,10) to (0,0) and a node from (0,6) to (0,2), t0
                // is -4 / -10 = 0.4 and t1 is 0.8: both become cuts at existing vertices, and 0.4
                // to 0.8 a covered range.
                if (fabs(v.x) <= fabs(v.y)) {
                    t0 = (n.y - s.start.y) / v.y;
                    t1 = (node->end.y - s.start.y) / v.y;
                } else {
                    t0 = (n.x - s.start.x) / v.x;
                    t1 = (node->end.x - s.start.x) / v.x;
                }
                if (t1 < t0) {
                    const double t = t0;
                    t0 = t1;
                    t1 = t;
                }
                if (t0 > 0 && t0 < 1)
                    work.Add({t0, 0});
                if (t1 > 0) {
                    if (t1 < 1)
                        work.Add({t1, 0});
                    if (t0 < 1)
                        PathBspAddRange(&bsp->ranges, t0, t1);
                }
            }
        } else {
            const double dx = s.start.x - n.x, dy = s.start.y - n.y;
            // u is the position of the meeting point along the new segment, r the position along
            // the node's. With r outside 0 to 1 the segment crosses the node's line but not its
            // segment: no cut, though both children must still be searched.
            const double u = (dy * w.x - w.y * dx) / d;
            const double r = (v.x * dy - v.y * dx) / d;
            if (u == 0) {
                if (r == 0 || r == 1)
                    work[0].newVertex = 0;
            } else if (u == 1) {
                if (r == 0 || r == 1)
                    work[1].newVertex = 0;
            } else if (u > 0 && u < 1) {
                if (r == 0 || r == 1)
                    work.Add({u, 0});
                else if (r > 0 && r < 1)
                    work.Add({u, 1});
                Visit(bsp, &node->front);
                Visit(bsp, &node->back);
                return;
            }
        }
        // The sign tells the side: for a node pointing down, w = (0,-1), a point one unit towards
        // greater x gives 1 * -1 = -1, so front is the side of greater x. An end on the line gives
        // 0 and sends the segment to both children.
        const double a = (s.start.x - n.x) * w.y - (s.start.y - n.y) * w.x;
        const double b = (e.x - n.x) * w.y - (e.y - n.y) * w.x;
        PathBspNode** next;
        if (a < 0 && b < 0) {
            next = &node->front;
        } else if (a > 0 && b > 0) {
            next = &node->back;
        } else {
            Visit(bsp, &node->front);
            Visit(bsp, &node->back);
            return;
        }
        if (!*next) {
            bsp->slots.Add(next);
            return;
        }
        node = *next;
    }
}

}  // namespace

PathBsp* PathBspCreate(uint32_t plane) {
    auto* bsp = new PathBsp;
    bsp->plane = plane;
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
    if (!bsp)
        return;
    SpareFreeAll(&bsp->pool);
    delete bsp;
}

// Expects t0 <= t1. Ranges that only touch are joined too: adding 0.2 to 0.3 to the list 0 to 0.2,
// 0.3 to 0.5, 0.8 to 1 leaves 0 to 0.5 and 0.8 to 1.
void PathBspAddRange(TArray<PathBspRange>* ranges, double t0, double t1) {
    TArray<PathBspRange>& list = *ranges;
    uint32_t i = 0;
    while (i < list.Count() && list[i].t1 < t0)
        ++i;
    if (i == list.Count()) {
        list.Add({t0, t1});
        return;
    }
    if (list[i].t0 > t1) {
        list.Insert(i, {t0, t1});
        return;
    }
    PathBspRange merged = {fmin(list[i].t0, t0), fmax(list[i].t1, t1)};
    uint32_t j = i + 1;
    while (j < list.Count() && !(list[j].t0 > merged.t1)) {
        if (list[j].t1 > merged.t1)
            merged.t1 = list[j].t1;
        ++j;
    }
    list[i] = merged;
    const uint32_t removed = j - i - 1;
    for (uint32_t k = j; k < list.Count(); ++k)
        list[k - removed] = list[k];
    list.SetCount(list.Count() - removed);
}

void PathBspSplitSegment(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* clipped,
                         TArray<PathBspSplit>* splits) {
    *clipped = segment;
    splits->SetCount(0);
    if (bsp->overflow)
        return;
    ++bsp->inserted;
    if (!bsp->root) {
        bsp->root = NewNode(bsp, segment);
        splits->Add({0, 1});
        splits->Add({1, 1});
        return;
    }
    bsp->ranges.SetCount(0);
    bsp->slots.SetCount(0);
    bsp->work.SetCount(0);
    bsp->work.Add({0, 1});
    bsp->work.Add({1, 1});
    bsp->stack.SetCount(0);
    bsp->stack.Add(bsp->root);
    while (bsp->stack.Count()) {
        PathBspNode* node = bsp->stack[bsp->stack.Count() - 1];
        bsp->stack.SetCount(bsp->stack.Count() - 1);
        Descend(bsp, node, segment);
    }
    // The first range decides: the list is sorted and disjoint, so if that one does not span 0 to
    // 1, no later one can.
    for (const PathBspRange& r : bsp->ranges) {
        if (r.t1 < 0)
            continue;
        if (r.t1 >= 1 && r.t0 <= 0)
            return;  // wholly on earlier segments
        break;
    }
    // A stable sort: equal parameters keep their order for the merge.
    TArray<PathBspSplit>& work = bsp->work;
    std::stable_sort(work.Ptr(), work.Ptr() + work.Count(),
                     [](const PathBspSplit& a, const PathBspSplit& b) { return a.t < b.t; });
    // The ranges are sorted and disjoint: one pass beside the sorted entries.
    uint32_t range = 0;
    for (const PathBspSplit& e : work) {
        // Entries strictly inside a range are dropped, while those on its ends stay. With a range
        // from -1 to 0.4, the entry at 0 goes and the one at 0.4 becomes the first split.
        while (range < bsp->ranges.Count() && bsp->ranges[range].t1 <= e.t)
            ++range;
        if (range < bsp->ranges.Count() && bsp->ranges[range].t0 < e.t)
            continue;
        // Several nodes can report the same parameter; it counts as a new vertex only if each of
        // them said so.
        if (splits->Count() && (*splits)[splits->Count() - 1].t == e.t)
            (*splits)[splits->Count() - 1].newVertex &= e.newVertex;
        else
            splits->Add(e);
    }
    if (!splits->Count())
        return;
    const double tFirst = (*splits)[0].t, tLast = (*splits)[splits->Count() - 1].t;
    const PathDVec& s = segment.start;
    const PathDVec& v = segment.vector;
    // Uncut ends are copied rather than computed, so they keep their exact coordinates. The split
    // parameters still refer to the uncut segment, not to clipped.
    clipped->start = tFirst == 0 ? segment.start : PathDVec{s.x + tFirst * v.x, s.y + tFirst * v.y};
    clipped->end = tLast == 1 ? segment.end : PathDVec{s.x + tLast * v.x, s.y + tLast * v.y};
    clipped->vector = {clipped->end.x - clipped->start.x, clipped->end.y - clipped->start.y};
    // Checked before any node is made, so a refused segment adds none. For the second segment the
    // limit is 2 * 64 + 16384 = 16512 nodes.
    const uint64_t limit = (uint64_t)bsp->inserted * PATH_BSP_NODES_PER_SEGMENT + PATH_BSP_NODES_BASE;
    if (bsp->nodeCount + (uint64_t)bsp->slots.Count() > limit) {
        LogMsg(LOG_WARNING, "Path build: plane %u: the segment tree outgrew %u nodes", bsp->plane, bsp->nodeCount);
        bsp->overflow = 1;
        splits->SetCount(0);
        return;
    }
    for (PathBspNode** slot : bsp->slots)
        *slot = NewNode(bsp, *clipped);
}
