// A countdown in seconds and its "mm:ss" text, for windows that show the
// time left before something happens.
#pragma once

#include <stdint.h>

struct UiCountdown {
    float seconds;  // left; zero or less once run out
};

void    UiCountdownSetSeconds(UiCountdown* countdown, float seconds);
// Takes elapsed seconds off; *changed tells whether the whole seconds shown
// changed (null when the caller does not ask).
void    UiCountdownAdvance(UiCountdown* countdown, float elapsed, bool* changed);
// The same by the raw elapsed time of a timing broadcast (FRAME_MSG_TIMING's
// payload): the clock's, not the smoothed frame time.  False, changing
// nothing, without a payload or a time that is finite and positive.
bool    UiCountdownAdvanceTiming(UiCountdown* countdown, const void* timingPayload, bool* changed);
// The whole seconds left, rounded up, so a fresh 10 s countdown shows 10
// until a full second has gone; 0 or less once run out.
int32_t UiCountdownGetSeconds(const UiCountdown* countdown);
// The coded text "mm:ss" of the whole seconds' absolute value (text 1130,
// minutes and seconds as two-digit string parameters); temporary, as
// TextEncodeParams.
const wchar_t* UiCountdownFormat(const UiCountdown* countdown);
