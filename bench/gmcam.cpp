// The game camera's frame on the demo map (hill, steep mound, wall with a
// gap): GmCamUpdate with its terrain profiles, sight test and push-out, a
// character walking round the hill and the mound while the player turns and
// zooms; against the map's own MapUpdateView on the same frames.  Median and
// 99th percentile of each, and their ratio.
#include "benchdemomap.h"
#include "benchwalker.h"
#include "benchframe.h"
#include "benchtime.h"

#include "engine/map/mapint.h"
#include "engine/map/mapview.h"
#include "vx/ui/game/gmcamint.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <math.h>
#include <stdio.h>

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!BenchLoadDemoMap(L"gmcam")) {
        printf("gmcam: the demo map could not be loaded\n");
        return 1;
    }
    TLinksSwap<GmCamLinks> links(kBenchWalkerLinks);
    GmCamReset();
    GmCamSetAgent(1);
    const unsigned frames = BenchQuick() ? 50 : 4000;
    const float dt = 1.0f / 60, up[3] = {0, 0, -1};
    std::vector<double> camera, view;
    camera.reserve(frames);
    view.reserve(frames);
    using Clock = std::chrono::steady_clock;
    for (unsigned i = 0; i < frames; ++i) {
        BenchWalk(i);
        if (i % 90 == 0)
            GmCamMouseMove(GMCAM_BUTTON_ROTATE, {50 * sinf((float)i), 30 * cosf((float)i)});
        if (i % 200 == 0)
            GmCamZoom(i % 400 ? 2 : -2);
        float eye[3] = {0, 0, -500}, target[3] = {0, 0, 0}, fov = 1, direction[3];
        const Clock::time_point a = Clock::now();
        GmCamUpdate(dt, eye, target, &fov);
        const Clock::time_point b = Clock::now();
        MapUpdateView(dt, eye, target, up, direction);
        const Clock::time_point c = Clock::now();
        camera.push_back(std::chrono::duration<double>(b - a).count());
        view.push_back(std::chrono::duration<double>(c - b).count());
    }
    GmCamReset();
    MapDestroy();
    const double cm = BenchPercentile(camera, 0.5), c99 = BenchPercentile(camera, 0.99);
    const double vm = BenchPercentile(view, 0.5), v99 = BenchPercentile(view, 0.99);
    printf("gmcam: GmCamUpdate on the demo map, %u frames: median %.2f us, p99 %.2f us; MapUpdateView on the same "
           "frames: median %.2f us, p99 %.2f us; ratio %.2f (median), %.2f (p99)\n",
           frames, cm * 1e6, c99 * 1e6, vm * 1e6, v99 * 1e6, vm > 0 ? cm / vm : 0.0, v99 > 0 ? c99 / v99 : 0.0);
    return 0;
}
