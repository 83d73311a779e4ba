// Performance counters and graphs.
//
// Counters are cumulative 32-bit totals; every frame end appends a snapshot
// to a history of about the last second, and readers ask for a counter over
// one of five periods.  Graphs are drawn by the back end's overlay: the core
// keeps their description and sends one sample per series and frame.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/ddi.h"

#include <stdint.h>

HANDLE_DECLARE(HGrPerfGraph);

enum : uint32_t {
    GR_COUNTER_RENDER_CALLS                = 0,   // GrDeviceRenderModels calls
    GR_COUNTER_MODELS_QUEUED               = 1,
    GR_COUNTER_DRAW_CALLS                  = 2,
    GR_COUNTER_FONT_SHEETS                 = 3,
    GR_COUNTER_FRAMES                      = 4,
    GR_COUNTER_LIGHTS                      = 5,
    GR_COUNTER_MATERIALS                   = 6,
    GR_COUNTER_MATERIAL_PASSES             = 7,
    GR_COUNTER_MODELS_RENDERED             = 8,
    GR_COUNTER_CLOUD_PARTICLES             = 9,
    GR_COUNTER_SUBMODELS_CONSIDERED        = 10,
    GR_COUNTER_SUBMODELS_QUEUED            = 11,
    GR_COUNTER_TRIANGLES_QUEUED            = 12,
    GR_COUNTER_VERTICES_QUEUED             = 13,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES            = 16,
    GR_COUNTER_VIDMEM_TOTAL                = 17,
    GR_COUNTERS                            = 18,
};

enum : uint32_t {
    GR_PERIOD_AVERAGE    = 0,  // per frame over the history, rounded; 0 before the first frame end
    GR_PERIOD_CURRENT    = 1,  // the frame so far
    GR_PERIOD_LAST_FRAME = 2,
    GR_PERIOD_SPAN       = 3,  // over the history (about the last second)
    GR_PERIOD_TOTAL      = 4,  // up to the last completed frame
    GR_PERIODS           = 5,
};

constexpr uint32_t GR_PERF_TOGGLES = 32;
constexpr uint32_t GR_PERF_HISTORY_MS = 1000;

// The back end's counters (2, 6, 7, 14 to 17); any other is refused.
void     GrPerfCounterAdd(uint32_t counter, uint32_t amount);
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);

// Null (after the assertion) for a missing title, series, name or colour, or
// more than 32 toggles.
HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                               const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames);
// Copies one float per series into the graph's buffer and queues a sample
// record (pointing at that buffer) on the current device.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values);
