// What walking asks of its neighbours: the character client, the agents,
// the camera, the map, the keyboard and the event timers.  The program row
// (gmwalklinks.cpp) binds the real modules; tests put a recording table in
// its place.
#pragma once

#include "vx/ui/game/gmwalk.h"

#include "base/rtl/links.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/map/map.h"

struct GmWalkLinks {
    AgentId (*playerGetAgent)(uint32_t playerId);
    bool (*agentIsValid)(AgentId agent);
    void (*agentGetPosition)(AgentId agent, MapPoint* out);
    void (*agentGetVelocity)(AgentId agent, Vec2* out);
    void (*agentGetFacing)(AgentId agent, Vec2* out);
    // The character client: the walk it follows by itself ((0, 0) none) and
    // its requests (59 with send, 60, 69, 70; turning and facing are local).
    void (*charGetMoveDirection)(Vec2* out);
    void (*charWalkDirection)(const Vec2& direction, float length, float forward, float sideways, bool send);
    void (*charWalkToPoint)(const MapPoint& point);
    void (*charReportPosition)();
    void (*charTurn)(float rate);
    void (*charFaceDirection)(const Vec2& direction);
    void (*charMapPoint)(const MapPoint& point);
    // The camera.
    void (*camSetMode)(uint32_t mode, uint32_t value);
    void (*camGetDirection)(float direction[3]);
    bool (*camIsFreeLook)();
    void (*camNoteWalk)();
    // A screen point of the game view (-1..1) as a ray from the near to the
    // far plane, under the camera the game view applied; the first hit of a
    // ray with the map.
    void (*screenRay)(const Vec2& point, Vec3* nearPoint, Vec3* farPoint);
    bool (*mapIntersect)(const Vec3& start, const Vec3& direction, MapPoint* hit);
    void (*selectSetCursor)(const MapPoint& point);
    // Whether an OS key bound to the action is held.
    bool (*keyHeld)(uint32_t action);
    void (*registerKey)(FrameId frame, uint32_t action);
    uint32_t (*nowMs)();
    void (*timerAdd)(float seconds, EventHandler handler, uintptr_t param);
    void (*timerRemove)(EventHandler handler, uintptr_t param);
};
template <> const GmWalkLinks TLinks<GmWalkLinks>::program;

// The latch timer's work (its handler passes the latch number on); a latch
// of GMWALK_LATCHES or more is logged and ignored.
constexpr uint32_t GMWALK_LATCHES = 7;
void GmWalkOnLatchTimer(uintptr_t latch);
