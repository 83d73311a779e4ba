// Start-up, the event bridge and the passes' timing.
#include "framedrawfixture.h"

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/event/eventctx.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <string.h>

namespace start_test {

class FrameStart : public FrameDrawTest {
protected:
    // The elapsed time of every FRAME_MSG_PRE_RENDER, and the render passes
    // that drew (FRAME_MSG_POST_RENDER).
    void Watch() {
        watcher = Create(0, 0, Vec2{0, 0}, Vec2{10, 10});
        FrameMsgSubscribe(watcher, FRAME_MSG_PRE_RENDER);
        FrameMsgSubscribe(watcher, FRAME_MSG_POST_RENDER);
        FrameMsgSubscribe(watcher, FRAME_MSG_APP_EVENT);
        spy.On(watcher, FRAME_MSG_PRE_RENDER,
               [this](const FrameMsgHdr*, const void* p, void*) { renders.push_back(*(const float*)p); }, -1);
        spy.On(watcher, FRAME_MSG_APP_EVENT, [this](const FrameMsgHdr*, const void* p, void*) {
            const FrameMsgAppEvent* e = (const FrameMsgAppEvent*)p;
            apps.push_back(std::string((const char*)e->data, e->bytes));
        }, -1);
    }
    FrameId watcher = 0;
    std::vector<float> renders;
    std::vector<std::string> apps;
};

TEST_F(FrameStart, PassTimingFromZeroToSpikesAndAMinimisedBacklog) {
    Watch();
    // At start a 0 ms pass smooths to 0: nothing is drawn.
    Pass(0);
    EXPECT_TRUE(renders.empty());
    Pass(16);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_FLOAT_EQ(renders[0], 0.016f * 0.125f);

    // A 300 ms spike passes unsmoothed with the carry, which is spent.
    float smoothedBefore, raw;
    FrameGetPassTimes(&smoothedBefore, &raw);
    Pass(300);
    float smoothed;
    FrameGetPassTimes(&smoothed, &raw);
    EXPECT_GT(smoothed, 0.3f);  // the carry of the first pass was positive
    EXPECT_EQ(raw, 0.3f);

    // Minimised for five seconds: timers and ticks go on, nothing is drawn;
    // the first pass after it draws with the backlog cut to 1 s.
    size_t drawn = renders.size();
    unsigned passes = FrameRenderPassCount();
    FrameWindowSize(0, 0);
    for (int i = 0; i < 50; ++i)
        Pass(100);
    EXPECT_EQ(renders.size(), drawn);
    EXPECT_EQ(FrameRenderPassCount(), passes);
    FrameWindowSize(1024, 768);
    Pass(16);
    ASSERT_EQ(renders.size(), drawn + 1);
    EXPECT_EQ(renders.back(), 1.0f);
    spy.Take();
}

TEST_F(FrameStart, EventPayloadsAreCheckedAgainstTheirLengths) {
    Watch();
    GrLogLines log;
    // An application event: its data size word must fit the payload.
    auto app = [](uint32_t claimed, const std::string& data) {
        std::string bytes(sizeof(EventAppMessage), '\0');
        EventAppMessage head = {7, 3, claimed};
        memcpy(&bytes[0], &head, sizeof(head));
        bytes += data;
        FrameStartEvent(EVENT_APP_MESSAGE, bytes.data(), (uint32_t)bytes.size());
    };
    app(5, "hello");
    app(6, "hello");        // one byte more than there is
    app(0xFFFFFFF8u, "ab");  // a size that wraps a 32-bit end
    FrameStartEvent(EVENT_APP_MESSAGE, "abc", 3);
    EXPECT_EQ(apps, std::vector<std::string>{"hello"});
    EXPECT_EQ(log.Take(L"application event dropped").size(), 3u);

    // Fixed-size events of the wrong size are dropped with a log line.
    uint32_t words[3] = {1024, 768, 0};
    FrameStartEvent(EVENT_CLOCK, words, 8);
    FrameStartEvent(EVENT_WINDOW_SIZE, words, 4);
    FrameStartEvent(EVENT_KEY_DOWN, words, 8);
    FrameStartEvent(EVENT_CLOCK, nullptr, 4);
    EXPECT_EQ(log.Take(L"dropped").size(), 4u);

    // Right sizes go through: a window size event changes the screen.
    uint32_t size[2] = {640, 480};
    FrameStartEvent(EVENT_WINDOW_SIZE, size, 8);
    EXPECT_FLOAT_EQ(FrameGetScreenSize().x, 792);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), 792.0f / 640);
    spy.Take();
}

// The frame system started on the client context hands its device to the
// event system, which keeps it until the game ends: after the frame system
// and its owner have let it go, and a second start finds the place free.
// Its input handlers go with its shutdown, so a restart in the same context
// does not get every event twice.
unsigned s_handles[3];
unsigned s_registered[3];

unsigned RegisteredHandlers() {
    unsigned          count    = 0;
    EventDispatcher& dispatch = EventContextGetActive()->dispatcher;
    for (unsigned id = 0; id < EVENTS; ++id)
        for (EventHandlerNode* n = dispatch.handlers[id].Head(); n; n = dispatch.handlers[id].Next(n))
            ++count;
    return count;
}

void OnClientStart(const EVENT_INFO*, const void*) {
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    s_handles[0] = HandleGetAllocCount();
    s_registered[0] = RegisteredHandlers();
    FrameInitialize(device);
    s_registered[1] = RegisteredHandlers();
    FrameShutdown();
    s_registered[2] = RegisteredHandlers();
    HandleClose(device);
    s_handles[1] = HandleGetAllocCount();
    EventContextClose();
}

TEST(FrameStartOnTheClient, TheEventSystemHoldsTheDeviceUntilTheGameEnds) {
    ASSERT_EQ(EventContextCountForTest(), 0u);
    EventSetManualSchedule(true);
    DdiRecorder recorder;
    for (int run = 0; run < 2; ++run) {
        s_handles[0] = s_handles[1] = 0;
        EventContextCreate(OnClientStart, 0, nullptr, nullptr);
        // The client context runs on its own thread: on a loaded machine
        // it may not have started within any fixed count of passes, so the
        // passes go on (yielding) until it has ended or 20 s have passed.
        for (DWORD start = GetTickCount(); EventContextCountForTest() && GetTickCount() - start < 20000; Sleep(1))
            EventSchedule(TimeGetRealMs() + 20, 1);
        ASSERT_EQ(EventContextCountForTest(), 0u) << run;
        EXPECT_EQ(s_handles[1], s_handles[0]) << "the event system's duplicate replaced the owner's handle";
        EXPECT_EQ(HandleGetAllocCount(), s_handles[0] - 1) << "closed when the client context ended";
        EXPECT_GT(s_registered[1], s_registered[0]) << run;
        EXPECT_EQ(s_registered[2], s_registered[0]) << "handlers left registered after the shutdown";
        FrameReleaseIds();
        EventSchedulerReset();
    }
    EventSetManualSchedule(false);
    PropContextSet(nullptr);
    EXPECT_EQ(recorder.Failures(), std::vector<std::string>());
}

// Event 5 carries the cursor's show value: mouse look hides the frame
// system's cursor with {0} and shows it again with {1}; the counter comes
// back where it was.  A payload of another size is dropped.
TEST_F(FrameStart, MouseLookHidesTheCursorUntilItEnds) {
    GrLogLines log;
    const int32_t before = FrameCursorGetShowCount();
    const uint32_t began = 0, ended = 1;
    FrameStartEvent(EVENT_MOUSE_RELATIVE, &began, 4);
    EXPECT_EQ(FrameCursorGetShowCount(), before - 1);
    const uint64_t wide = 1;
    FrameStartEvent(EVENT_MOUSE_RELATIVE, &wide, 8);
    EXPECT_EQ(log.Take(L"dropped").size(), 1u);
    EXPECT_EQ(FrameCursorGetShowCount(), before - 1);
    FrameStartEvent(EVENT_MOUSE_RELATIVE, &ended, 4);
    EXPECT_EQ(FrameCursorGetShowCount(), before);
    spy.Take();
}

}  // namespace start_test
