// Items, dyes and item colours.
//
// An item colour is a 32-bit value read with the item's flag word: with
// ITEM_FLAG_DYE_CODED it holds up to four dye indexes in its nibbles (lowest
// first), else five colour-adjustment fields in its low 16 bits.  Either way
// it becomes a colour shift that the texture code applies.  Colour values
// come with items from the server: every value decodes to a shift, never a
// failure.
#pragma once

#include <stdint.h>

constexpr unsigned ITEM_MATERIALS        = 50;
constexpr unsigned ITEM_COLORS           = 14;
constexpr unsigned ITEM_ATTRIBUTES       = 549;
constexpr unsigned ITEM_DESCRIPTIONS     = 355;
constexpr unsigned ITEM_ELEMENTS         = 41;
constexpr unsigned ITEM_BOOKS            = 33;
constexpr unsigned ITEM_FORMULAS         = 1498;
constexpr unsigned ITEM_STARTER_TYPES    = 6;
constexpr unsigned ITEM_PVP_ITEM_COUNT   = 340;
constexpr unsigned ITEM_PVP_UNLOCK_COUNT = 390;
constexpr unsigned ITEM_CREATE_CHOICES   = 8;

constexpr uint32_t ITEM_FLAG_DYE_CODED   = 0x20000000;
constexpr uint32_t ITEM_COLOR_IDENTITY   = 0;       // dye coding: no dye
constexpr uint32_t ITEM_COLOR_UNDYED     = 0xE038;  // bit-field coding: the identity shift
constexpr unsigned ITEM_COLOR_MAX_DYES   = 4;

// Colour-adjustment parameters (identity: 0, 1, 0, 1, 1).
struct ItemColorShift {
    float brightness;  // added
    float contrast;    // scale
    float hue;         // rotation, radians
    float saturation;
    float lightness;
};

// A dye: brightness, contrast, hue, saturation and lightness codes.
struct DyeColor {
    uint8_t brightness, contrast, hue, saturation, lightness;
};

struct ItemElement {
    uint32_t text;
    uint32_t kind;  // 0 to 3
    uint32_t value;
};

constexpr unsigned ITEM_BOOK_TYPES = 4;   // bound book, scroll, album, tablet; 4: no book
constexpr unsigned ITEM_BOOK_PAGES_MAX = 18;
constexpr uint32_t ITEM_BOOK_PAGE_COMPOSITE = 0x1;  // the picture comes from the composite textures
constexpr uint32_t ITEM_BOOK_PAGE_SMALL = 0x2;      // 64 x 64 picture instead of 240 x 330
constexpr uint32_t ITEM_BOOK_PAGE_REMOVABLE = 0x4;  // the page can be taken out
constexpr uint32_t ITEM_BOOK_ART_SECOND = 0x2;      // art kind: the pages carry a second action

struct ItemBookPage {
    int32_t  itemKind;  // definition of the page's item; -1: the book's own page
    uint32_t page;      // 0-based
    uint32_t flags;     // ITEM_BOOK_PAGE_*
    uint32_t fileId;    // picture; 0: none
};

struct ItemBook {
    uint32_t            book;
    uint32_t            type;        // 0 to 4 (ITEM_BOOK_TYPES: none)
    uint32_t            artKind;     // 0 to 3
    uint32_t            titleText;   // CONST_TEXT_NONE or 0: none
    uint32_t            cipherFile;  // the contents' picture; 0: none
    const ItemBookPage* first;       // at most ITEM_BOOK_PAGES_MAX
    const ItemBookPage* end;
};

struct ItemIngredient {
    uint32_t materialKind;
    uint32_t quantity;
    float    value0, value1;
};

struct ItemFormula {
    float                 value;
    uint32_t              cost;
    uint32_t              requirement;  // 0, 1 or 15
    uint32_t              ingredientCount;
    const ItemIngredient* ingredients;
};

constexpr uint32_t ITEM_PVP_FLAG_COMPOSITE_KEY = 0x4;  // the model key is a composite key

struct ItemPvpItem {
    uint32_t        modelKey;
    uint32_t        text;
    uint32_t        itemType;
    uint32_t        small[3];
    uint32_t        flags;
    uint32_t        number;
    const uint32_t* list;
    uint32_t        listCount;
};

// The three categories of the item-creation window.
constexpr uint32_t ITEM_PVP_CATEGORY_A = 0x10000;
constexpr uint32_t ITEM_PVP_CATEGORY_B = 0x100000;
constexpr uint32_t ITEM_PVP_CATEGORY_C = 0x4000000;

struct ItemPvpUnlock {
    uint32_t        modelKey;
    uint32_t        text;
    uint32_t        number0;
    uint32_t        kind;        // 0, 2 or 3
    uint32_t        categories;  // ITEM_PVP_CATEGORY_*
    uint32_t        flags;       // bit 0
    uint32_t        number1;
    uint32_t        sortKey;
    uint32_t        number2;     // 3 or 5
    const uint32_t* list;
    uint32_t        listCount;
};

// Null (or 0) after a failed bound check.
const DyeColor* ConstItemGetDyeColor(unsigned color, unsigned material);
uint32_t ConstItemGetColor(unsigned color);                   // name text id
uint32_t ConstItemColorGetCreateChoice(unsigned choice);      // 0 from choice 8 on: the end
uint32_t ConstItemGetAttribute(unsigned attribute);
uint32_t ConstItemGetDescription(unsigned description);
const ItemElement* ConstItemGetElement(unsigned element);
const ItemBook* ConstItemGetBook(unsigned book);
const ItemFormula* ConstItemGetFormula(unsigned formula);
// Chapter 1 to 5; writes the second value when `second` is not null.
uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second);
const ItemPvpItem* ConstItemPvpGetItem(unsigned index);
const ItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex);
// Tests only: tables of their own (ITEM_PVP_ITEM_COUNT and
// ITEM_PVP_UNLOCK_COUNT rows, kept, not copied); null restores the game's.
void ConstItemPvpTestSetTables(const ItemPvpItem* items, const ItemPvpUnlock* unlocks);

void ConstItemColorToShift(uint32_t value, uint32_t itemFlags, unsigned material, ItemColorShift* shift);
// Dye coding: one dye for values up to 15, else the mix of the dyes in the
// nibbles (0, 14 and 15 are empty; dyes after the fourth are ignored).  No
// dye at all gives the identity shift.  A material of 50 or more reads as 1.
void ConstItemColorUnpack(uint32_t packed, unsigned material, ItemColorShift* shift);
bool ConstItemColorIsPlain(uint32_t value, uint32_t itemFlags);
void ConstDyeToShift(const DyeColor& dye, ItemColorShift* shift);
// The dye's colour as blue, green, red bytes.
void ConstDyeToRgb(const DyeColor& dye, uint8_t bgr[3]);
// Percent shifts (signed bytes) as hue in radians, saturation and lightness.
void ConstColorGetHueShift(int8_t hue, int8_t saturation, int8_t lightness, float* hueOut, float* saturationOut,
                           float* lightnessOut);
