// Bit arrays: a growable array of 32-bit words.
//
// Bit i lives in word i / 32 at bit position i % 32; bits beyond the stored
// words read as 0, and operations that can leave trailing zero words drop
// them, so two equal bit sets store equal words.  The operations are the
// BitArray family as members: SetBytes, Or, FindSet, FindClear, SetBits, Set,
// Clear, Test, Trim.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

class CBitArray {
public:
    explicit CBitArray(unsigned growthStep = ARRAY_DEFAULT_STEP) : m_words(growthStep) {}

    // Replaces the contents with bytes of data (bit 0 is bit 0 of the first byte).
    void SetBytes(const void* data, unsigned bytes);
    // ORs other in, growing to its length.
    void Or(const CBitArray& other);
    // The first set bit at or after index, -1 when none.
    int FindSet(unsigned index) const;
    // The first clear bit at or after index among the stored words, -1 when
    // every stored bit from there is set.
    int FindClear(unsigned index) const;
    // Writes the count (<= 32) low bits of value at bit index.
    void SetBits(unsigned index, unsigned count, uint32_t value);
    void Set(unsigned index);
    void Clear(unsigned index);
    bool Test(unsigned index) const;
    // Drops trailing zero words.
    void Trim();
    void Free() { m_words.Free(); }
    // No bit set, the storage kept for the next use.
    void Empty() { m_words.Clear(); }

    unsigned WordCount() const { return m_words.Count(); }
    unsigned Bytes() const { return m_words.Count() * 4; }
    const uint32_t* Words() const { return m_words.Ptr(); }

private:
    void GrowTo(unsigned words);

    TArray<uint32_t> m_words;
};
