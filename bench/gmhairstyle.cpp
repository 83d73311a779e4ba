// The stylist's frame with every picker filled: the window over a character
// of the benchmark's figure data, its four pickers holding one icon (a
// figure) per face, hair style, hair colour and skin colour the tables offer
// that profession, per frame on the recording back end: processor ms (the
// thread's time) and draw calls, against the same number of composite
// figures drawn by the agent view (its update and draw, and the device's
// render of the models it hands over) in a frame of their own (the ratios).
// The composite data is the tests' writer's, stored in the benchmark's
// archive with the demo's forms; the device's commands are counted and
// dropped.
#include "benchagents.h"
#include "benchdraws.h"
#include "benchforms.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/agent/agmsg.h"
#include "engine/controls/ctlframelist.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/composite/cpsapi.h"
#include "vx/ui/game/gmhairstyle.h"
#include "vx/ui/game/gmmercenaryroster.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned CHOICES = 64;  // parts for every index a picker can show
constexpr int32_t  PICKERS[] = {GM_HAIR_CHILD_FACE_PICKER, GM_HAIR_CHILD_STYLE_PICKER, GM_HAIR_CHILD_COLOR_PICKER,
                                GM_HAIR_CHILD_SKIN_PICKER};
constexpr uint32_t KINDS[] = {CHAR_APPEARANCE_FACE_TYPE, CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_HAIR_COLOR,
                              CHAR_APPEARANCE_SKIN_COLOR};
constexpr float    WORLD = 4000;

uint32_t s_word;

// Processor seconds (the thread's own time, so the machine's other work does
// not count: frames run until half a second of it has passed; wall time in
// the short pass, whose few frames the thread's clock cannot resolve) and
// draw calls a frame.
struct Cost {
    double   seconds;
    unsigned draws;
};
template <class Pass> Cost PerFrame(Pass pass) {
    for (unsigned i = 0; i < 8; ++i)
        pass();
    const unsigned draws = g_benchDraws;
    if (BenchQuick()) {
        unsigned     frames = 0;
        const double wall = BenchSecondsPerCall([&](unsigned) {
            pass();
            ++frames;
        });
        return {wall, (g_benchDraws - draws) / frames};
    }
    const double start = BenchThreadCpuSeconds();
    unsigned     frames = 0;
    double       spent = 0;
    while (spent < 0.5) {
        for (unsigned i = 0; i < 64; ++i)
            pass();
        frames += 64;
        spent = BenchThreadCpuSeconds() - start;
    }
    return {spent / frames, (g_benchDraws - draws) / frames};
}

// The icons the window's pickers hold, and the appearance word each shows.
std::vector<uint32_t> Icons(FrameId window) {
    std::vector<uint32_t> words;
    for (size_t p = 0; p < sizeof(PICKERS) / sizeof(PICKERS[0]); ++p) {
        const FrameId list = GmPortraitStripList(FrameGetChild(window, PICKERS[p]));
        for (uint32_t i = 0; list && CtlFrameListGetItemFrameId(list, (int32_t)i); ++i)
            words.push_back(CharDataAppearanceReplace(s_word, KINDS[p], i));
    }
    return words;
}

// The agent view's characters, each a composite figure of one of the words.
std::vector<uint32_t>   s_figureWords;
std::vector<HComposite> s_figures;

HModel FigureCreate(AgentId agent, uint32_t, uint32_t, uint32_t) {
    static const float origin[3] = {0, 0, 0};
    HModel             model = nullptr;
    const uint32_t     word = agent && agent <= s_figureWords.size() ? s_figureWords[agent - 1] : s_word;
    if (HComposite composite = CpsPlayerCreate(CPS_CREATE_FULL_DETAIL | CPS_CREATE_LINK_READY, 0, word, origin, &model,
                                               nullptr))
        s_figures.push_back(composite);
    return model;
}

// The same figures standing in rows before the agent view's camera, drawn a
// frame at a time.
Cost AgentViewFigures(HGrDevice device, const std::vector<uint32_t>& words) {
    s_figureWords = words;
    BenchFlatWorld(MapRect{0, 0, WORLD, WORLD});
    static IAgentView::AvCharOps charOps = {};
    charOps.compositeCreate = FigureCreate;
    AvModuleHooksReset();
    AvCharInstallHooks();
    LinksSet<IAgentView::AvCharOps>(&charOps);
    AvInitialize();
    const AgentId count = (AgentId)words.size();
    for (AgentId id = 1; id <= count; ++id) {
        BenchAgentCreate(id, WORLD / 2 + 60.0f * (float)((id - 1) % 16) - 450, WORLD / 2 + 80.0f * (float)((id - 1) / 16));
        AvCreateChar(id, 0, id);
    }
    const Vec3 eye = {WORLD / 2, WORLD / 2 - 900, -700}, target = {WORLD / 2, WORLD / 2 + 200, 0};
    AvSetCamera(eye, target);
    TArray<HGrModel> models;
    const Cost cost = PerFrame([&] {
        AgentMsgTime advance = {AGENT_MSG_ADVANCE, 16};
        AgentMsgDispatch(&advance);
        models.Clear();
        uint32_t before = 0, drawn = 0;
        AvUpdate(0.016f);
        AvDraw(0.016f, &models, &before, &drawn);
        CpsPollPending();
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {0, 0, -1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 10000.0f, 1.333f, GR_PERSPECTIVE_VERTICAL);
        if (models.Count()) {
            GrModelCaptureTransforms(models.Count(), models.Ptr());
            GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrDeviceEndFrame(device);
    });
    for (AgentId id = 1; id <= count; ++id)
        AvDestroyChar(id);
    AvDestroy();
    LinksSet<IAgentView::AvCharOps>(nullptr);
    LinksSet<AvMapOps>(nullptr);
    for (HComposite c : s_figures)
        HandleClose(c);
    s_figures.clear();
    return cost;
}

}  // namespace

int main() {
    BenchUiSession ui(L"gmhairstyle", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    if (!BenchStoreDemoForms(ui.archive.archive, "texture 144524 tga 32 32 panel\ntexture 257163 tga 32 32 panel\n") ||
        !BenchFigureData(ui.archive.archive, 0x3A100, 0x3A101, CHOICES)) {
        printf("gmhairstyle: no forms or no figure data\n");
        return 1;
    }
    IGrDeviceSetExecutor(BenchCountDrawsExecute);
    s_word = BenchFigureAppearance();
    CharCliLinks links = LinksProgram<CharCliLinks>();
    links.cpsGetSummary = [] { return s_word; };
    const TLinksSwap<CharCliLinks> swap(links);

    const FrameId window = BenchFrameCreateAt(0, 0, 1, GmHairStyleProc, Vec2{200, 100}, Vec2{620, 560});
    for (unsigned i = 0; i < 30; ++i) {
        BenchFramePass();
        CpsPollPending();
    }
    const std::vector<uint32_t> icons = Icons(window);
    const Cost stylist = PerFrame([] {
        BenchFramePass();
        CpsPollPending();
    });
    BenchFrameDestroy(window);

    const Cost figures = AgentViewFigures(ui.frames.device, icons);
    printf("the stylist with %zu icons, each a figure: %8.3f ms and %u draw calls a frame; the same %zu composite "
           "figures in the agent view: %8.3f ms and %u draw calls; ratios %.2f and %.2f\n",
           icons.size(), stylist.seconds * 1e3, stylist.draws, icons.size(), figures.seconds * 1e3, figures.draws,
           figures.seconds > 0 ? stylist.seconds / figures.seconds : 0,
           figures.draws ? (double)stylist.draws / figures.draws : 0);
    CpsShutdown();
    CpsDataClear();
    // Every picker filled, a figure drawn for each picker (those scrolled out
    // of a strip's view are not) and every agent view figure drawn, or the
    // figures time less than the window.
    return icons.size() >= 4 && stylist.draws >= 4 && figures.draws >= icons.size() ? 0 : 1;
}
