#include "base/crypt/bignum.h"
#include "base/rtl/mem.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Moduli of this many digits or more sum their columns two products at a time.
static constexpr unsigned MONT_LANE_DIGITS = 32;

namespace {
template <unsigned N> class TScratch : public Bignum {
public:
    TScratch() : Bignum(m_buffer, N) {}
    // Room for count digits; returns the storage.
    Val* Get(unsigned count) {
        SetCount(count);
        return Data();
    }

private:
    Val m_buffer[N];
};
typedef TScratch<SCRATCH_DIGITS> CScratch;
// The three powers of the base for a 2048-bit modulus.
typedef TScratch<3 * 64> CTableScratch;
}  // namespace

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
    if (src.Count())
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

// out[0..n) = in[0..n) << bits (bits < 32), cut to n digits; out may be in.
// Returns the digit shifted out at the top.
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

        // uj -= qhat * v; the borrow of each digit joins the product's carry.
        Val carry = 0;
        for (unsigned i = 0; i < n; ++i) {
            uint64_t p = (uint64_t)qhat * v[i] + carry;
            Val lo = (Val)p;
            Val ui = uj[i];
            uj[i] = ui - lo;
            carry = (Val)(p >> 32) + (ui < lo);
        }
        bool negative = high < carry;
        uj[n] = high - carry;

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
    DivModShifted(a, b, VAL_BITS - 1 - MathHighBitPos(b[b.Count() - 1]), remainder, quotient);
}

void BignumDivRem(const Bignum& a, const Bignum& b, Bignum* remainder, Bignum* quotient) {
    ASSERT_TEXT(!remainder || remainder != quotient, "instance != remainder");
    ASSERT_TEXT(b.Count() && b.Data()[b.Count() - 1], "b.Count() && b[b.Count() - 1]");
    ASSERT_TEXT(MathHighBitPos(b[b.Count() - 1]) == VAL_BITS - 1,
                "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
    DivModShifted(a, b, 0, remainder, quotient);
}

//============================================================================
// Modular exponentiation
//============================================================================

namespace {
// Reduction modulo a number shifted left by `shift` bits so that its top bit
// is set; every value it holds is n digits long.  The accumulator carries
// the factor 2^shift, so that reductions by the shifted modulus leave it in
// place; the powers of the base do not.
struct CShiftReducer {
    const Val* m;      // the shifted modulus
    unsigned   n;
    unsigned   shift;
    Val*       prod;   // 2n + 1 digits of work space

    // acc = (acc * acc >> shift) mod m: keeps the factor 2^shift.
    void Square(Val* acc) const {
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
    // Table entries (below the modulus) in and out of the accumulator's
    // form, and the result out of it.
    void Load(Val* acc, const Val* x) const { ShlDigits(acc, x, n, shift); }
    void Store(Val* x, const Val* acc) const { ShrDigits(x, acc, n, shift); }
    void Leave(Val* out, const Val* acc) const { ShrDigits(out, acc, n, shift); }
};

// Two ways to sum the products of one column, a[0] * b[0] + a[1] * b[-1] +
// ..., and add it (once or doubled) to the running three-digit accumulator.
//
// CDigitColumn keeps a three-digit sum and adds each product with carries:
// the quickest for short columns.
class CDigitColumn {
public:
    void Add(const Val* a, const Val* b, unsigned count) {
        for (const Val* end = a + count; a != end; ++a, --b)
            MulAcc(*a, *b);
    }
    // this += 2 * other
    void AddDoubled(const CDigitColumn& other) {
        uint64_t sum = (uint64_t)m_c0 + (other.m_c0 << 1);
        m_c0 = (Val)sum;
        sum = (sum >> 32) + m_c1 + ((other.m_c1 << 1) | (other.m_c0 >> 31));
        m_c1 = (Val)sum;
        m_c2 += (Val)(sum >> 32) + ((other.m_c2 << 1) | (other.m_c1 >> 31));
    }
    void AddTo(Val& c0, Val& c1, Val& c2) const {
        uint64_t sum = (uint64_t)c0 + m_c0;
        c0 = (Val)sum;
        sum = (sum >> 32) + c1 + m_c1;
        c1 = (Val)sum;
        c2 += (Val)(sum >> 32) + m_c2;
    }

private:
    // (c2:c1:c0) += a * b
    inline void MulAcc(Val a, Val b) {
#if defined(__i386__) || defined(__x86_64__)
        Val high;
        __asm__("mull %5\n\t"
                "addl %%eax, %0\n\t"
                "adcl %%edx, %1\n\t"
                "adcl $0, %2"
                : "+r"(m_c0), "+r"(m_c1), "+r"(m_c2), "+a"(a), "=d"(high)
                : "rm"(b)
                : "cc");
#else
        uint64_t p = (uint64_t)a * b;
        uint64_t s = (uint64_t)m_c0 + (Val)p;
        m_c0 = (Val)s;
        s = (s >> 32) + m_c1 + (Val)(p >> 32);
        m_c1 = (Val)s;
        m_c2 += (Val)(s >> 32);
#endif
    }

    Val m_c0 = 0, m_c1 = 0, m_c2 = 0;
};

#ifdef __SSE2__
// CLaneColumn splits each product into its low and high digit and sums the
// halves apart in 64-bit lanes, two products at a time, so no carry is ever
// lost; the lanes are folded once per column.  The quickest for the long
// columns of large numbers.
class CLaneColumn {
public:
    void Add(const Val* a, const Val* b, unsigned count) {
        const __m128i mask = _mm_set_epi32(0, -1, 0, -1);
        for (; count >= 4; count -= 4, a += 4, b -= 4) {
            __m128i va = _mm_loadu_si128((const __m128i*)a);
            __m128i vb = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(b - 3)), _MM_SHUFFLE(0, 1, 2, 3));
            __m128i even = _mm_mul_epu32(va, vb);
            __m128i odd = _mm_mul_epu32(_mm_srli_epi64(va, 32), _mm_srli_epi64(vb, 32));
            m_lo = _mm_add_epi64(m_lo, _mm_add_epi64(_mm_and_si128(even, mask), _mm_and_si128(odd, mask)));
            m_hi = _mm_add_epi64(m_hi, _mm_add_epi64(_mm_srli_epi64(even, 32), _mm_srli_epi64(odd, 32)));
        }
        for (; count; --count, ++a, --b) {
            __m128i p = _mm_mul_epu32(_mm_cvtsi32_si128((int)*a), _mm_cvtsi32_si128((int)*b));
            m_lo = _mm_add_epi64(m_lo, _mm_and_si128(p, mask));
            m_hi = _mm_add_epi64(m_hi, _mm_srli_epi64(p, 32));
        }
    }
    // this += 2 * other; the lane sums stay far below 2^63.
    void AddDoubled(const CLaneColumn& other) {
        m_lo = _mm_add_epi64(m_lo, _mm_slli_epi64(other.m_lo, 1));
        m_hi = _mm_add_epi64(m_hi, _mm_slli_epi64(other.m_hi, 1));
    }
    void AddTo(Val& c0, Val& c1, Val& c2) const {
        uint64_t lanes[4];
        _mm_storeu_si128((__m128i*)lanes, m_lo);
        _mm_storeu_si128((__m128i*)(lanes + 2), m_hi);
        uint64_t lo = lanes[0] + lanes[1];
        uint64_t hi = lanes[2] + lanes[3];
        uint64_t t = (uint64_t)c0 + (Val)lo;
        c0 = (Val)t;
        t = (t >> 32) + c1 + (lo >> 32) + (Val)hi;
        c1 = (Val)t;
        c2 += (Val)(t >> 32) + (Val)(hi >> 32);
    }

private:
    __m128i m_lo = _mm_setzero_si128();
    __m128i m_hi = _mm_setzero_si128();
};
#endif

// Montgomery products modulo an odd number m of n digits, R = 2^(32n): the
// accumulator and the powers of the base carry the factor R.  Each product
// goes column by column, the reduction digit q[k] of a low column chosen so
// that the column ends in zero.
template <class Column>
struct CMontgomery {
    const Val* m;
    unsigned   n;
    Val        mInv;  // -1 / m mod 2^32
    Val*       q;     // n digits of work space
    Val*       t;     // n + 1 digits of work space
    Val*       one;   // the value 1 in n digits

    // acc = acc * acc / R mod m: the cross products of a column once, doubled.
    void Square(Val* acc) const {
        const Val* a = acc;
        Val c0 = 0, c1 = 0, c2 = 0;
        for (unsigned k = 0; k < 2 * n - 1; ++k) {
            unsigned first = k < n ? 0 : k - n + 1;  // lowest digit index of the column
            unsigned last = k - first;
            Column cross, column;
            cross.Add(a + first, a + last, (last - first + 1) / 2);
            column.AddDoubled(cross);
            if (!(k & 1))
                column.Add(a + k / 2, a + k / 2, 1);
            Reduce(column, c0, c1, c2, k);
        }
        Finish(acc, c0, c1);
    }

    // acc = acc * x / R mod m.
    void Mul(Val* acc, const Val* x) const {
        const Val* a = acc;
        Val c0 = 0, c1 = 0, c2 = 0;
        for (unsigned k = 0; k < 2 * n - 1; ++k) {
            unsigned first = k < n ? 0 : k - n + 1;
            unsigned last = k < n ? k : n - 1;
            Column column;
            column.Add(a + first, x + k - first, last - first + 1);
            Reduce(column, c0, c1, c2, k);
        }
        Finish(acc, c0, c1);
    }

    // Table entries carry the factor R as the accumulator does; the result
    // leaves it by a product with 1.
    void Load(Val* acc, const Val* x) const { memmove(acc, x, n * sizeof(Val)); }
    void Store(Val* x, const Val* acc) const { memmove(x, acc, n * sizeof(Val)); }
    void Leave(Val* out, const Val* acc) const {
        memmove(out, acc, n * sizeof(Val));
        Mul(out, one);
    }

private:
    // Adds the reduction terms of column k and moves on to the next column.
    inline void Reduce(Column& column, Val& c0, Val& c1, Val& c2, unsigned k) const {
        if (k < n) {
            column.Add(q, m + k, k);
            column.AddTo(c0, c1, c2);
            Val qk = c0 * mInv;
            q[k] = qk;
            // Clears c0: only the carry out of it is left.
            uint64_t p = (uint64_t)qk * m[0];
            uint64_t sum = (uint64_t)c0 + (Val)p;
            sum = (sum >> 32) + c1 + (p >> 32);
            c1 = (Val)sum;
            c2 += (Val)(sum >> 32);
            c0 = 0;
        } else {
            unsigned first = k - n + 1;
            column.Add(q + first, m + n - 1, n - first);
            column.AddTo(c0, c1, c2);
            t[k - n] = c0;
        }
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }

    // The top digits; t < 2m then loses m once when it is not below it.
    void Finish(Val* acc, Val c0, Val c1) const {
        t[n - 1] = c0;
        t[n] = c1;
        bool subtract = t[n] != 0;
        if (!subtract) {
            unsigned k = n;
            while (k-- > 0 && t[k] == m[k]) {
            }
            subtract = k == ~0u || t[k] > m[k];
        }
        if (subtract) {
            Val borrow = 0;
            for (unsigned k = 0; k < n; ++k) {
                Val tk = t[k];
                Val d = tk - m[k];
                Val b = tk < m[k];
                t[k] = d - borrow;
                borrow = b | (d < borrow);
            }
        }
        memcpy(acc, t, n * sizeof(Val));
    }
};

}  // namespace

// The 2-bit digits the exponent holds, as bits 1 to 3.
static unsigned ExponentDigits(const Bignum& exponent) {
    unsigned seen = 0;
    for (unsigned i = 0; i < exponent.Count(); ++i) {
        for (Val word = exponent.Data()[i]; word; word >>= 2)
            seen |= 1u << (word & 3);
    }
    return seen & ~1u;
}

// Left to right over 2-bit digits of the exponent: once a non-zero digit has
// been met, two squares for each digit, then a product with base^digit (the
// first product, with the value 1, is a copy).  False when the exponent is 0
// and acc was left alone.
template <class Reducer>
static bool PowDigits(const Reducer& r, Val* acc, const Val* table, const Bignum& exponent) {
    const unsigned n = r.n;
    bool started = false;
    const Val* e = exponent.Data();
    for (unsigned i = exponent.Count(); i-- > 0;) {
        Val word = e[i];
        for (int bit = VAL_BITS - 2; bit >= 0; bit -= 2) {
            unsigned d = (word >> bit) & 3;
            if (started) {
                r.Square(acc);
                r.Square(acc);
            }
            if (d) {
                if (started)
                    r.Mul(acc, table + (d - 1) * n);
                else
                    r.Load(acc, table + (d - 1) * n);
                started = true;
            }
        }
    }
    return started;
}

// x mod modulus as exactly n digits.
static void ReduceToDigits(Val* out, const Bignum& x, const Bignum& modulus, unsigned n) {
    CScratch r;
    BignumDivMod(x, modulus, &r, nullptr);
    memcpy(out, r.Data(), r.Count() * sizeof(Val));
    memset(out + r.Count(), 0, (n - r.Count()) * sizeof(Val));
}

// The powers base^2 and base^3 that the exponent needs, from base in table[0].
template <class Reducer>
static void PowTable(const Reducer& r, Val* table, unsigned digits, Val* work) {
    const unsigned n = r.n;
    if (digits & 0xC) {
        r.Load(work, table);
        r.Square(work);
        r.Store(table + n, work);
    }
    if (digits & 0x8) {
        r.Load(work, table + n);
        r.Mul(work, table);
        r.Store(table + 2 * n, work);
    }
}

template <class Column>
static bool PowModOdd(Val* acc, const Bignum& base, const Bignum& exponent, const Bignum& modulus) {
    const unsigned n = modulus.Count();
    CScratch qScratch, tScratch, oneScratch;
    CTableScratch tableScratch;
    CMontgomery<Column> mont;
    mont.m = modulus.Data();
    mont.n = n;
    Val m0 = modulus[0];
    Val inv = m0;  // right in 3 bits; each step doubles that
    for (int k = 0; k < 4; ++k)
        inv *= 2 - m0 * inv;
    mont.mInv = 0 - inv;
    mont.q = qScratch.Get(n);
    mont.t = tScratch.Get(n + 1);
    mont.one = oneScratch.Get(n);
    memset(mont.one, 0, n * sizeof(Val));
    mont.one[0] = 1;

    // The table holds the powers of the base times R: base * R^2 / R.
    Val* table = tableScratch.Get(3 * n);
    {
        CScratch power;
        BignumSetBits(&power, 2 * VAL_BITS * n, 1);
        ReduceToDigits(acc, power, modulus, n);
    }
    ReduceToDigits(table, base, modulus, n);
    mont.Mul(table, acc);
    PowTable(mont, table, ExponentDigits(exponent), acc);

    if (!PowDigits(mont, acc, table, exponent))
        return false;
    mont.Leave(acc, acc);
    return true;
}

static bool PowModShifted(Val* acc, const Bignum& base, const Bignum& exponent, const Bignum& modulus) {
    const unsigned n = modulus.Count();
    CScratch mScratch, prodScratch;
    CTableScratch tableScratch;
    CShiftReducer mod;
    mod.n = n;
    mod.shift = VAL_BITS - 1 - MathHighBitPos(modulus[n - 1]);
    Val* m = mScratch.Get(n);
    ShlDigits(m, modulus.Data(), n, mod.shift);
    mod.m = m;
    mod.prod = prodScratch.Get(2 * n + 1);

    Val* table = tableScratch.Get(3 * n);
    ReduceToDigits(table, base, modulus, n);
    PowTable(mod, table, ExponentDigits(exponent), acc);

    if (!PowDigits(mod, acc, table, exponent))
        return false;
    mod.Leave(acc, acc);
    return true;
}

void BignumPowMod(Bignum* result, const Bignum& base, const Bignum& exponent, const Bignum& modulus) {
    ASSERT_TEXT(modulus.Count() && modulus.Data()[modulus.Count() - 1], "b.Count() && b[b.Count() - 1]");
    const unsigned n = modulus.Count();
    if (n == 1 && modulus[0] == 1) {
        result->SetCount(0);
        return;
    }
    // Both moduli of the program are odd and take the faster way.
    CScratch accScratch;
    Val* acc = accScratch.Get(n);
    bool powered;
    if (!(modulus[0] & 1))
        powered = PowModShifted(acc, base, exponent, modulus);
#ifdef __SSE2__
    else if (n >= MONT_LANE_DIGITS)
        powered = PowModOdd<CLaneColumn>(acc, base, exponent, modulus);
#endif
    else
        powered = PowModOdd<CDigitColumn>(acc, base, exponent, modulus);
    if (!powered) {
        // Exponent 0: the value 1.
        memset(acc, 0, n * sizeof(Val));
        acc[0] = 1;
    }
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

    out[words - 1] &= MathBitMaskCreate(bits - VAL_BITS * (words - 1));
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
