/*
 * Holds a fixed name and an adjustable level for each sound category, both arrays indexed by the
 * same category number. Every function checks the number first, so an unknown category never
 * reaches an array.
 */
#include "vx/const/constsound.h"

namespace {

const wchar_t* const s_names[CONST_SOUND_CATEGORIES] = {
    L"Interface", L"Footsteps", L"Weapons",   L"Impacts",   L"Spells",    L"Voices",   L"Creatures", L"Ambience",
    L"Water",     L"Wind",      L"Fire",      L"Doors",     L"Items",     L"Crowds",   L"Animals",   L"Machinery",
    L"Explosions", L"Emotes",   L"Cinematic", L"Alerts",    L"Music",     L"Props",    L"Misc",
};

// Static storage starts as zeros, so a category that has not been set reads 0, the top of the
// level range.
int32_t s_levels[CONST_SOUND_CATEGORIES];

}  // namespace

const wchar_t* ConstSoundCategoryGetName(unsigned category) {
    return category < CONST_SOUND_CATEGORIES ? s_names[category] : nullptr;
}

int32_t ConstSoundCategoryGetLevel(unsigned category) {
    return category < CONST_SOUND_CATEGORIES ? s_levels[category] : 0;
}

void ConstSoundCategorySetLevel(unsigned category, int32_t level) {
    if (category >= CONST_SOUND_CATEGORIES)
        return;
    s_levels[category] = level < CONST_SOUND_LEVEL_MIN   ? CONST_SOUND_LEVEL_MIN
                         : level > CONST_SOUND_LEVEL_MAX ? CONST_SOUND_LEVEL_MAX
                                                         : level;
}
