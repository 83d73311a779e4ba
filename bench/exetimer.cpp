// Timer lateness: how long after its due time a platform timer fires
// (p50/p99), against the system's own timer queue on the same delays.
#include "bench/benchtime.h"
#include "base/rtl/exe/exetime.h"

#include <windows.h>
#include <mmsystem.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

// Arms one-shot timers one at a time, first through ExeTimer and then through a system timer
// queue, and sorts how late each fired. Both parts share a single Shot: main writes due before
// arming, the callback writes late and sets done, and main waits for done before it touches the
// Shot again.
static const unsigned ROUNDS = BenchQuick() ? 20 : 300;

static double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

struct Shot {
    double due;
    double late;
    HANDLE done;
};

static int ExeShot(void* param) {
    Shot* s = (Shot*)param;
    s->late = Now() - s->due;
    SetEvent(s->done);
    return EXE_TIMER_UNSCHEDULED;
}

static void CALLBACK QueueShot(void* param, BOOLEAN) {
    Shot* s = (Shot*)param;
    s->late = Now() - s->due;
    SetEvent(s->done);
}

static void Print(const char* name, std::vector<double>& late) {
    std::sort(late.begin(), late.end());
    printf("%s: lateness p50 %.2f ms, p99 %.2f ms\n", name, late[late.size() / 2], late[late.size() * 99 / 100]);
}

int main() {
    // Asks for 1 ms system timer resolution for both parts; timeEndPeriod must be called with the
    // same value.
    timeBeginPeriod(1);
    Shot shot = {0, 0, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::vector<double> exeLate, queueLate;
    ExeTimer* timer = nullptr;
    ExeTimerCreate(&timer, ExeShot, EXE_TIMER_UNSCHEDULED, &shot, nullptr);
    for (unsigned i = 0; i < ROUNDS; ++i) {
        // Delays run from 1 to 20 ms, so 300 rounds try each one 15 times.
        int delay = 1 + (int)(i % 20);
        shot.due = Now() + delay;
        ExeTimerSetDelay(timer, delay, 0);
        WaitForSingleObject(shot.done, INFINITE);
        exeLate.push_back(shot.late);
    }
    ExeTimerDelete(timer, EXE_TIMER_WAIT);

    HANDLE queue = CreateTimerQueue();
    for (unsigned i = 0; i < ROUNDS; ++i) {
        DWORD delay = 1 + i % 20;
        HANDLE t;
        shot.due = Now() + delay;
        CreateTimerQueueTimer(&t, queue, QueueShot, &shot, delay, 0, WT_EXECUTEINTIMERTHREAD);
        WaitForSingleObject(shot.done, INFINITE);
        // INVALID_HANDLE_VALUE makes the call wait until the callback has returned, so no old
        // callback is running when the next round reuses the Shot.
        DeleteTimerQueueTimer(queue, t, INVALID_HANDLE_VALUE);
        queueLate.push_back(shot.late);
    }
    DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE);
    CloseHandle(shot.done);
    timeEndPeriod(1);

    Print("ExeTimer", exeLate);
    Print("CreateTimerQueueTimer", queueLate);
    return 0;
}
