// Standalone files over a recording stand-in for the platform's file
// operations: the order of writes, flushes and replaces, and failures.
#include "vxtest.h"
#include "fltest.h"
#include "base/rtl/exe/exefilepriv.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every operation by the file's name and carries it out on the real
// platform.  Held operations run at once but complete only when the test
// says so, in order, with the error it chooses.
struct Recorder {
    CCritSect                 lock;
    std::vector<std::string>  calls;
    // While set, reads and writes without FILE_QUEUE_SYNC end up in held; synchronous ones still
    // go straight through.
    bool                      hold = false;
    struct Held {
        OsFile*    file;
        unsigned   code;
        FileOpInfo info;
    };
    std::vector<Held>         held;
    // Each open adds an entry and a close removes none, so Name has to search from the newest one
    // back.
    std::vector<std::pair<OsFile*, std::string>> names;
    std::function<void()>     onWait;  // once, at the next wait (the manager lock is free then)
    unsigned                  nextKey = 0x70000000;

    std::string Name(OsFile* file) {
        for (auto n = names.rbegin(); n != names.rend(); ++n)  // addresses are reused
            if (n->first == file)
                return n->second;
        return "?";
    }
    void Add(const std::string& call) {
        CCritSectLock hold(lock);
        calls.push_back(call);
    }
    // The swap leaves the log empty: each call returns just the operations since the one before,
    // which lets a test drop its set-up steps.
    std::vector<std::string> Take() {
        CCritSectLock hold(lock);
        std::vector<std::string> result;
        result.swap(calls);
        return result;
    }
};
Recorder* s_rec;

// Cuts each wide character down to a char, which suits the plain ASCII names used here. A path
// without a backslash is taken whole.
std::string Narrow(const wchar_t* path) {
    const wchar_t* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    return std::string(name, name + wcslen(name));
}

// The file's address is known only after the real open, so the name is registered then; later
// operations on the file are logged under it.
OsFile* RecOpen(const wchar_t* fullPath, FileNotifyProc proc, unsigned* error, unsigned flags, unsigned reserved,
                void* param, uint64_t* size, uint64_t* time) {
    OsFile* file = ExeFileIoPlatform().open(fullPath, proc, error, flags, reserved, param, size, time);
    s_rec->Add("open " + Narrow(fullPath));
    CCritSectLock hold(s_rec->lock);
    s_rec->names.push_back({file, Narrow(fullPath)});
    return file;
}

// A held operation: done now, completed later.
unsigned Hold(OsFile* file, unsigned code, const void* buffer, uint64_t offset, unsigned bytes, uintptr_t user) {
    // FILE_QUEUE_SYNC makes the real operation finish here, so the buffer or the disk already has
    // the data while the manager still counts the operation as pending. Complete later hands over
    // this same info.
    FileOpInfo info = {};
    if (code == NOTIFY_FILE_READ)
        ExeFileIoPlatform().read(file, (void*)buffer, offset, bytes, FILE_QUEUE_SYNC, user, &info);
    else if (code == NOTIFY_FILE_WRITE)
        ExeFileIoPlatform().write(file, buffer, offset, bytes, FILE_QUEUE_SYNC, user, &info);
    info.user = user;
    info.bytes = bytes;
    CCritSectLock hold(s_rec->lock);
    // The manager gets the recorder's own key, and the stored info carries the same one, so the
    // completion matches the operation. The first key is 0x70000001, since the counter goes up
    // before use.
    info.key = ++s_rec->nextKey;
    s_rec->held.push_back({file, code, info});
    return info.key;
}

unsigned RecRead(OsFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags, uintptr_t user,
                 FileOpInfo* result) {
    s_rec->Add("read " + s_rec->Name(file) + " " + std::to_string(offset) + " " + std::to_string(bytes));
    // A synchronous caller expects its result on return, so such a read is not held even when hold
    // is set.
    if (s_rec->hold && !(flags & FILE_QUEUE_SYNC))
        return Hold(file, NOTIFY_FILE_READ, buffer, offset, bytes, user);
    return ExeFileIoPlatform().read(file, buffer, offset, bytes, flags, user, result);
}

unsigned RecWrite(OsFile* file, const void* buffer, uint64_t offset, unsigned bytes, unsigned flags, uintptr_t user,
                  FileOpInfo* result) {
    // The bytes go into the log as text, so an expected line can spell out the contents: "write
    // order.bin 0 first" is five bytes at offset 0.
    s_rec->Add("write " + s_rec->Name(file) + " " + std::to_string(offset) + " " +
               std::string((const char*)buffer, bytes));
    if (s_rec->hold && !(flags & FILE_QUEUE_SYNC))
        return Hold(file, NOTIFY_FILE_WRITE, buffer, offset, bytes, user);
    return ExeFileIoPlatform().write(file, buffer, offset, bytes, flags, user, result);
}

// Tells a call that leaves the length alone ("keep") from one that sets it, such as "close
// plain.bin 4".
std::string SizeText(uint64_t size) { return size == IO_FILE_DONT_TRUNCATE ? "keep" : std::to_string(size); }

unsigned RecFlush(OsFile* file, unsigned notify, uint64_t finalSize, uintptr_t user) {
    s_rec->Add("flush " + s_rec->Name(file) + " " + SizeText(finalSize));
    return ExeFileIoPlatform().flush(file, notify, finalSize, user);
}

unsigned RecNotify(OsFile* file, unsigned notify, uintptr_t user) {
    return ExeFileIoPlatform().notify(file, notify, user);
}

bool RecWaitOp(OsFile* file, unsigned key, unsigned timeoutMs) {
    // Taken out and cleared before it runs, because the callback may itself start file operations
    // that wait and come back here. A moved-from std::function has no guaranteed state, hence the
    // explicit nullptr.
    if (std::function<void()> onWait = std::move(s_rec->onWait)) {
        s_rec->onWait = nullptr;
        onWait();
    }
    return ExeFileIoPlatform().waitOp(file, key, timeoutMs);
}

void RecClose(OsFile* file, uint64_t finalSize) {
    s_rec->Add("close " + s_rec->Name(file) + " " + SizeText(finalSize));
    ExeFileIoPlatform().close(file, finalSize);
}

bool RecDelete(const wchar_t* path) {
    s_rec->Add("delete " + Narrow(path));
    return ExeFileIoPlatform().deleteFile(path);
}

bool RecReplace(const wchar_t* from, const wchar_t* to) {
    s_rec->Add("replace " + Narrow(from) + " " + Narrow(to));
    return ExeFileIoPlatform().replace(from, to);
}

// Filled by position: the functions must stand in the order of the members of ExeFileIo.
const ExeFileIo s_recIo = {RecOpen, RecRead, RecWrite, RecFlush, RecNotify, RecWaitOp, RecClose, RecDelete, RecReplace};

class StandaloneIo : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder has to exist before the table is installed, since the functions in it use
        // s_rec without a check.
        s_rec = new Recorder;
        ExeFileSetIo(&s_recIo);
    }
    void TearDown() override {
        // Gives pending operations up to 5000 sleeps of 1 ms to finish. The platform's own table
        // goes back in before the recorder is deleted, so that no new call reaches a null s_rec.
        for (int i = 0; i < 5000 && ExeFileGetBytesInFlight(); ++i)
            Sleep(1);
        ExeFileSetIo(nullptr);
        delete s_rec;
        s_rec = nullptr;
    }
    // Completes the oldest held operation.
    void Complete(unsigned error = 0) {
        // The entry is copied and removed under the lock, but the notification is sent after the
        // lock is released: finishing one write can start the next, which comes back through Hold
        // and needs the lock too.
        Recorder::Held h;
        {
            CCritSectLock hold(s_rec->lock);
            ASSERT_FALSE(s_rec->held.empty());
            h = s_rec->held.front();
            s_rec->held.erase(s_rec->held.begin());
        }
        // The real operation has been carried out by now; the manager is merely told that it
        // failed with nothing transferred.
        if (error) {
            h.info.error = error;
            h.info.bytesDone = 0;
        }
        ExeFileNotify(h.file, h.code, &h.info, nullptr);
    }
    size_t HeldCount() {
        CCritSectLock hold(s_rec->lock);
        return s_rec->held.size();
    }
    std::wstring Path(const wchar_t* name) { return TestDataDir() + name; }
};

TEST_F(StandaloneIo, SafeReplaceWritesAndFlushesASideFileBeforeTheMove) {
    std::wstring path = Path(L"safe.ini");
    WriteWhole(path, "0123456789");
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_SAFE_REPLACE, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes;
    // Locking waits for the contents, so the first read is over and Take below can drop the
    // records of the open and the read.
    FileUnlock(file, FileLock(file, &bytes));
    s_rec->Take();
    FileWrite(file, "abcdefghijklmnopqrst", 20);
    // The new contents are complete under the side name before the old file is touched. Both
    // handles are closed ahead of the replace, and the path is opened again afterwards so that the
    // HFile stays usable. The closes say "keep" because the flush has already set the length to
    // 20.
    std::vector<std::string> expected = {
        "open safe.ini.new",
        "write safe.ini.new 0 abcdefghijklmnopqrst",
        "flush safe.ini.new 20",  // also cuts a longer side file left by a crash
        "close safe.ini.new keep",
        "close safe.ini keep",
        "replace safe.ini.new safe.ini",
        "open safe.ini",
    };
    // Taken right after FileWrite without any wait: a safe replace runs through to the reopening
    // inside the call.
    EXPECT_EQ(s_rec->Take(), expected);
    // Shorter contents the same way; nothing is left to cut at the end.
    FileWrite(file, "wxyz", 4);
    // Four bytes replace twenty, yet the number of steps is the same, with no extra one for
    // cutting.
    EXPECT_EQ(s_rec->Take().size(), expected.size());
    const char* data = (const char*)FileLock(file, &bytes);
    EXPECT_EQ(std::string(data, bytes), "wxyz");
    FileUnlock(file, data);
    HandleClose(file);
    EXPECT_EQ(ReadWhole(path), "wxyz");
    EXPECT_EQ(ReadWhole(path + L".new"), "<missing>");
    std::vector<std::string> closing = {"close safe.ini keep"};
    EXPECT_EQ(s_rec->Take(), closing);
}

// A plain write asked for while a safe replace waits for its side file comes
// after it: its contents are the file's, on disk and when locked.
TEST_F(StandaloneIo, WriteDuringSafeReplaceComesAfterIt) {
    std::wstring path = Path(L"during.ini");
    WriteWhole(path, "0123456789");
    HFile safe = FileOpenPath(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_SAFE_REPLACE, nullptr);
    ASSERT_TRUE(safe);
    HFile plain = FileOpenPath(path.c_str(), FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(LockAll(safe), "0123456789");  // the read is done: the next wait is the replace's
    // RecWaitOp runs this from inside the safe write below, which puts the plain write in the
    // middle of the replace without a second thread.
    s_rec->onWait = [plain] { FileWrite(plain, "ab", 2); };
    EXPECT_TRUE(FileWrite(safe, "ABCDEFGHIJKLMNOPQ", 17));
    // An empty std::function tests false, so this proves that the hook ran.
    EXPECT_FALSE(s_rec->onWait) << "the write came during the replace";
    EXPECT_EQ(LockAll(safe), "ab");
    HandleClose(plain);
    HandleClose(safe);
    EXPECT_EQ(ReadWhole(path), "ab");
}

TEST_F(StandaloneIo, PlainShorterWriteIsCutOnDestroy) {
    std::wstring path = Path(L"plain.bin");
    WriteWhole(path, "0123456789");
    // Opened for writing only, so no read shows up among the expected calls.
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "abcd", 4);
    // Lets the write finish first, so that the close is the one step left for HandleClose.
    for (int i = 0; i < 5000 && ExeFileGetBytesInFlight(); ++i)
        Sleep(1);
    HandleClose(file);
    // Writing 4 bytes over 10 leaves "abcd456789" on disk; the final size given to the close cuts
    // it to "abcd". A plain write has no flush and no side file.
    std::vector<std::string> expected = {"open plain.bin", "write plain.bin 0 abcd", "close plain.bin 4"};
    EXPECT_EQ(s_rec->Take(), expected);
    EXPECT_EQ(ReadWhole(path), "abcd");
}

TEST_F(StandaloneIo, SecondWriteWaitsForTheFirst) {
    std::wstring path = Path(L"order.bin");
    WriteWhole(path, "");
    // Set before the first write, so that each of the three stays pending until Complete is
    // called.
    s_rec->hold = true;
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "first", 5);
    FileWrite(file, "second!", 7);
    FileWrite(file, "third", 5);
    EXPECT_EQ(HeldCount(), 1u) << "one write at a time";
    HandleClose(file);  // the waiting writes keep the file
    EXPECT_TRUE(ExeFileIsOpen(path.c_str()));
    Complete();
    EXPECT_EQ(HeldCount(), 1u) << "the next waits its turn";
    Complete();
    Complete();
    // The close comes after the last completion although the handle was given up earlier. Its size
    // is that of the last write: "third" over "second!" leaves "thirdd!" until the close cuts it
    // to 5 bytes.
    std::vector<std::string> expected = {"open order.bin", "write order.bin 0 first", "write order.bin 0 second!",
                                         "write order.bin 0 third", "close order.bin 5"};
    EXPECT_EQ(s_rec->Take(), expected);
    EXPECT_EQ(ReadWhole(path), "third");
}

TEST_F(StandaloneIo, FailuresAreLoggedNeverReturnedAsContents) {
    std::wstring path = Path(L"fail.bin");
    WriteWhole(path, "contents");
    LogQueueReader* log = LogQueueOpen(0);
    s_rec->hold = true;
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    // Opening for reading has started the read, and it is held, so the contents cannot be ready
    // yet.
    EXPECT_FALSE(FileIsReady(file));
    // Hold has already put the real bytes into the buffer; the error must keep them from being
    // shown as contents.
    Complete(IO_ERROR_BAD_PATH);  // the read fails
    // A value other than zero, so the check below shows that FileLock sets the length even after a
    // failed read.
    uint32_t bytes = 99;
    const void* data = FileLock(file, &bytes);
    EXPECT_EQ(bytes, 0u);
    FileUnlock(file, data);
    FileWrite(file, "new", 3);
    Complete(IO_ERROR_BAD_PATH);  // so does the write
    HandleClose(file);
    std::vector<std::pair<unsigned, std::wstring>> lines;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(log, &severity))
        lines.push_back({severity, text});
    LogQueueClose(log);
    // One line for each failure and no more. The sizes in the texts are those of "contents", 8
    // bytes, and "new", 3 bytes.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LOG_FAILURE);
    EXPECT_NE(lines[0].second.find(L"Read of 8 bytes from"), std::wstring::npos) << lines[0].second.c_str();
    EXPECT_EQ(lines[1].first, LOG_FAILURE);
    EXPECT_NE(lines[1].second.find(L"Write of 3 bytes to"), std::wstring::npos) << lines[1].second.c_str();
}

}  // namespace
