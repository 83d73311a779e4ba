/*
 * Routes failed bound checks to a replaceable handler and sorts arrays of row pointers by a
 * numeric key. A failed check calls the current handler and, if that returns, yields false, so the
 * accessor falls through to its none value. The sort works in place and keeps its pending ranges
 * on a small local stack instead of recursing.
 */
#include "vx/const/const.h"

#include "base/rtl/err.h"

static void DefaultCheckHandler(const char* expression, const char* file, int line) {
    ErrAssertFail(expression, file, line);
}

static ConstCheckHandler s_checkHandler = DefaultCheckHandler;

bool ConstCheckFail(const char* expression, const char* file, int line) {
    s_checkHandler(expression, file, line);
    return false;
}

ConstCheckHandler ConstCheckSetHandler(ConstCheckHandler handler) {
    ConstCheckHandler previous = s_checkHandler;
    // Null puts the default back, so s_checkHandler can be called without a test.
    s_checkHandler = handler ? handler : DefaultCheckHandler;
    return previous;
}

void ConstSortRows(const void** rows, unsigned count, uint32_t (*key)(const void* row)) {
    struct Range { unsigned lo, hi; };
    Range stack[32];
    unsigned depth = 0;
    if (count < 2)
        return;
    unsigned lo = 0, hi = count;
    for (;;) {
        // The middle row becomes the pivot, so rows already in order split evenly; another choice
        // could change the order of equal keys.
        unsigned mid = lo + (hi - lo) / 2;
        const void* t = rows[lo];
        rows[lo] = rows[mid];
        rows[mid] = t;
        uint32_t pivot = key(rows[lo]);
        unsigned i = lo, j = hi;
        for (;;) {
            ++i;
            while (i < hi && key(rows[i]) <= pivot)
                ++i;
            --j;
            while (j > lo && key(rows[j]) >= pivot)
                --j;
            if (j < i)
                break;
            t = rows[i];
            rows[i] = rows[j];
            rows[j] = t;
        }
        // The pivot goes to j, its final place; rows between j and i equal it and need no more
        // sorting.
        t = rows[lo];
        rows[lo] = rows[j];
        rows[j] = t;

        // Push the longer part, go on with the shorter: the stack stays below
        // log2(count) ranges.
        Range left = {lo, j}, right = {i, hi};
        Range push = left, next = right;
        if (left.hi - left.lo < right.hi - right.lo) {
            push = right;
            next = left;
        }
        if (push.hi - push.lo >= 2) {
            ASSERT(depth < 32);
            stack[depth++] = push;
        }
        if (next.hi - next.lo >= 2) {
            lo = next.lo;
            hi = next.hi;
        } else if (depth) {
            --depth;
            lo = stack[depth].lo;
            hi = stack[depth].hi;
        } else {
            break;
        }
    }
}
