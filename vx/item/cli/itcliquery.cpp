// The item getters the windows read: record fields, modifiers, the upgrade
// test, the player inventory's bags and the texts.
#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"

using namespace IItemCli;

namespace {

// Modifier kinds: ItemCodeKind takes one out of a modifier code, and the getters below hand one to
// ItemModifierArg or ItemModifierValue with the value to return when the item has no such
// modifier.
constexpr uint32_t ITEM_KIND_ATTRIBUTE         = 1;
constexpr uint32_t ITEM_KIND_DAMAGE_TYPE       = 587;
constexpr uint32_t ITEM_KIND_DYE               = 590;
constexpr uint32_t ITEM_KIND_ELEMENT           = 592;
constexpr uint32_t ITEM_KIND_HOLD              = 598;
constexpr uint32_t ITEM_KIND_UPGRADE_TARGET    = 603;
constexpr uint32_t ITEM_KIND_TOOL              = 606;
constexpr uint32_t ITEM_KIND_UNLOCK            = 614;
constexpr uint32_t ITEM_KIND_PVP_ITEM          = 630;
constexpr uint32_t ITEM_KIND_ATTRIBUTE_FINAL   = 633;
constexpr uint32_t ITEM_KIND_BOOK              = 647;
constexpr uint32_t ITEM_KIND_BOOK_PAGES        = 648;

constexpr uint32_t TEXT_LINE_SEPARATOR = 2;
constexpr uint32_t TEXT_CUSTOMIZED_FOR = 2503;
constexpr uint32_t TEXT_ITEM_WARNING   = 77462;
constexpr uint32_t TEXT_GOLD_LOW       = 2498;  // n gold
constexpr uint32_t TEXT_GOLD_HIGH      = 2499;  // n thousand
// ItemCliFormatGold picks between this and the next by its flag, and only when both the thousands
// and the rest are non-zero.
constexpr uint32_t TEXT_GOLD_BOTH      = 2500;  // n thousand m gold
constexpr uint32_t TEXT_GOLD_BOTH_NONE = 2501;  // the same, the other form

// Asserts that there is a player inventory but can still hand back null, so the callers test the
// result as well.
CInventory* PlayerInventory() {
    CInventory* inventory = Ctx()->playerInventory;
    ASSERT(inventory);
    return inventory;
}

// The bag in a bag slot of the player inventory; bag slot -1 is none.
CBag* PlayerBag(int bagSlot) {
    // Tested before the assert, so asking for slot -1 is an ordinary question with a null answer,
    // while any other negative slot is a caller's mistake.
    if (bagSlot == -1)
        return nullptr;
    ASSERT(bagSlot >= 0);
    CInventory* inventory = PlayerInventory();
    // Keeps the index below ITEM_BAG_SLOTS. The slot itself may be empty, so a null result means
    // either a bad slot or no bag there.
    if (!inventory || bagSlot < 0 || (unsigned)bagSlot >= ITEM_BAG_SLOTS)
        return nullptr;
    return inventory->bags[bagSlot];
}

// Never null: an empty text becomes L"". Otherwise the pointer is into the array itself, not a
// copy, so it lasts only as long as the array's contents stay put.
const wchar_t* TextOf(const ItemText& text) { return text.Count() ? text.Ptr() : L""; }

// Shared by ItemCliGetItemDef and ItemCliGetLootDef. The loot argument must match the item's
// ITEM_FLAG_LOOT_DEF bit, so for one item at most one of the two getters succeeds; on failure *def
// is 0.
bool ItemGetDef(uint32_t itemId, uint32_t* def, bool loot) {
    *def = 0;
    CItem* item = ItemFind(itemId);
    // The != 0 turns the masked flag into a plain bool; without it a flag bit other than 1 would
    // never equal loot == true.
    if (!item || !item->IsDetailHigh() || ((item->data.flags & ITEM_FLAG_LOOT_DEF) != 0) != loot)
        return false;
    *def = item->definitionId;
    return true;
}

// The builder run for one request into the context's text arrays.
void NameBuild(const wchar_t* baseName, uint32_t quantity, uint32_t type, uint32_t count, uint32_t flags,
               uint32_t itemFlags, uint32_t value, uint32_t price, uint32_t modifierCount, const uint32_t* modifiers) {
    // All builds share the three text arrays of the context. A pointer taken from them is good
    // only until the next build, so a caller that needs two items' texts must copy the first.
    ItemCliContext* context = Ctx();
    ItemNameRequest request = { baseName, quantity, type, count, flags, itemFlags, value, price, modifierCount, modifiers };
    LinksGet<ItemCliLinks>().nameBuild(request, ItemNameResult{ &context->textName, &context->textSingular, &context->textDescription });
}

// The quantity given to the builder is the item's own; count travels beside it as a separate
// argument. ItemCliGetNameDesc fills these two differently.
void NameBuildItem(const CItem* item, uint32_t count, uint32_t flags) {
    NameBuild(TextOf(item->baseName), item->quantity, item->data.type, count, flags, item->data.flags, item->data.value,
              item->price, item->modifiers.Count(), item->modifiers.Ptr());
}

// The customised-for and warning lines under a description.
const wchar_t* DescriptionAdditions(const CItem* item, uint32_t flags, const wchar_t* description) {
    // Flag 4 asks for the customised-for line. The separator goes in only when there is text
    // before it, so an empty description starts directly with this line.
    if ((flags & 4) && item->customName.Count()) {
        description = *description ? TextConcatParams(TextConcat(description, TEXT_LINE_SEPARATOR), TEXT_CUSTOMIZED_FOR,
                                                      TEXT_PARAM_STR1, item->customName.Ptr(), 0)
                                   : TextEncodeParams(TEXT_CUSTOMIZED_FOR, TEXT_PARAM_STR1, item->customName.Ptr(), 0);
    }
    // Runs after the customised-for line and sees its result. With an empty description and both
    // lines wanted, the text becomes customised-for, separator, warning; with the warning alone
    // there is no separator.
    if ((flags & 0x10) && (item->data.flags & ITEM_FLAG_WARNING)) {
        description = *description ? TextConcat(TextConcat(description, TEXT_LINE_SEPARATOR), TEXT_ITEM_WARNING)
                                   : TextEncode(TEXT_ITEM_WARNING);
    }
    return description;
}

}  // namespace

// ---- Records ----------------------------------------------------------------

bool ItemCliValidate(uint32_t itemId) { return ItemFind(itemId) != nullptr; }

// Points into the item's record rather than at a copy, so it must not be kept beyond the life of
// the item. Null when ItemGet finds none.
const ItemData* ItemCliGetData(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item ? item->quantity : 0;
}

// ITEM_FORMULAS, the count, stands for no formula. It is also the answer for an item that isn't
// found.
uint32_t ItemCliGetFormula(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item ? item->formula : ITEM_FORMULAS;
}

uint32_t ItemCliGetFormulaValue(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    // The stored value counts only while a formula is set; otherwise the answer is 0 whatever
    // formulaValue holds.
    return item && item->formula != ITEM_FORMULAS ? item->formulaValue : 0;
}

uint32_t ItemCliGetProfession(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? item->profession : ITEM_PROFESSION_NONE;
}

uint32_t ItemCliGetSlot(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item ? item->slot : 0;
}

uint32_t ItemCliGetEquipSetMask(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item ? item->equipSetMask : 0;
}

bool ItemCliIsCustomized(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item && item->customName.Count();
}

// Needs the flag in the record and no custom name yet, so an item that has been customised answers
// false from then on.
bool ItemCliCanCustomize(uint32_t itemId) {
    const ItemData* data = ItemCliGetData(itemId);
    return data && (data->flags & ITEM_FLAG_CUSTOMIZABLE) && !ItemCliIsCustomized(itemId);
}

bool ItemCliIsInInventory(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item && item->IsInInventory();
}

// True for a quantity of 0 as well as 1. A custom name or ITEM_FLAG_NOT_SINGLE rules the item out
// whatever its quantity.
bool ItemCliIsSingle(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item && item->quantity <= 1 && !item->customName.Count() && !(item->data.flags & ITEM_FLAG_NOT_SINGLE);
}

bool ItemCliGetItemDef(uint32_t itemId, uint32_t* def) { return ItemGetDef(itemId, def, false); }

bool ItemCliGetLootDef(uint32_t itemId, uint32_t* def) { return ItemGetDef(itemId, def, true); }

uint32_t ItemCliGetInventoryId(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    CInventory* inventory = item ? item->GetInventory() : nullptr;
    return inventory ? inventory->inventoryId : 0;
}

// An item in no bag gives ITEM_BAG_SLOTS, one past the last bag slot, since 0 is a real slot.
uint32_t ItemCliGetContainerBagSlot(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item && item->container ? item->container->bagSlot : ITEM_BAG_SLOTS;
}

// Within a bag of type ITEM_BAG_TYPE_EQUIP the item's slot is its equip slot. An item in any other
// bag, or in none, gives ITEM_EQUIP_SLOTS.
uint32_t ItemCliGetEquipSlot(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    return item && item->container && item->container->type == ITEM_BAG_TYPE_EQUIP ? item->slot : ITEM_EQUIP_SLOTS;
}

void ItemCliGetProvidedBag(uint32_t itemId, uint32_t* bagSlot, uint32_t* bagId) {
    *bagSlot = ITEM_BAG_SLOTS;
    *bagId = 0;
    CItem* item = ItemGet(itemId);
    // Both outputs were set to the no-bag answer above, so each of these cases can simply return.
    // A bag item has no providedBag until it provides one.
    if (!item || item->data.type != ITEM_TYPE_BAG || !item->providedBag)
        return;
    *bagSlot = item->providedBag->bagSlot;
    *bagId = item->providedBag->bagId;
}

// ---- Types and modifiers ----------------------------------------------------

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemTypeGetEquipSlotMask(item->data.type) : 0;
}

// The type must be non-zero and have at least one equip slot, and the item must not lie in the
// auxiliary bag. An item with no container passes the last test.
bool ItemCliIsEquippable(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    if (!item || !item->data.type || !ItemTypeGetEquipSlotMask(item->data.type))
        return false;
    return !(item->container && item->container->bagSlot == ITEM_BAG_SLOT_AUXILIARY);
}

// Only components have a target type. Other items, and components without the modifier, give
// ITEM_TYPES, one past the last type.
uint32_t ItemCliGetUpgradeTargetType(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    if (!item || item->data.type != ITEM_TYPE_COMPONENT)
        return ITEM_TYPES;
    return ItemModifierArg(item, ITEM_KIND_UPGRADE_TARGET, ITEM_TYPES);
}

uint32_t ItemCliGetDamageType(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierArg(item, ITEM_KIND_DAMAGE_TYPE, ITEM_DAMAGE_TYPE_NONE) : ITEM_DAMAGE_TYPE_NONE;
}

uint32_t ItemCliGetElement(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierArg(item, ITEM_KIND_ELEMENT, ITEM_ELEMENTS) : ITEM_ELEMENTS;
}

int32_t ItemCliGetTraderModifier(uint32_t itemId) {
    constexpr int32_t  MISSING = 14;
    // The fallback must be a value no modifier can hold, because 0 is a possible value and could
    // not be told from a missing modifier.
    constexpr uint32_t NONE = ITEM_CODE_TERMINATOR;  // past any 18-bit value
    CItem*             item = ItemGetDetail(itemId);
    const uint32_t     value = item ? ItemModifierValue(item, ITEM_KIND_DYE, NONE) : NONE;
    // The cast makes the low byte of the second argument signed: 5 stays 5, while 0xFF becomes -1.
    // Without it negative modifiers would come out as large positive ones.
    return value == NONE ? MISSING : (int8_t)ItemCodeArg2(value);
}

// Reads the same modifier as ItemCliGetUpgradeTargetType, but returns its whole value instead of
// one argument and does not ask for a component.
uint32_t ItemCliGetTraderMark(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierValue(item, ITEM_KIND_UPGRADE_TARGET, 0) : 0;
}

uint32_t ItemCliGetToolKind(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierArg(item, ITEM_KIND_TOOL, ITEM_TOOLS) : ITEM_TOOLS;
}

// The dye value is looked up twice with different fallbacks: without a dye modifier *components
// gets 0 while the function returns ITEM_DYE_NONE. With one, both are the same value.
uint32_t ItemCliGetDyeComponents(uint32_t itemId, uint32_t* components) {
    ASSERT(components);
    CItem* item = ItemGetDetail(itemId);
    uint32_t value = item ? ItemModifierValue(item, ITEM_KIND_DYE, 0) : 0;
    if (components)
        *components = value;
    return item ? ItemModifierValue(item, ITEM_KIND_DYE, ITEM_DYE_NONE) : ITEM_DYE_NONE;
}

uint32_t ItemCliGetBook(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierValue(item, ITEM_KIND_BOOK, ITEM_BOOKS) : ITEM_BOOKS;
}

uint32_t ItemCliGetBookPageMask(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierValue(item, ITEM_KIND_BOOK_PAGES, 0) : 0;
}

uint32_t ItemCliGetUnlockValue(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierValue(item, ITEM_KIND_UNLOCK, 0) : 0;
}

uint32_t ItemCliGetHoldValue(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    return item ? ItemModifierValue(item, ITEM_KIND_HOLD, 0) : 0;
}

// Index 0 serves as the answer for none, so a caller can't tell it from a real row 0.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    CItem* item = ItemGetDetail(itemId);
    if (!item || !(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    uint32_t index = ItemModifierValue(item, ITEM_KIND_PVP_ITEM, 0);
    // The index comes from item data, so it is checked before it is used to read the table.
    if (index >= ITEM_PVP_ITEM_COUNT)
        return 0;
    const ItemPvpItem* row = ConstItemPvpGetItem(index);
    // A row with neither a text nor a model key counts as empty, and its index is reported as 0.
    return row && (row->text || row->modelKey) ? index : 0;
}

// Tests the pair in turn: the component type, the profession, the flags of both items, and last
// the component's target modifiers, of which one must accept the base's type. A component without
// a target modifier fits nothing.
bool ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId) {
    CItem* base = ItemGetDetail(baseItemId);
    CItem* component = ItemGetDetail(componentItemId);
    if (!base || !component)
        return false;
    if (component->data.type != ITEM_TYPE_COMPONENT)
        return false;
    // ITEM_PROFESSION_NONE on the component means that it fits a base of any profession; otherwise
    // the two must be equal.
    if (component->profession != ITEM_PROFESSION_NONE && component->profession != base->profession)
        return false;
    if (!ItemTypeAcceptsUpgrade(component->data.flags, base->data.type, base->data.flags, 1))
        return false;
    for (uint32_t code : component->modifiers) {
        // The bare terminator ends the list, and codes after it are not looked at.
        if (code == ITEM_CODE_TERMINATOR)
            break;
        // A code with all the terminator's bits and others besides is skipped rather than ending
        // the list, as is a code of any other kind.
        if ((code & ITEM_CODE_TERMINATOR) == ITEM_CODE_TERMINATOR || ItemCodeKind(code) != ITEM_KIND_UPGRADE_TARGET)
            continue;
        // One match is enough: a component with two targets fits a base that suits either of them.
        if (ItemTypeAcceptsUpgradeFamily(ItemCodeArg1(code), base->data.type))
            return true;
    }
    return false;
}

// Scans the row's codes and writes each attribute found over the one before. Only
// ITEM_KIND_ATTRIBUTE_FINAL stops the scan and gives true; with plain ITEM_KIND_ATTRIBUTE codes
// alone the result is false although the outputs hold the last of them.
bool ItemCliPvpItemGetAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* value) {
    *attribute = ITEM_ATTRIBUTE_NONE;
    *value = 0;
    const ItemPvpItem* row = pvpItemIndex < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(pvpItemIndex) : nullptr;
    if (NEVER(!row))
        return false;
    for (uint32_t i = 0; i < row->listCount; ++i) {
        uint32_t code = row->list[i];
        uint32_t kind = ItemCodeKind(code);
        if (kind != ITEM_KIND_ATTRIBUTE && kind != ITEM_KIND_ATTRIBUTE_FINAL)
            continue;
        *attribute = ItemCodeArg1(code);
        *value = ItemCodeArg2(code);
        if (kind == ITEM_KIND_ATTRIBUTE_FINAL)
            return true;
    }
    return false;
}

// ---- The player inventory ----------------------------------------------------

bool ItemCliHasPlayerInventory() { return Ctx()->playerInventory != nullptr; }

// Id 0 means no inventory and is turned down before the lookup.
bool ItemCliHasInventory(uint32_t inventoryId) { return inventoryId && InventoryFind(inventoryId) != nullptr; }

uint32_t ItemCliGetPlayerInventoryId() {
    CInventory* inventory = PlayerInventory();
    return inventory ? inventory->inventoryId : 0;
}

uint32_t ItemCliGetGold() {
    CInventory* inventory = PlayerInventory();
    return inventory ? inventory->gold : 0;
}

uint32_t ItemCliGetGoldStorage() {
    CInventory* inventory = PlayerInventory();
    return inventory ? inventory->storageGold : 0;
}

uint32_t ItemCliGetStoragePaneCount() {
    CInventory* inventory = PlayerInventory();
    return inventory ? inventory->storageBagCount : 0;
}

bool ItemCliIsCarriedBagSlot(int bagSlot) {
    return bagSlot >= (int)ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= (int)ITEM_BAG_SLOT_BASIC_LAST;
}

uint32_t ItemCliBagGetBagId(int bagSlot) {
    CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->bagId : 0;
}

uint32_t ItemCliBagGetBagItemId(int bagSlot) {
    CBag* bag = PlayerBag(bagSlot);
    // A bag without an item of its own gives 0, the same as a slot without a bag.
    return bag && bag->bagItem ? bag->bagItem->itemId : 0;
}

uint32_t ItemCliBagGetItemCount(int bagSlot) {
    CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

uint32_t ItemCliBagGetSlotCount(int bagSlot) {
    CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->slots.Count() : 0;
}

void ItemCliBagGetItemIds(int bagSlot, TArray<uint32_t>* ids) {
    CBag* bag = PlayerBag(bagSlot);
    // Without a bag the array is left as it was, so the caller should not read old contents as an
    // answer.
    if (!bag)
        return;
    // The array has one entry for each slot, with 0 for an empty one, so an index in ids is also
    // the slot number in the bag.
    ids->SetCount(bag->slots.Count());
    for (unsigned slot = 0; slot < bag->slots.Count(); ++slot)
        (*ids)[slot] = bag->slots[slot] ? bag->slots[slot]->itemId : 0;
}

// Finds the carried items of one definition one call at a time: pass 0 first, then the id last
// returned, until the result is 0. The order is by bag slot, then by slot within the bag.
uint32_t ItemCliFindCarriedItemByDef(uint32_t definitionId, uint32_t previousItemId) {
    CInventory* inventory = PlayerInventory();
    if (!inventory)
        return 0;
    uint32_t bagSlot = 0, slot = 0;
    if (previousItemId) {
        CItem* previous = ItemGet(previousItemId);
        if (!previous)
            return 0;
        ASSERT(previous->GetInventory() == inventory);
        CBag* bag = previous->container;
        // The previous item marks the place to go on from, so the search ends if it has since left
        // the player's carried bags.
        if (!bag || bag->type != ITEM_BAG_TYPE_CARRIED || bag->inventory != inventory)
            return 0;
        bagSlot = bag->bagSlot;
        // Starts just behind the previous item: from bag slot 1, slot 4 the search goes on at bag
        // slot 1, slot 5. If that was the last slot, the inner loop does nothing and the next bag
        // follows.
        slot = previous->slot + 1u;
    }
    // The slot goes back to 0 with each new bag, so the starting offset applies to the first bag
    // only.
    for (; bagSlot < ITEM_BAG_SLOTS; ++bagSlot, slot = 0) {
        CBag* bag = inventory->bags[bagSlot];
        if (!bag)
            continue;
        if (bag->type != ITEM_BAG_TYPE_CARRIED) {
            // A bag of a higher type ends the whole search, which relies on no carried bag
            // standing in a later bag slot. Bags of a lower type are just passed over.
            if (bag->type > ITEM_BAG_TYPE_CARRIED)
                return 0;
            continue;
        }
        for (; slot < bag->slots.Count(); ++slot) {
            CItem* item = bag->slots[slot];
            if (item && item->definitionId == definitionId)
                return item->itemId;
        }
    }
    return 0;
}

void ItemCliGetCarriedAndEquippedItems(uint32_t inventoryId, uint32_t max, uint32_t* ids, uint32_t* count) {
    *count = 0;
    CInventory* inventory = InventoryFind(inventoryId);
    if (NEVER(!inventory))
        return;
    // Carried items go first and equipped ones after them. Both calls work on the same ids, max
    // and *count, which is why *count is set to 0 beforehand.
    InventoryCollectItems(inventory, ITEM_BAG_TYPE_CARRIED, max, ids, count);
    InventoryCollectItems(inventory, ITEM_BAG_TYPE_EQUIP, max, ids, count);
}

// ---- Texts -------------------------------------------------------------------

const wchar_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t count) {
    CItem* item = ItemGetDetail(itemId);
    if (!item)
        return L"";
    // With flags 1 and 2 both set and no count given, the name kept on the item will do and
    // nothing is built, so the context's texts stay as they are.
    if ((flags & 3) == 3 && !count)
        return TextOf(item->composedName);
    // A count of 0 stands for the item's own quantity.
    NameBuildItem(item, count ? count : item->quantity, flags);
    ItemCliContext* context = Ctx();
    return TextOf((flags & 2) ? context->textName : context->textSingular);
}

const wchar_t* ItemCliGetDescription(uint32_t itemId, uint32_t flags, uint32_t count) {
    CItem* item = ItemGetDetail(itemId);
    if (!item)
        return L"";
    const wchar_t* description;
    // The stored description serves only when all the bits of 0xE5 are set and no count is given.
    // Flags 0xE5 or 0xFF use it; 0xE1 lacks bit 4 and has the text built.
    if (!count && (flags & 0xE5) == 0xE5) {
        description = TextOf(item->description);
    } else {
        NameBuildItem(item, count ? count : item->quantity, flags);
        description = TextOf(Ctx()->textDescription);
    }
    // The added lines depend on flags of their own, so they follow both the stored and the built
    // text.
    return DescriptionAdditions(item, flags, description);
}

void ItemCliGetNameDesc(uint32_t itemId, uint32_t flags, uint32_t count, uint32_t extra, const wchar_t** name,
                        const wchar_t** description) {
    // Either output may be null if the caller doesn't want it. Those given are set to empty first,
    // so they are valid texts even when the item isn't found.
    if (name)
        *name = L"";
    if (description)
        *description = L"";
    CItem* item = ItemGetDetail(itemId);
    if (!item)
        return;
    const wchar_t* builtName;
    const wchar_t* builtDescription;
    // 0xFD is the low byte without bit 2. That bit only picks between the two stored names, so it
    // has no say in whether the stored texts can be used.
    if ((flags & 0xFD) == 0xFD && !count) {
        builtName = TextOf((flags & 2) ? item->composedName : item->singularName);
        builtDescription = TextOf(item->description);
    } else {
        // Here count replaces the quantity and extra goes in as the builder's count, whereas
        // NameBuildItem keeps the item's quantity and passes count. That is why the builder is
        // called directly.
        NameBuild(TextOf(item->baseName), count ? count : item->quantity, item->data.type, extra, flags, item->data.flags,
                  item->data.value, item->price, item->modifiers.Count(), item->modifiers.Ptr());
        ItemCliContext* context = Ctx();
        builtName = TextOf((flags & 2) ? context->textName : context->textSingular);
        builtDescription = TextOf(context->textDescription);
    }
    if (name)
        *name = builtName;
    if (description)
        *description = DescriptionAdditions(item, flags, builtDescription);
}

const wchar_t* ItemCliFormatGold(uint32_t amount, uint32_t flag) {
    // 2350 splits into 2 and 350 and uses a both-parts text; 3000 gives 3 and 0 and shows
    // thousands only; 350 shows gold only. An amount of 0 takes the first branch and shows 0 gold.
    uint32_t high = amount / 1000, low = amount % 1000;
    if (!high)
        return TextEncodeParams(TEXT_GOLD_LOW, TEXT_PARAM_NUM1, low, 0);
    if (!low)
        return TextEncodeParams(TEXT_GOLD_HIGH, TEXT_PARAM_NUM1, high, 0);
    return TextEncodeParams(flag ? TEXT_GOLD_BOTH : TEXT_GOLD_BOTH_NONE, TEXT_PARAM_NUM1, high, TEXT_PARAM_NUM1 + 1, low,
                            0);
}

const wchar_t* ItemCliGetElementName(uint32_t element) {
    // The range is tested before the table is read; an element out of range ends as an empty text.
    const ItemElement* row = element < ITEM_ELEMENTS ? ConstItemGetElement(element) : nullptr;
    ASSERT(row);
    return row ? TextEncode(row->text) : L"";
}

void ItemCliPvpItemGetName(uint32_t pvpItemIndex, uint32_t flags, const wchar_t** name, const wchar_t** description) {
    *name = *description = L"";
    ASSERT(pvpItemIndex < ITEM_PVP_ITEM_COUNT);
    const ItemPvpItem* row = pvpItemIndex < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(pvpItemIndex) : nullptr;
    if (!row)
        return;
    // There is no item here, so the row stands in for one: quantity 1, no value or price, and the
    // row's own code list as modifiers. The lowest bit of the row's flags is kept from the
    // builder.
    NameBuild(TextEncode(row->text), 1, row->itemType, 0, flags, row->flags & ~1u, 0, 0, row->listCount, row->list);
    ItemCliContext* context = Ctx();
    *name = TextOf((flags & 2) ? context->textName : context->textSingular);
    *description = TextOf(context->textDescription);
}

void ItemCliPvpUnlockGetText(uint32_t unlockIndex, uint32_t flags, uint32_t modifierCount, const uint32_t* modifiers,
                             const wchar_t** name, const wchar_t** description) {
    *name = *description = L"";
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    const ItemPvpUnlock* row = unlockIndex < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlockIndex) : nullptr;
    if (!row)
        return;
    // The type is fixed to component, and the modifiers are the caller's rather than the row's.
    // The texts land in the shared context arrays, so the next build replaces them.
    NameBuild(TextEncode(row->text), 1, ITEM_TYPE_COMPONENT, 0, flags, row->flags & ~1u, 0, 0, modifierCount, modifiers);
    ItemCliContext* context = Ctx();
    *name = TextOf((flags & 2) ? context->textName : context->textSingular);
    *description = TextOf(context->textDescription);
}
