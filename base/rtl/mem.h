// Memory: the tagged heap, and copies, fills and comparison.
//
// Every heap request carries flags and the requesting source position, so
// running out of memory is reported against the place that asked.  The heap
// itself is the OS layer's; the global allocation operators live in mem.cpp
// and go through it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum : unsigned {
    MEM_FLAG_IN_PLACE = 1,  // MemRealloc: the block must not move
    MEM_FLAG_ZERO     = 2,  // zero-fill the new block
    // Sizes taken from outside data (files, the network): a request that
    // cannot be had returns null instead of raising "Out of memory".
    MEM_FLAG_MAY_FAIL = 4,
};

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

struct MemStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageFileMb;
    uint32_t availPageFileMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t memoryLoad;
};

void*  MemAlloc(size_t bytes, unsigned flags, const char* file, int line);
void*  MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char* file, int line);
void   MemFree(void* block);
void*  MemRealloc(void* block, size_t bytes, unsigned flags, const char* file, int line);
size_t MemSize(const void* block);
// Requests served so far (every MemAlloc and every MemRealloc, in place or
// not), for code that must show it stops allocating once warmed up.
uint32_t MemGetRequestCount();
// Bytes of busy blocks in every heap of the process (walks them all: for
// tests and benchmarks that show memory staying flat, not for hot paths).
size_t MemGetBusyBytes();
void   MemGetStatus(MemStatus* status);
[[noreturn]] void MemFailOutOfMemory(const char* file, int line);
// Test seam: requests with MEM_FLAG_MAY_FAIL for more than `bytes` fail as if
// memory had run out (0: no limit).
void MemSetMayFailLimit(size_t bytes);
// Test seam: every in-place resize is refused (a heap that never has room
// where a block lies), so callers' copying fall-backs can be shown.
void MemSetInPlaceRefused(bool refused);

#define MEM_ALLOC(bytes, flags)            MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEM_ALLOC_COPY(src, bytes, flags)  MemAllocCopy((src), (bytes), (flags), __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes, flags)   MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)

// Typed helpers for the common cases.
template <class T> inline T* MemAllocZeroT(size_t count, const char* file, int line) {
    // A count whose bytes overflow is refused as an oversized request, never wrapped.
    size_t bytes = count <= MAX_ALLOC / sizeof(T) ? count * sizeof(T) : MAX_ALLOC;
    return static_cast<T*>(MemAlloc(bytes, MEM_FLAG_ZERO, file, line));
}
#define MEM_NEW_ZERO(T, count) MemAllocZeroT<T>((count), __FILE__, __LINE__)

// Copies, fills and comparison.
inline void MemCopy(void* dst, const void* src, size_t bytes) { memcpy(dst, src, bytes); }
inline void MemMove(void* dst, const void* src, size_t bytes) { memmove(dst, src, bytes); }
inline void MemSet(void* dst, int value, size_t bytes) { memset(dst, value, bytes); }
inline void MemZero(void* dst, size_t bytes) { memset(dst, 0, bytes); }
// Zeroes a secret: the stores are kept even when the memory is not read again.
inline void MemWipe(void* dst, size_t bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(dst);
    while (bytes--)
        *p++ = 0;
}

// -1, 0 or 1, comparing bytes as unsigned.
int MemCmp(const void* a, const void* b, size_t bytes);

// Copies count 32-bit words, first to last (an overlapping destination above
// the source repeats the leading words).
void MemCopyWords(void* dst, const void* src, size_t count);
