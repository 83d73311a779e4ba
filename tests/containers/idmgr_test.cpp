/*
 * Tests the manager that hands out small integer ids for object pointers. Id 0 stands for none,
 * fresh ids count up from 1, and freed ids are given out again from a stack, the last one first.
 * Get and Remove assert on dead ids, while Lookup and Contains accept any number and just report a
 * miss. Retired ids form a middle state, neither live nor free until they are released. A threaded
 * test covers the locked variant, and a model with a map and a stack predicts each id in a random
 * run.
 */
#include "vxtest.h"
#include "base/rtl/idmgr.h"

#include <windows.h>

#include <map>
#include <random>
#include <set>
#include <vector>

TEST(IdMgr, IdsStartAtOneAndTheLastFreedIsReusedFirst) {
    TIdMgr<int> ids;
    int objs[5];
    EXPECT_EQ(ids.Get(0), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ids.Add(&objs[i]), (unsigned)i + 1);
    ids.Remove(2);
    ids.Remove(4);
    ids.Remove(0);  // none: ignored
    EXPECT_FALSE(ids.Contains(2));
    EXPECT_TRUE(ids.Contains(3));
    EXPECT_EQ(ids.Add(&objs[0]), 4u);
    // The free stack held 2 and then 4, so 4 came back first and 2 follows; with the stack empty,
    // the next id is the new number 6. One object may be registered under several ids.
    EXPECT_EQ(ids.Add(&objs[0]), 2u);
    EXPECT_EQ(ids.Add(&objs[0]), 6u);
    EXPECT_EQ(ids.Get(3), &objs[2]);
    EXPECT_EQ(ids.Get(0), nullptr);
}

TEST(IdMgr, LookupRefusesUnknownIds) {
    TIdMgr<int> ids;
    int obj;
    unsigned id = ids.Add(&obj);
    ids.Remove(id);
    // The cases are none, an id already removed, the first number never given out, and two values
    // far beyond the array.
    for (unsigned bad : {0u, id, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(ids.Lookup(bad), nullptr) << bad;
        EXPECT_FALSE(ids.Contains(bad)) << bad;
    }
}

TEST(IdMgrDeathTest, GetAndRemoveOfDeadIds) {
    TIdMgr<int> ids;
    int obj;
    unsigned id = ids.Add(&obj);
    ids.Add(&obj);
    ids.Remove(id);
    EXPECT_ASSERTION(ids.Get(9), "index < m_refArray.Count()");
    EXPECT_ASSERTION(ids.Get(id), "!index || m_refArray[index]");
    EXPECT_ASSERTION(ids.Remove(id), "m_refArray[index]");  // a second remove would hand the id out twice
}

namespace {
struct SharedIds {
    TIdMgrLocked<int> ids;
    int obj = 0;
    volatile LONG failures = 0;
};
struct Worker {
    SharedIds* shared;
    int own;  // each thread registers its own object
};

// Each round takes 16 ids, checks them and returns them. If an id went to two threads at once, Get
// could yield the other thread's object, which counts as a failure. The counter is raised with an
// interlocked call because four threads share it.
DWORD WINAPI AddRemoveLoop(void* param) {
    Worker* w = (Worker*)param;
    SharedIds* s = w->shared;
    unsigned held[16];
    for (int round = 0; round < 2000; ++round) {
        for (unsigned& id : held)
            id = s->ids.Add(&w->own);
        for (unsigned id : held)
            if (s->ids.Get(id) != &w->own)
                InterlockedIncrement(&s->failures);
        for (unsigned id : held)
            s->ids.Remove(id);
    }
    return 0;
}
}  // namespace

TEST(IdMgr, LockedVariantKeepsIdsUniqueAcrossThreads) {
    SharedIds s;
    Worker workers[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) {
        workers[i] = {&s, i};
        threads[i] = CreateThread(nullptr, 0, AddRemoveLoop, &workers[i], 0, nullptr);
    }
    // The threads use s and workers on this stack frame, so the test must wait for all of them
    // before it reads the result or returns.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(s.failures, 0);
    // Every id is free again: the next ones come from the free list, all distinct.
    unsigned bound = s.ids.Bound();
    // At most 4 * 16 = 64 ids are out at one time, so none above 64 is ever needed, and the bound,
    // one past the highest id, is at most 65.
    EXPECT_LE(bound, 4u * 16 + 1);
    std::set<unsigned> again;
    // Takes as many ids as were ever created. A lost id would push the bound up, and an id freed
    // twice would make the set smaller.
    for (unsigned i = 1; i < bound; ++i)
        again.insert(s.ids.Add(&s.obj));
    EXPECT_EQ(again.size(), bound - 1);
    EXPECT_EQ(s.ids.Bound(), bound);
}

TEST(IdMgrModel, RandomOperationsMatchMapAndFreeStack) {
    std::mt19937 rng(3);
    TIdMgr<int> ids;
    int objs[64];
    std::map<unsigned, int*> live;
    std::vector<unsigned> freed;  // the next id comes from the back
    unsigned bound = 1;
    for (int op = 0; op < 100000; ++op) {
        if (live.empty() || rng() % 2) {
            int* obj = &objs[rng() % 64];
            // The top of the free stack comes first; only when it is empty does the bound advance.
            unsigned expected = freed.empty() ? bound++ : freed.back();
            if (!freed.empty())
                freed.pop_back();
            ASSERT_EQ(ids.Add(obj), expected);
            live[expected] = obj;
        } else {
            auto it = std::next(live.begin(), rng() % live.size());
            ids.Remove(it->first);
            freed.push_back(it->first);
            live.erase(it);
        }
        // The range takes in 0, live and freed ids, and a few numbers not yet given out.
        unsigned probe = rng() % (bound + 4);
        auto it = live.find(probe);
        ASSERT_EQ(ids.Lookup(probe), it == live.end() ? nullptr : it->second) << probe;
        if (it != live.end()) {
            // Get asserts on dead ids, so it is called only for those the model holds.
            ASSERT_EQ(ids.Get(probe), it->second);
        }
    }
    EXPECT_EQ(ids.Bound(), bound);
}

TEST(IdMgr, RetiredIdsStayOutOfUseUntilReleasedThenComeBackLastFirst) {
    TIdMgr<int> ids;
    int objs[4];
    for (int& o : objs)
        ids.Add(&o);  // ids 1..4
    ids.Retire(2);
    ids.Retire(3);
    EXPECT_EQ(ids.Lookup(2), nullptr);
    EXPECT_FALSE(ids.Contains(3));
    EXPECT_EQ(ids.Add(&objs[0]), 5u);  // never a retired id before the release
    ids.ReleaseRetired();
    ids.ReleaseRetired();  // nothing retired: no id freed twice
    // The release frees 2 and then 3, so 3 is on top of the stack. After both are reused, 1 to 5
    // are live and the next id is 6.
    EXPECT_EQ(ids.Add(&objs[0]), 3u);
    EXPECT_EQ(ids.Add(&objs[0]), 2u);
    EXPECT_EQ(ids.Add(&objs[0]), 6u);
}

TEST(IdMgrDeathTest, ARetiredIdIsNeitherLiveNorRemovable) {
    TIdMgr<int> ids;
    int obj;
    unsigned id = ids.Add(&obj);
    ids.Retire(id);
    // A retired slot holds a marker instead of null, so it has to be refused separately. Removing
    // it would free the id ahead of the release.
    EXPECT_ASSERTION(ids.Get(id), "m_refArray[index] != Retired()");
    EXPECT_ASSERTION(ids.Remove(id), "!(m_refArray[index] == Retired())");
}
