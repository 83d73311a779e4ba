// Agents.  Goals: 1,000 colliding walkers in a 100,000-unit square world
// advance in a mean of at most 0.3 ms per 16-ms frame (beside a plain
// all-pairs contact test of the same positions, which finds contacts only
// when they have happened); the server's move message (41) handled at 1 M/s
// or more over 1,000 agents.  The same walkers packed twenty-five times
// denser show what crowding costs.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"
#include "tests/agent/agentcircles.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

const unsigned kAgents = BenchQuick() ? 100 : 1000;
constexpr float    kWorld = 100000;

std::vector<AgentId> s_again;
void Callback(const AgentNotify& n) {
    if (n.code == AGENT_NOTIFY_MOVE_ARRIVED || n.code == AGENT_NOTIFY_MOVE_STOPPED)
        s_again.push_back(n.targetAgent);
}
void Factory(AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Callback;
    *object = nullptr;
}

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A world of standing walkers spread over `side` units square.
void MakeScene(std::mt19937& random, float side) {
    std::uniform_real_distribution<float> place(1000, 1000 + side);
    for (AgentId id = 1; id <= kAgents; ++id) {
        AgentMsgCreate m = {};
        m.id = AGENT_MSG_CREATE;
        m.agent = id;
        m.agentDef = 1;
        m.flags = AGENT_FLAG_COLLIDE;
        m.position[0] = place(random);
        m.position[1] = place(random);
        m.facingVector[0] = 1;
        m.facingKind = 1;
        m.maxSpeed = 300;
        m.moveSpeed = 1;
        m.boundingRadius = Bits(20);
        AgentMsgDispatch(&m);
    }
}

// Walkers in `side` units square, each walking to random points and
// again when it arrives or is stopped; prints the mean advance a frame
// beside the all-pairs contact test of the same positions.
void RunWalkers(std::mt19937& random, float side, const char* what) {
    MakeScene(random, side);
    std::uniform_real_distribution<float> place(1000, 1000 + side);
    auto walk = [&](AgentId id) {
        AgentMoveToPoint(id, MapPoint{ place(random), place(random), 0, nullptr }, 1, 1, id);
    };
    for (AgentId id = 1; id <= kAgents; ++id)
        walk(id);
    using Clock = std::chrono::steady_clock;
    const unsigned frames = BenchQuick() ? 30 : 3000;
    double advance = 0, pairs = 0;
    unsigned restarts = 0;
    uint64_t contacts = 0;
    std::vector<Vec2> p(kAgents + 1);
    for (unsigned f = 0; f < frames; ++f) {
        AgentMsgTime time = { AGENT_MSG_ADVANCE, 16 };
        AgentMsgDispatch(&time);
        Clock::time_point t0 = Clock::now();
        AgentAdvance(16);
        advance += std::chrono::duration<double>(Clock::now() - t0).count();
        restarts += (unsigned)s_again.size();
        std::vector<AgentId> again;
        again.swap(s_again);
        for (AgentId id : again)
            if (AgentIsValid(id))
                walk(id);
        // The all-pairs test: every agent against every other, each frame.
        Clock::time_point t1 = Clock::now();
        for (AgentId id = 1; id <= kAgents; ++id)
            AgentGetPosition2d(&p[id], id);
        for (unsigned a = 1; a <= kAgents; ++a)
            for (unsigned b = a + 1; b <= kAgents; ++b) {
                float dx = p[a].x - p[b].x, dy = p[a].y - p[b].y;
                contacts += dx * dx + dy * dy < 96.0f * 96.0f;
            }
        pairs += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    printf("agent advance, %s: %u walkers, %u frames of 16 ms: mean %.4f ms a frame; %u walks ended and began again\n",
           what, kAgents, frames, advance * 1000 / frames, restarts);
    printf("  all-pairs contact test of the same positions: mean %.4f ms a frame (%llu pairs within reach)\n",
           pairs * 1000 / frames, (unsigned long long)contacts);
    AgentClearAll(true);
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    agentcircles::Use(nullptr);
    AgentRegisterDef(1, Factory);
    AgentSetWorldRect(MapRect{ 0, 0, kWorld, kWorld });
    std::mt19937 random(5);
    RunWalkers(random, kWorld - 2000, "the whole world (goal <= 0.3 ms)");
    RunWalkers(random, 20000, "packed into 20,000 units square");

    // Message 41 over 1,000 standing agents, each moved to a new point.
    MakeScene(random, kWorld - 2000);
    std::uniform_real_distribution<float> place(1000, kWorld - 1000);
    std::vector<AgentMsgMove> moves(4096);
    for (unsigned i = 0; i < moves.size(); ++i)
        moves[i] = AgentMsgMove{ AGENT_MSG_MOVE, 1 + i % kAgents, { place(random), place(random) }, 0, 0, 0 };
    double seconds = BenchSecondsPerCall([&](unsigned call) { AgentMsgDispatch(&moves[call % moves.size()]); });
    printf("message 41 handler: %.2f M messages/s over %u agents (goal >= 1)\n", 1e-6 / seconds, kAgents);

    AgentClearAll(true);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
