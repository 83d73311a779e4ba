// The inventory slot: one item, the drags it starts and the drops it takes.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "base/rtl/handle.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace invslot {

constexpr int32_t  CHILD_IMAGE = 0;
constexpr uint32_t TIMER_HOVER = 1;
// A bit in the drag's mods, not a count; OnDrop turns it into the 0 or 1 it passes on with a move.
constexpr uint32_t MODS_SHIFT_HELD = 4;
constexpr uint32_t ART_CURSOR_GRAB = 134684, ART_CURSOR_REFUSED = 89820;
constexpr int32_t  GRAB_HOTSPOT_X = 7, GRAB_HOTSPOT_Y = 14;
// A background number that, like INV_SLOT_BACKGROUND_OPEN, is drawn behind an item as well and
// gives the item image its own look.
constexpr uint32_t BACKGROUND_SELECTED = 16;

// Item data flags the drop rules read.
constexpr uint32_t ITEM_FLAG_TOOL_RARE = 0x100, ITEM_FLAG_TOOL_PLAIN = 0x1000;
constexpr uint32_t ITEM_FLAG_COMPONENT_A = 0x10000, ITEM_FLAG_COMPONENT_B = 0x100000;
// The salvage mask is the three component flags together: 0x10000 + 0x100000 + 0x4000000 =
// 0x4110000. A change to one of those flags has to be carried over here.
constexpr uint32_t ITEM_FLAG_SALVAGE_MASK = 0x4110000, ITEM_FLAG_SALVAGE_RARE = 0x420000;
constexpr uint32_t ITEM_FLAG_NO_SALVAGE = 0x800000;
constexpr uint32_t ITEM_FLAG_COMPONENT_LOCKED = 0x4000000, ITEM_FLAG_TAKES_LOCKED = 0x8000000;
constexpr uint32_t ITEM_FLAG_UNSALVAGEABLE = 0x10000000;
// Tool kinds as ItemCliGetToolKind returns them. Kind 6 is also TOOL_MATERIALS_ONLY in the salvage
// window, so the two values must stay equal.
constexpr uint32_t TOOL_SALVAGE_RARE = 3, TOOL_SALVAGE_ANY = 6;
constexpr uint32_t SOUND_KIT = 91622, SOUND_DYE = 91632;

// An unknown item has no flags, so the rules that look for a flag simply fail for it.
uint32_t Flags(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}
// ITEM_TYPES, one past the real types, stands for an unknown item and equals none of them.
uint32_t Type(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->type : ITEM_TYPES;
}
// The bag slot an item's bag fills (ITEM_BAG_SLOTS none) and whether that
// bag holds items.
uint32_t FilledBagSlot(uint32_t item, bool* holdsItems) {
    // Starts as "none", which remains the answer for item 0 and for an item that provides no bag.
    uint32_t bagSlot = ITEM_BAG_SLOTS, bagId = 0;
    if (item)
        ItemCliGetProvidedBag(item, &bagSlot, &bagId);
    // The count is asked only for a real bag slot, as the "none" value is no valid number for the
    // call.
    if (holdsItems)
        *holdsItems = bagSlot < ITEM_BAG_SLOTS && ItemCliBagGetItemCount((int)bagSlot) != 0;
    return bagSlot;
}

// A component's sound by the type it is made for and its flags.
uint32_t ComponentSound(uint32_t component) {
    const uint32_t flags = Flags(component);
    // Picks the column of the table: 0 for flag A, 1 for flag B, 2 for neither. Flag A wins if
    // both are set.
    const unsigned pick = (flags & ITEM_FLAG_COMPONENT_A) ? 0 : (flags & ITEM_FLAG_COMPONENT_B) ? 1 : 2;
    static const struct {
        uint32_t type;
        uint32_t sounds[2];
    } rows[] = {{2, {144763, 144764}},  {5, {144765, 144766}},  {15, {144767, 144768}}, {26, {144769, 144770}},
                {27, {144771, 144772}}, {32, {144771, 144772}}, {35, {144770, 144770}}, {36, {144770, 144770}}};
    const uint32_t type = ItemCliGetUpgradeTargetType(component);
    // A component for type 15 with flag B plays 144768. Column 2 lies outside the table, so a
    // component with neither flag gets the general sound below, as does a type without a row.
    for (const auto& row : rows)
        if (row.type == type && pick < 2)
            return row.sounds[pick];
    return 144762;
}

// Sounds are named by file id through the same helper as art.
void Sound(uint32_t fileId) { UiPlaySound(UiArtName(fileId).c_str(), 0); }

// The pictures behind empty slots, shared by every slot from the first to
// the last: 20 of 52 x 64 in five columns, the art by the sex of the
// character the player controls.
constexpr uint32_t BACKGROUND_ART_FEMALE = 157726, BACKGROUND_ART_MALE = 157728;
// The sheet of 260 x 256 holds exactly five columns by four rows of 52 x 64 cells, which makes 20.
// ShownBackground uses the count as its upper bound.
constexpr uint32_t BACKGROUND_IMAGES = 20, BACKGROUND_TEX_OP = 7, BACKGROUND_FLAGS = 26;
constexpr unsigned BACKGROUND_LAYER = 0;
HFrameImageList s_backgrounds;
// The number of living slots. It alone decides when the shared list is created and closed.
unsigned        s_slots;

// Without a controlled agent the appearance is 0 and is decoded like any other value.
uint32_t BackgroundArt() {
    const AgentId  agent = CharCliAgentGetControlled();
    const uint32_t appearance = agent ? CharCliPlayerGetAppearance(agent) : 0;
    return CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, appearance) ? BACKGROUND_ART_FEMALE : BACKGROUND_ART_MALE;
}

// Creates the pictures for the first slot only. The art is chosen at that moment and kept until
// the last slot is gone, so a different character shows up only after all slots were destroyed.
void BackgroundsAcquire() {
    if (s_slots++)
        return;
    const uint32_t art = BackgroundArt();
    s_backgrounds = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, BACKGROUND_TEX_OP, BACKGROUND_FLAGS, Coord2u{52, 64},
                                                Coord2u{260, 256}, UiArtName(art).c_str(), BACKGROUND_IMAGES);
    // The count has already gone up, so a failed load is not tried again by the next slot.
    // ShownBackground then draws nothing.
    if (!s_backgrounds)
        LogMsg(LOG_WARNING, "Inventory slots: background art %u missing", art);
}

// Must match BackgroundsAcquire one for one: the count is unsigned and would wrap if it dropped
// below zero. Only the last slot closes the list.
void BackgroundsRelease() {
    if (--s_slots || !s_backgrounds)
        return;
    HandleClose(s_backgrounds);
    // Back to null, so that a later failed load is not mistaken for the closed list.
    s_backgrounds = nullptr;
}

// Decides whether the kit may salvage the target and with which accept code; 0 refuses. Data the
// client lacks, the unsalvageable flag and a target that is itself an upgrade component are turned
// away first.
int32_t Salvage(uint32_t target, uint32_t kit) {
    const ItemData* data = ItemCliGetData(target);
    if (!data || (data->flags & ITEM_FLAG_UNSALVAGEABLE) || ItemCliGetUpgradeTargetType(target) != ITEM_TYPES)
        return 0;
    switch (data->type) {
    // These types are refused outright, whatever their flags or the kit.
    case 3: case 9: case 18: case 29: case 31: return 0;
    default: break;
    }
    const uint32_t f = data->flags, tool = ItemCliGetToolKind(kit);
    // True when no materials can come out: no formula, a kit of kind 6, or one of the two tool
    // flags. These are the same conditions under which the salvage window leaves out its materials
    // entry.
    const bool plain = ItemCliGetFormula(target) == ITEM_FORMULAS || tool == TOOL_SALVAGE_ANY ||
                       (f & (ITEM_FLAG_TOOL_RARE | ITEM_FLAG_TOOL_PLAIN));
    if (plain) {
        // With no materials to gain, the target must carry at least one component flag and must
        // not have ITEM_FLAG_NO_SALVAGE.
        if ((f & ITEM_FLAG_NO_SALVAGE) || !(f & ITEM_FLAG_SALVAGE_MASK))
            return 0;
        return tool == TOOL_SALVAGE_RARE ? INV_ACCEPT_SALVAGE_RARE : INV_ACCEPT_SALVAGE;
    }
    // Where materials are possible, nothing is refused any more and only the code differs. A
    // target with flag 0x10000 gives the rare code with a kit of kind 3 and the ordinary one with
    // other kits; a target with none of the tested flags gives the rare code with any kit.
    if (tool == TOOL_SALVAGE_RARE || (!(f & ITEM_FLAG_SALVAGE_MASK) && !(f & ITEM_FLAG_SALVAGE_RARE)))
        return INV_ACCEPT_SALVAGE_RARE;
    return INV_ACCEPT_SALVAGE;
}

class Slot : public UiCtlBase {
public:
    // The count is tied to the object's life, not to OnCreate, so constructor and destructor
    // always pair up.
    Slot() { BackgroundsAcquire(); }
    ~Slot() override { BackgroundsRelease(); }
    // The slot starts empty: the image child gets item 0, and the parent fills the slot later with
    // INV_SLOT_MSG_SET_ITEM.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const GmCtlItemImageCreate image = {0, 0, 0, GM_CTL_ITEM_TYPE_ITEM};
        if (const FrameId child = FrameCreate(id, 0, CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr)) {
            // The image gives up all mouse input, so that presses, drags and hovering reach the
            // slot itself.
            FrameSetMouseFlags(child, 0, ~0u);
            FrameSetRect(child, {0, 0}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        }
        // Makes the slot a place where drags can be dropped; OnDragOver and OnDrop depend on it.
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        UiMsgSubscribe<UI_MSG_ITEM_ICON_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        Look();
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        m_painted = INV_SLOT_BACKGROUND_NONE;
        if (!paint || !(paint->layerFlags & (1u << BACKGROUND_LAYER)))
            return;
        // The number drawn is recorded in m_painted, and Look compares against it to decide
        // whether the layer needs painting again.
        const uint32_t shown = ShownBackground();
        if (shown != INV_SLOT_BACKGROUND_NONE)
            FrameAddImage(frameId, paint->client, s_backgrounds, shown, BACKGROUND_LAYER, nullptr);
        m_painted = shown;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId image = FrameGetChild(frameId, CHILD_IMAGE); image && l)
            FrameSetRect(image, {0, 0}, {l->width, l->height});
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A double click on an item means use. It returns before the press is recorded, so the
        // release that follows does not count as another click. On an empty slot it is an ordinary
        // press.
        if (mouse->doubleClick && m_item) {
            FrameNotify(frameId, INV_SLOT_NOTIFY_USE, 0, 0);
            return;
        }
        // Where the button went down; OnMouseMove measures the drag distance from here.
        m_press = {mouse->x, mouse->y};
        m_pressed = true;
    }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (!mouse || !m_pressed || m_dragging)
            return;
        // Compares squared lengths, which saves a square root, so INV_SLOT_DRAG_DISTANCE2 is the
        // square of the distance. An empty or locked slot starts no drag but still reports clicks.
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        if (dx * dx + dy * dy >= INV_SLOT_DRAG_DISTANCE2 && m_item && !(m_flags & INV_SLOT_LOCKED))
            StartDrag();
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A click needs a press in this slot, no drag since then, and a release over the slot. The
        // result is taken before m_pressed is cleared.
        const bool click = m_pressed && !m_dragging && mouse->underMouse;
        m_pressed = false;
        if (click)
            FrameNotify(frameId, INV_SLOT_NOTIFY_CLICK, 0, 0);
    }
    // Here accept is the target's answer as a value, where OnDragOver gets a pointer to write it.
    // A bag slot counts as refused, because OnDrop does nothing for that code.
    void OnDragSourceMove(const FrameMsgDragSource* drag) override {
        if (!drag)
            return;
        // Refused drops show the refusal cursor; accepted ones the plain one.
        if (drag->accept && drag->accept != INV_ACCEPT_BAG_SLOT)
            FrameClearCursor(frameId);
        else
            FrameSetCursorArt(frameId, UiArtName(ART_CURSOR_REFUSED).c_str());
    }
    // Undoes what StartDrag or a target drag set up, whether the drop was taken or not. The parent
    // is told last, when flags, cursor and look are already those of a slot at rest.
    void OnDragSourceEnd(const FrameMsgDragSource*) override {
        const FrameId id = frameId;
        m_flags &= ~INV_SLOT_ON_CURSOR;
        m_dragging = m_pressed = false;
        FrameDestroyDragFrame();
        // The drag may have left the refusal cursor or a target cursor on the slot.
        Cursor();
        Look();
        FrameNotify(id, INV_SLOT_NOTIFY_DRAG_END, 0, 0);
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (!drag || !drag->accept)
            return;
        // Uses the same rules as OnDrop, so the cursor shown during the drag matches what a drop
        // would do.
        const int32_t code = Accepts(drag);
        *drag->accept = code;
        if (code == INV_ACCEPT_MOVE)
            m_candidate = Word(drag->data);
        // Any answer but 0 lights the slot, also the one for a bag that opens when hovered over
        // but takes no drop.
        SetHover(code != 0);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override;
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_HOVER)
            return;
        // The equipment pack opens only for what it may hold.
        if (FilledBagSlot(m_item, nullptr) == ITEM_BAG_SLOT_BASIC_LAST && !ItemCliIsEquippable(m_candidate))
            return;
        // Passes the item in this slot, whose bag is to be opened, and not the item being dragged.
        FrameNotify(frameId, INV_SLOT_NOTIFY_HOVER, m_item, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_ICON_CHANGED>(msgId, payload)) {
            // The test for 0 keeps an empty slot from answering a message without an item.
            if (m->itemId && m->itemId == m_item)
                ShowItem();
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            // The item left while on the cursor: its drag ends with it.
            if (r->itemId == m_item && (m_flags & INV_SLOT_ON_CURSOR)) {
                // The flag goes first, so that anything the cancel calls back finds the item no
                // longer on the cursor. The drag is cancelled only if this slot is its source;
                // another frame's drag must go on.
                m_flags &= ~INV_SLOT_ON_CURSOR;
                if (FrameGetDragSource() == frameId)
                    FrameDragCancel();
                Look();
            }
        }
        return 0;
    }

    // The drag into the frame system's hover: a drag resting 0.5 s here
    // tells the parent.
    void DragHover(bool over) {
        // Entering without a drag is handled like leaving: the timer stops and the hover ends.
        // OnDrop calls this with false for the same clean-up.
        if (over && FrameGetDragSource()) {
            FrameSetTimer(frameId, TIMER_HOVER, INV_SLOT_HOVER_SECONDS);
            return;
        }
        FrameKillTimer(frameId, TIMER_HOVER);
        SetHover(false);
    }

private:
    // Item drags and most control messages carry one 32-bit value behind a pointer; a null pointer
    // reads as 0.
    static uint32_t Word(const void* data) { return data ? *(const uint32_t*)data : 0; }
    int32_t Accepts(const FrameMsgDragTarget* drag) const {
        return InvSlotAccepts(m_item, m_flags, m_equipMask, drag->kind, Word(drag->data));
    }
    // Returns early when nothing changed, since OnDragOver calls this on every move.
    void SetHover(bool hover) {
        if (hover == m_hover)
            return;
        m_hover = hover;
        Look();
    }
    void StartDrag() {
        const FrameId id = frameId;
        // A copy, so that the drag's data keeps naming the item it began with even if m_item
        // changes meanwhile.
        const uint32_t item = m_item;
        const GmCtlItemImageCreate image = {0, 0, item, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&image, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT},
                             {INV_SLOT_WIDTH / 2, INV_SLOT_HEIGHT / 2});
        // The state is set and shown before FrameDragStart, so that callbacks from the drag system
        // find it complete and a further mouse move cannot start a second drag.
        m_dragging = true;
        m_flags |= INV_SLOT_ON_CURSOR;
        Look();
        // Bags travel as a kind of their own, because InvSlotAccepts has separate rules for them.
        const uint32_t kind = Type(item) == ITEM_TYPE_BAG ? MOUSE_OP_DRAG_BAG : MOUSE_OP_DRAG_ITEM;
        FrameDragStart(id, 0, 0, kind, &item, sizeof(item));
    }
    // Also run when the icon of the same item changed, to make the image read it again.
    void ShowItem() {
        if (const FrameId image = FrameGetChild(frameId, CHILD_IMAGE)) {
            const GmCtlItemImageItem shown = {0, m_item, GM_CTL_ITEM_TYPE_ITEM};
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_ITEM, &shown, nullptr);
        }
    }
    // A slot with an item shows the grab cursor. An empty one goes back to the default, so this
    // must run after each change of m_item.
    void Cursor() {
        if (m_item)
            FrameSetCursorArtHotspot(frameId, UiArtName(ART_CURSOR_GRAB).c_str(), GRAB_HOTSPOT_X, GRAB_HOTSPOT_Y);
        else
            FrameClearCursor(frameId);
    }
    // The item image's look from the slot's flags, hover and highlight.
    void Look() {
        // Builds one word for the image: single flags are OR-ed in first, then a small look number
        // of 0, 1, 3 or 6 is added. The addition relies on the flags leaving the lowest three bits
        // free, or it would carry into them.
        const uint32_t f = m_flags;
        uint32_t       w = 0;
        if (f & INV_SLOT_MARK_A)
            w |= GM_CTL_ITEM_FLAG_MARK_A;
        if (f & INV_SLOT_MARK_B)
            w |= GM_CTL_ITEM_FLAG_MARK_B;
        if (f & INV_SLOT_STACK)
            w |= GM_CTL_ITEM_FLAG_STACK;
        if (m_hover || (f & INV_SLOT_HOVER_LOOK))
            w |= GM_CTL_ITEM_FLAG_HIGHLIGHT;
        if ((f & INV_SLOT_ON_CURSOR) || m_highlight)
            w |= GM_CTL_ITEM_FLAG_SELECTED;
        if (f & INV_SLOT_WEAPON)
            w |= GM_CTL_ITEM_FLAG_TIP_LEFT;
        // At most one look number applies, and none while the item is on the cursor. Inactive
        // comes before the open or selected background, and that before an empty slot with a
        // picture: such a slot with background 4 adds 1.
        if (!(f & INV_SLOT_ON_CURSOR)) {
            if (f & INV_SLOT_INACTIVE_LOOK)
                w += 6;
            else if (m_background == INV_SLOT_BACKGROUND_OPEN || m_background == BACKGROUND_SELECTED)
                w += 3;
            else if (!m_item && m_background != INV_SLOT_BACKGROUND_NONE)
                w += 1;
        }
        if (const FrameId image = FrameGetChild(frameId, CHILD_IMAGE))
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_FLAGS, &w, nullptr);
        // The background is painted again only when the picture to show differs from the one last
        // recorded.
        if (ShownBackground() != m_painted)
            FrameClearContentLayers(frameId, 1u << BACKGROUND_LAYER);
    }
    // The picture behind the slot: an empty slot's background (13 and 16
    // also behind an item, 15 never), none while its item is on the cursor,
    // highlighted or worn but not in use.
    uint32_t ShownBackground() const {
        const uint32_t bg = m_background;
        // The bound protects the image list, since the parent can send any number as background.
        if (!s_backgrounds || bg >= BACKGROUND_IMAGES || bg == INV_SLOT_BACKGROUND_NONE)
            return INV_SLOT_BACKGROUND_NONE;
        if (m_item && bg != INV_SLOT_BACKGROUND_OPEN && bg != BACKGROUND_SELECTED)
            return INV_SLOT_BACKGROUND_NONE;
        if ((m_flags & (INV_SLOT_ON_CURSOR | INV_SLOT_INACTIVE_LOOK)) || m_highlight)
            return INV_SLOT_BACKGROUND_NONE;
        return bg;
    }

    Vec2     m_press = {0, 0};
    uint32_t m_background = INV_SLOT_BACKGROUND_NONE;
    uint32_t m_painted = INV_SLOT_BACKGROUND_NONE;  // what the last paint drew
    // The equip slots this slot stands for, as bits; 0 means that nothing can be equipped by
    // dropping it here.
    uint32_t m_equipMask = 0;
    uint32_t m_item = 0;
    // Set by the parent, except for INV_SLOT_ON_CURSOR, which the slot alone manages.
    uint32_t m_flags = 0;
    // The last item a drag could have moved here; OnTimer checks it before asking for the
    // equipment pack to open.
    uint32_t m_candidate = 0;
    bool     m_pressed = false, m_dragging = false, m_hover = false, m_highlight = false;
};

void Slot::OnDrop(const FrameMsgDragTarget* drag) {
    if (!drag)
        return;
    // Asks the rules anew instead of keeping the answer from the last drag-over, as the slot or
    // the item may have changed since.
    const int32_t  code = Accepts(drag);
    // Copies, because the notifications and broadcasts below can lead to this slot getting another
    // item.
    const uint32_t item = Word(drag->data), target = m_item;
    const FrameId  id = frameId;
    if (drag->accept)
        *drag->accept = code;
    // Comes before the early return, so the timer and the highlight end for refused drops too.
    DragHover(false);
    if (!code || code == INV_ACCEPT_BAG_SLOT)
        return;
    // The notifications carry a pointer to this local, so a receiver that wants to keep the values
    // has to copy them.
    const InvSlotMove move = {item, (drag->mods & MODS_SHIFT_HELD) ? 1u : 0u};
    switch (drag->kind) {
    case MOUSE_OP_DRAG_BOOK_PAGE: FrameNotify(id, INV_SLOT_NOTIFY_BOOK_PAGE, (uintptr_t)drag->data, 0); break;
    case MOUSE_OP_DRAG_ITEM:
        // Equipping comes before moving: InvSlotAccepts gives that code first when the item fits
        // the slot's mask, even if the slot also takes items.
        if (code == INV_ACCEPT_EQUIP)
            FrameNotify(id, INV_SLOT_NOTIFY_EQUIP, item, 0);
        else if (m_flags & INV_SLOT_TAKES_ITEMS)
            FrameNotify(id, INV_SLOT_NOTIFY_MOVE, (uintptr_t)&move, 0);
        break;
    case MOUSE_OP_DRAG_BAG: FrameNotify(id, INV_SLOT_NOTIFY_MOVE, (uintptr_t)&move, 0); break;
    case MOUSE_OP_TARGET_UPGRADE: {
        const uint32_t flags = Flags(item);
        // The first flag that matches decides: A gives 0, B gives 1, locked gives 2 and none of
        // them 3.
        const uint32_t mode = (flags & ITEM_FLAG_COMPONENT_A)      ? 0
                              : (flags & ITEM_FLAG_COMPONENT_B)    ? 1
                              : (flags & ITEM_FLAG_COMPONENT_LOCKED) ? 2
                                                                     : 3;
        Sound(ComponentSound(item));
        UiMsgBroadcast<UI_MSG_ITEM_TOOL_USE>({0, mode, target, item});
        break;
    }
    case MOUSE_OP_TARGET_DYE:
        // An item whose type has no equip slot is dyed at once with this one dye. One that can be
        // worn goes to the dye window instead, and no dye is used here.
        if (ItemCliTypeGetEquipSlot(Type(target)) == GM_ITEM_NOT_EQUIPPED) {
            ItemCliDyeItem(target, 1, &item);
            Sound(SOUND_DYE);
        } else {
            UiMsgBroadcast<UI_MSG_DYE_OPEN>({item, target});
        }
        break;
    case MOUSE_OP_TARGET_KIT:
        ItemCliApplyItem(item, target);
        Sound(SOUND_KIT);
        break;
    case MOUSE_OP_TARGET_SALVAGE:
        // The game view keeps the kit and its owner for the salvage that follows.
        UiMsgBroadcast<UI_MSG_SALVAGE_TOOL>({item, GmItemGetInventoryAgent(ItemCliGetInventoryId(item))});
        // The salvage window opens later and withdraws the broadcast kit when it closes, unless it
        // was opened for a stack.
        ItemCliApplyItemToTarget(item, ItemCliGetInventoryId(target), target);
        Sound(SOUND_KIT);
        break;
    default: break;
    }
}

// Handles the parent's orders. Known messages are marked as answered even when they change
// nothing, such as a target drag on an empty slot; others return 0.
int32_t Slot::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    // Read before the message is known. It has a meaning for the cases that carry a single value;
    // the target drag reads its own structure from the payload.
    const uint32_t value = Word(payload);
    switch (msgId) {
    // Makes this slot's item, for example a kit or a dye, the source of a drag that picks a
    // target. Unlike StartDrag it creates no drag frame: the item is represented by the cursor, if
    // a texture is given.
    case INV_SLOT_MSG_TARGET_DRAG: {
        const InvSlotTargetDrag* t = (const InvSlotTargetDrag*)payload;
        if (!t || !m_item)
            break;
        const FrameId  id = frameId;
        const uint32_t item = m_item;
        if (t->texture)
            FrameSetCursorArt(id, UiArtName(t->texture).c_str());
        m_flags |= INV_SLOT_ON_CURSOR;
        // Keeps OnMouseMove from starting an ordinary drag on top of this one.
        m_dragging = true;
        Look();
        FrameDragStart(id, 0, FRAME_DRAG_DROP_ON_PRESS, t->kind, &item, sizeof(item));
        break;
    }
    case INV_SLOT_MSG_SET_BACKGROUND:
        m_background = value;
        Look();
        break;
    case INV_SLOT_MSG_SET_EQUIP_MASK: m_equipMask = value; break;
    case INV_SLOT_MSG_SET_FLAGS:
        // Keeps the slot's own cursor bit and takes all others from the parent. A parent that
        // refreshes the flags during a drag can therefore neither end nor fake the item's stay on
        // the cursor.
        m_flags = (value & ~INV_SLOT_ON_CURSOR) | (m_flags & INV_SLOT_ON_CURSOR);
        Look();
        break;
    case INV_SLOT_MSG_SET_HOTKEY:
        if (const FrameId image = FrameGetChild(frameId, CHILD_IMAGE))
            FrameSendMsg(image, GM_CTL_ITEM_MSG_SET_HOTKEY, &value, nullptr);
        break;
    case INV_SLOT_MSG_SET_ITEM:
        // Must come first, since the three calls below read m_item. The highlight belonged to the
        // former item and is dropped with it.
        m_item = value;
        m_highlight = false;
        ShowItem();
        Cursor();
        Look();
        break;
    case INV_SLOT_MSG_SET_HIGHLIGHT:
        m_highlight = value != 0;
        Look();
        break;
    default: return 0;
    }
    *answered = true;
    return 1;
}

}  // namespace invslot

int32_t InvSlotAccepts(uint32_t slotItem, uint32_t flags, uint32_t equipMask, uint32_t kind, uint32_t item) {
    using namespace invslot;
    bool           slotBagFull = false;
    // The bag slot filled by the bag lying in this slot, if there is one; it sets the fallback
    // answer and the equipment pack rule.
    const uint32_t slotBag = FilledBagSlot(slotItem, &slotBagFull);
    int32_t        code = 0;
    // In a slot with a bag, these kinds get the bag code where no better answer is found, so the
    // bag can open under the drag. Paths that return 0 outright do not use it.
    if (slotBag < ITEM_BAG_SLOTS) {
        switch (kind) {
        case MOUSE_OP_DRAG_ITEM: case MOUSE_OP_DRAG_BAG: case MOUSE_OP_TARGET_UPGRADE:
        case MOUSE_OP_TARGET_DYE: case MOUSE_OP_TARGET_KIT: case MOUSE_OP_TARGET_SALVAGE: code = INV_ACCEPT_BAG_SLOT; break;
        default: break;
        }
    }
    // The equipment pack holds only what may be worn.
    const bool packRefuses = slotBag == ITEM_BAG_SLOT_BASIC_LAST && !ItemCliIsEquippable(item);
    // Upgrades, kits and salvage need two different items, which keeps a kit from being used on
    // itself.
    const bool other = slotItem && item && slotItem != item;
    switch (kind) {
    case MOUSE_OP_DRAG_BOOK_PAGE: return slotItem ? 0 : INV_ACCEPT_MOVE;
    case MOUSE_OP_DRAG_ITEM:
        if (!item || !ItemCliValidate(item))
            return 0;
        // One shared bit is enough: a slot mask of 0x4 accepts an item with mask 0x6. A locked
        // slot goes on to the rules for moving.
        if (ItemCliIsEquippable(item) && (ItemCliGetEquipSlotMask(item) & equipMask) && !(flags & INV_SLOT_LOCKED))
            return INV_ACCEPT_EQUIP;
        // The slot takes no items, but a bag in it may still open.
        if (!(flags & INV_SLOT_TAKES_ITEMS))
            return code;
        if (item == slotItem || packRefuses)
            return 0;
        // Moving a worn item onto an occupied slot would be a swap, and this flag forbids it. An
        // empty slot still takes the worn item.
        if (slotItem && (flags & INV_SLOT_NO_WORN_SWAP) && ItemCliGetEquipSlot(item) != GM_ITEM_NOT_EQUIPPED)
            return 0;
        return INV_ACCEPT_MOVE;
    case MOUSE_OP_DRAG_BAG: {
        if (!item || item == slotItem || !ItemCliValidate(item))
            return 0;
        bool holds = false;
        FilledBagSlot(item, &holds);
        // The two flags are independent: a slot with both takes any bag, and one with only the
        // first refuses a bag that holds items and returns the fallback.
        if (((flags & INV_SLOT_TAKES_EMPTY_BAG) && !holds) || ((flags & INV_SLOT_TAKES_FULL_BAG) && holds))
            return packRefuses ? 0 : INV_ACCEPT_MOVE;
        return code;
    }
    case MOUSE_OP_TARGET_UPGRADE:
        // The item client must allow the upgrade, and a locked component also needs a target
        // flagged to take locked ones.
        if (other && ItemCliCanApplyUpgrade(slotItem, item) &&
            (!(Flags(item) & ITEM_FLAG_COMPONENT_LOCKED) || (Flags(slotItem) & ITEM_FLAG_TAKES_LOCKED)))
            return INV_ACCEPT_COMPONENT;
        return code;
    case MOUSE_OP_TARGET_DYE: return slotItem && GmItemIsDyeable(slotItem) ? INV_ACCEPT_DYE : code;
    case MOUSE_OP_TARGET_KIT: return other ? INV_ACCEPT_KIT : code;
    case MOUSE_OP_TARGET_SALVAGE: {
        // The slot's item is the target and the dragged item is the kit, which is the order
        // Salvage expects.
        const int32_t salvage = other ? Salvage(slotItem, item) : 0;
        return salvage ? salvage : code;
    }
    default: return 0;
    }
}

// The press message is acted on here and still passed on below, so the base class sees it as well.
// A payload means that the drag enters, null that it leaves.
int32_t InvSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // A drag entering or leaving the slot (the frame system's press state).
    if (hdr->msgId == FRAME_MSG_PRESS)
        if (UiCtlBase* base = UiCtlInstanceGet(hdr))
            static_cast<invslot::Slot*>(base)->DragHover(payload != nullptr);
    return UiCtlInstanceProc<invslot::Slot>(hdr, payload, reply);
}
