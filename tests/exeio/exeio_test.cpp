// Asynchronous files on the worker back end, under Wine with real threads
// and real file handles.
#include "vxtest.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/oscrit.h"
#include "base/os/win32/w9x/w9xio.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const unsigned WAIT_MS = 30000;  // generous: only a broken queue ever reaches it

// One callback as it arrived, copied by value so that a test can examine it after the worker has
// left the callback.
struct Completion {
    unsigned   code;
    FileOpInfo info;
};

// Collects completions in the order they arrive.
struct Recorder {
    CCritSect               lock;
    std::vector<Completion> calls;
    HANDLE                  block = nullptr;  // a completion waits on it when set

    // Returns a copy and leaves the list as it is, so a test can poll it while workers still add
    // to it, and the counts keep growing over the whole test.
    std::vector<Completion> Take() {
        CCritSectLock hold(lock);
        return calls;
    }
};

// Runs on a worker thread. The recorder given at open comes back through param, which points at
// the slot holding it. The entry is stored before the optional wait, so a test that finds it in
// Take knows that a worker has entered this callback.
void RecordProc(OsFile*, unsigned code, FileOpInfo* info, void** param) {
    Recorder* r = (Recorder*)*param;
    {
        CCritSectLock hold(r->lock);
        r->calls.push_back({code, *info});
    }
    // Waits with the lock already released. Held inside the lock, Take would block too, and the
    // tests that poll for "a worker is in here" could not see the entry until the event was set.
    if (r->block)
        WaitForSingleObject(r->block, WAIT_MS);
}

std::wstring TestPath(const wchar_t* name) { return TestDataDir() + name; }

void WriteWhole(const std::wstring& path, const std::string& bytes) {
    // An earlier run may have left the file read-only, which would make the write below fail. For
    // a file that does not exist yet the call just fails, and its result is not looked at.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
}

std::string ReadWhole(const std::wstring& path) {
    // Keeps a missing file apart from an empty one: a comparison with the expected bytes then
    // fails with "<missing>" instead of matching "".
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "<missing>";
    return TestReadFile(path);
}

OsFile* Open(const std::wstring& path, Recorder* r, unsigned flags, unsigned* error, uint64_t* size = nullptr) {
    return OsFileOpen(path.c_str(), RecordProc, error, flags, 0, r, size, nullptr);
}

// Writes the contents through a separate helper first, then opens with write access required, so a
// fall-back to read-only cannot pass unnoticed. The error starts at 99, so finding IO_ERROR_NONE
// shows that the open itself stored it.
OsFile* OpenNew(const std::wstring& path, Recorder* r, const std::string& contents) {
    WriteWhole(path, contents);
    unsigned error = 99;
    OsFile* file = Open(path, r, OS_FILE_WRITE_REQUIRED, &error);
    EXPECT_TRUE(file);
    EXPECT_EQ(error, IO_ERROR_NONE);
    return file;
}

// Shared with every other opener: death-test children re-run the test body
// while the parent still holds its files.
OsFile* OpenShared(const std::wstring& path, Recorder* r) {
    unsigned error = 99;
    OsFile* file = ExeApiGet().fileOpenEx(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          RecordProc, r, &error, nullptr, nullptr);
    EXPECT_TRUE(file);
    return file;
}

// The size as the directory shows it: our own handles share nothing.
uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A file that cannot be found gives ~0, which no real file has as its size; the delete test
    // uses that to see that the file is gone.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return ~0ull;
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

}  // namespace

TEST(ExeIo, ReadPastTheEndZeroFillsOnlyTheMissingPart) {
    Recorder r;
    std::wstring path = TestPath(L"eof.bin");
    OsFile* file = OpenNew(path, &r, std::string(100, 'A'));
    char buffer[100];
    // Filled with a non-zero byte, so the zeros checked at the end must have been written by the
    // read.
    memset(buffer, 0xCC, sizeof(buffer));
    // The file has 100 bytes and the read asks for 100 from offset 60: 40 are there, so bytesDone
    // is 40 without an error, and the remaining 60 bytes of the buffer become zero.
    unsigned key = FileQueueRead(file, buffer, 60, 100, FILE_QUEUE_NOTIFY, 7);
    // The wait covers the completion callback as well as the transfer, so the recorder already
    // holds the entry when this returns.
    ASSERT_TRUE(FileWaitOp(file, key, WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);

    auto calls = r.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, NOTIFY_FILE_READ);
    EXPECT_EQ(calls[0].info.key, key);
    EXPECT_EQ(calls[0].info.user, 7u);
    EXPECT_EQ(calls[0].info.bytesDone, 40u);
    EXPECT_EQ(calls[0].info.error, IO_ERROR_NONE);
    EXPECT_EQ(std::string(buffer, 40), std::string(40, 'A'));
    EXPECT_EQ(std::string(buffer + 40, 60), std::string(60, '\0'));
}

// A failing read is a failure with the bytes done, not zeros passed off as
// data; a failing write is reported likewise, and the process goes on.
TEST(ExeIo, ReadAndWriteErrorsReachTheCaller) {
    Recorder r;
    std::wstring path = TestPath(L"errors.bin");
    WriteWhole(path, std::string(64, 'B'));
    unsigned error = 99;
    // Goes through the function table because the access is given there directly: a handle with
    // write access alone makes each read fail with access denied, with no need for a damaged file.
    OsFile* writeOnly = ExeApiGet().fileOpenEx(path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                               RecordProc, &r, &error, nullptr, nullptr);
    ASSERT_TRUE(writeOnly);
    char buffer[32];
    memset(buffer, 0xCC, sizeof(buffer));
    unsigned key = FileQueueRead(writeOnly, buffer, 0, sizeof(buffer), FILE_QUEUE_NOTIFY, 1);
    ASSERT_TRUE(FileWaitOp(writeOnly, key, WAIT_MS));

    FileOpInfo sync = {};
    // A synchronous read returns 0 instead of a key and reports only through the info structure.
    // It adds nothing to the recorder, so two completions are expected below, not three.
    EXPECT_EQ(FileQueueRead(writeOnly, buffer, 0, sizeof(buffer), FILE_QUEUE_SYNC, 2, &sync), 0u);
    // Must come before the next open: this handle shares nothing, so a second open of the same
    // path would end in a sharing error instead of the read-only handle wanted here.
    FileClose(writeOnly, IO_FILE_DONT_TRUNCATE);

    OsFile* readOnly = Open(path, &r, OS_FILE_READ_ONLY, &error);
    ASSERT_TRUE(readOnly);
    key = FileQueueWrite(readOnly, "data", 0, 4, FILE_QUEUE_NOTIFY, 3);
    ASSERT_TRUE(FileWaitOp(readOnly, key, WAIT_MS));
    FileClose(readOnly, IO_FILE_DONT_TRUNCATE);

    auto calls = r.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, NOTIFY_FILE_READ);
    EXPECT_EQ(calls[0].info.bytesDone, 0u);
    EXPECT_EQ(calls[0].info.error, IO_ERROR_ACCESS);
    EXPECT_EQ(calls[0].info.systemError, (uint32_t)ERROR_ACCESS_DENIED);
    EXPECT_EQ((unsigned char)buffer[0], 0xCCu);  // not zero-filled
    EXPECT_EQ(sync.error, IO_ERROR_ACCESS);
    EXPECT_EQ(sync.bytesDone, 0u);
    EXPECT_EQ(calls[1].code, NOTIFY_FILE_WRITE);
    EXPECT_EQ(calls[1].info.bytesDone, 0u);
    EXPECT_EQ(calls[1].info.error, IO_ERROR_ACCESS);
    EXPECT_EQ(ReadWhole(path), std::string(64, 'B'));
}

TEST(ExeIo, SynchronousCallsRunAtOnceWithoutCompletion) {
    Recorder r;
    std::wstring path = TestPath(L"sync.bin");
    OsFile* file = OpenNew(path, &r, "");
    FileOpInfo result = {};
    // With both flags given, SYNC wins: the result is key 0 and no callback follows, which the
    // empty recorder at the end confirms. Writing 5 bytes at offset 3 of an empty file makes it 8
    // bytes long, the first 3 of them zero.
    EXPECT_EQ(FileQueueWrite(file, "hello", 3, 5, FILE_QUEUE_SYNC | FILE_QUEUE_NOTIFY, 0, &result), 0u);
    EXPECT_EQ(result.bytesDone, 5u);
    EXPECT_EQ(result.error, IO_ERROR_NONE);
    char buffer[10];
    // Asks for 10 bytes of an 8-byte file: 8 are done and the last 2 are zero-filled. The expected
    // string below needs its explicit length because it contains zero bytes.
    EXPECT_EQ(FileQueueRead(file, buffer, 0, 10, FILE_QUEUE_SYNC, 0, &result), 0u);
    EXPECT_EQ(result.bytesDone, 8u);
    EXPECT_EQ(std::string(buffer, 10), std::string("\0\0\0hello\0\0", 10));
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_TRUE(r.Take().empty());
}

TEST(ExeIo, MarkerAfterThreeWritesCompletesLast) {
    Recorder r;
    std::wstring path = TestPath(L"marker.bin");
    OsFile* file = OpenNew(path, &r, "");
    std::string block(65536, 'x');
    unsigned keys[4];
    for (unsigned i = 0; i < 3; ++i)
        keys[i] = FileQueueWrite(file, block.data(), i * block.size(), (unsigned)block.size(), FILE_QUEUE_NOTIFY, i);
    // Queued after the writes on the same file. Operations of one file complete in queue order, so
    // waiting for this key alone is enough to know that all three writes are done.
    keys[3] = FileQueueNotify(file, 1, 3);
    ASSERT_TRUE(FileWaitOp(file, keys[3], WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);

    auto calls = r.Take();
    ASSERT_EQ(calls.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].code, i < 3 ? NOTIFY_FILE_WRITE : NOTIFY_FILE_MARKER);
        EXPECT_EQ(calls[i].info.key, keys[i]);
    }
    EXPECT_EQ(ReadWhole(path).size(), 3 * block.size());
}

// Queues 20 writes of 4096 bytes and closes at once, without waiting. The close must let all of
// them finish, so the file ends up with 81920 bytes and 20 completions are recorded.
TEST(ExeIo, CloseWithPendingWritesCompletesThemThenClosesTheHandle) {
    Recorder r;
    std::wstring path = TestPath(L"pending.bin");
    OsFile* file = OpenNew(path, &r, "");
    std::string block(4096, 'p');
    unsigned last = 0;
    for (unsigned i = 0; i < 20; ++i)
        last = FileQueueWrite(file, block.data(), i * block.size(), (unsigned)block.size(), FILE_QUEUE_NOTIFY, i);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    // The file pointer was given up by the close, so null is passed and the key alone identifies
    // the last write. The block stays alive until this returns, since the queued writes were given
    // its address.
    ASSERT_TRUE(FileWaitOp(nullptr, last, WAIT_MS));

    EXPECT_EQ(r.Take().size(), 20u);
    // Our handle shared nothing: an exclusive open succeeds only once it is closed.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_EQ(ReadWhole(path), std::string(20 * block.size(), 'p'));
}

TEST(ExeIo, FlushSetsTheSizeOrLeavesIt) {
    Recorder r;
    std::wstring path = TestPath(L"flush.bin");
    OsFile* file = OpenNew(path, &r, std::string(300, 'f'));
    // The third argument is the size to set. IO_FILE_DONT_TRUNCATE leaves the 300 bytes alone,
    // while the 0 in the second flush is a real size and empties the file.
    unsigned keep = FileQueueFlush(file, 1, IO_FILE_DONT_TRUNCATE, 1);
    ASSERT_TRUE(FileWaitOp(file, keep, WAIT_MS));
    EXPECT_EQ(FileSize(path), 300u);
    unsigned empty = FileQueueFlush(file, 1, 0, 2);
    ASSERT_TRUE(FileWaitOp(file, empty, WAIT_MS));
    EXPECT_EQ(FileSize(path), 0u);
    FileClose(file, IO_FILE_DONT_TRUNCATE);

    auto calls = r.Take();
    ASSERT_EQ(calls.size(), 2u);
    for (auto& c : calls) {
        EXPECT_EQ(c.code, NOTIFY_FILE_FLUSH);
        // For a flush completion offsetLow is compared with an error code, not with a position in
        // the file.
        EXPECT_EQ(c.info.offsetLow, IO_ERROR_NONE);
        EXPECT_EQ(c.info.error, IO_ERROR_NONE);
    }
}

TEST(ExeIo, CloseSetsTheFinalSizeAndDeleteWaitsForIt) {
    Recorder r;
    std::wstring path = TestPath(L"closesize.bin");
    OsFile* file = OpenNew(path, &r, std::string(300, 'c'));
    EXPECT_FALSE(FileDelete(path.c_str()));  // open, sharing nothing
    // The size given here is the final one: the 300 bytes are cut to 10. No key is waited for
    // before the read and the delete below, so by then the handle must be closed or they must wait
    // for it.
    FileClose(file, 10);
    EXPECT_EQ(ReadWhole(path), std::string(10, 'c'));
    EXPECT_TRUE(FileDelete(path.c_str()));
    EXPECT_EQ(FileSize(path), ~0ull);
}

TEST(ExeIo, OpenFallsBackToReadOnlyAndTellsWhy) {
    Recorder r;
    unsigned error = 99;
    std::wstring path = TestPath(L"readonly.bin");
    WriteWhole(path, "ro");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    // Run as root, Wine lets writes through the read-only attribute.
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        uint64_t size = 0;
        // With no flags, refused write access still gives a file, opened for reading, and the
        // error tells why writing was not possible. Callers must therefore judge success by the
        // pointer: here the error is set although the open succeeded.
        OsFile* file = Open(path, &r, 0, &error, &size);
        ASSERT_TRUE(file);
        EXPECT_EQ(error, IO_ERROR_ACCESS);
        EXPECT_EQ(size, 2u);
        FileClose(file, IO_FILE_DONT_TRUNCATE);
        // The same refusal with write access required gives no file at all, since reading alone
        // would not do.
        EXPECT_FALSE(Open(path, &r, OS_FILE_WRITE_REQUIRED, &error));
        EXPECT_EQ(error, IO_ERROR_ACCESS);
    } else {
        CloseHandle(probe);
        printf("note: the read-only attribute does not deny writes here; that case is not shown\n");
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    std::wstring missing = TestPath(L"missing.bin");
    // The last open of this path further down creates the file, so a previous run leaves it
    // behind.
    DeleteFileW(missing.c_str());
    // Without OS_FILE_WRITE_REQUIRED a missing file is not created. With it the file is created,
    // unless OS_FILE_NO_CREATE is given too; the three opens of this path show the three cases.
    EXPECT_FALSE(Open(missing, &r, 0, &error));
    EXPECT_EQ(error, IO_ERROR_NOT_FOUND);
    EXPECT_FALSE(Open(missing, &r, OS_FILE_WRITE_REQUIRED | OS_FILE_NO_CREATE, &error));
    EXPECT_EQ(error, IO_ERROR_NOT_FOUND);
    OsFile* file = Open(missing, &r, OS_FILE_WRITE_REQUIRED, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, IO_ERROR_NONE);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    // Here the folder is missing, not just the file, and that gets its own code, IO_ERROR_BAD_PATH
    // instead of IO_ERROR_NOT_FOUND.
    EXPECT_FALSE(Open(TestPath(L"no such folder\\x.bin"), &r, 0, &error));
    EXPECT_EQ(error, IO_ERROR_BAD_PATH);
}

// The sharing matrix against a file that a second Wine process holds open.
// The child is this program, started with "--hold r|w <ready> <quit> <path>".
static void HoldFileInChild() {
    // An ordinary run has no such argument and returns here. Past this point each path ends in
    // ExitProcess, so the child never goes on to run tests.
    const wchar_t* arg = wcsstr(GetCommandLineW(), L" --hold ");
    if (!arg)
        return;
    // Mode, two event names, then the path as the rest of the line.
    std::wstring rest(arg + 8);
    std::wstring parts[3];
    // Cuts off three words at spaces and leaves everything after them as the path, which may
    // contain spaces itself. From "r Ready1 Quit1 C:\a b.bin" the parts are "r", "Ready1" and
    // "Quit1", and rest is "C:\a b.bin".
    for (std::wstring& part : parts) {
        size_t space = rest.find(L' ');
        if (space == std::wstring::npos)
            ExitProcess(3);
        part = rest.substr(0, space);
        rest = rest.substr(space + 1);
    }
    DWORD access = parts[0] == L"w" ? GENERIC_WRITE : GENERIC_READ;
    // Shares reading only: while the child lives, others may ask for read access but not for write
    // access.
    HANDLE f = CreateFileW(rest.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        ExitProcess(4);
    HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, parts[1].c_str());
    HANDLE quitEvent = OpenEventW(SYNCHRONIZE, FALSE, parts[2].c_str());
    if (!readyEvent || !quitEvent)
        ExitProcess(5);
    // Signalled only after the file is open, so a parent that sees the event can count on the file
    // being held.
    SetEvent(readyEvent);
    // The limit ends the child even if its parent dies without setting the event. Exiting also
    // closes the file.
    WaitForSingleObject(quitEvent, 60000);
    ExitProcess(0);
}
namespace {
// Its constructor runs during static initialisation, before main, so a child started with "--hold"
// does its work and exits before the test framework starts.
struct HoldFileChildCheck {
    HoldFileChildCheck() { HoldFileInChild(); }
} s_holdFileChildCheck;

// Starts the child holding path open; ends it when destroyed.
class FileHolder {
public:
    FileHolder(wchar_t mode, const std::wstring& path) {
        wchar_t ready[64], quit[64];
        // The process id keeps test programs that run at the same time from sharing events.
        // Holders made one after the other in this process reuse the names, so each must be
        // completely gone before the next is made.
        StrPrintf(ready, 64, L"VxHoldReady%u", (unsigned)GetCurrentProcessId());
        StrPrintf(quit, 64, L"VxHoldQuit%u", (unsigned)GetCurrentProcessId());
        m_ready = CreateEventW(nullptr, TRUE, FALSE, ready);
        m_quit = CreateEventW(nullptr, TRUE, FALSE, quit);
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --hold " + mode + L" " + ready + L" " + quit + L" " + path;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        // The command line is passed as a writable buffer because CreateProcessW may modify it. No
        // handles are inherited; the child finds the events by name.
        m_ok = CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi);
        if (m_ok) {
            // Waits for the child's exit as well as for the ready event. A child that fails to
            // open the file ends without signalling, and this then gives m_ok = false at once
            // instead of after 30 seconds.
            HANDLE both[2] = {m_ready, m_pi.hProcess};
            m_ok = WaitForMultipleObjects(2, both, FALSE, WAIT_MS) == WAIT_OBJECT_0;
        }
    }
    // Waits for the child to end before closing the events. Until then it may still hold the file
    // and the named quit event, which is already set and would release the next holder's child
    // immediately.
    ~FileHolder() {
        SetEvent(m_quit);
        if (m_pi.hProcess) {
            WaitForSingleObject(m_pi.hProcess, WAIT_MS);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
        CloseHandle(m_ready);
        CloseHandle(m_quit);
    }
    bool Ok() const { return m_ok; }

private:
    HANDLE              m_ready, m_quit;
    // Zeroed, so the destructor can tell from a null hProcess that no child was started.
    PROCESS_INFORMATION m_pi = {};
    bool                m_ok;
};
}  // namespace

TEST(ExeIo, SharingMatrixAgainstASecondProcess) {
    Recorder r;
    std::wstring path = TestPath(L"shared.bin");
    WriteWhole(path, "shared");
    struct Case {
        wchar_t  holder;
        unsigned flags;
        bool     opens;
        unsigned error;
    };
    // Against 'r', write access is refused because the holder shares reading only; an open that
    // may settle for reading succeeds, yet still reports the sharing error. Against 'w', an opener
    // would have to share writing with the holder, and none of the three flag sets does, so even a
    // read-only open fails.
    const Case cases[] = {
        {L'r', OS_FILE_WRITE_REQUIRED, false, IO_ERROR_SHARING},
        {L'r', 0, true, IO_ERROR_SHARING},
        {L'r', OS_FILE_READ_ONLY, true, IO_ERROR_SHARING},
        {L'w', OS_FILE_WRITE_REQUIRED, false, IO_ERROR_SHARING},
        {L'w', 0, false, IO_ERROR_SHARING},
        {L'w', OS_FILE_READ_ONLY, false, IO_ERROR_SHARING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (char)c.holder << " flags " << c.flags);
        FileHolder holder(c.holder, path);
        ASSERT_TRUE(holder.Ok());
        unsigned error = 99;
        OsFile* file = Open(path, &r, c.flags, &error);
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(error, c.error);
        if (file) {
            char buffer[6];
            FileOpInfo result = {};
            // Shows that a file returned together with an error code can really be read.
            FileQueueRead(file, buffer, 0, 6, FILE_QUEUE_SYNC, 0, &result);
            EXPECT_EQ(std::string(buffer, 6), "shared");
            FileClose(file, IO_FILE_DONT_TRUNCATE);
        }
    }
}

TEST(ExeIo, WaitOpOnPendingCompletedAndUnknownKeys) {
    Recorder blocked[2];
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OsFile* files[2];
    unsigned blockers[2];
    // Both workers end up inside a completion that waits: the next operation stays pending.
    for (unsigned i = 0; i < 2; ++i) {
        blocked[i].block = release;
        // Two separate files are needed: operations of one file complete one after another, so a
        // second marker on the same file would not occupy the second worker.
        files[i] = OpenNew(TestPath(i ? L"block1.bin" : L"block0.bin"), &blocked[i], "");
        blockers[i] = FileQueueNotify(files[i], 1, 0);
    }
    for (unsigned i = 0; i < 2; ++i) {
        // Polls until the callback has recorded its entry, which it does just before it starts to
        // wait. Only then is that worker known to be occupied.
        for (unsigned spin = 0; blocked[i].Take().empty() && spin < WAIT_MS; ++spin)
            Sleep(1);
        ASSERT_EQ(blocked[i].Take().size(), 1u);
    }
    Recorder r;
    OsFile* file = OpenNew(TestPath(L"waitop.bin"), &r, "");
    // FileWaitOp returns false only while an operation is queued or its callback is still running.
    // A key it does not know counts as done, so true does not prove that the operation ever
    // existed.
    unsigned pending = FileQueueNotify(file, 1, 0);
    EXPECT_FALSE(FileWaitOp(file, pending, 0));
    EXPECT_FALSE(FileWaitOp(file, pending, 20));
    EXPECT_FALSE(FileWaitOp(files[0], blockers[0], 0));  // running, not done
    SetEvent(release);
    EXPECT_TRUE(FileWaitOp(file, pending, WAIT_MS));
    EXPECT_TRUE(FileWaitOp(file, pending, 0));         // completed long ago
    EXPECT_TRUE(FileWaitOp(file, pending + 1000, 0));  // never existed
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_TRUE(FileWaitOp(files[i], blockers[i], WAIT_MS));
        FileClose(files[i], IO_FILE_DONT_TRUNCATE);
    }
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    CloseHandle(release);
}

TEST(ExeIo, OperationKeysSkipZeroWhenTheyWrap) {
    Recorder r;
    OsFile* file = OpenNew(TestPath(L"wrap.bin"), &r, "");
    // Starts just below the wrap: the keys are 0xFFFFFFFE, 0xFFFFFFFF and then 1. Zero must be
    // left out because the queue functions return it for synchronous calls.
    W9xSetNextOpKey(0xFFFFFFFE);
    unsigned keys[3];
    for (unsigned& key : keys)
        key = FileQueueNotify(file, 1, 0);
    EXPECT_EQ(keys[0], 0xFFFFFFFEu);
    EXPECT_EQ(keys[1], 0xFFFFFFFFu);
    EXPECT_EQ(keys[2], 1u);
    ASSERT_TRUE(FileWaitOp(file, keys[2], WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    auto calls = r.Take();
    ASSERT_EQ(calls.size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(calls[i].info.key, keys[i]);
}

// Ten thousand random operations on four files from three threads: per file,
// they complete in the order they were queued, and every read sees exactly
// the writes queued before it.
namespace {
const unsigned SOAK_FILES = 4, SOAK_THREADS = 3, SOAK_OPS = 10000, SOAK_FILE_BYTES = 4096;

struct SoakOp {
    unsigned kind;
    unsigned file;
    unsigned offset;
    unsigned bytes;
    unsigned key;
    // The source of a write or the target of a read. The workers use this memory directly, so it
    // must stay in place until the operation completes.
    std::vector<char> data;
};

struct Soak {
    OsFile*              files[SOAK_FILES];
    Recorder             recorders[SOAK_FILES];
    // Each thread fills only its own list, so no lock is needed. The main thread reads the lists
    // after the threads have ended and the files' markers have completed.
    std::vector<SoakOp>  ops[SOAK_THREADS];
};

DWORD WINAPI SoakThread(void* param) {
    Soak* soak = (Soak*)((void**)param)[0];
    unsigned t = (unsigned)(uintptr_t)((void**)param)[1];
    // Fixed seeds (12345, 13122 and 13899) give each thread the same operations on every run; only
    // the way the threads interleave changes.
    uint32_t seed = 12345 + t * 777;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245 + 12345;
        // Drops the low 8 bits, which repeat with very short periods in a generator of this kind.
        return (seed >> 8) % n;
    };
    std::vector<SoakOp>& ops = soak->ops[t];
    // 10000 operations over 3 threads are 3333 each with 1 left over, which goes to thread 0. The
    // list gets its full size before anything is queued, so no element moves while operations are
    // pending.
    ops.resize(SOAK_OPS / SOAK_THREADS + (t < SOAK_OPS % SOAK_THREADS));
    for (unsigned i = 0; i < ops.size(); ++i) {
        SoakOp& op = ops[i];
        op.file = next(SOAK_FILES);
        op.offset = next(SOAK_FILE_BYTES - 1);
        // Keeps the range inside the file: at offset 4094 two bytes are left, so the length is 1
        // or 2 and the end at most 4096. Reads thus never need zero-filling and writes never
        // extend the file, which keeps the model at a fixed size.
        op.bytes = 1 + next(SOAK_FILE_BYTES - op.offset < 256 ? SOAK_FILE_BYTES - op.offset : 256);
        // Of the values 0 to 9, five give a write, four a read and one a marker.
        unsigned pick = next(10);
        op.kind = pick < 5 ? NOTIFY_FILE_WRITE : pick < 9 ? NOTIFY_FILE_READ : NOTIFY_FILE_MARKER;
        op.data.assign(op.bytes, (char)('a' + next(26)));
        OsFile* file = soak->files[op.file];
        // Packs the thread into the high bits and the index into the low 16, which is enough for
        // 3334 operations: thread 2, operation 5 becomes 0x20005. The check later finds the
        // operation again from this value.
        uintptr_t user = (t << 16) | i;
        // The completion may already have run when the key is stored here, so the callback must
        // not look at the operation; keys are compared only after everything has finished.
        if (op.kind == NOTIFY_FILE_WRITE)
            op.key = FileQueueWrite(file, op.data.data(), op.offset, op.bytes, FILE_QUEUE_NOTIFY, user);
        else if (op.kind == NOTIFY_FILE_READ)
            op.key = FileQueueRead(file, op.data.data(), op.offset, op.bytes, FILE_QUEUE_NOTIFY, user);
        else
            op.key = FileQueueNotify(file, 1, user);
    }
    return 0;
}
}  // namespace

TEST(ExeIo, RandomOperationsCompletePerFileInQueueOrder) {
    // On the heap, so that an ASSERT which leaves the test early does not take the buffers away
    // from operations still in the queue.
    Soak* soak = new Soak;
    for (unsigned f = 0; f < SOAK_FILES; ++f) {
        wchar_t name[32];
        StrPrintf(name, 32, L"soak%u.bin", f);
        soak->files[f] = OpenNew(TestPath(name), &soak->recorders[f], std::string(SOAK_FILE_BYTES, '.'));
    }
    HANDLE threads[SOAK_THREADS];
    void* params[SOAK_THREADS][2];
    for (unsigned t = 0; t < SOAK_THREADS; ++t) {
        params[t][0] = soak;
        params[t][1] = (void*)(uintptr_t)t;
        threads[t] = CreateThread(nullptr, 0, SoakThread, params[t], 0, nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(SOAK_THREADS, threads, TRUE, WAIT_MS * 4), WAIT_OBJECT_0);
    for (HANDLE h : threads)
        CloseHandle(h);
    unsigned markers[SOAK_FILES];
    // The threads have ended, so each marker is the last operation of its file and its completion
    // means that all others are done. It is queued with 0 where other markers pass 1 and must not
    // reach the recorder: the count of completions below does not include it.
    for (unsigned f = 0; f < SOAK_FILES; ++f)
        markers[f] = FileQueueNotify(soak->files[f], 0, 0);
    for (unsigned f = 0; f < SOAK_FILES; ++f) {
        ASSERT_TRUE(FileWaitOp(soak->files[f], markers[f], WAIT_MS * 4));
        FileClose(soak->files[f], IO_FILE_DONT_TRUNCATE);
    }

    // Replay each file's completions against a model of its bytes.
    for (unsigned f = 0; f < SOAK_FILES; ++f) {
        std::string model(SOAK_FILE_BYTES, '.');
        auto calls = soak->recorders[f].Take();
        unsigned lastKey = 0;
        unsigned reads = 0;
        for (const Completion& c : calls) {
            // Keys are handed out in rising order, so within one file rising keys mean queue
            // order. Starting from 0 works because 0 is never a key. The check assumes that the
            // keys do not wrap during the test.
            ASSERT_GT(c.info.key, lastKey) << "file " << f;
            lastKey = c.info.key;
            const SoakOp& op = soak->ops[c.info.user >> 16][c.info.user & 0xFFFF];
            ASSERT_EQ(op.file, f);
            ASSERT_EQ(op.key, c.info.key);
            ASSERT_EQ(op.kind, c.code);
            if (op.kind == NOTIFY_FILE_WRITE) {
                ASSERT_EQ(c.info.bytesDone, op.bytes);
                // Writes are applied in completion order, so at each read the model holds exactly
                // the writes that completed before it.
                model.replace(op.offset, op.bytes, op.data.data(), op.bytes);
            } else if (op.kind == NOTIFY_FILE_READ) {
                // The buffer still holds what the read found at the time. A write that overtook
                // the read, or was overtaken by it, shows up as a difference from the model.
                ASSERT_EQ(std::string(op.data.data(), op.bytes), model.substr(op.offset, op.bytes))
                    << "read key " << op.key;
                ++reads;
            }
        }
        // Counts what the threads queued for this file, so that a lost or doubled completion is
        // noticed even if the rest are in order.
        unsigned queued = 0;
        for (auto& ops : soak->ops)
            for (auto& op : ops)
                queued += op.file == f;
        EXPECT_EQ(calls.size(), queued);
        EXPECT_GT(reads, 0u);
        wchar_t name[32];
        StrPrintf(name, 32, L"soak%u.bin", f);
        EXPECT_EQ(ReadWhole(TestPath(name)), model);
    }
    delete soak;
}

// A worker woken for a queued operation may take the idle token instead and
// keep it; the operation must still reach the other worker.
namespace {
// The answer of the idle procedure below: all bits set puts no limit on a worker's wait, and 0
// lets it not wait at all. The test changes it while workers read it.
volatile LONG s_idleWait = (LONG)0xFFFFFFFF;
volatile LONG s_idleAsked[3];  // by worker number
unsigned IdleAsked(unsigned, unsigned workerNumber) {
    if (workerNumber < 3)
        InterlockedIncrement(&s_idleAsked[workerNumber]);
    return (unsigned)s_idleWait;
}
}  // namespace

TEST(ExeIo, QueuedOperationRunsWhileTheWokenWorkerKeepsTheIdleToken) {
    Recorder r;
    OsFile* file = OpenNew(TestPath(L"token.bin"), &r, "");
    // No limit at first: both workers settle into unbounded waits.  Each
    // passes its idle procedures once it has run an operation; operations go
    // to whichever worker wakes, until both have answered after the add.
    ExeIdleProcAdd(IdleAsked);
    s_idleAsked[1] = 0;
    s_idleAsked[2] = 0;
    unsigned settling = 0;
    // Which worker takes a marker cannot be chosen, so markers are queued one at a time until both
    // have called the procedure. The number used is kept for the count of completions at the end.
    for (; (!s_idleAsked[1] || !s_idleAsked[2]) && settling < 1000; ++settling)
        ASSERT_TRUE(FileWaitOp(file, FileQueueNotify(file, 1, 0), WAIT_MS));
    ASSERT_LT(settling, 1000u) << "a worker never reached its idle procedures";
    // From here on a worker that takes the idle token gets no time to wait and can go on holding
    // it, so the next marker depends on the other worker.
    s_idleWait = 0;
    unsigned key = FileQueueNotify(file, 1, 0);
    bool done = FileWaitOp(file, key, WAIT_MS);
    // The procedure is removed and the limit restored before the result is checked, so a failure
    // does not carry this state into later tests. The second wait then gives a late marker another
    // chance to finish before the close.
    ExeIdleProcRemove(IdleAsked);
    s_idleWait = (LONG)0xFFFFFFFF;
    EXPECT_TRUE(done);
    EXPECT_TRUE(FileWaitOp(file, key, WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(r.Take().size(), settling + 1);
}

// The worker that finishes an operation may find the next one of the same
// file ready and then take the idle token and keep it.
TEST(ExeIo, NextOperationOfAFileRunsWhenItsWorkerThenKeepsTheIdleToken) {
    Recorder r;
    // A manual-reset event, because the second completion waits on it too: once set, it lets both
    // through.
    r.block = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OsFile* file = OpenNew(TestPath(L"token2.bin"), &r, "");
    ExeIdleProcAdd(IdleAsked);
    unsigned first = FileQueueNotify(file, 1, 0);
    for (unsigned spin = 0; r.Take().empty() && spin < WAIT_MS; ++spin)
        Sleep(1);
    ASSERT_EQ(r.Take().size(), 1u);  // a worker waits inside the first completion
    unsigned second = FileQueueNotify(file, 1, 0);  // queued behind it: no wake
    // Changed while the worker is still held in the first completion, so the new answer is in
    // force when it comes out and finds the second marker ready.
    s_idleWait = 0;
    SetEvent(r.block);
    bool done = FileWaitOp(file, second, WAIT_MS);
    ExeIdleProcRemove(IdleAsked);
    s_idleWait = (LONG)0xFFFFFFFF;
    EXPECT_TRUE(done);
    EXPECT_TRUE(FileWaitOp(file, first, WAIT_MS));
    EXPECT_TRUE(FileWaitOp(file, second, WAIT_MS));
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(r.Take().size(), 2u);
    // Closed only after both completions have returned, since the callback waits on this handle.
    CloseHandle(r.block);
}

static DWORD WINAPI MainLoopThread(void*) {
    ExeMainLoopRun();
    return 0;
}

TEST(ExeIo, MainLoopRunReturnsOnlyAfterExit) {
    ExeIoInit();
    HANDLE thread = CreateThread(nullptr, 0, MainLoopThread, nullptr, 0, nullptr);
    // Still running after 50 ms: the loop does not return by itself. The wait after the exit call
    // then shows that the exit is what ends it.
    EXPECT_EQ(WaitForSingleObject(thread, 50), (DWORD)WAIT_TIMEOUT);
    ExeMainLoopExit();
    EXPECT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// Opening a file (or any other start of the back end) between the exit and
// the main loop's wait must not take the exit back.
TEST(ExeIo, ExitBeforeTheMainLoopWaitsIsKeptByLaterStarts) {
    ExeIoInit();
    ExeMainLoopExit();
    ExeIoInit();
    HANDLE thread = CreateThread(nullptr, 0, MainLoopThread, nullptr, 0, nullptr);
    DWORD waited = WaitForSingleObject(thread, WAIT_MS);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    // If the early exit was lost, a second one ends the thread, so that it does not remain in the
    // main loop and take the exits meant for later runs.
    if (waited != WAIT_OBJECT_0) {
        ExeMainLoopExit();
        WaitForSingleObject(thread, WAIT_MS);
    }
    CloseHandle(thread);
    // The exit belonged to that run: the next one waits for its own.
    thread = CreateThread(nullptr, 0, MainLoopThread, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 50), (DWORD)WAIT_TIMEOUT);
    ExeMainLoopExit();
    EXPECT_EQ(WaitForSingleObject(thread, WAIT_MS), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(ExeIo, StopRefusesQueuingAndAStartAfterwardsRunsNewWorkers) {
    Recorder r;
    OsFile* file = OpenShared(TestPath(L"restart.bin"), &r);
    ExeApiGet().destroy(WAIT_MS);
    // Runs while the workers stop: their state stays broken.
    EXPECT_ASSERTION_EXIT(FileQueueNotify(file, 1, 0), "!s_destroying");
    // The file opened before the stop is used again without reopening it. Only the marker queued
    // after this start is recorded, hence one completion.
    ExeIoInit();
    unsigned key = FileQueueNotify(file, 1, 0);
    EXPECT_TRUE(FileWaitOp(file, key, WAIT_MS));
    EXPECT_EQ(r.Take().size(), 1u);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(ExeIo, ErrorCodesFromSystemErrors) {
    // Code 3 stands for path and network errors and also for a full disk, so on its own it does
    // not tell which of them happened.
    const struct {
        DWORD    system;
        unsigned code;
    } cases[] = {
        {ERROR_SUCCESS, 0},           {ERROR_FILE_NOT_FOUND, 2},     {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_BAD_NETPATH, 3},       {ERROR_BAD_NET_NAME, 3},       {ERROR_INVALID_NAME, 3},
        {ERROR_NETWORK_UNREACHABLE, 3}, {ERROR_HOST_UNREACHABLE, 3}, {ERROR_CANT_ACCESS_DOMAIN_INFO, 3},
        {ERROR_ACCESS_DENIED, 4},     {ERROR_FILE_EXISTS, 4},        {ERROR_ALREADY_EXISTS, 4},
        {ERROR_SHARING_VIOLATION, 5}, {ERROR_DISK_FULL, 3},
    };
    for (auto& c : cases) {
        // The function takes no argument and reads the thread's last error, so no other system
        // call may come between this line and the next.
        SetLastError(c.system);
        EXPECT_EQ(ExeIoErrorFromWin32(), c.code) << c.system;
    }
}

TEST(ExeIo, AssertionsOfTheTableAndTheFiles) {
    Recorder r;
    unsigned error;
    std::wstring path = TestPath(L"assert.bin");
    // Tests the boundary from both sides: 16 is the last valid counter and 17 the first one
    // refused.
    EXPECT_EQ(ExeIoGetPerfCounter(16), 0u);
    EXPECT_ASSERTION(ExeIoGetPerfCounter(17), "id < NUM_IOPERF_COUNTERS");
    EXPECT_ASSERTION(Open(path, &r, OS_FILE_WRITE_REQUIRED | OS_FILE_READ_ONLY, &error),
                     "(flags & FLAGS) != FLAGS");
    // The path must already be a full one: it is compared with its expanded form, and a relative
    // name differs from that.
    EXPECT_ASSERTION(Open(L"relative.bin", &r, 0, &error), "!StrCmpI(fullPath, temp)");
    EXPECT_ASSERTION(OsFileOpen(path.c_str(), nullptr, &error, 0, 0, nullptr, nullptr, nullptr), "notifyProc");
    EXPECT_ASSERTION(ExeApiGet().notImplemented(), "Not implemented");
    EXPECT_ASSERTION(ExeApiGet().socketSetNotifyProc(nullptr, nullptr), "SocketSetNotifyProc");
    OsFile* file = OpenShared(path, &r);
    EXPECT_ASSERTION(FileQueueRead(file, nullptr, 0, 1, 0, 0), "buffer");
    EXPECT_ASSERTION(FileQueueWrite(file, "x", 0, 0, 0, 0), "bytes");
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    // Unlike notImplemented, these two entries do not assert when called but answer with fixed
    // values.
    EXPECT_EQ(ExeApiGet().reserved14(), 1u);
    EXPECT_EQ(ExeApiGet().reserved27(), 0u);
}
