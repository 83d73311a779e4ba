// Bit packing of compressed blocks: 32-bit little-endian words, most
// significant bit first.  The writer never passes the end of its buffer (words
// beyond it are counted but dropped); the reader never reads past the last
// whole word of its input and feeds zeros beyond it.
#pragma once

#include "base/os/win32/exe/errdump/err.h"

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
        ASSERT(!(value & ~((1u << bitCount) - 1)));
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
    uint64_t m_rack;        // the next bits, left-justified; the top 32 always valid
    unsigned m_rackBits;    // valid bits in the rack (32 to 64 between calls)
    const uint8_t* m_next;  // next word to load
    const uint8_t* m_end;   // end of the whole words
    uint32_t m_zeroWords;   // words of zeros loaded past the end

    void Init(const void* data, uint32_t bytes) {
        m_next = (const uint8_t*)data;
        m_end = m_next + (bytes & ~3u);
        m_rack = 0;
        m_rackBits = 0;
        m_zeroWords = 0;
        Refill();
        Refill();
    }

    // The next 32 bits, most significant first.
    uint32_t Peek() const { return (uint32_t)(m_rack >> 32); }

    void Consume(unsigned bitCount) {
        ASSERT_TEXT(bitCount < 32, "bitCount < 8 * sizeof(m_rackData0)");
        m_rack <<= bitCount;
        m_rackBits -= bitCount;
        if (m_rackBits < 32)
            Refill();
    }

    uint32_t Read(unsigned bitCount) {
        uint32_t value = bitCount ? Peek() >> (32 - bitCount) : 0;
        Consume(bitCount);
        return value;
    }

    // True when more bits were consumed than the input holds.
    bool Overrun() const {
        // Bits still in the rack beyond the real input are zero fill.
        return (uint64_t)m_zeroWords * 32 > m_rackBits;
    }

private:
    void Refill() {
        uint32_t w = 0;
        if (m_next < m_end) {
            w = CmpLoadWord(m_next);
            m_next += 4;
        } else if (m_zeroWords < (1u << 26)) {
            ++m_zeroWords;  // saturates far above any rack size
        }
        m_rack |= (uint64_t)w << (32 - m_rackBits);
        m_rackBits += 32;
    }
};
