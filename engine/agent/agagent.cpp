// The agent object: straight segments at a constant velocity, turns at a
// constant rate, and a timer that wakes it at its next event (segment end,
// rotation end, leaving its cells, touching an obstacle or another agent).
// Positions between events are computed, never stored per frame.
#include "engine/agent/agint.h"

#include "base/rtl/math.h"
#include "base/rtl/mem.h"

#include <math.h>

using namespace IAgent;

namespace {

constexpr float TWO_PI = 6.2831853f;
// Hit times beyond this count as no hit in CheckObstacles. The bound is tested before the
// conversion to milliseconds, which keeps the product well within 32 bits.
constexpr float EVENT_MAX_SECONDS = 536870.9375f;

// An angle in [-pi, pi]; an infinite one stays as it is.
float WrapPi(float angle) { return isfinite(angle) ? remainderf(angle, TWO_PI) : angle; }

// The squared length goes in and its approximate inverse root comes back in the same variable. A
// zero vector has no such inverse, so SetFacing returns before calling this with one.
Vec2 FastNormalised(float x, float y) {
    float scale = x * x + y * y;
    MathFastRsqrt(&scale);
    return Vec2{ x * scale, y * scale };
}

// ms for a time in seconds: ceil(min(t * 1000, 60000)), at least 1.
uint32_t ContactMs(float seconds) {
    // Capping before the conversion also turns an infinite time into the maximum. 0.0123 s is 12.3
    // ms and becomes 13: rounding up means the wake does not come before the contact.
    float ms = fminf(seconds * 1000.0f, (float)CONTACT_MAX_MS);
    uint32_t result = ms > 0 ? (uint32_t)ceilf(ms) : 0;
    return result ? result : 1;
}

// Seconds until two circles at squared distance d2, closing with relative
// speed squared v2 and dot = relative position . relative velocity, come
// within sqrt(r2); +infinity when they never do.
float GetTimeToContact(float d2, float v2, float dot, float r2) {
    // With no relative motion the distance cannot change, and the division below would be by zero.
    if (v2 <= 0)
        return INFINITY;
    // Circles that already overlap count as just touching. The root is then |dot|, so a closing
    // pair gives 0 seconds and a parting pair a negative time, which ends as infinity.
    float c = d2 - r2;
    if (c < 0)
        c = 0;
    // This is the discriminant of |p + v t|^2 = r2. For a body 100 units ahead, closing at 20 per
    // second with a contact distance of 40: dot = -2000, v2 = 400, c = 8400, disc = 640000, and t
    // = (2000 - 800) / 400 = 3 s. A value of zero or less means the circles miss or barely graze.
    float disc = dot * dot - v2 * c;
    if (disc <= 0)
        return INFINITY;
    float t = (-dot - sqrtf(disc)) / v2;
    return t < 0 ? INFINITY : t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifetime

CAgent* CAgent::Create(uint32_t world, const AgentCreateInfo& info) {
    // Building goes in three stages: the fields, the slot in the world's array with its callback,
    // and, given a valid position, the walk, the cells and the timer. The array slot holds the
    // object until the destructor clears it.
    AgentContext* context = Ctx();
    CAgent* agent = new CAgent();
    agent->m_context = context;
    agent->m_agent = info.agent;
    agent->m_tieBreak = info.agent;
    agent->m_createData = info.createData;
    agent->m_def = info.agentDef;
    // The bits under INTERNAL_FLAG_MASK are the agent's own state, so a caller's values for them
    // are dropped.
    agent->m_flags = info.flags & ~INTERNAL_FLAG_MASK;
    agent->m_world = world;
    agent->m_facingVector = info.facingVector;
    agent->m_facingKind = info.facingKind;
    agent->m_maxSpeed = info.maxSpeed;
    agent->m_moveSpeed = info.moveSpeed;
    agent->m_boundingRadius = info.boundingRadius;
    agent->m_teamToken = info.teamToken;
    agent->m_teamRadius = info.teamRadius;
    agent->m_pointTime = info.pointTime;
    // Invalid points mark an agent without a place. They stay if the caller gives no valid
    // position, and the agent then has no cells and no timer.
    agent->m_point = agent->m_segmentPoint = agent->m_targetPoint = agent->m_lastFreePoint = InvalidPoint();
    ASSERT(agent->m_teamRadius <= agent->m_boundingRadius);

    TArray<CAgent*>& agents = context->world[world].agentArray;
    // The array is indexed by agent id. Creating id 7 in an array of 3 grows it to 8 and nulls
    // slots 3 to 7, so ids without an agent read as null.
    if (agents.Count() <= info.agent) {
        unsigned old = agents.Count();
        agents.SetCount(info.agent + 1);
        for (unsigned i = old; i <= info.agent; ++i)
            agents[i] = nullptr;
    }
    ASSERT_TEXT(!agents[info.agent], "!array[agent]");
    agents[info.agent] = agent;
    context->track.OnAgentCreated(info.agent);

    if (world == WORLD_SYNC) {
        ASSERT_TEXT(info.agentDef < AGENT_MAX_DEF_COUNT, "agentDef < arrsize(context->def)");
        ASSERT_TEXT(context->def[info.agentDef].classFactoryFunc, "context->def[agentDef].classFactoryFunc");
        AgentNotifyFunc func = nullptr;
        void* object = nullptr;
        // Zeroed first, so that entries the factory leaves alone end the list for
        // CopyVisibilityRadii.
        float visibilityRadius[3] = {};
        uint32_t visibilityDefMask[3] = {};
        context->def[info.agentDef].classFactoryFunc(info.agent, info.createData, nullptr, &func, &object,
                                                     visibilityRadius, visibilityDefMask);
        ASSERT_TEXT(!visibilityRadius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
        agent->CopyVisibilityRadii(visibilityRadius, visibilityDefMask);
        // Registered before the create notification is posted below, so the queue already has the
        // callback and object for this id.
        context->notifyQueue.Register(info.agent, func, object);
    }
    if (agent->m_visibilityRadiusCount)
        PairStateCover(&context->world[world], info.agent);
    if (world == WORLD_SYNC)
        context->notifyQueue.Post(NOTIFY_CREATE, info.agent, 0, 0);

    if (PointIsValid(info.position)) {
        agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
        agent->m_point = agent->m_lastFreePoint = info.position;
        uint32_t t = agent->WorldTime();
        // A stop time means the agent was walking when it was described, so the walk is resumed in
        // the middle rather than started through MoveToPoint. The trapezoid pointers in the
        // description are dropped.
        if (info.stopTime) {
            agent->m_detourCount = info.detourCount < DETOUR_MAX ? info.detourCount : DETOUR_MAX;
            agent->m_velocity = info.velocity;
            agent->m_segmentPoint = info.segmentPoint;
            agent->m_segmentPoint.trapezoid = nullptr;
            agent->m_targetPoint = info.targetPoint;
            agent->m_targetPoint.trapezoid = nullptr;
            agent->m_targetAgent = info.targetAgent;
            // A segment that already ended arrives at the next advance.
            agent->m_timeStopMovement = TimeBefore(info.stopTime, t) ? NonZero(t) : info.stopTime;
            // A segment that ends elsewhere than the final target is one leg of a detour. The flag
            // makes OnTimer head for the target at its end instead of reporting an arrival.
            if (!SameXY(agent->m_targetPoint, agent->m_segmentPoint) ||
                agent->m_targetPoint.plane != agent->m_segmentPoint.plane)
                agent->m_flags |= INTERNAL_FLAG_SEGMENT_PARTIAL;
        }
        if (info.rotationEndTime)
            agent->m_timeRotationEnd = TimeBefore(info.rotationEndTime, t) ? NonZero(t) : info.rotationEndTime;
        // A point time after now, or one from which the walk would already
        // have left the world, is no time the server kept: the walk goes on
        // from where the agent stands now.
        if (agent->IsMoving() && (TimeBefore(t, agent->m_pointTime) || !agent->StaysInside(t))) {
            agent->m_point = agent->ExtrapolateAt(t);
            agent->m_pointTime = t;
        }
        MapPoint p = agent->GetPositionAt(t);
        agent->UpdateCells(t, p);
        // Zero in these time fields means no event, hence NonZero. Setting both to now leaves the
        // obstacle and contact checks to the first timer call, which Reschedule places with no
        // delay.
        agent->m_timeObstacleEvent = NonZero(t);
        agent->m_timeRadiusEvent = NonZero(t);
        agent->UpdateNeighbours(t, p, true);
        agent->Reschedule(t);
    }
    return agent;
}

// The list runs from the largest radius to the smallest and ends at a zero. UpdateCells relies on
// entry 0 being the largest. Given 200 then 500, only the 200 is kept, because the 500 breaks the
// order.
void CAgent::CopyVisibilityRadii(const float radius[VISIBILITY_RADII + 1], const uint32_t mask[VISIBILITY_RADII + 1]) {
    ASSERT_TEXT(!radius[VISIBILITY_RADII], "!visibilityRadius[arrsize(m_visibilityRadius)]");
    // A radius that breaks a rule ends the list: the ones before it stand.
    unsigned count = 0;
    while (count < VISIBILITY_RADII && radius[count]) {
        const float r = radius[count];
        // For the first entry the left side settles the condition, so the element before the array
        // is not read.
        bool sound = ALWAYS_TEXT(!count || radius[count - 1] > r,
                                 "!m_visibilityRadiusCount || (visibilityRadius[m_visibilityRadiusCount - 1] > "
                                 "visibilityRadius[m_visibilityRadiusCount])");
        sound = sound && ALWAYS_TEXT(mask[count], "visibilityDefMask[m_visibilityRadiusCount]");
        sound = sound && ALWAYS_TEXT(r > 0 && r < VISIBILITY_RADIUS_LIMIT, "m_visibilityRadius[0] < 1000000.0f");
        if (!sound)
            break;
        m_visibilityRadius[count] = r;
        m_visibilityDefMask[count] = mask[count];
        ++count;
    }
    ASSERT_TEXT(count != VISIBILITY_RADII || !radius[count], "m_visibilityRadiusCount != arrsize(m_visibilityRadius)");
    m_visibilityRadiusCount = count;
    // Unused entries are cleared so that nothing remains behind the count.
    for (unsigned i = count; i < VISIBILITY_RADII; ++i) {
        m_visibilityRadius[i] = 0;
        m_visibilityDefMask[i] = 0;
    }
}

// Only asserts: the pair must be stored with visibility index 0. CheckAgents and UpdateNeighbours
// call it for each other agent they meet.
void CAgent::CheckPairState(AgentId other) const {
    const uint32_t radius = PairStateGet(m_context->world[m_world], m_agent, other);
    ASSERT(radius <= m_visibilityRadiusCount);
    ASSERT(!radius);
}

// RemoveFromWorld must have run first: it sets the destroying flag and clears the in-world one,
// and it takes the agent out of the grid. What is left here is the callback, the array slot and
// the timer link.
CAgent::~CAgent() {
    ASSERT(m_flags & INTERNAL_FLAG_DESTROYING);
    ASSERT(!(m_flags & INTERNAL_FLAG_IN_WORLD));
    ASSERT(!m_bindSourceArray.Count());
    ASSERT(!m_bindTarget);
    AgentContext* context = m_context;
    context->notifyQueue.Unregister(m_agent);
    TArray<CAgent*>& agents = context->world[m_world].agentArray;
    ASSERT_TEXT(agents[m_agent] == this, "context->world[m_world].agentArray[agent] == this");
    agents[m_agent] = nullptr;
    context->track.OnAgentDeleted(m_agent);
    Unlink();
}

// Each world runs on the clock of its own timer queue, so times from the two worlds must not be
// mixed.
uint32_t CAgent::WorldTime() const { return m_context->world[m_world].timerQueue.GetTime(); }

// A second call does nothing, because the first one sets the destroying flag. The object itself
// stays in the agent array until it is deleted.
void CAgent::RemoveFromWorld() {
    if (IsDestroying())
        return;
    ASSERT(!m_bindSourceArray.Count());
    ASSERT(!m_bindTarget);
    uint32_t t = WorldTime();
    MapPoint p = PointIsValid(m_point) ? GetPositionAt(t) : m_point;
    // Cleared before the cells are updated: UpdateCells gives an agent that is not in the world
    // empty rectangles, and that is what takes it out of both grid links.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    if (PointIsValid(p))
        SetPosition(p);
    else
        UpdateCells(t, p);
    if (m_world == WORLD_SYNC)
        m_context->notifyQueue.Post(AGENT_NOTIFY_DESTROY, m_agent, 0, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
    // Nothing fires for an agent waiting for deletion.
    m_timeCellEvent = m_timeObstacleEvent = m_timeRadiusEvent = m_timeStopMovement = m_timeRotationEnd = 0;
    // SetPosition above may have scheduled the agent again, so the event times are cleared and the
    // timer link cut after it.
    Unlink();
}

// ---------------------------------------------------------------------------
// Position and facing at a time

MapPoint CAgent::GetPositionAt(uint32_t time) const {
    // At or after the stop time the answer is the exact end of the segment. The stop time is
    // rounded down to a whole millisecond, so extrapolating would end slightly short.
    if (m_timeStopMovement && !TimeBefore(time, m_timeStopMovement))
        return m_segmentPoint;
    return ExtrapolateAt(time);
}

// The same sum as ExtrapolateAt but without the clamp, so it can tell whether the walk has run out
// of the world. A point exactly on the edge counts as inside.
bool CAgent::StaysInside(uint32_t time) const {
    if (m_timeStopMovement && TimeBefore(m_timeStopMovement, time))
        time = m_timeStopMovement;
    float dt = (float)(int32_t)(time - m_pointTime);
    float x = m_point.x + m_velocity.x * 0.001f * dt, y = m_point.y + m_velocity.y * 0.001f * dt;
    const MapRect& d = m_context->worldDims;
    return x >= d.x0 && x <= d.x1 && y >= d.y0 && y <= d.y1;
}

// True when the agent is at an edge and its velocity points outwards on that axis; moving along
// the edge or back inwards does not count. One such axis is enough, even if the other could still
// go on.
bool CAgent::HeldAtEdge(const MapPoint& p) const {
    const MapRect& d = m_context->worldDims;
    return (m_velocity.x > 0 && p.x >= d.x1) || (m_velocity.x < 0 && p.x <= d.x0) || (m_velocity.y > 0 && p.y >= d.y1) ||
           (m_velocity.y < 0 && p.y <= d.y0);
}

// Position is the stored point plus velocity times elapsed time, clamped to the world. From x =
// 100 at 288 units per second, 500 ms later gives 244.
MapPoint CAgent::ExtrapolateAt(uint32_t time) const {
    ASSERT_TEXT(PointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    // Never past the end of the segment.
    if (m_timeStopMovement && TimeBefore(m_timeStopMovement, time))
        time = m_timeStopMovement;
    // The unsigned difference read as signed stays right when the clock wraps, and is negative for
    // a time before the stored point.
    float dt = (float)(int32_t)(time - m_pointTime);
    const MapRect& d = m_context->worldDims;
    float x = m_point.x + m_velocity.x * 0.001f * dt;
    float y = m_point.y + m_velocity.y * 0.001f * dt;
    return MapPoint{ fminf(fmaxf(x, d.x0), d.x1), fminf(fmaxf(y, d.y0), d.y1), m_point.plane, nullptr };
}

// An infinite m_facingAngle means that SetFacing has changed the vector and the angle is not
// worked out yet. It is computed here on first need and kept, which is why the method is not
// const.
float CAgent::GetAngleAt(uint32_t time) {
    if (isinf(m_facingAngle))
        m_facingAngle = atan2f(m_facingVector.y, m_facingVector.x);
    if (!m_timeRotationEnd)
        return m_facingAngle;
    if (!isinf(m_targetAngle) && TimeBefore(m_timeRotationEnd, time))
        time = m_timeRotationEnd;
    // An endless turn has a direction, not a difference to wrap.
    float d = isinf(m_targetAngle) ? m_targetAngle : WrapPi(m_targetAngle - m_facingAngle);
    // The sign of the wrapped difference picks the shorter way round. From 3.0 to -3.0 the raw
    // difference is -6.0, which wraps to about 0.283, so the turn goes upwards through pi. For an
    // endless turn the sign of the infinity decides.
    float rate = d >= 0 ? m_rotationRate : -m_rotationRate;
    return WrapPi(m_facingAngle + (float)(int32_t)(time - m_pointTime) * 0.001f * rate);
}

Vec2 CAgent::GetFacingVectorNow() {
    if (!IsRotating())
        return m_facingVector;
    float angle = GetAngleAt(WorldTime());
    return Vec2{ cosf(angle), sinf(angle) };
}

// Makes now the new origin of movement and turning. Both are measured from the one m_pointTime, so
// both must be brought up to date before it moves; leaving one out would lose the part already
// covered. Velocity, rates and event times stay as they are.
void CAgent::Snapshot() {
    uint32_t t = WorldTime();
    if (IsMoving()) {
        m_point = ExtrapolateAt(t);
        ASSERT(m_context->world[m_world].grid.ContainsPoint(m_point.x, m_point.y));
    }
    if (IsRotating()) {
        m_facingAngle = GetAngleAt(t);
        m_facingVector = Vec2{ cosf(m_facingAngle), sinf(m_facingAngle) };
    }
    m_pointTime = t;
}

uint32_t CAgent::GetChecksum() const {
    uint32_t words[5];
    MemCopy(&words[0], &m_velocity.y, 4);
    MemCopy(&words[1], &m_velocity.x, 4);
    MemCopy(&words[2], &m_point.plane, 4);
    MemCopy(&words[3], &m_point.y, 4);
    MemCopy(&words[4], &m_point.x, 4);
    return words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4];
}

// ---------------------------------------------------------------------------
// Commands

void CAgent::SetFacing(const Vec2& v, uint32_t facingKind) {
    // The kind turns v, the direction of movement, into a facing. With y counted upwards, v = (1,
    // 0) gives (0.894, -0.447) for kind 2, about 27 degrees clockwise; (-0.707, -0.707) for kind
    // 5, 135 degrees; and (0, -1) for kind 7, 90 degrees. Kinds 3, 6 and 8 mirror these and kind 4
    // faces backwards.
    float x = v.x, y = v.y;
    bool zero = !x && !y;
    // The turned kinds combine the components before normalising: scaled
    // first, a long direction cannot overflow into a vector of no angle.
    if (!zero && facingKind >= 2 && facingKind <= 6 && facingKind != 4) {
        float scale = fmaxf(fabsf(x), fabsf(y));
        x /= scale;
        y /= scale;
    }
    Vec2 f;
    // Kinds 1, 4, 7 and 8 only swap or negate components, so they keep the length of v and accept
    // zero. The others need a length to divide by and leave the facing unchanged for a zero
    // vector. So does an unknown kind.
    switch (facingKind) {
    case 1: f = v; break;
    case 2: if (zero) return; f = FastNormalised(2 * x + y, 2 * y - x); break;
    case 3: if (zero) return; f = FastNormalised(2 * x - y, 2 * y + x); break;
    case 4: f = Vec2{ -x, -y }; break;
    case 5: if (zero) return; f = FastNormalised(y - x, -x - y); break;
    case 6: if (zero) return; f = FastNormalised(-y - x, x - y); break;
    case 7: f = Vec2{ y, -x }; break;
    case 8: f = Vec2{ -y, x }; break;
    default: return;
    }
    m_facingVector = f;
    // Marks the angle as out of date; GetAngleAt derives it from the new vector when it is asked
    // for.
    m_facingAngle = INFINITY;
}

// Only stores the values. A walk in progress keeps its velocity and stop time until StartSegment
// next multiplies the speeds, and the stale flag marks the time between.
void CAgent::SetMoveSpeed(float moveSpeed, uint32_t facingKind) {
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT_TEXT(!(facingKind & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    ASSERT(IsInWorld());
    m_moveSpeed = moveSpeed;
    m_facingKind = facingKind;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

// A walking agent is sent to the same target again, which rebuilds its velocity, stop time and
// contact events at the new speed. StartSegment asserts a speed above zero, so a walker cannot be
// given 0. A standing agent has no valid target and only stores the value.
void CAgent::SetMaxSpeed(float maxSpeed) {
    ASSERT(maxSpeed >= 0);
    Snapshot();
    m_maxSpeed = maxSpeed;
    if (IsInWorld() && PointIsValid(m_targetPoint))
        MoveToPoint(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFlags(uint32_t flags) {
    ASSERT(IsInWorld());
    // The agent's own bits are kept and the caller's replace the rest as a whole: a public flag
    // missing from the argument is cleared.
    uint32_t next = (m_flags & INTERNAL_FLAG_MASK) | (flags & ~INTERNAL_FLAG_MASK);
    bool visibility = ((next ^ m_flags) & AGENT_FLAG_INVISIBLE) != 0;
    m_flags = next;
    // The invisible flag decides whether the body is in grid link 0, so a change must go through
    // UpdateCells. SetPosition does that, and it reads m_flags, which is why the new flags are
    // stored first. The agent must stand still, because m_point is its current place only then.
    if (visibility) {
        ASSERT(!IsMoving());
        SetPosition(m_point);
    }
}

// Standing contact times are not recomputed; the new token counts from the next
// GetCombinedRadiusSq on.
void CAgent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_ASYNC)
        m_context->notifyQueue.Post(AGENT_NOTIFY_TEAM, m_agent, 0, token);
}

// The stored value goes out with one notification and is then cleared, so a later notification of
// the same move carries 0.
void CAgent::PostMove(uint32_t code, AgentId other) {
    uint32_t value = m_moveNotifyValue;
    m_moveNotifyValue = 0;
    m_context->notifyQueue.Post(code, m_agent, other, value);
}

// Starts a fresh walk from where the agent stands now. A plane of -1 keeps the current one;
// another value corrects it before the segment is laid.
void CAgent::MoveToPoint(const MapPoint& targetPoint, AgentId targetAgent, int32_t plane) {
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = (uint32_t)plane;
    m_segmentPoint = m_targetPoint = targetPoint;
    m_segmentPoint.trapezoid = m_targetPoint.trapezoid = nullptr;
    m_targetAgent = targetAgent;
    StartSegment(m_targetPoint, false, true);
    // StartSegment has just taken a snapshot, so m_pointTime is the current world time.
    uint32_t t = m_pointTime;
    // The order matters: the obstacle and agent checks search within the rectangles UpdateCells
    // stores. The neighbours come after both, since either check may have stopped or diverted the
    // agent, and Reschedule last, once the event times are settled.
    UpdateCells(t, m_point);
    CheckObstacles(t, m_point);
    CheckAgents(t, m_point, true);
    UpdateNeighbours(t, m_point, true);
    Reschedule(t);
}

// Puts the agent at a point at once. A walk ends without a notification, while a turn goes on from
// its current angle.
void CAgent::SetPosition(const MapPoint& point) {
    uint32_t t = WorldTime();
    if (IsMoving()) {
        StopAt(point);
    } else {
        Snapshot();
        m_point = point;
        m_point.trapezoid = nullptr;
        if (Map().pointIsFree(m_point))
            m_lastFreePoint = m_point;
        m_context->track.OnAgentMoved(this);
    }
    UpdateCells(t, m_point);
    // An agent at rest cannot run into an obstacle, so no event is left for one.
    m_timeObstacleEvent = 0;
    CheckAgents(t, m_point, true);
    UpdateNeighbours(t, m_point, true);
    Reschedule(t);
}

// Ends the walk but leaves cells, contact event, neighbours and timer to the caller. The snapshot
// comes first so that a turn in progress is brought up to now before m_pointTime moves.
void CAgent::StopAt(const MapPoint& point) {
    ASSERT_TEXT(PointIsValid(point), "point.position != AGENT_INVALID_POSITION");
    Snapshot();
    m_velocity = Vec2{};
    m_point = point;
    m_point.trapezoid = nullptr;
    m_segmentPoint = m_targetPoint = InvalidPoint();
    m_targetAgent = 0;
    // Updated only where the map reports free ground, so the last good point survives a stop
    // inside something.
    if (Map().pointIsFree(m_point))
        m_lastFreePoint = m_point;
    m_timeCellEvent = m_timeObstacleEvent = m_timeStopMovement = 0;
    m_context->track.OnAgentMoved(this);
}

void CAgent::StopMovement() {
    if (!IsInWorld())
        return;
    if (m_world == WORLD_ASYNC)
        PostMove(AGENT_NOTIFY_MOVE_STOPPED, 0);
    Snapshot();
    StopAt(m_point);
    uint32_t t = WorldTime();
    // The cell rectangles still hold the body, but walkers nearby had reckoned with its old
    // velocity and need new contact times.
    UpdateNeighbours(t, m_point, true);
    Reschedule(t);
}

void CAgent::StopRotation() {
    if (!IsInWorld())
        return;
    if (m_world == WORLD_ASYNC) {
        uint32_t value = m_rotateNotifyValue;
        m_rotateNotifyValue = 0;
        m_context->notifyQueue.Post(AGENT_NOTIFY_ROTATE_STOPPED, m_agent, 0, value);
    }
    // Must come before the rate and end time are cleared, because the angle reached so far is
    // worked out from them.
    Snapshot();
    m_rotationRate = m_targetAngle = 0;
    m_timeRotationEnd = 0;
    Reschedule(WorldTime());
}

void CAgent::RotateTo(float targetAngle, float rate) {
    ASSERT(IsInWorld());
    // A walking agent faces where it goes, so the request is dropped unless the flag lets turns
    // outlast movement.
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    // The turn so far is taken before the new one replaces it.
    Snapshot();
    rate = fminf(fmaxf(rate, AGENT_MIN_ROTATE_RATE), AGENT_MAX_ROTATE_RATE);
    // No time has passed since the snapshot, so this is the stored angle, worked out from the
    // vector first if it was out of date.
    float current = GetAngleAt(m_pointTime);
    m_timeRotationEnd = 0;
    m_facingAngle = current;
    m_targetAngle = targetAngle;
    m_rotationRate = rate;
    uint32_t end;
    // An infinite target asks for an endless turn, its sign giving the direction. It still gets an
    // end time, at which OnTimer keeps the angle reached. Otherwise the duration is the shorter
    // arc over the rate: 0.5 radians at a rate of 2 takes 250 ms.
    if (isinf(targetAngle))
        end = m_pointTime + EVENT_MAX_MS;
    else
        end = m_pointTime + (uint32_t)floorf(fabsf(WrapPi(targetAngle - current)) * 1000.0f / rate);
    m_timeRotationEnd = NonZero(end);
    Reschedule(m_pointTime);
}

// ---------------------------------------------------------------------------
// Segments and events

void CAgent::StartSegment(const MapPoint& point, bool partial, bool setFacing) {
    ASSERT_TEXT(PointIsValid(point), "segmentPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(PointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    ASSERT(m_context->world[m_world].grid.ContainsPoint(point.x, point.y));
    // The new segment must begin where the old one has brought the agent, not at the point stored
    // when that one began.
    Snapshot();
    uint32_t n = m_pointTime;
    if (Map().pointIsFree(m_point))
        m_lastFreePoint = m_point;
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = m_targetAngle = 0;
        m_timeRotationEnd = 0;
    }
    // A detour leg keeps the count of detours tried. A segment to the real target resets it, so
    // reaching the end of a detour allows a full set of tries again.
    if (partial) {
        m_flags |= INTERNAL_FLAG_SEGMENT_PARTIAL;
    } else {
        m_flags &= ~INTERNAL_FLAG_SEGMENT_PARTIAL;
        m_detourCount = 0;
    }
    float dx = point.x - m_point.x, dy = point.y - m_point.y;
    float d2 = DistSq(dx, dy);
    // Within one unit the agent jumps to the point and the arrival falls due 1 ms later, through
    // the same OnTimer path as a longer walk. This also keeps a zero length out of the divisions
    // below.
    if (d2 <= 1.0f) {
        m_point = point;
        m_point.trapezoid = nullptr;
        m_segmentPoint = m_point;
        m_velocity = Vec2{};
        m_timeStopMovement = NonZero(n + 1);
        return;
    }
    m_segmentPoint = point;
    m_segmentPoint.trapezoid = nullptr;
    float speed = m_maxSpeed * m_moveSpeed;
    ASSERT(speed > 0);
    float length = sqrtf(d2);
    // Rounded down: 100 units at 288 per second take 347.2 ms, stored as 347. Velocity alone
    // covers 99.94 units by then, and GetPositionAt supplies the rest by returning the segment's
    // end.
    float ms = floorf(length * 1000.0f / speed);
    m_timeStopMovement = NonZero(n + (ms < (float)EVENT_MAX_MS ? (uint32_t)ms : EVENT_MAX_MS));
    m_velocity = Vec2{ dx / length * speed, dy / length * speed };
    // Skipped for detours and for the way on from them, so the agent keeps its facing while
    // stepping aside.
    if (setFacing)
        SetFacing(Vec2{ dx / length, dy / length }, m_facingKind);
    m_context->track.OnAgentMoved(this);
}

// Handles what is due at time a, in a fixed order: segment end, rotation end, world edge, cells,
// obstacles, agents, neighbours. One event often makes others out of date, so the later passes
// also run when an earlier one changed something.
void CAgent::OnTimer(uint32_t a) {
    // A speed change the server never followed with a move keeps the old
    // velocity until the next segment.
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    ASSERT(IsLinked());
    ASSERT_TEXT(a, "time");
    MapPoint p = GetPositionAt(a);
    // Remembered here because StopAt and StartSegment overwrite the stop time, while the passes
    // below still need to know that the segment ended.
    bool stopEvent = Due(m_timeStopMovement, a);
    if (stopEvent) {
        ASSERT(PointIsValid(p) && PointIsValid(m_segmentPoint) && PointIsValid(m_targetPoint));
        if (m_flags & INTERNAL_FLAG_SEGMENT_PARTIAL) {
            StartSegment(m_targetPoint, false, false);
        } else {
            StopAt(m_targetPoint);
            if (m_world == WORLD_ASYNC)
                PostMove(AGENT_NOTIFY_MOVE_ARRIVED, 0);
        }
        p = m_point;
    }
    if (Due(m_timeRotationEnd, a)) {
        // Taken before the end time is cleared, since GetAngleAt needs it to work out a turn. A
        // turn with a finite target ends exactly on it, free of rounding.
        float final = isinf(m_targetAngle) ? GetAngleAt(a) : m_targetAngle;
        m_timeRotationEnd = 0;
        Snapshot();
        m_facingAngle = final;
        m_facingVector = Vec2{ cosf(final), sinf(final) };
        m_rotationRate = m_targetAngle = 0;
        if (m_world == WORLD_ASYNC) {
            uint32_t value = m_rotateNotifyValue;
            m_rotateNotifyValue = 0;
            m_context->notifyQueue.Post(AGENT_NOTIFY_ROTATE_DONE, m_agent, 0, value);
        }
    }
    // A walk the server sent past the world's edge ends there.
    if (IsMoving() && HeldAtEdge(p)) {
        if (m_world == WORLD_ASYNC)
            PostMove(AGENT_NOTIFY_MOVE_STOPPED, 0);
        StopAt(p);
        // StopAt cleared the cell and obstacle events, so the edge counts as a segment end and
        // makes every pass below run.
        stopEvent = true;
    }
    // Each pass takes the position now: the one before may have stopped the
    // agent or started a detour.
    bool cells = (Due(m_timeCellEvent, a) || stopEvent) ? UpdateCells(a, p) : false;
    // New cells need a new obstacle search even if none was due, because the last one looked only
    // inside the old rectangle.
    bool obstacle = (Due(m_timeObstacleEvent, a) || stopEvent || cells) ? CheckObstacles(a, GetPositionAt(a)) : false;
    if (Due(m_timeRadiusEvent, a) || stopEvent)
        obstacle |= CheckAgents(a, GetPositionAt(a), true);
    else if (cells || obstacle)
        obstacle |= CheckAgents(a, GetPositionAt(a), cells ? obstacle : true);
    if (stopEvent)
        UpdateNeighbours(a, GetPositionAt(a), true);
    else if (cells || obstacle)
        UpdateNeighbours(a, GetPositionAt(a), cells ? obstacle : true);
    Reschedule(a);
}

// The passes only write event times; this turns the nearest into one timer entry. At time 1000,
// with events at 1500 and 1200, the agent wakes after 200 ms. An event already past gives no
// delay, and with no event the agent leaves the queue.
void CAgent::Reschedule(uint32_t now) {
    uint32_t next = EVENT_MAX_MS;
    bool any = false;
    for (uint32_t event : { m_timeStopMovement, m_timeRotationEnd, m_timeCellEvent, m_timeObstacleEvent,
                            m_timeRadiusEvent }) {
        if (!event)
            continue;
        any = true;
        uint32_t d = TimeBefore(event, now) ? 0 : event - now;
        if (d < next)
            next = d;
    }
    if (!any) {
        Unlink();
        return;
    }
    // An event further off than EVENT_MAX_MS causes an early wake: OnTimer finds nothing due and
    // schedules again.
    m_context->world[m_world].timerQueue.Schedule(this, now + next);
}

// Each agent carries half of its definition's extra radius. Two agents of one definition together
// then cover the whole extraRadius that GetCombinedRadiusSq adds for such a pair.
float CAgent::BodyRadius() const { return m_context->def[m_def].extraRadius / 2 + m_boundingRadius; }

// Moves the agent's rectangles in the grid, sets the time of the next crossing and returns whether
// any cells changed. An agent without a valid point or not in the world gets empty rectangles.
bool CAgent::UpdateCells(uint32_t now, const MapPoint& p) {
    AgentGrid& grid = m_context->world[m_world].grid;
    m_timeCellEvent = 0;
    const bool invisible = (m_flags & AGENT_FLAG_INVISIBLE) != 0;
    // Link 0 holds the body, link 1 the largest visibility radius (the body
    // without radii).
    const float radius[LINKS] = { BodyRadius(), m_visibilityRadiusCount ? m_visibilityRadius[0] : BodyRadius() };
    bool placed = PointIsValid(p) && IsInWorld();
    CellRect full[LINKS] = {};
    if (placed)
        for (unsigned link = 0; link < LINKS; ++link)
            full[link] = GridCellRect(p.x, p.y, radius[link]);
    // An invisible agent has no body in link 0, so searches for bodies do not find it; its link 1
    // rectangle stays.
    bool changed = grid.Move(0, m_agent, &m_rect[0], invisible ? CellRect{} : full[0]);
    changed |= grid.Move(1, m_agent, &m_rect[1], full[1]);
    if (placed && (m_velocity.x || m_velocity.y)) {
        // Distances to the far edges of the unclamped rectangles: a rectangle
        // cut at the grid's edge would call for an event every ms.
        float best = INFINITY;
        float components[2] = { m_velocity.x, m_velocity.y };
        float position[2] = { p.x, p.y };
        const MapRect& d = m_context->worldDims;
        // Held at the edge of the playable rectangle, the agent goes no
        // further along that axis, however long its segment lasts.
        bool held[2][2] = { { position[0] <= d.x0, position[0] >= d.x1 }, { position[1] <= d.y0, position[1] >= d.y1 } };
        for (int axis = 0; axis < 2; ++axis) {
            float c = components[axis];
            // The index c > 0 picks the side the agent is heading for: 1 for the high edge, 0 for
            // the low one. A zero component crosses nothing and would divide by zero below.
            if (!c || held[axis][c > 0])
                continue;
            float dist = INFINITY;
            // An invisible agent's link 0 rectangle is empty, so its edges must not call for
            // events.
            for (unsigned link = invisible ? 1 : 0; link < LINKS; ++link) {
                const float r = radius[link];
                const int low = axis ? full[link].y0 : full[link].x0, high = axis ? full[link].y1 : full[link].x1;
                dist = fminf(dist, c > 0 ? high * CELL_SIZE - (position[axis] + r) : (position[axis] - r) - low * CELL_SIZE);
            }
            // Reaching the edge of the playable rectangle is an event too: the walk ends there.
            float edge = c > 0 ? (axis ? d.y1 : d.x1) - position[axis] : position[axis] - (axis ? d.y0 : d.x0);
            // Heading right at 120 per second from x = 400 with radius 40, in a rectangle ending
            // at 500, leaves 60 units or 500 ms. The lower bound catches a distance that rounding
            // has made slightly negative.
            float ms = fminf(fmaxf(dist, 0.0f), edge) * 1000.0f / fabsf(c);
            best = fminf(best, ms);
        }
        // Held at the edge on every axis it moves along: no cell to cross.
        if (best < INFINITY)
            m_timeCellEvent = NonZero(now + NonZero((uint32_t)ceilf(fminf(best, (float)CONTACT_MAX_MS))));
    }
    return changed;
}

// Works out when the current course meets an obstacle. A later hit becomes an event; a hit now is
// settled by stopping or stepping aside, and the loop then tests the new course. Returns true if a
// hit had to be dealt with.
bool CAgent::CheckObstacles(uint32_t now, const MapPoint& start) {
    if ((!m_velocity.x && !m_velocity.y) || !(m_flags & AGENT_FLAG_COLLIDE)) {
        m_timeObstacleEvent = 0;
        return false;
    }
    MapPoint p = start;
    bool result = false;
    for (;;) {
        if (!m_velocity.x && !m_velocity.y) {
            m_timeObstacleEvent = 0;
            return result;
        }
        // Read again on each pass, because UpdateCells changes it after a detour. It limits the
        // search to the cells the body covers.
        const CellRect& cells = m_rect[0];
        float rect[4] = { cells.x0 * CELL_SIZE, cells.y0 * CELL_SIZE, cells.x1 * CELL_SIZE, cells.y1 * CELL_SIZE };
        float centre[2] = { INFINITY, INFINITY };
        float obstacleRadius = 0;
        // The velocity is passed as the address of its first component, which relies on y directly
        // following x in Vec2.
        float t = Map().obstacleTimeToHit(p, &m_velocity.x, m_boundingRadius, rect, centre, &obstacleRadius);
        uint32_t ms;
        // Written as a negation so that NaN as well as a negative time counts as no hit.
        if (!(t >= 0) || t > EVENT_MAX_SECONDS)
            ms = EVENT_MAX_MS;
        else
            ms = (uint32_t)(t * 1000.0f + 0.5f);
        // The time was rounded to the nearest millisecond, so 0.0004 s becomes 0 and counts as
        // touching now, while 0.0006 s becomes an event 1 ms ahead.
        if (ms) {
            m_timeObstacleEvent = ms == EVENT_MAX_MS ? 0 : NonZero(now + ms);
            return result;
        }
        result = true;
        float c = m_boundingRadius + obstacleRadius;
        if (!(m_flags & AGENT_FLAG_NO_ARRIVE_CHECK) &&
            DistSq(m_targetPoint.x - centre[0], m_targetPoint.y - centre[1]) <= c * c) {
            // The target lies in the obstacle: the move cannot finish.
            if (m_world == WORLD_ASYNC)
                PostMove(AGENT_NOTIFY_MOVE_STOPPED, 0);
            // With the velocity gone, the next pass of the loop clears the event and returns.
            StopAt(p);
            continue;
        }
        // A try counts even when no detour is found. The counter stops at DETOUR_MAX + 1, so it
        // cannot grow without limit.
        uint32_t tried = m_detourCount;
        if (m_detourCount <= DETOUR_MAX)
            ++m_detourCount;
        MapPoint detour;
        if (tried < DETOUR_MAX && FindDetour(p, centre[0], centre[1], c * c, &detour)) {
            // A partial segment: at its end OnTimer heads for m_targetPoint again. The cells
            // follow at once because the next pass searches within them.
            StartSegment(detour, true, false);
            UpdateCells(now, m_point);
            p = m_point;
            continue;
        }
        m_timeObstacleEvent = 0;
        return result;
    }
}

// Looks for a point beside p from which the agent can pass the obstacle at (cx, cy). Callers may
// use *detour only when the result is true, since it is also written before the checks that refuse
// it.
bool CAgent::FindDetour(const MapPoint& p, float cx, float cy, float combinedRadiusSq, MapPoint* detour) {
    ASSERT_TEXT(PointIsValid(m_targetPoint), "m_targetPoint.position != AGENT_INVALID_POSITION");
    // Standing on the target leaves no line to measure from, and its length would be a zero
    // divisor.
    if (SameXY(m_targetPoint, p))
        return false;
    if (DistSq(m_targetPoint.x - cx, m_targetPoint.y - cy) <= combinedRadiusSq)
        return false;
    float c = sqrtf(combinedRadiusSq);
    float lx = m_targetPoint.x - p.x, ly = m_targetPoint.y - p.y;
    float length = sqrtf(DistSq(lx, ly));
    // Signed distance of the centre from the line p -> target, positive on its right.
    float s = ((cx - p.x) * ly - (cy - p.y) * lx) / length;
    // The step to the side must bring the centre 10 units beyond the contact distance. With c = 40
    // and the centre 15 to the right, the agent steps 35 to the left and the centre is then 50
    // from its line.
    float offset = c + 10.0f - fabsf(s);
    float vx = m_velocity.x, vy = m_velocity.y;
    float vl = sqrtf(DistSq(vx, vy));
    if (!(vl > 0))
        return false;
    // Steps away from the side the centre lies on: to the right if it is on the left, otherwise to
    // the left, which also settles a centre straight ahead.
    Vec2 side = s < 0 ? Vec2{ vy / vl, -vx / vl } : Vec2{ -vy / vl, vx / vl };
    *detour = MapPoint{ p.x + offset * side.x, p.y + offset * side.y, p.plane, nullptr };
    if (!InWorldDims(detour->x, detour->y) || !Map().pointIsFree(*detour) || !IsPathClear(p, *detour))
        return false;
    MapPoint walked[4];
    // The sideways walk must stay on the agent's plane, since the detour point is given that plane
    // without a check of its own. One step on another plane refuses it.
    unsigned count = Map().walkDirection(p, Vec2{ offset * side.x, offset * side.y }, 4, walked);
    for (unsigned i = 0; i < count && i < 4; ++i)
        if (walked[i].plane != p.plane)
            return false;
    return true;
}

// Team mates of one definition may come closer than others, unless one of them is the other's
// target. Team radii of 10 and 12 give 2 * 10 = 20, squared 400. Otherwise bounding radii of 20
// each with an extra radius of 8 give 48, squared 2304, and agents of different definitions go
// without the extra radius. The result is the same from either side.
float CAgent::GetCombinedRadiusSq(const CAgent* other) const {
    float r;
    if (m_def == other->m_def && m_teamToken && m_teamToken == other->m_teamToken &&
        m_targetAgent != other->m_agent && other->m_targetAgent != m_agent)
        r = 2 * fminf(m_teamRadius, other->m_teamRadius);
    else if (m_def == other->m_def)
        r = m_boundingRadius + other->m_boundingRadius + m_context->def[m_def].extraRadius;
    else
        r = m_boundingRadius + other->m_boundingRadius;
    return r * r;
}

// Tests a step from p to q before it is taken: no body may already be in contact ahead, and no
// obstacle may be hit at the very start. Contacts further along are left to the events of the new
// segment.
bool CAgent::IsPathClear(const MapPoint& p, const MapPoint& q) {
    AgentWorld& world = m_context->world[m_world];
    uint32_t now = world.timerQueue.GetTime();
    float dx = q.x - p.x, dy = q.y - p.y;
    float dl = sqrtf(DistSq(dx, dy));
    if (!(dl > 0))
        return true;
    // Uses a scratch set of its own, because CheckAgents can be in the middle of collisionScratch
    // when FindDetour leads here.
    world.grid.Query(&world.pathScratch, 0, m_rect[0]);
    for (int id = world.pathScratch.FindSet(0); id >= 0; id = world.pathScratch.FindSet((unsigned)id + 1)) {
        if ((AgentId)id == m_agent)
            continue;
        CAgent* checkPtr = world.agentArray[(unsigned)id];
        ASSERT(checkPtr);
        ASSERT(!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE));
        MapPoint o = checkPtr->GetPositionAt(now);
        float ox = o.x - p.x, oy = o.y - p.y;
        float ol2 = DistSq(ox, oy);
        if (!(ol2 > 0))
            continue;
        // Half the product of the lengths is the cosine of 60 degrees, so a body further to the
        // side, or behind, does not block the step.
        if ((ox * dx + oy * dy) > 0.5f * sqrtf(ol2) * dl && ol2 <= GetCombinedRadiusSq(checkPtr))
            return false;
    }
    float speed = m_maxSpeed * m_moveSpeed;
    float velocity[2] = { dx / dl * speed, dy / dl * speed };
    const CellRect& cells = m_rect[0];
    float rect[4] = { cells.x0 * CELL_SIZE, cells.y0 * CELL_SIZE, cells.x1 * CELL_SIZE, cells.y1 * CELL_SIZE };
    float centre[2];
    float radius;
    // Half a millisecond is where CheckObstacles starts rounding up to 1 ms. A shorter time would
    // count as touching as soon as the detour began.
    return Map().obstacleTimeToHit(p, velocity, m_boundingRadius, rect, centre, &radius) >= 0.0005f;
}

// Finds the agent's next contact with another and stores it in m_timeRadiusEvent. A contact that
// exists already is settled here by arriving, stepping aside or stopping. Returns true if the
// course changed.
bool CAgent::CheckAgents(uint32_t now, const MapPoint& start, bool recalc) {
    ASSERT_TEXT(recalc || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - now) > 0),
                "recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - time) > 0)");
    m_workingSet.Empty();
    // Only a walker that collides has contacts to find.
    if (!IsMoving() || !(m_flags & AGENT_FLAG_COLLIDE)) {
        m_timeRadiusEvent = 0;
        return false;
    }
    AgentWorld& world = m_context->world[m_world];
    float horizonStart = (m_timeRadiusEvent && !recalc) ? (float)(m_timeRadiusEvent - now) * 0.001f
                                                        : (float)EVENT_MAX_MS * 0.001f;
    MapPoint p = start;
    bool result = false;
    uint32_t next;
// A stop or detour changes the velocity, so contact times found so far no longer hold and the
// search begins again. It comes to an end because detours are limited by DETOUR_MAX and a stopped
// agent has no contacts.
restart:
    float horizon = horizonStart;
    next = EVENT_MAX_MS;
    m_workingSet.Empty();
    // Bodies are in link 0, and the search covers this agent's link 1 rectangle, which spans its
    // largest visibility radius.
    world.grid.Query(&world.collisionScratch, 0, m_rect[1]);
    for (int id = world.collisionScratch.FindSet(0); id >= 0;
         id = world.collisionScratch.FindSet((unsigned)id + 1)) {
        if ((AgentId)id == m_agent)
            continue;
        CAgent* checkPtr = world.agentArray[(unsigned)id];
        ASSERT_TEXT(id, "index");
        ASSERT(checkPtr);
        ASSERT(!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE));
        m_workingSet.Set((unsigned)id);
        CheckPairState((AgentId)id);
        if (!IsMoving() || !(m_flags & checkPtr->m_flags & AGENT_FLAG_COLLIDE))
            continue;
        MapPoint o = checkPtr->GetPositionAt(now);
        float px = o.x - p.x, py = o.y - p.y;
        float d2 = DistSq(px, py);
        // Two agents on the same spot have no direction between them; skipping the pair lets them
        // walk apart.
        if (!(d2 > 0))
            continue;
        float dvx = checkPtr->m_velocity.x - m_velocity.x, dvy = checkPtr->m_velocity.y - m_velocity.y;
        // Negative while the two are closing in.
        float dot = px * dvx + py * dvy;
        // What lies within 60 degrees ahead is kept at the full contact
        // distance.  Anything else that closes in is still never walked into:
        // its body stops the walker, so two walkers converging from the side
        // cannot pass through each other.
        float v2 = DistSq(m_velocity.x, m_velocity.y);
        bool ahead = (m_velocity.x * px + m_velocity.y * py) > 0.5f * sqrtf(v2 * d2);
        if (!ahead && dot >= 0)
            continue;
        float r2 = GetCombinedRadiusSq(checkPtr);
        if (!ahead) {
            float body = m_boundingRadius + checkPtr->m_boundingRadius;
            // With bounding radii of 20 and an extra radius of 8, a body at the side stops the
            // walker at 40 instead of 48. A smaller team distance stays as it is.
            r2 = fminf(r2, body * body);
        }
        // In contact already. Reaching the target agent is an arrival; anyone else is walked
        // around if a detour is left and can be found, and otherwise ends the move.
        if (r2 >= d2) {
            uint32_t code = AGENT_NOTIFY_MOVE_STOPPED;
            if ((AgentId)id == m_targetAgent) {
                code = AGENT_NOTIFY_MOVE_ARRIVED;
            } else if (!SameXY(m_point, m_targetPoint)) {
                uint32_t tried = m_detourCount;
                if (m_detourCount <= DETOUR_MAX)
                    ++m_detourCount;
                MapPoint detour;
                if (tried < DETOUR_MAX && FindDetour(p, o.x, o.y, r2, &detour)) {
                    StartSegment(detour, true, false);
                    CheckObstacles(now, m_point);
                    UpdateCells(now, m_point);
                    p = m_point;
                    result = true;
                    goto restart;
                }
            }
            if (m_world == WORLD_ASYNC)
                PostMove(code, code == AGENT_NOTIFY_MOVE_ARRIVED ? (AgentId)id : 0);
            StopAt(p);
            result = true;
            goto restart;
        }
        float t = GetTimeToContact(d2, DistSq(dvx, dvy), dot, r2);
        // The horizon shrinks to each nearer contact, so the earliest one is left at the end of
        // the loop.
        if (t < horizon) {
            horizon = t;
            next = ContactMs(t);
        }
    }
    m_timeRadiusEvent = next == EVENT_MAX_MS ? 0 : NonZero(now + next);
    return result;
}

// The other half of CheckAgents: when this agent changes, walkers that might now meet it sooner
// have their own events moved up. It settles no contact and leaves this agent's events alone.
void CAgent::UpdateNeighbours(uint32_t now, const MapPoint& p, bool recalc) {
    m_workingSet.Empty();
    if (((m_flags & AGENT_FLAG_INVISIBLE) && !recalc) || !(m_flags & AGENT_FLAG_COLLIDE))
        return;
    AgentWorld& world = m_context->world[m_world];
    // The reverse of the search in CheckAgents: link 1 is searched with this agent's body
    // rectangle, giving those whose range reaches its body.
    world.grid.Query(&world.collisionScratch, 1, m_rect[0]);
    for (int id = world.collisionScratch.FindSet(0); id >= 0;
         id = world.collisionScratch.FindSet((unsigned)id + 1)) {
        if ((AgentId)id == m_agent)
            continue;
        CAgent* other = world.agentArray[(unsigned)id];
        ASSERT(other);
        m_workingSet.Set((unsigned)id);
        other->CheckPairState(m_agent);
        if (!other->IsMoving() || !(m_flags & other->m_flags & AGENT_FLAG_COLLIDE))
            continue;
        MapPoint o = other->GetPositionAt(now);
        // Position and velocity are taken relative to the other walker, because the contact time
        // belongs to its event.
        float px = p.x - o.x, py = p.y - o.y;
        float d2 = DistSq(px, py);
        if (!(d2 > 0))
            continue;
        float dvx = m_velocity.x - other->m_velocity.x, dvy = m_velocity.y - other->m_velocity.y;
        float r2 = other->GetCombinedRadiusSq(this);
        // A pair already in contact gives 0 s, which ContactMs makes 1 ms: the other agent wakes
        // just after now and settles the contact itself.
        float t = r2 >= d2 ? 0.0f : GetTimeToContact(d2, DistSq(dvx, dvy), px * dvx + py * dvy, r2);
        if (!isfinite(t))
            continue;
        // An event is only moved earlier, not later. One that comes too early does no harm, since
        // the other agent's CheckAgents then works out its contacts afresh.
        if (!other->m_timeRadiusEvent || t * 1000.0f < (float)(int32_t)(other->m_timeRadiusEvent - now)) {
            other->m_timeRadiusEvent = NonZero(now + ContactMs(t));
            // Its timer entry still holds the old time, so storing the event alone would not wake
            // it sooner.
            other->Reschedule(now);
        }
    }
}
