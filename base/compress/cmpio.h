// Bit packing of compressed blocks: 32-bit little-endian words, most
// significant bit first.  The writer never passes the end of its buffer (words
// beyond it are counted but dropped); the reader never reads past the last
// whole word of its input and feeds zeros beyond it.
#pragma once

#include "base/rtl/err.h"

#include <stdint.h>
#include <string.h>

// Both targets (i686 Windows and the host fuzz build) are little-endian, so a
// stored word is its own in-memory image.
inline uint32_t CmpLoadWord(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

inline void CmpStoreWord(uint8_t* p, uint32_t w) { memcpy(p, &w, 4); }

struct CmpBitWriter {
    uint8_t* m_output;
    uint32_t m_wordLimit;   // words that fit in the output
    uint32_t m_wordCount;   // words stored so far, including dropped ones
    uint32_t m_accum;
    uint32_t m_freeBits;    // 32 when the accumulator is empty

    void Init(void* output, uint32_t outputBytes) {
        m_output = (uint8_t*)output;
        m_wordLimit = outputBytes / 4;
        m_wordCount = 0;
        m_accum = 0;
        m_freeBits = 32;
    }

    void Write(unsigned bitCount, uint32_t value) {
        ASSERT(bitCount < 8 * sizeof(value));
        ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
        if (bitCount <= m_freeBits) {
            m_freeBits -= bitCount;
            // A full accumulator (0 free) is stored by the next write or Flush.
            if (bitCount)
                m_accum |= value << m_freeBits;
            return;
        }
        unsigned rest = bitCount - m_freeBits;
        StoreWord(m_accum | (value >> rest));
        m_freeBits = 32 - rest;
        m_accum = value << m_freeBits;
    }

    // Stores the last partial word; returns the stream's size in words
    // (which may exceed the buffer: the caller checks).
    uint32_t Flush() {
        if (m_freeBits < 32)
            StoreWord(m_accum);
        m_accum = 0;
        m_freeBits = 32;
        return m_wordCount;
    }

    // True once a word had to be dropped.
    bool Overflowed() const { return m_wordCount > m_wordLimit; }

private:
    void StoreWord(uint32_t w) {
        if (m_wordCount < m_wordLimit)
            CmpStoreWord(m_output + 4 * (size_t)m_wordCount, w);
        if (m_wordCount != UINT32_MAX)
            ++m_wordCount;
    }
};

struct CmpBitReader {
    uint32_t m_rackData0;   // the next 32 bits, most significant first
    uint32_t m_rackData1;   // the bits after them, left-justified
    unsigned m_rackBits1;   // valid bits in m_rackData1 (0 to 32)
    const uint8_t* m_next;  // next word to load
    const uint8_t* m_end;   // end of the whole words
    uint32_t m_zeroWords;   // words of zeros loaded past the end

    void Init(const void* data, uint32_t bytes) {
        m_next = (const uint8_t*)data;
        m_end = m_next + (bytes & ~3u);
        m_zeroWords = 0;
        m_rackData0 = NextWord();
        m_rackData1 = NextWord();
        m_rackBits1 = 32;
    }

    uint32_t Peek() const { return m_rackData0; }

    void Consume(unsigned bitCount) {
        ASSERT(bitCount < 8 * sizeof(m_rackData0));
        Skip(bitCount);
    }

    // Consume without the check, for counts that cannot exceed 31.
    void Skip(unsigned bitCount) {
        ShiftRack(bitCount);
        if (bitCount <= m_rackBits1) {
            m_rackBits1 -= bitCount;
            return;
        }
        // The lower half ran dry: the next word goes right below the bits left.
        unsigned need = bitCount - m_rackBits1;  // 1 to 31
        uint32_t w = NextWord();
        m_rackData0 |= w >> (32 - need);
        m_rackData1 = w << need;
        m_rackBits1 = 32 - need;
    }

    uint32_t Read(unsigned bitCount) {
        uint32_t value = bitCount ? Peek() >> (32 - bitCount) : 0;
        Consume(bitCount);
        return value;
    }

    // True when more bits were consumed than the input holds.
    bool Overrun() const {
        // Bits still in the rack beyond the real input are zero fill.
        return (uint64_t)m_zeroWords * 32 > 32 + m_rackBits1;
    }

private:
    void ShiftRack(unsigned bitCount) {
#if defined(__i386__)
        // Two instructions for a 0 to 31 bit shift of the pair.
        __asm__("shldl %%cl, %1, %0\n\tshll %%cl, %1" : "+r"(m_rackData0), "+r"(m_rackData1) : "c"(bitCount) : "cc");
#else
        uint64_t rack = ((uint64_t)m_rackData0 << 32 | m_rackData1) << (bitCount & 31);
        m_rackData0 = (uint32_t)(rack >> 32);
        m_rackData1 = (uint32_t)rack;
#endif
    }

    uint32_t NextWord() {
        if (m_next < m_end) {
            uint32_t w = CmpLoadWord(m_next);
            m_next += 4;
            return w;
        }
        if (m_zeroWords < (1u << 26))
            ++m_zeroWords;  // saturates far above any rack size
        return 0;
    }
};
