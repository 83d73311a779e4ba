// The game view's own frame on the demo map, on a device that drops its
// commands: its tick, timing, pre-render and draw messages (camera update
// and application, walking, the pump, the model list) with the map's and
// the agent view's passes taken out, against MapUpdateView plus the map's
// two drawing passes on the same frames.  Median and 99th percentile of
// each, and their ratio.
#include "benchdemomap.h"
#include "benchframe.h"
#include "benchgmview.h"
#include "benchtime.h"

#include "vx/pref/pref.h"

#include <vector>

#include <stdio.h>

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!BenchLoadDemoMap(L"gmview")) {
        printf("gmview: the demo map could not be loaded\n");
        return 1;
    }
    PrefInitialize();
    std::vector<double> own, map;
    const unsigned      frames = BenchQuick() ? 50 : 2000;
    BenchTimedView().Run(frames, &own, &map);
    MapDestroy();
    const double om = BenchPercentile(own, 0.5), o99 = BenchPercentile(own, 0.99);
    const double mm = BenchPercentile(map, 0.5), m99 = BenchPercentile(map, 0.99);
    printf("gmview: the game view's own time a frame on the demo map, %u frames: median %.2f us, p99 %.2f us; "
           "MapUpdateView and the map's drawing passes on the same frames: median %.2f us, p99 %.2f us; "
           "ratio %.3f (median), %.3f (p99)\n",
           frames, om * 1e6, o99 * 1e6, mm * 1e6, m99 * 1e6, mm > 0 ? om / mm : 0.0, m99 > 0 ? o99 / m99 : 0.0);
    return mm > 0 ? 0 : 1;
}
