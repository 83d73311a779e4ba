// Unsigned integers of any length for the key exchange and the card block:
// 32-bit digits, least significant first.  A number is normalised when its
// top digit is not zero; zero has no digits.  Nothing here is constant-time.
#pragma once

#include "base/rtl/err.h"

#include <stdint.h>

class Bignum {
public:
    typedef uint32_t Val;
    static constexpr unsigned GROWTH_STEP = 64;

    Bignum();
    // Storage lent by the caller (a buffer on the stack): never freed.  A
    // number that outgrows it moves to the heap and leaves the buffer alone.
    Bignum(Val* buffer, unsigned capacity);
    ~Bignum();
    Bignum(const Bignum&) = delete;
    Bignum& operator=(const Bignum&) = delete;

    unsigned Count() const { return m_count; }
    Val& operator[](unsigned index) {
        ASSERT_TEXT(index < m_count, "index < m_count");
        return m_digits[index];
    }
    const Val& operator[](unsigned index) const {
        ASSERT_TEXT(index < m_count, "index < m_count");
        return m_digits[index];
    }
    Val*       Data() { return m_digits; }
    const Val* Data() const { return m_digits; }
    bool       IsBorrowed() const { return m_borrowed; }

    // Grows the storage as needed; the first min(old, new) digits stay and
    // new digits are not initialised.  The result may not be normalised.
    void SetCount(unsigned count);

    Val*     m_digits;
    unsigned m_capacity;
    unsigned m_count;
    unsigned m_growthStep;
    bool     m_borrowed;
};

// Storage and conversion.
void        BignumInit(Bignum* n);  // on raw memory: takes nothing to free
void        BignumInitValue(Bignum* n, Bignum::Val value);
void        BignumInitBytes(Bignum* n, unsigned bytes, const void* data);
void        BignumDestroy(Bignum* n);  // frees the storage unless borrowed; n is then zero
void        BignumSetValue(Bignum* n, Bignum::Val value);
void        BignumSetBytes(Bignum* n, unsigned bytes, const void* data);  // little-endian
const void* BignumGetBytes(const Bignum& n, unsigned* bytes);  // 4 x Count() bytes, little-endian
void        BignumCopy(Bignum* dst, const Bignum& src);
void        BignumTrim(Bignum* n, unsigned count);  // length count, then drop leading zero digits

// Arithmetic; outputs may be the same numbers as inputs.
int  BignumCompare(const Bignum& a, const Bignum& b);  // 1, 0 or -1
void BignumShl(Bignum* dst, const Bignum& src, unsigned bits);  // bits < 32
void BignumShr(Bignum* dst, const Bignum& src, unsigned bits);  // bits < 32
void BignumSetBits(Bignum* n, unsigned first, unsigned bits);   // bits first .. first + bits - 1 set
void BignumMul(Bignum* dst, const Bignum& a, const Bignum& b);
void BignumSquare(Bignum* dst, const Bignum& a);
// Either output may be null; b must be normalised and not zero.
void BignumDivMod(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient);
// As BignumDivMod for a divisor whose top digit has its top bit set.
void BignumDivRem(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient);
void BignumPowMod(Bignum* result, const Bignum& base, const Bignum& exponent, const Bignum& modulus);

// Deterministic for a given seed, which it advances: the seed must carry real
// entropy for the output to be unpredictable.
void BignumRandomBits(Bignum* n, unsigned bits, Bignum* seed);
