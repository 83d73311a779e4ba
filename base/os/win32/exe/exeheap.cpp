/*
 * Serves the program's memory requests from the process heap and turns exhaustion into one fatal
 * report, unless the caller said that the request may fail. MemAlloc and MemRealloc share the same
 * steps: check the size, count the request, apply the artificial limit, ask the heap, and only
 * then decide between returning null and MemFailOutOfMemory. The limit and the in-place switch are
 * plain globals that make requests fail on demand, so that callers' fallback paths can be
 * exercised.
 */
#include "base/rtl/mem.h"
#include "base/rtl/err.h"

#include <windows.h>
#include <string.h>

static const char s_heapFile[] = "base/os/win32/exe/exeheap.cpp";
static volatile LONG s_outOfMemory;
static volatile LONG s_requests;
static volatile size_t s_mayFailLimit;
static volatile bool s_inPlaceRefused;

void MemSetMayFailLimit(size_t bytes) { s_mayFailLimit = bytes; }
void MemSetInPlaceRefused(bool refused) { s_inPlaceRefused = refused; }

// A limit of 0 means no limit. With a limit of 1000, a request for 1000 bytes passes and one for
// 1001 is refused, but only if it carries MEM_FLAG_MAY_FAIL; other callers never see a null from
// here.
static bool MemRefused(size_t bytes, unsigned flags) {
    return (flags & MEM_FLAG_MAY_FAIL) && s_mayFailLimit && bytes > s_mayFailLimit;
}

static void MemCheckSize(size_t bytes) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFail("bytes < MAX_ALLOC", s_heapFile, __LINE__);
}

void* MemAlloc(size_t bytes, unsigned flags, const char* file, int line) {
    MemCheckSize(bytes);
    // Counted before the limit is applied, so refused requests count as well.
    InterlockedIncrement(&s_requests);
    if (MemRefused(bytes, flags))
        return nullptr;
    void* block = HeapAlloc(GetProcessHeap(), (flags & MEM_FLAG_ZERO) ? HEAP_ZERO_MEMORY : 0, bytes);
    if (!block && !(flags & MEM_FLAG_MAY_FAIL))
        MemFailOutOfMemory(file, line);
    return block;
}

void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    if (block)
        memcpy(block, source, bytes);
    return block;
}

size_t MemGetBusyBytes() {
    HANDLE heaps[64];
    DWORD  count = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // HeapWalk takes a zeroed entry as the request to start at the beginning of the heap, so
        // each heap needs a fresh one.
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

void MemFree(void* block) {
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* file, int line) {
    // With no old block there is nothing to extend, so the in-place flag is dropped and a new
    // block is allocated. MemAlloc does the size check and the counting, which keeps this request
    // from being counted twice.
    if (!block)
        return MemAlloc(bytes, flags & (MEM_FLAG_ZERO | MEM_FLAG_MAY_FAIL), file, line);
    MemCheckSize(bytes);
    InterlockedIncrement(&s_requests);
    if (flags & MEM_FLAG_IN_PLACE) {
        // A refusal is an answer, not a failure: the block stays as it was.
        if (s_inPlaceRefused)
            return nullptr;
        // A block that is already large enough is returned as it is, so an in-place request never
        // shrinks one.
        if (HeapSize(GetProcessHeap(), 0, block) >= bytes)
            return block;
        return HeapReAlloc(GetProcessHeap(), HEAP_REALLOC_IN_PLACE_ONLY, block, bytes);
    }
    if (MemRefused(bytes, flags))
        return nullptr;
    // When this fails the old block is still valid and still owned by the caller, so a caller that
    // may fail must not overwrite its only pointer with the result.
    void* moved = HeapReAlloc(GetProcessHeap(), 0, block, bytes);
    if (!moved && !(flags & MEM_FLAG_MAY_FAIL))
        MemFailOutOfMemory(file, line);
    return moved;
}

uint32_t MemGetRequestCount() { return (uint32_t)s_requests; }

size_t MemSize(const void* block) {
    return HeapSize(GetProcessHeap(), 0, block);
}

void MemGetStatus(MemStatus* status) {
    MEMORYSTATUSEX ms;
    // GlobalMemoryStatusEx fails unless the length is set first.
    ms.dwLength = sizeof(ms);
    GlobalMemoryStatusEx(&ms);
    // Shifting by 20 gives whole megabytes, rounded down: 8 GB reads as 8192.
    status->totalPhysMb     = (uint32_t)(ms.ullTotalPhys >> 20);
    status->availPhysMb     = (uint32_t)(ms.ullAvailPhys >> 20);
    status->totalPageFileMb = (uint32_t)(ms.ullTotalPageFile >> 20);
    status->availPageFileMb = (uint32_t)(ms.ullAvailPageFile >> 20);
    status->totalVirtualMb  = (uint32_t)(ms.ullTotalVirtual >> 20);
    status->availVirtualMb  = (uint32_t)(ms.ullAvailVirtual >> 20);
    status->memoryLoad      = ms.dwMemoryLoad;
}

void MemFailOutOfMemory(const char* file, int line) {
    // Exactly one thread reports; any other that runs dry meanwhile just ends.
    if (InterlockedExchange(&s_outOfMemory, 1))
        ExitThread(1);
    ErrAssertFail("Out of memory", file, line);
}
