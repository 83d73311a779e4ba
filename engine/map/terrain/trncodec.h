// The terrain's small codecs: an MSB-first bit store, canonical Huffman
// tables, the height decoder of the stripped stage, the shadow bitmaps'
// run-length code and the light block coder.
//
// Every decoder reads outside data.  A bit reader never reads past its bytes
// (missing bits read as zeros, and the decoders test for real bits before
// every value); a Huffman table that is over-subscribed, wider than the
// reader can take or holds more symbols than the alphabet is refused; a
// shadow row whose runs do not add up to exactly one row, or run past it, is
// refused without writing beyond the row.
#pragma once

#include <stdint.h>

// ---- Bit store ----
struct TerrainBitReader {
    const uint8_t* data;
    uint32_t       bytes;
    uint64_t       pos;  // bits consumed
};

void     TerrainBitReaderInit(TerrainBitReader* r, const void* data, uint32_t bytes);
// The next 32 bits, most significant first; bits past the end read as 0.
uint32_t TerrainBitPeek(const TerrainBitReader* r);
void     TerrainBitSkip(TerrainBitReader* r, uint32_t bitCount);  // bitCount < 32
uint32_t TerrainBitRead(TerrainBitReader* r, uint32_t bitCount);  // 1 to 31
inline bool TerrainBitHasReal(const TerrainBitReader* r) { return r->pos < (uint64_t)r->bytes * 8; }
void     TerrainBitAlign(TerrainBitReader* r);
// Whole bytes the reader has taken (a partial byte counts), at most `bytes`.
uint32_t TerrainBitConsumed(const TerrainBitReader* r);

struct TerrainBitWriter {
    uint8_t* data;
    uint32_t bytes;
    uint32_t used;  // bytes stored
    uint32_t acc;
    uint32_t accBits;
    bool     overflow;
};

void TerrainBitWriterInit(TerrainBitWriter* w, void* data, uint32_t bytes);
void TerrainBitWrite(TerrainBitWriter* w, uint32_t bitCount, uint32_t value);  // bitCount < 32
// Stores the partial word (padding with zeros to a byte); returns bytes used.
uint32_t TerrainBitFlush(TerrainBitWriter* w);

// ---- Canonical Huffman tables ----
constexpr uint32_t TRN_HUFF_SYMBOLS = 1024;
constexpr uint32_t TRN_HUFF_MAX_LEN = 18;
constexpr uint32_t TRN_HUFF_FAST_BITS = 8;
constexpr uint32_t TRN_HUFF_ESCAPE = 1023;

struct TerrainHuffmanTable {
    uint16_t fastSymbol[1 << TRN_HUFF_FAST_BITS];
    uint8_t  fastLength[1 << TRN_HUFF_FAST_BITS];
    uint32_t firstIndex[TRN_HUFF_MAX_LEN + 1];
    uint32_t firstCode[TRN_HUFF_MAX_LEN + 1];
    uint32_t lastCode[TRN_HUFF_MAX_LEN + 1];  // ~0: no code of that length
    uint32_t total;
    uint16_t symbol[TRN_HUFF_SYMBOLS];
};

// Reads counts of countWidth bits (the width itself from 8 bits when
// countWidth is 0) and the symbols, and builds the decoder.  False on a
// refused table.
bool     TerrainHuffmanRead(TerrainHuffmanTable* table, TerrainBitReader* r);
uint32_t TerrainHuffmanDecode(const TerrainHuffmanTable* table, TerrainBitReader* r);

// ---- Heights ----
constexpr uint32_t TRN_CHUNK_SAMPLES = 1024;
// Decodes one chunk record (32 x 32 samples, row-major) and byte-aligns.
bool TerrainHeightDecodeChunk(TerrainBitReader* r, TerrainHuffmanTable* scratch, float out[TRN_CHUNK_SAMPLES]);
// The inverse block transform of one 4 x 4 block of coefficients (row-major).
void TerrainHeightInverse(const int32_t c[16], int32_t out[16]);

// ---- Shadow bitmaps ----
constexpr uint32_t TRN_SHADOW_ROW_BITS = 272;
constexpr uint32_t TRN_SHADOW_ROW_BYTES = 34;
constexpr uint32_t TRN_SHADOW_ROWS = 272;
constexpr uint32_t TRN_SHADOW_BYTES = TRN_SHADOW_ROWS * TRN_SHADOW_ROW_BYTES;  // 9248

// Codes one row of 272 bits; returns the bytes written, 0 when `room` was
// too small.
uint32_t TerrainShadowEncodeRow(const uint8_t row[TRN_SHADOW_ROW_BYTES], uint8_t* out, uint32_t room);
// Decodes a whole bitmap; false unless every row adds up to exactly 272 bits.
bool     TerrainShadowDecode(const uint8_t* data, uint32_t bytes, uint8_t out[TRN_SHADOW_BYTES]);

// ---- Light blocks ----
// One 4 x 4 block of light bytes (rows `stride` apart) into a DXT5 block
// whose alpha is 255 minus the light and whose colour is colorWord; the 2 x 2
// reduction goes to `half` at the same stride.
void TerrainLightBlockEncode(const uint8_t* source, uint32_t stride, uint32_t colorWord, uint8_t block[16],
                             uint8_t* half);
