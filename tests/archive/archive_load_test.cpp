// Loading and repair: rejected headers and tables, the scan for table copies,
// the stream check, and hostile files that must never crash or be overwritten.
#include "fakedisk.h"
#include "vxtest.h"

#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"

#include <string.h>

#include <functional>

namespace archive_load_test {

std::vector<std::pair<unsigned, unsigned>> g_progress;
void RecordProgress(unsigned numerator, unsigned denominator) { g_progress.push_back({numerator, denominator}); }

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed * 31 + i * 13 + (i >> 8));
    return v;
}

void Write(FakeDisk& disk, uint32_t fileId, unsigned stream, const std::vector<uint8_t>& data) {
    ArchiveCtxWriteStream(disk.ctx, fileId, stream, data.data(), (uint32_t)data.size(), 0);
    disk.Pump();
}

// Files 1 (one stream), 2 (streams 0 and 1) and 3 (linked to 2), committed;
// then file 9 in one last commit.  Entries: 16 = 1, 17 -> 18 = 2, 19 = 9.
std::vector<uint8_t> Healthy() {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    Write(disk, 1, 0, Bytes(700, 1));
    Write(disk, 2, 0, Bytes(300, 2));
    Write(disk, 2, 1, Bytes(100, 3));
    ArchiveCtxLinkFile(disk.ctx, 3, 2);
    disk.Pump();
    Write(disk, 9, 0, Bytes(50, 9));
    disk.Close();
    return disk.image;
}

// Which of the files above an archive holds, checked byte for byte.
std::string Contents(ArchiveCtx* archive) {
    std::string out;
    struct {
        uint32_t id;
        unsigned stream;
        std::vector<uint8_t> data;
    } expected[] = {{1, 0, Bytes(700, 1)}, {2, 0, Bytes(300, 2)}, {2, 1, Bytes(100, 3)},
                    {3, 0, Bytes(300, 2)}, {3, 1, Bytes(100, 3)}, {9, 0, Bytes(50, 9)}};
    for (const auto& e : expected) {
        if (!ArchiveCtxFindStream(archive, e.id, e.stream))
            continue;
        bool crcOk;
        std::vector<uint8_t> data = ReadStreamBytes(archive, e.id, e.stream, &crcOk);
        out += std::to_string(e.id) + "." + std::to_string(e.stream) + (crcOk && data == e.data ? " " : "! ");
    }
    return out;
}
const char* ALL = "1.0 2.0 2.1 3.0 3.1 9.0 ";
const char* BEFORE_9 = "1.0 2.0 2.1 3.0 3.1 ";

// The committed table of an image, for editing.
struct Edit {
    std::vector<uint8_t> image;
    ArchiveHeader header;
    std::vector<MftEntry> mft;
    uint64_t at;  // where the table lies, whatever the header is made to say

    explicit Edit(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
        header = ImageHeader(image);
        at = header.mftOffset;
        mft = ImageMft(image, at, header.mftBytes);
    }
    DirectoryRecord* Slots() { return (DirectoryRecord*)(image.data() + mft[INDEX_DIRECTORY].offset); }
    // Puts the table back with fresh CRCs of the directory and the table.
    void Seal() {
        mft[INDEX_DIRECTORY].crc = CrcCompute(0, Slots(), mft[INDEX_DIRECTORY].size);
        ImagePutMft(&image, at, mft);
    }
    // Puts the table back as it is, CRCs and all.
    void PutRaw() { memcpy(image.data() + at, mft.data(), mft.size() * sizeof(MftEntry)); }
    DirectoryRecord* SlotOf(uint32_t fileId) {
        for (uint32_t i = 0; i < mft[INDEX_DIRECTORY].size / 8; ++i) {
            if (Slots()[i].fileId == fileId)
                return &Slots()[i];
        }
        return nullptr;
    }
};

std::vector<std::wstring> LogLines(LogQueueReader* reader) {
    std::vector<std::wstring> lines;
    unsigned severity;
    while (const wchar_t* text = LogQueueRead(reader, &severity))
        lines.push_back(text);
    return lines;
}

bool Logged(const std::vector<std::wstring>& lines, const wchar_t* text) {
    for (const auto& line : lines) {
        if (line == text)
            return true;
    }
    return false;
}


TEST(ArchiveLoad, HealthyOpenReadsOnlyHeaderTableAndDirectory) {
    FakeDisk disk(Healthy());
    g_progress.clear();
    ASSERT_TRUE(disk.Open(true, RecordProgress));
    EXPECT_EQ(disk.readSyncCalls, 4u);  // header, first 384 bytes, the rest, the directory
    EXPECT_TRUE(g_progress.empty());
    EXPECT_TRUE(disk.log.empty());  // a clean open writes nothing
    EXPECT_EQ(Contents(disk.ctx), ALL);
    disk.Close();
}

TEST(ArchiveLoad, HeaderValidity) {
    struct Case {
        const char* name;
        std::function<void(ArchiveHeader&)> edit;
    } cases[] = {
        {"block size 0", [](ArchiveHeader& h) { h.blockSize = 0; }},
        {"block size 3", [](ArchiveHeader& h) { h.blockSize = 3; }},
        {"block size 131072", [](ArchiveHeader& h) { h.blockSize = 131072; }},
        {"header bytes 31", [](ArchiveHeader& h) { h.headerBytes = 31; }},
        {"signature", [](ArchiveHeader& h) { h.signature[0] = 0x34; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Healthy();
        ArchiveHeader header = ImageHeader(image);
        c.edit(header);
        ImagePutHeader(&image, header);
        // Read-only: refused.  Writable: refused too, and the file is left
        // exactly as it was (never replaced by a new archive).
        for (bool writable : {false, true}) {
            FakeDisk disk(image);
            EXPECT_FALSE(disk.Open(writable)) << c.name;
            EXPECT_TRUE(disk.log.empty()) << c.name;
            EXPECT_EQ(disk.image, image) << c.name;
        }
    }
    // A wrong header CRC is refused as well.
    std::vector<uint8_t> image = Healthy();
    image[12] ^= 1;
    FakeDisk bad(image);
    EXPECT_FALSE(bad.Open(true));
    EXPECT_TRUE(bad.log.empty());

    // The largest block size is valid: a hand-made archive with 64 KiB blocks.
    std::vector<uint8_t> big(65536 + 384);
    ArchiveHeader h = {};
    ArchiveMakeSignature(h.signature);
    h.headerBytes = 32;
    h.blockSize = 65536;
    h.mftOffset = 65536;
    h.mftBytes = 384;
    ImagePutHeader(&big, h);
    std::vector<MftEntry> mft(16);
    memcpy(&mft[0], "Mft\x1A", 4);
    ((MftDescriptor*)&mft[0])->entryCount = 16;
    for (uint32_t i : {INDEX_HEADER, INDEX_DIRECTORY, INDEX_MFT})
        mft[i].flags = 3;
    mft[INDEX_HEADER].size = 32;
    mft[INDEX_MFT].offset = 65536;
    mft[INDEX_MFT].size = 384;
    ImagePutMft(&big, 65536, mft);
    FakeDisk disk(big);
    ASSERT_TRUE(disk.Open(true));
    ArchiveCtxWriteStream(disk.ctx, 4, 0, "abc", 3, 0);
    disk.Pump();
    EXPECT_EQ(ImageHeader(disk.image).mftOffset % 65536, 0u);
    EXPECT_EQ(disk.Close() % 65536, 0u);
}

// Every reason to refuse the committed table starts the scan.  A table the
// header misdescribes is still found by the scan; a table that is itself bad
// gives way to the previous commit's (its space is not reused yet).
TEST(ArchiveLoad, RejectedTableStartsTheScan) {
    struct Case {
        const char* name;
        std::function<void(Edit&)> edit;
        bool seal;
        const char* expected = BEFORE_9;
    } cases[] = {
        {"bytes not a multiple of 24", [](Edit& e) { e.header.mftBytes += 1; }, true, ALL},
        {"fewer than 16 entries", [](Edit& e) { e.header.mftBytes = 15 * 24; }, true, ALL},
        {"beyond the file", [](Edit& e) { e.header.mftOffset = e.image.size(); }, true, ALL},
        {"offset wraps", [](Edit& e) { e.header.mftOffset = ~0ull - 511; }, true, ALL},
        {"count differs", [](Edit& e) { ((MftDescriptor*)&e.mft[0])->entryCount += 1; }, true},
        {"reserved entry", [](Edit& e) { e.mft[INDEX_HEADER].size = 64; }, true},
        {"wrong CRC", [](Edit& e) { e.mft[16].crc ^= 1; }, false},
        {"unaligned entry", [](Edit& e) { e.mft[16].offset += 1; }, true},
        {"entry beyond the file", [](Edit& e) { e.mft[19].offset = e.image.size() / 512 * 512 + 512; }, true},
        {"entry wraps", [](Edit& e) { e.mft[19].offset = ~0ull - 511; }, true},
        {"overlap", [](Edit& e) { e.mft[16].offset = e.mft[19].offset; }, true},
        {"chain loops", [](Edit& e) { e.mft[18].nextStream = 18; }, true},
        {"chain leaves the table", [](Edit& e) { e.mft[18].nextStream = 5000; }, true},
        {"chain into a reserved entry", [](Edit& e) { e.mft[18].nextStream = 2; }, true},
        {"chains share an entry", [](Edit& e) { e.mft[19].nextStream = 18; }, true},
        {"chain into a first stream", [](Edit& e) { e.mft[18].nextStream = 16; }, true},
        {"stream number twice in a chain", [](Edit& e) { e.mft[18].stream = e.mft[17].stream; }, true},
        {"trailer longer than its stream", [](Edit& e) { e.mft[16].extraBytes = (uint16_t)(e.mft[16].size + 1); }, true},
        {"directory CRC", [](Edit& e) { e.Slots()[0].mftIndex ^= 1; }, false},
        {"directory trailer", [](Edit& e) { e.mft[INDEX_DIRECTORY].extraBytes = 8; }, true},
        {"directory size", [](Edit& e) { e.mft[INDEX_DIRECTORY].size -= 1; }, true},
        {"id named twice", [](Edit& e) { e.SlotOf(9)->fileId = 1; }, true},
    };
    for (const Case& c : cases) {
        Edit e(Healthy());
        c.edit(e);
        if (c.seal)
            e.Seal();
        else
            e.PutRaw();
        ImagePutHeader(&e.image, e.header);

        FakeDisk disk(e.image);
        g_progress.clear();
        ASSERT_TRUE(disk.Open(true, RecordProgress)) << c.name;
        // One scan step (a file under 1 MiB) plus ten for the stream check.
        ASSERT_FALSE(g_progress.empty()) << c.name;
        EXPECT_EQ(g_progress.front(), std::make_pair(0u, 11u)) << c.name;
        EXPECT_EQ(g_progress.back(), std::make_pair(11u, 11u)) << c.name;
        EXPECT_EQ(Contents(disk.ctx), c.expected) << c.name;
        disk.Pump();
        disk.Close();
        // The repair was committed: the next open is clean.
        FakeDisk again(disk.image);
        g_progress.clear();
        ASSERT_TRUE(again.Open(false, RecordProgress)) << c.name;
        EXPECT_TRUE(g_progress.empty()) << c.name;
        EXPECT_EQ(Contents(again.ctx), c.expected) << c.name;
        again.Close();
    }
}

TEST(ArchiveLoad, NewestCopyWinsAcrossTheGenerationWrap) {
    std::vector<uint8_t> image = Healthy();
    ArchiveHeader header = ImageHeader(image);
    uint32_t generation = ((MftDescriptor*)(image.data() + header.mftOffset))->generation;
    // Keep the committed table and the previous commit's one; spoil every
    // other copy so that only these two compete.
    uint64_t previous = 0;
    for (uint64_t at = 512; at + 24 <= image.size(); at += 512) {
        MftDescriptor* d = (MftDescriptor*)(image.data() + at);
        if (memcmp(d->signature, "Mft\x1A", 4) || at == header.mftOffset)
            continue;
        if (d->generation == generation - 1)
            previous = at;
        else
            d->signature[0] = 'm';
    }
    ASSERT_NE(previous, 0u);
    uint32_t previousBytes = ((MftDescriptor*)(image.data() + previous))->entryCount * 24;
    auto setGeneration = [&](uint64_t at, uint32_t bytes, uint32_t value) {
        std::vector<MftEntry> mft = ImageMft(image, at, bytes);
        ((MftDescriptor*)&mft[0])->generation = value;
        ImagePutMft(&image, at, mft);
    };
    struct Case {
        uint32_t committed, previous;
        const char* expected;
    } cases[] = {
        {0xFFFFFFFF, 1, BEFORE_9},  // 1 - 0xFFFFFFFF = 2 > 0: the lower number is newer
        {1, 0xFFFFFFFF, ALL},
        {7, 6, ALL},
        {6, 7, BEFORE_9},
    };
    for (const Case& c : cases) {
        setGeneration(header.mftOffset, header.mftBytes, c.committed);
        setGeneration(previous, previousBytes, c.previous);
        std::vector<uint8_t> torn = image;
        ArchiveHeader h = header;
        h.mftOffset = 0;  // the header names no loadable table: scan
        ImagePutHeader(&torn, h);
        FakeDisk disk(torn);
        ASSERT_TRUE(disk.Open(false));
        EXPECT_EQ(Contents(disk.ctx), c.expected) << c.committed;
        disk.Close();
    }
}

TEST(ArchiveLoad, FlippedByteLosesThatFileOnly) {
    struct Case {
        uint32_t fileId;
        unsigned stream;
        const char* expected;
    } cases[] = {
        {1, 0, "2.0 2.1 3.0 3.1 9.0 "},
        {2, 1, "1.0 9.0 "},  // a further stream takes the whole file and every name of it
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Healthy();
        FakeDisk probe(image);
        probe.Open(false);
        uint32_t index = ArchiveCtxFindStream(probe.ctx, c.fileId, c.stream);
        probe.Close();
        Edit e(image);
        e.image[e.mft[index].offset + 5] ^= 0x40;
        // The manager saw the bad stream and marked the archive.
        e.header.flags |= FLAG_REPAIR_NEEDED;
        ImagePutHeader(&e.image, e.header);

        FakeDisk disk(e.image);
        g_progress.clear();
        ASSERT_TRUE(disk.Open(true, RecordProgress));
        // The table loaded, so no scan: ten steps of stream check only.
        ASSERT_FALSE(g_progress.empty());
        EXPECT_EQ(g_progress.front().second, 10u);
        EXPECT_EQ(g_progress.back(), std::make_pair(10u, 10u));
        EXPECT_EQ(Contents(disk.ctx), c.expected);
        disk.Pump();
        disk.Close();
        EXPECT_EQ(ImageHeader(disk.image).flags & FLAG_REPAIR_NEEDED, 0u);  // cleared on disk

        FakeDisk again(disk.image);
        g_progress.clear();
        ASSERT_TRUE(again.Open(false, RecordProgress));
        EXPECT_TRUE(g_progress.empty());
        EXPECT_EQ(Contents(again.ctx), c.expected);
        again.Close();
    }
}

TEST(ArchiveLoad, RepairFlagOnReadOnlyArchiveRepairsInMemoryOnly) {
    Edit e(Healthy());
    e.header.flags |= FLAG_REPAIR_NEEDED | FLAG_MODIFICATION_IN_PROGRESS;
    ImagePutHeader(&e.image, e.header);
    FakeDisk disk(e.image);
    g_progress.clear();
    ASSERT_TRUE(disk.Open(false, RecordProgress));
    EXPECT_FALSE(g_progress.empty());
    EXPECT_EQ(Contents(disk.ctx), ALL);
    disk.Close();
    EXPECT_EQ(disk.image, e.image);

    // The modification flag alone loads normally.
    e.header.flags = FLAG_MODIFICATION_IN_PROGRESS;
    ImagePutHeader(&e.image, e.header);
    FakeDisk dirty(e.image);
    g_progress.clear();
    ASSERT_TRUE(dirty.Open(true, RecordProgress));
    EXPECT_TRUE(g_progress.empty());
    EXPECT_FALSE(ArchiveCtxIsModificationInProgress(dirty.ctx));
    EXPECT_EQ(Contents(dirty.ctx), ALL);
    dirty.Close();
}

// The directory and the table disagree: corrected in memory and logged.
TEST(ArchiveLoad, DirectoryCrossCheck) {
    struct Case {
        const char* name;
        uint32_t mftIndex;  // the new index of file 9's slot, 0 = slot freed
        const wchar_t* message;
        const char* expected;
    } cases[] = {
        {"unnamed entry", 0, L"Entry 19 exists in mft but not directory", BEFORE_9},
        {"further stream", 18, L"Entry 18 exists in directory but not mft", BEFORE_9},
        {"free entry", 20, L"Entry 20 exists in directory but not mft", BEFORE_9},
        {"reserved entry", INDEX_DIRECTORY, L"Entry 2 exists in directory but not mft", BEFORE_9},
        {"huge index", 0x7FFFFFFF, L"Entry 2147483647 exists in directory but not mft", BEFORE_9},
        {"negative index", 0xFFFFFFF0, L"Entry 4294967280 exists in directory but not mft", BEFORE_9},
    };
    for (const Case& c : cases) {
        Edit e(Healthy());
        DirectoryRecord* slot = e.SlotOf(9);
        if (c.mftIndex)
            slot->mftIndex = c.mftIndex;
        else
            *slot = DirectoryRecord();
        if (c.mftIndex == 20) {  // a free entry inside the table
            e.mft.push_back(MftEntry());
            ((MftDescriptor*)&e.mft[0])->entryCount += 1;
            e.header.mftBytes += 24;
            ImagePutHeader(&e.image, e.header);
            e.mft[INDEX_MFT].size += 24;
        }
        e.Seal();
        LogQueueReader* reader = LogQueueOpen(0);
        FakeDisk disk(e.image);
        g_progress.clear();
        ASSERT_TRUE(disk.Open(true, RecordProgress)) << c.name;
        EXPECT_TRUE(g_progress.empty()) << c.name;  // corrected, not repaired
        std::vector<std::wstring> lines = LogLines(reader);
        LogQueueClose(reader);
        EXPECT_TRUE(Logged(lines, c.message)) << c.name;
        EXPECT_EQ(Contents(disk.ctx), c.expected) << c.name;
        // The corrections reach the file with the next write-back.
        ArchiveCtxWriteStream(disk.ctx, 40, 0, "x", 1, 0);
        disk.Pump();
        disk.Close();
        FakeDisk again(disk.image);
        LogQueueReader* reader2 = LogQueueOpen(0);
        ASSERT_TRUE(again.Open(false)) << c.name;
        EXPECT_TRUE(LogLines(reader2).empty()) << c.name;
        LogQueueClose(reader2);
        EXPECT_EQ(Contents(again.ctx), c.expected) << c.name;
        again.Close();
    }
}

TEST(ArchiveLoad, OnlyAnEmptyFileBecomesANewArchive) {
    // Not an archive at all: refused, untouched.
    std::vector<uint8_t> junk = Bytes(5000, 7);
    FakeDisk other(junk);
    EXPECT_FALSE(other.Open(true));
    EXPECT_TRUE(other.log.empty());
    EXPECT_EQ(other.image, junk);
    // Shorter than a header.
    FakeDisk tiny(Bytes(31, 1));
    EXPECT_FALSE(tiny.Open(true));
    EXPECT_TRUE(tiny.log.empty());

    // An archive whose every table copy is destroyed: refused, untouched.
    std::vector<uint8_t> image = Healthy();
    for (uint64_t at = 512; at + 4 <= image.size(); at += 512) {
        if (!memcmp(image.data() + at, "Mft\x1A", 4))
            image[at] = 'm';
    }
    FakeDisk ruined(image);
    EXPECT_FALSE(ruined.Open(true));
    EXPECT_TRUE(ruined.log.empty());
    EXPECT_EQ(ruined.image, image);

    // A header whose first commit never happened holds nothing: re-created.
    FakeDisk first;
    first.Open(true);
    std::vector<uint8_t> headerOnly(first.log[0].data);
    ASSERT_EQ(headerOnly.size(), 32u);
    first.Pump();
    first.Close();
    FakeDisk again(headerOnly);
    ASSERT_TRUE(again.Open(true));
    again.Pump();
    EXPECT_EQ(ImageHeader(again.image).mftOffset, 512u);
    again.Close();
}

// A large table whose entries are out of offset order (space and entries
// reused after deletes) loads, verifies and keeps every stream.
TEST(ArchiveLoad, LargeFragmentedTable) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    ArchiveCtxSetFlushMode(disk.ctx, false);
    auto data = [](uint32_t id) { return std::vector<uint8_t>{(uint8_t)id, (uint8_t)(id >> 8), 7}; };
    for (uint32_t id = 1; id <= 20000; ++id)
        ArchiveCtxWriteStream(disk.ctx, id, 0, data(id).data(), 3, 0);
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    ArchiveCtxSetFlushMode(disk.ctx, false);
    for (uint32_t id = 2; id <= 20000; id += 2)
        ArchiveCtxDeleteFile(disk.ctx, id);
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    ArchiveCtxLinkFile(disk.ctx, 1, 3);  // one more commit releases the deleted space
    disk.Pump();
    ArchiveCtxSetFlushMode(disk.ctx, false);
    for (uint32_t id = 30001; id <= 40000; ++id)
        ArchiveCtxWriteStream(disk.ctx, id, 0, data(id).data(), 3, 0);
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    disk.Close();

    Edit e(disk.image);
    e.header.flags |= FLAG_REPAIR_NEEDED;
    ImagePutHeader(&e.image, e.header);
    for (bool verify : {false, true}) {
        FakeDisk again(verify ? e.image : disk.image);
        ASSERT_TRUE(again.Open(false)) << verify;
        size_t found = 0;
        for (uint32_t id : {1u, 3u, 19999u, 30001u, 35000u, 40000u}) {
            bool crcOk;
            std::vector<uint8_t> got = ReadStreamBytes(again.ctx, id, 0, &crcOk);
            EXPECT_TRUE(crcOk);
            EXPECT_EQ(got, data(id == 1 ? 3 : id)) << id;
        }
        for (uint32_t id = 1; id <= 40000; ++id)
            found += ArchiveCtxFindStream(again.ctx, id, 0) != 0;
        EXPECT_EQ(found, 20000u) << verify;
        again.Close();
    }
}

}  // namespace archive_load_test
