// Items arriving in bags while the item windows are open: the inventory
// (its open bag), the account storage (four panes of 20, the first shown)
// and the all-bags view (bags 0 to 3), about 150 slots in all.  Each round
// places an item in every free slot of carried bags 1 to 3 and of the shown
// storage pane, one UI_MSG_BAG_ITEM_ADDED each, then a frame; the items are
// taken out again outside the timing.  Per message: the time with the
// windows against the item client's own handling of the same placements
// with no window open (the ratio), and the slot images repainted (goal 1:
// only the slot that took the item).  The bench has no data archive; the
// device's commands are dropped.
#include "benchitem.h"
#include "benchtime.h"
#include "benchui.h"

#include "vx/ui/game/item/inv.h"
#include "vx/uimsg/uimsg.h"

#include <chrono>
#include <vector>

#include <stdio.h>

namespace {

constexpr uint32_t INVENTORY = 9;
constexpr uint32_t TYPE_PLAIN = 5;
constexpr unsigned STORAGE_PANES = 4, STORAGE_SLOTS = 20;
constexpr uint32_t PREF_OPEN_BAG = 9;

// Carried bag slot 0 to 3 and their sizes; bag ids are 100 + bag slot.
constexpr uint32_t CARRIED_SLOTS[] = {20, 10, 10, 15};

struct Target {
    uint32_t bagId, slot;
};

void MakeItem(uint32_t item) { BenchItemMake(item, TYPE_PLAIN); }

// The player's inventory: four carried bags, four storage panes, a few
// items in each so the windows show a lived-in inventory.
void MakeInventory() {
    ItemCliSrvInventoryCreate(INVENTORY, 0);
    for (uint32_t bag = 0; bag < 4; ++bag)
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, bag, 100 + bag, CARRIED_SLOTS[bag], 0);
    for (uint32_t pane = 0; pane < STORAGE_PANES; ++pane)
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_STORAGE, ITEM_BAG_SLOT_STORAGE_FIRST + pane,
                         100 + ITEM_BAG_SLOT_STORAGE_FIRST + pane, STORAGE_SLOTS, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, 99, ITEM_EQUIP_SLOTS, 0);
    uint32_t item = 1;
    for (uint32_t bag = 0; bag < 4; ++bag)
        for (uint32_t slot = 0; slot < 3; ++slot, ++item) {
            MakeItem(item);
            ItemCliSrvItemPlace(INVENTORY, item, 100 + bag, slot);
        }
}

// Every free slot of carried bags 1 to 3 and of the first storage pane:
// each is shown by exactly one slot frame (the open bag is bag 0).
std::vector<Target> Targets() {
    std::vector<Target> targets;
    for (uint32_t bag = 1; bag < 4; ++bag)
        for (uint32_t slot = 3; slot < CARRIED_SLOTS[bag]; ++slot)
            targets.push_back({100 + bag, slot});
    for (uint32_t slot = 0; slot < STORAGE_SLOTS; ++slot)
        targets.push_back({100 + ITEM_BAG_SLOT_STORAGE_FIRST, slot});
    return targets;
}

// Counts the paints of every slot image below `root`.
void CountSlotPaints(FrameId root, unsigned* slots) {
    for (FrameId child = FrameGetRelation(root, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(root, FRAME_RELATION_CHILD_NEXT, child)) {
        if (FrameHasClass(child, InvSlotProc)) {
            ++*slots;
            if (const FrameId image = FrameGetChild(child, 0))
                FrameAddClass(image, BenchPaintCountProc, 0);
            continue;
        }
        CountSlotPaints(child, slots);
    }
}

// Seconds per placement, and the slot paints per placement.
void Rounds(const std::vector<Target>& targets, double* seconds, double* paints) {
    using Clock = std::chrono::steady_clock;
    const unsigned rounds = BenchQuick() ? 2 : 200;
    const uint32_t first = 1000;
    for (uint32_t i = 0; i < targets.size(); ++i)
        MakeItem(first + i);
    BenchFramePass();
    double   spent = 0;
    unsigned painted = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        BenchPaints() = 0;
        const Clock::time_point start = Clock::now();
        for (uint32_t i = 0; i < targets.size(); ++i)
            ItemCliSrvItemPlace(INVENTORY, first + i, targets[i].bagId, targets[i].slot);
        BenchFramePass();
        spent += BenchSince(start);
        painted += BenchPaints();
        for (uint32_t i = 0; i < targets.size(); ++i)
            ItemCliSrvItemRemove(INVENTORY, first + i);
        BenchFramePass();
    }
    const double messages = (double)rounds * targets.size();
    *seconds = spent / messages;
    *paints = painted / messages;
}

}  // namespace

int main() {
    BenchUiSession ui(L"invbagadded", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const BenchItemLinksInForce itemLinks;
    MakeInventory();
    const std::vector<Target> targets = Targets();

    // The item client alone.
    double alone = 0, alonePaints = 0;
    Rounds(targets, &alone, &alonePaints);

    // The three windows side by side.
    PrefSetValue(PREF_OPEN_BAG, 1);
    const FrameId inventory = FrameCreate(0, 0, 1, InventoryProc, 0, nullptr);
    FrameSetRect(inventory, {0, 0}, {300, 760});
    const UiMsgOpenWindow open = {};
    const FrameId storage = FrameCreate(0, 0, 2, InvAccountProc, (uintptr_t)&open, nullptr);
    FrameSetRect(storage, {310, 0}, {420, 400});
    const FrameId aggregate = FrameCreate(0, 0, 3, InvAggregateProc, 0, nullptr);
    FrameSetRect(aggregate, {740, 0}, {280, 760});
    for (int i = 0; i < 4; ++i)
        BenchFramePass();
    unsigned slots = 0;
    for (FrameId window : {inventory, storage, aggregate})
        CountSlotPaints(window, &slots);
    double shown = 0, shownPaints = 0;
    Rounds(targets, &shown, &shownPaints);

    printf("UI_MSG_BAG_ITEM_ADDED to %zu slots with the inventory, storage and all-bags view open (%u slots): "
           "%8.3f us a message; the item client alone: %8.3f us; ratio %.1f; slot repaints a message %.2f "
           "(goal 1: %s)\n",
           targets.size(), slots, shown * 1e6, alone * 1e6, alone > 0 ? shown / alone : 0, shownPaints,
           shownPaints <= 1.0 ? "met" : "NOT MET");
    for (FrameId window : {inventory, storage, aggregate})
        FrameDestroy(window);
    BenchFramePass();
    ItemCliReset();
    // No slot repainted: the windows did not show the placements.
    return slots > 0 && shownPaints > 0 ? 0 : 1;
}
