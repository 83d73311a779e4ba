// The inventory window: the hero roster, the equipment pane, the bag bar
// and the one open bag; with it the equipment pane's visibility toggles,
// the weapon-set keys dialog and the window of unclaimed items.
#include "vx/ui/game/item/inv.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/accttemplate.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/templates/templlist.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace invwindow {

constexpr uint32_t CHILD_STYLE = 0x300;
// One past the last bag slot, so it cannot equal a real one. m_open holds it while no bag is open,
// and Shown turns it away before looking up a child.
constexpr uint32_t NO_BAG = ITEM_BAG_SLOTS;
// The bag the window falls back to when the other bags are shown elsewhere.
constexpr uint32_t EQUIP_PACK = ITEM_BAG_SLOT_BASIC_LAST;
constexpr unsigned PREF_OPEN_BAG = 9;  // bag slot + 1; 0 none
constexpr TextId   TEXT_TITLE = 849, TEXT_TITLE_AGENT = 51772;
constexpr float    GAP_ROSTER = 2, GAP_BAR = 5, GAP_BAG = 8;

// Reads a message's 32-bit argument. A null payload reads as 0, which a bag message then takes as
// bag slot 0.
uint32_t Word(const void* data) { return data ? *(const uint32_t*)data : 0; }

// A bag the window may open: one of the carried bags that holds a bag now.
bool Openable(uint32_t bagSlot) {
    // The tests run from cheap to specific: the bag id is asked for only once the slot is known to
    // be a carried one and a player inventory exists.
    return ItemCliIsCarriedBagSlot((int)bagSlot) && ItemCliHasPlayerInventory() &&
           ItemCliBagGetBagId((int)bagSlot) != 0;
}

// Each open bag is a child frame whose code is its bag slot, so m_open serves both as the state
// and as the key to find the frame. Keys, clicks, hovers and messages from other windows lead to
// OpenBag, which keeps the bag frame, the bag bar, the size and the preference in step. The agent
// picked in the roster goes through ShowAgent to the equipment pane and the title.
class Inventory : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
        FrameCreate(id, CHILD_STYLE, INV_CHILD_BAGS, InvBagsProc, 0, L"Bags");
        FrameCreate(id, CHILD_STYLE, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, L"Equipment");
        FrameCreate(id, CHILD_STYLE, INV_CHILD_HINT, CtlTextProc, 0, L"Hint");
        FrameCreate(id, CHILD_STYLE, INV_CHILD_ROSTER, GmPosseRosterProc, 0, L"Roster");
        // Creating children runs their own code, so the rest of the set-up goes ahead only if the
        // window is still there.
        if (!FrameIsValid(id))
            return;
        // The preference holds slot + 1: a stored 3 gives slot 2. A stored 0 wraps to 0xFFFFFFFF
        // and reaches the carried-slot test as -1.
        const uint32_t preferred = PrefGetValue(PREF_OPEN_BAG) - 1;
        const bool     aggregate = AggregateShown();
        // The preferred bag counts only while the bags are not shown elsewhere; otherwise the
        // equipment pack opens whatever the preference says.
        if (!aggregate && ItemCliIsCarriedBagSlot((int)preferred))
            OpenBag(preferred);
        else if (aggregate)
            OpenBag(EQUIP_PACK);
        // The roster may already have a selection from its own creation, so it is asked once here;
        // later changes arrive as POSSE_NOTIFY_SELECTED. Without a roster or a selection the
        // controlled agent is shown.
        AgentId agent = 0;
        if (const FrameId roster = FrameGetChild(id, INV_CHILD_ROSTER))
            FrameSendMsg(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
        ShowAgent(agent ? agent : CharCliAgentGetControlled());
        // Four consecutive keys, one for each of bag slots 0 to 3; OnKeyDown turns them back into
        // slots by subtraction.
        for (uint32_t key = INV_BAGS_KEY_FIRST; key < INV_BAGS_KEY_FIRST + 4; ++key)
            FrameRegisterKey(id, key, FRAME_KEY_ANY_MODS);
        UiMsgSubscribe<UI_MSG_BAG_SLOTS_SWAPPED>(id);
        UiMsgSubscribe<UI_MSG_BAG_REMOVED>(id);
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        if (!key || key->key < INV_BAGS_KEY_FIRST || key->key >= INV_BAGS_KEY_FIRST + 4)
            return;
        const uint32_t bagSlot = key->key - INV_BAGS_KEY_FIRST;
        // A key for a slot without a bag is left unanswered.
        if (!Openable(bagSlot))
            return;
        // The owner hears of the choice even when that bag is already open, and before anything
        // changes here. Its handler may close the window, hence the validity test that follows.
        FrameNotify(frameId, INV_NOTIFY_BAG_CHOSEN, bagSlot, 0);
        // The test against m_open matters: OpenBag with the open slot would close the bag, and a
        // key press is meant only to open.
        if (FrameIsValid(frameId) && bagSlot != m_open)
            OpenBag(bagSlot);
        Answer(1);
    }
    // Only a drag of storage gold is accepted here; for other kinds the accept value is left as it
    // was.
    void OnDragOver(const FrameMsgDragTarget* drag) override {
        if (drag && drag->accept && drag->kind == MOUSE_OP_DRAG_STORAGE_GOLD)
            *drag->accept = INV_ACCEPT_GOLD;
    }
    void OnNotify(const FrameMsgNotify* n) override;
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Vertical positions grow upwards, so the children are stacked from the full height down.
        // With height 500 and a roster 40 high, the roster sits at 460 and the next child starts
        // below 458.
        float top = l->height;
        Stack(INV_CHILD_ROSTER, l->width, true, &top);
        // The gaps are taken whether or not the neighbouring child is shown. OnMeasure adds the
        // same ones, and the two must stay equal or the last child no longer fits.
        top -= GAP_ROSTER;
        Stack(INV_CHILD_HINT, l->width, false, &top);
        Stack(INV_CHILD_EQUIPMENT, l->width, false, &top);
        top -= GAP_BAR;
        Stack(INV_CHILD_BAGS, l->width, true, &top);
        // The open bag comes last, at the left edge rather than centred.
        if (m_open != NO_BAG) {
            top -= GAP_BAG;
            Stack((int32_t)m_open, l->width, true, &top, false);
        }
        Answer(1);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // Width is settled first, because the heights below are measured at that width. The roster
        // is left out of this pass: it does not widen the window, and Stack caps it to the width
        // available.
        float width = 0;
        for (int32_t code : {INV_CHILD_HINT, INV_CHILD_EQUIPMENT, INV_CHILD_BAGS, (int32_t)m_open})
            if (const FrameId child = Shown(code))
                width = std::max(width, FrameMeasure(child, {m->width, m->height}).x);
        float height = 0;
        for (int32_t code : {INV_CHILD_ROSTER, INV_CHILD_HINT, INV_CHILD_EQUIPMENT, INV_CHILD_BAGS, (int32_t)m_open})
            if (const FrameId child = Shown(code))
                height += FrameMeasure(child, {width, m->height}).y;
        // With a bag open the gaps add up to 2 + 5 + 8 = 15, without one to 7.
        height += GAP_ROSTER + GAP_BAR + (m_open != NO_BAG ? GAP_BAG : 0);
        *m->result = {width, height};
        Answer(1);
    }
    // A known message is marked as answered even when its request is refused; an unknown one
    // returns 0 with the answered flag untouched.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        const uint32_t bagSlot = Word(payload);
        switch (msgId) {
        case INV_MSG_OPEN_EQUIP_PACK:
            // This message only opens. Without the test a second request would close the pack,
            // since OpenBag toggles.
            if (m_open != EQUIP_PACK)
                OpenBag(EQUIP_PACK);
            break;
        case INV_MSG_OPEN_PREFERRED: {
            // Decoded as in OnCreate: slot + 1 is stored, so 0 becomes a slot number that is not a
            // carried bag.
            const uint32_t preferred = PrefGetValue(PREF_OPEN_BAG) - 1;
            if (ItemCliIsCarriedBagSlot((int)preferred) && preferred != m_open)
                OpenBag(preferred);
            break;
        }
        case INV_MSG_OPEN_BAG:
        case INV_MSG_TOGGLE_BAG: {
            // Other windows name a bag slot: only a carried bag opens here
            // (codes 6 to 9 are the window's own children).
            if (!ItemCliIsCarriedBagSlot((int)bagSlot)) {
                LogMsg(LOG_WARNING, "Inventory: bag slot %u is not a carried bag", bagSlot);
                break;
            }
            // The query runs the owner's handler, so the window is checked again before its
            // members are used.
            const bool aggregate = AggregateShown();
            if (!FrameIsValid(frameId))
                break;
            // With every bag shown elsewhere the window keeps the equipment pack.
            if (aggregate && bagSlot != EQUIP_PACK)
                break;
            // Toggle always goes to OpenBag, which closes the bag if it is the open one; open
            // leaves a bag that is already open alone.
            if (msgId == INV_MSG_TOGGLE_BAG || bagSlot != m_open)
                OpenBag(bagSlot);
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    // Both messages end in OpenBag(m_open), which closes the bag because the slot equals the open
    // one. Messages about another inventory are ignored, since its slot numbers can match the
    // player's.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (!ItemCliHasPlayerInventory())
            return 0;
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        if (const UiMsgBagSwap* s = UiMsgPayload<UI_MSG_BAG_SLOTS_SWAPPED>(msgId, payload)) {
            // Either side of the swap may be the open bag. With slot 1 open, a swap of slots 0 and
            // 2 changes nothing here, while a swap of 1 and 2 closes it.
            if (s->inventoryId == inventory && m_open != NO_BAG && (s->bagSlot1 == m_open || s->bagSlot2 == m_open))
                OpenBag(m_open);
        } else if (const UiMsgBagSlot* r = UiMsgPayload<UI_MSG_BAG_REMOVED>(msgId, payload)) {
            if (r->inventoryId == inventory && r->bagSlot == m_open)
                OpenBag(m_open);
        }
        return 0;
    }

private:
    // Returns the child only while it is visible, so a bag kept hidden during a drag takes no room
    // in the measure or the layout.
    FrameId Shown(int32_t code) const {
        if (code == (int32_t)NO_BAG)
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && FrameIsShown(child) ? child : 0;
    }
    // Places a child under *top at its measured height: centred, at the left
    // edge or across the width.
    void Stack(int32_t code, float width, bool measured, float* top, bool centred = true) {
        const FrameId child = Shown(code);
        if (!child)
            return;
        // The child is measured against what is left: the full width and the height still below
        // *top.
        const Vec2  size = FrameMeasure(child, {width, *top});
        // A measured child keeps its own width up to the space available; the others are stretched
        // across the window.
        const float w = measured ? std::min(size.x, width) : width;
        // A child 200 wide in a window of 320 starts at (320 - 200) / 2 = 60.
        const float x = measured && centred ? (width - w) / 2 : 0;
        *top -= size.y;
        // *top has already been lowered by the child's height, so it is now the child's bottom
        // edge and the upper limit for the next child.
        FrameSetRect(child, {x, *top}, {w, size.y});
    }
    // Asks the owner whether the bags are shown in another window. The address of the local
    // travels as the notification's data and is filled in during the call; if nobody writes to it
    // the answer is no. Callers must recheck the frame before going on.
    bool AggregateShown() {
        uint32_t shown = 0;
        FrameNotify(frameId, INV_NOTIFY_QUERY_AGGREGATE, (uintptr_t)&shown, 0);
        return shown != 0;
    }
    // Opens bag b; b itself, or a slot without a bag, closes the open one.
    void OpenBag(uint32_t bagSlot) {
        const FrameId id = frameId;
        // The old bag goes first, also when it is the very bag being toggled, so at most one bag
        // frame is left visible.
        if (m_open != NO_BAG)
            if (const FrameId old = FrameGetChild(id, (int32_t)m_open))
                CloseBagFrame(old);
        // This has to be worked out before m_open is overwritten, as the toggle depends on the old
        // value.
        const bool close = bagSlot == m_open || !Openable(bagSlot);
        m_open = close ? NO_BAG : bagSlot;
        if (!close) {
            // A frame for this slot can still exist, hidden because a drag started in it. It is
            // shown again, since creating another would give two children the same code.
            if (const FrameId kept = FrameGetChild(id, (int32_t)bagSlot))
                FrameShow(kept, 1);
            else
                FrameCreate(id, CHILD_STYLE, (int32_t)bagSlot, InvBagProc, bagSlot, nullptr);
        }
        // The bar is told on closing too, and then receives NO_BAG.
        if (const FrameId bar = FrameGetChild(id, INV_CHILD_BAGS)) {
            const uint32_t shown = m_open;
            FrameSendMsg(bar, INV_BAGS_MSG_SET_OPEN, &shown, nullptr);
        }
        // Opening or closing a bag changes both the window's height and the places of its
        // children.
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
        // Closing leaves the preference alone, so it still names the last bag opened and
        // INV_MSG_OPEN_PREFERRED can bring that one back.
        if (close)
            return;
        // Stored as slot + 1 so that 0 stays free for none: slot 2 is written as 3. The owner is
        // notified last, when the state here is complete.
        PrefSetValue(PREF_OPEN_BAG, bagSlot + 1);
        FrameNotify(id, INV_NOTIFY_BAG_OPENED, bagSlot, 0);
    }
    // A bag an item is being dragged from stays (hidden) until the drag ends.
    static void CloseBagFrame(FrameId bag) {
        // The drag source may be a slot inside the bag, and destroying the bag would take that
        // slot away in the middle of the drag. A bag hidden here is either shown again by OpenBag
        // or destroyed when OnNotify receives INV_BAG_NOTIFY_DRAG_END.
        const FrameId source = FrameGetDragSource();
        if (source && FrameIsAncestor(bag, source))
            FrameShow(bag, 0);
        else
            FrameDestroy(bag);
    }
    // Sends the agent to the equipment pane first and then sets the title. The window is checked
    // between the two because the message runs the pane's code.
    void ShowAgent(AgentId agent) {
        const FrameId id = frameId;
        if (const FrameId pane = FrameGetChild(id, INV_CHILD_EQUIPMENT))
            FrameSendMsg(pane, INV_EQUIP_MSG_SET_AGENT, &agent, nullptr);
        if (!FrameIsValid(id))
            return;
        const wchar_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
        // An agent without a name, or no agent at all, gets the plain title.
        if (name && *name) {
            TArray<wchar_t> title;
            // The plain title is itself the first parameter of the longer text and the agent's
            // name the second; the final 0 ends the parameter list.
            TextEncodeParamsToBuffer(&title, TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, TextEncode(TEXT_TITLE),
                                     TEXT_PARAM_CODED1 + 1, name, 0);
            FrameSetTitle(id, title.Ptr());
        } else {
            FrameSetTitle(id, TextEncode(TEXT_TITLE));
        }
    }

    // Slot of the open bag, which is also its child code, or NO_BAG. Only OpenBag changes it.
    uint32_t m_open = NO_BAG;
};

// The sender is told apart by its child code: codes up to the last basic slot are bags, and the
// rest are the window's fixed children.
void Inventory::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const FrameId  id = frameId;
    const int32_t  code = n->controlId;
    const uint32_t data = (uint32_t)n->notifyData;
    if (code >= 0 && code <= (int32_t)ITEM_BAG_SLOT_BASIC_LAST) {
        if (n->notifyId == INV_BAG_NOTIFY_DRAG_END) {
            // The drag is over, so the bags hidden for its sake can go. Every bag frame but the
            // open one is destroyed, whichever bag sent the message.
            for (int32_t bag = 0; bag <= (int32_t)ITEM_BAG_SLOT_BASIC_LAST; ++bag)
                if (bag != (int32_t)m_open)
                    if (const FrameId other = FrameGetChild(id, bag))
                        FrameDestroy(other);
        } else if (n->notifyId == INV_BAG_NOTIFY_RESIZED) {
            FrameInvalidateSize(id);
        }
        return;
    }
    switch (code) {
    case INV_CHILD_BAGS:
        if (n->notifyId == INV_BAGS_NOTIFY_CLICK) {
            // The equipment pack is opened without being announced as a chosen bag.
            if (data != EQUIP_PACK)
                FrameNotify(id, INV_NOTIFY_BAG_CHOSEN, data, 0);
            // A click on the bag that is already open does nothing here. The frame is tested
            // because the owner's handler has just run.
            if (FrameIsValid(id) && data != m_open)
                OpenBag(data);
        } else if (n->notifyId == INV_BAGS_NOTIFY_HOVER) {
            // Hovering switches bags only while they are not shown elsewhere. The query comes
            // first, so the validity test covers what its handler may have done.
            if (!AggregateShown() && FrameIsValid(id) && data != m_open)
                OpenBag(data);
        }
        break;
    case INV_CHILD_EQUIPMENT:
        if (n->notifyId == INV_EQUIP_NOTIFY_EQUIP_SETS)
            FrameNotify(id, INV_NOTIFY_OPEN_EQUIP_SET, 0, 0);
        else if (n->notifyId == INV_EQUIP_NOTIFY_PVP_ITEM)
            FrameNotify(id, INV_NOTIFY_OPEN_PVP_ITEM, 0, 0);
        break;
    case INV_CHILD_ROSTER:
        // Here the notification's data is the agent itself, not a pointer to it.
        if (n->notifyId == POSSE_NOTIFY_SELECTED)
            ShowAgent((AgentId)n->notifyData);
        break;
    default: break;
    }
}

// ---- The equipment pane ----

struct EquipRow {
    // Frame name of the slot, given to it on creation before the pane's form is applied.
    const wchar_t* name;
    // One bit for each slot, equal to 1 << its index in the table: row 4 has 0x10.
    uint32_t       mask;
    // Picture shown while the slot is empty; a filled slot uses BACKGROUND_FILLED instead.
    uint32_t       background;
};
// The row index is the slot number passed to ItemCliGetEquipped, the offset of the slot's child
// code and the index into m_shown. SetAgent also names rows 7 and 8, the costumes, by number, so
// the order must not change.
const EquipRow s_equip[INV_EQUIP_SLOTS] = {
    {L"PrimaryHand", 0x1, 6}, {L"SecondaryHand", 0x2, 7}, {L"ChestArmor", 0x4, 1},
    {L"LegArmor", 0x8, 3},    {L"Helm", 0x10, 0},         {L"Boots", 0x20, 5},
    {L"Gloves", 0x40, 2},     {L"Costume1", 0x80, 14},    {L"Costume2", 0x100, 9},
};
constexpr uint32_t BACKGROUND_FILLED = 16;
constexpr uint32_t BACKGROUND_CAPE = 18, BACKGROUND_NO_CAPE = 17;
constexpr TextId   TEXT_CAPE = 804, TEXT_NO_CAPE = 805;
constexpr uint32_t GUILD_STATUS_CAPE = 20;
constexpr uint32_t ART_CHARACTER = 134757, ART_HERO = 229440;
constexpr TextId   TEXT_EQUIP_SETS = 1160, TEXT_PVP_ITEM = 50515, TEXT_SAVE_LOAD = 54245;
constexpr uint32_t BUTTON_STYLE = 0x20000;
constexpr uint32_t GOLD_STYLE = GM_GOLD_STYLE_LEFT | GM_GOLD_STYLE_CHARACTER;
// A bit in the same flag word as INV_SLOT_WEAPON and INV_SLOT_LOCKED, which Refresh combines with
// it.
constexpr uint32_t INV_SLOT_ITEM_INACTIVE = 8;
constexpr float    PANE_WIDTH = 320, PANE_HEIGHT = 280;

// The pane's background picture: the art in its user data, 256 x 256.
class Background : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // The art is 0 until Equipment::SetAgent sets it, and until then nothing is painted.
        const uint32_t         art = FrameGetUserData(frameId);
        if (p && (p->layerFlags & 1) && art)
            UiArtAddRegion(frameId, p->client, art, Coord2u{256, 256}, {0, 0}, {256, 256}, UI_ART_TEX_OP, 0, 0,
                           nullptr);
    }
};
int32_t BackgroundProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Background>(hdr, payload, reply);
}

// Shows what one agent has equipped. SetAgent chooses the agent and brings every child up to date;
// after that, item messages refresh single slots and guild messages refresh the cape. m_shown
// remembers which item each slot displays, so that a removed item can still be traced to its slot.
// Buttons and dropped items are passed on as notifications or broadcasts, and the slots change
// when the item messages come back.
class Equipment : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        UiMsgSubscribe<UI_MSG_ITEM_EQUIP_AGENT_QUERY>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        // The second argument of Child is the depth layer: background 0, doll 1, slots 2, toggles
        // and menu 3, the weapon-set button 4, gold 5.
        Child(FrameCreate(id, 0, INV_EQUIP_CHILD_BACKGROUND, BackgroundProc, 0, L"Background"), 0);
        Child(FrameCreate(id, BUTTON_STYLE, INV_EQUIP_CHILD_EQUIP_SETS, UiCtlBtnProc,
                          (uintptr_t)TextEncode(TEXT_EQUIP_SETS), L"ConfigEquipSets"),
              4);
        Child(FrameCreate(id, 0, INV_EQUIP_CHILD_DOLL, GmAgentDollProc, 0, L"Doll"), 1);
        for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
            const FrameId child =
                FrameCreate(id, 0, INV_EQUIP_CHILD_SLOT_FIRST + (int32_t)slot, InvSlotProc, 0, s_equip[slot].name);
            Child(child, 2);
            if (child)
                FrameSendMsg(child, INV_SLOT_MSG_SET_EQUIP_MASK, &s_equip[slot].mask, nullptr);
        }
        if (const FrameId gold = FrameCreate(id, GOLD_STYLE, INV_EQUIP_CHILD_GOLD, GmGoldProc, 0, L"Gold"))
            Child(gold, 5);
        // The cape uses the slot control for its look only: it gets no equip mask and no item,
        // just the background and tip that Cape sets.
        if (const FrameId cape = FrameCreate(id, 0, INV_EQUIP_CHILD_CAPE, InvSlotProc, 0, L"Cape")) {
            Child(cape, 2);
            FrameSetTipPlacement(cape, 10, 5, Vec2{0, 0});
        }
        // Listed in the order of s_toggles, because the index t is passed on as the toggle number.
        static const wchar_t* const toggles[INV_VIS_TOGGLES] = {L"VisCape", L"VisHelm", L"VisCostume1", L"VisCostume2"};
        for (uint32_t t = 0; t < INV_VIS_TOGGLES; ++t)
            Child(FrameCreate(id, 0, INV_EQUIP_CHILD_VIS_FIRST + (int32_t)t, InvVisibilityProc, t, toggles[t]), 3);
        const bool pvp = CharCliIsPvpCharacter() != 0;
        if (const FrameId menu = FrameCreate(id, pvp ? 0 : 1, INV_EQUIP_CHILD_SAVE_LOAD, TemplatesStorageMenuProc, 0,
                                             L"SaveLoad")) {
            Child(menu, 3);
            // The type travels as the pointer's own value, whereas the slot messages above take
            // the address of a value.
            FrameSendMsg(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, (const void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr);
            UiTipSetText(menu, 0, TextEncode(TEXT_SAVE_LOAD));
            FrameSetTipPlacement(menu, 10, 5, Vec2{0, 0});
        }
        // Decided once, on creation: the button exists only for a PvP character in an outpost.
        if (pvp && MissionCliGetMap() == MISSION_MAP_OUTPOST)
            Child(FrameCreate(id, BUTTON_STYLE, INV_EQUIP_CHILD_PVP_ITEM, UiCtlBtnProc,
                              (uintptr_t)TextEncode(TEXT_PVP_ITEM), L"PvpItem"),
                  3);
        if (!FrameIsValid(id))
            return;
        // The form is applied after all the children exist. Cape then runs with no agent set,
        // which counts as not being a hero.
        FrameApplyForm(id, L"Inventory-Equipment");
        Cape();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {PANE_WIDTH, PANE_HEIGHT};
        Answer(1);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if (code == INV_EQUIP_CHILD_EQUIP_SETS && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, INV_EQUIP_NOTIFY_EQUIP_SETS, 0, 0);
        } else if (code == INV_EQUIP_CHILD_PVP_ITEM && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotify(frameId, INV_EQUIP_NOTIFY_PVP_ITEM, 0, 0);
        } else if (n->notifyId == INV_SLOT_NOTIFY_EQUIP && code >= INV_EQUIP_CHILD_SLOT_FIRST &&
                   code < INV_EQUIP_CHILD_SLOT_FIRST + (int32_t)INV_EQUIP_SLOTS) {
            const uint32_t item = (uint32_t)n->notifyData;
            // An item that the slot already shows is ignored, as is a drop while no agent is set.
            // m_shown is not touched here; it follows once the equipment really changes.
            if (item != m_shown[code - INV_EQUIP_CHILD_SLOT_FIRST] && m_agent)
                UiMsgBroadcast<UI_MSG_GIVE_ITEM_TO_AGENT>({item, m_agent});
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != INV_EQUIP_MSG_SET_AGENT)
            return 0;
        // A missing payload selects agent 0, that is, nobody.
        SetAgent(payload ? *(const AgentId*)payload : 0);
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override;

private:
    // Accepts a failed creation, so callers can pass the result of FrameCreate straight in.
    static void Child(FrameId child, int32_t layer) {
        if (child)
            FrameSetDepthLayer(child, layer);
    }
    void SetAgent(AgentId agent) {
        // m_set lets the first call through even for agent 0, which equals the initial m_agent;
        // otherwise the children would not get their first state.
        if (agent == m_agent && m_set)
            return;
        const FrameId id = frameId;
        m_set = true;
        m_agent = agent;
        m_inventory = GmItemGetAgentInventory(agent);
        // A hero here is any agent other than the controlled one; agent 0 is not one.
        const bool hero = agent && agent != CharCliAgentGetControlled();
        if (const FrameId background = FrameGetChild(id, INV_EQUIP_CHILD_BACKGROUND)) {
            // Changing the user data does not repaint by itself, so the content is cleared to have
            // the new art drawn.
            FrameSetUserData(background, hero ? ART_HERO : ART_CHARACTER);
            FrameClearContent(background);
        }
        // These belong to the player's own character and are hidden for a hero: weapon sets, gold,
        // cape, all four toggles and the two costume slots.
        for (int32_t code : {INV_EQUIP_CHILD_EQUIP_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE,
                             INV_EQUIP_CHILD_VIS_FIRST, INV_EQUIP_CHILD_VIS_FIRST + 1,
                             INV_EQUIP_CHILD_SLOT_FIRST + 7, INV_EQUIP_CHILD_SLOT_FIRST + 8,
                             INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3})
            if (const FrameId child = FrameGetChild(id, code))
                FrameShow(child, !hero);
        // This must follow the loop, which has just shown the cape toggle; Cape hides it again if
        // the guild's status is too low.
        if (!hero)
            Cape();
        for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot)
            Refresh(slot);
        if (const FrameId doll = FrameGetChild(id, INV_EQUIP_CHILD_DOLL))
            FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &agent, nullptr);
        if (const FrameId menu = FrameGetChild(id, INV_EQUIP_CHILD_SAVE_LOAD))
            FrameSendMsg(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
    }
    // Reads one slot from the inventory and pushes item, flags and background to its child.
    // Without an inventory the slot is shown as empty.
    void Refresh(uint32_t slot) {
        const FrameId child = FrameGetChild(frameId, INV_EQUIP_CHILD_SLOT_FIRST + (int32_t)slot);
        if (!child)
            return;
        uint32_t active = 1;
        const uint32_t item =
            m_inventory && ItemCliHasInventory(m_inventory) ? ItemCliGetEquipped(m_inventory, slot, &active) : 0;
        // Recorded for OnUiMsg and OnNotify, which compare against what is displayed rather than
        // what is equipped.
        m_shown[slot] = item;
        uint32_t flags = item && !active ? INV_SLOT_ITEM_INACTIVE : 0;
        // Slots 0 and 1 are the two hands.
        if (slot <= 1)
            flags |= INV_SLOT_WEAPON;
        const bool hero = m_agent && m_agent != CharCliAgentGetControlled();
        // Locking applies to heroes only, and only to slots whose mask passes the helper's test.
        if (hero && GmItemEquipMaskAnyUpper(s_equip[slot].mask))
            flags |= INV_SLOT_LOCKED;
        const uint32_t background = item ? BACKGROUND_FILLED : s_equip[slot].background;
        FrameSendMsg(child, INV_SLOT_MSG_SET_ITEM, &item, nullptr);
        FrameSendMsg(child, INV_SLOT_MSG_SET_FLAGS, &flags, nullptr);
        FrameSendMsg(child, INV_SLOT_MSG_SET_BACKGROUND, &background, nullptr);
    }
    // The cape shows for a guild of status 20 or more.
    void Cape() {
        const FrameId id = frameId;
        const bool    hero = m_agent && m_agent != CharCliAgentGetControlled();
        const bool    cape = GuildCliGetStatus(GuildCliGetPlayerGuildId()) >= GUILD_STATUS_CAPE;
        // The toggle needs both a cape and the player's own character, while the slot's picture
        // and tip depend on the cape alone.
        if (const FrameId toggle = FrameGetChild(id, INV_EQUIP_CHILD_VIS_FIRST))
            FrameShow(toggle, cape && !hero);
        if (const FrameId slot = FrameGetChild(id, INV_EQUIP_CHILD_CAPE)) {
            const uint32_t background = cape ? BACKGROUND_CAPE : BACKGROUND_NO_CAPE;
            FrameSendMsg(slot, INV_SLOT_MSG_SET_BACKGROUND, &background, nullptr);
            UiTipSetText(slot, 0, TextEncode(cape ? TEXT_CAPE : TEXT_NO_CAPE));
        }
    }

    // Agent on display; 0 means none.
    AgentId  m_agent = 0;
    uint32_t m_inventory = 0;
    // Item id each slot was last told to show, 0 for an empty one.
    uint32_t m_shown[INV_EQUIP_SLOTS] = {};
    bool     m_set = false;
};

// The guild messages and the query are finished inside the switch. The three item messages only
// extract an item id and share the search below it.
int32_t Equipment::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) {
    uint32_t item = 0;
    switch (msgId) {
    case UI_MSG_ITEM_EQUIP_AGENT_QUERY:
        // Tells the asker which agent this pane equips; with no agent the reply is left as it was.
        if (reply && m_agent)
            *(AgentId*)reply = m_agent;
        return 0;
    case UI_MSG_GUILD_INFO:
    case UI_MSG_GUILD_RESET: Cape(); return 0;
    case UI_MSG_GUILD_VALUE_CHANGED:
        if (const UiMsgGuildStatus* g = UiMsgPayload<UI_MSG_GUILD_VALUE_CHANGED>(msgId, payload))
            if (g->guildId == GuildCliGetPlayerGuildId())
                Cape();
        return 0;
    case UI_MSG_ITEM_CHANGED:
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload))
            item = m->itemId;
        break;
    case UI_MSG_EQUIPPED_ITEM_ADDED:
        if (const UiMsgEquippedItem* m = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_ADDED>(msgId, payload))
            item = m->itemId;
        break;
    case UI_MSG_EQUIPPED_ITEM_REMOVED:
        if (const UiMsgEquippedItemRemoved* m = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload))
            item = m->itemId;
        break;
    default: return 0;
    }
    if (!item)
        return 0;
    // A slot is refreshed if it showed the item before or holds it now. If item 42 moves from slot
    // 0 to slot 1, slot 0 matches through m_shown and slot 1 through the current equipment, so
    // both are redrawn. An item of another agent matches neither test.
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot) {
        uint32_t active = 0;
        const uint32_t now =
            m_inventory && ItemCliHasInventory(m_inventory) ? ItemCliGetEquipped(m_inventory, slot, &active) : 0;
        if (m_shown[slot] == item || now == item)
            Refresh(slot);
    }
    return 0;
}

// ---- The visibility toggles ----

struct VisRow {
    // Index into s_statusText, and the value InvVisibilityIcon takes.
    uint32_t status;
    // Value of the toggle's two bits for this status, already in their place within the display
    // flags.
    uint32_t bits;
};
struct VisToggle {
    // Two neighbouring bits for each toggle, 3 << (2 * index): toggle 2 has 0x30.
    uint32_t mask;
    TextId   title;
    // In menu order: the row number is the menu entry's id and comes back when the entry is
    // chosen.
    VisRow   rows[4];
};
// The four rows of each toggle cover all four values of its two bits, so that any display flags
// find a row.
const VisToggle s_toggles[INV_VIS_TOGGLES] = {
    {0x3, 810, {{0, 0x3}, {2, 0x1}, {5, 0x2}, {6, 0}}},
    {0xC, 811, {{0, 0xC}, {2, 0x4}, {4, 0x8}, {3, 0}}},
    {0x30, 89052, {{1, 0x30}, {2, 0x10}, {4, 0x20}, {3, 0}}},
    {0xC0, 89053, {{1, 0xC0}, {2, 0x40}, {4, 0x80}, {3, 0}}},
};
// Indexed by status; the last entry belongs to INV_VIS_STATUS_NONE.
constexpr TextId s_statusText[INV_VIS_STATUS_NONE + 1] = {812, 89054, 813, 816, 814, 815, 817, 100298};
constexpr uint32_t ART_VIS_ICONS = 157730, ART_VIS_BACKGROUND = 157732, ART_VIS_HIGHLIGHT = 152636;
constexpr float    VIS_SIDE = 24;
// A texture 128 wide holds five whole icons of 24 in a row.
constexpr uint32_t VIS_ICONS_PER_ROW = 5;
constexpr uint32_t MSG_VIS_ICON = UI_CTL_MSG_OWN_FIRST + 0x42;  // to the menu's button: the icon

const UiDropMenuToggleSkin s_visSkin = {
    {ART_VIS_BACKGROUND, {64, 32}, {VIS_SIDE, 0}, {VIS_SIDE, VIS_SIDE}, false},
    {ART_VIS_BACKGROUND, {64, 32}, {0, 0}, {VIS_SIDE, VIS_SIDE}, false},
    {ART_VIS_HIGHLIGHT, {32, 32}, {0, 0}, {32, 32}, false},
    {},
    {}};

// The button of a toggle's menu: the status icon over the toggle's look.
class VisButton : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p || !(p->layerFlags & 2))
            return;
        // Icons come in pairs, the second being the one under the mouse. Icon 4 when hovered
        // becomes 5, which lies in column 0 of row 1, so the source starts at (0, 24).
        const uint32_t icon = m_icon + (FrameIsMouseOver(frameId) ? 1 : 0);
        const Vec2     src = {VIS_SIDE * (float)(icon % VIS_ICONS_PER_ROW), VIS_SIDE * (float)(icon / VIS_ICONS_PER_ROW)};
        UiArtAddRegion(frameId, p->client, ART_VIS_ICONS, Coord2u{128, 64}, src, Vec2{VIS_SIDE, VIS_SIDE},
                       UI_ART_TEX_OP, 0, 1, nullptr);
    }
    // The icon depends on the mouse position, so each hover change must cause a repaint.
    void OnHover(const void*) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != MSG_VIS_ICON)
            return 0;
        // The icon number is the payload pointer's own value and must not be dereferenced.
        m_icon = (uint32_t)(uintptr_t)payload;
        FrameClearContent(frameId);
        *answered = true;
        return 0;
    }

private:
    uint32_t m_icon = 0;
};
int32_t VisButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // VisButton is layered on the drop menu's toggle procedure, which supplies the look that the
    // skin describes.
    return UiCtlInstanceProc<VisButton, UiCtlDropMenuToggleProc>(hdr, payload, reply);
}
const UiDropMenuCreate s_visMenu = {VisButtonProc, (uintptr_t)&s_visSkin};

// One toggle, with a drop menu for its status. A choice only sends a request; the icon and tip
// change when UI_MSG_VIS_FLAGS_CHANGED arrives and Update reads the flags again.
class Visibility : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t index = create ? (uint32_t)create->createParam : 0;
        // An index out of range falls back to toggle 0, so later lookups in s_toggles stay within
        // the table.
        m_index = index < INV_VIS_TOGGLES ? index : 0;
        FrameCreate(frameId, FRAME_STYLE_FILL, INV_VIS_CHILD_MENU, UiCtlDropMenuProc, (uintptr_t)&s_visMenu, nullptr);
        UiMsgSubscribe<UI_MSG_VIS_FLAGS_CHANGED>(frameId);
        // Update must come after the menu is created, as it sends the icon to the menu's button.
        Update();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {VIS_SIDE, VIS_SIDE};
        Answer(1);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != INV_VIS_CHILD_MENU)
            return;
        const VisToggle& toggle = s_toggles[m_index];
        if (n->notifyId == UI_DROPMENU_NOTIFY_OPENING) {
            // The entries are added each time the menu is about to open. The menu is looked up for
            // every row, so the loop stops if it has gone.
            for (uint32_t row = 0; row < 4; ++row) {
                const FrameId menu = FrameGetChild(frameId, INV_VIS_CHILD_MENU);
                if (!menu)
                    return;
                const UiDropMenuEntryCreate record = {nullptr, 0, TextEncode(s_statusText[toggle.rows[row].status])};
                const UiDropMenuEntry entry = {row, nullptr, (uintptr_t)&record};
                FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
            }
        } else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN && n->notifyData < 4) {
            const VisRow& row = toggle.rows[n->notifyData];
            // Choosing the current status sends nothing. Otherwise the new bits go out with the
            // mask of the two bits they replace: row 2 of toggle 1 sends 0x8 with mask 0xC.
            if (row.status != m_status)
                CharCliRequest85(row.bits, toggle.mask);
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // A change to another toggle's bits is skipped by comparing masks.
        if (const UiMsgVisFlags* v = UiMsgPayload<UI_MSG_VIS_FLAGS_CHANGED>(msgId, payload))
            if (v->mask & s_toggles[m_index].mask)
                Update();
        return 0;
    }

private:
    void Update() {
        // The status is read from the client's current flags, not from the message, so the same
        // code serves creation and later changes.
        m_status = InvVisibilityStatus(m_index, CharCliGetEquipDisplayFlags());
        const FrameId menu = FrameGetChild(frameId, INV_VIS_CHILD_MENU);
        // The icon belongs to the menu's button, a grandchild of this frame, and either level may
        // be missing.
        if (const FrameId button = menu ? FrameGetChild(menu, UI_DROPMENU_CHILD_BUTTON) : 0)
            FrameSendMsg(button, MSG_VIS_ICON, (const void*)(uintptr_t)InvVisibilityIcon(m_status), nullptr);
        if (FrameIsValid(frameId))
            UiTipSetText(frameId, 0,
                         TextEncodeParams(s_toggles[m_index].title, TEXT_PARAM_CODED1,
                                          TextEncode(s_statusText[m_status]), 0));
    }

    uint32_t m_index = 0;
    // Status on display; OnNotify compares a choice with it.
    uint32_t m_status = INV_VIS_STATUS_NONE;
};

// ---- The weapon-set keys dialog ----

constexpr uint32_t CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr TextId   TEXT_EQUIP_SET_INTRO = 1162, TEXT_EQUIP_SET_KEY = 1163;
constexpr unsigned PREF_EQUIP_SET_KEY_FIRST = 13;  // flag 12 + n for box n

// Four check boxes, each bound to a preference flag. They are filled on creation and every change
// is written at once, so there is no separate step that saves.
class EquipSet : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId text = FrameCreate(id, 0, 0, CtlTextProc, 0, L"Text"))
            CtlTextSetCodedText(text, TextEncode(TEXT_EQUIP_SET_INTRO));
        static const wchar_t* const names[4] = {L"CheckF1", L"CheckF2", L"CheckF3", L"CheckF4"};
        // n is at once the child code, the number in the label and the offset of the flag: box 3
        // uses flag 13 + 3 - 1 = 15. Code 0 is the text above.
        for (uint32_t n = 1; n <= 4; ++n) {
            const FrameId box = FrameCreate(id, CHECK_STYLE, (int32_t)n, UiCtlCheckBoxProc,
                                            (uintptr_t)TextEncodeParams(TEXT_EQUIP_SET_KEY, TEXT_PARAM_NUM1, n, 0),
                                            names[n - 1]);
            if (box)
                CtlBtnSetChecked(box, PrefGetFlag(PREF_EQUIP_SET_KEY_FIRST + n - 1) != 0);
        }
        if (FrameIsValid(id))
            FrameApplyForm(id, L"Inventory-EquipSet");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Only the four boxes pass, which also keeps the flag number below within 13 to 16.
        if (!n || n->controlId < 1 || n->controlId > 4)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(PREF_EQUIP_SET_KEY_FIRST + (unsigned)n->controlId - 1,
                        n->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
    }
};

// ---- The unclaimed items ----

constexpr TextId   TEXT_ACCEPT_ALL = 803;
constexpr uint32_t AUX_COLUMNS = 4;
constexpr uint32_t AUX_SLOT_FLAGS = INV_SLOT_STACK;

// Lists what the auxiliary bag held when the window was created, one slot for each item. Items
// leave one by one as removal messages arrive, and the window destroys itself with the last. Items
// added later are not picked up.
class Auxiliary : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (ItemCliHasPlayerInventory())
            ItemCliBagGetItemIds(ITEM_BAG_SLOT_AUXILIARY, &m_items);
        // Empty places are skipped, but i still counts them, so a slot's child code always leads
        // back to its place in m_items.
        for (uint32_t i = 0; i < m_items.Count(); ++i) {
            if (!m_items[i])
                continue;
            ++m_count;
            if (const FrameId slot = FrameCreate(id, 0, AUX_CHILD_SLOT_FIRST + (int32_t)i, InvSlotProc, 0, nullptr)) {
                FrameSendMsg(slot, INV_SLOT_MSG_SET_ITEM, &m_items[i], nullptr);
                FrameSendMsg(slot, INV_SLOT_MSG_SET_FLAGS, &AUX_SLOT_FLAGS, nullptr);
            }
        }
        FrameCreate(id, BUTTON_STYLE, INV_AUX_CHILD_ACCEPT_ALL, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_ACCEPT_ALL),
                    L"AcceptAll");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"Inventory-Aux");
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // n counts only the slots that exist, so the remaining ones close up when an item is
        // taken.
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_items.Count(); ++i) {
            const FrameId slot = FrameGetChild(frameId, AUX_CHILD_SLOT_FIRST + (int32_t)i);
            if (!slot)
                continue;
            // Four slots fill a row: n = 5 goes to column 1 of row 1. Rows run downwards from the
            // top edge, hence the subtraction from the height.
            const float x = (float)(n % AUX_COLUMNS) * INV_SLOT_PITCH_X;
            const float y = l->height - INV_SLOT_HEIGHT - (float)(n / AUX_COLUMNS) * INV_SLOT_PITCH_Y;
            FrameSetRect(slot, {x, y}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
            ++n;
        }
    }
    // With nothing left to accept, the click is ignored.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == INV_AUX_CHILD_ACCEPT_ALL && n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_count)
            ItemCliAcceptAll(ITEM_BAG_SLOT_AUXILIARY);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload);
        // Only removals from the player's own auxiliary bag matter.
        if (!r || !ItemCliHasPlayerInventory() || r->bagSlot != ITEM_BAG_SLOT_AUXILIARY || r->inventoryId != ItemCliGetPlayerInventoryId())
            return 0;
        for (uint32_t i = 0; i < m_items.Count(); ++i) {
            if (m_items[i] != r->itemId)
                continue;
            // The entry is zeroed, not taken out: removing it would shift the later entries away
            // from their child codes.
            m_items[i] = 0;
            if (const FrameId slot = FrameGetChild(frameId, AUX_CHILD_SLOT_FIRST + (int32_t)i))
                FrameDestroy(slot);
            // The first test keeps the count from going below 0. After the window destroys itself
            // the method must return at once, because the object goes with its frame.
            if (m_count && --m_count == 0) {
                FrameDestroy(frameId);
                return 0;
            }
            FrameInvalidateLayout(frameId);
            break;
        }
        return 0;
    }

private:
    static constexpr int32_t AUX_CHILD_SLOT_FIRST = 1;
    // Item ids by place in the bag; 0 marks an empty or already removed one.
    TArray<uint32_t>         m_items;
    // Number of ids in m_items that are not 0.
    uint32_t                 m_count = 0;
};

}  // namespace invwindow

// Masks out the toggle's two bits and looks for the row that has them. For toggle 1 and flags 0x9,
// 0x9 & 0xC is 0x8, which gives status 4.
uint32_t InvVisibilityStatus(uint32_t toggle, uint32_t displayFlags) {
    if (toggle >= INV_VIS_TOGGLES)
        return INV_VIS_STATUS_NONE;
    const invwindow::VisToggle& t = invwindow::s_toggles[toggle];
    for (const invwindow::VisRow& row : t.rows)
        if (row.bits == (displayFlags & t.mask))
            return row.status;
    return INV_VIS_STATUS_NONE;
}

// Returns the first icon of a pair, so the results are even and VisButton can add 1 under the
// mouse. Statuses 3 and 6, the rows with no bits set, share icon 6 with INV_VIS_STATUS_NONE.
uint32_t InvVisibilityIcon(uint32_t status) {
    switch (status) {
    case 0: case 1: return 0;
    case 2: return 2;
    case 4: case 5: return 4;
    default: return 6;
    }
}

int32_t InventoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invwindow::Inventory>(hdr, payload, reply);
}
int32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invwindow::Equipment>(hdr, payload, reply);
}
int32_t InvVisibilityProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invwindow::Visibility>(hdr, payload, reply);
}
// Layered on the default dialog procedure, unlike the other windows here, since this one is a
// dialog.
int32_t InvEquipSetProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invwindow::EquipSet, CtlDefDlgProc>(hdr, payload, reply);
}
int32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<invwindow::Auxiliary>(hdr, payload, reply);
}
