// Threading and I/O back end: the main loop, the two worker threads that
// share one queue of file operations, and asynchronous files.  Declared here
// for the runtime's file layer; the OS layer implements it.
//
// Every entry below goes through the platform's operation table, filled once
// before main.  Operations of one file run one at a time, in the order they
// were queued; completion procedures run on a worker thread without any of
// the layer's locks held.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Main loop and back end.
void ExeIoInit();           // makes sure the workers run; registers the exit-time clean-up once
void ExeMainLoopRun();      // wakes a worker, then blocks until ExeMainLoopExit
void ExeMainLoopExit();
void ExeSleep(unsigned ms);

// Zero on every thread until a worker sets it; 1 on a worker outside its
// idle procedures, where blocking waits on the workers are refused.
uint32_t ExeTlsFailWaitCallGet();
void     ExeTlsFailWaitCallSet(uint32_t value);

// I/O counters; only these four move, the others stay 0.
constexpr unsigned NUM_IOPERF_COUNTERS = 17;
enum : unsigned {
    IOPERF_THREADS_RUNNING = 1,
    IOPERF_THREADS_STARTED = 2,
    IOPERF_LOOKUPS_RUNNING = 14,
    IOPERF_LOOKUPS_STARTED = 15,
};
uint32_t ExeIoGetPerfCounter(unsigned id);
void     ExeIoPerfIncrement(unsigned id);
void     ExeIoPerfDecrement(unsigned id);

// Platform error codes of file operations.
enum : unsigned {
    IO_ERROR_NONE      = 0,
    IO_ERROR_NOT_FOUND = 2,  // also: not a disk file
    IO_ERROR_BAD_PATH  = 3,  // also: every unexpected system error
    IO_ERROR_ACCESS    = 4,  // access denied or already exists
    IO_ERROR_SHARING   = 5,
};
// The platform code of the calling thread's last system error.
unsigned ExeIoErrorFromWin32();
unsigned ExeIoErrorFromWin32(uint32_t systemError);

// Asynchronous files.
struct OsFile;

constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~0ull;

// Open flags.
enum : unsigned {
    OS_FILE_WRITE_REQUIRED = 1,  // no read-only fall-back
    OS_FILE_NO_CREATE      = 4,  // with OS_FILE_WRITE_REQUIRED: a missing file is not created
    OS_FILE_READ_ONLY      = 8,  // do not try write access
};

// Flags of queued reads and writes.
enum : unsigned {
    FILE_QUEUE_NOTIFY = 1,  // call the completion procedure when done
    FILE_QUEUE_SYNC   = 2,  // do it now on the caller's thread; no key, no completion
};

// Completion codes (the operation's kind).
enum : unsigned {
    NOTIFY_FILE_FLUSH  = 0,
    NOTIFY_FILE_READ   = 1,
    NOTIFY_FILE_MARKER = 2,
    NOTIFY_FILE_WRITE  = 3,
};

// What a completion procedure learns about its operation.  A flush stores its
// platform result in offsetLow as well as in error.  A read that reaches the
// end of the file succeeds with fewer bytesDone and the rest of the buffer
// zero-filled; a failed read or write carries the bytes moved before the
// failure and the error (the system's own code too, so that a full disk can
// be told apart).
struct FileOpInfo {
    uintptr_t user;
    unsigned  key;
    uint32_t  offsetLow;
    uint32_t  offsetHigh;
    void*     buffer;
    unsigned  bytes;
    unsigned  bytesDone;
    unsigned  error;        // platform code, 0 on success
    uint32_t  systemError;  // 0 on success
};

// Called on a worker thread as (file, completion code, information, address of
// the parameter given at open).  It may come after FileClose for operations
// queued before it.  It must not block on anything that needs the workers.
typedef void (*FileNotifyProc)(OsFile* file, unsigned code, FileOpInfo* info, void** param);

// Opens a file by full path.  Without OS_FILE_WRITE_REQUIRED a file that cannot
// be opened for writing comes back read-only, with *error still telling why.
OsFile* OsFileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, unsigned* error, unsigned flags,
                   unsigned reserved, void* notifyParam, uint64_t* size, uint64_t* lastWriteTime);

// Queue a read or write and return its key, or 0 for FILE_QUEUE_SYNC; a
// synchronous call reports its outcome through result when it is given.
unsigned FileQueueRead(OsFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                       uintptr_t user, FileOpInfo* result = nullptr);
unsigned FileQueueWrite(OsFile* file, const void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                        uintptr_t user, FileOpInfo* result = nullptr);
// Sets the size first unless finalSize is IO_FILE_DONT_TRUNCATE, then flushes.
unsigned FileQueueFlush(OsFile* file, unsigned notify, uint64_t finalSize, uintptr_t user);
// A marker that completes after every operation queued before it.
unsigned FileQueueNotify(OsFile* file, unsigned notify, uintptr_t user);
// True when the operation has completed (or never existed), false on time-out.
bool FileWaitOp(OsFile* file, unsigned key, unsigned timeoutMs);
// Releases the caller's reference; the handle closes after the last queued operation.
void FileClose(OsFile* file, uint64_t finalSize);
// Deletes a file by path; true when it was deleted.
bool FileDelete(const wchar_t* path);
