/*
 * Holds the attribute table and answers it by attribute index or by profession. The single-value
 * accessors go through AttribRow, which turns a failed bound check into null and so into each
 * accessor's none value. Enumeration walks a second array of pointers to the same rows, sorted by
 * profession during static initialisation, so it needs that step to have run first.
 */
#include "vx/const/constattrib.h"

#include "vx/const/const.h"
#include "vx/const/constindex.h"

// A row's position must equal its attributeId: the accessors index by position, while the
// enumeration answers the stored id.
static const AttribData s_attrib[] = {
    {5, 0, 2078, 2079, 1},     {5, 1, 2080, 2081, 0},     {5, 2, 2082, 2083, 0},
    {5, 3, 2084, 2085, 0},     {4, 4, 2086, 2087, 0},     {4, 5, 2090, 2091, 0},
    {4, 6, 2092, 2093, 1},     {4, 7, 2088, 2089, 0},     {6, 8, 2094, 2095, 0},
    {6, 9, 2096, 2097, 0},     {6, 10, 2100, 2101, 0},    {6, 11, 2102, 2103, 0},
    {6, 12, 2098, 2099, 1},    {3, 13, 2106, 2107, 0},    {3, 14, 2110, 2111, 0},
    {3, 15, 2108, 2109, 0},    {3, 16, 2104, 2105, 1},    {1, 17, 2112, 2113, 1},
    {1, 18, 2114, 2115, 0},    {1, 19, 2116, 2117, 0},    {1, 20, 2118, 2119, 0},
    {1, 21, 2120, 2121, 0},    {2, 22, 2128, 2129, 0},    {2, 23, 2130, 2131, 1},
    {2, 24, 2132, 2133, 0},    {2, 25, 2134, 2135, 0},    {11, 26, 2122, 2123, 0},
    {11, 27, 2124, 2125, 0},   {11, 28, 2126, 2127, 0},   {7, 29, 2138, 2139, 0},
    {7, 30, 2140, 2141, 0},    {7, 31, 2142, 2143, 0},    {8, 32, 2144, 2145, 0},
    {8, 33, 2148, 2149, 0},    {8, 34, 2150, 2151, 0},    {7, 35, 2136, 2137, 1},
    {8, 36, 2146, 2147, 1},    {9, 37, 36640, 36641, 0},  {9, 38, 34005, 34006, 0},
    {9, 39, 36890, 36914, 0},  {9, 40, 36915, 36916, 1},  {10, 41, 36642, 36643, 0},
    {10, 42, 36917, 36918, 0}, {10, 43, 36919, 36920, 0}, {10, 44, 36921, 36922, 1},
    {11, 45, 71982, 71983, 0}, {11, 46, 100257, 100258, 0}, {11, 47, 100261, 100262, 0},
    {11, 48, 100259, 100260, 0}, {11, 49, 100263, 100264, 0}, {11, 50, 100265, 100266, 0},
};
static_assert(arrsize(s_attrib) == CONST_ATTRIBUTES, "attribute count");

// Rows sorted by profession, built before main.
static const AttribData* s_attribByProfession[CONST_ATTRIBUTES];

static uint32_t AttribProfessionKey(const void* row) { return ((const AttribData*)row)->profession; }

void ConstAttribIndexBuild() {
    for (unsigned i = 0; i < CONST_ATTRIBUTES; ++i)
        s_attribByProfession[i] = &s_attrib[i];
    ConstSortRows((const void**)s_attribByProfession, CONST_ATTRIBUTES, AttribProfessionKey);
}

// Initialising this flag is what runs the build; the comma operator drops the call's void result
// and stores true.
static const bool s_attribIndexBuilt = (ConstAttribIndexBuild(), true);

static const AttribData* AttribRow(unsigned index) {
    return CONST_CHECK(index < arrsize(s_attrib)) ? &s_attrib[index] : nullptr;
}

uint32_t ConstAttribGetProfession(unsigned attribute) {
    const AttribData* row = AttribRow(attribute);
    // No row holds profession 0, so 0 comes only from a failed check; attributes of no profession
    // answer 11.
    return row ? row->profession : CHAR_PROFESSION_NONE;
}

uint32_t ConstAttribGetName(unsigned attribute) {
    const AttribData* row = AttribRow(attribute);
    return row ? row->nameText : CONST_TEXT_NONE;
}

uint32_t ConstAttribGetDescription(unsigned attribute) {
    const AttribData* row = AttribRow(attribute);
    return row ? row->descriptionText : CONST_TEXT_NONE;
}

uint32_t ConstAttribGetFlags(unsigned attribute) {
    const AttribData* row = AttribRow(attribute);
    return row ? row->flags : 0;
}

unsigned ConstAttribEnumProfession(unsigned profession, unsigned* cursor) {
    (void)s_attribIndexBuilt;
    // A cursor of 0 means not started, so a binary search finds the first row whose profession is
    // not below the one asked for. Profession 2 lands on 5, after the five rows of profession 1;
    // four calls then leave the cursor at 9.
    if (!*cursor) {
        unsigned lo = 0, hi = CONST_ATTRIBUTES;
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (s_attribByProfession[mid]->profession < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    // The bound is tested first because the cursor is 51 after the last row of profession 11, or
    // straight from the search for a larger profession.
    if (*cursor < CONST_ATTRIBUTES && s_attribByProfession[*cursor]->profession == profession)
        return s_attribByProfession[(*cursor)++]->attributeId;
    return CONST_ATTRIBUTES;
}
