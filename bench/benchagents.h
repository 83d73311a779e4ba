// Agents for the agent view's and the compass's benchmarks: one plain agent
// definition (id 1) whose agents heed no notice, agents made as the server's
// create message makes them, a flat world of no overlays under them, and
// model-less hostile character views.
#pragma once

#include "engine/agent/agmsg.h"
#include "engine/map/mapvis.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"

#include <string.h>

inline void BenchAgentNotify(const AgentNotify&) {}

inline void BenchAgentRegisterPlainDef() {
    AgentRegisterDef(1, [](AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
        *func = BenchAgentNotify;
        *object = nullptr;
    });
}

// An agent of definition 1 standing at (x, y) facing +x, radius 20.
inline void BenchAgentCreate(AgentId id, float x, float y, float maxSpeed = 300, uint32_t flags = 0) {
    AgentMsgCreate msg = {};
    msg.id = AGENT_MSG_CREATE;
    msg.agent = id;
    msg.agentDef = 1;
    msg.flags = flags;
    msg.position[0] = x;
    msg.position[1] = y;
    msg.facingVector[0] = 1;
    msg.facingKind = 1;
    msg.maxSpeed = maxSpeed;
    msg.moveSpeed = 1;
    const float radius = 20;
    memcpy(&msg.boundingRadius, &radius, 4);
    AgentMsgDispatch(&msg);
}

// The agents' world over `world`: definition 1 registered, every cell of
// the map's visibility grid seen, and a flat map at altitude 0 whose
// overlays go nowhere in place of the map's ops; the caller clears them at
// the end.
inline MapRect s_benchFlatWorld;

inline const AvMapOps* BenchFlatWorld(const MapRect& world) {
    BenchAgentRegisterPlainDef();
    AgentSetWorldRect(world);
    MapVisSetAllVisible();
    s_benchFlatWorld = world;
    LinksSet<AvMapOps>(nullptr);
    static AvMapOps ops;
    ops = AvMapOps{
        [](MapRect* rect) {
            *rect = s_benchFlatWorld;
            return true;
        },
        [](const MapPoint&, float, float* altitude, Vec3* normal) {
            *altitude = 0;
            *normal = {0, 0, -1};
            return true;
        },
        [](const MapPoint&, float) { return 0.0f; },
        LinksGet<AvMapOps>().visibleCells,
        [](HMapOverlay, const MapPoint&, const float*) {},
        [](HMapOverlay, uint32_t) {},
        [](HMapOverlay) {},
    };
    LinksSet<AvMapOps>(&ops);
    return &ops;
}

inline uint32_t BenchHostile(AgentId) { return 3; }

// Character views without models, every one hostile to the player (so each
// is a target of the compass and the map), over fresh module hooks; the
// caller clears the character ops when its characters are gone.
inline void BenchModelLessHostileCharacters() {
    static IAgentView::AvCharOps charOps = {};
    charOps.compositeCreate = [](AgentId, uint32_t, uint32_t, uint32_t) { return (HModel) nullptr; };
    AvModuleHooksReset();
    AvCharInstallHooks();
    AvModuleHooksGet()->charAllegiance = BenchHostile;
    LinksSet<IAgentView::AvCharOps>(&charOps);
    AvInitialize();
}
