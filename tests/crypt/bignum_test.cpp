/*
 * Exercises big-number arithmetic on 32-bit digits stored lowest first, where zero has no digits
 * and any other value has a non-zero top digit. FromHex turns hex text into an operand, a Bignum
 * call works on it, and ToHex turns the result back into text, so most checks are string
 * comparisons. Fixture tables cover multiplication, division and modular powers, while hand-worked
 * values cover shifts, bit runs, random bits and storage. Several tests pass one object as both
 * input and output, since callers may do that. The last test checks the assertion texts for broken
 * preconditions.
 */
#include "vxtest.h"
#include "base/crypt/bignum.h"

#include <string>
#include <vector>

namespace {
struct BignumCase3 {
    const char* a;
    const char* b;
    const char* product;
};
// Four hex texts. In the power cases a is the base, b the exponent, c the modulus and d the
// expected result.
struct BignumCase4 {
    const char* a;
    const char* b;
    const char* c;
    const char* d;
};
#include "bignum_cases.inc"

// Reads pairs from the end of the text, so the bytes come out lowest first. An odd length leaves
// one character for the last byte: "100000000" gives 00 00 00 00 01, which is the digits 0 and 1.
void FromHex(Bignum* n, const char* hex) {
    std::vector<uint8_t> bytes;  // little-endian
    for (int i = (int)strlen(hex); i > 0; i -= 2) {
        std::string pair(hex + (i >= 2 ? i - 2 : 0), i >= 2 ? 2 : 1);
        bytes.push_back((uint8_t)strtoul(pair.c_str(), nullptr, 16));
    }
    BignumSetBytes(n, (unsigned)bytes.size(), bytes.data());
}

// Prints the top digit unpadded and the lower ones with eight places. A zero top digit would show
// up as extra leading zeros: digits {5, 0} print as "000000005" and not "5", so text comparison
// catches it too.
std::string ToHex(const Bignum& n) {
    std::string s;
    char buf[9];
    for (unsigned i = n.Count(); i-- > 0;) {
        snprintf(buf, sizeof(buf), s.empty() ? "%x" : "%08x", (unsigned)n[i]);
        s += buf;
    }
    return s.empty() ? "0" : s;
}

// The count is tested first because Count() - 1 would wrap around for zero.
bool IsNormalised(const Bignum& n) { return !n.Count() || n[n.Count() - 1]; }
}  // namespace

TEST(Bignum, BytesInAndOut) {
    Bignum n;
    const uint8_t five[] = {1, 2, 3, 4, 5};
    BignumSetBytes(&n, 5, five);
    ASSERT_EQ(n.Count(), 2u);
    EXPECT_EQ(n[0], 0x04030201u);
    EXPECT_EQ(n[1], 0x05u);
    unsigned bytes = 0;
    // The byte count covers whole digits, so five bytes in give eight out, with zeros on top.
    const uint8_t* out = (const uint8_t*)BignumGetBytes(n, &bytes);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(memcmp(out, "\1\2\3\4\5\0\0\0", 8), 0);

    // Five bytes would need two digits, but the upper one is zero and must be dropped.
    const uint8_t leadingZeros[] = {1, 0, 0, 0, 0};
    BignumSetBytes(&n, 5, leadingZeros);
    EXPECT_EQ(n.Count(), 1u);
    BignumSetBytes(&n, 0, nullptr);
    EXPECT_EQ(n.Count(), 0u);

    BignumSetValue(&n, 0);
    EXPECT_EQ(n.Count(), 0u);
    Bignum v;
    BignumInitValue(&v, 7);
    EXPECT_EQ(ToHex(v), "7");
    BignumDestroy(&v);
    EXPECT_EQ(v.Count(), 0u);
}

TEST(Bignum, CompareShiftAndBits) {
    Bignum a, b;
    FromHex(&a, "100000000");
    FromHex(&b, "ffffffff");
    EXPECT_EQ(BignumCompare(a, b), 1);
    EXPECT_EQ(BignumCompare(b, a), -1);
    EXPECT_EQ(BignumCompare(a, a), 0);
    // A newly constructed Bignum already counts as zero and can be compared.
    Bignum zero;
    EXPECT_EQ(BignumCompare(zero, zero), 0);
    EXPECT_EQ(BignumCompare(zero, b), -1);

    BignumShl(&b, b, 31);  // in place, grows by a digit
    EXPECT_EQ(ToHex(b), "7fffffff80000000");
    BignumShr(&a, b, 31);
    EXPECT_EQ(ToHex(a), "ffffffff");
    // A shift by 0 needs care: carrying bits between digits with a shift by 32 - 0 would be
    // undefined for a 32-bit digit.
    BignumShr(&a, a, 0);
    EXPECT_EQ(ToHex(a), "ffffffff");
    // Shifting out all 32 bits takes two calls, because a single shift must stay below 32. The
    // value goes from ffffffff to 1 and then to no digits at all.
    BignumShr(&a, a, 31);
    BignumShr(&a, a, 1);
    EXPECT_EQ(a.Count(), 0u);

    // A run of bits ones starting at bit first. {5, 3} sets bits 5 to 7, which is e0; {31, 2}
    // crosses from digit 0 into digit 1.
    static const struct {
        unsigned first, bits;
        const char* hex;
    } bitCases[] = {
        {0, 0, "0"}, {0, 1, "1"}, {5, 3, "e0"}, {0, 32, "ffffffff"}, {31, 2, "180000000"},
        {64, 1, "10000000000000000"}, {4, 64, "ffffffffffffffff0"},
    };
    for (const auto& c : bitCases) {
        // The same object is reused for all rows, so bits left from the previous row would break
        // the comparison.
        BignumSetBits(&a, c.first, c.bits);
        EXPECT_EQ(ToHex(a), c.hex) << c.first << "+" << c.bits;
    }
}

TEST(Bignum, MultiplyFixture) {
    Bignum a, b, p;
    for (const auto& c : s_mulCases) {
        FromHex(&a, c.a);
        FromHex(&b, c.b);
        BignumMul(&p, a, b);
        ASSERT_EQ(ToHex(p), c.product) << c.a << " * " << c.b;
        ASSERT_TRUE(IsNormalised(p));
        // Squaring is checked against multiplying a by itself. b can be overwritten here because
        // the next row loads it again.
        BignumSquare(&p, a);
        BignumMul(&b, a, a);
        ASSERT_EQ(ToHex(p), ToHex(b)) << c.a << " squared";
    }
    // The product may be one of its factors.
    FromHex(&a, "123456789abcdef0123");
    FromHex(&b, "fedcba987654321");
    BignumMul(&a, a, b);
    EXPECT_EQ(ToHex(a), "121fa00ad77d74223588d7800b00ea4e83");
    BignumSquare(&b, b);
    EXPECT_EQ(ToHex(b), "fdbac097c8dc5accdeec6cd7a44a41");
}

TEST(Bignum, DivideFixture) {
    Bignum a, b, q, r, check;
    unsigned normalised = 0;
    for (const auto& c : s_divCases) {
        FromHex(&a, c.a);
        FromHex(&b, c.b);
        BignumDivMod(a, b, &r, &q);
        ASSERT_EQ(ToHex(q), c.c) << c.a << " / " << c.b;
        ASSERT_EQ(ToHex(r), c.d) << c.a << " % " << c.b;
        ASSERT_TRUE(IsNormalised(q) && IsNormalised(r));
        // Either output may be null when only the other is wanted.
        BignumDivMod(a, b, nullptr, &q);
        ASSERT_EQ(ToHex(q), c.c);
        BignumDivMod(a, b, &r, nullptr);
        ASSERT_EQ(ToHex(r), c.d);
        // BignumDivRem requires a divisor whose top digit has its highest bit set, so only such
        // rows can go through it.
        if (b[b.Count() - 1] & 0x80000000) {
            ++normalised;
            BignumDivRem(a, b, &r, &q);
            ASSERT_EQ(ToHex(q), c.c);
            ASSERT_EQ(ToHex(r), c.d);
        }
        // Outputs that are inputs.
        BignumCopy(&check, a);
        BignumDivMod(check, b, &check, &q);
        ASSERT_EQ(ToHex(check), c.d);
        BignumCopy(&check, b);
        BignumDivMod(a, check, &r, &check);
        ASSERT_EQ(ToHex(check), c.c);
    }
    // Makes sure the fixture holds enough rows for the branch above; otherwise it could be skipped
    // without notice.
    EXPECT_GT(normalised, 30u);
}

TEST(Bignum, PowModFixture) {
    // Exponent 0, base 0, modulus 1 and small cases worked by hand; these
    // write the result over the base.
    static const BignumCase4 small[] = {
        {"1234", "0", "10001", "1"}, {"0", "5", "10001", "0"}, {"1234", "0", "1", "0"},
        {"5", "3", "d", "8"}, {"ffffffffffffffff", "2", "ffffffff", "0"},
    };
    Bignum base, e, m, r;
    // Loads the three operands anew on each call, since result may point to base and overwrite it.
    auto check = [&](const BignumCase4& c, Bignum* result) {
        FromHex(&base, c.a);
        FromHex(&e, c.b);
        FromHex(&m, c.c);
        BignumPowMod(result, base, e, m);
        return ToHex(*result) == c.d;
    };
    for (const auto& c : s_powCases)
        ASSERT_TRUE(check(c, &r)) << c.a << " ^ " << c.b << " mod " << c.c;
    for (const auto& c : small)
        EXPECT_TRUE(check(c, &base)) << c.a << " ^ " << c.b << " mod " << c.c;
}

TEST(Bignum, RandomBitsRepeatForOneSeedAndRotateIt) {
    const uint8_t seedBytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    Bignum seed1, seed2, out1, out2, out3;
    BignumSetBytes(&seed1, 20, seedBytes);
    BignumSetBytes(&seed2, 20, seedBytes);
    BignumRandomBits(&out1, 512, &seed1);
    BignumRandomBits(&out2, 512, &seed2);
    EXPECT_EQ(ToHex(out1), ToHex(out2));
    // Zero digits at the top are trimmed, so 512 bits may take fewer than 16 digits.
    EXPECT_LE(out1.Count(), 16u);
    EXPECT_GT(out1.Count(), 12u);
    EXPECT_NE(ToHex(seed1), "140f0e0d0c0b0a090807060504030201");
    BignumRandomBits(&out3, 512, &seed1);
    EXPECT_NE(ToHex(out3), ToHex(out1));

    // One word from a 5-digit seed uses digit 0 only; the seed then turns so
    // that digit 1 comes first and the advanced digit 0 goes last.
    Bignum a, b, outA, outB;
    BignumSetBytes(&a, 20, seedBytes);
    BignumSetBytes(&b, 20, seedBytes);
    BignumRandomBits(&outA, 32, &a);  // uses digit 0 only
    EXPECT_EQ(a[0], b[1]);
    EXPECT_EQ(a[3], b[4]);
    EXPECT_NE(a[4], b[0]);  // digit 0 was advanced and went to the end

    // Bit counts that end inside a digit are masked; 0 bits leave the seed.
    static const unsigned bitCounts[] = {1, 17, 31, 33, 95};
    for (unsigned bits : bitCounts) {
        BignumRandomBits(&outB, bits, &b);
        EXPECT_LE(outB.Count(), (bits + 31) / 32);
        // The mask shows only when the partial top digit is present. For 33 bits that is digit 1,
        // which must be below 2.
        if (outB.Count() == (bits + 31) / 32 && bits % 32) {
            EXPECT_LT(outB[outB.Count() - 1], 1u << (bits % 32));
        }
        EXPECT_TRUE(IsNormalised(outB));
    }
    BignumCopy(&a, b);
    BignumRandomBits(&outB, 0, &b);
    EXPECT_EQ(outB.Count(), 0u);
    EXPECT_EQ(ToHex(a), ToHex(b));

    // An empty seed is given a digit to start from.
    Bignum empty;
    BignumRandomBits(&outB, 64, &empty);
    EXPECT_EQ(empty.Count(), 1u);
}

TEST(Bignum, BorrowedStorageIsNeverFreedOrOverrun) {
    // The third digit lies outside the two that are lent below and serves as a guard.
    Bignum::Val buffer[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    {
        Bignum n(buffer, 2);
        BignumSetValue(&n, 5);
        EXPECT_EQ(n.Data(), buffer);
        FromHex(&n, "300000002000000001");  // three digits: moves to the heap
        EXPECT_NE(n.Data(), buffer);
        EXPECT_FALSE(n.IsBorrowed());
        EXPECT_EQ(ToHex(n), "300000002000000001");
    }
    EXPECT_EQ(buffer[2], 0xAAAAAAAAu);
}

TEST(BignumDeath, Assertions) {
    Bignum a, b, zero;
    FromHex(&a, "1234");
    FromHex(&b, "10");
    EXPECT_ASSERTION(BignumDivMod(a, zero, &a, nullptr), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERTION(BignumDivMod(a, b, &b, &b), "instance != remainder");
    // The divisor 10 is valid for BignumDivMod but lacks the high bit that this call demands.
    EXPECT_ASSERTION(BignumDivRem(a, b, &a, nullptr), "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    EXPECT_ASSERTION(BignumPowMod(&a, a, b, zero), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERTION(BignumShl(&a, a, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERTION(BignumRandomBits(&a, 8, &a), "seed != this");
    // 1234 fits in one digit, so a count of 2 would be past its end.
    EXPECT_ASSERTION(BignumTrim(&a, 2), "count <= Count()");
    EXPECT_ASSERTION(BignumSetBytes(&a, 1, nullptr), "data || !bytes");
    Bignum::Val raw[2] = {1, 0};
    Bignum loose(raw, 2);
    // SetCount takes the count as given without trimming, which makes it possible to build a value
    // that breaks the rule. Both sides of the comparison are checked.
    loose.SetCount(2);  // top digit zero: not normalised
    EXPECT_ASSERTION(BignumCompare(loose, a), "!thisCount || (*this)[thisCount - 1]");
    EXPECT_ASSERTION(BignumCompare(a, loose), "!compCount || a[compCount - 1]");
}
