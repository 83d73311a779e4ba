// The compass's per-frame work on a device that drops its commands.  The
// ribbon: 16 received strokes of 200 knots rebuilt every frame (the canvas's
// update with no ping or flag), against filling the same vertex and index
// counts as a plain quad strip into a dynamic set of the same format.  The
// targets: the dots of 300 hostile characters spread round the player (a
// third inside the dial), against AvManagerCollect of the seven agent groups
// over the same agents (what the update collects before it places dots).
#include "benchagents.h"
#include "benchframe.h"
#include "benchtime.h"

#include "base/rtl/time.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/compass/compasstargets.h"
#include "vx/ui/game/map/wmlayers.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <random>

namespace {

constexpr unsigned STROKES = 16, KNOTS = 200, AGENTS = 300;
constexpr float    WORLD = 20000;
constexpr uint32_t RIBBON_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
const FrameRectF   DIAL = {0, 26, 256, 282};

volatile uint32_t s_sink;

struct RibbonVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};

// Strokes arrive 16 knots a message: each a spiral of its own round the centre.
void AddStrokes(CompassCanvas* canvas) {
    for (uint32_t player = 1; player <= STROKES; ++player) {
        UiMsgCompassKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
        for (unsigned first = 0; first < KNOTS; first += CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT) {
            unsigned n = 0;
            for (unsigned k = first; k < KNOTS && n < CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT; ++k, ++n) {
                const float angle = 0.09f * (float)k + 0.4f * (float)player, radius = 4 + 0.18f * (float)k;
                knots[n] = {(int32_t)lroundf(radius * cosf(angle)), (int32_t)lroundf(radius * sinf(angle))};
            }
            CompassCanvasStrokeAdd(canvas, player, 1, n, knots);
        }
    }
}

void Ribbon() {
    const FrameId frame = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
    CompassCanvas* canvas = CompassCanvasCreate(frame, DIAL, nullptr);
    AddStrokes(canvas);
    // The clock stands still: the knots neither fade nor expire.
    double rebuild = BenchSecondsPerCall([&](unsigned call) {
        CompassCanvasUpdate(canvas, Vec2{0, 0}, Vec2{0, 1});
        s_sink = call;
    });
    const CompassCanvasInfo info = CompassCanvasInspect(canvas);
    HGrDynaset plain = GrDynasetCreate(RIBBON_FVF, 0);
    double strip = BenchSecondsPerCall([&](unsigned call) {
        RibbonVertex* v = (RibbonVertex*)GrDynasetLockVertices(plain, info.vertices);
        uint16_t* index = GrDynasetLockIndices(plain, info.indices);
        if (v)
            for (unsigned i = 0; i < info.vertices; ++i)
                v[i] = {(float)(i >> 1), (float)(i & 1) + (float)(call & 1), 0, 0xFFFFFFFF, 0.25f, (i & 1) * 0.5f};
        if (index)
            for (unsigned q = 0, k = 0; q + 6 <= info.indices; q += 6, k += 2) {
                const uint16_t tri[6] = {(uint16_t)k, (uint16_t)(k + 2), (uint16_t)(k + 1), (uint16_t)(k + 1),
                                         (uint16_t)(k + 2), (uint16_t)(k + 3)};
                memcpy(index + q, tri, sizeof(tri));
            }
        GrDynasetUnlockVertices(plain, GrVec3{0, 0, -1}, GrVec3{256, 256, 1});
        GrDynasetUnlockIndices(plain);
    });
    printf("compass ribbon: %u strokes of %u knots (%u vertices, %u indices) rebuilt %.1f us a frame; "
           "a plain quad strip of the same counts %.1f us; ratio %.2f\n",
           STROKES, KNOTS, info.vertices, info.indices, rebuild * 1e6, strip * 1e6, strip > 0 ? rebuild / strip : 0);
    HandleClose(plain);
    CompassCanvasDestroy(canvas);
    FrameDestroy(frame);
}

void Targets() {
    BenchFlatWorld(MapRect{-WORLD / 2, -WORLD / 2, WORLD / 2, WORLD / 2});
    BenchModelLessHostileCharacters();
    std::mt19937                          random(183);
    std::uniform_real_distribution<float> place(-7000, 7000);
    for (AgentId id = 1; id <= AGENTS; ++id) {
        const float x = place(random), y = place(random);
        BenchAgentCreate(id, x, y);
        AvCreateChar(id, 0);
    }
    AvUpdate(0.016f);
    const FrameId   frame = FrameCreate(0, 0, 2, FrameDefProc, 0, nullptr);
    CompassTargets* targets = CompassTargetsCreate(frame, DIAL);
    double update = BenchSecondsPerCall([&](unsigned call) {
        const float angle = 0.01f * (float)(call % 628);
        CompassTargetsUpdate(targets, Vec2{0, 0}, Vec2{sinf(angle), cosf(angle)}, Vec2{0, 1}, 0.016f);
    });
    const unsigned dots = CompassTargetsInspect(targets).dots;
    // The least the update does: the seven groups' collections.
    TArray<AgentId> ids;
    unsigned        collected = 0;
    double collect = BenchSecondsPerCall([&](unsigned) {
        collected = 0;
        for (unsigned g = 0; g < WM_AGENT_GROUPS; ++g) {
            ids.Clear();
            AvManagerCollect(WmAgentGroupAt(g).mask, &ids);
            collected += ids.Count();
        }
        s_sink = collected;
    });
    printf("compass targets: %u characters (%u collected, %u dots on the dial) updated %.1f us a frame; "
           "AvManagerCollect of the seven groups over them %.1f us; ratio %.2f\n",
           AGENTS, collected, dots, update * 1e6, collect * 1e6, collect > 0 ? update / collect : 0);
    CompassTargetsDestroy(targets);
    FrameDestroy(frame);
    for (AgentId id = 1; id <= AGENTS; ++id)
        AvDestroyChar(id);
    LinksSet<IAgentView::AvCharOps>(nullptr);
    LinksSet<AvMapOps>(nullptr);
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    PrefInitialize();
    TimeSetContext(TimeGetFileTime(), 1000);
    TimeUseContextClock();
    Ribbon();
    Targets();
    TimeUseRealClock();
    PrefResetForTest();
    return 0;
}
