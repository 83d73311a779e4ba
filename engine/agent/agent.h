// Agents: the moving entities of the game world, kept twice, in the
// server's world (WORLD_SYNC, moved only by the server's messages) and in the
// local world (WORLD_ASYNC, which is drawn and which the player steers).
//
// Client modules register one factory per definition, hear about their
// agents through the callback the factory returns, and read and steer agents
// only by AgentId through the functions below; every query reads the local
// world.  The module keeps its state in property-context slot 2; everything
// runs on the client context's thread.
//
// A missing agent, an out-of-range argument or a call out of order is an
// assertion (the caller's contract).  The server's messages are outside data:
// AgentMsgDispatch checks every id, definition, float and position first and
// refuses a bad message with a log line.
#pragma once

#include "base/rtl/math.h"
#include "engine/map/map.h"

#include <stdint.h>

typedef uint32_t AgentId;   // 0: none; the index into both worlds' agent arrays
typedef uint32_t AgentDef;  // 1 to 8

constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
// Ids at or above this are refused from the server: it bounds every array by
// id (a few hundred agents share a map; the worlds' largest ids stay far below).
constexpr uint32_t AGENT_ID_LIMIT = 0x10000;

enum : uint32_t {
    WORLD_SYNC  = 0,
    WORLD_ASYNC = 1,
    AGENT_WORLDS = 2,
};

// Agent flags (the low 16 bits of an agent's flags; the server's message 38).
enum : uint32_t {
    AGENT_FLAG_COLLIDE             = 0x1,  // stops at obstacles and at other agents
    AGENT_FLAG_INVISIBLE           = 0x2,  // not found by the others' passes; changes only while standing
    AGENT_FLAG_PERSISTENT_ROTATION = 0x4,  // a rotation survives a move, and turning works while walking
    AGENT_FLAG_NO_ARRIVE_CHECK     = 0x8,  // an obstacle over the target does not end the move
};

constexpr uint32_t AGENT_FACING_MASK     = 0xF;
constexpr float    AGENT_MIN_MOVE_SPEED  = 0.01f;
constexpr float    AGENT_MAX_MOVE_SPEED  = 1.0f;
constexpr float    AGENT_MIN_ROTATE_RATE = 0.03141593f;  // radians a second
constexpr float    AGENT_MAX_ROTATE_RATE = 62.831856f;

// Notification codes.
enum : uint32_t {
    NOTIFY_CREATE               = 0,
    AGENT_NOTIFY_DESTROY        = 1,
    AGENT_NOTIFY_VALUE          = 2,  // server message 34; value: its value
    AGENT_NOTIFY_TEAM           = 3,  // value: the new team token
    AGENT_NOTIFY_MOVE_STOPPED   = 4,  // value: the movement notification value
    AGENT_NOTIFY_MOVE_ARRIVED   = 5,  // other: the target agent when reached
    AGENT_NOTIFY_ROTATE_STOPPED = 6,  // value: the rotation notification value
    AGENT_NOTIFY_ROTATE_DONE    = 7,
};

struct AgentNotify {
    uint32_t code;
    AgentId  targetAgent;
    AgentDef targetDef;
    void*    targetObject;
    AgentId  otherAgent;  // 0: none
    AgentDef otherDef;
    void*    otherObject;
    uint32_t value;
};
typedef void (*AgentNotifyFunc)(const AgentNotify& notify);

// Called once per agent when the server creates it.  Must set *notifyFunc;
// *object may stay null.  The radii and masks come zeroed; the client's
// agents have no visibility radii, so visibilityRadius[0] must stay 0.
typedef void (*AgentClassFactoryFunc)(AgentId agent, uint32_t createData, const void* serverData,
                                      AgentNotifyFunc* notifyFunc, void** object, float visibilityRadius[3],
                                      uint32_t visibilityDefMask[3]);

class AgentTimerQueue;

// A timer on the server world's clock (AgentTimerSchedule): OnTimer runs at
// the target ms and must take the timer out of its queue or schedule it again.
class CAgentTimer {
public:
    CAgentTimer() = default;
    CAgentTimer(const CAgentTimer&) = delete;
    CAgentTimer& operator=(const CAgentTimer&) = delete;
    virtual ~CAgentTimer();
    virtual void OnTimer(uint32_t timeMs) = 0;

    bool     IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_targetMs; }
    // Takes the timer out of its queue, if it is in one.
    void     Unlink();

private:
    friend class AgentTimerQueue;
    AgentTimerQueue* m_queue = nullptr;
    unsigned         m_index = 0;
    uint32_t         m_targetMs = 0;

protected:
    uint32_t m_tieBreak = 0;  // equal targets fire in ascending order of this word
};

// Context and definitions.
void* AgentContextCreate();
void  AgentContextDestroy(void* context);
void  AgentRegisterDef(AgentDef agentDef, AgentClassFactoryFunc classFactoryFunc);

// Clock and lifetime.
void     AgentAdvance(uint32_t elapsedMs);
void     AgentClearAll(bool flush);
void     AgentSetWorldRect(const MapRect& rect);
// The game connection for the lag messages 10 and 11 (null: none); send
// writes one client message (a record whose first word is its id).
typedef void (*AgentSendFunc)(void* connection, uint32_t bytes, const void* record);
void     AgentSetGameConnection(void* connection, AgentSendFunc send);
void     AgentSuppressSyncWarnings();
uint32_t AgentGetSyncTime();
void     AgentTimerSchedule(CAgentTimer* timer, uint32_t targetMs);

// Queries (the local world, now).
bool      AgentIsValid(AgentId agent);
bool      AgentGetObject(AgentId agent, AgentDef* agentDef, void** object);
MapPoint* AgentGetPosition(MapPoint* point, AgentId agent);
Vec2*     AgentGetPosition2d(Vec2* xy, AgentId agent);
Vec2*     AgentGetFacingVector(Vec2* xy, AgentId agent);
Vec2*     AgentGetVelocity(Vec2* xy, AgentId agent);
uint32_t  AgentGetTeamToken(AgentId agent);

// Commands on the local world.  The value comes back with the arrive, stop
// or rotation notification, so callers number their moves and turns with it.
void AgentSetFacing(AgentId agent, const Vec2& direction, uint32_t facingKind);
void AgentMoveToPoint(AgentId agent, const MapPoint& targetPoint, float moveSpeed, uint32_t facingKind,
                      uint32_t notifyValue);
void AgentStop(AgentId agent, uint32_t notifyValue);
// An infinite target angle turns without end.
void AgentRotateTo(AgentId agent, float targetAngle, float rotationRate, uint32_t notifyValue);
void AgentStopRotation(AgentId agent, uint32_t notifyValue);
void AgentReleaseControl(AgentId agent);
void AgentResyncAll();

// The server's agent messages 30 to 47, decoded by the game protocol's
// codec (word 0 the id, every field widened to 32 bits); 1 always (a bad
// message is logged and dropped, never ends the connection).
int AgentMsgDispatch(const void* msg);

// The path queries of the agents: the loaded map's by default; tests and
// tools put in their own (null restores the map's).
struct AgentMapQueries {
    // Seconds until a circle at point moving with velocity touches an
    // obstacle inside rect (x0, y0, x1, y1); +infinity when none.
    float (*obstacleTimeToHit)(const MapPoint& point, const float velocity[2], float radius, const float rect[4],
                               float obstacleCenter[2], float* obstacleRadius);
    // On the walkable area and outside every obstacle.
    bool (*pointIsFree)(const MapPoint& point);
    // Points walked from `from` along direction; returns their count (<= maxPoints).
    unsigned (*walkDirection)(const MapPoint& from, const Vec2& direction, unsigned maxPoints, MapPoint* points);
    // Walking distance, capped at limit + 1.
    float (*pathDistance)(const MapPoint& from, const MapPoint& to, float limit, uint32_t flags);
    // A path from `from` to `to` (the start not included); returns the point count.
    unsigned (*findPath)(const MapPoint& from, const MapPoint& to, float limit, unsigned maxPoints, MapPoint* points);
};
void AgentSetMapQueries(const AgentMapQueries* queries);
// The queries in force, for client modules that plan walks on the same map.
const AgentMapQueries& AgentGetMapQueries();
