// Timers on the worlds' clocks and the notification queue.
#include "agentharness.h"

#include "base/rtl/log.h"

#include <math.h>

#include <algorithm>
#include <memory>

using namespace agt;
using namespace IAgent;

namespace {

std::vector<uint32_t> s_fired;

// Records its tie-break word when it fires; may schedule a follower at the
// same ms, or keep itself due.
class TestTimer : public CAgentTimer {
public:
    explicit TestTimer(uint32_t tie) { m_tieBreak = tie; }
    void OnTimer(uint32_t timeMs) override {
        s_fired.push_back(m_tieBreak);
        if (keepDue || every)
            AgentTimerSchedule(this, timeMs + every);
        else
            Unlink();
        if (follower) {
            AgentTimerSchedule(follower, timeMs);
            follower = nullptr;
        }
    }
    TestTimer* follower = nullptr;
    bool       keepDue = false;
    uint32_t   every = 0;  // re-arms itself this many ms later
};

class AgentTimers : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        s_fired.clear();
    }
    static AgentTimerQueue& SyncQueue() { return Ctx()->world[WORLD_SYNC].timerQueue; }
};

std::vector<Notice> s_reacted;

}  // namespace

TEST_F(AgentTimers, EqualTargetsFireInTieBreakOrderAndANewDueTimerFiresInTheSameAdvance) {
    TestTimer a(5), b(2), c(9), d(1), follower(0);
    uint32_t now = AgentGetSyncTime();
    AgentTimerSchedule(&a, now + 100);
    AgentTimerSchedule(&b, now + 100);
    AgentTimerSchedule(&c, now + 50);
    AgentTimerSchedule(&d, now + 300);
    c.follower = &follower;
    // Advancing by 0 fires nothing not yet due and tells the delay to the next.
    EXPECT_EQ(SyncQueue().Advance(0), 50);
    EXPECT_TRUE(s_fired.empty());
    // A timer moved again keeps one place in the queue.
    AgentTimerSchedule(&d, now + 200);
    EXPECT_EQ(SyncQueue().Advance(100), 100);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{ 9, 0, 2, 5 }));
    EXPECT_EQ(SyncQueue().Count(), 1u);

    // The clock set anew keeps the distance of what is queued (message 31).
    server.SetTime(0x7FFFFFF0);
    EXPECT_EQ(AgentGetSyncTime(), 0x7FFFFFF0u);
    EXPECT_EQ(d.GetTargetMs(), 0x7FFFFFF0u + 100);
    server.Advance(99);
    EXPECT_EQ(s_fired.size(), 4u);
    server.Advance(1);  // across the signed wrap of the clock
    EXPECT_EQ(s_fired.back(), 1u);

    // A walker keeps its arrival's distance to the clock too.
    server.Create(Scripter::Standing(3, 1000, 1000));
    server.Move(3, 1100, 1000);
    server.Advance(400);
    server.SetTime(5000);
    server.Advance(599);
    EXPECT_TRUE(Sync(3)->IsMoving());
    server.Advance(1);
    EXPECT_FALSE(Sync(3)->IsMoving());
    EXPECT_EQ(Sync(3)->m_point.x, 1100.0f);
}

TEST_F(AgentTimers, ManyTimersAtOneMillisecondAllFire) {
    std::vector<std::unique_ptr<TestTimer>> timers;
    uint32_t now = AgentGetSyncTime();
    for (uint32_t i = 0; i < 6000; ++i) {
        timers.emplace_back(new TestTimer(6000 - i));
        AgentTimerSchedule(timers.back().get(), now + 10);
    }
    server.Advance(10);
    ASSERT_EQ(s_fired.size(), 6000u);
    for (uint32_t i = 0; i < 6000; ++i)
        ASSERT_EQ(s_fired[i], i + 1);
    EXPECT_EQ(Log(), "");

    // A timer that keeps itself due is cut off with a log line and the clock
    // goes on; what waited behind it fires once it stops.
    s_fired.clear();
    TestTimer stuck(1), other(2);
    stuck.keepDue = true;
    AgentTimerSchedule(&stuck, now + 20);
    AgentTimerSchedule(&other, now + 20);
    server.Advance(15);
    EXPECT_NE(Log().find("events at one millisecond"), std::string::npos);
    EXPECT_EQ(AgentGetSyncTime(), now + 25);
    stuck.Unlink();
    server.Advance(0);
    EXPECT_EQ(s_fired.back(), 2u);
}

TEST_F(AgentTimers, ALongAdvanceOverATimerThatKeepsReArmingIsBounded) {
    // A server's long advance over a timer due every millisecond: one
    // advance handles a bounded number of events, then the clock moves on.
    uint32_t now = AgentGetSyncTime();
    TestTimer ticking(1);
    ticking.every = 1;
    AgentTimerSchedule(&ticking, now + 1);
    server.Advance(100000000);
    EXPECT_NE(Log().find("events in one advance, the rest wait"), std::string::npos);
    EXPECT_EQ(AgentGetSyncTime(), now + 100000000);
    EXPECT_GT(s_fired.size(), 1000u);
    EXPECT_LT(s_fired.size(), 1000000u);
    // The next advance goes on from there.
    s_fired.clear();
    ticking.every = 0;
    server.Advance(1);
    EXPECT_EQ(s_fired.size(), 1u);
    ticking.Unlink();
}

TEST_F(AgentTimers, CallbacksPostingDuringAFlushAreToldInItOnce) {
    server.Create(Scripter::Standing(1, 1000, 1000));
    client.Take();
    // The value message's callback stops the agent; that callback stops it again.
    client.react = [](const Notice& n) {
        if (n.code == AGENT_NOTIFY_VALUE)
            AgentStop(1, 100);
        else if (n.code == AGENT_NOTIFY_MOVE_STOPPED && n.value == 100)
            AgentStop(1, 101);
    };
    server.Send(AgentMsgValue{ AGENT_MSG_VALUE, 1, 42 });
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_VALUE, 1, 1, 42 },
                                                   { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 100 } }));
    AgentAdvance(0);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 101 } }));
    client.react = nullptr;

    // Message 34 for an id without an agent does nothing.
    server.Send(AgentMsgValue{ AGENT_MSG_VALUE, 2, 42 });
    EXPECT_TRUE(client.Take().empty());
}

TEST_F(AgentTimers, ClearingEverythingDeletesEveryAgentAndItsHistory) {
    for (AgentId id = 1; id <= 40; ++id)
        server.Create(Scripter::Standing(id, 200.0f * id, 1000));
    for (AgentId id = 1; id <= 40; id += 3)
        server.Move(id, 200.0f * id, 3000);
    for (AgentId id = 2; id <= 40; id += 3)
        AgentMoveToPoint(id, MapPoint{ 200.0f * id, 2000, 0, nullptr }, 1, 1, id);
    Frames(500);
    EXPECT_GT(Ctx()->track.HistoryBlockCount(), 0u);
    EXPECT_EQ(Ctx()->track.AgentCount(), 80u);
    client.Take();

    AgentClearAll(true);
    std::vector<Notice> notices = client.Take();
    ASSERT_EQ(notices.size(), 40u);
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_EQ(notices[i], (Notice{ AGENT_NOTIFY_DESTROY, 40 - i, 0, 0 }));
    EXPECT_EQ(Ctx()->track.AgentCount(), 0u);
    EXPECT_EQ(Ctx()->track.HistoryBlockCount(), 0u);
    for (AgentId id = 1; id <= 40; ++id) {
        EXPECT_FALSE(AgentIsValid(id));
        EXPECT_FALSE(Sync(id));
    }
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].timerQueue.Count(), 0u);
    EXPECT_EQ(Ctx()->world[WORLD_SYNC].timerQueue.Count(), 0u);

    // Message 34 with agent 0 clears without a second flush; the message's own
    // flush still tells every removal.
    server.Create(Scripter::Standing(7, 1000, 1000));
    server.Send(AgentMsgValue{ AGENT_MSG_VALUE, 0, 0 });
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { NOTIFY_CREATE, 7, 0, 0 }, { AGENT_NOTIFY_DESTROY, 7, 0, 0 } }));
    EXPECT_FALSE(AgentIsValid(7));
}
