// Event contexts, the scheduler and timers.  Most tests schedule by hand
// (EventSchedule called from the test thread with a chosen clock); the last
// ones let the worker threads run a context end to end.
#include "vxtest.h"
#include "engine/event/eventctx.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

#include <windows.h>

#include <string>
#include <vector>

static const unsigned WORKER = 1;
static const unsigned WAIT_MS = 10000;

// What the handlers saw, as "name:event" or "name:event=value".
static std::vector<std::string> s_log;
static std::vector<uint32_t> s_elapsed;
static std::vector<EventContext*> s_made;  // by the create handler, in pass order
static int s_hookCalls;

static std::string Name() {
    EventContext* context = EventContextGetActive();
    for (size_t i = 0; i < s_made.size(); ++i) {
        if (s_made[i] == context)
            return std::string(1, (char)('a' + i));
    }
    return "?";
}

static void OnClock(const EVENT_INFO*, const void* data) {
    uint32_t elapsed;
    memcpy(&elapsed, data, 4);
    s_elapsed.push_back(elapsed);
}

static void OnStop(const EVENT_INFO* info, const void*) {
    s_log.push_back(Name() + ":6" + ((info->mode & EVENT_MODE_LIVE) ? "" : "r"));
}

enum : uint32_t {
    CODE_LOG   = 1,
    CODE_CLOSE = 2,
    CODE_REPOST = 3,
    CODE_STOP  = 4,
    CODE_TIMER = 5,
};

static void OnTimer(const EVENT_INFO* info, const void* data);

static void OnMessage(const EVENT_INFO* info, const void* data) {
    EventAppMessage head;
    memcpy(&head, data, sizeof(head));
    std::string text((const char*)data + sizeof(head), head.bytes);
    s_log.push_back(Name() + ":35=" + std::to_string(head.code) + "/" + std::to_string(head.key) + "/" + text +
                    (info->mode == EVENT_MODE_LIVE ? "" : "?"));
    if (head.code == CODE_CLOSE)
        EventContextClose();
    if (head.code == CODE_REPOST)
        EventPost(EventContextGetActive(), 1, CODE_REPOST, nullptr, 0);
    if (head.code == CODE_STOP)
        EventStop();
    if (head.code == CODE_TIMER)
        EventTimerAdd(1.0f, OnTimer, 2);
}

// The create handler: the parameter is the context's name.
static void OnStart(const EVENT_INFO* info, const void* data) {
    EventStartHead head;
    memcpy(&head, data, sizeof(head));
    EXPECT_EQ(info->bytes, sizeof(head) + head.paramBytes);
    s_made.push_back(EventContextGetActive());
    EventRegister(EVENT_CLOCK, OnClock, 0);
    EventRegister(EVENT_STOP, OnStop, 0);
    EventRegister(EVENT_APP_MESSAGE, OnMessage, 0);
    s_log.push_back(Name() + ":4");
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EventContextCountForTest(), 0u);
        EventSetManualSchedule(true);
        EventSetFrameRate(0);
        s_log.clear();
        s_elapsed.clear();
        s_made.clear();
        s_hookCalls = 0;
    }
    void TearDown() override {
        // Every context sees its stop in one more pass.
        EventStop();
        for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
            EventSchedule(TimeGetRealMs() + 0x10000000, WORKER);
        EXPECT_EQ(EventContextCountForTest(), 0u);
        EventSchedulerReset();
        EventSetFrameRate(0);
        EventSetCloseHook(nullptr);
        PropContextSet(nullptr);
    }

    // The client context, run through its first pass at `now`.
    // A context made a millisecond after `now` is due only from then: `now`
    // moves on with the real clock, so the caller's times stay the context's.
    EventContext* Interactive(uint32_t& now) {
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        uint32_t real = TimeGetRealMs();
        if ((int32_t)(real - now) > 0)
            now = real;
        EventSchedule(now, WORKER);
        EXPECT_FALSE(s_made.empty());
        return s_made.empty() ? nullptr : s_made.back();
    }
    EventContext* Interactive() {
        uint32_t now = TimeGetRealMs();
        return Interactive(now);
    }
    // A context of another kind, made but not queued.
    static EventContext* Background(char name) {
        return EventContextMake(0, OnStart, 1, &name, nullptr, nullptr);
    }
};

TEST_F(EventTest, ElapsedTimeIsClampedToTenMinutes) {
    uint32_t t = TimeGetRealMs();
    EventContext* c = Interactive(t);
    ASSERT_TRUE(c);
    const struct {
        int32_t  step;
        uint32_t elapsed;
    } cases[] = {{16, 16}, {0, 0}, {1, 1}, {599999, 599999}, {600000, 600000}, {700000, 600000}, {-5, 0}};
    for (const auto& k : cases) {
        t += (uint32_t)k.step;
        s_elapsed.clear();
        // A clock behind the context's own never makes it due: run the pass itself.
        if (k.step < 0) {
            EventContextRunPass(c, t);
            PropContextSet(nullptr);
        } else {
            EXPECT_EQ(EventSchedule(t, WORKER), 0u);
        }
        ASSERT_EQ(s_elapsed.size(), 1u) << k.step;
        EXPECT_EQ(s_elapsed[0], k.elapsed) << k.step;
    }
}

TEST_F(EventTest, EqualWakeTimesRunInQueueOrder) {
    EventContext* a = Background('a');
    EventContext* b = Background('b');
    EventContext* c = Background('c');
    EventContext* d = Background('d');
    uint32_t t = TimeGetRealMs() - 100;
    a->wake.time = b->wake.time = c->wake.time = t;
    d->wake.time = t - 1;
    for (EventContext* x : {c, b, d, a})
        EventContextQueue(x);
    EventSchedule(TimeGetRealMs(), WORKER);
    // Names come from the order of the first passes.
    ASSERT_EQ(s_made.size(), 4u);
    EXPECT_EQ(s_made, (std::vector<EventContext*>{d, a, b, c}));
}

// A context that is due again right after its pass (it posted to itself)
// waits for the next call of the scheduler.
TEST_F(EventTest, AContextRunsAtMostOncePerCall) {
    EventContext* a = Background('a');
    EventContextQueue(a);
    EventSchedule(TimeGetRealMs(), WORKER);
    ASSERT_EQ(s_made.size(), 1u);
    ASSERT_TRUE(EventPost(a, 1, CODE_REPOST, nullptr, 0));
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(EventSchedule(TimeGetRealMs(), WORKER), 0u);  // due again at once
        EXPECT_EQ(s_log.size(), 1u + call);
    }
}

// An idle context sleeps up to 600 s; a post wakes it at once.
TEST_F(EventTest, PostFromAnotherThreadWakesAnIdleContext) {
    EventContext* a = Background('a');
    EventContextQueue(a);
    EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_EQ(a->wake.time - a->clock, EVENT_SLEEP_LIMIT_MS);
    unsigned sleep = EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_GT(sleep, EVENT_SLEEP_LIMIT_MS - 10000);

    struct Post {
        static DWORD WINAPI Run(void* context) {
            return EventPost((EventContext*)context, 77, CODE_LOG, "hi", 2) ? 0 : 1;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, Post::Run, a, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    DWORD posted = 1;
    GetExitCodeThread(thread, &posted);
    CloseHandle(thread);
    EXPECT_EQ(posted, 0u);
    EXPECT_LE(ExeTimeDiff(a->wake.time, TimeGetRealMs()), 0);
    EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_EQ(s_log, (std::vector<std::string>{"a:4", "a:35=1/77/hi"}));
}

// The interactive context's pass delivers its stop; its end stops every other
// context, runs the close hook once, and the last context ends the main loop.
TEST_F(EventTest, ClosingTheClientContextStopsEveryContext) {
    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();  // takes back any exit left by earlier tests

    EventSetCloseHook([] { ++s_hookCalls; });
    EventContext* a = Interactive();
    EventContext* b = Background('b');
    EventContextQueue(b);
    EventSchedule(TimeGetRealMs(), WORKER);
    ASSERT_EQ(s_made.size(), 2u);

    ASSERT_TRUE(EventPost(a, 1, CODE_CLOSE, "x", 1));
    EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_FALSE(EventPost(a, 1, CODE_LOG, "late", 4));  // after the close
    EXPECT_FALSE(EventIsStopping());
    for (int i = 0; i < 3; ++i)
        EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_EQ(s_log, (std::vector<std::string>{"a:4", "b:4", "a:35=2/1/x", "a:6", "b:6"}));
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_EQ(EventContextCountForTest(), 0u);

    struct Loop {
        static DWORD WINAPI Run(void*) {
            ExeMainLoopRun();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, Loop::Run, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// With no context alive EventStop ends the main loop at once, and a context
// made afterwards is destroyed at once.
TEST_F(EventTest, StopWithoutContextsEndsTheMainLoop) {
    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();

    struct Loop {
        static DWORD WINAPI Run(void*) {
            ExeMainLoopRun();
            return 0;
        }
    };
    EventStop();
    HANDLE thread = CreateThread(nullptr, 0, Loop::Run, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    CloseHandle(thread);

    EventSetCloseHook([] { ++s_hookCalls; });
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EXPECT_EQ(EventContextCountForTest(), 0u);
    EXPECT_EQ(s_hookCalls, 1);
    EXPECT_TRUE(s_made.empty());
    thread = CreateThread(nullptr, 0, Loop::Run, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// The client context belongs to the worker that ran it first; the other one
// is told to sleep a millisecond.
TEST_F(EventTest, TheClientContextIsBoundToOneWorker) {
    uint32_t t = TimeGetRealMs();
    EventContext* a = Interactive(t);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->boundThread, WORKER);
    s_elapsed.clear();
    EXPECT_EQ(EventSchedule(t + 16, WORKER + 1), 1u);
    EXPECT_TRUE(s_elapsed.empty());
    EXPECT_EQ(EventSchedule(t + 16, WORKER), 0u);
    EXPECT_EQ(s_elapsed, std::vector<uint32_t>{16});
}

// Paced frames start a whole period apart, never earlier; unpaced ones run as
// soon as they are due.
TEST_F(EventTest, FramesStartAWholePeriodApart) {
    static std::vector<uint64_t> s_starts;
    s_starts.clear();
    EventContext* a = Interactive();
    ASSERT_TRUE(a);
    PropContextSet(a->property);
    EventRegister(EVENT_TICK, [](const EVENT_INFO*, const void*) {
        s_starts.push_back(EventContextGetActive()->frameStart);
    }, 0);
    PropContextSet(nullptr);

    EventSetFrameRate(60);
    while (s_starts.size() < 31)
        EXPECT_EQ(EventSchedule(TimeGetRealMs(), WORKER), 0u);
    for (size_t i = 1; i < s_starts.size(); ++i)
        EXPECT_GE(s_starts[i] - s_starts[i - 1], 16666u) << i;

    EventSetFrameRate(0);
    uint64_t last = a->frameStart;
    size_t frames = s_starts.size();
    uint32_t t = a->wake.time;
    for (int i = 1; i <= 3; ++i)
        EventSchedule(t + i, WORKER);
    EXPECT_EQ(s_starts.size(), frames + 3);
    EXPECT_EQ(a->frameStart, last);
}

static std::vector<std::string> s_fired;

static void OnTimer(const EVENT_INFO* info, const void* data) {
    EventTimerData d;
    memcpy(&d, data, sizeof(d));
    EXPECT_EQ(info->id, (uint32_t)EVENT_TIMER);
    EXPECT_EQ(d.seconds * 1000.0f, d.milliseconds);
    s_fired.push_back(std::to_string(d.param) + "@" + std::to_string((int)d.milliseconds));
    if (d.param == 10 && s_fired.size() < 3)
        EventTimerAdd(0.0f, OnTimer, 10);  // due at once: fires in the same tick
    if (d.param == 20 && s_fired.size() < 3)
        EventTimerAdd(0.1f, OnTimer, 20);  // repeats every 100 ms
}

class EventTimerTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_fired.clear();
        m_time = TimeGetRealMs();
        m_context = Interactive(m_time);
        ASSERT_TRUE(m_context);
    }
    // Runs the context's code on the test thread.
    void Enter() { PropContextSet(m_context->property); }
    void Leave() { PropContextSet(nullptr); }
    void Tick(uint32_t ms) {
        m_time += ms;
        EventSchedule(m_time, WORKER);
    }
    uint32_t      m_time;
    EventContext* m_context;
};

TEST_F(EventTimerTest, TinyAndNegativeDelaysFireOnTheNextTick) {
    Enter();
    EventTimerAdd(0.0005f, OnTimer, 1);  // truncated to 0 ms
    EventTimerAdd(-3.0f, OnTimer, 2);
    EventTimerAdd(0.05f, OnTimer, 3);
    Leave();
    Tick(0);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_TRUE((s_fired == std::vector<std::string>{"1@0", "2@0"}) ||
                (s_fired == std::vector<std::string>{"2@0", "1@0"}));
    Tick(49);
    EXPECT_EQ(s_fired.size(), 2u);
    Tick(2);
    EXPECT_EQ(s_fired.back(), "3@51");
}

TEST_F(EventTimerTest, HandlersSetTimersAgain) {
    Enter();
    EventTimerAdd(0.0f, OnTimer, 10);
    Leave();
    Tick(5);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"10@5", "10@0", "10@0"}));

    s_fired.clear();
    Enter();
    EventTimerAdd(0.1f, OnTimer, 20);
    Leave();
    for (int i = 0; i < 25; ++i)
        Tick(16);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"20@112", "20@112", "20@112"}));
}

// Two equal timers are removed one at a time, the first in the heap's
// storage order (here the earlier due one) first.
TEST_F(EventTimerTest, RemoveTakesOneMatchingTimerAtATime) {
    Enter();
    EventTimerAdd(2.0f, OnTimer, 5);
    EventTimerAdd(1.0f, OnTimer, 5);
    EventTimerAdd(1.0f, OnTimer, 6);
    EventTimerRemove(OnTimer, 5);
    EventTimerRemove(OnTimer, 7);  // none: nothing happens
    Leave();
    Tick(1500);
    EXPECT_EQ(s_fired, std::vector<std::string>{"6@1500"});
    Tick(600);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"6@1500", "5@2100"}));
    Enter();
    EventTimerRemove(OnTimer, 5);  // already fired
    EventTimerAdd(1.0f, OnTimer, 5);
    EventTimerAdd(1.0f, OnTimer, 5);
    EventTimerRemove(OnTimer, 5);
    EventTimerRemove(OnTimer, 5);
    Leave();
    Tick(1000);
    EXPECT_EQ(s_fired.size(), 2u);
}

// A context that would sleep ten minutes wakes for its timer.
TEST_F(EventTest, ATimerBringsAnIdleContextsWakeForward) {
    EventContext* a = Background('a');
    EventContextQueue(a);
    EventSchedule(TimeGetRealMs(), WORKER);
    ASSERT_EQ(a->wake.time - a->clock, EVENT_SLEEP_LIMIT_MS);

    PropContextSet(a->property);
    EventTimerAdd(2.0f, OnTimer, 1);
    PropContextSet(nullptr);
    EXPECT_EQ(a->wake.time - a->clock, 2000u);
    unsigned sleep = EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_LE(sleep, 2000u);
    EXPECT_GT(sleep, 1000u);

    // The same from inside a pass: the next wake follows the new timer.
    EventPost(a, 1, CODE_TIMER, nullptr, 0);
    EventSchedule(TimeGetRealMs(), WORKER);
    EXPECT_EQ(s_log.size(), 2u);
    EXPECT_EQ(a->wake.time - a->clock, 1000u);
}

TEST_F(EventTest, SignalsReachLiveContextsAsQueuedEvents) {
    EventContext* a = Interactive();
    ASSERT_TRUE(a);
    EventContextSignal(a, 3);
    EXPECT_FALSE(EventQueueIsEmpty(&a->live));
    EventSchedule(a->clock + 1, WORKER);  // delivered, never dispatched
    EXPECT_TRUE(EventQueueIsEmpty(&a->live));

    // A replaying context keeps the bits it was signalled.
    EventContext* r = EventContextMake(EVENT_CTX_INTERACTIVE | EVENT_CTX_PLAYBACK, OnStart, 0, nullptr, nullptr,
                                       nullptr);
    EXPECT_TRUE(EventQueueIsEmpty(&r->live));  // no start event of its own
    r->awaitedBit = 70;
    EXPECT_FALSE(EventContextWaitSatisfied(r));
    EventContextSignal(r, 69);
    EXPECT_FALSE(EventContextWaitSatisfied(r));
    EventContextSignal(r, 70);
    EXPECT_TRUE(EventContextWaitSatisfied(r));
    EXPECT_EQ(r->waitBits.Count(), 3u);
    // Its recording supplies the messages of key 0.
    EXPECT_TRUE(EventPost(r, 0, CODE_LOG, "x", 1));
    EXPECT_TRUE(EventQueueIsEmpty(&r->live));
    EXPECT_TRUE(EventPost(r, 9, CODE_LOG, "x", 1));
    EXPECT_FALSE(EventQueueIsEmpty(&r->live));
    PropContextDestroy(r->property);
}

TEST_F(EventTest, OversizedPostsAreRefused) {
    EventContext* a = Interactive();
    ASSERT_TRUE(a);
    std::vector<char> data(EVENT_POST_MAX_BYTES + 1, 'd');
    EXPECT_FALSE(EventPost(a, 1, CODE_LOG, data.data(), (uint32_t)data.size()));
    EXPECT_TRUE(EventQueueIsEmpty(&a->live));
    EXPECT_TRUE(EventPost(a, 1, CODE_LOG, data.data(), EVENT_POST_MAX_BYTES));
    EventSchedule(a->clock + 1, WORKER);
    ASSERT_EQ(s_log.size(), 2u);
    EXPECT_EQ(s_log[1], "a:35=1/1/" + std::string(EVENT_POST_MAX_BYTES, 'd'));
}

TEST(EventDeath, MisuseAsserts) {
    EXPECT_ASSERTION(EventRegister(EVENT_CLOCK, OnClock, 0), "Assertion: context\r\n");
    EXPECT_ASSERTION(EventContextGetActive(), "PropContextGet()");
    // Leaves a property context set.
    EXPECT_ASSERTION_EXIT(
        {
            EventSetManualSchedule(true);
            EventContext* c = EventContextMake(0, nullptr, 0, nullptr, nullptr, nullptr);
            PropContextSet(c->property);
            EventRegister(EVENT_TIMER, OnClock, 0);
        },
        "id != EVENT_TIMER");
    // Leaves a property context set.
    EXPECT_ASSERTION_EXIT(
        {
            EventSetManualSchedule(true);
            PropContextSet(EventContextMake(0, nullptr, 0, nullptr, nullptr, nullptr)->property);
            EventContextCreate(OnStart, 0, nullptr, nullptr);
        },
        "!PropContextGet()");
}

// A fault inside a pass of the client context reaches the crash reporter with
// the context's map, flags and running time added to the report.
static LONG WINAPI ReportUnhandled(EXCEPTION_POINTERS*) { ErrAssertFail("unhandled exception", __FILE__, __LINE__); }

static void OnTickFault(const EVENT_INFO*, const void*) {
    EventSetMapId(7);
    *(volatile int*)(uintptr_t)0 = 1;
}

TEST(EventCrash, AFaultInAPassAddsTheGameContextToTheReport) {
    // Reaches the report through the unhandled-exception filter and reads the crash log.
    EXPECT_ASSERTION_EXIT(
        {
            SetUnhandledExceptionFilter(ReportUnhandled);
            EventSetManualSchedule(true);
            EventContextCreate(OnStart, 0, nullptr, nullptr);
            uint32_t t = TimeGetRealMs();
            EventSchedule(t, WORKER);
            EventContext* c = s_made.back();
            PropContextSet(c->property);
            EventRegister(EVENT_TICK, OnTickFault, 0);
            PropContextSet(nullptr);
            EventSchedule(c->startTime + 3723000, WORKER);
        },
        "Assertion: unhandled exception");
    EXPECT_NE(TestReadCrashLog().find("*--> Game Context <--*\r\nMapId: 7\r\nFlags: 0x241\r\nElapsedTime: 01:02:03\r\n"),
              std::string::npos);
}

static int s_afterBreakpoint;

static void OnTickBreakpoint(const EVENT_INFO*, const void*) {
    __asm__ volatile("int3\n\tnop");
    ++s_afterBreakpoint;
}

// A breakpoint compiled into a handler is stepped over.
TEST_F(EventTest, ABreakpointInAPassIsSteppedOver) {
    EventContext* a = Interactive();
    ASSERT_TRUE(a);
    PropContextSet(a->property);
    EventRegister(EVENT_TICK, OnTickBreakpoint, 0);
    PropContextSet(nullptr);
    s_afterBreakpoint = 0;
    EventSchedule(a->clock + 1, WORKER);
    EXPECT_EQ(s_afterBreakpoint, 1);
}

// End to end on the worker threads: the client context runs paced passes
// until a handler stops the system, which ends the main loop.
TEST_F(EventTest, WorkersRunTheClientContextUntilStopped) {
    static std::vector<uint64_t> s_starts;
    static volatile LONG s_ticks;
    s_starts.clear();
    s_ticks = 0;
    ExeIoInit();
    ExeMainLoopExit();
    ExeMainLoopRun();

    EventSetManualSchedule(false);
    EventSetFrameRate(60);
    EventContextCreate(
        [](const EVENT_INFO* info, const void* data) {
            OnStart(info, data);
            EventRegister(EVENT_TICK, [](const EVENT_INFO*, const void*) {
                s_starts.push_back(EventContextGetActive()->frameStart);
                if (InterlockedIncrement(&s_ticks) == 30)
                    EventStop();
            }, 0);
        },
        0, nullptr, nullptr);
    ExeMainLoopRun();  // returns when the last context is gone
    EventSetManualSchedule(true);
    EXPECT_EQ(EventContextCountForTest(), 0u);
    EXPECT_EQ(s_ticks, 30);
    EXPECT_EQ(s_log.back(), "a:6");
    for (size_t i = 2; i < s_starts.size(); ++i)
        EXPECT_GE(s_starts[i] - s_starts[i - 1], 16666u) << i;
}
