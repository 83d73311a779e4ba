/*
 * Classifies single UTF-16 units by constant tables of inclusive ranges and by one class byte per
 * ideograph, and maps ASCII case by arithmetic. The range tables ascend without overlap, and both
 * searches depend on it: one bisects, the other stops early. No state is kept between calls.
 */
#include "base/services/charclass.h"

namespace {
struct CharRange {
    uint16_t first;
    uint16_t last;
};
}  // namespace

static const CharRange s_ranges[CHAR_RANGES] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5}, {0x2100, 0x266A},
    {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64}, {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

static const CharRange s_alpha[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

static const uint8_t s_cjkClass[] = {
#include "base/services/cjkclass.inc"
};
// Keeps the index ch - 0x4E00 in CharCjkClass within the table.
static_assert(sizeof(s_cjkClass) == 0x9FA5 - 0x4E00 + 1, "one class byte per ideograph");

int CharRangeIndex(wchar_t ch) {
    // First range whose last unit is not below ch.
    unsigned lo = 0, hi = CHAR_RANGES;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (s_ranges[mid].last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A unit in a gap lands on the range above it, so the start is checked too: 0x0080 stops at
    // index 2, which begins at 0x00A1, and gives -1.
    return (lo < CHAR_RANGES && ch >= s_ranges[lo].first) ? (int)lo : -1;
}

int CharIsAlpha(wchar_t ch) {
    for (const CharRange& r : s_alpha) {
        if (ch < r.first)
            return 0;
        if (ch <= r.last)
            return 1;
    }
    return 0;
}

wchar_t CharToLowerAscii(wchar_t ch) { return (ch >= 0x41 && ch <= 0x5A) ? (wchar_t)(ch + 0x20) : ch; }

wchar_t CharToUpperAscii(wchar_t ch) { return (ch >= 0x61 && ch <= 0x7A) ? (wchar_t)(ch - 0x20) : ch; }

uint8_t CharCjkClass(wchar_t ch) { return (ch >= 0x4E00 && ch <= 0x9FA5) ? s_cjkClass[ch - 0x4E00] : 0; }
