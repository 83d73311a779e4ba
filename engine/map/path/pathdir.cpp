// The direction walk: a point moves along a fixed direction through the
// trapezoids, across shared edges and through portals into other planes.
// Stopping mode ends at the first wall; sliding mode follows a wall it hits
// along the walkable boundary and walks straight on where the wall turns
// away.  Every loop is bounded; a portal without a partner is a wall.
#include "engine/map/path/pathmap.h"
#include "engine/map/path/pathapi.h"

#include "base/rtl/log.h"
#include "engine/event/event.h"

#include <math.h>
#include <string.h>

namespace {

// Moves a point through the trapezoids for a given distance, storing points of its path on the
// way. PathDirWalk sets up a Walker, which carries the state. StraightWalk repeats ExitAndAdvance,
// which moves to an edge, and Cross, which enters the neighbour or records a Barrier. In sliding
// mode Slide follows that barrier with NextBarrier and AdvanceBarrier, then hands back to
// StraightWalk. ComputeEdges must run after a change of trapezoid and before the next
// ExitAndAdvance. When a helper fails, the reported count stays 0 even if points were already
// stored.
enum : uint32_t {
    EDGE_TOP    = 0,
    EDGE_RIGHT  = 1,
    EDGE_BOTTOM = 2,
    EDGE_LEFT   = 3,
    EDGES       = 4,
    EDGE_NONE   = 4,
};

// Applied separately to the trapezoids crossed in one straight walk, the wall pieces in one slide,
// successive pieces of almost no length, and the alternations between walking and sliding.
constexpr uint32_t DIR_MAX_STEPS = 500;
constexpr uint32_t BARRIER_MAX_STEPS = 20;
constexpr float    MAP_MARGIN = 1024.0f;
constexpr float    AXIS_NUDGE = 0.001f;
constexpr float    AXIS_MAJOR = 0.999999f;

const uint32_t s_opposite[EDGES] = {EDGE_BOTTOM, EDGE_LEFT, EDGE_TOP, EDGE_RIGHT};
// The edge to look at next when following a wall on side 0 or 1.
const uint32_t s_next[2][EDGES] = {{3, 0, 1, 2}, {1, 2, 3, 0}};

// Written once per run, and never while a recording plays back.
bool s_limitLogged;

uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

struct Segment {
    Vec2 origin, vector;
};

// Start to end runs clockwise round the trapezoid, so the walkable side is on the right of vector
// and side 0 slides clockwise. Slide's test for a wall that turns away depends on this order.
struct Barrier {
    uint32_t             side;  // 0: towards its end, 1: towards its start
    Vec2                 start, end, vector;
    uint32_t             edge;
    uint32_t             map;
    const PathTrapezoid* trapezoid;
};

// entryEdge holds the edge the last step went out by, so the next trapezoid is entered through its
// opposite. startPoint, startPlane and startDir serve only the log lines.
struct Walker {
    Barrier              barrier;
    float                remaining;
    Vec2                 dir;
    Segment              edges[EDGES];
    uint32_t             entryEdge;
    uint32_t             plane;
    Vec2                 point;
    const PathTrapezoid* trap;
    PathState*           path;
    MapPoint*            begin;
    MapPoint*            pos;
    MapPoint*            limit;
    Vec2                 startPoint;
    uint32_t             startPlane;
    Vec2                 startDir;
};

// The walk's start and direction (x and y as raw float bits), with the
// limit that was reached when there is one.
void LogLine(const Walker& w, bool withLimit, uint32_t limit) {
    if (EventIsPlayback())
        return;
    if (withLimit)
        LogMsg(LOG_NOTE, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", (int)MapGetMissionId(),
               FloatBits(w.startPoint.x), FloatBits(w.startPoint.y), (int)w.startPlane, FloatBits(w.startDir.x),
               FloatBits(w.startDir.y), (int)limit);
    else
        LogMsg(LOG_NOTE, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", (int)MapGetMissionId(),
               FloatBits(w.startPoint.x), FloatBits(w.startPoint.y), (int)w.startPlane, FloatBits(w.startDir.x),
               FloatBits(w.startDir.y));
}

void LogLimit(const Walker& w, uint32_t limit) {
    if (s_limitLogged || EventIsPlayback())
        return;
    s_limitLogged = true;
    LogLine(w, true, limit);
}

bool CheckLimit(const Walker& w, uint32_t value, uint32_t limit) {
    if (value < limit)
        return true;
    LogLimit(w, limit);
    return false;
}

float Length(const Vec2& v) { return sqrtf(v.x * v.x + v.y * v.y); }

// The four edges run clockwise and their vectors have full length, so an intersection parameter
// from 0 to 1 spans exactly one edge.
void ComputeEdges(Walker* w) {
    const PathTrapezoid& t = *w->trap;
    w->edges[EDGE_TOP] = {{t.top.left, t.top.y}, {t.top.right - t.top.left, 0}};
    w->edges[EDGE_RIGHT] = {{t.top.right, t.top.y}, {t.bottom.right - t.top.right, t.bottom.y - t.top.y}};
    w->edges[EDGE_BOTTOM] = {{t.bottom.right, t.bottom.y}, {t.bottom.left - t.bottom.right, 0}};
    w->edges[EDGE_LEFT] = {{t.bottom.left, t.bottom.y}, {t.top.left - t.bottom.left, t.top.y - t.bottom.y}};
}

// Once the array is full, further points are dropped without an error. A repeat of the last
// position is dropped in the same plane, and in another plane replaces the last entry, so a portal
// crossing does not leave two points at one position.
void WritePoint(Walker* w) {
    if (w->pos >= w->limit)
        return;
    if (w->pos > w->begin && w->pos[-1].x == w->point.x && w->pos[-1].y == w->point.y) {
        if (w->pos[-1].plane == w->plane)
            return;
        --w->pos;
    }
    *w->pos++ = {w->point.x, w->point.y, w->plane, w->trap};
}

void SetBarrier(Walker* w, uint32_t edge, Vec2 start, Vec2 end) {
    Barrier& b = w->barrier;
    b.start = start;
    b.end = end;
    b.vector = {end.x - start.x, end.y - start.y};
    b.edge = edge;
    b.map = w->plane;
    b.trapezoid = w->trap;
    // A wall met at a right angle counts as side 1. A top wall from (0,10) to (20,10) met with
    // direction (-0.6,0.8) gives 20 * -0.6 = -12, so side 1 and a slide to the left.
    b.side = b.vector.x * w->dir.x + b.vector.y * w->dir.y <= 0 ? 1 : 0;
}

// ---- Straight walk ----

// The edge the ray leaves the current trapezoid by, and the point moved to
// it (or by the remaining distance, when that ends first).
bool ExitAndAdvance(Walker* w, uint32_t* exitEdge) {
    const PathTrapezoid& t = *w->trap;
    const uint32_t skip = w->entryEdge < EDGES ? s_opposite[w->entryEdge] : EDGE_NONE;
    const uint32_t order[3] = {w->dir.y > 0 ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    float best = -INFINITY;
    uint32_t tied[3], ties = 0;
    float paramS[EDGES] = {}, paramT[EDGES] = {};
    bool crosses[EDGES] = {};
    for (uint32_t edge : order) {
        if (edge == skip)
            continue;
        const Segment& e = w->edges[edge];
        float s, tt;
        if (!MathLineLineIntersect(e.origin, e.vector, w->point, w->dir, &s, &tt))
            continue;
        crosses[edge] = true;
        paramS[edge] = s;
        paramT[edge] = tt;
        // A line leaves a convex shape at its last hit, so the edge furthest along the ray is the
        // way out. Hits within 0.01 of each other count as a tie, which happens at corners.
        if (!(s >= -0.001f && s <= 1.001f && tt >= best - 0.01f))
            continue;
        if (tt > best + 0.01f) {
            best = tt;
            ties = 0;
        }
        tied[ties++] = edge;
    }
    uint32_t chosen = EDGE_NONE;
    float tChosen = 0;
    if (!ties) {
        // The ray missed the edges by more than the tolerance. The one with the smallest miss is
        // taken: s = 1.2 misses by 0.2 and beats s = -0.3, which misses by 0.3.
        float bestMiss = INFINITY;
        for (uint32_t edge : order) {
            if (edge == skip || !crosses[edge])
                continue;
            const float s = paramS[edge];
            const float miss = s >= -0.001f && s <= 1.001f ? 0 : s < -0.001f ? -s : s - 1;
            if (miss < bestMiss) {
                bestMiss = miss;
                chosen = edge;
                tChosen = paramT[edge];
            }
        }
    } else if (ties == 1) {
        chosen = tied[0];
        tChosen = best;
    } else {
        // Out through a corner: the edge that leads away from the corner
        // nearest the point most along the direction.
        const bool useBottom = fabsf(w->point.y - t.bottom.y) <= fabsf(w->point.y - t.top.y);
        const PathEdge& near = useBottom ? t.bottom : t.top;
        const Vec2 corner = {fabsf(w->point.x - near.left) < fabsf(w->point.x - near.right) ? near.left : near.right,
                             near.y};
        const bool flat = t.top.y == t.bottom.y;
        float bestDot = -INFINITY;
        for (uint32_t edge = 0; edge < EDGES; ++edge) {
            bool isTied = false;
            for (uint32_t i = 0; i < ties; ++i)
                isTied |= tied[i] == edge;
            if (!isTied || edge == skip || (flat && (edge == EDGE_LEFT || edge == EDGE_RIGHT)))
                continue;
            const Segment& e = w->edges[edge];
            Vec2 u = e.vector;
            // Edges are turned to start at the corner. Near a top right corner with an upright
            // side, direction (0.9,0.43) gives -0.9 for the top edge (-1,0) and -0.43 for the
            // right edge (0,-1), so the way out is the right side.
            if (!(fabsf(e.origin.x - corner.x) <= 0.01f && fabsf(e.origin.y - corner.y) <= 0.01f))
                u = {-u.x, -u.y};
            MathNormalize2(&u);
            const float dot = u.x * w->dir.x + u.y * w->dir.y;
            if (dot > bestDot) {
                bestDot = dot;
                chosen = edge;
                tChosen = best;
            }
        }
    }
    if (chosen == EDGE_NONE)
        return false;
    w->entryEdge = chosen;
    *exitEdge = chosen;

    Vec2 exit = {w->point.x + tChosen * w->dir.x, w->point.y + tChosen * w->dir.y};
    bool moved = false;
    // Rounding may put the exit slightly off the edge or past its corners. It is set back onto the
    // edge because CrossHorizontal and NextBarrier compare coordinates exactly.
    if (chosen == EDGE_TOP || chosen == EDGE_BOTTOM) {
        const PathEdge& e = chosen == EDGE_TOP ? t.top : t.bottom;
        const float x = exit.x < e.left ? e.left : exit.x > e.right ? e.right : exit.x;
        moved = x != exit.x || exit.y != e.y;
        exit = {x, e.y};
    } else {
        const float topX = chosen == EDGE_LEFT ? t.top.left : t.top.right;
        const float bottomX = chosen == EDGE_LEFT ? t.bottom.left : t.bottom.right;
        if (exit.y > t.top.y) {
            exit = {topX, t.top.y};
            moved = true;
        } else if (exit.y < t.bottom.y) {
            exit = {bottomX, t.bottom.y};
            moved = true;
        }
    }
    // After a correction the distance is measured again, so that remaining pays for the step
    // really taken. A negative step costs nothing.
    if (moved)
        tChosen = Length({exit.x - w->point.x, exit.y - w->point.y});
    else if (tChosen < 0)
        tChosen = 0;
    if (tChosen <= w->remaining) {
        w->point = exit;
        w->remaining -= tChosen;
    } else {
        w->point = {w->point.x + w->remaining * w->dir.x, w->point.y + w->remaining * w->dir.y};
        w->remaining = 0;
    }
    return true;
}

// The overlap of a neighbour's edge with ours.
void Overlap(const PathEdge& ours, const PathEdge& theirs, float* l, float* r) {
    *l = fmaxf(ours.left, theirs.left);
    *r = fminf(ours.right, theirs.right);
}

void CheckEdgeHeights(const Walker& w, const PathEdge& ours, const PathEdge& theirs) {
    if (fabsf(ours.y - theirs.y) >= 0.01f)
        LogLine(w, false, 0);
}

// Through a horizontal edge: into a neighbour (true), or a wall is hit.
bool CrossHorizontal(Walker* w, bool top) {
    const PathTrapezoid& t = *w->trap;
    const PathEdge& e = top ? t.top : t.bottom;
    const PathTrapezoid* const* n = top ? t.above : t.below;
    const uint32_t edge = top ? EDGE_TOP : EDGE_BOTTOM;
    const float x = w->point.x;
    const float y = e.y;
    // Walls run clockwise: left to right along the top, right to left along the bottom.
    auto wall = [&](float from, float to) {
        if (top)
            SetBarrier(w, edge, {from, y}, {to, y});
        else
            SetBarrier(w, edge, {to, y}, {from, y});
        return false;
    };
    auto enter = [&](const PathTrapezoid* next) {
        w->trap = next;
        return true;
    };
    // A single neighbour must be in slot 0, since an empty slot 0 makes the whole edge a wall.
    if (!n[0])
        return wall(e.left, e.right);
    float l0, r0;
    Overlap(e, top ? n[0]->bottom : n[0]->top, &l0, &r0);
    CheckEdgeHeights(*w, e, top ? n[0]->bottom : n[0]->top);
    if (!n[1]) {
        if (l0 <= x && x <= r0)
            return enter(n[0]);
        return x > r0 ? wall(r0, e.right) : wall(e.left, l0);
    }
    // Slot 0 must be the neighbour of smaller x. With openings 10 to 40 and 60 to 90 in an edge
    // from 0 to 100, x = 5 hits the wall 0 to 10, x = 30 enters the first neighbour, x = 50 hits
    // the wall 40 to 60 and x = 95 the wall 90 to 100.
    float l1, r1;
    Overlap(e, top ? n[1]->bottom : n[1]->top, &l1, &r1);
    CheckEdgeHeights(*w, e, top ? n[1]->bottom : n[1]->top);
    if (x < l0)
        return wall(e.left, l0);
    if (x > r1)
        return wall(r1, e.right);
    if (x == r0 && x == l1)
        return enter(w->dir.x <= 0 ? n[0] : n[1]);
    if (x < r0)
        return enter(n[0]);
    if (x >= l1)
        return enter(n[1]);
    return wall(r0, l1);
}

// Null means that the side is treated as a wall: no portal, an index or plane out of range, a
// disabled plane behind it or no partner.
const PathPortal* LeadingPortal(Walker* w, uint16_t index) {
    if (index == PATH_NO_PORTAL || w->plane >= w->path->staticData->map.Count())
        return nullptr;
    const PathMap& map = w->path->staticData->map[w->plane];
    if (NEVER(index >= map.portalCount))
        return nullptr;
    const PathPortal* portal = &map.portals[index];
    if (PathIsPlaneDisabled(w->path, portal->otherPlane))
        return nullptr;
    // A portal whose partner the import did not find is a wall.
    return portal->pair ? portal : nullptr;
}

// Through a side: into a trapezoid of the portal's partner that holds the
// point along its facing side (true), or the side is a wall.
bool CrossSide(Walker* w, bool left) {
    const PathTrapezoid& t = *w->trap;
    if (const PathPortal* portal = LeadingPortal(w, left ? t.portalLeft : t.portalRight)) {
        const PathPortal& pair = *portal->pair;
        for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
            const PathTrapezoid& n = *pair.trapezoids[i];
            // The facing side, from its top corner down.
            const Vec2 a = left ? Vec2{n.top.right, n.top.y} : Vec2{n.top.left, n.top.y};
            const Vec2 b = left ? Vec2{n.bottom.right, n.bottom.y} : Vec2{n.bottom.left, n.bottom.y};
            const Vec2 d = {b.x - a.x, b.y - a.y};
            const float len = d.x * d.x + d.y * d.y;
            // Projection onto the facing side, 0 at its top and 1 at its bottom. For a side from
            // (0,100) to (0,0) and a point at height 40 it is -60 * -100 / 10000 = 0.6. A side of
            // no length gives 0 and is accepted.
            const float along = len > 0 ? ((w->point.x - a.x) * d.x + (w->point.y - a.y) * d.y) / len : 0;
            if (along >= -0.01f && along <= 1.01f) {
                w->plane = pair.plane;
                w->trap = &n;
                // Stored so that the path shows the change of plane; crossing a horizontal edge
                // stores nothing, as the line stays straight.
                WritePoint(w);
                return true;
            }
        }
    }
    if (left)
        SetBarrier(w, EDGE_LEFT, {t.bottom.left, t.bottom.y}, {t.top.left, t.top.y});
    else
        SetBarrier(w, EDGE_RIGHT, {t.top.right, t.top.y}, {t.bottom.right, t.bottom.y});
    return false;
}

bool Cross(Walker* w, uint32_t edge) {
    switch (edge) {
    case EDGE_TOP:
        return CrossHorizontal(w, true);
    case EDGE_BOTTOM:
        return CrossHorizontal(w, false);
    case EDGE_LEFT:
        return CrossSide(w, true);
    default:
        return CrossSide(w, false);
    }
}

// Inside the loaded map's rectangle grown by the margin (the path data's
// own rectangle when no map is loaded).
bool PointInRect(const Walker& w) {
    MapRect map;
    if (!MapGetRect(&map))
        map = w.path->staticData->rect;
    return map.x0 - MAP_MARGIN <= w.point.x && w.point.x < map.x1 + MAP_MARGIN && map.y0 - MAP_MARGIN <= w.point.y &&
           w.point.y < map.y1 + MAP_MARGIN;
}

bool StraightWalk(Walker* w) {
    w->entryEdge = EDGE_NONE;
    for (uint32_t step = 0;; ++step) {
        if (!CheckLimit(*w, step, DIR_MAX_STEPS))
            return false;
        uint32_t edge;
        if (!ExitAndAdvance(w, &edge))
            return false;
        if (w->remaining == 0) {
            // An end outside the rectangle is not stored, yet the walk succeeds with the points it
            // already has.
            if (PointInRect(*w))
                WritePoint(w);
            return true;
        }
        // The barrier is now set and remaining is above 0, which is how PathDirWalk knows that a
        // wall was hit.
        if (!Cross(w, edge)) {
            WritePoint(w);
            return true;
        }
        ComputeEdges(w);
    }
}

// ---- Sliding ----

void AdvanceBarrier(Walker* w) {
    const Barrier& b = w->barrier;
    if (!b.trapezoid)
        return;
    // The slide spends the distance at full length along the wall, without reducing it for the
    // angle of the direction.
    const Vec2 target = b.side ? b.start : b.end;
    if (b.edge == EDGE_LEFT || b.edge == EDGE_RIGHT) {
        const Vec2 d = {target.x - w->point.x, target.y - w->point.y};
        const float len = Length(d);
        if (len <= w->remaining) {
            w->point = target;
            w->remaining -= len;
        } else {
            // With 25 left and the corner (60,-80) away, len is 100 and k 0.25, so the point moves
            // by (15,-20). len is above remaining here and so not zero.
            const float k = w->remaining / len;
            w->point = {w->point.x + k * d.x, w->point.y + k * d.y};
            w->remaining = 0;
        }
    } else {
        const float d = target.x - w->point.x;
        if (fabsf(d) <= w->remaining) {
            w->point.x = target.x;
            w->remaining -= fabsf(d);
        } else {
            w->point.x += d > 0 ? w->remaining : -w->remaining;
            w->remaining = 0;
        }
    }
}

bool NearCorner(const Vec2& p, float x, float y) { return fabsf(p.x - x) <= 0.01f && fabsf(p.y - y) <= 0.01f; }

// The next wall piece along the walkable boundary after the current one,
// on the same side; it may lie in another trapezoid or plane.
bool NextBarrier(Walker* w, Barrier* next) {
    const Barrier& b = w->barrier;
    const uint32_t s = b.side;
    if (!b.trapezoid) {
        LogLine(*w, false, 0);
        ASSERT_TEXT(b.trapezoid, "trapezoid");
        return false;
    }
    const PathTrapezoid* t = b.trapezoid;
    uint32_t plane = b.map;
    // A top or bottom of no width and without a neighbour is the tip of a triangle; the search
    // passes over it to the other side.
    auto hasTop = [](const PathTrapezoid* x) { return x->above[0] || x->top.right != x->top.left; };
    auto hasBottom = [](const PathTrapezoid* x) { return x->below[0] || x->bottom.right != x->bottom.left; };
    uint32_t edge;
    switch (b.edge) {
    case EDGE_TOP:
        edge = s == 0 ? EDGE_RIGHT : EDGE_LEFT;
        break;
    case EDGE_BOTTOM:
        edge = s == 0 ? EDGE_LEFT : EDGE_RIGHT;
        break;
    case EDGE_RIGHT:
        edge = s == 1 ? (hasTop(t) ? EDGE_TOP : EDGE_LEFT) : (hasBottom(t) ? EDGE_BOTTOM : EDGE_LEFT);
        break;
    case EDGE_LEFT:
        edge = s == 0 ? (hasTop(t) ? EDGE_TOP : EDGE_RIGHT) : (hasBottom(t) ? EDGE_BOTTOM : EDGE_RIGHT);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'nextBarrier->edge'");
        return false;
    }
    const float c = w->point.x;
    // t and plane are captured by reference, so the piece names the trapezoid the search has
    // reached. The walker itself is not changed here.
    auto found = [&](uint32_t e, Vec2 start, Vec2 end) {
        next->side = s;
        next->start = start;
        next->end = end;
        next->vector = {end.x - start.x, end.y - start.y};
        next->edge = e;
        next->map = plane;
        next->trapezoid = t;
        return true;
    };
    for (uint32_t step = 0; step <= BARRIER_MAX_STEPS; ++step) {
        if (edge >= EDGES) {
            ASSERT_TEXT(false, "No valid case for switch variable 'nextBarrier->edge'");
            return false;
        }
        if (edge == EDGE_TOP || edge == EDGE_BOTTOM) {
            const bool top = edge == EDGE_TOP;
            const PathEdge& e = top ? t->top : t->bottom;
            const PathTrapezoid* const* n = top ? t->above : t->below;
            // Along the bottom the roles of the sides are exchanged.
            const uint32_t towardsLeft = top ? 1 : 0;
            auto piece = [&](float from, float to) {
                return top ? found(edge, {from, e.y}, {to, e.y}) : found(edge, {to, e.y}, {from, e.y});
            };
            if (!n[0])
                return piece(e.left, e.right);
            float l0, r0;
            Overlap(e, top ? n[0]->bottom : n[0]->top, &l0, &r0);
            float l1 = l0, r1 = r0;
            if (n[1])
                Overlap(e, top ? n[1]->bottom : n[1]->top, &l1, &r1);
            const float outerLeft = l0, outerRight = n[1] ? r1 : r0;
            // A point exactly on the end of an opening belongs to the wall only when moving
            // towards that wall. On a top edge from 0 to 100 with an opening from 20 to 60 and c =
            // 20, side 1 gets the wall 0 to 20, while side 0 goes on into the neighbour.
            if (outerLeft > c || (outerLeft == c && s == towardsLeft && e.left < outerLeft))
                return piece(e.left, outerLeft);
            if (outerRight < c || (outerRight == c && s != towardsLeft && outerRight < e.right))
                return piece(outerRight, e.right);
            const PathTrapezoid* into = n[0];
            if (n[1] && !(c < r0 || (c == r0 && s == towardsLeft))) {
                if (l1 >= c && (c != l1 || s == towardsLeft))
                    return piece(r0, l1);
                into = n[1];
            }
            t = into;
            // Continues with the edge that follows the shared one in the neighbour: going
            // clockwise up through the top, the shared edge is the neighbour's bottom and its left
            // side comes next.
            edge = s_next[s][top ? EDGE_TOP : EDGE_BOTTOM];
            continue;
        }
        // A side: at a corner its portal may lead on into another plane.
        const bool left = edge == EDGE_LEFT;
        const Vec2 topCorner = left ? Vec2{t->top.left, t->top.y} : Vec2{t->top.right, t->top.y};
        const Vec2 bottomCorner = left ? Vec2{t->bottom.left, t->bottom.y} : Vec2{t->bottom.right, t->bottom.y};
        if (!NearCorner(w->point, topCorner.x, topCorner.y) && !NearCorner(w->point, bottomCorner.x, bottomCorner.y)) {
            // No corner of this side is at the point, so another edge must be tried first. This
            // occurs, for one, where the neighbour is wider than the trapezoid just left.
            edge = s_next[s][edge];
            continue;
        }
        const uint16_t index = left ? t->portalLeft : t->portalRight;
        const PathTrapezoid* chosen = nullptr;
        uint32_t chosenPlane = 0;
        if (index != PATH_NO_PORTAL) {
            const PathStaticData* data = w->path->staticData;
            ASSERT_TEXT(plane < data->map.Count(), "barrier->map <= m_path.staticData->map.Count()");
            const PathMap* map = plane < data->map.Count() ? &data->map[plane] : nullptr;
            const PathPortal* portal = map && index < map->portalCount ? &map->portals[index] : nullptr;
            if (portal && portal->pair && !PathIsPlaneDisabled(w->path, portal->otherPlane)) {
                const PathPortal& pair = *portal->pair;
                // Inclusive on side 1 of a left side and side 0 of a right one.
                const bool inclusive = left ? s == 1 : s == 0;
                const float y = w->point.y;
                // The first match in list order wins, so the choice depends on the order of the
                // partner's list. Without inclusive, a trapezoid ending exactly at the point is
                // taken only if none reaches below it, and then the last such one.
                for (uint32_t i = 0; i < pair.trapezoidCount && !chosen; ++i)
                    if (inclusive ? pair.trapezoids[i]->bottom.y <= y : pair.trapezoids[i]->bottom.y < y)
                        chosen = pair.trapezoids[i];
                if (!chosen && !inclusive)
                    for (uint32_t i = pair.trapezoidCount; i-- > 0 && !chosen;)
                        if (pair.trapezoids[i]->bottom.y == y)
                            chosen = pair.trapezoids[i];
                chosenPlane = pair.plane;
            }
        }
        if (chosen) {
            // The edge is kept: the same side of the trapezoid in the other plane is looked at
            // next.
            t = chosen;
            plane = chosenPlane;
            continue;
        }
        return left ? found(edge, bottomCorner, topCorner) : found(edge, topCorner, bottomCorner);
    }
    LogLimit(*w, BARRIER_MAX_STEPS);
    return false;
}

void SetCurrent(Walker* w, const Barrier& piece) {
    w->plane = piece.map;
    w->trap = piece.trapezoid;
}

// After a wall hit: follows the wall until the remaining distance is used,
// or until the wall turns away (the straight walk resumes) or back.
bool Slide(Walker* w) {
    AdvanceBarrier(w);
    uint32_t zeroPieces = 0;
    for (uint32_t pass = 0;; ++pass) {
        if (w->remaining == 0) {
            WritePoint(w);
            return true;
        }
        Barrier piece;
        if (!NextBarrier(w, &piece))
            return false;
        const float len2 = piece.vector.x * piece.vector.x + piece.vector.y * piece.vector.y;
        // Pieces shorter than 0.01 are passed over: they become the current barrier, so the search
        // goes on from them without moving the point.
        if (len2 < 0.0001f) {
            if (!piece.trapezoid) {
                WritePoint(w);
                w->remaining = 0;
                return true;
            }
            if (!CheckLimit(*w, zeroPieces++, DIR_MAX_STEPS))
                return false;
            w->barrier = piece;
            continue;
        }
        zeroPieces = 0;
        Vec2 u = piece.vector;
        MathNormalize2(&u);
        float along = u.x * w->dir.x + u.y * w->dir.y;
        if (piece.side == 1)
            along = -along;
        // u runs clockwise with the walkable area on its right, whichever way the slide goes. For
        // a top wall u is (1,0); direction (0.6,-0.8) gives -0.8, below 0, so it leads off the
        // wall into the open.
        const bool turnsAway = u.x * w->dir.y - u.y * w->dir.x < 0;
        if (turnsAway || along < 0 || piece.map != w->plane) {
            SetCurrent(w, piece);
            WritePoint(w);
            ComputeEdges(w);
            // The next wall blocks the way as well: the point is caught in a corner and the walk
            // ends there. In the other cases the distance left is kept for the straight walk.
            if (!turnsAway && along < 0)
                w->remaining = 0;
            return true;
        }
        // old refers to w->barrier, so the comparison must come before the new piece is stored. A
        // point is written only where the wall bends.
        const Barrier& old = w->barrier;
        if (old.vector.x * piece.vector.y != piece.vector.x * old.vector.y) {
            SetCurrent(w, piece);
            WritePoint(w);
        }
        w->barrier = piece;
        if (!CheckLimit(*w, pass, DIR_MAX_STEPS))
            return false;
        AdvanceBarrier(w);
    }
}

}  // namespace

// direction should have length 1: apart from the near-axis cases it is not normalised, and the
// straight walk spends distance in its units. pathArray must have room for maxCount entries. The
// start is not stored for its own sake; entries come from portals, walls, bends and the end.
void PathDirWalk(PathState* path, const MapPoint& start, const Vec2& direction, float distance, uint32_t mode,
                 uint32_t maxCount, uint32_t* pathCount, MapPoint* pathArray) {
    *pathCount = 0;
    Walker w;
    memset(&w, 0, sizeof(w));
    w.path = path;
    w.startPoint = {start.x, start.y};
    w.startPlane = start.plane;
    w.startDir = direction;
    MapPoint located;
    w.trap = PathFindClosestTrapezoid(path, start, &located);
    w.point = {located.x, located.y};
    w.plane = located.plane;

    Vec2 dir = direction;
    // Keeps the direction off both axes, so it is never parallel to a horizontal edge: (1,0)
    // becomes (0.999999,0.001) and (0,-1) becomes (0.001,-0.999999). A zero direction comes out as
    // (-0.999999,0.001).
    if (fabsf(dir.y) < AXIS_NUDGE)
        dir = {dir.x > 0 ? AXIS_MAJOR : -AXIS_MAJOR, AXIS_NUDGE};
    else if (fabsf(dir.x) < AXIS_NUDGE)
        dir = {AXIS_NUDGE, dir.y > 0 ? AXIS_MAJOR : -AXIS_MAJOR};
    w.dir = dir;
    w.remaining = distance;
    w.entryEdge = EDGE_NONE;
    if (!w.trap)
        return;
    w.begin = w.pos = pathArray;
    w.limit = pathArray + maxCount;
    ComputeEdges(&w);
    if (!StraightWalk(&w))
        return;
    if (mode == PATH_DIR_SLIDE) {
        const PathTrapezoid* passStart = nullptr;
        for (uint32_t pass = 0; w.remaining != 0; ++pass) {
            // Two passes running that start in the same trapezoid are taken as no progress; the
            // points stored so far are still returned.
            if (w.trap == passStart)
                break;
            passStart = w.trap;
            if (!Slide(&w))
                return;
            if (w.remaining == 0)
                break;
            if (!CheckLimit(w, pass, DIR_MAX_STEPS) || !StraightWalk(&w))
                return;
        }
    }
    *pathCount = (uint32_t)(w.pos - w.begin);
}
