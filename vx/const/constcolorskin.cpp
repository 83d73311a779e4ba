/*
 * Finds the skin colours open to a race and profession, plus a flag word for each colour.
 */
#include "vx/const/constcolorlist.h"

#include "vx/const/gen/constcolorskindata.inc"

// Each pair is a first index and a count: {8, 7} covers entries 8 to 14, so the next starts at 15.
// A count of 0 means no colours.
static const ColorInfo s_colorInfo[CHAR_COLOR_RACES][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 7}, {22, 7}, {29, 6}, {35, 9}},
    {{0, 0}, {44, 7}, {51, 7}, {58, 6}, {64, 6}, {70, 6}, {76, 6}, {82, 6}, {88, 7}},
    {{0, 0}, {95, 8}, {103, 8}, {111, 8}, {119, 8}, {127, 8}, {135, 8}, {0, 0}, {0, 0}, {143, 8}, {151, 8}},
    {{0, 0}, {159, 2}},
};
static_assert(arrsize(s_skinColor[0]) == CHAR_SKIN_COLORS && arrsize(s_flags) == CHAR_SKIN_COLORS, "skin colours");

const DyeColor* ConstColorSkinGet(unsigned race, unsigned sex, unsigned profession, unsigned* count) {
    return ColorListGet(s_colorInfo, s_skinColor, race, sex, profession, count);
}

const uint32_t* ConstColorSkinGetFlags(unsigned index) {
    return CONST_CHECK(index < arrsize(s_flags)) ? &s_flags[index] : nullptr;
}
