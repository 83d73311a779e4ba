/*
 * Decides whether a line of text may end just before a given character. Two lists of code units
 * become bit maps at compile time, so each lookup is a shift and a mask. The test settles the
 * start of the line first, then keeps runs of narrow characters whole, and last asks both maps.
 */
#include "engine/frame/frametextbreak.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Code units a line may not start with, and may not end with (sorted).
constexpr uint16_t NO_LINE_START[] = {
    0x21,   0x22,   0x25,   0x27,   0x29,   0x2C,   0x2E,   0x3A,   0x3B,   0x3F,   0x5D,   0x7D,
    0xB0,   0xB7,   0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
constexpr uint16_t NO_LINE_END[] = {
    0x28,   0x5B,   0x5C,   0x7B,   0xA5,   0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(sizeof(NO_LINE_START) / sizeof(NO_LINE_START[0]) == 71, "no-line-start set");
static_assert(sizeof(NO_LINE_END) / sizeof(NO_LINE_END[0]) == 23, "no-line-end set");

// The sets as bit maps over all 65,536 code units, made at compile time.
struct CodeUnitSet {
    uint32_t bits[2048];
};

template <size_t N> constexpr CodeUnitSet MakeSet(const uint16_t (&units)[N]) {
    CodeUnitSet set = {};
    // Unit 0x3001 lands in word 0x180, bit 1.
    for (uint16_t unit : units)
        set.bits[unit >> 5] |= 1u << (unit & 31);
    return set;
}

constexpr CodeUnitSet s_noLineStart = MakeSet(NO_LINE_START);
constexpr CodeUnitSet s_noLineEnd = MakeSet(NO_LINE_END);

bool InSet(const CodeUnitSet& set, wchar_t c) {
    const uint16_t unit = (uint16_t)c;
    return (set.bits[unit >> 5] >> (unit & 31)) & 1;
}

bool IsWide(wchar_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

}  // namespace

bool FrameTextBreakAllowed(const wchar_t* lineStart, const wchar_t* pos) {
    const wchar_t c = *pos;
    // There is no pos[-1] to look at here; only a blank or control character can be broken before.
    if (pos == lineStart)
        return c <= 0x20;
    const wchar_t prev = pos[-1];
    // This also refuses a narrow letter after a blank: the permitted break is at the blank itself,
    // which the line breaker then swallows.
    if (c > 0x20 && !IsWide(c) && !IsWide(prev))
        return false;  // inside a word of narrow characters
    return !InSet(s_noLineStart, c) && !InSet(s_noLineEnd, prev);
}
