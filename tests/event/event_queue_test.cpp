// Event queues, readers and the handler dispatcher, without contexts.
#include "vxtest.h"
#include "engine/event/eventqueue.h"

#include <windows.h>

#include <string>
#include <vector>

namespace event_queue_test {

// Payloads carry no terminating zero, so the string is built from the byte count. An "s" after the
// id marks the source flag, as in "35s:bcdef".
static std::vector<std::string> Drain(EventQueue* queue) {
    std::vector<std::string> out;
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    EventRecord r;
    while (EventQueueReaderRead(&reader, &r))
        out.push_back(std::to_string(r.id) + (r.source ? "s:" : ":") + std::string((const char*)r.data, r.bytes));
    EventQueueReaderClose(&reader);
    return out;
}

// The first post is made before the queue goes live and stays unmarked; plain posts after it get
// the flag. EventQueuePostSource is told false and overrides that for its own record. Its two
// pieces arrive joined, as "ghij".
TEST(EventQueue, RecordsKeepOrderSourceFlagAndAlignment) {
    EventQueue q;
    EXPECT_TRUE(EventQueueIsEmpty(&q));
    EXPECT_TRUE(EventQueuePost(&q, 3, "a", 1));
    EventQueueSetLive(&q, true);
    EXPECT_TRUE(EventQueuePost(&q, 35, "bcdef", 5));
    EXPECT_TRUE(EventQueuePostSource(&q, 12, false, "gh", 2, "ij", 2));
    EXPECT_TRUE(EventQueuePost(&q, 1, nullptr, 0));
    // 4 + 1 -> 8, 4 + 5 -> 12, 4 + 4 -> 8, 4 + 0 -> 4.
    EXPECT_EQ(EventQueuePendingBytes(&q), 32u);
    EXPECT_EQ(Drain(&q), (std::vector<std::string>{"3:a", "35s:bcdef", "12:ghij", "1s:"}));
    EXPECT_TRUE(EventQueueIsEmpty(&q));
    EXPECT_EQ(EventQueuePendingBytes(&q), 0u);
}

// The stop event is itself accepted, and what was posted before it can still be read. From then on
// every kind of post is refused, a second stop included, and draining the queue does not open it
// again.
TEST(EventQueue, StopClosesTheQueue) {
    EventQueue q;
    EXPECT_TRUE(EventQueuePost(&q, 35, "x", 1));
    EXPECT_TRUE(EventQueuePost(&q, EVENT_STOP, nullptr, 0));
    EXPECT_FALSE(EventQueuePost(&q, 35, "y", 1));
    EXPECT_FALSE(EventQueuePostMessage(&q, 1, 2, "z", 1));
    EXPECT_FALSE(EventQueuePost(&q, EVENT_STOP, nullptr, 0));
    EXPECT_EQ(Drain(&q), (std::vector<std::string>{"35:x", "6:"}));
    EXPECT_FALSE(EventQueuePost(&q, 35, "y", 1));  // also once read
}

// A record is a 4-byte head plus its data, rounded up to 4. The big one takes 10004 bytes, more
// than an ordinary node holds, and gets a node of 10240, leaving 236. The 300-byte record needs
// 304 and so starts another node.
TEST(EventQueue, NodeSizes) {
    EventQueue q;
    std::vector<char> big(10000, 'b');
    EXPECT_TRUE(EventQueuePost(&q, 35, big.data(), (uint32_t)big.size()));
    EXPECT_EQ(q.nodes.Tail()->size, 10240u);
    EXPECT_TRUE(EventQueuePost(&q, 1, "s", 1));  // fits the 236 bytes left
    EXPECT_EQ(q.nodesAllocated, 1u);
    std::vector<char> more(300, 'm');
    EXPECT_TRUE(EventQueuePost(&q, 1, more.data(), 300));  // does not: an ordinary node
    EXPECT_EQ(q.nodes.Tail()->size, EVENT_NODE_BYTES);
    // A record of exactly one node's data fills it.
    std::vector<char> full(EVENT_NODE_BYTES - 4, 'f');
    // Head and data together are exactly EVENT_NODE_BYTES, so the write offset ends at the node's
    // size. The space check must accept equality, or this record would get an oversized node.
    EXPECT_TRUE(EventQueuePost(&q, 2, full.data(), (uint32_t)full.size()));
    EXPECT_EQ(q.nodes.Tail()->size, EVENT_NODE_BYTES);
    EXPECT_EQ(q.nodes.Tail()->write, EVENT_NODE_BYTES);
    EXPECT_EQ(q.nodesAllocated, 3u);
    std::vector<std::string> out = Drain(&q);
    // The indexing below needs all four records, so a wrong count ends the test here.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "35:" + std::string(big.begin(), big.end()));
    EXPECT_EQ(out[1], "1:s");
    EXPECT_EQ(out[3], "2:" + std::string(full.begin(), full.end()));
}

// The size word is 16 bits: anything larger is refused, never cut.
TEST(EventQueue, PayloadsThatDoNotFitTheSizeWordAreRefused) {
    EventQueue q;
    std::vector<char> data(0x10000, 'd');
    EXPECT_FALSE(EventQueuePost(&q, 35, data.data(), 0x10000));
    // Each half would fit by itself. It is the sum, 0x10000, that has to be checked against the
    // limit of 0xFFFF.
    EXPECT_FALSE(EventQueuePost(&q, 35, data.data(), 0x8000, data.data(), 0x8000));
    EXPECT_FALSE(EventQueuePostMessage(&q, 1, 2, data.data(), EVENT_POST_MAX_BYTES + 1));
    EXPECT_TRUE(EventQueueIsEmpty(&q));

    // The largest message allowed makes a record of exactly 0xFFFF bytes with its EventAppMessage
    // head included. The key is passed before the code, which is why 7 comes back as the key and 9
    // as the code.
    EXPECT_TRUE(EventQueuePostMessage(&q, 7, 9, data.data(), EVENT_POST_MAX_BYTES));
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &q);
    EventRecord r;
    ASSERT_TRUE(EventQueueReaderRead(&reader, &r));
    EXPECT_EQ(r.bytes, 0xFFFFu);
    EventAppMessage head;
    memcpy(&head, r.data, sizeof(head));
    EXPECT_EQ(head.code, 9u);
    EXPECT_EQ(head.key, 7u);
    EXPECT_EQ(head.bytes, EVENT_POST_MAX_BYTES);
    EXPECT_FALSE(EventQueueReaderRead(&reader, &r));
    EventQueueReaderClose(&reader);
}

// Records left unread and pushed back come first in the next read, ahead of
// records posted while the reader held the chain.
TEST(EventQueue, UnreadRecordsComeBeforeLaterPosts) {
    EventQueue q;
    std::vector<char> fill(5000, 'f');
    EventQueuePost(&q, 1, "1", 1);
    EventQueuePost(&q, 2, fill.data(), 5000);
    EventQueuePost(&q, 3, fill.data(), 5000);  // second node
    EventQueuePost(&q, 4, "4", 1);

    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &q);
    // Attaching takes the whole chain of nodes away from the queue, so it looks empty although
    // nothing has been read yet.
    EXPECT_TRUE(EventQueueIsEmpty(&q));
    EventRecord r;
    ASSERT_TRUE(EventQueueReaderRead(&reader, &r));
    EXPECT_EQ(r.id, 1u);
    ASSERT_TRUE(EventQueueReaderRead(&reader, &r));
    EXPECT_EQ(r.id, 2u);
    ASSERT_TRUE(EventQueueReaderRead(&reader, &r));
    EXPECT_EQ(r.id, 3u);
    // Gives back record 3, the one just read. Closing then has to return 3 and the untouched 4 to
    // the front of the queue, ahead of 5, which was posted into the emptied queue in the meantime.
    EventQueueReaderUnread(&reader, &r);
    EventQueuePost(&q, 5, "5", 1);  // posted during the drain
    EventQueueReaderClose(&reader);

    std::vector<std::string> out = Drain(&q);
    ASSERT_EQ(out.size(), 3u);
    // Only the id is compared here, as the payload is 5000 bytes of filler.
    EXPECT_EQ(out[0].substr(0, 2), "3:");
    EXPECT_EQ(out[1], "4:4");
    EXPECT_EQ(out[2], "5:5");
}

// Emptied nodes are reused; spares beyond what the posts needed are freed
// at the next read that finds posted nodes.
TEST(EventQueue, SpareNodesAreReusedAndTrimmed) {
    EventQueue q;
    std::vector<char> rec(4000, 'r');
    auto post = [&](int records) {
        for (int i = 0; i < records; ++i)
            EventQueuePost(&q, 35, rec.data(), (uint32_t)rec.size());
    };
    post(6);  // three nodes of two records
    EXPECT_EQ(q.nodesAllocated, 3u);
    EXPECT_EQ(Drain(&q).size(), 6u);
    EXPECT_EQ(q.spare.Head() != nullptr, true);
    for (int round = 0; round < 10; ++round) {
        post(6);
        EXPECT_EQ(Drain(&q).size(), 6u);
    }
    EXPECT_EQ(q.nodesAllocated, 3u);

    post(2);  // one node taken from the spares, two left: freed on attach
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &q);
    EXPECT_TRUE(q.spare.IsEmpty());
    EventRecord r;
    // The records are of no interest. Reading them to the end empties the one node, which makes it
    // a spare again for the last post.
    while (EventQueueReaderRead(&reader, &r)) {
    }
    EventQueueReaderClose(&reader);
    post(6);
    EXPECT_EQ(q.nodesAllocated, 5u);
}

// COUNT must be a multiple of BATCH, here 500 batches. With a remainder, the last records would be
// posted without a signal and the reader would wait for them forever.
static const uint32_t COUNT = 1000000;
static const uint32_t BATCH = 2000;

// Shared by the test and the posting thread. lockstep is written before the thread is created and
// left alone while it runs, so it needs no lock.
struct PostShared {
    EventQueue q;
    HANDLE     batchDone;
    HANDLE     batchRead;
    bool       lockstep;
};

static DWORD WINAPI Poster(void* param) {
    PostShared* s = (PostShared*)param;
    for (uint32_t i = 0; i < COUNT; ++i) {
        uint32_t payload[3] = {i, i * 7, ~i};
        // The size cycles through 12, 8 and 4 bytes as i % 3 goes 0, 1, 2, so record boundaries
        // shift within the nodes. The index comes first and is present even in the shortest
        // record.
        EventQueuePost(&s->q, 35, payload, sizeof(payload) - (i % 3) * 4);
        // True first at i = 1999, after a full batch. The poster then sleeps until the reader has
        // emptied the queue, which makes every round ask for the same number of nodes.
        if (s->lockstep && i % BATCH == BATCH - 1) {
            SetEvent(s->batchDone);
            WaitForSingleObject(s->batchRead, INFINITE);
        }
    }
    return 0;
}

// A poster on another thread and a reader draining as it goes: every record
// arrives, in order; posting in equal batches allocates nothing once warm.
TEST(EventQueue, PostsFromAnotherThreadArriveCompleteAndInOrder) {
    PostShared s;
    // Both events reset themselves and start unsignalled, so each signal lets exactly one wait
    // through and the two threads take turns.
    s.batchDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s.batchRead = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // The first round lets both threads run freely and tests ordering under contention. The second
    // reuses the same, now empty, queue in lockstep to test allocation.
    for (bool lockstep : {false, true}) {
        s.lockstep = lockstep;
        HANDLE thread = CreateThread(nullptr, 0, Poster, &s, 0, nullptr);
        uint32_t next = 0;
        uint32_t warmAllocated = 0;
        bool ordered = true;
        while (next < COUNT && ordered) {
            if (lockstep)
                WaitForSingleObject(s.batchDone, INFINITE);
            EventQueueReader reader;
            EventQueueReaderAttach(&reader, &s.q);
            EventRecord r;
            while (EventQueueReaderRead(&reader, &r)) {
                uint32_t payload[3] = {};
                memcpy(payload, r.data, r.bytes);
                // The number of records read so far tells what the next one must be. At 5, 5 % 3 =
                // 2 gives 4 bytes, so the second word is not there and is not compared.
                if (r.bytes != 12 - (next % 3) * 4 || payload[0] != next || (r.bytes >= 8 && payload[1] != next * 7)) {
                    ordered = false;
                    break;
                }
                ++next;
            }
            EventQueueReaderClose(&reader);
            if (lockstep) {
                // Taken once, after the first batch, when the queue has all the nodes a batch
                // needs. The poster is still waiting for batchRead, so the counter cannot change
                // while it is read.
                if (next == BATCH)
                    warmAllocated = s.q.nodesAllocated;
                SetEvent(s.batchRead);
            }
        }
        // The thread uses s, which lives on this stack, so it must have ended before s is used for
        // the next round or goes away.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_TRUE(ordered) << "at " << next;
        EXPECT_EQ(next, COUNT);
        if (lockstep) {
            EXPECT_EQ(s.q.nodesAllocated, warmAllocated);
        }
    }
    CloseHandle(s.batchDone);
    CloseHandle(s.batchRead);
}

// Dispatch: handlers are plain procedures, so they report through globals.
static std::vector<int> s_calls;
// Lets Actor change the very dispatcher whose walk is calling it.
static EventDispatcher* s_dispatcher;
static int s_action;

static void H1(const EVENT_INFO*, const void*) { s_calls.push_back(1); }
static void H2(const EVENT_INFO*, const void*) { s_calls.push_back(2); }
static void H3(const EVENT_INFO*, const void*) { s_calls.push_back(3); }
static void H4(const EVENT_INFO*, const void*) { s_calls.push_back(4); }

enum { ACT_NONE, ACT_REMOVE_SELF, ACT_REMOVE_H3, ACT_ADD_BEHIND, ACT_ADD_AHEAD, ACT_STOP, ACT_NESTED };

// Priority 5: runs between H1 (10) and the priority-0 handlers.
static void Actor(const EVENT_INFO* info, const void* data) {
    s_calls.push_back(9);
    switch (s_action) {
    case ACT_REMOVE_SELF: EventDispatcherRemove(s_dispatcher, info->id, Actor); break;
    case ACT_REMOVE_H3: EventDispatcherRemove(s_dispatcher, info->id, H3); break;
    case ACT_ADD_BEHIND: EventDispatcherAdd(s_dispatcher, info->id, H4, 1); break;
    case ACT_ADD_AHEAD: EventDispatcherAdd(s_dispatcher, info->id, H4, 10); break;
    case ACT_STOP: *info->stop = 1; break;
    case ACT_NESTED:
        // Cleared before the inner dispatch, which calls Actor again. Otherwise it would recurse
        // without end.
        s_action = ACT_NONE;
        EventDispatch(s_dispatcher, 0, info->id, info->bytes, data, nullptr);
        break;
    }
}

// Handlers are registered as H2, Actor, H3, H1 but run as 1, 9, 2, 3: highest priority first, and
// equal ones in order of registration. One added behind the walk's cursor still runs in the same
// dispatch; one added ahead of it waits for the next.
TEST(EventDispatch, PriorityThenRegistrationOrderAndChangesDuringDispatch) {
    struct Case {
        int              action;
        std::vector<int> first;   // the dispatch in which the actor acts
        std::vector<int> second;  // the next one
    };
    const Case cases[] = {
        {ACT_NONE, {1, 9, 2, 3}, {1, 9, 2, 3}},
        {ACT_REMOVE_SELF, {1, 9, 2, 3}, {1, 2, 3}},
        {ACT_REMOVE_H3, {1, 9, 2}, {1, 9, 2}},
        {ACT_ADD_BEHIND, {1, 9, 4, 2, 3}, {1, 9, 4, 4, 2, 3}},
        {ACT_ADD_AHEAD, {1, 9, 2, 3}, {1, 4, 9, 2, 3}},  // equal priority: after H1, ahead of the cursor
        {ACT_STOP, {1, 9}, {1, 9}},
        {ACT_NESTED, {1, 9, 1, 9, 2, 3}, {1, 9, 2, 3}},  // the inner walk stops at the outer cursor
    };
    for (const Case& c : cases) {
        // A new dispatcher for each case, so handlers added or removed by one action do not reach
        // the next.
        EventDispatcher dispatcher;
        s_dispatcher = &dispatcher;
        EventDispatcherAdd(&dispatcher, 5, H2, 0);
        EventDispatcherAdd(&dispatcher, 5, Actor, 5);
        EventDispatcherAdd(&dispatcher, 5, H3, 0);
        EventDispatcherAdd(&dispatcher, 5, H1, 10);
        EventDispatcherAdd(&dispatcher, 6, H4, 0);  // other ids are untouched
        s_action = c.action;
        s_calls.clear();
        EventDispatch(&dispatcher, 0, 5, 0, nullptr, nullptr);
        EXPECT_EQ(s_calls, c.first) << "action " << c.action;
        s_calls.clear();
        EventDispatch(&dispatcher, 0, 5, 0, nullptr, nullptr);
        EXPECT_EQ(s_calls, c.second) << "action " << c.action;
    }
}

TEST(EventDispatch, InfoCarriesModeIdBytesAndReply) {
    // Static because the handler is a plain procedure: a lambda can be passed as one only if it
    // captures nothing, and so it cannot reach the test's locals.
    static EVENT_INFO s_seen;
    static const void* s_data;
    EventDispatcher dispatcher;
    EventDispatcherAdd(&dispatcher, EVENT_TICK, [](const EVENT_INFO* info, const void* data) {
        s_seen = *info;
        s_data = data;
    }, 0);
    EventTickReply reply = {};
    uint32_t elapsed = 16;
    EventDispatch(&dispatcher, EVENT_MODE_LIVE, EVENT_TICK, 4, &elapsed, &reply);
    EXPECT_EQ(s_seen.mode, EVENT_MODE_LIVE);
    EXPECT_EQ(s_seen.id, (uint32_t)EVENT_TICK);
    EXPECT_EQ(s_seen.bytes, 4u);
    // Compares addresses, not contents. The handler must get the caller's own reply, since that is
    // where an answer is written, and the data pointer is likewise passed through without a copy.
    EXPECT_EQ(s_seen.reply, &reply);
    EXPECT_EQ(s_data, &elapsed);
    // Unregistering what is not registered does nothing; the same procedure
    // may be registered twice and is removed one registration at a time.
    EventDispatcherRemove(&dispatcher, 3, H1);
    EventDispatcherAdd(&dispatcher, 3, H1, 0);
    EventDispatcherAdd(&dispatcher, 3, H1, 0);
    EventDispatcherRemove(&dispatcher, 3, H1);
    s_calls.clear();
    // Two registrations less one removal leave a single call.
    EventDispatch(&dispatcher, 0, 3, 0, nullptr, nullptr);
    EXPECT_EQ(s_calls, std::vector<int>{1});
}

}  // namespace event_queue_test
