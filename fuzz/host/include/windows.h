// Host stand-in for the few Win32 services the platform-free modules reach
// through the project's wrappers: critical sections, interlocked counters, a
// thread-local slot and the ANSI conversion of the log.  The host build is
// 32-bit like the product, so the types are the system's own.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

typedef int           BOOL;
typedef unsigned long DWORD;
typedef long          LONG;
typedef struct HWND__* HWND;

#define FALSE 0
#define TRUE  1

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// The system's signatures take LONG; callers hand in long and DWORD too.
template <class T> inline T InterlockedIncrement(volatile T* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
template <class T> inline T InterlockedDecrement(volatile T* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
template <class T> inline T InterlockedExchange(volatile T* p, T value) {
    return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
template <class T> inline T InterlockedCompareExchange(volatile T* p, T value, T comparand) {
    __atomic_compare_exchange_n(p, &comparand, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
DWORD TlsAlloc();
BOOL  TlsFree(DWORD index);
void* TlsGetValue(DWORD index);
BOOL  TlsSetValue(DWORD index, void* value);
DWORD GetLastError();
void  Sleep(DWORD ms);

// The host's ANSI code page is Latin-1: one byte, one unit.
#define CP_ACP 0u
int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* src, int srcBytes, wchar_t* dst, int dstChars);
