// A chain of buffer filters: brings stored data up to the current version one
// step at a time (step i turns version i into version i + 1).
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

typedef bool (*FilterStepProc)(uint32_t inputBytes, const void* input, void* context, TArray<uint8_t>* output);

// Runs steps first..end-1, each on the previous step's output; stops at a
// missing or failing step and returns its index (end when all ran).  The
// output array receives the last output (the input itself when no step ran).
unsigned FilterChainRun(uint32_t inputBytes, const void* input, unsigned firstStep, unsigned endStep,
                        const FilterStepProc* steps, void* context, TArray<uint8_t>* output);
