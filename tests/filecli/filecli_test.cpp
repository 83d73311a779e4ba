// The file client without a network: requests are seen where they would go
// to the server, files are handed in as the connection layer hands them, and
// the archive tasks write them into a real archive.
#include "base/rtl/mem.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/prop.h"
#include "fctest.h"
#include "net/file/fcarchive.h"
#include "net/file/fcdep.h"
#include "net/file/fcsrv.h"
#include "vxtest.h"
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Sent {
    std::mutex                         lock;
    std::vector<std::vector<uint32_t>> batches;
    std::vector<std::vector<uint32_t>> deltas;
    unsigned                           cancels = 0;
    unsigned                           drops   = 0;
} g_sent;

void OnRequest(unsigned count, const FcRequestEntry* entries) {
    std::lock_guard<std::mutex> lock(g_sent.lock);
    std::vector<uint32_t> ids, deltas;
    for (unsigned i = 0; i < count; ++i) {
        ids.push_back(entries[i].fileId);
        deltas.push_back(entries[i].deltaBase);
    }
    g_sent.batches.push_back(ids);
    g_sent.deltas.push_back(deltas);
}
void OnCancel() {
    std::lock_guard<std::mutex> lock(g_sent.lock);
    ++g_sent.cancels;
}
void OnDrop() {
    std::lock_guard<std::mutex> lock(g_sent.lock);
    ++g_sent.drops;
}
const FcSrvTestHooks s_hooks = {OnRequest, OnCancel, OnDrop, nullptr};

constexpr uint32_t PROGRAM_ID = 0x5000;

uint32_t Req(std::initializer_list<uint32_t> baseIds, unsigned flags) {
    std::vector<uint32_t> ids(baseIds);
    return FileCliRequestFiles(ids.data(), (unsigned)ids.size(), flags);
}

// File id of a base id in the tables below.
uint32_t F(uint32_t baseId) { return 0x100000 + baseId; }

class FileCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FcTestArchive());
        {
            std::lock_guard<std::mutex> lock(g_sent.lock);
            g_sent.batches.clear();
            g_sent.deltas.clear();
            g_sent.cancels = g_sent.drops = 0;
        }
        FcSrvSetTestHooks(&s_hooks);
        // Names that resolve nowhere: no server ever becomes current.
        FileCliSetServerDomain("unit.vxfc.invalid");
        Start();
    }
    // Threshold 0: the archive tasks write files of every priority at once
    // (these tests are about the client, not about holding files back).
    static void Start() {
        FileCliStart(FcTestArchive(), 0);
        FileCliSetMode(0);
    }
    void TearDown() override {
        FileCliStop();
        FcSrvSetTestHooks(nullptr);
        FileCliSetServerDomain(nullptr);
    }
    // A server became current and the given table is loaded.
    void Ready(std::initializer_list<uint32_t> tableWords, uint32_t tableId = 0) {
        FileCliServerChanged(PROGRAM_ID, tableId, 0);
        if (tableWords.size()) {
            std::string t = FcTestWords(tableWords);
            ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)t.size(), t.data()),
                      FCDEP_LOADED);
        }
    }
    std::vector<std::vector<uint32_t>> Batches() {
        std::lock_guard<std::mutex> lock(g_sent.lock);
        return g_sent.batches;
    }
    std::vector<size_t> BatchSizes() {
        std::vector<size_t> sizes;
        for (auto& b : Batches())
            sizes.push_back(b.size());
        return sizes;
    }
};

TEST_F(FileCli, AChainIsRequestedDependenciesFirstAndCompletes) {
    FcTestDelete({F(9001), F(9002), F(9003)});
    Ready({0, F(9001), 9001, 9002, 0, F(9002), 9002, 9003, 0, F(9003), 9003, 0});
    uint32_t seq = Req({9001}, 1);
    ASSERT_NE(seq, 0u);
    EXPECT_EQ(Batches(), (std::vector<std::vector<uint32_t>>{{F(9003), F(9002), F(9001)}}));
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);

    for (uint32_t b : {9003u, 9002u, 9001u})
        EXPECT_EQ(FcTestDeliver(F(b), FcTestContent(F(b), 3000)), 1u);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    for (uint32_t b : {9003u, 9002u, 9001u})
        EXPECT_EQ(FcTestRead(F(b)), FcTestContent(F(b), 3000));
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    EXPECT_EQ(progress.totalFileCount, 3u);
    EXPECT_EQ(progress.downloadIndex, 3u);
    EXPECT_EQ(progress.bloatIndex, 3u);
    EXPECT_EQ(progress.expanding, 0u);

    // Without dependencies only the file itself; a current file is not asked for.
    FcTestDelete({F(9001)});
    Req({9001}, FILECLI_REQUEST_NO_DEPENDENCIES);
    EXPECT_EQ(Batches().back(), std::vector<uint32_t>{F(9001)});
    EXPECT_EQ(Batches().size(), 2u);
}

TEST_F(FileCli, BaseIdsWaitForTheTableAndUnknownOnesFinish) {
    FileCliServerChanged(PROGRAM_ID, 0, 0);
    uint32_t seq = Req({9101, 4242}, 0);
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    EXPECT_EQ(progress.expanding, 1u);
    EXPECT_TRUE(Batches().empty());
    FcTestDelete({F(9101)});
    std::string t = FcTestWords({0, F(9101), 9101, 0});
    ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)t.size(), t.data()), FCDEP_LOADED);
    FileCliArchivePumped(0);
    EXPECT_EQ(Batches(), (std::vector<std::vector<uint32_t>>{{F(9101)}}));
    // A task of ids the table does not list finishes on the next pass.
    uint32_t unknown = Req({4242}, 0);
    EXPECT_EQ(FileCliGetTaskState(unknown), FILECLI_STATE_READY);
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);
}

TEST_F(FileCli, FortyRequestsGoOutAsSixteenSixteenThenEight) {
    std::vector<uint32_t> words = {0}, bases;
    for (uint32_t i = 0; i < 40; ++i) {
        bases.push_back(9200 + i);
        words.insert(words.end(), {F(9200 + i), 9200 + i, 0});
        FcTestDelete({F(9200 + i)});
    }
    FileCliServerChanged(PROGRAM_ID, 0, 0);
    std::string t;
    for (uint32_t w : words)
        t += FcTestWords({w});
    ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)t.size(), t.data()), FCDEP_LOADED);
    uint32_t seq = FileCliRequestFiles(bases.data(), 40, 0);
    EXPECT_EQ(BatchSizes(), (std::vector<size_t>{16, 16}));
    // 15 arrivals leave 17 in flight: fewer than 16 places, no new batch.
    for (uint32_t i = 0; i < 15; ++i)
        ASSERT_EQ(FcTestDeliver(F(9200 + i), "x"), 1u);
    EXPECT_EQ(BatchSizes(), (std::vector<size_t>{16, 16}));
    ASSERT_EQ(FcTestDeliver(F(9215), "x"), 1u);
    EXPECT_EQ(BatchSizes(), (std::vector<size_t>{16, 16, 8}));
    EXPECT_EQ(Batches()[2].front(), F(9232));
    for (uint32_t i = 16; i < 40; ++i)
        ASSERT_EQ(FcTestDeliver(F(9200 + i), "x"), 1u);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
}

TEST_F(FileCli, FilesNotAskedForOrDeliveredTwiceAreRefused) {
    FcTestDelete({F(9301)});
    Ready({0, F(9301), 9301, 0});
    Req({9301}, 0);
    EXPECT_EQ(FcTestDeliver(0x77777, "stray"), 0u);
    EXPECT_EQ(FcTestDeliver(F(9301), "one"), 1u);
    EXPECT_EQ(FcTestDeliver(F(9301), "one"), 0u);
}

TEST_F(FileCli, TwoTasksShareARequestAndCancellingOneKeepsIt) {
    FcTestDelete({F(9401)});
    Ready({0, F(9401), 9401, 0});
    uint32_t a = Req({9401}, 0);
    uint32_t b = Req({9401}, 2);
    EXPECT_EQ(Batches(), (std::vector<std::vector<uint32_t>>{{F(9401)}}));
    FileCliCancel(a);
    EXPECT_EQ(FileCliGetTaskState(a), FILECLI_STATE_READY);
    {
        std::lock_guard<std::mutex> lock(g_sent.lock);
        EXPECT_EQ(g_sent.cancels, 0u);  // a task remains: no cancel goes out
    }
    EXPECT_EQ(FcTestDeliver(F(9401), "shared"), 1u);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(b) == FILECLI_STATE_READY; }));
    FileCliProgress progress;
    EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_READY);
    EXPECT_EQ(progress.totalFileCount, 1u);
}

// After the only task is cancelled, a cancel goes out; the reply decides
// which of the requests before the marker stay in flight.
TEST_F(FileCli, CancelReplyTable) {
    struct Case {
        const char*           name;
        uint32_t              named;  // base id named by the reply, 0: another id
        std::vector<uint32_t> stay;   // base ids still in flight
    } cases[] = {
        {"names the third", 9503, {9501, 9502, 9503}},
        {"names the first", 9501, {9501}},
        {"names the last", 9505, {9501, 9502, 9503, 9504, 9505}},
        {"names none of them", 0, {}},
    };
    for (const Case& c : cases) {
        FcTestDelete({F(9501), F(9502), F(9503), F(9504), F(9505)});
        Ready({0, F(9501), 9501, 0, F(9502), 9502, 0, F(9503), 9503, 0, F(9504), 9504, 0, F(9505), 9505, 0});
        uint32_t seq = Req({9501, 9502, 9503, 9504, 9505}, 0);
        FileCliCancel(seq);
        FileCliCancelReply(c.named ? F(c.named) : 0x424242);
        for (uint32_t b = 9501; b <= 9505; ++b) {
            bool stays = std::find(c.stay.begin(), c.stay.end(), b) != c.stay.end();
            EXPECT_EQ(FcTestDeliver(F(b), "c"), stays ? 1u : 0u) << c.name << " " << b;
        }
        FileCliStop();
        Start();
    }
    std::lock_guard<std::mutex> lock(g_sent.lock);
    EXPECT_EQ(g_sent.cancels, 4u);
}

TEST_F(FileCli, ADamagedFileIsAskedForAgainThenTheServerIsDropped) {
    FcTestDelete({F(9601)});
    Ready({0, F(9601), 9601, 0});
    uint32_t seq = Req({9601}, 0);
    ASSERT_EQ(FcTestDeliver(F(9601), "bad", true), 1u);
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 2; }));
    EXPECT_EQ(Batches()[1], std::vector<uint32_t>{F(9601)});
    {
        std::lock_guard<std::mutex> lock(g_sent.lock);
        EXPECT_EQ(g_sent.deltas[1], std::vector<uint32_t>{0});  // no delta base on a re-request
        EXPECT_EQ(g_sent.drops, 0u);
    }
    ASSERT_EQ(FcTestDeliver(F(9601), "bad", true), 1u);
    ASSERT_TRUE(FcTestWait([&] {
        std::lock_guard<std::mutex> lock(g_sent.lock);
        return g_sent.drops == 1;
    }));
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 3; }));
    ASSERT_EQ(FcTestDeliver(F(9601), "good"), 1u);
    ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; }));
    EXPECT_EQ(FcTestRead(F(9601)), "good");
}

// The table itself is a download: a malformed one is deleted and asked for
// again (a second one from the same server drops it); a good one lets the
// waiting task expand.
TEST_F(FileCli, AMalformedDependencyTableIsRefusedAndFetchedAgain) {
    constexpr uint32_t TABLE = 0x300001;
    FcTestDelete({TABLE, FILECLI_BASE_DEPENDENCIES, F(9701), F(9702)});
    FileCliServerChanged(PROGRAM_ID, TABLE, 0);
    uint32_t seq = Req({9701}, 0);
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 1; }));
    EXPECT_EQ(Batches()[0], std::vector<uint32_t>{TABLE});

    const std::string bad = FcTestWords({0, F(9701), 9701, 9702, 0});  // 9702 has no record
    ASSERT_EQ(FcTestDeliver(TABLE, bad), 1u);
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 2; }));
    EXPECT_EQ(Batches()[1], std::vector<uint32_t>{TABLE});
    EXPECT_FALSE(ArchiveFileExists(FcTestArchive(), TABLE, 0));
    ASSERT_EQ(FcTestDeliver(TABLE, FcTestWords({0, F(9701), 9701, 9701, 0, F(9701), 9701, 0})), 1u);
    ASSERT_TRUE(FcTestWait([&] {
        std::lock_guard<std::mutex> lock(g_sent.lock);
        return g_sent.drops == 1;
    }));
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 3; }));

    ASSERT_EQ(FcTestDeliver(TABLE, FcTestWords({0, F(9701), 9701, 9702, 0, F(9702), 9702, 0})), 1u);
    ASSERT_TRUE(FcTestWait([&] { return Batches().size() == 4; }));
    EXPECT_EQ(Batches()[3], (std::vector<uint32_t>{F(9702), F(9701)}));
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);

    // Other base ids are not loaded as a table.
    std::string good = FcTestWords({0});
    EXPECT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES_OTHER, (uint32_t)good.size(), good.data()),
              FCDEP_WRONG_BASE_ID);
}

// A table refused again and again is fetched at most the cap's times a run
// and then fails the download.  The retries reuse the one request that
// fetches the table: over a hundred refusals the heap stays where the first
// request of each run left it, whatever the table's size.
TEST_F(FileCli, ARefusedTableFailsTheDownloadAfterItsCapWithTheHeapFlat) {
    constexpr uint32_t TABLE = 0x300002;
    // 1024 good records, then one whose dependent 9752 has no record.
    std::string bad = FcTestWords({0});
    for (uint32_t i = 0; i < 1024; ++i)
        bad += FcTestWords({F(20000 + i), 20000 + i, 0});
    bad += FcTestWords({F(9751), 9751, 9752, 0});
    // A layer that stays connected: a failure can only be the table's.
    static const FcSrvTestHooks connected = {OnRequest, OnCancel, OnDrop,
                                             [] { return FILECLI_STATE_CONNECTED; }};
    FcSrvSetTestHooks(&connected);
    FileCliSetTableRetryPause(1);
    // A server change and each start look the servers' names up; a look-up
    // holds its memory until the name server answers, which under load can
    // be after the run: samples are taken with none running.
    auto settled = [] {
        return FcTestWait([] { return ExeIoGetPerfCounter(IOPERF_LOOKUPS_RUNNING) == 0; }, 60000);
    };
    std::vector<int64_t> growth;  // a run's heap growth from its first request to its failure
    unsigned             refusals = 0;
    for (unsigned run = 0; refusals < 100; ++run) {
        SCOPED_TRACE(run);
        FcTestDelete({TABLE, FILECLI_BASE_DEPENDENCIES});
        {
            std::lock_guard<std::mutex> lock(g_sent.lock);
            g_sent.batches.clear();
        }
        FileCliServerChanged(PROGRAM_ID, TABLE, 0);
        uint32_t seq   = Req({9751}, 0);
        size_t   first = 0;
        for (unsigned n = 1; n <= FILECLI_TABLE_RETRIES + 1; ++n) {
            ASSERT_TRUE(FcTestWait([&] { return Batches().size() == n; }));
            EXPECT_EQ(FileCliGetTaskState(seq), FILECLI_STATE_CONNECTED);
            if (n == 1) {
                ASSERT_TRUE(settled());
                first = MemGetBusyBytes();
            }
            ASSERT_EQ(FcTestDeliver(TABLE, bad), 1u);
        }
        ASSERT_TRUE(FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_CONNECT_FAILURE; }));
        EXPECT_EQ(Batches().size(), FILECLI_TABLE_RETRIES + 1);
        if (run > 0) {
            ASSERT_TRUE(settled());
            growth.push_back((int64_t)MemGetBusyBytes() - (int64_t)first);
            refusals += FILECLI_TABLE_RETRIES + 1;
        }
        FileCliCancel(seq);
        FileCliStop();
        Start();
    }
    // The median run: other threads' blocks come and go around single
    // samples, a leak per retry shows in every run.
    std::sort(growth.begin(), growth.end());
    int64_t median = growth[growth.size() / 2];
    RecordProperty("median_run_heap_growth_bytes", (int)median);
    EXPECT_LT(median, 2048);
    FileCliSetTableRetryPause(0);
    FcSrvSetTestHooks(&s_hooks);
}

TEST_F(FileCli, SequencesSkipZeroAndServerLossResendsEverything) {
    FcTestDelete({F(9801)});
    Ready({0, F(9801), 9801, 0});
    // The counter in the caller's slot wraps past 0xFFFFFFFF to 1.
    Req({9801}, 0);
    struct Slot { uint32_t counter; };
    Slot* slot = (Slot*)PropContextGetSlot(PROP_SLOT_FILECLI);
    ASSERT_TRUE(slot);
    slot->counter = 0xFFFFFFFE;
    EXPECT_EQ(Req({9801}, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Req({9801}, 0), 1u);
    EXPECT_EQ(Batches().size(), 1u);  // one record for the three tasks
    FileCliServerChanged(0, 0, 0);
    EXPECT_EQ(FcTestDeliver(F(9801), "late"), 0u);  // no longer in flight
    FileCliServerChanged(PROGRAM_ID, 0, 0);
    EXPECT_EQ(Batches().size(), 2u);
    EXPECT_EQ(Batches()[1], std::vector<uint32_t>{F(9801)});
}

}  // namespace

// Each start looks the servers' names up and a stop cancels the look-ups,
// but a system call for a name runs on until the name server answers: what
// it holds counts as a running look-up until then.  A cycle that waits for
// none to run leaves the heap where it was (the median cycle: the system's
// pool threads come and go around single ones).
TEST_F(FileCli, StartAndStopCyclesLeaveTheHeapFlat) {
    auto settled = [] {
        return FcTestWait([] { return ExeIoGetPerfCounter(IOPERF_LOOKUPS_RUNNING) == 0; }, 60000);
    };
    FileCliStop();
    Start();  // first-use allocations
    FileCliStop();
    ASSERT_TRUE(settled());
    std::vector<int64_t> growth;
    for (int i = 0; i < 7; ++i) {
        const int64_t before = (int64_t)MemGetBusyBytes();
        Start();
        FileCliStop();
        ASSERT_TRUE(settled());
        growth.push_back((int64_t)MemGetBusyBytes() - before);
    }
    std::sort(growth.begin(), growth.end());
    const int64_t median = growth[growth.size() / 2];
    RecordProperty("median_cycle_heap_growth_bytes", (int)median);
    EXPECT_LT(median, 512);
    Start();
}
