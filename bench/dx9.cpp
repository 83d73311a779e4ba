// The Direct3D 9 back end under Wine: how closely the frame-rate limit keeps
// its interval (mean absolute error against 1000 / rate whole milliseconds),
// and what a present costs, with the swap and with only the end-of-frame work.
#include "benchtime.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"

#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <vector>

namespace {

uint32_t s_metrics[GR_METRICS];
uint32_t s_set;

bool GetMetric(DdiId, uint32_t metric, uint32_t* value) {
    if (metric >= GR_METRICS || !(s_set >> metric & 1))
        return false;
    *value = s_metrics[metric];
    return true;
}
bool GetMode(DdiId, uint32_t* mode) {
    *mode = GR_MODE_WINDOWED;
    return true;
}
void SetModeMetric(DdiId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t) {
    if (mode == GR_MODE_WINDOWED && metric < GR_METRICS) {
        s_metrics[metric] = value;
        s_set |= 1u << metric;
    }
}
void SetMode(DdiId, uint32_t, uint32_t) {}
void CounterAdd(uint32_t, uint32_t) {}

template <class T> uint32_t Run(uint32_t kind, T cmd) {
    cmd.size = sizeof(T);
    cmd.kind = kind;
    return DdiExecute(1, sizeof(T), &cmd);
}

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

}  // namespace

int main() {
    static DdiUpcallTable upcalls = {};
    upcalls.deviceGetMetric = GetMetric;
    upcalls.deviceGetMode = GetMode;
    upcalls.deviceSetModeMetric = SetModeMetric;
    upcalls.deviceSetMode = SetMode;
    upcalls.perfCounterAdd = CounterAdd;
    SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CX, 320, 0);
    SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CY, 240, 0);
    SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0, 0);

    DdiCmdCreateDevice create = {};
    create.upcalls = &upcalls;
    DdiCmdApplySettings apply = {};
    apply.pending = GR_PENDING_ALL;
    if (Run(DDI_CMD_CREATE_DEVICE, create) != DDI_OK || Run(DDI_CMD_APPLY_SETTINGS, apply) != DDI_OK) {
        printf("dx9: no Direct3D device\n");
        return 1;
    }
    DdiCmdPresent present = {};
    DdiCmdClear clear = {};
    clear.flags = DDI_CLEAR_COLOR;

    for (uint32_t rate : {30u, 60u, 100u}) {
        SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, rate, 0);
        apply.pending = 0x10;
        Run(DDI_CMD_APPLY_SETTINGS, apply);
        const uint32_t interval = 1000 / rate;
        std::vector<double> stamps;
        for (int frame = 0; frame < 121; ++frame) {
            Run(DDI_CMD_CLEAR, clear);
            Sleep(frame % 3 == 0 ? interval / 2 : 1);  // some frames take longer than others
            Run(DDI_CMD_PRESENT, present);
            stamps.push_back(Now());
        }
        double error = 0, worst = 0;
        for (size_t i = 2; i < stamps.size(); ++i) {
            double gap = (stamps[i] - stamps[i - 1]) * 1000 - interval;
            error += fabs(gap);
            worst = fabs(gap) > worst ? fabs(gap) : worst;
        }
        error /= (double)(stamps.size() - 2);
        printf("dx9 frame limit %3u fps (%2u ms): mean absolute interval error %.2f ms, worst %.2f ms\n", rate,
               interval, error, worst);
    }

    SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, 0, 0);
    apply.pending = 0x10;
    Run(DDI_CMD_APPLY_SETTINGS, apply);
    double swap = BenchSecondsPerCall([&](unsigned) { Run(DDI_CMD_PRESENT, present); });
    present.firstAfterReset = 1;
    double frameWork = BenchSecondsPerCall([&](unsigned) { Run(DDI_CMD_PRESENT, present); });
    printf("dx9 present 320x240: %.1f us with the swap, %.2f us end-of-frame work only\n", swap * 1e6,
           frameWork * 1e6);

    DdiCmdDestroyDevice destroy = {};
    Run(DDI_CMD_DESTROY_DEVICE, destroy);
    return 0;
}
