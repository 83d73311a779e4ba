/*
 * Shares open files by path and runs their reads, writes, flushes and notifications through a
 * replaceable table of platform calls. One lock guards the path table, the buffer states and the
 * count of bytes in flight; many helpers here don't take it themselves and rely on the caller
 * holding it. Each queued operation carries an ExeIoOp whose references keep its buffer and file
 * objects alive until ExeFileNotify settles the buffer, tells the issuer and drops them. Buffers
 * are reference counted, and callers see only the data pointer, from which the header is found
 * again. The last part turns loaded bytes into UTF-16 text.
 */
#include "base/rtl/exe/exefilepriv.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/osstr.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

// Made on first use and never destroyed: completions may still arrive while
// the runtime shuts down.
CCritSect& ExeFileLock() {
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

// Holds the node embedded in each live ExeFileObject, hashed by path without regard to case. The
// objects add and unlink themselves, so an entry lasts exactly as long as its object.
static THashTable<ExePathNode>& PathTable() {
    static THashTable<ExePathNode>* s_table = new THashTable<ExePathNode>(offsetof(ExePathNode, link));
    return *s_table;
}

// Bytes of reads and writes issued but not yet completed; flushes and notifications add nothing.
static uint64_t s_bytesInFlight;
static uint32_t s_throttle;

// Platform operations.
static bool ExePlatformDelete(const wchar_t* fullPath) { return PathDeleteFile(fullPath); }
static bool ExePlatformReplace(const wchar_t* from, const wchar_t* to) {
    // The old file's handle may still be closing (its close goes through the
    // file queue), and scanners open fresh files briefly: a sharing failure
    // is tried again for a while before the replace counts as failed.
    for (unsigned attempt = 0;; ++attempt) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = GetLastError();
        bool transient = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        // Attempts 0 to 39 each sleep 50 ms after a transient error and attempt 40 gives up, so
        // the calling thread can be held for about two seconds.
        if (!transient || attempt >= 40)
            return false;
        Sleep(50);
    }
}
static const ExeFileIo s_platformIo = {
    OsFileOpen, FileQueueRead, FileQueueWrite, FileQueueFlush, FileQueueNotify,
    FileWaitOp, FileClose,     ExePlatformDelete, ExePlatformReplace,
};
static const ExeFileIo* s_io = &s_platformIo;

const ExeFileIo& ExeFileIoPlatform() { return s_platformIo; }
const ExeFileIo& ExeIo() { return *s_io; }

// Null restores the platform table. No file object may exist, because a handle opened through one
// table would otherwise be used and closed through another. Only the pointer is kept, so the
// caller's table must outlive its use.
void ExeFileSetIo(const ExeFileIo* io) {
    CCritSectLock lock(ExeFileLock());
    ASSERT(PathTable().IsEmpty());
    s_io = io ? io : &s_platformIo;
}

// Buffers.
static ExeFileBuffer* ExeBufferAlloc(uint32_t bytes, unsigned flags) {
    ASSERT(bytes <= EXE_BUFFER_MAX_BYTES);
    // The two spare bytes hold a zero UTF-16 unit behind the contents: with 10 bytes asked for,
    // bytes 10 and 11 are zero and m_totalBytes stays 10.
    ExeFileBuffer* buffer = (ExeFileBuffer*)MEM_ALLOC(sizeof(ExeFileBuffer) + bytes + 2, flags);
    if (!buffer)
        return nullptr;
    memset(buffer, 0, sizeof(*buffer));
    // This first reference belongs to the caller, who gives it up with ExeBufferRelease.
    buffer->m_refCount = 1;
    buffer->m_totalBytes = bytes;
    buffer->Data()[bytes] = 0;
    buffer->Data()[bytes + 1] = 0;
    return buffer;
}

ExeFileBuffer* ExeBufferNew(uint32_t bytes) { return ExeBufferAlloc(bytes, 0); }

ExeFileBuffer* ExeBufferTryNew(uint32_t bytes) { return ExeBufferAlloc(bytes, MEM_FLAG_MAY_FAIL); }

void ExeBufferAddRef(ExeFileBuffer* buffer) { InterlockedIncrement(&buffer->m_refCount); }

void ExeBufferRelease(ExeFileBuffer* buffer) {
    long count = InterlockedDecrement(&buffer->m_refCount);
    ASSERT_TEXT(count >= 0, "buffer->GetRefCount()");
    if (!count) {
        ASSERT(!buffer->m_lockCount);
        ASSERT(buffer->m_op == OP_READY);
        MemFree(buffer);
    }
}

// Steps back over the header that sits right before the data, so only the exact start of a
// buffer's data works, not a pointer further into it.
ExeFileBuffer* ExeBufferFromData(const void* data) {
    ASSERT(data);
    return (ExeFileBuffer*)data - 1;
}

// All locks on a buffer share one reference: three locks raise m_refCount by one, and the third
// unlock drops it. m_lockCount is a plain counter, so the caller must hold ExeFileLock.
void ExeBufferLock(ExeFileBuffer* buffer) {
    if (!buffer->m_lockCount++)
        ExeBufferAddRef(buffer);
}

void ExeBufferUnlock(ExeFileBuffer* buffer) {
    ASSERT(buffer->m_lockCount);
    if (!--buffer->m_lockCount)
        ExeBufferRelease(buffer);
}

void ExeBufferSetEmpty(ExeFileBuffer* buffer) {
    buffer->m_corrupt = true;
    buffer->m_totalBytes = 0;
    buffer->extraBytes = 0;
    // Both bytes fit even in a buffer allocated with zero bytes, thanks to the spare unit behind
    // the contents.
    buffer->Data()[0] = 0;
    buffer->Data()[1] = 0;
}

// The platform completes the operation (and runs its completion under the
// lock) before it wakes waiters, so the state is settled when the wait ends.
void ExeBufferWaitRead(ExeFileBuffer* buffer) {
    CCritSect& lock = ExeFileLock();
    while (buffer->m_op == OP_READING) {
        // The file and id are copied while the lock is held, since the completion clears both. The
        // lock must be left during the wait or the completion could never enter it. The caller
        // needs its own reference to keep the buffer alive meanwhile.
        OsFile* file = buffer->m_ioFile;
        unsigned key = buffer->m_ioId;
        lock.Leave();
        ExeIo().waitOp(file, key, INFINITE);
        lock.Enter();
    }
}

void ExeFileUnlock(const void* data) {
    CCritSectLock lock(ExeFileLock());
    ExeBufferUnlock(ExeBufferFromData(data));
}

// File objects.
ExeFileObject::ExeFileObject(const wchar_t* fullPath, unsigned kind, OsFile* conn, unsigned writeError,
                             uint64_t size, uint64_t writeTime)
    : m_path(StrDup(fullPath)), m_kind(kind), m_conn(conn), m_writeError(writeError), m_size(size),
      m_writeTime(writeTime), m_lastIoFile(nullptr), m_lastIoId(0), m_refCount(1) {
    m_pathNode.object = this;
    // The object can be found by others from here on, so it must be created under ExeFileLock.
    PathTable().Add(&m_pathNode, StrHashI(m_path));
}

ExeFileObject::~ExeFileObject() {
    m_pathNode.link.Unlink();
    MemFree(m_path);
}

void ExeFileObject::AddRef() { InterlockedIncrement(&m_refCount); }

void ExeFileObject::Release() {
    // The lock is taken before the count drops, so ExeFileFind can't hand out an object that has
    // reached zero but is still in the table. ExeFileNotify calls this with the lock already held,
    // so the lock has to allow re-entry by its owner.
    CCritSectLock lock(ExeFileLock());
    long count = InterlockedDecrement(&m_refCount);
    ASSERT(count >= 0);
    if (!count)
        delete this;
}

// Adds no reference: the result stays valid only while the caller holds the lock or takes a
// reference of its own.
ExeFileObject* ExeFileFind(const wchar_t* fullPath) {
    ExePathNode* node = PathTable().FindStringI(fullPath, [](const ExePathNode* n) { return n->object->m_path; });
    return node ? node->object : nullptr;
}

bool ExeFileIsOpen(const wchar_t* fullPath) {
    ASSERT(fullPath);
    CCritSectLock lock(ExeFileLock());
    return ExeFileFind(fullPath) != nullptr;
}

// Gives either an existing object with a new reference, or null with open->conn set to a newly
// opened handle for which the caller has yet to make an object. Null with no conn is a failure.
// The lock must stay held until that object exists, or a second open of the same path would miss
// it.
ExeFileObject* ExeFileShareOpen(const wchar_t* fullPath, unsigned flags, unsigned kind, unsigned* error,
                                ExePlatformOpen* open) {
    open->conn = nullptr;
    if (ExeFileObject* found = ExeFileFind(fullPath)) {
        if (found->m_kind != kind) {
            *error = FILE_ERROR_SHARING;
            return nullptr;
        }
        // The shared handle keeps the access it was first opened with; a stored write error
        // therefore refuses later writers, while readers can still share it.
        if ((flags & FILE_OPEN_WRITE) && found->m_writeError) {
            *error = found->m_writeError;
            return nullptr;
        }
        found->AddRef();
        *error = FILE_SUCCESS;
        return found;
    }
    unsigned osFlags = 0;
    if (flags & FILE_OPEN_WRITE)
        osFlags |= OS_FILE_WRITE_REQUIRED;
    else if (flags & FILE_OPEN_SHARE_READ)
        osFlags |= OS_FILE_READ_ONLY;
    unsigned writeError = FILE_ERROR_BAD_PATH;
    open->conn =
        ExeIo().open(fullPath, ExeFileNotify, &writeError, osFlags, 0, nullptr, &open->size, &open->writeTime);
    *error = writeError;
    return nullptr;
}

// Operations.
namespace {
// Travels through the file queue as the operation's user value. It owns a reference to each
// non-null member object, and ExeFileNotify deletes it.
struct ExeIoOp {
    ExeFileObject* issuer;
    ExeFileObject* referenced;
    ExeFileBuffer* buffer;
    uint32_t       bytes;
};
}  // namespace

static ExeIoOp* ExeIoOpNew(ExeFileObject* issuer, ExeFileObject* referenced, ExeFileBuffer* buffer,
                           uint32_t bytes) {
    ExeIoOp* op = new ExeIoOp{issuer, referenced, buffer, bytes};
    if (issuer)
        issuer->AddRef();
    if (referenced)
        referenced->AddRef();
    if (buffer)
        ExeBufferAddRef(buffer);
    return op;
}

static void ExeNoteIssued(ExeFileObject* object, OsFile* file, unsigned key) {
    ASSERT_TEXT(key, "m_ioId");
    if (object) {
        object->m_lastIoFile = file;
        object->m_lastIoId = key;
    }
}

void ExeBufferRead(ExeFileBuffer* buffer, ExeFileObject* referenced, OsFile* file, uint64_t offset,
                   uint32_t bytes, ExeFileObject* issuer) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT_TEXT(bytes && bytes <= buffer->m_totalBytes, "bytes <= m_totalBytes");
    ExeIoOp* op = ExeIoOpNew(issuer, referenced, buffer, bytes);
    s_bytesInFlight += bytes;
    // m_crc is left alone here: a nonzero value set beforehand is the checksum the completion
    // compares with the bytes read.
    buffer->m_corrupt = false;
    buffer->m_op = OP_READING;
    buffer->m_ioFile = file;
    // The caller holds the lock until the id is stored. Otherwise a fast completion could clear
    // the id first, and this assignment would put a finished one back.
    buffer->m_ioId = ExeIo().read(file, buffer->Data(), offset, bytes, FILE_QUEUE_NOTIFY, (uintptr_t)op, nullptr);
    ExeNoteIssued(issuer ? issuer : referenced, file, buffer->m_ioId);
}

void ExeBufferWrite(ExeFileBuffer* buffer, ExeFileObject* referenced, OsFile* file, uint64_t offset,
                    uint32_t bytes, ExeFileObject* issuer) {
    ASSERT(buffer->m_op == OP_READY);
    // Only a read's completion clears m_crc, so a value left here would survive the write and be
    // checked against some later read.
    ASSERT(!buffer->m_crc);
    ASSERT_TEXT(bytes && bytes <= buffer->m_totalBytes, "bytes <= m_totalBytes");
    ExeIoOp* op = ExeIoOpNew(issuer, referenced, buffer, bytes);
    s_bytesInFlight += bytes;
    buffer->m_op = OP_WRITING;
    buffer->m_ioFile = file;
    buffer->m_ioId = ExeIo().write(file, buffer->Data(), offset, bytes, FILE_QUEUE_NOTIFY, (uintptr_t)op, nullptr);
    ExeNoteIssued(issuer ? issuer : referenced, file, buffer->m_ioId);
}

unsigned ExeQueueFlush(ExeFileObject* issuer, OsFile* file, uint64_t finalSize) {
    unsigned key = ExeIo().flush(file, 1, finalSize, (uintptr_t)ExeIoOpNew(issuer, nullptr, nullptr, 0));
    ExeNoteIssued(issuer, file, key);
    return key;
}

unsigned ExeQueueNotify(ExeFileObject* issuer, OsFile* file) {
    unsigned key = ExeIo().notify(file, 1, (uintptr_t)ExeIoOpNew(issuer, nullptr, nullptr, 0));
    ExeNoteIssued(issuer, file, key);
    return key;
}

// Completes every operation issued above, under the lock. The issuer hears of it only after the
// buffer is settled, and the references go last because the callback and the log text still use
// those objects.
void ExeFileNotify(OsFile*, unsigned code, FileOpInfo* info, void**) {
    CCritSectLock lock(ExeFileLock());
    ExeIoOp* op = (ExeIoOp*)info->user;
    ASSERT(op);
    if (ExeFileBuffer* buffer = op->buffer) {
        ASSERT_TEXT((code != NOTIFY_FILE_READ) || (buffer->m_op == OP_READING),
                    "(code != NOTIFY_FILE_READ) || (m_op == OP_READING)");
        ASSERT_TEXT((code != NOTIFY_FILE_WRITE) || (buffer->m_op == OP_WRITING),
                    "(code != NOTIFY_FILE_WRITE) || (m_op == OP_WRITING)");
        // Back to ready before OnIoDone runs, so the issuer may start the next operation on the
        // same buffer from its callback.
        buffer->m_op = OP_READY;
        buffer->m_ioId = 0;
        buffer->m_ioFile = nullptr;
        ASSERT(s_bytesInFlight >= op->bytes);
        s_bytesInFlight -= op->bytes;
        // A short transfer counts as failed even when no error is reported.
        bool failed = info->error || info->bytesDone != op->bytes;
        const wchar_t* path = op->referenced ? op->referenced->m_path : L"";
        if (code == NOTIFY_FILE_READ) {
            if (failed) {
                // Zero fill is no file contents.
                LogMsg(LOG_FAILURE, L"Read of %u bytes from %s failed (error %u)", op->bytes, path, info->error);
                ExeBufferSetEmpty(buffer);
            } else if (buffer->m_crc && buffer->m_crc != CrcCompute(0, buffer->Data(), op->bytes)) {
                ExeBufferSetEmpty(buffer);
            }
            buffer->m_crc = 0;
        } else if (code == NOTIFY_FILE_WRITE && failed) {
            LogMsg(LOG_FAILURE, L"Write of %u bytes to %s failed (error %u)", op->bytes, path, info->error);
        }
    }
    // Runs with the lock held. A failed write is only logged above, so this call is how the issuer
    // learns of it.
    if (op->issuer)
        op->issuer->OnIoDone(code, info);
    if (op->buffer)
        ExeBufferRelease(op->buffer);
    if (op->referenced)
        op->referenced->Release();
    if (op->issuer)
        op->issuer->Release();
    delete op;
}

// Throttle.
void ExeFileSetThrottle(uint32_t bytes) {
    CCritSectLock lock(ExeFileLock());
    s_throttle = bytes;
}

uint64_t ExeFileGetBytesInFlight() {
    CCritSectLock lock(ExeFileLock());
    return s_bytesInFlight;
}

// The caller holds the lock, which is left during each sleep so completions can lower the count;
// anything it guards may have changed on return. With a throttle of 1000 the wait ends at 999
// bytes, and the next operation may then exceed the limit. Zero turns throttling off.
void ExeThrottleWait() {
    CCritSect& lock = ExeFileLock();
    for (unsigned sleepMs = 0; s_throttle && s_bytesInFlight >= s_throttle; sleepMs = 1) {
        lock.Leave();
        ExeSleep(sleepMs);
        lock.Enter();
    }
}

// Text view.
static const void* ExeTextResult(ExeFileBuffer* source, ExeFileBuffer* text, uint32_t* charBytes) {
    // The caller's lock moves from source to text. This may free the source, so its data must not
    // be read afterwards. The text starts with one reference, gains the lock's and loses the
    // first, leaving one that ExeFileUnlock gives back.
    ExeBufferUnlock(source);
    ExeBufferLock(text);
    ExeBufferRelease(text);  // the lock holds it now
    *charBytes = text->m_totalBytes;
    return text->Data();
}

// Text that does not fit in memory is refused: the caller sees an empty text.
static const void* ExeTextRefused(ExeFileBuffer* source, uint32_t bytes, uint32_t* charBytes) {
    LogMsg(LOG_FAILURE, "Text of %u bytes does not fit in memory", bytes);
    ExeFileBuffer* text = ExeBufferNew(2);
    *(wchar_t*)text->Data() = 0xFEFF;
    return ExeTextResult(source, text, charBytes);
}

// Takes locked data and returns a locked pointer to UTF-16 text starting with a byte-order mark,
// which *charBytes includes. The result may be the same pointer or a new buffer that replaces it;
// either way the caller unlocks just the returned one.
const void* ExeFileDataToText(const void* data, uint32_t bytes, uint32_t* charBytes) {
    ASSERT_TEXT(data || !bytes, "ptr || !bytes");
    ASSERT(charBytes);
    CCritSectLock lock(ExeFileLock());
    ExeFileBuffer* source = ExeBufferFromData(data);
    ASSERT_TEXT(bytes <= source->m_totalBytes, "bytes <= m_totalBytes");
    const uint8_t* in = (const uint8_t*)data;
    bool marked = bytes >= 2 && in[0] == 0xFF && in[1] == 0xFE;
    bool swapped = bytes >= 2 && in[0] == 0xFE && in[1] == 0xFF;
    // An odd last byte is no part of UTF-16 text; dropping it keeps a zero
    // unit right behind the text.
    uint32_t even = bytes & ~1u;
    if (marked && even == bytes) {
        *charBytes = bytes;
        return data;
    }
    if (marked || swapped) {
        ExeFileBuffer* text = ExeBufferTryNew(even);
        if (!text)
            return ExeTextRefused(source, bytes, charBytes);
        uint8_t* out = text->Data();
        for (uint32_t i = 0; i < even; i += 2) {
            // For big-endian input each pair is swapped, the mark included: FE FF 00 41 becomes FF
            // FE 41 00, the mark and "A".
            out[i] = swapped ? in[i + 1] : in[i];
            out[i + 1] = swapped ? in[i] : in[i + 1];
        }
        return ExeTextResult(source, text, charBytes);
    }
    // ANSI text up to its first zero; a character never takes more than one unit.
    uint32_t len = 0;
    while (len < bytes && in[len])
        ++len;
    // Room for the mark and one unit per byte: 3 bytes of text need 8. The bound on len keeps 2 *
    // len + 2 within EXE_BUFFER_MAX_BYTES.
    ExeFileBuffer* text = len < EXE_BUFFER_MAX_BYTES / 2 ? ExeBufferTryNew(2 * len + 2) : nullptr;
    // The conversion wants a terminated source: copy when the zero lies beyond `bytes`.
    char* ansi = text && len ? (char*)MEM_ALLOC(len + 1, MEM_FLAG_MAY_FAIL) : nullptr;
    // With empty text ansi is null by design, so it counts as a failed allocation only when len is
    // nonzero.
    if (!text || (len && !ansi)) {
        if (text)
            ExeBufferRelease(text);
        return ExeTextRefused(source, bytes, charBytes);
    }
    wchar_t* out = (wchar_t*)text->Data();
    out[0] = 0xFEFF;
    unsigned chars = 0;
    if (len) {
        memcpy(ansi, in, len);
        ansi[len] = 0;
        chars = OsStrAnsiToWide(out + 1, ansi, len + 1);
        MemFree(ansi);
    }
    // Multi-byte characters can yield fewer units than bytes, so the size shrinks to what was
    // written: 4 bytes giving 3 units make 8 bytes with the mark, not the 10 allocated. At full
    // length the closing zero below lands in the buffer's spare unit.
    text->m_totalBytes = 2 * (chars + 1);
    out[chars + 1] = 0;
    return ExeTextResult(source, text, charBytes);
}
