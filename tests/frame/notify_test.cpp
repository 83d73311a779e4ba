#include "framefixture.h"

namespace notify_test {

using FrameBroadcast = FrameTest;

constexpr uint32_t UI_NEWS = 0x10000005;

TEST_F(FrameBroadcast, NotificationsReachTheParentUnlessTheChildHandlesThem) {
    FrameId parent = Lone(), child = Lone(parent);
    spy.Take();
    FrameNotify(child, FRAME_NOTIFY_EX, 1, 2);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 6 from 3 | 2:Lone:NOTIFY 6 from 3");
    spy.On(child, FRAME_MSG_NOTIFY_SELF, [](const FrameMsgHdr*, const void*, void* r) { *(uint32_t*)r = 1; });
    FrameNotify(child, FRAME_NOTIFY_EX + 1, 0, 0);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 7 from 3");
    // A child of the root: the root has no classes, nothing after message 47.
    FrameNotify(parent, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(spy.Take(), "2:Lone:NOTIFY_SELF 6 from 2");
    // A handler that destroys the child: no message 46.
    spy.On(child, FRAME_MSG_NOTIFY_SELF, [child](const FrameMsgHdr*, const void*, void*) { FrameDestroy(child); });
    FrameNotify(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 6 from 3 | 3:Lone:NOTIFY_SELF 3 from 3 | 2:Lone:NOTIFY 3 from 3"
                          " | 3:Lone:DESTROY");
}

TEST_F(FrameBroadcast, DeliveryFollowsSubscriptionOrderWhileReceiversChangeIt) {
    FrameId a = Lone(), b = Lone(), c = Lone(), d = Lone(), late = Lone();
    for (FrameId f : {a, b, a, c, d})  // a twice: once
        FrameMsgSubscribe(f, UI_NEWS);
    // b destroys c before c is served and subscribes late, which waits for the next broadcast.
    spy.On(b, UI_NEWS, [&](const FrameMsgHdr*, const void*, void*) {
        FrameDestroy(c);
        FrameMsgSubscribe(late, UI_NEWS);
    });
    uint32_t reply = 0x5EED;
    spy.Take();
    FrameMsgBroadcast(UI_NEWS, nullptr, &reply);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 268435461 | 3:Lone:msg 268435461 | 4:Lone:NOTIFY_SELF 3 from 4 | 4:Lone:DESTROY"
                          " | 5:Lone:msg 268435461");
    EXPECT_EQ(reply, 0x5EEDu);  // a preset reply nobody touched comes back as it was

    // late sits after b (served then) and before d; a broadcast from inside a
    // receiver reaches only those served and added so far.
    spy.On(a, UI_NEWS, [](const FrameMsgHdr*, const void*, void*) { FrameMsgBroadcast(UI_NEWS, nullptr, nullptr); });
    FrameMsgBroadcast(UI_NEWS, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 268435461 | 2:Lone:msg 268435461 | 3:Lone:msg 268435461"
                          " | 6:Lone:msg 268435461 | 5:Lone:msg 268435461");
    FrameMsgBroadcast(UI_NEWS, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 268435461 | 3:Lone:msg 268435461 | 6:Lone:msg 268435461"
                          " | 5:Lone:msg 268435461");

    // Every receiver shares the reply.
    spy.On(0, UI_NEWS, [](const FrameMsgHdr*, const void*, void* r) { ++*(uint32_t*)r; }, -1);
    reply = 0;
    FrameMsgBroadcast(UI_NEWS, nullptr, &reply);
    EXPECT_EQ(reply, 4u);
    spy.ClearReactions();

    FrameMsgUnsubscribe(a, UI_NEWS);
    FrameMsgUnsubscribe(a, UI_NEWS);  // none left: nothing happens
    FrameDestroy(late);
    spy.Take();
    FrameMsgBroadcast(UI_NEWS, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "3:Lone:msg 268435461 | 5:Lone:msg 268435461");
    FrameMsgBroadcast(UI_NEWS + 1, nullptr, nullptr);  // nobody ever subscribed
    EXPECT_EQ(spy.Take(), "");

    // The frame system's own per-pass ids travel the same way.
    FrameMsgSubscribe(d, FRAME_MSG_TIMING);
    FrameBroadcastSystem(FRAME_MSG_TIMING, nullptr, nullptr);
    EXPECT_EQ(spy.Take(), "5:Lone:msg 61");
}

TEST(FrameBroadcastDeathTest, SystemIdsAreRefused) {
    FrameSpy spy;
    FrameSpyStart();
    FrameId parent = FrameCreate(0, 0, 0, FrameSpyLone, 0, nullptr);
    FrameId child = FrameCreate(parent, 0, 0, FrameSpyLone, 0, nullptr);
    spy.Take();
    EXPECT_ASSERTION(FrameNotify(child, FRAME_NOTIFY_MOUSE, 0, 0), "notifyId >= FRAME_NOTIFY_EX");
    EXPECT_ASSERTION(FrameNotify(0, FRAME_NOTIFY_EX, 0, 0), "childId");
    EXPECT_ASSERTION(FrameMsgBroadcast(FRAME_MSG_TIMING, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_ASSERTION(FrameMsgSubscribe(0, FRAME_MSG_EX), "frameId");
    // The frame system's own notification 3 still works.
    FrameDestroy(child);
    EXPECT_EQ(spy.Take(), "3:Lone:NOTIFY_SELF 3 from 3 | 2:Lone:NOTIFY 3 from 3 | 3:Lone:DESTROY");
    FrameSpyShutdown();
}

}  // namespace notify_test
