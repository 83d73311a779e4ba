// Kept free of <windows.h>: the string and conversion code is also built
// natively for fuzzing.  Formatting is msvcrt's (_vsnprintf/_vsnwprintf), the
// one place with platform rules: legacy %s/%S and -1 on overflow.
#include "base/rtl/str.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// The unsigned unit type of each character type, for comparisons and hashing.
template <class C> struct StrUnit;
template <> struct StrUnit<char> { typedef unsigned char U; };
template <> struct StrUnit<wchar_t> { typedef unsigned short U; };

template <class C> static inline C FoldLower(C c) { return (c >= 'A' && c <= 'Z') ? (C)(c + ('a' - 'A')) : c; }
template <class C> static inline C FoldUpper(C c) { return (c >= 'a' && c <= 'z') ? (C)(c - ('a' - 'A')) : c; }

template <class C> static unsigned StrLenT(const C* s) {
    const C* p = s;
    while (*p)
        ++p;
    return (unsigned)(p - s);
}

unsigned StrLen(const char* s) { return StrLenT(s); }
unsigned StrLen(const wchar_t* s) { return StrLenT(s); }
unsigned StrBytes(const char* s) { return (StrLenT(s) + 1) * sizeof(char); }
unsigned StrBytes(const wchar_t* s) { return (StrLenT(s) + 1) * sizeof(wchar_t); }

// The match is tested before the terminator, so ch 0 finds the terminator itself. StrCatT relies
// on this to find the end of its destination, and the token functions have to guard against it.
// With chars 0 nothing is read and the result is null.
template <class C> static C* StrChrT(const C* s, C ch, unsigned chars) {
    for (; chars; --chars, ++s) {
        if (*s == ch)
            return (C*)s;
        if (!*s)
            break;
    }
    return nullptr;
}

char* StrChr(const char* s, char ch, unsigned chars) { return StrChrT(s, ch, chars); }
wchar_t* StrChr(const wchar_t* s, wchar_t ch, unsigned chars) { return StrChrT(s, ch, chars); }

// Unlike StrChrT this stops before the terminator is compared, so searching for 0 returns null.
template <class C> static C* StrRChrT(const C* s, C ch) {
    const C* found = nullptr;
    for (; *s; ++s) {
        if (*s == ch)
            found = s;
    }
    return (C*)found;
}

char* StrRChr(const char* s, char ch) { return StrRChrT(s, ch); }
wchar_t* StrRChr(const wchar_t* s, wchar_t ch) { return StrRChrT(s, ch); }

// S is the type the units compare as: signed for narrow text, unsigned for wide.
template <class S, bool fold, class C> static int StrCmpT(const C* a, const C* b, unsigned chars) {
    for (; chars; --chars, ++a, ++b) {
        C ca = fold ? FoldLower(*a) : *a;
        C cb = fold ? FoldLower(*b) : *b;
        if (ca != cb)
            return (S)ca < (S)cb ? -1 : 1;
        if (!ca)
            break;
    }
    return 0;
}

int StrCmp(const char* a, const char* b, unsigned chars) { return StrCmpT<signed char, false>(a, b, chars); }
int StrCmp(const wchar_t* a, const wchar_t* b, unsigned chars) { return StrCmpT<unsigned short, false>(a, b, chars); }
int StrCmpI(const char* a, const char* b, unsigned chars) { return StrCmpT<signed char, true>(a, b, chars); }
int StrCmpI(const wchar_t* a, const wchar_t* b, unsigned chars) { return StrCmpT<unsigned short, true>(a, b, chars); }

// The pre-decrement sets aside the terminator's place before each character is copied. With chars
// 4 and "abcdef", chars falls to 3, 2 and 1 as a, b and c are copied, then reaches 0 and stops the
// loop; the terminator takes the fourth place and the result is 3.
template <bool lower, class C> static unsigned StrCopyT(C* dst, const C* src, unsigned chars) {
    if (!chars)
        return 0;
    C* start = dst;
    while (--chars && *src)
        *dst++ = lower ? FoldLower(*src++) : *src++;
    *dst = 0;
    return (unsigned)(dst - start);
}

void StrCopy(char* dst, const char* src, unsigned chars) { StrCopyT<false>(dst, src, chars); }
void StrCopy(wchar_t* dst, const wchar_t* src, unsigned chars) { StrCopyT<false>(dst, src, chars); }
unsigned StrCopyLen(char* dst, const char* src, unsigned chars) { return StrCopyT<false>(dst, src, chars); }
unsigned StrCopyLen(wchar_t* dst, const wchar_t* src, unsigned chars) { return StrCopyT<false>(dst, src, chars); }
void StrLowerCopy(char* dst, const char* src, unsigned chars) { StrCopyT<true>(dst, src, chars); }
void StrLowerCopy(wchar_t* dst, const wchar_t* src, unsigned chars) { StrCopyT<true>(dst, src, chars); }

template <class C> static void StrCatT(C* dst, const C* src, unsigned chars) {
    // A destination with no terminator inside its chars has no room left.
    C* end = StrChrT(dst, (C)0, chars);
    // Only the space from the old terminator onwards is passed on. With chars 8 and "abcde" in
    // dst, end is at 5 and 3 places remain: two characters and the new terminator.
    if (end)
        StrCopyT<false>(end, src, chars - (unsigned)(end - dst));
}

void StrCat(char* dst, const char* src, unsigned chars) { StrCatT(dst, src, chars); }
void StrCat(wchar_t* dst, const wchar_t* src, unsigned chars) { StrCatT(dst, src, chars); }

template <class C> static C* StrDupT(const C* s) {
    // The size counts the terminator, so the copied block is a complete string.
    unsigned bytes = (StrLenT(s) + 1) * sizeof(C);
    return (C*)MEM_ALLOC_COPY(s, bytes, 0);
}

char* StrDup(const char* s) { return StrDupT(s); }
wchar_t* StrDup(const wchar_t* s) { return StrDupT(s); }

template <class C> static void StrLowerT(C* s, unsigned chars) {
    for (; chars && *s; --chars, ++s)
        *s = FoldLower(*s);
}

void StrLower(char* s, unsigned chars) { StrLowerT(s, chars); }
void StrLower(wchar_t* s, unsigned chars) { StrLowerT(s, chars); }

// Tries the pattern at each position of text in turn. The inner loop cannot run past the end of
// text, since the text's terminator never equals a nonzero pattern character. The end of the
// pattern is checked before the end of the text, which lets an empty pattern match even in an
// empty text.
template <bool fold, class C> static C* StrStrT(const C* text, const C* pattern) {
    for (;; ++text) {
        const C* t = text;
        const C* p = pattern;
        while (*p && (fold ? FoldLower(*t) == FoldLower(*p) : *t == *p))
            ++t, ++p;
        if (!*p)
            return (C*)text;
        if (!*text)
            return nullptr;
    }
}

char* StrStr(const char* text, const char* pattern) { return StrStrT<false>(text, pattern); }
wchar_t* StrStr(const wchar_t* text, const wchar_t* pattern) { return StrStrT<false>(text, pattern); }
char* StrStrI(const char* text, const char* pattern) { return StrStrT<true>(text, pattern); }
wchar_t* StrStrI(const wchar_t* text, const wchar_t* pattern) { return StrStrT<true>(text, pattern); }

// StrHashT picks an entry by the low four bits of its running value. The entries and the starting
// values there are part of the hash: a change to either makes stored hashes stop matching.
static const uint32_t s_hashMix[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Narrow characters enter the hash sign-extended, as stored tables expect.
template <bool fold, class C> static uint32_t StrHashT(const C* s, unsigned chars) {
    uint32_t h = 0xE2C15C9D, a = 0x2170A28A, r = 0x325D1EAE;
    for (; chars && *s; --chars, ++s) {
        C c = fold ? FoldUpper(*s) : *s;
        // ASCII text hashes alike in both widths, but other characters do not: 0xE9 enters as
        // 0xFFFFFFE9 from narrow text and as 0x000000E9 from wide text.
        uint32_t v = sizeof(C) == 1 ? (uint32_t)(int32_t)(signed char)c : (uint32_t)(uint16_t)c;
        // The shift by 3 leaves one bit of the previous value among the four that select the table
        // entry, so the entry depends on more than the current character. The sum a and the result
        // r carry the effect of earlier characters after the shift has pushed them out of h.
        h = (h << 3) ^ v;
        a += s_hashMix[h & 15];
        r ^= a + h;
    }
    return r;
}

uint32_t StrHash(const char* s, unsigned chars) { return StrHashT<false>(s, chars); }
uint32_t StrHash(const wchar_t* s, unsigned chars) { return StrHashT<false>(s, chars); }
uint32_t StrHashI(const char* s, unsigned chars) { return StrHashT<true>(s, chars); }
uint32_t StrHashI(const wchar_t* s, unsigned chars) { return StrHashT<true>(s, chars); }

static int StrFormat(char* buffer, unsigned chars, const char* format, va_list args) {
    return _vsnprintf(buffer, chars, format, args);
}

static int StrFormat(wchar_t* buffer, unsigned chars, const wchar_t* format, va_list args) {
    return _vsnwprintf(buffer, chars, format, args);
}

template <class C> static int StrPrintfT(C* buffer, unsigned chars, const C* format, va_list args) {
    ASSERT(buffer);
    ASSERT(format);
    if (!chars)
        return 0;
    // The formatter takes an int count; larger buffers are bounded by it.
    unsigned count = chars > 0x7FFFFFFF ? 0x7FFFFFFF : chars;
    int result = StrFormat(buffer, count, format, args);
    // The formatter leaves the text unterminated in two cases: it returns -1 when the text is cut,
    // and exactly count when the text fills the buffer to the last place. With count 4, "abcde"
    // gives -1 and "abcd" gives 4; both end up as "abc" with result 3.
    if (result < 0 || (unsigned)result >= count) {
        buffer[count - 1] = 0;
        result = (int)count - 1;
    }
    ASSERT_TEXT(result <= (int)count, "result <= (int)count");
    return result;
}

int StrPrintfV(char* buffer, unsigned chars, const char* format, va_list args) {
    return StrPrintfT(buffer, chars, format, args);
}

int StrPrintfV(wchar_t* buffer, unsigned chars, const wchar_t* format, va_list args) {
    return StrPrintfT(buffer, chars, format, args);
}

// The length the whole text needs, or -1 when the formatter cannot write it.
static int StrFormatCount(const char* format, va_list args) { return _vscprintf(format, args); }
static int StrFormatCount(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }

// Formats straight into the array's tail, growing it until the text and its terminator fit, then
// trims the array to the exact length. The return value counts only the new characters, without
// the terminator.
template <class C> static int StrArrayPrintfT(TArray<C>* dest, const C* format, va_list args) {
    ASSERT(dest);
    ASSERT(format);
    unsigned base = dest->Count();
    // An existing terminator is overwritten so that the texts join: an array holding 'a', 'b', 0
    // has Count 3 and base 2. An array whose last element is not 0 is appended to as it stands.
    if (base && !dest->Last())
        --base;
    unsigned room = 128;
    int result;
    for (;;) {
        dest->SetCount(base + room);
        va_list copy;
        // Formatting uses up a va_list, and this loop may need the arguments several times, so
        // each use gets a fresh copy and args itself stays untouched.
        va_copy(copy, args);
        result = StrFormat(dest->Ptr() + base, room, format, copy);
        va_end(copy);
        if (result >= 0 && (unsigned)result < room)
            break;
        // The formatter says -1 both for a cut and for a text it cannot write
        // (an unconvertible %S); no room cures the second, so ask for the
        // length before growing.
        va_copy(copy, args);
        int needed = StrFormatCount(format, copy);
        va_end(copy);
        // A needed length below room means the text would have fitted, so the failure was not one
        // of space. Leaving with result 0 keeps the old text and also prevents an endless loop.
        if (needed < 0 || (unsigned)needed < room) {
            result = 0;
            break;
        }
        // Room must end up greater than needed, to leave a place for the terminator: 300
        // characters take room from 128 through 256 to 512, and exactly 128 characters take it to
        // 256.
        while (room <= (unsigned)needed)
            room *= 2;
    }
    dest->SetCount(base + (unsigned)result + 1);
    // Written explicitly because after a failed conversion the tail may hold partial output
    // instead of a terminator at this place.
    dest->Ptr()[base + result] = 0;
    ASSERT_TEXT(!dest->Last(), "!*dest->Top()");
    return result;
}

int StrArrayPrintfV(TArray<char>* dest, const char* format, va_list args) { return StrArrayPrintfT(dest, format, args); }
int StrArrayPrintfV(TArray<wchar_t>* dest, const wchar_t* format, va_list args) {
    return StrArrayPrintfT(dest, format, args);
}

int StrArrayPrintf(TArray<char>* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrArrayPrintfT(dest, format, args);
    va_end(args);
    return n;
}

int StrArrayPrintf(TArray<wchar_t>* dest, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrArrayPrintfT(dest, format, args);
    va_end(args);
    return n;
}

int StrPrintf(char* buffer, unsigned chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrPrintfT(buffer, chars, format, args);
    va_end(args);
    return n;
}

int StrPrintf(wchar_t* buffer, unsigned chars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = StrPrintfT(buffer, chars, format, args);
    va_end(args);
    return n;
}

// Skips leading separators and reports whether the token is quoted; leaves
// *cursor on the token's first character.
template <class C> static bool StrTokenStart(const C** cursor, const C* separators) {
    const C* p = *cursor;
    bool quoted = false;
    // The test for the end of text has to come first. StrChrT also matches the terminator of
    // separators, so a zero character would otherwise count as a separator and the scan would
    // leave the text.
    while (*p && StrChrT(separators, *p, STR_NO_BOUND)) {
        // An opening quote is consumed and ends the skipping at once, so a second quote right
        // behind it closes an empty token instead of being skipped. Quotes have this meaning only
        // when the separator set contains them.
        quoted = *p++ == '"';
        if (quoted)
            break;
    }
    *cursor = p;
    return quoted;
}

// The end of the token that starts at p.
template <class C> static const C* StrTokenEnd(const C* p, bool quoted, const C* separators) {
    // Inside quotes the other separators are ordinary characters. A token with no closing quote
    // runs to the end of the text.
    while (*p && (quoted ? *p != '"' : !StrChrT(separators, *p, STR_NO_BOUND)))
        ++p;
    return p;
}

// The end of the token is found without regard to the buffer, so the cursor passes the whole token
// even when only part is stored: with chars 4, "abcdef" stores "abc" and the cursor lands behind
// the f. A closing quote is stepped over as well; left in place, it would open a quoted token on
// the next call.
template <class C> static int StrTokenT(const C** cursor, C* buffer, unsigned chars, const C* separators) {
    ASSERT(cursor && *cursor);
    ASSERT(buffer);
    ASSERT(separators);
    const C* start = *cursor;
    bool quoted = StrTokenStart(&start, separators);
    const C* end = StrTokenEnd(start, quoted, separators);
    unsigned offset = 0;
    for (const C* p = start; p < end && offset + 1 < chars; ++p)
        buffer[offset++] = *p;
    // Requires chars to be at least 1, since the terminator is written even when no character is
    // stored.
    ASSERT_TEXT(offset < chars, "offset < chars");
    buffer[offset] = 0;
    *cursor = (quoted && *end == '"') ? end + 1 : end;
    // Counting quoted tokens lets callers tell an empty "" from the end of the text. With chars
    // above 1, a result of 0 means that only separators or nothing remained.
    return offset || quoted;
}

// The array must arrive empty because the token is appended to it. It receives a terminator even
// when the result is 0, so it holds a valid string in either case.
template <class C> static int StrTokenArrayT(const C** cursor, TArray<C>* destArray, const C* separators) {
    ASSERT(cursor && *cursor);
    ASSERT(destArray);
    ASSERT(separators);
    ASSERT_TEXT(!destArray->Count(), "!destArray->Count()");
    const C* start = *cursor;
    bool quoted = StrTokenStart(&start, separators);
    const C* end = StrTokenEnd(start, quoted, separators);
    unsigned length = (unsigned)(end - start);
    destArray->AddRange(start, length);
    destArray->Add((C)0);
    *cursor = (quoted && *end == '"') ? end + 1 : end;
    return length || quoted;
}

int StrTokenArray(const char** cursor, TArray<char>* destArray, const char* separators) {
    return StrTokenArrayT(cursor, destArray, separators);
}

int StrTokenArray(const wchar_t** cursor, TArray<wchar_t>* destArray, const wchar_t* separators) {
    return StrTokenArrayT(cursor, destArray, separators);
}

int StrToken(const char** cursor, char* buffer, unsigned chars, const char* separators) {
    return StrTokenT(cursor, buffer, chars, separators);
}

int StrToken(const wchar_t** cursor, wchar_t* buffer, unsigned chars, const wchar_t* separators) {
    return StrTokenT(cursor, buffer, chars, separators);
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
template <class C> static inline bool IsSpace(C c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Letters count from 10 for a to 35 for z in either case, enough for base 36. The 99 for other
// characters lies above every accepted base, so a single comparison with the base ends the digit
// loop, at the terminator too.
template <class C> static inline int DigitValue(C c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Parses sign and magnitude with strtoul's rules; the magnitude saturates at
// 2^32 (reported through *overflow).  Returns the position behind the digits,
// or text when there were none.
template <class C>
static const C* StrParseMagnitude(const C* text, int base, bool* negative, uint32_t* magnitude, bool* overflow) {
    *negative = false;
    *magnitude = 0;
    *overflow = false;
    if (base < 0 || base == 1 || base > 36)
        return text;
    const C* p = text;
    while (IsSpace(*p))
        ++p;
    if (*p == '-' || *p == '+')
        *negative = *p++ == '-';
    // The prefix counts only with a hex digit behind it. "0xg" is therefore read as the digit 0,
    // with the end position at the x. The tests run left to right, so p[2] is not read when the
    // text ends earlier.
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
    // For base 0 the leading 0 of an octal number is not skipped but parsed as a digit. That makes
    // a plain "0" a valid number, and "017" gives 15.
    if (base == 0)
        base = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (base == 16 && hexPrefix)
        p += 2;
    const C* digits = p;
    uint64_t value = 0;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        value = value * (unsigned)base + (unsigned)d;
        // After an overflow the loop goes on, so that the returned position is behind the last
        // digit. With value held to 32 bits, the next multiplication by at most 36 cannot overflow
        // 64 bits.
        if (value > 0xFFFFFFFFull) {
            *overflow = true;
            value = 0xFFFFFFFFull;  // keeps the product small; only the flag counts now
        }
    }
    // White space, a sign or both without a digit count as nothing taken, so the caller gets the
    // start of the text back and not the place behind the sign.
    if (p == digits)
        return text;
    *magnitude = (uint32_t)value;
    return p;
}

template <class C> static int32_t StrToIntT(const C* text, const C** end, int base) {
    ASSERT(text);
    bool negative, overflow;
    uint32_t magnitude;
    const C* stop = StrParseMagnitude(text, base, &negative, &magnitude, &overflow);
    if (end)
        *end = stop;
    // The negative range reaches one further than the positive one: magnitude 0x80000000 is
    // exactly INT32_MIN. Negating in unsigned arithmetic avoids the signed overflow that this
    // value would cause.
    if (negative)
        return (overflow || magnitude > 0x80000000u) ? INT32_MIN : (int32_t)(0u - magnitude);
    return (overflow || magnitude > 0x7FFFFFFFu) ? INT32_MAX : (int32_t)magnitude;
}

template <class C> static uint32_t StrToUnsignedT(const C* text, const C** end, int base) {
    ASSERT(text);
    bool negative, overflow;
    uint32_t magnitude;
    const C* stop = StrParseMagnitude(text, base, &negative, &magnitude, &overflow);
    if (end)
        *end = stop;
    // Overflow is decided before the sign, so "-4294967296" gives 0xFFFFFFFF. A negative number
    // whose magnitude fits wraps around instead: "-2" gives 0xFFFFFFFE.
    if (overflow)
        return 0xFFFFFFFFu;
    return negative ? 0u - magnitude : magnitude;
}

int32_t StrToInt(const char* text, const char** end, int base) { return StrToIntT(text, end, base); }
int32_t StrToInt(const wchar_t* text, const wchar_t** end, int base) { return StrToIntT(text, end, base); }
uint32_t StrToUnsigned(const char* text, const char** end, int base) { return StrToUnsignedT(text, end, base); }
uint32_t StrToUnsigned(const wchar_t* text, const wchar_t** end, int base) { return StrToUnsignedT(text, end, base); }

float StrToFloat(const char* text, const char** end) {
    ASSERT(text);
    char* stop;
    // The runtime parses in double precision and the result is narrowed afterwards. The decimal
    // point it accepts follows the current C locale. When there is no number, stop equals text and
    // the value is 0.
    double value = strtod(text, &stop);
    if (end)
        *end = stop;
    return (float)value;
}

float StrToFloat(const wchar_t* text, const wchar_t** end) {
    ASSERT(text);
    wchar_t* stop;
    double value = wcstod(text, &stop);
    if (end)
        *end = stop;
    return (float)value;
}

char StrHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

wchar_t CharToLower(wchar_t ch) {
    // In both ranges the small letter lies 0x20 above its capital, as 0xC9 becomes 0xE9. Without
    // the exception, the multiplication sign 0xD7 would turn into the division sign 0xF7.
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDD && ch != 0xD7 && ch != 0xD8))
        return (wchar_t)(ch + 0x20);
    return ch;
}

// For a block of "ab" and "c", each terminated, the calls return "ab" with the cursor at 3, "c"
// with the cursor at 5, then null. An empty string is returned like any other and does not end the
// walk. On null the cursor stays where it was, so characters without a terminator before end can
// still be found there.
template <class C> static const C* StrListNextT(const C** cursor, const C* end) {
    ASSERT(cursor);
    const C* s = *cursor;
    for (const C* p = s; p < end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return s;
        }
    }
    return nullptr;
}

const char* StrListNext(const char** cursor, const char* end) { return StrListNextT(cursor, end); }
const wchar_t* StrListNext(const wchar_t** cursor, const wchar_t* end) { return StrListNextT(cursor, end); }
