/*
 * Stores a set of bits in 32-bit words that grow on demand. Writers first call GrowTo, which adds
 * zeroed words, and those that may clear high bits end with Trim. Reads past the stored words give
 * 0 without growing anything.
 */
#include "base/rtl/bitarray.h"

void CBitArray::GrowTo(unsigned words) {
    unsigned old = m_words.Count();
    if (words <= old)
        return;
    // SetCount leaves new words uninitialised, so the added ones are zeroed here.
    m_words.SetCount(words);
    memset(m_words.Ptr() + old, 0, (words - old) * sizeof(uint32_t));
}

void CBitArray::Trim() {
    unsigned count = m_words.Count();
    while (count && !m_words[count - 1])
        --count;
    m_words.SetCount(count);
}

void CBitArray::SetBytes(const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    // Emptying first makes GrowTo zero each word again, so 5 bytes fill two words whose last 3
    // bytes are 0.
    m_words.SetCount(0);
    GrowTo(bytes / 4 + (bytes % 4 != 0));
    ASSERT(Bytes() >= bytes);
    if (bytes)
        memcpy(m_words.Ptr(), data, bytes);
    Trim();
}

void CBitArray::Or(const CBitArray& other) {
    GrowTo(other.m_words.Count());
    for (unsigned i = 0; i < other.m_words.Count(); ++i)
        m_words[i] |= other.m_words[i];
}

int CBitArray::FindSet(unsigned index) const {
    unsigned word = index / 32;
    if (word >= m_words.Count())
        return -1;
    // Masks off the bits below index in the first word; later words are searched whole.
    uint32_t bits = m_words[word] & (~0u << (index % 32));
    while (!bits) {
        if (++word >= m_words.Count())
            return -1;
        bits = m_words[word];
    }
    // The loop ends with bits nonzero, which __builtin_ctz requires.
    return (int)(word * 32 + __builtin_ctz(bits));
}

int CBitArray::FindClear(unsigned index) const {
    unsigned word = index / 32;
    if (word >= m_words.Count())
        return -1;
    uint32_t clear = ~m_words[word] & (~0u << (index % 32));
    while (!clear) {
        if (++word >= m_words.Count())
            return -1;
        clear = ~m_words[word];
    }
    return (int)(word * 32 + __builtin_ctz(clear));
}

void CBitArray::SetBits(unsigned index, unsigned count, uint32_t value) {
    ASSERT(count <= 32);
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    uint64_t mask = ((1ull << count) - 1) << (index % 32);
    uint64_t field = (uint64_t)value << (index % 32);
    unsigned word = index / 32;
    // At index 28 with count 8 the mask spills 4 bits into the next word, so two words are needed.
    GrowTo(word + 1 + ((mask >> 32) != 0));
    m_words[word] = (m_words[word] & ~(uint32_t)mask) | (uint32_t)field;
    if (mask >> 32)
        m_words[word + 1] = (m_words[word + 1] & ~(uint32_t)(mask >> 32)) | (uint32_t)(field >> 32);
    Trim();
}

void CBitArray::Set(unsigned index) {
    GrowTo(index / 32 + 1);
    m_words[index / 32] |= 1u << (index % 32);
}

void CBitArray::Clear(unsigned index) {
    if (index / 32 >= m_words.Count())
        return;
    m_words[index / 32] &= ~(1u << (index % 32));
    Trim();
}

bool CBitArray::Test(unsigned index) const {
    return index / 32 < m_words.Count() && (m_words[index / 32] >> (index % 32)) & 1;
}
