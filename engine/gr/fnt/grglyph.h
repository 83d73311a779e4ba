// The building blocks of the fonts: the run-length coding of glyphs and its
// reader, the glyph table of a range, spacing profiles and the pen that
// places glyphs, grey-level histograms, the band layout of a line, colour
// ramps, the effect converters and the geometry of the bands.
//
// Glyph coding: a stream of 4-bit nibbles, low nibble of a byte first.  A
// small number is one nibble n < 8, else two nibbles n, m giving
// (n & 7) | m << 3.  A run length is a nibble a giving a + 1; a 15 goes on
// adding nibbles while each is 15.  A glyph is: top, width - 1, height - 1
// (small numbers), a type nibble (0 and 15: spans alternating between 0 and
// 255, starting with 0 or 255; 1: each span is a grey index, 0 and 15
// followed by a run length, others one pixel), then width x height pixels.
// The next glyph starts at the next whole byte.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

extern const uint8_t g_fontGreyTable[16];

constexpr uint32_t FONT_GLYPH_MAX_DIM = 128;
constexpr uint32_t FONT_SKIP_ALL = 0xFFFFFFFFu;
constexpr uint32_t FONT_RAMP_ROWS = 17;
constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 1;

// Reads one glyph.  Every read stays inside the data; a stream that ends
// early, a span longer than the pixels left or an unknown type fails the
// reader (Failed()), after which reads answer 0 pixels.
class CFontGlyphReader {
public:
    // Reads the header and the first span.
    bool Open(const uint8_t* data, uint32_t bytes, uint32_t offset);
    bool ReadPixel(uint8_t* value);
    // Up to `most` pixels of the current span.
    bool ReadRun(uint8_t* value, uint32_t most, uint32_t* count);
    // The rest of the current span: its coverage and length.
    bool ReadSpan(uint8_t* value, uint32_t* count);
    // n pixels, or every pixel left with FONT_SKIP_ALL.
    bool Skip(uint32_t n);
    // Byte offset just past the glyph (once every pixel is read).
    uint32_t EndOffset() const { return (uint32_t)((m_nibble + 1) / 2); }

    uint32_t Top() const { return m_top; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Type() const { return m_type; }
    uint32_t Remaining() const { return m_remaining; }
    bool     Failed() const { return m_failed; }

private:
    bool Nibble(uint32_t* value);
    bool SmallNumber(uint32_t* value);
    bool RunLength(uint32_t* value);
    bool NextSpan();
    bool Fail();

    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    uint64_t m_nibble = 0;
    uint32_t m_top = 0, m_width = 0, m_height = 0, m_type = 0;
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint8_t  m_spanValue = 0;
    bool     m_nextHigh = false;  // two-level glyphs: the next span is 255
    bool     m_failed = false;
};

// Spacing profile: zone lefts and widths; a box profile spans the glyph.
struct FontProfile {
    uint8_t left[4];
    uint8_t width[4];
    bool    zone;
};

struct FontGlyph {
    uint32_t    offset;
    FontProfile profile;
    uint16_t    range;
    uint16_t    ch;       // 0: empty slot
    uint32_t    next;     // next record of the slot's chain, 0 for none
    uint8_t     top, width, height;   // width and height less one
};

class CFontGlyphTable {
public:
    // Slots for n characters (a power of two); unsized tables get 2048.
    void SetSize(uint32_t characters);
    void SetUnsized() { m_slots = 2048; }
    void Insert(uint16_t ch, const FontGlyph& glyph);
    FontGlyph* Find(uint32_t ch);
    TArray<FontGlyph>& Records() { return m_records; }
    void Free();

private:
    uint32_t          m_slots = 2048;
    TArray<FontGlyph> m_records;
};

// Reads the glyph at offset into a record (offset, range, header) and skips
// its pixels.  Returns the glyph's length in bytes; 0 when the data does not
// hold a glyph there.  *bad is set for a glyph that decodes but must not be
// used (a span longer than its pixels, rows past cellHeight).
uint32_t FontGlyphRead(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex,
                       uint32_t cellHeight, FontGlyph* glyph, bool* bad);

// Enters the glyphs of a range file (characters first, first + 1, ...) into
// a table sized for the range (sized: else the unsized 2048 slots).  A glyph taller than the cell is refused and
// the next one read; a glyph that does not decode, or one for termChar or
// beyond, ends the reading.  Returns the number refused (the rest of the
// file counting as one) and the first refused character.
uint32_t FontRangeParse(const uint8_t* data, uint32_t bytes, uint32_t first, uint32_t termChar, uint32_t rangeIndex,
                        uint32_t cellHeight, bool sized, CFontGlyphTable* table, uint32_t* firstRefused);

// Spacing profile of a glyph at coverage threshold t.
uint32_t FontGlyphWidth(const FontGlyph& glyph);
uint32_t FontGlyphHeight(const FontGlyph& glyph);
void FontProfileCompute(const uint8_t* data, uint32_t bytes, FontGlyph* glyph, uint32_t cellHeight, uint32_t t,
                        bool zone);

struct FontPen {
    uint32_t x;
    uint32_t right[4];
};
void     FontPenClear(FontPen* pen);
uint32_t FontPenSpace(FontPen* pen, uint32_t s);
uint32_t FontPenPlace(FontPen* pen, const FontProfile& p, uint32_t s, bool force);
uint32_t FontPenAdvance(FontPen* pen, const FontProfile& p, uint32_t a);

// Copies a glyph into a band buffer at column c0 (may be negative), clipped
// to the band's columns [0, bandWidth) and cell rows [r0, r1); buffer row 0
// is cell row r0.  Pixels combine by maximum.
void FontGlyphBlit(const uint8_t* data, uint32_t bytes, const FontGlyph& glyph, int32_t c0, uint8_t* band,
                   uint32_t pitch, uint32_t bandWidth, uint32_t r0, uint32_t r1);

// Histogram of every glyph of a range's data.
void     FontHistogramAdd(const uint8_t* data, uint32_t bytes, uint32_t histogram[256]);
uint32_t FontPercentile(const uint32_t histogram[256], uint32_t first, uint32_t last, uint32_t p);
uint32_t FontMostFrequent(const uint32_t histogram[256], uint32_t first, uint32_t last);

// Band layout of one line.
struct FontBandLayout {
    uint32_t col0, col1;   // visible columns, end exclusive
    uint32_t row0, row1;   // visible rows from the top of the cell
    uint32_t bandWidth, bandHeight;
    uint32_t bandCount, bandsPerPage, pageCount;
};
void FontBandLayoutInit(FontBandLayout* layout, float height, float x, float y, const GrFontRect& clip,
                        uint32_t textWidth, uint32_t cellHeight);
// Columns [c0, c1) of band i (c0 may be -1) and its buffer width; false
// when there is no band i.
bool FontBandRect(const FontBandLayout& layout, uint32_t i, int32_t* c0, int32_t* c1, uint32_t* width);
void FontBandPlace(const FontBandLayout& layout, uint32_t i, uint32_t* page, uint32_t* px, uint32_t* py);
void FontPageDims(const FontBandLayout& layout, uint32_t page, uint32_t* width, uint32_t* height);

// Colour ramps, cached by key and aged once a frame.
struct FontRamp {
    uint32_t entry[FONT_RAMP_ROWS][256];
};
void            FontRampBuild(FontRamp* ramp, GrFormat format, const uint8_t color[4], const uint8_t levels[4]);
const FontRamp* FontRampLookup(GrFormat format, const uint8_t color[4], const uint8_t levels[4]);
void            FontRampAge();      // a ramp unused for 6001 frames goes
void            FontRampFreeAll();
uint32_t        FontRampGetCount();

// Effect converters: a band's coverage through a ramp into destination
// pixels (rows of destWidth pixels from dest).
typedef void (*FontConvertProc)(uint8_t* dest, uint32_t destWidth, const uint8_t* band, uint32_t bandWidth,
                                uint32_t bandHeight, const FontRamp* ramp);
void FontConverterRegister(uint32_t bytesPerPixel, uint32_t effects, FontConvertProc proc);
void FontConvert(uint8_t* dest, uint32_t destWidth, const uint8_t* band, uint32_t bandWidth, uint32_t bandHeight,
                 uint32_t effects, const FontRamp* ramp, uint32_t bytesPerPixel);

// Quads of the bands: four vertices (x, y, z, u, v) and six indices a band,
// vertex numbers restarting on every page; pageStart[p] is the first vertex
// of page p.  Texture coordinates are within each page.
struct FontVertex {
    float x, y, z, u, v;
};
void FontBandGeometry(const FontBandLayout& layout, float height, uint32_t cellHeight, float x, float y, float z,
                      const GrFontRect& clip, FontVertex* vertices, uint16_t* indices, uint32_t* pageStart);
