// Load progress: nested tasks whose costs are fractions of the enclosing
// task, reported to a callback as one value from 0 to 1.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

typedef void (*MapProgressProc)(uint32_t zero, void* userData, float value);

struct MapProgressTask {
    float start;
    float end;
};

struct MapProgress {
    MapProgressProc          callback = nullptr;
    void*                    userData = nullptr;
    float                    value = 0.0f;
    float                    base = 0.0f;  // where the next task starts
    float                    lastReported = 0.0f;
    TArray<MapProgressTask>  tasks{32};
};

// A record with the root task (0, 1) and all values 0.
void MapProgressInit(MapProgress* progress, MapProgressProc callback, void* userData);
// A task of `cost` (at most 1) times the current task's span, starting at the base.
void MapProgressPush(MapProgress* progress, float cost);
// Ends the top task (never the root) and reports its end.
void MapProgressPop(MapProgress* progress);
// Sets the value back to the start of the current task and reports it.
void MapProgressReportTaskStart(MapProgress* progress);
void MapProgressFree(MapProgress* progress);
