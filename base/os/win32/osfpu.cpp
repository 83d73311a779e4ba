/*
 * Reads and sets the x87 precision bits through the control word on i386, and elsewhere only
 * returns fixed or masked values.
 */
#include "base/os/win32/osfpu.h"

#include <stdint.h>

#if defined(__i386__)
static uint16_t ControlWord() {
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

unsigned OsFpuSaveControl() { return ControlWord() & OS_FPU_PRECISION_MASK; }

unsigned OsFpuSetPrecision(unsigned bits) {
    bits &= OS_FPU_PRECISION_MASK;
    uint16_t word = ControlWord();
    unsigned previous = word & OS_FPU_PRECISION_MASK;
    if (previous == bits)
        return bits;
    // Replaces only the precision bits; rounding and exception masks keep their values.
    word = (uint16_t)((word & ~OS_FPU_PRECISION_MASK) | bits);
    __asm__ __volatile__("fldcw %0" : : "m"(word));
    return previous;
}
#else
unsigned OsFpuSaveControl() { return 0; }
unsigned OsFpuSetPrecision(unsigned bits) { return bits & OS_FPU_PRECISION_MASK; }
#endif
