// Event system: post-to-dispatch throughput (goal: 2 million events per
// second), and the pacing of the client context at 60 frames per second on
// the worker threads (mean frame interval, frame-start jitter, CPU cost).
#include "bench/benchtime.h"
#include "engine/event/eventctx.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

// Measures how fast posted events reach a handler, then how evenly ticks arrive at 60 frames a
// second. The throughput half drives the scheduler by hand, first against a posting thread and
// then with one thread doing both jobs. The pacing half turns manual scheduling off, lets the main
// loop run, and works out intervals from the tick times the handler stored. Both halves share the
// scheduler, so the first one stops its context and resets the scheduler before the second begins.
static const uint32_t POSTS = BenchQuick() ? 100000 : 2000000;
static const unsigned FRAMES = BenchQuick() ? 30 : 600;

static double NowUs() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1e6 / (double)f.QuadPart;
}

// FILETIME counts units of 100 ns, so dividing by 10 gives microseconds. The sum covers all
// threads of the process, which is why the CPU cost can pass 100% of one core.
static double CpuUs() {
    FILETIME create, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &create, &exit, &kernel, &user);
    auto us = [](FILETIME t) { return (double)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) / 10.0; };
    return us(kernel) + us(user);
}

static EventContext* s_context;
static uint32_t s_received;  // counted on this thread: it runs the passes
static std::vector<double> s_frameStarts;

static void OnStart(const EVENT_INFO*, const void*) {
    s_context = EventContextGetActive();
    EventRegister(EVENT_APP_MESSAGE, [](const EVENT_INFO*, const void*) { ++s_received; }, 0);
}

static DWORD WINAPI Poster(void*) {
    uint32_t data[2] = {1, 2};
    for (uint32_t i = 0; i < POSTS; ++i) {
        data[0] = i;
        // Tries again until the post is accepted. Throughput waits for exactly POSTS events, so a
        // dropped one would keep it looping forever.
        while (!EventPost(s_context, 1, 1, data, sizeof(data)))
            ;
    }
    return 0;
}

static void Throughput() {
    EventSetManualSchedule(true);
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EventSchedule(TimeGetRealMs(), 1);

    // Another thread posts while this one runs passes as fast as it can.
    double start = NowUs();
    // OnStart must have stored s_context by now, because Poster reads it without waiting.
    HANDLE thread = CreateThread(nullptr, 0, Poster, nullptr, 0, nullptr);
    uint32_t passes = 0;
    while (s_received < POSTS) {
        // Adding the pass count moves the time forward on each pass, even when the millisecond
        // clock has not changed since the last one.
        EventSchedule(TimeGetRealMs() + passes, 1);
        ++passes;
    }
    double seconds = (NowUs() - start) / 1e6;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    printf("post to dispatch, poster thread: %.2f million events/s (%u passes)\n", POSTS / seconds / 1e6, passes);

    // The same thread posts a batch and drains it in one pass.
    s_received = 0;
    start = NowUs();
    for (uint32_t i = 0; i < POSTS; ++i) {
        uint32_t data[2] = {i, 2};
        EventPost(s_context, 1, 1, data, sizeof(data));
    }
    double posted = NowUs();
    EventSchedule(TimeGetRealMs() + passes + 1, 1);
    double drained = NowUs();
    // Events per microsecond equal millions per second, so no scaling is needed: 2000000 posts in
    // 500000 us print as 4.00.
    printf("post %.2f million events/s, dispatch %.2f million events/s (one thread, one pass)\n",
           POSTS / (posted - start), POSTS / (drained - posted));

    EventStop();
    // Keeps running passes until the stopped context is gone; only then is the scheduler reset.
    while (EventContextCountForTest())
        EventSchedule(TimeGetRealMs() + 0x1000000, 1);
    EventSchedulerReset();
}

static void OnPacedStart(const EVENT_INFO*, const void*) {
    EventSetFrameRate(60);
    EventRegister(EVENT_TICK, [](const EVENT_INFO*, const void*) {
        s_frameStarts.push_back(NowUs());
        // FRAMES intervals need one more start than that: 600 intervals take 601 ticks.
        if (s_frameStarts.size() == FRAMES + 1)
            EventStop();
    }, 0);
}

static void Pacing() {
    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();
    // Throughput left manual scheduling on.
    EventSetManualSchedule(false);
    // Reserved up front so that storing a tick time does not reallocate in the middle of the
    // measurement.
    s_frameStarts.reserve(FRAMES + 1);
    double cpu = CpuUs();
    double wall = NowUs();
    EventContextCreate(OnPacedStart, 0, nullptr, nullptr);
    ExeMainLoopRun();
    cpu = CpuUs() - cpu;
    wall = NowUs() - wall;
    EventSetFrameRate(0);

    std::vector<double> jitter;
    double sum = 0;
    for (size_t i = 1; i < s_frameStarts.size(); ++i) {
        double interval = s_frameStarts[i] - s_frameStarts[i - 1];
        sum += interval;
        // Jitter is the distance from 16666 us in either direction: 16700 gives 34 and 16600 gives
        // 66.
        jitter.push_back(interval > 16666 ? interval - 16666 : 16666 - interval);
    }
    // The percentiles are read by index, so the order matters. With 600 samples p99 is entry 594;
    // with 30 it is entry 29, the same as the maximum.
    std::sort(jitter.begin(), jitter.end());
    double mean = sum / (double)jitter.size();
    printf("pacing at 60 fps over %u frames: mean interval %.1f us (%+.2f%% of 16666), jitter p50 %.1f us, "
           "p99 %.1f us, max %.1f us\n",
           FRAMES, mean, (mean - 16666) / 166.66, jitter[jitter.size() / 2], jitter[jitter.size() * 99 / 100],
           jitter.back());
    printf("pacing CPU cost: %.0f%% of one core\n", cpu * 100.0 / wall);
}

int main() {
    Throughput();
    Pacing();
    return 0;
}
