// Inside the layer III decoder: code tables, band tables, the synthesis
// window and the kernels that come in variants.
#pragma once

#include "engine/sound/mp3/mp3.h"

#include <stdint.h>

// Tables 0 to 31 of the big values, then the count1 tables A (32) and B (33).
constexpr unsigned MP3_CODE_TABLES = 34;
struct Mp3CodeTable {
    const uint16_t* codes;    // by x * dim + y
    const uint8_t*  lengths;
    uint8_t         dim;      // values per row; 0 for an empty table
    uint8_t         linbits;
};
extern const Mp3CodeTable s_mp3CodeTables[MP3_CODE_TABLES];

struct Mp3BandTable {
    uint16_t l[23];  // long band starts, ending with 576
    uint16_t s[14];  // short band starts, ending with 192
};
extern const Mp3BandTable s_mp3Bands[9];
extern const int32_t s_mp3Window[257];

// Processor features: which kernel variants may run.
enum : unsigned {
    MP3_CPU_MMX   = 1,
    MP3_CPU_3DNOW = 2,
    MP3_CPU_SSE   = 4,
};
unsigned Mp3DetectCpuFeatures();
// The bits the decoder uses (found by Mp3Start); tests switch kernels here.
unsigned Mp3GetCpuFeatures();
void     Mp3SetCpuFeatures(unsigned bits);

// Windowing of one synthesis slot into 32 samples `stride` apart: the ring
// holds 1024 values, the newest 64 from `pos`; `window` is the 512-tap
// window in 16-bit units.  Rounds to nearest and saturates.
void Mp3WindowPlain(const float* ring, unsigned pos, const float* window, int16_t* out, unsigned stride);
void Mp3WindowSse(const float* ring, unsigned pos, const float* window, int16_t* out, unsigned stride);
// The synthesis's 32-point DCT of four time slots at once (slot k in
// slots[k], replaced by its transform), each the same sums as the plain
// transform; `factor` is its table of butterfly factors.
void Mp3DctSse(float slots[4][32], const float* factor);
