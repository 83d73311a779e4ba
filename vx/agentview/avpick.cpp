// Finding agents through their views: the view under the pointer (with the
// pointer's name plates), the views passing a filter or standing in a
// rectangle, and cycling through targets from the keyboard.
#include "vx/agentview/avapi.h"

#include "base/rtl/err.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "vx/agentview/avobject.h"

#include <math.h>

#include <algorithm>

using namespace IAgentView;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318531f;
constexpr float PICK_RANGE = 5000.0f;
constexpr float PICK_NEAREST = 500.0f;     // the closest pick without a controlled view
constexpr float PICK_NEAR_SHARE = 0.9f;    // of the controlled view's distance
constexpr float PICK_PRIORITY = 200.0f;    // units of distance a priority step costs
constexpr float PICK_MODEL_NEAREST = 20.0f;
constexpr float PLATE_KEEP_SPREAD = 0.125f;
constexpr float PLATE_GAIN_SPREAD = 0.025f;
constexpr float ITEM_PICK_WIDEN = 1.5f;     // an item's cylinder is wider than its radius (CItemAgent::HitTest)
constexpr float SCORE_PER_RADIAN = 3.1830988f;  // 10 / pi
constexpr float SCORE_PRIORITY = 750.0f;
constexpr float SCORE_LIMIT = 4500.0f;

struct Cycler {
    CAgent*       current = nullptr;
    uint32_t      mask = 0;
    Vec2          origin = {0, 0};
    float         originAngle = 0.0f;
    TList<CAgent> visited{LinkOffsetOf(&CAgent::m_selectLink)};
};

struct Picking {
    TArray<CAgent*> pointed;
    TArray<CAgent*> reusable;  // a rectangle query's views; empty between queries
    Cycler          cycler;
};

Picking& P() {
    static Picking s_picking;
    return s_picking;
}

float Angle(float y, float x) {
    const float a = atan2f(y, x);
    return a < 0.0f ? a + TWO_PI : a;
}

bool RayHit(const Vec3& origin, const Vec3& direction, float* distance) {
    const AvObjectOps* ops = &LinksGet<AvObjectOps>();
    return ops->rayHit ? ops->rayHit(origin, direction, distance) : MapIntersectTerrain(origin, direction, distance);
}

// ---- the cycler ----

AgentId Choose(CAgent* view) {
    const AgentId agent = view ? view->GetAgentId() : 0;
    SelectSetManual(agent);
    return agent;
}

void Reset(uint32_t mask) {
    Cycler& c = P().cycler;
    c.current = nullptr;
    c.mask = mask;
    c.visited.UnlinkAll();
}

// False without a controlled view: nothing can be cycled to.
bool Begin(uint32_t mask) {
    Cycler& c = P().cycler;
    if (mask != c.mask)
        Reset(mask);
    const CAgent* controlled = ManagerFindAgent(ManagerGetControlled());
    if (!controlled)
        return false;
    c.origin = {controlled->GetPosition().x, controlled->GetPosition().y};
    c.originAngle = Angle(controlled->GetFacing().y, controlled->GetFacing().x);
    return true;
}

// The view's score from the cycler's origin: turning towards it, walking
// to it and its priority; false when it does not pass or is too far off.
// The controlled view is never its own target.
bool Score(CAgent* view, float* score) {
    const Cycler& c = P().cycler;
    float priority = 0.0f;
    if (!view || view->GetAgentId() == ManagerGetControlled() || !view->MatchesFilter(c.mask, &priority))
        return false;
    const float dx = view->GetPosition().x - c.origin.x, dy = view->GetPosition().y - c.origin.y;
    float diff = c.originAngle - Angle(dy, dx);
    if (diff < 0.0f)
        diff += TWO_PI;
    if (diff > PI)
        diff = TWO_PI - diff;
    *score = diff * SCORE_PER_RADIAN + sqrtf(dx * dx + dy * dy) + priority * SCORE_PRIORITY;
    return *score <= SCORE_LIMIT;
}

template <class F> void ForEachView(F f) {
    const uint32_t count = ManagerGetViewCount();
    for (AgentId agent = 1; agent < count; ++agent)
        if (CAgent* view = ManagerFindAgent(agent))
            f(view);
}

// Walks the visited list from `from` (excluded; null: from the end) in a
// direction; members that no longer score are dropped on the way.
CAgent* WalkVisited(CAgent* from, bool forwards) {
    TList<CAgent>& visited = P().cycler.visited;
    CAgent* view = from ? (forwards ? visited.Next(from) : visited.Prev(from))
                        : (forwards ? visited.Head() : visited.Tail());
    while (view) {
        CAgent* next = forwards ? visited.Next(view) : visited.Prev(view);
        float   score;
        if (Score(view, &score))
            return view;
        view->m_selectLink.Unlink();
        view = next;
    }
    return nullptr;
}

// The best unvisited view: the lowest score (ties to the later id) or the
// highest (ties to the earlier id).
CAgent* BestUnvisited(bool lowest) {
    CAgent* best = nullptr;
    float   bestScore = 0.0f;
    ForEachView([&](CAgent* view) {
        float score;
        if (view->m_selectLink.IsLinked() || !Score(view, &score))
            return;
        if (!best || (lowest ? score <= bestScore : score > bestScore)) {
            best = view;
            bestScore = score;
        }
    });
    return best;
}

AgentId Step(uint32_t mask, bool forwards) {
    if (!Begin(mask))
        return Choose(nullptr);
    Cycler& c = P().cycler;
    CAgent* found = c.current && c.current->m_selectLink.IsLinked() ? WalkVisited(c.current, forwards) : nullptr;
    if (!found) {
        found = BestUnvisited(forwards);
        if (found) {
            if (forwards)
                c.visited.LinkTail(found);
            else
                c.visited.LinkHead(found);
        } else if (c.current && !c.visited.IsEmpty()) {
            found = WalkVisited(nullptr, forwards);
            if (found) {
                if (forwards)
                    c.visited.LinkTail(found);
                else
                    c.visited.LinkHead(found);
            }
        }
    }
    c.current = found;
    return Choose(found);
}

// The screen point of a world point; false behind the eye.
bool Project(const Vec3& position, float* x, float* y) {
    GrVec3 p = {position.x, position.y, position.z};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
    float h[1][4] = {{p.x, p.y, p.z, 1.0f}};
    GrTransformProjectPoints(1, h);
    if (!(h[0][3] > 0.0f))
        return false;
    *x = h[0][0] / h[0][3];
    *y = h[0][1] / h[0][3];
    return true;
}

AgentId Sideways(uint32_t mask, float sign) {
    if (!Begin(mask))
        return Choose(nullptr);
    Cycler& c = P().cycler;
    float reference = 0.0f, y = 0.0f;
    if (!c.current || !Project(c.current->GetPosition(), &reference, &y))
        reference = 0.0f;
    CAgent* nearest = nullptr;
    CAgent* wrap = nullptr;
    float   bestNearest = sign, bestWrap = sign;
    ForEachView([&](CAgent* view) {
        float score, x;
        if (view == c.current || !Score(view, &score) || !Project(view->GetPosition(), &x, &y))
            return;
        if (x < -1.0f || x > 1.0f || y < -1.0f || y > 1.0f)
            return;
        if (sign * (x - reference) > 0.0f) {
            if (sign * (x - bestNearest) < 0.0f) {
                nearest = view;
                bestNearest = x;
            }
        } else if (sign * (x - bestWrap) < 0.0f) {
            wrap = view;
            bestWrap = x;
        }
    });
    CAgent* found = nearest ? nearest : wrap ? wrap : c.current;
    if (found)
        c.visited.LinkTail(found);
    c.current = found;
    return Choose(found);
}

}  // namespace

// ---- picking ----

void PickPointedRemove(CAgent* view) {
    TArray<CAgent*>& pointed = P().pointed;
    for (uint32_t i = 0; i < pointed.Count(); ++i) {
        if (pointed[i] == view) {
            pointed[i] = pointed[pointed.Count() - 1];
            pointed.SetCount(pointed.Count() - 1);
            return;
        }
    }
}

AgentId AvPick(uint32_t mask, float x, float y) {
    GrVec3 nearPoint, farPoint;
    GrTransformUnproject(&nearPoint, x, y, false);
    GrTransformUnproject(&farPoint, x, y, true);
    const Vec3 origin = {nearPoint.x, nearPoint.y, nearPoint.z};
    Vec3       direction;
    MathNormalize3(&direction, {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z});
    float maximum = PICK_RANGE;
    RayHit(origin, direction, &maximum);

    float minimum = PICK_NEAREST;
    if (const CAgent* controlled = ManagerFindAgent(ManagerGetControlled())) {
        const Vec3& p = controlled->GetPosition();
        const float dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z - origin.z;
        minimum = PICK_NEAR_SHARE * sqrtf(dx * dx + dy * dy + dz * dz);
    }

    // A plate stays while the pointer is near; it is gained only closer.
    const bool shown = AvManagerIsShown();
    const bool pointing = shown && !ManagerTestFlags(AV_MANAGER_FLAG_NO_POINTING);
    TArray<CAgent*>& pointed = P().pointed;
    for (CAgent* view : pointed) {
        float priority = 0.0f;
        const bool keep = ManagerIsVisible(view) && view->MatchesFilter(mask, &priority) && shown &&
                          view->HitTestSpread(origin, direction, maximum, PLATE_KEEP_SPREAD);
        if (!keep)
            view->SetFlag(AV_AGENT_FLAG_POINTED, false);
    }
    pointed.Clear();

    // Most views stand far off the ray: one distance across it rules out
    // both the plate's and the cylinder's test, whose reach across the ray
    // is at most an item's widened radius plus the plate's spread where the
    // view stands along the ray.  The bound is loose by a margin, so no view
    // those tests would take is ruled out by rounding.
    const float acrossSq = direction.x * direction.x + direction.y * direction.y;
    const float across = acrossSq > 0.0f ? 1.0f / sqrtf(acrossSq) : 0.0f;
    const auto farOff = [&](const CAgent* view) {
        if (!(acrossSq > 0.0f))
            return false;
        const Vec3& p = view->GetPosition();
        const float dx = origin.x - p.x, dy = origin.y - p.y;
        const float side = fabsf(direction.x * dy - direction.y * dx) * across;
        const float along = -(direction.x * dx + direction.y * dy) / acrossSq;
        const float reach = ITEM_PICK_WIDEN * fabsf(view->GetRadius()) + fmaxf(along, 0.0f) * PLATE_GAIN_SPREAD;
        return side > reach * 1.001f + 1.0f;
    };

    CAgent* cylinderPick = nullptr;
    CAgent* modelPick = nullptr;
    float   bestCylinder = maximum, bestModel = maximum;
    ForEachView([&](CAgent* view) {
        float priority = 0.0f;
        if (!ManagerIsVisible(view) || !view->MatchesFilter(mask, &priority))
            return;
        const bool near = !farOff(view);
        // A kept plate stays listed even while no new plates are made, so
        // the next pick can still take it away.
        if (view->GetFlags() & AV_AGENT_FLAG_POINTED) {
            pointed.Add(view);
        } else if (pointing && near && view->HitTestSpread(origin, direction, maximum, PLATE_GAIN_SPREAD)) {
            pointed.Add(view);
            view->SetFlag(AV_AGENT_FLAG_POINTED, true);
        }
        float d = bestCylinder;
        if (near && view->HitTest(origin, direction, &d)) {
            d = fminf(priority * PICK_PRIORITY + d, maximum);
            if (minimum < d && d <= bestCylinder) {
                cylinderPick = view;
                bestCylinder = d;
            }
        }
        if (cylinderPick)
            return;
        d = bestModel;
        bool hit = false;
        for (uint32_t i = 0; i < view->m_drawCount; ++i)
            hit |= view->HitTestModel(ManagerGetFrameModel(view->m_drawFirst + i), origin, direction, &d);
        if (hit) {
            d = fminf(priority * PICK_PRIORITY + d, maximum);
            if (d > PICK_MODEL_NEAREST && d <= bestModel) {
                modelPick = view;
                bestModel = d;
            }
        }
    });
    CAgent* pick = cylinderPick ? cylinderPick : modelPick;
    return pick ? pick->GetAgentId() : 0;
}

void AvManagerCollect(uint32_t mask, TArray<AgentId>* ids) {
    if (NEVER(!ids))
        return;
    ForEachView([&](CAgent* view) {
        float priority = 0.0f;
        if (view->MatchesFilter(mask, &priority))
            ids->Add(view->GetAgentId());
    });
}

void AvCollectInRect(const MapRect& rect, uint32_t mask, TArray<AgentId>* ids) {
    ASSERT(ids);
    TArray<CAgent*>& views = P().reusable;
    ASSERT_TEXT(!views.Count(), "!s_reusableAgentArray.Count()");
    views.Clear();
    if (!ids)
        return;
    IPartition* partition = ManagerGetPartition();
    if (!partition->m_created)
        return;
    PartitionQueryRect(partition, PartitionGetCellRect(partition, {rect.x0, rect.y0, rect.x1, rect.y1}));
    // A view spanning several cells is met once per cell: the gathered
    // views are sorted and made unique here, so the draw's marks (which
    // picking reads until the next draw) stay as the draw left them.
    for (uint32_t cell : partition->m_result)
        for (IPartitionTag* tag = PartitionCellFirst(partition, cell); tag; tag = tag->nextInCell)
            views.Add(((PartitionNode*)tag->object)->view);
    std::sort(views.begin(), views.end(),
              [](const CAgent* a, const CAgent* b) { return a->GetAgentId() < b->GetAgentId(); });
    CAgent* previous = nullptr;
    for (CAgent* view : views) {
        float priority = 0.0f;
        if (view != previous && view->MatchesFilter(mask, &priority))
            ids->Add(view->GetAgentId());
        previous = view;
    }
    views.Clear();
}

// ---- target cycling ----

AgentId AvTargetNearest(uint32_t mask) {
    Reset(mask);
    if (!Begin(mask))
        return Choose(nullptr);
    CAgent* best = nullptr;
    float   bestScore = 0.0f;
    ForEachView([&](CAgent* view) {
        float score;
        if (Score(view, &score) && score < SCORE_LIMIT && (!best || score < bestScore)) {
            best = view;
            bestScore = score;
        }
    });
    Cycler& c = P().cycler;
    c.current = best;
    if (best)
        c.visited.LinkTail(best);
    return Choose(best);
}

AgentId AvTargetNext(uint32_t mask) { return Step(mask, true); }
AgentId AvTargetPrevious(uint32_t mask) { return Step(mask, false); }
AgentId AvTargetRight(uint32_t mask) { return Sideways(mask, 1.0f); }
AgentId AvTargetLeft(uint32_t mask) { return Sideways(mask, -1.0f); }

void AvTargetClear() {
    Reset(P().cycler.mask);
    SelectSetManual(0);
    SelectSetHover(0);
}

void AvTargetGetVisited(TArray<AgentId>* ids) {
    const TList<CAgent>& visited = P().cycler.visited;
    for (CAgent* view = visited.Head(); view; view = visited.Next(view))
        ids->Add(view->GetAgentId());
}

void ManagerCyclerRemove(CAgent* view) {
    ASSERT_TEXT(view && view->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    if (!view)
        return;
    Cycler& c = P().cycler;
    if (view == c.current) {
        CAgent* next = WalkVisited(view, true);
        c.current = next ? next : WalkVisited(view, false);
    }
    view->m_selectLink.Unlink();
}

void PickShutdown() {
    Picking& p = P();
    Reset(0);
    p.pointed.Free();
    p.reusable.Free();
}
