/*
 * Keeps a stack of nested spans within 0 to 1 and hands the callback one overall value. A push
 * places a span at the base, and a pop moves the base to that span's end, so siblings follow one
 * another. Init must run first, because it lays the root span that each push measures itself
 * against.
 */
#include "engine/map/services/mapprogress.h"

void MapProgressInit(MapProgress* progress, MapProgressProc callback, void* userData) {
    progress->callback = callback;
    progress->userData = userData;
    progress->value = 0.0f;
    progress->base = 0.0f;
    progress->lastReported = 0.0f;
    progress->tasks.Clear();
    progress->tasks.Add({0.0f, 1.0f});
}

void MapProgressPush(MapProgress* progress, float cost) {
    ASSERT_TEXT(cost <= 1.0f, "cost <= 1.0f");
    ASSERT_TEXT(progress->tasks.Count(), "m_tasks.Count()");
    const MapProgressTask& top = progress->tasks.Last();
    float start = progress->base;
    // Cost 0.5 under a parent of 0.2 to 0.6, with the base at 0.2, gives 0.2 to 0.4.
    progress->tasks.Add({start, start + cost * (top.end - top.start)});
}

static void Report(MapProgress* progress, float value) {
    if (!progress->callback)
        return;
    progress->lastReported = value;
    progress->callback(0, progress->userData, value);
}

void MapProgressPop(MapProgress* progress) {
    ASSERT_TEXT(progress->tasks.Count() > 1, "m_tasks.Count() > 1");
    float end = progress->tasks.Last().end;
    progress->base = end;
    progress->value = end;
    progress->tasks.SetCount(progress->tasks.Count() - 1);
    Report(progress, end);
}

void MapProgressReportTaskStart(MapProgress* progress) {
    ASSERT_TEXT(progress->tasks.Count(), "m_tasks.Count()");
    float start = progress->tasks.Last().start;
    progress->value = start;
    progress->base = start;
    Report(progress, start);
}

void MapProgressFree(MapProgress* progress) { progress->tasks.Free(); }
