// The bag bar (the five carried bags) and the trash.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constkey.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <string>

namespace invbags {

// Runs the row of bag slots and the trash beside it. The bar keeps the item id of the bag in each
// slot, refreshes its slot frames from bag messages, and passes clicks and hovers to its parent
// with the slot number. A drop on the bar is sorted by what was dropped and becomes a request to
// move, equip or unequip. The trash is a child of the bar but works alone: it checks what is
// dragged over it, asks for confirmation in a dialog that carries the item id, and destroys the
// item when the answer is yes.
constexpr unsigned BAR_SLOTS = ITEM_BAG_SLOT_BASIC_LAST + 1;
// The background a slot returns to when its bag is not the open one. If BAR_SLOTS grew, this would
// still compile with 0 in the new entries, so the list has to be extended along with it.
constexpr uint32_t BACKGROUNDS[BAR_SLOTS] = {10, 12, 11, 11, 12};
constexpr unsigned HOTKEY_SLOTS = 4;  // the equipment pack has no key
constexpr float    BAR_HEIGHT = INV_SLOT_HEIGHT + 6;

// Reads a single id from untyped data. Null gives 0, which the trash then refuses as no item.
uint32_t Word(const void* data) { return data ? *(const uint32_t*)data : 0; }

// The child id of a slot frame is its bag slot number, so notifications and messages need no
// translation between the two.
class Bags : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        static const wchar_t* const names[BAR_SLOTS] = {L"Slot1", L"Slot2", L"Slot3", L"Slot4", L"Slot5"};
        for (unsigned i = 0; i < BAR_SLOTS; ++i)
            FrameCreate(id, 0, (int32_t)i, InvSlotProc, 0, names[i]);
        FrameCreate(id, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, 0, L"Trash");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"Inventory-Bags");
        // The window may come before the server has described the inventory:
        // its bags arrive as UI_MSG_BAG_ADDED.
        const bool inventory = ItemCliHasPlayerInventory();
        // Without an inventory the slots are still sent item 0, so their flags and backgrounds are
        // set before any bag arrives.
        for (unsigned i = 0; i < BAR_SLOTS; ++i) {
            m_items[i] = inventory ? ItemCliBagGetBagItemId((int)i) : 0;
            Show(i);
            Background(i, BACKGROUNDS[i]);
        }
        HotKeys();
        for (uint32_t msg : {(uint32_t)UI_MSG_BAG_ADDED, (uint32_t)UI_MSG_BAG_SLOTS_SWAPPED, (uint32_t)UI_MSG_BAG_REMOVED,
                             (uint32_t)FRAME_MSG_KEY_REMAP})
            FrameMsgSubscribe(id, msg);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {BAR_SLOTS * INV_SLOT_PITCH_X + 6, BAR_HEIGHT};
        Answer(1);
    }
    void OnKeyRemap() override { HotKeys(); }
    void OnNotify(const FrameMsgNotify* n) override {
        // Keeps out children that are not bag slots, such as the trash, and bounds the number that
        // is passed on as a bag slot.
        if (!n || n->controlId < 0 || n->controlId >= (int32_t)BAR_SLOTS)
            return;
        const uint32_t bagSlot = (uint32_t)n->controlId;
        switch (n->notifyId) {
        case INV_SLOT_NOTIFY_CLICK: FrameNotify(frameId, INV_BAGS_NOTIFY_CLICK, bagSlot, 0); break;
        case INV_SLOT_NOTIFY_HOVER: FrameNotify(frameId, INV_BAGS_NOTIFY_HOVER, bagSlot, 0); break;
        case INV_SLOT_NOTIFY_MOVE:
            if (const InvSlotMove* move = (const InvSlotMove*)n->notifyData)
                Dropped(bagSlot, *move);
            break;
        default: break;
        }
    }
    // Sets the background of the whole bar, so the slot that was open before gets its own one back
    // without being remembered. A number past the bar leaves no slot marked.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != INV_BAGS_MSG_SET_OPEN)
            return 0;
        const uint32_t open = Word(payload);
        for (unsigned i = 0; i < BAR_SLOTS; ++i)
            Background(i, i == open ? INV_SLOT_BACKGROUND_OPEN : BACKGROUNDS[i]);
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Bag messages are compared with the player's inventory id, so they are ignored until that
        // inventory exists.
        if (!ItemCliHasPlayerInventory())
            return 0;
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        if (const UiMsgBagAdded* m = UiMsgPayload<UI_MSG_BAG_ADDED>(msgId, payload)) {
            // The slot bound matters because an inventory has bag slots beyond the bar, and those
            // would index past m_items.
            if (m->inventoryId == inventory && m->bagSlot < BAR_SLOTS) {
                m_items[m->bagSlot] = m->bagItemId;
                Show(m->bagSlot);
            }
        } else if (const UiMsgBagSwap* s = UiMsgPayload<UI_MSG_BAG_SLOTS_SWAPPED>(msgId, payload)) {
            // Both slots must be on the bar, since the bag coming from elsewhere would not be
            // found in m_items.
            if (s->inventoryId == inventory && s->bagSlot1 < BAR_SLOTS && s->bagSlot2 < BAR_SLOTS) {
                const uint32_t first = m_items[s->bagSlot1];
                m_items[s->bagSlot1] = m_items[s->bagSlot2];
                m_items[s->bagSlot2] = first;
                Show(s->bagSlot1);
                Show(s->bagSlot2);
            }
        } else if (const UiMsgBagSlot* r = UiMsgPayload<UI_MSG_BAG_REMOVED>(msgId, payload)) {
            if (r->inventoryId == inventory && r->bagSlot < BAR_SLOTS) {
                m_items[r->bagSlot] = 0;
                Show(r->bagSlot);
            }
        }
        return 0;
    }

private:
    // Sends whatever m_items holds, 0 included, so m_items has to be updated before the call.
    void Show(unsigned i) {
        const FrameId slot = FrameGetChild(frameId, (int32_t)i);
        if (!slot)
            return;
        const uint32_t item = m_items[i], flags = INV_SLOT_FLAGS_BAR;
        FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, &item, nullptr);
        FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, &flags, nullptr);
    }
    void Background(unsigned i, uint32_t background) {
        if (const FrameId slot = FrameGetChild(frameId, (int32_t)i))
            FrameSendMsg(slot, INV_SLOT_MSG_SET_BACKGROUND, &background, nullptr);
    }
    // The key bound to each of the first four bags' frame keys.
    void HotKeys() {
        // The table is indexed by key and holds the frame key it maps to, so finding a binding
        // means searching it backwards. If entry 49 holds INV_BAGS_KEY_FIRST + 1, the second slot
        // gets 49. The first match ends the search.
        uint32_t remap[CONST_KEY_MAP_SIZE];
        FrameGetKeyRemap(CONST_KEY_MAP_SIZE, remap);
        for (unsigned i = 0; i < BAR_SLOTS; ++i) {
            uint32_t key = 0;
            for (uint32_t os = 0; i < HOTKEY_SLOTS && os < CONST_KEY_MAP_SIZE && !key; ++os)
                if (remap[os] == INV_BAGS_KEY_FIRST + i)
                    key = os;
            // Sent even when no key was found, so 0 replaces a binding that has been taken away.
            // The last slot fails the HOTKEY_SLOTS test and is sent 0 as well.
            if (const FrameId slot = FrameGetChild(frameId, (int32_t)i))
                FrameSendMsg(slot, INV_SLOT_MSG_SET_HOTKEY, &key, nullptr);
        }
    }
    // What a drop on a bar slot does, by what was dropped.
    void Dropped(uint32_t bagSlot, const InvSlotMove& move) {
        // The order of the cases matters: a bag in use, then a loose bag on an empty slot, then
        // equipped gear, and last an ordinary move.
        const uint32_t item = move.item;
        if (!ItemCliValidate(item))
            return;
        // ITEM_BAG_SLOTS means that the item fills no bag slot, so both values start out as not a
        // bag.
        uint32_t filled = ITEM_BAG_SLOTS, bagId = 0;
        ItemCliGetProvidedBag(item, &filled, &bagId);
        const bool occupied = ItemCliBagGetBagId((int)bagSlot) != 0;
        if (filled < ITEM_BAG_SLOTS) {
            // A bag in use changes slots if it holds items or if the target is empty. An empty one
            // dropped on an occupied slot goes inside the bag there instead.
            if (ItemCliBagGetItemCount((int)filled) || !occupied)
                ItemCliMoveBagSlot((int)filled, (int)bagSlot);
            else
                ItemCliMoveBag(item, (int)bagSlot, GM_ITEM_ANY_SLOT);
            return;
        }
        // On an occupied slot a loose bag falls through to the steps below and is put into that
        // bag like any other item.
        if (bagId) {
            // A bag that fills no bag slot holds nothing.
            if (!occupied) {
                ItemCliEquipBag(item, (int)bagSlot);
                return;
            }
        }
        // Equipped items are taken off into the bag with a request of their own, for the agent
        // that belongs to the item's inventory. They must not reach the plain move at the end.
        const uint32_t equipSlot = ItemCliGetEquipSlot(item);
        if (equipSlot != GM_ITEM_NOT_EQUIPPED) {
            GmItemUnequipToBag(GmItemGetInventoryAgent(ItemCliGetInventoryId(item)), equipSlot, bagSlot,
                               GM_ITEM_ANY_SLOT);
            return;
        }
        // Splitting needs shift and at least two pieces, the same rule as for a drop on a slot
        // inside a bag.
        const uint32_t split = move.shift && ItemCliGetQuantity(item) >= 2 ? 1 : 0;
        UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({item, bagSlot, GM_ITEM_ANY_SLOT, split});
    }

    // Item id of the bag in each bar slot, 0 for none. Swaps are worked out from this copy without
    // asking the item client again.
    uint32_t m_items[BAR_SLOTS] = {};
};

// ---- the trash ----

constexpr uint32_t BOX_STYLE = 0x289010;
// Child id of the confirmation box. OnDrop uses it to find an older box and OnNotify to recognise
// the answer.
constexpr int32_t  BOX_CODE = 0;
constexpr uint32_t TEXT_DESTROY = 793, TEXT_OK = 23, TEXT_CANCEL = 24;
constexpr uint32_t NAME_FLAGS_ALL = 255;
constexpr uint32_t ART_TEX_OP = 7, ART_STAGE_FLAGS = 26;

// Has no fields: the item in question is stored on the confirmation box, so question and item go
// away together.
class Trash : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, FRAME_MOUSE_DROP, 0);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            FrameAddArt(frameId, {0, 0, paint->width, paint->height}, UiArtName(INV_TRASH_ART).c_str(), {32, 32}, {0, 0},
                        {32, 32}, ART_TEX_OP, ART_STAGE_FLAGS, 0, nullptr);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept)
            *drag->accept = Accepts(drag);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        // Checked again at the drop, because the item or the bag's contents may have changed since
        // the drag was last over the trash.
        if (!drag || !Accepts(drag))
            return;
        const uint32_t item = Word(drag->data);
        // There is one question at a time. A second drop replaces an unanswered box, which frees
        // the child id and leaves the earlier item alone.
        if (const FrameId old = FrameGetChild(frameId, BOX_CODE))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, BOX_STYLE, BOX_CODE);
        if (!box)
            return;
        // Held in a variable because the text encoder takes a bare pointer into it, so the string
        // must last through the call.
        const std::wstring name = ItemCliGetName(item, NAME_FLAGS_ALL, 1);
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncodeParams(TEXT_DESTROY, TEXT_PARAM_CODED1, name.c_str(), 0),
                     nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_OK, TextEncode(TEXT_OK));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_CANCEL, TextEncode(TEXT_CANCEL));
        FrameSetUserData(box, item);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != BOX_CODE)
            return;
        // Read first, while the box that stores it still exists.
        const uint32_t item = FrameGetUserData(n->frameId);
        // The item may have vanished while the question was open, so it is validated again before
        // it is destroyed.
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK && ItemCliValidate(item))
            ItemCliDestroyItem(item);
        // Either answer closes the box. Destroying the item or the dialog's own handling may
        // already have started that, hence the two checks before it is destroyed here.
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK || n->notifyId == DLG_MSG_NOTIFY_BTN_CANCEL)
            if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                FrameDestroy(n->frameId);
    }

private:
    // Items always; a bag only empty and never the backpack.
    static int32_t Accepts(const FrameMsgDragTarget* drag) {
        const uint32_t item = Word(drag->data);
        if (!item || !ItemCliValidate(item))
            return 0;
        if (drag->kind == MOUSE_OP_DRAG_ITEM)
            return INV_ACCEPT_TRASH;
        if (drag->kind != MOUSE_OP_DRAG_BAG)
            return 0;
        // A bag that fills no slot keeps the starting value and is accepted. One in slot 2 holding
        // 3 items is refused, and accepted once it is empty, while the first basic slot is refused
        // even when empty.
        uint32_t filled = ITEM_BAG_SLOTS, bagId = 0;
        ItemCliGetProvidedBag(item, &filled, &bagId);
        const bool holds = filled < ITEM_BAG_SLOTS && ItemCliBagGetItemCount((int)filled) != 0;
        return !holds && filled != ITEM_BAG_SLOT_BASIC_FIRST ? INV_ACCEPT_TRASH : 0;
    }
};

}  // namespace invbags

int32_t InvBagsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invbags::Bags>(hdr, payload, reply);
}

// The bar creates this frame as its own child, under an id that its slot handling ignores.
int32_t InvTrashProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invbags::Trash>(hdr, payload, reply);
}
