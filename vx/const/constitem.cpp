/*
 * Read-only lookups for items: dyes, colour names, attributes, descriptions, elements, books,
 * formulas and starter items. Each getter checks its index and then reads one static table, with
 * the asserts tying table sizes to the header's constants. Text lookups fail with CONST_TEXT_NONE,
 * pointer lookups with null, and starter and creation choices with 0.
 */
#include "vx/const/constitem.h"

#include "vx/const/const.h"

#include "vx/const/gen/constitemdata.inc"

static const uint32_t s_itemColorName[] = {2156, 2157, 2158, 2159, 2160, 2161, 2162,
                                           2163, 2164, 2165, 2166, 53231, 53649, 92318};
static_assert(arrsize(s_itemColorName) == ITEM_COLORS, "colour names");

// In the order character creation offers them.
static const uint32_t s_createChoice[] = {9, 2, 3, 4, 5, 6, 7, 8};
static_assert(arrsize(s_createChoice) == ITEM_CREATE_CHOICES, "creation choices");

// The table is indexed by material first, the reverse of the parameter order in
// ConstItemGetDyeColor.
static_assert(arrsize(s_dyeColor) == ITEM_MATERIALS && arrsize(s_dyeColor[0]) == ITEM_COLORS, "dye table");
static_assert(arrsize(s_itemAttribute) == ITEM_ATTRIBUTES, "attribute count");
static_assert(arrsize(s_itemDescription) == ITEM_DESCRIPTIONS, "description count");
static_assert(arrsize(s_itemElement) == ITEM_ELEMENTS, "element count");
static_assert(arrsize(s_itemBook) == ITEM_BOOKS, "book count");
static_assert(arrsize(s_itemFormula) == ITEM_FORMULAS, "formula count");
static_assert(arrsize(s_starterItem) == MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * CHAR_PROFESSIONS, "starters");
// Both starter tables are read with one index, so they must keep the same length and row order.
static_assert(arrsize(s_starterSecond) == arrsize(s_starterItem), "starters");

const DyeColor* ConstItemGetDyeColor(unsigned color, unsigned material) {
    if (!CONST_CHECK(color < ITEM_COLORS) || !CONST_CHECK(material < ITEM_MATERIALS))
        return nullptr;
    return &s_dyeColor[material][color];
}

uint32_t ConstItemGetColor(unsigned color) {
    return CONST_CHECK(color < ITEM_COLORS) ? s_itemColorName[color] : CONST_TEXT_NONE;
}

uint32_t ConstItemColorGetCreateChoice(unsigned choice) {
    // A plain comparison without CONST_CHECK, because callers may count upwards until the 0 that
    // ends the list.
    return choice < ITEM_CREATE_CHOICES ? s_createChoice[choice] : 0;
}

uint32_t ConstItemGetAttribute(unsigned attribute) {
    return CONST_CHECK(attribute < ITEM_ATTRIBUTES) ? s_itemAttribute[attribute] : CONST_TEXT_NONE;
}

uint32_t ConstItemGetDescription(unsigned description) {
    return CONST_CHECK(description < ITEM_DESCRIPTIONS) ? s_itemDescription[description] : CONST_TEXT_NONE;
}

const ItemElement* ConstItemGetElement(unsigned element) {
    return CONST_CHECK(element < ITEM_ELEMENTS) ? &s_itemElement[element] : nullptr;
}

const ItemBook* ConstItemGetBook(unsigned book) {
    return CONST_CHECK(book < ITEM_BOOKS) ? &s_itemBook[book] : nullptr;
}

const ItemFormula* ConstItemGetFormula(unsigned formula) {
    return CONST_CHECK(formula < ITEM_FORMULAS) ? &s_itemFormula[formula] : nullptr;
}

uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second) {
    // Cleared before the checks, so a failed call still leaves a defined value.
    if (second)
        *second = 0;
    if (!CONST_CHECK(chapter) || !CONST_CHECK(chapter <= MISSION_CHAPTER_COUNT) ||
        !CONST_CHECK(profession < CHAR_PROFESSIONS) || !CONST_CHECK(type < ITEM_STARTER_TYPES))
        return 0;
    // Chapters count from 1, hence the check for 0 above. Professions vary fastest, then types,
    // then chapters: chapter 2, type 1, profession 3 gives (1 * 6 + 1) * CHAR_PROFESSIONS + 3.
    unsigned index = ((chapter - 1) * ITEM_STARTER_TYPES + type) * CHAR_PROFESSIONS + profession;
    if (second)
        *second = s_starterSecond[index];
    return s_starterItem[index];
}
