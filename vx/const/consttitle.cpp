/*
 * Looks up title and feat rows in two constant tables by row number. The getters differ on a bad
 * index: ConstTitleGetClientData answers with a placeholder row, so its result is never null,
 * while ConstFeatGet returns null and the caller must test for it.
 */
#include "vx/const/consttitle.h"

#include "vx/const/const.h"

// Each id equals its row's position, because the lookup goes by position and does not search the
// ids; a new title goes at the end, and CONST_TITLES grows with it.
static const TitleClientData s_titleClientData[] = {
    {0, 16419},  {1, 27516},  {2, 27524},  {3, 32056},  {4, 32071},  {5, 32086},  {6, 32095},
    {7, 32104},  {8, 32109},  {9, 32119},  {10, 32125}, {11, 32129}, {12, 32139}, {13, 32149},
    {14, 32153}, {15, 39320}, {16, 39328}, {17, 51047}, {18, 51149}, {19, 51158}, {20, 53240},
    {21, 55298}, {22, 57300}, {23, 57716}, {24, 58718}, {25, 58722}, {26, 58727}, {27, 58731},
    {28, 58736}, {29, 58740}, {30, 58744}, {31, 58748}, {32, 58752}, {33, 58756}, {34, 57731},
    {35, 61734}, {36, 61738}, {37, 61742}, {38, 70085}, {39, 70098}, {40, 70111}, {41, 70124},
    {42, 72137}, {43, 81193}, {44, 82604}, {45, 84011}, {46, 84021}, {47, 88535},
};
static_assert(arrsize(s_titleClientData) == CONST_TITLES, "title count");

// Its id is CONST_TITLES, one past the last real title, so it matches no row.
static const TitleClientData s_titleNone = {CONST_TITLES, CONST_TEXT_NONE};

static const FeatData s_featData[] = {
    {0, 3, CONST_TEXT_NONE, 10}, {1, 272, 32475, 50},  {2, 230, 32476, 50},  {3, 273, 32474, 50},
    {4, 234, 32477, 50},         {5, 274, 32473, 50},  {6, 545, 40966, 50},  {7, 554, 40968, 50},
    {8, 555, 40970, 50},         {9, 467, 58567, 100}, {10, 467, 58567, 100}, {11, 37, 62388, 50},
    {12, 868, 97484, 100},
};
static_assert(arrsize(s_featData) == CONST_FEATS, "feat count");

const TitleClientData* ConstTitleGetClientData(unsigned index) {
    return CONST_CHECK(index < arrsize(s_titleClientData)) ? &s_titleClientData[index] : &s_titleNone;
}

const FeatData* ConstFeatGet(unsigned index) {
    return CONST_CHECK(index < arrsize(s_featData)) ? &s_featData[index] : nullptr;
}
