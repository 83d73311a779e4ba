// CRC, the new archive, names of contents, space reuse and the commit order.
#include "fakedisk.h"
#include "vxtest.h"

#include "base/rtl/exe/crc.h"

#include <string.h>

#include <set>

namespace archive_test {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed + i * 7);
    return v;
}

uint32_t Write(FakeDisk& disk, uint32_t fileId, unsigned stream, const std::vector<uint8_t>& data,
               uint32_t extraBytes = 0) {
    return ArchiveCtxWriteStream(disk.ctx, fileId, stream, data.data(), (uint32_t)data.size(), extraBytes);
}

std::vector<uint8_t> Read(FakeDisk& disk, uint32_t fileId, unsigned stream = 0) {
    bool crcOk;
    std::vector<uint8_t> data = ReadStreamBytes(disk.ctx, fileId, stream, &crcOk);
    EXPECT_TRUE(crcOk);
    return data;
}

// Offsets of the stream writes since log index `from` (writes that are not
// the header, the directory or the table).
uint64_t OffsetOf(FakeDisk& disk, uint32_t fileId, unsigned stream) {
    TArray<ArchiveFileListEntry> list;
    ArchiveCtxGetFileList(disk.ctx, &list);
    for (const ArchiveFileListEntry& e : list) {
        if (e.lowestFileId <= fileId && fileId <= e.highestFileId && e.stream == stream)
            return e.offset;
    }
    return ~0ull;
}


TEST(Crc, KnownValuesAndContinuation) {
    const char* text = "123456789";
    EXPECT_EQ(CrcCompute(0, text, 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(0, "", 0), 0u);
    EXPECT_EQ(CrcCompute(0x12345678, text, 0), 0x12345678u);
    // Continuing over pieces of every length gives the CRC of the whole.
    std::vector<uint8_t> data = Bytes(1000, 3);
    uint32_t whole = CrcCompute(0, data.data(), data.size());
    for (size_t split : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 500u, 999u}) {
        uint32_t crc = CrcCompute(0, data.data(), split);
        EXPECT_EQ(CrcCompute(crc, data.data() + split, data.size() - split), whole) << split;
    }
}

TEST(Archive, NewArchiveLayoutAndCommitOrder) {
    FakeDisk disk;
    ASSERT_TRUE(disk.Open(true));
    // Header written at once, synchronously; then the first table and the
    // commit: flush, header switch, flush, marker.
    ASSERT_EQ(disk.log.size(), 3u);
    EXPECT_TRUE(disk.log[0].sync);
    EXPECT_EQ(disk.log[0].offset, 0u);
    EXPECT_EQ(disk.log[0].data.size(), 32u);
    EXPECT_EQ(disk.log[1].offset, 512u);
    EXPECT_EQ(disk.log[1].data.size(), 384u);
    EXPECT_EQ(disk.log[2].kind, FakeOp::FLUSH);
    disk.Pump();
    ASSERT_EQ(disk.log.size(), 7u);
    EXPECT_EQ(disk.log[3].offset, 16u);
    EXPECT_EQ(disk.log[4].kind, FakeOp::FLUSH);
    EXPECT_EQ(disk.log[5].kind, FakeOp::NOTIFY);
    EXPECT_EQ(disk.log[6].offset, 16u);  // modification flag cleared, no flush after it
    EXPECT_FALSE(ArchiveCtxIsModificationInProgress(disk.ctx));

    ArchiveHeader header = ImageHeader(disk.image);
    uint8_t signature[4] = {0x33, 'Z', 'Y', 0x1A};
    EXPECT_EQ(memcmp(header.signature, signature, 4), 0);
    EXPECT_EQ(header.headerBytes, 32u);
    EXPECT_EQ(header.blockSize, 512u);
    EXPECT_EQ(header.headerCrc, CrcCompute(0, &header, 12));
    EXPECT_EQ(header.mftOffset, 512u);
    EXPECT_EQ(header.mftBytes, 384u);
    EXPECT_EQ(header.flags, 0u);
    std::vector<MftEntry> mft = ImageMft(disk.image, 512, 384);
    const MftDescriptor* descriptor = (const MftDescriptor*)&mft[0];
    EXPECT_EQ(memcmp(descriptor->signature, "Mft\x1A", 4), 0);
    EXPECT_EQ(descriptor->generation, 1u);
    EXPECT_EQ(descriptor->entryCount, 16u);
    EXPECT_EQ(mft[INDEX_HEADER].size, 32u);
    EXPECT_EQ(mft[INDEX_DIRECTORY].size, 0u);
    EXPECT_EQ(mft[INDEX_DIRECTORY].crc, 0u);
    EXPECT_EQ(mft[INDEX_MFT].offset, 512u);
    for (uint32_t i : {INDEX_HEADER, INDEX_DIRECTORY, INDEX_MFT})
        EXPECT_EQ(mft[i].flags, 3u) << i;
    EXPECT_EQ(disk.Close(), 1024u);

    // It loads again, with nothing in it.
    FakeDisk again(disk.image);
    ASSERT_TRUE(again.Open(false));
    EXPECT_EQ(ArchiveCtxFindStream(again.ctx, 1, 0), 0u);
    EXPECT_EQ(again.Close(), 1024u);
}

TEST(Archive, LinkDeleteAndIdRange) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    std::vector<uint8_t> a = Bytes(700, 1), b = Bytes(20, 2);
    Write(disk, 5, 0, a);
    Write(disk, 5, 3, b);
    disk.Pump();
    EXPECT_FALSE(ArchiveCtxLinkFile(disk.ctx, 9, 6));  // no such file
    EXPECT_TRUE(ArchiveCtxLinkFile(disk.ctx, 5, 5));
    EXPECT_TRUE(ArchiveCtxLinkFile(disk.ctx, 9, 5));
    disk.Pump();
    EXPECT_EQ(Read(disk, 9, 0), a);
    EXPECT_EQ(Read(disk, 9, 3), b);
    uint32_t lo, hi;
    for (uint32_t id : {5u, 9u}) {
        EXPECT_TRUE(ArchiveCtxGetFileIdRange(disk.ctx, id, &lo, &hi));
        EXPECT_EQ(lo, 5u);
        EXPECT_EQ(hi, 9u);
    }
    EXPECT_FALSE(ArchiveCtxGetFileIdRange(disk.ctx, 7, &lo, &hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);

    // Writing through one id changes what both name.
    Write(disk, 9, 1, b);
    EXPECT_EQ(Read(disk, 5, 1), b);
    // Relinking an id that was the last name of other contents deletes them.
    Write(disk, 20, 0, b);
    disk.Pump();
    EXPECT_TRUE(ArchiveCtxLinkFile(disk.ctx, 20, 5));
    EXPECT_EQ(Read(disk, 20, 0), a);

    // One record per stream, counted once (the stored bytes hold the trailer).
    Write(disk, 30, 0, Bytes(100, 9), 8);
    disk.Pump();
    TArray<ArchiveFileListEntry> list;
    ArchiveCtxGetFileList(disk.ctx, &list);
    std::set<std::tuple<uint32_t, uint32_t, unsigned, uint32_t>> records;
    for (const ArchiveFileListEntry& e : list) {
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.zero, 0);
        records.insert({e.lowestFileId, e.highestFileId, e.stream, e.bytes});
    }
    EXPECT_EQ(records, (std::set<std::tuple<uint32_t, uint32_t, unsigned, uint32_t>>{
                           {5, 20, 0, 700}, {5, 20, 1, 20}, {5, 20, 3, 20}, {30, 30, 0, 100}}));
    EXPECT_EQ(list.Count(), 4u);

    // Deleting one name keeps the contents; deleting the last removes them.
    EXPECT_TRUE(ArchiveCtxDeleteFile(disk.ctx, 5));
    EXPECT_FALSE(ArchiveCtxDeleteFile(disk.ctx, 5));
    EXPECT_EQ(Read(disk, 9, 0), a);
    EXPECT_TRUE(ArchiveCtxDeleteFile(disk.ctx, 9));
    EXPECT_TRUE(ArchiveCtxDeleteFile(disk.ctx, 20));
    EXPECT_EQ(ArchiveCtxFindStream(disk.ctx, 9, 0), 0u);
    disk.Pump();

    // The names survive a reopen.
    FakeDisk again(disk.image);
    ASSERT_TRUE(again.Open(false));
    EXPECT_EQ(ArchiveCtxFindStream(again.ctx, 20, 0), 0u);
    EXPECT_EQ(Read(again, 30, 0), Bytes(100, 9));
    uint32_t bytes, extra;
    EXPECT_NE(ArchiveCtxGetStream(again.ctx, 30, 0, &bytes, &extra), 0u);
    EXPECT_EQ(bytes, 100u);
    EXPECT_EQ(extra, 8u);
    again.Close();
    disk.Close();
}

// Space freed is reused only once the commit after the free has completed.
TEST(Archive, FreedSpaceWaitsForTheNextCommit) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    ArchiveCtxSetFlushMode(disk.ctx, false);
    std::vector<uint8_t> block = Bytes(512, 4);
    Write(disk, 1, 0, block);
    Write(disk, 2, 0, block);  // keeps 1's space off the tail
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    uint64_t first = OffsetOf(disk, 1, 0);

    // Writing the same stream twice before a commit: neither rewrite may land
    // on the committed copy's space.
    ArchiveCtxSetFlushMode(disk.ctx, false);
    Write(disk, 1, 0, Bytes(512, 5));
    Write(disk, 1, 0, Bytes(512, 6));
    Write(disk, 3, 0, block);
    EXPECT_NE(OffsetOf(disk, 1, 0), first);
    EXPECT_NE(OffsetOf(disk, 3, 0), first);
    ArchiveCtxSetFlushMode(disk.ctx, true);  // writes back now...
    Write(disk, 4, 0, block);                // ...and this change waits for that commit
    EXPECT_NE(OffsetOf(disk, 4, 0), first);
    disk.Pump();                             // both commits complete
    Write(disk, 5, 0, block);
    EXPECT_EQ(OffsetOf(disk, 5, 0), first);  // best fit of the released space
    disk.Pump();

    // Space freed and committed before a close is found again by the next
    // open: the gap is reused, the archive does not grow.
    ASSERT_TRUE(ArchiveCtxDeleteFile(disk.ctx, 5));
    disk.Pump();
    const uint64_t end = disk.Close();
    FakeDisk again(disk.image);
    ASSERT_TRUE(again.Open(true));
    Write(again, 6, 0, block);
    EXPECT_LT(OffsetOf(again, 6, 0), end);
    again.Pump();
    EXPECT_EQ(Read(again, 6), block);
    EXPECT_EQ(again.Close(), end);
}

TEST(Archive, FreeingAtTheTailLowersTheEnd) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    ArchiveCtxSetFlushMode(disk.ctx, false);
    Write(disk, 1, 0, Bytes(1000, 1));
    ArchiveCtxSetFlushMode(disk.ctx, true);
    disk.Pump();
    // Directory and table now sit behind the stream; two more commits release
    // the old copies and the deleted stream, and the end drops back.
    TArray<ArchiveFileListEntry> list;
    ArchiveCtxDeleteFile(disk.ctx, 1);
    disk.Pump();
    ArchiveCtxLinkFile(disk.ctx, 1, 1);  // no change
    Write(disk, 2, 0, {});               // an empty stream takes no space
    disk.Pump();
    ArchiveCtxDeleteFile(disk.ctx, 2);
    disk.Pump();
    ArchiveHeader header = ImageHeader(disk.image);
    uint64_t end = disk.Close();
    EXPECT_EQ(end, header.mftOffset + 512);
    EXPECT_LE(end, 2048u);
}

// A writer with many changes in a row holds the write-back: every write-back
// rewrites the whole directory and table.  While held, the committed state on
// disk stays the last one; a commit asked for while one is in flight follows it.
TEST(Archive, HeldWriteBackCommitsInBatches) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    Write(disk, 1, 0, Bytes(100, 1));
    disk.Pump();
    ArchiveWriteStats start = ArchiveCtxGetWriteStats(disk.ctx);
    ASSERT_TRUE(start.settled);

    ArchiveCtxHoldWriteBack(disk.ctx, true);
    ArchiveCtxHoldWriteBack(disk.ctx, true);  // holds nest
    for (uint32_t id = 2; id < 200; ++id) {
        Write(disk, id, 0, Bytes(40, (uint8_t)id));
        ArchiveCtxLinkFile(disk.ctx, id + 1000, id);
    }
    ArchiveCtxDeleteFile(disk.ctx, 1);
    disk.Pump();
    ArchiveWriteStats held = ArchiveCtxGetWriteStats(disk.ctx);
    EXPECT_EQ(held.writeBacks, start.writeBacks);
    EXPECT_EQ(held.tableBytes, start.tableBytes);
    EXPECT_FALSE(held.settled);
    {
        // A crash now finds the last commit: file 1 and nothing newer.
        FakeDisk copy(disk.image);
        ASSERT_TRUE(copy.Open(false));
        EXPECT_EQ(Read(copy, 1), Bytes(100, 1));
        EXPECT_FALSE(ArchiveCtxFindStream(copy.ctx, 2, 0));
        copy.Close();
    }

    // Asked while held: one write-back now; a second ask during its commit
    // waits for it and follows at once.
    ArchiveCtxWriteBackSoon(disk.ctx);
    Write(disk, 300, 0, Bytes(40, 3));
    ArchiveCtxWriteBackSoon(disk.ctx);
    EXPECT_EQ(ArchiveCtxGetWriteStats(disk.ctx).writeBacks, start.writeBacks + 1);
    disk.Pump();
    EXPECT_EQ(ArchiveCtxGetWriteStats(disk.ctx).writeBacks, start.writeBacks + 2);
    EXPECT_TRUE(ArchiveCtxGetWriteStats(disk.ctx).settled);

    // Released: nothing to write until the next change; the last release
    // writes back what the holds kept.
    ArchiveCtxHoldWriteBack(disk.ctx, false);
    Write(disk, 301, 0, Bytes(40, 4));
    EXPECT_EQ(ArchiveCtxGetWriteStats(disk.ctx).writeBacks, start.writeBacks + 2);
    ArchiveCtxHoldWriteBack(disk.ctx, false);
    EXPECT_EQ(ArchiveCtxGetWriteStats(disk.ctx).writeBacks, start.writeBacks + 3);
    disk.Pump();
    EXPECT_TRUE(ArchiveCtxGetWriteStats(disk.ctx).settled);
    FakeDisk copy(disk.image);
    ASSERT_TRUE(copy.Open(false));
    EXPECT_FALSE(ArchiveCtxFindStream(copy.ctx, 1, 0));
    for (uint32_t id : {2u, 199u, 1199u, 300u, 301u})
        EXPECT_TRUE(ArchiveCtxFindStream(copy.ctx, id, 0)) << id;
    EXPECT_EQ(Read(copy, 1150), Bytes(40, 150));
    copy.Close();
    disk.Close();
}

TEST(Archive, MarkCorruptSetsTheRepairFlagOnDisk) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    ArchiveCtxMarkCorrupt(disk.ctx);
    EXPECT_EQ(ImageHeader(disk.image).flags, (uint32_t)FLAG_REPAIR_NEEDED);
    // The flag survives every later header write.
    Write(disk, 1, 0, Bytes(10, 1));
    disk.Pump();
    EXPECT_EQ(ImageHeader(disk.image).flags, (uint32_t)FLAG_REPAIR_NEEDED);
    disk.Close();
}

TEST(Archive, ReadOnlyArchiveMayNotBeChanged) {
    FakeDisk disk;
    disk.Open(true);
    disk.Pump();
    disk.Close();
    FakeDisk readOnly(disk.image);
    readOnly.Open(false);
    EXPECT_ASSERTION(ArchiveCtxDeleteFile(readOnly.ctx, 1) || ArchiveCtxWriteStream(readOnly.ctx, 1, 0, "x", 1, 0),
                     "Writable()");
    readOnly.Close();
}

}  // namespace archive_test
