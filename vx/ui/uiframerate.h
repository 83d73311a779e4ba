// The frame-rate limit of the client context: what the caller asks for,
// capped by the user's settings.
#pragma once

constexpr unsigned UI_FPS_UNLIMITED = 400;  // what "no limit" means
constexpr unsigned UI_FPS_MIN       = 15;

// fps 0 asks for no limit.  The fps parameter, else the FpsLimit preference
// (1: 30, 2: 60, 3: the display's refresh rate), caps it; the result stays
// within UI_FPS_MIN..UI_FPS_UNLIMITED, and with vertical sync at or above the
// refresh rate becomes 0 (the display paces the frames).  The refresh rate
// and vertical sync are those of the current device's mode (60 and off
// before a device exists).  Then EventSetFrameRate.  Needs the preferences.
void UiSetFrameRateLimit(unsigned fps);
// The rate UiSetFrameRateLimit would set, from the settings given.
unsigned UiFrameRateFor(unsigned fps, unsigned fpsParam, unsigned fpsLimitPref, unsigned refreshRate,
                        bool verticalSync);
