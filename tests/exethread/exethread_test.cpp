// Clocks, timers, idle procedures, named threads, addresses, host-name
// look-ups and the watchdog, with real threads under Wine.
#include "vxtest.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/log.h"
#include "base/rtl/priq.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const unsigned WAIT_MS = 30000;  // generous: only a fault ever reaches it

// The clock as early as a test program can read it.
const uint32_t s_firstRead = ExeTimeGetMs();

// Reads on until the queue returns null instead of stopping at the first match, so the count
// covers each matching line. A line counts once even if the text occurs in it twice, and the
// reader is left drained.
bool LogContains(LogQueueReader* reader, const wchar_t* text, unsigned* count = nullptr) {
    unsigned severity, found = 0;
    while (const wchar_t* line = LogQueueRead(reader, &severity))
        found += wcsstr(line, text) != nullptr;
    if (count)
        *count = found;
    return found != 0;
}

}  // namespace

// Clocks.

TEST(ExeTime, StartsJustBelowAWrap) {
    // Up to 65536 ms below 0x80000000 or below 0 (plus the little time since start).
    uint32_t belowHalf = s_firstRead - 0x7FFF0000u;
    // Unsigned subtraction lets one comparison test both ends of the window. A reading of
    // 0xFFFF8000 gives 0x8000, and a reading of 5, already past the wrap, gives 0x10005; both lie
    // below 0x10000 + 10000. A reading below the window wraps to a huge number and fails. The
    // extra 10000 allows ten seconds of start-up.
    uint32_t belowZero = s_firstRead - 0xFFFF0000u;
    EXPECT_TRUE(belowHalf < 0x10000u + 10000 || belowZero < 0x10000u + 10000) << std::hex << s_firstRead;
    uint32_t second = ExeTimeGetMs();
    // The signed difference keeps this check valid even if the clock wraps between the two reads,
    // where a plain comparison would fail.
    EXPECT_GE(ExeTimeDiff(second, s_firstRead), 0);
}

TEST(ExeTime, ComparisonsAcrossTheWrap) {
    // From 0xFFFFFFF0 it is 16 steps to zero and 5 more to 5, hence 21. The third row does the
    // same across 0x80000000, where a signed comparison of the raw values would give the wrong
    // order.
    const struct {
        uint32_t a, b;
        int32_t  diff;
    } cases[] = {
        {5, 0xFFFFFFF0u, 21},
        {0xFFFFFFF0u, 5, -21},
        {0x80000005u, 0x7FFFFFF0u, 21},
        {100, 100, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ExeTimeDiff(c.a, c.b), c.diff);
        // The priority queue's order must agree with the clock's signed difference, or timers due
        // after a wrap would sort wrongly. It is a strict order: equal times, as in the last row,
        // are not before one another.
        EXPECT_EQ(PriqBefore(c.a, c.b), c.diff < 0);
    }
}

// In these rows counts * units does not fit in 64 bits, so multiplying first and dividing
// afterwards would lose the high part. The second row adds 5000000 counts at 10000000 per second,
// half a second, so 500 ms more. The third row's remainder gives 999999.7 and must be cut to
// 999999, not rounded up. The last row has the largest possible input and an equally large result.
TEST(ExeTime, ScalingLargeCountsDoesNotOverflow) {
    const struct {
        uint64_t counts, units, frequency, expected;
    } cases[] = {
        {10000000ull << 40, 1000, 10000000, 1000ull << 40},
        {(10000000ull << 40) + 5000000, 1000, 10000000, (1000ull << 40) + 500},
        {(3579545ull << 30) + 3579544, 1000000, 3579545, (1000000ull << 30) + 999999},
        {~0ull, 1000, 1000, ~0ull},
    };
    for (auto& c : cases)
        EXPECT_EQ(ExeTimeScaleCounts(c.counts, c.units, c.frequency), c.expected);
}

TEST(ExeTime, HighResolutionClockNeverGoesBackwards) {
    ExeTimeHiRes clock;
    ExeTimeHiResInit(&clock);
    uint32_t previous = ExeTimeHiResGetMs(&clock);
    // Each call compares against the reading before it and then becomes the new reference, so a
    // single backward step anywhere in the sequence is caught.
    auto check = [&]() {
        uint32_t now = ExeTimeHiResGetMs(&clock);
        EXPECT_GE(ExeTimeDiff(now, previous), 0);
        previous = now;
    };
    for (unsigned i = 0; i < 2000; ++i)
        check();
    // The two clocks jump apart, each way.
    clock.last = ExeTimeGetMs() + 5000;
    // Moving the base back by 50 times the frequency makes the counter appear to have run 50
    // seconds longer, while the millisecond clock has not moved with it.
    clock.counterBase -= clock.frequency * 50;
    previous = clock.last;
    check();
    // The value just returned must also be the one kept in the clock's last field, since later
    // calls can only hold the line against what was remembered.
    EXPECT_EQ(previous, clock.last);
    // 50000 ms is the same 50 seconds by which the counter base was moved, now taken from the
    // millisecond base.
    clock.msBase -= 50000;
    check();
    clock.counterBase += clock.frequency * 1000;  // a counter behind its base
    check();
    for (unsigned i = 0; i < 2000; ++i)
        check();
}

// Timers.

namespace {
// Shared between a test and the timer thread. The event resets itself, so each successful wait
// uses up one signal. By default the callback asks for no further run. The destructor closes the
// event, so where the callback runs, the tests delete the timer with EXE_TIMER_WAIT before this
// object goes out of scope.
struct Fired {
    volatile LONG count = 0;
    HANDLE        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int           result = EXE_TIMER_UNSCHEDULED;
    ~Fired() { CloseHandle(event); }
};

// The count goes up before the event is set, so a test woken by the event already sees this call
// counted. The return value is the delay until the next run. Some tests pass a null param, which
// works only because their timers stay unscheduled and never get here.
int FiredProc(void* param) {
    Fired* f = (Fired*)param;
    InterlockedIncrement(&f->count);
    SetEvent(f->event);
    return f->result;
}

// The due time once the timer thread has applied a result (bounded poll).
bool WaitScheduled(ExeTimer* timer, uint32_t* due) {
    // FiredProc sets its event before it returns, so a test can wake while the returned delay has
    // not been applied yet. Polling covers that gap; each round sleeps at least about a
    // millisecond, up to WAIT_MS rounds.
    for (unsigned i = 0; i < WAIT_MS; ++i) {
        if (ExeTimerGetDueTime(timer, due))
            return true;
        Sleep(1);
    }
    return false;
}
}  // namespace

TEST(ExeTimer, UnscheduledNeverFiresUntilGivenADelay) {
    Fired f;
    ExeTimer* timer = nullptr;
    ExeTimerCreate(&timer, FiredProc, EXE_TIMER_UNSCHEDULED, &f, nullptr);
    uint32_t due;
    EXPECT_FALSE(ExeTimerGetDueTime(timer, &due));
    ExeTimerSetDelay(timer, EXE_TIMER_UNSCHEDULED, EXE_TIMER_ONLY_EARLIER);  // does nothing
    EXPECT_EQ(WaitForSingleObject(f.event, 100), (DWORD)WAIT_TIMEOUT);
    // Without the only-earlier flag the new delay replaces the unscheduled state, and zero makes
    // the timer due at once.
    ExeTimerSetDelay(timer, 0, 0);
    EXPECT_EQ(WaitForSingleObject(f.event, WAIT_MS), WAIT_OBJECT_0);
    EXPECT_EQ(f.count, 1);
    ExeTimerDelete(timer, EXE_TIMER_WAIT);
}

// Uses delays of several minutes, so the callback cannot run during the test and only the due time
// changes. That is also why the final delete need not wait.
TEST(ExeTimer, OnlyEarlierFlagKeepsAnEarlierDueTime) {
    Fired f;
    ExeTimer* timer = nullptr;
    ExeTimerCreate(&timer, FiredProc, 500000, &f, nullptr);
    uint32_t first, due;
    ASSERT_TRUE(ExeTimerGetDueTime(timer, &first));
    ExeTimerSetDelay(timer, 600000, EXE_TIMER_ONLY_EARLIER);
    ASSERT_TRUE(ExeTimerGetDueTime(timer, &due));
    EXPECT_EQ(due, first);
    ExeTimerSetDelay(timer, 400000, EXE_TIMER_ONLY_EARLIER);
    ASSERT_TRUE(ExeTimerGetDueTime(timer, &due));
    // Going from 500000 to 400000 moves the due time about 100000 ms earlier. The bound of 90000
    // leaves ten seconds for the time that passes between the calls, since each delay counts from
    // the moment it is set.
    EXPECT_LT(ExeTimeDiff(due, first), -90000);
    ExeTimerSetDelay(timer, 600000, 0);
    ASSERT_TRUE(ExeTimerGetDueTime(timer, &due));
    // With no flag a later due time is accepted too: 600000 lies about 100000 ms after the first
    // one.
    EXPECT_GT(ExeTimeDiff(due, first), 90000);
    ExeTimerSetDelay(timer, EXE_TIMER_UNSCHEDULED, 0);
    EXPECT_FALSE(ExeTimerGetDueTime(timer, &due));
    ExeTimerDelete(timer, 0);
}

TEST(ExeTimer, NegativeDelayCountsAs120000MsAndIsLoggedOnce) {
    // Opened before the timer exists, so that the line logged by the timer thread is still there
    // to be read at the end.
    LogQueueReader* reader = LogQueueOpen(0);
    Fired f;
    // The negative delay comes first from the callback's return value and later from
    // ExeTimerSetDelay, so both ways in are covered.
    f.result = -5;
    ExeTimer* timer = nullptr;
    ExeTimerCreate(&timer, FiredProc, 0, &f, nullptr);
    ASSERT_EQ(WaitForSingleObject(f.event, WAIT_MS), WAIT_OBJECT_0);
    uint32_t due;
    // The event only shows that the callback was entered; the due time appears after its result
    // has been taken over.
    ASSERT_TRUE(WaitScheduled(timer, &due));
    int32_t left = ExeTimeDiff(due, ExeTimeGetMs());
    EXPECT_GT(left, 110000);
    EXPECT_LE(left, 120000);
    ExeTimerSetDelay(timer, -5, 0);  // the second negative delay logs nothing
    ASSERT_TRUE(ExeTimerGetDueTime(timer, &due));
    EXPECT_GT(ExeTimeDiff(due, ExeTimeGetMs()), 110000);
    // Waiting here settles the callback before the log and the count are examined, and before the
    // local object disappears.
    ExeTimerDelete(timer, EXE_TIMER_WAIT);
    unsigned count;
    EXPECT_TRUE(LogContains(reader, L"ExeTimer: negative sleep from", &count));
    EXPECT_EQ(count, 1u);
    // One call only: a negative result taken as zero would have made the timer fire again at once.
    EXPECT_EQ(f.count, 1);
    LogQueueClose(reader);
}

namespace {
struct SelfDeleting {
    ExeTimer*     timer;
    volatile LONG calls;
    HANDLE        done;
};

// Runs on the timer thread and deletes without EXE_TIMER_WAIT, because a waiting delete would wait
// for the very callback it is called from. The event is set after the delete, so the test knows
// the delete has been made.
int SelfDeletingProc(void* param) {
    SelfDeleting* s = (SelfDeleting*)param;
    InterlockedIncrement(&s->calls);
    ExeTimerDelete(s->timer, 0);
    SetEvent(s->done);
    return 0;  // ignored: the timer is gone
}
}  // namespace

TEST(ExeTimer, DeletingTwiceIsRefused) {
    // Unscheduled and with the timer thread asleep, the first delete leaves
    // the record in place for the second to find.
    // Leaves the timer lock held.
    EXPECT_ASSERTION_EXIT(
        {
            ExeTimer* timer = nullptr;
            ExeTimerCreate(&timer, FiredProc, EXE_TIMER_UNSCHEDULED, nullptr, nullptr);
            ExeTimerDelete(timer, 0);
            ExeTimerDelete(timer, 0);
        },
        "!timer->deleteLink.IsLinked()");
}

TEST(ExeTimer, ATimerMayDeleteItself) {
    SelfDeleting s = {nullptr, 0, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ExeTimerCreate(&s.timer, SelfDeletingProc, 0, &s, nullptr);
    ASSERT_EQ(WaitForSingleObject(s.done, WAIT_MS), WAIT_OBJECT_0);
    // A later timer fires only after the thread has dropped the deleted one.
    Fired f;
    ExeTimer* after = nullptr;
    ExeTimerCreate(&after, FiredProc, 0, &f, nullptr);
    ASSERT_EQ(WaitForSingleObject(f.event, WAIT_MS), WAIT_OBJECT_0);
    ExeTimerDelete(after, EXE_TIMER_WAIT);
    // The callback returned 0, which for a live timer means run again at once; a count of one
    // shows that the result was dropped.
    EXPECT_EQ(s.calls, 1);
    CloseHandle(s.done);
}

namespace {
// The timer thread appends to the order under the lock. The expected count must be set before the
// first timer is created, because the callback compares against it to decide when to signal.
struct Ordered {
    CCritSect             lock;
    std::vector<unsigned> order;
    HANDLE                done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned              expected = 0;
};
// Each timer gets a pointer to its own element as its parameter, so the elements must not move
// while timers are alive.
struct OrderedTimer {
    Ordered*  all;
    unsigned  index;
    ExeTimer* timer;
    uint32_t  due;
};

int OrderedProc(void* param) {
    OrderedTimer* t = (OrderedTimer*)param;
    CCritSectLock lock(t->all->lock);
    t->all->order.push_back(t->index);
    if (t->all->order.size() == t->all->expected)
        SetEvent(t->all->done);
    // Each timer fires once, so the order holds every index a single time and its size reaches the
    // expected count exactly.
    return EXE_TIMER_UNSCHEDULED;
}
}  // namespace

TEST(ExeTimer, AThousandTimersFireInDueOrder) {
    const unsigned N = 1000;
    Ordered all;
    all.expected = N;
    // Sized in full before the loop: growing the vector later would move the elements that running
    // timers point to.
    std::vector<OrderedTimer> timers(N);
    // A fixed seed gives the same delays in every run. The first step yields 1178692198; shifted
    // right by 8 and taken modulo 400 that is 266, so the first timer is created with a delay of
    // 316 ms.
    uint32_t seed = 99;
    for (unsigned i = 0; i < N; ++i) {
        seed = seed * 1664525 + 1013904223;
        // The whole element is filled in before the timer is created, since the callback reads it
        // and the assignment would otherwise overwrite the timer pointer.
        timers[i] = {&all, i, nullptr, 0};
        ExeTimerCreate(&timers[i].timer, OrderedProc, 50 + (int)((seed >> 8) % 400), &timers[i], nullptr);
        // The due time is read back while the timer is still pending. The minimum delay of 50 ms
        // leaves room for that; a timer that had already fired would be unscheduled and fail here.
        ASSERT_TRUE(ExeTimerGetDueTime(timers[i].timer, &timers[i].due));
    }
    ASSERT_EQ(WaitForSingleObject(all.done, WAIT_MS), WAIT_OBJECT_0);
    ASSERT_EQ(all.order.size(), N);
    // Compares the recorded due times of neighbours in firing order rather than their indexes.
    // Timers due in the same millisecond may fire in either order, so a difference of zero passes.
    for (unsigned i = 1; i < N; ++i)
        EXPECT_LE(ExeTimeDiff(timers[all.order[i - 1]].due, timers[all.order[i]].due), 0) << i;
    // The last callback may still be leaving `all.lock` on the timer thread:
    // waiting deletes keep `all` alive until every callback has returned.
    for (auto& t : timers)
        ExeTimerDelete(t.timer, EXE_TIMER_WAIT);
    CloseHandle(all.done);
}

namespace {
// The file's user parameter is the timer that was passed when the file was opened, so the
// completion deletes it on the thread that delivers completions.
void DeleteWaitingFromCompletion(OsFile*, unsigned, FileOpInfo*, void** param) {
    ExeTimerDelete((ExeTimer*)*param, EXE_TIMER_WAIT);
}
}  // namespace

TEST(ExeTimer, AWaitingDeleteIsRefusedInAFileCompletion) {
    // Leaves the timer lock held.
    EXPECT_ASSERTION_EXIT(
        {
            ExeTimer* timer = nullptr;
            ExeTimerCreate(&timer, FiredProc, EXE_TIMER_UNSCHEDULED, nullptr, nullptr);
            std::wstring path = TestDataDir() + L"completion.bin";
            unsigned error;
            OsFile* file = ExeApiGet().fileOpenEx(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, 0,
                                                  DeleteWaitingFromCompletion, timer, &error, nullptr, nullptr);
            FileWaitOp(file, FileQueueNotify(file, 1, 0), WAIT_MS);
        },
        "AssertCanWait");
}

// Idle procedures.

namespace {
// Written by the workers and read by the test thread, so the procedure changes them with
// interlocked calls. The worker set is a bit mask: bit 1 for worker 1, bit 2 for worker 2, and bit
// 0 for any other number.
volatile LONG s_idleInside, s_idleOverlap, s_idlePasses, s_idleWorkers;
volatile LONG s_idleSpin = 1;

// The counter of callers inside goes up on entry and down before the return, so an incremented
// value other than 1 means that two threads are in here together. Returning 0 asks for no wait and
// keeps the caller spinning; 5 lets it rest once the test has cleared the flag.
unsigned SpinningIdleProc(unsigned, unsigned workerNumber) {
    if (InterlockedIncrement(&s_idleInside) != 1)
        InterlockedIncrement(&s_idleOverlap);
    InterlockedOr(&s_idleWorkers, workerNumber == 1 || workerNumber == 2 ? 1 << workerNumber : 1);
    InterlockedIncrement(&s_idlePasses);
    InterlockedDecrement(&s_idleInside);
    return s_idleSpin ? 0 : 5;
}

// Two separate functions, because procedures are added and removed by address and the results must
// tell which of them ran.
unsigned IdleProcAsks7(unsigned, unsigned) { return 7; }
unsigned IdleProcAsks3(unsigned, unsigned) { return 3; }

void IgnoreCompletion(OsFile*, unsigned, FileOpInfo*, void**) {}
}  // namespace

TEST(ExeIdle, RunReturnsTheSmallestWait) {
    // With no procedures registered nothing limits the wait, and the result is all ones, the Win32
    // INFINITE value.
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 0xFFFFFFFFu);
    ExeIdleProcAdd(IdleProcAsks7);
    ExeIdleProcAdd(IdleProcAsks3);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 3u);
    ExeIdleProcRemove(IdleProcAsks3);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 7u);
    ExeIdleProcRemove(IdleProcAsks7);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 0xFFFFFFFFu);
    // More procedures than a pass keeps on its stack.
    for (unsigned i = 0; i < 40; ++i)
        ExeIdleProcAdd(i == 37 ? IdleProcAsks3 : IdleProcAsks7);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 3u);
    ExeIdleProcRemove(IdleProcAsks3);
    // The single procedure asking for 3 sat at position 37. Its removal must leave the 39 others
    // in place, so the minimum goes back to 7.
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 7u);
    // The same procedure was added 39 times, and each addition needs its own removal before the
    // list is empty again.
    for (unsigned i = 0; i < 39; ++i)
        ExeIdleProcRemove(IdleProcAsks7);
    EXPECT_EQ(ExeIdleProcsRun(0, 1), 0xFFFFFFFFu);
    ExeTlsFailWaitCallSet(0);  // this thread is no worker
}

// A procedure that never asks to wait keeps one worker; the other still
// serves the file queue, and the procedures never run on both at once.  After
// the test before, the workers sleep without a limit (its procedures are
// gone), so this one also needs an added procedure to wake them.
TEST(ExeIdle, OneWorkerAtATimeAndTheQueueStillMoves) {
    // Set again here because the end of this test clears it, and a repeated run would otherwise
    // start with a procedure that asks to wait.
    s_idleSpin = 1;
    ExeIdleProcAdd(SpinningIdleProc);
    for (unsigned i = 0; s_idlePasses < 1000 && i < WAIT_MS; ++i)
        Sleep(1);
    EXPECT_GE(s_idlePasses, 1000);

    std::wstring path = TestDataDir() + L"idle.bin";
    unsigned error;
    OsFile* file = OsFileOpen(path.c_str(), IgnoreCompletion, &error, OS_FILE_WRITE_REQUIRED, 0, nullptr, nullptr,
                              nullptr);
    ASSERT_TRUE(file);
    // Each write is waited for before the next is queued, so all 100 must get through while one
    // worker is kept busy by the idle procedure. The offsets advance by 4, the length written, for
    // 400 bytes in total.
    for (unsigned i = 0; i < 100; ++i)
        EXPECT_TRUE(FileWaitOp(file, FileQueueWrite(file, "idle", i * 4, 4, FILE_QUEUE_NOTIFY, 0), WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);

    // Cleared before the removal, so a pass still under way asks for a wait instead of another
    // immediate turn.
    s_idleSpin = 0;
    ExeIdleProcRemove(SpinningIdleProc);
    EXPECT_EQ(s_idleOverlap, 0);
    EXPECT_EQ(s_idleWorkers & 1, 0);  // only worker numbers 1 and 2
}

// Named threads.

namespace {
struct NameCheck {
    wchar_t name[THREAD_NAME_CHARS];
    void*   param;
};

// Runs on the new thread and copies the name into the test's own structure, which stays alive
// because the test waits for the thread. The returned 42 becomes the thread's exit code.
unsigned CopyName(ThreadRecord* thread) {
    NameCheck* check = (NameCheck*)thread->param;
    memcpy(check->name, thread->name, sizeof(check->name));
    check->param = thread->param;
    return 42;
}
}  // namespace

TEST(ExeThread, NamesAreCutTo15Characters) {
    NameCheck check = {};
    uint32_t started = ExeIoGetPerfCounter(IOPERF_THREADS_STARTED);
    void* handle = ThreadCreate(CopyName, &check, L"ABCDEFGHIJKLMNOPQRST");
    // The exit code must be read between the end of the thread and the closing of the handle.
    // Hence this separate wait: ThreadWaitAndClose leaves no handle to ask.
    WaitForSingleObject((HANDLE)handle, WAIT_MS);
    DWORD code = 0;
    GetExitCodeThread((HANDLE)handle, &code);
    ThreadWaitAndClose(handle);
    EXPECT_EQ(std::wstring(check.name), L"ABCDEFGHIJKLMNO");
    EXPECT_EQ(check.param, &check);
    EXPECT_EQ(code, 42u);
    // At least one more, not exactly one, since other threads of the process may be started in the
    // meantime.
    EXPECT_GE(ExeIoGetPerfCounter(IOPERF_THREADS_STARTED), started + 1);
}

// The exit-time clean-up runs in a child; this handler, registered before
// the clean-up, runs after it and shows the child's log on stderr.
namespace {
LogQueueReader* s_exitReader;

void PrintLogAtExit() {
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(s_exitReader, &severity))
        fprintf(stderr, "log: %ls\n", line);
}

// Never returns, so the thread is still alive when the process runs its exit handlers.
unsigned BlockForever(ThreadRecord*) {
    Sleep(INFINITE);
    return 0;
}
}  // namespace

TEST(ExeWatchdog, ANamedThreadLeftAtExitIsADeadlockOnShutdown) {
    // Removes any earlier crash log, so what is read after the child has ended can only come from
    // this run.
    TestDeleteCrashLog();
    EXPECT_EXIT(
        {
            s_exitReader = LogQueueOpen(0);
            atexit(PrintLogAtExit);
            ExeIoInit();
            WatchdogStart(WATCHDOG_FLAG_HOTKEY_DUMP, 0);
            CloseHandle((HANDLE)ThreadCreate(BlockForever, nullptr, L"Stuck"));
            exit(0);
        },
        ::testing::ExitedWithCode(0), "Deadlock on shutdown");
    std::string log = TestReadCrashLog();
    EXPECT_NE(log.find("Check Deadlock"), std::string::npos);
    // The thread's name runs straight into the word Thread, so a thread named Stuck appears as
    // StuckThread.
    EXPECT_NE(log.find("*--> StuckThread 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("*--> Trace <--*"), std::string::npos);
}

// The counterpart of the test before: the same start-up and watchdog, but no named thread left
// running. The line printed by the child shows that it reached its normal exit, and the crash log
// must stay empty.
TEST(ExeWatchdog, NothingIsWrittenWhenEveryThreadEnded) {
    TestDeleteCrashLog();
    EXPECT_EXIT(
        {
            s_exitReader = LogQueueOpen(0);
            atexit(PrintLogAtExit);
            ExeIoInit();
            WatchdogStart(WATCHDOG_FLAG_HOTKEY_DUMP, 0);
            ExeTimer* timer = nullptr;
            ExeTimerCreate(&timer, FiredProc, EXE_TIMER_UNSCHEDULED, nullptr, nullptr);
            ExeTimerDelete(timer, 0);
            fprintf(stderr, "clean exit\n");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "clean exit");
    EXPECT_EQ(TestReadCrashLog(), "");
}

// Addresses.

TEST(ExeAddr, FromStringAcceptsAndRefuses) {
    // Parts left out are filled with zeros at the end, so 10.1 becomes 10.1.0.0. Numbers follow C
    // prefixes: 0x7f is 127 and 010 is octal 8. The port defaults to 6112 and must lie between 1
    // and 65535. The part 4294967297 is 2^32 + 1, which would pass as 1 if a 32-bit value were
    // allowed to wrap.
    const struct {
        const wchar_t* text;
        const char*    address;  // null: refused
        unsigned       port;
    } cases[] = {
        {L" 10.0.0.1:80", "10.0.0.1", 80},
        {L"10.1", "10.1.0.0", 6112},
        {L"0x7f.1", "127.1.0.0", 6112},
        {L"010.0.0.1", "8.0.0.1", 6112},
        {L"1.2.3.4:65535", "1.2.3.4", 65535},
        {L"\t1.2.3.4 trailing", "1.2.3.4", 6112},
        {L"0.0.0.0", nullptr, 0},
        {L"256.1.1.1", nullptr, 0},
        {L"1.2.3.4.5", nullptr, 0},
        {L"a.b.c.d", nullptr, 0},
        {L"1.2.3.4:0", nullptr, 0},
        {L"1.2.3.4:65536", nullptr, 0},
        {L"1.2.3.4:", nullptr, 0},
        {L"1.2.3.", nullptr, 0},
        {L"4294967297.1", nullptr, 0},
        {L"0x", nullptr, 0},
        {L"", nullptr, 0},
    };
    for (auto& c : cases) {
        NetAddress addr;
        // Filled with a non-zero pattern so that a field the parser leaves unset is noticed, above
        // all the 16 bytes that must come out as zero.
        memset(&addr, 0xEE, sizeof(addr));
        bool ok = AddrFromString(&addr, c.text, 6112);
        EXPECT_EQ(ok, c.address != nullptr) << c.text;
        if (!ok || !c.address)
            continue;
        wchar_t text[32];
        AddrToString(&addr, text, 32, ADDR_FORMAT_ADDRESS);
        wchar_t expected[32];
        StrPrintf(expected, 32, L"%S", c.address);
        EXPECT_EQ(std::wstring(text), std::wstring(expected)) << c.text;
        EXPECT_EQ(AddrGetPort(&addr), c.port);
        // 2 is AF_INET, the value Winsock expects for an IPv4 address.
        EXPECT_EQ(addr.family, 2);
        EXPECT_EQ(std::string((char*)addr.zero, 16), std::string(16, '\0'));
    }
    NetAddress addr;
    EXPECT_FALSE(AddrFromString(&addr, L"1.2.3.4", 0));  // no usable port at all
}

TEST(ExeAddr, ToStringCompareAndPorts) {
    NetAddress a, b;
    ASSERT_TRUE(AddrFromString(&a, L"10.0.0.1:80", 1));
    ASSERT_TRUE(AddrFromString(&b, L"10.0.0.1:81", 1));
    wchar_t text[32];
    // The result is the length without the terminator: eight characters of address, the colon and
    // two digits of port.
    EXPECT_EQ(AddrToString(&a, text, 32, ADDR_FORMAT_ADDRESS_PORT), 11u);
    EXPECT_EQ(std::wstring(text), L"10.0.0.1:80");
    EXPECT_TRUE(AddrSameHost(&a, &b));
    EXPECT_NE(AddrCompare(&a, &b), 0);
    EXPECT_EQ(AddrCompare(&a, &a), 0);
    AddrSetPort(81, &a);
    // The two differed only in the port, so setting it makes them equal: AddrCompare looks at host
    // and port, AddrSameHost at the host alone.
    EXPECT_EQ(AddrCompare(&a, &b), 0);
    ASSERT_TRUE(AddrFromString(&b, L"10.0.0.2:81", 1));
    EXPECT_FALSE(AddrSameHost(&a, &b));
    // Swapping the arguments must flip the sign, which a sort or an ordered container relies on.
    EXPECT_EQ(AddrCompare(&a, &b), -AddrCompare(&b, &a));
    EXPECT_ASSERTION(AddrToString(&a, text, 32, 2), "format < arrsize(s_fmts)");
}

// Look-ups.

namespace {
struct LookupResult {
    std::wstring            name;
    // Starts at a value no failed look-up reports, so a result that never arrived is not mistaken
    // for one with zero addresses.
    unsigned                count = ~0u;
    std::vector<NetAddress> addrs;
};

// Filled by callbacks and read by the tests. The lock covers results and calls, which always have
// the same size; the event only says that some look-up has called back, not which one.
struct Lookups {
    CCritSect                 lock;
    std::vector<LookupResult> results;  // by user value
    std::vector<unsigned>     calls;
    HANDLE                    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE                    gate = nullptr;  // the first call waits on it when set
} s_lookups;

void LookupProc(uintptr_t user, const wchar_t* name, unsigned count, const NetAddress* addrs) {
    // Waits before taking the lock, so a held callback does not block tests that read the results.
    // Clearing the gate afterwards lets later callbacks straight through.
    if (s_lookups.gate) {
        WaitForSingleObject(s_lookups.gate, WAIT_MS);
        s_lookups.gate = nullptr;
    }
    {
        CCritSectLock lock(s_lookups.lock);
        // Look-ups may finish in any order, so the vectors grow to fit whichever user value
        // arrives. The reference into them is taken only after the resize, which could move the
        // elements.
        if (s_lookups.results.size() <= user) {
            s_lookups.results.resize(user + 1);
            s_lookups.calls.resize(user + 1);
        }
        LookupResult& r = s_lookups.results[user];
        r.name = name;
        r.count = count;
        r.addrs.assign(addrs, addrs + count);
        ++s_lookups.calls[user];
    }
    // Signalled after the lock is released, so the woken test can take it at once.
    SetEvent(s_lookups.event);
}

// Waits until the look-up with this user value has called back.
LookupResult WaitLookup(uintptr_t user) {
    // Looks at the stored calls before waiting, because the one signal for this look-up may
    // already have been used up while waiting for another. It loops because a signal may belong to
    // a different user value. The result is copied under the lock; a wait that times out gives an
    // empty one.
    for (;;) {
        {
            CCritSectLock lock(s_lookups.lock);
            if (user < s_lookups.calls.size() && s_lookups.calls[user])
                return s_lookups.results[user];
        }
        if (WaitForSingleObject(s_lookups.event, WAIT_MS) != WAIT_OBJECT_0)
            return LookupResult();
    }
}

// Exists for its address alone: a cancel naming this procedure must leave the look-ups made with
// LookupProc untouched.
void IgnoreLookupProcForCancel(uintptr_t, const wchar_t*, unsigned, const NetAddress*) {}

// Each test starts with no call seen (a program run with --gtest_repeat
// runs them again).
void ForgetLookups() {
    CCritSectLock lock(s_lookups.lock);
    s_lookups.results.clear();
    s_lookups.calls.clear();
}

unsigned LookupCalls(uintptr_t user) {
    CCritSectLock lock(s_lookups.lock);
    return user < s_lookups.calls.size() ? s_lookups.calls[user] : 0;
}
}  // namespace

TEST(ExeLookup, LocalhostAndANumericName) {
    ForgetLookups();
    uint32_t started = ExeIoGetPerfCounter(IOPERF_LOOKUPS_STARTED);
    unsigned key1 = 0, key2 = 0;
    AddrLookup(&key1, LookupProc, L"localhost:8080", 6112, 1);
    AddrLookup(&key2, LookupProc, L"127.0.0.1", 6112, 2);
    // Keys are odd and rise by two, so a valid key is never zero.
    EXPECT_EQ(key1 & 1, 1u);
    EXPECT_EQ(key2, key1 + 2);
    EXPECT_EQ(ExeIoGetPerfCounter(IOPERF_LOOKUPS_STARTED), started + 2);

    LookupResult r = WaitLookup(1);
    EXPECT_EQ(r.name, L"localhost:8080");
    ASSERT_GE(r.count, 1u);
    EXPECT_EQ(r.addrs[0].family, 2);
    // The port written in the name wins over the default of 6112; the second look-up has none and
    // receives the default.
    EXPECT_EQ(AddrGetPort(&r.addrs[0]), 8080u);
    // The address is stored in network byte order, so its first byte in memory is the leading 127.
    EXPECT_EQ(((uint8_t*)&r.addrs[0].address)[0], 127);

    r = WaitLookup(2);
    ASSERT_EQ(r.count, 1u);
    wchar_t text[32];
    AddrToString(&r.addrs[0], text, 32, ADDR_FORMAT_ADDRESS_PORT);
    EXPECT_EQ(std::wstring(text), L"127.0.0.1:6112");
    // Its window is message-only, so look-ups work without a display.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"IoLookupWnd", nullptr);
    ASSERT_TRUE(window);
    EXPECT_NE(GetAncestor(window, GA_PARENT), GetDesktopWindow());
}

TEST(ExeLookup, BadPortsAndLongNamesFailWithoutAddresses) {
    ForgetLookups();
    std::wstring longName(200, L'a');
    const wchar_t* names[] = {L"localhost:0", L"localhost:70000", L"localhost:80x", L"localhost:", L":80",
                              longName.c_str()};
    // One variable serves all six look-ups, since none is cancelled; the user values 10 to 15 tell
    // the callbacks apart.
    unsigned key;
    for (unsigned i = 0; i < 6; ++i)
        AddrLookup(&key, LookupProc, names[i], 6112, 10 + i);
    for (unsigned i = 0; i < 6; ++i) {
        LookupResult r = WaitLookup(10 + i);
        EXPECT_EQ(r.count, 0u) << i;
        EXPECT_TRUE(r.addrs.empty());
        // The name comes back cut to the buffer size less the terminator. For the short names
        // substr changes nothing.
        EXPECT_EQ(r.name, std::wstring(names[i]).substr(0, ADDR_LOOKUP_NAME_CHARS - 1));
    }
}

TEST(ExeLookup, ACancelledLookupCallsBackOnceWithNoAddresses) {
    ForgetLookups();
    // Hold the look-up thread inside a call, so the cancel surely comes first:
    // a refused name answers at once, ahead of any answer of the system.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Set before the first look-up is made, so the callback for user value 20 is the one that
    // stops on it.
    s_lookups.gate = gate;
    unsigned holdKey, key, otherKey;
    AddrLookup(&holdKey, LookupProc, L"localhost:0", 1, 20);
    AddrLookup(&key, LookupProc, L"localhost", 1, 21);
    AddrLookup(&otherKey, LookupProc, L"localhost", 1, 22);
    AddrLookupCancel(LookupProc, key);
    AddrLookupCancel(IgnoreLookupProcForCancel, 0);  // another procedure's: no match
    // Released only after both cancels, so the held thread meets the cancelled look-up afterwards.
    SetEvent(gate);

    LookupResult r = WaitLookup(21);
    EXPECT_EQ(r.count, 0u);
    EXPECT_TRUE(r.addrs.empty());
    // The same name under a neighbouring key must still resolve: the cancel took out one look-up,
    // not all that share the name or procedure.
    EXPECT_GE(WaitLookup(22).count, 1u);
    // One more look-up through the thread: a late answer would have come first.
    unsigned lastKey;
    AddrLookup(&lastKey, LookupProc, L"127.0.0.1", 1, 23);
    EXPECT_EQ(WaitLookup(23).count, 1u);
    EXPECT_EQ(LookupCalls(21), 1u);
    EXPECT_EQ(LookupCalls(20), 1u);
    CloseHandle(gate);
}

// The exit-time clean-up may run on a worker or on the timer thread: it never
// waits for the thread it runs on, so the process still ends.
namespace {
// The codes 7 and 8 differ from an ordinary exit, so each child shows that it ended through its
// own callback.
void ExitFromCompletion(OsFile*, unsigned, FileOpInfo*, void**) { exit(7); }

int ExitFromTimer(void*) {
    exit(8);
    return EXE_TIMER_UNSCHEDULED;
}
}  // namespace

// In both children the main thread sleeps without limit, so the process can end only through the
// exit call made on the worker or the timer thread. A clean-up that waited for its own thread
// would hang the child instead of giving the expected code.
TEST(ExeExit, CleanUpOnAWorkerOrTheTimerThreadEnds) {
    EXPECT_EXIT(
        {
            std::wstring path = TestDataDir() + L"exit.bin";
            unsigned error;
            OsFile* file = ExeApiGet().fileOpenEx(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, 0,
                                                  ExitFromCompletion, nullptr, &error, nullptr, nullptr);
            FileQueueNotify(file, 1, 0);
            Sleep(INFINITE);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            ExeIoInit();
            ExeTimer* timer;
            ExeTimerCreate(&timer, ExitFromTimer, 0, nullptr, nullptr);
            Sleep(INFINITE);
        },
        ::testing::ExitedWithCode(8), "");
}
