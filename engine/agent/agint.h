// The agent module's internals: the context, the grid, the timer and
// notification queues, the movement track and the agent object, grouped by
// the file that defines them.
#pragma once

#include "engine/agent/agent.h"

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "engine/services/partition/bitarray2d.h"

#include <math.h>
#include <stdint.h>

class CAgent;
struct AgentContext;

namespace IAgent {

constexpr float    CELL_SIZE        = 2048.0f;
constexpr unsigned LINKS            = 2;
constexpr uint32_t EVENT_MAX_MS     = 0x1FFFFFFF;
constexpr uint32_t CONTACT_MAX_MS   = 60000;
constexpr uint32_t DETOUR_MAX       = 6;
constexpr float    EXTRA_RADIUS     = 56.0f;
constexpr float    WORLD_MARGIN     = 1024.0f;
// Cell coordinates and cells per axis of a grid: the largest terrain (4096
// samples 96 units apart, 192 cells) fits with room, and a grid's cell arrays
// stay bounded whatever rectangle a map names.
constexpr int32_t  GRID_MAX_COORD   = 1024;
constexpr int32_t  GRID_MAX_SPAN    = 256;
// Server floats beyond these are refused: speeds in units a second, radii in units.
constexpr float    MIN_SPEED_LIMIT  = 0.001f;
constexpr float    MAX_SPEED_LIMIT  = 100000.0f;
constexpr float    MAX_RADIUS_LIMIT = 10000.0f;
// Visibility radii an agent may carry, and the bound of the largest.
constexpr unsigned VISIBILITY_RADII = 2;
constexpr float    VISIBILITY_RADIUS_LIMIT = 1000000.0f;

// Wrap-safe millisecond comparisons; 0 means "no event", so a computed 0 becomes 1.
inline bool     TimeBefore(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }
inline uint32_t NonZero(uint32_t t) { return t ? t : 1; }
inline bool     Due(uint32_t event, uint32_t now) { return event && !TimeBefore(now, event); }

inline MapPoint InvalidPoint() { return MapPoint{ INFINITY, INFINITY, 0, nullptr }; }
inline bool     PointIsValid(const MapPoint& p) { return !(p.x == INFINITY && p.y == INFINITY); }
inline bool     SameXY(const MapPoint& a, const MapPoint& b) { return a.x == b.x && a.y == b.y; }
inline float    DistSq(float dx, float dy) { return dx * dx + dy * dy; }

// ---- agmap.cpp: the grid --------------------------------------------------

// Cells x0..x1-1, y0..y1-1; empty when x0 == x1 or y0 == y1.
struct CellRect {
    int16_t x0, y0, x1, y1;
    bool operator==(const CellRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    bool IsEmpty() const { return x0 == x1 || y0 == y1; }
};

// Every cell whose closed extent meets the square around the circle.
CellRect GridCellRect(float x, float y, float radius);

class AgentGrid {
public:
    void Clear();
    // Resizes both links to the rectangle; agents already entered are
    // entered again under their rectangles clamped to it.
    void SetDims(const CellRect& rect, const TArray<CAgent*>& agents);
    const CellRect& Dims() const { return m_dims; }
    void Clamp(CellRect* rect) const;
    // Moves an agent from its stored rectangle to the clamped new one; false when unchanged.
    bool Move(unsigned link, AgentId agent, CellRect* stored, CellRect rect);
    void Add(unsigned link, AgentId agent, const CellRect& rect);
    void Remove(unsigned link, AgentId agent, const CellRect& rect);
    // The agents of a link under a rectangle (out is emptied first).
    void Query(CBitArray* out, unsigned link, CellRect rect) const;
    bool ContainsPoint(float x, float y) const;

private:
    template <class Op> void ForEachCell(unsigned link, const CellRect& rect, Op op);
    CBitArray& Cell(unsigned link, int x, int y) {
        return m_cells[link][(unsigned)((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0))];
    }

    TArray<CBitArray> m_cells[LINKS];
    CellRect          m_dims = {};
};

// ---- agtimer.cpp: the timer queue -------------------------------------------

}  // namespace IAgent

class AgentTimerQueue {
public:
    AgentTimerQueue() : m_heap(64) {}
    ~AgentTimerQueue();

    uint32_t GetTime() const { return m_time; }
    unsigned Count() const { return m_heap.Count(); }
    void     Insert(CAgentTimer* timer, uint32_t targetMs);
    // Takes the timer out of whatever queue holds it and queues it here.
    void     Schedule(CAgentTimer* timer, uint32_t targetMs);
    void     RemoveAt(unsigned index);
    // Every queued target keeps its distance to the clock.
    void     SetTime(uint32_t ms);
    // Fires every timer due within elapsedMs, flushing notifications between
    // them; the ms to the next timer after, -1 when none.
    int32_t  Advance(uint32_t elapsedMs);

private:
    static bool Before(const CAgentTimer* a, const CAgentTimer* b);
    void        Place(unsigned index, CAgentTimer* timer);
    void        SiftUp(unsigned index, CAgentTimer* timer);
    void        SiftDown(unsigned index, CAgentTimer* timer);

    bool                 m_advancing = false;
    bool                 m_errorRepsAtTime = false;
    TArray<CAgentTimer*> m_heap;
    uint32_t             m_time = 0;
};

// ---- agnotify.cpp: notifications ----------------------------------------------

class AgentNotifyQueue {
public:
    AgentNotifyQueue() : m_registrations(21), m_buffers{ TArray<Record>(7), TArray<Record>(7) } {}

    void  Register(AgentId agent, AgentNotifyFunc func, void* object);
    void  Unregister(AgentId agent);
    void* GetObject(AgentId agent) const;
    void  Post(uint32_t code, AgentId target, AgentId other, uint32_t value);
    bool  IsEmpty() const { return m_buffers[0].IsEmpty() && m_buffers[1].IsEmpty(); }
    // Delivers what was posted, and what the callbacks post, in one flush;
    // a destroy notification deletes both objects of its agent.
    void  Flush();
    void  Free();

private:
    struct Registration {
        AgentNotifyFunc func;
        void*           object;
    };
    struct Record {
        AgentNotifyFunc func;
        AgentNotify     notify;
    };
    void Process(TArray<Record>& buffer);

    unsigned             m_current = 0;
    bool                 m_flushing = false;
    TArray<Registration> m_registrations;
    TArray<Record>       m_buffers[2];
};

// ---- agtrack.cpp: the movement track -------------------------------------------

struct AgentHistory;

// A link to a history node that goes stale by itself when the node's block
// is recycled: the slot then holds a node of another serial.
struct AgentHistoryLink {
    AgentHistory* node;
    uint32_t      serial;
    AgentHistory* Get() const;
    void          Set(AgentHistory* to);
};

struct AgentHistory {
    uint32_t         serial;
    uint32_t         time;
    AgentHistoryLink next;  // the next older node
    MapPoint         point;
    Vec2             velocity;
    float            maxSpeed;
    float            moveSpeed;
    uint32_t         facingKind;
};

inline AgentHistory* AgentHistoryLink::Get() const { return node && node->serial == serial ? node : nullptr; }
inline void AgentHistoryLink::Set(AgentHistory* to) {
    node = to;
    serial = to ? to->serial : 0;
}

struct AgentTrackState {
    uint32_t         clientControlled;
    AgentHistoryLink history;  // newest node
    MapPoint         endPoint;
    uint32_t         endTime;
};

class AgentTrack {
public:
    static constexpr unsigned BLOCK_NODES = 256;

    explicit AgentTrack(AgentContext* context) : m_context(context), m_states(9) {}
    ~AgentTrack() { FreeHistory(); }

    void OnAgentCreated(AgentId agent);
    void OnAgentDeleted(AgentId agent);
    void OnAgentMoved(CAgent* agent);
    void SetControlled(AgentId agent);
    void ClearControlled(AgentId agent);
    bool IsControlled(AgentId agent) const;
    AgentId LastControlled() const { return m_lastControlled; }
    void RateStep(uint32_t* elapsedMs);
    void HistoryPass();
    // The clocks were set anew: recorded times mean nothing any more.
    void DropHistory();
    void SetConnection(void* connection, AgentSendFunc send);
    unsigned AgentCount() const { return m_agentCount; }
    unsigned HistoryBlockCount() const { return m_blocks.Count(); }
    void FreeHistory();

private:
    struct Block {
        unsigned     count;
        AgentHistory nodes[BLOCK_NODES];
    };
    struct MatchResult {
        MapPoint      point;
        AgentHistory* node;
        MapPoint      target;  // invalid: none
    };

    void          Record(AgentTrackState* s, CAgent* agent);
    AgentHistory* NewNode(uint32_t time);
    MatchResult   Match(AgentTrackState* s, uint32_t t, const MapPoint& pos, const Vec2& velocity);
    bool          IsConsistent(AgentTrackState* s, CAgent* sync);
    void          Send(uint32_t messageId);

    CAgent* Agent(uint32_t world, AgentId agent) const;

    AgentContext*           m_context;
    unsigned                m_agentCount = 0;
    uint32_t                m_serial = 0;
    uint32_t                m_remainder = 0;
    TArray<Block*>          m_blocks;  // oldest first
    AgentId                 m_lastControlled = 0;
    uint32_t                m_previousLag = 0;
    void*                   m_connection = nullptr;
    AgentSendFunc           m_send = nullptr;
    TArray<AgentTrackState> m_states;
};

// ---- agapi.cpp: the context -------------------------------------------------------

struct AgentWorld {
    AgentWorld() = default;
    AgentWorld(const AgentWorld&) = delete;
    AgentWorld& operator=(const AgentWorld&) = delete;
    ~AgentWorld() { BitArray2dDestroy(&pairStates); }

    TArray<CAgent*>  agentArray{ 64 };
    // Per ordered pair of agents, 2 bits: the index of the first agent's
    // visibility radius the second lies within (row = id / 16, word = the
    // other id, bits 2 x (id % 16)).  Only agents with visibility radii get
    // rows and words: an entry outside the stored words reads 0, which is
    // every entry of an agent without radii, so the server's largest ids do
    // not square into the array's size.
    BitArray2d       pairStates;
    IAgent::AgentGrid grid;
    AgentTimerQueue  timerQueue;
    // Query results of the collision and neighbour passes, and of the
    // path-clearance check; one set per world, since a pass in one world can
    // resynchronise the other.
    CBitArray        collisionScratch{ 64 };
    CBitArray        pathScratch{ 64 };
};

struct AgentDefSlot {
    AgentClassFactoryFunc classFactoryFunc;
    float                 extraRadius;
};

struct AgentContext {
    uint32_t         apiClearing = 0;
    AgentDefSlot     def[AGENT_MAX_DEF_COUNT] = {};
    AgentNotifyQueue notifyQueue;
    AgentWorld       world[AGENT_WORLDS];
    MapRect          worldDims = {};
    int32_t          syncLead = 0;
    uint32_t         lag = 0;
    bool             suppressSyncWarnings = false;
    AgentTrack       track{ this };
};

namespace IAgent {

AgentContext* Ctx();
// The agent of a world by id, null when absent (no assertion).
CAgent*       Find(uint32_t world, AgentId agent);
// Asserted lookup of the public functions.
CAgent*       Get(uint32_t world, AgentId agent);
// The pair state of (agent, other) in a world: 0 to 3.
uint32_t      PairStateGet(const AgentWorld& world, AgentId agent, AgentId other);
// Makes the rows and words of an agent with visibility radii exist.
void          PairStateCover(AgentWorld* world, AgentId agent);
bool          InWorldDims(float x, float y);
const AgentMapQueries& Map();

// ---- agmsg.cpp -------------------------------------------------------------------

void Resync(CAgent* async, CAgent* sync, bool resetRotation);

}  // namespace IAgent

// ---- agagent.cpp: the agent object --------------------------------------------------

enum : uint32_t {
    INTERNAL_FLAG_DESTROYING      = 0x10000,
    INTERNAL_FLAG_IN_WORLD        = 0x20000,
    INTERNAL_FLAG_SEGMENT_PARTIAL = 0x40000,
    INTERNAL_FLAG_MOVEMENT_STALE  = 0x80000,
    INTERNAL_FLAG_MASK            = 0x3F0000,
};

// The values of the server's create message.
struct AgentCreateInfo {
    AgentId  agent;
    uint32_t createData;
    AgentDef agentDef;
    uint32_t flags;
    MapPoint position;
    Vec2     facingVector;
    uint32_t facingKind;
    float    maxSpeed;
    float    moveSpeed;
    float    boundingRadius;
    uint32_t teamToken;
    float    teamRadius;
    uint32_t stopTime;
    uint32_t rotationEndTime;
    uint32_t pointTime;
    uint32_t detourCount;
    Vec2     velocity;
    MapPoint targetPoint;
    AgentId  targetAgent;
    MapPoint segmentPoint;
};

class CAgent : public CAgentTimer {
public:
    static CAgent* Create(uint32_t world, const AgentCreateInfo& info);
    ~CAgent() override;
    void OnTimer(uint32_t timeMs) override;

    bool     IsMoving() const { return m_timeStopMovement != 0; }
    bool     IsRotating() const { return m_timeRotationEnd != 0; }
    bool     IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool     IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    uint32_t GetWorld() const { return m_world; }
    uint32_t WorldTime() const;
    // The agent's position now in its world.
    MapPoint PositionNow() const { return GetPositionAt(WorldTime()); }

    void     RemoveFromWorld();
    MapPoint GetPositionAt(uint32_t time) const;
    MapPoint ExtrapolateAt(uint32_t time) const;
    // Whether the unclamped walk lies inside the playable rectangle at a time.
    bool     StaysInside(uint32_t time) const;
    // Whether the walk pushes against the playable rectangle's edge at p.
    bool     HeldAtEdge(const MapPoint& p) const;
    float    GetAngleAt(uint32_t time);
    Vec2     GetFacingVectorNow();
    void     Snapshot();
    uint32_t GetChecksum() const;
    void     MoveToPoint(const MapPoint& targetPoint, AgentId targetAgent, int32_t plane);
    void     SetPosition(const MapPoint& point);
    void     StopAt(const MapPoint& point);
    void     StopMovement();
    void     StopRotation();
    void     RotateTo(float targetAngle, float rate);
    void     SetFacing(const Vec2& direction, uint32_t facingKind);
    void     SetMoveSpeed(float moveSpeed, uint32_t facingKind);
    void     SetMaxSpeed(float maxSpeed);
    void     SetFlags(uint32_t flags);
    void     SetTeamToken(uint32_t token);
    void     SetCreateData(uint32_t value) { m_createData = value; }
    bool     IsPathClear(const MapPoint& p, const MapPoint& q);

    AgentContext* m_context = nullptr;
    AgentId  m_agent = 0;
    uint32_t m_createData = 0;
    AgentDef m_def = 0;
    uint32_t m_flags = 0;
    uint32_t m_world = 0;
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeRotationEnd = 0;
    uint32_t m_moveNotifyValue = 0;
    uint32_t m_rotateNotifyValue = 0;
    uint32_t m_pointTime = 0;
    float    m_maxSpeed = 0;
    float    m_moveSpeed = 0;
    uint32_t m_detourCount = 0;
    MapPoint m_lastFreePoint;
    MapPoint m_point;
    MapPoint m_segmentPoint;
    AgentId  m_targetAgent = 0;
    MapPoint m_targetPoint;
    uint32_t m_teleportQueueCount = 0;
    Vec2     m_velocity = {};
    float    m_facingAngle = INFINITY;
    Vec2     m_facingVector = {};
    uint32_t m_facingKind = 0;
    float    m_rotationRate = 0;
    float    m_targetAngle = 0;
    float    m_boundingRadius = 0;
    uint32_t m_teamToken = 0;
    float    m_teamRadius = 0;
    IAgent::CellRect m_rect[IAgent::LINKS] = {};
    // Visibility radii (strictly falling) and the definitions each one
    // sees; the client's agents have none (the count stays 0).
    float    m_visibilityRadius[IAgent::VISIBILITY_RADII] = {};
    uint32_t m_visibilityDefMask[IAgent::VISIBILITY_RADII] = {};
    uint32_t m_visibilityRadiusCount = 0;
    // Agents bound to this one and the one this one is bound to: nothing
    // binds agents in the client, and an agent leaves its world unbound.
    TArray<AgentId> m_bindSourceArray{ 4 };
    AgentId  m_bindTarget = 0;
    // The agents the last collision or neighbour pass looked at.
    CBitArray m_workingSet{ 64 };

private:
    CAgent() = default;
    void  StartSegment(const MapPoint& point, bool partial, bool setFacing);
    void  Reschedule(uint32_t now);
    bool  UpdateCells(uint32_t now, const MapPoint& p);
    bool  CheckObstacles(uint32_t now, const MapPoint& p);
    bool  CheckAgents(uint32_t now, const MapPoint& p, bool recalc);
    void  UpdateNeighbours(uint32_t now, const MapPoint& p, bool recalc);
    bool  FindDetour(const MapPoint& p, float cx, float cy, float combinedRadiusSq, MapPoint* detour);
    float BodyRadius() const;
    float GetCombinedRadiusSq(const CAgent* other) const;
    void  PostMove(uint32_t code, AgentId other);
    // Takes the factory's radii (closed by a 0) while they are sound.
    void  CopyVisibilityRadii(const float radius[IAgent::VISIBILITY_RADII + 1],
                              const uint32_t mask[IAgent::VISIBILITY_RADII + 1]);
    // The pair state of this agent and another, checked against the radii.
    void  CheckPairState(AgentId other) const;
};
