/*
 * Decodes run-length coded glyphs and carries them step by step to coverage, colours and quads.
 * CFontGlyphReader pulls runs out of a glyph's nibbles; FontRangeParse uses it to index a whole
 * range into a CFontGlyphTable, and the profile, blit and histogram functions use it to read
 * pixels straight from the range data. The pen functions turn profiles into columns,
 * FontBandLayoutInit cuts the visible part of a line into bands, FontGlyphBlit fills a band, and
 * FontConvert maps it through a ramp from the cache. FontBandGeometry builds the quads from the
 * same layout, so the layout must not change between these steps.
 */
#include "engine/gr/fnt/grglyph.h"

#include "base/rtl/log.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgfmt.h"

#include <math.h>
#include <string.h>

// Grey level of each nibble in a type 1 glyph. Only the two ends, 0 and 15, are followed by a run
// length in the data; the levels between stand for one pixel each.
const uint8_t g_fontGreyTable[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

// Glyph reader.

bool CFontGlyphReader::Fail() {
    // Zero counts make later reads stop at once, and the false result lets a caller write return
    // Fail().
    m_failed = true;
    m_remaining = 0;
    m_spanCount = 0;
    return false;
}

// Takes the low half of a byte first: 0x5A gives 10, then 5. The position counts nibbles in 64
// bits because twice a 32-bit byte offset may not fit in 32.
bool CFontGlyphReader::Nibble(uint32_t* value) {
    if (m_nibble >= (uint64_t)m_bytes * 2)
        return Fail();
    uint8_t b = m_data[m_nibble >> 1];
    *value = (m_nibble & 1) ? b >> 4 : b & 15;
    ++m_nibble;
    return true;
}

// A value below 8 takes one nibble. Otherwise the first nibble gives the low three bits and the
// second the four above them: 13, 2 gives 5 + 16 = 21. The largest value is 127.
bool CFontGlyphReader::SmallNumber(uint32_t* value) {
    uint32_t n, m;
    if (!Nibble(&n))
        return false;
    if (n < 8) {
        *value = n;
        return true;
    }
    if (!Nibble(&m))
        return false;
    *value = (n & 7) | m << 3;
    return true;
}

// A nibble of 15 says that another one follows and is added: 4 gives 5, and 15, 15, 4 gives 16 +
// 15 + 4 = 35. The shortest run is 1, and NextSpan refuses a total that passes the end of the
// glyph.
bool CFontGlyphReader::RunLength(uint32_t* value) {
    uint32_t a;
    if (!Nibble(&a))
        return false;
    uint32_t total = a + 1;
    while (a == 15) {
        if (!Nibble(&a))
            return false;
        total += a;
        if (total > m_remaining)  // stop before a hostile run can grow further
            break;
    }
    *value = total;
    return true;
}

bool CFontGlyphReader::NextSpan() {
    m_spanCount = 0;
    // The normal end of a glyph: nothing is read, so m_nibble stays just behind the last run and
    // the next glyph can be located from it.
    if (!m_remaining)
        return true;
    uint32_t count = 1;
    if (m_type == 1) {
        uint32_t index;
        if (!Nibble(&index))
            return false;
        if ((index == 0 || index == 15) && !RunLength(&count))
            return false;
        m_spanValue = g_fontGreyTable[index];
    } else {
        // Types 0 and 15 hold runs that alternate between 0 and 255. A run cannot have length 0,
        // so the type has to tell which value comes first.
        if (!RunLength(&count))
            return false;
        m_spanValue = m_nextHigh ? 255 : 0;
        m_nextHigh = !m_nextHigh;
    }
    if (count > m_remaining)
        return Fail();
    m_spanCount = count;
    return true;
}

// Reads the header (top, width less one, height less one, type) and loads the first run. The
// offset is in bytes, so a glyph starts on a whole byte. Top, width and height describe the glyph
// only when this returns true.
bool CFontGlyphReader::Open(const uint8_t* data, uint32_t bytes, uint32_t offset) {
    m_data = data;
    m_bytes = bytes;
    m_nibble = (uint64_t)offset * 2;
    m_failed = false;
    m_remaining = m_spanCount = 0;
    uint32_t w, h;
    if (!data || offset >= bytes || !SmallNumber(&m_top) || !SmallNumber(&w) || !SmallNumber(&h) ||
        !Nibble(&m_type))
        return Fail();
    if (m_type != 0 && m_type != 1 && m_type != 15)
        return Fail();
    m_width = w + 1;
    m_height = h + 1;
    m_nextHigh = m_type == 15;
    // At most 128 x 128 pixels, since both numbers of the header end at 127.
    m_remaining = m_width * m_height;
    return NextSpan();
}

bool CFontGlyphReader::ReadPixel(uint8_t* value) {
    uint32_t count;
    return ReadRun(value, 1, &count);
}

bool CFontGlyphReader::ReadRun(uint8_t* value, uint32_t most, uint32_t* count) {
    if (m_failed || !m_spanCount || !most) {
        *count = 0;
        return false;
    }
    // Hands out no more than the current run, so a caller gets a long run in pieces by asking for
    // fewer pixels, for example up to the end of a row.
    uint32_t take = most < m_spanCount ? most : m_spanCount;
    *value = m_spanValue;
    *count = take;
    m_spanCount -= take;
    m_remaining -= take;
    // The next run is loaded as soon as this one is used up, after its value was copied out. If
    // that fails the pixels just returned still count, and the next call reports the failure.
    if (!m_spanCount)
        NextSpan();
    return true;
}

bool CFontGlyphReader::ReadSpan(uint8_t* value, uint32_t* count) { return ReadRun(value, m_spanCount, count); }

bool CFontGlyphReader::Skip(uint32_t n) {
    // Skipping still decodes run by run, because the data has no index to jump by. Asking for more
    // pixels than are left puts the reader in the failed state.
    if (n == FONT_SKIP_ALL)
        n = m_remaining;
    if (m_failed || n > m_remaining)
        return Fail();
    while (n) {
        uint8_t value;
        uint32_t count;
        if (!ReadRun(&value, n, &count))
            return Fail();
        n -= count;
    }
    return !m_failed;
}

// Glyph table.

void CFontGlyphTable::SetSize(uint32_t characters) {
    // The slot count is a power of two so that a mask can pick the slot: 95 characters give 128
    // slots. It must be set before the first Insert, as another mask would look for stored
    // characters in the wrong slots.
    uint32_t slots = 1;
    while (slots < characters && slots < 0x10000)
        slots <<= 1;
    m_slots = slots;
}

void CFontGlyphTable::Insert(uint16_t ch, const FontGlyph& glyph) {
    // Character 0 marks an empty slot and so cannot be stored.
    if (!ALWAYS(ch))
        return;
    if (m_records.IsEmpty()) {
        m_records.SetCount(m_slots);
        memset(m_records.Ptr(), 0, m_slots * sizeof(FontGlyph));
    }
    uint32_t slot = ch & (m_slots - 1);
    FontGlyph entry = glyph;
    entry.ch = ch;
    entry.next = 0;
    // On a collision the older record moves to the end of the array and the new one takes the home
    // slot, linked to it. A next of 0 ends the chain: index 0 is a home slot and is never a moved
    // record. If a character is inserted twice, the later glyph is found.
    if (m_records[slot].ch) {
        FontGlyph moved = m_records[slot];
        entry.next = m_records.Add(moved);
    }
    m_records[slot] = entry;
}

// Follows the chain from the home slot. Character 0 is turned away first because it would match an
// empty slot. The result points into m_records and must not be kept past Free or a further Insert.
FontGlyph* CFontGlyphTable::Find(uint32_t ch) {
    if (!ch || m_records.IsEmpty())
        return nullptr;
    uint32_t i = ch & (m_slots - 1);
    for (;;) {
        FontGlyph& record = m_records[i];
        if (record.ch == ch)
            return &record;
        if (!record.next || record.next >= m_records.Count())
            return nullptr;
        i = record.next;
    }
}

void CFontGlyphTable::Free() { m_records.Free(); }

uint32_t FontGlyphRead(const uint8_t* data, uint32_t bytes, uint32_t offset, uint32_t rangeIndex,
                       uint32_t cellHeight, FontGlyph* glyph, bool* bad) {
    CFontGlyphReader reader;
    *bad = false;
    // Decoding the whole glyph both proves that its data is complete and moves the reader to its
    // end, which gives the length returned below. On 0 the glyph is left untouched.
    if (!reader.Open(data, bytes, offset) || !reader.Skip(FONT_SKIP_ALL))
        return 0;
    memset(glyph, 0, sizeof(*glyph));
    glyph->offset = offset;
    glyph->range = (uint16_t)rangeIndex;
    glyph->top = (uint8_t)reader.Top();
    glyph->width = (uint8_t)(reader.Width() - 1);  // stored less one: 128 fits a byte
    // A glyph that does not fit the cell is flagged but still returns its length, so that the
    // caller can step over it and go on.
    glyph->height = (uint8_t)(reader.Height() - 1);
    *bad = reader.Top() + reader.Height() > cellHeight;
    return reader.EndOffset() - offset;
}

// The data holds no character codes: the glyphs lie back to back, and the first belongs to
// `first`, the next to the character after it. A glyph that is too tall costs one character, while
// one that does not decode ends the walk. Returns the number refused; firstRefused has a meaning
// only when that is not 0.
uint32_t FontRangeParse(const uint8_t* data, uint32_t bytes, uint32_t first, uint32_t termChar, uint32_t rangeIndex,
                        uint32_t cellHeight, bool sized, CFontGlyphTable* table, uint32_t* firstRefused) {
    if (sized)
        table->SetSize(termChar > first ? termChar - first + 1 : 1);
    else
        table->SetUnsized();
    uint32_t offset = 0, ch = first, refused = 0;
    *firstRefused = 0;
    while (offset < bytes) {
        FontGlyph glyph;
        bool bad = false;
        // Data left over once the characters have run out gives length 0 here, and so counts as
        // one refusal and stops the loop.
        const uint32_t length = ch < termChar && ch <= 0xFFFF
                                    ? FontGlyphRead(data, bytes, offset, rangeIndex, cellHeight, &glyph, &bad)
                                    : 0;
        if (!length || bad) {
            if (!refused++)
                *firstRefused = ch;
            if (!length)
                break;  // past the range, or the rest cannot be located
        } else {
            table->Insert((uint16_t)ch, glyph);
        }
        offset += length;
        ++ch;
    }
    return refused;
}

uint32_t FontGlyphWidth(const FontGlyph& glyph) { return glyph.width + 1u; }
uint32_t FontGlyphHeight(const FontGlyph& glyph) { return glyph.height + 1u; }

// Finds, for four horizontal zones of the cell, the first column and the width of the pixels that
// reach level t. The pen uses this to move glyphs closer where their shapes allow it. Without
// zones all four get the full glyph width and a left of 0.
void FontProfileCompute(const uint8_t* data, uint32_t bytes, FontGlyph* glyph, uint32_t cellHeight, uint32_t t,
                        bool zone) {
    FontProfile& p = glyph->profile;
    memset(&p, 0, sizeof(p));
    p.zone = zone;
    const uint32_t w = FontGlyphWidth(*glyph), h = FontGlyphHeight(*glyph);
    if (!zone) {
        for (int i = 0; i < 4; ++i)
            p.width[i] = (uint8_t)(w > 255 ? 255 : w);
        return;
    }
    CFontGlyphReader reader;
    if (!reader.Open(data, bytes, glyph->offset) || !cellHeight)
        return;
    int lo[4] = {-1, -1, -1, -1}, hi[4] = {-1, -1, -1, -1};
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are counted from the top of the cell, not of the glyph. With a cell height of 21,
        // row 5 gives 20 / 21 = 0, row 6 gives 24 / 21 = 1 and row 20 gives 80 / 21 = 3.
        uint32_t z = 4 * (glyph->top + y) / cellHeight;
        if (z > 3)
            z = 3;
        for (uint32_t x = 0; x < w;) {
            uint8_t value;
            uint32_t count;
            if (!reader.ReadRun(&value, w - x, &count))
                return;
            if (value >= t) {
                if (lo[z] < 0 || (int)x < lo[z])
                    lo[z] = (int)x;
                if ((int)(x + count - 1) > hi[z])
                    hi[z] = (int)(x + count - 1);
            }
            x += count;
        }
    }
    // A zone without ink keeps width 0, which the pen reads as nothing to collide with.
    for (int i = 0; i < 4; ++i)
        if (lo[i] >= 0) {
            p.left[i] = (uint8_t)lo[i];
            p.width[i] = (uint8_t)(hi[i] - lo[i] + 1);
        }
}

// Pen.

void FontPenClear(FontPen* pen) { memset(pen, 0, sizeof(*pen)); }

static uint32_t MaxU(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Moves the pen and all four edges to s past the furthest of them, so the next glyph cannot slide
// back under the space. Returns the reach before the space: x 10 with edges 12, 9, 0, 11 and s 4
// returns 12 and leaves everything at 16.
uint32_t FontPenSpace(FontPen* pen, uint32_t s) {
    uint32_t m = pen->x;
    for (uint32_t r : pen->right)
        m = MaxU(m, r);
    pen->x = m + s;
    for (uint32_t& r : pen->right)
        r = m + s;
    return m;
}

// Finds the glyph's origin column, which becomes pen->x; FontPenAdvance must follow with the same
// profile to record the ink. In each inked zone the glyph may start its left margin early, and the
// zone that needs the most room decides. Pen x does not move backwards.
uint32_t FontPenPlace(FontPen* pen, const FontProfile& p, uint32_t s, bool force) {
    if (p.zone || force) {
        uint32_t b = 0;
        for (int i = 0; i < 4; ++i) {
            if (!p.width[i])
                continue;
            // A left margin larger than the edge would wrap below zero, so the edge itself is
            // taken then.
            uint32_t c = p.left[i] <= pen->right[i] ? pen->right[i] - p.left[i] : pen->right[i];
            pen->x = MaxU(pen->x, c);
            b = MaxU(b, (uint32_t)p.left[i] + p.width[i]);
        }
        pen->x += s;
        // Limits how far a glyph may tuck under its neighbour to a third of its own extent. With x
        // 0, edges 4, 12, 4, 4, lefts 0, 6, 0, 0, widths 9, 3, 9, 9 and s 1, the zones give 6 and
        // the spacing makes it 7; the extent 9 gives b = 3, and 12 - 3 raises x to 9.
        b /= 3;
        for (uint32_t r : pen->right)
            if (r >= b)
                pen->x = MaxU(pen->x, r - b);
        return pen->x;
    }
    // One edge is enough here: FontPenSpace and an advance without zones leave all four equal.
    pen->x = MaxU(pen->x, pen->right[0]) + s;
    return pen->x;
}

// Records the right edge of the glyph just placed, with x and the old edges both moved by a, and
// returns the furthest reach. With x 9, a 0, lefts 0, 6, 0, 0 and widths 9, 3, 9, 9, each edge
// becomes 18. A zone without ink keeps its old edge if that lies beyond x.
uint32_t FontPenAdvance(FontPen* pen, const FontProfile& p, uint32_t a) {
    pen->x += a;
    if (p.zone) {
        uint32_t result = pen->x;
        for (int i = 0; i < 4; ++i) {
            uint32_t extent = pen->x + (p.width[i] ? (uint32_t)p.left[i] + p.width[i] : 0);
            pen->right[i] = MaxU(extent, a + pen->right[i]);
            result = MaxU(result, pen->right[i]);
        }
        return result;
    }
    uint32_t v = MaxU(pen->x + p.width[0], a + pen->right[0]);
    for (uint32_t& r : pen->right)
        r = v;
    return v;
}

// Blit.

void FontGlyphBlit(const uint8_t* data, uint32_t bytes, const FontGlyph& glyph, int32_t c0, uint8_t* band,
                   uint32_t pitch, uint32_t bandWidth, uint32_t r0, uint32_t r1) {
    // Draws a glyph into a band that holds cell rows r0 to r1 - 1. c0 is the glyph's left edge in
    // band columns and may be negative or run past the right side.
    const uint32_t w = FontGlyphWidth(glyph), h = FontGlyphHeight(glyph);
    if (c0 >= (int32_t)bandWidth || c0 + (int32_t)w <= 0 || glyph.top >= r1 || glyph.top + h <= r0)
        return;
    CFontGlyphReader reader;
    if (!reader.Open(data, bytes, glyph.offset))
        return;
    const uint32_t skipLeft = c0 < 0 ? (uint32_t)-c0 : 0;
    // The visible glyph columns are skipLeft up to visibleEnd. In a band 256 wide, w 10 at c0 -3
    // shows columns 3 to 9, and at c0 250 columns 0 to 5.
    const uint32_t visibleEnd = MaxU(skipLeft, (uint32_t)((int64_t)bandWidth - c0 < (int64_t)w ? bandWidth - c0 : w));
    uint32_t y = 0;
    // Pixels can only be read in order, so rows above the band, and below the columns cut off on
    // either side, have to be skipped through the reader to keep it in step with y and x.
    if (glyph.top < r0) {
        y = r0 - glyph.top;
        if (!reader.Skip(y * w))
            return;
    }
    for (; y < h && glyph.top + y < r1; ++y) {
        uint8_t* row = band + (size_t)(glyph.top + y - r0) * pitch + c0;
        if (skipLeft && !reader.Skip(skipLeft))
            return;
        for (uint32_t x = skipLeft; x < visibleEnd;) {
            uint8_t value;
            uint32_t count;
            if (!reader.ReadRun(&value, visibleEnd - x, &count))
                return;
            // Keeps the brighter value, so glyphs that overlap do not erase each other. The band
            // must therefore be cleared before the first glyph is drawn.
            if (value)
                for (uint32_t k = 0; k < count; ++k)
                    if (row[x + k] < value)
                        row[x + k] = value;
            x += count;
        }
        if (visibleEnd < w && !reader.Skip(w - visibleEnd))
            return;
    }
}

// Histograms.

void FontHistogramAdd(const uint8_t* data, uint32_t bytes, uint32_t histogram[256]) {
    // Adds to the counts already there, so several ranges can share one histogram; the caller
    // clears it first.
    uint32_t offset = 0;
    while (offset < bytes) {
        CFontGlyphReader reader;
        if (!reader.Open(data, bytes, offset))
            return;
        uint8_t value;
        uint32_t count;
        while (reader.ReadSpan(&value, &count))
            histogram[value] += count;
        // ReadSpan returns false both at the end of a glyph and on bad data. Without this test the
        // walk would go on from an offset that marks no glyph.
        if (reader.Failed())
            return;
        offset = reader.EndOffset();
    }
}

// Returns the level at which p percent of the counted pixels are passed. Counts 10, 30, 60 with p
// 50 give target 50; taking off 10 and 30 leaves 10, which is below 60, so the third level is
// returned. An empty histogram gives `first`, and p 100 gives `last`.
uint32_t FontPercentile(const uint32_t histogram[256], uint32_t first, uint32_t last, uint32_t p) {
    if (!ALWAYS(first <= last) || last > 255)
        return first;
    uint64_t total = 0;
    for (uint32_t i = first; i <= last; ++i)
        total += histogram[i];
    if (!total)
        return first;
    uint64_t target = total >= 42949672 ? p * (total / 100) : p * total / 100;
    for (uint32_t i = first; i <= last; ++i) {
        if (target < histogram[i])
            return i;
        target -= histogram[i];
    }
    return last;
}

uint32_t FontMostFrequent(const uint32_t histogram[256], uint32_t first, uint32_t last) {
    if (!ALWAYS(first <= last) || last > 255)
        return first;
    uint32_t best = first;
    // The strict comparison lets the lowest level win a tie.
    for (uint32_t i = first + 1; i <= last; ++i)
        if (histogram[i] > histogram[best])
            best = i;
    return best;
}

// Band layout.

static uint32_t PowerOfTwoAtLeast(uint32_t n, uint32_t least) {
    // `least` must itself be a power of two. The loop stops at the top bit, as another shift would
    // give 0 and never end.
    uint32_t p = least;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

// A float of pixels turned into a column or row within [0, limit].
static uint32_t ClampPixels(double v, uint32_t limit) {
    // Written as a negation so that a NaN also gives 0. The limit is tested before the cast
    // because converting a value out of range is undefined.
    if (!(v > 0))
        return 0;
    return v >= limit ? limit : (uint32_t)v;
}

// Turns the clip rectangle into glyph columns and rows, then cuts the columns into bands and the
// bands into pages. Text that is empty, fully clipped or not finite leaves all ranges at 0 but
// still yields one band of 4 x 4 on one page.
void FontBandLayoutInit(FontBandLayout* layout, float height, float x, float y, const GrFontRect& clip,
                        uint32_t textWidth, uint32_t cellHeight) {
    memset(layout, 0, sizeof(*layout));
    const double h = height, w = textWidth, ch = cellHeight;
    const double d = ch ? h * w / ch : 0;
    if (textWidth && cellHeight && d > 0 && isfinite(d) && isfinite((double)x) && isfinite((double)y)) {
        uint32_t col0 = 0, col1 = textWidth, row0 = 0, row1 = cellHeight;
        // The left side rounds down and the right side up, so partly visible columns stay. With
        // 100 columns drawn 200 units wide, a clip starting 31 units in gives 15.5 and so column
        // 15, and one ending 151 units in gives 75.5 and so 76.
        if (x < clip.x0)
            col0 = ClampPixels(floor((clip.x0 - (double)x) * w / d), textWidth);
        if (x + d > clip.x1)
            col1 = ClampPixels(ceil(w * fmax(0.0, clip.x1 - (double)x) / d), textWidth);
        // Rows count down from the top while y grows upwards, so the lower clip edge moves row1
        // and the upper one row0.
        if (y < clip.y0)
            row1 = cellHeight - ClampPixels(floor((clip.y0 - (double)y) * ch / h), cellHeight);
        if (y + h > clip.y1)
            row0 = ClampPixels(floor((y + h - clip.y1) * ch / h), cellHeight);
        if (col0 < col1 && row0 < row1) {
            layout->col0 = col0;
            layout->col1 = col1;
            layout->row0 = row0;
            layout->row1 = row1;
        }
    }
    const uint32_t columns = layout->col1 - layout->col0, rows = layout->row1 - layout->row0;
    // Two extra columns give an empty margin on each side of the text, and one extra row keeps
    // stacked bands apart as long as the sum stays within 256.
    layout->bandWidth = PowerOfTwoAtLeast(columns + 2 > 256 ? 256 : columns + 2, 4);
    layout->bandHeight = PowerOfTwoAtLeast(rows + 1 > 256 ? 256 : rows + 1, 4);
    // Neighbouring bands share a column, so a full band advances by 255. 254 columns plus the
    // margins still fit one band, 255 need two and 600 need three.
    layout->bandCount = (columns + 255) / 255;
    if (!layout->bandCount)
        layout->bandCount = 1;
    layout->bandsPerPage = FONT_MAX_CY / layout->bandHeight;
    ASSERT_TEXT(layout->bandsPerPage * layout->bandHeight == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    layout->pageCount = (layout->bandCount + layout->bandsPerPage - 1) / layout->bandsPerPage;
}

// Gives band i as text columns c0 to c1 - 1, beginning one column early, so c0 can be -1. For 600
// columns from 0 the bands are -1 to 255, 254 to 510 and 509 to 601; the last spans 92 columns and
// is stored 128 wide.
bool FontBandRect(const FontBandLayout& layout, uint32_t i, int32_t* c0, int32_t* c1, uint32_t* width) {
    if (i >= layout.bandCount)
        return false;
    const uint32_t a = layout.col0 + i * (layout.bandWidth - 1);
    if (a > layout.col1)
        return false;
    *c0 = (int32_t)a - 1;
    const bool last = i + 1 == layout.bandCount || a - 1 + layout.bandWidth >= layout.col1 + 2;
    if (last) {
        // The last band ends one column past the text, within one band's width.
        uint32_t span = layout.col1 + 2 - a;
        if (span > layout.bandWidth)
            span = layout.bandWidth;
        *c1 = *c0 + (int32_t)span;
        *width = PowerOfTwoAtLeast(span, 4);
    } else {
        *c1 = *c0 + (int32_t)layout.bandWidth;
        *width = layout.bandWidth;
    }
    return true;
}

// Bands are stacked from the top of a page, at its left side. With 8 bands of height 32 to a page,
// band 9 lands on page 1 at row 32.
void FontBandPlace(const FontBandLayout& layout, uint32_t i, uint32_t* page, uint32_t* px, uint32_t* py) {
    *page = i / layout.bandsPerPage;
    *px = 0;
    *py = (i % layout.bandsPerPage) * layout.bandHeight;
}

// Full pages are 256 x 256; the last one shrinks to what its bands need. Three bands of height 32
// take 96 rows and get 128.
void FontPageDims(const FontBandLayout& layout, uint32_t page, uint32_t* width, uint32_t* height) {
    if (page + 1 < layout.pageCount) {
        *width = *height = FONT_MAX_CY;
        return;
    }
    const uint32_t bands = layout.bandCount - page * layout.bandsPerPage;
    if (bands >= 2) {
        *width = FONT_MAX_CY;
        *height = PowerOfTwoAtLeast(bands * layout.bandHeight, 4);
        return;
    }
    int32_t c0 = 0, c1 = 0;
    uint32_t bandWidth = 4;
    FontBandRect(layout, layout.bandCount - 1, &c0, &c1, &bandWidth);
    uint32_t w = PowerOfTwoAtLeast((uint32_t)(c1 - c0), 4);
    // A page with a single band is made at least as wide as high and at most eight times as wide:
    // 256 x 16 becomes 256 x 32.
    if (w < layout.bandHeight)
        w = layout.bandHeight;
    uint32_t h = layout.bandHeight;
    while (w / h > 8)
        h *= 2;
    *width = w;
    *height = h;
}

// Colour ramps.

namespace {

struct RampKey {
    GrFormat format;
    uint8_t  color[4];
    uint8_t  levels[4];
    bool operator==(const RampKey& o) const {
        return format == o.format && !memcmp(color, o.color, 4) && !memcmp(levels, o.levels, 4);
    }
};

struct CachedRamp {
    RampKey  key;
    // Calls of FontRampAge since the ramp was last looked up.
    uint32_t age;
    FontRamp ramp;
};

// Holds pointers so that a ramp stays in place while the array grows, as FontRampLookup hands out
// its address.
TArray<CachedRamp*> s_ramps;

constexpr uint32_t RAMP_MAX_AGE = 6001;

// Alpha is 0 up to level 0, rises in a line to a at level 1 and stays there. With levels 0 and 128
// and a 200, i 64 gives 100. The division is reached only when level 1 is the larger.
int RampAlpha(int i, const uint8_t lv[4], int a) {
    if (i <= lv[0])
        return 0;
    if (i < lv[1])
        return (i - lv[0]) * a / (lv[1] - lv[0]);
    return a;
}

// Runs from dark through the base colour at level 2 to light at level 3. With levels 0, 255, 255,
// 255 every j takes the dark branch, and dark then equals the base colour, so only alpha varies.
void RampColor(int j, const int base[3], const int dark[3], const int light[3], const uint8_t lv[4], int out[3]) {
    for (int c = 0; c < 3; ++c) {
        if (j <= lv[1])
            out[c] = dark[c];
        else if (j <= lv[2]) {
            int denom = lv[2] - lv[1];
            ASSERT(denom);
            out[c] = dark[c] + (base[c] - dark[c]) * (j - lv[1]) / (denom ? denom : 1);
        } else if (j < lv[3]) {
            int denom = lv[3] - lv[2];
            ASSERT(denom);
            out[c] = base[c] + (light[c] - base[c]) * (j - lv[2]) / (denom ? denom : 1);
        } else
            out[c] = light[c];
    }
}

uint32_t RampPixel(GrFormat format, int a, const int bgr[3]) {
    uint32_t argb = (uint32_t)a << 24 | (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | (uint32_t)bgr[0];
    return format == GR_FORMAT_ARGB8888 ? argb : ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

}  // namespace

void FontRampBuild(FontRamp* ramp, GrFormat format, const uint8_t color[4], const uint8_t lv[4]) {
    const int base[3] = {color[0], color[1], color[2]};  // B, G, R
    const int a = color[3];
    const int m = lv[1] < lv[2] ? lv[1] : lv[2];
    int dark[3], light[3];
    for (int c = 0; c < 3; ++c)
        dark[c] = lv[2] ? base[c] * m / lv[2] : 0;
    // Brightens a channel by its own value and the stronger of the other two. B 30, G 60, R 90
    // gives (90 + 150) / 3 = 80, (90 + 300) / 3 = 130 and (60 + 450) / 3 = 170.
    auto lighter = [](int other1, int other2, int own) {
        int v = ((other1 > other2 ? other1 : other2) + 5 * own) / 3;
        return v > 255 ? 255 : v;
    };
    light[0] = lighter(base[2], base[1], base[0]);
    light[1] = lighter(base[2], base[0], base[1]);
    light[2] = lighter(base[1], base[0], base[2]);
    for (int j = 0; j < 256; ++j) {
        int rgb[3];
        RampColor(j, base, dark, light, lv, rgb);
        const int alpha = RampAlpha(j, lv, a);
        ramp->entry[FONT_RAMP_NORMAL][j] = RampPixel(format, alpha, rgb);
        // Row r is the text pixel laid over black of neighbour strength (r - 1) * 16, which
        // matches the n / 16 + 1 used to pick it. The colour is scaled by its share of the joint
        // alpha: s 128 and alpha 128 give k 63 and q 192, and a channel of 200 becomes 133.
        for (uint32_t r = 1; r < FONT_RAMP_ROWS; ++r) {
            const int s = RampAlpha((int)(r - 1) * 16, lv, a);
            const int k = (255 - s) * (255 - alpha) / 255;
            const int q = 255 - k;
            // Here q is 0, and the division below would be by zero.
            if (k == 255) {
                ramp->entry[r][j] = RampPixel(format, 0, rgb);
                continue;
            }
            int blended[3];
            for (int c = 0; c < 3; ++c)
                blended[c] = rgb[c] * alpha / q;
            ramp->entry[r][j] = RampPixel(format, q, blended);
        }
    }
}

// A hit resets the age. The cache owns the ramp, so the pointer must not be kept across
// FontRampAge or FontRampFreeAll.
const FontRamp* FontRampLookup(GrFormat format, const uint8_t color[4], const uint8_t levels[4]) {
    RampKey key;
    key.format = format;
    memcpy(key.color, color, 4);
    memcpy(key.levels, levels, 4);
    for (CachedRamp* cached : s_ramps)
        if (cached->key == key) {
            cached->age = 0;
            return &cached->ramp;
        }
    auto* cached = (CachedRamp*)MEM_ALLOC(sizeof(CachedRamp), 0);
    cached->key = key;
    cached->age = 0;
    FontRampBuild(&cached->ramp, format, color, levels);
    s_ramps.Add(cached);
    return &cached->ramp;
}

void FontRampAge() {
    // Goes backwards because a freed entry is replaced by the last one, which has then been aged
    // already in this call.
    for (unsigned i = s_ramps.Count(); i--;) {
        if (++s_ramps[i]->age >= RAMP_MAX_AGE) {
            MemFree(s_ramps[i]);
            s_ramps[i] = s_ramps.Last();
            s_ramps.SetCount(s_ramps.Count() - 1);
        }
    }
}

void FontRampFreeAll() {
    for (CachedRamp* cached : s_ramps)
        MemFree(cached);
    s_ramps.Free();
}

uint32_t FontRampGetCount() { return s_ramps.Count(); }

// Converters.

namespace {

struct ConverterEntry {
    uint32_t        key;
    FontConvertProc proc;
};
// Filled by static objects before main runs: a plain array needs no
// construction of its own.
ConverterEntry s_converters[32];
uint32_t       s_converterCount;

// Keys stay distinct for 1, 2 and 4 bytes: 1 and 2 show in the low two bits, while 4 leaves these
// 0 and only flips the bit above. Inverted text at 4 bytes gives 16 ^ 4 = 20.
uint32_t ConverterKey(uint32_t bytesPerPixel, uint32_t effects) { return effects << 2 ^ bytesPerPixel; }

FontConvertProc ConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
    const uint32_t key = ConverterKey(bytesPerPixel, effects);
    for (uint32_t i = 0; i < s_converterCount; ++i)
        if (s_converters[i].key == key)
            return s_converters[i].proc;  // the first registration answers
    return nullptr;
}

template <uint32_t BPP> inline void Put(uint8_t* dest, uint32_t value) {
    if constexpr (BPP == 1)
        *dest = (uint8_t)value;
    else if constexpr (BPP == 2)
        memcpy(dest, &value, 2);  // little-endian: the low 16 bits
    else
        memcpy(dest, &value, 4);
}

// The ramp row of one pixel for an effect.
template <uint32_t EFFECT> struct Pick {
    static uint32_t Value(const uint8_t* band, uint32_t w, uint32_t h, uint32_t x, uint32_t y, const FontRamp* ramp) {
        const uint8_t b = band[y * w + x];
        auto at = [&](int32_t xx, int32_t yy) -> uint32_t {
            if (xx < 0 || yy < 0 || xx >= (int32_t)w || yy >= (int32_t)h)
                return 0;
            return band[yy * w + xx];
        };
        if constexpr (EFFECT == 0)
            return ramp->entry[0][b];
        else if constexpr (EFFECT == GR_FONT_BOLD) {
            // Taking the brighter of a pixel and its left neighbour widens strokes by one pixel to
            // the right.
            uint32_t left = at((int32_t)x - 1, (int32_t)y);
            return ramp->entry[0][left > b ? left : b];
        } else if constexpr (EFFECT == GR_FONT_INVERT)
            return ramp->entry[0][255 - b];
        else {
            static_assert(EFFECT == GR_FONT_SHADOW || EFFECT == GR_FONT_SHADOW_UP, "outline and glow: ConvertBox");
            // The shadow is looked up from the receiving pixel: one that falls down and right
            // comes from the neighbour up and left, hence -1.
            const int d = EFFECT == GR_FONT_SHADOW ? -1 : 1;
            uint32_t n = at((int32_t)x + d, (int32_t)y + d);
            return n ? ramp->entry[n / 16 + 1][b] : ramp->entry[0][b];
        }
    }
};

template <uint32_t BPP, uint32_t EFFECT>
void Convert(uint8_t* dest, uint32_t destWidth, const uint8_t* band, uint32_t w, uint32_t h, const FontRamp* ramp) {
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = dest + (size_t)y * destWidth * BPP;
        for (uint32_t x = 0; x < w; ++x)
            Put<BPP>(row + x * BPP, Pick<EFFECT>::Value(band, w, h, x, y, ramp));
    }
}

// Outline and glow colour a pixel by the sum of the band over the square of
// radius R around it (taps outside the band read 0).  The square's sum is
// kept as column sums over the 2R + 1 rows and a running sum along the row,
// the same integers the taps would add, at a few operations a pixel.
template <int R> struct BoxPick;
// The sum of nine taps reaches 2295 but the ramp ends at row 16, so sums from 512 share that row.
// A sum of 100 gives row 4.
template <> struct BoxPick<1> {  // outline
    static uint32_t Value(uint32_t s, uint8_t b, const FontRamp* ramp) {
        if (s >= 512)
            return ramp->entry[16][b];
        return s > 1 ? ramp->entry[s / 32 + 1][b] : ramp->entry[0][b];
    }
};
template <> struct BoxPick<2> {  // glow
    static uint32_t Value(uint32_t s, uint8_t b, const FontRamp* ramp) {
        // The sum of 25 taps reaches 6375. Below 12 the pixel stays plain, 600 gives row 4, and
        // from 3072 on row 16 is used.
        const uint32_t g = s / 12;
        if (g >= 256)
            return ramp->entry[16][b];
        return g ? ramp->entry[s / 192 + 1][b] : ramp->entry[0][b];
    }
};

template <uint32_t BPP, int R>
void ConvertBox(uint8_t* dest, uint32_t destWidth, const uint8_t* band, uint32_t w, uint32_t h, const FontRamp* ramp) {
    uint32_t  local[512];
    uint32_t* col = w <= 512 ? local : (uint32_t*)MEM_ALLOC(sizeof(uint32_t) * w, 0);
    if (!col)
        return;
    // Column sums for y = 0: the rows above the band count as 0, so only rows 0 to R go in.
    for (uint32_t x = 0; x < w; ++x) {
        uint32_t sum = 0;
        for (uint32_t y = 0; y <= (uint32_t)R && y < h; ++y)
            sum += band[y * w + x];
        col[x] = sum;
    }
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t*       row = dest + (size_t)y * destWidth * BPP;
        const uint8_t* in = band + (size_t)y * w;
        uint32_t       s = 0;
        for (uint32_t x = 0; x <= (uint32_t)R && x < w; ++x)
            s += col[x];
        for (uint32_t x = 0; x < w; ++x) {
            Put<BPP>(row + x * BPP, BoxPick<R>::Value(s, in[x], ramp));
            // Moves the square on to x + 1 after the pixel is written. With R 1 at x 3 it covers
            // columns 2 to 4, so column 5 enters and column 2 leaves.
            if (x + R + 1 < w)
                s += col[x + R + 1];
            if (x >= (uint32_t)R)
                s -= col[x - R];
        }
        const uint8_t* leaving = y >= (uint32_t)R ? band + (size_t)(y - R) * w : nullptr;
        const uint8_t* entering = y + R + 1 < h ? band + (size_t)(y + R + 1) * w : nullptr;
        // The difference may wrap below zero, but unsigned addition brings the column sum back to
        // the right value.
        for (uint32_t x = 0; x < w; ++x)
            col[x] += (entering ? entering[x] : 0u) - (leaving ? leaving[x] : 0u);
    }
    if (col != local)
        MemFree(col);
}

struct ConverterRegistration {
    ConverterRegistration(uint32_t bytesPerPixel, uint32_t effects, FontConvertProc proc) {
        FontConverterRegister(bytesPerPixel, effects, proc);
    }
};

// The thirteen registrations; three 4-byte ones come twice (the first answers).
const ConverterRegistration s_registrations[] = {
    {1, 0, Convert<1, 0>},
    {2, 0, Convert<2, 0>},
    {4, 0, Convert<4, 0>},
    {2, GR_FONT_BOLD, Convert<2, GR_FONT_BOLD>},
    {1, GR_FONT_INVERT, Convert<1, GR_FONT_INVERT>},
    {2, GR_FONT_INVERT, Convert<2, GR_FONT_INVERT>},
    {4, GR_FONT_INVERT, Convert<4, GR_FONT_INVERT>},
    {2, GR_FONT_OUTLINE, ConvertBox<2, 1>},
    {1, GR_FONT_SHADOW, Convert<1, GR_FONT_SHADOW>},
    {2, GR_FONT_SHADOW, Convert<2, GR_FONT_SHADOW>},
    {4, GR_FONT_SHADOW, Convert<4, GR_FONT_SHADOW>},
    {2, GR_FONT_SHADOW_UP, Convert<2, GR_FONT_SHADOW_UP>},
    {2, GR_FONT_GLOW, ConvertBox<2, 2>},
    {4, 0, Convert<4, 0>},
    {4, GR_FONT_INVERT, Convert<4, GR_FONT_INVERT>},
    {4, GR_FONT_SHADOW, Convert<4, GR_FONT_SHADOW>},
};

}  // namespace

void FontConverterRegister(uint32_t bytesPerPixel, uint32_t effects, FontConvertProc proc) {
    if (s_converterCount < sizeof(s_converters) / sizeof(s_converters[0]))
        s_converters[s_converterCount++] = {ConverterKey(bytesPerPixel, effects), proc};
}

void FontConvert(uint8_t* dest, uint32_t destWidth, const uint8_t* band, uint32_t bandWidth, uint32_t bandHeight,
                 uint32_t effects, const FontRamp* ramp, uint32_t bytesPerPixel) {
    if (!ALWAYS_TEXT(destWidth >= bandWidth, "destWidth >= bandDims.x"))
        return;
    // Hotkey, strike and underline are dropped, as they choose no converter. A combination of
    // effects without a registration of its own is drawn plain.
    const uint32_t masked = effects & GR_FONT_EFFECTS;
    FontConvertProc conv = ConverterFind(bytesPerPixel, masked);
    if (!conv) {
        LogMsg(LOG_WARNING, "FontConvert(): No converter available for effects 0x%x", masked);
        conv = ConverterFind(bytesPerPixel, 0);
        if (!ALWAYS(conv))
            return;
    }
    conv(dest, destWidth, band, bandWidth, bandHeight, ramp);
}

// Band geometry.

void FontBandGeometry(const FontBandLayout& layout, float height, uint32_t cellHeight, float x, float y, float z,
                      const GrFontRect& clip, FontVertex* vertices, uint16_t* indices, uint32_t* pageStart) {
    // UI units for one glyph pixel. The caller provides four vertices and six indices a band, and
    // one pageStart entry a page.
    const float s = cellHeight ? height / (float)cellHeight : 0.0f;
    float left = x > clip.x0 ? x : clip.x0;
    const float bottom = y > clip.y0 ? y : clip.y0;
    const uint32_t dh = layout.row1 - layout.row0;
    uint32_t lastPage = 0;
    pageStart[0] = 0;
    for (uint32_t i = 0; i < layout.bandCount; ++i) {
        int32_t c0, c1;
        uint32_t bandWidth;
        if (!FontBandRect(layout, i, &c0, &c1, &bandWidth))
            break;
        const uint32_t dw = (uint32_t)(c1 - c0);
        // A quad is one column narrower than its band because of the column shared with the next,
        // and the next quad starts exactly at this right edge, which leaves no gap.
        const float right = left + s * (float)(dw - 1);
        const float top = bottom + s * (float)dh;
        uint32_t page, px, py, pw, ph;
        FontBandPlace(layout, i, &page, &px, &py);
        FontPageDims(layout, page, &pw, &ph);
        ASSERT_TEXT(page >= lastPage, "page >= lastPage");
        // Notes the first vertex of each page when its first band is met.
        while (lastPage < page)
            pageStart[++lastPage] = 4 * i;
        const float uL = (float)px / (float)pw, uR = (float)(px + dw) / (float)pw;
        const float vT = (float)py / (float)ph, vB = (float)(py + dh) / (float)ph;
        FontVertex* v = vertices + 4 * i;
        v[0] = {left, top, z, uL, vT};
        v[1] = {right, top, z, uR, vT};
        v[2] = {left, bottom, z, uL, vB};
        v[3] = {right, bottom, z, uR, vB};
        // Indices restart at 0 on each page, so they must be drawn relative to pageStart. With 8
        // bands to a page, band 9 uses indices from 4 and its page starts at vertex 32.
        const uint16_t m = (uint16_t)(4 * (i - page * layout.bandsPerPage));
        const uint16_t quad[6] = {m, (uint16_t)(m + 1), (uint16_t)(m + 2), (uint16_t)(m + 2), (uint16_t)(m + 1),
                                  (uint16_t)(m + 3)};
        memcpy(indices + 6 * i, quad, sizeof(quad));
        left = right;
    }
}
