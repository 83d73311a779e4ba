/*
 * Counts a float of seconds down and shows it rounded up, with UiCountdownGetSeconds as the one
 * rounding behind both the change test and the text.
 */
#include "vx/ui/uicountdown.h"

#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/text/codedstr.h"
#include "engine/text/text.h"

#include <math.h>

namespace {

constexpr TextId TEXT_COUNTDOWN = 1130;  // "{minutes}:{seconds}"

}  // namespace

void UiCountdownSetSeconds(UiCountdown* countdown, float seconds) {
    countdown->seconds = seconds;
}

void UiCountdownAdvance(UiCountdown* countdown, float elapsed, bool* changed) {
    const int32_t before = UiCountdownGetSeconds(countdown);
    countdown->seconds -= elapsed;
    if (changed)
        *changed = UiCountdownGetSeconds(countdown) != before;
}

bool UiCountdownAdvanceTiming(UiCountdown* countdown, const void* timingPayload, bool* changed) {
    const float elapsed = timingPayload ? ((const float*)timingPayload)[1] : 0;
    // A NaN or infinity would stay in seconds through every later subtraction. On this return
    // *changed is not written.
    if (!isfinite(elapsed) || elapsed <= 0)
        return false;
    UiCountdownAdvance(countdown, elapsed, changed);
    return true;
}

int32_t UiCountdownGetSeconds(const UiCountdown* countdown) {
    // Negating around the floor rounds up: 9.2 gives -(-10) = 10, and -0.5 gives 0.
    return -MathFloorToInt(-countdown->seconds);
}

const wchar_t* UiCountdownFormat(const UiCountdown* countdown) {
    const int32_t whole = UiCountdownGetSeconds(countdown);
    // Negated as unsigned, so even the lowest int32_t is defined; -75 gives 75, shown as 01:15.
    const uint32_t total = whole < 0 ? 0u - (uint32_t)whole : (uint32_t)whole;
    wchar_t minutes[16], seconds[4];
    StrPrintf(minutes, 16, L"%02u", total / 60);
    StrPrintf(seconds, 4, L"%02u", total % 60);
    return TextEncodeParams(TEXT_COUNTDOWN, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds, 0);
}
