/*
 * Serves PvP item and unlock rows through two table pointers that start at the generated data and
 * that tests can redirect.
 */
#include "vx/const/constitem.h"

#include "vx/const/const.h"

#include "vx/const/gen/constitempvpdata.inc"

static_assert(arrsize(s_pvpItem) == ITEM_PVP_ITEM_COUNT, "PvP item count");
static_assert(arrsize(s_pvpUnlock) == ITEM_PVP_UNLOCK_COUNT, "PvP unlock count");

namespace {
const ItemPvpItem*   s_items = s_pvpItem;
const ItemPvpUnlock* s_unlocks = s_pvpUnlock;
}  // namespace

const ItemPvpItem* ConstItemPvpGetItem(unsigned index) {
    return CONST_CHECK(index < ITEM_PVP_ITEM_COUNT) ? &s_items[index] : nullptr;
}

const ItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex) {
    return CONST_CHECK(unlockIndex < ITEM_PVP_UNLOCK_COUNT) ? &s_unlocks[unlockIndex] : nullptr;
}

void ConstItemPvpTestSetTables(const ItemPvpItem* items, const ItemPvpUnlock* unlocks) {
    // Each table is switched on its own. The getters keep their fixed bounds, so a replacement
    // must have the full row count and outlive its use.
    s_items = items ? items : s_pvpItem;
    s_unlocks = unlocks ? unlocks : s_pvpUnlock;
}
