/*
 * Works out how far an array's storage grows and resizes that storage, in counts and bytes alone,
 * so TArray can use the same code for each element type.
 */
#include "base/rtl/array.h"

static const char s_arrayFile[] = "base/rtl/array.cpp";

unsigned ArrayCalcAlloc(unsigned need, unsigned capacity, unsigned* growthStep) {
    ASSERT(growthStep && *growthStep);
    uint64_t step = *growthStep;
    if (!capacity)
        return need;
    if (need >= step && need >= 2ull * capacity)
        return need;
    if (need < step)
        return need > 2ull * capacity ? need : 2 * capacity;
    // With step 16 and capacity 40, a need of 60 is past 40 + 16 and rounds up to 64.
    if (need >= capacity + step) {
        uint64_t rounded = (need + step - 1) / step * step;
        return rounded > ~0u ? need : (unsigned)rounded;
    }
    if (need >= 16 * step) {
        // Large arrays grow in bigger steps from here on.
        step *= 2;
        *growthStep = (unsigned)step;
    }
    uint64_t grown = capacity + step;
    return grown > ~0u ? need : (unsigned)grown;
}

void* ArrayRealloc(void* storage, size_t bytes) {
    // The old block is not freed here; TArray's Realloc does that when it gets back a different
    // pointer.
    if (!bytes)
        return nullptr;
    if (storage) {
        if (void* same = MemRealloc(storage, bytes, MEM_FLAG_IN_PLACE, s_arrayFile, __LINE__))
            return same;
    }
    return MemAlloc(bytes, 0, s_arrayFile, __LINE__);
}

size_t ArrayBytes(unsigned count, size_t size) {
    ASSERT(count <= MAX_ALLOC / size);
    return count * size;
}
