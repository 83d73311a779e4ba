// The movement track: the local world's clock rate, the recorded movement of
// every agent, the local twins put onto their server twins' paths, and the
// player's own agent checked against what the server says.
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

#include "base/rtl/math.h"
#include "base/rtl/mem.h"

#include <math.h>

using namespace IAgent;

namespace {

constexpr uint32_t RATE_DENOM          = 32;
constexpr uint32_t TOLERANCE_TIME      = 250;
constexpr float    PROXIMITY_SQ        = 625.0f;  // 25 units
// Must stay the root of PROXIMITY_SQ: HistoryPass uses this for path lengths, Match the square for
// straight distances.
constexpr float    PROXIMITY           = 25.0f;
constexpr float    PLAYER_TOLERANCE    = 100.0f;
constexpr float    WALK_LIMIT          = 300.0f;
// Longer than UNCHANGED_WINDOW, so the repeated Record in HistoryPass is not swallowed by the
// unchanged test, and shorter than BLOCK_REUSE_AGE, so regular passes renew an agent's newest node
// before its block can be recycled.
constexpr uint32_t RERECORD_AGE        = 3333;
constexpr uint32_t UNCHANGED_WINDOW    = 2500;
constexpr uint32_t BLOCK_REUSE_AGE     = 5000;
// The 40000 in RateStep is this value times RATE_DENOM; change them together.
constexpr uint32_t LAG_SLOW            = 1250;
constexpr uint32_t LAG_STOP            = 3250;
constexpr uint32_t LAG_MAX             = 0x10000000;  // the lag saturates rather than wraps

bool SamePlacePoint(const MapPoint& a, const MapPoint& b) { return a.x == b.x && a.y == b.y && a.plane == b.plane; }

MapPoint PointAlong(const AgentHistory* node, uint32_t time) {
    // Times are in ms and velocity in units per second: 200 per second for 500 ms gives 100 units.
    // The signed difference also handles a time before the node.
    float dt = (float)(int32_t)(time - node->time) * 0.001f;
    return MapPoint{ node->point.x + node->velocity.x * dt, node->point.y + node->velocity.y * dt, node->point.plane,
                     nullptr };
}

}  // namespace

// ---------------------------------------------------------------------------
// Agents and control

CAgent* AgentTrack::Agent(uint32_t world, AgentId agent) const {
    const TArray<CAgent*>& agents = m_context->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}

// New slots are zeroed, which makes their history links empty. A reused id is taken out of
// m_lastControlled, or the new agent would be treated as the player's own.
void AgentTrack::OnAgentCreated(AgentId agent) {
    if (m_states.Count() <= agent) {
        unsigned old = m_states.Count();
        m_states.SetCount(agent + 1);
        MemZero(m_states.Ptr() + old, (agent + 1 - old) * sizeof(AgentTrackState));
    }
    ++m_agentCount;
    if (m_lastControlled == agent)
        m_lastControlled = 0;
}

void AgentTrack::OnAgentDeleted(AgentId agent) {
    if (agent < m_states.Count())
        m_states[agent] = AgentTrackState{};
    // Each deletion must match one OnAgentCreated. When the last agent goes, the state of the
    // clock rate and the history memory go too.
    ASSERT(m_agentCount);
    if (--m_agentCount)
        return;
    m_remainder = 0;
    m_lastControlled = 0;
    m_previousLag = 0;
    FreeHistory();
}

void AgentTrack::FreeHistory() {
    for (Block* block : m_blocks)
        MemFree(block);
    m_blocks.Free();
    m_states.Free();
}

// Only the links are emptied; the blocks stay for NewNode to use, and the control flags are kept.
void AgentTrack::DropHistory() {
    for (AgentTrackState& state : m_states)
        state.history = AgentHistoryLink{};
}

void AgentTrack::SetControlled(AgentId agent) {
    if (agent >= m_states.Count() || m_states[agent].clientControlled)
        return;
    // The history is emptied because it held the server twin's path, and from now on OnAgentMoved
    // records the local twin's. ClearControlled empties it for the reverse reason but leaves
    // m_lastControlled.
    m_lastControlled = agent;
    m_states[agent].clientControlled = 1;
    m_states[agent].history = AgentHistoryLink{};
}

void AgentTrack::ClearControlled(AgentId agent) {
    if (agent >= m_states.Count() || !m_states[agent].clientControlled)
        return;
    m_states[agent].clientControlled = 0;
    m_states[agent].history = AgentHistoryLink{};
}

bool AgentTrack::IsControlled(AgentId agent) const {
    return agent < m_states.Count() && m_states[agent].clientControlled;
}

void AgentTrack::SetConnection(void* connection, AgentSendFunc send) {
    m_connection = connection;
    m_send = connection ? send : nullptr;
}

void AgentTrack::Send(uint32_t messageId) {
    if (m_connection && m_send)
        m_send(m_connection, sizeof(messageId), &messageId);
}

// ---------------------------------------------------------------------------
// The clock rate

void AgentTrack::RateStep(uint32_t* elapsedMs) {
    // Scales the local world's elapsed ms in place. The lag is the time since the server's last
    // advance, which OnAdvance resets to 0.
    AgentContext* context = m_context;
    uint32_t lag = context->lag + *elapsedMs;
    if (lag > LAG_MAX || lag < context->lag)
        lag = LAG_MAX;
    context->lag = lag;
    uint32_t rate;
    // Between the two limits the rate falls from 32 to 1: a lag of 1250 gives 32, 2250 gives 32 -
    // 32000 / 2000 = 16, 3249 gives 1. From 3250 the local clock stands still.
    if (lag >= LAG_STOP)
        rate = 0;
    else if (lag >= LAG_SLOW)
        rate = RATE_DENOM - (lag * RATE_DENOM - 40000) / 2000;
    else if (context->syncLead > 250)
        rate = RATE_DENOM + 1;
    else if (context->syncLead < -50)
        rate = RATE_DENOM - 1;
    else
        rate = RATE_DENOM;
    ASSERT(rate <= RATE_DENOM + 1);
    // The remainder is carried so small steps lose nothing: 10 ms at 33/32 is 330, giving 10 ms
    // and 10 left over, and the fourth such step yields 11.
    uint64_t v = (uint64_t)*elapsedMs * rate + m_remainder;
    *elapsedMs = (uint32_t)(v / RATE_DENOM);
    m_remainder = (uint32_t)(v % RATE_DENOM);
    // Comparing with the previous lag sends one message per crossing of LAG_SLOW, not one per
    // step.
    if (lag >= LAG_SLOW && m_previousLag < LAG_SLOW)
        Send(AGENT_MSG_LAGGING);
    else if (lag < LAG_SLOW && m_previousLag >= LAG_SLOW)
        Send(AGENT_MSG_CAUGHT_UP);
    m_previousLag = lag;
}

// ---------------------------------------------------------------------------
// History

AgentHistory* AgentTrack::NewNode(uint32_t time) {
    if (!m_blocks.IsEmpty() && m_blocks.Last()->count < BLOCK_NODES)
        return &m_blocks.Last()->nodes[m_blocks.Last()->count++];
    // Blocks are kept oldest first. One is reused only when another exists and it is empty or its
    // last node is over 5000 ms old; otherwise a block is allocated.
    Block* oldest = m_blocks.IsEmpty() ? nullptr : m_blocks[0];
    if (oldest && m_blocks.Count() > 1 &&
        (!oldest->count || (int32_t)(time - oldest->nodes[oldest->count - 1].time) > (int32_t)BLOCK_REUSE_AGE)) {
        // Recycle the oldest block; links into it go stale with their serials.
        m_blocks.RemoveAt(0);
        oldest->count = 0;
        m_blocks.Add(oldest);
    } else {
        Block* block = (Block*)MEM_ALLOC(sizeof(Block), 0);
        block->count = 0;
        m_blocks.Add(block);
    }
    return &m_blocks.Last()->nodes[m_blocks.Last()->count++];
}

void AgentTrack::Record(AgentTrackState* s, CAgent* agent) {
    if (!PointIsValid(agent->m_point))
        return;
    uint32_t t = agent->WorldTime();
    MapPoint p = agent->GetPositionAt(t);
    bool moving = agent->IsMoving();
    MapPoint endPoint = moving ? agent->m_segmentPoint : p;
    uint32_t endTime = moving ? agent->m_timeStopMovement : t;
    // An unchanged state within the window adds no node. A walk keeps its recorded end; an agent
    // standing still has its end time moved to t, so the record stays current.
    AgentHistory* h = s->history.Get();
    if (h && (int32_t)(t - h->time) <= (int32_t)UNCHANGED_WINDOW && SamePlacePoint(s->endPoint, endPoint) &&
        h->velocity.x == agent->m_velocity.x && h->velocity.y == agent->m_velocity.y &&
        h->maxSpeed == agent->m_maxSpeed && h->moveSpeed == agent->m_moveSpeed &&
        h->facingKind == agent->m_facingKind) {
        if (!moving) {
            ASSERT_TEXT(!h->velocity.x, "!state->history->velocity.x");
            ASSERT_TEXT(!h->velocity.y, "!state->history->velocity.y");
            s->endPoint = endPoint;
            s->endTime = endTime;
        }
        return;
    }
    s->endPoint = endPoint;
    s->endTime = endTime;
    AgentHistory* node = NewNode(t);
    // A serial of 0 never names a node, so a zeroed link stays empty.
    m_serial = m_serial + 1 ? m_serial + 1 : 1;
    *node = AgentHistory{ m_serial, t, {}, p, agent->m_velocity, agent->m_maxSpeed, agent->m_moveSpeed, agent->m_facingKind };
    // The recycled slot may have held the newest node of this state.
    node->next.Set(s->history.Get());
    s->history.Set(node);
}

// Finds where the local twin belongs at time t: first by time alone, then by the recorded point
// nearest to pos within 25 units, which wins. The target is the end of the matched leg, invalid
// when the agent stands there. The state must have a history.
AgentTrack::MatchResult AgentTrack::Match(AgentTrackState* s, uint32_t t, const MapPoint& pos, const Vec2& velocity) {
    MatchResult result = { InvalidPoint(), nullptr, InvalidPoint() };
    // Over 250 ms past the recorded end the agent simply stands there; no node and no target are
    // returned. With an end at 1000 that holds for t at 1300.
    if (TimeBefore(s->endTime + TOLERANCE_TIME, t)) {
        result.point = PointIsValid(s->endPoint) ? s->endPoint : s->history.Get()->point;
        return result;
    }
    // From the newest node back; "next" is the node recorded after the current one.
    MapPoint nextPoint = s->endPoint;
    uint32_t nextTime = s->endTime;
    AgentHistory* n = s->history.Get();
    // Legs that start more than 250 ms after t are passed over. If even the oldest is that late,
    // its start is the answer.
    while (n && TimeBefore(t + TOLERANCE_TIME, n->time)) {
        if (!n->next.Get()) {
            result.point = n->point;
            return result;
        }
        nextPoint = n->point;
        nextTime = n->time;
        n = n->next.Get();
    }
    bool standing = !velocity.x && !velocity.y;
    bool proximity = false;
    float best = PROXIMITY_SQ;
    for (; n; nextPoint = n->point, nextTime = n->time, n = n->next.Get()) {
        // Older legs cannot come within the tolerance any more, so the search ends once something
        // was found.
        if (result.node && TimeBefore(n->time + TOLERANCE_TIME, t) && TimeBefore(nextTime + TOLERANCE_TIME, t))
            break;
        if (standing && proximity)
            break;
        bool moving = n->velocity.x || n->velocity.y;
        // The time is clamped into the leg. Going back through the legs, the fallback is replaced
        // as long as the clamped time is not before t, which settles on the leg that contains t.
        uint32_t tt = t;
        if (TimeBefore(tt, n->time))
            tt = n->time;
        else if (TimeBefore(nextTime, tt))
            tt = nextTime;
        if (!proximity && (!result.node || !TimeBefore(tt, t))) {
            // At the leg's end the recorded point is used, since PointAlong would bring rounding
            // and the plane of the leg's start.
            result.point = (tt == nextTime && PointIsValid(nextPoint)) ? nextPoint : PointAlong(n, tt);
            result.node = n;
            result.target = moving && PointIsValid(nextPoint) ? nextPoint : InvalidPoint();
        }
        if (!moving) {
            float d2 = DistSq(n->point.x - pos.x, n->point.y - pos.y);
            if (d2 < best) {
                best = d2;
                proximity = true;
                result = MatchResult{ n->point, n, InvalidPoint() };
            }
            continue;
        }
        if (!PointIsValid(nextPoint))
            continue;
        float u = 0;
        Vec2 a = { n->point.x, n->point.y }, b = { nextPoint.x, nextPoint.y };
        // u is the fraction of the leg nearest to pos: with a leg from 1000 to 3000 and u at 0.25
        // the time is 1500.
        MathDistSqPointSegment(Vec2{ pos.x, pos.y }, a, b, &u);
        float time = (float)n->time + u * (float)(int32_t)(nextTime - n->time);
        uint32_t at = (uint32_t)(int64_t)time;
        // Within t +- the tolerance and within the segment's times.
        if (TimeBefore(at, t - TOLERANCE_TIME))
            at = t - TOLERANCE_TIME;
        if (TimeBefore(t + TOLERANCE_TIME, at))
            at = t + TOLERANCE_TIME;
        // The leg's limits are applied after the tolerance, so they win and the point stays on the
        // leg.
        if (TimeBefore(at, n->time))
            at = n->time;
        if (TimeBefore(nextTime, at))
            at = nextTime;
        MapPoint q = PointAlong(n, at);
        float d2 = DistSq(q.x - pos.x, q.y - pos.y);
        if (d2 < best) {
            best = d2;
            proximity = true;
            result = MatchResult{ q, n, nextPoint };
        }
    }
    // Everything older than the match is cut off, so later calls cannot send the twin back to it.
    if (ALWAYS_TEXT(result.node, "returnedSegment"))
        result.node->next = AgentHistoryLink{};
    return result;
}

void AgentTrack::HistoryPass() {
    AgentContext* context = m_context;
    const AgentMapQueries& map = Map();
    uint32_t asyncTime = context->world[WORLD_ASYNC].timerQueue.GetTime();
    for (AgentId id = 0; id < m_states.Count(); ++id) {
        AgentTrackState* s = &m_states[id];
        // A controlled agent's local twin is not steered; its history is the player's own path.
        if (s->history.Get() && !s->clientControlled) {
            CAgent* a = Agent(WORLD_ASYNC, id);
            if (a && !a->IsDestroying() && a->IsInWorld()) {
                uint32_t t = asyncTime;
                MapPoint pos = a->GetPositionAt(t);
                MatchResult m = Match(s, t, pos, a->m_velocity);
                ASSERT_TEXT(PointIsValid(m.point), "historyPoint.position != AGENT_INVALID_POSITION");
                bool target = PointIsValid(m.target) && m.node;
                // Over 25 units of path the twin is set onto the recorded point and walked on from
                // there. Nearer, it keeps its place and is redirected only if it is not already
                // heading for the target.
                if (map.pathDistance(m.point, pos, PROXIMITY, 0) > PROXIMITY) {
                    a->SetPosition(m.point);
                    if (target && !SameXY(m.target, m.point)) {
                        a->SetMoveSpeed(m.node->moveSpeed, m.node->facingKind);
                        a->MoveToPoint(m.target, 0, -1);
                    }
                } else if (target && !SameXY(m.target, pos) && !SameXY(m.target, a->m_targetPoint)) {
                    a->SetMoveSpeed(m.node->moveSpeed, m.node->facingKind);
                    a->MoveToPoint(m.target, 0, -1);
                }
            }
        }
        // Control may have changed hands above (a resync): read the state again.
        s = &m_states[id];
        if (AgentHistory* newest = s->history.Get()) {
            bool controlled = s->clientControlled != 0;
            CAgent* source = Agent(controlled ? WORLD_ASYNC : WORLD_SYNC, id);
            if (controlled)
                ASSERT_TEXT(source, "asyncPtr");
            else
                ASSERT_TEXT(source, "syncPtr");
            if (source && !source->IsDestroying() &&
                (int32_t)(source->WorldTime() - newest->time) > (int32_t)RERECORD_AGE)
                Record(s, source);
        }
        if (id >= m_states.Count())
            break;
    }
}

// ---------------------------------------------------------------------------
// The server moves an agent

bool AgentTrack::IsConsistent(AgentTrackState* s, CAgent* sync) {
    ASSERT_TEXT(s->clientControlled, "state->clientControlled");
    ASSERT_TEXT(sync->GetWorld() == WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    if ((sync->IsMoving() && sync->m_facingKind == 9) || !PointIsValid(sync->m_point))
        return true;
    const AgentMapQueries& map = Map();
    const MapPoint& server = sync->m_point;
    Vec2 sp = { server.x, server.y };
    MapPoint previous = s->endPoint;
    AgentHistory* oldestMatch = nullptr;
    for (AgentHistory* n = s->history.Get(); n; previous = n->point, n = n->next.Get()) {
        if (!PointIsValid(previous)) {
            previous = n->point;
        }
        Vec2 a = { n->point.x, n->point.y }, b = { previous.x, previous.y };
        float u = 0;
        float d2 = MathDistSqPointSegment(sp, a, b, &u);
        // The straight distance is the cheap first test; the path distance below rejects points
        // that are near but reachable only by a long way round.
        if (d2 > PLAYER_TOLERANCE * PLAYER_TOLERANCE)
            continue;
        if (a.x != b.x || a.y != b.y) {
            MapPoint nearest = u >= 0.99f ? previous
                                          : MapPoint{ a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, n->point.plane,
                                                      nullptr };
            if (map.pathDistance(server, nearest, PLAYER_TOLERANCE, 0) > PLAYER_TOLERANCE)
                continue;
        }
        // No break here: going on leaves the oldest match, and only what lies behind that is cut
        // off.
        oldestMatch = n;
    }
    if (oldestMatch) {
        oldestMatch->next = AgentHistoryLink{};
        return true;
    }
    CAgent* async = Agent(WORLD_ASYNC, sync->m_agent);
    if (!ALWAYS_TEXT(async, "asyncPtr"))
        return false;
    // Off the recorded path the server still counts as agreeing if the local twin is within 300
    // units of path and the first leg towards it is clear.
    MapPoint serverNow = sync->GetPositionAt(sync->WorldTime());
    MapPoint localNow = async->GetPositionAt(async->WorldTime());
    if (map.pathDistance(serverNow, localNow, WALK_LIMIT, 1) > WALK_LIMIT)
        return false;
    MapPoint path[4];
    unsigned count = map.findPath(serverNow, localNow, WALK_LIMIT, 4, path);
    return count >= 1 && sync->IsPathClear(serverNow, path[0]);
}

void AgentTrack::OnAgentMoved(CAgent* agent) {
    // Uncontrolled agents record the server twin, controlled ones the local twin. The server twin
    // of a controlled agent is not recorded but checked against the player's path.
    AgentId id = agent->m_agent;
    if (id >= m_states.Count())
        return;
    AgentTrackState* s = &m_states[id];
    if (!s->clientControlled) {
        if (agent->GetWorld() == WORLD_SYNC)
            Record(s, agent);
        return;
    }
    if (agent->GetWorld() == WORLD_ASYNC) {
        Record(s, agent);
        return;
    }
    if (IsConsistent(s, agent))
        return;
    // The server disagrees with the player's path: it takes the agent back,
    // and every local twin starts again from its server twin.
    ClearControlled(id);
    // ClearControlled emptied the history, so this records the first node of the server's path.
    Record(&m_states[id], agent);
    AgentContext* context = m_context;
    TArray<CAgent*>& asyncAgents = context->world[WORLD_ASYNC].agentArray;
    for (AgentId other = 0; other < asyncAgents.Count(); ++other) {
        CAgent* async = asyncAgents[other];
        CAgent* sync = Agent(WORLD_SYNC, other);
        if (!async || async->IsDestroying() || !sync || sync->IsDestroying())
            continue;
        // Control is dropped before Resync moves the local twin, so that movement cannot be
        // recorded as the player's own. The last controlled agent keeps its rotation.
        ClearControlled(other);
        Resync(async, sync, other != m_lastControlled);
    }
}
