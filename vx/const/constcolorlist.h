// The hair and skin colour lists share their layout: per race and profession
// the (first, count) of a run of dyes in each sex's list.
#pragma once

#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constchar.h"

struct ColorInfo {
    uint16_t first, count;
};

template <unsigned N>
const DyeColor* ColorListGet(const ColorInfo (&s_colorInfo)[CHAR_COLOR_RACES][CHAR_PROFESSIONS],
                             const DyeColor (&colors)[CHAR_APPEARANCE_SEXES][N], unsigned race, unsigned sex,
                             unsigned profession, unsigned* count) {
    *count = 0;
    if (!CONST_CHECK(race < arrsize(s_colorInfo)) || !CONST_CHECK(profession < arrsize(s_colorInfo[0])) ||
        !CONST_CHECK(sex <= 1))
        return nullptr;
    const ColorInfo& info = s_colorInfo[race][profession];
    if (!info.count)
        return nullptr;  // no list: no colour
    *count = info.count;
    return &colors[sex][info.first];
}
