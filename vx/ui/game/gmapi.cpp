#include "vx/ui/game/gmapi.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"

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

// The display types of the maps that open later.
constexpr uint32_t MAP_GATED = 38, MAP_GATED_OPEN = 5, MAP_LOCKED = 10;
constexpr uint32_t MAP_GATE_KEYS[] = {116, 117, 118};
constexpr uint32_t MAP_FLAG_LOCKABLE = 0x100;
constexpr uint32_t LOCKABLE_WORLDS[] = {4, 5};
constexpr uint32_t QUEST_NEVER_LOCKS = 1440;  // a map it opens is never shown locked
// The completed-map arrays of the two modes; an array shorter than this
// has not been sent whole and counts for nothing.
constexpr unsigned COMPLETED_ARRAYS[] = {1, 3};
constexpr unsigned PROGRESS_WORDS_MIN = 4;

bool Completed(uint32_t mapId, bool whole) {
    for (unsigned n : COMPLETED_ARRAYS) {
        const CBitArray& bits = CharCliCompletionBitsGet(n);
        if ((!whole || bits.WordCount() >= PROGRESS_WORDS_MIN) && bits.Test(mapId))
            return true;
    }
    return false;
}

}  // namespace

uint32_t GmMissionGetDisplayType(uint32_t mapId) {
    const MissionClientData* row = mapId < CONST_MAPS ? ConstMissionGetClientData(mapId) : nullptr;
    if (!row)
        return 0;
    if (mapId == MAP_GATED) {
        for (uint32_t key : MAP_GATE_KEYS)
            if (!Completed(key, true))
                return MAP_LOCKED;
        return MAP_GATED_OPEN;
    }
    const bool lockableWorld = row->regionKind == LOCKABLE_WORLDS[0] || row->regionKind == LOCKABLE_WORLDS[1];
    const uint32_t quest = row->carried3;
    if (lockableWorld && (row->flags & MAP_FLAG_LOCKABLE) && !Completed(mapId, false) && quest != QUEST_NEVER_LOCKS &&
        !CharCliQuestGetCompletedBits().Test(quest))
        return MAP_LOCKED;
    return row->mapType;
}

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
