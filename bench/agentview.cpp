// The agent view's frame: AvUpdate and AvDraw over 500 gadget views (goal:
// 1 ms or less together), their models animated through a back end that
// drops its records; the views stand spread over 8,000 units around the
// camera, a tenth of them turning, so some fade and some fall outside the
// drawn cells.  Then character views: the per-frame update of 200 walking
// and attacking characters (goal 2 ms), and the selection's scoring over 500
// candidates (goal 0.1 ms).  Picking: AvPick over the 500 gadget views
// with their models (goal 0.3 ms) beside a brute-force ray-cylinder test of
// every view.  Last the effect modules: a footprint added at each footstep
// (goal 20 µs), and a frame of 32 characters with their shadows rendered at
// detail 4 beside the same frame without shadows.
#include "benchagents.h"
#include "benchmodel.h"
#include "benchtime.h"
#include "engine/agent/agmsg.h"
#include "engine/model/mdlmat.h"
#include "engine/gr/grtrans.h"
#include "vx/agentview/avagent.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/agentview/avfx.h"
#include "../tests/model/mdlwriter.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr uint32_t VIEWS = 500;
constexpr float    WORLD = 20000;

std::wstring s_modelPath;

// Each view its own instance of the model, as in the game: one shared
// instance would be placed and faded by every view in turn.

class BenchView : public IAgentView::CAgent {
public:
    BenchView(AgentId agent) : CAgent(agent, AV_TYPE_GADGET) {
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreatePlain(s_modelPath.c_str(), origin);
        SetModel(model);
        if (model)
            HandleClose(model);
    }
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

std::wstring s_charModelPath;
HModel CharModel(AgentId, uint32_t, uint32_t, uint32_t) {
    const float origin[3] = {0, 0, 0};
    return ModelCreatePlain(s_charModelPath.c_str(), origin);
}

// A character model: idle, walk and attack sequences of a second, the
// attack hitting at 0.4 s.
std::wstring WriteCharModel() {
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, 20, 72, 0}};
    m.skeleton.sequences.clear();
    const uint32_t ids[] = {0x33E46F23, 0x3712868A, 0x365BEA51, 0x365BE353, 0x337C96C1, 0x3001DCFE};
    std::vector<uint32_t> sorted;
    for (uint32_t id : ids)
        sorted.push_back(AvSeqLetterCode(id, 'u'));
    std::sort(sorted.begin(), sorted.end());
    m.skeleton.markers = {{40000, 1}};
    for (uint32_t id : sorted) {
        mdlwriter::Sequence q;
        q.id = id;
        if (id == AvSeqLetterCode(0x337C96C1, 'u') || id == AvSeqLetterCode(0x3001DCFE, 'u'))
            q.endMarker = 1;
        m.skeleton.sequences.push_back(q);
    }
    return BenchWriteTempFile(L"vx_bench_agentchar.mdl", mdlwriter::Build(m));
}

void BenchCharacters(const AvMapOps* ops) {
    constexpr uint32_t CHARS = 200, CANDIDATES = 500;
    s_charModelPath = WriteCharModel();
    AvModuleHooksReset();
    LinksSet<AvMapOps>(ops);
    AvCharInstallHooks();
    AvModuleHooksGet()->charAllegiance = BenchHostile;
    IAgentView::AvCharOps charOps = {};
    charOps.compositeCreate = CharModel;
    LinksSet<IAgentView::AvCharOps>(&charOps);
    AvInitialize();
    std::mt19937                          random(95);
    std::uniform_real_distribution<float> place(WORLD / 2 - 1000, WORLD / 2 + 1000);
    for (AgentId id = 1; id <= CANDIDATES; ++id) {
        const float x = place(random), y = place(random);
        BenchAgentCreate(id, x, y, 300);
        AvCreateChar(id, 0);
        if (IAgentView::CCharAgent* view = AvCharFind(id))
            view->SetAttackSpeed(1.0f, 1.0f);
    }
    AvSetCamera({WORLD / 2, WORLD / 2 - 400, -600}, {WORLD / 2, WORLD / 2, 0});
    ManagerSetFocusPoint({WORLD / 2, WORLD / 2, 0});
    double pick = BenchSecondsPerCall([&](unsigned) { (void)SelectFindBest(); });
    printf("SelectFindBest over %u candidates: %.4f ms (goal 0.1)\n", CANDIDATES, pick * 1e3);
    for (AgentId id = CHARS + 1; id <= CANDIDATES; ++id)
        AvDestroyChar(id);

    // Each character walks to a new point every 2 s and attacks its
    // neighbour once a second, with a hit, damage and its recovery.
    uint32_t frame = 0;
    double seconds = BenchSecondsPerCall([&](unsigned) {
        ++frame;
        for (AgentId id = 1 + frame % 60; id <= CHARS; id += 60) {
            if (frame % 120 < 60) {
                AgentMsgMove move = {AGENT_MSG_MOVE, id, {place(random), place(random)}, 0, 0, 0};
                AgentMsgDispatch(&move);
            } else {
                const AgentId target = id % CHARS + 1;
                AvCharQueueAttack(id, target, 0);
                AvCharQueueStrikeHit(id);
                AvCharQueueDamage(target, id, -0.01f, 0, 0);
                AvCharQueueStrikeEnd(id);
            }
        }
        AgentMsgTime advance = {AGENT_MSG_ADVANCE, 16};
        AgentMsgDispatch(&advance);
        AvUpdate(0.016f);
    });
    uint32_t busy = 0;
    for (AgentId id = 1; id <= CHARS; ++id)
        if (const IAgentView::CCharAgent* view = AvCharFind(id))
            busy += (view->m_actionState & IAgentView::AV_CHAR_STATE_MOVING) || view->m_animation >= 35;
    printf("AvUpdate, %u walking and attacking characters: %.3f ms a frame (goal 2); %u busy at the end, %u triggers\n",
           CHARS, seconds * 1e3, busy, AvTriggerCount());
    AvDestroy();
    LinksSet<IAgentView::AvCharOps>(nullptr);
}

// Overlays of no map: handles that go nowhere.
HMapOverlay FakeOverlay(float, HGrTexture, uint32_t) { return (HMapOverlay)(uintptr_t)0x10; }
HMapOverlay FakeOverlayRect(const MapRect&, HGrTexture, uint32_t) { return (HMapOverlay)(uintptr_t)0x10; }
void FakeRect(HMapOverlay, const MapRect&) {}
void FakeRadius(HMapOverlay, float) {}
void FakeTexture(HMapOverlay, HGrTexture) {}
uint32_t RenderTargets() { return 0x80000; }

void BenchEffects(const AvMapOps* ops) {
    AvFxOps fx = LinksProgram<AvFxOps>();
    fx.overlayCreate = FakeOverlay;
    fx.overlayCreateRect = FakeOverlayRect;
    fx.overlaySetRect = FakeRect;
    fx.overlaySetRadius = FakeRadius;
    fx.overlaySetTexture = FakeTexture;
    fx.capabilities = RenderTargets;
    LinksSet<AvFxOps>(&fx);
    AvModuleHooksReset();
    LinksSet<AvMapOps>(ops);
    AvCharInstallHooks();
    AvFxInstallHooks();
    AvModuleHooksGet()->charAllegiance = BenchHostile;
    IAgentView::AvCharOps charOps = {};
    charOps.compositeCreate = CharModel;
    LinksSet<IAgentView::AvCharOps>(&charOps);
    AvShadowSetDetail(4);
    AvInitialize();

    // A walk across the map: a footstep every 20 units, through many regions.
    float x = 100.0f;
    double step = BenchSecondsPerCall([&](unsigned call) {
        x += 20.0f;
        if (x > WORLD - 100.0f)
            x = 100.0f;
        const float y = 100.0f + 37.0f * (float)(call % 500);
        AvFootprintAdd({x, y, 0, 0}, {x, y, -1.0f}, {0.6f, 0.8f}, 1.0f, 2 + call % 2);
    });
    printf("AvFootprintAdd: %.2f us a footstep (goal 20); %u regions\n", step * 1e6, AvFootprintRegionCount());

    constexpr uint32_t CASTERS = 32;
    std::mt19937                          random(7);
    std::uniform_real_distribution<float> place(WORLD / 2 - 600, WORLD / 2 + 600);
    for (AgentId id = 1; id <= CASTERS; ++id) {
        BenchAgentCreate(id, place(random), place(random), 300);
        AvCreateChar(id, 0);
    }
    AvSetControlledAgent(1);
    AvSetCamera({WORLD / 2, WORLD / 2 - 400, -600}, {WORLD / 2, WORLD / 2, 0});
    TArray<HGrModel> models;
    uint32_t         before = 0, count = 0;
    auto frame = [&](unsigned) {
        AgentMsgTime advance = {AGENT_MSG_ADVANCE, 16};
        AgentMsgDispatch(&advance);
        models.Clear();
        AvUpdate(0.016f);
        AvDraw(0.016f, &models, &before, &count);
    };
    for (int32_t detail : {4, 0}) {
        AvShadowSetDetail(detail);
        for (unsigned i = 0; i < 60; ++i)
            frame(i);  // the ranking and its transitions settle
        const double seconds = BenchSecondsPerCall(frame);
        printf("AvUpdate + AvDraw, %u characters, shadow detail %d: %.3f ms a frame\n", CASTERS, detail,
               seconds * 1e3);
    }
    AvDestroy();
    LinksSet<IAgentView::AvCharOps>(nullptr);
    LinksSet<AvFxOps>(nullptr);
}

}  // namespace

int main() {
    BenchModelSetup setup;
    if (!BenchModelStart(&setup))
        return 1;
    mdlwriter::Model m;
    m.skeleton.cylinders = {{1, 20, 72, 0}};
    s_modelPath = BenchWriteTempFile(L"vx_bench_agentview.mdl", mdlwriter::Build(m));
    ModelMtlForceReady(true);

    const AvMapOps* ops = BenchFlatWorld(MapRect{0, 0, WORLD, WORLD});
    AvModuleHooksGet()->createGadget = MakeGadget;
    AvInitialize();

    std::mt19937                          random(11);
    std::uniform_real_distribution<float> place(WORLD / 2 - 4000, WORLD / 2 + 4000);
    for (AgentId id = 1; id <= VIEWS; ++id) {
        const float x = place(random), y = place(random);
        BenchAgentCreate(id, x, y, 100);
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

    // Picking from the same eye, the pointer sweeping the screen.
    const Vec3 eye = AvGetCameraEye();
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {WORLD / 2, WORLD / 2, 0}, {0, 0, -1});
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.333f, GR_PERSPECTIVE_VERTICAL);
    auto pointer = [](unsigned call, float* x, float* y) {
        *x = -0.9f + 1.8f * (float)(call % 37) / 36.0f;
        *y = -0.9f + 1.8f * (float)(call % 23) / 22.0f;
    };
    uint32_t picked = 0, pickCalls = 0;
    double pick = BenchSecondsPerCall([&](unsigned call) {
        float x, y;
        pointer(call, &x, &y);
        picked += AvPick(AV_TYPE_GADGET, x, y) != 0;
        ++pickCalls;
    });
    uint32_t hits = 0, bruteCalls = 0;
    double brute = BenchSecondsPerCall([&](unsigned call) {
        ++bruteCalls;
        float x, y;
        pointer(call, &x, &y);
        GrVec3 nearPoint, farPoint;
        GrTransformUnproject(&nearPoint, x, y, false);
        GrTransformUnproject(&farPoint, x, y, true);
        const Vec3 origin = {nearPoint.x, nearPoint.y, nearPoint.z};
        Vec3       direction;
        MathNormalize3(&direction, {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z});
        float best = 5000.0f;
        AgentId found = 0;
        for (AgentId id = 1; id <= VIEWS; ++id) {
            float d = best;
            if (IAgentView::CAgent* view = ManagerFindAgent(id); view && view->HitTest(origin, direction, &d)) {
                best = d;
                found = id;
            }
        }
        hits += found != 0;
    });
    printf("AvPick over %u gadget views with models: %.4f ms (goal 0.3; %u%% of the pointers pick); brute-force "
           "cylinder test of every view: %.4f ms (%u%% hit)\n",
           VIEWS, pick * 1e3, pickCalls ? picked * 100 / pickCalls : 0, brute * 1e3,
           bruteCalls ? hits * 100 / bruteCalls : 0);

    AvDestroy();
    BenchCharacters(ops);
    BenchEffects(ops);
    BenchModelEnd(&setup);
    return 0;
}
