// The Win32 subset of include/windows.h for the host build.
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

// Puts the Win32 locking, thread-local storage, sleep and text conversion calls on top of pthreads
// and the C library. A critical section is one pthread mutex, so it must be initialized before it
// is entered, and a thread that enters twice must leave twice. Thread-local storage splits in two:
// one process-wide bit mask says which slots are taken, and an array in each thread holds the
// values, so an index from TlsAlloc works in every thread.
void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    // The system's critical sections are recursive.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_destroy(&cs->mutex); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return pthread_mutex_trylock(&cs->mutex) == 0; }

constexpr DWORD HOST_TLS_SLOTS = 16;
static DWORD s_tlsUsed;
static thread_local void* t_tls[HOST_TLS_SLOTS];

DWORD TlsAlloc() {
    for (DWORD i = 0; i < HOST_TLS_SLOTS; ++i) {
        // The atomic OR returns the mask as it was, so of two threads racing for a slot only the
        // one that saw the bit clear gets it. With slots 0 and 1 taken the mask is 3, and the
        // third pass returns 2.
        if (!(__atomic_fetch_or(&s_tlsUsed, 1u << i, __ATOMIC_SEQ_CST) & (1u << i)))
            return i;
    }
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    if (index >= HOST_TLS_SLOTS)
        return FALSE;
    __atomic_fetch_and(&s_tlsUsed, ~(1u << index), __ATOMIC_SEQ_CST);
    return TRUE;
}

void* TlsGetValue(DWORD index) { return index < HOST_TLS_SLOTS ? t_tls[index] : nullptr; }

BOOL TlsSetValue(DWORD index, void* value) {
    if (index >= HOST_TLS_SLOTS)
        return FALSE;
    t_tls[index] = value;
    return TRUE;
}

DWORD GetLastError() { return 0; }

void Sleep(DWORD ms) {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep wants the second part below one second.
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

int MultiByteToWideChar(unsigned, DWORD, const char* src, int srcBytes, wchar_t* dst, int dstChars) {
    // -1: the text and its terminator.  Too small a buffer answers 0.
    int n = srcBytes < 0 ? (int)strlen(src) + 1 : srcBytes;
    if (!dstChars)
        return n;
    if (dstChars < n)
        return 0;
    // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
    // becomes 0x00E9.
    for (int i = 0; i < n; ++i)
        dst[i] = (wchar_t)(unsigned char)src[i];
    return n;
}

HINSTANCE ShellExecuteW(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int) { return nullptr; }
