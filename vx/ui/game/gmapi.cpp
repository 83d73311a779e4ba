#include "vx/ui/game/gmapi.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t ITEM_FLAG_KIND_A     = 0x10000;
constexpr uint32_t ITEM_FLAG_KIND_B     = 0x100000;
constexpr uint32_t ITEM_FLAG_KIND_FIXED = 0x4000000;
constexpr uint32_t ITEM_KIND_FIXED      = 39906;

// Per item type: the text with flag A, the text with flag B; the general
// kinds fall back to B's text with neither flag.
struct ItemKind {
    uint32_t type;
    uint32_t withA, withB;
    bool     bWithoutFlags;
};
const ItemKind s_kinds[] = {
    {0, 53717, 8629, true},   {4, 53717, 8629, true},   {7, 53717, 8629, true},    {13, 53717, 8629, true},
    {16, 53717, 8629, true},  {19, 53717, 8629, true},  {2, 8624, 8636, false},    {5, 8625, 8637, false},
    {12, 0, 39659, false},    {15, 8626, 8638, false},  {22, 0, 39660, false},     {24, 0, 39661, false},
    {26, 8627, 8639, false},  {27, 8628, 8640, false},  {32, 21694, 21697, false}, {35, 39535, 39539, false},
    {36, 39536, 39540, false},
};

}  // namespace

float GmTextGetDisplaySeconds(const wchar_t* text) {
    if (!ALWAYS_TEXT(text, "text"))
        return 1.0f;
    return 1.0f + 0.075f * (float)StrLen(text);
}

uint32_t GmItemGetKindTextId(uint32_t itemType, uint32_t itemFlags) {
    if (itemFlags & ITEM_FLAG_KIND_FIXED)
        return ITEM_KIND_FIXED;
    for (const ItemKind& k : s_kinds) {
        if (k.type != itemType)
            continue;
        if ((itemFlags & ITEM_FLAG_KIND_A) && k.withA)
            return k.withA;
        if ((itemFlags & ITEM_FLAG_KIND_B) || k.bWithoutFlags)
            return k.withB;
        return GM_ITEM_KIND_NONE;
    }
    return GM_ITEM_KIND_NONE;
}
