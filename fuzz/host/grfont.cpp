// What the frame system's fonts need of the graphics core on the host: a
// font of fixed-width cells (every code unit one cell wide, the pen of the
// real fonts aside) that measures like the real one and builds no models.
#include "engine/gr/fnt/grfont.h"

#include "base/rtl/err.h"

#include <math.h>

namespace {

class HostFont : public CHandleObject {
public:
    uint32_t cellWidth = 0, cellHeight = 0;
};

HostFont* FontOf(HGrFont font) { return static_cast<HostFont*>(HandleGetObject(font, GR_FONT_KEY)); }

}  // namespace

HGrFont GrFontCreate(bool, uint32_t cellWidth, uint32_t cellHeight) {
    auto* font = new HostFont;
    font->cellWidth = cellWidth;
    font->cellHeight = cellHeight > FONT_MAX_CY ? FONT_MAX_CY : cellHeight;
    return (HGrFont)HandleCreate(font, "HGrFont", GR_FONT_KEY);
}

HGrFont GrFontCreateDefault() { return GrFontCreate(false, 18, 21); }

void GrFontAddRange(HGrFont font, uint32_t, uint32_t, const wchar_t*) { ASSERT(FontOf(font)); }

void GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t count, float widthLimit, float height,
                       uint32_t, uint32_t* chars, float* width) {
    HostFont* ptr = FontOf(font);
    ASSERT(text && height > 0 && (chars || width));
    uint32_t n = 0;
    double pixels = 0;
    if (ptr && ptr->cellHeight) {
        const double limit = (double)widthLimit * ptr->cellHeight / height;
        while (n < count && text[n] && pixels + ptr->cellWidth <= limit) {
            pixels += ptr->cellWidth;
            ++n;
        }
    }
    if (chars)
        *chars = n;
    if (width)
        *width = ptr && ptr->cellHeight ? (float)(pixels * height / ptr->cellHeight) : 0;
}

HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t count, float height, float, float, float,
                          const GrFontRect&, const uint8_t color[4], uint32_t) {
    ASSERT(FontOf(font) && text && height > 0 && color);
    for (uint32_t i = 0; i < count; ++i)
        (void)text[i];  // every code unit handed over must be readable
    return nullptr;
}

void GrFontGetCellSize(HGrFont font, uint32_t* width, uint32_t* height) {
    HostFont* ptr = FontOf(font);
    *width = ptr ? ptr->cellWidth : 0;
    *height = ptr ? ptr->cellHeight : 0;
}
