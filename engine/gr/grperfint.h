// Performance counters and graphs: the entries of the device, the owners of
// the directly counted counters and the back end's upcalls.
#pragma once

#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"

// Counters whose owners add to them directly (any counter below GR_COUNTERS).
void IGrPerfCounterAddDirect(uint32_t counter, uint32_t amount);
// End of a frame: one more frame and a snapshot in the history.
void IGrPerfEndFrame();
// Starts the counters and the history over from now (start-up, tests).
void IGrPerfReset();

class CIGrPerfGraph;
// A graph without a handle (a device's frame-time graph); the caller holds
// one reference.  Null on a bad description.
CIGrPerfGraph* IGrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                                  const uint32_t* seriesColors, const float range[2], uint32_t toggleCount,
                                  const wchar_t* const* toggleNames);
void IGrPerfGraphAddSample(CIGrPerfGraph* graph, const float* values, DdiId device);
void IGrPerfGraphRelease(CIGrPerfGraph* graph);

// Upcalls 21 and 22.
void IGrPerfGraphGetInfo(DdiId graph, const wchar_t** title, uint32_t* seriesCount,
                         const wchar_t* const** seriesNames, const uint32_t** seriesColors, float range[2],
                         uint32_t* toggleCount, const wchar_t* const** toggleNames, uint32_t* toggles);
void IGrPerfGraphSetToggles(DdiId graph, uint32_t toggles);
