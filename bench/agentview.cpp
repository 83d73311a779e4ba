// The agent view's frame: AvUpdate and AvDraw over 500 gadget views (goal:
// 1 ms or less together), their models animated through a back end that
// drops its records; the views stand spread over 6,000 units around the
// camera, a tenth of them turning, so some fade and some fall outside the
// drawn cells.
#include "benchmodel.h"
#include "benchtime.h"
#include "engine/agent/agmsg.h"
#include "engine/map/mapvis.h"
#include "engine/model/mdlmat.h"
#include "vx/agentview/avagent.h"
#include "../tests/model/mdlwriter.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>

namespace {

constexpr uint32_t VIEWS = 500;
constexpr float    WORLD = 20000;

HModel s_model;

class BenchView : public IAgentView::CAgent {
public:
    BenchView(AgentId agent) : CAgent(agent, AV_TYPE_GADGET) { SetModel(s_model); }
    bool Draw(bool culled, float elapsed, TArray<HGrModel>* models) override {
        if (culled || !m_model)
            return false;
        UpdateAlpha();
        ModelAnimate(m_model, elapsed, m_alpha ? models : nullptr, 0);
        m_flags |= IAgentView::AV_AGENT_FLAG_DRAWN;
        return true;
    }
};

IAgentView::CAgent* MakeGadget(AgentId agent, uint32_t) { return new BenchView(agent); }

void Notify(const AgentNotify&) {}
void Factory(AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Notify;
    *object = nullptr;
}

bool Rect(MapRect* rect) {
    *rect = {0, 0, WORLD, WORLD};
    return true;
}
bool Altitude(const MapPoint&, float, float* altitude, Vec3* normal) {
    *altitude = 0;
    *normal = {0, 0, -1};
    return true;
}
float GetAltitude(const MapPoint&, float) { return 0; }
void OverlayUpdate(HMapOverlay, const MapPoint&, const float*) {}
void OverlayColor(HMapOverlay, uint32_t) {}
void OverlayClose(HMapOverlay) {}

}  // namespace

int main() {
    BenchModelSetup setup;
    if (!BenchModelStart(&setup))
        return 1;
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, 20, 72, 0}};
    std::wstring path = BenchWriteTempFile(L"vx_bench_agentview.mdl", mdlwriter::Build(m));
    const float origin[3] = {0, 0, 0};
    s_model = ModelCreatePlain(path.c_str(), origin);
    ModelMtlForceReady(true);

    AgentRegisterDef(1, Factory);
    AgentSetWorldRect(MapRect{0, 0, WORLD, WORLD});
    // The map's visibility grid with every cell seen.
    MapVisSetAllVisible();
    AvSetMapOps(nullptr);
    const AvMapOps ops = {Rect, Altitude, GetAltitude, ManagerMapOps()->visibleCells, OverlayUpdate, OverlayColor,
                          OverlayClose};
    AvSetMapOps(&ops);
    AvModuleHooksGet()->createGadget = MakeGadget;
    AvInitialize();

    std::mt19937                          random(11);
    std::uniform_real_distribution<float> place(WORLD / 2 - 3000, WORLD / 2 + 3000);
    for (AgentId id = 1; id <= VIEWS; ++id) {
        AgentMsgCreate msg = {};
        msg.id = AGENT_MSG_CREATE;
        msg.agent = id;
        msg.agentDef = 1;
        msg.position[0] = place(random);
        msg.position[1] = place(random);
        msg.facingVector[0] = 1;
        msg.facingKind = 1;
        msg.maxSpeed = 100;
        msg.moveSpeed = 1;
        const float radius = 20;
        memcpy(&msg.boundingRadius, &radius, 4);
        AgentMsgDispatch(&msg);
        AvCreateGadget(id, 1);
    }
    AvSetCamera({WORLD / 2, WORLD / 2 - 400, -600}, {WORLD / 2, WORLD / 2, 0});

    TArray<HGrModel> models;
    uint32_t         before = 0, count = 0;
    double seconds = BenchSecondsPerCall([&](unsigned call) {
        // A tenth of the views turn a little every frame.
        const float angle = 0.05f * (float)(call % 64);
        for (AgentId id = 1; id <= VIEWS; id += 10)
            AgentSetFacing(id, {cosf(angle), sinf(angle)}, 1);
        models.Clear();
        AvUpdate(0.016f);
        AvDraw(0.016f, &models, &before, &count);
    });
    printf("AvUpdate + AvDraw, %u gadget views (%u models drawn): %.3f ms a frame (goal 1)\n", VIEWS, count,
           seconds * 1e3);

    AvDestroy();
    HandleClose(s_model);
    BenchModelEnd(&setup);
    return 0;
}
