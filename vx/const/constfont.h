// Fonts of the user interface: the character ranges every font is split
// into, the font rows of each font set, and the text styles.
#pragma once

#include <stdint.h>

constexpr unsigned CONST_FONT_RANGES = 13;
constexpr unsigned CONST_FONTS       = 120;
constexpr unsigned CONST_TEXT_STYLES = 15;

// Code points [first, end); range i of a font is drawn from its file i.
struct ConstFontRange {
    uint32_t first;
    uint32_t end;
};

// One font of a font set at one scale.  Font sets: 0 Western languages,
// 1 Korean, 6 traditional Chinese, 7 simplified Chinese, 8 Japanese.
struct ConstFont {
    uint32_t       fontSet;
    uint32_t       scale;  // 0 to 2
    uint32_t       font;   // 0 to 7
    uint32_t       flag;
    uint32_t       extent[2];  // pixels
    const wchar_t* file[CONST_FONT_RANGES];  // archive-file paths; null: no file for the range
};

struct ConstTextStyle {
    uint32_t       style;
    uint32_t       font;
    uint32_t       flags;
    uint32_t       red, green, blue;
    const wchar_t* name;  // "" for a style without a name
};

#if defined(__i386__)
static_assert(sizeof(ConstFont) == 19 * 4, "nineteen 32-bit fields");
static_assert(sizeof(ConstTextStyle) == 7 * 4, "seven 32-bit fields");
#endif

const ConstFontRange* ConstFontGetRanges();  // CONST_FONT_RANGES pairs
// Rows run set by set (0, 1, 6, 7, 8), scale by scale, font by font.
const ConstFont*      ConstFontGet(unsigned index);  // index below CONST_FONTS
const ConstTextStyle* ConstTextStyleGet(unsigned index);  // index below CONST_TEXT_STYLES
