#include "vx/ui/game/controls/gmctlsklistmenu.h"

namespace {

constexpr GmCtlSkillMenuEntry s_rarity[] = {{0, 57738, 57739}, {1, 57740, 57741}, {2, 57742, 57743}};
constexpr GmCtlSkillMenuEntry s_twoState[] = {{4, 57749, 57750}, {3, 57747, 57748}};  // off, on
constexpr GmCtlSkillMenuEntry s_sort[] = {{5, 901, 57811},    {6, 57812, 57813},  {7, 57814, 57815},  {2, 59867, 59868},
                                          {8, 57816, 57817},  {9, 57823, 57824},  {10, 57825, 57826}, {11, 57827, 57828}};
constexpr GmCtlSkillMenuEntry s_view[] = {{12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}};
constexpr GmCtlSkillMenuEntry s_sealed[] = {{16, 89072, 89073}, {15, 89070, 89071}};

constexpr uint32_t s_rarityOrder[] = {2, 1, 0};
constexpr uint32_t s_twoStateOrder[] = {0, 1};
constexpr uint32_t s_sortOrder[] = {0, 4, 6, 2, 7, 5, 3, 1};
constexpr uint32_t s_viewOrder[] = {2, 1, 0};
constexpr uint32_t s_sealedOrder[] = {1, 0};

constexpr uint32_t s_enabledCells[] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
constexpr uint32_t SKIN_NEXT_CELL = 4;

template <unsigned N> bool Pick(const GmCtlSkillMenuEntry (&table)[N], uint32_t value, GmCtlSkillMenuEntry* entry) {
    if (value >= N)
        return false;
    *entry = table[value];
    return true;
}

}  // namespace

bool GmCtlSkillMenuGetEntry(uint32_t mode, uint32_t value, GmCtlSkillMenuEntry* entry) {
    GmCtlSkillMenuEntry none = GM_CTL_SKILL_MENU_NONE;
    GmCtlSkillMenuEntry* out = entry ? entry : &none;
    *out = GM_CTL_SKILL_MENU_NONE;
    switch (mode) {
    case GM_CTL_SKILL_MENU_RARITY: return Pick(s_rarity, value, out);
    case GM_CTL_SKILL_MENU_TWO_STATE: return Pick(s_twoState, value != 0, out);
    case GM_CTL_SKILL_MENU_SORT: return Pick(s_sort, value, out);
    case GM_CTL_SKILL_MENU_VIEW: return Pick(s_view, value, out);
    case GM_CTL_SKILL_MENU_SEALED_DECK: return Pick(s_sealed, value, out);
    default: return false;
    }
}

const uint32_t* GmCtlSkillMenuGetOrder(uint32_t mode, unsigned* count) {
    unsigned n = 0;
    const uint32_t* order = nullptr;
    switch (mode) {
    case GM_CTL_SKILL_MENU_RARITY: order = s_rarityOrder, n = 3; break;
    case GM_CTL_SKILL_MENU_TWO_STATE: order = s_twoStateOrder, n = 2; break;
    case GM_CTL_SKILL_MENU_SORT: order = s_sortOrder, n = 8; break;
    case GM_CTL_SKILL_MENU_VIEW: order = s_viewOrder, n = 3; break;
    case GM_CTL_SKILL_MENU_SEALED_DECK: order = s_sealedOrder, n = 2; break;
    default: break;
    }
    if (count)
        *count = n;
    return order;
}

uint32_t GmCtlSkillMenuIconCell(uint32_t icon, bool enabled, uint32_t skinElement) {
    if (!enabled && (icon == 3 || icon == 4))
        return 6;
    if (!enabled && icon <= 2)
        return 11;
    // Other icons have no disabled cell of their own: they keep theirs.
    if (icon >= sizeof(s_enabledCells) / sizeof(*s_enabledCells))
        return 0;
    return s_enabledCells[icon] + (skinElement == SKIN_NEXT_CELL ? 1 : 0);
}

uint32_t GmCtlSkillMenuBackgroundCell(bool enabled, uint32_t skinElement) {
    if (!enabled)
        return 0;
    return skinElement == 1 ? 2 : 1;
}
