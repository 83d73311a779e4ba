// Load progress: nested tasks whose costs are fractions of the enclosing
// task, reported to a callback as one value from 0 to 1.
#pragma once

#include "base/rtl/array.h"

#include <stddef.h>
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

// One step of an import or expansion and its share of the progress.
template <class Context>
struct MapProgressStep {
    bool (*run)(Context*);
    float cost;
};

// Runs the steps in order, each as a task of its cost over the steps' total.
// At the first step that fails, the progress is left where it was found and
// false is answered.  A null progress only runs the steps.
template <class Context, size_t N>
bool MapProgressRunSteps(MapProgress* progress, const MapProgressStep<Context> (&steps)[N], Context* context) {
    if (!progress) {
        for (const MapProgressStep<Context>& step : steps)
            if (!step.run(context))
                return false;
        return true;
    }
    const uint32_t depth = progress->tasks.Count();
    const float base = progress->base;
    float total = 0.0f;
    for (const MapProgressStep<Context>& step : steps)
        total += step.cost;
    for (const MapProgressStep<Context>& step : steps) {
        MapProgressPush(progress, step.cost / total);
        if (!step.run(context)) {
            progress->tasks.SetCount(depth);
            progress->base = base;
            return false;
        }
        MapProgressPop(progress);
    }
    return true;
}
