// UTF-16 <-> UTF-8, platform-free.  Only well-formed UTF-8 comes out and is
// taken in: a surrogate pair is one 4-byte sequence, and what has no UTF-8
// form (a lone surrogate unit) or is malformed on input (overlong forms,
// encoded surrogates, values above U+10FFFF, stray or missing continuation
// bytes) becomes U+FFFD, one for each maximal malformed part, as the common
// decoders do.  An overlong '/' or NUL can thus never reach a caller.
#include "base/rtl/str.h"
#include "base/rtl/err.h"

static const unsigned UTF8_REPLACEMENT = 0xFFFD;

static inline bool Utf16IsHigh(unsigned unit) { return unit - 0xD800 < 0x400; }
static inline bool Utf16IsLow(unsigned unit) { return unit - 0xDC00 < 0x400; }

// The code point at s (at most `chars` units) and the units it takes.
static inline unsigned Utf16Next(const wchar_t* s, unsigned chars, unsigned* codePoint) {
    unsigned unit = (uint16_t)s[0];
    if (Utf16IsHigh(unit) && chars > 1 && Utf16IsLow((uint16_t)s[1])) {
        *codePoint = 0x10000 + ((unit - 0xD800) << 10) + ((uint16_t)s[1] - 0xDC00);
        return 2;
    }
    *codePoint = unit - 0xD800 < 0x800 ? UTF8_REPLACEMENT : unit;
    return 1;
}

static inline unsigned Utf8Bytes(unsigned codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

unsigned StrWideToUtf8(char* dst, const wchar_t* src, unsigned dstBytes) {
    ASSERT(src);
    ASSERT(dst || !dstBytes);
    unsigned out = 0;
    while (*src) {
        unsigned codePoint;
        unsigned units = Utf16Next(src, STR_NO_BOUND, &codePoint);
        unsigned bytes = Utf8Bytes(codePoint);
        if (out + bytes >= dstBytes)  // the sequence and a terminator must fit
            break;
        unsigned char* p = (unsigned char*)dst + out;
        if (bytes == 1) {
            p[0] = (unsigned char)codePoint;
        } else {
            static const unsigned char s_lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (unsigned i = bytes; --i;) {
                p[i] = (unsigned char)(0x80 | (codePoint & 0x3F));
                codePoint >>= 6;
            }
            p[0] = (unsigned char)(s_lead[bytes] | codePoint);
        }
        out += bytes;
        src += units;
    }
    if (out < dstBytes)
        dst[out] = 0;
    return out;
}

unsigned StrUtf8Bytes(const wchar_t* s, unsigned chars) {
    ASSERT(s);
    unsigned bytes = 1;
    while (chars && *s) {
        unsigned codePoint;
        unsigned units = Utf16Next(s, chars, &codePoint);
        bytes += Utf8Bytes(codePoint);
        s += units;
        chars -= units;
    }
    return bytes;
}

// The well-formed sequences: the lead decides the length and the range of
// the second byte; every further byte is 80..BF.
static unsigned Utf8Sequence(unsigned lead, unsigned* low, unsigned* high, unsigned* value) {
    *low = 0x80;
    *high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        *value = lead & 0x1F;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0)
            *low = 0xA0;  // below: overlong
        else if (lead == 0xED)
            *high = 0x9F;  // above: surrogates
        *value = lead & 0x0F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0)
            *low = 0x90;  // below: overlong
        else if (lead == 0xF4)
            *high = 0x8F;  // above: beyond U+10FFFF
        *value = lead & 0x07;
        return 4;
    }
    return 0;  // continuation bytes, C0, C1 (overlong only) and F5..FF
}

unsigned StrUtf8ToWide(wchar_t* dst, const char* src, unsigned dstChars) {
    ASSERT(src);
    ASSERT(dst || !dstChars);
    const unsigned char* p = (const unsigned char*)src;
    unsigned out = 0;
    while (*p && out + 1 < dstChars) {
        unsigned lead = *p;
        if (lead < 0x80) {
            dst[out++] = (wchar_t)lead;
            ++p;
            continue;
        }
        unsigned low, high, codePoint = 0;
        unsigned length = Utf8Sequence(lead, &low, &high, &codePoint);
        // The longest well-formed start is one malformed part; the byte that
        // breaks it (the terminator among them) starts the next.
        unsigned taken = 1;
        for (; taken < length; ++taken) {
            unsigned byte = p[taken];
            if (byte < low || byte > high)
                break;
            codePoint = (codePoint << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!length || taken < length)
            codePoint = UTF8_REPLACEMENT;
        if (codePoint >= 0x10000) {
            if (out + 2 >= dstChars)
                break;  // the pair and a terminator must fit
            codePoint -= 0x10000;
            dst[out++] = (wchar_t)(0xD800 + (codePoint >> 10));
            dst[out++] = (wchar_t)(0xDC00 + (codePoint & 0x3FF));
        } else {
            dst[out++] = (wchar_t)codePoint;
        }
        p += taken;
    }
    if (out < dstChars)
        dst[out] = 0;
    return out;
}
