// The tagged heap over malloc, so AddressSanitizer sees every block.  Limits
// and answers are the product heap's: sizes of MAX_ALLOC or more are an
// assertion, running dry is "Out of memory", and an in-place resize is
// refused whenever the block would have to grow.
#include "base/rtl/mem.h"
#include "base/rtl/err.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

static const char s_heapFile[] = "fuzz/host/heap.cpp";
static uint32_t   s_requests;
static bool       s_inPlaceRefused;

void MemSetInPlaceRefused(bool refused) { s_inPlaceRefused = refused; }

static void MemCheckSize(size_t bytes) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFail("bytes < MAX_ALLOC", s_heapFile, __LINE__);
}

void* MemAlloc(size_t bytes, unsigned flags, const char* file, int line) {
    MemCheckSize(bytes);
    ++s_requests;
    // malloc(0) may answer null; the product heap gives a block.
    void* block = (flags & MEM_FLAG_ZERO) ? calloc(bytes ? bytes : 1, 1) : malloc(bytes ? bytes : 1);
    if (!block)
        MemFailOutOfMemory(file, line);
    return block;
}

void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    if (bytes)
        memcpy(block, source, bytes);
    return block;
}

void MemFree(void* block) { free(block); }

void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* file, int line) {
    if (!block)
        return MemAlloc(bytes, flags & MEM_FLAG_ZERO, file, line);
    MemCheckSize(bytes);
    ++s_requests;
    if (flags & MEM_FLAG_IN_PLACE)
        return !s_inPlaceRefused && malloc_usable_size(block) >= bytes ? block : nullptr;
    void* moved = realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemFailOutOfMemory(file, line);
    return moved;
}

uint32_t MemGetRequestCount() { return s_requests; }

size_t MemSize(const void* block) { return malloc_usable_size((void*)block); }

void MemGetStatus(MemStatus* status) { memset(status, 0, sizeof(*status)); }

void MemFailOutOfMemory(const char* file, int line) { ErrAssertFail("Out of memory", file, line); }
