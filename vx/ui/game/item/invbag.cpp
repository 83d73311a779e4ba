// The bag frame: one bag's slots as a grid, and the use of an item by a
// double click on it.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/programmer/constkey.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/pref/pref.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace invbag {

// Displays one bag as a grid of slot frames and decides what using an item does. A bag frame keeps
// a copy of the bag's item ids, with one child per entry, and updates copy and children together
// as item messages arrive. Moves are broadcast as requests, so the grid changes when the resulting
// messages come back. Measuring and layout both rely on InvBagMeasure, which also lets a bag
// continue the row of the bag before it. A use notification leaves the class for InvItemUse, which
// either acts at once or sends the slot a drag that picks a target.
constexpr uint32_t ITEM_FLAG_USABLE = 0x1000000;
constexpr uint32_t NAME_FLAGS = 2;
// The bit is 1 << 5, the mask for the layer number beside it, so the two have to change together.
constexpr uint32_t BORDER_LAYER_BIT = 0x20, BORDER_LAYER = 5;
constexpr uint32_t ART_TEX_OP = 7, ART_STAGE_FLAGS = 26;
constexpr uint32_t PREF_FLAG_RARITY = 88;
// Serves as the column count when the width is not consulted and as the lower limit when it is.
constexpr uint32_t COLUMNS_MIN = 5;
// INSET is the left margin of the slots in both styles and the top margin of a separate bag. A
// continued bag uses the smaller top margin, and BORDER is added to the measured size.
constexpr float    INSET = 4, INSET_CONTINUED = 2, BORDER = 6;
constexpr uint32_t SOUND_DYE = 91633, SOUND_KIT = 91621;
constexpr uint32_t TEX_UPGRADE = 111825, TEX_TARGET = 9079, TEX_KIT_FIRST = 152353;
constexpr uint32_t TYPE_UPGRADE = 8, TYPE_DYE = 10, TYPE_TARGET = 21, TYPE_KIT = 29;

void Sound(uint32_t fileId) { UiPlaySound(UiArtName(fileId).c_str(), 0); }

// Slot n, entry n of m_ids and the child INV_BAG_CHILD_SLOT_FIRST + n belong together. Code that
// changes the number of entries has to rebuild the children as well, which is Build's job.
class Bag : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        // The creation parameter is the slot number itself, not a pointer. ITEM_BAG_SLOTS stands
        // for no bag, and InvBagMeasure gives that value a count of 0.
        m_bagSlot = create ? (uint32_t)create->createParam : ITEM_BAG_SLOTS;
        FrameSetMouseFlags(id, 0, ~0u);
        Build();
        if (!FrameIsValid(id))
            return;
        if (ItemCliIsCarriedBagSlot((int)m_bagSlot))
            Title();
        for (uint32_t msg : {(uint32_t)UI_MSG_BAG_RESIZED, (uint32_t)UI_MSG_BAG_ITEM_ADDED, (uint32_t)UI_MSG_BAG_ITEM_REMOVED,
                             (uint32_t)UI_MSG_ITEM_CHANGED, (uint32_t)UI_MSG_TRADE_ITEM_OFFERED,
                             (uint32_t)UI_MSG_TRADE_ITEM_WITHDRAWN, (uint32_t)PREF_MSG_FLAG, (uint32_t)FRAME_MSG_KEY_REMAP,
                             (uint32_t)UI_MSG_BAG_COMPACTED, (uint32_t)UI_MSG_BAG_SLOTS_SWAPPED, (uint32_t)UI_MSG_BAG_REMOVED})
            FrameMsgSubscribe(id, msg);
        // Items may already be on offer when this bag is opened, and the trade messages report
        // only later changes, so the existing offer is highlighted here.
        uint32_t gold = 0, count = 0;
        const TradeItem* offered = nullptr;
        TradeCliGetMyOffer(&gold, &count, &offered);
        for (uint32_t i = 0; offered && i < count; ++i)
            Highlight(offered[i].itemId, true);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Has to be called with the same styles as in OnMeasure, or the rows would not fit the
        // height that was asked for.
        const InvBagGrid grid = InvBagMeasure(m_bagSlot, Styles(), l->width);
        const bool       continued = Styles() & INV_BAG_STYLE_CONTINUOUS;
        const float      inset = !continued ? INSET : grid.firstColumn == 0 ? INSET_CONTINUED : 0;
        uint32_t         column = grid.firstColumn;
        // A continued bag starts above its own top edge, in the last row of the bag before it.
        // With 5 columns and first column 3, slots 0 and 1 take columns 3 and 4 at y equal to the
        // height, then slot 2 starts column 0 one pitch lower, inside the frame.
        float            y = grid.firstColumn == 0 ? l->height - inset - INV_SLOT_HEIGHT : l->height - inset;
        for (uint32_t slot = 0; slot < m_ids.Count(); ++slot) {
            if (const FrameId child = FrameGetChild(frameId, INV_BAG_CHILD_SLOT_FIRST + (int32_t)slot))
                FrameSetRect(child, {column * INV_SLOT_PITCH_X + INSET, y}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
            if (++column == grid.columns) {
                column = 0;
                y -= INV_SLOT_PITCH_Y;
            }
        }
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const InvBagGrid grid = InvBagMeasure(m_bagSlot, Styles(), m->width);
        *m->result = {grid.width, grid.height};
        Answer(1);
    }
    void OnKeyRemap() override { Title(); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Continued bags paint no border, since a box around each would cut the shared grid apart.
        if (!paint || !(paint->layerFlags & BORDER_LAYER_BIT) || (Styles() & INV_BAG_STYLE_CONTINUOUS))
            return;
        FrameAddArtNineGridEven(frameId, {0, 0, paint->width, paint->height}, UiArtName(INV_BAG_ART_BORDER).c_str(),
                                {32, 32}, ART_TEX_OP, ART_STAGE_FLAGS, BORDER_LAYER, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override;
    // A move into the bag as a whole names no slot, so any slot will do. The message counts as
    // answered even without a payload.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != INV_BAG_MSG_MOVE_IN)
            return 0;
        if (const InvSlotMove* move = (const InvSlotMove*)payload)
            Move(move->item, GM_ITEM_ANY_SLOT, move->shift != 0);
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override;

private:
    FrameId SlotFrame(uint32_t slot) const { return FrameGetChild(frameId, INV_BAG_CHILD_SLOT_FIRST + (int32_t)slot); }
    // Another inventory can use the same bag slot numbers, so the slot alone does not identify
    // this bag.
    bool    Ours(uint32_t inventory, uint32_t bagSlot) const {
        return bagSlot == m_bagSlot && ItemCliHasPlayerInventory() && inventory == ItemCliGetPlayerInventoryId();
    }
    // The old children are found through the old count, so they must go before m_ids is cleared.
    // Clearing first would leave them behind under ids that the new children need.
    void Build() {
        for (uint32_t slot = 0; slot < m_ids.Count(); ++slot)
            if (const FrameId child = SlotFrame(slot))
                FrameDestroy(child);
        m_ids.Clear();
        ItemCliBagGetItemIds((int)m_bagSlot, &m_ids);
        for (uint32_t slot = 0; slot < m_ids.Count(); ++slot) {
            const FrameId child =
                FrameCreate(frameId, 0, INV_BAG_CHILD_SLOT_FIRST + (int32_t)slot, InvSlotProc, 0, nullptr);
            // A slot whose frame could not be created keeps its entry in m_ids. Code that looks up
            // the child later has to accept 0, as Refresh and Highlight do.
            if (!child)
                continue;
            Refresh(slot);
        }
    }
    // An empty slot is sent too, with item 0, so that a removed item disappears from view.
    void Refresh(uint32_t slot) {
        const FrameId child = slot < m_ids.Count() ? SlotFrame(slot) : 0;
        if (!child)
            return;
        const uint32_t item = m_ids[slot], flags = INV_SLOT_FLAGS_BAG;
        FrameSendMsg(child, INV_SLOT_MSG_SET_ITEM, &item, nullptr);
        FrameSendMsg(child, INV_SLOT_MSG_SET_FLAGS, &flags, nullptr);
    }
    // Compares the bag with the copy and refreshes just the slots that differ. If the copy holds
    // 7, 0, 9 and the bag now holds 7, 9, 0, slots 1 and 2 are refreshed. It never changes the
    // number of slots, which is left to the resize message.
    void Reread() {
        TArray<uint32_t> ids;
        ItemCliBagGetItemIds((int)m_bagSlot, &ids);
        for (uint32_t slot = 0; slot < ids.Count() && slot < m_ids.Count(); ++slot)
            if (ids[slot] != m_ids[slot]) {
                m_ids[slot] = ids[slot];
                Refresh(slot);
            }
    }
    void Highlight(uint32_t item, bool on) {
        const uint32_t value = on ? 1 : 0;
        // Item 0 is refused because it would match the empty slots and highlight them.
        for (uint32_t slot = 0; item && slot < m_ids.Count(); ++slot)
            if (m_ids[slot] == item)
                if (const FrameId child = SlotFrame(slot))
                    FrameSendMsg(child, INV_SLOT_MSG_SET_HIGHLIGHT, &value, nullptr);
    }
    // A carried bag shows its item's name and the key that opens it.
    void Title() {
        const uint32_t bagItem = ItemCliBagGetBagItemId((int)m_bagSlot);
        if (bagItem)
            FrameSetTitle(frameId, ItemCliGetName(bagItem, NAME_FLAGS, 1));
    }
    void Move(uint32_t item, uint32_t slot, bool shift) {
        // Shift asks for a split, which needs at least two pieces. With shift, a stack of 5 goes
        // out with split 1 and a single item with split 0.
        const uint32_t split = shift && ItemCliGetQuantity(item) >= 2 ? 1 : 0;
        UiMsgBroadcast<UI_MSG_ITEM_MOVE_TO_BAG>({item, m_bagSlot, slot, split});
    }

    uint32_t         m_bagSlot = ITEM_BAG_SLOTS;
    // Item ids by slot, 0 for an empty one. Its count also records how many slot children Build
    // has made.
    TArray<uint32_t> m_ids;
};

void Bag::OnNotify(const FrameMsgNotify* n) {
    // Lower control ids are not slots. They must be turned away before the subtraction below,
    // whose unsigned result would otherwise wrap to a huge slot number.
    if (!n || n->controlId < INV_BAG_CHILD_SLOT_FIRST)
        return;
    const uint32_t slot = (uint32_t)(n->controlId - INV_BAG_CHILD_SLOT_FIRST);
    if (slot >= m_ids.Count()) {
        LogMsg(LOG_WARNING, "Bag %u: slot %u past its %u slots", m_bagSlot, slot, m_ids.Count());
        return;
    }
    switch (n->notifyId) {
    case INV_SLOT_NOTIFY_BOOK_PAGE:
        if (const InvBookPageDrag* page = (const InvBookPageDrag*)n->notifyData)
            ItemCliBookRemove(page->bookItem, page->page, (int)m_bagSlot, slot);
        break;
    // The slot's own frame goes along, because InvItemUse may have to start a target drag from it.
    case INV_SLOT_NOTIFY_USE: InvItemUse(n->frameId, m_ids[slot]); break;
    case INV_SLOT_NOTIFY_MOVE:
        if (const InvSlotMove* move = (const InvSlotMove*)n->notifyData)
            Move(move->item, slot, move->shift != 0);
        break;
    // Passed on to the parent under the bag's own notification code, without saying which slot it
    // was.
    case INV_SLOT_NOTIFY_DRAG_END: FrameNotify(frameId, INV_BAG_NOTIFY_DRAG_END, 0, 0); break;
    default: break;
    }
}

int32_t Bag::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    const FrameId id = frameId;
    switch (msgId) {
    case UI_MSG_BAG_ITEM_ADDED:
    case UI_MSG_BAG_ITEM_REMOVED:
        // The message names the slot, so the copy is patched directly without reading the bag
        // again. A removal writes 0 whatever item id the message carries.
        if (const UiMsgBagItem* m = (const UiMsgBagItem*)payload)
            if (Ours(m->inventoryId, m->bagSlot) && m->slot < m_ids.Count()) {
                m_ids[m->slot] = msgId == UI_MSG_BAG_ITEM_ADDED ? m->itemId : 0;
                Refresh(m->slot);
            }
        break;
    case UI_MSG_ITEM_CHANGED:
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // Reread comes first to catch slots whose id differs from the copy. The loop then
            // covers an item that kept its slot but changed in itself, which comparing ids cannot
            // show.
            Reread();
            for (uint32_t slot = 0; slot < m_ids.Count(); ++slot)
                if (m_ids[slot] == m->itemId)
                    Refresh(slot);
        }
        break;
    case UI_MSG_BAG_COMPACTED:
        // Compacting moves items between slots but is not treated as a change of size, so the
        // existing children stay and take new items.
        if (const UiMsgBagSlot* m = UiMsgPayload<UI_MSG_BAG_COMPACTED>(msgId, payload))
            if (Ours(m->inventoryId, m->bagSlot))
                Reread();
        break;
    case UI_MSG_BAG_RESIZED:
        if (const UiMsgBagResized* m = UiMsgPayload<UI_MSG_BAG_RESIZED>(msgId, payload))
            if (Ours(m->inventoryId, m->bagSlot)) {
                // The number of children has to change, so Reread is not enough here.
                Build();
                if (FrameIsValid(id)) {
                    FrameInvalidateLayout(id);
                    // This must stay the last step, since the all-bags page answers it by
                    // destroying its bag frames, this one included.
                    FrameNotify(id, INV_BAG_NOTIFY_RESIZED, 0, 0);
                }
            }
        break;
    case UI_MSG_BAG_SLOTS_SWAPPED:
        // The frame stays tied to its slot number and does not follow a bag to another slot. It
        // therefore goes away when either swapped slot is its own, and its owner has to create a
        // new one.
        if (const UiMsgBagSwap* m = UiMsgPayload<UI_MSG_BAG_SLOTS_SWAPPED>(msgId, payload))
            if (ItemCliHasPlayerInventory() && m->inventoryId == ItemCliGetPlayerInventoryId() &&
                (m->bagSlot1 == m_bagSlot || m->bagSlot2 == m_bagSlot))
                FrameDestroy(id);
        break;
    case UI_MSG_BAG_REMOVED:
        if (const UiMsgBagSlot* m = UiMsgPayload<UI_MSG_BAG_REMOVED>(msgId, payload))
            if (Ours(m->inventoryId, m->bagSlot))
                FrameDestroy(id);
        break;
    case UI_MSG_TRADE_ITEM_OFFERED:
    case UI_MSG_TRADE_ITEM_WITHDRAWN:
        if (const UiMsgItem* m = (const UiMsgItem*)payload)
            Highlight(m->itemId, msgId == UI_MSG_TRADE_ITEM_OFFERED);
        break;
    case PREF_MSG_FLAG:
        // The item ids are unchanged, so Reread would find nothing to do. Each slot is sent its
        // item again to bring it in line with the preference.
        if (const PrefMsg* m = (const PrefMsg*)payload)
            if (m->pref == PREF_FLAG_RARITY)
                for (uint32_t slot = 0; slot < m_ids.Count(); ++slot)
                    Refresh(slot);
        break;
    default: break;
    }
    return 0;
}

}  // namespace invbag

// Counts the rows a bag needs below the row it shares. With 6 columns and 20 slots in earlier
// bags, a continued bag starts at column 2. If it has 10 slots, 4 complete the shared row and 6
// remain, which makes one row of its own.
InvBagGrid InvBagMeasure(uint32_t bagSlot, uint32_t styles, float width) {
    using namespace invbag;
    InvBagGrid grid = {COLUMNS_MIN, 0, 0, 0};
    if ((styles & INV_BAG_STYLE_WIDTH_COLUMNS) && width > 0) {
        const float columns = floorf(width / INV_SLOT_PITCH_X);
        // Whole columns only, held between 5 and 1000: a width of 7.9 pitches gives 7 columns and
        // 3.2 gives 5. The upper limit also keeps the conversion from float in range.
        grid.columns = columns > COLUMNS_MIN ? (uint32_t)fminf(columns, 1000) : COLUMNS_MIN;
    }
    const bool continued = styles & INV_BAG_STYLE_CONTINUOUS;
    if (continued) {
        // Bag slots without a bag are asked as well and are expected to add nothing. The second
        // bound keeps the no-bag value from asking past the last slot.
        uint32_t below = 0;
        for (uint32_t slot = 0; slot < bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
            below += ItemCliBagGetSlotCount((int)slot);
        grid.firstColumn = below % grid.columns;
    }
    const uint32_t count = bagSlot < ITEM_BAG_SLOTS ? ItemCliBagGetSlotCount((int)bagSlot) : 0;
    const uint32_t completing = grid.firstColumn ? grid.columns - grid.firstColumn : 0;
    const uint32_t rest = count > completing ? count - completing : 0;
    // Rounds up, so 11 remaining slots in 5 columns take 3 rows.
    const uint32_t rows = (rest + grid.columns - 1) / grid.columns;
    grid.width = grid.columns * INV_SLOT_PITCH_X + BORDER;
    // A bag that fits wholly into the shared row needs no row of its own, for instance 4 slots
    // from column 2 of 6. It still reports height 1, not 0, and its slots are laid out above it.
    grid.height = rows ? rows * INV_SLOT_PITCH_Y + (continued ? 0 : BORDER) : 1;
    return grid;
}

// Tries three things in order: using the item, equipping it, and placing it as a bag. A usable
// item never reaches the later two, even if its type is not listed here.
void InvItemUse(FrameId slot, uint32_t item) {
    using namespace invbag;
    const ItemData* data = ItemCliGetData(item);
    if (!data)
        return;
    if (data->flags & ITEM_FLAG_USABLE) {
        InvSlotTargetDrag drag = {0, 0, 0};
        switch (data->type) {
        case TYPE_UPGRADE: drag = {TEX_UPGRADE, MOUSE_OP_TARGET_UPGRADE, 0}; break;
        case TYPE_DYE:
            drag = {TEX_TARGET, MOUSE_OP_TARGET_DYE, 0};
            Sound(SOUND_DYE);
            break;
        case TYPE_TARGET: drag = {TEX_TARGET, MOUSE_OP_TARGET_ITEM, 0}; break;
        case TYPE_KIT: {
            const uint32_t tool = ItemCliGetToolKind(item);
            // Tested before the sound, so a kit that cannot be used stays silent.
            if (tool == ITEM_TOOLS) {
                LogMsg(LOG_WARNING, "Kit %u has no tool kind", item);
                return;
            }
            Sound(SOUND_KIT);
            // The tool kind decides how the target is picked. Kind 7 needs none and is used on the
            // spot, while the other kinds go on to the drag below.
            switch (tool) {
            case 1: drag = {TEX_KIT_FIRST, MOUSE_OP_TARGET_KIT, 0}; break;
            case 2: case 3: case 6: drag = {0, MOUSE_OP_TARGET_SALVAGE, 0}; break;
            case 7: ItemCliUseTool(item); return;
            default: drag = {TEX_UPGRADE, MOUSE_OP_TARGET_KIT, 0}; break;
            }
            break;
        }
        // These types need no target, so they are used at once and return before a drag is sent.
        case 9: case 31: case 33: case 34: case 43: ItemCliUseTool(item); return;
        default: return;
        }
        FrameSendMsg(slot, INV_SLOT_MSG_TARGET_DRAG, &drag, nullptr);
        return;
    }
    if (ItemCliIsEquippable(item)) {
        // The controlled agent is just the default. The query passes its address so that a
        // listener can name another agent, which is why it must come before the item is given.
        uint32_t agent = CharCliAgentGetControlled();
        UiMsgBroadcast<UI_MSG_ITEM_EQUIP_AGENT_QUERY>((const UiMsgNone*)nullptr, &agent);
        UiMsgBroadcast<UI_MSG_GIVE_ITEM_TO_AGENT>({item, agent});
        return;
    }
    // The -1 names no particular bag slot, unlike a drop on the bag bar, which passes the slot it
    // landed on.
    if (data->type == ITEM_TYPE_BAG)
        ItemCliEquipBag(item, -1);
}

// The creator passes the bag slot number as the creation parameter, as the all-bags page does.
int32_t InvBagProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invbag::Bag>(hdr, payload, reply);
}
