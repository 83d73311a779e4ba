// Download tasks against a real archive: versions and delta bases, saved
// downloads in stream 255, delta-coded transfers, expansion by type and the
// clean-up after a table load.  Requests are seen where they would go to the
// server; files are handed in as the connection layer hands them.
#include "base/compress/cmpapi.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/exemanager.h"
#include "fctest.h"
#include "net/file/dnbloat.h"
#include "net/file/fcarchive.h"
#include "net/file/fcdep.h"
#include "net/file/fcsaved.h"
#include "net/file/fcsrv.h"
#include "vxtest.h"
#include <windows.h>
#include <mutex>
#include <utility>
#include <vector>

namespace fcarchive_test {

// Runs the file client against the test archive with no network: a hook records the file ids and
// delta bases of each request, and the tests hand the file data back themselves. The fixture
// starts the client for each test. A test usually deletes the ids it will use, lays out files and
// links, loads a table through Ready, requests a base id and delivers its file. Results are read
// back from the archive, where a base id is a link to one file version. Work the client does in
// the background is polled for with FcTestWait.
constexpr uint32_t OLD = FCDEP_OLD_VERSION_BIT;

// Requests can also be sent in the background, so the test and the hook share this lock. OnRequest
// fills both vectors under it, so index i in each belongs to the same file.
std::mutex            g_lock;
std::vector<uint32_t> g_asked;   // every file id sent in a request, in order
std::vector<uint32_t> g_deltas;  // the delta base sent with each

void OnRequest(unsigned count, const FcRequestEntry* entries) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (unsigned i = 0; i < count; ++i) {
        g_asked.push_back(entries[i].fileId);
        g_deltas.push_back(entries[i].deltaBase);
    }
}
void Ignore() {}
const FcSrvTestHooks s_hooks = {OnRequest, Ignore, Ignore, nullptr};

ExeArchiveFile* Source() { return (ExeArchiveFile*)FileGetSource(FcTestArchive()); }

// Stream 0 gets an ordinary write and any other stream a raw one, which is how tests plant saved
// downloads in stream 255.
void Put(uint32_t id, const std::string& data, unsigned stream = 0) {
    ExeOpenStream* opened = nullptr;
    ExeArchiveWriteFile(Source(), id, stream, data.data(), (uint32_t)data.size(), stream ? (unsigned)EXE_WRITE_RAW : 0u, &opened);
    ExeArchiveCloseFile(Source(), &opened);
}
// Callers write existing before linking to it. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void Link(uint32_t id, uint32_t existing) { ASSERT_TRUE(ExeArchiveLinkFile(Source(), id, existing)); }
bool Has(uint32_t id, unsigned stream = 0) { return ArchiveFileExists(FcTestArchive(), id, stream); }
// The pair is ordered by value, not by role: file 620 under base 9000 gives {620, 9000}, while
// file B2 + 1 under base B2 gives {B2, B2 + 1}.
std::pair<uint32_t, uint32_t> Range(uint32_t id) {
    uint32_t lo = 0, hi = 0;
    ArchiveGetFileIdRange(FcTestArchive(), id, &lo, &hi);
    return {lo, hi};
}

// The saved-download layout, as a task writes it.
std::string Saved(uint32_t crc, uint32_t output, uint32_t compressed, const std::string& payload) {
    // The payload size is taken from the payload itself, but the other fields are stored as given,
    // so a test can build a header that contradicts its payload.
    FcSavedHeader h = {crc, output, compressed, (uint32_t)payload.size()};
    std::string   out(FcSavedBytes(h.payloadBytes), '\0');
    FcSavedWrite((uint8_t*)&out[0], h, payload.data());
    return out;
}

class FcArchive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FcTestArchive());
        Clear();
        // The hooks go in before the client starts, so that no request of the run is missed.
        FcSrvSetTestHooks(&s_hooks);
        FileCliSetServerDomain("unit.vxfc.invalid");
        FileCliStart(FcTestArchive(), 0);
    }
    void TearDown() override {
        // The client stops before the hooks and expansion procedures are taken away, because a
        // running client could still call them.
        FileCliStop();
        FcSrvSetTestHooks(nullptr);
        FileCliSetServerDomain(nullptr);
        for (unsigned t = 0; t < DNBLOAT_TYPES; ++t)
            DnBloatSetProc(t, nullptr);
    }
    // Gives each case of a table-driven test its own run. Clearing comes after the stop so that a
    // late request of the previous run is not counted. The archive is left as it was, which is why
    // callers delete their ids afterwards.
    void Restart() {
        FileCliStop();
        Clear();
        FileCliStart(FcTestArchive(), 0);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(g_lock);
        g_asked.clear();
        g_deltas.clear();
    }
    std::vector<uint32_t> Asked() {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_asked;
    }
    std::vector<uint32_t> Deltas() {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_deltas;
    }
    unsigned TimesAsked(uint32_t id) {
        unsigned n = 0;
        for (uint32_t a : Asked())
            n += a == id;
        return n;
    }
    // A server is current and the table is loaded.
    void Ready(std::initializer_list<uint32_t> words) {
        FileCliServerChanged(0x5000, 0, 0);
        // The words are a leading 0, then for each record the file id, the base id, any dependents
        // and a closing 0. {0, F, B, 0} says that base B wants file F.
        std::string t = FcTestWords(words);
        ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)t.size(), t.data()), FCDEP_LOADED);
    }
    // The low bits of flags carry the priority that the threshold of FileCliSetMode is compared
    // with: priority 1 is held back at threshold 2 and written at 1.
    uint32_t Req(uint32_t baseId, unsigned flags = 1) {
        return FileCliRequestFiles(&baseId, 1, flags | FILECLI_REQUEST_NO_DEPENDENCIES);
    }
    bool Done(uint32_t seq) {
        return FcTestWait([&] { return FileCliGetTaskState(seq) == FILECLI_STATE_READY; });
    }
    // Delivers a file coded against an old version (mode 1 block).
    unsigned DeliverDelta(uint32_t fileId, const std::string& data, const std::string& old) {
        std::vector<uint8_t> block(data.size() + 64);
        unsigned             bytes = 0;
        CmpCompress(block.data(), &bytes, data.data(), (unsigned)data.size(), old.data(), (unsigned)old.size(), 0);
        // The receiver gets a heap copy, which this helper does not free. The CRC and the first
        // size describe the plain data; bytes is the length of the coded block.
        uint8_t* copy = (uint8_t*)MEM_ALLOC_COPY(block.data(), bytes, 0);
        return FileCliFileReceived(fileId, FcArchiveFileCrc(fileId, data.data(), (uint32_t)data.size()),
                                   (uint32_t)data.size(), bytes, copy);
    }
};

TEST_F(FcArchive, VersionsAreTidiedBeforeTheRequest) {
    struct Case {
        const char*           name;
        std::vector<uint32_t> layout;  // triples: id, the id it links to (0: written), stream
        bool                                        current;
        // Given without the old-version bit, even when the version itself lies in the old space.
        uint32_t                                    delta;
        std::vector<uint32_t>                       gone, kept;
    };
    const uint32_t B = 0x30000, F = 0x30620;
    // F is the version wanted under B. A lower id such as 0x30500 becomes the delta base and moves
    // with its link to the old space, whether it lies above or below the base id. A higher one
    // such as 0x30700 is deleted and leaves delta 0.
    const Case cases[] = {
        {"current and linked", {F, 0, 0, B, F, 0}, true, 0, {}, {F, B}},
        {"older version, file id above base", {0x30500, 0, 0, B, 0x30500, 0}, false, 0x30500, {0x30500, B},
         {0x30500 | OLD, B | OLD}},
        {"older version, file id below base", {0x500, 0, 0, B, 0x500, 0}, false, 0x500, {0x500, B},
         {0x500 | OLD, B | OLD}},
        {"older version already in the old space", {0x30400 | OLD, 0, 0, B | OLD, 0x30400 | OLD, 0}, false,
         0x30400, {}, {0x30400 | OLD, B | OLD}},
        {"newer version than wanted", {0x30700, 0, 0, B, 0x30700, 0}, false, 0, {0x30700, B}, {}},
        {"old version without contents", {0x30300 | OLD, 0, 255, B | OLD, 0x30300 | OLD, 0}, false, 0, {},
         {}},
        {"file present but not linked", {F, 0, 0}, false, 0, {B}, {F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Lists every id a case writes or expects, in both spaces, so that no case starts with
        // what an earlier one left.
        FcTestDelete({F, B, B | OLD, 0x30500, 0x30500 | OLD, 0x500, 0x500 | OLD, 0x30400 | OLD, 0x30700,
                      0x30300 | OLD});
        // Triples are applied in order, so a file has to stand before the link to it: {0x30500, 0,
        // 0, B, 0x30500, 0} writes 0x30500 and then links B to it.
        for (size_t i = 0; i + 2 < c.layout.size(); i += 3) {
            if (c.layout[i + 1])
                Link(c.layout[i], c.layout[i + 1]);
            else
                Put(c.layout[i], FcTestContent(c.layout[i], 400), c.layout[i + 2]);
        }
        uint32_t delta = 0;
        // Starts true so that the false expected below can only come from the call.
        bool     present = true;
        EXPECT_EQ(FcArchiveCheck(1, F, B, &delta, &present), c.current);
        EXPECT_EQ(delta, c.delta);
        EXPECT_FALSE(present);
        for (uint32_t id : c.gone)
            EXPECT_FALSE(Has(id)) << std::hex << id;
        for (uint32_t id : c.kept)
            EXPECT_TRUE(Has(id)) << std::hex << id;
    }
}

TEST_F(FcArchive, AnOlderVersionIsTheDeltaBaseAndGoesOnceTheNewOneIsWritten) {
    // Old 500 under base 9000, 620 wanted.
    FcTestDelete({500, 620, 9000, 500 | OLD, 9000 | OLD});
    // The new version has the same length and differs only within bytes 100 to 149.
    std::string old = FcTestContent(500, 20000), now = old;
    now.replace(100, 50, std::string(50, 'x'));
    Put(500, old);
    Link(9000, 500);
    Ready({0, 620, 9000, 0});
    uint32_t seq = Req(9000);
    // There is no wait here: the request must have gone out before Req returns.
    ASSERT_EQ(Asked(), std::vector<uint32_t>{620});
    EXPECT_EQ(Deltas(), std::vector<uint32_t>{500});
    ASSERT_EQ(DeliverDelta(620, now, old), 1u);
    ASSERT_TRUE(Done(seq));
    // The old copy is needed only until 620 has been decoded against it, so 500 may remain in
    // neither space.
    EXPECT_FALSE(Has(500 | OLD));
    EXPECT_FALSE(Has(9000 | OLD));
    EXPECT_FALSE(Has(500));
    EXPECT_EQ(Range(9000), std::make_pair(620u, 9000u));
    EXPECT_EQ(FcTestRead(9000), now);
}

TEST_F(FcArchive, DamagedTransfersAreFetchedAgain) {
    const uint32_t B = 0x31000, F = 0x31001;
    struct Case {
        const char* name;
        std::string data;
        bool        badCrc;
    };
    // The first case has good data under a wrong checksum. The other two have a right checksum but
    // a container header that the client refuses.
    const Case cases[] = {
        {"CRC", FcTestContent(F, 3000), true},
        {"server map", std::string("ffyz\x01", 5) + FcTestContent(F, 100), false},
        {"container of another type", std::string("ffyz\x06", 5) + FcTestContent(F, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        FcTestDelete({F, B});
        Ready({0, F, B, 0});
        uint32_t seq = Req(B);
        ASSERT_EQ(TimesAsked(F), 1u);
        ASSERT_EQ(FcTestDeliver(F, c.data, c.badCrc), 1u);
        // The client asks again by itself once it has refused the delivery, so the second request
        // is polled for.
        ASSERT_TRUE(FcTestWait([&] { return TimesAsked(F) == 2; }));
        EXPECT_FALSE(Has(F));
        // The second copy is good.
        std::string good = FcTestContent(F, 2000);
        ASSERT_EQ(FcTestDeliver(F, good), 1u);
        ASSERT_TRUE(Done(seq));
        EXPECT_EQ(FcTestRead(B), good);
    }
}

TEST_F(FcArchive, BelowTheThresholdDownloadsWaitInStreamTwoFiftyFive) {
    const uint32_t B = 0x32000, F = 0x32001;
    FcTestDelete({F, B});
    Ready({0, F, B, 0});
    // Set before the request, because a priority 1 file is otherwise written as soon as it has
    // arrived.
    FileCliSetMode(2);
    uint32_t seq = Req(B, 1);
    std::string data = FcTestContent(F, 5000);
    ASSERT_EQ(FcTestDeliver(F, data), 1u);
    // Saved unprocessed, nothing written yet.
    EXPECT_TRUE(Has(F, 255));
    EXPECT_FALSE(Has(F));
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);
    // Stopped here, the next run finds the data and asks for nothing.
    FileCliStop();
    Clear();
    FileCliStart(FcTestArchive(), 0);
    // The new run gets its server, table and threshold again before the request is repeated. At
    // threshold 2 the saved data is found but still not written.
    Ready({0, F, B, 0});
    FileCliSetMode(2);
    seq = Req(B, 1);
    EXPECT_TRUE(Asked().empty());
    EXPECT_FALSE(Has(F));
    // Lowering the threshold to the file's priority releases the saved data without another
    // request.
    FileCliSetMode(1);
    ASSERT_TRUE(Done(seq));
    EXPECT_TRUE(Asked().empty());
    EXPECT_FALSE(Has(F, 255));
    EXPECT_EQ(FcTestRead(B), data);
}

TEST_F(FcArchive, BadSavedDownloadsAreDeletedAndFetchedAgain) {
    const uint32_t B = 0x33000, F = 0x33001;
    std::string data = FcTestContent(F, 64);
    uint32_t    crc  = FcArchiveFileCrc(F, data.data(), (uint32_t)data.size());
    // The second entry loses its first 8 bytes and so is shorter than the size it was built for.
    // The third has a matching CRC but claims 0x7FFFFFFF bytes of output. The fourth claims 40
    // compressed bytes that expand to 64 but holds filler.
    const std::pair<const char*, std::string> cases[] = {
        {"12 bytes", std::string(12, '\x01')},
        {"payload longer than the stream", Saved(crc, 64, 0, data).substr(8)},
        {"output size beyond any download", Saved(crc, 0x7FFFFFFF, 64, data)},
        {"compressed bytes that do not decompress", Saved(crc, 64, 40, std::string(40, '\x7F'))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        Restart();
        FcTestDelete({F, B});
        Put(F, c.second, 255);
        Ready({0, F, B, 0});
        uint32_t seq = Req(B);
        // Polled for, unlike a plain request, because it goes out only after the saved data has
        // been tried and refused.
        ASSERT_TRUE(FcTestWait([&] { return TimesAsked(F) == 1; }));
        EXPECT_FALSE(Has(F, 255));
        ASSERT_EQ(FcTestDeliver(F, data), 1u);
        ASSERT_TRUE(Done(seq));
        EXPECT_EQ(FcTestRead(B), data);
    }
}

TEST_F(FcArchive, ANewTableSentAsADeltaDropsTheFilesItNoLongerLists) {
    const uint32_t T1 = 0x34001, T2 = 0x34002;
    const uint32_t A = 0x35000, B = 0x36000, L = 0x1800;
    FcTestDelete({T1, T2, FILECLI_BASE_DEPENDENCIES, T1 | OLD, FILECLI_BASE_DEPENDENCIES | OLD, A + 1, A, B + 1, B,
                  B | OLD, (B + 1) | OLD, L + 1, L});
    // The old table lists A, B and L, the new one only A. B and L are therefore both dropped from
    // the list, but only B's files may go.
    std::string oldTable = FcTestWords({0, A + 1, A, 0, B + 1, B, 0, L + 1, L, 0});
    std::string newTable = FcTestWords({0, A + 1, A, 0});
    Put(T1, oldTable);
    Link(FILECLI_BASE_DEPENDENCIES, T1);
    for (uint32_t f : {A + 1, B + 1, L + 1})
        Put(f, FcTestContent(f, 100));
    Link(A, A + 1);
    Link(B, B + 1);
    Link(L, L + 1);
    // Gives B a link in the old space too, so that the removal is checked in both spaces.
    Link(B | OLD, B + 1);
    Ready({0, A + 1, A, 0});
    uint32_t delta = 0;
    bool     present;
    // The archive still holds T1 under the table's base id, so T1 is named as the delta base and
    // passed on by hand below.
    ASSERT_FALSE(FcArchiveCheck(2, T2, FILECLI_BASE_DEPENDENCIES, &delta, &present));
    ASSERT_EQ(delta, T1);
    // Handed over as the file client would, coded against the old table.
    std::vector<uint8_t> block(newTable.size() + 64);
    unsigned             bytes = 0;
    CmpCompress(block.data(), &bytes, newTable.data(), (unsigned)newTable.size(), oldTable.data(),
                (unsigned)oldTable.size(), 0);
    FcArchiveFileData(T2, T1, FcArchiveFileCrc(T2, newTable.data(), (uint32_t)newTable.size()),
                      (uint32_t)newTable.size(), bytes, (uint8_t*)MEM_ALLOC_COPY(block.data(), bytes, 0));
    // The checks that follow do not wait, so the dropped files must be gone by the time the new
    // table can be read.
    ASSERT_TRUE(FcTestWait([&] { return FcTestRead(FILECLI_BASE_DEPENDENCIES) == newTable; }));
    EXPECT_TRUE(Has(A) && Has(A + 1));
    for (uint32_t id : {B, B + 1, B | OLD})
        EXPECT_FALSE(Has(id)) << std::hex << id;
    // Local ids stay whatever an old table said of them.
    EXPECT_TRUE(Has(L) && Has(L + 1));
}

TEST_F(FcArchive, KindsExpandedOnTheClientContextAreSavedWithoutOne) {
    const uint32_t B = 0x37000, F = 0x37001;
    FcTestDelete({F, B});
    static unsigned s_calls;
    // The counter is static so that the lambda can reach it without a capture and still convert to
    // a plain function pointer. It is reset because a static keeps its value when the test is
    // repeated in one process.
    s_calls = 0;
    DnBloatSetProc(DNBLOAT_TYPE_MAP, [](uint32_t, uint32_t, const void*, bool*, TArray<uint8_t>*, void**) {
        ++s_calls;
    });
    Ready({0, F, B, 0});
    uint32_t seq = Req(B);
    std::string map = std::string("ffyz\x03", 5) + FcTestContent(F, 500);
    ASSERT_EQ(FcTestDeliver(F, map), 1u);
    ASSERT_TRUE(FcTestWait([&] { return Has(F, 255); }));
    EXPECT_FALSE(Has(F));
    EXPECT_EQ(s_calls, 0u);
    // It waits for a run with a client context; nothing is asked again.
    EXPECT_NE(FileCliGetTaskState(seq), FILECLI_STATE_READY);
    EXPECT_EQ(TimesAsked(F), 1u);
}

TEST_F(FcArchive, ExpansionsInStepsAndTheirResult) {
    const uint32_t B = 0x38000, F = 0x38001;
    FcTestDelete({F, B});
    static unsigned s_calls;
    s_calls = 0;
    // A model expansion that needs three calls when it may stop early.
    DnBloatSetProc(DNBLOAT_TYPE_MODEL, [](uint32_t, uint32_t bytes, const void* data, bool*, TArray<uint8_t>* out,
                                          void** state) {
        ++s_calls;
        // A null state asks for everything in one call and goes straight to step 3. Otherwise
        // *state carries the step: starting from null, the calls store 1, then 2, and the third
        // stores null again and adds the output.
        uintptr_t step = state ? (uintptr_t)*state + 1 : 3;
        if (state)
            *state = step < 3 ? (void*)step : nullptr;
        if (step >= 3) {
            out->AddRange((const uint8_t*)data, bytes);
            out->AddRange((const uint8_t*)"+expanded", 9);
        }
    });
    Ready({0, F, B, 0});
    // The defer flag lets the expansion stop early, hence the 3 calls expected below; with a null
    // state there would be 1.
    FileCliSetMode(FILECLI_MODE_DEFER | 1);
    uint32_t seq = Req(B);
    std::string model = std::string("ffyz\x02", 5) + FcTestContent(F, 300);
    ASSERT_EQ(FcTestDeliver(F, model), 1u);
    ASSERT_TRUE(Done(seq));
    EXPECT_EQ(s_calls, 3u);
    EXPECT_EQ(FcTestRead(B), model + "+expanded");
}

// Every write-back rewrites the archive's whole directory and table: files
// written one after another commit in batches, and all of them once the
// worker runs out of work.
TEST_F(FcArchive, FilesWrittenInARowCommitTogether) {
    const unsigned N = 1500;
    // The archive keeps what a run wrote: a later run asks for other files.
    static uint32_t s_run = 0;
    // Runs are 4096 ids apart, more than the 1500 used, so a repeat in one process shares no id
    // with the run before: B is 0x41000, then 0x42000.
    const uint32_t  shift = 0x1000 * s_run++;
    const uint32_t B = 0x41000 + shift, F = 0x1041000 + shift;
    std::string    table = FcTestWords({0});
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < N; ++i) {
        table += FcTestWords({F + i, B + i, 0});
        bases.push_back(B + i);
    }
    FileCliServerChanged(0x5000, 0, 0);
    ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)table.size(), table.data()), FCDEP_LOADED);
    // Write-backs still due from earlier work must finish before the first count, or they would be
    // charged to this test.
    ASSERT_TRUE(FcTestWait([] { return ExeArchiveGetWriteStats(Source()).settled; }));
    ArchiveWriteStats before = ExeArchiveGetWriteStats(Source());
    uint32_t          start  = GetTickCount();
    uint32_t seq = FileCliRequestFiles(bases.data(), N, 1 | FILECLI_REQUEST_NO_DEPENDENCIES);
    for (uint32_t i = 0; i < N; ++i)
        ASSERT_EQ(FcTestDeliver(F + i, FcTestContent(F + i, 100)), 1u);
    ASSERT_TRUE(Done(seq));
    // The task can be ready before the last batch is committed, so the second count waits as well.
    ASSERT_TRUE(FcTestWait([] { return ExeArchiveGetWriteStats(Source()).settled; }));
    ArchiveWriteStats after = ExeArchiveGetWriteStats(Source());
    uint32_t          ms    = GetTickCount() - start;
    // A batch every 512 files or 2 s, one each time the worker runs out of
    // work between two deliveries (how often depends on the machine's load),
    // and the last one: far fewer than one a file.
    EXPECT_LE(after.writeBacks - before.writeBacks, N / 10) << ms << " ms";
    EXPECT_GE(after.writeBacks - before.writeBacks, N / 512) << ms << " ms";
    EXPECT_EQ(FcTestRead(B), FcTestContent(F, 100));
    EXPECT_EQ(FcTestRead(B + N - 1), FcTestContent(F + N - 1, 100));
}

TEST_F(FcArchive, CleanupMovesOutdatedVersionsToTheOldSpace) {
    const uint32_t B1 = 0x39000, B2 = 0x3A000, L = 0x1100;
    FcTestDelete({B1, B1 + 1, B1 + 2, B2, B2 + 1, L, L + 1, B1 | OLD, (B1 + 1) | OLD});
    Put(B1 + 1, "old one");
    Link(B1, B1 + 1);
    Put(B2 + 1, "current");
    Link(B2, B2 + 1);
    Put(L + 1, "local");
    Link(L, L + 1);
    // The archive holds B1 + 1, B2 + 1 and L + 1, so B1 is outdated and B2 current. L is outdated
    // as well, but it is a local id and must stay.
    std::string t = FcTestWords({0, B1 + 2, B1, 0, B2 + 1, B2, 0, L + 2, L, 0});
    ASSERT_EQ(FcDepLoad(t.data(), (uint32_t)t.size()), FCDEP_LOADED);
    FcArchiveCleanup();
    EXPECT_FALSE(Has(B1));
    EXPECT_FALSE(Has(B1 + 1));
    // The link moves together with its file, so B1 | OLD still leads to the outdated version.
    EXPECT_EQ(Range(B1 | OLD), std::make_pair(B1 | OLD, (B1 + 1) | OLD));
    EXPECT_EQ(Range(B2), std::make_pair(B2, B2 + 1));
    EXPECT_EQ(Range(L), std::make_pair(L, L + 1));
}

}  // namespace fcarchive_test
