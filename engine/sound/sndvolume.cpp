// Volume arithmetic: linear volumes and hundredths of a decibel.
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"

#include <math.h>

int SndLinearToCentibels(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    if (!(volume >= 0.01f))  // also a NaN that got past the assertion
        return SND_VOLUME_SILENT;
    int result = (int)(2000.0f * log10f(volume > 1.0f ? 1.0f : volume));
    ASSERT(result <= 0);
    return result;
}

float SndCentibelsToLinear(int centibels) { return powf(10.0f, (float)centibels / 2000.0f); }
