// Memory copies, fills and comparison.  The global allocation operators live
// in mem.cpp and go through the tagged heap.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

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
