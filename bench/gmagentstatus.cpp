// The agent status bars: 64 status controls with both bars (a full party
// with heroes and commanders) whose agents' health and energy change every
// frame, per control and frame, against 64 stat controls given a new value
// every frame (the ratio); the memory a steady frame asks for (none:
// unchanged values are not sent again), and what a changing frame asks for
// beside a stat control's (each changed bar builds new fill models).  The
// agents are the agent view's stored characters without views; an empty
// archive stands in for the art and the device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "base/rtl/mem.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/game/hud/gmagentstatus.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned CONTROLS = 64;
constexpr uint32_t STYLE = AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY |
                           AGENT_STATUS_STYLE_SHOW_VALUES | AGENT_STATUS_STYLE_HIGHLIGHT;

void SetStats(unsigned frame) {
    for (AgentId agent = 1; agent <= CONTROLS; ++agent) {
        const float f = 0.3f + 0.01f * (float)((frame + agent) % 50);
        AvSetStatServer(agent, IAgentView::AV_CHAR_STAT_HEALTH, f, 0.01f);
        AvSetStatLocal(agent, IAgentView::AV_CHAR_STAT_HEALTH, f);
        AvSetStatServer(agent, IAgentView::AV_CHAR_STAT_ENERGY, 1 - f, 0.02f);
        AvSetStatLocal(agent, IAgentView::AV_CHAR_STAT_ENERGY, 1 - f);
    }
}

// Memory requested a control and frame over 20 frames of body.
template <class Body> double RequestsPerControl(Body body) {
    const uint32_t before = MemGetRequestCount();
    for (unsigned i = 0; i < 20; ++i)
        body(i);
    return (double)(MemGetRequestCount() - before) / 20 / CONTROLS;
}

}  // namespace

int main() {
    BenchUiSession ui(L"gmagentstatus", BENCH_UI_PREFS);
    if (!ui.ready)
        return 1;
    for (AgentId agent = 1; agent <= CONTROLS; ++agent) {
        AvSetLevelNow(agent, 20);
        AvQueueStatMax(agent, IAgentView::AV_CHAR_STAT_HEALTH, 480);
        AvQueueStatMax(agent, IAgentView::AV_CHAR_STAT_ENERGY, 30);
    }
    SetStats(0);
    const uint32_t baseline = BenchRequestsOverPasses(20);
    std::vector<FrameId> controls;
    for (unsigned i = 0; i < CONTROLS; ++i) {
        const FrameId f = FrameCreate(0, STYLE, 100 + (int32_t)i, GmAgentStatusProc, i + 1, nullptr);
        FrameSetRect(f, Vec2{10.0f + 250 * (i % 4), 10.0f + 40 * (i / 4)}, Vec2{240, 34});
        controls.push_back(f);
    }
    BenchFramePass();
    const uint32_t steady = BenchRequestsOverPasses(20);
    unsigned frame = 0;
    auto statusFrame = [&](unsigned) {
        SetStats(++frame);
        BenchFramePass();
    };
    const double statusRequests = RequestsPerControl(statusFrame);
    const double status = BenchSecondsPerCall(statusFrame) / CONTROLS;
    for (FrameId f : controls)
        FrameDestroy(f);

    std::vector<FrameId> stats;
    for (unsigned i = 0; i < CONTROLS; ++i) {
        const FrameId f = FrameCreate(0, 0x300, 300 + (int32_t)i, UiCtlStatProc, 0, nullptr);
        FrameSetRect(f, Vec2{10.0f + 250 * (i % 4), 10.0f + 40 * (i / 4)}, Vec2{240, 34});
        stats.push_back(f);
    }
    BenchFramePass();
    auto plainFrame = [&](unsigned) {
        ++frame;
        for (unsigned i = 0; i < CONTROLS; ++i)
            UiCtlStatSetValue(stats[i], (int32_t)((frame + i) % 480));
        BenchFramePass();
    };
    const double plainRequests = RequestsPerControl(plainFrame);
    const double plain = BenchSecondsPerCall(plainFrame) / CONTROLS;
    printf("%u status controls with two bars, values changing every frame: %8.3f us a control and frame; "
           "%u stat controls set every frame: %8.3f us; ratio %.2f (goal 2 or less); "
           "memory requests over 20 steady frames: %u (goal 0; %u without the controls)\n",
           CONTROLS, status * 1e6, CONTROLS, plain * 1e6, plain > 0 ? status / plain : 0, steady, baseline);
    printf("  memory requests a control in a changing frame: %.1f status control, %.1f stat control\n",
           statusRequests, plainRequests);
    for (FrameId f : stats)
        FrameDestroy(f);
    BenchFramePass();
    return 0;
}
