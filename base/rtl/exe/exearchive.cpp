// The archive context: entries, space, the file-id table and the commit.
#include "base/rtl/exe/exearchivectx.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"

#include <string.h>

void ArchiveMakeSignature(uint8_t signature[4]) {
    signature[0] = (uint8_t)(0x32 + ProgramGetId());
    signature[1] = 'Z';
    signature[2] = 'Y';
    signature[3] = 0x1A;
}

ArchiveCtx::ArchiveCtx()
    : m_io(), m_user(nullptr), m_blockSize(0), m_endOfData(0), m_header(), m_entryArray(10), m_bucketMask(0),
      m_nodeCapacity(0), m_hashUnusedList(nullptr), m_autoFlush(true), m_holds(0),
      m_writeBackAsked(false), m_dirty(false),
      m_writeState(STATE_READY), m_writeKindsDone(0), m_failedSinceFlush(false), m_commitFailed(false),
      m_stopped(false), m_failedCommits(0), m_committedMftOffset(0), m_committedMftBytes(0),
      m_stats(), m_replacedDirectory(), m_replacedMft() {}

// Returns only memory: pending changes are neither written nor waited for. Nodes are freed by
// block, as FileIdTableSize allocated them.
ArchiveCtx::~ArchiveCtx() {
    for (FileIdNode* block : m_nodeBlocks)
        MemFree(block);
}

// ---------------------------------------------------------------------------
// Entries and streams

void ArchiveCtx::MftReserveEntry(uint32_t index) {
    MftEntry& entry = m_entryArray[index];
    entry = MftEntry();
    entry.flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
}

bool ArchiveCtx::IsUsedFirst(uint32_t index) const {
    return index < m_entryArray.Count() &&
           (m_entryArray[index].flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) ==
               (FLAG_ENTRY_USED | FLAG_FIRST_STREAM);
}

// first is 0 for the first stream of a new file, otherwise the head of the file's chain. A further
// stream goes in right behind the head: 20 -> 25 with a new entry 30 becomes 20 -> 30 -> 25, so
// the head's index, which the file ids name, does not change.
uint32_t ArchiveCtx::MftNewEntry(uint32_t first, unsigned stream) {
    uint32_t index;
    if (!m_freeEntryList.IsEmpty()) {
        index = m_freeEntryList.Last();
        m_freeEntryList.SetCount(m_freeEntryList.Count() - 1);
    } else {
        index = (uint32_t)m_entryArray.Count();
        m_entryArray.Add(MftEntry());
    }
    // Taken after the Add, which may move the array. Size 0 matters: AllocSpace frees the old span
    // of an entry whose size is not zero.
    MftEntry& entry = m_entryArray[index];
    entry.offset = 0;
    entry.size = 0;
    entry.extraBytes = 0;
    entry.flags = FLAG_ENTRY_USED | (first ? 0 : FLAG_FIRST_STREAM);
    entry.stream = (uint8_t)stream;
    if (first) {
        ASSERT(!MftFindStream(first, stream));
        entry.nextStream = m_entryArray[first].nextStream;
        m_entryArray[first].nextStream = index;
    } else {
        entry.nextStream = 0;
    }
    return index;
}

uint32_t ArchiveCtx::MftFindStream(uint32_t first, unsigned stream) const {
    // Chains are checked when loaded; the step limit only guards the walk.
    size_t steps = m_entryArray.Count();
    for (uint32_t index = first; index && index < m_entryArray.Count() && steps--;
         index = m_entryArray[index].nextStream) {
        if (m_entryArray[index].stream == stream)
            return index;
    }
    return 0;
}

// Call it once no file id names the chain, as FileIdRemove reports. The spans go through
// FreeSpace, so they are not handed out again until a commit no longer refers to them.
void ArchiveCtx::MftDeleteChain(uint32_t first) {
    uint32_t firstMftIndex = first;
    ASSERT(firstMftIndex >= INDEX_FIRST_FILE);
    ASSERT(IsUsedFirst(first));
    for (uint32_t index = first; index;) {
        MftEntry& entry = m_entryArray[index];
        uint32_t next = entry.nextStream;
        if (entry.size)
            FreeSpace(entry.offset, RoundUp(entry.size));
        entry = MftEntry();
        // Only the last entry is cut off, and it was in use, so the indexes in m_freeEntryList
        // stay below the count.
        if (index + 1 == m_entryArray.Count())
            m_entryArray.SetCount(m_entryArray.Count() - 1);
        else
            m_freeEntryList.Add(index);
        index = next;
    }
}

uint32_t ArchiveCtx::MftCrc() const {
    // Every entry but INDEX_MFT, which holds the result.
    const MftEntry* entries = m_entryArray.Ptr();
    // Two runs continue one CRC around the gap. The other entries must be final before the call,
    // so WriteBack fills in the directory's entry and the descriptor first.
    uint32_t crc = CrcCompute(0, entries, INDEX_MFT * sizeof(MftEntry));
    return CrcCompute(crc, entries + INDEX_MFT + 1, (m_entryArray.Count() - INDEX_MFT - 1) * sizeof(MftEntry));
}

// ---------------------------------------------------------------------------
// Space

void ArchiveCtx::ResetSpace() {
    m_entryArray.Clear();
    m_freeEntryList.Clear();
    m_freeBySize.clear();
    m_freeByOffset.clear();
    m_newFrees.Clear();
    m_commitFrees.Clear();
    m_endOfData = 0;
}

// Both trees hold the same spans, one ordered by size for AllocSpace and one by offset for
// merging; changing just one would mislead searches in the other.
void ArchiveCtx::InsertFree(uint64_t offset, uint64_t size) {
    ArchiveSpan block = {offset, size};
    m_freeBySize.insert(block);
    m_freeByOffset.insert(block);
}

void ArchiveCtx::RemoveFree(const ArchiveSpan& block) {
    ArchiveSpan copy = block;  // block may live in one of the trees
    m_freeBySize.erase(copy);
    m_freeByOffset.erase(copy);
}

// The entry's old span is only queued for release, so the new bytes do not land on data the
// committed table still names. Size 0 takes no space and leaves offset 0. extraBytes is part of
// size, not added to it.
uint64_t ArchiveCtx::AllocSpace(uint32_t index, uint32_t size, uint32_t extraBytes, uint32_t crc) {
    uint32_t mftIndex = index;
    ASSERT(m_entryArray[index].flags & FLAG_ENTRY_USED);
    ASSERT(extraBytes <= size && extraBytes <= 0xFFFF);
    ASSERT(mftIndex != INDEX_HEADER || !crc);
    if (m_entryArray[index].size)
        FreeSpace(m_entryArray[index].offset, RoundUp(m_entryArray[index].size));
    uint64_t offset = 0;
    if (size) {
        uint64_t need = RoundUp(size);
        // Best fit: the smallest block that holds need, the lowest offset among equals.
        auto it = m_freeBySize.lower_bound(ArchiveSpan{0, need});
        // For a need of 1024 and free blocks of 512, 4096 and 8192 bytes the 4096 one is taken and
        // its last 3072 bytes go back. With no block large enough the data is extended at its end.
        if (it == m_freeBySize.end()) {
            offset = m_endOfData;
            m_endOfData += need;
        } else {
            ArchiveSpan block = *it;
            RemoveFree(block);
            offset = block.offset;
            if (block.size > need)
                InsertFree(block.offset + need, block.size - need);
        }
    }
    MftEntry& entry = m_entryArray[index];
    entry.offset = offset;
    entry.size = size;
    entry.extraBytes = (uint16_t)extraBytes;
    entry.crc = crc;
    return offset;
}

// Queues the span; WriteBack and ReleaseFrees carry it on. It can be allocated again only after a
// commit that no longer names it.
void ArchiveCtx::FreeSpace(uint64_t offset, uint64_t size) {
    ArchiveSpan space = {offset, size};
    ASSERT(space.size == RoundUp(space.size));
    m_newFrees.Add(space);
}

void ArchiveCtx::ReleaseFrees() {
    for (const ArchiveSpan& record : m_commitFrees)
        ReleaseSpan(record);
    m_commitFrees.Clear();
}

// Back to free space: merged with its neighbours, or lowering the end of data.
void ArchiveCtx::ReleaseSpan(const ArchiveSpan& record) {
    if (record.offset + record.size < m_endOfData) {
        // Merging on both sides keeps free blocks from touching each other. Releasing 1024 bytes
        // at 2048, with free blocks of 1024 bytes at 1024 and at 3072, leaves one block of 3072
        // bytes at 1024.
        ArchiveSpan merged = record;
        auto next = m_freeByOffset.lower_bound(ArchiveSpan{record.offset, 0});
        if (next != m_freeByOffset.begin()) {
            auto prev = std::prev(next);
            if (prev->offset + prev->size == record.offset) {
                merged.offset = prev->offset;
                merged.size += prev->size;
                RemoveFree(*prev);
            }
        }
        next = m_freeByOffset.lower_bound(ArchiveSpan{record.offset + record.size, 0});
        if (next != m_freeByOffset.end() && next->offset == record.offset + record.size) {
            merged.size += next->size;
            RemoveFree(*next);
        }
        InsertFree(merged.offset, merged.size);
    } else {
        // The tail of the data: lower the end, swallowing a free block below it.
        if (record.offset < m_endOfData)
            m_endOfData = record.offset;
        // One block is enough to look at, since adjoining free blocks were merged before. With the
        // end at 4096 and a free block 2048..3072, releasing 3072..4096 brings the end down to
        // 2048.
        if (!m_freeByOffset.empty()) {
            ArchiveSpan last = *m_freeByOffset.rbegin();
            if (last.offset + last.size == m_endOfData) {
                m_endOfData = last.offset;
                RemoveFree(last);
            }
        }
    }
}

// Takes the entry's span off the list of pending frees again.
void ArchiveCtx::ForgetFree(const MftEntry& entry) {
    if (!entry.size)
        return;
    ArchiveSpan span = {entry.offset, RoundUp(entry.size)};
    // Searched from the back because AllocSpace queued it during the write-back that failed. The
    // entry is in use again, and releasing its span later would hand out live data. Not finding it
    // is fatal.
    unsigned i = m_newFrees.Count();
    while (i && (m_newFrees[i - 1].offset != span.offset || m_newFrees[i - 1].size != span.size))
        --i;
    ASSERT(i);
    m_newFrees.RemoveAt(i - 1);
}

// ---------------------------------------------------------------------------
// File-id table

void ArchiveCtx::FileIdTableSize(uint32_t slotCount) {
    // Buckets are a power of two so that a mask picks one, and both counts only grow here. From an
    // empty table, 0 slots give 512 buckets and 64 nodes, 1000 slots give 1024 buckets and 1250
    // nodes.
    uint64_t n = slotCount;
    uint32_t bucketCount = 16;
    while ((uint64_t)bucketCount * 2 <= n + 512)
        bucketCount *= 2;
    // Nodes for every slot and a quarter more (64 at least), added in blocks
    // as the table grows: a small archive's open allocates a few KiB, never
    // a pool sized for a thousand ids.
    uint64_t target = n + (n / 4 > 64 ? n / 4 : 64);
    if (m_nodeCapacity < target) {
        uint32_t missing = (uint32_t)(target - m_nodeCapacity);
        FileIdNode* block = (FileIdNode*)MEM_ALLOC(missing * sizeof(FileIdNode), 0);
        m_nodeBlocks.Add(block);
        for (uint32_t i = missing; i--;) {
            block[i].nextInBucket = m_hashUnusedList;
            m_hashUnusedList = &block[i];
        }
        m_nodeCapacity = (uint32_t)target;
    }
    if (m_bucketArray.Count() < bucketCount) {
        size_t oldCount = m_bucketArray.Count();
        ArraySetCountZero(&m_bucketArray, bucketCount);
        m_bucketMask = bucketCount - 1;
        // Nodes whose id now names another head move there; new heads are never
        // below oldCount, so the walk does not meet a moved node again.
        for (size_t b = 0; b < oldCount; ++b) {
            // link stays put after an unlink, because *link is then the next node to test. Going
            // from 512 to 1024 buckets, id 1536 moves from bucket 0 to bucket 512.
            FileIdNode** link = &m_bucketArray[b];
            while (FileIdNode* node = *link) {
                uint32_t home = node->fileId & m_bucketMask;
                if (home == b) {
                    link = &node->nextInBucket;
                    continue;
                }
                *link = node->nextInBucket;
                node->nextInBucket = m_bucketArray[home];
                m_bucketArray[home] = node;
            }
        }
    }
}

void ArchiveCtx::FileIdTableReset() {
    for (FileIdNode*& head : m_bucketArray) {
        while (FileIdNode* node = head) {
            head = node->nextInBucket;
            node->nextInBucket = m_hashUnusedList;
            m_hashUnusedList = node;
        }
    }
    m_slotArray.Clear();
    m_freeSlotList.Clear();
    m_mftArray.Clear();
}

FileIdNode* ArchiveCtx::FileIdNodeFind(uint32_t fileId) const {
    if (m_bucketArray.IsEmpty())
        return nullptr;
    for (FileIdNode* node = m_bucketArray[fileId & m_bucketMask]; node; node = node->nextInBucket) {
        if (node->fileId == fileId)
            return node;
    }
    return nullptr;
}

uint32_t ArchiveCtx::FileIdFind(uint32_t fileId) const {
    FileIdNode* node = FileIdNodeFind(fileId);
    return node ? node->mftIndex : 0;
}

// fileId and mftIndex must be set beforehand. The node joins two lists: its bucket, for look-up by
// id, and the doubly linked list of ids that name the same entry, which lets FileIdRemove take it
// out of there without a walk.
void ArchiveCtx::FileIdLink(FileIdNode* node) {
    FileIdNode*& head = m_bucketArray[node->fileId & m_bucketMask];
    node->nextInBucket = head;
    head = node;
    if (m_mftArray.Count() <= node->mftIndex)
        ArraySetCountZero(&m_mftArray, node->mftIndex + 1);
    MftRef& mft = m_mftArray[node->mftIndex];
    node->prevSame = nullptr;
    node->nextSame = mft.head;
    if (mft.head)
        mft.head->prevSame = node;
    mft.head = node;
    ++mft.refCount;
}

void ArchiveCtx::FileIdAdd(uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(!FileIdNodeFind(fileId));
    // Each id added holds a slot, so with every node in use the target lies at least 64 above the
    // capacity and the call refills the list.
    if (!m_hashUnusedList)
        FileIdTableSize((uint32_t)m_slotArray.Count());
    uint32_t slot;
    if (!m_freeSlotList.IsEmpty()) {
        slot = m_freeSlotList.Last();
        m_freeSlotList.SetCount(m_freeSlotList.Count() - 1);
    } else {
        slot = (uint32_t)m_slotArray.Count();
        m_slotArray.Add(DirectoryRecord());
    }
    m_slotArray[slot].fileId = fileId;
    m_slotArray[slot].mftIndex = mftIndex;

    FileIdNode* node = m_hashUnusedList;
    m_hashUnusedList = node->nextInBucket;
    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;
    FileIdLink(node);
}

// Hands back the entry only when its last id goes, which tells the caller to delete the chain.
// With ids 5 and 9 on entry 20, removing 5 gives 0 and then removing 9 gives 20. An unknown id
// also gives 0.
uint32_t ArchiveCtx::FileIdRemove(uint32_t fileId) {
    if (m_bucketArray.IsEmpty())
        return 0;
    FileIdNode** link = &m_bucketArray[fileId & m_bucketMask];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->nextInBucket;
    FileIdNode* node = *link;
    if (!node)
        return 0;
    *link = node->nextInBucket;

    MftRef& mft = m_mftArray[node->mftIndex];
    if (node->prevSame)
        node->prevSame->nextSame = node->nextSame;
    else
        mft.head = node->nextSame;
    if (node->nextSame)
        node->nextSame->prevSame = node->prevSame;
    ASSERT(mft.refCount);
    --mft.refCount;

    m_slotArray[node->slot] = DirectoryRecord();
    if (node->slot + 1 == m_slotArray.Count())
        m_slotArray.SetCount(m_slotArray.Count() - 1);
    else
        m_freeSlotList.Add(node->slot);

    uint32_t mftIndex = node->mftIndex;
    node->nextInBucket = m_hashUnusedList;
    m_hashUnusedList = node;
    return mft.refCount ? 0 : mftIndex;
}

void ArchiveCtx::FileIdDropEntry(uint32_t mftIndex) {
    if (mftIndex >= m_mftArray.Count())
        return;
    while (FileIdNode* node = m_mftArray[mftIndex].head)
        FileIdRemove(node->fileId);
}

// ---------------------------------------------------------------------------
// Modification and commit

void ArchiveCtx::Write(uint64_t offset, const void* bytes, uint32_t count, bool stream) {
    // m_writeKinds remembers for each write, in order of issue, whether it carried stream bytes;
    // WriteDone reads it back by position, so completions must arrive in the same order. Once all
    // are answered the list starts over.
    if (m_writeKindsDone == m_writeKinds.Count()) {
        m_writeKinds.Clear();
        m_writeKindsDone = 0;
    }
    m_writeKinds.Add(stream);
    if (stream)
        m_stats.streamBytes += count;
    m_io.WriteAsync(m_user, offset, bytes, count);
}

// Writes whatever table m_header names at this moment, so it must not run while m_header points to
// a table that is not yet flushed.
void ArchiveCtx::WriteHeaderLive() {
    Write(ARCHIVE_HEADER_LIVE_OFFSET, &m_header.mftOffset, ARCHIVE_HEADER_LIVE_BYTES, false);
}

void ArchiveCtx::WriteDone(bool failed) {
    ASSERT(m_writeKindsDone < m_writeKinds.Count());
    bool stream = m_writeKinds[m_writeKindsDone++] != 0;
    if (!failed)
        return;
    // A failed table write does not stop commits by itself; the next flush is counted as failed,
    // and with it the commit.
    m_failedSinceFlush = true;
    // Its bytes are gone and the caller's copy with them: a table naming the
    // stream must never be committed.
    if (stream)
        StopCommits("a stream could not be written");
}

void ArchiveCtx::StopCommits(const char* why) {
    if (m_stopped)
        return;
    m_stopped = true;
    LogMsg(LOG_FAILURE, "Archive changes are no longer saved: %s", why);
}

// The write-back in flight did not commit.  Whatever it was to release stays
// reserved, since the header may still name the table that uses it.
void ArchiveCtx::CommitFailed(bool headerWritten) {
    // headerWritten tells how far the commit got. If false, the new directory and table are given
    // back and the replaced entries restored; if true, the disk may hold either header, so the
    // spans of both pairs stay reserved until a later commit succeeds. Setting m_dirty lets a
    // later change or request try again.
    m_writeState = STATE_READY;
    m_dirty = true;
    m_newFrees.AddRange(m_commitFrees.Ptr(), m_commitFrees.Count());
    m_commitFrees.Clear();
    if (!headerWritten) {
        // No header named the new directory and table: their space is free
        // again and the entries they replaced stay.
        for (uint32_t index : {INDEX_DIRECTORY, INDEX_MFT}) {
            const MftEntry& fresh = m_entryArray[index];
            if (fresh.size)
                ReleaseSpan(ArchiveSpan{fresh.offset, RoundUp(fresh.size)});
            const MftEntry& replaced = index == INDEX_DIRECTORY ? m_replacedDirectory : m_replacedMft;
            ForgetFree(replaced);
            m_entryArray[index] = replaced;
        }
    }
    // m_header already points at the new table; without this the next header write, even one for a
    // flag, would name it.
    m_header.mftOffset = m_committedMftOffset;
    m_header.mftBytes = m_committedMftBytes;
    // The new header may have reached the disk: name the committed table again.
    if (headerWritten)
        WriteHeaderLive();
    LogMsg(LOG_WARNING, "Archive commit failed; the last commit stays");
    if (++m_failedCommits >= ARCHIVE_MAX_FAILED_COMMITS)
        StopCommits("too many failed commits");
}

// Puts the in-progress flag in the header ahead of the first change after a clean state. While a
// commit runs the flag is already set, and m_dirty keeps the commit's end from clearing it;
// writing the header then could also name a table not yet flushed.
void ArchiveCtx::BeginModify() {
    ASSERT(Writable());
    m_dirty = true;
    if (m_writeState == STATE_READY) {
        ASSERT(!(m_header.flags & FLAG_MODIFICATION_IN_PROGRESS));
        m_header.flags |= FLAG_MODIFICATION_IN_PROGRESS;
        WriteHeaderLive();
    }
}

// Comes last in an operation, when entries, ids and spans agree again, because WriteBack takes the
// tables as they stand. A change made during a running commit is picked up when that commit ends.
void ArchiveCtx::AfterChange() {
    if (CanCommit() && m_autoFlush && !m_holds)
        WriteBack();
}

// First half of a commit: the tables are written to new space and flushed while the header on disk
// still names the old ones, and ArchiveCtxOnIoDone continues from there. An interruption before
// the header switch therefore leaves the last commit in place.
void ArchiveCtx::WriteBack() {
    ASSERT(m_dirty);
    ASSERT(m_writeState == STATE_READY);
    ASSERT(m_header.flags & FLAG_MODIFICATION_IN_PROGRESS);
    ASSERT(!m_stopped);
    // Cleared at the start, so changes made while the commit runs set it again and are seen at its
    // end.
    m_dirty = false;
    m_writeBackAsked = false;
    m_commitFailed = false;
    ++m_stats.writeBacks;
    m_replacedDirectory = m_entryArray[INDEX_DIRECTORY];
    m_replacedMft = m_entryArray[INDEX_MFT];
    // What was freed before this write-back is released once it has committed;
    // the old directory and table freed below wait for the commit after it.
    m_commitFrees.AddRange(m_newFrees.Ptr(), m_newFrees.Count());
    m_newFrees.Clear();

    // Order matters: the table lists the directory's offset and CRC, so the directory is placed
    // first. An empty directory takes no space and no write.
    uint32_t dirBytes = (uint32_t)(m_slotArray.Count() * sizeof(DirectoryRecord));
    uint64_t dirOffset = AllocSpace(INDEX_DIRECTORY, dirBytes, 0, CrcCompute(0, m_slotArray.Ptr(), dirBytes));
    if (dirBytes)
        Write(dirOffset, m_slotArray.Ptr(), dirBytes, false);

    MftDescriptor* descriptor = (MftDescriptor*)&m_entryArray[INDEX_DESCRIPTOR];
    // 0 is skipped on overflow, so it stays the value InitNew gives a descriptor before the first
    // commit; the largest value is followed by 1.
    if (!++descriptor->generation)
        descriptor->generation = 1;
    descriptor->entryCount = (uint32_t)m_entryArray.Count();
    uint32_t mftBytes = (uint32_t)(m_entryArray.Count() * sizeof(MftEntry));
    uint64_t mftOffset = AllocSpace(INDEX_MFT, mftBytes, 0, MftCrc());
    Write(mftOffset, m_entryArray.Ptr(), mftBytes, false);
    m_stats.tableBytes += dirBytes + mftBytes;

    // Only m_header in memory changes here. Until the flush reports back it names tables that may
    // not be on disk, which is why BeginModify and ArchiveCtxMarkCorrupt write the header only in
    // STATE_READY.
    m_header.mftOffset = mftOffset;
    m_header.mftBytes = mftBytes;
    m_writeState = STATE_WRITING;
    m_io.QueueFlush(m_user);
}

// Clears everything first, since a failed Load has run on this context. True means the first
// commit is on its way, not finished; ArchiveCtxHasCommit tells when it is.
bool ArchiveCtx::InitNew() {
    ResetSpace();
    FileIdTableReset();
    m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    ArraySetCountZero(&m_entryArray, INDEX_FIRST_FILE);
    MftDescriptor* descriptor = (MftDescriptor*)&m_entryArray[INDEX_DESCRIPTOR];
    memcpy(descriptor->signature, "Mft\x1A", 4);
    descriptor->generation = 0;
    descriptor->entryCount = INDEX_FIRST_FILE;
    MftReserveEntry(INDEX_HEADER);
    MftReserveEntry(INDEX_MFT);
    MftReserveEntry(INDEX_DIRECTORY);

    m_header = ArchiveHeader();
    ArchiveMakeSignature(m_header.signature);
    m_header.headerBytes = ARCHIVE_HEADER_BYTES;
    m_header.blockSize = m_blockSize;
    m_header.headerCrc = CrcCompute(0, &m_header, 12);
    m_header.flags = FLAG_MODIFICATION_IN_PROGRESS;
    m_committedMftOffset = 0;
    m_committedMftBytes = 0;
    // With all space reset the first allocation starts at 0, where the header has to lie; it must
    // therefore come before any other AllocSpace.
    uint64_t headerOffset = AllocSpace(INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    ASSERT(headerOffset == 0);
    if (!m_io.WriteSync(m_user, 0, &m_header, ARCHIVE_HEADER_BYTES)) {
        LogMsg(LOG_FAILURE, "A new archive's header could not be written");
        return false;
    }

    FileIdTableSize(0);
    m_dirty = true;
    WriteBack();
    return true;
}

// ---------------------------------------------------------------------------
// Operations

ArchiveCtx* ArchiveCtxOpen(uint64_t fileBytes, bool writable, const ArchiveIoProcs& io, void* user,
                           ArchiveProgressProc progress) {
    ASSERT(io.ReadSync && io.ReadAsync);
    ASSERT(!writable || (io.WriteSync && io.WriteAsync && io.QueueFlush && io.QueueNotify));
    ArchiveCtx* archive = new ArchiveCtx;
    archive->m_io.ReadSync = io.ReadSync;
    archive->m_io.ReadAsync = io.ReadAsync;
    if (writable) {
        archive->m_io.WriteSync = io.WriteSync;
        archive->m_io.WriteAsync = io.WriteAsync;
        archive->m_io.QueueFlush = io.QueueFlush;
        archive->m_io.QueueNotify = io.QueueNotify;
    }
    archive->m_user = user;

    bool nothingCommitted = false;
    if (archive->Load(fileBytes, progress, &nothingCommitted))
        return archive;
    // Only a file that holds nothing is turned into a new archive: anything
    // else that fails to load is left exactly as it was.
    if (writable && (fileBytes == 0 || nothingCommitted) && archive->InitNew())
        return archive;
    delete archive;
    return nullptr;
}

bool ArchiveCtxHasCommit(const ArchiveCtx* archive) {
    ASSERT(archive);
    return archive->m_committedMftBytes != 0;
}

// Changes not yet committed are dropped: nothing is written or awaited here. The settled field
// from ArchiveCtxGetWriteStats tells beforehand whether any remain.
uint64_t ArchiveCtxClose(ArchiveCtx* archive) {
    ASSERT(archive);
    uint64_t endOfData = archive->m_endOfData;
    delete archive;
    return endOfData;
}

uint32_t ArchiveCtxFindStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream) {
    ASSERT(archive);
    ASSERT(fileId != FILE_ID_UNUSED);
    uint32_t first = archive->FileIdFind(fileId);
    return first ? archive->MftFindStream(first, stream) : 0;
}

uint32_t ArchiveCtxGetStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream, uint32_t* bytes,
                             uint32_t* extraBytes) {
    uint32_t index = ArchiveCtxFindStream(archive, fileId, stream);
    const MftEntry* entry = index ? &archive->m_entryArray[index] : nullptr;
    *bytes = entry ? entry->size : 0;
    *extraBytes = entry ? entry->extraBytes : 0;
    return index;
}

// Returns the CRC stored for the bytes, for the caller to compare once the read has completed;
// nothing is checked here. The buffer must take the whole stored size, extra bytes included, and
// an empty stream may not be read.
uint32_t ArchiveCtxReadStream(ArchiveCtx* archive, uint32_t mftIndex, void* buffer) {
    ASSERT(archive);
    ASSERT(mftIndex >= INDEX_FIRST_FILE && mftIndex < archive->m_entryArray.Count());
    const MftEntry& entry = archive->m_entryArray[mftIndex];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    ASSERT(entry.size);
    archive->m_io.ReadAsync(archive->m_user, entry.offset, buffer, entry.size);
    return entry.crc;
}

uint32_t ArchiveCtxWriteStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream, const void* bytes,
                               uint32_t count, uint32_t extraBytes) {
    ASSERT(archive);
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(stream <= 0xFF);
    ASSERT(bytes || !count);
    // Comes before Write, so the in-progress flag is issued ahead of the new bytes.
    if (!archive->m_dirty)
        archive->BeginModify();
    uint32_t first = archive->FileIdFind(fileId);
    uint32_t entry;
    if (!first) {
        first = entry = archive->MftNewEntry(0, stream);
        archive->FileIdAdd(fileId, first);
    } else {
        entry = archive->MftFindStream(first, stream);
        if (!entry)
            entry = archive->MftNewEntry(first, stream);
    }
    // Replacing a stream puts the new bytes in other space and lets the old span wait for the
    // commit. Ids linked to the file all see the new stream, since they name the same first entry.
    uint64_t offset = archive->AllocSpace(entry, count, extraBytes, CrcCompute(0, bytes, count));
    if (count)
        archive->Write(offset, bytes, count, true);
    archive->AfterChange();
    return entry;
}

bool ArchiveCtxLinkFile(ArchiveCtx* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    ASSERT(linkFileId != FILE_ID_UNUSED && existingFileId != FILE_ID_UNUSED);
    uint32_t first = archive->FileIdFind(existingFileId);
    if (!first)
        return false;
    if (linkFileId == existingFileId)
        return true;
    // The link id may have named another file, whose chain goes if this was its last id. If it
    // already names the existing file, existingFileId still counts as a reference and keeps the
    // chain alive.
    if (uint32_t orphan = archive->FileIdRemove(linkFileId))
        archive->MftDeleteChain(orphan);
    archive->FileIdAdd(linkFileId, first);
    if (!archive->m_dirty)
        archive->BeginModify();
    archive->AfterChange();
    return true;
}

bool ArchiveCtxDeleteFile(ArchiveCtx* archive, uint32_t fileId) {
    ASSERT(archive);
    ASSERT(fileId != FILE_ID_UNUSED);
    // FileIdRemove gives 0 both for an unknown id and for a file that other ids still name, so the
    // existence test is made here.
    if (!archive->FileIdNodeFind(fileId))
        return false;
    if (uint32_t orphan = archive->FileIdRemove(fileId))
        archive->MftDeleteChain(orphan);
    if (!archive->m_dirty)
        archive->BeginModify();
    archive->AfterChange();
    return true;
}

bool ArchiveCtxGetFileIdRange(ArchiveCtx* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(archive);
    ASSERT(fileId != FILE_ID_UNUSED);
    *lowest = *highest = 0;
    FileIdNode* node = archive->FileIdNodeFind(fileId);
    if (!node || !node->mftIndex)
        return false;
    uint32_t low = fileId, high = fileId;
    // Linked ids 5 and 9 both give the range 5 to 9. Ids in between need not belong to the file.
    for (FileIdNode* same = archive->m_mftArray[node->mftIndex].head; same; same = same->nextSame) {
        if (same->fileId < low)
            low = same->fileId;
        if (same->fileId > high)
            high = same->fileId;
    }
    *lowest = low;
    *highest = high;
    return true;
}

void ArchiveCtxSetFlushMode(ArchiveCtx* archive, bool on) {
    ASSERT(archive);
    archive->m_autoFlush = on;
    if (archive->CanCommit())
        archive->WriteBack();
}

// Holds are counted, so nested pairs work: only the release that brings the count to 0 commits the
// gathered changes, and only in automatic mode.
void ArchiveCtxHoldWriteBack(ArchiveCtx* archive, bool hold) {
    ASSERT(archive);
    if (hold) {
        ++archive->m_holds;
        return;
    }
    ASSERT(archive->m_holds);
    if (!--archive->m_holds && archive->m_autoFlush && archive->CanCommit())
        archive->WriteBack();
}

// Tests neither the automatic mode nor the holds itself. A request made while a commit runs is
// remembered, and ArchiveCtxOnIoDone starts the next commit for it.
void ArchiveCtxWriteBackSoon(ArchiveCtx* archive) {
    ASSERT(archive);
    if (archive->CanCommit())
        archive->WriteBack();
    else if (archive->m_dirty)
        archive->m_writeBackAsked = true;
}

void ArchiveCtxGetFileList(ArchiveCtx* archive, TArray<ArchiveFileListEntry>* list) {
    ASSERT(archive);
    ASSERT(list);
    list->SetCount(list->Count() + 65536, list->Count());
    for (FileIdNode* head : archive->m_bucketArray) {
        for (FileIdNode* node = head; node; node = node->nextInBucket) {
            uint32_t lowest, highest;
            ArchiveCtxGetFileIdRange(archive, node->fileId, &lowest, &highest);
            if (node->fileId != highest)
                continue;  // each file once, at its highest id
            for (uint32_t index = node->mftIndex; index; index = archive->m_entryArray[index].nextStream) {
                const MftEntry& entry = archive->m_entryArray[index];
                ArchiveFileListEntry record = {};
                record.offset = entry.offset;
                record.bytes = entry.size;  // the stored size already holds the trailer
                record.stream = entry.stream;
                record.lowestFileId = lowest;
                record.highestFileId = highest;
                list->Add(record);
            }
        }
    }
}

void ArchiveCtxMarkCorrupt(ArchiveCtx* archive) {
    ASSERT(archive);
    ASSERT(archive->Writable());
    archive->m_header.flags |= FLAG_REPAIR_NEEDED;
    if (archive->m_writeState == STATE_READY)
        archive->WriteHeaderLive();
}

// Drives a commit from the completions. Flushed tables (STATE_WRITING) lead to the header write, a
// second flush and a notification; that flush only records its result, and the notification
// (STATE_COMMITTING) settles success or failure. A failed write since the last flush makes the
// flush count as failed as well.
void ArchiveCtxOnIoDone(ArchiveCtx* archive, unsigned code, bool failed) {
    ASSERT(archive);
    if (code == ARCHIVE_IO_WRITTEN) {
        archive->WriteDone(failed);
        return;
    }
    if (code == ARCHIVE_IO_FLUSHED) {
        // Every write before the flush has completed by now.
        failed |= archive->m_failedSinceFlush;
        archive->m_failedSinceFlush = false;
    }
    if (archive->m_writeState == STATE_WRITING && code == ARCHIVE_IO_FLUSHED) {
        if (failed) {
            archive->CommitFailed(false);
            return;
        }
        // The new directory and table are on disk: switch the header to them.
        archive->WriteHeaderLive();
        archive->m_writeState = STATE_COMMITTING;
        archive->m_io.QueueFlush(archive->m_user);
        archive->m_io.QueueNotify(archive->m_user);
    } else if (archive->m_writeState == STATE_COMMITTING && code == ARCHIVE_IO_FLUSHED) {
        archive->m_commitFailed |= failed;
    } else if (archive->m_writeState == STATE_COMMITTING && code == ARCHIVE_IO_NOTIFIED) {
        if (archive->m_commitFailed) {
            archive->CommitFailed(true);
            return;
        }
        // Only here is the header that names the new tables known to be flushed, so only here may
        // the spans that the old state used be allocated again.
        archive->ReleaseFrees();
        archive->m_committedMftOffset = archive->m_header.mftOffset;
        archive->m_committedMftBytes = archive->m_header.mftBytes;
        archive->m_failedCommits = 0;
        archive->m_writeState = STATE_READY;
        // Changes made meanwhile keep the in-progress flag set and may start the next commit at
        // once; otherwise the flag is cleared and the header written once more.
        if (archive->m_dirty) {
            if (((archive->m_autoFlush && !archive->m_holds) || archive->m_writeBackAsked) && archive->CanCommit())
                archive->WriteBack();
        } else {
            archive->m_header.flags &= ~FLAG_MODIFICATION_IN_PROGRESS;
            archive->WriteHeaderLive();
        }
    }
}

ArchiveWriteStats ArchiveCtxGetWriteStats(const ArchiveCtx* archive) {
    ASSERT(archive);
    ArchiveWriteStats stats = archive->m_stats;
    // Worked out on the copy: settled means that no change waits and no commit runs.
    stats.settled = !archive->m_dirty && archive->m_writeState == STATE_READY;
    return stats;
}

bool ArchiveCtxIsModificationInProgress(const ArchiveCtx* archive) {
    ASSERT(archive);
    return (archive->m_header.flags & FLAG_MODIFICATION_IN_PROGRESS) != 0;
}
