/*
 * Answers the run of hair dyes for a race, sex and profession, and the flags of a single hair
 * colour by its index.
 */
#include "vx/const/constcolorlist.h"

#include "vx/const/gen/constcolorhairdata.inc"

// Professions left out of a row are zero-filled, and a count of 0 means no list. Both sexes share
// the runs: race 0, profession 6 covers colours 39 to 48, and race 1 starts at 49.
static const ColorInfo s_colorInfo[CHAR_COLOR_RACES][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 5}, {20, 11}, {31, 8}, {39, 10}},
    {{0, 0}, {49, 8}, {57, 8}, {65, 5}, {70, 11}, {81, 8}, {89, 10}, {99, 7}, {106, 7}},
    {{0, 0}, {113, 16}, {129, 16}, {145, 16}, {161, 16}, {177, 16}, {193, 16}, {0, 0}, {0, 0}, {209, 16}, {225, 16}},
    {{0, 0}, {241, 2}},
};
static_assert(arrsize(s_hairColor[0]) == CHAR_HAIR_COLORS && arrsize(s_flags) == CHAR_HAIR_COLORS, "hair colours");

const DyeColor* ConstColorHairGet(unsigned race, unsigned sex, unsigned profession, unsigned* count) {
    return ColorListGet(s_colorInfo, s_hairColor, race, sex, profession, count);
}

const uint32_t* ConstColorHairGetFlags(unsigned index) {
    return CONST_CHECK(index < arrsize(s_flags)) ? &s_flags[index] : nullptr;
}
