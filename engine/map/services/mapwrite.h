// Little-endian appending of map payloads: the writing side of MapReader.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>
#include <string.h>

// Just the low 16 bits of v are stored: 0x12345 is appended as 0x45, 0x23.
inline void MapWriteU16(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    out->AddRange(b, 2);
}

inline void MapWriteU32(TArray<uint8_t>* out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    out->AddRange(b, 4);
}

inline void MapWriteF32(TArray<uint8_t>* out, float f) {
    uint32_t v;
    // The bit pattern is copied, not converted, so MapReader::F32 gets the same bits back.
    memcpy(&v, &f, sizeof(v));
    MapWriteU32(out, v);
}
