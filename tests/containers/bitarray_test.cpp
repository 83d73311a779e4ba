/*
 * Checks CBitArray: single bits, fields of up to 32 bits, searches and the rule that the last
 * stored word is never zero. Bits beyond the stored words read as clear, yet FindClear does not
 * report them. The fixed cases show this by number, and the last test repeats it with random
 * operations against a vector of bool.
 */
#include "vxtest.h"
#include "base/rtl/bitarray.h"

#include <random>
#include <vector>

TEST(BitArray, SetClearTrimAndSearches) {
    CBitArray bits;
    EXPECT_FALSE(bits.Test(0));
    EXPECT_FALSE(bits.Test(0xFFFFFFFF));
    bits.Set(40);
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_TRUE(bits.Test(40));
    EXPECT_EQ(bits.FindSet(0), 40);
    EXPECT_EQ(bits.FindSet(41), -1);
    EXPECT_EQ(bits.FindClear(40), 41);
    bits.Clear(40);
    EXPECT_EQ(bits.WordCount(), 0u);  // both words trimmed
    bits.Clear(1000);                  // beyond the end: nothing

    uint8_t full[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bits.SetBytes(full, 8);
    EXPECT_EQ(bits.FindClear(0), -1);  // bits beyond the stored words do not count
    EXPECT_EQ(bits.FindClear(64), -1);
    uint8_t some[5] = {0x00, 0x01, 0x00, 0x00, 0x00};
    bits.SetBytes(some, 5);
    EXPECT_EQ(bits.WordCount(), 1u);  // the zero tail is trimmed
    EXPECT_EQ(bits.FindSet(0), 8);
    EXPECT_EQ(bits.FindClear(8), 9);
    bits.SetBytes(nullptr, 0);
    EXPECT_EQ(bits.WordCount(), 0u);
}

TEST(BitArray, BitFieldsAcrossWordsAndOr) {
    struct Case {
        unsigned index, count;
        uint32_t value;
        std::vector<uint32_t> words;
    } cases[] = {
        {0, 32, 0xFFFFFFFF, {0xFFFFFFFF}},
        {4, 8, 0xAB, {0xAB0}},
        {28, 8, 0xFF, {0xF0000000, 0xF}},
        {60, 32, 0x12345678, {0, 0x80000000, 0x01234567}},
        {33, 3, 0, {}},  // zeros beyond the end leave nothing behind
    };
    // A field may cross a word border: 0x12345678 at bit 60 puts its low four bits, 8, at the top
    // of word 1 and the remaining 0x01234567 in word 2.
    for (const Case& c : cases) {
        CBitArray bits;
        bits.SetBits(c.index, c.count, c.value);
        EXPECT_EQ(std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount()), c.words) << c.index;
    }
    CBitArray a, b;
    a.Set(3);
    b.Set(70);
    b.Set(3);
    b.Set(5);
    a.Or(b);
    EXPECT_EQ(std::vector<uint32_t>(a.Words(), a.Words() + a.WordCount()), (std::vector<uint32_t>{0x28, 0, 0x40}));
    // Clears bit 70, the only one in word 2; word 1 is already zero, so both are trimmed.
    a.SetBits(64, 8, 0);
    EXPECT_EQ(a.WordCount(), 1u);
}

TEST(BitArrayDeathTest, FieldWiderThanItsCount) {
    CBitArray bits;
    // 0x10 needs five bits, one more than the field has.
    EXPECT_ASSERTION(bits.SetBits(0, 4, 0x10), "(count == 8 * sizeof(value)) || !(value >> count)");
}

TEST(BitArrayModel, RandomOperationsMatchVectorOfBool) {
    std::mt19937 rng(31);
    CBitArray bits;
    // Indexes stop at 479 and fields at 32 bits, so the highest bit touched is 510 and the model
    // needs no bounds check.
    std::vector<bool> model(512);
    for (int op = 0; op < 200000; ++op) {
        unsigned index = rng() % 480;
        switch (rng() % 4) {
        case 0:
            bits.Set(index);
            model[index] = true;
            break;
        case 1:
            bits.Clear(index);
            model[index] = false;
            break;
        case 2: {
            unsigned count = 1 + rng() % 32;
            // A shift by 32 is undefined for a 32-bit value, so the full width is handled apart.
            uint32_t value = count == 32 ? rng() : rng() & ((1u << count) - 1);
            bits.SetBits(index, count, value);
            for (unsigned i = 0; i < count; ++i)
                model[index + i] = (value >> i) & 1;
            break;
        }
        case 3: {
            int set = -1, clear = -1;
            // The model has all 512 bits, but FindClear must give -1 past the stored words, so the
            // search for a clear bit ends there.
            unsigned stored = bits.WordCount() * 32;
            for (unsigned i = index; i < model.size() && set < 0; ++i)
                if (model[i])
                    set = (int)i;
            for (unsigned i = index; i < stored && clear < 0; ++i)
                if (!model[i])
                    clear = (int)i;
            ASSERT_EQ(bits.FindSet(index), set) << op;
            ASSERT_EQ(bits.FindClear(index), clear) << op;
            break;
        }
        }
        ASSERT_TRUE(!bits.WordCount() || bits.Words()[bits.WordCount() - 1]) << "trailing zero word";
        ASSERT_EQ(bits.Test(index), model[index]);
    }
    for (unsigned i = 0; i < model.size(); ++i)
        ASSERT_EQ(bits.Test(i), model[i]) << i;
}
