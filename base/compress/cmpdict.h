// The dictionary coder of compressed blocks: LZ77 over a 32 KB window with
// Huffman-coded literals, lengths and distances (mode 0), plus copies from an
// older version of the data (mode 1).
#pragma once

#include "base/compress/cmpio.h"

#include <stdint.h>

constexpr unsigned CMP_MODE_WINDOW = 0;
constexpr unsigned CMP_MODE_DELTA = 1;

constexpr unsigned MIN_LENGTH = 3;        // window copies the writer makes
constexpr unsigned MIN_DELTA_LENGTH = 6;  // delta copies the writer makes

// Alphabets of a code block.
constexpr unsigned CMP_WINDOW_SYMBOLS = 285;  // literals and window lengths
constexpr unsigned CMP_DELTA_SYMBOLS = 314;   // ... and delta lengths (mode 1)
constexpr unsigned CMP_DISTANCE_CODES = 32;   // 0 to 29 occur
constexpr unsigned CMP_OFFSET_CODES = 124;

// Writes the whole stream of `source` (mode 1 when `old` is given, else mode
// 0), stopping early once the writer has overflowed its buffer.
void CmpDictEncode(CmpBitWriter* writer, const uint8_t* source, uint32_t sourceBytes, const uint8_t* old,
                   uint32_t oldBytes);

// Decodes a stream (its mode field already read) until the output is full.
// False on corrupt data; the output then holds what was decoded so far.
bool CmpDictDecode(unsigned mode, CmpBitReader* reader, uint8_t* output, uint32_t outputBytes, const uint8_t* old,
                   uint32_t oldBytes);

// Code tables shared by both sides.
struct CmpLengthCode {
    uint8_t code;
    uint8_t extraBits;
    uint8_t extra;
};
// The length code of (length - minimum), 0 to 255.
CmpLengthCode CmpLengthCodeOf(unsigned excess);
// The code (0 to 61) of a distance value (v = distance - 1) or of an offset magnitude, below 2^31.
unsigned CmpDistanceCodeOf(uint32_t value);
uint32_t CmpDistanceBase(unsigned code);
unsigned CmpDistanceExtraBits(unsigned code);
