// The score history graph's dirty pass: the bands of 8 teams of 2000
// samples each (1534 vertices a band in a 512-unit view) rebuilt into their
// dynamic vertex sets, as a ratio to the same band expansion into plain
// std::vector buffers.  Goal: a ratio of at most 1.5.  Then the score chart
// with those 8 teams (the history graph, its drop list and time bar placed
// as the demo's form places them): a frame's update and render pass, when
// the data are unchanged and when the history arrived again with one value
// changed, as ratios to the
// same passes over an empty dialog of the chart's size with the same skin.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/handle.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/score/score.h"

#include <stdio.h>

#include <random>
#include <vector>

namespace {

constexpr unsigned TEAMS = 8, SAMPLES = 2000;
constexpr float    WIDTH = 512, HEIGHT = 256;
constexpr float    CHART_W = 528, CHART_H = 316;

// The demo form's places (left, top, width, height from the top-left
// corner) in the frame system's upward client coordinates.
void Place(FrameId chart, int32_t code, float x, float y, float w, float h) {
    if (const FrameId child = FrameGetChild(chart, code))
        FrameSetRect(child, Vec2{x, CHART_H - y - h}, Vec2{w, h});
}

// Seconds per update and render pass: steady, or with `slice` called first.
template <typename F>
double PassSeconds(F slice) {
    return BenchSecondsPerCall([&](unsigned) {
        slice();
        BenchFramePass();
    });
}

}  // namespace

int main() {
    BenchUiSession session(L"scorehistory", 0);
    if (!session.ready)
        return 1;
    std::mt19937 rng(212);
    std::vector<std::vector<uint32_t>> series(TEAMS);
    for (std::vector<uint32_t>& s : series)
        for (unsigned i = 0; i < SAMPLES; ++i)
            s.push_back(rng() % 256);
    uint32_t vertices = 0, indices = 0;
    ScoreBandBudget(SAMPLES, 0, WIDTH, &vertices, &indices);
    if (vertices != 1534) {
        printf("scorehistory: a band of %u vertices, not 1534\n", vertices);
        return 1;
    }

    std::vector<HGrDynaset> sets;
    for (unsigned t = 0; t < TEAMS; ++t)
        sets.push_back(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_TEXCOORD0, 0));
    bool written = true;
    const double dynamic = BenchSecondsPerCall([&](unsigned) {
        for (unsigned t = 0; t < TEAMS; ++t) {
            auto* v = (ScoreBandVertex*)GrDynasetLockVertices(sets[t], vertices);
            uint16_t* i = GrDynasetLockIndices(sets[t], indices);
            written = written && v && i;
            if (v && i)
                ScoreBandBuild(series[t].data(), SAMPLES, 0, WIDTH, HEIGHT, v, i);
            GrDynasetUnlockVertices(sets[t], {0, 0, 0}, {WIDTH, HEIGHT, 0});
            GrDynasetUnlockIndices(sets[t]);
        }
    });
    std::vector<std::vector<ScoreBandVertex>> plainV(TEAMS);
    std::vector<std::vector<uint16_t>>        plainI(TEAMS);
    const double plain = BenchSecondsPerCall([&](unsigned) {
        for (unsigned t = 0; t < TEAMS; ++t) {
            plainV[t].resize(vertices);
            plainI[t].resize(indices);
            ScoreBandBuild(series[t].data(), SAMPLES, 0, WIDTH, HEIGHT, plainV[t].data(), plainI[t].data());
        }
    });
    for (HGrDynaset s : sets)
        HandleClose(s);
    if (!written) {
        printf("scorehistory: a lock was refused\n");
        return 1;
    }
    const double ratio = dynamic / plain;
    printf("score bands, %u teams x %u vertices: dynamic sets %8.4f ms, plain vectors %8.4f ms; ratio %.2f "
           "(goal: at most 1.5)\n",
           TEAMS, vertices, dynamic * 1e3, plain * 1e3, ratio);

    // The chart over the same teams (1 to 8), three scores a slice, column 2 plotted.
    std::vector<uint32_t> scores;
    for (unsigned t = 0; t < TEAMS; ++t)
        for (unsigned i = 0; i < SAMPLES; ++i)
            scores.insert(scores.end(), {0, 0, series[t][i]});
    CharCliScoreSetAll(SAMPLES, 0x1FE, (unsigned)scores.size(), scores.data());
    auto historyAgain = [&] {
        // The history again with its last slice changed: the bands are rebuilt.
        scores.back() ^= 1;
        CharCliScoreSetAll(SAMPLES, 0x1FE, (unsigned)scores.size(), scores.data());
    };
    const FrameId chart = FrameCreate(0, 0, 1, ScoreChartProc, 0, nullptr);
    const FrameId empty = FrameCreate(0, 0, 2, FrameDefProc, 0, nullptr);
    if (!chart || !empty) {
        printf("scorehistory: no chart\n");
        return 1;
    }
    for (FrameId dialog : {chart, empty}) {
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSetRect(dialog, Vec2{200, 200}, Vec2{CHART_W, CHART_H});
    }
    Place(chart, SCORE_CHART_CHILD_DROPLIST, 8, 4, 200, 24);
    Place(chart, SCORE_CHART_CHILD_HISTORY, 8, 32, 512, 256);
    Place(chart, SCORE_CHART_CHILD_SCROLL, 8, 292, 512, 16);
    double passes[2][2] = {};  // [chart, empty][steady, history again]
    for (int shown = 0; shown < 2; ++shown) {
        FrameShow(chart, shown == 0 ? 1 : 0);
        FrameShow(empty, shown == 1 ? 1 : 0);
        for (int i = 0; i < 4; ++i)
            BenchFramePass();
        passes[shown][0] = PassSeconds([] {});
        passes[shown][1] = PassSeconds(historyAgain);
    }
    ScoreHistoryInfo info = {};
    FrameShow(chart, 1);
    BenchFramePass();
    FrameSendMsg(FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_INSPECT, nullptr, &info);
    printf("  the chart's graph: %u series, dirty %u, %u models drawn\n", info.seriesCount, info.dirty,
           info.renderCount);
    if (info.seriesCount != TEAMS || !info.renderCount) {
        printf("scorehistory: the chart does not draw the %u teams\n", TEAMS);
        return 1;
    }
    FrameDestroy(chart);
    FrameDestroy(empty);
    BenchFramePass();
    printf("score chart of %u teams, a frame's pass: steady %8.4f ms against an empty dialog's %8.4f ms (ratio %.2f); "
           "after the history came again %8.4f ms against %8.4f ms (ratio %.2f)\n",
           TEAMS, passes[0][0] * 1e3, passes[1][0] * 1e3, passes[0][0] / passes[1][0], passes[0][1] * 1e3,
           passes[1][1] * 1e3, passes[0][1] / passes[1][1]);
    return 0;
}
