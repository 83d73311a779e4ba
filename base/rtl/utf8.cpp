// UTF-16 <-> UTF-8, platform-free.  Only the Basic Multilingual Plane is
// encoded as such: each surrogate unit becomes its own 3-byte sequence, and
// 4-byte sequences are skipped on input, so text round-trips unit by unit.
#include "base/rtl/str.h"
#include "base/os/win32/exe/errdump/err.h"

static inline unsigned Utf8UnitBytes(unsigned unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

unsigned StrWideToUtf8(char* dst, const wchar_t* src, unsigned dstBytes) {
    ASSERT(src);
    ASSERT(dst || !dstBytes);
    unsigned out = 0;
    for (; *src; ++src) {
        unsigned unit = (uint16_t)*src;
        unsigned bytes = Utf8UnitBytes(unit);
        if (out + bytes >= dstBytes)  // the sequence and a terminator must fit
            break;
        unsigned char* p = (unsigned char*)dst + out;
        switch (bytes) {
        case 1:
            p[0] = (unsigned char)unit;
            break;
        case 2:
            p[0] = (unsigned char)(0xC0 | (unit >> 6));
            p[1] = (unsigned char)(0x80 | (unit & 0x3F));
            break;
        default:
            p[0] = (unsigned char)(0xE0 | (unit >> 12));
            p[1] = (unsigned char)(0x80 | ((unit >> 6) & 0x3F));
            p[2] = (unsigned char)(0x80 | (unit & 0x3F));
            break;
        }
        out += bytes;
    }
    if (out < dstBytes)
        dst[out] = 0;
    return out;
}

unsigned StrUtf8Bytes(const wchar_t* s, unsigned chars) {
    ASSERT(s);
    unsigned bytes = 1;
    for (; chars && *s; --chars, ++s)
        bytes += Utf8UnitBytes((uint16_t)*s);
    return bytes;
}

unsigned StrUtf8ToWide(wchar_t* dst, const char* src, unsigned dstChars) {
    ASSERT(src);
    ASSERT(dst || !dstChars);
    const unsigned char* p = (const unsigned char*)src;
    unsigned out = 0;
    while (*p && out + 1 < dstChars) {
        unsigned lead = *p++;
        if (lead < 0x80) {
            dst[out++] = (wchar_t)lead;
            continue;
        }
        unsigned more, unit;
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            unit = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            unit = lead & 0x0F;
        } else {
            continue;  // stray continuation or a lead we do not decode
        }
        // A byte that is no continuation is consumed and lost; the terminator
        // is never consumed and ends the sequence early.
        for (; more && *p; --more, ++p) {
            if ((*p & 0xC0) == 0x80)
                unit = (unit << 6) | (*p & 0x3F);
        }
        dst[out++] = (wchar_t)unit;
    }
    if (out < dstChars)
        dst[out] = 0;
    return out;
}
