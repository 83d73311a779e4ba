// The commanders: seven agent commanders and eight pet commanders open,
// whose agents' health and energy change every frame, per frame on the
// recording back end, against the same fifteen agents' status controls
// alone (the ratio; the doll, effects displays and skill bar included).
// The agents are the agent view's stored characters without views; an
// empty archive stands in for the art and the device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/ui/game/gmagentcommander.h"
#include "vx/ui/game/gmpetcommander.h"
#include "vx/ui/game/hud/gmagentstatus.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned HEROES = 7, PETS = 8, AGENTS = HEROES + PETS;
constexpr uint32_t STATUS_STYLE = AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY |
                                  AGENT_STATUS_STYLE_SHOW_VALUES;

void SetStats(unsigned frame) {
    for (AgentId agent = 1; agent <= AGENTS; ++agent) {
        const float f = 0.3f + 0.01f * (float)((frame + agent) % 50);
        AvSetStatServer(agent, IAgentView::AV_CHAR_STAT_HEALTH, f, 0.01f);
        AvSetStatLocal(agent, IAgentView::AV_CHAR_STAT_HEALTH, f);
        AvSetStatServer(agent, IAgentView::AV_CHAR_STAT_ENERGY, 1 - f, 0.02f);
        AvSetStatLocal(agent, IAgentView::AV_CHAR_STAT_ENERGY, 1 - f);
    }
}

Vec2 Place(unsigned i) { return Vec2{10.0f + 330 * (float)(i % 3), 60.0f + 140 * (float)(i / 3)}; }

}  // namespace

int main() {
    BenchUiSession ui(L"gmcommander", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    for (AgentId agent = 1; agent <= AGENTS; ++agent) {
        AvSetLevelNow(agent, 20);
        AvQueueStatMax(agent, IAgentView::AV_CHAR_STAT_HEALTH, 480);
        AvQueueStatMax(agent, IAgentView::AV_CHAR_STAT_ENERGY, 30);
    }
    SetStats(0);
    std::vector<FrameId> windows;
    for (unsigned i = 0; i < HEROES; ++i) {
        const FrameId f = FrameCreate(0, 0x20, 100 + (int32_t)i, GmAgentCommanderProc, 0, nullptr);
        FrameSetRect(f, Place(i), Vec2{320, 90});
        const uint32_t agent = i + 1;
        FrameSendMsg(f, GM_AGENT_COMMANDER_MSG_SET_AGENT, &agent, nullptr);
        windows.push_back(f);
    }
    for (unsigned i = 0; i < PETS; ++i) {
        const uint32_t words[1] = {HEROES + i + 1};
        const FrameId  f = FrameCreate(0, 0x20, 200 + (int32_t)i, GmPetCommanderProc, (uintptr_t)words, nullptr);
        FrameSetRect(f, Place(HEROES + i), Vec2{200, 52});
        windows.push_back(f);
    }
    BenchFramePass();
    unsigned frame = 0;
    auto pass = [&](unsigned) {
        SetStats(++frame);
        BenchFramePass();
    };
    const double commanders = BenchSecondsPerCall(pass);
    for (FrameId f : windows)
        FrameDestroy(f);
    BenchFramePass();

    std::vector<FrameId> bars;
    for (unsigned i = 0; i < AGENTS; ++i) {
        const FrameId f = FrameCreate(0, STATUS_STYLE, 300 + (int32_t)i, GmAgentStatusProc, i + 1, nullptr);
        FrameSetRect(f, Place(i), Vec2{240, 34});
        bars.push_back(f);
    }
    BenchFramePass();
    const double plain = BenchSecondsPerCall(pass);
    printf("%u agent and %u pet commanders open, values changing every frame: %8.3f us a frame; "
           "%u status controls alone: %8.3f us; ratio %.2f (goal 3 or less)\n",
           HEROES, PETS, commanders * 1e6, AGENTS, plain * 1e6, plain > 0 ? commanders / plain : 0);
    for (FrameId f : bars)
        FrameDestroy(f);
    BenchFramePass();
    return 0;
}
