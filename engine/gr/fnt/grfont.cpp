/*
 * Keeps bitmap fonts as lists of character ranges, measures text with them and turns lines of text
 * into textured models. A lookup loads a range from its file on first use, which marks the font
 * dirty; the next walk then recomputes grey levels and glyph profiles before positions are
 * trusted. Building a model walks the line, rasterises it band by band into 8-bit buffers,
 * converts those into ARGB4444 pages and packs the pages into 256 by 256 sheets shared between
 * fonts. The end-of-frame call renews the timestamp that range purging relies on.
 */
#include "engine/gr/fnt/grfont.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/gr/fnt/grfontint.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grperfint.h"
#include "engine/gr/grsheetint.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t SHEET_DIM = 256;
constexpr uint32_t SHEET_FLAGS = GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_DEVICE_SINGLE_LEVEL;
constexpr uint32_t TEXT_FVF = 0x101;
constexpr uint32_t TEXT_SORT_GROUP = 6;
constexpr uint32_t BUSY_FRAME_CALLS = 50;
constexpr uint32_t BUSY_ACCUMULATED = 800;

class CIGrFont : public CHandleObject {
public:
    ~CIGrFont() override;

    // Set when a range is loaded and cleared by RecomputeMetrics. It starts true so that the first
    // walk computes metrics even if nothing has been loaded yet.
    bool       m_dirty = true;
    uint32_t   m_serial = 0;
    // The two ranges hit last, tried before the list is scanned. They point into m_ranges and own
    // nothing.
    FontRange* m_current = nullptr;
    FontRange* m_previous = nullptr;
    uint32_t   m_cellWidth = 0, m_cellHeight = 0;
    uint32_t   m_style = 0;
    // Grey levels handed to the colour ramp. These defaults stand unless the low four style bits
    // ask for levels derived from the glyph data.
    uint8_t    m_levels[4] = {0, 255, 255, 255};
    uint32_t   m_spacing = 0, m_spaceWidth = 0, m_midLevel = 0;
    TArray<FontRange*> m_ranges{4};
};

// Shared by the fonts: created with the first one and destroyed, sheets included, when the last
// one goes.
struct PageCache {
    TArray<CIGrRectangleSheet*> sheets;
};

TArray<CIGrFont*> s_fonts;
PageCache*        s_cache;
uint32_t          s_serial;
uint32_t          s_frameTime;
bool              s_frameTimeSet;
uint32_t          s_frameCalls, s_streak, s_accumulated;

// Samples the clock on the first call and then repeats that value until GrFontEndFrame stores a
// new one, so ranges used within one frame carry the same stamp.
uint32_t FrameTime() {
    if (!s_frameTimeSet) {
        s_frameTime = TimeGetMs();
        s_frameTimeSet = true;
    }
    return s_frameTime;
}

CIGrFont* FontFromHandle(HGrFont font) {
    auto* ptr = static_cast<CIGrFont*>(HandleGetObject(font, GR_FONT_KEY));
    ASSERT_TEXT(ptr, "fontPtr");
    return ptr;
}

// Drops the table together with the data, because its glyph records are only usable against those
// bytes. ownsData separates heap copies from the built-in data, which must not be freed.
void RangeFreeData(FontRange* range) {
    range->table.Free();
    if (range->ownsData)
        MemFree((void*)range->data);
    range->data = nullptr;
    range->bytes = 0;
    range->ownsData = false;
}

CIGrFont::~CIGrFont() {
    FontRampFreeAll();
    // The last entry fills the gap, so the order of s_fonts is not kept. The removal has to come
    // before the emptiness test below, or the last font would never release the sheets.
    for (unsigned i = 0; i < s_fonts.Count(); ++i)
        if (s_fonts[i] == this) {
            s_fonts[i] = s_fonts.Last();
            s_fonts.SetCount(s_fonts.Count() - 1);
            break;
        }
    for (FontRange* range : m_ranges) {
        RangeFreeData(range);
        MemFree(range->fileName);
        delete range;
    }
    if (s_fonts.IsEmpty() && s_cache) {
        for (CIGrRectangleSheet* sheet : s_cache->sheets)
            IGrTextureSheetDestroy(sheet);
        delete s_cache;
        s_cache = nullptr;
    }
}

// Enters the glyphs of a range's data; refused glyphs are logged once.
void RangeParse(CIGrFont* font, FontRange* range, uint32_t rangeIndex) {
    // Written by the parser and read below only when the refused count is non-zero.
    uint32_t firstRefused;
    const uint32_t refused =
        FontRangeParse(range->data, range->bytes, range->first, range->termChar, rangeIndex, font->m_cellHeight,
                       range->state != GR_FONT_RANGE_BUILT_IN, &range->table, &firstRefused);
    if (refused)
        LogMsg(LOG_WARNING, "Font range 0x%x - 0x%x: %u glyph(s) refused from 0x%x", range->first, range->termChar,
               refused, firstRefused);
}

// Reads the file only for a range that is named or purged. A loaded or built-in range merely gets
// a new time stamp, and a failed one is not tried again, so a bad file is logged once rather than
// at each lookup.
void RangeLoad(CIGrFont* font, FontRange* range) {
    if (range->state == GR_FONT_RANGE_NAMED || range->state == GR_FONT_RANGE_PURGED) {
        HFile file = IGrOpenDataFile(range->fileName);
        uint32_t bytes = 0;
        const void* data = file ? FileLock(file, &bytes) : nullptr;
        if (data) {
            // A private copy lets the file be unlocked and closed at once. With zero bytes the
            // data stays null and the range still counts as loaded, just without glyphs.
            range->data = bytes ? (const uint8_t*)MEM_ALLOC_COPY(data, bytes, 0) : nullptr;
            range->bytes = range->data ? bytes : 0;
            range->ownsData = range->data != nullptr;
            FileUnlock(file, data);
            // The parser wants the range's position in the font, which the range itself does not
            // supply here, so it is searched for.
            uint32_t index = 0;
            while (index < font->m_ranges.Count() && font->m_ranges[index] != range)
                ++index;
            RangeParse(font, range, index);
            // The new glyphs have no profiles yet and their pixels may shift the grey levels, so
            // the metrics must be computed again.
            font->m_dirty = true;
            range->state = GR_FONT_RANGE_LOADED;
        } else {
            LogMsg(LOG_WARNING, "Failed to load font range 0x%x - 0x%x", range->first, range->termChar);
            range->state = GR_FONT_RANGE_FAILED;
        }
        if (file)
            HandleClose(file);
    }
    range->lastUse = FrameTime();
}

// The end is exclusive: first 0x20 with termChar 0x80 holds 0x7F but not 0x80. A null range holds
// nothing, which lets the unset cache pointers be passed in.
bool RangeHolds(const FontRange* range, uint32_t ch) {
    return range && ch >= range->first && ch < range->termChar;
}

// Answers null for a space, for a character outside the ranges and for one its range lacks; the
// walk treats these alike, as blank advance. rangeOut is written only once a range is found, so
// callers set it to null first. The call may load a file and so leave the font dirty.
const FontGlyph* GlyphLookup(CIGrFont* font, uint32_t ch, const FontRange** rangeOut) {
    if (ch == 0x20)
        return nullptr;
    FontRange* range = nullptr;
    if (RangeHolds(font->m_current, ch)) {
        range = font->m_current;
    } else if (RangeHolds(font->m_previous, ch)) {
        // The two cached ranges trade places, so text that alternates between two ranges never
        // reaches the scan.
        range = font->m_previous;
        font->m_previous = font->m_current;
        font->m_current = range;
    } else {
        // Where ranges overlap, the scan settles on the one added first.
        for (FontRange* candidate : font->m_ranges)
            if (RangeHolds(candidate, ch)) {
                range = candidate;
                font->m_previous = font->m_current;
                font->m_current = range;
                break;
            }
    }
    if (!range)
        return nullptr;
    RangeLoad(font, range);
    *rangeOut = range;
    return range->table.Find(ch);
}

bool IsLetter(uint32_t ch) {
    return (ch >= 0x41 && ch <= 0x5A) || (ch >= 0x61 && ch <= 0x7A) || (ch >= 0xC0 && ch <= 0x17F);
}

// Derives the levels chosen by the style bits from the loaded ranges, then rebuilds each glyph's
// profile, since profiles depend on the mid level computed here.
void RecomputeMetrics(CIGrFont* font) {
    font->m_dirty = false;
    uint8_t* lv = font->m_levels;
    const uint32_t style = font->m_style;
    if (style & 0x0F) {
        // Each derived level starts at the end opposite to its search: level 2 is lowered to the
        // smallest peak found, while levels 1 and 3 are raised to the largest percentile found.
        if (style & GR_FONT_STYLE_LEVEL2)
            lv[2] = 255;
        if (style & GR_FONT_STYLE_LEVEL1)
            lv[1] = 0;
        if (style & GR_FONT_STYLE_LEVEL3)
            lv[3] = 0;
        for (FontRange* range : font->m_ranges) {
            // Ranges not loaded yet, failed or purged have no pixels to count.
            if (!range->data)
                continue;
            uint32_t histogram[256] = {};
            FontHistogramAdd(range->data, range->bytes, histogram);
            if (style & GR_FONT_STYLE_LEVEL2) {
                // The search for the peak starts at the median of the values 1 to 254, which keeps
                // a common dark value from being taken for level 2.
                uint32_t median = FontPercentile(histogram, 1, 254, 50);
                uint32_t peak = FontMostFrequent(histogram, median, 254);
                if (peak < lv[2])
                    lv[2] = (uint8_t)peak;
            }
            // Level 1 is sought strictly below level 2 and level 3 strictly above it: with level 2
            // at 200 the limits are 199 and 201. The guards stop the limits from leaving 1 to 255.
            // Level 2 is the running value, so the order of ranges can matter.
            const uint32_t lo = lv[2] > 1 ? lv[2] - 1u : lv[2];
            const uint32_t hi = lv[2] < 255 ? lv[2] + 1u : lv[2];
            if (style & GR_FONT_STYLE_LEVEL0_ZERO)
                lv[0] = 0;
            if (style & GR_FONT_STYLE_LEVEL1) {
                uint32_t p = FontPercentile(histogram, 1, lo, 90);
                if (p > lv[1])
                    lv[1] = (uint8_t)p;
            }
            if (style & GR_FONT_STYLE_LEVEL3) {
                uint32_t p = FontPercentile(histogram, hi, 255, 95);
                if (p > lv[3])
                    lv[3] = (uint8_t)p;
            }
        }
    }
    // Taken before level 1 is raised to level 0 below. With the default levels 0 and 255 it is
    // 127.
    font->m_midLevel = (lv[1] + lv[0]) / 2u;
    if (lv[1] < lv[0])
        lv[1] = lv[0];
    if (lv[3] < lv[2])
        lv[3] = lv[2];
    // Every loaded glyph is redone, not just new ones, because the mid level may have moved.
    // Records whose ch is 0 hold no character.
    for (FontRange* range : font->m_ranges)
        for (FontGlyph& glyph : range->table.Records())
            if (glyph.ch)
                FontProfileCompute(range->data, range->bytes, &glyph, font->m_cellHeight, font->m_midLevel,
                                   IsLetter(glyph.ch));
    // Both divisions round up: a cell height of 32 gives a spacing of 2 and a space width of 8,
    // and a height of 33 makes the space 9.
    if (style & GR_FONT_STYLE_SPACING)
        font->m_spacing = (font->m_cellHeight + 23) / 24;
    if (style & GR_FONT_STYLE_SPACE_WIDTH)
        font->m_spaceWidth = (font->m_cellHeight + 3) / 4;
}

// One glyph of a walked line.
struct Placed {
    // Points into the range's glyph table, so it is valid only until that range is freed or
    // purged.
    const FontGlyph* glyph;
    const FontRange* range;
    uint32_t         x;
    bool             hotKey;
};

// The pen walk of a line: its pixel width; the placed glyphs when asked.
uint32_t WalkOnce(CIGrFont* font, const wchar_t* text, uint32_t count, uint64_t limit, uint32_t flags,
                  uint32_t* chars, TArray<Placed>* placed) {
    // Bold widens the gap between glyphs by one pixel.
    const uint32_t s = font->m_spacing + ((flags & GR_FONT_BOLD) ? 1 : 0);
    FontPen pen;
    FontPenClear(&pen);
    bool previousProfiled = true, hotPending = false;
    uint32_t width = 0, n = 0;
    for (uint32_t i = 0; i < count && text[i]; ++i) {
        const wchar_t c = text[i];
        // The marker takes no width but counts as a consumed character, so all of "_File" gives 5.
        // A second underscore straight after it is drawn as an ordinary one and is not marked as a
        // hot key.
        if (c == L'_' && (flags & GR_FONT_HOTKEY) && !hotPending) {
            ++n;
            hotPending = true;
            continue;
        }
        const FontRange* range = nullptr;
        const FontGlyph* glyph = GlyphLookup(font, (uint16_t)c, &range);
        const FontPen before = pen;
        uint32_t next, x = 0;
        if (glyph) {
            // A glyph with a zone pays for the gap after it when the pen advances. One without a
            // zone does not, so a zoned glyph that follows it asks for the gap on its own left
            // side instead. The walk starts as if after a zoned glyph, so a line gets no leading
            // gap.
            const FontProfile& p = glyph->profile;
            x = FontPenPlace(&pen, p, (!p.zone || previousProfiled) ? 0 : s, previousProfiled);
            next = FontPenAdvance(&pen, p, p.zone ? s : ((flags & GR_FONT_BOLD) ? 1 : 0));
        } else {
            next = FontPenSpace(&pen, font->m_spaceWidth) + font->m_spaceWidth;
        }
        // A character that ends exactly on the limit is kept. One that passes it is left out of
        // the width, the count and the placed glyphs.
        if (next > limit) {
            pen = before;
            break;
        }
        if (glyph && placed)
            placed->Add({glyph, range, x, hotPending && c != L'_'});
        width = next;
        ++n;
        previousProfiled = glyph ? glyph->profile.zone : true;
        hotPending = false;
    }
    if (chars)
        *chars = n;
    return width;
}

// A range loaded during the walk has glyphs without profiles and may move
// the grey levels: the line is walked again with the metrics recomputed.
uint32_t WalkLine(CIGrFont* font, const wchar_t* text, uint32_t count, uint64_t limit, uint32_t flags,
                  uint32_t* chars, TArray<Placed>* placed) {
    uint32_t width = 0;
    // Ranges loaded in the first pass are already there in the second, so one repeat normally
    // settles the line; the bound keeps the loop finite in any case.
    for (int pass = 0; pass < 2; ++pass) {
        if (font->m_dirty)
            RecomputeMetrics(font);
        // Otherwise glyphs placed by the first pass would appear twice, the older ones at outdated
        // positions.
        if (placed)
            placed->Clear();
        width = WalkOnce(font, text, count, limit, flags, chars, placed);
        if (!font->m_dirty)
            break;
    }
    return width;
}

// Rasterises band [c0, c1) of a line; answers the last buffer row written
// (-1 for none).
int32_t RasteriseBand(CIGrFont* font, const TArray<Placed>& placed, const FontBandLayout& layout, int32_t c0,
                      int32_t c1, uint32_t bandWidth, uint8_t* band, uint32_t flags) {
    // Rows here count from layout.row0, the first row of the band buffer, not from the top of the
    // cell.
    int32_t lastRow = -1;
    const uint32_t rows = layout.row1 - layout.row0;
    bool hotDone = false;
    for (const Placed& g : placed) {
        const int32_t x = (int32_t)g.x;
        const uint32_t w = FontGlyphWidth(*g.glyph), h = FontGlyphHeight(*g.glyph);
        // Skipped only if both the cell and the glyph's own width end left of the band, since a
        // glyph's width need not equal the cell's.
        if (x + (int32_t)font->m_cellWidth <= c0 && x + (int32_t)w <= c0)
            continue;
        // Glyphs were placed from left to right, so the ones after this start no further left.
        if (x >= c1)
            break;
        FontGlyphBlit(g.range->data, g.range->bytes, *g.glyph, x - c0, band, bandWidth, bandWidth, layout.row0,
                      layout.row1);
        // Finds the glyph's lowest row inside the visible rows. A top of 4 and height of 20 within
        // rows 2 to 30 end at 24, which is buffer row 21.
        if (g.glyph->top < layout.row1 && g.glyph->top + h > layout.row0) {
            int32_t bottom = (int32_t)((g.glyph->top + h < layout.row1 ? g.glyph->top + h : layout.row1) - layout.row0) - 1;
            if (bottom > lastRow)
                lastRow = bottom;
        }
        // Not needed when the whole line is underlined. The stroke lies on the cell's last visible
        // row and is cut to this band's columns, so a glyph that spans two bands gets its part
        // from each.
        if (g.hotKey && !hotDone && !(flags & GR_FONT_UNDERLINE)) {
            hotDone = true;
            const uint32_t r = layout.row1 < font->m_cellHeight ? layout.row1 : font->m_cellHeight;
            if (r > layout.row0) {
                uint8_t* row = band + (size_t)(r - 1 - layout.row0) * bandWidth;
                for (int32_t col = x; col < x + (int32_t)w; ++col)
                    if (col >= c0 && col < c1)
                        row[col - c0] = 255;
                if ((int32_t)(r - 1 - layout.row0) > lastRow)
                    lastRow = (int32_t)(r - 1 - layout.row0);
            }
        }
    }
    const uint32_t r = layout.row1 < font->m_cellHeight ? layout.row1 : font->m_cellHeight;
    if ((flags & GR_FONT_UNDERLINE) && r > layout.row0) {
        memset(band + (size_t)(r - 1 - layout.row0) * bandWidth, 255, bandWidth);
        if ((int32_t)(r - 1 - layout.row0) > lastRow)
            lastRow = (int32_t)(r - 1 - layout.row0);
    }
    // Goes through the middle of the visible cell rows: row 16 of 32.
    if ((flags & GR_FONT_STRIKE) && r > layout.row0 && rows) {
        const uint32_t row = (r - layout.row0) / 2;
        memset(band + (size_t)row * bandWidth, 255, bandWidth);
        if ((int32_t)row > lastRow)
            lastRow = (int32_t)row;
    }
    return lastRow;
}

// Rows below the glyphs that an effect colours.
int32_t EffectReach(uint32_t flags) {
    // Matches the masked bits as a whole, so a combination that is none of these cases reaches 0
    // rows.
    switch (flags & GR_FONT_EFFECTS) {
    case GR_FONT_OUTLINE:
    case GR_FONT_SHADOW: return 1;
    case GR_FONT_GLOW: return 2;
    default: return 0;
    }
}

// Tries the sheets in creation order and opens a new one only when none takes the image. pageDims
// describes the source bits, placeDims the part of them to store. The caller releases the returned
// texture.
CIGrTexture* PlacePage(uint8_t** bits, Coord2u pageDims, Coord2u placeDims, ImgBltRect* rect) {
    if (!s_cache)
        return nullptr;
    for (CIGrRectangleSheet* sheet : s_cache->sheets)
        if (CIGrTexture* texture = IGrTextureSheetAddImage(sheet, placeDims, bits, GR_FORMAT_ARGB4444, pageDims, 1, rect))
            return texture;
    CIGrRectangleSheet* sheet = IGrTextureSheetCreate({SHEET_DIM, SHEET_DIM}, GR_FORMAT_ARGB4444, SHEET_FLAGS);
    if (!sheet)
        return nullptr;
    // Recorded before the image is added, so the cache owns the sheet and will destroy it even if
    // the add fails.
    s_cache->sheets.Add(sheet);
    return IGrTextureSheetAddImage(sheet, placeDims, bits, GR_FORMAT_ARGB4444, pageDims, 1, rect);
}

}  // namespace

HGrFont GrFontCreate(bool automatic, uint32_t cellWidth, uint32_t cellHeight) {
    ASSERT(PropIsInteractive());
    ASSERT(cellHeight <= FONT_MAX_CY);
    auto* font = new CIGrFont;
    font->m_serial = ++s_serial;
    font->m_cellWidth = cellWidth;
    font->m_cellHeight = cellHeight > FONT_MAX_CY ? FONT_MAX_CY : cellHeight;
    // An automatic font has every style bit set and so derives its levels from its glyphs;
    // otherwise only spacing and space width are derived.
    font->m_style = automatic ? 0xFFFFFFFFu : (GR_FONT_STYLE_SPACING | GR_FONT_STYLE_SPACE_WIDTH);
    if (!s_cache)
        s_cache = new PageCache;
    s_fonts.Add(font);
    FrameTime();
    return (HGrFont)HandleCreate(font, "HGrFont", GR_FONT_KEY);
}

// Uses data already in memory, so the range is parsed at once. Its built-in state keeps it from
// being loaded or purged later.
HGrFont GrFontCreateDefault() {
    HGrFont handle = GrFontCreate(false, FONT_BUILTIN_CX, FONT_BUILTIN_CY);
    CIGrFont* font = FontFromHandle(handle);
    auto* range = new FontRange{};
    range->state = GR_FONT_RANGE_BUILT_IN;
    range->first = FONT_BUILTIN_FIRST;
    range->termChar = 0x10000;  // until the data says where it ends
    range->data = g_fontBuiltinData;
    range->bytes = g_fontBuiltinBytes;
    font->m_ranges.Add(range);
    RangeParse(font, range, 0);
    // The range ends one past its highest character: if that is 0x17E, termChar becomes 0x17F. If
    // no glyph was accepted the range is empty and matches nothing.
    uint32_t term = range->first;
    for (const FontGlyph& glyph : range->table.Records())
        if (glyph.ch && glyph.ch + 1u > term)
            term = glyph.ch + 1u;
    range->termChar = term;
    return handle;
}

// Only notes the name and bounds; the file is opened at the first lookup that falls in the range,
// or by GrFontLoadRange. Bounds are clamped to 16-bit characters, with 0x10000 as the largest
// exclusive end.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t termChar, const wchar_t* fileName) {
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr)
        return;
    auto* range = new FontRange{};
    range->state = GR_FONT_RANGE_NAMED;
    range->fileName = StrDup(fileName ? fileName : L"");
    range->first = first > 0xFFFF ? 0xFFFF : first;
    range->termChar = termChar > 0x10000 ? 0x10000 : termChar;
    ptr->m_ranges.Add(range);
    // Makes the next lookup scan the list again instead of answering from the ranges hit before.
    ptr->m_current = ptr->m_previous = nullptr;
}

void GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t count, float widthLimit, float height,
                       uint32_t flags, uint32_t* chars, float* width) {
    CIGrFont* ptr = FontFromHandle(font);
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT_TEXT(chars || width, "chars || width");
    // Cleared before the argument checks, so an early return leaves zeros rather than stale
    // values.
    if (chars)
        *chars = 0;
    if (width)
        *width = 0;
    if (!ptr || !text || !(height > 0) || !ptr->m_cellHeight)
        return;
    // The limit in pixels, clamped before it is rounded: a huge limit or a
    // tiny height must not wrap into a small one.
    uint64_t limit = UINT64_MAX;
    // With a cell height of 32, a limit of 100 at text height 16 becomes 200 pixels. A limit above
    // 2^32, or one that is not a number, fails this test and leaves the walk unlimited.
    if (widthLimit <= 4294967296.0f) {
        double pixels = (double)ptr->m_cellHeight * (double)widthLimit / (double)height;
        if (!(pixels > 0))
            limit = 0;
        else if (pixels < 4294967295.0)
            limit = (uint64_t)llround(pixels);
        else
            limit = 0xFFFFFFFFu;
    }
    uint32_t pixels = WalkLine(ptr, text, count, limit, flags, chars, nullptr);
    // The inverse scaling: 200 pixels at text height 16 and cell height 32 give a width of 100.
    if (width)
        *width = (float)pixels * height / (float)ptr->m_cellHeight;
}

// Answers null on bad arguments or if any page cannot be placed or given its material and geoset;
// there is no partly built model. The caller receives the model.
HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t count, float height, float x, float y,
                          float z, const GrFontRect& clip, const uint8_t color[4], uint32_t flags) {
    CIGrFont* ptr = FontFromHandle(font);
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT(PropIsInteractive());
    if (!ptr || !text || !(height > 0) || !color || !ptr->m_cellHeight)
        return nullptr;
    ++s_frameCalls;

    TArray<Placed> placed;
    const uint32_t textWidth = WalkLine(ptr, text, count, UINT64_MAX, flags, nullptr, &placed);
    FontBandLayout layout;
    FontBandLayoutInit(&layout, height, x, y, clip, textWidth, ptr->m_cellHeight);

    // Read after the walk, which may have loaded ranges and changed the levels.
    const uint8_t levels01[4] = {ptr->m_levels[0], ptr->m_levels[1], ptr->m_levels[2], ptr->m_levels[3]};
    const FontRamp* ramp = FontRampLookup(GR_FORMAT_ARGB4444, color, levels01);

    TArray<uint8_t**> pages;
    TArray<Coord2u> pageDims;
    for (uint32_t p = 0; p < layout.pageCount; ++p) {
        Coord2u dims;
        FontPageDims(layout, p, &dims.x, &dims.y);
        uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB4444, dims, 1, nullptr);
        // Two bytes per pixel. Cleared because the bands need not cover the whole page.
        if (bits)
            memset(bits[0], 0, (size_t)dims.x * dims.y * 2);
        // A failed allocation is stored too, so that pages and pageDims keep the same index; later
        // steps test for null.
        pages.Add(bits);
        pageDims.Add(dims);
    }
    uint8_t* band = (uint8_t*)MEM_ALLOC((size_t)layout.bandWidth * layout.bandHeight, 0);
    int32_t lastRow = -1;
    for (uint32_t i = 0; i < layout.bandCount; ++i) {
        int32_t c0, c1;
        uint32_t bandWidth, page, px, py;
        if (!FontBandRect(layout, i, &c0, &c1, &bandWidth))
            break;
        FontBandPlace(layout, i, &page, &px, &py);
        // One buffer serves all bands, so what the previous band drew has to be wiped.
        memset(band, 0, (size_t)bandWidth * layout.bandHeight);
        int32_t row = RasteriseBand(ptr, placed, layout, c0, c1, bandWidth, band, flags);
        if (row > lastRow)
            lastRow = row;
        if (uint8_t** bits = pages[page])
            FontConvert(bits[0] + ((size_t)py * pageDims[page].x + px) * 2, pageDims[page].x, band, bandWidth,
                        layout.bandHeight, flags & GR_FONT_EFFECTS, ramp, 2);
    }
    MemFree(band);

    // Quads, then each page into a sheet with its material and geoset.
    const uint32_t quads = layout.bandCount;
    TArray<FontVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageStart;
    vertices.SetCount(4 * quads);
    indices.SetCount(6 * quads);
    pageStart.SetCount(layout.pageCount + 1);
    FontBandGeometry(layout, height, ptr->m_cellHeight, x, y, z, clip, vertices.Ptr(), indices.Ptr(), pageStart.Ptr());
    // A closing entry, so that pageStart[p + 1] is also the end of the last page.
    pageStart[layout.pageCount] = 4 * quads;

    TArray<CIGrGeoset*> geosets;
    TArray<CIGrMaterial*> materials;
    bool failed = false;
    const float s = height / (float)ptr->m_cellHeight;
    for (uint32_t p = 0; p < layout.pageCount; ++p) {
        Coord2u dims = pageDims[p], place = dims;
        if (layout.bandCount == 1) {
            // One band: only the rows in use, from the page's top to the last
            // row an effect draws on (an inverted band is opaque throughout),
            // rounded up to 4.
            const int32_t visible = (int32_t)(layout.row1 - layout.row0);
            int32_t last = lastRow + EffectReach(flags);
            if ((flags & GR_FONT_INVERT) || last >= visible)
                last = visible - 1;
            // Turns a last row into a row count in steps of 4: last row 21 with a glow reaches 23
            // and uses 24 rows, while 24 would use 28. A line with nothing drawn still takes 4.
            const uint32_t used = last >= 0 ? (((uint32_t)last + 4) & ~3u) : 4;
            place.y = used < dims.y ? used : dims.y;
        }
        ImgBltRect rect = {};
        CIGrTexture* texture = pages[p] ? PlacePage(pages[p], dims, place, &rect) : nullptr;
        MemFree(pages[p]);
        if (!texture) {
            // The loop goes on so that the buffers of the remaining pages are freed as well.
            failed = true;
            continue;
        }
        const uint32_t v0 = pageStart[p], v1 = pageStart[p + 1];
        for (uint32_t k = v0; k < v1; ++k) {
            FontVertex& v = vertices[k];
            // For a page 32 rows high of which 24 are placed, a vertex at v 1 moves by 8 rows'
            // worth of height and its v becomes 0.75.
            if (layout.bandCount == 1 && v.v * dims.y > place.y) {
                // The unplaced rows are empty: the quad ends at the placed ones.
                v.y += s * (v.v * dims.y - place.y);
                v.v = (float)place.y / dims.y;
            }
            // Maps page coordinates to sheet coordinates. 1/512 is half a texel of the 256 sheet:
            // odd vertices move left by it and even ones right, while v moves the same way for
            // all.
            v.u = (v.u * dims.x + rect.x0) / SHEET_DIM + ((k & 1) ? -1.0f : 1.0f) / 512;
            v.v = (v.v * dims.y + rect.y0) / SHEET_DIM + 1.0f / 512;
        }
        CHandleObject* layer = texture;
        const uint32_t texOp = 7, texFlags = 0x19A;
        CIGrMaterial* material = IGrMaterialCreate(1, &layer, &texOp, &texFlags, nullptr, nullptr, 0x3E0, 0);
        texture->Release();
        // Four vertices and six indices make a quad, so a page starting at vertex 8 starts at
        // index 12. The geoset gets its vertices from v0 on, so the indices must count from the
        // page's own first vertex.
        const uint32_t i0 = 6 * (v0 / 4), i1 = 6 * (v1 / 4);
        CIGrGeoset* geoset = IGrGeosetCreate(v1 - v0, TEXT_FVF, vertices.Ptr() + v0, i1 - i0, indices.Ptr() + i0, 0);
        // Whichever of the two was made is released here, so materials and geosets stay paired by
        // index.
        if (!material || !geoset) {
            failed = true;
            if (material)
                material->Release();
            if (geoset)
                IGrGeosetRelease(geoset);
            continue;
        }
        materials.Add(material);
        geosets.Add(geoset);
    }
    HGrModel model = failed ? nullptr : IGrModelCreateFrom(geosets.Count(), geosets.Ptr(), materials.Ptr());
    if (model) {
        IGrModelSetSortGroup(model, TEXT_SORT_GROUP);
        IGrModelResetCombinedTransform(model, 0);
    }
    // These references belong to this function and are given back whether or not the model was
    // made.
    for (CIGrMaterial* material : materials)
        material->Release();
    for (CIGrGeoset* geoset : geosets)
        IGrGeosetRelease(geoset);
    return model;
}

void GrFontGetCellSize(HGrFont font, uint32_t* width, uint32_t* height) {
    CIGrFont* ptr = FontFromHandle(font);
    *width = ptr ? ptr->m_cellWidth : 0;
    *height = ptr ? ptr->m_cellHeight : 0;
}

// Frees file data unused for longer than GR_FONT_PURGE_MS; the next lookup reads the file again
// and marks the font dirty. The unsigned difference survives the clock wrapping: 0x10 minus
// 0xFFFFFFF0 is 32 ms. Glyph pointers into a purged range become invalid.
void GrFontPurgeRanges() {
    const uint32_t now = FrameTime();
    for (CIGrFont* font : s_fonts)
        for (FontRange* range : font->m_ranges)
            if (range->state == GR_FONT_RANGE_LOADED && now - range->lastUse > GR_FONT_PURGE_MS) {
                RangeFreeData(range);
                range->state = GR_FONT_RANGE_PURGED;
            }
}

// Marks the end of a frame: reports the sheet count, updates the load tally and renews the frame
// time.
void GrFontEndFrame() {
    const uint32_t sheets = IGrFontGetSheetCount();
    if (sheets)
        IGrPerfCounterAddDirect(GR_COUNTER_FONT_SHEETS, sheets);
    uint32_t n = s_frameCalls;
    if (n > BUSY_FRAME_CALLS) {
        // The first busy frame after a calm spell adds nothing, so a single burst is ignored. With
        // 60 calls in every frame, the second and later frames each add a net 59 and the tally
        // reaches 800 in the fifteenth.
        if (!s_streak)
            n = 0;
        ++s_streak;
    } else if (s_streak) {
        --s_streak;
    }
    s_accumulated += n;
    s_frameCalls = 0;
    const uint32_t now = TimeGetMs();
    if (s_accumulated >= BUSY_ACCUMULATED) {
        // The debug trace writes nothing in release builds.
        s_accumulated = 0;
    } else if (s_frameTimeSet && now - s_frameTime > 100) {
        // More than 100 ms since the last stored time breaks the run, so the tally starts over.
        s_accumulated = 0;
    } else if (s_accumulated) {
        --s_accumulated;
    }
    s_frameTime = now;
    s_frameTimeSet = true;
}

// Loads a range ahead of its first use, or brings back a purged one. An index past the end is
// ignored.
void GrFontLoadRange(HGrFont font, uint32_t rangeIndex) {
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr || rangeIndex >= ptr->m_ranges.Count())
        return;
    RangeLoad(ptr, ptr->m_ranges[rangeIndex]);
}

bool IGrFontGetInfo(HGrFont font, GrFontInfo* info) {
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr)
        return false;
    // Brings the reported values in line with the ranges loaded so far.
    if (ptr->m_dirty)
        RecomputeMetrics(ptr);
    info->rangeCount = ptr->m_ranges.Count();
    memcpy(info->levels, ptr->m_levels, 4);
    info->spacing = ptr->m_spacing;
    info->spaceWidth = ptr->m_spaceWidth;
    info->midLevel = ptr->m_midLevel;
    return true;
}

// The font keeps ownership of the range; an unknown index gives null.
const FontRange* IGrFontGetRange(HGrFont font, uint32_t index) {
    CIGrFont* ptr = FontFromHandle(font);
    return ptr && index < ptr->m_ranges.Count() ? ptr->m_ranges[index] : nullptr;
}

const FontGlyph* IGrFontFindGlyph(HGrFont font, uint32_t ch) {
    CIGrFont* ptr = FontFromHandle(font);
    if (!ptr)
        return nullptr;
    if (ptr->m_dirty)
        RecomputeMetrics(ptr);
    // If the lookup itself loads the range, the font is dirty again and the new glyph's profile is
    // filled in by the next recompute.
    const FontRange* range = nullptr;
    return GlyphLookup(ptr, ch, &range);
}

uint32_t IGrFontGetSheetCount() { return s_cache ? s_cache->sheets.Count() : 0; }
uint32_t IGrFontGetFrameCalls() { return s_frameCalls; }
