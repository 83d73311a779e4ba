#include "vx/ui/uiframerate.h"
#include "engine/event/event.h"
#include "engine/gr/grdevice.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"

// The refresh rate taken before a device can say.
constexpr unsigned UI_FPS_NO_DEVICE_REFRESH = 60;

unsigned UiFrameRateFor(unsigned fps, unsigned fpsParam, unsigned fpsLimitPref, unsigned refreshRate,
                        bool verticalSync) {
    // A stored refresh rate below the lowest frame rate means "not known".
    if (refreshRate < UI_FPS_MIN)
        refreshRate = 0;
    unsigned rate = fps ? fps : UI_FPS_UNLIMITED;
    unsigned cap = fpsParam;
    if (!cap) {
        switch (fpsLimitPref) {
        case 1: cap = 30; break;
        case 2: cap = 60; break;
        case 3: cap = refreshRate; break;  // 0 when the display does not say
        default: break;
        }
    }
    if (cap && cap < rate)
        rate = cap;
    if (rate < UI_FPS_MIN)
        rate = UI_FPS_MIN;
    if (rate > UI_FPS_UNLIMITED)
        rate = UI_FPS_UNLIMITED;
    if (verticalSync && refreshRate && rate >= refreshRate)
        return 0;
    return rate;
}

void UiSetFrameRateLimit(unsigned fps) {
    // Without a device the display is taken to be a common one.
    unsigned refresh = UI_FPS_NO_DEVICE_REFRESH;
    bool vsync = false;
    if (GrDeviceIsCreated()) {
        if (uint32_t rate = GrDeviceGetMetric(nullptr, GR_METRIC_DISPLAY_REFRESH))
            refresh = rate;
        vsync = GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0;
    }
    EventSetFrameRate(UiFrameRateFor(fps, (unsigned)ParamGetValue(PARAM_VALUE_FPS), PrefGetEnum(PREF_ENUM_FPS_LIMIT),
                                     refresh, vsync));
}

