// The server's agent messages from arbitrary bytes, with the local world's
// frames and the player's commands between them.  The input is a sequence of
// records:
//   a byte below 0x80: a frame of that many ms, then a length byte and that
//     many bytes of game-protocol wire data (the client's decoder keeps its
//     state across records, as a connection does);
//   a byte 0x80 + op: a command of the player (op mod 8) on agent
//     (next byte mod 8), with two more bytes of arguments.
// The world is 0..8000 square with two circle obstacles.  After the script
// every agent is cleared: the agent count and the history return to nothing,
// and memory stays bounded by the id limit.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agint.h"
#include "net/msg/msgcatalog.h"
#include "fuzz/targets/msgrecords.h"
#include "tests/agent/agentcircles.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const std::vector<agentcircles::Circle> kCircles = { { 2000, 2000, 150 }, { 5000, 3000, 60 } };

unsigned s_notices;

// Client modules react as the real ones may: a walk ended, walk again.
void Callback(const AgentNotify& n) {
    ++s_notices;
    if ((n.code == AGENT_NOTIFY_MOVE_ARRIVED || n.code == AGENT_NOTIFY_MOVE_STOPPED) && n.value == 1 &&
        AgentIsValid(n.targetAgent))
        AgentMoveToPoint(n.targetAgent, MapPoint{ 4000, 4000, 0, nullptr }, 0.5f, 1, 2);
}

void Factory(AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Callback;
    *object = nullptr;
}

int Sink(unsigned, const void* msg, void*) { return AgentMsgDispatch(msg); }

void Command(unsigned op, AgentId agent, uint8_t a, uint8_t b) {
    if (op == 7) {
        AgentClearAll((a & 1) != 0);
        return;
    }
    if (op == 6) {
        AgentResyncAll();
        return;
    }
    if (!AgentIsValid(agent))
        return;
    MapPoint target = { a * 32.0f, b * 32.0f, 0, nullptr };
    switch (op) {
    case 0: AgentMoveToPoint(agent, target, fminf(0.01f + (b % 100) * 0.01f, 1.0f), a % 16, 1); break;
    case 1: AgentStop(agent, a); break;
    case 2: AgentRotateTo(agent, a == 255 ? INFINITY : (a - 128) / 41.0f, 0.001f + b, a); break;
    case 3: AgentStopRotation(agent, a); break;
    case 4: AgentSetFacing(agent, Vec2{ a - 128.0f, b - 128.0f }, b % 16); break;
    case 5: AgentReleaseControl(agent); break;
    }
    MapPoint p;
    Vec2 v;
    AgentGetPosition(&p, agent);
    AgentGetFacingVector(&v, agent);
    AgentGetVelocity(&v, agent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static bool once = [] {
        MsgCatalogSetSink(MSG_MODULE_AGENT, Sink);
        agentcircles::Use(&kCircles);
        return true;
    }();
    (void)once;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (AgentDef def = 1; def <= 5; ++def)
        AgentRegisterDef(def, Factory);
    AgentSetWorldRect(MapRect{ 0, 0, 8000, 8000 });

    FuzzMsgRecords<3>(data, size,
                      [](unsigned op, const uint8_t* bytes) { Command(op, bytes[0] % 8, bytes[1], bytes[2]); });

    AgentClearAll(true);
    AgentContext* agents = IAgent::Ctx();
    ASSERT_TEXT(agents->track.AgentCount() == 0, "every agent deleted");
    ASSERT_TEXT(agents->track.HistoryBlockCount() == 0, "the history freed");
    ASSERT_TEXT(agents->notifyQueue.IsEmpty(), "every notification told");
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w)
        ASSERT_TEXT(agents->world[w].agentArray.Count() <= AGENT_ID_LIMIT, "arrays bounded by the id limit");
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
