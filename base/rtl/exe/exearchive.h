// The archive context: reads, validates, repairs, allocates and commits one
// data archive file.  It does no file I/O of its own; the archive manager
// hands it the procedures below and owns the file, the buffers and the lock.
// Every call is made with the manager's lock held.
//
// Crash safety: changes never overwrite space that the committed master file
// table still references.  New contents, the new directory and the new table
// go to fresh space, the header is switched only after a flush, and freed
// space is reused only after the next commit has completed.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/exe/exearchivefmt.h"

#include <stdint.h>

// Each procedure takes the user data first; byte counts are never 0.  The
// platform runs the queued operations of one file in order.
struct ArchiveIoProcs {
    // Blocking read; false when not every byte could be read.
    bool (*ReadSync)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    // Blocking write; only for a new archive's header.  False when not every
    // byte could be written.
    bool (*WriteSync)(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    // Queued read into the buffer of the manager's active stream.
    void (*ReadAsync)(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    // Queued write; the bytes may be reused once the call returns.  Completes
    // with ARCHIVE_IO_WRITTEN.
    void (*WriteAsync)(void* user, uint64_t offset, const void* buffer, uint32_t bytes);
    // Queued flush; completes with ARCHIVE_IO_FLUSHED.
    void (*QueueFlush)(void* user);
    // Queued marker; completes with ARCHIVE_IO_NOTIFIED after everything before it.
    void (*QueueNotify)(void* user);
};

// Completion codes handed to ArchiveCtxOnIoDone.
enum : unsigned {
    ARCHIVE_IO_FLUSHED  = 0,
    ARCHIVE_IO_NOTIFIED = 2,
    ARCHIVE_IO_WRITTEN  = 3,
};

// Commits that fail in a row before the archive stops saving changes.
constexpr unsigned ARCHIVE_MAX_FAILED_COMMITS = 3;

// Progress of a long open (a repair): steps done, steps in all.
typedef void (*ArchiveProgressProc)(unsigned numerator, unsigned denominator);

// One record per stored stream (ArchiveCtxGetFileList).
struct ArchiveFileListEntry {
    uint64_t offset;
    uint32_t bytes;          // stored bytes, trailer included
    uint8_t  stream;
    uint8_t  flags;          // written 0; free for the copier
    uint16_t zero;
    uint32_t lowestFileId;   // lowest and highest id naming the file
    uint32_t highestFileId;
};
static_assert(sizeof(ArchiveFileListEntry) == 24, "file list record");

struct ArchiveCtx;

// Loads the archive in a file of fileBytes bytes, repairing it when needed.
// A writable file that is empty (or holds only the header of an archive whose
// first commit never completed) becomes a new archive.  Any other file that
// fails to load gives null and is left exactly as it was.
// A read-only archive gets only ReadSync and ReadAsync.
ArchiveCtx* ArchiveCtxOpen(uint64_t fileBytes, bool writable, const ArchiveIoProcs& io, void* user,
                           ArchiveProgressProc progress);
// Whether a commit of the archive is on disk: false for a new archive until
// its first commit completes.
bool ArchiveCtxHasCommit(const ArchiveCtx* archive);
// Frees the context; returns the end of data, the size the file may be cut to.
uint64_t ArchiveCtxClose(ArchiveCtx* archive);

// MFT index of the stream's entry (its unique stream id), 0 when absent.
uint32_t ArchiveCtxFindStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream);
// As ArchiveCtxFindStream, with the stored bytes and the trailer length.
uint32_t ArchiveCtxGetStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream, uint32_t* bytes,
                             uint32_t* extraBytes);
// Queues the read of the entry's stored bytes (not for empty streams);
// returns the CRC they must have.
uint32_t ArchiveCtxReadStream(ArchiveCtx* archive, uint32_t mftIndex, void* buffer);
// Stores the bytes as the file's stream; returns the entry's MFT index.
uint32_t ArchiveCtxWriteStream(ArchiveCtx* archive, uint32_t fileId, unsigned stream, const void* bytes,
                               uint32_t count, uint32_t extraBytes);
// Makes linkFileId name the contents of existingFileId.  False when the
// existing id is absent.
bool ArchiveCtxLinkFile(ArchiveCtx* archive, uint32_t linkFileId, uint32_t existingFileId);
// Removes the id, and the contents when no other id names them.
bool ArchiveCtxDeleteFile(ArchiveCtx* archive, uint32_t fileId);
// The lowest and highest id naming the same contents; false and (0, 0) when absent.
bool ArchiveCtxGetFileIdRange(ArchiveCtx* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
// Automatic write-back after every change (on at open).  Writes back at once
// when dirty and idle, whichever way it is switched.
void ArchiveCtxSetFlushMode(ArchiveCtx* archive, bool on);
// Holds (nested) that keep the automatic write-back from running after each
// change, for a writer with many changes in a row: each write-back rewrites
// the whole directory and table.  Releasing the last hold writes back at once
// when the flush mode is on.  What is not committed when the process dies is
// lost as any change after the last commit, never the archive itself.
void ArchiveCtxHoldWriteBack(ArchiveCtx* archive, bool hold);
// Writes back now when idle, else as soon as the commit in flight completes,
// whatever the holds and the flush mode.
void ArchiveCtxWriteBackSoon(ArchiveCtx* archive);
// Appends one record per stored stream.
void ArchiveCtxGetFileList(ArchiveCtx* archive, TArray<ArchiveFileListEntry>* list);
// A stream failed its check: the next open verifies every stream.
void ArchiveCtxMarkCorrupt(ArchiveCtx* archive);
// Advances the commit; called for every completion of WriteAsync, QueueFlush
// and QueueNotify, in issue order, with whether the write or flush failed.
// A failed write since the last flush, or a failed flush, fails the commit:
// the header keeps the last committed table, whose space stays reserved, and
// the next commit tries again.  A stream whose bytes could not be written,
// or ARCHIVE_MAX_FAILED_COMMITS failed commits in a row, stop all further
// commits of this run (the changes stay in memory only).
void ArchiveCtxOnIoDone(ArchiveCtx* archive, unsigned code, bool failed);

// The header flag: set from the first change until the commit that follows it.
bool ArchiveCtxIsModificationInProgress(const ArchiveCtx* archive);

// What the context has written since it was opened: write-backs begun, the
// bytes of their directories and tables, and the bytes of streams.
struct ArchiveWriteStats {
    uint64_t writeBacks;
    uint64_t tableBytes;
    uint64_t streamBytes;
    bool     settled;  // every change committed, no commit in flight
};
ArchiveWriteStats ArchiveCtxGetWriteStats(const ArchiveCtx* archive);
