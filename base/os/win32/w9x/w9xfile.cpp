/*
 * Provides the file functions of the ExeApi table with plain blocking Win32 calls. A synchronous
 * read or write runs in the caller's thread; other transfers, flushes and markers become a W9xOp
 * that goes to W9xQueueOp and is carried out by OsFile::Execute, which then calls the file's
 * notify procedure if asked. Operations share the handle's single file position, so the file's
 * m_lock is held from the seek to the end of the transfer. The queue lock is separate, and the
 * code here does not hold both at once.
 */
#include "base/os/win32/w9x/w9xio.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/err.h"
#include "base/rtl/ospath.h"
#include "base/rtl/str.h"

#include <windows.h>
#include <string.h>

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

// Takes over the handle, which the destructor closes. The count of 1 belongs to whoever opened the
// file and is given up in W9xFileClose.
OsFile::OsFile(void* handle, FileNotifyProc notifyProc, void* notifyParam)
    : m_refCount(1), m_busy(false), m_handle(handle), m_notifyProc(notifyProc), m_notifyParam(notifyParam) {}

OsFile::~OsFile() {
    ASSERT(!m_refCount);
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

void OsFile::AddRef() { InterlockedIncrement((LONG*)&m_refCount); }

void OsFile::Release() {
    // InterlockedExchangeAdd returns the count from before, so 1 means this was the last
    // reference. Nothing may touch the object after the delete.
    LONG prevCount = InterlockedExchangeAdd((LONG*)&m_refCount, -1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

// Widened before the shift, since shifting a 32-bit value by 32 is undefined.
static uint64_t W9xOffset(const FileOpInfo* info) { return ((uint64_t)info->offsetHigh << 32) | info->offsetLow; }

// Keeps the system's own code beside the translated one; both signal success when systemError is
// 0.
static void W9xSetResult(FileOpInfo* info, unsigned done, DWORD systemError) {
    info->bytesDone = done;
    info->systemError = systemError;
    info->error = systemError ? ExeIoErrorFromWin32(systemError) : IO_ERROR_NONE;
}

// Moves the position shared by all users of the handle, so the caller must hold the file's lock
// once the file is in use.
static bool W9xSeek(HANDLE handle, uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) != FALSE;
}

// Under the file's lock, which gives the shared file position to one
// operation at a time (reads at an explicit offset cost three times as much
// under Wine).  Only a genuine end of file zero-fills.
static void W9xReadAt(HANDLE handle, FileOpInfo* info) {
    uint8_t* dst = (uint8_t*)info->buffer;
    unsigned done = 0;
    // A failed seek skips both the loop and the zero fill, leaving the buffer untouched.
    DWORD systemError = W9xSeek(handle, W9xOffset(info)) ? 0 : GetLastError();
    while (!systemError && done < info->bytes) {
        DWORD got = 0;
        if (!ReadFile(handle, dst + done, info->bytes - done, &got, nullptr)) {
            systemError = GetLastError();
            if (systemError == ERROR_HANDLE_EOF)
                systemError = 0;
            break;
        }
        // A successful read of no bytes is how a disk file reports its end.
        if (!got)
            break;
        done += got;
    }
    // Asking for 100 bytes with 40 left in the file gives bytesDone 40, 60 zero bytes and no
    // error. After a real error the rest of the buffer is left as it was.
    if (!systemError && done < info->bytes)
        memset(dst + done, 0, info->bytes - done);
    W9xSetResult(info, done, systemError);
}

// Under the file's lock.  A failed or short write is reported with the bytes
// written; the caller decides.
static void W9xWriteAt(HANDLE handle, FileOpInfo* info) {
    const uint8_t* src = (const uint8_t*)info->buffer;
    unsigned done = 0;
    DWORD systemError = W9xSeek(handle, W9xOffset(info)) ? 0 : GetLastError();
    while (!systemError && done < info->bytes) {
        DWORD put = 0;
        // A write that succeeds without moving any bytes is turned into an error, since the loop
        // would otherwise never end.
        if (!WriteFile(handle, src + done, info->bytes - done, &put, nullptr))
            systemError = GetLastError();
        else if (!put)
            systemError = ERROR_WRITE_FAULT;
        done += put;
    }
    W9xSetResult(info, done, systemError);
}

// Moves the file position to size and ends the file there; the system error or 0.
static DWORD W9xSetSize(HANDLE handle, uint64_t size) {
    // SetEndOfFile cuts or extends at the current position, so it must not run after a failed
    // seek: the file would end in the wrong place.
    if (!W9xSeek(handle, size) || !SetEndOfFile(handle))
        return GetLastError();
    return 0;
}

// Called with queueLock held and returns with it released. The result is written into op->info,
// over the request.
void OsFile::Execute(W9xOp* op, CCritSect& queueLock) {
    // The busy mark keeps the file's operations in order; the queue lock goes
    // first so that a synchronous call holding the file's lock never holds
    // up the queue.
    queueLock.Leave();
    m_lock.Enter();
    FileOpInfo* info = &op->info;
    switch (op->kind) {
        case NOTIFY_FILE_FLUSH: {
            // For a flush the offset fields carry the final file size, put there by W9xFileFlush.
            uint64_t finalSize = W9xOffset(info);
            DWORD systemError = finalSize != IO_FILE_DONT_TRUNCATE ? W9xSetSize(m_handle, finalSize) : 0;
            // Flushes even when the resize failed, but the resize error, coming first, is the one
            // reported.
            if (!FlushFileBuffers(m_handle) && !systemError)
                systemError = GetLastError();
            W9xSetResult(info, 0, systemError);
            // The offset fields are reused on the way out: the notify procedure finds the
            // translated error in offsetLow.
            info->offsetLow = info->error;
            info->offsetHigh = 0;
            break;
        }
        case NOTIFY_FILE_READ:
            W9xReadAt(m_handle, info);
            break;
        case NOTIFY_FILE_WRITE:
            W9xWriteAt(m_handle, info);
            break;
        // A marker does no I/O; it exists for the notification, given when its turn comes.
        default:
            break;
    }
    m_lock.Leave();
    // Called with neither lock held, so the procedure can start further file operations. It
    // receives the address of m_notifyParam, not the value.
    if (op->notify)
        m_notifyProc(this, op->kind, info, &m_notifyParam);
}

// Steps shared by both opens once a handle is there: it must be a disk file;
// then the size and the last-write time when asked for.
static OsFile* W9xFileFinishOpen(HANDLE handle, FileNotifyProc notifyProc, void* notifyParam, unsigned* error,
                                 uint64_t* size, uint64_t* lastWriteTime) {
    // Owns the handle from here on: it is either closed on failure or passed to the new OsFile.
    // Pipes and devices such as the console are reported as not found.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *error = IO_ERROR_NOT_FOUND;
        CloseHandle(handle);
        return nullptr;
    }
    if (size) {
        LARGE_INTEGER bytes;
        if (!GetFileSizeEx(handle, &bytes)) {
            *error = ExeIoErrorFromWin32();
            CloseHandle(handle);
            return nullptr;
        }
        *size = (uint64_t)bytes.QuadPart;
    }
    if (lastWriteTime) {
        // Starts at zero, so a time that cannot be read comes back as 0 and the open still
        // succeeds.
        FILETIME ft = {};
        GetFileTime(handle, nullptr, nullptr, &ft);
        *lastWriteTime = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    }
    // *error is not touched on success, which lets the reason for a read-only fall-back reach the
    // caller.
    return new OsFile(handle, notifyProc, notifyParam);
}

// Slot 8.
static OsFile* W9xFileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, unsigned* error, unsigned flags,
                           void* notifyParam, uint64_t* size, uint64_t* lastWriteTime) {
    // Tries exclusive read and write access first and falls back to shared reading unless writing
    // is required. Success shows in the returned pointer, not in *error: a read-only open that
    // works still leaves IO_ERROR_SHARING there.
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    const unsigned FLAGS = OS_FILE_WRITE_REQUIRED | OS_FILE_READ_ONLY;
    ASSERT((flags & FLAGS) != FLAGS);
    // The path must already be full: resolving it gives it back unchanged
    // apart from letter case.
    wchar_t temp[MAX_PATH];
    ASSERT(PathFromString(temp, fullPath, arrsize(temp)));
    ASSERT(!StrCmpI(fullPath, temp));
    ExeIoInit();

    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!(flags & OS_FILE_READ_ONLY)) {
        // The file is created only when writing is required and creation is not forbidden;
        // otherwise it must exist.
        bool create = (flags & OS_FILE_WRITE_REQUIRED) && !(flags & OS_FILE_NO_CREATE);
        handle = CreateFileW(fullPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            *error = IO_ERROR_NONE;
        } else {
            *error = ExeIoErrorFromWin32();
            if (flags & OS_FILE_WRITE_REQUIRED)
                return nullptr;
        }
    } else {
        *error = IO_ERROR_SHARING;
    }
    // Read-only fall-back: *error keeps telling why write access failed.
    if (handle == INVALID_HANDLE_VALUE) {
        // Allows other readers but no writers, so this open fails while someone else has the file
        // open for writing.
        handle = CreateFileW(fullPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = ExeIoErrorFromWin32();
            return nullptr;
        }
    }
    return W9xFileFinishOpen(handle, notifyProc, notifyParam, error, size, lastWriteTime);
}

// Slot 9: the system's own access, share, creation and attribute values.
static OsFile* W9xFileOpenEx(const wchar_t* fullPath, uint32_t access, uint32_t share, uint32_t creation,
                             uint32_t attributes, FileNotifyProc notifyProc, void* notifyParam, unsigned* error,
                             uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    ExeIoInit();
    // Unlike W9xFileOpen, this makes a single attempt with the caller's values and has no
    // read-only fall-back.
    HANDLE handle = CreateFileW(fullPath, access, share, nullptr, creation, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = ExeIoErrorFromWin32();
        return nullptr;
    }
    *error = IO_ERROR_NONE;
    return W9xFileFinishOpen(handle, notifyProc, notifyParam, error, size, lastWriteTime);
}

// Slot 10.
static void W9xFileClose(OsFile* file, uint64_t finalSize) {
    ASSERT(file);
    if (finalSize != IO_FILE_DONT_TRUNCATE) {
        // The inner block ends this lock before the queue lock is taken. It must also be free
        // before Release, which may destroy the file and the lock with it.
        CCritSectLock lock(file->m_lock);
        W9xSetSize(file->m_handle, finalSize);  // a failed move leaves the size alone
    }
    // Drops the opener's reference. The handle closes now only if no other reference remains.
    CCritSectLock lock(W9xQueueLock());
    file->Release();
}

static W9xOp* W9xNewOp(unsigned kind, unsigned notify, uintptr_t user) {
    W9xOp* op = new W9xOp;
    // Clears the structure bytewise, so W9xOp must stay plain data. A marker relies on this for
    // its empty offset and buffer.
    memset(op, 0, sizeof(*op));
    op->kind = kind;
    op->notify = notify;
    op->info.user = user;
    return op;
}

static void W9xFillInfo(FileOpInfo* info, uint64_t offset, const void* buffer, unsigned bytes) {
    info->offsetLow = (uint32_t)offset;
    info->offsetHigh = (uint32_t)(offset >> 32);
    // The const is cast away because reads and writes share the field; W9xWriteAt only reads
    // through it.
    info->buffer = (void*)buffer;
    info->bytes = bytes;
}

// Slots 11 and 12.
static unsigned W9xFileReadWrite(unsigned kind, OsFile* file, uint64_t offset, const void* buffer, unsigned bytes,
                                 unsigned flags, uintptr_t user, FileOpInfo* result) {
    // For a queued transfer just the pointer is stored, so the buffer must stay valid and
    // unchanged until the operation is done.
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & FILE_QUEUE_SYNC) {
        FileOpInfo info = {};
        info.user = user;
        W9xFillInfo(&info, offset, buffer, bytes);
        // Waits for a transfer in progress on this file but not for operations still queued, so a
        // synchronous call can overtake them.
        CCritSectLock lock(file->m_lock);
        if (kind == NOTIFY_FILE_READ)
            W9xReadAt(file->m_handle, &info);
        else
            W9xWriteAt(file->m_handle, &info);
        // The outcome of a synchronous call is found only here: the function returns 0 even after
        // an error, and no notification is sent.
        if (result)
            *result = info;
        return 0;
    }
    W9xOp* op = W9xNewOp(kind, flags & FILE_QUEUE_NOTIFY, user);
    W9xFillInfo(&op->info, offset, buffer, bytes);
    return W9xQueueOp(file, op);
}

static unsigned W9xFileRead(OsFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                            uintptr_t user, FileOpInfo* result) {
    return W9xFileReadWrite(NOTIFY_FILE_READ, file, offset, buffer, bytes, flags, user, result);
}

static unsigned W9xFileWrite(OsFile* file, uint64_t offset, const void* buffer, unsigned bytes, unsigned flags,
                             uintptr_t user, FileOpInfo* result) {
    return W9xFileReadWrite(NOTIFY_FILE_WRITE, file, offset, buffer, bytes, flags, user, result);
}

// Slot 13.
static unsigned W9xFileFlush(OsFile* file, uint64_t finalSize, unsigned notify, uintptr_t user) {
    ASSERT(file);
    W9xOp* op = W9xNewOp(NOTIFY_FILE_FLUSH, notify, user);
    // The final size travels in the offset fields, where Execute expects it; IO_FILE_DONT_TRUNCATE
    // leaves the size alone.
    W9xFillInfo(&op->info, finalSize, nullptr, 0);
    return W9xQueueOp(file, op);
}

// Slot 16.
static unsigned W9xFileNotify(OsFile* file, unsigned notify, uintptr_t user) {
    ASSERT(file);
    // Goes through the same queue as transfers, so the notification marks a point in the order of
    // the file's queued operations.
    return W9xQueueOp(file, W9xNewOp(NOTIFY_FILE_MARKER, notify, user));
}

// Slot 17.
static bool W9xFileSetLastWriteTime(OsFile* file, uint64_t fileTime) {
    ASSERT(file);
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)fileTime;
    ft.dwHighDateTime = (DWORD)(fileTime >> 32);
    // Applied at once, not queued. The null arguments below leave the creation and access times
    // unchanged.
    CCritSectLock lock(file->m_lock);
    return SetFileTime(file->m_handle, nullptr, nullptr, &ft) != FALSE;
}

// Sets the file entries and leaves the rest of the table as it is.
void W9xFileApiInit(ExeApi* table) {
    table->fileOpen = W9xFileOpen;
    table->fileOpenEx = W9xFileOpenEx;
    table->fileClose = W9xFileClose;
    table->fileRead = W9xFileRead;
    table->fileWrite = W9xFileWrite;
    table->fileFlush = W9xFileFlush;
    table->fileNotify = W9xFileNotify;
    table->setLastWriteTime = W9xFileSetLastWriteTime;
}
