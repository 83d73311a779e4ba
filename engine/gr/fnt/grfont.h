// Bitmap fonts: a font turns a line of UTF-16 text into one model of
// textured quads.  Glyphs are grey-level bitmaps kept run-length coded in
// range files (one file per character range, read on first use, freed after
// five minutes without use).  A line is rasterised into bands of 8-bit
// coverage, converted through a colour ramp and an effect into ARGB 4444
// pages, and the pages share 256 x 256 glyph sheets; the model has one quad
// per band.  Interactive context only.
//
// Range files are outside data: a glyph that does not decode, does not fit
// the cell or lies past the range's end is refused (the character measures
// and draws as a space; logged once a range) and the rest of the range
// works.  Range file names name archive content, or a relative name under
// the program folder (a drive, a leading slash or a ".." is refused).
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>

HANDLE_DECLARE(HGrFont);

constexpr uint32_t GR_FONT_KEY = HandleKey("grfo");
constexpr uint32_t FONT_MAX_CY = 256;

// Text flags.
enum : uint32_t {
    GR_FONT_BOLD      = 0x001,  // spacing + 1 and emboldening
    GR_FONT_HOTKEY    = 0x002,  // "_x" underlines x; "__" draws one underscore
    GR_FONT_INVERT    = 0x004,
    GR_FONT_OUTLINE   = 0x008,
    GR_FONT_SHADOW    = 0x010,  // one pixel down and right
    GR_FONT_SHADOW_UP = 0x020,  // one pixel up and left
    GR_FONT_GLOW      = 0x040,
    GR_FONT_STRIKE    = 0x080,
    GR_FONT_UNDERLINE = 0x100,
    GR_FONT_EFFECTS   = 0x07D,  // the bits that choose a converter
};

// Style flags: which metrics are derived from the glyphs.
enum : uint32_t {
    GR_FONT_STYLE_LEVEL0_ZERO  = 0x01,
    GR_FONT_STYLE_LEVEL1       = 0x02,
    GR_FONT_STYLE_LEVEL2       = 0x04,
    GR_FONT_STYLE_LEVEL3       = 0x08,
    GR_FONT_STYLE_SPACING      = 0x10,
    GR_FONT_STYLE_SPACE_WIDTH  = 0x20,
};

// Range states.
enum : uint32_t {
    GR_FONT_RANGE_LOADED   = 0,
    GR_FONT_RANGE_FAILED   = 1,
    GR_FONT_RANGE_NAMED    = 2,
    GR_FONT_RANGE_BUILT_IN = 3,
    GR_FONT_RANGE_PURGED   = 4,
};

constexpr uint32_t GR_FONT_PURGE_MS = 300000;

struct GrFontRect {
    float x0, y0, x1, y1;
};

// automatic: every metric derived from the glyphs; otherwise the spacing and
// the space width are, with grey levels 0, 255, 255, 255.
HGrFont  GrFontCreate(bool automatic, uint32_t cellWidth, uint32_t cellHeight);
// The built-in font (18 x 21 cells, one range from '!').
HGrFont  GrFontCreateDefault();
// The range first <= ch < termChar, read from fileName when first needed.
void     GrFontAddRange(HGrFont font, uint32_t first, uint32_t termChar, const wchar_t* fileName);
// Measures up to count code units (or to a 0) at `height` UI units a line,
// stopping before the first character that would pass widthLimit (UI units;
// above 2^32 is no limit).  chars and/or width out.
void     GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t count, float widthLimit, float height,
                           uint32_t flags, uint32_t* chars, float* width);
// A model of the text at (x, y, z), clipped to `clip`; color is B, G, R, A.
// Null without a model module, after a failed assertion or when the glyph
// sheets cannot be had.
HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t count, float height, float x, float y,
                          float z, const GrFontRect& clip, const uint8_t color[4], uint32_t flags);
void     GrFontGetCellSize(HGrFont font, uint32_t* width, uint32_t* height);
// Frees ranges idle for more than five minutes.
void     GrFontPurgeRanges();
// Per-frame statistics; the device calls it at the end of every frame.
void     GrFontEndFrame();
// Loads a range now if it is named or purged; refreshes its last use.
void     GrFontLoadRange(HGrFont font, uint32_t rangeIndex);
