// The server's agent messages and the two worlds' clocks.
//
// Every message is outside data: an id of no agent or beyond the id limit, a
// definition without a factory, a second create, a float that is not finite
// or out of its range, a position outside the playable rectangle: each is
// refused with a log line and changes nothing.
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <math.h>

using namespace IAgent;

namespace {

constexpr float PI_LIMIT = 3.1416f;  // a finite target angle lies in [-pi, pi]

// Copies a message into a zeroed T, so the buffer needs no alignment. A smaller byte count leaves
// the trailing fields at zero; it must not exceed sizeof(T), and the buffer must hold that many
// bytes.
template <class T> T Take(const void* msg, uint32_t bytes = sizeof(T)) {
    T value = {};
    MemCopy(&value, msg, bytes);
    return value;
}

bool Finite2(const float v[2]) { return isfinite(v[0]) && isfinite(v[1]); }

bool Refuse(uint32_t id, uint32_t agent, const char* why) {
    LogMsg(1, "Agent message %u for agent %u refused: %s", id, agent, why);
    return false;
}

// Both twins of a live agent, or a log line.
bool GetTwins(uint32_t id, uint32_t agent, CAgent** sync, CAgent** async) {
    *sync = Find(WORLD_SYNC, agent);
    *async = Find(WORLD_ASYNC, agent);
    // Both pointers are written even on refusal, and one or both may then be null, so callers use
    // them only after a true result.
    if (!agent || !*sync || !*async || (*sync)->IsDestroying() || (*async)->IsDestroying())
        return Refuse(id, agent, "no such agent");
    return true;
}

bool CheckPoint(uint32_t id, uint32_t agent, const float p[2]) {
    if (!Finite2(p) || !InWorldDims(p[0], p[1]))
        return Refuse(id, agent, "position outside the world");
    return true;
}

// Reinterprets the word instead of converting it: 0x3F800000 gives 1.0, where a cast would give
// 1065353216.
float Bits(uint32_t word) {
    float value;
    MemCopy(&value, &word, sizeof(value));
    return value;
}

// The player's own facing and turning are not overridden by the server.
bool AsyncFollows(AgentId agent) {
    // ClearControlled leaves LastControlled in place, so an agent the server has taken back still
    // counts as the player's own here.
    const AgentTrack& track = Ctx()->track;
    return !track.IsControlled(agent) && track.LastControlled() != agent;
}

// ---------------------------------------------------------------------------
// Clocks

void OnAdvance(const AgentMsgTime& m) {
    // The elapsed time must fit in 31 bits because AgentTimerQueue::Advance asserts it; 0x80000000
    // and above are refused.
    if ((int)m.time < 0) {
        Refuse(m.id, 0, "negative time");
        return;
    }
    AgentContext* context = Ctx();
    AgentTimerQueue& sync = context->world[WORLD_SYNC].timerQueue;
    AgentTimerQueue& async = context->world[WORLD_ASYNC].timerQueue;
    // The server's world moves by exactly the time the server reports. That also ends the wait
    // RateStep measures, so the lag starts again from 0.
    sync.Advance(m.time);
    context->lag = 0;
    // Positive when the local clock is behind. Server 5000 and local 4700 give 300, which RateStep
    // answers with a rate of 33/32 as long as the lag is low.
    int32_t lead = (int32_t)(sync.GetTime() - async.GetTime());
    if (lead < -10000) {
        async.Advance(0x7FFFFFFF);
        lead = 0;
    } else if (lead > 1000) {
        // More than a second behind is made up at once, not through the rate: a lead of 1500
        // advances the local world by 1500.
        async.Advance((uint32_t)lead);
        lead = 0;
    }
    context->syncLead = lead;
}

void ShiftWorld(uint32_t world, uint32_t ms) {
    AgentContext* context = Ctx();
    AgentTimerQueue& queue = context->world[world].timerQueue;
    // Unsigned arithmetic also covers a clock set back: from 5000 to 2000 the delta wraps to
    // -3000, and an event at 5400 lands on 2400, still 400 ms away. It is taken before SetTime
    // changes the clock.
    uint32_t delta = ms - queue.GetTime();
    // Agents keep their event times and point times on the clock, so pending
    // events keep their distance to now.
    for (CAgent* agent : context->world[world].agentArray) {
        if (!agent)
            continue;
        // Shifted even at 0, unlike the event fields below, where 0 stands for none. Those stay 0,
        // and NonZero keeps a real event from landing on it.
        agent->m_pointTime += delta;
        for (uint32_t* t : { &agent->m_timeCellEvent, &agent->m_timeObstacleEvent, &agent->m_timeRadiusEvent,
                             &agent->m_timeStopMovement, &agent->m_timeRotationEnd })
            if (*t)
                *t = NonZero(*t + delta);
    }
    // Moves the queued timers by the same delta, so they stay in step with the event times just
    // shifted.
    queue.SetTime(ms);
}

void OnSetTime(const AgentMsgTime& m) {
    AgentContext* context = Ctx();
    // Whatever a callback left for a later flush is told before the clocks jump.
    context->notifyQueue.Flush();
    context->syncLead = 0;
    context->lag = 0;
    ShiftWorld(WORLD_ASYNC, m.time);
    ShiftWorld(WORLD_SYNC, m.time);
    // Recorded nodes carry times of the old clock and would be matched wrongly against the new
    // one.
    context->track.DropHistory();
}

// ---------------------------------------------------------------------------
// Creation and removal

void OnCreate(const AgentMsgCreate& m) {
    // The checks all run before the first twin is created, so a refused message leaves no half of
    // an agent behind.
    AgentContext* context = Ctx();
    uint32_t agent = m.agent;
    if (!agent || agent >= AGENT_ID_LIMIT)
        return (void)Refuse(m.id, agent, "agent id out of range");
    if (Find(WORLD_SYNC, agent) || Find(WORLD_ASYNC, agent))
        return (void)Refuse(m.id, agent, "agent exists");
    if (!m.agentDef || m.agentDef >= AGENT_MAX_DEF_COUNT || !context->def[m.agentDef].classFactoryFunc)
        return (void)Refuse(m.id, agent, "no such definition");
    if (!CheckPoint(m.id, agent, m.position))
        return;
    float boundingRadius = Bits(m.boundingRadius), teamRadius = Bits(m.teamRadius);
    if (!Finite2(m.facingVector) || m.facingKind > AGENT_FACING_MASK)
        return (void)Refuse(m.id, agent, "bad facing");
    // Written as not-in-range rather than out-of-range: a NaN fails both comparisons, so this form
    // refuses it.
    if (!(m.maxSpeed >= MIN_SPEED_LIMIT && m.maxSpeed <= MAX_SPEED_LIMIT) ||
        !(m.moveSpeed >= AGENT_MIN_MOVE_SPEED && m.moveSpeed <= AGENT_MAX_MOVE_SPEED))
        return (void)Refuse(m.id, agent, "bad speed");
    if (!(boundingRadius >= 0 && boundingRadius <= MAX_RADIUS_LIMIT) ||
        !(teamRadius >= 0 && teamRadius <= boundingRadius))
        return (void)Refuse(m.id, agent, "bad radius");
    if (m.stopTime && (!(fabsf(m.velocity[0]) <= MAX_SPEED_LIMIT && fabsf(m.velocity[1]) <= MAX_SPEED_LIMIT) ||
                       !CheckPoint(m.id, agent, m.targetPoint) ||
                       !CheckPoint(m.id, agent, m.segmentPoint)))
        return (void)Refuse(m.id, agent, "bad movement");

    AgentCreateInfo info;
    info.agent = agent;
    info.createData = m.createData;
    info.agentDef = m.agentDef;
    info.flags = m.flags;
    info.position = MapPoint{ m.position[0], m.position[1], m.plane, nullptr };
    info.facingVector = Vec2{ m.facingVector[0], m.facingVector[1] };
    info.facingKind = m.facingKind;
    info.maxSpeed = m.maxSpeed;
    info.moveSpeed = m.moveSpeed;
    info.boundingRadius = boundingRadius;
    info.teamToken = m.teamToken;
    info.teamRadius = teamRadius;
    info.detourCount = m.detourCount;
    info.velocity = Vec2{ m.velocity[0], m.velocity[1] };
    info.targetPoint = MapPoint{ m.targetPoint[0], m.targetPoint[1], m.targetPlane, nullptr };
    info.targetAgent = m.targetAgent;
    info.segmentPoint = MapPoint{ m.segmentPoint[0], m.segmentPoint[1], m.segmentPlane, nullptr };
    uint32_t syncTime = context->world[WORLD_SYNC].timerQueue.GetTime();
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        // Server times move onto the world's clock.
        uint32_t shift = context->world[world].timerQueue.GetTime() - syncTime;
        // The shift is 0 in the server world. With server 5000 and local 4800 it is -200, so a
        // stop at 6000 becomes 5800 there and both walks have 1000 ms left. A time of 0 stays 0
        // for none.
        info.stopTime = m.stopTime ? NonZero(m.stopTime + shift) : 0;
        info.rotationEndTime = m.rotationEndTime ? NonZero(m.rotationEndTime + shift) : 0;
        info.pointTime = m.pointTime + shift;
        CAgent* ptr = CAgent::Create(world, info);
        ASSERT(ptr->IsInWorld());
    }
}

void OnDestroy(const AgentMsgAgent& m) {
    CAgent *sync, *async;
    if (!GetTwins(m.id, m.agent, &sync, &async))
        return;
    // Nothing is deleted here: AgentNotifyQueue::Process deletes both twins once the destroy
    // notice has been delivered.
    sync->RemoveFromWorld();
    async->RemoveFromWorld();
}

// ---------------------------------------------------------------------------
// Movement

bool MoveCheck(const AgentMsgMove& m, CAgent** sync) {
    CAgent* async;
    if (!GetTwins(m.id, m.agent, sync, &async) || !CheckPoint(m.id, m.agent, m.target))
        return false;
    return true;
}

void OnMove(const AgentMsgMove& m) {
    CAgent* sync;
    if (!MoveCheck(m, &sync))
        return;
    // Message 41 carries no target agent, so 0 is passed for it. Only the server twin is ordered
    // to walk; AgentTrack::HistoryPass steers an uncontrolled local twin along the recorded path.
    uint32_t targetAgent = m.id == AGENT_MSG_MOVE_TO_AGENT ? m.targetAgent : 0;
    sync->MoveToPoint(MapPoint{ m.target[0], m.target[1], m.targetPlane, nullptr }, targetAgent, (int32_t)m.plane);
}

void OnPlace(const AgentMsgPlace& m) {
    CAgent *sync, *async;
    if (!GetTwins(m.id, m.agent, &sync, &async) || !CheckPoint(m.id, m.agent, m.point))
        return;
    // Control ends before either twin moves, since OnAgentMoved holds the server twin of a
    // controlled agent against the player's own path, and a placement may lie far from it.
    Ctx()->track.ClearControlled(m.agent);
    MapPoint point = { m.point[0], m.point[1], m.plane, nullptr };
    sync->SetPosition(point);
    async->SetPosition(point);
}

}  // namespace

// ---------------------------------------------------------------------------
// Resynchronisation of a local twin

void IAgent::Resync(CAgent* a, CAgent* s, bool resetRotation) {
    // The two clocks differ, so the server twin's walk and turn are evaluated at the local time
    // ta, not at ts.
    uint32_t ta = a->WorldTime();
    uint32_t ts = s->WorldTime();
    if (a->IsMoving())
        a->StopMovement();
    // A walk that has ended by ta gives its end point, as extrapolating could run past it. With a
    // stop at 3000 and ta at 3200 the twin is put on m_segmentPoint.
    MapPoint p = (s->IsMoving() && !TimeBefore(ta, s->m_timeStopMovement)) ? s->m_segmentPoint : s->ExtrapolateAt(ta);
    ASSERT_TEXT(PointIsValid(p), "syncPoint.position != AGENT_INVALID_POSITION");
    a->SetPosition(p);
    // The walk is resumed only while ta lies between the server's clock and the stop time. With ta
    // behind ts the twin just stands at the point set above.
    if (s->IsMoving() && !TimeBefore(ta, ts) && !TimeBefore(s->m_timeStopMovement, ta) &&
        PointIsValid(s->m_targetPoint)) {
        a->SetMoveSpeed(s->m_moveSpeed, s->m_facingKind);
        a->MoveToPoint(s->m_targetPoint, s->m_targetAgent, -1);
    }
    // OnAgentMoved passes false for the agent the player last controlled, so its local facing
    // survives.
    if (resetRotation) {
        if (a->IsRotating() && a->IsInWorld())
            a->StopRotation();
        a->m_rotationRate = a->m_targetAngle = 0;
        a->m_timeRotationEnd = 0;
        // The angle is read no later than the end of the turn, so it does not run beyond the
        // target.
        uint32_t at = (s->IsRotating() && TimeBefore(s->m_timeRotationEnd, ta)) ? s->m_timeRotationEnd : ta;
        a->m_facingAngle = s->GetAngleAt(at);
        a->m_facingVector = Vec2{ cosf(a->m_facingAngle), sinf(a->m_facingAngle) };
        if (s->IsRotating() && !TimeBefore(ta, ts) && !TimeBefore(s->m_timeRotationEnd, ta) )
            a->RotateTo(s->m_targetAngle, s->m_rotationRate);
    }
}

// ---------------------------------------------------------------------------
// Dispatch

int AgentMsgDispatch(const void* msg) {
    AgentContext* context = Ctx();
    // Word 0 picks the message type, and the whole struct is copied after that, so msg must be as
    // long as the type for its id.
    uint32_t id = Take<uint32_t>(msg);
    bool flush = true;
    CAgent *sync = nullptr, *async = nullptr;
    switch (id) {
    case AGENT_MSG_ADVANCE:
        OnAdvance(Take<AgentMsgTime>(msg));
        break;
    case AGENT_MSG_SET_TIME:
        OnSetTime(Take<AgentMsgTime>(msg));
        flush = false;
        break;
    case AGENT_MSG_CREATE:
        OnCreate(Take<AgentMsgCreate>(msg));
        break;
    case AGENT_MSG_DESTROY:
        OnDestroy(Take<AgentMsgAgent>(msg));
        break;
    case AGENT_MSG_VALUE: {
        AgentMsgValue m = Take<AgentMsgValue>(msg);
        if (!m.agent) {
            AgentClearAll(false);
        } else {
            // The limit is tested before Find, and only the server twin matters because Post looks
            // there as well.
            CAgent* ptr = m.agent < AGENT_ID_LIMIT ? Find(WORLD_SYNC, m.agent) : nullptr;
            if (ptr && !ptr->IsDestroying())
                context->notifyQueue.Post(AGENT_NOTIFY_VALUE, m.agent, m.agent, m.value);
            else
                flush = false;
        }
        break;
    }
    case AGENT_MSG_CHECKSUM: {
        AgentMsgValue m = Take<AgentMsgValue>(msg);
        flush = false;
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        if (sync->GetChecksum() != m.value && !context->suppressSyncWarnings)
            LogMsg(2, "Agent %u position out of sync with server", m.agent);
        break;
    }
    case AGENT_MSG_CREATE_DATA: {
        AgentMsgValue m = Take<AgentMsgValue>(msg);
        if (GetTwins(id, m.agent, &sync, &async)) {
            sync->SetCreateData(m.value);
            async->SetCreateData(m.value);
        }
        break;
    }
    case AGENT_MSG_FACING: {
        AgentMsgFacing m = Take<AgentMsgFacing>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        if (!Finite2(m.direction) || (!m.direction[0] && !m.direction[1]) || m.facingKind > AGENT_FACING_MASK) {
            Refuse(id, m.agent, "bad direction");
            break;
        }
        Vec2 direction = { m.direction[0], m.direction[1] };
        sync->SetFacing(direction, m.facingKind);
        if (AsyncFollows(m.agent))
            async->SetFacing(direction, m.facingKind);
        break;
    }
    case AGENT_MSG_FLAGS: {
        AgentMsgValue m = Take<AgentMsgValue>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        uint32_t flags = m.value & 0xFF;
        // XOR leaves a bit set where old and new flags differ. Both twins are tested before either
        // is changed, since one may be walking while the other stands.
        bool sv = ((sync->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) != 0;
        bool av = ((async->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) != 0;
        if ((sv && sync->IsMoving()) || (av && async->IsMoving())) {
            Refuse(id, m.agent, "visibility changes while walking");
            break;
        }
        sync->SetFlags(flags);
        async->SetFlags(flags);
        break;
    }
    case AGENT_MSG_MAX_SPEED: {
        AgentMsgSpeed m = Take<AgentMsgSpeed>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        if (!(m.speed >= MIN_SPEED_LIMIT && m.speed <= MAX_SPEED_LIMIT)) {
            Refuse(id, m.agent, "bad speed");
            break;
        }
        sync->SetMaxSpeed(m.speed);
        async->SetMaxSpeed(m.speed);
        break;
    }
    case AGENT_MSG_STOP: {
        AgentMsgAgent m = Take<AgentMsgAgent>(msg);
        if (GetTwins(id, m.agent, &sync, &async)) {
            sync->StopMovement();
            async->StopMovement();
        }
        break;
    }
    case AGENT_MSG_MOVE:
        // The short form is 24 bytes, six words ending with plane; targetAgent keeps the zero that
        // Take gave it.
        OnMove(Take<AgentMsgMove>(msg, 24));
        break;
    case AGENT_MSG_MOVE_TO_AGENT:
        OnMove(Take<AgentMsgMove>(msg));
        break;
    case AGENT_MSG_MOVE_SPEED: {
        AgentMsgMoveSpeed m = Take<AgentMsgMoveSpeed>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        if (!(m.moveSpeed >= AGENT_MIN_MOVE_SPEED && m.moveSpeed <= AGENT_MAX_MOVE_SPEED) ||
            m.facingKind > AGENT_FACING_MASK) {
            Refuse(id, m.agent, "bad speed");
            break;
        }
        // The local twin gets no order here: HistoryPass gives it the speed recorded in the
        // history node when it next steers it.
        sync->SetMoveSpeed(m.moveSpeed, m.facingKind);
        break;
    }
    case AGENT_MSG_PLACE:
        OnPlace(Take<AgentMsgPlace>(msg));
        break;
    case AGENT_MSG_STOP_ROTATION: {
        AgentMsgAgent m = Take<AgentMsgAgent>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        sync->StopRotation();
        if (AsyncFollows(m.agent))
            async->StopRotation();
        break;
    }
    case AGENT_MSG_ROTATE: {
        AgentMsgRotate m = Take<AgentMsgRotate>(msg);
        if (!GetTwins(id, m.agent, &sync, &async))
            break;
        float angle = Bits(m.targetAngle), rate = Bits(m.rotationRate);
        // An infinite angle passes, as only finite ones are held to the limit. The rate must be
        // positive and finite; !(rate > 0) also catches NaN.
        if (isnan(angle) || (isfinite(angle) && fabsf(angle) > PI_LIMIT) || !(rate > 0) || isinf(rate)) {
            Refuse(id, m.agent, "bad rotation");
            break;
        }
        sync->RotateTo(angle, rate);
        if (AsyncFollows(m.agent))
            async->RotateTo(angle, rate);
        break;
    }
    case AGENT_MSG_TEAM: {
        AgentMsgValue m = Take<AgentMsgValue>(msg);
        if (GetTwins(id, m.agent, &sync, &async)) {
            sync->SetTeamToken(m.value);
            async->SetTeamToken(m.value);
        }
        break;
    }
    default:
        LogMsg(1, "Agent message %u unknown", id);
        flush = false;
        break;
    }
    // Notices the handler posted reach their callbacks before the caller gets control back. The
    // result is 1 for refused and unknown messages too.
    if (flush)
        context->notifyQueue.Flush();
    return 1;
}
