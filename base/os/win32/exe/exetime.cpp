#include "base/os/win32/exe/exetime.h"

#include <windows.h>
#include <mmsystem.h>

static volatile LONG s_msOffset;  // 0 until fixed

static uint32_t ExeTimeFixOffset(uint32_t t) {
    uint32_t start = 0x7FFF0000u | (t & 0xFFFFu) | ((~t & 0x80u) << 24);
    uint32_t offset = (start - t) | 1u;  // never 0: 0 means "not fixed yet"
    InterlockedCompareExchange(&s_msOffset, (LONG)offset, 0);
    return (uint32_t)s_msOffset;
}

uint32_t ExeTimeGetMs() {
    uint32_t t = timeGetTime();
    uint32_t offset = (uint32_t)s_msOffset;
    if (!offset)
        offset = ExeTimeFixOffset(t);
    return t + offset;
}

uint64_t ExeTimeGetFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

// Fix the offset before main, as the first clock read may come from any thread.
[[maybe_unused]] static const uint32_t s_fixAtLoad = ExeTimeGetMs();
