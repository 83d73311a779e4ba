/*
 * Holds the constant tables for streak classes and music selections and looks entries up by index,
 * each with its own answer to an index out of range.
 */
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

// Columns follow StreakClass. Row 3, for example, has hue 19, saturation 0, lightness -10 and
// level 128.
static const StreakClass s_streakClass[] = {
    {0, 0.0f, 0, 0, 0, 0, 0},
    {128, 0.1f, 0, 0, -100, 100, 32},
    {128, 0.1f, 0, 0, -100, 100, 64},
    {128, 0.3f, 0, 19, 0, -10, 128},
    {128, 0.3f, 0, 6, 50, 10, 128},
    {128, 0.2f, 9192, 35, 10, 30, 192},
    {128, 0.2f, 9192, 0, 0, 0, 192},
    {128, 0.2f, 85014, 91, 4, -7, 192},
    {128, 0.2f, 85014, 39, 98, 0, 192},
    {128, 1.5f, 9192, -120, -120, -120, 200},
    {128, 0.5f, 0, 46, 20, 125, 100},
    {128, 1.0f, 9192, -2, 120, 120, 128},
};
static_assert(arrsize(s_streakClass) == CONST_STREAK_CLASSES, "trail classes");

// The pointer refers to the static table, so the caller must not free it.
const StreakClass* ConstStreakGetClass(unsigned index) {
    return CONST_CHECK(index < arrsize(s_streakClass)) ? &s_streakClass[index] : nullptr;
}

static const uint32_t s_musicTrack[] = {
    0x3060A72D, 0x30000644, 0xDEC204ED, 0x301455B5, 0x8F9F524F, 0x38971ACC, 0x38AD32DA, 0x746F4345,
    0x8F7126FE, 0x9CF5CEBB, 0x30028B4E, 0xF87CE8BA, 0x36E8942E, 0x30034C44, 0x30079165, 0x300BD686,
    0x36F128D3, 0x3FC40204, 0x4896DB35, 0x5169B466, 0x5A3C8D97, 0x5443E1CD, 0x3000074B,
};
static_assert(arrsize(s_musicTrack) == CONST_MUSIC, "music selections");

void ConstMusicGet(unsigned index, uint32_t* state, uint32_t* trackSelector) {
    // Out of range is answered with zeros and no check. Otherwise indexes 0 to 21 get state 4,
    // while the last, 22, gets state 0 but keeps its selector.
    if (index >= CONST_MUSIC) {
        *state = 0;
        *trackSelector = 0;
        return;
    }
    *state = index < CONST_MUSIC - 1 ? 4 : 0;
    *trackSelector = s_musicTrack[index];
}
