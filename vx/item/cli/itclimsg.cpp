// The item client's server messages 308 to 364 (the codec's struct form:
// every scalar a u32, a text in its room of units, a group or an array as
// its count and its room).
#include "vx/item/cli/itcliproto.h"

#include "vx/item/cli/itclictx.h"

#include "base/rtl/log.h"
#include "net/msg/msgcatalog.h"
#include "net/msg/msgcatalogids.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

using namespace IItemCli;

namespace {

// Turns decoded server messages into changes of the item records and into UI broadcasts.
// ItemCliMsgRegister installs Sink in the message catalog; Sink hands each message to
// ItemCliMsgHandle, which switches on the id in the first word and reads the rest as plain words
// or through one of the structs below. Simple cases broadcast or call an ItemCliSrv function
// directly, while the On functions first check, clamp or convert what arrived. Where a handler
// changes a record and announces it, the change is complete before the notice goes out. Ids
// without a case are ignored.
struct MsgWords {
    uint32_t msgId;
    uint32_t w[12];
};
// This struct and the ones after it are laid over the message memory by As, so field order and
// array sizes must match the codec's form exactly.
struct MsgBookText {
    uint32_t msgId, book, page;
    wchar_t  texts[ITEM_BOOK_TEXTS][8];
};
struct MsgItemName {
    uint32_t msgId, item;
    wchar_t  name[32];
};
// Each entry is seven words: equip slot, item index, unlock count, three unlock ids and colour,
// unpacked by OnEquipLoadout.
struct MsgEquipLoadout {
    uint32_t msgId, inventory, count;
    uint32_t entries[ITEM_EQUIP_LOADOUT_ENTRIES][7];
};
struct MsgGeneral {
    uint32_t msgId, item, fileId, type, material, colour, formulaPlusOne, formulaValue, flags, value;
};
struct MsgDetail {
    uint32_t msgId, item, definition, quantity;
    wchar_t  name[64];
    uint32_t count;
    uint32_t modifiers[ITEM_MODIFIERS_MAX];
};
// Begins with a whole MsgGeneral, id included, so General serves messages 349 and 350 as well as
// 352 and 353.
struct MsgGeneralDetail {
    MsgGeneral general;
    uint32_t   definition, quantity;
    wchar_t    name[64];
    uint32_t   count;
    uint32_t   modifiers[ITEM_MODIFIERS_MAX];
};
struct MsgArray3 {
    uint32_t msgId, value, item, count, entries[3];
};

// A bare cast that checks neither id nor size: the case label in ItemCliMsgHandle is what ties a
// message to its struct. The reference lives no longer than the message.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// Message 308's duration, a float of seconds: rounded milliseconds, or false
// for a value that is no time at all (not finite, negative, too long).
bool DurationMs(uint32_t bits, uint32_t* ms) {
    float seconds;
    // The word carries the float's bit pattern; memcpy reinterprets it without breaking the
    // aliasing rules, where a conversion would change the value.
    memcpy(&seconds, &bits, sizeof(seconds));
    // The sum is done in double because a float cannot hold the limit, 2147483647, exactly. The
    // test comes before the cast, as casting a double outside the range of uint32_t is undefined.
    // 1.5 seconds gives 1500.5 and is cut to 1500 ms; 2147484 seconds gives 2147484000.5 and is
    // refused.
    if (!isfinite(seconds) || seconds < 0 || (double)seconds * 1000.0 + 0.5 > (double)ITEM_TIMER_MAX_MS)
        return false;
    *ms = (uint32_t)((double)seconds * 1000.0 + 0.5);
    return true;
}

void OnTimer(const MsgWords& m) {
    uint32_t ms = 0;
    // A refused duration returns before ItemCliAssign, so a timer already running on the item goes
    // on.
    if (!DurationMs(m.w[2], &ms)) {
        LogMsg(LOG_WARNING, "Item %u: timer duration %#x refused", m.w[0], m.w[2]);
        return;
    }
    ItemCliAssign(m.w[0], m.w[1], ms);
}

void OnBookText(const MsgBookText& m) {
    // Pointers into the message, not copies; they hold only while the message does.
    const wchar_t* texts[ITEM_BOOK_TEXTS];
    for (unsigned i = 0; i < ITEM_BOOK_TEXTS; ++i)
        texts[i] = m.texts[i];
    ItemCliProtoGet()->books.Set(m.book, m.page, texts);
}

// Messages 312, 313, 340, 341, 345: one field of a live record.
CItem* Live(uint32_t itemId, const char* operation, bool detail) {
    CItem* item = ItemFind(itemId);
    // With detail set, a record that exists but lacks its high detail counts as missing.
    if (!item || (detail && !item->IsDetailHigh())) {
        LogMsg(LOG_WARNING, "%s: item %u is not live%s", operation, itemId, detail ? " with its detail" : "");
        return nullptr;
    }
    return item;
}

void OnQuantity(uint32_t itemId, uint32_t quantity) {
    if (CItem* item = Live(itemId, "ItemQuantity", true)) {
        item->quantity = (uint16_t)quantity;
        // The name is composed again before the notice, so listeners read one that fits the new
        // quantity.
        ItemComposeName(item);
        ItemNotifyChanged(item);
    }
}

void OnCustomName(const MsgItemName& m) {
    if (CItem* item = Live(m.item, "ItemCustomName", false)) {
        unsigned length = 0;
        // Stops at 31 units, so a name that fills its room without a terminator is still bounded;
        // the terminator is added after the copy.
        while (length < 31 && m.name[length])
            ++length;
        // Freed in any case: an empty name from the server removes the custom name.
        item->customName.Free();
        if (length) {
            item->customName.Assign(m.name, length);
            item->customName.Add(0);
        }
        ItemNotifyChanged(item);
    }
}

void OnPrice(uint32_t itemId, uint32_t price, bool required) {
    // Message 340 needs a live item and logs when there is none. Message 341, which sets the price
    // to 0, passes over a missing item quietly.
    CItem* item = required ? Live(itemId, "ItemPrice", false) : ItemFind(itemId);
    if (!item)
        return;
    item->price = price;
    // Only a record with its detail has its name composed; the others just take the price.
    if (item->IsDetailHigh())
        ItemComposeName(item);
    ItemNotifyChanged(item);
}

void OnAgentTaken(uint32_t itemId, uint32_t agent) {
    CItem* item = Live(itemId, "ItemAgentTaken", false);
    if (!item)
        return;
    // Ends the timer first, so a timer state of 0 reaches the item's agent before that agent is
    // attached to the other one.
    ItemCliUnassign(itemId);
    item->data.flags &= ~0x2000u;
    if (item->agentId)
        LinksGet<ItemCliProtoLinks>().avItemAttach(item->agentId, agent);
}

void OnEquipLoadout(const MsgEquipLoadout& m) {
    ItemEquipLoadout loadout = {};
    // Clamped to the room of the array, as the loop reads that many entries from the message. The
    // unlock counts are passed on as they came; ItemCliSrvEquipLoadoutReceived refuses the loadout
    // if one is too high.
    loadout.entryCount = m.count < ITEM_EQUIP_LOADOUT_ENTRIES ? m.count : ITEM_EQUIP_LOADOUT_ENTRIES;
    for (unsigned i = 0; i < loadout.entryCount; ++i) {
        const uint32_t* e = m.entries[i];
        ItemEquipLoadoutEntry& out = loadout.entries[i];
        out.equipSlot = e[0];
        out.pvpItemIndex = e[1];
        out.unlockCount = e[2];
        out.unlockId[0] = e[3];
        out.unlockId[1] = e[4];
        out.unlockId[2] = e[5];
        out.colour = e[6];
    }
    ItemCliSrvEquipLoadoutReceived(m.inventory, loadout);
}

void OnReplace(uint32_t newItem, uint32_t oldItem) {
    // The same nonzero id on both sides means the item stays: nothing is destroyed or created,
    // only a notice goes out.
    if (newItem && newItem == oldItem) {
        UiMsgBroadcast<UI_MSG_ITEM_UNCHANGED>({ newItem });
        return;
    }
    // The old item goes before the new one is announced. For new 7 and old 5, item 5 is destroyed
    // and reported, then 7 is reported as created; if 5 is not live that is only logged, and 7 is
    // still announced. Either id may be 0, which skips its half.
    if (oldItem) {
        if (ItemFind(oldItem)) {
            ItemCliSrvDestroyItem(oldItem);
            UiMsgBroadcast<UI_MSG_ITEM_DESTROYED>({ oldItem });
        } else {
            LogMsg(LOG_WARNING, "ItemReplace: item %u is not live", oldItem);
        }
    }
    if (newItem)
        UiMsgBroadcast<UI_MSG_ITEM_CREATED>({ newItem });
}

bool General(const MsgGeneral& m, bool release, bool* existed) {
    // On the release form an item that is already live leaves the market lists before its record
    // is set anew.
    if (release && ItemFind(m.item))
        ItemCliProtoGet()->market.RemoveItem(m.item);
    return ItemCliSrvSetGeneral(m.item, m.fileId, m.type, m.material, m.colour, m.formulaPlusOne, m.formulaValue,
                                m.flags, m.value, release, existed);
}

void Detail(uint32_t item, uint32_t definition, uint32_t quantity, const wchar_t (&name)[64], uint32_t count,
            const uint32_t* modifiers) {
    // The message is const and its name may fill all 64 units, so a copy is made to force a
    // terminator; at most 63 units survive.
    wchar_t base[64];
    memcpy(base, name, sizeof(base));
    base[63] = 0;
    ItemCliSrvSetDetail(item, definition, quantity, base, count < ITEM_MODIFIERS_MAX ? count : ITEM_MODIFIERS_MAX,
                        modifiers);
}

void OnGeneral(const MsgGeneral& m, bool release) {
    bool existed = false;
    // General fills existed before it is tested. Only an item that was there before, on the form
    // without release, gets a change notice; a new item gets none here.
    if (General(m, release, &existed) && existed && !release)
        ItemCliSrvNotifyChanged(m.item);
}

void OnGeneralDetail(const MsgGeneralDetail& m, bool release) {
    bool existed = false;
    if (!General(m.general, release, &existed))
        return;
    // Applied between the general part and the notice, so listeners see both halves updated. If
    // the general part fails, the detail is dropped too.
    Detail(m.general.item, m.definition, m.quantity, m.name, m.count, m.modifiers);
    if (existed && !release)
        ItemCliSrvNotifyChanged(m.general.item);
}

void OnArray3(uint32_t msgId, const MsgArray3& m) {
    UiMsgItemChoices payload = {m.value, m.item, {}};
    // Bounded by the room and by the count: with count 2 the third entry stays 0, and a count
    // above 3 still reads three.
    for (unsigned i = 0; i < 3 && i < m.count; ++i)
        payload.entries[i] = m.entries[i];
    UiMsgBroadcastAs(msgId, &payload);
}

int Sink(unsigned, const void* msg, void*) {
    ItemCliMsgHandle(msg);
    // The same answer for every message, including ones ignored or refused.
    return 1;
}

// The sink that was installed before ours, put back by ItemCliMsgUnregister.
MsgModuleSink s_previous;

}  // namespace

void ItemCliMsgHandle(const void* msg) {
    const MsgWords& m = As<MsgWords>(msg);
    const uint32_t* w = m.w;
    switch (m.msgId) {
        case 308: OnTimer(m); break;
        case 309: UiMsgBroadcast<UI_MSG_BOOK_CHANGED>({ w[0] }); break;
        case 310: UiMsgBroadcast<UI_MSG_BOOK_OPEN>({ w[0], w[1] }); break;
        case 311: OnBookText(As<MsgBookText>(msg)); break;
        case 312: OnQuantity(w[0], w[1]); break;
        case 313: OnCustomName(As<MsgItemName>(msg)); break;
        case 314: {
            // Files are asked for only on behalf of a live item.
            if (Live(w[0], "ItemFile", false))
                FileTableAdd(w[0], 1, &w[1]);
            break;
        }
        case 315:
            if (w[0] == 3)
                UiMsgBroadcast<UI_MSG_EQUIP_SET_NOTICE>({ 0, w[1] });
            break;
        case 316: break;
        case 317: {
            ItemCliSrvItemPlace(w[0], w[1], w[2], w[3]);
            CItem* item = ItemFind(w[1]);
            // The flags and file id come from the item's record, so the manifest is requested only
            // if the id is live after the placement.
            if (item && (item->data.flags & ITEM_FLAG_COMPOSITE))
                FileTableRequestManifest(item->data.fileId);
            break;
        }
        case 318: ItemCliSrvBagAdd(w[0], w[1], w[2], w[3], w[4], w[5]); break;
        case 319: ItemCliSrvGoldAdd(w[0], w[1]); break;
        case 320: ItemCliSrvStorageGoldAdd(w[0], w[1]); break;
        case 321: ItemCliSrvInventoryDestroy(w[0]); break;
        case 322: ItemCliSrvBagCompact(w[0], w[1]); break;
        case 323: ItemCliSrvInventoryCreate(w[0], w[1]); break;
        case 324: ItemCliSrvInventoryDestroy(w[0]); break;
        case 325: ItemCliSrvBagInstall(w[0], w[1], w[2], w[3], w[4]); break;
        case 326: ItemCliSrvEquipSetSet(w[0], w[1], w[2], w[3]); break;
        case 327: ItemCliSrvEquipSetCurrent(w[0], w[1]); break;
        case 328: ItemCliSrvBagResize(w[0], w[1], w[2]); break;
        case 330: ItemCliSrvItemMove(w[0], w[1], w[2], w[3]); break;
        case 331:
            // A swap of a slot with itself is dropped here.
            if (w[1] != w[2])
                ItemCliSrvBagSwapSlots(w[0], w[1], w[2]);
            break;
        case 332: ItemCliSrvItemRemove(w[0], w[1]); break;
        case 333: ItemCliSrvBagRemove(w[0], w[1]); break;
        // Spending is an addition of the negated amount, in arithmetic that wraps at 32 bits: 0u -
        // 30 is 4294967266, and adding that to 100 wraps to 70. Message 335 does the same for
        // storage.
        case 334: ItemCliSrvGoldAdd(w[0], 0u - w[1]); break;
        case 335: ItemCliSrvStorageGoldAdd(w[0], 0u - w[1]); break;
        case 336: ItemCliSrvHeldItemSet(w[0], w[1]); break;
        case 337: ItemCliSrvItemSwap(w[0], w[1], w[2]); break;
        case 338: ItemCliSrvBagUninstall(w[0], w[1], w[2], w[3]); break;
        case 339: UiMsgBroadcast<UI_MSG_SKILL_TOME_OPEN>({ w[0], w[1], w[2] }); break;
        case 340: OnPrice(w[0], w[1], true); break;
        case 341: OnPrice(w[0], 0, false); break;
        case 342: ItemCliProtoGet()->market.Append(w[0], w[1], w[2], w[3]); break;
        case 343: ItemCliProtoGet()->market.Commit(w[0], w[1]); break;
        case 344: OnAgentTaken(w[0], w[1]); break;
        case 345:
            if (CItem* item = Live(w[0], "ItemProfession", false))
                item->profession = (uint8_t)(w[1] <= ITEM_PROFESSION_NONE ? w[1] : ITEM_PROFESSION_NONE);
            break;
        case 346:
            // Acknowledged only when both words name the same nonzero item; anything else is
            // dropped without a log line.
            if (w[0] && w[0] == w[1])
                UiMsgBroadcast<UI_MSG_ITEM_ACKNOWLEDGED>({ w[0] });
            break;
        case 347: OnEquipLoadout(As<MsgEquipLoadout>(msg)); break;
        case 348: OnReplace(w[0], w[1]); break;
        case 349: OnGeneral(As<MsgGeneral>(msg), false); break;
        case 350: OnGeneral(As<MsgGeneral>(msg), true); break;
        // Detail alone: unlike 352, no change notice is sent from here.
        case 351: {
            const MsgDetail& d = As<MsgDetail>(msg);
            Detail(d.item, d.definition, d.quantity, d.name, d.count, d.modifiers);
            break;
        }
        case 352: OnGeneralDetail(As<MsgGeneralDetail>(msg), false); break;
        case 353: OnGeneralDetail(As<MsgGeneralDetail>(msg), true); break;
        case 354: OnArray3(UI_MSG_SALVAGE_OPEN, As<MsgArray3>(msg)); break;
        case 355: UiMsgBroadcast<UI_MSG_SALVAGE_CLOSE>(); break;
        case 356: UiMsgBroadcast<UI_MSG_ITEM_NOTICE_356>(); break;
        case 357: UiMsgBroadcast<UI_MSG_ITEM_NOTICE_357>(); break;
        case 358: UiMsgBroadcast<UI_MSG_ITEM_NOTICE_358>({ w[0] }); break;
        case 359: LinksGet<ItemCliProtoLinks>().avQueueAgentValue(w[0], w[1]); break;
        case 360: UiMsgBroadcast<UI_MSG_UPGRADE_OPEN>({ w[0], w[1] }); break;
        case 361: OnArray3(UI_MSG_ITEM_NOTICE_361, As<MsgArray3>(msg)); break;
        case 362: UiMsgBroadcast<UI_MSG_UPGRADE_CLOSE>(); break;
        case 363: UiMsgBroadcast<UI_MSG_ITEM_NOTICE_363>(); break;
        case 364: UiMsgBroadcast<UI_MSG_ITEM_NOTICE_364>({ w[0] }); break;
        default: break;
    }
}

void ItemCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_ITEM, Sink); }

void ItemCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_ITEM, s_previous);
    s_previous = nullptr;
}
