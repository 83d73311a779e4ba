// The archive manager and the file layer over data archives, under Wine with
// real worker threads and files.
#include "vxtest.h"
#include "../filelayer/fltest.h"
#include "base/compress/cmpapi.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/exe/exemanager.h"
#include "base/rtl/prop.h"

#include <windows.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Deterministic data of a chosen compressibility.
struct Rng {
    uint32_t state;
    // Wraps modulo 2^32. The lowest bit of the state merely alternates and its neighbours repeat
    // soon after, so the low 8 bits are dropped and callers get 24 bits.
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// KIND_COUNT is the number of kinds, for picking one with `% KIND_COUNT`; a new kind goes in front
// of it.
enum Kind { KIND_RANDOM, KIND_TEXT, KIND_ZERO, KIND_MIXED, KIND_COUNT };

// The same arguments give the same bytes, so tests build the expected contents again at the check
// instead of keeping them.
std::string MakeData(uint32_t seed, size_t bytes, Kind kind) {
    // The odd multiplier spreads neighbouring seeds over the whole range and keeps their states
    // distinct; the 1 gives seed 0 a state other than zero.
    Rng rng{seed * 2654435761u + 1};
    std::string data(bytes, '\0');
    static const char* words[] = {"archive ", "stream ", "file ", "the ", "of ", "Vexholm ", "map ", "model "};
    size_t i = 0;
    while (i < bytes) {
        // Mixed data changes every 4096 bytes, starting with text: bytes 0 to 4095 are words, 4096
        // to 8191 random. A word begun before the boundary is finished past it, by up to 7
        // characters.
        bool random = kind == KIND_RANDOM || (kind == KIND_MIXED && (i / 4096) % 2);
        if (kind == KIND_ZERO) {
            // The string was built full of zeros, so nothing is left to write.
            i = bytes;
        } else if (random) {
            data[i++] = (char)rng.Next();
        } else {
            // The 8 must match the length of `words`.
            const char* w = words[rng.Next() % 8];
            // The last word is cut where the data ends, so the result has exactly `bytes` bytes.
            for (; *w && i < bytes; ++w)
                data[i++] = *w;
        }
    }
    return data;
}

// The manager object behind a handle, for the ExeArchive functions that take it directly. The cast
// is unchecked, so pass only archive handles.
ExeArchiveFile* Mgr(HArchive archive) { return (ExeArchiveFile*)FileGetSource(archive); }

HArchive OpenArchive(const std::wstring& path, unsigned flags = FILE_OPEN_READ | FILE_OPEN_WRITE) {
    // Starts at a value that is not FILE_SUCCESS, so the check below shows that the open really
    // wrote it. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; a failed open is reported and the caller goes on with a null handle.
    unsigned error = 99;
    HArchive archive = ArchiveOpen(path.c_str(), flags, &error, nullptr);
    EXPECT_TRUE(archive);
    EXPECT_EQ(error, FILE_SUCCESS);
    return archive;
}

// Tests use the file by its path right afterwards, with ReadWhole or a CreateFileW that shares
// nothing, so this waits for the path after giving up the handle. It is meant for the last handle;
// other handles are closed with HandleClose alone.
void CloseArchive(HArchive archive, const std::wstring& path) {
    HandleClose(archive);
    WaitClosed(path);
}

void Write(HArchive archive, uint32_t fileId, const std::string& data, unsigned stream = 0) {
    // A failed ASSERT here leaves only this helper, not the calling test. The result of the write
    // is not checked; tests find out by reading back.
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
}

// "<absent>" when the stream does not open.
std::string Read(HArchive archive, uint32_t fileId, unsigned stream = 0) {
    // A corrupt stream opens and then locks empty, so "" stands for an empty stream or a corrupt
    // one; tests that care also look at the log.
    unsigned error = 0;
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!file)
        return error == FILE_ERROR_NOT_FOUND ? "<absent>" : "<error>";
    std::string data = LockAll(file);
    HandleClose(file);
    return data;
}

ArchiveFileListEntry Entry(HArchive archive, uint32_t fileId, unsigned stream = 0) {
    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList(Mgr(archive), &list);
    for (const ArchiveFileListEntry& e : list)
        if (e.lowestFileId <= fileId && fileId <= e.highestFileId && e.stream == stream)
            return e;
    // All zero when nothing matches; callers test the offset against 0 to notice that.
    return ArchiveFileListEntry{};
}

std::string Compress(const std::string& data) {
    // The buffer is as long as the input and is then cut to the size the compressor reports. Tests
    // use this to foretell what the archive stores.
    std::string out(data.size(), '\0');
    unsigned bytes = 0;
    CmpCompress(&out[0], &bytes, data.data(), (unsigned)data.size(), nullptr, 0, 0);
    out.resize(bytes);
    return out;
}

std::string Trailer(std::initializer_list<uint16_t> words) {
    std::string t;
    for (uint16_t w : words)
        t.append((const char*)&w, 2);
    return t;
}

// A path where no file is.
std::wstring NewPath(const wchar_t* name) {
    std::wstring path = TestPath(name);
    // The result is ignored, as there is usually no file. One left by an earlier run would be
    // opened as an existing archive with its old contents.
    DeleteFileW(path.c_str());
    return path;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { path = NewPath(L"test.dat"); }
    std::wstring path;
};

// Compression has to save more than its own cost: a compressed stream carries an 8-byte trailer
// with its size. One input packs to 93..96 bytes, which with the trailer is 101 or more and no
// gain over 100; the other packs to 38..42 and is stored in 46..50.
TEST_F(ArchiveTest, RawOrCompressedByWhatCompressionSaves) {
    // Inputs of 100 bytes by how much they compress.
    std::string saves5, saves60;
    // Searches for inputs rather than fixing them, so the test does not hang on the exact output
    // of the compressor. The loop ends once both are found; the asserts below catch a search that
    // found neither.
    for (uint32_t seed = 0; seed < 5000 && (saves5.empty() || saves60.empty()); ++seed) {
        Rng rng{seed};
        // The first `distinct` bytes are random and the rest repeats them, so the more there are,
        // the worse the input packs.
        size_t distinct = rng.Next() % 100;
        std::string data = MakeData(seed, distinct, KIND_RANDOM);
        // Doubles the data until it is 100 long: 30 bytes become 60, then 100. With no random
        // bytes at all it starts from a single 'x'.
        while (data.size() < 100)
            data += data.empty() ? std::string(1, 'x') : data.substr(0, std::min<size_t>(data.size(), 100 - data.size()));
        size_t packed = Compress(data).size();
        if (packed >= 93 && packed <= 96 && saves5.empty())
            saves5 = data;
        if (packed >= 38 && packed <= 42 && saves60.empty())
            saves60 = data;
    }
    ASSERT_FALSE(saves5.empty());
    ASSERT_FALSE(saves60.empty());
    HArchive archive = OpenArchive(path);
    Write(archive, 10, saves5);
    Write(archive, 11, saves60);
    Write(archive, 12, "");
    EXPECT_EQ(Entry(archive, 10).bytes, 100u) << "saving under 8 bytes: stored raw";
    EXPECT_EQ(Entry(archive, 11).bytes, Compress(saves60).size() + 8) << "block and trailer";
    EXPECT_EQ(Read(archive, 10), saves5);
    EXPECT_EQ(Read(archive, 11), saves60);
    EXPECT_EQ(Read(archive, 12), "");
    // Stored raw on request.
    HFile file = FileOpenStream(archive, 13, 0, FILE_OPEN_WRITE, nullptr);
    ExeOpenStream* opened = nullptr;
    // The same bytes that were packed as file 11 keep their 100 bytes here, because the flag
    // overrides the choice. The stream this call opens is handed back in `opened` and has to be
    // closed through the manager.
    ExeArchiveWriteFile(Mgr(archive), 13, 0, saves60.data(), 100, EXE_WRITE_RAW, &opened);
    ExeArchiveCloseFile(Mgr(archive), &opened);
    HandleClose(file);
    EXPECT_EQ(Entry(archive, 13).bytes, 100u);
    CloseArchive(archive, path);
}

// A trailer is a row of records, each a length word that counts its own 4 bytes of header, a type
// word and a payload. Type 0x8001 holds the unpacked size. An unknown type is skipped unless its
// top bit is set, which makes it mandatory and the stream corrupt. Without a size record the block
// is returned as it is stored.
TEST_F(ArchiveTest, TrailerRecords) {
    std::string data = MakeData(7, 5000, KIND_TEXT);
    std::string block = Compress(data);
    // Were the block no shorter than the data, it might be the data itself, and the cases that
    // expect `block` could not be told from those that expect `data`.
    ASSERT_LT(block.size(), data.size());
    // The size goes in as two words, low first: 5000 is 0x1388, so lo is 0x1388 and hi is 0.
    uint16_t lo = (uint16_t)data.size(), hi = (uint16_t)(data.size() >> 16);
    std::string sizeRecord = Trailer({8, 0x8001, lo, hi});
    // The lengths decide the outcome. In "record over the size record" the length 12 covers its
    // own 4 bytes and the 8 of the size record, which is thus skipped as payload and the block
    // comes back packed. With 14 the record reaches 2 bytes past the trailer, which is corrupt.
    struct Case {
        const char* name;
        std::string trailer;
        std::string expected;  // "" = corrupt
    } cases[] = {
        {"size", sizeRecord, data},
        {"optional record first", Trailer({4, 0x0002}) + sizeRecord, data},
        {"optional record with payload", Trailer({6, 0x0002, 0}) + sizeRecord, data},
        {"mandatory unknown", Trailer({4, 0x8002}) + sizeRecord, ""},
        {"size record of 12 bytes", Trailer({12, 0x8001, lo, hi, 0, 0}), ""},
        {"record overruns", Trailer({14, 0x0002}) + sizeRecord, ""},
        {"record over the size record", Trailer({12, 0x0002}) + sizeRecord, block},
        {"record under 4 bytes", Trailer({2, 0x0002}) + sizeRecord, ""},
        {"bytes left over", sizeRecord + Trailer({0}), ""},
        {"size beyond memory", Trailer({8, 0x8001, 0xFFFF, 0xFFFF}), ""},
        {"size no memory holds", Trailer({8, 0x8001, 0x0000, 0x7FFF}), ""},
        {"cut block", sizeRecord, ""},
        {"no size record", Trailer({4, 0x0002}), block},
    };
    HArchive archive = OpenArchive(path);
    // Each case gets its own id, so the warning looked for names that case alone: the first is
    // 100, "File 0x64".
    uint32_t fileId = 100;
    for (const Case& c : cases) {
        std::string stored = block + c.trailer;
        // Found by its name, so renaming the case in the table would quietly store the whole
        // block. The trailer still promises 5000 bytes while the block ends after 40.
        if (!strcmp(c.name, "cut block"))
            stored = block.substr(0, 40) + c.trailer;
        // Stores the bytes as given, without compressing them or adding a trailer; the last
        // argument tells how many bytes at the end are trailer.
        ExeArchiveWriteRaw(Mgr(archive), fileId, 0, stored.data(), (uint32_t)stored.size(), (uint32_t)c.trailer.size());
        LogCapture log;
        HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_READ, nullptr);
        // Even a corrupt stream opens. The damage shows only at the lock, which gives no bytes and
        // logs the warning.
        ASSERT_TRUE(file) << c.name;
        uint32_t bytes = 0;
        const void* first = FileLock(file, &bytes);
        EXPECT_EQ(std::string((const char*)first, bytes), c.expected) << c.name;
        char line[64];
        sprintf(line, "File 0x%x stream 0x0 is corrupt", fileId);
        std::wstring wline(line, line + strlen(line));
        // Checks both ways: a corrupt case must warn and a good one must not.
        EXPECT_EQ(log.Has(LOG_WARNING, wline.c_str()), c.expected.empty()) << c.name;
        // Decompressed once: later locks get the same buffer.
        uint32_t again = 0;
        // Taken while the first lock is still held, so an equal pointer means a shared buffer and
        // not memory that was freed and handed out again. Each lock has its own unlock.
        const void* second = FileLock(file, &again);
        EXPECT_EQ(second, first) << c.name;
        EXPECT_EQ(again, bytes);
        FileUnlock(file, second);
        FileUnlock(file, first);
        HandleClose(file);
        ++fileId;
    }
    CloseArchive(archive, path);
}

TEST_F(ArchiveTest, FlippedStoredByteLocksEmptyAndRepairsAtNextOpen) {
    HArchive archive = OpenArchive(path);
    std::string data = MakeData(3, 20000, KIND_TEXT);
    Write(archive, 5, data);
    Write(archive, 6, "intact");
    // Read while the archive is open, since the flip below goes straight to the bytes of the file
    // and needs to know where the stream lies.
    uint64_t offset = Entry(archive, 5).offset;
    ASSERT_TRUE(offset);
    CloseArchive(archive, path);

    // Shares nothing, so this works only once the archive has let go of the file.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // SetFilePointer takes the upper half of the position through this variable and writes the new
    // upper half back, so it still holds the right value for the second call.
    LONG high = (LONG)(offset >> 32);
    SetFilePointer(f, (LONG)(offset + 10), &high, FILE_BEGIN);
    char byte;
    DWORD n;
    ReadFile(f, &byte, 1, &n, nullptr);
    // Flipping a bit changes the byte whatever it was; a fixed value might happen to be there
    // already.
    byte ^= 0x40;
    // The read moved the position on by one byte, so go back before writing.
    SetFilePointer(f, (LONG)(offset + 10), &high, FILE_BEGIN);
    WriteFile(f, &byte, 1, &n, nullptr);
    CloseHandle(f);

    {
        // Read-only: nothing can be marked for repair.
        LogCapture log;
        archive = OpenArchive(path, FILE_OPEN_READ);
        EXPECT_EQ(Read(archive, 5), "");
        EXPECT_TRUE(log.Has(LOG_WARNING, L"File 0x5 stream 0x0 is corrupt"));
        CloseArchive(archive, path);
    }
    {
        LogCapture log;
        // This open must not repair: the read-only one before it found the damage but could not
        // record it. The read below finds it again and this time marks the stream, which the next
        // open acts on.
        archive = OpenArchive(path);
        EXPECT_FALSE(log.Has(LOG_NOTE, L"Repairing corrupt archive"));
        EXPECT_EQ(Read(archive, 5), "");
        EXPECT_TRUE(log.Has(LOG_WARNING, L"File 0x5 stream 0x0 is corrupt"));
        EXPECT_EQ(Read(archive, 6), "intact");
        CloseArchive(archive, path);
    }
    LogCapture log;
    archive = OpenArchive(path);
    EXPECT_TRUE(log.Has(LOG_NOTE, L"Repairing corrupt archive"));
    // Repairing drops the damaged stream rather than restoring it, and leaves its neighbour alone.
    EXPECT_EQ(Read(archive, 5), "<absent>");
    EXPECT_EQ(Read(archive, 6), "intact");
    CloseArchive(archive, path);
    // Opened once more to see that the repair itself was saved and the mark is gone.
    archive = OpenArchive(path);
    EXPECT_FALSE(log.Has(LOG_NOTE, L"Repairing corrupt archive")) << "repaired once";
    CloseArchive(archive, path);
}

TEST_F(ArchiveTest, TwoThousandFilesSurviveCloseAndReopen) {
    const uint32_t FILES = 2000;
    const size_t MIB = 1 << 20;
    // Mostly small files, a few up to 4 MiB, every kind of contents.
    std::vector<size_t> sizes(FILES);
    Rng rng{42};
    for (uint32_t i = 0; i < FILES; ++i) {
        // The fourth power favours small files: r is in 0..1 without 1, and r = 0.5 gives 256 KiB
        // / 16 = 16 KiB, so half of the files are at most about that size.
        double r = (rng.Next() & 0xFFFF) / 65536.0;
        sizes[i] = (size_t)(r * r * r * r * 256 * 1024);
    }
    // Sizes around the 8 bytes of the trailer, and sizes at and just off whole MiBs.
    const size_t big[] = {0, 1, 7, 8, 9, 4 * MIB, 4 * MIB - 1, 3 * MIB + 5, 2 * MIB, MIB + 3};
    for (size_t i = 0; i < sizeof(big) / sizeof(big[0]); ++i)
        sizes[i * 197] = big[i];

    HArchive archive = OpenArchive(path);
    for (uint32_t i = 0; i < FILES; ++i)
        Write(archive, 1000 + i * 3, MakeData(i, sizes[i], (Kind)(i % KIND_COUNT)));
    CloseArchive(archive, path);

    // Opened anew, so the contents and the table have to come from the file.
    archive = OpenArchive(path, FILE_OPEN_READ);
    unsigned raw = 0, packed = 0;
    for (uint32_t i = 0; i < FILES; ++i) {
        std::string expected = MakeData(i, sizes[i], (Kind)(i % KIND_COUNT));
        std::string got = Read(archive, 1000 + i * 3);
        ASSERT_EQ(got.size(), expected.size()) << i;
        // Compared inside ASSERT_TRUE, as ASSERT_EQ would print both strings, up to 4 MiB each, on
        // a mismatch.
        ASSERT_TRUE(got == expected) << i;
        // Adds one to whichever counter the condition picks. Tiny files are left out, as they may
        // be stored either way whatever their kind.
        if (sizes[i] > 100)
            ++(Entry(archive, 1000 + i * 3).bytes < sizes[i] ? packed : raw);
    }
    // A quarter of the files are random and should stay raw, about 500 of 2000; the bound of 250
    // leaves room for the tiny ones. The other three kinds should mostly pack.
    EXPECT_GT(raw, FILES / 8);
    EXPECT_GT(packed, FILES / 2);
    CloseArchive(archive, path);
}

TEST_F(ArchiveTest, RelinkAndDeleteWhileOpenOnAnotherThread) {
    HArchive archive = OpenArchive(path);
    Write(archive, 100, "one hundred");
    Write(archive, 200, "two hundred");
    // Both handles are opened before the other thread changes what their ids mean, and must go on
    // giving the contents of the files they were opened on.
    HFile held = FileOpenStream(archive, 100, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(held);
    HFile heldWriter = FileOpenStream(archive, 200, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(heldWriter);

    std::thread other([&] {
        ArchiveDeleteFile(archive, 100);
        Write(archive, 100, "a new hundred");  // may take the freed entry
        // The first id becomes another name for the file of the second, so 200 lets go of "two
        // hundred" and names the new file 100.
        ExeArchiveLinkFile(Mgr(archive), 200, 100);
        Write(archive, 300, "three hundred");
    });
    // Joined before the checks, so they see the finished state and the order is the same on each
    // run.
    other.join();
    FileIsReady(held);  // its id is gone: no assertion, whether or not the read is done
    EXPECT_EQ(LockAll(held), "one hundred");
    EXPECT_TRUE(FileIsReady(held)) << "the lock waited for the read";
    EXPECT_EQ(LockAll(heldWriter), "two hundred");
    EXPECT_EQ(Read(archive, 100), "a new hundred");
    EXPECT_EQ(Read(archive, 200), "a new hundred");
    // A write through the old handle goes to the id as it is now.
    FileWrite(heldWriter, "written", 7);
    EXPECT_EQ(LockAll(heldWriter), "written");
    EXPECT_EQ(Read(archive, 200), "written");
    EXPECT_EQ(Read(archive, 100), "written") << "still linked";
    HandleClose(held);
    HandleClose(heldWriter);
    EXPECT_EQ(Read(archive, 300), "three hundred");
    CloseArchive(archive, path);
}

// Every payload names itself and carries its CRC, so a reader can check
// whatever version it finds.
std::string SoakPayload(uint32_t fileId, uint32_t serial, size_t bytes) {
    // The 12 bytes in front are id, serial and CRC and replace generated data; the CRC covers just
    // what follows them.
    std::string data = MakeData(fileId * 7919 + serial, bytes + 12, (Kind)(serial % KIND_COUNT));
    memcpy(&data[0], &fileId, 4);
    memcpy(&data[4], &serial, 4);
    uint32_t crc = CrcCompute(0, data.data() + 12, data.size() - 12);
    memcpy(&data[8], &crc, 4);
    return data;
}

// Does not compare the id in the payload with the one read, because links let an id show a payload
// written for another. Anything under 12 bytes fails, which covers an empty, corrupt or "<error>"
// result.
bool SoakCheck(const std::string& data) {
    if (data.size() < 12)
        return false;
    uint32_t crc;
    memcpy(&crc, &data[8], 4);
    return crc == CrcCompute(0, data.data() + 12, data.size() - 12);
}

TEST_F(ArchiveTest, EightThreadSoak) {
    HArchive archive = OpenArchive(path);
    const uint32_t IDS = 64;
    for (uint32_t id = 1; id <= IDS; ++id)
        Write(archive, id, SoakPayload(id, 0, 100));
    // The threads only count what is wrong and the test judges it after the join.
    std::atomic<unsigned> bad{0}, ops{0};
    DWORD stop = GetTickCount() + 3000;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // A seed for each thread: its choices come in the same order on each run, though how
            // the threads interleave does not.
            Rng rng{t + 1};
            // The signed difference keeps working when the tick count wraps past 2^32 during the
            // run.
            for (uint32_t serial = 1; (int)(GetTickCount() - stop) < 0; ++serial) {
                uint32_t id = 1 + rng.Next() % IDS;
                // Of eight draws two write, one links, one deletes and four read.
                switch (rng.Next() % 8) {
                    case 0:
                    case 1:
                        Write(archive, id, SoakPayload(id, serial, rng.Next() % 40000));
                        break;
                    case 2:
                        // The other id may be deleted by now or be the same one, so the result is
                        // not looked at.
                        ExeArchiveLinkFile(Mgr(archive), id, 1 + rng.Next() % IDS);
                        break;
                    case 3:
                        ArchiveDeleteFile(archive, id);
                        break;
                    default: {
                        HFile file = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
                        // Another thread may just have deleted the id, so a failed open is no
                        // error. What does open must be one whole version, never a mixture.
                        if (file) {
                            if (!SoakCheck(LockAll(file)))
                                ++bad;
                            HandleClose(file);
                        }
                    }
                }
                ++ops;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0u);
    // Guards against a run that passes because the threads hardly did anything.
    EXPECT_GT(ops.load(), 100u);
    CloseArchive(archive, path);

    LogCapture log;
    archive = OpenArchive(path, FILE_OPEN_READ);
    EXPECT_FALSE(log.Has(LOG_NOTE, L"Repairing corrupt archive"));
    for (uint32_t id = 1; id <= IDS; ++id) {
        std::string data = Read(archive, id);
        // An id may have ended up deleted, but what is there must be whole.
        EXPECT_TRUE(data == "<absent>" || SoakCheck(data)) << id;
    }
    EXPECT_TRUE(log.Lines().empty());
    CloseArchive(archive, path);
}

TEST_F(ArchiveTest, OpenErrorsAndSharing) {
    unsigned error = 0;
    std::wstring junk = TestPath(L"junk.dat");
    WriteWhole(junk, std::string(5000, 'j'));
    EXPECT_FALSE(ArchiveOpen(junk.c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(error, FILE_ERROR_NOT_ARCHIVE);
    EXPECT_EQ(ReadWhole(junk), std::string(5000, 'j')) << "left as it was";

    HArchive archive = OpenArchive(path);
    // A reader may join an archive that is open for writing, and both handles lead to the same
    // manager.
    HArchive again = OpenArchive(path, FILE_OPEN_READ);
    EXPECT_EQ(FileGetSource(archive), FileGetSource(again));
    EXPECT_FALSE(FileOpenPath(path.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_SHARING) << "open as an archive already";
    // Not the last handle, so there is nothing to wait for: the archive stays open through the
    // first.
    HandleClose(again);
    CloseArchive(archive, path);

    // An archive opened read-only cannot be shared by a writer.
    archive = OpenArchive(path, FILE_OPEN_READ);
    EXPECT_FALSE(ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr));
    EXPECT_EQ(error, FILE_ERROR_SHARING);
    CloseArchive(archive, path);
}

// Stand-ins for the platform's file operations that keep the keys of the
// flushes and can fail the blocking writes.
namespace creation {
// A key is waited for together with the file it was queued on, so both are kept.
struct FlushKey {
    OsFile*  file;
    unsigned key;
};
std::vector<FlushKey> s_flushes;
bool s_failSyncWrites;

unsigned Write(OsFile* file, const void* buffer, uint64_t offset, unsigned bytes, unsigned flags, uintptr_t user,
               FileOpInfo* result) {
    // Just the blocking writes fail, with no bytes done and the error in the result; queued writes
    // go on to the platform.
    if ((flags & FILE_QUEUE_SYNC) && s_failSyncWrites) {
        result->bytesDone = 0;
        result->error = ERROR_DISK_FULL;
        return 0;
    }
    return ExeFileIoPlatform().write(file, buffer, offset, bytes, flags, user, result);
}

unsigned Flush(OsFile* file, unsigned notify, uint64_t finalSize, uintptr_t user) {
    // Goes to the platform first, since its return value is the key to be kept.
    unsigned key = ExeFileIoPlatform().flush(file, notify, finalSize, user);
    s_flushes.push_back({file, key});
    return key;
}

ExeFileIo Io() {
    // Starts from a copy of the platform's table, so everything but these two operations behaves
    // as usual.
    ExeFileIo io = ExeFileIoPlatform();
    io.write = Write;
    io.flush = Flush;
    return io;
}
}  // namespace creation

// A new archive is reported created once its first commit (the table, a
// flush, the header, a flush) is on disk; one whose header cannot be written
// is refused, and the file stays as it was.
TEST_F(ArchiveTest, ANewArchiveIsOnDiskBeforeItsOpenReturns) {
    // Handed over by pointer and used for as long as it is set, so it must not live on the stack.
    static const ExeFileIo io = creation::Io();
    creation::s_flushes.clear();
    creation::s_failSyncWrites = false;
    ExeFileSetIo(&io);
    HArchive archive = OpenArchive(path);
    // Taken right after the open, so it holds what the creation queued and nothing later. The wait
    // of 0 below asks whether each flush is done without giving it time to finish.
    std::vector<creation::FlushKey> flushes = creation::s_flushes;
    ASSERT_GE(flushes.size(), 2u);
    for (const creation::FlushKey& f : flushes)
        EXPECT_TRUE(ExeFileIoPlatform().waitOp(f.file, f.key, 0)) << "a flush still queued";
    EXPECT_TRUE(ExeArchiveGetWriteStats(Mgr(archive)).settled);
    CloseArchive(archive, path);

    const std::wstring refused = NewPath(L"refused.dat");
    creation::s_failSyncWrites = true;
    LogQueueReader* log = LogQueueOpen(0);
    unsigned error = 99;
    EXPECT_EQ(ArchiveOpen(refused.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_ARCHIVE);
    bool logged = false;
    unsigned severity;
    while (const wchar_t* line = LogQueueRead(log, &severity))
        logged |= wcsstr(line, L"A new archive's header could not be written") != nullptr;
    EXPECT_TRUE(logged);
    LogQueueClose(log);
    WaitClosed(refused);
    // Must come before the last open below: `s_failSyncWrites` is still set, and with these
    // procedures in place that open would be refused too.
    ExeFileSetIo(nullptr);
    EXPECT_EQ(TestReadFile(refused), "");
    CloseArchive(OpenArchive(refused), refused);  // a later open makes it an archive
}

namespace lastclose {
volatile LONG s_spins;
unsigned KeepTheToken(unsigned, unsigned) {
    InterlockedIncrement(&s_spins);
    return 0;  // never waits: this worker keeps the idle procedures
}

// Lives on the stack of the test, which hands its address to the completion and waits for `closed`
// before letting go of it.
struct CloseInCompletion {
    HArchive archive;
    HANDLE   go, closed;
};

void CloseFromCompletion(OsFile*, unsigned, FileOpInfo* info, void**) {
    // The notification queued by the test carries the address of its struct as user value; a
    // completion without one is not meant for this.
    CloseInCompletion* c = (CloseInCompletion*)info->user;
    if (!c)
        return;
    // Holds this worker until the writes are queued behind it. The time limit keeps a broken run
    // from hanging.
    WaitForSingleObject(c->go, 30000);
    HandleClose(c->archive);
    SetEvent(c->closed);
}
}  // namespace lastclose

// The last handle of an archive closed in a file completion procedure while
// the archive's writes are queued behind it: only this worker could run them
// (the other keeps the idle procedures), so the close must not wait for them.
// The archive goes with its last operation, and the writes are committed.
TEST_F(ArchiveTest, TheLastCloseInACompletionWhileWritesAreQueuedReturns) {
    HArchive archive = OpenArchive(path);
    ExeIdleProcAdd(lastclose::KeepTheToken);
    // Going on only once the count moves proves that a worker is inside the idle procedures.
    // Otherwise both might be free, and the other one could run the writes.
    const LONG spins = lastclose::s_spins;
    for (int i = 0; i < 30000 && lastclose::s_spins == spins; ++i)
        Sleep(1);
    ASSERT_NE(lastclose::s_spins, spins) << "no worker runs the idle procedures";

    lastclose::CloseInCompletion c = {archive, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unsigned error;
    const std::wstring markerPath = NewPath(L"marker.bin");
    OsFile* marker = OsFileOpen(markerPath.c_str(), lastclose::CloseFromCompletion, &error, OS_FILE_WRITE_REQUIRED, 0,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(marker);
    // Occupies the remaining worker: its completion runs CloseFromCompletion, which waits for
    // `go`.
    FileQueueNotify(marker, 1, (uintptr_t)&c);
    // Queued while the completion waits for `go`: the writes lie behind it.
    const std::string data = MakeData(7, 30000, KIND_MIXED);
    Write(archive, 100, data);
    // Only after the write, as the completion closes the handle the write uses.
    SetEvent(c.go);
    const bool returned = WaitForSingleObject(c.closed, 30000) == WAIT_OBJECT_0;
    // Removed before the assert, which would leave the test at once with the worker still
    // spinning.
    ExeIdleProcRemove(lastclose::KeepTheToken);
    ASSERT_TRUE(returned) << "the close waited for writes only its own worker could run";
    // The close came back before the writes had run, so the file is still in use for a while.
    WaitClosed(path);
    FileClose(marker, IO_FILE_DONT_TRUNCATE);
    CloseHandle(c.go);
    CloseHandle(c.closed);

    HArchive reopened = OpenArchive(path, FILE_OPEN_READ);
    EXPECT_TRUE(Read(reopened, 100) == data);
    CloseArchive(reopened, path);
}

// A client reopens its archive right after closing it (after a patch, say):
// the close has finished its commit and let go of the file, which is opened
// without sharing.
TEST_F(ArchiveTest, CloseLetsGoOfTheFileBeforeItReturns) {
    const uint32_t ROUNDS = 60;
    for (uint32_t i = 0; i < ROUNDS; ++i) {
        unsigned error = 99;
        // The first round creates the archive and the later ones open what the round before left.
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(archive) << "round " << i << ", error " << error;
        Write(archive, 100 + i, MakeData(i, 20000, KIND_MIXED));
        HFile file = FileOpenStream(archive, 100 + i, 0, FILE_OPEN_READ, nullptr);
        // The open stream keeps the archive alive, so closing `file` below is the last close and
        // the one that has to finish the commit.
        HandleClose(archive);
        EXPECT_TRUE(ExeFileIsOpen(path.c_str())) << "a file handle still holds the archive";
        HandleClose(file);
        // No WaitClosed here, since the point is that nothing is left to wait for.
        ASSERT_FALSE(ExeFileIsOpen(path.c_str())) << "round " << i;
        // Sharing nothing, this open fails while any other handle to the file exists. It must be
        // closed again before the next round for the same reason.
        HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(raw, INVALID_HANDLE_VALUE) << "round " << i << ", error " << GetLastError();
        CloseHandle(raw);
    }
    HArchive archive = OpenArchive(path, FILE_OPEN_READ);
    for (uint32_t i = 0; i < ROUNDS; ++i)
        ASSERT_TRUE(Read(archive, 100 + i) == MakeData(i, 20000, KIND_MIXED)) << i;
    CloseArchive(archive, path);
}

// Space freed before a close is found again when the archive is next opened:
// a client that deletes and writes between restarts keeps its archive's size.
TEST_F(ArchiveTest, SpaceFreedBeforeACloseIsReusedAfterTheReopen) {
    // Random data does not compress, so the gaps left behind are about as long as these numbers
    // say.
    const std::string small = MakeData(1, 60000, KIND_RANDOM), large = MakeData(2, 90000, KIND_RANDOM);
    HArchive archive = OpenArchive(path);
    // Files 10, 11 and 12 are kept. They stand before, between and behind the two that are
    // deleted, so the two gaps cannot join and neither lies at the end of the data.
    Write(archive, 10, MakeData(3, 5000, KIND_RANDOM));
    Write(archive, 1, small);
    Write(archive, 11, MakeData(4, 5000, KIND_RANDOM));
    Write(archive, 2, large);
    Write(archive, 12, MakeData(5, 5000, KIND_RANDOM));
    const uint64_t smallAt = Entry(archive, 1).offset, largeAt = Entry(archive, 2).offset;
    ASSERT_NE(smallAt, 0u);
    ASSERT_NE(largeAt, 0u);
    // One through the archive manager, one through the file layer's path of the id.
    ArchiveSetDefault(archive);
    EXPECT_TRUE(ArchiveDeleteFile(archive, 1));
    wchar_t idPath[4];
    FileIdToPath(2, 0, idPath);
    unsigned error = 0;
    EXPECT_TRUE(FileDeletePath(idPath, &error));
    CloseArchive(archive, path);
    // The size with both gaps in it, to compare with the size after the write.
    const std::string before = ReadWhole(path);

    // One write after the reopen (a second could meet the first one's
    // commit, whose table copy may take a gap first).
    archive = OpenArchive(path);
    // Set again because the default went away when the archive was closed, and `idPath` is looked
    // up in the default.
    ArchiveSetDefault(archive);
    HFile file = FileOpenPath(idPath, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, large.data(), (uint32_t)large.size());
    HandleClose(file);
    // It lands in the gap its predecessor left (which the released copies of
    // the table before it may have widened), not behind the data.
    EXPECT_LE(Entry(archive, 2).offset, largeAt);
    // The 60000 bytes freed in front of file 11 cannot hold 90000, so the new place must lie
    // behind that gap.
    EXPECT_GT(Entry(archive, 2).offset, smallAt);
    CloseArchive(archive, path);
    EXPECT_LE(ReadWhole(path).size(), before.size());

    archive = OpenArchive(path, FILE_OPEN_READ);
    EXPECT_TRUE(Read(archive, 2) == large);
    EXPECT_EQ(Read(archive, 1), "<absent>");
    CloseArchive(archive, path);
}

TEST_F(ArchiveTest, DefaultArchiveAndPathsOfIds) {
    ASSERT_TRUE(PropIsDefault());
    HArchive archive = OpenArchive(path);
    ArchiveSetDefault(archive);
    wchar_t idPath[4];
    FileIdToPath(77, 3, idPath);
    HFile file = FileOpenPath(idPath, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "ansi text", 9);
    HandleClose(file);
    // A null archive means the default one. Existence is asked for each stream: 3 was written, 0
    // was not.
    EXPECT_TRUE(ArchiveFileExists(nullptr, idPath));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 77, 3));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 77, 0));
    file = FileOpenPath(idPath, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    const wchar_t* text = (const wchar_t*)FileLockText(file, &bytes);
    // The text lock gives UTF-16 with a byte order mark in front, so 9 ANSI characters become 10
    // units or 20 bytes.
    EXPECT_EQ(std::wstring(text, bytes / 2), std::wstring(L"\xFEFF" L"ansi text"));
    FileUnlock(file, text);
    HandleClose(file);
    file = FileOpen(1234, FILE_OPEN_READ, nullptr);
    EXPECT_FALSE(file);
    unsigned error = 0;
    EXPECT_FALSE(FileOpenStream(nullptr, 1234, 0, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

    // Neither value is a right answer, so the checks show that the call wrote both. A failed call
    // writes too and sets them to 0, as the end of this test checks.
    uint32_t lowest = 9, highest = 9;
    EXPECT_TRUE(ExeArchiveLinkFile(Mgr(archive), 90, 77));
    EXPECT_TRUE(ArchiveGetFileIdRange(nullptr, 90, &lowest, &highest));
    EXPECT_EQ(lowest, 77u);
    EXPECT_EQ(highest, 90u);
    EXPECT_TRUE(FileDeletePath(idPath, &error));
    EXPECT_FALSE(FileDeletePath(idPath, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    EXPECT_FALSE(ArchiveGetFileIdRange(nullptr, 12345, &lowest, &highest));
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    CloseArchive(archive, path);
    EXPECT_FALSE(FileOpen(77, FILE_OPEN_READ, &error)) << "the default went with its archive";
    // Not FILE_ERROR_NOT_FOUND, which an unknown id gave above: here there is no archive to look
    // in.
    EXPECT_EQ(error, FILE_ERROR_BAD_ARG);
}

// Copies between archives.
struct Progress {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    bool cancelAfterFirst = false;
    HArchive touch = nullptr;  // read from another thread meanwhile
    // Called by the copy with the bytes done and the total; returning false cancels it.
    static bool Proc(void* param, uint64_t done, uint64_t total) {
        Progress* p = (Progress*)param;
        p->calls.push_back({done, total});
        if (p->touch) {
            // The copy cannot go on until this thread has read from the archive, so the test would
            // hang if the copy called here while holding a lock that a reader needs.
            std::thread reader([p] { Read(p->touch, 10, 0); });
            reader.join();
        }
        return !p->cancelAfterFirst;
    }
};

TEST_F(ArchiveTest, CopyKeepsWhatTheDestinationHas) {
    std::wstring destPath = NewPath(L"dest.dat");
    HArchive source = OpenArchive(path);
    HArchive dest = OpenArchive(destPath);
    // File 10 (named 10 and 20) of three streams; file 30 alone.
    Write(source, 10, "s0", 0);
    Write(source, 10, "s1", 1);
    Write(source, 10, "s2", 2);
    ExeArchiveLinkFile(Mgr(source), 20, 10);
    Write(source, 30, MakeData(30, 3000, KIND_TEXT));
    // The destination has stream 1 of file 10 already, in its own version,
    // and an old version of another file kept as id | 0x80000000.
    Write(dest, 10, "dest s1", 1);
    Write(dest, 0xFFFFFFFF, "old version");
    Write(dest, 0x80000000 | 30, "old 30");

    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList(Mgr(source), &list);
    Progress progress;
    progress.touch = source;
    // Set to the opposite of what is expected, so the copy has to write it.
    bool canceled = true;
    ExeArchiveCopyFiles(Mgr(source), Mgr(dest), &list, Progress::Proc, &progress, &canceled);
    EXPECT_FALSE(canceled);
    ASSERT_EQ(progress.calls.size(), 3u) << "streams 0 and 2 of file 10, file 30";
    EXPECT_EQ(progress.calls.back().first, progress.calls.back().second);

    EXPECT_EQ(Read(dest, 10, 0), "s0");
    EXPECT_EQ(Read(dest, 10, 1), "dest s1") << "kept";
    EXPECT_EQ(Read(dest, 10, 2), "s2");
    // The second name 20 comes along with file 10.
    EXPECT_EQ(Read(dest, 20, 2), "s2");
    EXPECT_EQ(Read(dest, 30), MakeData(30, 3000, KIND_TEXT));
    EXPECT_EQ(Read(dest, 0xFFFFFFFF), "old version") << "no temporary id took it";
    EXPECT_EQ(Read(dest, 0x80000000 | 30), "old 30");
    uint32_t lowest = 0, highest = 0;
    ASSERT_TRUE(ArchiveGetFileIdRange(dest, 30, &lowest, &highest));
    EXPECT_EQ(lowest, 30u);
    EXPECT_EQ(highest, 30u) << "no temporary name left";
    TArray<ArchiveFileListEntry> destList;
    ExeArchiveGetFileList(Mgr(dest), &destList);
    // Three streams of file 10, file 30 and the two old versions. The names 10 and 20 share their
    // entries and add none.
    EXPECT_EQ(destList.Count(), 6u);

    // Everything there already: nothing copied, no progress.
    Progress none;
    ExeArchiveGetFileList(Mgr(source), &list);
    ExeArchiveCopyFiles(Mgr(source), Mgr(dest), &list, Progress::Proc, &none, &canceled);
    // A stream the destination already has is left out before any progress is reported.
    EXPECT_TRUE(none.calls.empty());
    EXPECT_FALSE(canceled);

    // A canceled copy leaves no half-copied file under its ids.
    std::wstring thirdPath = NewPath(L"third.dat");
    HArchive third = OpenArchive(thirdPath);
    Progress cancel;
    cancel.cancelAfterFirst = true;
    TArray<ArchiveFileListEntry> one;
    ExeArchiveGetFileList(Mgr(source), &one);
    ExeArchiveCopyFiles(Mgr(source), Mgr(third), &one, Progress::Proc, &cancel, &canceled);
    EXPECT_TRUE(canceled);
    EXPECT_EQ(cancel.calls.size(), 1u);
    TArray<ArchiveFileListEntry> thirdList;
    ExeArchiveGetFileList(Mgr(third), &thirdList);
    // What may remain is a file copied whole before the cancel; a temporary name would show up as
    // a different id.
    for (const ArchiveFileListEntry& e : thirdList)
        EXPECT_TRUE(e.lowestFileId == 30 || e.lowestFileId == 10) << std::hex << e.lowestFileId;

    CloseArchive(third, thirdPath);
    CloseArchive(dest, destPath);
    CloseArchive(source, path);
}

}  // namespace

namespace {

// The source's own ids may lie where temporary names are sought: an old
// version kept as 0xFFFFFFFF is copied before a new file that needs a name.
TEST_F(ArchiveTest, CopyTemporaryNamesAvoidTheCopiedIds) {
    std::wstring destPath = NewPath(L"dest2.dat");
    HArchive source = OpenArchive(path);
    HArchive dest = OpenArchive(destPath);
    Write(source, 0xFFFFFFFF, "old version");  // lower offset: copied first
    Write(source, 0xFFFFFFFE, "older version");
    Write(source, 5, "five");
    // Stream 1 is written before stream 0, so the order of the streams and that of their offsets
    // differ.
    Write(source, 6, "six", 1);
    Write(source, 6, "six zero", 0);

    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList(Mgr(source), &list);
    bool canceled = true;
    ExeArchiveCopyFiles(Mgr(source), Mgr(dest), &list, nullptr, nullptr, &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_EQ(Read(dest, 0xFFFFFFFF), "old version");
    EXPECT_EQ(Read(dest, 0xFFFFFFFE), "older version");
    EXPECT_EQ(Read(dest, 5), "five");
    EXPECT_EQ(Read(dest, 6, 0), "six zero");
    EXPECT_EQ(Read(dest, 6, 1), "six");
    TArray<ArchiveFileListEntry> destList;
    ExeArchiveGetFileList(Mgr(dest), &destList);
    // The two old versions, file 5 and the two streams of file 6.
    EXPECT_EQ(destList.Count(), 5u) << "no temporary name left";
    CloseArchive(dest, destPath);
    CloseArchive(source, path);
}


// A canceled copy drops its temporary files: a stream someone opened under a
// temporary id meanwhile must not answer for the entry a later file gets.
HFile g_heldTemp;
bool OpenTempAndCancel(void* param, uint64_t, uint64_t) {
    HArchive dest = (HArchive)param;
    // While the copy is under way file 5 is known under the highest free id, here 0xFFFFFFFF. The
    // stream is left open past the cancel; the test closes it.
    std::thread reader([dest] { g_heldTemp = FileOpenStream(dest, 0xFFFFFFFF, 0, FILE_OPEN_READ, nullptr); });
    reader.join();
    return false;
}

TEST_F(ArchiveTest, CanceledCopyLeavesNoStaleOpenStream) {
    std::wstring destPath = NewPath(L"dest3.dat");
    HArchive source = OpenArchive(path);
    HArchive dest = OpenArchive(destPath);
    // Two streams, so that file 5 is still incomplete when the first progress call cancels and
    // must not appear under its own id.
    Write(source, 5, "first", 0);
    Write(source, 5, "second", 1);
    TArray<ArchiveFileListEntry> list;
    ExeArchiveGetFileList(Mgr(source), &list);
    bool canceled = false;
    g_heldTemp = nullptr;
    ExeArchiveCopyFiles(Mgr(source), Mgr(dest), &list, OpenTempAndCancel, dest, &canceled);
    EXPECT_TRUE(canceled);
    ASSERT_TRUE(g_heldTemp) << "the temporary name of file 5";
    // The temporary file is deleted by now, but the open stream still gives its contents.
    EXPECT_EQ(LockAll(g_heldTemp), "first");
    EXPECT_EQ(Read(dest, 5), "<absent>");

    // The freed entry goes to the next new file.
    Write(dest, 7, "seven");
    EXPECT_EQ(Read(dest, 7), "seven");
    ExeArchiveWriteRaw(Mgr(dest), 8, 1, "eight", 5, 0);
    EXPECT_EQ(Read(dest, 8, 1), "eight");
    EXPECT_EQ(LockAll(g_heldTemp), "first") << "the holder keeps what it read";
    HandleClose(g_heldTemp);
    CloseArchive(dest, destPath);
    CloseArchive(source, path);
}

}  // namespace
