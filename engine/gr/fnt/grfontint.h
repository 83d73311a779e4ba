// Font internals shared with the built-in range and the tests.
#pragma once

#include "engine/gr/fnt/grglyph.h"

extern const uint8_t  g_fontBuiltinData[];
extern const uint32_t g_fontBuiltinBytes;
constexpr uint32_t FONT_BUILTIN_CX = 18;
constexpr uint32_t FONT_BUILTIN_CY = 21;
constexpr uint32_t FONT_BUILTIN_FIRST = 0x21;

struct FontRange {
    uint32_t        state;
    wchar_t*        fileName;
    uint32_t        first;
    uint32_t        termChar;
    uint32_t        lastUse;
    const uint8_t*  data;
    uint32_t        bytes;
    bool            ownsData;
    CFontGlyphTable table;
};

// What tests look at: the range table, grey levels and spacing of a font.
struct GrFontInfo {
    uint32_t rangeCount;
    uint8_t  levels[4];
    uint32_t spacing, spaceWidth, midLevel;
};
bool             IGrFontGetInfo(HGrFont font, GrFontInfo* info);
const FontRange* IGrFontGetRange(HGrFont font, uint32_t index);
// The glyph of a character (null for none), loading its range if needed.
const FontGlyph* IGrFontFindGlyph(HGrFont font, uint32_t ch);
uint32_t         IGrFontGetSheetCount();
uint32_t         IGrFontGetFrameCalls();
