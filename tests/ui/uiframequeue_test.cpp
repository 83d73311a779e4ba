// Frame queues: one queued pop-up shown at a time across every queue, the
// highest priority first and the earliest enqueued within it, read from
// what the queued children are told and what the UI-message spy sees.
#include "uiharness.h"

#include "vx/ui/uiframequeue.h"

#include <string>
#include <vector>

namespace {

game::Record* s_items = nullptr;
uint32_t      s_mayHide = 1;
bool          s_keepsOwnEnd = false;
// The sweep: the message on which a child takes its queue's parent down.
uint32_t      s_destroyOn = 0;
FrameId       s_destroyed = 0;

// A queued pop-up: child code 1 is "A", 2 "B" and so on; records what its
// queue tells it.
int32_t ItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const auto name = [hdr] { return std::string(1, (char)('A' + FrameGetChildCode(hdr->frameId) - 1)); };
    if (s_destroyOn && hdr->msgId == s_destroyOn) {
        s_destroyOn = 0;
        FrameDestroy(s_destroyed);
        return 0;
    }
    switch (hdr->msgId) {
    case UI_FRAME_QUEUE_CHILD_MSG_ACTIVE:
        s_items->Add(name() + " shown");
        return 0;
    case UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE:
        s_items->Add(name() + " may hide?");
        *(uint32_t*)reply = s_mayHide;
        return 0;
    case UI_FRAME_QUEUE_CHILD_MSG_WAITING:
        s_items->Add(name() + " told another waits");
        return 0;
    case FRAME_MSG_NOTIFY_SELF:
        // A window may answer its own notifications, its end among them:
        // then its queue never hears of it.
        if (s_keepsOwnEnd && ((const FrameMsgNotify*)payload)->notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            *(uint32_t*)reply = 1;
            return 0;
        }
        return FrameDefProc(hdr, payload, reply);
    default:
        return FrameDefProc(hdr, payload, reply);
    }
}

constexpr int32_t A = 1, B = 2, C = 3;

class UiFrameQueueTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        s_items = &record;
        s_mayHide = 1;
        s_keepsOwnEnd = false;
        s_destroyOn = 0;
        parent = Parent();
    }
    void TearDown() override {
        FrameDestroy(parent);
        EXPECT_EQ(UiFrameQueueGetActive(), 0u);
        s_items = nullptr;
        UiWindowTest::TearDown();
    }
    FrameId Queue(uint32_t priority, uint32_t style = 0) {
        const UiFrameQueueCreate create = {priority};
        const FrameId q = FrameCreate(parent, style, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        FrameSetRect(q, Vec2{100, 100}, Vec2{400, 300});
        return q;
    }
    static FrameId Enqueue(FrameId queue, int32_t code) {
        return UiFrameQueueEnqueue(queue, 0, code, ItemProc, 0);
    }
    static void Notify(FrameId queue, int32_t code, uint32_t notifyId, uintptr_t param = 0) {
        FrameNotify(FrameGetChild(queue, code), notifyId, 0, param);
    }
    static bool Ask(FrameId queue, int32_t code, uint32_t notifyId) {
        bool answer = false;
        Notify(queue, code, notifyId, (uintptr_t)&answer);
        return answer;
    }
    FrameId parent = 0;
};

using Lines = std::vector<std::string>;

// Priority 5 before 3 whatever the order of enqueueing; a child enqueued
// behind another queue's shown child does not disturb it, one behind its own
// queue's tells it.
TEST_F(UiFrameQueueTest, HigherPriorityFirstAndNoWaitingMessageAcrossQueues) {
    const FrameId low = Queue(3), high = Queue(5);
    Enqueue(low, C);
    Enqueue(low, B);
    Enqueue(high, A);
    EXPECT_EQ(record.Take(), (Lines{"C shown", "ui FrameQueueShown 1", "C told another waits"}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(high, A)));

    Notify(low, C, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(record.Take(), (Lines{"ui FrameQueueShown 0", "A shown", "ui FrameQueueShown 1"}));
    Notify(high, A, UI_FRAME_QUEUE_NOTIFY_DONE);
    EXPECT_EQ(record.Take(), (Lines{"ui FrameQueueShown 0", "B shown", "ui FrameQueueShown 1"}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(low, B)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(high, A)));
}

// A then B in one queue; A enqueued again after it finished comes after B.
// Of two queues of one priority, the earlier ticket wins.
TEST_F(UiFrameQueueTest, EnqueuedAgainComesAfterTheOnesWaiting) {
    const FrameId q = Queue(1), other = Queue(1);
    Enqueue(q, A);
    Enqueue(q, B);
    Enqueue(other, C);
    Notify(q, A, UI_FRAME_QUEUE_NOTIFY_DONE);
    Notify(q, A, UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN);
    // The shown one cannot be enqueued again.
    Notify(q, B, UI_FRAME_QUEUE_NOTIFY_ENQUEUE_AGAIN);
    Notify(q, B, UI_FRAME_QUEUE_NOTIFY_DONE);
    Notify(other, C, UI_FRAME_QUEUE_NOTIFY_DONE);
    Notify(q, A, UI_FRAME_QUEUE_NOTIFY_DONE);
    std::vector<std::string> shown;
    for (const std::string& line : record.Take())
        if (line.size() == 7 && line.compare(1, 6, " shown") == 0)
            shown.push_back(line);
    EXPECT_EQ(shown, (Lines{"A shown", "B shown", "C shown", "A shown"}));
}

// The frame system's "child destroyed" is "finished": a transient queue goes
// with its only child, not while another is left; a plain queue stays.
TEST_F(UiFrameQueueTest, TransientQueueGoesWithItsOnlyChild) {
    const FrameId transient = Queue(2, UI_FRAME_QUEUE_STYLE_TRANSIENT), plain = Queue(2);
    Enqueue(transient, A);
    Enqueue(transient, B);
    Enqueue(plain, C);
    FrameDestroy(FrameGetChild(transient, A));
    EXPECT_TRUE(FrameIsValid(transient));
    EXPECT_EQ(UiFrameQueueGetActive(), FrameGetChild(transient, B));
    FrameDestroy(FrameGetChild(transient, B));
    EXPECT_FALSE(FrameIsValid(transient));
    EXPECT_EQ(UiFrameQueueGetActive(), FrameGetChild(plain, C));
    FrameDestroy(FrameGetChild(plain, C));
    EXPECT_TRUE(FrameIsValid(plain));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

// A map change destroys the queues with their shown child: a queue made
// afterwards still shows what it is given, also when the shown child kept
// its own end to itself.
TEST_F(UiFrameQueueTest, QueuesMadeAfterTheShownOnesQueueWentStillShow) {
    s_keepsOwnEnd = true;
    const FrameId first = Queue(4);
    Enqueue(first, A);
    Enqueue(Queue(4), C);
    FrameDestroy(parent);
    record.Take();
    parent = Parent();
    const FrameId second = Queue(4);
    const FrameId b = Enqueue(second, B);
    EXPECT_EQ(record.Take(), (Lines{"B shown", "ui FrameQueueShown 1"}));
    EXPECT_TRUE(FrameIsShown(b));

    // Only the shown child's queue going: the other queue's child is next.
    const FrameId third = Queue(4);
    const FrameId c = Enqueue(third, C);
    FrameDestroy(second);
    EXPECT_EQ(UiFrameQueueGetActive(), c);
}

// The questions, hiding, done-but-visible and the queue's own messages.
TEST_F(UiFrameQueueTest, ChildNotificationsAndQueueMessages) {
    const FrameId q = Queue(1);
    const FrameId a = Enqueue(q, A), b = Enqueue(q, B);
    Enqueue(q, C);
    FrameId got = 0;
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_GET_CHILD, (const void*)(intptr_t)B, &got);
    EXPECT_EQ(got, b);
    EXPECT_TRUE(Ask(q, A, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE));
    EXPECT_FALSE(Ask(q, B, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE));
    EXPECT_TRUE(Ask(q, A, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING));
    EXPECT_TRUE(Ask(q, B, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING));
    EXPECT_FALSE(Ask(q, C, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_WAITING));
    record.Take();

    // Hidden: still the shown one as far as the queues go.
    Notify(q, A, UI_FRAME_QUEUE_NOTIFY_HIDDEN);
    EXPECT_EQ(record.Take(), (Lines{"ui FrameQueueShown 0"}));
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_EQ(UiFrameQueueGetActive(), a);

    // Done but left visible: B is shown beside it; A went to the end.
    FrameShow(a, 1);
    Notify(q, A, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE);
    EXPECT_EQ(record.Take(), (Lines{"B shown", "ui FrameQueueShown 1"}));
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_EQ(FrameGetRelation(q, FRAME_RELATION_CHILD_LAST, 0), a);

    // Closing the shown B asks it; refused, it stays visible but C is next.
    s_mayHide = 0;
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_CLOSE, (const void*)(intptr_t)B, nullptr);
    EXPECT_EQ(record.Take(), (Lines{"B may hide?", "C shown", "ui FrameQueueShown 1"}));
    EXPECT_TRUE(FrameIsShown(b));
    // Closing one that is not shown destroys it.
    FrameShow(b, 0);
    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_CLOSE, (const void*)(intptr_t)B, nullptr);
    EXPECT_FALSE(FrameIsValid(b));

    FrameSendMsg(q, UI_FRAME_QUEUE_MSG_DESTROY_ALL, nullptr, nullptr);
    EXPECT_FALSE(FrameGetRelation(q, FRAME_RELATION_CHILD_FIRST, 0));
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    // Empty again, the queue shows the next child at once.
    Enqueue(q, A);
    EXPECT_EQ(record.Take().back(), "ui FrameQueueShown 1");
}

// Every message a queue sends its children may end the queue and its
// parent: nothing is touched after, and a new queue shows at once.
TEST_F(UiFrameQueueTest, AChildMayEndItsQueueInAnyMessage) {
    struct Case {
        uint32_t    msgId;
        const char* what;
    };
    for (const Case& c : {Case{FRAME_MSG_SHOW, "shown"}, Case{UI_FRAME_QUEUE_CHILD_MSG_ACTIVE, "active"},
                          Case{UI_FRAME_QUEUE_CHILD_MSG_WAITING, "another waits"},
                          Case{UI_FRAME_QUEUE_CHILD_MSG_MAY_HIDE, "may hide"}, Case{FRAME_MSG_DESTROY, "destroyed"}}) {
        const FrameId holder = Parent();
        const UiFrameQueueCreate create = {1};
        const FrameId q = FrameCreate(holder, 0, 0, UiFrameQueueProc, (uintptr_t)&create, nullptr);
        s_destroyed = holder;
        s_destroyOn = c.msgId;
        Enqueue(q, A);
        if (FrameIsValid(q))
            Enqueue(q, B);
        if (FrameIsValid(q))
            FrameSendMsg(q, UI_FRAME_QUEUE_MSG_CLOSE, (const void*)(intptr_t)A, nullptr);
        if (FrameIsValid(q))
            FrameDestroy(FrameGetChild(q, B));
        FrameDestroy(holder);
        EXPECT_EQ(s_destroyOn, 0u) << c.what;
        EXPECT_EQ(UiFrameQueueGetActive(), 0u) << c.what;
        EXPECT_TRUE(Enqueue(Queue(1), C)) << c.what;
        EXPECT_EQ(UiFrameQueueGetActive(), FrameGetChild(FrameGetRelation(parent, FRAME_RELATION_CHILD_LAST, 0), C))
            << c.what;
        FrameDestroyChildren(parent);
    }
}

}  // namespace

namespace {

using uih::UiStartTest;

// Under the program's own Root frame after the interface's start-up.
TEST_F(UiStartTest, FrameQueuesShowOneAtATimeUnderTheProgramsRootFrame) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    const UiFrameQueueCreate low = {1}, high = {2};
    const FrameId q1 = FrameCreate(root, 0, 30, UiFrameQueueProc, (uintptr_t)&low, nullptr);
    const FrameId q2 = FrameCreate(root, 0, 31, UiFrameQueueProc, (uintptr_t)&high, nullptr);
    const FrameId a = UiFrameQueueEnqueue(q1, 0, 1, nullptr, 0);
    const FrameId b = UiFrameQueueEnqueue(q2, 0, 1, nullptr, 0);
    Pass();
    EXPECT_TRUE(FrameIsShown(a));
    EXPECT_FALSE(FrameIsShown(b));
    FrameDestroy(q1);
    EXPECT_TRUE(FrameIsShown(b));
    FrameDestroy(q2);
    Pass();
}

}  // namespace
