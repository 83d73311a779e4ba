// The dye window: four dye slots, the warning that keeps Apply from a mix
// the server refuses, and a doll wearing the target in the mix.
#include "vx/ui/game/gmdye.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/services/color.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace gmdye {

// Three frame classes each keep their own copy of the state and stay in step by messages. A slot
// whose dye changes by drag, drop or removal notifies the window, which stores it in m_dyes, works
// out the warning, enables or disables Apply and sends the new mix to the preview. The preview
// reports a new or lost target the same way. Messages going down, clear and mix, raise no
// notification back, so a change does not circle. The free functions at the end turn item ids into
// colours, warning and tint; they keep no state and read the item data again on each call.
constexpr uint32_t CHILD_STYLE = 0x300, BUTTON_STYLE = 0x20000, PREVIEW_STYLE = 0x1040;
constexpr TextId   TEXT_APPLY = 56283, TEXT_CANCEL = 24, TEXT_COLOR_JOIN = 9;
constexpr uint32_t WARNING_COLOR = 0xFFFC423B;
constexpr uint32_t ITEM_TYPE_DYE = 10;
constexpr uint32_t ITEM_FLAG_DYED = 0x20000000;
constexpr uint32_t SLOT_LOOK = GM_CTL_ITEM_FLAG_NO_TIP, SLOT_LOOK_HOVER = GM_CTL_ITEM_FLAG_HIGHLIGHT;
constexpr int32_t  ACCEPT = 3;
constexpr uint32_t TIP_ANCHOR = 12, TIP_ALIGN = 3;
constexpr Vec2     TIP_OFFSET = {-20, -20};
// The hold point is half the size on both axes, 26 of 52 and 32 of 64, so the dragged image is
// held at its centre.
constexpr Vec2     DRAG_SIZE = {52, 64}, DRAG_HOLD = {26, 32};
constexpr uint32_t TINT_EMPTY = 0xFF808080;
// Bits of the character's equipment display flags; Dress tests the first for slot 7 and the second
// for slot 8.
constexpr uint32_t DISPLAY_COSTUME_A = 0x20, DISPLAY_COSTUME_B = 0x80;
constexpr uint32_t SLOT_COSTUME_A = 7, SLOT_COSTUME_B = 8;

// True for an item whose data can be found, whose type is dye and which yields at least one usable
// colour. Id 0 is answered without a lookup, so an empty slot can be passed in.
bool IsDye(uint32_t item) {
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    uint8_t         colors[GM_DYE_MIX_MAX];
    return data && data->type == ITEM_TYPE_DYE && GmDyeItemColors(item, colors) > 0;
}
// Reads the item id that a drag carries as its first 32 bits. Missing data gives 0, which IsDye
// turns down. The drag kind has to be checked first, because the pointer is read without knowing
// what it points to.
uint32_t Word(const void* data) { return data ? *(const uint32_t*)data : 0; }

// ---- A dye slot ----

class Slot : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_DROP, 0);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        const GmCtlItemImageCreate* image = create ? (const GmCtlItemImageCreate*)create->createParam : nullptr;
        // Set and not Change: the window fills m_dyes[0] from the same id itself, so the first dye
        // needs no notification.
        Set(image ? image->itemId : 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != GM_DYE_SLOT_MSG_CLEAR)
            return 0;
        *answered = true;
        // Set empties the slot without notifying. The window sends this message from inside Place,
        // after it has zeroed its own entry, and a notification would enter Place again.
        Set(0);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            if (m_dye && m->itemId == m_dye)
                Change(0);
        return 0;
    }
    // The press picks the dye up; the first move while it is held carries
    // it off, as the inventory's slots do.
    void OnButtonDown(const FrameMsgMouse* mouse) override { m_pressed = mouse && mouse->button == 0 && m_dye; }
    void OnButtonUp(const FrameMsgMouse*) override { m_pressed = false; }
    void OnMouseMove(const FrameMsgMouse* mouse) override {
        if (!m_pressed || !mouse || !(mouse->buttonState & 1) || !m_dye)
            return;
        // The press is used up before the drag starts, so later moves under the same press cannot
        // start a second one.
        m_pressed = false;
        // The id and the dye are held in locals because the frame may be gone once the drag has
        // started: the validity test must not read a member of a destroyed object. The local dye
        // is also what the drag data points to, so emptying m_dye does not alter it.
        const FrameId  id = frameId;
        const uint32_t dye = m_dye;
        const GmCtlItemImageCreate image = {0, 0, dye, GM_CTL_ITEM_TYPE_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, (uintptr_t)&image, DRAG_SIZE, DRAG_HOLD);
        FrameDragStart(id, 0, 0, MOUSE_OP_DRAG_DYE, &dye, sizeof(dye));
        if (FrameIsValid(id))
            Change(0);
    }
    void OnDragSourceEnd(const FrameMsgDragSource*) override { FrameDestroyDragFrame(); }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        // The same test decides the accept answer, the highlight and later the drop, so a slot
        // lights up just for what it would take.
        const bool ok = Accepts(drag);
        if (drag && drag->accept)
            *drag->accept = ok ? ACCEPT : 0;
        Hover(ok);
    }
    // Only ever turns the highlight off; turning it on is left to OnDragOver, so the mouse passing
    // over without a drag does not light the slot.
    void OnHover(const void*) override {
        if (!FrameIsMouseOver(frameId))
            Hover(false);
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        // The highlight goes before the test, so that a refused drop does not leave the slot lit.
        Hover(false);
        if (!Accepts(drag))
            return;
        if (drag->accept)
            *drag->accept = ACCEPT;
        Change(Word(drag->data));
    }

private:
    // Not the dye this slot just gave up: it is on its way elsewhere.
    bool Accepts(const FrameMsgDragTarget* drag) const {
        return drag && FrameGetDragSource() != frameId &&
               (drag->kind == MOUSE_OP_DRAG_DYE || drag->kind == MOUSE_OP_DRAG_ITEM) && IsDye(Word(drag->data));
    }
    // Sets the dye and tells the window. Callers pass 0 or an id that Accepts has let through, so
    // the value sent matches what Set stored. The frame is checked in between because Set sends
    // messages.
    void Change(uint32_t dye) {
        const FrameId id = frameId;
        Set(dye);
        if (FrameIsValid(id))
            FrameNotify(id, GM_DYE_SLOT_NOTIFY_CHANGED, dye, 0);
    }
    // Stores, shows and describes a dye without notifying anyone. An id that is no dye is logged
    // and treated as 0, so m_dye holds either 0 or an item that was a dye when it was set; 0 also
    // removes the tip.
    void Set(uint32_t dye) {
        const FrameId id = frameId;
        m_dye = IsDye(dye) ? dye : 0;
        if (dye && !m_dye)
            LogMsg(LOG_WARNING, "Dye: item %u is no dye the player holds", dye);
        const GmCtlItemImageItem shown = {0, m_dye, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(id, GM_CTL_ITEM_MSG_SET_ITEM, &shown, nullptr);
        Look();
        if (!m_dye) {
            FrameClearTip(id);
            return;
        }
        uint8_t        colors[GM_DYE_MIX_MAX];
        const unsigned count = GmDyeItemColors(m_dye, colors);
        TArray<wchar_t> text;
        // Builds the tip from the colour names with the join text between them: two colours give
        // name, join, name, and a single colour has no join.
        for (unsigned i = 0; i < count; ++i) {
            if (i)
                TextAppendToBuffer(&text, TEXT_COLOR_JOIN);
            TextAppendToBuffer(&text, ConstItemGetColor(colors[i]));
        }
        UiTipSetText(id, 0, text.Ptr());
        FrameSetTipPlacement(id, TIP_ANCHOR, TIP_ALIGN, TIP_OFFSET);
    }
    void Hover(bool on) {
        if (on == m_hover)
            return;
        m_hover = on;
        Look();
    }
    void Look() {
        // The flags travel as the pointer's own value, not as the address of a variable.
        FrameSendMsg(frameId, GM_CTL_ITEM_MSG_SET_FLAGS, (const void*)(uintptr_t)(m_hover ? SLOT_LOOK_HOVER : SLOT_LOOK),
                     nullptr);
    }

    uint32_t m_dye = 0;
    bool     m_hover = false, m_pressed = false;
};
int32_t SlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Slot, GmCtlItemImageProc>(hdr, payload, reply);
}

// ---- The preview ----

class Preview : public UiCtlBase {
public:
    // The create parameter is the target's item id itself, not a pointer to a record as it is for
    // a slot. The appearance is set before Dress puts equipment on the doll.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_target = create ? (uint32_t)create->createParam : 0;
        CpsSummary summary = {};
        CpsGetSummary(nullptr, &summary);
        FrameSendMsg(id, DOLL_MSG_SET_APPEARANCE, &summary.appearance, nullptr);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        Dress();
        Tint();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_DYE_PREVIEW_MSG_MIX || !payload)
            return 0;
        *answered = true;
        // The mix is copied, because the sender's is a local of Window::Update. Both the target's
        // dye and the background colour depend on it, so both are applied again.
        m_mix = *(const GmDyeMix*)payload;
        Dress();
        Tint();
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgBagItem* m = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            if (m_target && m->itemId == m_target) {
                // The item it wore is gone: the doll keeps its look, the window its warning.
                m_target = 0;
                FrameNotify(frameId, GM_DYE_PREVIEW_NOTIFY_TARGET, 0, 0);
            }
        return 0;
    }
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept)
            *drag->accept = Accepts(drag) ? ACCEPT : 0;
    }
    void OnDrop(const FrameMsgDragTarget* drag) override {
        if (!Accepts(drag))
            return;
        if (drag->accept)
            *drag->accept = ACCEPT;
        // The target is dressed here with the mix already held; the notification then makes the
        // window work out its warning and send the mix back. The id is kept aside so that the
        // frame can be checked after Dress.
        const FrameId id = frameId;
        m_target = Word(drag->data);
        Dress();
        if (FrameIsValid(id))
            FrameNotify(id, GM_DYE_PREVIEW_NOTIFY_TARGET, m_target, 0);
    }

private:
    // Takes items only, not dyes dragged out of a slot, and only those whose equipment slot has a
    // doll view, since Dress could not show the others.
    static bool Accepts(const FrameMsgDragTarget* drag) {
        return drag && drag->kind == MOUSE_OP_DRAG_ITEM && GmItemIsDyeable(Word(drag->data)) &&
               GmDyeView(ItemCliTypeGetEquipSlot(ItemCliGetData(Word(drag->data))->type)) != GM_DYE_VIEW_NONE;
    }
    // Puts the player's worn equipment on the doll, then the target in its own slot with the
    // packed mix as its dye. It runs again on each new mix or dropped target, so it must work from
    // the members alone.
    void Dress() {
        const FrameId   id = frameId;
        const ItemData* data = m_target ? ItemCliGetData(m_target) : nullptr;
        const uint32_t  own = data ? ItemCliTypeGetEquipSlot(data->type) : GM_ITEM_NOT_EQUIPPED;
        const uint32_t  shown = CharCliGetEquipDisplayFlags();
        const uint32_t  inventory = ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
        for (uint32_t slot = 0; slot < GM_DOLL_SLOTS; ++slot) {
            // The target's own slot is left out of this loop because it is filled further down; a
            // costume slot is left out while its display bit is off.
            if (slot == own || (slot == SLOT_COSTUME_A && !(shown & DISPLAY_COSTUME_A)) ||
                (slot == SLOT_COSTUME_B && !(shown & DISPLAY_COSTUME_B)))
                continue;
            uint32_t       active = 0;
            const uint32_t item = inventory ? ItemCliGetEquipped(inventory, slot, &active) : 0;
            // An item that is equipped but not active is sent as 0, the same as an empty slot.
            GmDollSetSlot(id, slot, item && active ? item : 0, 0, false);
        }
        const uint32_t view = GmDyeView(own);
        if (!data || view == GM_DYE_VIEW_NONE) {
            FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_DROP, 0);
            return;
        }
        GmDollSetSlot(id, own, m_target, GmDyeMixValue(m_mix), false);
        const GmDollInteraction interaction = {1, 1, view};
        FrameSendMsg(id, DOLL_MSG_SET_INTERACTION, &interaction, nullptr);
        GmDollSetZoomTarget(id, view, false);
        // The doll's view sets its mouse interest: the preview takes drops.
        FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_DROP, 0);
    }
    void Tint() { GmDollSetBackgroundArgb(frameId, GmDyeTint(m_mix), false); }

    uint32_t m_target = 0;
    GmDyeMix m_mix = {};
};
// Preview is layered on the doll's procedure, which is why it can send the doll's control messages
// to its own frame.
int32_t PreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Preview, GmDollProc>(hdr, payload, reply);
}

// ---- The window ----

class Window : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgDyeOpen* open = create ? (const UiMsgDyeOpen*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(open, "msg.createParam"))
            return;
        const FrameId id = frameId;
        m_target = open->targetId;
        FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, GM_DYE_CHILD_APPLY, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_APPLY),
                    L"Apply");
        FrameCreate(id, CHILD_STYLE | BUTTON_STYLE, GM_DYE_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncode(TEXT_CANCEL), L"Cancel");
        static const wchar_t* const names[GM_DYE_SLOTS] = {L"Dye1", L"Dye2", L"Dye3", L"Dye4"};
        // Only the first slot starts with the dye the window was opened with; the other three
        // start at 0.
        for (unsigned s = 0; s < GM_DYE_SLOTS; ++s) {
            // The slot stands on the item image, which reads the record.
            const GmCtlItemImageCreate image = {SLOT_LOOK, 0, s ? 0 : open->dyeId, GM_CTL_ITEM_TYPE_ITEM};
            FrameCreate(id, CHILD_STYLE, GM_DYE_CHILD_SLOT_FIRST + (int32_t)s, SlotProc, (uintptr_t)&image, names[s]);
        }
        // The style contains 0x1000, the doll's background style, without which the tint would
        // have nothing to colour.
        FrameCreate(id, PREVIEW_STYLE, GM_DYE_CHILD_PREVIEW, PreviewProc, m_target, L"Preview");
        if (const FrameId warning = FrameCreate(id, CHILD_STYLE, GM_DYE_CHILD_WARNING, CtlTextProc, 0, L"MixWarning"))
            CtlTextSetColor(warning, WARNING_COLOR);
        if (!FrameIsValid(id))
            return;
        // The same test the slot made on its own copy, so an id that is no dye leaves both empty.
        // Update comes last because it looks up the children created above.
        m_dyes[0] = IsDye(open->dyeId) ? open->dyeId : 0;
        FrameApplyForm(id, L"GmView-Dye");
        Update();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if (code >= GM_DYE_CHILD_SLOT_FIRST && code < GM_DYE_CHILD_SLOT_FIRST + (int32_t)GM_DYE_SLOTS &&
            n->notifyId == GM_DYE_SLOT_NOTIFY_CHANGED)
            Place((unsigned)(code - GM_DYE_CHILD_SLOT_FIRST), (uint32_t)n->notifyData);
        else if (code == GM_DYE_CHILD_PREVIEW && n->notifyId == GM_DYE_PREVIEW_NOTIFY_TARGET)
            Target((uint32_t)n->notifyData);
        else if (code == GM_DYE_CHILD_APPLY && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Apply();
        else if (code == GM_DYE_CHILD_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameClose(frameId);
    }

private:
    // A stack fills no more slots than it has units: the slots already
    // holding it beyond that are emptied, earliest kept.
    void Place(unsigned slot, uint32_t dye) {
        // A dye already recorded for the slot ends here, so a repeated notification costs no new
        // warning or mix.
        if (!ALWAYS_TEXT(slot < GM_DYE_SLOTS, "slot < arrsize(m_dyeId)") || m_dyes[slot] == dye)
            return;
        if (dye) {
            const uint32_t units = ItemCliGetQuantity(dye);
            uint32_t       held = 0;
            // The new slot counts as one unit, hence held + 1. With a stack of 2 in slots 0 and 1
            // and a drop on slot 3, slot 0 gives 1 + 1 = 2 and stays, slot 1 gives 2 + 1 = 3 and
            // is emptied. The entry is zeroed here because the clear message does not report back.
            for (unsigned s = 0; s < GM_DYE_SLOTS; ++s)
                if (s != slot && m_dyes[s] == dye && ++held + 1 > units) {
                    m_dyes[s] = 0;
                    FrameSendMsg(FrameGetChild(frameId, GM_DYE_CHILD_SLOT_FIRST + (int32_t)s), GM_DYE_SLOT_MSG_CLEAR,
                                 nullptr, nullptr);
                }
        }
        m_dyes[slot] = dye;
        Update();
    }
    void Target(uint32_t target) {
        m_target = target;
        Update();
    }
    // The one place where warning, Apply and preview are refreshed; whatever changes m_target or
    // m_dyes must call it afterwards. Apply is enabled only when there is no warning.
    void Update() {
        const FrameId  id = frameId;
        const uint32_t warning = GmDyeWarning(m_target, m_dyes);
        if (const FrameId text = FrameGetChild(id, GM_DYE_CHILD_WARNING))
            CtlTextSetCodedText(text, TextEncode(warning));
        if (const FrameId apply = FrameGetChild(id, GM_DYE_CHILD_APPLY))
            FrameEnable(apply, warning == GM_DYE_TEXT_NONE);
        const GmDyeMix mix = GmDyeMixOf(m_dyes);
        if (const FrameId preview = FrameGetChild(id, GM_DYE_CHILD_PREVIEW))
            FrameSendMsg(preview, GM_DYE_PREVIEW_MSG_MIX, &mix, nullptr);
    }
    void Apply() {
        // The warning is worked out again from current item data, as the items may have changed
        // since the last Update.
        if (!m_target || GmDyeWarning(m_target, m_dyes) != GM_DYE_TEXT_NONE) {
            LogMsg(LOG_WARNING, "Dye: apply to item %u refused", m_target);
            return;
        }
        // Closes the gaps, keeping slot order: entries 0, a, 0, b become a, b with a count of 2.
        // If the request is not sent, the window stays open with its dyes in place.
        uint32_t dyes[GM_DYE_SLOTS] = {}, count = 0;
        for (uint32_t dye : m_dyes)
            if (dye)
                dyes[count++] = dye;
        if (!ItemCliDyeItem(m_target, count, dyes)) {
            LogMsg(LOG_WARNING, "Dye: the request for item %u was not sent", m_target);
            return;
        }
        UiPlaySound(UiArtName(GM_DYE_SOUND_APPLY).c_str(), 0);
        FrameClose(frameId);
    }

    uint32_t m_target = 0;
    uint32_t m_dyes[GM_DYE_SLOTS] = {};
};

}  // namespace gmdye

using namespace gmdye;

// Unpacks the item's components, one colour per 4 bits from the lowest up. A zero or out-of-range
// nibble is skipped and does not end the scan, so 0x30 yields the single colour 3. Entries past
// the returned count are left unwritten.
unsigned GmDyeItemColors(uint32_t dyeItem, uint8_t colors[GM_DYE_MIX_MAX]) {
    uint32_t components = 0;
    if (!dyeItem || !ItemCliGetData(dyeItem))
        return 0;
    ItemCliGetDyeComponents(dyeItem, &components);
    unsigned count = 0;
    for (unsigned n = 0; n < GM_DYE_MIX_MAX && count < GM_DYE_MIX_MAX; ++n) {
        const uint32_t c = (components >> (4 * n)) & 0xF;
        if (c && c < GM_DYE_COLORS)
            colors[count++] = (uint8_t)c;
    }
    return count;
}

// Joins the colours of all slots in slot order; empty slots add none. Colours beyond
// GM_DYE_MIX_ROOM are dropped, and overflow marks a mix with more than GM_DYE_MIX_MAX.
GmDyeMix GmDyeMixOf(const uint32_t (&dyes)[GM_DYE_SLOTS]) {
    GmDyeMix mix = {};
    for (uint32_t dye : dyes) {
        uint8_t        colors[GM_DYE_MIX_MAX];
        const unsigned count = GmDyeItemColors(dye, colors);
        for (unsigned i = 0; i < count; ++i) {
            if (mix.count < GM_DYE_MIX_ROOM)
                mix.colors[mix.count++] = colors[i];
        }
    }
    mix.overflow = mix.count > GM_DYE_MIX_MAX;
    return mix;
}

// Packs the mix with the first colour in the lowest 4 bits: colours 2 and 5 give 0x52. Colours
// past GM_DYE_MIX_MAX are left out.
uint32_t GmDyeMixValue(const GmDyeMix& mix) {
    uint32_t value = 0;
    for (unsigned i = 0; i < mix.count && i < GM_DYE_MIX_MAX; ++i)
        value |= (uint32_t)(mix.colors[i] & 0xF) << (4 * i);
    return value;
}

// Counts colours into a 64-bit word with 4 bits per colour, so two mixes compare equal whatever
// their order. Colours 2, 5, 2 give 0x100200: two at bit 8, one at bit 20. Colour 0 is ignored,
// and a count stops at 15, since one more would carry into the next colour's bits.
uint64_t GmDyeCountColors(const uint8_t* colors, unsigned count) {
    uint64_t word = 0;
    for (unsigned i = 0; colors && i < count; ++i) {
        const unsigned c = colors[i] & 0xF;
        if (!c || ((word >> (4 * c)) & 0xF) == 0xF)
            continue;
        word += (uint64_t)1 << (4 * c);
    }
    return word;
}

// Gives a packed colour value in the same counted form: 0x52 and 0x25 both become 0x100100. Unused
// nibbles are 0 and do not count.
uint64_t GmDyeCountColorValue(uint32_t value) {
    uint8_t colors[GM_DYE_MIX_MAX];
    for (unsigned n = 0; n < GM_DYE_MIX_MAX; ++n)
        colors[n] = (uint8_t)((value >> (4 * n)) & 0xF);
    return GmDyeCountColors(colors, GM_DYE_MIX_MAX);
}

// Returns the first objection that applies, so the order of the tests decides which text the
// player sees. Both Apply's enabled state and the check in Apply rest on this result.
uint32_t GmDyeWarning(uint32_t target, const uint32_t (&dyes)[GM_DYE_SLOTS]) {
    if (!target)
        return GM_DYE_TEXT_NO_TARGET;
    bool mixed = false, single = false;
    for (uint32_t dye : dyes) {
        uint8_t        colors[GM_DYE_MIX_MAX];
        const unsigned count = GmDyeItemColors(dye, colors);
        // Mixed and single describe each dye item, not the whole mix. A dye of colours 2 and 5
        // beside a dye of colour 3 sets both and is refused; an empty slot sets neither.
        mixed |= count > 1;
        single |= count == 1;
    }
    if (!mixed && !single)
        return GM_DYE_TEXT_NO_DYE;
    const GmDyeMix mix = GmDyeMixOf(dyes);
    // More colours than an item holds is refused as a mixing of mixed dyes.
    if ((mixed && single) || mix.overflow)
        return GM_DYE_TEXT_MIXED_WITH_SINGLE;
    // Two dyes of colour 3 are refused here, while a single dye of colour 3 passes because the
    // count must be above 1.
    if (mix.count > 1 && std::all_of(mix.colors, mix.colors + mix.count, [&](uint8_t c) { return c == mix.colors[0]; }))
        return GM_DYE_TEXT_ONE_COLOR;
    const ItemData* data = ItemCliGetData(target);
    if (data && (data->flags & ITEM_FLAG_DYED) &&
        GmDyeCountColorValue(data->colour) == GmDyeCountColors(mix.colors, mix.count))
        return GM_DYE_TEXT_SAME_COLORS;
    return GM_DYE_TEXT_NONE;
}

// Maps an equipment slot to the doll's zoom entry. Slot 7 shares entry 9 with slot 2, and slot 8
// shares entry 11 with slot 4. Any slot from 9 up has no view, and every entry must stay below
// GM_DOLL_ZOOM_ENTRIES or the doll refuses it.
uint32_t GmDyeView(uint32_t equipSlot) {
    static const uint32_t views[9] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    return equipSlot < 9 ? views[equipSlot] : GM_DYE_VIEW_NONE;
}

// Averages the mix's colours into one opaque ARGB value, or returns grey when no colour is found.
// A colour without a record is skipped and takes no part in the mean.
uint32_t GmDyeTint(const GmDyeMix& mix) {
    uint8_t  rgb[GM_DYE_MIX_MAX * 3];
    unsigned rgbCount = 0;
    for (unsigned i = 0; i < mix.count && rgbCount < GM_DYE_MIX_MAX; ++i)
        if (const DyeColor* dye = ConstItemGetDyeColor(mix.colors[i], 0)) {
            uint8_t bgr[3];
            ConstDyeToRgb(*dye, bgr);
            // The converted bytes are stored in reverse order, so that mean[0] lands in the red
            // bits of the result.
            rgb[rgbCount * 3] = bgr[2];
            rgb[rgbCount * 3 + 1] = bgr[1];
            rgb[rgbCount * 3 + 2] = bgr[0];
            ++rgbCount;
        }
    if (!rgbCount)
        return TINT_EMPTY;
    uint8_t mean[3];
    ColorAverageInverted(rgbCount, rgb, mean);
    return 0xFF000000u | (uint32_t)mean[0] << 16 | (uint32_t)mean[1] << 8 | mean[2];
}

int32_t GmDyeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmdye::Window>(hdr, payload, reply);
}
