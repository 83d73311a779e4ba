// Bit streams for small packed records: fields of 0 to 32 bits, packed from
// the least significant bit of the first byte upward.  Reading past the end is
// not an error by itself: zeros come back and the end flag is set.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

struct BitReader {
    uint32_t m_endFlag;          // set once a read wanted bits beyond the data
    uint32_t m_rackBitCount;     // valid bits in the rack
    uint64_t m_rackData;         // buffered bits, next bit in bit 0
    const uint8_t* m_current;    // next byte to load
    const uint8_t* m_start;
    const uint8_t* m_end;
};

void BitReaderInit(BitReader* reader, const void* data, unsigned bytes);
void BitReaderInit(BitReader* reader, const TArray<uint8_t>& bytes);
void BitReaderInit(BitReader* reader);  // an empty reader
uint32_t BitReaderRead(BitReader* reader, unsigned bitCount);
// Bytes loaded into the rack so far.
unsigned BitReaderBytesRead(const BitReader* reader);
// True when no buffered bit and no byte is left.
bool BitReaderIsEnd(const BitReader* reader);

struct BitWriter {
    uint32_t m_rackBitCount;  // below 8 between calls
    uint64_t m_rackData;
    TArray<uint8_t>* m_targetArray;
};

void BitWriterInit(BitWriter* writer, TArray<uint8_t>* target);
void BitWriterInit(BitWriter* writer);  // cleared, without a target
// Appends a field; the value must fit in bitCount bits.
void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value);
// Appends the last partial byte, zero-filled, and empties the rack.
void BitWriterFlush(BitWriter* writer);
