// After the segments of a plane are in: level trapezoids of no height go,
// what the start points cannot reach goes, and the portals collect their
// trapezoids.  The graph is a DAG whose sinks are shared; every walk here
// marks what it saw, so no shared part is walked twice.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/log.h"
#include "engine/map/path/pathmap.h"

#include <math.h>

namespace {

// Trims the trapezoids and query nodes of one plane, then turns what lies along portals into runs
// of references. Collapsing and pruning relink the graph first and free nodes afterwards, because
// a sink can hang under several parents. The pruning walks raise the builder's stamp, so old visit
// marks need no clearing. Portal building clips trapezoids outside plane 0 to the extent recorded
// for the partner plane, then fills trapezoidRefs. A partner's extent has to be recorded before a
// plane is clipped against it, since without a record the trapezoid stays whole.
bool IsPortal(const PathBuildSegment* s) { return s && s->portal != -1; }

// Removal joins one upper to one lower neighbour, so a second neighbour on either side rules it
// out. Trapezoids on a portal stay because the portal's list needs them.
bool IsFlat(const PathBuildTrap* t) {
    return t->top.y == t->bottom.y && !t->above[1] && !t->below[1] && !IsPortal(t->left) && !IsPortal(t->right);
}

bool IsFlatSink(const PathBuildNode* n) { return n && n->type == SINK_NODE && IsFlat(n->trapezoid); }

// The new entry may be null at the end of a chain, or already stand in the other slot, so the pair
// is normalised after the exchange.
void ReplaceIn(PathBuildTrap* list[2], const PathBuildTrap* from, PathBuildTrap* to) {
    for (int i = 0; i < 2; ++i)
        if (list[i] == from)
            list[i] = to;
    PathBuildNormalise(list);
}

// The sink of the first trapezoid along a chain that is not flat.
PathBuildNode* FirstSolid(PathBuildTrap* t, bool down, uint32_t limit) {
    // The step limit ends the walk even if the links form a ring; a chain that runs out gives
    // null. Slot 0 is enough, as a flat trapezoid has no slot 1.
    for (uint32_t i = 0; t && i <= limit; ++i) {
        if (!IsFlat(t))
            return t->sink;
        t = down ? t->below[0] : t->above[0];
    }
    return nullptr;
}

}  // namespace

bool PathBuildCollapseFlat(PathBuilder* b) {
    if (!b->root)
        return false;
    // During the walk the collapse flag means visited on an inner node and already recorded on a
    // sink. Nothing is freed until the walk is over, because other parents may lead to the same
    // sink and FirstSolid still steps through flat trapezoids.
    TArray<PathBuildNode*> stack, visited, recorded;
    stack.Add(b->root);
    auto record = [&](PathBuildNode* sink) {
        if (!(sink->flags & PATH_BNODE_COLLAPSE)) {
            sink->flags |= PATH_BNODE_COLLAPSE;
            recorded.Add(sink);
        }
    };
    while (stack.Count()) {
        PathBuildNode* n = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        if (n->flags & PATH_BNODE_COLLAPSE)
            continue;
        if (n->type == SINK_NODE)
            continue;
        if (n->type == Y_NODE) {
            for (int c = 0; c < 2; ++c) {
                PathBuildNode* child = n->child[c];
                if (IsFlatSink(child)) {
                    record(child);
                    PathBuildTrap* t = child->trapezoid;
                    // Child 0 is replaced from below and child 1 from above. The replacement is a
                    // solid sink or null, so it need not be pushed.
                    n->child[c] = FirstSolid(c == 0 ? t->below[0] : t->above[0], c == 0, b->trapezoidCount);
                } else if (child) {
                    stack.Add(child);
                }
            }
        } else {
            for (int c = 0; c < 2; ++c) {
                PathBuildNode* child = n->child[c];
                if (IsFlatSink(child)) {
                    record(child);
                    // The vertical chain offers no replacement for a side of an x node, so the
                    // child becomes null, which PathBuildFloodPrune accepts.
                    n->child[c] = nullptr;
                } else if (child) {
                    stack.Add(child);
                }
            }
        }
        n->flags |= PATH_BNODE_COLLAPSE;
        visited.Add(n);
    }
    if (!recorded.Count())
        return false;
    for (PathBuildNode* n : visited)
        n->flags &= (uint8_t)~PATH_BNODE_COLLAPSE;
    for (PathBuildNode* sink : recorded) {
        if (sink == b->root) {
            sink->flags &= (uint8_t)~PATH_BNODE_COLLAPSE;
            continue;
        }
        // Neighbours are read at removal time, so stacked flat trapezoids unlink in any order:
        // with U, A, B, D from the top down, removing A joins U to B, and removing B then joins U
        // to D.
        PathBuildTrap* t = sink->trapezoid;
        PathBuildTrap* up = t->above[0];
        PathBuildTrap* down = t->below[0];
        if (up)
            ReplaceIn(up->below, t, down);
        if (down)
            ReplaceIn(down->above, t, up);
        PathBuildFreeTrap(b, t);
        PathBuildFreeNode(b, sink);
    }
    return true;
}

void PathBuildFloodPrune(PathBuilder* b) {
    if (!b->root)
        return;
    TArray<PathBuildTrap*> walk;
    // If no start point finds a trapezoid, nothing is reached and the deletion below empties the
    // plane, root included.
    for (const PathDVec& p : b->startPoints) {
        PathBuildTrap* t = PathBuildLocate(b, p);
        if (!t || (t->sink->flags & PATH_BNODE_REACHED))
            continue;
        walk.Add(t);
        while (walk.Count()) {
            PathBuildTrap* c = walk[walk.Count() - 1];
            walk.SetCount(walk.Count() - 1);
            // Several neighbours may have pushed the same trapezoid before its turn came.
            if (c->sink->flags & PATH_BNODE_REACHED)
                continue;
            c->sink->flags |= PATH_BNODE_REACHED;
            // Depth first in the order above 0, above 1, below 0, below 1.
            PathBuildTrap* next[4] = {c->above[0], c->above[1], c->below[0], c->below[1]};
            for (int i = 3; i >= 0; --i)
                if (next[i] && !(next[i]->sink->flags & PATH_BNODE_REACHED))
                    walk.Add(next[i]);
        }
    }

    // Deletable: a sink not reached, an inner node both of whose children
    // are; a missing child counts as deletable.  Post-order, each node once.
    const uint32_t stamp = ++b->stamp;
    // State 0 is a node just met, state 1 one whose children are finished.
    struct Frame {
        PathBuildNode* node;
        uint32_t       state;
    };
    TArray<Frame> frames;
    frames.Add({b->root, 0});
    while (frames.Count()) {
        Frame& f = frames[frames.Count() - 1];
        PathBuildNode* n = f.node;
        if (f.state == 0) {
            // Two parents can both push a child before it is entered; the later frame is dropped
            // here.
            if (n->stamp == stamp) {
                frames.SetCount(frames.Count() - 1);
                continue;
            }
            n->stamp = stamp;
            if (n->type == SINK_NODE) {
                if (!(n->flags & PATH_BNODE_REACHED))
                    n->flags |= PATH_BNODE_DELETABLE;
                frames.SetCount(frames.Count() - 1);
                continue;
            }
            // Set before the children are pushed, because Add may move the array and leave f
            // dangling.
            f.state = 1;
            for (PathBuildNode* c : n->child)
                if (c && c->stamp != stamp)
                    frames.Add({c, 0});
            continue;
        }
        const bool d0 = !n->child[0] || (n->child[0]->flags & PATH_BNODE_DELETABLE);
        const bool d1 = !n->child[1] || (n->child[1]->flags & PATH_BNODE_DELETABLE);
        if (d0 && d1)
            n->flags |= PATH_BNODE_DELETABLE;
        frames.SetCount(frames.Count() - 1);
    }

    // Delete: cut every link to a deletable node, then free them.
    TArray<PathBuildNode*> stack, queue;
    const uint32_t walkStamp = ++b->stamp;
    stack.Add(b->root);
    b->root->stamp = walkStamp;
    while (stack.Count()) {
        PathBuildNode* n = stack[stack.Count() - 1];
        stack.SetCount(stack.Count() - 1);
        if ((n->flags & PATH_BNODE_DELETABLE) && !(n->flags & PATH_BNODE_QUEUED)) {
            n->flags |= PATH_BNODE_QUEUED;
            queue.Add(n);
        }
        if (n->type == SINK_NODE)
            continue;
        for (PathBuildNode*& c : n->child) {
            if (!c)
                continue;
            // The child is pushed before its link is cut; the other way round, the nodes below it
            // would not be found and freed.
            if (c->stamp != walkStamp) {
                c->stamp = walkStamp;
                stack.Add(c);
            }
            if (c->flags & PATH_BNODE_DELETABLE)
                c = nullptr;
        }
    }
    // The flood follows all four links, so every neighbour of a reached trapezoid is reached too
    // and no kept trapezoid points at one freed here.
    for (PathBuildNode* n : queue) {
        if (n == b->root)
            b->root = nullptr;
        if (n->type == SINK_NODE)
            PathBuildFreeTrap(b, n->trapezoid);
        PathBuildFreeNode(b, n);
    }
}

namespace {

void AddExtent(PathBuilder* b, uint32_t key, double topX, double topY, double bottomX, double bottomY) {
    auto* r = new PathPortalExtent;
    r->key = key;
    r->topX = topX;
    r->topY = topY;
    r->bottomX = bottomX;
    r->bottomY = bottomY;
    b->extents->records.Add(r);
    b->extents->table.Add(r, HashKeyVal(key));
}

const PathPortalExtent* FindExtent(const PathBuilder* b, uint32_t key) {
    return b->extents->table.Find(HashKeyVal(key), [&](const PathPortalExtent* r) { return r->key == key; });
}

void PortalSide(PathBuilder* b, PathPortalDef* def, uint32_t side) {
    TArray<PathBuildTrap*>& list = def->list[side];
    ASSERT_TEXT(list.Count(), "list.count");
    // The side's trapezoids become one run at the end of trapezoidRefs, which is why the run can
    // later be shortened by cutting the array.
    const uint32_t first = b->trapezoidRefs.Count();
    b->trapezoidRefs.AddRange(list.Ptr(), list.Count());
    list.SetCount(0);
    uint32_t count = b->trapezoidRefs.Count() - first;
    if (count > 1) {
        PathBuildTrap** run = &b->trapezoidRefs[first];
        // Top y descending, then top x descending; insertion sort keeps it stable.
        for (uint32_t i = 1; i < count; ++i) {
            PathBuildTrap* t = run[i];
            uint32_t j = i;
            for (; j > 0 && (run[j - 1]->top.y < t->top.y || (run[j - 1]->top.y == t->top.y && run[j - 1]->top.x < t->top.x));
                 --j)
                run[j] = run[j - 1];
            run[j] = t;
        }
        uint32_t kept = 1;
        // The run ends at the first gap in height. Spans 30 to 20, 20 to 10 and 8 to 0 keep two
        // entries, since 8 does not meet 10.
        while (kept < count && PathNear(run[kept]->top.y, run[kept - 1]->bottom.y))
            ++kept;
        count = kept;
        b->trapezoidRefs.SetCount(first + count);
    }
    def->count[side] = count;
    def->first[side] = first;
    // The extent is stored under this plane and the portal id, the key PortalClip forms from the
    // other plane's side: plane 2 with portal id 5 gives 0x20005.
    if (def->otherPlane != b->plane) {
        const PathBuildTrap* top = b->trapezoidRefs[first];
        const PathBuildTrap* bottom = b->trapezoidRefs[first + count - 1];
        // Trapezoids in the left list lie left of the portal, so their right edge is the portal
        // line.
        const bool l = side == PATH_SIDE_LEFT;
        AddExtent(b, def->portalId | b->plane << 16, l ? top->topRight : top->topLeft, top->top.y,
                  l ? bottom->bottomRight : bottom->bottomLeft, bottom->bottom.y);
    }
}

// Clips one side (0 left, 1 right) of t to its partner's extent.
PathBuildTrap* PortalClip(PathBuilder* b, PathBuildTrap* t, uint32_t side, TArray<PathBuildTrap*>* cutOff) {
    const PathBuildSegment*& seg = side == 0 ? t->left : t->right;
    const uint32_t index = (uint32_t)seg->portal;
    if (index >= b->portals.Count())
        return t;
    const PathPortalDef* def = b->portals[index];
    const PathPortalExtent* r = FindExtent(b, (uint32_t)def->otherPlane << 16 | def->portalId);
    if (!r)
        return t;
    const double top = fmin(t->top.y, r->topY);
    const double bottom = fmax(t->bottom.y, r->bottomY);
    // With no height in common, the side stops being a portal and becomes a plain edge.
    if (top < bottom) {
        seg = nullptr;
        return t;
    }
    PathBuildTrap* cur = t;
    // Up to two splits leave the shared middle. For a trapezoid from 0 to 100 and an extent from
    // 20 to 80, the part above 80 and then the part below 20 lose their portal side, and 20 to 80
    // is returned.
    if (top != t->top.y) {
        const PathDVec p = {r->topX, r->topY};
        PathBuildTrap *upper, *lower;
        PathBuildSplitAtVertex(b, cur, p, &upper, &lower);
        PathVertexSetAdd(&b->vertices, p);
        // The upper part may have only one trapezoid under it after the cut; a second one fails
        // the plane.
        if (upper->below[1])
            b->error = 1;
        (side == 0 ? upper->left : upper->right) = nullptr;
        cutOff->Add(upper);
        cur = lower;
    }
    if (cur->bottom.y != bottom) {
        const PathDVec p = {r->bottomX, r->bottomY};
        PathBuildTrap *upper, *lower;
        PathBuildSplitAtVertex(b, cur, p, &upper, &lower);
        PathVertexSetAdd(&b->vertices, p);
        if (upper->below[1])
            b->error = 1;
        (side == 0 ? lower->left : lower->right) = nullptr;
        cutOff->Add(lower);
        cur = upper;
    }
    return cur;
}

}  // namespace

void PathBuildPortals(PathBuilder* b) {
    if (b->plane != 0) {
        // Parts cut off by a clip come again: their other side may be a portal.
        TArray<PathBuildTrap*> work;
        for (PathBuildTrap* t = b->head; t; t = t->next)
            work.Add(t);
        // The count is read afresh each round because PortalClip appends to the array. A part
        // comes back with the clipped side cleared, so the work runs out.
        for (uint32_t i = 0; i < work.Count() && !b->error; ++i) {
            PathBuildTrap* cur = work[i];
            // The right side is clipped on the piece the left clip returned, not on the original
            // trapezoid.
            if (IsPortal(cur->left))
                cur = PortalClip(b, cur, 0, &work);
            if (IsPortal(cur->right))
                cur = PortalClip(b, cur, 1, &work);
        }
    }
    // Runs after the clipping, which changes both the trapezoids and their side segments. A portal
    // on a trapezoid's left side puts it in the portal's right list, and the reverse.
    for (PathBuildTrap* t = b->head; t; t = t->next) {
        t->portalLeft = IsPortal(t->left) ? (uint16_t)t->left->portal : PATH_NO_PORTAL;
        t->portalRight = IsPortal(t->right) ? (uint16_t)t->right->portal : PATH_NO_PORTAL;
        if (t->portalLeft != PATH_NO_PORTAL) {
            if (ALWAYS(t->portalLeft < b->portals.Count()))
                b->portals[t->portalLeft]->list[PATH_SIDE_RIGHT].Insert(0, t);
        }
        if (t->portalRight != PATH_NO_PORTAL) {
            if (ALWAYS(t->portalRight < b->portals.Count()))
                b->portals[t->portalRight]->list[PATH_SIDE_LEFT].Insert(0, t);
        }
    }
    for (uint32_t i = 0; i < b->portals.Count(); ++i) {
        PathPortalDef* def = b->portals[i];
        if (b->error) {
            def->list[0].SetCount(0);
            def->list[1].SetCount(0);
            continue;
        }
        const bool both = def->list[0].Count() && def->list[1].Count();
        // A portal inside one plane with trapezoids on both sides is divided into two definitions,
        // as each holds the run of a single side: this one keeps the left list, the copy takes the
        // right.
        if (both && def->otherPlane == b->plane) {
            auto* copy = new PathPortalDef;
            copy->otherPlane = def->otherPlane;
            copy->portalId = def->portalId;
            copy->sides = def->sides;
            copy->list[PATH_SIDE_RIGHT].Assign(def->list[PATH_SIDE_RIGHT].Ptr(), def->list[PATH_SIDE_RIGHT].Count());
            def->list[PATH_SIDE_RIGHT].SetCount(0);
            // If just one side is named, the other half is marked 4: sides 1 leaves 1 here and 4
            // on the copy, sides 2 leaves 4 here and 2 on the copy. With both named, both halves
            // keep 3.
            const uint32_t named = def->sides & 3;
            if (named == 1)
                copy->sides = 4;
            else if (named == 2)
                def->sides = 4;
            const uint16_t copyIndex = (uint16_t)b->portals.Count();
            b->portals.Add(copy);
            // These trapezoids still carry the old index and must follow their list to the copy.
            for (PathBuildTrap* t : copy->list[PATH_SIDE_RIGHT])
                t->portalLeft = copyIndex;
            // At index 0 the unsigned value wraps and the loop's increment brings it back to 0.
            // The copy's turn comes at the end of the array.
            --i;  // handled again with one side
            continue;
        }
        // Towards another plane only one side may hold trapezoids. The error also makes the
        // remaining rounds just empty their lists.
        if (both) {
            const PathBuildTrap* t = def->list[PATH_SIDE_RIGHT][0];
            LogMsg(LOG_WARNING, "Failure: Dual-sided portal singleton at (%f, %f)", t->topLeft, t->top.y);
            b->error = 1;
            def->list[0].SetCount(0);
            def->list[1].SetCount(0);
            continue;
        }
        // A portal that no trapezoid touches gets no run.
        if (def->list[PATH_SIDE_LEFT].Count())
            PortalSide(b, def, PATH_SIDE_LEFT);
        else if (def->list[PATH_SIDE_RIGHT].Count())
            PortalSide(b, def, PATH_SIDE_RIGHT);
    }
}
