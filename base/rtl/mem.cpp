// The program's global allocation operators go through the tagged heap.
#include "base/rtl/mem.h"

#include <new>

static const char s_memFile[] = "base/rtl/mem.cpp";

void* operator new(size_t bytes) { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new[](size_t bytes) { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void operator delete(void* block) noexcept { MemFree(block); }
void operator delete[](void* block) noexcept { MemFree(block); }
void operator delete(void* block, size_t) noexcept { MemFree(block); }
void operator delete[](void* block, size_t) noexcept { MemFree(block); }

int MemCmp(const void* a, const void* b, size_t bytes) {
    const unsigned char* pa = (const unsigned char*)a;
    const unsigned char* pb = (const unsigned char*)b;
    // Whole words while they match; the first differing word is then
    // compared byte by byte, so the result does not depend on byte order.
    for (; bytes >= 4; bytes -= 4, pa += 4, pb += 4) {
        uint32_t wa, wb;
        memcpy(&wa, pa, 4);
        memcpy(&wb, pb, 4);
        if (wa != wb)
            break;
    }
    for (; bytes; --bytes, ++pa, ++pb) {
        if (*pa != *pb)
            return *pa < *pb ? -1 : 1;
    }
    return 0;
}

void MemCopyWords(void* dst, const void* src, size_t count) {
    // Strictly forward, one word at a time; either side may be unaligned.
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    for (size_t i = 0; i < count; ++i, d += 4, s += 4) {
        uint32_t word;
        memcpy(&word, s, 4);
        memcpy(d, &word, 4);
    }
}
