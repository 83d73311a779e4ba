// Text models: microseconds per GrFontBuildModel for a 40-character line of
// the built-in font (18 x 21 cells), whole and with its left half clipped
// away; and the band rasterisation alone, glyphs expanded straight into the
// band from their coding against decoding each whole glyph into a scratch
// bitmap and copying its visible part.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "engine/gr/fnt/grfontint.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

volatile uint32_t s_sink;

// The naive blit: every pixel of the glyph decoded, then the visible ones copied.
void NaiveBlit(const uint8_t* data, uint32_t bytes, const FontGlyph& glyph, int32_t c0, uint8_t* band,
               uint32_t pitch, uint32_t bandWidth, uint32_t r0, uint32_t r1) {
    static uint8_t scratch[128 * 128];
    const uint32_t w = FontGlyphWidth(glyph), h = FontGlyphHeight(glyph);
    CFontGlyphReader reader;
    if (!reader.Open(data, bytes, glyph.offset))
        return;
    for (uint32_t i = 0; i < w * h; ++i)
        reader.ReadPixel(&scratch[i]);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = glyph.top + y;
        if (row < r0 || row >= r1)
            continue;
        for (uint32_t x = 0; x < w; ++x) {
            const int32_t col = c0 + (int32_t)x;
            if (col < 0 || col >= (int32_t)bandWidth)
                continue;
            uint8_t& out = band[(row - r0) * pitch + col];
            if (out < scratch[y * w + x])
                out = scratch[y * w + x];
        }
    }
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContext* saved = PropContextGet();
    PropContextSet(context);

    const wchar_t* line = L"The quick brown fox jumps over 13 lazy dogs";  // the first 40 are measured
    const uint32_t count = 40;
    const GrFontRect wide = {-1e5f, -1e5f, 1e5f, 1e5f}, half = {180, -1e5f, 1e5f, 1e5f};
    const uint8_t color[4] = {0x30, 0x90, 0xF0, 0xFF};
    HGrFont font = GrFontCreateDefault();
    for (const GrFontRect* clip : {&wide, &half}) {
        double seconds = BenchSecondsPerCall([&](unsigned i) {
            HGrModel model = GrFontBuildModel(font, line, count, 21, 0, 0, 0, *clip, color, i & 1 ? (uint32_t)GR_FONT_SHADOW : 0u);
            s_sink = s_sink + (model != nullptr);
        });
        printf("GrFontBuildModel, 40 characters at 18 x 21%s: %.1f us a line\n",
               clip == &wide ? "" : ", left half clipped", seconds * 1e6);
    }
    HandleClose(font);

    // The rasterisation of one band: 40 glyphs at 9-pixel steps into a 512 x
    // 32 band, all rows and then only rows 8 to 15.
    CFontGlyphTable table;
    uint32_t firstRefused;
    FontRangeParse(g_fontBuiltinData, g_fontBuiltinBytes, FONT_BUILTIN_FIRST, 0x7F, 0, FONT_BUILTIN_CY, true, &table,
                   &firstRefused);
    std::vector<const FontGlyph*> glyphs;
    for (uint32_t i = 0; i < count; ++i)
        if (const FontGlyph* g = table.Find(line[i]))
            glyphs.push_back(g);
    static uint8_t band[512 * 32];
    for (uint32_t rows : {FONT_BUILTIN_CY, 8u}) {
        const uint32_t r0 = rows == FONT_BUILTIN_CY ? 0 : 8, r1 = r0 + rows;
        double direct = BenchSecondsPerCall([&](unsigned) {
            memset(band, 0, sizeof(band));
            for (size_t k = 0; k < glyphs.size(); ++k)
                FontGlyphBlit(g_fontBuiltinData, g_fontBuiltinBytes, *glyphs[k], (int32_t)(9 * k), band, 512, 512, r0, r1);
            s_sink = s_sink + band[100];
        });
        double naive = BenchSecondsPerCall([&](unsigned) {
            memset(band, 0, sizeof(band));
            for (size_t k = 0; k < glyphs.size(); ++k)
                NaiveBlit(g_fontBuiltinData, g_fontBuiltinBytes, *glyphs[k], (int32_t)(9 * k), band, 512, 512, r0, r1);
            s_sink = s_sink + band[100];
        });
        printf("band of 40 glyphs, %2u rows: from the coding %.2f us, whole glyphs decoded first %.2f us\n", rows,
               direct * 1e6, naive * 1e6);
    }
    table.Free();

    PropContextSet(saved);
    PropContextDestroy(context);
    return 0;
}
