// Standalone OS files: one object per open path, the whole contents read
// into one buffer at open, new contents written one write at a time in call
// order.  A safe replace writes a side file, flushes it, and only then puts
// it in place of the file, so a crash leaves either the old or the new file.
#include "base/rtl/exe/exefilepriv.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

namespace {
struct StandaloneWrite {
    TLink<StandaloneWrite> link;
    ExeFileBuffer*         buffer;
    uint64_t               offset;
    uint32_t               bytes;
};
}  // namespace

// The side file of a safe replace: the path with this suffix.
static const wchar_t SIDE_SUFFIX[] = L".new";

struct ExeStandaloneFile : ExeFileObject {
    ExeStandaloneFile(const wchar_t* fullPath, const ExePlatformOpen& open, unsigned writeError)
        : ExeFileObject(fullPath, EXE_KIND_STANDALONE, open.conn, writeError, open.size, open.writeTime),
          m_highWater(open.size), m_logicalSize(open.size) {}
    ~ExeStandaloneFile() override;
    void OnIoDone(unsigned code, const FileOpInfo* info) override;

    bool IsBusy() const {
        return m_readCount || m_writeCount || m_flushCount || m_replacing || !m_queue.IsEmpty();
    }
    void IssueWrite(StandaloneWrite* write);
    void IssueNext();
    // Takes over the buffer's reference.
    void SetContents(ExeFileBuffer* buffer) {
        if (m_buffer)
            ExeBufferRelease(m_buffer);
        m_buffer = buffer;
        m_logicalSize = buffer->m_totalBytes;
    }
    void WaitIdle();

    ExeFileBuffer*        m_buffer = nullptr;
    unsigned              m_readCount = 0;
    unsigned              m_writeCount = 0;
    unsigned              m_flushCount = 0;
    bool                  m_replacing = false;
    unsigned              m_replaceError = 0;  // of the side file's flush
    TList<StandaloneWrite> m_queue{offsetof(StandaloneWrite, link)};
    uint64_t              m_highWater;
    uint64_t              m_logicalSize;
};

ExeStandaloneFile::~ExeStandaloneFile() {
    ASSERT(m_queue.IsEmpty());
    if (m_buffer)
        ExeBufferRelease(m_buffer);
    if (m_conn) {
        // The last operation's completion has run (it held a reference), but
        // its worker may still hold the handle: wait for that, so the file is
        // closed when the caller's close returns and can be opened again at
        // once (the open is exclusive).  What is left of it takes no lock of ours.
        if (m_lastIoFile == m_conn && m_lastIoId)
            ExeIo().waitOp(m_conn, m_lastIoId, INFINITE);
        ExeIo().close(m_conn, m_highWater > m_logicalSize ? m_logicalSize : IO_FILE_DONT_TRUNCATE);
    }
}

void ExeStandaloneFile::IssueWrite(StandaloneWrite* write) {
    ASSERT(!m_writeCount);
    if (m_conn) {
        ++m_writeCount;
        if (write->offset + write->bytes > m_highWater)
            m_highWater = write->offset + write->bytes;
        ExeBufferWrite(write->buffer, this, m_conn, write->offset, write->bytes, this);
    } else {
        LogMsg(LOG_FAILURE, L"Write to %s failed: the file is not open", m_path);
    }
    ExeBufferRelease(write->buffer);
    delete write;
}

void ExeStandaloneFile::OnIoDone(unsigned code, const FileOpInfo* info) {
    if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_flushCount);
        --m_flushCount;
        m_replaceError = info->error;
    } else if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writeCount);
        --m_writeCount;
    } else if (code == NOTIFY_FILE_READ) {
        ASSERT(m_readCount);
        --m_readCount;
    }
    IssueNext();
}

// The queue's reference on the object goes with its last record; the
// caller's own reference keeps the object alive until it returns.
void ExeStandaloneFile::IssueNext() {
    // A write that cannot be issued (the file is gone) is dropped, and the
    // next one gets its turn.
    while (!(m_readCount || m_writeCount || m_flushCount || m_replacing)) {
        StandaloneWrite* next = m_queue.Head();
        if (!next)
            return;
        next->link.Unlink();
        IssueWrite(next);
        if (m_queue.IsEmpty())
            Release();
    }
}

// Waits outside the lock until no operation of the object is outstanding.
void ExeStandaloneFile::WaitIdle() {
    CCritSect& lock = ExeFileLock();
    while (IsBusy()) {
        OsFile* file = m_lastIoFile;
        unsigned key = m_lastIoId;
        lock.Leave();
        if (key && !m_replacing)
            ExeIo().waitOp(file, key, INFINITE);
        else
            ExeSleep(1);
        lock.Enter();
    }
}

ExeStandaloneFile* ExeStandaloneOpen(const wchar_t* fullPath, unsigned flags, unsigned* error) {
    ASSERT(fullPath);
    unsigned localError;
    if (!error)
        error = &localError;
    CCritSectLock lock(ExeFileLock());
    ExeThrottleWait();
    ExePlatformOpen open;
    ExeStandaloneFile* file = (ExeStandaloneFile*)ExeFileShareOpen(fullPath, flags, EXE_KIND_STANDALONE, error, &open);
    if (!file) {
        if (!open.conn)
            return nullptr;
        file = new ExeStandaloneFile(fullPath, open, *error);
        *error = FILE_SUCCESS;
    }
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        // A file no buffer holds is refused rather than read in part.
        if (file->m_size <= EXE_BUFFER_MAX_BYTES)
            file->m_buffer = ExeBufferTryNew((uint32_t)file->m_size);
        if (!file->m_buffer) {
            LogMsg(LOG_FAILURE, L"%s is too large to read (%I64u bytes)", file->m_path, file->m_size);
            file->Release();
            *error = FILE_ERROR_BAD_PATH;
            return nullptr;
        }
        if (file->m_size && !file->m_conn) {
            LogMsg(LOG_FAILURE, L"%s cannot be read: it is not open", file->m_path);
            ExeBufferSetEmpty(file->m_buffer);
        } else if (file->m_size) {
            ++file->m_readCount;
            ExeBufferRead(file->m_buffer, file, file->m_conn, 0, (uint32_t)file->m_size, file);
        }
    }
    return file;
}

void ExeStandaloneClose(ExeStandaloneFile* file) {
    ASSERT(file);
    file->Release();
}

bool ExeStandaloneIsReady(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectLock lock(ExeFileLock());
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

const void* ExeStandaloneLock(ExeStandaloneFile* file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    CCritSectLock lock(ExeFileLock());
    if (!file->m_buffer) {
        // Opened for writing only and never written: nothing to read yet.
        file->m_buffer = ExeBufferNew(0);
    }
    ExeFileBuffer* buffer = file->m_buffer;
    ExeBufferLock(buffer);
    ExeBufferWaitRead(buffer);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

// Crash-safe replace: side file written and flushed, then moved over the
// file.  The file's own handle is closed for the move and opened again.
static bool ExeStandaloneReplace(ExeStandaloneFile* file, ExeFileBuffer* buffer, uint32_t bytes) {
    const ExeFileIo& io = ExeIo();
    unsigned pathChars = StrLen(file->m_path);
    if (pathChars + sizeof(SIDE_SUFFIX) / sizeof(wchar_t) > MAX_PATH) {
        LogMsg(LOG_FAILURE, L"Replacing %s failed: no room for the side file's name", file->m_path);
        return false;
    }
    wchar_t* sidePath = (wchar_t*)MEM_ALLOC((pathChars + sizeof(SIDE_SUFFIX) / sizeof(wchar_t)) * sizeof(wchar_t), 0);
    StrCopy(sidePath, file->m_path, pathChars + 1);
    StrCat(sidePath, SIDE_SUFFIX, pathChars + sizeof(SIDE_SUFFIX) / sizeof(wchar_t));

    unsigned error = 0;
    OsFile* side = io.open(sidePath, ExeFileNotify, &error, OS_FILE_WRITE_REQUIRED, 0, nullptr, nullptr, nullptr);
    if (!side) {
        LogMsg(LOG_FAILURE, L"Replacing %s failed: cannot open %s (error %u)", file->m_path, sidePath, error);
        MemFree(sidePath);
        return false;
    }
    bool ok = true;
    if (bytes) {
        FileOpInfo info = {};
        io.write(side, buffer->Data(), 0, bytes, FILE_QUEUE_SYNC, 0, &info);
        ok = !info.error && info.bytesDone == bytes;
        error = info.error;
    }
    if (ok) {
        // The flush also cuts a side file left longer by an earlier run.
        ++file->m_flushCount;
        unsigned key = ExeQueueFlush(file, side, bytes);
        CCritSect& lock = ExeFileLock();
        lock.Leave();
        io.waitOp(side, key, INFINITE);
        lock.Enter();
        error = file->m_replaceError;
        ok = !error;
    }
    io.close(side, IO_FILE_DONT_TRUNCATE);
    if (ok) {
        if (file->m_conn)
            io.close(file->m_conn, IO_FILE_DONT_TRUNCATE);
        file->m_conn = nullptr;
        ok = io.replace(sidePath, file->m_path);
        if (!ok)
            error = GetLastError();
        uint64_t size = 0, writeTime = 0;
        unsigned openError = 0;
        file->m_conn = io.open(file->m_path, ExeFileNotify, &openError, OS_FILE_WRITE_REQUIRED, 0, nullptr, &size,
                               &writeTime);
        if (!file->m_conn)
            LogMsg(LOG_FAILURE, L"Cannot open %s again after replacing it (error %u)", file->m_path, openError);
        file->m_highWater = size;
    }
    if (!ok) {
        LogMsg(LOG_FAILURE, L"Replacing %s failed (error %u)", file->m_path, error);
        io.deleteFile(sidePath);
    }
    MemFree(sidePath);
    return ok;
}

bool ExeStandaloneWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes, bool safeReplace) {
    ASSERT(file);
    ASSERT_TEXT(data || !bytes, "ptr || !bytes");
    ASSERT(bytes <= EXE_BUFFER_MAX_BYTES);
    CCritSectLock lock(ExeFileLock());
    ExeThrottleWait();
    ExeFileBuffer* buffer = ExeBufferNew(bytes);
    if (bytes)
        memcpy(buffer->Data(), data, bytes);

    if (safeReplace) {
        // In order behind every write already asked for; the contents change
        // only when the new file is in place.
        file->WaitIdle();
        file->m_replacing = true;
        bool replaced = ExeStandaloneReplace(file, buffer, bytes);
        file->m_replacing = false;
        // Writes asked for meanwhile wait in the queue and have made their
        // contents the current ones already: this older one must not undo that.
        if (replaced && file->m_queue.IsEmpty())
            file->SetContents(buffer);
        else
            ExeBufferRelease(buffer);
        file->IssueNext();  // writes asked for meanwhile
        return replaced;
    }
    file->SetContents(buffer);
    if (!bytes)
        return true;
    StandaloneWrite* write = new StandaloneWrite;
    write->buffer = buffer;
    ExeBufferAddRef(buffer);
    write->offset = 0;
    write->bytes = bytes;
    if (!file->IsBusy()) {
        file->IssueWrite(write);
        return true;
    }
    if (file->m_queue.IsEmpty())
        file->AddRef();  // a waiting write keeps the object alive
    file->m_queue.LinkTail(write);
    return true;
}

bool ExeStandaloneDelete(const wchar_t* fullPath, unsigned* error) {
    ASSERT(fullPath);
    unsigned localError;
    if (!error)
        error = &localError;
    CCritSectLock lock(ExeFileLock());
    if (ExeFileFind(fullPath)) {
        *error = FILE_ERROR_SHARING;
        return false;
    }
    if (!ExeIo().deleteFile(fullPath)) {
        *error = FILE_ERROR_ACCESS;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}

uint64_t ExeFileGetWriteTime(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectLock lock(ExeFileLock());
    return file->m_writeTime;
}
