/*
 * Maps observer-mode category and match type numbers to text ids, with CONST_TEXT_NONE for a
 * number that has no name.
 */
#include "vx/const/const.h"
#include "vx/const/programmer/constguild.h"

static const uint32_t s_categoryName[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};

uint32_t ConstObserveGetCategoryName(unsigned category) {
    return CONST_CHECK(category < arrsize(s_categoryName)) ? s_categoryName[category] : CONST_TEXT_NONE;
}

uint32_t ConstObserveGetTypeName(unsigned matchType) {
    static const uint32_t s_types15[] = {59961, 59960, 59959, 59958, 59957};  // types 15 to 19
    static const uint32_t s_types20[] = {59966, 59965, 59964, 59963, 59962};  // types 20 to 24
    // Types 1 to 13 are consecutive ids, so type 3 gives 2684 + 2 = 2686.
    if (matchType >= 1 && matchType <= 13)
        return 2684 + (matchType - 1);
    if (matchType == 14)
        return 34457;
    if (matchType >= 15 && matchType <= 19)
        return s_types15[matchType - 15];
    if (matchType >= 20 && matchType <= 24)
        return s_types20[matchType - 20];
    // The run resumes here: type 100 follows type 13's 2696. Unknown types fall to the default
    // without a failed check.
    switch (matchType) {
    case 100: return 2697;
    case 101: return 2698;
    case 102: return 31743;
    default: return CONST_TEXT_NONE;
    }
}
