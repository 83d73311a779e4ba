// Font range files.  Input: one byte of cell height (plus one), one byte of
// text effects, then the range file.  Its glyphs are entered as a font
// loads them; every accepted glyph gets both spacing profiles and is blitted
// into a band at columns and rows that clip it on every side; the range's
// histogram gives its percentiles, and the band goes through the effect
// converters at every pixel size.
#include "engine/gr/fnt/grglyph.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t cellHeight = input[0] + 1u, effects = input[1];
    // The range file in a block of exactly its size, so a read past it is caught.
    const uint32_t bytes = (uint32_t)(size - 2);
    uint8_t* data = (uint8_t*)malloc(bytes ? bytes : 1);
    memcpy(data, input + 2, bytes);

    CFontGlyphTable table;
    uint32_t firstRefused;
    FontRangeParse(data, bytes, 0x21, 0x10000, 0, cellHeight, false, &table, &firstRefused);

    const uint32_t bandWidth = 64, rows = cellHeight < 256 ? cellHeight : 256;
    static uint8_t band[64 * 256];
    memset(band, 0, sizeof(band));
    for (FontGlyph& glyph : table.Records()) {
        if (!glyph.ch)
            continue;
        FontProfileCompute(data, bytes, &glyph, cellHeight, 128, true);
        FontProfileCompute(data, bytes, &glyph, cellHeight, 0, false);
        const int32_t column = (int32_t)(glyph.ch % 80) - 10;
        FontGlyphBlit(data, bytes, glyph, column, band, bandWidth, bandWidth, glyph.ch % 3, rows);
    }
    uint32_t histogram[256] = {};
    FontHistogramAdd(data, bytes, histogram);
    FontPercentile(histogram, 1, 254, 50);
    FontPercentile(histogram, 0, 255, 95);
    FontMostFrequent(histogram, 1, 254);

    static uint8_t dest[256 * 256 * 4];
    const uint8_t color[4] = {0x30, 0x90, 0xF0, 0xFF}, levels[4] = {0, 96, 192, 255};
    static FontRamp ramp;
    static bool rampBuilt = false;
    if (!rampBuilt) {
        FontRampBuild(&ramp, GR_FORMAT_ARGB4444, color, levels);
        rampBuilt = true;
    }
    const uint32_t bandHeight = rows < 64 ? rows : 64;
    for (uint32_t bpp : {1u, 2u, 4u})
        FontConvert(dest, bandWidth, band, bandWidth, bandHeight, effects, &ramp, bpp);
    table.Free();
    free(data);
    return 0;
}
