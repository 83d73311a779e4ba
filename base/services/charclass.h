// Character classes of single UTF-16 code units: which characters names,
// chat text, accelerators and edit fields accept.
#pragma once

#include <stdint.h>

constexpr unsigned CHAR_RANGES = 17;

// The range 0..16 that holds the unit, or -1 when it lies in none.
int      CharRangeIndex(wchar_t ch);
int      CharIsAlpha(wchar_t ch);
wchar_t  CharToLowerAscii(wchar_t ch);
wchar_t  CharToUpperAscii(wchar_t ch);

// Class byte of a CJK unified ideograph U+4E00..U+9FA5, else 0.  Four 2-bit
// fields, simplified Chinese in the top one; bit 0x40 marks simplified
// Chinese, 0x10 traditional Chinese and 0x04 Japanese basic-set ideographs.
enum : uint8_t {
    CHAR_CJK_CHS = 0x40,
    CHAR_CJK_CHT = 0x10,
    CHAR_CJK_JPN = 0x04,
};
uint8_t CharCjkClass(wchar_t ch);
