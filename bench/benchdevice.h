// The device settings a back-end benchmark answers in place of the core:
// windowed mode, metrics kept as the back end sets them, no counters.
#pragma once

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"

#include <stdint.h>

namespace benchdevice {

inline uint32_t s_metrics[GR_METRICS];
inline uint32_t s_set;

inline bool GetMetric(DdiId, uint32_t metric, uint32_t* value) {
    if (metric >= GR_METRICS || !(s_set >> metric & 1))
        return false;
    *value = s_metrics[metric];
    return true;
}
inline bool GetMode(DdiId, uint32_t* mode) {
    *mode = GR_MODE_WINDOWED;
    return true;
}
inline void SetModeMetric(DdiId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t) {
    if (mode == GR_MODE_WINDOWED && metric < GR_METRICS) {
        s_metrics[metric] = value;
        s_set |= 1u << metric;
    }
}
inline void SetMode(DdiId, uint32_t, uint32_t) {}
inline void CounterAdd(uint32_t, uint32_t) {}

// Puts the settings' answers into the back end's upcall table.
inline void Install(DdiUpcallTable* upcalls) {
    upcalls->deviceGetMetric = GetMetric;
    upcalls->deviceGetMode = GetMode;
    upcalls->deviceSetModeMetric = SetModeMetric;
    upcalls->deviceSetMode = SetMode;
    upcalls->perfCounterAdd = CounterAdd;
}

}  // namespace benchdevice
