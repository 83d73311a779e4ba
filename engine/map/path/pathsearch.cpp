// The path search: a best-first search over the trapezoids of the planes,
// each trapezoid entered at one crossing point of the stretch it shares with
// the one before, then a funnel pass that pulls the chain of trapezoids
// straight and keeps only the corners and the plane changes.
//
// Everything the search keeps lives in the PathState and is emptied before
// it returns; a portal without a partner (legal in imported data) is never
// followed.
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathapi.h"

#include "base/rtl/log.h"
#include "engine/event/event.h"

#include <math.h>
#include <new>
#include <string.h>

using IPath::PathCrossing;
using IPath::PathNode;

namespace {

// Bounds the loop where the chain's length cannot: moving the apex can set the walk back, so a
// trapezoid may be passed several times.
constexpr uint32_t FUNNEL_MAX_STEPS = 3000;
// Weight of the entry's projection where the line to the goal misses the shared stretch; the
// goal's projection gets the rest. Projections at 0 and 100 put the crossing at 0.9 * 0 + 0.1 *
// 100 = 10.
constexpr float    CROSSING_BIAS = 0.9f;

uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The runtime's table approximations, for values they cannot take as well.
float FastSqrt(float v) {
    if (!(v > 0))
        return 0;
    if (!isfinite(v))
        return v;
    MathFastSqrt(&v);
    return v;
}

float FastRecip(float v) {
    if (v == 0 || !isfinite(v))
        return 1 / v;
    MathFastRecip(&v);
    return v;
}

float FastDist(float ax, float ay, float bx, float by) {
    return FastSqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Which side b lies of a: positive when b turns counter-clockwise from a;
// 0 for a zero vector and for vectors too near parallel to tell.
float SideOf(const Vec2& a, const Vec2& b) {
    // Funnel sides not set yet are zero vectors, so a test against one gives 0 and the new corner
    // is taken.
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
        return 0;
    const float c = a.x * b.y - a.y * b.x;
    if (fabsf(c) < 0.01f)
        return 0;
    if (fabsf(c) >= 1)
        return c;
    // A product between 0.01 and 1 can come from short vectors or from a small angle, so the sine
    // decides. (10, 0) and (10, 0.05) give 0.5 but a sine near 0.005, hence 0; (1, 0) and (1, 0.5)
    // give 0.5 and a sine near 0.45, hence 0.5.
    Vec2 na, nb;
    MathNormalize2(&na, a);
    MathNormalize2(&nb, b);
    const float n = na.x * nb.y - na.y * nb.x;
    return n > -0.01f && n < 0.01f ? 0 : c;
}

// The index counts within one plane's table, so the plane must be that of the trapezoid holding
// it. Null for no portal and for a plane or index out of range.
const PathPortal* SidePortal(const PathState* path, uint32_t plane, uint16_t index) {
    if (index == PATH_NO_PORTAL)
        return nullptr;
    const PathStaticData* data = path->staticData;
    if (NEVER(plane >= data->map.Count()))
        return nullptr;
    const PathMap& map = data->map[plane];
    ASSERT_TEXT(index < map.portalCount, "index < pathMap.portalCount");
    return index < map.portalCount ? &map.portals[index] : nullptr;
}

bool PortalLeads(const PathState* path, const PathPortal* portal) {
    return portal && portal->pair && !(portal->sides & 4) && !PathIsPlaneDisabled(path, portal->otherPlane);
}

bool PortalHolds(const PathPortal* portal, const PathTrapezoid* trap) {
    if (!portal || !portal->pair)
        return false;
    const PathPortal& pair = *portal->pair;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i)
        if (pair.trapezoids[i] == trap)
            return true;
    return false;
}

// State shared by the expansion steps. The closest fields keep the expanded trapezoid nearest to
// the goal, in case the goal's own is not reached; closestDist is squared.
struct Search {
    PathState*           path;
    MapPoint             start;
    MapPoint             goal;      // located; its trapezoid may be null
    float                maxLength;
    const PathTrapezoid* closest = nullptr;
    uint32_t             closestPlane = 0;
    float                closestDist = INFINITY;
};

// The estimate from a trapezoid to the goal: the nearer of the goal's
// projections onto its top and bottom edges.
float Estimate(const PathTrapezoid& n, const MapPoint& g) {
    const float bx = Clamp(g.x, n.bottom.left, n.bottom.right);
    const float tx = Clamp(g.x, n.top.left, n.top.right);
    float h = fminf(FastDist(g.x, g.y, bx, n.bottom.y), FastDist(g.x, g.y, tx, n.top.y));
    // A trapezoid level with the goal gets a slight lead over others at the same distance. The
    // goal's own trapezoid does not get 0: with the goal 100 from both edges it gets about 99.99.
    if (n.bottom.y <= g.y && g.y <= n.top.y)
        h -= 0.01f;
    return h;
}

// False when the trapezoid's bounding box already lies farther from the
// goal than `closest` (a squared distance): its exact distance, which the
// search weighs at every step, cannot be nearer.  The margin covers the
// exact measure's rounding, so no trapezoid it would take is passed over.
bool MayBeCloser(const PathTrapezoid& t, const MapPoint& g, float closest) {
    const float left = fminf(t.top.left, t.bottom.left), right = fmaxf(t.top.right, t.bottom.right);
    const float dx = g.x < left ? left - g.x : g.x > right ? g.x - right : 0.0f;
    const float dy = g.y < t.bottom.y ? t.bottom.y - g.y : g.y > t.top.y ? g.y - t.top.y : 0.0f;
    // Negated so that a NaN goes on to the exact measure. With closest at 100, a box 10.05 away
    // passes (100.9 against 101) and one 10.1 away does not (101.9).
    return !((dx * dx + dy * dy) * 0.999f > closest + 1.0f);
}

// Opens n at the given entry point, or moves its node there when the new total is no worse. A
// trapezoid has one node at most, found by id, so ids must be unique across the planes. Callers
// have already skipped closed trapezoids.
void Offer(Search* s, PathNode* from, const PathTrapezoid* n, const MapPoint& entry) {
    PathState* path = s->path;
    const MapPoint& p = from->entry;
    const float g = from->cost + FastDist(p.x, p.y, entry.x, entry.y);
    if (!(g < s->maxLength))
        return;
    const float f = g + Estimate(*n, s->goal);
    PathNode*& slot = path->searchNodes[n->id];
    PathNode* node = slot;
    // Priorities are negated totals, so larger is better: against a node at -120, a total of 130
    // is refused (-130 < -120) and one of 110 replaces it.
    if (node && -f < node->link.Priority())
        return;
    if (!node) {
        node = new (SpareAlloc(&path->nodePool, sizeof(PathNode), "IPath::PathNode")) PathNode;
        slot = node;
        // CleanUp finds the nodes by this list, both to free them and to clear their slots in
        // searchNodes.
        path->nodeList.Add(node);
    } else if (node->link.IsLinked()) {
        path->openList.Remove(node);
    }
    node->closed = 0;
    node->cost = g;
    // Until Reverse runs, next points back towards the start.
    node->next = from;
    node->entry = entry;
    path->openList.Add(node, -f);
}

// towardGoal: 1 / (goal.y - entry.y) of the node expanded (0 when level
// with the goal), the same for its four edges.
void ExpandEdge(Search* s, PathNode* from, const PathTrapezoid* n, bool up, float towardGoal) {
    if (!n)
        return;
    const PathNode* existing = s->path->searchNodes[n->id];
    // A closed trapezoid keeps its entry point; a cheaper way in found later is not followed up.
    if (existing && existing->closed)
        return;
    const PathTrapezoid& t = *from->entry.trapezoid;
    const MapPoint& p = from->entry;
    const MapPoint& g = s->goal;
    const float y = up ? n->bottom.y : n->top.y;
    const float xl = up ? fmaxf(t.top.left, n->bottom.left) : fmaxf(t.bottom.left, n->top.left);
    const float xr = up ? fminf(t.top.right, n->bottom.right) : fminf(t.bottom.right, n->top.right);
    float x;
    float along = -1;
    if (p.y != g.y)
        along = (y - p.y) * towardGoal;
    // The line from the entry to the goal is followed to the edge's height and held inside the
    // shared stretch. From (0, 0) towards (100, 200), an edge at 50 gives along 0.25 and x 25; a
    // stretch from 40 to 80 makes it 40. When level with the goal, or with the edge behind the
    // entry, along is negative and the weighted crossing is used.
    if (along >= 0)
        x = Clamp(p.x + along * (g.x - p.x), xl, xr);
    else
        x = CROSSING_BIAS * Clamp(p.x, xl, xr) + (1 - CROSSING_BIAS) * Clamp(g.x, xl, xr);
    Offer(s, from, n, {x, y, p.plane, n});
}

// The position t, held to 0..1, of the point on u + t * v nearest to q. With u (0, 100), v (0,
// -50) and q (30, 80) it is 1000 / 2500 = 0.4.
float ProjectParam(const Vec2& q, const Vec2& u, const Vec2& v) {
    const float len = v.x * v.x + v.y * v.y;
    if (!(len > 0))
        return 0;
    return Clamp(((q.x - u.x) * v.x + (q.y - u.y) * v.y) / len, 0, 1);
}

void ExpandPortal(Search* s, PathNode* from, uint16_t index, bool leftSide) {
    const MapPoint& p = from->entry;
    const PathPortal* portal = SidePortal(s->path, p.plane, index);
    if (!PortalLeads(s->path, portal))
        return;
    const PathTrapezoid& t = *p.trapezoid;
    const PathPortal& pair = *portal->pair;
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
        const PathTrapezoid* n = pair.trapezoids[i];
        const PathNode* existing = s->path->searchNodes[n->id];
        if (existing && existing->closed)
            continue;
        // u and d end the shared stretch: the lower of the two tops and the higher of the two
        // bottoms, so heights 0 to 100 against 60 to 200 share 60 to 100. An end takes its x from
        // the trapezoid that gave the y, as the sides may slant.
        Vec2 u, d;
        if (leftSide) {
            u = t.top.y < n->top.y ? Vec2{t.top.left, t.top.y} : Vec2{n->top.right, n->top.y};
            d = t.bottom.y > n->bottom.y ? Vec2{t.bottom.left, t.bottom.y} : Vec2{n->bottom.right, n->bottom.y};
        } else {
            u = t.top.y < n->top.y ? Vec2{t.top.right, t.top.y} : Vec2{n->top.left, n->top.y};
            d = t.bottom.y > n->bottom.y ? Vec2{t.bottom.right, t.bottom.y} : Vec2{n->bottom.left, n->bottom.y};
        }
        if (d.y > u.y)
            continue;
        const Vec2 v = {d.x - u.x, d.y - u.y};
        const Vec2 pp = {p.x, p.y}, gg = {s->goal.x, s->goal.y};
        float tp, along;
        Vec2 c;
        // along runs from 0 at u to 1 at d and is cut to 1 past the lower end. Before u, or with
        // no intersection, it becomes a blend: projections at 0.2 for the entry and 0.8 for the
        // goal give 0.18 + 0.08 = 0.26.
        if (MathLineLineIntersect(pp, {gg.x - pp.x, gg.y - pp.y}, u, v, &tp, &along) && along >= 0) {
            along = fminf(along, 1);
        } else {
            along = CROSSING_BIAS * ProjectParam(pp, u, v) + (1 - CROSSING_BIAS) * ProjectParam(gg, u, v);
        }
        c = {u.x + along * v.x, u.y + along * v.y};
        Offer(s, from, n, {c.x, c.y, pair.plane, n});
    }
}

// Turns the chain ending at node round so that it runs from the start.
void Reverse(PathNode* node) {
    // The end node thereby gets a null next, which FunnelRun takes as the end of the chain.
    PathNode* next = nullptr;
    while (node) {
        PathNode* before = node->next;
        node->next = next;
        next = node;
        node = before;
    }
}

void CleanUp(PathState* path) {
    while (path->openList.Count())
        path->openList.RemoveAt(path->openList.Count() - 1);
    for (PathNode* node : path->nodeList) {
        // Cleared while the node can still be read; a slot left filled would hand the next search
        // a pointer to freed memory.
        path->searchNodes[node->entry.trapezoid->id] = nullptr;
        if (node->link.IsLinked())
            path->openList.Remove(node);
        SpareFree(&path->nodePool, node);
    }
    path->nodeList.SetCount(0);
}

// ---- Funnel ----

struct FunnelSide {
    // Its trapezoid is the one entered past this corner, where the walk can resume once the corner
    // is the apex.
    MapPoint point;
    uint32_t mark;  // crossing-list length when it was set
};

struct Funnel {
    PathState* path;
    MapPoint   apex;
    FunnelSide left, right;
    // From the apex to the two side points; zero until a corner has been taken.
    Vec2       leftVector, rightVector;
    uint32_t   plane;
    float      lastX, lastY;
    uint32_t   lastPlane;
    MapPoint   start, goal;
    MapPoint*  begin;
    MapPoint*  pos;
    MapPoint*  limit;
};

void FunnelWrite(Funnel* f, float x, float y, uint32_t plane, const PathTrapezoid* trap) {
    if (x == f->lastX && y == f->lastY && plane == f->lastPlane)
        return;
    f->lastX = x;
    f->lastY = y;
    f->lastPlane = plane;
    // The same spot on another plane replaces the point before it.
    if (f->pos > f->begin && f->pos[-1].x == x && f->pos[-1].y == y)
        --f->pos;
    // A full array drops the rest, so the count stays within maxCount and the caller gets the
    // route's beginning.
    if (f->pos >= f->limit)
        return;
    *f->pos++ = {x, y, plane, trap};
}

// The crossings passed since the apex, each where the line from the apex to
// target meets it, then target itself.
void FunnelWriteTo(Funnel* f, const MapPoint& target) {
    const Vec2 o = {f->apex.x, f->apex.y};
    const Vec2 d = {target.x - o.x, target.y - o.y};
    for (const PathCrossing& c : f->path->crossings) {
        float s = 0, t;
        if ((c.vector.x != 0 || c.vector.y != 0) && !MathLineLineIntersect(c.origin, c.vector, o, d, &s, &t))
            s = 0;
        // An overshoot of up to 0.01 is let stand, so 1.005 stays while 1.2 becomes 1. NaN becomes
        // 0, the upper end of the stretch.
        if (!(s >= -0.01f))
            s = 0;
        else if (s > 1.01f)
            s = 1;
        FunnelWrite(f, c.origin.x + s * c.vector.x, c.origin.y + s * c.vector.y, c.plane, c.trapezoid);
    }
    f->path->crossings.SetCount(0);
    FunnelWrite(f, target.x, target.y, target.plane, target.trapezoid);
}

// The apex moves to a candidate: the route is written up to it.
void FunnelMoveApex(Funnel* f, const FunnelSide& to) {
    // A copy, since to refers to f->left or f->right and both are overwritten below.
    const FunnelSide side = to;
    // Crossings recorded after this corner do not belong to the route up to it. With a mark of 1
    // and three crossings, the first is written and two are dropped.
    if (side.mark < f->path->crossings.Count())
        f->path->crossings.SetCount(side.mark);
    FunnelWriteTo(f, side.point);
    f->apex = side.point;
    f->left = f->right = {side.point, 0};
    f->leftVector = f->rightVector = {0, 0};
    f->plane = side.point.plane;
}

void FunnelLog(const Funnel& f) {
    if (EventIsPlayback())
        return;
    LogMsg(LOG_NOTE, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", (int)MapGetMissionId(),
           FloatBits(f.start.x), FloatBits(f.start.y), (int)f.start.plane, FloatBits(f.goal.x), FloatBits(f.goal.y),
           (int)f.goal.plane);
}

// Walks the chain from the start, narrowing a wedge of two sides seen from the apex, and returns
// the number of points written. It looks nodes up in searchNodes and follows next forwards, so it
// must run after Reverse and before CleanUp.
uint32_t FunnelRun(PathState* path, const MapPoint& start, const MapPoint& goal, const PathNode* endNode,
                   uint32_t maxCount, MapPoint* pathArray) {
    Funnel f;
    f.path = path;
    f.apex = start;
    f.left = f.right = {start, 0};
    f.leftVector = f.rightVector = {0, 0};
    f.plane = start.plane;
    f.lastX = f.lastY = INFINITY;
    f.lastPlane = 0xFFFFFFFF;
    f.start = start;
    f.goal = goal;
    f.begin = f.pos = pathArray;
    f.limit = pathArray + maxCount;
    path->crossings.SetCount(0);

    const PathNode* walk = path->searchNodes[start.trapezoid->id];
    for (uint32_t step = 0;; ++step) {
        if (step >= FUNNEL_MAX_STEPS) {
            // A limit of the data, not of the code: the route so far is the answer.
            FunnelLog(f);
            break;
        }
        if (!walk)
            break;
        const Vec2 apex = {f.apex.x, f.apex.y};
        if (!walk->next || walk == endNode) {
            // At the last trapezoid the goal is tested against both sides. With the left side at
            // (-10, 100) and the goal at (-50, 100) from the apex, the cross product is -4000: the
            // goal lies outside the left side, so the route turns at that corner first.
            const Vec2 vg = {goal.x - apex.x, goal.y - apex.y};
            const FunnelSide* side = nullptr;
            if (SideOf(vg, f.leftVector) < 0)
                side = &f.left;
            else if (SideOf(vg, f.rightVector) > 0)
                side = &f.right;
            if (!side) {
                FunnelWriteTo(&f, goal);
                break;
            }
            walk = path->searchNodes[side->point.trapezoid->id];
            FunnelMoveApex(&f, *side);
            continue;
        }
        const PathTrapezoid& t = *walk->entry.trapezoid;
        const PathTrapezoid* n = walk->next->entry.trapezoid;
        Vec2 l, r;
        if (n == t.above[0] || n == t.above[1]) {
            l = {fmaxf(t.top.left, n->bottom.left), t.top.y};
            r = {fminf(t.top.right, n->bottom.right), t.top.y};
        } else if (n == t.below[0] || n == t.below[1]) {
            // Left and right are meant facing the way of travel, so going down the left end has
            // the larger x.
            l = {fminf(t.bottom.right, n->top.right), t.bottom.y};
            r = {fmaxf(t.bottom.left, n->top.left), t.bottom.y};
        } else {
            const PathPortal* right = SidePortal(path, f.plane, t.portalRight);
            const PathPortal* left = SidePortal(path, f.plane, t.portalLeft);
            Vec2 upper, lower;
            if (PortalHolds(right, n)) {
                upper = n->top.y <= t.top.y ? Vec2{n->top.left, n->top.y} : Vec2{t.top.right, t.top.y};
                lower = t.bottom.y <= n->bottom.y ? Vec2{n->bottom.left, n->bottom.y}
                                                  : Vec2{t.bottom.right, t.bottom.y};
                // From here corners and crossings carry the plane entered, and the next portal
                // lookup uses its table.
                f.plane = right->otherPlane;
                l = upper;
                r = lower;
            } else if (PortalHolds(left, n)) {
                upper = n->top.y <= t.top.y ? Vec2{n->top.right, n->top.y} : Vec2{t.top.left, t.top.y};
                lower = t.bottom.y <= n->bottom.y ? Vec2{n->bottom.right, n->bottom.y}
                                                  : Vec2{t.bottom.left, t.bottom.y};
                f.plane = left->otherPlane;
                l = lower;
                r = upper;
            } else {
                if (!EventIsPlayback())
                    LogMsg(LOG_NOTE, "Next pathing trapezoid not found");
                break;
            }
            // Steps up or down stay on one plane and leave no crossing. A portal step keeps its
            // stretch until the route's line across it is known.
            path->crossings.Add({upper, {lower.x - upper.x, lower.y - upper.y}, f.plane, n});
        }
        const uint32_t mark = path->crossings.Count();
        const Vec2 vl = {l.x - apex.x, l.y - apex.y}, vr = {r.x - apex.x, r.y - apex.y};
        FunnelSide newLeft = f.left, newRight = f.right;
        Vec2 newLeftVector = f.leftVector, newRightVector = f.rightVector;
        // A side moves unless the new corner would widen the wedge; then the old corner stays,
        // with its mark.
        if (!(SideOf(vl, f.leftVector) < 0)) {
            newLeft = {{l.x, l.y, f.plane, n}, mark};
            newLeftVector = vl;
        }
        if (!(SideOf(vr, f.rightVector) > 0)) {
            newRight = {{r.x, r.y, f.plane, n}, mark};
            newRightVector = vr;
        }
        const bool leftOpen = f.leftVector.x != 0 || f.leftVector.y != 0;
        // The sides have crossed when the right one turns counter-clockwise from the left: left
        // (-10, 100) and right (-30, 100) give +2000.
        if (leftOpen && SideOf(newLeftVector, newRightVector) > 0) {
            // The funnel closed: its apex moves on to the side that held.
            const FunnelSide* side;
            // An unchanged position shows which side held. Its corner becomes the apex, and the
            // walk goes back to the trapezoid beyond it to build the wedge anew.
            if (newLeft.point.x == f.left.point.x && newLeft.point.y == f.left.point.y) {
                side = &f.left;
                walk = path->searchNodes[side->point.trapezoid->id];
            } else if (newRight.point.x == f.right.point.x && newRight.point.y == f.right.point.y) {
                side = &f.right;
                walk = path->searchNodes[side->point.trapezoid->id];
            } else {
                const float dl = newLeftVector.x * newLeftVector.x + newLeftVector.y * newLeftVector.y;
                const float dr = newRightVector.x * newRightVector.x + newRightVector.y * newRightVector.y;
                side = dl < dr ? &f.left : &f.right;
            }
            FunnelMoveApex(&f, *side);
            continue;
        }
        // Stored only now, since the closing case needs the old corners.
        f.left = newLeft;
        f.right = newRight;
        f.leftVector = newLeftVector;
        f.rightVector = newRightVector;
        walk = walk->next;
    }
    path->crossings.SetCount(0);
    return (uint32_t)(f.pos - f.begin);
}

}  // namespace

// Locates both ends, searches, straightens the chain and frees the nodes; without a route it walks
// straight towards the goal instead. pathCount stays 0 when the start cannot be located.
void PathSearchFindPath(PathState* path, const MapPoint& start, const MapPoint& goal, float maxLength,
                        uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray) {
    ASSERT_TEXT(maxCount, "maxCount");
    *pathCount = 0;
    // A point inside a trapezoid is inside no other: the exact walk finds it
    // at a fraction of the tolerant walk's cost.
    const PathTrapezoid* startTrap = PathFindTrapezoid(path, start);
    if (!startTrap || !PathPointInTrapezoid({start.x, start.y}, *startTrap))
        startTrap = PathFindBufferTrapezoid(path, start);
    if (!startTrap)
        return;
    MapPoint g;
    PathFindClosestTrapezoid(path, goal, &g);
    // An unlocated goal has a null trapezoid and cannot match here, as startTrap is not null.
    if (g.trapezoid == startTrap) {
        if (maxCount) {
            pathArray[0] = g;
            *pathCount = 1;
        }
        return;
    }

    Search s;
    s.path = path;
    s.start = {start.x, start.y, start.plane, startTrap};
    s.goal = g;
    s.maxLength = maxLength;
    PathNode* first = new (SpareAlloc(&path->nodePool, sizeof(PathNode), "IPath::PathNode")) PathNode;
    first->closed = 0;
    first->cost = 0;
    first->next = nullptr;
    first->entry = s.start;
    path->searchNodes[startTrap->id] = first;
    path->nodeList.Add(first);
    path->openList.Add(first, 0);

    const PathNode* closestNode = nullptr;
    bool done = false;
    while (PathNode* node = path->openList.Dequeue()) {
        node->closed = 1;
        const PathTrapezoid* t = node->entry.trapezoid;
        // Tested when taken off the list, not when offered, so a better entry into the goal's
        // trapezoid can still replace an earlier one.
        if (t == g.trapezoid) {
            Reverse(node);
            *pathCount = FunnelRun(path, s.start, g, node, maxCount, pathArray);
            done = true;
            break;
        }
        if (MayBeCloser(*t, g, s.closestDist)) {
            const float d2 = PathTrapezoidDistanceSq({g.x, g.y}, *t);
            if (d2 < s.closestDist) {
                s.closestDist = d2;
                s.closestPlane = node->entry.plane;
                s.closest = t;
                closestNode = node;
            }
        }
        const MapPoint& at = node->entry;
        const float towardGoal = at.y != g.y ? FastRecip(g.y - at.y) : 0.0f;
        ExpandEdge(&s, node, t->above[0], true, towardGoal);
        ExpandEdge(&s, node, t->above[1], true, towardGoal);
        ExpandEdge(&s, node, t->below[0], false, towardGoal);
        ExpandEdge(&s, node, t->below[1], false, towardGoal);
        ExpandPortal(&s, node, t->portalLeft, true);
        ExpandPortal(&s, node, t->portalRight, false);
    }
    if (!done && closestNode && PathPointInTrapezoid({g.x, g.y}, *s.closest)) {
        // The goal lies on another plane than the one it was located on.
        PathNode* end = path->searchNodes[s.closest->id];
        Reverse(end);
        *pathCount = FunnelRun(path, s.start, {g.x, g.y, s.closestPlane, s.closest}, end, maxCount, pathArray);
        done = true;
    }
    // After the funnel, which still looks nodes up, and ahead of the fallback, so both ways out
    // leave the state empty.
    CleanUp(path);
    if (done)
        return;
    Vec2 dir = {g.x - start.x, g.y - start.y};
    float scale = dir.x * dir.x + dir.y * dir.y;
    // scale turns from the squared length into one over the length: (30, 40) gives 2500, then
    // about 0.02 and the direction (0.6, 0.8). A zero or overflowing length leaves dir unscaled.
    if (scale > 0 && isfinite(scale)) {
        MathFastRsqrt(&scale);
        dir = {dir.x * scale, dir.y * scale};
    }
    PathDirWalk(path, start, dir, maxLength, PATH_DIR_STOP, maxCount, pathCount, pathArray);
}
