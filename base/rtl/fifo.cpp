/*
 * Picks the next ring size: the current one if it suffices, the exact request for an empty ring or
 * a big jump, else doubling or growth by a step.
 */
#include "base/rtl/fifo.h"

unsigned FifoCalcCapacity(unsigned request, unsigned capacity, unsigned* growthStep) {
    if (request <= capacity)
        return capacity;
    uint64_t step = *growthStep;
    if (!capacity || (request >= 2ull * capacity && request >= step))
        return request;
    if (request >= 64 || step) {
        if (!step) {
            step = 64;
            *growthStep = 64;
        }
        // Capacity 40, request 64, step now 64: grown is 104, rounded is 64, so 104 wins.
        uint64_t grown = capacity + step;
        uint64_t rounded = (request + step - 1) / step * step;
        uint64_t result = grown > rounded ? grown : rounded;
        return result > ~0u ? request : (unsigned)result;
    }
    return request > 2 * capacity ? request : 2 * capacity;
}
