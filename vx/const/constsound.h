// The sound categories the developer sound dialog tunes: a name and a level
// each, in hundredths of a decibel (-4000 to 0), kept while the program runs.
#pragma once

#include <stdint.h>

constexpr unsigned CONST_SOUND_CATEGORIES = 23;
constexpr int32_t  CONST_SOUND_LEVEL_MIN = -4000;
constexpr int32_t  CONST_SOUND_LEVEL_MAX = 0;

// Null past the last category.
const wchar_t* ConstSoundCategoryGetName(unsigned category);
// 0 past the last category.
int32_t        ConstSoundCategoryGetLevel(unsigned category);
// Clamped to the level range; ignored past the last category.
void           ConstSoundCategorySetLevel(unsigned category, int32_t level);
