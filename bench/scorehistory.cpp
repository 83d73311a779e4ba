// The score history graph's dirty pass: the bands of 8 teams of 2000
// samples each (1534 vertices a band in a 512-unit view) rebuilt into their
// dynamic vertex sets, as a ratio to the same band expansion into plain
// std::vector buffers.  Goal: a ratio of at most 1.5.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/handle.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "vx/ui/game/score/score.h"

#include <stdio.h>

#include <random>
#include <vector>

namespace {

constexpr unsigned TEAMS = 8, SAMPLES = 2000;
constexpr float    WIDTH = 512, HEIGHT = 256;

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
    return 0;
}
