// The x87 precision-control bits (control word AND 0x300: 0 is 24-bit,
// 0x200 53-bit, 0x300 64-bit).  Message dispatch and the graphics device keep
// them as they found them.  Only the 32-bit program computes on the x87; on
// x86_64 all floating point is SSE and these do nothing (SaveControl gives 0,
// SetPrecision returns its argument's bits).
#pragma once

constexpr unsigned OS_FPU_PRECISION_MASK = 0x300;

unsigned OsFpuSaveControl();
// Sets the precision bits to bits AND 0x300; returns the previous bits.
unsigned OsFpuSetPrecision(unsigned bits);
