// The download layer on a real client context and a real archive, with the
// file servers replaced by the file client's request hooks: a helper thread
// answers each request with the file's contents, as a server would.
#include "base/compress/cmpapi.h"
#include "base/rtl/mem.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osinstance.h"
#include "base/os/win32/osreg.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/osstr.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/eventctx.h"
#include "net/file/fcarchive.h"
#include "net/file/fcdep.h"
#include "net/file/fcsign.h"
#include "net/file/fcsrv.h"
#include "vx/const/constmanifest.h"
#include "vx/download/dnapipriv.h"
#include "vx/download/dnflowwin.h"
#include "vx/download/download.h"
#include "updatesign.h"
#include "vxtest.h"
#include <windows.h>
#include <dbt.h>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back((char)(w >> (8 * i)));
    return out;
}

std::string Content(uint32_t id, size_t bytes) {
    std::string out(bytes, '\0');
    uint32_t    x = id * 2654435761u + 7;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    return out;
}

// The stand-in server: the files it holds and every request it saw.
struct Server {
    std::mutex                      lock;
    std::condition_variable         wake;
    std::map<uint32_t, std::string> files;
    std::vector<uint32_t>           asked, queue;
    unsigned                        cancels = 0;
    bool                            stop    = false;
} g_server;

void OnRequest(unsigned count, const FcRequestEntry* entries) {
    std::lock_guard<std::mutex> lock(g_server.lock);
    for (unsigned i = 0; i < count; ++i) {
        g_server.asked.push_back(entries[i].fileId);
        g_server.queue.push_back(entries[i].fileId);
    }
    g_server.wake.notify_all();
}
void OnCancel() {
    std::lock_guard<std::mutex> lock(g_server.lock);
    ++g_server.cancels;
    g_server.queue.push_back(0);  // the server answers a cancel with a cancel reply
    g_server.wake.notify_all();
}
void                       OnDrop() {}
std::atomic<EFileCliState> g_serverState{FILECLI_STATE_CONNECTED};
EFileCliState              Connected() { return g_serverState; }
const FcSrvTestHooks s_hooks = {OnRequest, OnCancel, OnDrop, Connected};

void Serve() {
    std::unique_lock<std::mutex> lock(g_server.lock);
    for (;;) {
        g_server.wake.wait(lock, [] { return g_server.stop || !g_server.queue.empty(); });
        if (g_server.stop)
            return;
        uint32_t id = g_server.queue.front();
        g_server.queue.erase(g_server.queue.begin());
        if (!id) {
            lock.unlock();
            FileCliCancelReply(0);
            lock.lock();
            continue;
        }
        auto found = g_server.files.find(id);
        if (found == g_server.files.end())
            continue;
        std::string data = found->second;
        lock.unlock();
        uint8_t* copy = (uint8_t*)MEM_ALLOC_COPY(data.data(), data.size(), 0);
        FileCliFileReceived(id, FcArchiveFileCrc(id, data.data(), (uint32_t)data.size()), (uint32_t)data.size(),
                            (uint32_t)data.size(), copy);
        lock.lock();
    }
}

// Every window call the flow made.
std::mutex               g_windowLock;
std::vector<std::string> g_windows;
void Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(g_windowLock);
    g_windows.push_back(what);
}
const DownloadFlowWindows s_windows = {
    [](bool install, wchar_t*, unsigned) { Note(install ? "install splash" : "patch splash"); },
    [](EFileCliState, const FileCliProgress&) { return true; },
    nullptr,
    [] { Note("install failed"); },
    [] { Note("splash closed"); },
    [](unsigned text, const wchar_t*) { Note("error " + std::to_string(text)); },
    [] { Note("disc window"); },
    [] { Note("disc closed"); },
    [](unsigned disc) {
        Note("insert " + std::to_string(disc));
        return false;
    },
    nullptr,
    nullptr,
};

std::vector<std::wstring> g_started;
int RecordStart(const wchar_t* path, bool) {
    g_started.push_back(path);
    return 1;
}

EventContext* s_started;
void          OnStart(const EVENT_INFO*, const void*) { s_started = EventContextGetActive(); }

class DownloadFlow : public ::testing::Test {
protected:
    void SetUp() override {
        static bool s_installTexts = [] {
            // The install folder's default needs the installation's texts.
            static const char* texts[INSTR_COUNT];
            for (const char*& t : texts)
                t = "Vexholm";
            static const GUID guid = {0x2C7D41A9, 0x0E53, 0x4B6A, {0x91, 0x0F, 0x3E, 0x5B, 0x77, 0x20, 0xC4, 0x18}};
            InInstallInitialize(texts, guid);
            return true;
        }();
        (void)s_installTexts;
        ASSERT_EQ(EventContextCountForTest(), 0u);
        EventSetManualSchedule(true);
        EventSetFrameRate(0);
        {
            std::lock_guard<std::mutex> lock(g_server.lock);
            g_server.files.clear();
            g_server.asked.clear();
            g_server.queue.clear();
            g_server.cancels = 0;
            g_server.stop    = false;
        }
        g_windows.clear();
        g_started.clear();
        g_serverState = FILECLI_STATE_CONNECTED;
        FcSrvSetTestHooks(&s_hooks);
        FileCliSetServerDomain("unit.vxfc.invalid");
        DownloadSetFlowWindows(&s_windows);
        OsPatchSetStartProc(RecordStart);
        static unsigned s_run;
        m_path = TestDataDir() + L"dnflow" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_run) +
                 L".dat";
        DeleteFileW(m_path.c_str());
        DownloadSetArchivePath(m_path.c_str());
        ASSERT_TRUE(DownloadArchiveOpen(true));
        DownloadEnable(true);
        m_server = std::thread(Serve);

        s_started = nullptr;
        EventContextCreate(OnStart, 0, nullptr, nullptr);
        for (int i = 0; i < 100 && !s_started; ++i)
            EventSchedule(TimeGetRealMs() + i, 1);
        m_context = s_started;
        ASSERT_TRUE(m_context);
        PropContextSet(m_context->property);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        EventStop();
        for (int i = 0; i < 100 && EventContextCountForTest(); ++i)
            EventSchedule(TimeGetRealMs() + 0x10000000, 1);
        EventSchedulerReset();
        {
            std::lock_guard<std::mutex> lock(g_server.lock);
            g_server.stop = true;
            g_server.wake.notify_all();
        }
        if (m_server.joinable())
            m_server.join();
        DownloadShutdown();
        DownloadResetForTest();
        DownloadSetArchivePath(nullptr);
        DownloadSetFlowWindows(&DownloadFlowWindowsNone);
        OsPatchSetStartProc(nullptr);
        FcSrvSetTestHooks(nullptr);
        FileCliSetServerDomain(nullptr);
    }
    void Offer(uint32_t id, const std::string& data) {
        std::lock_guard<std::mutex> lock(g_server.lock);
        g_server.files[id] = data;
    }
    std::vector<uint32_t> Asked() {
        std::lock_guard<std::mutex> lock(g_server.lock);
        return g_server.asked;
    }
    // Starts the file client as the start-up does, before the server answers.
    void StartClient() {
        FileCliStart(DownloadArchiveGet(), 0);
        DownloadApiStarted(true);
    }
    // A server is current with the given table loaded.
    void Ready(const std::string& table, uint32_t programFileId = 0) {
        FileCliServerChanged(programFileId ? programFileId : ConstProgramFileId(), 0, 0);
        ASSERT_EQ(FileCliLoadDependencies(FILECLI_BASE_DEPENDENCIES, (uint32_t)table.size(), table.data()),
                  FCDEP_LOADED);
    }
    // Everything asked for is downloaded and written.
    bool WaitIdle() {
        DWORD start = GetTickCount();
        uint32_t bytes;
        while (GetTickCount() - start < 30000) {
            DownloadPump();
            if (DownloadGetProgress(&bytes) == FILECLI_STATE_READY && !DownloadIsBusy())
                return true;
            Sleep(2);
        }
        return false;
    }
    std::string Read(uint32_t id) {
        HFile file = FileOpenStream(DownloadArchiveGet(), id, 0, FILE_OPEN_READ, nullptr);
        if (!file)
            return "";
        uint32_t    bytes = 0;
        const void* data  = FileLock(file, &bytes);
        std::string out((const char*)data, bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }

    std::wstring  m_path;
    std::thread   m_server;
    EventContext* m_context = nullptr;
};

constexpr uint32_t F(uint32_t baseId) { return 0x200000 + baseId; }

std::string Table(std::initializer_list<uint32_t> baseIds) {
    std::string out = Words({0});
    for (uint32_t b : baseIds)
        out += Words({F(b), b, 0});
    return out;
}

TEST_F(DownloadFlow, ModeThreeBatchesRequestsOfTheSameFlags) {
    StartClient();
    Ready(Table({0x9101, 0x9102, 0x9103}));
    for (uint32_t b : {0x9101u, 0x9102u, 0x9103u})
        Offer(F(b), Content(F(b), 100));
    DownloadSetMode(3);
    uint32_t a = 0x9101, b = 0x9102, c = 0x9103;
    EXPECT_EQ(DownloadRequestFiles(1, &a, DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_NOT_SENT);
    EXPECT_EQ(DownloadRequestFiles(1, &b, DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_NOT_SENT);
    EXPECT_TRUE(Asked().empty());
    // Other flags flush the two as one task (the first sequence); the third
    // waits in a batch of its own until the mode changes.
    EXPECT_EQ(DownloadRequestFiles(1, &c, DOWNLOAD_FLAG_HIGH_PRIORITY), DOWNLOAD_NOT_SENT);
    EXPECT_EQ(Asked(), (std::vector<uint32_t>{F(0x9101), F(0x9102)}));
    uint32_t unknown = 0x9199;  // in no table: asks nothing, only takes the next sequence
    EXPECT_EQ(FileCliRequestFiles(&unknown, 1, 0), 2u);
    DownloadSetMode(0);
    EXPECT_EQ(Asked(), (std::vector<uint32_t>{F(0x9101), F(0x9102), F(0x9103)}));
    ASSERT_TRUE(WaitIdle());
    for (uint32_t id : {0x9101u, 0x9102u, 0x9103u})
        EXPECT_EQ(Read(id), Content(F(id), 100));
}

TEST_F(DownloadFlow, SuspendedCancelableRequestsGoOutWhenResumed) {
    StartClient();
    Ready(Table({0x9201, 0x9202, 0x9203}));
    uint32_t a = 0x9201, b = 0x9202, c = 0x9203;
    Offer(F(c), Content(F(c), 50));
    // Sent before the suspension, never answered: cancelled, then asked again.
    uint32_t first = DownloadRequestFiles(1, &a, DOWNLOAD_FLAG_CANCELABLE);
    ASSERT_NE(first, DOWNLOAD_NOT_SENT);
    DownloadSetSuspended(true);
    EXPECT_EQ(g_server.cancels, 1u);
    EXPECT_EQ(DownloadRequestFiles(1, &b, DOWNLOAD_FLAG_CANCELABLE_EXTRA), DOWNLOAD_NOT_SENT);
    EXPECT_NE(DownloadRequestFiles(1, &c, 0), DOWNLOAD_NOT_SENT);
    EXPECT_EQ(Asked(), (std::vector<uint32_t>{F(0x9201), F(0x9203)}));
    for (uint32_t id : {0x9201u, 0x9202u})
        Offer(F(id), Content(F(id), 50));
    DownloadSetSuspended(false);
    ASSERT_TRUE(WaitIdle());
    for (uint32_t id : {0x9201u, 0x9202u, 0x9203u})
        EXPECT_EQ(Read(id), Content(F(id), 50));
}

unsigned s_idleCalls;
void     CountIdle() { ++s_idleCalls; }

TEST_F(DownloadFlow, IdleProceduresRunOnceWhenTheDownloadsEnd) {
    StartClient();
    Ready(Table({0x9301}));
    Offer(F(0x9301), Content(F(0x9301), 10));
    s_idleCalls = 0;
    DownloadCallWhenIdle(CountIdle, false);
    EXPECT_EQ(s_idleCalls, 1u);  // nothing busy: at once
    uint32_t a = 0x9301;
    DownloadRequestFiles(1, &a, DOWNLOAD_FLAG_TRACKED);
    ASSERT_TRUE(DownloadIsBusy());
    DownloadCallWhenIdle(CountIdle, false);
    DownloadCallWhenIdle(CountIdle, false);
    EXPECT_EQ(s_idleCalls, 1u);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(s_idleCalls, 2u);
    uint32_t bytes;
    DownloadGetProgress(&bytes);
    EXPECT_EQ(s_idleCalls, 2u);
}

// Ids no dependency table holds (0, the old-version space) are refused with
// a log line: the others of the request go out; a request left with none
// asks nothing.  The file client's own entry refuses them too, and a task
// left with nothing ends at once.
TEST_F(DownloadFlow, IdsThatNameNoFileAreRefused) {
    LogQueueReader* log = LogQueueOpen(0);
    StartClient();
    Ready(Table({0x9501}));
    Offer(F(0x9501), Content(F(0x9501), 20));
    const uint32_t none[] = {0, 0x80000001};
    EXPECT_EQ(DownloadRequestFiles(2, none, DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_NOT_SENT);
    EXPECT_NE(TestDrainLog(log).find("DownloadRequestFiles: 2 of 2 base ids refused"), std::string::npos);
    const uint32_t mixed[] = {0, 0x9501, 0xFFFFFFFF};
    EXPECT_NE(DownloadRequestFiles(3, mixed, 0), DOWNLOAD_NOT_SENT);
    EXPECT_NE(TestDrainLog(log).find("DownloadRequestFiles: 2 of 3 base ids refused"), std::string::npos);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Asked(), (std::vector<uint32_t>{F(0x9501)}));
    EXPECT_EQ(Read(0x9501), Content(F(0x9501), 20));

    uint32_t sequence = FileCliRequestFiles(none, 2, 0);
    EXPECT_NE(sequence, 0u);
    EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_READY);
    EXPECT_NE(TestDrainLog(log).find("FileCliRequestFiles: 2 of 2 base ids refused"), std::string::npos);
    LogQueueClose(log);
}

TEST_F(DownloadFlow, RequestRules) {
    StartClient();
    uint32_t a = 0x9401;
    EXPECT_EQ(DownloadRequestFiles(0, &a, 0), DOWNLOAD_NOT_SENT);
    // Leaves the download state broken.
    EXPECT_ASSERTION_EXIT(DownloadRequestFiles(1, &a, DOWNLOAD_FLAG_LOW_PRIORITY), "DOWNLOAD_FLAG_LOW_PRIORITY");
    // Leaves the download state broken.
    EXPECT_ASSERTION_EXIT(DownloadSetMode(5), "No valid case for switch variable 'mode'");
    DownloadEnable(false);
    EXPECT_EQ(DownloadRequestFiles(1, &a, 0), DOWNLOAD_NOT_SENT);
}

// The program step: a new program file is taken only with a valid signature
// for its file id, of this program's build or a later one.
TEST_F(DownloadFlow, ANewProgramRunsOnlyWithAValidSignature) {
    const uint32_t P = 0x7A0001;
    const uint32_t build = ProgramGetBuild();
    std::string    program = "MZ new program " + Content(P, 3000);
    struct Case {
        const char* name;
        std::string signature;
        bool        runs;
    };
    std::string bad = UpdateSign(program, P, build + 1);
    bad[100] ^= 1;
    std::string head = UpdateSign(program, P, build + 1);
    head[8] ^= 2;  // the signed build changed
    const Case cases[] = {
        {"of other bytes", UpdateSign(program + "!", P, build + 1), false},
        {"damaged", bad, false},
        {"its head changed", head, false},
        {"short", UpdateSign(program, P, build + 1).substr(1), false},
        {"for another file", UpdateSign(program, P + 1, build + 1), false},
        {"an older build", UpdateSign(program, P, build - 1), false},
        {"this build", UpdateSign(program, P, build), true},
        {"a later build", UpdateSign(program, P, build + 1), true},
    };
    // A table without the start-up manifest's ids: the flow's last step asks nothing.
    StartClient();
    Ready(Table({400001}), P);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_windows.clear();
        g_started.clear();
        ArchiveDeleteFile(DownloadArchiveGet(), P);
        ArchiveDeleteFile(DownloadArchiveGet(), FcSignCompanion(P));
        Offer(P, program);
        Offer(FcSignCompanion(P), c.signature);
        EXPECT_EQ(DownloadStartupRun(false, false, false, 0), !c.runs);
        DownloadSplashClose();
        ASSERT_EQ(g_started.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            // Written beside the program it replaces, then started.
            EXPECT_EQ(TestReadFile(g_started[0]), program);
            DeleteFileW(g_started[0].c_str());
            EXPECT_EQ(g_windows, (std::vector<std::string>{"patch splash", "splash closed"}));
        } else {
            EXPECT_EQ(g_windows, (std::vector<std::string>{"patch splash", "error 21", "splash closed"}));
            EXPECT_FALSE(ArchiveFileExists(DownloadArchiveGet(), P, 0));
        }
    }
}

// No file server answers and the player closes the splash: the program stops,
// and its log says why once the alert is gone.
TEST_F(DownloadFlow, AStartWithoutAServerLeavesItsReasonInTheLog) {
    static const DownloadFlowWindows s_closing = [] {
        DownloadFlowWindows w = s_windows;
        w.splashUpdate = [](EFileCliState state, const FileCliProgress&) {
            return state != FILECLI_STATE_CONNECT_FAILURE;
        };
        return w;
    }();
    DownloadSetFlowWindows(&s_closing);
    g_serverState = FILECLI_STATE_CONNECT_FAILURE;
    LogQueueReader* log = LogQueueOpen(0);
    StartClient();
    EXPECT_FALSE(DownloadStartupRun(false, false, false, 0));
    bool     said = false;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(log, &severity))
        said = said || std::wstring(text).find(L"no file server could be reached") != std::wstring::npos;
    LogQueueClose(log);
    EXPECT_TRUE(said);
    EXPECT_EQ(g_windows, (std::vector<std::string>{"patch splash", "splash closed"}));
}

// A fresh archive: the start-up flow fetches every file of the start-up
// manifest the table names and ends with each one as the server sent it.
TEST_F(DownloadFlow, TheStartupManifestArrivesWhole) {
    unsigned        count = 0;
    const uint32_t* ids   = ConstManifestGet(MANIFEST_BASE, &count);
    std::string     table = Words({0});
    for (unsigned i = 0; i < count; ++i) {
        table += Words({F(ids[i]), ids[i], 0});
        Offer(F(ids[i]), Content(ids[i], 16 + ids[i] % 200));
    }
    StartClient();
    Ready(table);
    uint64_t checks = FcArchiveCheckCount();
    EXPECT_TRUE(DownloadStartupRun(false, false, false, 0));
    // The file client asks about each file a bounded number of times, however
    // many wait behind it (passes over every waiting file grew with their square).
    checks = FcArchiveCheckCount() - checks;
    EXPECT_LT(checks, 6u * count);
    DownloadSplashClose();
    for (unsigned i = 0; i < count; ++i)
        ASSERT_EQ(Read(ids[i]), Content(ids[i], 16 + ids[i] % 200)) << ids[i];
}

// Another copy holds the single-instance lock and neither shows its window
// nor ends: after its wait the start-up shows "Already Running" and opens no
// archive.
TEST(DownloadStart, AnotherCopyThatDoesNotAnswerIsAlreadyRunning) {
    // A name of its own: other test programs show windows titled with the program's name.
    const std::string name = "Vexholm-dnflow-" + std::to_string(GetCurrentProcessId());
    DownloadSetInstanceName(name.c_str());
    std::string mutexName = "ZY-Mutex-Window-" + name;
    HANDLE      held = CreateEventW(nullptr, TRUE, FALSE, nullptr), quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName.c_str());
        SetEvent(held);
        WaitForSingleObject(quit, 60000);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    const std::wstring path = TestDataDir() + L"dnrunning" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    DeleteFileW(path.c_str());
    DownloadSetArchivePath(path.c_str());
    DownloadSetFlowWindows(&s_windows);
    g_windows.clear();
    SingleInstanceSetWaitMs(300);
    EXPECT_FALSE(DownloadInitialize());
    SingleInstanceSetWaitMs(0);
    SetEvent(quit);
    other.join();
    CloseHandle(held);
    CloseHandle(quit);
    EXPECT_EQ(g_windows, (std::vector<std::string>{"error 11"}));
    EXPECT_FALSE(DownloadArchiveGet());
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    DownloadSetFlowWindows(nullptr);
    DownloadSetArchivePath(nullptr);
    DownloadSetInstanceName(nullptr);
}

// The disc install from two fixture discs, through the program's own disc
// window: the player first inserts disc 2 (its CDROM.ini names disc 2, so
// the window asks for disc 1), then disc 1, then disc 2 when asked.  A disc
// goes in the way a drive reports one: the window receives the device
// arrival.  Both discs' files end in the archive under their ids, and the
// chapter is recorded.
namespace dndisc_flow {

struct DiscFile {
    uint32_t fileId, baseId;
    std::string data;
};

std::wstring g_drive;                      // the drive's root; the disc path is its "Data" folder
std::wstring g_discs[3];                   // where each disc's files wait to be inserted
std::vector<unsigned> g_prompts;
std::vector<uint64_t> g_bytesBefore;
std::mutex            g_insertLock;
std::condition_variable g_insertWake;
unsigned              g_insertWanted;      // the disc the helper is to insert, 0 for none
bool                  g_insertStop;

void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD  written = 0;
    WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(f);
}

// A disc as the maker presses it: its archive (Vx.dat, VxN.dat after the
// first) in "Data" and "CDROM.ini" at the root.
void MakeDisc(unsigned n, const std::vector<DiscFile>& files, const std::wstring& ini) {
    std::wstring dir = g_discs[n];
    CreateDirectoryW(dir.c_str(), nullptr);
    WriteUtf16(dir + L"CDROM.ini", ini);
    std::wstring path = dir + (n > 1 ? L"Vx" + std::to_wstring(n) + L".dat" : std::wstring(L"Vx.dat"));
    DeleteFileW(path.c_str());
    HArchive disc = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(disc);
    ExeArchiveFile* source = (ExeArchiveFile*)FileGetSource(disc);
    for (const DiscFile& f : files) {
        ExeOpenStream* opened = nullptr;
        ExeArchiveWriteFile(source, f.fileId, 0, f.data.data(), (uint32_t)f.data.size(), 0, &opened);
        ExeArchiveCloseFile(source, &opened);
        ExeArchiveLinkFile(source, f.baseId, f.fileId);
    }
    while (!ExeArchiveGetWriteStats(source).settled)
        Sleep(1);
    HandleClose(disc);
}

// Takes out whatever disc is in and puts disc n in.
void Insert(unsigned n) {
    const wchar_t* names[] = {L"CDROM.ini", L"Data\\Vx.dat", L"Data\\Vx2.dat"};
    for (const wchar_t* name : names)
        DeleteFileW((g_drive + name).c_str());
    CopyFileW((g_discs[n] + L"CDROM.ini").c_str(), (g_drive + L"CDROM.ini").c_str(), FALSE);
    std::wstring archive = n > 1 ? L"Vx" + std::to_wstring(n) + L".dat" : L"Vx.dat";
    CopyFileW((g_discs[n] + archive).c_str(), (g_drive + L"Data\\" + archive).c_str(), FALSE);
}

BOOL CALLBACK FindDiscWindow(HWND window, LPARAM param) {
    DWORD   pid = 0;
    wchar_t name[64];
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && GetClassNameW(window, name, 64) &&
        !wcscmp(name, L"Zyphora_Dialog_Class")) {
        *(HWND*)param = window;
        return FALSE;
    }
    return TRUE;
}

// The player: inserts the disc asked for, and the drive tells the window.
void Player() {
    std::unique_lock<std::mutex> lock(g_insertLock);
    for (;;) {
        g_insertWake.wait(lock, [] { return g_insertStop || g_insertWanted; });
        if (g_insertStop)
            return;
        unsigned n     = g_insertWanted;
        g_insertWanted = 0;
        lock.unlock();
        Insert(n);
        HWND window = nullptr;
        EnumWindows(FindDiscWindow, (LPARAM)&window);
        // As the system tells windows of a disc put into a drive (sent: the
        // message carries a pointer).
        DEV_BROADCAST_VOLUME volume = {};
        volume.dbcv_size       = sizeof(volume);
        volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        volume.dbcv_unitmask   = 1u << ('V' - 'A');
        volume.dbcv_flags      = DBTF_MEDIA;
        DWORD_PTR answer = 0;
        if (window)
            SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, (LPARAM)&volume, SMTO_NORMAL, 30000,
                                &answer);
        lock.lock();
    }
}

const DownloadFlowWindows& Program() { return DownloadFlowWindowsProgram(); }

const DownloadFlowWindows s_discWindows = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](unsigned text, const wchar_t*) { ADD_FAILURE() << "error window " << text; },
    [] { Program().discOpen(); },
    [] { Program().discClose(); },
    [](unsigned disc) {
        g_prompts.push_back(disc);
        {
            std::lock_guard<std::mutex> lock(g_insertLock);
            g_insertWanted = g_prompts.size() < 5 ? disc : 0;  // a flow that keeps asking ends
        }
        g_insertWake.notify_all();
        return g_prompts.size() < 5 && Program().discPrompt(disc);
    },
    [](uint64_t done, uint64_t total, uint64_t discBytes, uint64_t bytesBefore, uint64_t seriesBytes) {
        if (g_bytesBefore.empty() || g_bytesBefore.back() != bytesBefore)
            g_bytesBefore.push_back(bytesBefore);
        return Program().discProgress(done, total, discBytes, bytesBefore, seriesBytes);
    },
    nullptr,
};

}  // namespace dndisc_flow

TEST_F(DownloadFlow, TwoDiscsInstallThroughTheDiscWindow) {
    using namespace dndisc_flow;
    const std::wstring root = TestDataDir() + L"dndisc" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(root.c_str(), nullptr);
    g_drive = root + L"drive\\";
    CreateDirectoryW(g_drive.c_str(), nullptr);
    CreateDirectoryW((g_drive + L"Data").c_str(), nullptr);
    g_discs[1] = root + L"disc1\\";
    g_discs[2] = root + L"disc2\\";
    std::vector<DiscFile> one = {{0x2A0001, 0x9A01, Content(0x2A0001, 3000)},
                                 {0x2A0002, 0x9A02, Content(0x2A0002, 40)},
                                 {0x2A0003, 0x2A0003, Content(0x2A0003, 700)}};
    std::vector<DiscFile> two = {{0x2A0004, 0x9A04, Content(0x2A0004, 5000)},
                                 {0x2A0005, 0x9A05, Content(0x2A0005, 1)}};
    MakeDisc(1, one, L"[CDROM]\r\nBytes=4000,10000\r\nDisc=1,2\r\nChapter=3\r\n");
    MakeDisc(2, two, L"[CDROM]\r\nBytes=6000,10000\r\nDisc=2,2\r\nChapter=3\r\n");
    ASSERT_FALSE(HasFatalFailure());
    Insert(2);

    // The installation names the drive and the program's path (the chapter
    // is recorded beside it).
    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, InInstallGetRegistryFolder(), KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    OsRegSetString(key, L"CD", (g_drive + L"Data").c_str());
    OsRegSetString(key, L"Path", (root + L"Vx.exe").c_str());
    g_prompts.clear();
    g_bytesBefore.clear();
    g_insertWanted = 0;
    g_insertStop   = false;
    std::thread player(Player);
    DownloadSetFlowWindows(&s_discWindows);

    StartClient();
    Ready(Table({400001}));  // nothing of the start-up manifest: the flow ends after the discs
    bool finished = DownloadStartupRun(false, false, true, 0);
    {
        std::lock_guard<std::mutex> lock(g_insertLock);
        g_insertStop = true;
    }
    g_insertWake.notify_all();
    player.join();
    wchar_t chapter[8] = L"";
    OsRegGetString(key, L"Chapter 3", 8, chapter);
    for (const wchar_t* value : {L"CD", L"Path", L"Chapter 3"})
        OsRegDeleteValue(key, value);
    OsRegCloseKey(key);

    EXPECT_TRUE(finished);
    EXPECT_EQ(g_prompts, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(g_bytesBefore, (std::vector<uint64_t>{0, 4000}));
    EXPECT_STREQ(chapter, L"1");
    for (const std::vector<DiscFile>* disc : {&one, &two}) {
        for (const DiscFile& f : *disc) {
            EXPECT_EQ(Read(f.baseId), f.data) << std::hex << f.baseId;
            uint32_t lowest = 0, highest = 0;
            ArchiveGetFileIdRange(DownloadArchiveGet(), f.fileId, &lowest, &highest);
            EXPECT_EQ(lowest, f.baseId);
            EXPECT_EQ(highest, f.fileId);
        }
    }
}

TEST_F(DownloadFlow, ProgramFilesAreCheckedWholeAgainstTheBuiltInKey) {
    const uint32_t P = 0x7B0001;
    std::string    program = "MZ" + Content(P, 5000);
    auto put = [](uint32_t id, const std::string& data) {
        HFile file = FileOpenStream(DownloadArchiveGet(), id, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data.data(), (uint32_t)data.size());
        HandleClose(file);
    };
    const void* data;
    uint32_t    bytes;
    HFile       file;
    ArchiveDeleteFile(DownloadArchiveGet(), FcSignCompanion(P));
    put(P, program);
    EXPECT_FALSE(DownloadProgramIsAuthentic(P, &data, &bytes, &file));  // no signature at all
    EXPECT_FALSE(file);
    put(FcSignCompanion(P), UpdateSign(program, P, ProgramGetBuild()));
    ASSERT_TRUE(DownloadProgramIsAuthentic(P, &data, &bytes, &file));
    EXPECT_EQ(std::string((const char*)data, bytes), program);
    FileUnlock(file, data);
    HandleClose(file);
    // One byte changed anywhere in the program.
    for (size_t at : {size_t(0), program.size() / 2, program.size() - 1}) {
        std::string changed = program;
        changed[at] ^= 0x20;
        put(P, changed);
        EXPECT_FALSE(DownloadProgramIsAuthentic(P, &data, &bytes, &file)) << at;
    }
    // A signature at or above the modulus is refused before any arithmetic.
    put(P, program);
    std::string high = UpdateSign(program, P, ProgramGetBuild());
    high.replace(FCSIGN_HEAD_BYTES, FCSIGN_BYTES, FCSIGN_BYTES, '\xFF');
    put(FcSignCompanion(P), high);
    EXPECT_FALSE(DownloadProgramIsAuthentic(P, &data, &bytes, &file));
}

}  // namespace
