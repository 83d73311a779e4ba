// Host stand-in for the few Win32 services the platform-free modules reach
// through the project's wrappers: critical sections, interlocked counters, a
// thread-local slot, the ANSI conversion of the log and whole-file reads and
// writes.  Files live in memory
// (hostfile.h), so a fuzz target hands the parsers their input without disk
// traffic.  The host build is 32-bit like the product, so the types are the
// system's own.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

typedef int           BOOL;
typedef unsigned long DWORD;
typedef long          LONG;
typedef void*         HANDLE;
typedef struct HWND__* HWND;

#define FALSE 0
#define TRUE  1

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG  HighPart;
    };
    int64_t QuadPart;
};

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

#define INVALID_HANDLE_VALUE  ((HANDLE)(intptr_t)-1)
#define GENERIC_READ          0x80000000u
#define GENERIC_WRITE         0x40000000u
#define FILE_SHARE_READ       1u
#define CREATE_ALWAYS         2u
#define OPEN_EXISTING         3u
#define FILE_ATTRIBUTE_NORMAL 0x80u

HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE templateFile);
BOOL   GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL   ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* done, void* overlapped);
BOOL   WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* done, void* overlapped);
BOOL   CloseHandle(HANDLE handle);
