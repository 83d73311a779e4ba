// The item client's context, its links and the item records: creation from
// the server's general data, detail, names, release and the reset.
#include "vx/item/cli/itclictx.h"

#include "vx/composite/cpsapi.h"
#include "vx/item/cli/itcliproto.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "vx/uimsg/uimsg.h"

using namespace IItemCli;

namespace {

// Holds the item table, an array indexed by item id, and takes its records from creation to
// release. The context that owns the table sits in a property slot; Ctx() fetches it for the
// functions here and in the bag code. An item arrives in two steps: ItemCliSrvSetGeneral creates
// or reuses the record and drops old detail, then ItemCliSrvSetDetail stores modifiers and base
// name, composes the texts and sets the flag that ItemGetDetail tests. Release runs the other way:
// timer, bags, sets and hands let go of the item before its record is deleted. Calls out of the
// module go through ItemCliLinks.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_ITEM, ItemCliContextCreate);
// Neither variable is read: their initialisers run for the effect of registering the two
// functions.
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_ITEM, ItemCliContextDestroy);

// ---- The program's links ----
// The file table, timers and composites; the agent view's refresh of an
// item does nothing yet.

void FileRequest(uint32_t itemId, uint32_t fileId) { FileTableAdd(itemId, 1, &fileId); }
// The manifest is asked for by file id alone, so the item id is dropped.
void ManifestRequest(uint32_t, uint32_t fileId) { FileTableRequestManifest(fileId); }
void NoAgent(AgentId) {}


// Null and empty text both free the buffer, so a Count() of zero means no text; ItemComposeName
// relies on that.
void TextSet(ItemText* text, const wchar_t* value) {
    if (!value || !*value) {
        text->Free();
        return;
    }
    // The count includes the terminator: "Axe" is stored as 4 characters.
    text->Assign(value, StrLen(value) + 1);
}

// Everything a release or a new general message drops.
void ItemClearDetail(CItem* item) {
    item->modifiers.Free();
    item->customName.Free();
    item->description.Free();
    item->baseName.Free();
    item->composedName.Free();
    item->singularName.Free();
    item->definitionId = 0;
    // With the flag gone ItemGetDetail answers null, so no getter built on it reads the freed
    // texts before new detail arrives.
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_DETAIL_HIGH;
}

// The flag records that a timer is outstanding, which makes a second call harmless: it finds the
// flag clear and does nothing.
void ItemTimerCancel(CItem* item) {
    if (item->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED) {
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
        LinksGet<ItemCliLinks>().timerCancel(item->itemId);
    }
}

// Id 0 means no item, and the limit is exclusive: 0x3FFFF passes, 0x40000 does not. As the table
// grows to the highest id it holds, this check also bounds its size.
bool ItemIdAccepted(uint32_t itemId, const char* operation) {
    if (itemId && itemId < ITEM_ID_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "%s: item id %u refused (limit %u)", operation, itemId, ITEM_ID_LIMIT);
    return false;
}

// A book's page files and its own file, to download with the item.
void ItemRequestBookFiles(CItem* item) {
    // ITEM_BOOKS is one past the last book, so as fallback it lets a single range test catch both
    // a missing modifier and a value out of range.
    uint32_t book = ItemModifierValue(item, 647, ITEM_BOOKS);
    if (book >= ITEM_BOOKS)
        return;
    const ItemBook* row = ConstItemGetBook(book);
    if (!row)
        return;
    // The end pointer is one past the last page; a null first page means the book has none.
    for (const ItemBookPage* page = row->first; page && page < row->end; ++page) {
        if (page->fileId)
            LinksGet<ItemCliLinks>().fileRequest(item->itemId, page->fileId);
    }
    if (row->book)
        LinksGet<ItemCliLinks>().fileRequest(item->itemId, row->book);
}

}  // namespace

// The entry avItemRefresh is bound to an empty function and not to null, so ItemNotifyChanged can
// call it without a test.
template <> const ItemCliLinks TLinks<ItemCliLinks>::program = {
    .fileRequest = FileRequest,
    .compositeManifestRequest = ManifestRequest,
    .timerCancel = ItemCliTimerDrop,
    .avItemRefresh = NoAgent,
    .compositeRefreshItem = CpsRefreshItem,
    .nameBuild = ItemNameBuildInto,
    .gameSend = IItemCli::ProgramGameSend,
};

// ---- Context ---------------------------------------------------------------

void* ItemCliContextCreate() {
    // The new context is not made current here; whoever calls this has to put it in the property
    // slot, as Ctx() does.
    ItemCliContext* context = new ItemCliContext();
    ItemCliAgentRegister();
    return context;
}

void ItemCliContextDestroy(void* value) {
    ItemCliContext* context = (ItemCliContext*)value;
    if (!context)
        return;
    // The reset works on the current context: make this one current for it.
    void* current = PropContextGetSlot(PROP_SLOT_ITEM);
    PropContextSetSlot(PROP_SLOT_ITEM, context);
    ItemCliProtoDestroy(context);
    ItemCliReset();
    // If the dying context was the current one the slot is left null, so a later Ctx() makes a
    // fresh context and does not return a deleted one. Otherwise the context that was current
    // before comes back.
    PropContextSetSlot(PROP_SLOT_ITEM, current == context ? nullptr : current);
    context->bagArray.Free();
    context->bagFree.Free();
    context->itemArray.Free();
    // The pools go after the reset, because the reset hands its bag and item records back to them.
    SpareFreeAll(&context->bagPool);
    SpareFreeAll(&context->itemPool);
    delete context;
}

// Empties the current context but keeps it, with its pools, ready for use again.
void ItemCliReset() {
    ItemCliContext* context = Ctx();
    ItemCliProtoReset();
    // Inventories first (they release their bags), then the bags outside any
    // inventory, then the items: nothing refers to a record once it goes.
    while (CInventory* inventory = context->inventories.Head())
        InventoryDestroy(inventory);
    context->playerInventory = nullptr;
    // BagRelease nulls the entry and leaves the array's length alone, so walking by index stays
    // valid while bags go.
    for (unsigned i = 0; i < context->bagArray.Count(); ++i) {
        if (CBag* bag = context->bagArray[i])
            BagRelease(bag);
    }
    context->bagArray.Clear();
    // The free list must go with the array: an index left in it would make BagCreate write past
    // the end of the emptied table.
    context->bagFree.Clear();
    for (unsigned id = 0; id < context->itemArray.Count(); ++id) {
        if (CItem* item = context->itemArray[id])
            ItemTableRelease(item);
    }
    context->itemArray.Clear();
    context->textName.Free();
    context->textSingular.Free();
    context->textDescription.Free();
}

// ---- Helpers ---------------------------------------------------------------

ItemCliContext* IItemCli::Ctx() {
    ItemCliContext* context = (ItemCliContext*)PropContextGetSlot(PROP_SLOT_ITEM);
    // The context made here is stored in the slot, so the next call on this thread finds the same
    // one.
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (ItemCliContext*)ItemCliContextCreate();
        PropContextSetSlot(PROP_SLOT_ITEM, context);
    }
    return context;
}


// The quiet lookup: an id past the table's end and an empty entry both give null, without a log
// line. The server operations use it and log under their own name. The pointer holds until the
// item is released.
CItem* IItemCli::ItemFind(uint32_t itemId) {
    TArray<CItem*>& items = Ctx()->itemArray;
    return itemId < items.Count() ? items[itemId] : nullptr;
}

// A window may ask with the id of an item gone since its UI message: no
// fault, a log line and the neutral answer.
CItem* IItemCli::ItemGet(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    if (!item)
        LogMsg(LOG_WARNING, "Item client: item %u is not held", itemId);
    return item;
}

// Null covers two cases, an item not held and one still waiting for its detail; one log line tells
// which.
CItem* IItemCli::ItemGetDetail(uint32_t itemId) {
    CItem* item = ItemGet(itemId);
    if (item && !item->IsDetailHigh()) {
        LogMsg(LOG_WARNING, "Item client: item %u has no name and modifiers yet", itemId);
        return nullptr;
    }
    return item;
}

// Returns the first argument of the first word of this kind. Word 0x28700305 has kind 0x287 (647)
// and first argument 3. A caller can tell a missing modifier from a real value only if its
// fallback lies outside the real range.
uint32_t IItemCli::ItemModifierArg(const CItem* item, uint32_t kind, uint32_t fallback) {
    for (uint32_t code : item->modifiers) {
        if (code == ITEM_CODE_TERMINATOR)
            break;
        // Other words with both top bits set are skipped, as their kind bits could match by
        // chance: 0xE8700005 also yields 647.
        if ((code & ITEM_CODE_TERMINATOR) != ITEM_CODE_TERMINATOR && ItemCodeKind(code) == kind)
            return ItemCodeArg1(code);
    }
    return fallback;
}

// The same scan as ItemModifierArg, but it returns the low 18 bits as one number: 0x28700305 gives
// 0x305, or 773, where the two arguments would read 3 and 5.
uint32_t IItemCli::ItemModifierValue(const CItem* item, uint32_t kind, uint32_t fallback) {
    for (uint32_t code : item->modifiers) {
        if (code == ITEM_CODE_TERMINATOR)
            break;
        if ((code & ITEM_CODE_TERMINATOR) != ITEM_CODE_TERMINATOR && ItemCodeKind(code) == kind)
            return ItemCodeValue(code);
    }
    return fallback;
}

// ---- The item table --------------------------------------------------------

CItem* IItemCli::ItemTableCreate(uint32_t itemId) {
    ItemCliContext* context = Ctx();
    // Ids from the server pass ItemIdAccepted before they come here.
    ASSERT(itemId < ITEM_ID_LIMIT);
    TArray<CItem*>& items = context->itemArray;
    // The table grows just far enough: with 10 entries, id 12 makes it 13 and nulls entries 10 to
    // 12. ItemFind takes a non-null entry for an item, so the new ones must not stay unset.
    if (itemId >= items.Count()) {
        unsigned old = items.Count();
        items.SetCount(itemId + 1);
        for (unsigned i = old; i < items.Count(); ++i)
            items[i] = nullptr;
    }
    // An id in use must be released or its record reused by the caller; overwriting the entry
    // would lose the old record.
    ASSERT(!items[itemId]);
    CItem* item = RecordNew<CItem>(&context->itemPool, "ItemClient::CItem");
    item->itemId = itemId;
    items[itemId] = item;
    return item;
}

void IItemCli::ItemTableRelease(CItem* item) {
    ItemCliContext* context = Ctx();
    ASSERT(item->itemId < context->itemArray.Count() && context->itemArray[item->itemId] == item);
    // The item is unlinked while its table entry still stands, since unlinking broadcasts messages
    // with its id and a receiver may look it up.
    ItemTimerCancel(item);
    ItemUnlink(item);
    context->itemArray[item->itemId] = nullptr;
    RecordDelete(&context->itemPool, item);
}

void IItemCli::ItemLeaveBagAndSets(CItem* item) {
    ItemCliContext* context = Ctx();
    if (CBag* bag = item->container) {
        // An item in an inventory leaves with UI messages; one in a loose bag is dropped silently.
        if (item->IsInInventory() && bag->inventory)
            InventoryRemoveItem(bag->inventory, item);
        else
            BagDropItem(bag, item);
    }
    // The walk covers all inventories because a set can name an item that lies in no bag, where
    // the removal above had nothing to do.
    for (CInventory* inventory = context->inventories.Head(); inventory; inventory = context->inventories.Next(inventory)) {
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            // This points at the live pair, so the loop below sees what InventorySetEquipSet has
            // already changed.
            CItem** pair = inventory->equipSets[set];
            if (pair[0] == item || pair[1] == item)
                InventorySetEquipSet(inventory, set, pair[0] == item ? nullptr : pair[0], pair[1] == item ? nullptr : pair[1]);
            for (unsigned position = 0; position < 2; ++position) {
                if (pair[position] == item)
                    pair[position] = nullptr;  // an inventory without sets keeps none
            }
        }
    }
    item->equipSetMask = 0;
}

void IItemCli::ItemUnlink(CItem* item) {
    ItemCliContext* context = Ctx();
    ItemLeaveBagAndSets(item);
    for (CInventory* inventory = context->inventories.Head(); inventory; inventory = context->inventories.Next(inventory)) {
        if (inventory->heldItem == item) {
            inventory->heldItem = nullptr;
            InventoryBroadcastHand(inventory, 0);
            InventoryBroadcastHand(inventory, 1);
        }
    }
    // Item and provided bag point at each other. The bag outlives the item here, so its pointer
    // back has to be cut as well.
    if (CBag* provided = item->providedBag) {
        if (provided->bagItem == item)
            provided->bagItem = nullptr;
        item->providedBag = nullptr;
    }
}

// Builds the three texts from the record's present state, so quantity, modifiers and base name
// must be stored first. The results go straight into the item's own buffers, and the modifier
// count passed includes the terminator that ItemCliSrvSetDetail appends.
void IItemCli::ItemComposeName(CItem* item) {
    ItemNameRequest request = { item->baseName.Count() ? item->baseName.Ptr() : L"",
                                item->quantity,
                                item->data.type,
                                0,
                                255,
                                item->data.flags,
                                item->data.value,
                                item->price,
                                item->modifiers.Count(),
                                item->modifiers.Ptr() };
    LinksGet<ItemCliLinks>().nameBuild(request, ItemNameResult{ &item->composedName, &item->singularName, &item->description });
}

void IItemCli::ItemNotifyChanged(CItem* item) {
    if (item->agentId)
        LinksGet<ItemCliLinks>().avItemRefresh(item->agentId);
    // The message carries just the id; a window fetches the new values through the getters.
    UiMsgItem msg = { item->itemId };
    UiMsgBroadcast<UI_MSG_ITEM_CHANGED>(&msg);
    LinksGet<ItemCliLinks>().compositeRefreshItem(item->itemId);
}

// ---- Server operations -----------------------------------------------------

bool ItemCliSrvSetGeneral(uint32_t itemId, uint32_t fileId, uint32_t type, uint32_t material, uint32_t colour,
                          uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags, uint32_t value, bool release,
                          bool* existed) {
    *existed = false;
    if (!ItemIdAccepted(itemId, "ItemSetGeneral"))
        return false;
    // A zero file id is worth a log line but does not stop the item from being made.
    if (!fileId)
        LogMsg(LOG_WARNING, "FileId=0, type=%d", (int)type);
    // With release set the old record is deleted, so the item loses its place and existed stays
    // false. Without it the record is reused and an item in an inventory stays where it lies.
    if (release) {
        if (CItem* old = ItemFind(itemId))
            ItemTableRelease(old);
    }
    CItem* item = ItemFind(itemId);
    if (item) {
        *existed = true;
        // The cancel must come before the flags are masked below: it reads the assigned flag,
        // which the mask drops.
        ItemTimerCancel(item);
        ItemClearDetail(item);
        item->internalFlags &= ITEM_FLAG_INTERNAL_INVENTORY;
    } else {
        item = ItemTableCreate(itemId);
    }
    item->data.type = (uint8_t)type;
    item->data.material = (uint8_t)material;
    item->data.colour = (uint16_t)colour;
    item->data.value = value;
    item->data.flags = flags;
    // The top bit is a request flag, not part of the id: 0x80001234 is stored as 0x1234. The test
    // further down reads the bit from the argument.
    item->data.fileId = fileId & 0x7FFFFFFF;
    item->quantity = 1;
    // The formula travels plus one (0: none); the table's end means none too.
    uint32_t formula = formulaPlusOne ? formulaPlusOne - 1 : ITEM_FORMULAS;
    // A value of 1 selects formula 0, while 0 or anything past the table becomes ITEM_FORMULAS,
    // for which the formula value is forced to 0.
    item->formula = (uint16_t)(formula < ITEM_FORMULAS ? formula : ITEM_FORMULAS);
    item->formulaValue = item->formula < ITEM_FORMULAS ? (uint8_t)formulaValue : 0;
    item->profession = ITEM_PROFESSION_NONE;
    if (!item->IsInInventory()) {
        ItemLeaveBagAndSets(item);  // out of a bag outside any inventory
        item->slot = 0;
    }
    // Composite items do not load their file here; ItemCliSrvItemPlace requests their manifest.
    if ((fileId & 0x80000000) && !(flags & ITEM_FLAG_COMPOSITE))
        LinksGet<ItemCliLinks>().fileRequest(itemId, fileId);
    return true;
}

void ItemCliSrvSetDetail(uint32_t itemId, uint32_t definitionId, uint32_t quantity, const wchar_t* baseName,
                         uint32_t modifierCount, const uint32_t* modifiers) {
    CItem* item = ItemFind(itemId);
    if (!item) {
        LogMsg(LOG_WARNING, "ItemSetDetail (item %u): Item not found", itemId);
        return;
    }
    // The refusal comes before any change, so a bad message leaves the item's earlier detail
    // whole. A null list is fine when the count is 0.
    if (modifierCount > ITEM_MODIFIERS_MAX || (modifierCount && !modifiers)) {
        LogMsg(LOG_WARNING, "ItemSetDetail (item %u): %u modifiers refused", itemId, modifierCount);
        return;
    }
    item->definitionId = definitionId;
    item->quantity = (uint16_t)quantity;
    item->modifiers.Assign(modifiers, modifierCount);
    // The added terminator ends the scans in ItemModifierArg and ItemModifierValue; a full list of
    // 64 modifiers thus takes 65 words.
    item->modifiers.Add(ITEM_CODE_TERMINATOR);
    TextSet(&item->baseName, baseName);
    ItemComposeName(item);
    // Set once the texts are composed, since from here on ItemGetDetail hands the item out.
    item->internalFlags |= ITEM_FLAG_INTERNAL_DETAIL_HIGH;
    // The book number is itself a modifier, so this has to follow their assignment.
    if (item->data.type == ITEM_TYPE_BOOK)
        ItemRequestBookFiles(item);
}

void ItemCliSrvDestroyItem(uint32_t itemId) {
    CItem* item = ItemFind(itemId);
    if (!item) {
        LogMsg(LOG_WARNING, "ItemDestroy (item %u): Item not found", itemId);
        return;
    }
    ItemTableRelease(item);  // leaves its inventory first
}

// An unknown id is passed over without a log line. ItemCliSrvSetDetail does not send the changed
// message itself, so this operation is what tells the windows.
void ItemCliSrvNotifyChanged(uint32_t itemId) {
    if (CItem* item = ItemFind(itemId))
        ItemNotifyChanged(item);
}
