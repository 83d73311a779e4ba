#include "base/rtl/exe/exemanager.h"
#include "base/compress/cmpapi.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/exefilepriv.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <string.h>

#include <algorithm>

struct ExeOpenStream {
    volatile long   m_refCount;
    bool            m_set;      // in the archive's table under m_uniqueId
    uint32_t        m_uniqueId; // MFT index of the stream entry
    ExeArchiveFile* m_owner;
    uint32_t        m_fileId;
    unsigned        m_stream;
    ExeFileBuffer*  m_buffer;
    CHashLink       m_link;
};

struct ExeArchiveFile : ExeFileObject {
    ExeArchiveFile(const wchar_t* fullPath, const ExePlatformOpen& open, unsigned writeError, bool writable)
        : ExeFileObject(fullPath, EXE_KIND_ARCHIVE, open.conn, writeError, open.size, open.writeTime),
          m_writable(writable) {}
    ~ExeArchiveFile() override;
    void OnIoDone(unsigned code, const FileOpInfo* info) override;
    void WaitIdle();

    ArchiveCtx*                 m_archiveMgr = nullptr;
    THashTable<ExeOpenStream>   m_hashTable{offsetof(ExeOpenStream, m_link), 8};
    ExeOpenStream*              m_activeFile = nullptr;
    bool                        m_writable;
    bool                        m_modified = false;
    // The callers' references (handles of the archive and of its files); the
    // rest belong to streams and queued operations.
    unsigned                    m_users = 0;
};

// Streams.
static ExeOpenStream* ExeStreamNew(ExeArchiveFile* owner, uint32_t fileId, unsigned stream) {
    ExeOpenStream* os = new ExeOpenStream;
    os->m_refCount = 1;
    os->m_set = false;
    os->m_uniqueId = 0;
    os->m_owner = owner;
    owner->AddRef();
    os->m_fileId = fileId;
    os->m_stream = stream;
    os->m_buffer = nullptr;
    return os;
}

static void ExeStreamSetBuffer(ExeOpenStream* os, ExeFileBuffer* buffer) {
    if (os->m_buffer)
        ExeBufferRelease(os->m_buffer);
    os->m_buffer = buffer;
}

static void ExeStreamInsert(ExeOpenStream* os, uint32_t uniqueId) {
    os->m_uniqueId = uniqueId;
    os->m_set = true;
    os->m_owner->m_hashTable.Add(os, uniqueId);
}

static ExeOpenStream* ExeStreamFind(ExeArchiveFile* archive, uint32_t uniqueId) {
    return uniqueId ? archive->m_hashTable.Find(uniqueId) : nullptr;
}

// Under the lock.
static void ExeStreamRelease(ExeOpenStream* os) {
    long count = InterlockedDecrement(&os->m_refCount);
    ASSERT(count >= 0);
    if (count)
        return;
    os->m_link.Unlink();
    ExeStreamSetBuffer(os, nullptr);
    ExeArchiveFile* owner = os->m_owner;
    delete os;
    owner->Release();
}

// After a link or delete: streams whose entry no longer answers to their id
// leave the table, so that a later open never shares them.  Their holders
// keep reading what they opened.
static void ExeStreamsRecheck(ExeArchiveFile* archive) {
    ExeOpenStream* next;
    for (ExeOpenStream* os = archive->m_hashTable.Head(); os; os = next) {
        next = archive->m_hashTable.Next(os);
        if (ArchiveCtxFindStream(archive->m_archiveMgr, os->m_fileId, os->m_stream) != os->m_uniqueId) {
            os->m_link.Unlink();
            os->m_set = false;
        }
    }
}

// I/O procedures of the archive context.
static bool ExeIoReadSync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    FileOpInfo info = {};
    ExeIo().read(archive->m_conn, buffer, offset, bytes, FILE_QUEUE_SYNC, 0, &info);
    return !info.error && info.bytesDone == bytes;
}

static bool ExeIoWriteSync(void* user, uint64_t offset, const void* buffer, uint32_t bytes) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    FileOpInfo info = {};
    ExeIo().write(archive->m_conn, buffer, offset, bytes, FILE_QUEUE_SYNC, 0, &info);
    if (!info.error && info.bytesDone == bytes)
        return true;
    LogMsg(LOG_FAILURE, L"Write of %u bytes to %s failed (error %u)", bytes, archive->m_path, info.error);
    return false;
}

static void ExeIoReadAsync(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    ExeOpenStream* active = archive->m_activeFile;
    ASSERT(active && active->m_buffer->Data() == buffer);
    ExeBufferRead(active->m_buffer, archive, archive->m_conn, offset, bytes, nullptr);
}

static void ExeIoWriteAsync(void* user, uint64_t offset, const void* bytes, uint32_t count) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    ExeOpenStream* active = archive->m_activeFile;
    // The archive receives the completion: a failed write fails the commit.
    if (active && active->m_buffer->Data() == bytes) {
        ExeBufferWrite(active->m_buffer, archive, archive->m_conn, offset, count, archive);
        return;
    }
    // The context's own images change after the call: write a copy.
    ExeFileBuffer* copy = ExeBufferNew(count);
    memcpy(copy->Data(), bytes, count);
    ExeBufferWrite(copy, archive, archive->m_conn, offset, count, archive);
    ExeBufferRelease(copy);
}

static void ExeIoQueueFlush(void* user) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    ExeQueueFlush(archive, archive->m_conn, IO_FILE_DONT_TRUNCATE);
}

static void ExeIoQueueNotify(void* user) {
    ExeArchiveFile* archive = (ExeArchiveFile*)user;
    ExeQueueNotify(archive, archive->m_conn);
}

static const ArchiveIoProcs s_writableProcs = {ExeIoReadSync,   ExeIoWriteSync,  ExeIoReadAsync,
                                               ExeIoWriteAsync, ExeIoQueueFlush, ExeIoQueueNotify};
static const ArchiveIoProcs s_readOnlyProcs = {ExeIoReadSync, nullptr, ExeIoReadAsync, nullptr, nullptr, nullptr};

static_assert((unsigned)ARCHIVE_IO_FLUSHED == NOTIFY_FILE_FLUSH && (unsigned)ARCHIVE_IO_NOTIFIED == NOTIFY_FILE_MARKER &&
                  (unsigned)ARCHIVE_IO_WRITTEN == NOTIFY_FILE_WRITE,
              "the archive's completion codes are the platform's");

void ExeArchiveFile::OnIoDone(unsigned code, const FileOpInfo* info) {
    bool failed = info->error || (code == NOTIFY_FILE_WRITE && info->bytesDone != info->bytes);
    if (m_archiveMgr)
        ArchiveCtxOnIoDone(m_archiveMgr, code, failed);
}

ExeArchiveFile::~ExeArchiveFile() {
    if (m_hashTable.Head()) {
        // Streams hold their archive, so this means a reference went astray.
        TArray<char> text;
        for (ExeOpenStream* os = m_hashTable.Head(); os; os = m_hashTable.Next(os))
            StrArrayPrintf(&text, "File 0x%x:0x%x\r\n", os->m_fileId, os->m_stream);
        ErrReportSection("Open files", text.Ptr());
        ASSERT_TEXT(!m_hashTable.Head(), "!m_hashTable.Head()");
    }
    ASSERT_TEXT(!m_activeFile, "!m_activeFile");
    uint64_t endOfData = m_archiveMgr ? ArchiveCtxClose(m_archiveMgr) : 0;
    m_archiveMgr = nullptr;
    if (m_conn)
        ExeIo().close(m_conn, m_modified && endOfData ? endOfData : IO_FILE_DONT_TRUNCATE);
}

static ExeArchiveFile* ArchiveChecked(ExeArchiveFile* archive) {
    ASSERT(archive);
    ASSERT(archive->m_archiveMgr);
    return archive;
}

ExeArchiveFile* ExeArchiveOpen(const wchar_t* fullPath, unsigned flags, unsigned* error,
                               ArchiveProgressProc progress) {
    ASSERT(fullPath);
    unsigned localError;
    if (!error)
        error = &localError;
    flags |= FILE_OPEN_READ;
    CCritSectLock lock(ExeFileLock());
    ExePlatformOpen open;
    ExeFileObject* found = ExeFileShareOpen(fullPath, flags, EXE_KIND_ARCHIVE, error, &open);
    if (found) {
        ExeArchiveFile* archive = (ExeArchiveFile*)found;
        // An archive opened read-only has no writing procedures to give.
        if ((flags & FILE_OPEN_WRITE) && !archive->m_writable) {
            archive->Release();
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        ++archive->m_users;
        return archive;
    }
    if (!open.conn)
        return nullptr;
    bool writable = (flags & FILE_OPEN_WRITE) != 0;
    ExeArchiveFile* archive = new ExeArchiveFile(fullPath, open, *error, writable);
    archive->m_archiveMgr = ArchiveCtxOpen(open.size, writable, writable ? s_writableProcs : s_readOnlyProcs,
                                           archive, progress);
    if (!archive->m_archiveMgr) {
        archive->Release();
        *error = FILE_ERROR_NOT_ARCHIVE;
        return nullptr;
    }
    archive->m_users = 1;
    // A writable archive is reported open once what the open queued (a new
    // archive's first commit, a repair's) is on disk: one that cannot even be
    // created is refused now, rather than found missing at the next start.
    // (A completion procedure cannot wait for the workers: see below.)
    if (writable && ExeTlsFailWaitCallGet() != 1) {
        archive->WaitIdle();
        if (!ArchiveCtxHasCommit(archive->m_archiveMgr)) {
            LogMsg(LOG_FAILURE, L"The new archive %s could not be written", fullPath);
            --archive->m_users;
            archive->Release();
            *error = FILE_ERROR_NOT_ARCHIVE;
            return nullptr;
        }
    }
    *error = FILE_SUCCESS;
    return archive;
}

void ExeArchiveAddRef(ExeArchiveFile* archive) {
    ASSERT(archive);
    CCritSectLock lock(ExeFileLock());
    ++archive->m_users;
    archive->AddRef();
}

const void* ExeArchiveLockEmpty(uint32_t* bytes) {
    CCritSectLock lock(ExeFileLock());
    ExeFileBuffer* buffer = ExeBufferNew(0);
    ExeBufferLock(buffer);
    ExeBufferRelease(buffer);
    *bytes = 0;
    return buffer->Data();
}

// Waits outside the lock until the operations queued on the file are done.
// Completions run before their waiters wake and may queue more (a commit's
// flush queues the header's write): the wait ends when none was queued
// behind the one waited for.
void ExeArchiveFile::WaitIdle() {
    CCritSect& lock = ExeFileLock();
    while (m_lastIoFile == m_conn && m_lastIoId) {
        unsigned key = m_lastIoId;
        lock.Leave();
        ExeIo().waitOp(m_conn, key, INFINITE);
        lock.Enter();
        if (m_lastIoId == key)
            break;
    }
}

void ExeArchiveRelease(ExeArchiveFile* archive) {
    ASSERT(archive);
    CCritSectLock lock(ExeFileLock());
    ASSERT(archive->m_users);
    // The last caller's close finishes the queued writes, so that the file
    // (opened without sharing) is closed when it returns and can be opened
    // again at once.  Not on a worker in a completion procedure, though: the
    // queued writes may need that very worker (the other one keeps to the
    // idle procedures while they run), so the wait would never end.  There
    // the last operation's completion destroys the object.
    if (!--archive->m_users && ExeTlsFailWaitCallGet() != 1)
        archive->WaitIdle();
    archive->Release();
}

uint64_t ExeArchiveGetWriteTime(ExeArchiveFile* archive) {
    CCritSectLock lock(ExeFileLock());
    return ArchiveChecked(archive)->m_writeTime;
}

bool ExeArchiveFileExists(ExeArchiveFile* archive, uint32_t fileId, unsigned stream) {
    ASSERT(fileId);
    CCritSectLock lock(ExeFileLock());
    return ArchiveCtxFindStream(ArchiveChecked(archive)->m_archiveMgr, fileId, stream) != 0;
}

// Under the lock: the stream's open object (a new reference), or null when absent.
static ExeOpenStream* ExeStreamOpenRead(ExeArchiveFile* archive, uint32_t fileId, unsigned stream) {
    uint32_t bytes = 0, extraBytes = 0;
    uint32_t uniqueId = ArchiveCtxGetStream(archive->m_archiveMgr, fileId, stream, &bytes, &extraBytes);
    if (!uniqueId)
        return nullptr;
    if (ExeOpenStream* os = ExeStreamFind(archive, uniqueId)) {
        InterlockedIncrement(&os->m_refCount);
        return os;
    }
    ExeOpenStream* os = ExeStreamNew(archive, fileId, stream);
    ExeStreamInsert(os, uniqueId);
    // A size no buffer holds (a damaged archive, or more memory than there
    // is) locks as corrupt.
    ExeFileBuffer* buffer = bytes <= EXE_BUFFER_MAX_BYTES ? ExeBufferTryNew(bytes) : nullptr;
    bool fits = buffer != nullptr;
    if (!fits)
        buffer = ExeBufferNew(0);
    buffer->extraBytes = extraBytes;
    os->m_buffer = buffer;
    if (!fits) {
        ExeBufferSetEmpty(buffer);
    } else if (bytes) {
        ASSERT_TEXT(!archive->m_activeFile, "!m_activeFile");
        archive->m_activeFile = os;
        uint32_t crc = ArchiveCtxReadStream(archive->m_archiveMgr, uniqueId, buffer->Data());
        archive->m_activeFile = nullptr;
        // The read runs until the completion; it takes the expected CRC then.
        buffer->m_crc = crc;
    }
    return os;
}

bool ExeArchiveOpenFile(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, unsigned flags,
                        ExeOpenStream** opened) {
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT_TEXT(!*opened, "!*opened");
    ASSERT(stream <= 0xFF);
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ArchiveCtxFindStream(archive->m_archiveMgr, fileId, stream) != 0;
    if (!(flags & FILE_OPEN_READ))
        return true;
    ExeThrottleWait();
    *opened = ExeStreamOpenRead(archive, fileId, stream);
    return *opened || (flags & FILE_OPEN_WRITE);
}

void ExeArchiveCloseFile(ExeArchiveFile* archive, ExeOpenStream** opened) {
    ASSERT(opened);
    CCritSectLock lock(ExeFileLock());
    ASSERT(archive);
    if (ExeOpenStream* os = *opened) {
        ASSERT(os->m_owner == archive);
        *opened = nullptr;
        ExeStreamRelease(os);
    }
}

bool ExeArchiveFileIsReady(ExeArchiveFile* archive, ExeOpenStream* opened) {
    ASSERT(archive);
    ASSERT_TEXT(opened, "opened");
    CCritSectLock lock(ExeFileLock());
    return opened->m_buffer->m_op != OP_READING;
}

// Parses the trailer at the end of the data: false when malformed; *size
// is the uncompressed size, 0 when no record gives one.
static bool ExeTrailerParse(const uint8_t* data, uint32_t totalBytes, uint32_t extraBytes, uint32_t* size) {
    *size = 0;
    if (extraBytes > totalBytes)
        return false;
    const uint8_t* p = data + totalBytes - extraBytes;
    uint32_t left = extraBytes;
    while (left) {
        if (left < 4)
            return false;
        uint32_t recordBytes = p[0] | (p[1] << 8);
        uint32_t type = p[2] | (p[3] << 8);
        if (recordBytes < 4 || recordBytes > left)
            return false;
        if (type == TRAILER_UNCOMPRESSED_SIZE) {
            if (recordBytes != TRAILER_UNCOMPRESSED_SIZE_BYTES)
                return false;
            *size = p[4] | (p[5] << 8) | (p[6] << 16) | ((uint32_t)p[7] << 24);
        } else if (type & TRAILER_MANDATORY) {
            return false;
        }
        p += recordBytes;
        left -= recordBytes;
    }
    return true;
}

static const void* ExeStreamCorrupt(ExeArchiveFile* archive, ExeOpenStream* os, ExeFileBuffer* buffer,
                                    uint32_t* bytes) {
    LogMsg(LOG_WARNING, "File 0x%x stream 0x%x is corrupt", os->m_fileId, os->m_stream);
    ExeBufferSetEmpty(buffer);
    if (archive->m_writable)
        ArchiveCtxMarkCorrupt(archive->m_archiveMgr);
    *bytes = 0;
    return buffer->Data();
}

const void* ExeArchiveLockFile(ExeArchiveFile* archive, ExeOpenStream* os, uint32_t* bytes) {
    ASSERT(bytes);
    ASSERT_TEXT(os, "opened");
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    ASSERT(os->m_owner == archive);
    ExeFileBuffer* buffer;
    for (;;) {
        buffer = os->m_buffer;
        ExeBufferLock(buffer);
        ExeBufferWaitRead(buffer);
        if (buffer == os->m_buffer)
            break;
        ExeBufferUnlock(buffer);  // replaced by its decompressed form meanwhile
    }
    if (buffer->m_corrupt)
        return ExeStreamCorrupt(archive, os, buffer, bytes);
    if (!buffer->extraBytes) {
        *bytes = buffer->m_totalBytes;
        return buffer->Data();
    }
    uint32_t size;
    if (!ExeTrailerParse(buffer->Data(), buffer->m_totalBytes, buffer->extraBytes, &size))
        return ExeStreamCorrupt(archive, os, buffer, bytes);
    uint32_t storedBytes = buffer->m_totalBytes - buffer->extraBytes;
    if (!size) {
        *bytes = storedBytes;
        return buffer->Data();
    }
    // The size comes from the stored trailer: memory that cannot be had
    // makes the stream corrupt, not the process end.
    ExeFileBuffer* plain = size <= EXE_BUFFER_MAX_BYTES ? ExeBufferTryNew(size) : nullptr;
    if (!plain)
        return ExeStreamCorrupt(archive, os, buffer, bytes);
    if (!CmpDecompress(plain->Data(), size, buffer->Data(), storedBytes, nullptr, 0)) {
        ExeBufferRelease(plain);
        return ExeStreamCorrupt(archive, os, buffer, bytes);
    }
    plain->Data()[size] = 0;
    plain->Data()[size + 1] = 0;
    ExeStreamSetBuffer(os, plain);  // the stream's reference moves to the new buffer
    ExeBufferUnlock(buffer);
    ExeBufferLock(plain);
    *bytes = size;
    return plain->Data();
}

// Makes *opened the caller's hold on os (releasing a stale one it held).
static void ExeStreamHold(ExeOpenStream* os, ExeOpenStream** opened) {
    if (*opened == os)
        return;
    if (*opened)
        ExeStreamRelease(*opened);
    InterlockedIncrement(&os->m_refCount);
    *opened = os;
}

// The stored form of the bytes: compressed behind the trailer when that
// saves at least the trailer's 8 bytes, else the bytes themselves.
static ExeFileBuffer* ExeBufferStoredForm(const void* data, uint32_t bytes, unsigned flags) {
    ExeFileBuffer* buffer = ExeBufferNew(bytes);
    if (!bytes)
        return buffer;
    unsigned compressed = bytes;
    if (!(flags & EXE_WRITE_RAW))
        CmpCompress(buffer->Data(), &compressed, data, bytes, nullptr, 0, 0);
    if (compressed >= bytes || bytes - compressed < TRAILER_UNCOMPRESSED_SIZE_BYTES) {
        memcpy(buffer->Data(), data, bytes);
        return buffer;
    }
    const uint32_t trailer[2] = {0x80010008u, bytes};
    memcpy(buffer->Data() + compressed, trailer, sizeof(trailer));
    uint32_t stored = compressed + TRAILER_UNCOMPRESSED_SIZE_BYTES;
    buffer->m_totalBytes = stored;
    buffer->extraBytes = TRAILER_UNCOMPRESSED_SIZE_BYTES;
    buffer->Data()[stored] = 0;
    buffer->Data()[stored + 1] = 0;
    return buffer;
}

void ExeArchiveStoredForm(const void* data, uint32_t bytes, unsigned flags, TArray<uint8_t>* out,
                          uint32_t* extraBytes) {
    ASSERT_TEXT(data || !bytes, "ptr || !bytes");
    ASSERT(out && extraBytes);
    ASSERT(bytes <= EXE_BUFFER_MAX_BYTES);
    ExeFileBuffer* buffer = ExeBufferStoredForm(data, bytes, flags);
    out->SetCount(buffer->m_totalBytes);
    if (buffer->m_totalBytes)
        memcpy(out->Ptr(), buffer->Data(), buffer->m_totalBytes);
    *extraBytes = buffer->extraBytes;
    ExeBufferRelease(buffer);
}

void ExeArchiveWriteFile(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, const void* data, uint32_t bytes,
                         unsigned flags, ExeOpenStream** opened) {
    ASSERT(fileId);
    ASSERT_TEXT(opened, "opened");
    ASSERT_TEXT(data || !bytes, "ptr || !bytes");
    ASSERT(stream <= 0xFF);
    ASSERT(bytes <= EXE_BUFFER_MAX_BYTES);
    // Compression needs no lock: other threads' file operations go on meanwhile.
    ExeFileBuffer* buffer = ExeBufferStoredForm(data, bytes, flags);
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    ASSERT(archive->m_writable);
    ExeThrottleWait();
    archive->m_modified = true;

    ExeOpenStream* os = ExeStreamFind(archive, ArchiveCtxFindStream(archive->m_archiveMgr, fileId, stream));
    bool isNew = !os;
    if (isNew)
        os = ExeStreamNew(archive, fileId, stream);
    ExeStreamHold(os, opened);
    if (isNew)
        ExeStreamRelease(os);  // the caller's hold keeps it
    ExeStreamSetBuffer(os, buffer);

    ASSERT_TEXT(!archive->m_activeFile, "!m_activeFile");
    archive->m_activeFile = os;
    uint32_t uniqueId = ArchiveCtxWriteStream(archive->m_archiveMgr, fileId, stream, buffer->Data(),
                                              buffer->m_totalBytes, buffer->extraBytes);
    archive->m_activeFile = nullptr;
    if (os->m_set)
        ASSERT_TEXT(os->m_uniqueId == uniqueId, "file->GetUniqueStreamId() == uniqueStreamId");
    else
        ExeStreamInsert(os, uniqueId);
}

bool ExeArchiveLinkFile(ExeArchiveFile* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(linkFileId && existingFileId);
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    ASSERT(archive->m_writable);
    archive->m_modified = true;
    bool result = ArchiveCtxLinkFile(archive->m_archiveMgr, linkFileId, existingFileId);
    ExeStreamsRecheck(archive);
    return result;
}

bool ExeArchiveDeleteFile(ExeArchiveFile* archive, uint32_t fileId) {
    ASSERT(fileId);
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    ASSERT(archive->m_writable);
    archive->m_modified = true;
    bool result = ArchiveCtxDeleteFile(archive->m_archiveMgr, fileId);
    ExeStreamsRecheck(archive);
    return result;
}

bool ExeArchiveGetFileIdRange(ExeArchiveFile* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(fileId);
    CCritSectLock lock(ExeFileLock());
    return ArchiveCtxGetFileIdRange(ArchiveChecked(archive)->m_archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetFlushMode(ExeArchiveFile* archive, bool on) {
    CCritSectLock lock(ExeFileLock());
    ArchiveCtxSetFlushMode(ArchiveChecked(archive)->m_archiveMgr, on);
}

void ExeArchiveGetFileList(ExeArchiveFile* archive, TArray<ArchiveFileListEntry>* list) {
    ASSERT(list);
    CCritSectLock lock(ExeFileLock());
    ArchiveCtxGetFileList(ArchiveChecked(archive)->m_archiveMgr, list);
}

ArchiveWriteStats ExeArchiveGetWriteStats(ExeArchiveFile* archive) {
    CCritSectLock lock(ExeFileLock());
    return ArchiveCtxGetWriteStats(ArchiveChecked(archive)->m_archiveMgr);
}

void ExeArchiveHoldWriteBack(ExeArchiveFile* archive, bool hold) {
    CCritSectLock lock(ExeFileLock());
    ArchiveCtxHoldWriteBack(ArchiveChecked(archive)->m_archiveMgr, hold);
}

void ExeArchiveWriteBackSoon(ExeArchiveFile* archive) {
    CCritSectLock lock(ExeFileLock());
    ArchiveCtxWriteBackSoon(ArchiveChecked(archive)->m_archiveMgr);
}

// Copying between archives.
enum : uint8_t {
    COPY_MARKED = 1,  // the destination lacks this stream
    COPY_LAST   = 2,  // the last copied stream of its file: relink after it
};

static bool ListLessById(const ArchiveFileListEntry& a, const ArchiveFileListEntry& b) {
    return a.lowestFileId != b.lowestFileId ? a.lowestFileId < b.lowestFileId : a.stream < b.stream;
}

// Stores bytes in their stored form (compressed or not, trailer included).
// A stream open under the same entry keeps what it read; later opens read
// the new bytes.
static void ExeStreamWriteRaw(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, const void* data,
                              uint32_t bytes, uint32_t extraBytes) {
    ASSERT_TEXT(!archive->m_activeFile, "!m_activeFile");
    archive->m_modified = true;
    uint32_t uniqueId = ArchiveCtxWriteStream(archive->m_archiveMgr, fileId, stream, data, bytes, extraBytes);
    if (ExeOpenStream* os = ExeStreamFind(archive, uniqueId)) {
        os->m_link.Unlink();
        os->m_set = false;
    }
}

void ExeArchiveWriteRaw(ExeArchiveFile* archive, uint32_t fileId, unsigned stream, const void* data, uint32_t bytes,
                        uint32_t extraBytes) {
    ASSERT(fileId);
    ASSERT_TEXT(data || !bytes, "ptr || !bytes");
    ASSERT(extraBytes <= bytes);
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(archive);
    ASSERT(archive->m_writable);
    ExeThrottleWait();
    ExeStreamWriteRaw(archive, fileId, stream, data, bytes, extraBytes);
}

// The stored bytes (trailer and all) of a source stream under a destination
// id; streams that fail their check are not copied.
static void ExeArchiveCopyStream(ExeArchiveFile* source, ExeArchiveFile* destination, uint32_t sourceId,
                                 uint32_t destinationId, unsigned stream) {
    ExeThrottleWait();
    ExeOpenStream* os = ExeStreamOpenRead(source, sourceId, stream);
    if (!os)
        return;
    ExeFileBuffer* buffer = os->m_buffer;
    ExeBufferLock(buffer);
    ExeBufferWaitRead(buffer);
    if (buffer->m_corrupt)
        LogMsg(LOG_WARNING, "File 0x%x stream 0x%x is corrupt", sourceId, stream);
    else if (buffer->m_totalBytes)
        ExeStreamWriteRaw(destination, destinationId, stream, buffer->Data(), buffer->m_totalBytes, buffer->extraBytes);
    ExeBufferUnlock(buffer);
    ExeStreamRelease(os);
}

// An id neither the destination nor the copy uses: temporary names stay
// clear of every id the archive holds and of every id the copy brings in,
// old versions (id | 0x80000000) included.  `copied` is sorted.
static uint32_t ExeCopyTempId(ArchiveCtx* ctx, const TArray<uint32_t>& copied, uint32_t* next) {
    uint32_t lowest, highest;
    while (ArchiveCtxGetFileIdRange(ctx, *next, &lowest, &highest) ||
           std::binary_search(copied.begin(), copied.end(), *next))
        --*next;
    return (*next)--;
}

void ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                         TArray<ArchiveFileListEntry>* sourceList, ExeCopyProgressProc progress, void* param,
                         bool* canceled) {
    ASSERT(sourceList && sourceList->Count());
    ASSERT(canceled);
    *canceled = false;
    CCritSectLock lock(ExeFileLock());
    ArchiveChecked(source);
    ArchiveChecked(destination);
    ASSERT(destination->m_writable);
    ArchiveFileListEntry* list = sourceList->Ptr();
    const size_t count = sourceList->Count();

    TArray<ArchiveFileListEntry> destArray;
    ArchiveCtxGetFileList(destination->m_archiveMgr, &destArray);
    const ArchiveFileListEntry* destBegin = destArray.Ptr();
    const ArchiveFileListEntry* destEnd = destBegin + destArray.Count();
    std::sort(destArray.Ptr(), destArray.Ptr() + destArray.Count(), ListLessById);
    std::sort(list, list + count, ListLessById);

    // Mark what the destination lacks, and per file (run of one lowest id)
    // whether the destination has any of it and which copy comes last.
    // Temporary ids of the files the destination lacks, by lowest id (the
    // walk below meets them in ascending order).
    struct TempId {
        uint32_t lowestFileId;
        uint32_t tempFileId;
    };
    TArray<TempId> temps;
    uint32_t nextTemp = 0xFFFFFFFF;
    TArray<uint32_t> copied;
    copied.SetCount(2 * (unsigned)count, 0);
    for (size_t i = 0; i < count; ++i) {
        copied.Add(list[i].lowestFileId);
        copied.Add(list[i].highestFileId);
    }
    std::sort(copied.begin(), copied.end());
    uint64_t total = 0;
    const ArchiveFileListEntry* d = destBegin;
    for (size_t i = 0; i < count;) {
        size_t end = i;
        while (end < count && list[end].lowestFileId == list[i].lowestFileId)
            ++end;
        ArchiveFileListEntry first = list[i];
        first.stream = 0;
        const ArchiveFileListEntry* found = std::lower_bound(destBegin, destEnd, first, ListLessById);
        bool present = found != destEnd && found->lowestFileId == first.lowestFileId;
        size_t last = end;
        for (size_t k = i; k < end; ++k) {
            ArchiveFileListEntry& record = list[k];
            while (d < destEnd && ListLessById(*d, record))
                ++d;
            bool has = d < destEnd && !ListLessById(record, *d);
            record.flags = has ? 0 : COPY_MARKED;
            if (!has) {
                total += record.bytes;
                if (last == end || record.offset > list[last].offset)
                    last = k;
            }
        }
        // A file the destination has in part gets its missing streams
        // straight under its own id; one it lacks is copied under a
        // temporary id and named after its last stream, so it never shows
        // up half copied.
        for (size_t k = i; k < end; ++k)
            list[k].zero = present ? 1 : 0;
        if (last != end) {
            list[last].flags |= COPY_LAST;
            if (!present)
                temps.Add({list[i].lowestFileId, ExeCopyTempId(destination->m_archiveMgr, copied, &nextTemp)});
        }
        i = end;
    }

    std::stable_sort(list, list + count,
                     [](const ArchiveFileListEntry& a, const ArchiveFileListEntry& b) { return a.offset < b.offset; });
    ArchiveCtx* ctx = destination->m_archiveMgr;
    ArchiveCtxSetFlushMode(ctx, false);
    ExeFileSetThrottle(0x4000000);

    uint64_t done = 0;
    for (size_t i = 0; i < count; ++i) {
        ArchiveFileListEntry& record = list[i];
        if (!(record.flags & COPY_MARKED))
            continue;
        bool present = record.zero != 0;
        uint32_t target = record.lowestFileId;
        if (!present) {
            const TempId* it = std::lower_bound(
                temps.begin(), temps.end(), record.lowestFileId,
                [](const TempId& t, uint32_t id) { return t.lowestFileId < id; });
            ASSERT(it != temps.end() && it->lowestFileId == record.lowestFileId);
            target = it->tempFileId;
        }
        ExeArchiveCopyStream(source, destination, record.highestFileId, target, record.stream);
        done += record.bytes;
        if (record.flags & COPY_LAST) {
            uint32_t lowest, highest;
            if (!present) {
                // Nothing of it may exist when every stream failed its check.
                if (ArchiveCtxGetFileIdRange(ctx, target, &lowest, &highest)) {
                    ArchiveCtxLinkFile(ctx, record.highestFileId, target);
                    ArchiveCtxLinkFile(ctx, record.lowestFileId, target);
                    ArchiveCtxDeleteFile(ctx, target);
                }
            } else if (!ArchiveCtxGetFileIdRange(ctx, record.highestFileId, &lowest, &highest)) {
                ArchiveCtxLinkFile(ctx, record.highestFileId, record.lowestFileId);
            }
            ExeStreamsRecheck(destination);
        }
        if (progress) {
            // The procedure may draw or touch files itself: not under the lock.
            ExeFileLock().Leave();
            bool goOn = progress(param, done, total);
            ExeFileLock().Enter();
            if (!goOn) {
                *canceled = true;
                break;
            }
        }
    }
    // A canceled copy leaves no temporary names behind.
    for (const TempId& t : temps)
        ArchiveCtxDeleteFile(ctx, t.tempFileId);
    ExeStreamsRecheck(destination);
    for (size_t i = 0; i < count; ++i)
        list[i].zero = 0;
    ExeFileSetThrottle(0);
    ArchiveCtxSetFlushMode(ctx, true);
}
