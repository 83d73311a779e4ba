// The performance meter (child 7 of the game view with command-line flag
// "perf"): one line of frame, rendering and network figures refreshed every
// second, and the sound statistics on a five-series graph.  Every meter
// shares one timer and one graph, made by the first and released with the
// last.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_PERF_SERIES = 5;
constexpr float    GM_PERF_PERIOD = 1.0f;

int32_t GmPerfProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// For tests: the meters alive and whether the shared graph exists.
unsigned GmPerfGetCount();
bool     GmPerfHasGraph();
