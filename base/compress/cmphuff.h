// Canonical Huffman codes of compressed blocks.
//
// Codes count down: for each length from 0 up, the symbols of that length in
// ascending order take the codes c, c - 1, ... and c then becomes 2c + 1, so
// the shortest codes are the numerically largest.  Tables travel as their
// symbol count (16 bits) and (length, run - 1) pairs cut from the top symbol
// down, each pair coded with a fixed built-in code.
#pragma once

#include "base/compress/cmpio.h"

#include <stdint.h>

constexpr unsigned CMP_HUFF_MAX_BITS = 31;        // longest code
constexpr unsigned MAX_POSSIBLE_BITS = 48;        // deepest tree before limiting
constexpr unsigned CMP_HUFF_MAX_SYMBOLS = 0xFFFF; // the count travels in 16 bits
constexpr unsigned CMP_HUFF_PAIR_SYMBOLS = 256;   // (length, run - 1) pairs

struct CmpHuffCode {
    uint32_t value;
    uint32_t bitCount;
};

// Computes the code of an alphabet from its symbol frequencies into
// codes[0 .. symbolCount); unused symbols get an empty code.  With a writer,
// the table goes to the stream first.
void CmpHuffBuild(unsigned symbolCount, const uint32_t* frequencies, CmpHuffCode* codes, CmpBitWriter* writer);

// Writes a table: the count, then the lengths (0 = unused) as pairs.
void CmpHuffTableWrite(CmpBitWriter* writer, unsigned symbolCount, const uint8_t* lengths);

inline void CmpHuffWriteSymbol(CmpBitWriter* writer, const CmpHuffCode* codes, unsigned symbol) {
    const CmpHuffCode& code = codes[symbol];
    ASSERT(code.bitCount < 8 * sizeof(code.value));
    writer->Write(code.bitCount, code.value);
}

// The fixed code of the (length, run - 1) pairs, indexed by length + 32 * (run - 1).
const CmpHuffCode* CmpHuffPairCodes();

// Reader side.  Codes of up to CMP_HUFF_LOOKUP_BITS decode with one look-up;
// longer ones with a short search over per-length thresholds.
constexpr unsigned CMP_HUFF_LOOKUP_BITS = 10;
constexpr uint32_t CMP_HUFF_INVALID = 0xFFFFFFFF;  // decode result of a code no table holds

// A look-up entry is symbol | bits << 16; entries at or above LONG are not
// final: LONG sends the decoder to the thresholds, INVALID has no symbol.
constexpr uint32_t CMP_HUFF_ENTRY_LONG = 0x40u << 16;
constexpr uint32_t CMP_HUFF_ENTRY_INVALID = 0x80u << 16;

struct CmpHuffLongLength {
    uint32_t threshold;  // smallest code of this length, left-justified
    uint16_t first;      // code-order positions of its symbols
    uint16_t last;
    uint32_t bitCount;
};

struct CmpHuffDecodeTable {
    unsigned capacity;     // largest symbol count accepted
    unsigned symbolCount;  // of the table last read
    unsigned longCount;
    CmpHuffLongLength longLengths[CMP_HUFF_MAX_BITS];
    uint16_t* symbols;     // capacity entries: symbols in code order
    uint8_t* lengths;      // capacity entries: 0xFF = unused
    uint32_t lookup[1u << CMP_HUFF_LOOKUP_BITS];
};

// Decode tables live on the heap: an alphabet may hold 65535 symbols.
CmpHuffDecodeTable* CmpHuffDecodeTableCreate(unsigned capacity);
void CmpHuffDecodeTableDestroy(CmpHuffDecodeTable* table);

enum ECmpHuffRead {
    CMP_HUFF_READ_OK,
    CMP_HUFF_READ_BAD,       // lengths that make no code: every decode gives CMP_HUFF_INVALID
    CMP_HUFF_READ_TOO_MANY,  // a count above the table's capacity; nothing further was read
};

ECmpHuffRead CmpHuffTableRead(CmpBitReader* reader, CmpHuffDecodeTable* table);

// Builds the look-up from table->lengths[0 .. symbolCount); false when the
// lengths are over-subscribed (the table then decodes nothing).
bool CmpHuffTableBuild(CmpHuffDecodeTable* table, unsigned symbolCount);

// Resolves a look-up entry at or above LONG for the window it came from: the
// final entry (symbol | bits << 16), or CMP_HUFF_ENTRY_INVALID.
uint32_t CmpHuffDecodeLong(uint32_t window, const CmpHuffDecodeTable* table, uint32_t entry);

// Decodes one symbol and consumes its bits; CMP_HUFF_INVALID for a code the
// table does not hold (nothing is consumed then).
inline uint32_t CmpHuffDecode(CmpBitReader* reader, const CmpHuffDecodeTable* table) {
    uint32_t window = reader->Peek();
    uint32_t entry = table->lookup[window >> (32 - CMP_HUFF_LOOKUP_BITS)];
    if (entry >= CMP_HUFF_ENTRY_LONG) {
        entry = CmpHuffDecodeLong(window, table, entry);
        if (entry == CMP_HUFF_ENTRY_INVALID)
            return CMP_HUFF_INVALID;
    }
    reader->Skip(entry >> 16);  // at most 31
    return entry & 0xFFFF;
}
