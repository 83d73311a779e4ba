#include "vx/ui/uiframerate.h"
#include "engine/event/event.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"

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
    unsigned rate = UiFrameRateFor(fps, (unsigned)ParamGetValue(PARAM_VALUE_FPS), PrefGetEnum(PREF_ENUM_FPS_LIMIT),
                                   PrefGetValue(PREF_VALUE_REFRESH), PrefGetFlag(PREF_FLAG_VERTICAL_SYNC) != 0);
    EventSetFrameRate(rate);
}
