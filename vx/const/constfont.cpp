/*
 * Serves font ranges, font rows and text styles from generated tables. Ranges and styles are
 * returned straight from static data, while font rows are assembled once, on the first valid
 * request, by joining extents with file ids and turning those ids into paths. The returned
 * pointers refer to static storage, so callers don't free them.
 */
#include "vx/const/constfont.h"

#include "base/rtl/file.h"
#include "vx/const/const.h"

namespace {

constexpr unsigned FONTS_PER_SET = 8;
constexpr unsigned FONT_SCALES   = 3;

struct FontExtentRow {
    uint32_t fontSet;
    uint32_t scale;
    uint32_t extent[FONTS_PER_SET][2];
};

#include "vx/const/constfontdata.inc"
static_assert(arrsize(s_fontExtent) * FONTS_PER_SET == CONST_FONTS, "a font row per set, scale and font");
static_assert(arrsize(s_textStyle) == CONST_TEXT_STYLES, "text styles");

const uint32_t s_fontFileId[][CONST_FONT_RANGES] = {
#include "vx/const/gen/constfontfiledata.inc"
};
static_assert(arrsize(s_fontFileId) == CONST_FONTS, "font files per row");

// The flagged font: font 2 of the Korean set.
constexpr uint32_t FLAGGED_SET  = 1;
constexpr uint32_t FLAGGED_FONT = 2;

// The rows with their file paths, made on first use.
struct FontTable {
    // The file pointers in font point into path of this same object, so a copied table would still
    // refer to the original's buffers.
    ConstFont font[CONST_FONTS];
    wchar_t   path[CONST_FONTS][CONST_FONT_RANGES][3];

    FontTable() {
        for (unsigned row = 0; row < CONST_FONTS; ++row) {
            // One extent row covers the eight fonts of a set and scale. Row 26 gives extent row 3
            // and font 2: the second set at its first scale.
            const FontExtentRow& extents = s_fontExtent[row / FONTS_PER_SET];
            ConstFont& f = font[row];
            f.fontSet = extents.fontSet;
            f.scale = extents.scale;
            f.font = row % FONTS_PER_SET;
            f.flag = f.fontSet == FLAGGED_SET && f.font == FLAGGED_FONT;
            f.extent[0] = extents.extent[f.font][0];
            f.extent[1] = extents.extent[f.font][1];
            for (unsigned range = 0; range < CONST_FONT_RANGES; ++range) {
                uint32_t id = s_fontFileId[row][range];
                f.file[range] = nullptr;
                // File id 0 means the range has no file, and its pointer stays null.
                if (!id)
                    continue;
                FileIdToPath(id, path[row][range]);
                f.file[range] = path[row][range];
            }
        }
    }
};

const FontTable& Fonts() {
    static const FontTable s_font;
    return s_font;
}

}  // namespace

const ConstFontRange* ConstFontGetRanges() { return s_fontRange; }

const ConstFont* ConstFontGet(unsigned index) {
    if (!CONST_CHECK_TEXT(index < CONST_FONTS, "index < arrsize(s_font)"))
        return nullptr;
    return &Fonts().font[index];
}

const ConstTextStyle* ConstTextStyleGet(unsigned index) {
    if (!CONST_CHECK(index < arrsize(s_textStyle)))
        return nullptr;
    return &s_textStyle[index];
}
