/*
 * Owns the platform table and the process-wide start and end of the I/O layer, and forwards the
 * public file and main-loop calls to the table. A static initialiser prepares the thread-local
 * slot, WinSock and the table before ordinary static objects are constructed. ExeIoInit then
 * starts the back end and registers ExeIoCleanup, which takes everything down in a fixed order at
 * exit. The performance counters and the translation of system errors are shared helpers that need
 * no start-up.
 */
#include "base/rtl/exe/exeio.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeapi.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/ospath.h"
#include "base/rtl/log.h"

#include <winsock2.h>
#include <windows.h>
#include <stdlib.h>

// Every wait of the exit-time clean-up is bounded by this.
static const unsigned EXIT_WAIT_MS = 10000;

static ExeApi        s_api;
// (DWORD)-1 stands for "no slot"; the static initialiser asserts it beforehand, and the clean-up
// restores it.
static DWORD         s_tlsFailWaitCall = (DWORD)-1;
static volatile LONG s_perfCounters[NUM_IOPERF_COUNTERS];
static volatile LONG s_exitRegistered;

// Before main and before any other module's initialisers: the thread-local
// slot, WinSock 1.1 and the table, in this order.
static void ExeIoStaticInit() {
    ASSERT(s_tlsFailWaitCall == (DWORD) -1);
    s_tlsFailWaitCall = TlsAlloc();
    ASSERT(s_tlsFailWaitCall != (DWORD) -1);

    // WinSock counts start-ups, and the WSACleanup in ExeIoCleanup balances this one.
    WSADATA wsa;
    if (int error = WSAStartup(MAKEWORD(1, 1), &wsa))
        ErrFatal("WSAStartup %#x", error);
    if (wsa.wVersion != MAKEWORD(1, 1))
        ErrFatal("WSA version %#x", wsa.wVersion);

    // Static storage is zeroed before any constructor runs, so a slot that is already set would
    // mean that the table was filled twice.
    ASSERT(!s_api.initialize);
    ExeApiInit(&s_api);
}

namespace {
struct ExeIoStaticInitializer {
    ExeIoStaticInitializer() { ExeIoStaticInit(); }
};
}  // namespace
// Lower priorities are constructed first and objects without one come last, so ordinary static
// objects in any module may already use the table.
[[maybe_unused]] static ExeIoStaticInitializer s_staticInit __attribute__((init_priority(200)));

const ExeApi& ExeApiGet() { return s_api; }

// A new thread reads 0 until it stores something. ExeIdleProcsRun sets 0 around the idle
// procedures and 1 after them, and ExeTimerDelete asserts that the value is not 1 before it waits.
uint32_t ExeTlsFailWaitCallGet() { return (uint32_t)(uintptr_t)TlsGetValue(s_tlsFailWaitCall); }

void ExeTlsFailWaitCallSet(uint32_t value) { TlsSetValue(s_tlsFailWaitCall, (void*)(uintptr_t)value); }

// Runs with the runtime's exit processing; possibly on a worker or another
// named thread, which is why no step ever waits for its own thread.
static void ExeIoCleanup() {
    s_api.destroy(EXIT_WAIT_MS);
    ExeTimerShutdown(EXIT_WAIT_MS);
    AddrLookupShutdown(EXIT_WAIT_MS);
    // Comes after the timer shutdown because it waits for the remaining named threads; the timer
    // thread would otherwise still be among them and use up the whole wait.
    WatchdogStop(EXIT_WAIT_MS);
    WSACleanup();
    // Freed last, since code on the threads ended above may still read the slot.
    TlsFree(s_tlsFailWaitCall);
    s_tlsFailWaitCall = (DWORD)-1;
}

// Made on first use, so that static initialisers may call ExeIoInit, and never destroyed, so that
// it outlasts the exit processing.
static CCritSect& ExeIoInitLock() {
    static CCritSect* s_lock = new CCritSect;
    return *s_lock;
}

void ExeIoInit() {
    // The exchange returns the old value, so only the first caller sees 0 and registers the
    // clean-up, even when several threads arrive together.
    if (!InterlockedExchange(&s_exitRegistered, 1))
        atexit(ExeIoCleanup);
    CCritSectLock lock(ExeIoInitLock());
    s_api.initialize();
}

void ExeMainLoopRun() { s_api.mainLoopRun(); }
void ExeMainLoopExit() { s_api.mainLoopExit(); }
void ExeSleep(unsigned ms) { s_api.sleep(ms); }

uint32_t ExeIoGetPerfCounter(unsigned id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return (uint32_t)s_perfCounters[id];
}

void ExeIoPerfIncrement(unsigned id) { InterlockedIncrement(&s_perfCounters[id]); }
void ExeIoPerfDecrement(unsigned id) { InterlockedDecrement(&s_perfCounters[id]); }

// Call this straight after the failed system call: anything in between may replace the thread's
// last error.
unsigned ExeIoErrorFromWin32() { return ExeIoErrorFromWin32(GetLastError()); }

// Reduces system errors to the few codes that callers tell apart. A file that already exists
// counts as an access error, and network failures count as a bad path.
unsigned ExeIoErrorFromWin32(uint32_t systemError) {
    switch (systemError) {
        case ERROR_SUCCESS:
            return IO_ERROR_NONE;
        case ERROR_FILE_NOT_FOUND:
            return IO_ERROR_NOT_FOUND;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CANT_ACCESS_DOMAIN_INFO:
            return IO_ERROR_BAD_PATH;
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return IO_ERROR_ACCESS;
        case ERROR_SHARING_VIOLATION:
            return IO_ERROR_SHARING;
        // Unlisted codes are logged with their number, because the IO_ERROR_BAD_PATH returned for
        // them no longer shows the cause.
        default:
            LogMsg(LOG_NOTE, "Unexpected Win32 error [%#x]", (unsigned)systemError);
            return IO_ERROR_BAD_PATH;
    }
}

// Public entries of the file operations.
OsFile* OsFileOpen(const wchar_t* fullPath, FileNotifyProc notifyProc, unsigned* error, unsigned flags, unsigned,
                   void* notifyParam, uint64_t* size, uint64_t* lastWriteTime) {
    return s_api.fileOpen(fullPath, notifyProc, error, flags, notifyParam, size, lastWriteTime);
}

unsigned FileQueueRead(OsFile* file, void* buffer, uint64_t offset, unsigned bytes, unsigned flags, uintptr_t user,
                       FileOpInfo* result) {
    return s_api.fileRead(file, offset, buffer, bytes, flags, user, result);
}

unsigned FileQueueWrite(OsFile* file, const void* buffer, uint64_t offset, unsigned bytes, unsigned flags,
                        uintptr_t user, FileOpInfo* result) {
    return s_api.fileWrite(file, offset, buffer, bytes, flags, user, result);
}

unsigned FileQueueFlush(OsFile* file, unsigned notify, uint64_t finalSize, uintptr_t user) {
    // finalSize and notify change places between the public call and the slot. Both are integers,
    // so the compiler would accept the wrong order without an error.
    return s_api.fileFlush(file, finalSize, notify, user);
}

unsigned FileQueueNotify(OsFile* file, unsigned notify, uintptr_t user) {
    return s_api.fileNotify(file, notify, user);
}

bool FileWaitOp(OsFile* file, unsigned key, unsigned timeoutMs) { return s_api.waitOp(file, key, timeoutMs); }

void FileClose(OsFile* file, uint64_t finalSize) { s_api.fileClose(file, finalSize); }

bool FileDelete(const wchar_t* path) { return PathDeleteFile(path); }
