// Scratch space pool: lends blocks for short-lived work and takes them back
// for reuse, so code that needs buffers of similar sizes up to 64 KiB does not
// go to the heap each time.  One pool per process; any thread.
#pragma once

#include <stddef.h>

constexpr size_t SPACE_POOL_MAX_BYTES = 0x10000;  // larger blocks are freed when returned

enum : unsigned {
    SPACE_FLAG_ZERO = 1,
};

void* SpaceAlloc(size_t bytes, unsigned flags);
void  SpaceFree(void* block);
