// Two small status controls of the screens.
//
// "DnStat": a light whose colour follows the game connection's latency
// (none before the first sample), a download icon while files download and
// for 3 s after the amount left last changed, and a tip with the frame rate,
// the latency, the game server and what is left to download.  While the
// icon shows, the download tracking runs (one tracking at a time, shared
// with the loading screen).  UiDownloadIndicatorEnable switches it.
//
// "StClock": the time of day, local or server time as preference 40 asks
// (1 local, 2 server, anything else hides it), following the preference in
// the same frame it changes.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

int32_t UiDnStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiStClockProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

constexpr int32_t  UI_DNSTAT_CHILD_ICON = 0;
constexpr int32_t  UI_STCLOCK_CHILD_TEXT = 0;
constexpr uint32_t UI_DNSTAT_LIGHT_ART = 277147;  // 64 x 16: three 16 x 16 lights
constexpr uint32_t UI_DNSTAT_ICON_ART = 8976;
constexpr uint32_t UI_DNSTAT_LIGHT_NONE = 3;
constexpr float    UI_DNSTAT_ICON_LINGER = 3;     // seconds after the last change

// The Root and Game frames' switch; off while tracking runs ends it.
void UiDownloadIndicatorEnable(bool enable);

// The light by the last latency: below 250 ms 0, below 750 ms 1, else 2;
// UI_DNSTAT_LIGHT_NONE while both figures are 0.
uint32_t UiDnStatLightFor(uint32_t last, uint32_t average);
// The coded text of the bytes left: KB below 1,024,000, else MB with one
// decimal.
const wchar_t* UiDnStatRemainingText(uint32_t bytes);
// Reply uint32_t: the light shown.
constexpr uint32_t UI_DNSTAT_MSG_QUERY_LIGHT = 70;
