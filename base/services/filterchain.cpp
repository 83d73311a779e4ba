/*
 * Runs a buffer through successive filter steps with two arrays that trade places after a step
 * succeeds, so the input is copied only when no step ran.
 */
#include "base/services/filterchain.h"

#include <utility>

unsigned FilterChainRun(uint32_t inputBytes, const void* input, unsigned firstStep, unsigned endStep,
                        const FilterStepProc* steps, void* context, TArray<uint8_t>* output) {
    TArray<uint8_t> current, next;  // a step reads one and writes the other
    bool converted = false;
    unsigned step = firstStep;
    for (; step < endStep && steps[step]; ++step) {
        next.SetCount(0);
        const void* in = converted ? current.Ptr() : input;
        uint32_t inBytes = converted ? current.Count() : inputBytes;
        if (!steps[step](inBytes, in, context, &next))
            break;
        // Reached only on success, so whatever a failing step wrote stays in next and current
        // keeps the last good result.
        std::swap(current, next);
        converted = true;
    }
    if (converted)
        *output = std::move(current);
    else
        output->Assign((const uint8_t*)input, inputBytes);
    return step;
}
