// Bags, inventories and equipment sets driven by the server operations the
// item protocol calls: a scripted inventory session against its golden UI
// log, the bag and equipment getters, hostile slots and ids, and the
// lifetimes of bags whose inventory, id or size changes under their items.
#include "itemharness.h"

using namespace game;

namespace {

constexpr uint32_t TYPE_AXE = 2;      // hand 0
constexpr uint32_t TYPE_SHIELD = 12;  // hand 1
constexpr uint32_t TYPE_HELM = 7;     // equipment slot 2
constexpr uint32_t TYPE_STONE = 30;   // not worn

class ItemBagTest : public ItemTest {
protected:
    // The UI messages since the last look.
    std::vector<std::string> Ui() {
        std::vector<std::string> ui;
        for (const std::string& event : record.Take()) {
            if (event.compare(0, 3, "ui ") == 0)
                ui.push_back(event);
        }
        return ui;
    }

    std::vector<uint32_t> BagIds(int bagSlot) {
        TArray<uint32_t> ids;
        ItemCliBagGetItemIds(bagSlot, &ids);
        return std::vector<uint32_t>(ids.begin(), ids.end());
    }

    // What the windows can see of inventory 9.
    std::string Snapshot() {
        std::string s;
        for (int bagSlot : { 0, 1 }) {
            s += "bag" + std::to_string(bagSlot) + ":";
            for (uint32_t id : BagIds(bagSlot))
                s += " " + std::to_string(id);
            s += "; ";
        }
        s += "worn:";
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            uint32_t active;
            s += " " + std::to_string(ItemCliGetEquipped(9, slot, &active));
        }
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            uint32_t pair[2];
            ItemCliGetEquipSet(set, pair);
            s += "; set" + std::to_string(set) + " " + std::to_string(pair[0]) + " " + std::to_string(pair[1]);
        }
        s += "; current " + std::to_string(ItemCliGetCurrentEquipSet()) + " gold " + std::to_string(ItemCliGetGold());
        return s;
    }
};

}  // namespace

// ---- A scripted session against its golden UI log ---------------------------------------

TEST_F(ItemBagTest, InventorySessionGolden) {
    MakeInventory();
    // Create: an axe, a shield and two stacks of stones.
    MakeItem(101, TYPE_AXE, 0, L"Hatchet");
    ItemCliSrvItemPlace(9, 101, 31, 0);
    MakeItem(102, TYPE_SHIELD, 0, L"Buckler");
    ItemCliSrvItemPlace(9, 102, 31, 1);
    MakeItem(103, TYPE_STONE, 0, L"Pebble", {}, 5);
    ItemCliSrvItemPlace(9, 103, 31, 2);
    MakeItem(104, TYPE_STONE, 0, L"Pebble", {}, 3);
    ItemCliSrvItemPlace(9, 104, 32, 0);
    // Move the shield to the second bag.
    ItemCliSrvItemMove(9, 102, 32, 1);
    // Stack: the second stack joins the first, which the server re-describes.
    ItemCliSrvDestroyItem(104);
    ItemCliSrvSetDetail(103, 603, 8, L"Pebble", 0, nullptr);
    ItemCliSrvNotifyChanged(103);
    // Split three off into a new stack.
    MakeItem(105, TYPE_STONE, 0, L"Pebble", {}, 3);
    ItemCliSrvItemPlace(9, 105, 31, 3);
    ItemCliSrvSetDetail(103, 603, 5, L"Pebble", 0, nullptr);
    ItemCliSrvNotifyChanged(103);
    // Equip both hands, then make the second set current.
    ItemCliSrvItemMove(9, 101, 40, 0);
    ItemCliSrvItemMove(9, 102, 40, 1);
    ItemCliSrvEquipSetCurrent(9, 1);
    // Remove the axe from the inventory and destroy it; gold comes and goes.
    ItemCliSrvItemRemove(9, 101);
    ItemCliSrvDestroyItem(101);
    ItemCliSrvGoldAdd(9, 100);
    ItemCliSrvGoldAdd(9, (uint32_t)-30);

    const std::vector<std::string> golden = {
        "ui BagAdded 9 0 0",
        "ui BagAdded 9 1 0",
        "ui BagItemAdded 9 101 0 0",
        "ui BagItemAdded 9 102 0 1",
        "ui BagItemAdded 9 103 0 2",
        "ui BagItemAdded 9 104 1 0",
        // move
        "ui BagItemRemoved 9 102 0 1",
        "ui BagItemAdded 9 102 1 1",
        // stack
        "ui BagItemRemoved 9 104 1 0",
        "ui ItemChanged 103",
        // split
        "ui BagItemAdded 9 105 0 3",
        "ui ItemChanged 103",
        // equip the axe: set 0 takes it
        "ui BagItemRemoved 9 101 0 0",
        "ui EquippedItemAdded 9 101 0 1",
        "ui ItemEquipSetMaskChanged 9 101 1",
        "ui EquipSetChanged 9 0",
        // equip the shield: the axe's hand again, set 0 takes both
        "ui BagItemRemoved 9 102 1 1",
        "ui EquippedItemAdded 9 102 1 1",
        "ui EquippedItemAdded 9 101 0 1",
        "ui ItemEquipSetMaskChanged 9 102 1",
        "ui EquipSetChanged 9 0",
        "ui EquipSetCurrentChanged 9 1",
        // remove the axe: the shield's hand, the bag message of slot 21,
        // the current set 1 takes the hands, then the axe leaves set 0
        "ui EquippedItemRemoved 9 101 0",
        "ui EquippedItemAdded 9 102 1 1",
        "ui BagItemRemoved 9 101 21 0",
        "ui ItemEquipSetMaskChanged 9 102 3",
        "ui EquipSetChanged 9 1",
        "ui ItemEquipSetMaskChanged 9 101 0",
        "ui EquipSetChanged 9 0",
        "ui GoldChanged 9 100",
        "ui GoldChanged 9 70",
    };
    EXPECT_EQ(Ui(), golden);
    EXPECT_EQ(Snapshot(), "bag0: 0 0 103 105; bag1: 0 0; worn: 0 102 0 0 0 0 0 0 0; set0 0 102; set1 0 102; set2 0 0; "
                          "set3 0 0; current 1 gold 70");
    EXPECT_EQ(ItemCliGetQuantity(103), 5u);
    EXPECT_FALSE(ItemCliValidate(101));
    EXPECT_FALSE(ItemCliValidate(104));
    EXPECT_EQ(Log(), "");
}

// ---- Getters --------------------------------------------------------------------------------

TEST_F(ItemBagTest, BagAndInventoryQueries) {
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    MakeInventory();
    // A storage bag in slot 9, the auxiliary bag (slot 6) and a bag item
    // that provides carried bag 33 in slot 2.
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_STORAGE, 9, 34, 3, 0);
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_AUXILIARY, 0, 35, 2, 0);
    MakeItem(50, ITEM_TYPE_BAG, 0, L"Satchel");
    ItemCliSrvBagInstall(9, 2, 33, 5, 50);
    for (uint32_t id : { 51u, 52u, 53u, 54u, 55u })
        MakeItem(id, id == 54 ? TYPE_HELM : TYPE_STONE, 0, L"Thing");
    ItemCliSrvItemPlace(9, 51, 31, 3);
    ItemCliSrvItemPlace(9, 52, 32, 1);
    ItemCliSrvItemPlace(9, 53, 33, 0);
    ItemCliSrvItemPlace(9, 54, 40, 2);
    ItemCliSrvItemPlace(9, 55, 35, 1);
    IItemCli::ItemFind(51)->definitionId = 700;
    IItemCli::ItemFind(53)->definitionId = 700;
    IItemCli::ItemFind(54)->definitionId = 700;

    struct Case {
        int bagSlot;
        uint32_t bagId, bagItem, items, slots;
    } cases[] = {
        { -1, 0, 0, 0, 0 }, { 0, 31, 0, 1, 4 }, { 1, 32, 0, 1, 2 }, { 2, 33, 50, 1, 5 },
        { 3, 0, 0, 0, 0 },  { 6, 35, 0, 1, 2 }, { 9, 34, 0, 0, 3 }, { 20, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemCliBagGetBagId(c.bagSlot), c.bagId) << c.bagSlot;
        EXPECT_EQ(ItemCliBagGetBagItemId(c.bagSlot), c.bagItem) << c.bagSlot;
        EXPECT_EQ(ItemCliBagGetItemCount(c.bagSlot), c.items) << c.bagSlot;
        EXPECT_EQ(ItemCliBagGetSlotCount(c.bagSlot), c.slots) << c.bagSlot;
    }
    EXPECT_EQ(BagIds(2), std::vector<uint32_t>({ 53, 0, 0, 0, 0 }));
    EXPECT_EQ(ItemCliGetStoragePaneCount(), 1u);
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 9u);

    struct ItemCase {
        uint32_t item, inventory, bagSlot, equipSlot;
        bool equippable;
    } items[] = {
        { 51, 9, 0, ITEM_EQUIP_SLOTS, false }, { 53, 9, 2, ITEM_EQUIP_SLOTS, false }, { 54, 9, ITEM_BAG_SLOTS, 2, true },
        { 50, 9, ITEM_BAG_SLOTS, ITEM_EQUIP_SLOTS, false },  // provides bag 33
    };
    for (const ItemCase& c : items) {
        EXPECT_EQ(ItemCliGetInventoryId(c.item), c.inventory) << c.item;
        EXPECT_EQ(ItemCliGetContainerBagSlot(c.item), c.bagSlot) << c.item;
        EXPECT_EQ(ItemCliGetEquipSlot(c.item), c.equipSlot) << c.item;
        EXPECT_EQ(ItemCliIsEquippable(c.item), c.equippable) << c.item;
    }
    uint32_t bagSlot, bagId;
    ItemCliGetProvidedBag(50, &bagSlot, &bagId);
    EXPECT_EQ(bagSlot, 2u);
    EXPECT_EQ(bagId, 33u);
    // A helm in the auxiliary bag is not equippable from there.
    ItemCliSrvItemMove(9, 54, 35, 0);
    EXPECT_FALSE(ItemCliIsEquippable(54));
    ItemCliSrvItemMove(9, 54, 40, 2);

    // Search by definition: the carried bags in bag-slot order, never the
    // equipment bag.
    EXPECT_EQ(ItemCliFindCarriedItemByDef(700, 0), 51u);
    EXPECT_EQ(ItemCliFindCarriedItemByDef(700, 51), 53u);
    EXPECT_EQ(ItemCliFindCarriedItemByDef(700, 53), 0u);
    EXPECT_EQ(ItemCliFindCarriedItemByDef(701, 0), 0u);

    uint32_t ids[8], count;
    ItemCliGetCarriedAndEquippedItems(9, 8, ids, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), std::vector<uint32_t>({ 51, 52, 53, 54 }));
    ItemCliGetCarriedAndEquippedItems(9, 2, ids, &count);
    EXPECT_EQ(count, 2u);
    MakeItem(56, TYPE_STONE, 0, L"Stored");
    ItemCliSrvItemPlace(9, 56, 34, 2);
    for (auto [type, expected] : { std::pair<uint32_t, std::vector<uint32_t>>{ ITEM_BAG_TYPE_AUXILIARY, { 55 } },
                                   { ITEM_BAG_TYPE_STORAGE, { 56 } }, { ITEM_BAG_TYPE_EXTRA, {} } }) {
        count = 0;
        IItemCli::InventoryCollectItems(IItemCli::InventoryFind(9), type, 8, ids, &count);
        EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), expected) << type;
    }

    ItemCliSrvStorageGoldAdd(9, 0xFFFFFFFF);
    ItemCliSrvStorageGoldAdd(9, 1);
    EXPECT_EQ(ItemCliGetGoldStorage(), 0u);  // wraps

    // Bag slot 2 swapped with the empty slot 4: the bag and its item follow.
    record.Take();
    ItemCliSrvBagSwapSlots(9, 2, 4);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui BagSlotsSwapped 9 2 4" }));
    EXPECT_EQ(ItemCliBagGetBagId(2), 0u);
    EXPECT_EQ(ItemCliBagGetBagId(4), 33u);
    ItemCliGetProvidedBag(50, &bagSlot, &bagId);
    EXPECT_EQ(bagSlot, 4u);
    EXPECT_EQ(ItemCliGetContainerBagSlot(53), 4u);
    // Bags of other types stay outside the bag slots, without a message.
    for (uint32_t type : { 0u, 6u, 7u, 200u })
        ItemCliSrvBagAdd(9, type, 3, 80 + type, 2, 0);
    EXPECT_EQ(Ui(), std::vector<std::string>());
    for (int slot = 0; slot < (int)ITEM_BAG_SLOTS; ++slot)
        EXPECT_LT(ItemCliBagGetBagId(slot), 80u) << slot;
}

// ---- Equipment sets -------------------------------------------------------------------------

TEST_F(ItemBagTest, EquipmentSets) {
    MakeInventory();
    MakeItem(1, TYPE_AXE, 0, L"Axe");
    MakeItem(2, TYPE_SHIELD, 0, L"Shield");
    MakeItem(3, TYPE_AXE, ITEM_FLAG_TWO_HANDED, L"Maul");
    MakeItem(4, ITEM_TYPE_BUNDLE, 0, L"Crate");
    ItemCliSrvItemPlace(9, 1, 31, 0);
    ItemCliSrvItemPlace(9, 2, 31, 1);
    ItemCliSrvItemPlace(9, 3, 31, 2);
    record.Take();

    // The same pair again: only the set message.
    ItemCliSrvEquipSetSet(9, 2, 1, 2);
    record.Take();
    ItemCliSrvEquipSetSet(9, 2, 1, 2);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui EquipSetChanged 9 2" }));

    // An axe in two sets leaves from hand 0: lowest set first.
    ItemCliSrvEquipSetSet(9, 0, 1, 0);
    record.Take();
    ItemCliSrvItemRemove(9, 1);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui BagItemRemoved 9 1 0 0", "ui ItemEquipSetMaskChanged 9 1 4",
                                                "ui EquipSetChanged 9 0", "ui ItemEquipSetMaskChanged 9 1 0",
                                                "ui EquipSetChanged 9 2" }));
    uint32_t pair[2];
    ItemCliGetEquipSet(2, pair);
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], 2u);

    // A two-handed maul: the shield counts no more, and the set shows no second item.
    ItemCliSrvItemMove(9, 2, 40, 1);
    ItemCliSrvItemMove(9, 3, 40, 0);
    uint32_t active;
    EXPECT_EQ(ItemCliGetEquipped(9, 0, &active), 3u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(ItemCliGetEquipped(9, 1, &active), 2u);
    EXPECT_EQ(active, 0u);
    ItemCliGetEquipSet(0, pair);
    EXPECT_EQ(pair[0], 3u);
    EXPECT_EQ(pair[1], 0u);
    EXPECT_EQ(ItemCliGetEquipSetMask(2), 5u);  // sets 0 and 2

    // A held crate: both hands inactive, the crate active in slot 0.
    record.Take();
    ItemCliSrvHeldItemSet(9, 4);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui EquippedItemAdded 9 3 0 0", "ui EquippedItemAdded 9 4 0 1",
                                                "ui EquippedItemAdded 9 2 1 0" }));
    ItemCliSrvHeldItemSet(9, 0);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui EquippedItemAdded 9 3 0 1", "ui EquippedItemAdded 9 2 1 0" }));

    // The current set again: nothing.
    ItemCliSrvEquipSetCurrent(9, 0);
    EXPECT_EQ(Ui(), std::vector<std::string>());

    // A foreign inventory has no sets.
    ItemCliSrvInventoryCreate(10, 1);
    ItemCliSrvEquipSetSet(10, 0, 1, 2);
    ItemCliSrvEquipSetCurrent(10, 3);
    EXPECT_EQ(Ui(), std::vector<std::string>());
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 9u);

    // A set item that goes into storage leaves its sets, whether moved or
    // swapped, and from either side of a swap (sets 1 and 3 are not the
    // current one, so the hands do not rewrite them).
    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_STORAGE, 9, 34, 3, 0);
    MakeItem(5, TYPE_AXE, 0, L"Hatchet");
    MakeItem(6, TYPE_SHIELD, 0, L"Targe");
    MakeItem(7, TYPE_STONE, 0, L"Pebble");
    MakeItem(8, TYPE_STONE, 0, L"Pebble");
    MakeItem(10, TYPE_AXE, 0, L"Cleaver");
    ItemCliSrvItemPlace(9, 5, 31, 0);
    ItemCliSrvItemPlace(9, 6, 31, 1);
    ItemCliSrvItemPlace(9, 10, 32, 0);
    ItemCliSrvItemPlace(9, 7, 34, 0);
    ItemCliSrvItemPlace(9, 8, 34, 1);
    ItemCliSrvEquipSetSet(9, 3, 5, 6);
    ItemCliSrvEquipSetSet(9, 1, 10, 0);
    ASSERT_EQ(ItemCliGetEquipSetMask(5), 8u);
    ASSERT_EQ(ItemCliGetEquipSetMask(10), 2u);
    ItemCliSrvItemMove(9, 5, 34, 2);
    ItemCliSrvItemSwap(9, 6, 7);   // the set item first
    ItemCliSrvItemSwap(9, 8, 10);  // the stored item first
    for (uint32_t item : { 5u, 6u, 10u })
        EXPECT_EQ(ItemCliGetEquipSetMask(item), 0u) << item;
    for (uint32_t set : { 1u, 3u }) {
        ItemCliGetEquipSet(set, pair);
        EXPECT_EQ(pair[0], 0u) << set;
        EXPECT_EQ(pair[1], 0u) << set;
    }
    EXPECT_EQ(BagIds(1), std::vector<uint32_t>({ 8, 0 }));
}

TEST_F(ItemBagTest, EquipmentLoadout) {
    MakeInventory();
    ItemEquipLoadout loadout = {};
    loadout.entryCount = 2;
    loadout.entries[0] = { 0, 17, 2, { 5, 6, 7 }, 3 };
    loadout.entries[1] = { 4, 30, 0, { 8, 9, 10 }, 1 };

    // Not asked for: ignored.
    ItemCliSrvEquipLoadoutReceived(9, loadout);
    EXPECT_FALSE(ItemCliHasEquipLoadout(9));
    EXPECT_TRUE(LogHas("EquipLoadoutReceived (inventory 9): no request"));

    record.Take();
    ItemCliRequestEquipLoadout(9);
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "item send 131 9" }));
    EXPECT_FALSE(ItemCliHasEquipLoadout(9));
    ItemEquipLoadout copy;
    EXPECT_FALSE(ItemCliGetEquipLoadout(9, &copy));
    EXPECT_EQ(copy.entryCount, 0u);

    // Counts that would index past the record are refused whole.
    ItemEquipLoadout hostile = loadout;
    hostile.entries[1].unlockCount = 4;
    ItemCliSrvEquipLoadoutReceived(9, hostile);
    EXPECT_TRUE(LogHas("4 unlocks refused"));
    hostile = loadout;
    hostile.entryCount = 8;
    ItemCliSrvEquipLoadoutReceived(9, hostile);
    EXPECT_TRUE(LogHas("8 entries refused"));
    EXPECT_FALSE(ItemCliHasEquipLoadout(9));

    ItemCliSrvEquipLoadoutReceived(9, loadout);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui EquipLoadoutReceived 9" }));
    ASSERT_TRUE(ItemCliGetEquipLoadout(9, &copy));
    EXPECT_EQ(copy.entryCount, 2u);
    EXPECT_EQ(copy.entries[0].unlockId[1], 6u);
    EXPECT_EQ(copy.entries[0].unlockId[2], 0u);  // past the unlock count
    EXPECT_EQ(copy.entries[1].unlockId[0], 0u);
    EXPECT_EQ(copy.entries[1].pvpItemIndex, 30u);
    EXPECT_FALSE(ItemCliHasEquipLoadout(77));
}

// ---- Hostile slots and ids ------------------------------------------------------------------

// Each operation carries one value that does not fit: it is logged and
// changes nothing the windows can see, and posts nothing.
TEST_F(ItemBagTest, HostileSlotsAndIds) {
    MakeInventory();
    MakeItem(1, TYPE_AXE, 0, L"Axe");
    MakeItem(2, TYPE_STONE, 0, L"Stone");
    MakeItem(3, TYPE_STONE, 0, L"Loose");
    ItemCliSrvItemPlace(9, 1, 31, 0);
    ItemCliSrvItemPlace(9, 2, 32, 1);
    ItemCliSrvInventoryCreate(10, 1);
    ItemCliSrvBagAdd(10, ITEM_BAG_TYPE_CARRIED, 0, 60, 4, 0);
    ItemCliSrvEquipSetSet(9, 0, 1, 0);
    Log();
    record.Take();
    const std::string before = Snapshot();

    struct Case {
        const char* what;
        void (*run)();
        const char* log;
    } cases[] = {
        { "place in no inventory", [] { ItemCliSrvItemPlace(77, 3, 31, 1); }, "ItemPlace (inventory 77): Inventory not found" },
        { "place no item", [] { ItemCliSrvItemPlace(9, 999, 31, 1); }, "ItemPlace (item 999): Item not found" },
        { "place no bag", [] { ItemCliSrvItemPlace(9, 3, 55, 1); }, "ItemPlace (bag 55): Bag not found" },
        { "place past the bag", [] { ItemCliSrvItemPlace(9, 3, 31, 4); }, "slot 4 of bag 31 refused" },
        { "place at 255", [] { ItemCliSrvItemPlace(9, 3, 31, 255); }, "slot 255 of bag 31 refused" },
        { "place on an item", [] { ItemCliSrvItemPlace(9, 3, 31, 0); }, "slot 0 of bag 31 refused" },
        { "place in another's bag", [] { ItemCliSrvItemPlace(9, 3, 60, 0); }, "Bag not in inventory 9" },
        { "move past the bag", [] { ItemCliSrvItemMove(9, 1, 32, 2); }, "slot 2 of bag 32 refused" },
        { "move on an item", [] { ItemCliSrvItemMove(9, 1, 32, 1); }, "slot 1 of bag 32 refused" },
        { "remove an item outside", [] { ItemCliSrvItemRemove(9, 3); }, "ItemRemove (item 3): Item not in inventory 9" },
        { "swap with an item outside", [] { ItemCliSrvItemSwap(9, 1, 3); }, "ItemSwap (item 3): Item not in inventory 9" },
        { "carried bag slot 5", [] { ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 5, 70, 4, 0); }, "bag slot 5 refused for bag type 1" },
        { "storage bag slot 3", [] { ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_STORAGE, 3, 71, 4, 0); }, "bag slot 3 refused for bag type 4" },
        { "taken bag slot", [] { ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 0, 72, 4, 0); }, "bag slot 0 of inventory 9 is taken" },
        { "second equipment bag", [] { ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_EQUIP, 0, 73, 9, 0); }, "inventory 9 has an equipment bag" },
        { "256 slots", [] { ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 3, 74, 256, 0); }, "BagAdd: 256 slots refused" },
        { "bag for no inventory", [] { ItemCliSrvBagAdd(78, ITEM_BAG_TYPE_CARRIED, 3, 75, 4, 0); }, "BagAdd (inventory 78)" },
        { "install in slot 5", [] { ItemCliSrvBagInstall(9, 5, 76, 4, 3); }, "BagInstall (bag 76): bag slot 5 refused" },
        { "uninstall no bag", [] { ItemCliSrvBagUninstall(9, 2, 31, 0); }, "BagUninstall (item 2): no carried bag" },
        { "resize to 300", [] { ItemCliSrvBagResize(9, 31, 300); }, "BagResize: 300 slots refused" },
        { "resize another's bag", [] { ItemCliSrvBagResize(9, 60, 1); }, "Bag not in inventory 9" },
        { "compact no bag", [] { ItemCliSrvBagCompact(9, 99); }, "BagCompact (bag 99): Bag not found" },
        { "remove another's bag", [] { ItemCliSrvBagRemove(9, 60); }, "Bag not in inventory 9" },
        { "swap bag slot 7", [] { ItemCliSrvBagSwapSlots(9, 0, 7); }, "bag slots 0 and 7 refused" },
        { "swap from an empty slot", [] { ItemCliSrvBagSwapSlots(9, 3, 0); }, "bag slots 3 and 0 refused" },
        { "set 4", [] { ItemCliSrvEquipSetSet(9, 4, 1, 0); }, "set 4 refused" },
        { "set of no item", [] { ItemCliSrvEquipSetSet(9, 1, 0, 888); }, "EquipSetSet (item 888): Item not found" },
        { "current set 4", [] { ItemCliSrvEquipSetCurrent(9, 4); }, "set 4 refused" },
        { "hold no item", [] { ItemCliSrvHeldItemSet(9, 889); }, "HeldItemSet (item 889): Item not found" },
        { "inventory 0", [] { ItemCliSrvInventoryCreate(0, 0); }, "inventory id 0 refused" },
        { "inventory 65536", [] { ItemCliSrvInventoryCreate(0x10000, 0); }, "inventory id 65536 refused" },
        { "inventory twice", [] { ItemCliSrvInventoryCreate(9, 0); }, "InventoryCreate (inventory 9): Inventory already exists" },
        { "destroy no inventory", [] { ItemCliSrvInventoryDestroy(79); }, "InventoryDestroy (inventory 79)" },
        { "gold of no inventory", [] { ItemCliSrvGoldAdd(80, 5); }, "GoldAdd (inventory 80)" },
    };
    for (const Case& c : cases) {
        c.run();
        std::string log = Log();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(Ui(), std::vector<std::string>()) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 9u);
    // An item the server never described is ignored by a removal.
    ItemCliSrvItemRemove(9, 12345);
    EXPECT_EQ(Log(), "");
}

// ---- Lifetimes ------------------------------------------------------------------------------

// Destroying an inventory takes its equipment bag too: the worn items no
// longer name a bag or an inventory, and the ids can be used again.
TEST_F(ItemBagTest, EquipmentBagGoesWithItsInventory) {
    MakeInventory();
    MakeItem(1, TYPE_AXE, 0, L"Axe");
    MakeItem(2, TYPE_STONE, 0, L"Stone");
    ItemCliSrvItemPlace(9, 1, 40, 0);
    ItemCliSrvItemPlace(9, 2, 31, 0);
    ItemCliSrvEquipSetSet(9, 1, 1, 0);
    ItemCliSrvHeldItemSet(9, 2);
    record.Take();

    ItemCliSrvInventoryDestroy(9);
    EXPECT_EQ(Ui(), std::vector<std::string>());
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_EQ(IItemCli::BagFind(40), nullptr);
    EXPECT_EQ(IItemCli::BagFind(31), nullptr);
    for (uint32_t id : { 1u, 2u }) {
        EXPECT_FALSE(ItemCliIsInInventory(id)) << id;
        EXPECT_EQ(ItemCliGetInventoryId(id), 0u) << id;
        EXPECT_EQ(ItemCliGetContainerBagSlot(id), ITEM_BAG_SLOTS) << id;
        EXPECT_EQ(ItemCliGetEquipSlot(id), ITEM_EQUIP_SLOTS) << id;
        EXPECT_EQ(ItemCliGetEquipSetMask(id), 0u) << id;
    }

    // The same ids again: the new bags start empty and take the items.
    MakeInventory();
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    uint32_t active;
    EXPECT_EQ(ItemCliGetEquipped(9, 0, &active), 0u);
    ItemCliSrvItemPlace(9, 1, 40, 0);
    EXPECT_EQ(ItemCliGetEquipped(9, 0, &active), 1u);
    ItemCliSrvDestroyItem(1);
    ItemCliSrvDestroyItem(2);
    EXPECT_EQ(ItemCliGetEquipped(9, 0, &active), 0u);
}

// A bag id the server describes again: the old bag leaves with its items'
// messages, its items lie nowhere, and the new bag is empty.
TEST_F(ItemBagTest, RecreatedBagId) {
    MakeInventory();
    MakeItem(1, TYPE_STONE, 0, L"Stone");
    MakeItem(2, TYPE_AXE, 0, L"Axe");
    MakeItem(50, ITEM_TYPE_BAG, 0, L"Satchel");
    ItemCliSrvItemPlace(9, 1, 31, 1);
    ItemCliSrvItemPlace(9, 2, 31, 3);
    ItemCliSrvEquipSetSet(9, 0, 2, 0);
    record.Take();

    ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 0, 31, 6, 50);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui ItemEquipSetMaskChanged 9 2 0", "ui EquipSetChanged 9 0",
                                                "ui BagItemRemoved 9 1 0 1", "ui BagItemRemoved 9 2 0 3",
                                                "ui BagRemoved 9 0", "ui BagAdded 9 0 50" }));
    EXPECT_EQ(BagIds(0), std::vector<uint32_t>({ 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(ItemCliGetContainerBagSlot(1), ITEM_BAG_SLOTS);
    EXPECT_FALSE(ItemCliIsInInventory(2));
    ItemCliSrvItemPlace(9, 1, 31, 5);
    EXPECT_EQ(BagIds(0), std::vector<uint32_t>({ 0, 0, 0, 0, 0, 1 }));

    // Once more with the bag item's own bag: it provides the newest only.
    ItemCliSrvBagInstall(9, 2, 33, 2, 50);
    ItemCliSrvBagInstall(9, 2, 33, 3, 50);
    uint32_t bagSlot, bagId;
    ItemCliGetProvidedBag(50, &bagSlot, &bagId);
    EXPECT_EQ(bagSlot, 2u);
    EXPECT_EQ(ItemCliBagGetSlotCount(2), 3u);
    EXPECT_EQ(ItemCliBagGetBagItemId(0), 0u);  // bag 31 lost its provider to bag 33
    ItemCliSrvDestroyItem(50);
    EXPECT_EQ(ItemCliBagGetBagItemId(2), 0u);
    EXPECT_EQ(Log(), "");
}

// A bag shrunk under its items: those past the new end leave it (and the
// sets) with the messages of a removal; grown again, the new slots are empty.
TEST_F(ItemBagTest, ShrunkBag) {
    MakeInventory();
    MakeItem(1, TYPE_STONE, 0, L"Stone");
    MakeItem(2, TYPE_AXE, 0, L"Axe");
    ItemCliSrvItemPlace(9, 1, 31, 0);
    ItemCliSrvItemPlace(9, 2, 31, 3);
    ItemCliSrvEquipSetSet(9, 0, 2, 0);
    record.Take();

    ItemCliSrvBagResize(9, 31, 2);
    EXPECT_EQ(Ui(), std::vector<std::string>({ "ui BagItemRemoved 9 2 0 3", "ui ItemEquipSetMaskChanged 9 2 0",
                                                "ui EquipSetChanged 9 0", "ui BagResized 9 0 2" }));
    EXPECT_EQ(BagIds(0), std::vector<uint32_t>({ 1, 0 }));
    EXPECT_EQ(ItemCliBagGetItemCount(0), 1u);
    EXPECT_FALSE(ItemCliIsInInventory(2));
    ItemCliSrvBagResize(9, 31, 5);
    EXPECT_EQ(BagIds(0), std::vector<uint32_t>({ 1, 0, 0, 0, 0 }));
    ItemCliSrvItemMove(9, 2, 31, 4);
    ItemCliSrvBagCompact(9, 31);
    EXPECT_EQ(BagIds(0), std::vector<uint32_t>({ 1, 2, 0, 0, 0 }));
    EXPECT_EQ(ItemCliGetSlot(2), 1u);
    // An equipment bag smaller than the equipment slots answers "none" past its end.
    ItemCliSrvBagResize(9, 40, 1);
    uint32_t active = 1;
    EXPECT_EQ(ItemCliGetEquipped(9, 8, &active), 0u);
    EXPECT_EQ(active, 0u);
}

// A released item leaves every record that named it: its bag, the sets,
// the held item and the bag it provides.
TEST_F(ItemBagTest, ReleasedItemLeavesEverything) {
    MakeInventory();
    MakeItem(1, TYPE_AXE, 0, L"Axe");
    MakeItem(50, ITEM_TYPE_BAG, 0, L"Satchel");
    ItemCliSrvBagInstall(9, 2, 33, 2, 50);
    ItemCliSrvItemPlace(9, 1, 33, 0);
    ItemCliSrvEquipSetSet(9, 3, 1, 1);
    ItemCliSrvHeldItemSet(9, 1);
    record.Take();

    // Rebuilt by the released form of a general message: a new record.
    bool existed;
    ItemCliSrvSetGeneral(1, 5, TYPE_AXE, 0, 0, 0, 0, 0, 0, true, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(BagIds(2), std::vector<uint32_t>({ 0, 0 }));
    uint32_t pair[2];
    ItemCliGetEquipSet(3, pair);
    EXPECT_EQ(pair[0] + pair[1], 0u);
    EXPECT_EQ(IItemCli::Ctx()->playerInventory->heldItem, nullptr);
    EXPECT_EQ(ItemCliGetEquipSetMask(1), 0u);

    ItemCliSrvDestroyItem(50);
    EXPECT_EQ(ItemCliBagGetBagItemId(2), 0u);
    EXPECT_EQ(ItemCliBagGetSlotCount(2), 2u);  // the bag stays until the server removes it
    ItemCliSrvBagRemove(9, 33);
    EXPECT_EQ(ItemCliBagGetBagId(2), 0u);
    EXPECT_EQ(Log(), "");
}
