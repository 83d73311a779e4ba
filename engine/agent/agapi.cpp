// The agent context, the definitions and the public functions.
#include "engine/agent/agint.h"

#include "base/rtl/math.h"
#include "base/rtl/prop.h"

#include <math.h>

using namespace IAgent;

// ---------------------------------------------------------------------------
// The path queries

namespace {

// The loaded map's queries; two take their output differently.
unsigned DefaultWalkDirection(const MapPoint& from, const Vec2& direction, unsigned maxPoints, MapPoint* points) {
    // The count starts at zero, so the wrapper returns a defined value even if the query leaves it
    // untouched.
    uint32_t count = 0;
    const float d[2] = { direction.x, direction.y };
    MapWalkDirection(from, d, 1, maxPoints, &count, points);
    return count;
}

unsigned DefaultFindPath(const MapPoint& from, const MapPoint& to, float limit, unsigned maxPoints, MapPoint* points) {
    uint32_t count = 0;
    MapFindPath(from, to, limit, maxPoints, &count, points);
    return count;
}

// The two wrappers exist because these queries hand back their point count through an out
// parameter, while the table expects it as the return value.
const AgentMapQueries s_mapQueries = { MapObstacleTimeToHit, MapIsPointWalkable, DefaultWalkDirection, MapPathDistance,
                                       DefaultFindPath };
// Never null: it starts at the built-in table and AgentSetMapQueries turns null back into that
// table, which is why Map() can dereference it without a check.
const AgentMapQueries* s_queries = &s_mapQueries;

}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use here. The setting is shared
// by all contexts, and null restores the loaded map's queries.
void AgentSetMapQueries(const AgentMapQueries* queries) { s_queries = queries ? queries : &s_mapQueries; }

const AgentMapQueries& IAgent::Map() { return *s_queries; }

const AgentMapQueries& AgentGetMapQueries() { return *s_queries; }

// ---------------------------------------------------------------------------
// The context

void* AgentContextCreate() {
    AgentContext* context = new AgentContext();
    return context;
}

void AgentContextDestroy(void* value) {
    AgentContext* context = (AgentContext*)value;
    if (!context)
        return;
    // Agents still present (no AgentClearAll ran) go without notifications.
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
        TArray<CAgent*>& agents = context->world[w].agentArray;
        // Counting down with the decrement inside the test keeps the unsigned index from wrapping:
        // a count of 3 visits 2, 1, 0 and an empty array visits nothing.
        for (unsigned i = agents.Count(); i-- > 0;) {
            if (CAgent* agent = agents[i]) {
                // The flags change before the delete so that the destructor runs on an agent
                // already marked as being destroyed and no longer in the world.
                agent->m_flags = (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
                delete agent;
            }
        }
    }
    // The history and the queue are released only after the agents are gone, and before the
    // context that holds them.
    context->track.FreeHistory();
    context->notifyQueue.Free();
    delete context;
}

// The variables are there only so that their initializers run at static initialization and
// register the slot's create and destroy functions.
[[maybe_unused]] static const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_AGENT, AgentContextCreate);
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_AGENT, AgentContextDestroy);

// ---------------------------------------------------------------------------
// Pair states

namespace {
constexpr unsigned PAIR_AGENTS_PER_ROW = 16;
}

// Each word packs two-bit states for 16 agents, and rows form a linked list. For agent 37 and
// other 5, 37 / 16 follows two links, 37 % 16 is 5, and the state is bits 10 and 11 of words[5]. A
// missing row or column reads as state 0, so callers need not call PairStateCover first.
uint32_t IAgent::PairStateGet(const AgentWorld& world, AgentId agent, AgentId other) {
    const BitArray2d* row = &world.pairStates;
    for (uint32_t n = agent / PAIR_AGENTS_PER_ROW; n && row; --n)
        row = row->next;
    if (!row || other >= row->words.Count())
        return 0;
    return (row->words[other] >> (2 * (agent % PAIR_AGENTS_PER_ROW))) & 3;
}

// Grows the table in both directions, since an id serves as row selector in one role and as word
// index in the other. An id at or above the limit returns before anything grows.
void IAgent::PairStateCover(AgentWorld* world, AgentId agent) {
    if (!ALWAYS(agent < AGENT_ID_LIMIT))
        return;
    BitArray2dAddRows(&world->pairStates, agent / PAIR_AGENTS_PER_ROW);
    BitArray2dSetWidth(&world->pairStates, agent);
}

AgentContext* IAgent::Ctx() {
    AgentContext* context = (AgentContext*)PropContextGetSlot(PROP_SLOT_AGENT);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (AgentContext*)AgentContextCreate();
        // Storing the new context in the slot makes later calls find it instead of creating
        // another.
        PropContextSetSlot(PROP_SLOT_AGENT, context);
    }
    return context;
}

// For ids that may be unknown: past the end or an empty entry gives null. An agent being destroyed
// is still returned, so callers that care must test IsDestroying themselves.
CAgent* IAgent::Find(uint32_t world, AgentId agent) {
    const TArray<CAgent*>& agents = Ctx()->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}

// For callers that require the agent to exist; use Find when absence is a normal outcome.
CAgent* IAgent::Get(uint32_t world, AgentId agent) {
    TArray<CAgent*>& agents = Ctx()->world[world].agentArray;
    CAgent* ptr = agents.At(agent);
    ASSERT(ptr);
    return ptr;
}

// All four edges count as inside, and a NaN coordinate fails the comparisons and gives false.
bool IAgent::InWorldDims(float x, float y) {
    const MapRect& d = Ctx()->worldDims;
    return x >= d.x0 && y >= d.y0 && x <= d.x1 && y <= d.y1;
}

static void AssertInWorld(const MapPoint& pos) {
    const MapRect& worldDims = Ctx()->worldDims;
    ASSERT(pos.x >= worldDims.x0);
    ASSERT(pos.y >= worldDims.y0);
    ASSERT(pos.x <= worldDims.x1);
    ASSERT(pos.y <= worldDims.y1);
}

void AgentRegisterDef(AgentDef agentDef, AgentClassFactoryFunc classFactoryFunc) {
    // Definition 0 is reserved, because AgentGetObject reports it when there is no agent.
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    AgentContext* context = Ctx();
    context->def[agentDef].classFactoryFunc = classFactoryFunc;
    context->def[agentDef].extraRadius = EXTRA_RADIUS;
}

// ---------------------------------------------------------------------------
// Clock and lifetime

void AgentAdvance(uint32_t elapsedMs) {
    // Read as signed, this catches a negative time difference that wrapped to a huge unsigned
    // value.
    ASSERT((int)elapsedMs >= 0);
    AgentContext* context = Ctx();
    // RateStep receives the address and may change the elapsed time, so it must run before the
    // timer queue advances by that value. Only the async queue is advanced here.
    context->track.RateStep(&elapsedMs);
    context->track.HistoryPass();
    context->world[WORLD_ASYNC].timerQueue.Advance(elapsedMs);
}

void AgentClearAll(bool flush) {
    AgentContext* context = Ctx();
    if (flush)
        AgentAdvance(0);
    // A counter rather than a flag, so a nested clear does not end the outer one early.
    ++context->apiClearing;
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
        TArray<CAgent*>& agents = context->world[w].agentArray;
        for (unsigned i = agents.Count(); i-- > 0;) {
            CAgent* agent = agents[i];
            if (agent && !agent->IsDestroying())
                agent->RemoveFromWorld();
        }
    }
    if (flush)
        AgentAdvance(0);
    ASSERT(context->apiClearing);
    --context->apiClearing;
}

// Rounds down rather than toward zero, so -0.5 cells becomes -1, not 0. The limits are applied
// while the value is still a float, because converting an out-of-range float to int16_t is
// undefined. The negated first test also sends NaN to the lower limit.
static int16_t CellCoord(float value) {
    float cell = floorf(value / CELL_SIZE);
    if (!(cell >= -GRID_MAX_COORD))
        return (int16_t)-GRID_MAX_COORD;
    if (cell > GRID_MAX_COORD)
        return (int16_t)GRID_MAX_COORD;
    return (int16_t)cell;
}

void AgentSetWorldRect(const MapRect& rect) {
    AgentContext* context = Ctx();
    MapRect& d = context->worldDims;
    d = MapRect{ rect.x0 - WORLD_MARGIN, rect.y0 - WORLD_MARGIN, rect.x1 + WORLD_MARGIN, rect.y1 + WORLD_MARGIN };
    // The upper cell edge is exclusive, hence the added 1: a rectangle ending at 2.5 cells floors
    // to 2 and gets edge 3.
    CellRect cells = { CellCoord(d.x0), CellCoord(d.y0), (int16_t)(CellCoord(d.x1) + 1),
                       (int16_t)(CellCoord(d.y1) + 1) };
    // Keeps the span between zero and GRID_MAX_SPAN by moving the upper edge only. This comes
    // before the rectangle is trimmed below, so a shortened grid shortens the playable area too.
    cells.x1 = (int16_t)(cells.x1 < cells.x0 ? cells.x0 : (cells.x1 - cells.x0 > GRID_MAX_SPAN ? cells.x0 + GRID_MAX_SPAN : cells.x1));
    cells.y1 = (int16_t)(cells.y1 < cells.y0 ? cells.y0 : (cells.y1 - cells.y0 > GRID_MAX_SPAN ? cells.y0 + GRID_MAX_SPAN : cells.y1));
    // The playable rectangle never reaches past the cells that cover it.
    d.x0 = fmaxf(d.x0, cells.x0 * CELL_SIZE);
    d.y0 = fmaxf(d.y0, cells.y0 * CELL_SIZE);
    d.x1 = fminf(d.x1, cells.x1 * CELL_SIZE);
    d.y1 = fminf(d.y1, cells.y1 * CELL_SIZE);
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w)
        context->world[w].grid.SetDims(cells, context->world[w].agentArray);
}

void AgentSetGameConnection(void* connection, AgentSendFunc send) { Ctx()->track.SetConnection(connection, send); }

void AgentSuppressSyncWarnings() { Ctx()->suppressSyncWarnings = true; }

uint32_t AgentGetSyncTime() { return Ctx()->world[WORLD_SYNC].timerQueue.GetTime(); }

void AgentTimerSchedule(CAgentTimer* timer, uint32_t targetMs) {
    AgentTimerQueue& queue = Ctx()->world[WORLD_SYNC].timerQueue;
    // Subtracting first keeps the test right across clock wraparound: time 0xFFFFFFF0 and target
    // 0x10 differ by 32. A target equal to the current time is allowed.
    ASSERT((int)(targetMs - queue.GetTime()) >= 0);
    queue.Schedule(timer, targetMs);
}

// ---------------------------------------------------------------------------
// Queries

bool AgentIsValid(AgentId agent) {
    // Looks in the async world, and an agent being destroyed already counts as invalid.
    CAgent* ptr = Find(WORLD_ASYNC, agent);
    return ptr && !ptr->IsDestroying();
}

// Looks in the sync world, unlike AgentIsValid, and does not exclude agents being destroyed. Both
// outputs are written even on failure.
bool AgentGetObject(AgentId agent, AgentDef* agentDef, void** object) {
    ASSERT(agentDef && object);
    CAgent* ptr = Find(WORLD_SYNC, agent);
    if (!ptr) {
        *agentDef = 0;
        *object = nullptr;
        return false;
    }
    *agentDef = ptr->m_def;
    *object = Ctx()->notifyQueue.GetObject(agent);
    return true;
}

MapPoint* AgentGetPosition(MapPoint* point, AgentId agent) {
    ASSERT(point);
    // The position is computed for the agent's current world time rather than read from a stored
    // field.
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    *point = ptr->GetPositionAt(ptr->WorldTime());
    AssertInWorld(*point);
    return point;
}

Vec2* AgentGetPosition2d(Vec2* xy, AgentId agent) {
    ASSERT(xy);
    MapPoint point;
    AgentGetPosition(&point, agent);
    *xy = Vec2{ point.x, point.y };
    return xy;
}

Vec2* AgentGetFacingVector(Vec2* xy, AgentId agent) {
    ASSERT(xy);
    *xy = Get(WORLD_ASYNC, agent)->GetFacingVectorNow();
    return xy;
}

Vec2* AgentGetVelocity(Vec2* xy, AgentId agent) {
    ASSERT(xy);
    *xy = Get(WORLD_ASYNC, agent)->m_velocity;
    return xy;
}

uint32_t AgentGetTeamToken(AgentId agent) { return Get(WORLD_ASYNC, agent)->m_teamToken; }

// ---------------------------------------------------------------------------
// Commands

void AgentSetFacing(AgentId agent, const Vec2& direction, uint32_t facingKind) {
    // Extra bits are an error here, whereas AgentMoveToPoint masks them off.
    ASSERT_TEXT(!(facingKind & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    Ctx()->track.SetControlled(agent);
    ptr->SetFacing(direction, facingKind);
}

void AgentMoveToPoint(AgentId agent, const MapPoint& targetPoint, float moveSpeed, uint32_t facingKind,
                      uint32_t notifyValue) {
    ASSERT_TEXT(PointIsValid(targetPoint), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    AssertInWorld(targetPoint);
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    Ctx()->track.SetControlled(agent);
    // The speed call is skipped when neither speed nor facing kind differs, so repeated move
    // orders do not reapply them.
    if (moveSpeed != ptr->m_moveSpeed || (facingKind & AGENT_FACING_MASK) != ptr->m_facingKind)
        ptr->SetMoveSpeed(moveSpeed, facingKind & AGENT_FACING_MASK);
    // Stored before the move starts, so a notification raised during the call would already carry
    // the new value. Stopping and rotating follow the same order.
    ptr->m_moveNotifyValue = notifyValue;
    ptr->MoveToPoint(targetPoint, 0, -1);
}

void AgentStop(AgentId agent, uint32_t notifyValue) {
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    ptr->m_moveNotifyValue = notifyValue;
    ptr->StopMovement();
}

void AgentRotateTo(AgentId agent, float targetAngle, float rotationRate, uint32_t notifyValue) {
    const float PI = 3.14159265f;
    // An infinite angle of either sign skips the range check, while NaN fails it.
    bool infinity = isinf(targetAngle);
    ASSERT(infinity || (targetAngle >= -PI));
    ASSERT(infinity || (targetAngle <= PI));
    ASSERT(rotationRate > 0);
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    ptr->m_rotateNotifyValue = notifyValue;
    // A positive rate outside the limits is quietly clamped, not rejected.
    ptr->RotateTo(targetAngle, fminf(fmaxf(rotationRate, AGENT_MIN_ROTATE_RATE), AGENT_MAX_ROTATE_RATE));
}

void AgentStopRotation(AgentId agent, uint32_t notifyValue) {
    CAgent* ptr = Get(WORLD_ASYNC, agent);
    ptr->m_rotateNotifyValue = notifyValue;
    ptr->StopRotation();
}

void AgentReleaseControl(AgentId agent) { Ctx()->track.ClearControlled(agent); }

void AgentResyncAll() {
    AgentContext* context = Ctx();
    TArray<CAgent*>& agents = context->world[WORLD_ASYNC].agentArray;
    // Read before the loop, since the loop clears the control mark of each agent it resyncs.
    AgentId last = context->track.LastControlled();
    for (AgentId id = 0; id < agents.Count(); ++id) {
        CAgent* async = agents[id];
        if (!async || async->IsDestroying())
            continue;
        CAgent* sync = Find(WORLD_SYNC, id);
        // Each live async agent must have a sync counterpart, because its state is resynced
        // against it.
        ASSERT_TEXT(sync, "syncPtr");
        context->track.ClearControlled(id);
        // The last argument is false only for the agent that was controlled last.
        Resync(async, sync, id != last);
    }
}
