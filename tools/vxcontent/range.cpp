// Staged glyph ranges against the coverage the font tool rasterised, through
// the program's own glyph decoder.
#include "tools/vxcontent/content.h"

#include "engine/gr/fnt/grglyph.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

// "%#x" puts 0x before the digits, except for zero, which prints as plain 0; the longest text,
// 0xffffffff, takes 11 of the 16 characters with its terminator.
std::string HexOf(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%#x", v);
    return text;
}

}  // namespace

bool ContentRangeCheck(const std::vector<uint8_t>& range, const std::vector<uint8_t>& pixels, uint32_t first,
                       uint32_t term, uint32_t cellHeight, std::string* error) {
    const uint8_t* data = range.data();
    const uint32_t bytes = (uint32_t)range.size();
    // The height limit of 128 matches the rows of the band below, and term above first keeps term
    // - first from wrapping.
    if (range.size() > 0x7FFFFFFF || term <= first || !cellHeight || cellHeight > 128) {
        *error = "the range is not one the decoder takes";
        return false;
    }
    // The font's own reader first: every character of the range, none refused.
    CFontGlyphTable table;
    uint32_t firstRefused = 0;
    uint32_t refused = FontRangeParse(data, bytes, first, term, 0, cellHeight, true, &table, &firstRefused);
    uint32_t found = 0;
    for (uint32_t ch = first; ch < term; ++ch)
        found += table.Find(ch) ? 1 : 0;
    if (refused || found != term - first) {
        *error = "the decoder took " + std::to_string(found) + " of " + std::to_string(term - first) + " glyphs (" +
                 std::to_string(refused) + " refused)";
        return false;
    }
    // Then each glyph's pixels through the blit against the rasterised coverage.
    std::vector<uint8_t> band(128 * 128);
    size_t at = 0;
    uint32_t offset = 0;
    for (uint32_t ch = first; ch < term; ++ch) {
        std::string which = "glyph " + HexOf(ch);
        if (at + 3 > pixels.size()) {
            *error = which + ": the coverage file ends early";
            return false;
        }
        // Each glyph's record is three header bytes and then w * h coverage bytes. Width and
        // height are stored less one: 2, 7, 9 mean top 2, width 8, height 10.
        const uint32_t top = pixels[at], w = pixels[at + 1] + 1u, h = pixels[at + 2] + 1u;
        at += 3;
        FontGlyph glyph;
        bool bad = false;
        uint32_t length = FontGlyphRead(data, bytes, offset, 0, cellHeight, &glyph, &bad);
        // The header must agree before any pixel is compared: top + h within the cell bounds the
        // band's rows, and the last test bounds the reads of the coverage.
        if (!length || bad || glyph.top != top || FontGlyphWidth(glyph) != w || FontGlyphHeight(glyph) != h ||
            top + h > cellHeight || at + (size_t)w * h > pixels.size()) {
            *error = which + ": its header differs from the rasterised glyph";
            return false;
        }
        // Cleared for each glyph, so coverage left by the one before cannot pass for this one's.
        std::fill(band.begin(), band.end(), 0);
        FontGlyphBlit(data, bytes, glyph, 0, band.data(), 128, 128, 0, cellHeight);
        for (uint32_t y = 0; y < h; ++y) {
            // Band rows are 128 apart, coverage rows are packed at w: with top 2, row 3 starts at
            // band[640] and at + 3 * w.
            if (memcmp(&band[(top + y) * 128], &pixels[at + y * w], w)) {
                *error = which + ": row " + std::to_string(y) + " differs from the rasterised coverage";
                return false;
            }
        }
        at += (size_t)w * h;
        offset += length;
    }
    // Both inputs must end exactly at the last glyph; bytes left over in either fail the check.
    if (offset != bytes || at != pixels.size()) {
        *error = "the range holds more than its characters";
        return false;
    }
    return true;
}
