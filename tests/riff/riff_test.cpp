/*
 * Checks a container that holds numbered chunks behind a five-byte header. The helpers build the
 * expected bytes by hand, so reading and writing are each tested against a layout that does not
 * come from the code under test, and Save turns a container back into bytes for comparison. Chunk
 * data is reached between a lock and its matching unlock. Where a container is opened in place,
 * the test keeps the source buffer alive until the handle is closed.
 */
#include "vxtest.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"

#include <string.h>

#include <string>
#include <vector>

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back((uint8_t)(x >> (8 * i)));
}

static std::vector<uint8_t> Container(uint8_t type) {
    std::vector<uint8_t> v = {'f', 'f', 'y', 'z', type};
    return v;
}

// A chunk is id, size and data with no padding, so "abc" takes 4 + 4 + 3 = 11 bytes.
static void AddChunk(std::vector<uint8_t>& v, uint32_t id, const std::string& data) {
    Put32(v, id);
    Put32(v, (uint32_t)data.size());
    v.insert(v.end(), data.begin(), data.end());
}

static std::string ReadChunk(HRiff riff, uint32_t id) {
    // The preset 99 shows whether a failed lock really sets the size to 0 instead of leaving it
    // untouched.
    uint32_t bytes = 99;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    // Copied before the unlock, because the pointer is relied on only while the chunk is locked.
    std::string s((const char*)data, bytes);
    RiffChunkUnlock(riff, id);
    return s;
}

static std::vector<uint8_t> Save(HRiff riff) {
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

TEST(Riff, HeaderOnlyHasNoChunks) {
    std::vector<uint8_t> v = Container(3);
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)v.size(), v.data());
    ASSERT_NE(riff, nullptr);
    EXPECT_EQ(RiffGetType(riff), 3u);
    EXPECT_EQ(ReadChunk(riff, 1), "<none>");
    EXPECT_EQ(Save(riff), v);
    HandleClose(riff);
}

TEST(Riff, DuplicateIdKeepsTheSecondChunkAndSavesOnce) {
    std::vector<uint8_t> v = Container(1);
    AddChunk(v, 7, "first");
    AddChunk(v, 9, "other");
    AddChunk(v, 7, "second!");
    // The input is 5 + 13 + 13 + 15 = 46 bytes. The save is 5 + 15 + 13 = 33, as the first chunk 7
    // is replaced and not kept beside the second.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)v.size(), v.data());
    EXPECT_EQ(ReadChunk(riff, 7), "second!");
    std::vector<uint8_t> expected = Container(1);
    AddChunk(expected, 7, "second!");  // the chunk keeps its first place
    AddChunk(expected, 9, "other");
    EXPECT_EQ(Save(riff), expected);
    HandleClose(riff);
}

TEST(Riff, CreatedContainerSavesChunksInOrderAndReopens) {
    HRiff riff = RiffCreate(2);
    ASSERT_NE(riff, nullptr);
    for (auto [id, text] : {std::pair<uint32_t, const char*>{10, "ten"}, {20, "twenty"}, {30, ""}}) {
        TArray<uint8_t>* a = RiffChunkWriteLock(riff, id);
        a->AddRange((const uint8_t*)text, (unsigned)strlen(text));
        RiffChunkWriteUnlock(riff, id);
    }
    std::vector<uint8_t> expected = Container(2);
    AddChunk(expected, 10, "ten");
    AddChunk(expected, 20, "twenty");  // the empty chunk is left out
    std::vector<uint8_t> saved = Save(riff);
    EXPECT_EQ(saved, expected);
    HandleClose(riff);

    // Reopen the saved bytes writable (copied) and rewrite a chunk.
    HRiff again = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (uint32_t)saved.size(), saved.data());
    EXPECT_EQ(ReadChunk(again, 20), "twenty");
    TArray<uint8_t>* a = RiffChunkWriteLock(again, 10);
    // AddRange appends, yet the chunk must end up as exactly "TEN!!", so the write lock has to
    // hand out an empty array and not one that still holds "ten".
    a->AddRange((const uint8_t*)"TEN!!", 5);
    RiffChunkWriteUnlock(again, 10);
    std::vector<uint8_t> rewritten = Container(2);
    AddChunk(rewritten, 10, "TEN!!");
    AddChunk(rewritten, 20, "twenty");
    EXPECT_EQ(Save(again), rewritten);
    HandleClose(again);
}

TEST(Riff, CopiedDataOutlivesTheCallersBuffer) {
    std::vector<uint8_t>* v = new std::vector<uint8_t>(Container(4));
    AddChunk(*v, 1, "kept");
    HRiff riff = RiffOpen(0, (uint32_t)v->size(), v->data());
    // Zeroed before it is freed, since freed memory may keep its old content and hide a pointer
    // into the caller's buffer.
    memset(v->data(), 0, v->size());
    delete v;
    EXPECT_EQ(ReadChunk(riff, 1), "kept");
    HandleClose(riff);
}

TEST(Riff, TruncatedAndHostileChunksStopTheWalk) {
    LogQueueReader* log = LogQueueOpen(0);
    std::vector<uint8_t> v = Container(1);
    AddChunk(v, 1, "ok");
    AddChunk(v, 2, "");  // zero bytes: dropped with a note
    Put32(v, 3);
    // The eight header bytes plus 0xFFFFFFF8 make exactly 2^32, which is 0 in 32 bits. A check
    // that adds first and compares afterwards would take the chunk as fitting.
    Put32(v, 0xFFFFFFF8u);  // size near 2^32: must not wrap past the end
    v.push_back('x');
    // Well formed, but its start can't be found once the size before it is unusable, so the walk
    // ends there.
    AddChunk(v, 4, "never reached");
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)v.size(), v.data());
    EXPECT_EQ(ReadChunk(riff, 1), "ok");
    EXPECT_EQ(ReadChunk(riff, 2), "<none>");
    EXPECT_EQ(ReadChunk(riff, 3), "<none>");
    EXPECT_EQ(ReadChunk(riff, 4), "<none>");
    std::vector<uint8_t> expected = Container(1);
    AddChunk(expected, 1, "ok");
    EXPECT_EQ(Save(riff), expected);
    HandleClose(riff);

    unsigned severity;
    const wchar_t* line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, L"Riff: Discarding zero byte chunk 2");
    EXPECT_EQ(severity, 1u);
    LogQueueClose(log);

    // A chunk header cut short at the end is dropped too.
    std::vector<uint8_t> cut = Container(1);
    AddChunk(cut, 5, "abc");
    // Takes one byte off the data: the header still promises three bytes and two are left.
    cut.resize(cut.size() - 1);
    riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)cut.size(), cut.data());
    EXPECT_EQ(ReadChunk(riff, 5), "<none>");
    HandleClose(riff);
}

TEST(Riff, DataThatIsNotAContainerIsRefused) {
    const uint8_t wrongSig[] = {'f', 'f', 'y', 'y', 1};
    const uint8_t badType[] = {'f', 'f', 'y', 'z', 9};
    const uint8_t shortData[] = {'f', 'f', 'y', 'z'};
    const uint8_t good[] = {'f', 'f', 'y', 'z', 8};
    EXPECT_EQ(RiffGetType(sizeof(shortData), shortData), 0u);
    EXPECT_EQ(RiffGetType(sizeof(wrongSig), wrongSig), 0u);
    EXPECT_EQ(RiffGetType(sizeof(badType), badType), 0u);
    EXPECT_EQ(RiffGetType(sizeof(good), good), 8u);
    // Opened after the RiffGetType checks, so the count covers the four RiffOpen calls alone:
    // wrong signature, type out of range, zero size and null data. Each has to log one line.
    LogQueueReader* log = LogQueueOpen(0);
    EXPECT_EQ(RiffOpen(RIFF_OPEN_IN_PLACE, sizeof(wrongSig), wrongSig), nullptr);
    EXPECT_EQ(RiffOpen(0, sizeof(badType), badType), nullptr);
    EXPECT_EQ(RiffOpen(0, 0, good), nullptr);
    EXPECT_EQ(RiffOpen(0, 5, nullptr), nullptr);
    unsigned severity, lines = 0;
    while (LogQueueRead(log, &severity)) {
        EXPECT_EQ(severity, 2u);
        ++lines;
    }
    EXPECT_EQ(lines, 4u);
    LogQueueClose(log);
}

TEST(RiffDeath, LockMisuse) {
    EXPECT_ASSERTION(RiffCreate(0), "Assertion: type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    // The chunk is first written and released, so the read lock succeeds and the last call meets a
    // chunk that is still being read.
    EXPECT_ASSERTION(
        {
            HRiff riff = RiffCreate(1);
            RiffChunkWriteLock(riff, 1)->Add(1);
            RiffChunkWriteUnlock(riff, 1);
            uint32_t bytes;
            RiffChunkLock(riff, 1, &bytes);
            RiffChunkWriteLock(riff, 1);  // writing a chunk being read
        },
        "Assertion: !chunk->readLock");
    EXPECT_ASSERTION(
        {
            std::vector<uint8_t> v = Container(1);
            AddChunk(v, 1, "x");
            HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)v.size(), v.data());
            RiffChunkWriteLock(riff, 2);  // read-only container
        },
        "Assertion: riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    EXPECT_ASSERTION(
        {
            HRiff riff = RiffCreate(1);
            RiffChunkUnlock(riff, 5);
        },
        "Assertion: chunk");
}
