// Failed writes and flushes: a commit that meets one never switches the
// header, and the archive tries again or stops saving.
#include "fakedisk.h"
#include "vxtest.h"

#include "base/rtl/log.h"

#include <string.h>

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed * 11 + i * 5);
    return v;
}

void Write(FakeDisk& disk, uint32_t fileId, size_t bytes) {
    std::vector<uint8_t> data = Bytes(bytes, (uint8_t)fileId);
    ArchiveCtxWriteStream(disk.ctx, fileId, 0, data.data(), (uint32_t)data.size(), 0);
}

// The files 1..9 the bytes hold, each checked byte for byte ("3!" when wrong).
std::string Files(const std::vector<uint8_t>& image) {
    FakeDisk copy(image);
    if (!copy.Open(false))
        return "no archive";
    std::string out;
    for (uint32_t id = 1; id <= 9; ++id) {
        if (!ArchiveCtxFindStream(copy.ctx, id, 0))
            continue;
        bool crcOk;
        std::vector<uint8_t> data = ReadStreamBytes(copy.ctx, id, 0, &crcOk);
        out += std::to_string(id) + (crcOk && data == Bytes(data.size(), (uint8_t)id) ? " " : "! ");
    }
    copy.Close();
    return out;
}

std::vector<std::wstring> LogLines(LogQueueReader* reader) {
    std::vector<std::wstring> lines;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(reader, &severity))
        lines.push_back(text);
    return lines;
}

unsigned Count(const std::vector<std::wstring>& lines, const wchar_t* text) {
    unsigned n = 0;
    for (const auto& line : lines)
        n += line == text;
    return n;
}

const wchar_t* FAILED = L"Archive commit failed; the last commit stays";
const wchar_t* STOPPED_STREAM = L"Archive changes are no longer saved: a stream could not be written";
const wchar_t* STOPPED_REPEATED = L"Archive changes are no longer saved: too many failed commits";

}  // namespace

// Writing file 2 into a committed archive issues, in order: the header's
// modification flag, the stream, the directory, the table, a flush, the
// header switch, a flush and the marker.  One of them fails.
TEST(ArchiveFail, FailedWriteOrFlushKeepsTheLastCommit) {
    struct Case {
        const char* name;
        size_t op;   // position after the mark
        bool stops;  // the stream's bytes are lost: nothing more is committed
    } cases[] = {
        {"flag write", 0, false},     {"stream write", 1, true},       {"directory write", 2, false},
        {"table write", 3, false},    {"first flush", 4, false},       {"header switch", 5, false},
        {"second flush", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        ASSERT_TRUE(disk.Open(true));
        disk.Pump();
        Write(disk, 1, 700);
        disk.Pump();
        std::vector<uint8_t> committed = disk.image;
        ASSERT_EQ(Files(committed), "1 ");

        LogQueueReader* reader = LogQueueOpen(0);
        size_t mark = disk.log.size();
        disk.fail = [&](size_t index, const FakeOp&) { return index == mark + c.op; };
        Write(disk, 2, 1500);
        disk.Pump();
        ASSERT_GT(disk.log.size(), mark + c.op);
        EXPECT_EQ(disk.log[mark + 4].kind, FakeOp::FLUSH);
        EXPECT_TRUE(disk.log[mark + c.op].failed);
        // The header names the old table, which nothing overwrote.
        EXPECT_EQ(Files(disk.image), "1 ");
        EXPECT_TRUE(ArchiveCtxIsModificationInProgress(disk.ctx));
        // Before the header switch nothing after the failure touches the header.
        if (c.op < 5) {
            EXPECT_EQ(disk.log.size(), mark + 5);
        }

        // The next change commits both, unless the archive stopped saving.
        disk.fail = nullptr;
        Write(disk, 3, 300);
        disk.Pump();
        EXPECT_EQ(Files(disk.image), c.stops ? "1 " : "1 2 3 ");
        std::vector<std::wstring> lines = LogLines(reader);
        LogQueueClose(reader);
        EXPECT_EQ(Count(lines, FAILED), 1u);
        EXPECT_EQ(Count(lines, STOPPED_STREAM), c.stops ? 1u : 0u);
        EXPECT_EQ(ArchiveCtxIsModificationInProgress(disk.ctx), c.stops);
        disk.Close();
        EXPECT_EQ(Files(disk.image), c.stops ? "1 " : "1 2 3 ");
    }
}

// Commits that keep failing stop the saving; the archive keeps its last
// commit, and the space of every failed attempt is reused by the next one.
TEST(ArchiveFail, RepeatedFailuresStopSaving) {
    FakeDisk disk;
    ASSERT_TRUE(disk.Open(true));
    disk.Pump();
    Write(disk, 1, 700);
    disk.Pump();
    LogQueueReader* reader = LogQueueOpen(0);
    disk.fail = [](size_t, const FakeOp& op) { return op.kind == FakeOp::FLUSH; };
    Write(disk, 2, 600);
    disk.Pump();
    size_t end = disk.image.size();
    for (uint32_t id = 3; id <= 5; ++id) {
        Write(disk, id, 100);
        disk.Pump();
    }
    // Three commits failed: the fourth change is not even tried.
    size_t flushes = 0;
    for (const FakeOp& op : disk.log)
        flushes += op.kind == FakeOp::FLUSH && op.failed;
    EXPECT_EQ(flushes, ARCHIVE_MAX_FAILED_COMMITS);
    std::vector<std::wstring> lines = LogLines(reader);
    LogQueueClose(reader);
    EXPECT_EQ(Count(lines, FAILED), ARCHIVE_MAX_FAILED_COMMITS);
    EXPECT_EQ(Count(lines, STOPPED_REPEATED), 1u);
    // A block for each further change's stream: each attempt's tables took
    // the space of the one before.
    EXPECT_LE(disk.image.size(), end + 3 * 512);

    disk.fail = nullptr;
    ArchiveCtxSetFlushMode(disk.ctx, false);
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    EXPECT_EQ(Files(disk.image), "1 ");
    disk.Close();
    EXPECT_EQ(Files(disk.image), "1 ");
}

// A new archive whose header cannot be written is no archive: nothing is
// written after the header, and the file stays empty.  One whose first
// commit fails has no commit until a later one succeeds.
TEST(ArchiveFail, ANewArchiveIsCommittedOrRefused) {
    FakeDisk refused;
    refused.failSync = true;
    LogQueueReader* reader = LogQueueOpen(0);
    EXPECT_EQ(refused.Open(true), nullptr);
    EXPECT_EQ(refused.log.size(), 1u);
    EXPECT_TRUE(refused.image.empty());
    EXPECT_EQ(Count(LogLines(reader), L"A new archive's header could not be written"), 1u);
    LogQueueClose(reader);

    FakeDisk disk;
    disk.fail = [](size_t, const FakeOp& op) { return op.kind == FakeOp::FLUSH; };
    ASSERT_TRUE(disk.Open(true));
    EXPECT_FALSE(ArchiveCtxHasCommit(disk.ctx));
    disk.Pump();
    EXPECT_FALSE(ArchiveCtxHasCommit(disk.ctx));
    disk.fail = nullptr;
    ArchiveCtxWriteBackSoon(disk.ctx);
    disk.Pump();
    EXPECT_TRUE(ArchiveCtxHasCommit(disk.ctx));
    disk.Close();
}
