#include "base/crypt/bignum.h"
#include "base/os/win32/exe/mem.h"
#include "base/rtl/array.h"

#include <string.h>

typedef Bignum::Val Val;

static constexpr unsigned VAL_BITS = 8 * sizeof(Val);

// Fixed mask of the random generator's first pass over the seed, and the
// digit an empty seed starts from.
static constexpr Val RANDOM_SEED_MASK  = 0x3C6EF372;
static constexpr Val RANDOM_EMPTY_SEED = 0x2545F491;

// Scratch numbers for division and exponentiation live on the stack; this
// holds the square of a 2048-bit number with room for the division's extra
// digit, and larger numbers move to the heap on their own.
static constexpr unsigned SCRATCH_DIGITS = 136;

namespace {
class CScratch : public Bignum {
public:
    CScratch() : Bignum(m_buffer, SCRATCH_DIGITS) {}
    // Room for count digits; returns the storage.
    Val* Get(unsigned count) {
        SetCount(count);
        return Data();
    }

private:
    Val m_buffer[SCRATCH_DIGITS];
};
}  // namespace

static inline unsigned HighBitPos(Val v) {
    return v ? VAL_BITS - 1 - (unsigned)__builtin_clz(v) : 0;
}

//============================================================================
// Storage
//============================================================================

Bignum::Bignum() { BignumInit(this); }

Bignum::Bignum(Val* buffer, unsigned capacity) {
    m_digits = buffer;
    m_capacity = capacity;
    m_count = 0;
    m_growthStep = GROWTH_STEP;
    m_borrowed = true;
}

Bignum::~Bignum() { BignumDestroy(this); }

void Bignum::SetCount(unsigned count) {
    if (count > m_capacity) {
        unsigned capacity = ArrayCalcAlloc(count, m_capacity, &m_growthStep);
        size_t bytes = ArrayBytes(capacity, sizeof(Val));
        // Lent storage is never resized or freed: the digits move to the heap.
        Val* digits = (Val*)(m_borrowed ? MEM_ALLOC(bytes, 0) : ArrayRealloc(m_digits, bytes));
        if (digits != m_digits) {
            if (m_count)
                memcpy(digits, m_digits, m_count * sizeof(Val));
            if (!m_borrowed && m_digits)
                MemFree(m_digits);
        }
        m_digits = digits;
        m_capacity = capacity;
        m_borrowed = false;
    }
    m_count = count;
}

void BignumInit(Bignum* n) {
    n->m_digits = nullptr;
    n->m_capacity = 0;
    n->m_count = 0;
    n->m_growthStep = Bignum::GROWTH_STEP;
    n->m_borrowed = false;
}

void BignumInitValue(Bignum* n, Val value) {
    BignumInit(n);
    BignumSetValue(n, value);
}

void BignumInitBytes(Bignum* n, unsigned bytes, const void* data) {
    BignumInit(n);
    BignumSetBytes(n, bytes, data);
}

void BignumDestroy(Bignum* n) {
    if (!n->m_borrowed && n->m_digits)
        MemFree(n->m_digits);
    BignumInit(n);
}

void BignumSetValue(Bignum* n, Val value) {
    n->SetCount(1);
    n->m_digits[0] = value;
    BignumTrim(n, 1);
}

void BignumSetBytes(Bignum* n, unsigned bytes, const void* data) {
    ASSERT_TEXT(data || !bytes, "data || !bytes");
    unsigned count = bytes / sizeof(Val) + (bytes % sizeof(Val) != 0);
    n->SetCount(count);
    if (count) {
        // A short last group fills the low end of the top digit.
        n->m_digits[count - 1] = 0;
        memcpy(n->m_digits, data, bytes);
    }
    BignumTrim(n, count);
}

const void* BignumGetBytes(const Bignum& n, unsigned* bytes) {
    *bytes = n.Count() * sizeof(Val);
    return n.Data();
}

void BignumCopy(Bignum* dst, const Bignum& src) {
    if (dst == &src)
        return;
    dst->SetCount(src.Count());
    memcpy(dst->Data(), src.Data(), src.Count() * sizeof(Val));
}

void BignumTrim(Bignum* n, unsigned count) {
    ASSERT_TEXT(count <= n->Count(), "count <= Count()");
    const Val* digits = n->Data();
    while (count && !digits[count - 1])
        --count;
    n->m_count = count;
}

// Sets n to count digits copied from digits (which may be n's own) and trims.
static void SetDigits(Bignum* n, const Val* digits, unsigned count) {
    if (n->Data() != digits) {
        n->SetCount(count);
        memmove(n->Data(), digits, count * sizeof(Val));
    }
    BignumTrim(n, count);
}

//============================================================================
// Digit-array kernels: no aliasing between outputs and inputs unless noted
//============================================================================

// out[0..n] = in[0..n) << bits (bits < 32); out may be in.  Returns the
// digit shifted out at the top.
static Val ShlDigits(Val* out, const Val* in, unsigned n, unsigned bits) {
    if (!bits) {
        memmove(out, in, n * sizeof(Val));
        return 0;
    }
    Val carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        Val v = in[i];
        out[i] = (v << bits) | carry;
        carry = v >> (VAL_BITS - bits);
    }
    return carry;
}

// out[0..n) = in[0..n) >> bits (bits < 32); out may be in.
static void ShrDigits(Val* out, const Val* in, unsigned n, unsigned bits) {
    if (!bits) {
        memmove(out, in, n * sizeof(Val));
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        Val high = i + 1 < n ? in[i + 1] << (VAL_BITS - bits) : 0;
        out[i] = (in[i] >> bits) | high;
    }
}

// o[0 .. bn] = o[0 .. bn) + x * b; o[bn] is overwritten.
static inline void MulAddRow(Val* o, const Val* b, unsigned bn, Val x) {
    Val carry = 0;
    for (unsigned j = 0; j < bn; ++j) {
        uint64_t t = (uint64_t)x * b[j] + o[j] + carry;
        o[j] = (Val)t;
        carry = (Val)(t >> 32);
    }
    o[bn] = carry;
}

// out[0 .. an + bn) = a * b.
static void MulDigits(Val* out, const Val* a, unsigned an, const Val* b, unsigned bn) {
    memset(out, 0, (an + bn) * sizeof(Val));
    for (unsigned i = 0; i < an; ++i) {
        if (a[i])
            MulAddRow(out + i, b, bn, a[i]);
    }
}

// out[0 .. 2n) = a * a: every cross product once, doubled, plus the squares.
static void SquareDigits(Val* out, const Val* a, unsigned n) {
    memset(out, 0, 2 * n * sizeof(Val));
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (a[i])
            MulAddRow(out + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    }
    ShlDigits(out, out, 2 * n, 1);
    Val carry = 0;
    for (unsigned i = 0; i < n; ++i) {
        uint64_t sq = (uint64_t)a[i] * a[i];
        uint64_t t = (uint64_t)out[2 * i] + (Val)sq + carry;
        out[2 * i] = (Val)t;
        t = (uint64_t)out[2 * i + 1] + (Val)(sq >> 32) + (Val)(t >> 32);
        out[2 * i + 1] = (Val)t;
        carry = (Val)(t >> 32);
    }
}

// (high:low) / t for high < t: the quotient fits one digit.
static inline Val Div64(Val high, Val low, Val t, Val* rem) {
    ASSERT_TEXT(high < t, "high < t");
#if defined(__i386__) || defined(__x86_64__)
    Val q, r;
    __asm__("divl %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(t) : "cc");
    *rem = r;
    return q;
#else
    uint64_t num = ((uint64_t)high << 32) | low;
    *rem = (Val)(num % t);
    return (Val)(num / t);
#endif
}

// Knuth's Algorithm D.  u holds un digits and has room for one more; v holds
// n digits (1 <= n <= un) with the top bit of v[n - 1] set.  The remainder is
// left in u[0..n); q, when given, gets un - n + 1 digits.
static void DivRemDigits(Val* u, unsigned un, const Val* v, unsigned n, Val* q) {
    u[un] = 0;
    const Val vTop = v[n - 1];
    const Val vNext = n >= 2 ? v[n - 2] : 0;
    for (unsigned j = un - n + 1; j-- > 0;) {
        Val* uj = u + j;
        Val high = uj[n];
        Val low = uj[n - 1];
        Val qhat, rhat;
        bool rhatFits = true;
        if (high >= vTop) {
            // The true estimate is at least 2^32: start from the largest digit.
            qhat = ~(Val)0;
            uint64_t r = (uint64_t)low + vTop;
            rhat = (Val)r;
            rhatFits = !(r >> 32);
        } else {
            qhat = Div64(high, low, vTop, &rhat);
        }
        if (n >= 2) {
            Val below = uj[n - 2];
            while (rhatFits && (uint64_t)qhat * vNext > (((uint64_t)rhat << 32) | below)) {
                --qhat;
                uint64_t r = (uint64_t)rhat + vTop;
                rhat = (Val)r;
                rhatFits = !(r >> 32);
            }
        }

        // uj -= qhat * v
        Val carry = 0;
        Val borrow = 0;
        for (unsigned i = 0; i < n; ++i) {
            uint64_t p = (uint64_t)qhat * v[i] + carry;
            carry = (Val)(p >> 32);
            Val lo = (Val)p;
            Val ui = uj[i];
            Val t = ui - lo;
            Val b = ui < lo;
            uj[i] = t - borrow;
            borrow = b | (t < borrow);
        }
        uint64_t sub = (uint64_t)carry + borrow;
        bool negative = high < sub;
        uj[n] = high - (Val)sub;

        if (negative) {
            // The estimate was one too large: add the divisor back once.
            --qhat;
            Val c = 0;
            for (unsigned i = 0; i < n; ++i) {
                uint64_t t = (uint64_t)uj[i] + v[i] + c;
                uj[i] = (Val)t;
                c = (Val)(t >> 32);
            }
            uj[n] += c;
            ASSERT_TEXT(!uj[n], "!borrow");
        }
        if (q)
            q[j] = qhat;
    }
}

//============================================================================
// Arithmetic
//============================================================================

int BignumCompare(const Bignum& a, const Bignum& b) {
    unsigned thisCount = a.Count();
    unsigned compCount = b.Count();
    ASSERT_TEXT(!thisCount || a.Data()[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERT_TEXT(!compCount || b.Data()[compCount - 1], "!compCount || a[compCount - 1]");
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    const Val* x = a.Data();
    const Val* y = b.Data();
    for (unsigned i = thisCount; i-- > 0;) {
        if (x[i] != y[i])
            return x[i] > y[i] ? 1 : -1;
    }
    return 0;
}

void BignumShl(Bignum* dst, const Bignum& src, unsigned bits) {
    ASSERT_TEXT(bits < VAL_BITS, "b < 8 * sizeof(Val)");
    unsigned n = src.Count();
    dst->SetCount(n + 1);  // when dst is src its digits may move: fetch both after
    Val* out = dst->Data();
    out[n] = ShlDigits(out, dst == &src ? out : src.Data(), n, bits);
    BignumTrim(dst, n + 1);
}

void BignumShr(Bignum* dst, const Bignum& src, unsigned bits) {
    ASSERT_TEXT(bits < VAL_BITS, "b < 8 * sizeof(Val)");
    unsigned n = src.Count();
    dst->SetCount(n);
    Val* out = dst->Data();
    ShrDigits(out, dst == &src ? out : src.Data(), n, bits);
    BignumTrim(dst, n);
}

void BignumSetBits(Bignum* n, unsigned first, unsigned bits) {
    if (!bits) {
        n->SetCount(0);
        return;
    }
    ASSERT(first + bits > first);
    unsigned last = first + bits - 1;
    unsigned count = last / VAL_BITS + 1;
    n->SetCount(count);
    Val* d = n->Data();
    memset(d, 0, count * sizeof(Val));
    unsigned lo = first / VAL_BITS;
    unsigned hi = last / VAL_BITS;
    for (unsigned i = lo; i <= hi; ++i) {
        Val mask = ~(Val)0;
        if (i == lo)
            mask &= ~(Val)0 << (first % VAL_BITS);
        if (i == hi)
            mask &= ~(Val)0 >> (VAL_BITS - 1 - last % VAL_BITS);
        d[i] = mask;
    }
    BignumTrim(n, count);
}

void BignumMul(Bignum* dst, const Bignum& a, const Bignum& b) {
    unsigned an = a.Count();
    unsigned bn = b.Count();
    if (!an || !bn) {
        dst->SetCount(0);
        return;
    }
    if (&a == &b) {
        BignumSquare(dst, a);
        return;
    }
    CScratch scratch;
    Val* out = scratch.Get(an + bn);
    MulDigits(out, a.Data(), an, b.Data(), bn);
    SetDigits(dst, out, an + bn);
}

void BignumSquare(Bignum* dst, const Bignum& a) {
    unsigned n = a.Count();
    CScratch scratch;
    Val* out = scratch.Get(2 * n);
    SquareDigits(out, a.Data(), n);
    SetDigits(dst, out, 2 * n);
}

// Quotient and remainder of a / b after shifting both left by shift bits,
// which normalises b; the remainder is shifted back.
static void DivModShifted(const Bignum& a, const Bignum& b, unsigned shift, Bignum* remainder, Bignum* quotient) {
    unsigned n = b.Count();
    unsigned an = a.Count();
    if (an < n || BignumCompare(a, b) < 0) {
        if (remainder)
            BignumCopy(remainder, a);
        if (quotient)
            quotient->SetCount(0);
        return;
    }

    CScratch vScratch, uScratch, qScratch;
    Val* v = vScratch.Get(n);
    Val carry = ShlDigits(v, b.Data(), n, shift);
    ASSERT_TEXT(!carry, "!carry");
    unsigned un = an + 1;
    Val* u = uScratch.Get(un + 1);
    u[an] = ShlDigits(u, a.Data(), an, shift);
    Val* q = quotient ? qScratch.Get(un - n + 1) : nullptr;

    DivRemDigits(u, un, v, n, q);

    if (quotient)
        SetDigits(quotient, q, un - n + 1);
    if (remainder) {
        ShrDigits(u, u, n, shift);
        SetDigits(remainder, u, n);
    }
}

void BignumDivMod(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient) {
    ASSERT_TEXT(!remainder || remainder != quotient, "instance != remainder");
    ASSERT_TEXT(b.Count() && b.Data()[b.Count() - 1], "b.Count() && b[b.Count() - 1]");
    DivModShifted(a, b, VAL_BITS - 1 - HighBitPos(b[b.Count() - 1]), remainder, quotient);
}

void BignumDivRem(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient) {
    ASSERT_TEXT(!remainder || remainder != quotient, "instance != remainder");
    ASSERT_TEXT(b.Count() && b.Data()[b.Count() - 1], "b.Count() && b[b.Count() - 1]");
    ASSERT_TEXT(HighBitPos(b[b.Count() - 1]) == VAL_BITS - 1,
                "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    DivModShifted(a, b, 0, remainder, quotient);
}

//============================================================================
// Modular exponentiation
//============================================================================

namespace {
// Reduction modulo a number shifted left by `shift` bits so that its top bit
// is set; every value it holds is n digits long.
struct CModulus {
    const Val* m;      // the shifted modulus
    unsigned   n;
    unsigned   shift;
    Val*       prod;   // 2n + 1 digits of work space

    // acc = (acc * acc >> shift) mod m: squares a value that carries the
    // factor 2^shift and keeps that factor.
    void SquareScaled(Val* acc) const {
        SquareDigits(prod, acc, n);
        ShrDigits(prod, prod, 2 * n, shift);
        Reduce(acc);
    }
    // acc = acc * x mod m.
    void Mul(Val* acc, const Val* x) const {
        MulDigits(prod, acc, n, x, n);
        Reduce(acc);
    }
    void Reduce(Val* out) const {
        DivRemDigits(prod, 2 * n, m, n, nullptr);
        memcpy(out, prod, n * sizeof(Val));
    }
};
}  // namespace

void BignumPowMod(Bignum* result, const Bignum& base, const Bignum& exponent, const Bignum& modulus) {
    ASSERT_TEXT(modulus.Count() && modulus.Data()[modulus.Count() - 1], "b.Count() && b[b.Count() - 1]");
    const unsigned n = modulus.Count();
    if (n == 1 && modulus[0] == 1) {
        result->SetCount(0);
        return;
    }

    // The accumulator carries the factor 2^shift, so that reductions by the
    // shifted modulus leave it in place; the powers of the base do not.
    CScratch mScratch, prodScratch, accScratch, tableScratch;
    CModulus mod;
    mod.n = n;
    mod.shift = VAL_BITS - 1 - HighBitPos(modulus[n - 1]);
    Val* m = mScratch.Get(n);
    ShlDigits(m, modulus.Data(), n, mod.shift);
    mod.m = m;
    mod.prod = prodScratch.Get(2 * n + 1);
    Val* acc = accScratch.Get(n);
    Val* table = tableScratch.Get(3 * n);
    Val* pow1 = table;
    Val* pow2 = table + n;
    Val* pow3 = table + 2 * n;

    // base mod modulus, computed on the shifted values.
    {
        CScratch uScratch;
        unsigned bn = base.Count();
        unsigned un = bn + 1 > n ? bn + 1 : n;
        Val* u = uScratch.Get(un + 1);
        memset(u, 0, un * sizeof(Val));
        u[bn] = ShlDigits(u, base.Data(), bn, mod.shift);
        DivRemDigits(u, un, m, n, nullptr);
        ShrDigits(pow1, u, n, mod.shift);
    }
    // base^2 and base^3 unscaled: 2^shift * x reduced, then shifted back.
    memset(acc, 0, n * sizeof(Val));
    acc[0] = (Val)1 << mod.shift;
    mod.Mul(acc, pow1);
    memcpy(pow2, acc, n * sizeof(Val));
    mod.Mul(pow2, pow1);
    ShrDigits(pow2, pow2, n, mod.shift);
    memcpy(pow3, acc, n * sizeof(Val));
    mod.Mul(pow3, pow2);
    ShrDigits(pow3, pow3, n, mod.shift);

    // Left to right over 2-bit digits of the exponent.
    memset(acc, 0, n * sizeof(Val));
    acc[0] = (Val)1 << mod.shift;
    bool started = false;
    const Val* e = exponent.Data();
    for (unsigned i = exponent.Count(); i-- > 0;) {
        Val word = e[i];
        for (int bit = VAL_BITS - 2; bit >= 0; bit -= 2) {
            unsigned d = (word >> bit) & 3;
            if (started) {
                mod.SquareScaled(acc);
                mod.SquareScaled(acc);
            }
            if (d) {
                mod.Mul(acc, table + (d - 1) * n);
                started = true;
            }
        }
    }

    ShrDigits(acc, acc, n, mod.shift);
    SetDigits(result, acc, n);
}

//============================================================================
// Random bits
//============================================================================

static inline Val RandomStep(Val state) {
    return (state * 48271u + state / 44488u) & 0x7FFFFFFFu;
}

void BignumRandomBits(Bignum* n, unsigned bits, Bignum* seed) {
    ASSERT_TEXT(seed != n, "seed != this");
    if (!bits) {
        n->SetCount(0);
        return;
    }
    if (!seed->Count()) {
        seed->SetCount(1);
        seed->Data()[0] = RANDOM_EMPTY_SEED;
    }

    unsigned words = bits / VAL_BITS + (bits % VAL_BITS != 0);
    n->SetCount(words);
    Val* out = n->Data();
    Val* s = seed->Data();
    unsigned seedCount = seed->Count();
    unsigned i = 0;
    for (unsigned j = 0; j < words; ++j) {
        Val state = s[i];
        if (i == j)
            state ^= RANDOM_SEED_MASK;
        Val first = RandomStep(state);
        Val second = RandomStep(first);
        out[j] = (first & 0xFFFF) | (second << 16);
        s[i] = second;
        if (++i == seedCount)
            i = 0;
    }

    unsigned topBits = bits - VAL_BITS * (words - 1);
    if (topBits < VAL_BITS)
        out[words - 1] &= ((Val)1 << topBits) - 1;
    BignumTrim(n, words);

    // The next call starts with the digits this one did not use.
    if (i) {
        CScratch copy;
        Val* c = copy.Get(seedCount);
        for (unsigned k = 0; k < seedCount; ++k)
            c[k] = s[(k + i) % seedCount];
        memcpy(s, c, seedCount * sizeof(Val));
    }
}
