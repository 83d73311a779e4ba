/*
 * Packs and unpacks fields through a 64-bit rack. The writer adds each field above the bits
 * already held and appends whole bytes to its target array; the reader loads bytes above the bits
 * it still holds and takes fields from the bottom, so fields come back in the order written. No
 * field widths are stored, so both sides must use the same sequence of widths, and a writer needs
 * BitWriterFlush after its last field.
 */
#include "base/compress/bitio.h"
#include "base/rtl/math.h"

void BitReaderInit(BitReader* reader, const void* data, unsigned bytes) {
    reader->m_endFlag = 0;
    reader->m_rackBitCount = 0;
    reader->m_rackData = 0;
    reader->m_start = reader->m_current = (const uint8_t*)data;
    reader->m_end = reader->m_start + bytes;
}

void BitReaderInit(BitReader* reader, const TArray<uint8_t>& bytes) { BitReaderInit(reader, bytes.Ptr(), bytes.Count()); }

void BitReaderInit(BitReader* reader) { BitReaderInit(reader, nullptr, 0); }

uint32_t BitReaderRead(BitReader* reader, unsigned bitCount) {
    ASSERT(bitCount <= 32);
    // With nothing left, a zero-width read still succeeds and leaves the end flag alone.
    if (!reader->m_rackBitCount && reader->m_current == reader->m_end) {
        if (bitCount)
            reader->m_endFlag = 1;
        return 0;
    }
    // Loads only as many bytes as this field needs, so at most 7 bits stay behind after a read.
    while (reader->m_rackBitCount < bitCount) {
        if (reader->m_current == reader->m_end) {
            reader->m_endFlag = 1;  // the missing bits read as 0
            break;
        }
        ASSERT_TEXT(reader->m_rackBitCount + 8 <= 8 * sizeof(reader->m_rackData), "m_rackBitCount + 8 <= 8 * sizeof(m_rackData)");
        reader->m_rackData |= (uint64_t)*reader->m_current++ << reader->m_rackBitCount;
        reader->m_rackBitCount += 8;
    }
    uint32_t value = (uint32_t)reader->m_rackData & MathBitMaskCreate(bitCount);
    reader->m_rackData >>= bitCount;
    // A short read holds fewer bits than asked for; the unsigned count would wrap without this
    // check.
    reader->m_rackBitCount = reader->m_rackBitCount > bitCount ? reader->m_rackBitCount - bitCount : 0;
    return value;
}

unsigned BitReaderBytesRead(const BitReader* reader) { return (unsigned)(reader->m_current - reader->m_start); }

bool BitReaderIsEnd(const BitReader* reader) { return !reader->m_rackBitCount && reader->m_current == reader->m_end; }

void BitWriterInit(BitWriter* writer, TArray<uint8_t>* target) {
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
    writer->m_targetArray = target;
}

void BitWriterInit(BitWriter* writer) { BitWriterInit(writer, nullptr); }

void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value) {
    ASSERT_TEXT(bitCount <= 32, "count <= 8 * sizeof(unsigned)");
    ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
    ASSERT_TEXT(writer->m_targetArray, "m_targetArray");
    ASSERT_TEXT(writer->m_rackBitCount + bitCount <= 8 * sizeof(writer->m_rackData),
                "m_rackBitCount + bitCount <= 8 * sizeof(m_rackData)");
    writer->m_rackData |= (uint64_t)value << writer->m_rackBitCount;
    writer->m_rackBitCount += bitCount;
    // At most 7 bits stay behind. Writing 5 in 3 bits, then 65 in 7 bits, makes the rack 0x20D:
    // 0x0D goes out and 2 stays in two bits.
    while (writer->m_rackBitCount >= 8) {
        writer->m_targetArray->Add((uint8_t)writer->m_rackData);
        writer->m_rackData >>= 8;
        writer->m_rackBitCount -= 8;
    }
}

void BitWriterFlush(BitWriter* writer) {
    ASSERT_TEXT(writer->m_targetArray, "m_targetArray");
    ASSERT_TEXT(writer->m_rackBitCount < 8, "m_rackBitCount < 8");
    if (writer->m_rackBitCount)
        writer->m_targetArray->Add((uint8_t)writer->m_rackData);
    writer->m_rackData = 0;
    writer->m_rackBitCount = 0;
}
