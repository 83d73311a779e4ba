// The archive context's own state, shared by the commit code
// (exearchive.cpp) and the loader (exearchiveload.cpp).
#pragma once

#include "base/rtl/exe/exearchive.h"

#include "base/rtl/array.h"

#include <string.h>

#include <set>

// Sets the count; elements beyond the old count start zeroed.
template <class T> void ArraySetCountZero(TArray<T>* array, unsigned count) {
    unsigned old = array->Count();
    array->SetCount(count);
    if (count > old)
        memset((void*)(array->Ptr() + old), 0, (count - old) * sizeof(T));
}

// A span of the file.  Sizes are 64-bit: merged free blocks and the gaps of a
// large archive can exceed 4 GiB.
struct ArchiveSpan {
    uint64_t offset;
    uint64_t size;
};

struct ArchiveSpanBySize {
    bool operator()(const ArchiveSpan& a, const ArchiveSpan& b) const {
        return a.size != b.size ? a.size < b.size : a.offset < b.offset;
    }
};
struct ArchiveSpanByOffset {
    bool operator()(const ArchiveSpan& a, const ArchiveSpan& b) const {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    }
};

// One file id of the file-id table.
struct FileIdNode {
    FileIdNode* prevSame;      // ids naming the same MFT index
    FileIdNode* nextSame;
    FileIdNode* nextInBucket;  // also the free-list link
    uint32_t    fileId;
    uint32_t    slot;          // directory slot
    uint32_t    mftIndex;
};

struct MftRef {
    FileIdNode* head;
    uint32_t    refCount;
};

enum : unsigned {
    STATE_READY      = 0,
    STATE_WRITING    = 1,
    STATE_COMMITTING = 2,
};

// Limits that keep a hostile header from sizing memory beyond what a 32-bit
// process can give; real archives stay far below them.
constexpr uint32_t ARCHIVE_MAX_MFT_BYTES = 0x4000000;        // 2.8 million entries
constexpr uint32_t ARCHIVE_MAX_DIRECTORY_BYTES = 0x2000000;  // 4.2 million ids

struct ArchiveCtx {
    ArchiveIoProcs m_io;
    void*          m_user;

    uint32_t m_blockSize;
    uint64_t m_endOfData;  // block-aligned end of the last allocated span

    ArchiveHeader         m_header;
    TArray<MftEntry> m_entryArray;
    TArray<uint32_t> m_freeEntryList;  // indices >= INDEX_FIRST_FILE

    // Free space, the same blocks in two orders: best fit and neighbours.
    std::set<ArchiveSpan, ArchiveSpanBySize>   m_freeBySize;
    std::set<ArchiveSpan, ArchiveSpanByOffset> m_freeByOffset;
    // Freed since the last write-back began / before it, waiting for its commit.
    TArray<ArchiveSpan> m_newFrees;
    TArray<ArchiveSpan> m_commitFrees;

    // File-id table: the directory slots, a hash by id, and per MFT index the
    // ids naming it.
    TArray<DirectoryRecord> m_slotArray;
    TArray<uint32_t>        m_freeSlotList;
    TArray<FileIdNode*>     m_bucketArray;
    uint32_t                     m_bucketMask;
    TArray<MftRef>          m_mftArray;
    TArray<FileIdNode*>     m_nodeBlocks;
    uint32_t                     m_nodeCapacity;
    FileIdNode*                  m_hashUnusedList;

    bool     m_autoFlush;
    unsigned m_holds;           // automatic write-back waits while held
    bool     m_writeBackAsked;  // write back once the commit in flight completes
    bool     m_dirty;
    unsigned m_writeState;

    // Failed writes and flushes.  Writes complete in issue order; each one's
    // kind waits in m_writeKinds from m_writeKindsDone on.
    TArray<uint8_t> m_writeKinds;
    unsigned        m_writeKindsDone;
    bool            m_failedSinceFlush;  // a write failed since the last flush completed
    bool            m_commitFailed;      // the commit in flight met a failure
    bool            m_stopped;           // no further commit in this run
    unsigned        m_failedCommits;     // in a row
    uint64_t        m_committedMftOffset;  // the table the header names on disk
    uint32_t        m_committedMftBytes;
    ArchiveWriteStats m_stats;
    MftEntry        m_replacedDirectory;   // the entries the write-back in flight replaced
    MftEntry        m_replacedMft;

    ArchiveCtx();
    ~ArchiveCtx();

    uint64_t RoundUp(uint64_t bytes) const { return (bytes + m_blockSize - 1) & ~(uint64_t)(m_blockSize - 1); }
    bool Writable() const { return m_io.WriteAsync != nullptr; }

    // Entries and streams.
    void     MftReserveEntry(uint32_t index);
    uint32_t MftNewEntry(uint32_t first, unsigned stream);
    uint32_t MftFindStream(uint32_t first, unsigned stream) const;
    void     MftDeleteChain(uint32_t first);
    uint32_t MftCrc() const;
    bool     IsUsedFirst(uint32_t index) const;

    // Space.
    void     ResetSpace();
    uint64_t AllocSpace(uint32_t index, uint32_t size, uint32_t extraBytes, uint32_t crc);
    void     FreeSpace(uint64_t offset, uint64_t size);
    void     ReleaseFrees();
    void     ReleaseSpan(const ArchiveSpan& span);
    void     ForgetFree(const MftEntry& entry);
    void     InsertFree(uint64_t offset, uint64_t size);
    void     RemoveFree(const ArchiveSpan& block);

    // File-id table.
    void       FileIdTableSize(uint32_t slotCount);
    void       FileIdTableReset();
    void       FileIdAdd(uint32_t fileId, uint32_t mftIndex);
    uint32_t   FileIdRemove(uint32_t fileId);  // the MFT index that lost its last id, else 0
    uint32_t   FileIdFind(uint32_t fileId) const;
    void       FileIdDropEntry(uint32_t mftIndex);
    FileIdNode* FileIdNodeFind(uint32_t fileId) const;
    void       FileIdLink(FileIdNode* node);  // into its bucket and its MFT index's list

    // Modification and commit.
    void BeginModify();
    void AfterChange();
    void WriteBack();
    void WriteHeaderLive();
    void Write(uint64_t offset, const void* bytes, uint32_t count, bool stream);
    void WriteDone(bool failed);
    void CommitFailed(bool headerWritten);
    void StopCommits(const char* why);
    bool CanCommit() const { return m_writeState == STATE_READY && m_dirty && !m_stopped; }
    bool InitNew();  // false when the header could not be written

    // Loading and repair (exearchiveload.cpp).
    bool Load(uint64_t fileBytes, ArchiveProgressProc progress, bool* nothingCommitted);
    bool MftLoad(uint64_t offset, uint64_t bytes, uint64_t fileBytes, uint32_t* generation);
    bool DirectoryLoad(uint64_t fileBytes);
    bool LoadDirectoryIfNeeded(uint64_t fileBytes);
    bool BuildFreeSpace(uint64_t fileBytes);
    bool Repair(uint64_t fileBytes, bool mftLoaded, ArchiveProgressProc progress);
    bool ReadSync(uint64_t offset, void* buffer, uint64_t bytes);
};
