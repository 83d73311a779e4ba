// Chunk records and the task scheduler: record reuse, ranges, handle
// hand-over, scratch stacks; the pass order as a table of vectors and a
// randomised run checked against a plain model of the queues.
#include "base/rtl/handle.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trntask.h"
#include "vxtest.h"

#include <deque>
#include <random>
#include <vector>

namespace terrain_chunk_test {

class Thing : public CHandleObject {};

// Creates a reference-counted object and casts its handle to the type H that a test asks for. The
// new handle holds the one reference the tests count from, and the caller closes it with
// HandleClose.
template <class H> static H NewHandle() {
    return static_cast<H>(HandleCreate(new Thing, "Thing", HandleKey("thng")));
}
// Looks the object up under the key NewHandle created it with. The lookup itself leaves no
// reference behind, as the exact counts below show.
static long Refs(HandleRecord* h) { return HandleGetObject(h, HandleKey("thng"))->RefCount(); }

class ChunkMgrTest : public ::testing::Test {
protected:
    // A grid of 4 x 3 chunks: valid coordinates run from {0, 0} to {3, 2}, and {4, 3} serves only
    // as an exclusive upper bound.
    void SetUp() override { TerrainChunkMgrInit(&m_mgr, {4, 3}); }
    void TearDown() override { TerrainChunkMgrDestroy(&m_mgr); }
    TerrainChunkMgr m_mgr;
};

TEST_F(ChunkMgrTest, ReleasedRecordIsReusedResetWithItsPeakBlock) {
    // The count is not tied to a manager, so the test takes a baseline and compares differences.
    const uint32_t lists = TrnSplitPoolLiveLists();
    TerrainChunk* a = ChunkGetOrCreate(&m_mgr, {1, 2});
    EXPECT_EQ(a, ChunkGet(&m_mgr, {1, 2}));
    EXPECT_EQ(a, ChunkGetOrCreate(&m_mgr, {1, 2}));
    // One live record accounts for four lists. The repeated ChunkGetOrCreate for {1, 2} returned
    // the same record and took no more.
    EXPECT_EQ(lists + 4, TrnSplitPoolLiveLists());
    EXPECT_EQ(CHUNK_FLAGS_RESET, a->flags);
    EXPECT_EQ(-1, a->m_farLevel);
    // Peaks and errors lie in one block, the errors 682 bytes behind the peaks, so the two
    // pointers stand or fall together.
    EXPECT_EQ(a->m_peakField + 682, a->m_errorField);
    EXPECT_EQ(&a->m_curBoxes, a->m_readBoxes);

    // The x origin counts from the rectangle's left edge and the y origin down from its top:
    // column 1 gives 1000 + 3072 = 4072, row 2 gives 9216 - 6144 = 3072.
    ChunkSetPosition(a, {1, 2}, {1000.0f, 0.0f, 13288.0f, 9216.0f});
    EXPECT_FLOAT_EQ(1000.0f + 3072.0f, a->origin[0]);
    EXPECT_FLOAT_EQ(9216.0f - 6144.0f, a->origin[1]);
    // From here the test dirties a peak byte and the state that reuse has to reset: flags, far
    // level, a split list, a box split and the read pointer.
    a->m_peakField[5] = 0x5A;
    a->flags |= CHUNK_FLAG_BUILT | CHUNK_FLAG_FULL_DETAIL;
    a->m_farLevel = 2;
    TrnSplitListPush(&a->m_sentSplits[1], 99);
    TrnBoxMapSplit(&a->m_curBoxes, 0);
    a->m_readBoxes = &a->m_prevBoxes;
    uint8_t* peaks = a->m_peakField;

    ChunkRelease(&m_mgr, {1, 2});
    EXPECT_EQ(nullptr, ChunkGet(&m_mgr, {1, 2}));
    // Releasing does not free the record: it can still be read through the old pointer and carries
    // the destroyed flag.
    EXPECT_TRUE(a->FlagTest(CHUNK_FLAG_DESTROYED));
    TerrainChunk* b = ChunkGetOrCreate(&m_mgr, {3, 0});
    EXPECT_EQ(a, b);
    EXPECT_EQ(CHUNK_FLAGS_RESET, b->flags);
    EXPECT_EQ(peaks, b->m_peakField);
    // The block is handed on without being cleared. Code that takes a reused chunk must not expect
    // its peaks to start at zero.
    EXPECT_EQ(0x5A, b->m_peakField[5]);
    EXPECT_EQ(-1, b->m_farLevel);
    EXPECT_EQ(0u, b->m_sentSplits[1].count);
    EXPECT_FALSE(TrnBoxMapIsSplit(&b->m_curBoxes, 0));
    EXPECT_EQ(&b->m_curBoxes, b->m_readBoxes);
    // Still one live record and so still four lists: a release and a reuse together neither leak a
    // list nor take a second set.
    EXPECT_EQ(lists + 4, TrnSplitPoolLiveLists());

    // Oldest released record first.
    TerrainChunk* c = ChunkGetOrCreate(&m_mgr, {0, 0});
    // The record b goes back before c, so {2, 2} gets b and {2, 1} gets c. Serving the latest
    // release first would swap them.
    ChunkRelease(&m_mgr, {3, 0});
    ChunkRelease(&m_mgr, {0, 0});
    EXPECT_EQ(b, ChunkGetOrCreate(&m_mgr, {2, 2}));
    EXPECT_EQ(c, ChunkGetOrCreate(&m_mgr, {2, 1}));
}

TEST_F(ChunkMgrTest, RangesWalkRowMajorAndEmptyRangesYieldNothing) {
    TerrainChunk* c = ChunkGetOrCreate(&m_mgr, {2, 1});
    // Rectangles are x0, y0, x1, y1 with the upper bounds excluded: {1, 0, 3, 2} covers columns 1
    // and 2 of rows 0 and 1, while {2, 1, 2, 3} has no column and {0, 2, 4, 2} no row.
    struct Case {
        ChunkRect                rect;
        std::vector<ChunkCoord> expected;
    } cases[] = {
        {{1, 0, 3, 2}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {{2, 1, 2, 3}, {}},
        {{0, 2, 4, 2}, {}},
        {{3, 2, 4, 3}, {{3, 2}}},
    };
    for (const Case& test : cases) {
        ChunkIter it;
        ChunkRange(&m_mgr, test.rect, &it);
        std::vector<ChunkCoord> got;
        ChunkCoord at;
        TerrainChunk* chunk;
        // The walk also reports coordinates where no chunk exists, with a null chunk. Callers have
        // to test the pointer; here only {2, 1} has one.
        while (ChunkIterNext(&it, &at, &chunk)) {
            got.push_back(at);
            EXPECT_EQ(at.x == 2 && at.y == 1 ? c : nullptr, chunk);
        }
        // This must stop the test on a mismatch, because the loop below indexes the expected list
        // by the length of the other.
        ASSERT_EQ(test.expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == test.expected[i].x && got[i].y == test.expected[i].y) << i;
    }
}

TEST_F(ChunkMgrTest, HandlesAreDuplicatedAndTheirKindFollowsTheFullMesh) {
    TerrainChunk* chunk = ChunkGetOrCreate(&m_mgr, {0, 0});
    HGrGeoset geo = NewHandle<HGrGeoset>();
    HGrMaterial mat = NewHandle<HGrMaterial>();
    HGrTexture tex = NewHandle<HGrTexture>();

    // The full-mesh flag is sampled when a handle is handed over: the geometry and the material
    // each get their own flag from it at that moment.
    chunk->FlagSet(CHUNK_FLAG_FULL_MESH);
    ChunkSetPendingGeometry(chunk, geo);
    ChunkSetPendingMaterial(chunk, mat);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_VB_FULL));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL));
    // One reference is the test's own, the other the duplicate the chunk holds.
    EXPECT_EQ(2, Refs(geo));
    chunk->FlagClear(CHUNK_FLAG_FULL_MESH);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_VB_FULL));  // until the next hand-over
    // Only the geometry is handed over again, so only its flag follows the cleared full-mesh flag;
    // the material keeps the kind it arrived with.
    ChunkSetPendingGeometry(chunk, geo);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_VB_FULL));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL));
    EXPECT_EQ(2, Refs(geo));  // the previous duplicate was closed

    // The call returns the chunk's own duplicate, not another reference. The test therefore never
    // closes it; the release of the chunk does.
    HGrTexture kept = ChunkSetLightTexture(chunk, tex);
    EXPECT_EQ(chunk->lightTexture, kept);
    EXPECT_EQ(2, Refs(tex));

    ChunkRelease(&m_mgr, {0, 0});  // closes what the chunk held
    EXPECT_EQ(1, Refs(geo));
    EXPECT_EQ(1, Refs(mat));
    EXPECT_EQ(1, Refs(tex));
    HandleClose(geo);
    HandleClose(mat);
    HandleClose(tex);
}

TEST(ChunkStack, BlocksAreLentPerIndex) {
    void* a = ChunkStackAcquire(0);
    void* b = ChunkStackAcquire(3);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Getting a block returns the one already lent under that index and does not lend another.
    EXPECT_EQ(a, ChunkStackGet(0));
    // Writes the last byte to show that the block has its full size.
    static_cast<uint8_t*>(a)[CHUNK_STACK_BYTES - 1] = 1;
    // Slots are addressed by index alone, so a slot that stays taken would stop a later acquire of
    // the same index.
    ChunkStackRelease(0);
    ChunkStackRelease(3);
    EXPECT_ASSERTION(ChunkStackAcquire(4), "index < arrsize(s_stack)");
    // Leaves a chunk stack slot taken.
    EXPECT_ASSERTION_EXIT({ ChunkStackAcquire(1); ChunkStackAcquire(1); }, "!s_stack[index]");
}

// ---- Scheduler ----
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override { TerrainTaskQueuesInit(&m_q); }
    void TearDown() override { TerrainTaskQueuesDestroy(&m_q); }
    // Decimate tasks carry no chunk coordinate and have their own call, so x is dropped for them.
    // The other kinds are queued for row 0.
    void Add(uint32_t kind, uint32_t sequence, uint32_t x = 0) {
        if (kind == TASK_DECIMATE)
            TerrainTaskAddDecimate(&m_q, kind, sequence);
        else
            TerrainTaskAdd(&m_q, kind, sequence, {x, 0});
    }
    // Serves everything: "sequence:kind" of every task popped.
    std::vector<std::pair<uint32_t, uint32_t>> Drain() {
        std::vector<std::pair<uint32_t, uint32_t>> served;
        // A pass of 0 means that nothing is queued, which ends the loop.
        while (uint32_t pass = TerrainTaskCurrentPass(&m_q)) {
            const uint32_t kind = m_q.m_activeTask;
            // A kind out of range would index past the queues in the pop, so the loop also breaks
            // after reporting it.
            EXPECT_LT(kind, TASKS);
            if (kind >= TASKS)
                break;
            served.push_back({pass, kind});
            TerrainTaskPop(&m_q, kind);
        }
        return served;
    }
    TerrainTaskQueues m_q;
};

TEST_F(TaskTest, PassesServeTheOldestSequenceInKindOrder) {
    typedef std::vector<std::pair<uint32_t, uint32_t>> Order;
    // The order of queueing does not decide between kinds. In the first case the build task of
    // sequence 7 came first, yet the texture task of sequence 5 is served first, because a pass
    // starts at the smallest head sequence.
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> queued;  // kind, sequence
        Order                                      served;  // sequence, kind
    } cases[] = {
        {{{TASK_BUILD, 7}, {TASK_TEXTURE, 5}}, {{5, TASK_TEXTURE}, {7, TASK_BUILD}}},
        {{{TASK_BUILD, 3}, {TASK_PREDECIMATE, 3}, {TASK_TEXTURE, 3}, {TASK_BUILD, 4}},
         {{3, TASK_BUILD}, {3, TASK_PREDECIMATE}, {3, TASK_TEXTURE}, {4, TASK_BUILD}}},
        {{{TASK_LIGHT, 2}, {TASK_DECIMATE, 2}, {TASK_LIGHT, 2}, {TASK_BUILD, 2}},
         {{2, TASK_BUILD}, {2, TASK_DECIMATE}, {2, TASK_LIGHT}, {2, TASK_LIGHT}}},
        // Ties go to the lower kind; sequences compare unsigned.
        {{{TASK_TEXTURE, 9}, {TASK_LIGHT, 9}, {TASK_PREDECIMATE, 0x80000000}},
         {{9, TASK_LIGHT}, {9, TASK_TEXTURE}, {0x80000000, TASK_PREDECIMATE}}},
        // A later pass in an earlier kind waits for the current pass.
        {{{TASK_BUILD, 1}, {TASK_BUILD, 2}, {TASK_LIGHT, 1}},
         {{1, TASK_BUILD}, {1, TASK_LIGHT}, {2, TASK_BUILD}}},
        // The reserved build sequence never starts a pass while others wait.
        {{{TASK_BUILD, 0xFFFFFFFF}, {TASK_TEXTURE, 0xFFFFFFF0}},
         {{0xFFFFFFF0, TASK_TEXTURE}, {0xFFFFFFFF, TASK_BUILD}}},
    };
    // All cases share one set of queues, so each must drain them completely; the checks at the end
    // of the loop confirm the idle state the next case starts from.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        for (auto& task : cases[i].queued)
            Add(task.first, task.second);
        EXPECT_EQ(cases[i].served, Drain()) << "case " << i;
        EXPECT_EQ(0u, m_q.taskCount);
        EXPECT_EQ(TASK_NONE, m_q.m_activeTask);
        EXPECT_EQ(0u, TerrainTaskCurrentPass(&m_q));
    }
}

TEST_F(TaskTest, RemovingAChunkMovesThePassOn) {
    Add(TASK_BUILD, 3, 1);
    Add(TASK_BUILD, 3, 2);
    Add(TASK_BUILD, 3, 1);
    Add(TASK_LIGHT, 3, 1);
    Add(TASK_TEXTURE, 4, 1);
    EXPECT_EQ(3u, TerrainTaskCurrentPass(&m_q));
    EXPECT_EQ(TASK_BUILD, m_q.m_activeTask);
    // Both tasks of chunk 1 go in one call, though the task of chunk 2 stands between them, and
    // the pass stays with the build queue.
    TerrainTaskRemoveChunk(&m_q, TASK_BUILD, {1, 0});
    EXPECT_EQ(TASK_BUILD, m_q.m_activeTask);  // chunk 2 still builds
    EXPECT_EQ(1u, m_q.queues[TASK_BUILD].count);
    // The last build task is gone, so the pass moves to the light queue, still at sequence 3. Once
    // that is emptied too, a new pass starts with the texture task at 4.
    TerrainTaskRemoveChunk(&m_q, TASK_BUILD, {2, 0});
    EXPECT_EQ(TASK_LIGHT, m_q.m_activeTask);
    TerrainTaskRemoveChunk(&m_q, TASK_LIGHT, {1, 0});
    EXPECT_EQ(TASK_TEXTURE, m_q.m_activeTask);
    EXPECT_EQ(4u, m_q.currentSequence);
    TerrainTaskRemoveChunk(&m_q, TASK_TEXTURE, {1, 0});
    EXPECT_EQ(TASK_NONE, m_q.m_activeTask);
    EXPECT_EQ(0u, TerrainTaskCurrentPass(&m_q));
    EXPECT_EQ(0u, m_q.taskCount);
}

// Random additions, pops and removals against plain queues: every pop takes
// the active queue's head; when the scheduler moves on it either goes to a
// later kind of the same pass or starts a pass at the smallest head
// sequence; the counts agree throughout.
TEST_F(TaskTest, RandomRunAgreesWithPlainQueues) {
    struct Rec {
        uint32_t sequence, x;
    };
    std::deque<Rec> model[TASKS];
    // The seed is fixed and the raw values are reduced with %, so each run repeats the same steps;
    // the standard library's distributions may differ between implementations.
    std::mt19937 rng(104);
    uint32_t sequence = 1;
    // Takes the pass and kind from before a change and judges where the scheduler went. Staying in
    // the pass at the same or a later kind is fine; any other move must have started a pass that
    // no queue's head undercuts.
    auto checkMove = [&](uint32_t pass, uint32_t kind) {
        const uint32_t now = m_q.m_activeTask;
        if (now == TASK_NONE)
            return;
        ASSERT_FALSE(model[now].empty());
        ASSERT_EQ(m_q.currentSequence, model[now].front().sequence);
        if (m_q.currentSequence == pass && now >= kind)
            return;
        for (uint32_t k = 0; k < TASKS; ++k) {
            if (!model[k].empty()) {
                ASSERT_GE(model[k].front().sequence, m_q.currentSequence) << "a new pass is not the oldest";
            }
        }
    };
    for (int step = 0; step < 20000; ++step) {
        // Four steps in ten add, five pop and one removes a chunk. Pops outnumber additions, so
        // the queues stay short and often run empty.
        const uint32_t op = rng() % 10;
        if (op < 4) {
            if (rng() % 4 == 0)
                ++sequence;
            // The sequence may step back by one, so a queue can hold 6 in front of 5 and its head
            // need not be its smallest entry.
            const uint32_t kind = rng() % TASKS, x = rng() % 4, seq = sequence - rng() % 2;
            Add(kind, seq, x);
            model[kind].push_back({seq, x});
        } else if (op < 9) {
            const uint32_t pass = TerrainTaskCurrentPass(&m_q);
            const uint32_t kind = m_q.m_activeTask;
            if (!pass) {
                for (auto& queue : model)
                    ASSERT_TRUE(queue.empty());
                ASSERT_EQ(TASK_NONE, kind);
                continue;
            }
            ASSERT_LT(kind, TASKS);
            ASSERT_FALSE(model[kind].empty());
            ASSERT_EQ(pass, model[kind].front().sequence);
            TerrainTaskPop(&m_q, kind);
            model[kind].pop_front();
            checkMove(pass, kind);
        } else {
            const uint32_t kind = rng() % TASKS, x = rng() % 4;
            // Decimate tasks belong to no chunk, so there is nothing to remove by coordinate.
            if (kind == TASK_DECIMATE)
                continue;
            // Read before the removal, which may itself move the scheduler on.
            const uint32_t pass = m_q.currentSequence, active = m_q.m_activeTask;
            TerrainTaskRemoveChunk(&m_q, kind, {x, 0});
            std::deque<Rec> kept;
            for (const Rec& r : model[kind])
                if (r.x != x)
                    kept.push_back(r);
            model[kind] = kept;
            if (active != TASK_NONE)
                checkMove(pass, active);
        }
        uint32_t total = 0;
        for (uint32_t k = 0; k < TASKS; ++k) {
            ASSERT_EQ(model[k].size(), m_q.queues[k].count);
            // An empty queue reports a head sequence of 0.
            ASSERT_EQ(model[k].empty() ? 0 : model[k].front().sequence, m_q.queues[k].headSequence);
            total += (uint32_t)model[k].size();
        }
        ASSERT_EQ(total, m_q.taskCount);
    }
}

}  // namespace terrain_chunk_test
