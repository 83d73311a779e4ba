// File ids as path strings, standalone files and the file layer over them,
// under Wine with real worker threads and files.
#include "vxtest.h"
#include "fltest.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// File ids as path strings.
TEST(FileId, PathStringTable) {
    // With n = id - 1, the first unit is n % 0xFF00 + 0x100 and the second n / 0xFF00 + 0x100. For
    // 376457 that is 50056 + 0x100 = 0xC488 and 5 + 0x100 = 0x105. 0xFE010000 is 0xFF00 squared,
    // the largest id that two units can hold. A stream other than 0 adds a third unit, 0x100 +
    // stream.
    struct Case {
        uint32_t fileId;
        unsigned stream;
        std::vector<wchar_t> units;
    } cases[] = {
        {1, 0, {0x100, 0x100, 0}},
        {0xFF00, 0, {0xFFFF, 0x100, 0}},
        {0xFF01, 0, {0x100, 0x101, 0}},
        {0xFE010000, 0, {0xFFFF, 0xFFFF, 0}},
        {1, 3, {0x100, 0x100, 0x103, 0}},
        {376457, 255, {(wchar_t)((376457 - 1) % 0xFF00 + 0x100), (wchar_t)((376457 - 1) / 0xFF00 + 0x100), 0x1FF, 0}},
    };
    for (const Case& c : cases) {
        // Room for the longest form: two id units, the stream unit and the closing zero. The
        // filler is not zero, so a terminator that was not written shows up.
        wchar_t path[4] = {0x55, 0x55, 0x55, 0x55};
        FileIdToPath(c.fileId, c.stream, path);
        EXPECT_EQ(std::vector<wchar_t>(path, path + c.units.size()), c.units) << std::hex << c.fileId;
        unsigned stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(path, &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
    }
    // The form without a stream needs three units only, the last being the zero that the wstring
    // below relies on.
    wchar_t two[3];
    FileIdToPath(0xFF01, two);
    EXPECT_EQ(std::wstring(two), std::wstring(L"\x100\x101"));
}

TEST(FileId, StringsThatNameNoId) {
    // Each string breaks one rule: too few units, a unit below 0x100 among the first three, or
    // more text after the stream unit. Ordinary paths fail by their first characters, and 0 can
    // mean "no id" because encoded ids start at 1.
    const wchar_t* notIds[] = {
        L"C:\\x", L"", L"\x100", L"\x100\x41", L"\x41\x100", L"\x100\x100\x105\x41", L"\x100\x100\x41",
        L"\x100\x100\x105\x106",
    };
    for (const wchar_t* path : notIds) {
        unsigned stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(path, &stream), 0u) << (const void*)path;
    }
    unsigned stream = 0;
    EXPECT_EQ(ExtractArchiveFileId(L"\x100\x100\x105", &stream), 1u);
    EXPECT_EQ(stream, 5u);
}

// An encoded id names an archive file, not a path on disk. With no archive to look in, the calls
// must fail with an argument error instead of trying the odd string as a file name.
TEST(FileLayer, EncodedIdsNeedTheDefaultArchive) {
    wchar_t path[3];
    FileIdToPath(7, path);
    unsigned error = 0;
    EXPECT_FALSE(FileOpenPath(path, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARG);
    EXPECT_FALSE(ArchiveOpen(path, FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARG);
    EXPECT_FALSE(FileDeletePath(path, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARG);
    EXPECT_FALSE(ArchiveFileExists(nullptr, path));
}

// Standalone files through the file layer.
TEST(Standalone, ReadsTheWholeFileSharedByEveryOpener) {
    std::wstring path = TestPath(L"whole.bin");
    std::string contents(70000, 'q');
    // A zero byte in the middle shows that the contents are handled by length and not as a string.
    contents[12345] = 0;
    WriteWhole(path, contents);
    unsigned error = 99;
    HFile a = FileOpenPath(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(a);
    EXPECT_EQ(error, FILE_SUCCESS);
    HFile b = FileOpenPath(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(b);
    EXPECT_EQ(FileGetSource(a), FileGetSource(b));
    EXPECT_EQ(LockAll(a), contents);
    // Locking through the first handle has loaded the shared source, so the second one is ready
    // without a read of its own.
    EXPECT_TRUE(FileIsReady(b));
    EXPECT_EQ(LockAll(b), contents);
    FILETIME ft;
    // Access 0 is enough to query the times and doesn't ask for the file's data, so it can't clash
    // with the handles still open.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    EXPECT_EQ(FileGetInfo64(a), ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    HandleClose(a);
    HandleClose(b);
    // Both handles have to be closed first, and the test then waits before it asks whether the
    // path is still open.
    WaitClosed(path);
    EXPECT_FALSE(ExeFileIsOpen(path.c_str()));
}

TEST(Standalone, EmptyFileIsReadyAtOnce) {
    std::wstring path = TestPath(L"empty.bin");
    WriteWhole(path, "");
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileIsReady(file));
    EXPECT_EQ(LockAll(file), "");
    HandleClose(file);
}

TEST(Standalone, OpenErrors) {
    unsigned error = 0;
    EXPECT_FALSE(FileOpenPath(TestPath(L"missing.bin").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

    // A file open elsewhere for reading only comes back read-only; a later
    // writing open of it fails with the reason write access failed.
    std::wstring path = TestPath(L"shared.bin");
    WriteWhole(path, "abc");
    // This handle has to come first: it shares reading only, so as long as it lives Windows
    // refuses write access to others.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HFile reader = FileOpenPath(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(reader);
    EXPECT_EQ(error, FILE_SUCCESS);
    EXPECT_FALSE(FileOpenPath(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
    EXPECT_EQ(error, FILE_ERROR_SHARING);
    // Deleting a path open here fails without touching it.
    EXPECT_FALSE(FileDeletePath(path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_SHARING);
    HandleClose(reader);
    CloseHandle(other);
    EXPECT_EQ(ReadWhole(path), "abc");
    EXPECT_TRUE(FileDeletePath(path.c_str(), &error));
    EXPECT_EQ(error, FILE_SUCCESS);
    // Deleting a missing file reports an access error, unlike opening one, which reports that it
    // was not found.
    EXPECT_FALSE(FileDeletePath(path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_ACCESS);
}

TEST(Standalone, TextView) {
    // The explicit sizes keep the zero bytes, at which a plain string constructor would stop. The
    // literal is split after \xFE because the A would otherwise be read as another hex digit.
    struct Case {
        std::string bytes;
        std::wstring text;  // after the mark
    } cases[] = {
        {"abc", L"abc"},
        {std::string("\xFF\xFE" "A\0B\0", 6), L"AB"},
        {std::string("\xFE\xFF\0A\0B", 6), L"AB"},
        {std::string("\xFF\xFE" "A\0B", 5), L"A"},  // the odd byte is no text
        {std::string("\xFE\xFF\0A\0", 5), L"A"},
        {std::string("ab\0cd", 5), L"ab"},
        {"", L""},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::wstring path = TestPath(L"text") + std::to_wstring(n++) + L".txt";
        WriteWhole(path, c.bytes);
        HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        const wchar_t* text = (const wchar_t*)FileLockText(file, &bytes);
        // Guards the subtraction below: with fewer than 2 bytes, bytes / 2 - 1 would wrap to a
        // huge length.
        ASSERT_GE(bytes, 2u);
        EXPECT_EQ(text[0], 0xFEFF);
        EXPECT_EQ(std::wstring(text + 1, bytes / 2 - 1), c.text);
        // The byte count covers the mark and the text but not the closing zero: "abc" gives 8
        // bytes, and the zero is unit 4.
        EXPECT_EQ(text[bytes / 2], 0) << "a zero unit follows the text";
        FileUnlock(file, text);
        HandleClose(file);
    }
}

// Text whose wide form cannot be had from the heap (a profile or response
// file of hundreds of MB) is refused with a log line: the caller gets an
// empty text, never "Out of memory" or an assertion.
TEST(Standalone, TextThatDoesNotFitIsRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"ansi", std::string(4096, 'a')},
        {"utf-16 big-endian", "\xFE\xFF" + std::string(4094, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = TestPath(L"big-text.txt");
        WriteWhole(path, c.bytes);
        HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);  // read while the heap still gives
        ASSERT_EQ(bytes, 4096u);
        LogCapture log;
        // Set only now, with the raw contents already loaded and locked and the log capture in
        // place, so that the wide copy is what fails to fit.
        MemSetMayFailLimit(1024);
        const wchar_t* text = (const wchar_t*)FileLockText(file, &bytes);
        MemSetMayFailLimit(0);
        // Just the mark: a caller still gets a valid, terminated text and must unlock it like any
        // other.
        EXPECT_EQ(bytes, 2u);
        EXPECT_EQ(text[0], 0xFEFF);
        EXPECT_EQ(text[1], 0);
        EXPECT_TRUE(log.Has(LOG_FAILURE, L"Text of 4096 bytes does not fit in memory"));
        FileUnlock(file, text);
        // The refusal isn't remembered: once the limit is lifted, the same handle gives the full
        // text. 4096 single bytes widen to 8192 plus 2 for the mark, while the UTF-16 file already
        // counts its mark within the 4096.
        text = (const wchar_t*)FileLockText(file, &bytes);
        EXPECT_EQ(bytes, c.bytes[0] == 'a' ? 8194u : 4096u);  // the mark, then the text
        FileUnlock(file, text);
        // The raw lock was held throughout and must go before the handle is closed, or the close
        // would assert.
        FileUnlock(file, data);
        HandleClose(file);
    }
}

TEST(Standalone, WriteReplacesTheContents) {
    std::wstring path = TestPath(L"write.bin");
    WriteWhole(path, "0123456789");
    HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(LockAll(file), "0123456789");
    FileWrite(file, "abcd", 4);  // shorter: the tail goes when the file closes
    EXPECT_EQ(LockAll(file), "abcd");
    FileWrite(file, "ABCDEFGHIJKLMNOPQRST", 20);
    // A write replaces the whole contents and doesn't append, so after 20 bytes these 3 are all
    // that remains, both for a lock and on disk after the close.
    FileWrite(file, "xyz", 3);
    EXPECT_EQ(LockAll(file), "xyz");
    HandleClose(file);
    EXPECT_EQ(ReadWhole(path), "xyz");

    // Created when missing.
    std::wstring fresh = TestPath(L"fresh.bin");
    // Removes what an earlier run may have left, so that the open really has to create the file.
    DeleteFileW(fresh.c_str());
    file = FileOpenPath(fresh.c_str(), FILE_OPEN_WRITE | FILE_OPEN_SAFE_REPLACE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "new", 3);
    HandleClose(file);
    EXPECT_EQ(ReadWhole(fresh), "new");
}

// Two misuses that must stop at an assertion: closing a handle while a lock on it is held, and
// writing through a handle opened for reading only.
TEST(Standalone, LockWithHeldLockAsserts) {
    std::wstring path = TestPath(L"held.bin");
    WriteWhole(path, "held");
    // Leaves paths in the file table.
    EXPECT_ASSERTION_EXIT(
        {
            HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ, nullptr);
            uint32_t bytes;
            FileLock(file, &bytes);
            HandleClose(file);
        },
        "!m_lockCount");
    // Leaves paths in the file table.
    EXPECT_ASSERTION_EXIT(
        {
            HFile file = FileOpenPath(path.c_str(), FILE_OPEN_READ, nullptr);
            FileWrite(file, "x", 1);
        },
        "m_flags & FILE_OPEN_WRITE");
}

}  // namespace
