// The quality table and the five type faders.
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"

#include <math.h>

const SndQualityPreset s_sndQualityTable[SND_QUALITIES] = {
    {6, 80, 200, 100, 4, 1296.0f, 0.9702957f},
    {8, 60, 150, 50, 6, 900.0f, 0.9743701f},
    {10, 40, 100, 0, 8, 576.0f, 0.9781476f},
    {12, 30, 50, 0, 10, 324.0f, 0.9816272f},
    {14, 20, 25, 0, 12, 144.0f, 0.9848077f},
};
const unsigned s_sndQualityVoices[SND_QUALITIES] = {28, 36, 44, 60, 92};

namespace {

SndTypeFader s_faders[SND_NUM_TYPES];

// A NaN fails the first comparison and becomes 0, so it can't reach the level.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

void SndFaderStart(unsigned type, float scale, uint32_t fadeMs) {
    if (NEVER(type >= SND_NUM_TYPES))
        return;
    SndFaderStartOn(&s_faders[type], scale, fadeMs);
}

void SndFaderStartOn(SndTypeFader* fader, float scale, uint32_t fadeMs) {
    SndTypeFader& f = *fader;
    const uint32_t now = SndGetNow();
    f.start = now;
    f.end = now + fadeMs;
    f.from = SndCentibelsToLinear(f.level);
    f.to = Clamp01(scale);
    f.active = 1;
}

bool SndFaderRecompute(SndTypeFader* fader) {
    SndTypeFader& f = *fader;
    if (!f.active)
        return false;
    const uint32_t now = SndGetNow();
    // Signed differences keep the order right when the millisecond clock wraps past zero. A
    // zero-length fade fails the second test and goes straight to its target.
    if ((int32_t)(now - f.end) <= 0 && (int32_t)(f.start - f.end) < 0) {
        const uint32_t span = f.end - f.start;
        const float t = (float)(now - f.start) / (float)(span ? span : 1);
        // Halfway through a fade from 1 to 0, t and value are both 0.5; with a scale of 1 the
        // level becomes -602.
        const float value = Clamp01(f.from + t * (f.to - f.from));
        f.level = SndLinearToCentibels(Clamp01(f.scale * value));
    } else {
        f.level = SndLinearToCentibels(Clamp01(f.to * f.scale));
        f.active = 0;
    }
    return true;
}

bool SndFadersUpdate() {
    bool any = false;
    // The call stands before the || so that an earlier true can't skip it and leave later faders
    // unmoved.
    for (SndTypeFader& f : s_faders)
        any = SndFaderRecompute(&f) || any;
    return any;
}

void SndFadersSetScale(float scale) {
    for (SndTypeFader& f : s_faders) {
        f.scale = Clamp01(scale);
        // Wakes even an idle fader, so the next update recomputes its level with the new scale.
        f.active = 1;
    }
}

int SndFaderLevel(unsigned type) { return type < SND_NUM_TYPES ? s_faders[type].level : SND_VOLUME_SILENT; }
