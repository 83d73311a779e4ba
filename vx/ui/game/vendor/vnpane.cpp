// The player's inventory pane of the sell, trader-sell and customize pages:
// the equipped items and the carried bags' contents, one section each,
// kept in step with the item client; and the row of bag toggles that shows
// or hides the sections.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlheading.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

namespace vendor {

// The pane's child styles; they are passed to FrameCreate and CtlFrameListAddItem unchanged.
constexpr uint32_t PANE_GOLD_LABEL_STYLE = 0x10000, PANE_GOLD_INV_STYLE = 0xC000, PANE_LIST_STYLE = 0x20000;
constexpr uint32_t PANE_HEADING_STYLE = 0xA4000;
// This bit makes VnItem::OnCreate apply its form, so an entry lays out its own image and name.
constexpr uint32_t PANE_ENTRY_STYLE = VN_ITEM_STYLE_FORM;
constexpr uint32_t TEXT_PANE_GOLD = 1043;
constexpr uint32_t BAG_NAME_FLAGS = 2;
// Add turns items of this type away, so they get no entry in any section.
constexpr uint32_t ITEM_TYPE_UNLISTED = 6;
// Side of a square toggle, used for both measuring and placing, so the row asks for exactly the
// width it fills.
constexpr float    TOGGLE_SIDE = 32;

// Sections in the order they are listed and searched.
constexpr uint32_t s_sectionOrder[VN_PANE_BAGS + 1] = {VN_PANE_EQUIPPED, 0, 1, 2, 3, 4};

// The section of an item the pane lists: 21 when worn, its bag when that is
// carried, else none (ITEM_BAG_SLOTS).
uint32_t PaneBagOf(uint32_t item) {
    // ITEM_EQUIP_SLOTS as the slot means "not worn". A worn item counts only when it is in the
    // player's own inventory; one worn elsewhere gets ITEM_BAG_SLOTS, like an item in no listed
    // bag.
    if (ItemCliGetEquipSlot(item) != ITEM_EQUIP_SLOTS)
        return ItemCliGetInventoryId(item) == ItemCliGetPlayerInventoryId() ? VN_PANE_EQUIPPED : ITEM_BAG_SLOTS;
    const uint32_t bag = ItemCliGetContainerBagSlot(item);
    return ItemCliIsCarriedBagSlot((int)bag) && ItemCliGetInventoryId(item) == ItemCliGetPlayerInventoryId()
               ? bag
               : ITEM_BAG_SLOTS;
}

// The equipped section's number (21) lies outside the bag range 0 to 4, so it needs its own test.
// Callers use this to reject numbers that came from a notification.
bool PaneSection(uint32_t bag) { return bag == VN_PANE_EQUIPPED || bag < VN_PANE_BAGS; }

// ---- the pane ----

class VnPlayerInventory : public UiCtlBase {
public:
    // Builds the pane in a fixed order: the selector first, because ToggleOn asks it; then every
    // heading and section; then their visibility; the items last, because Add needs the sections
    // and selects the first item that passes the filter under a toggle that is on. Creating
    // children and filling them can run outside code, so the copied id is checked along the way
    // and the work stops once the frame is gone.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        if (const VnPlayerInventoryCreate* p = create ? (const VnPlayerInventoryCreate*)create->createParam : nullptr) {
            m_filter = p->filter;
            m_filterParam = p->filterParam;
            m_itemProc = p->itemProc;
            m_selectStyle = p->selectStyle;
        }
        // Add creates each entry with this procedure, so a missing one is replaced before the
        // first item arrives.
        if (!ALWAYS_TEXT(m_itemProc, "itemProc"))
            m_itemProc = VnItemProc;
        UiMsgSubscribe<UI_MSG_BAG_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        if (const FrameId label = FrameCreate(id, PANE_GOLD_LABEL_STYLE, VN_PANE_CHILD_GOLD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_PANE_GOLD), L"TxtGold"))
            CtlTextSetColor(label, GM_GOLD_COLOR);
        FrameCreate(id, PANE_GOLD_INV_STYLE, VN_PANE_CHILD_GOLD_INV, GmGoldProc, 0, L"GoldInv");
        // Must exist before the ShowSection calls below: without this child ToggleOn answers false
        // and every section would start hidden.
        FrameCreate(id, m_selectStyle, VN_PANE_CHILD_BAG_SELECT, VnBagSelectProc, 0, L"BagSelect");
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        FrameCreate(id, PANE_LIST_STYLE, VN_PANE_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListItems");
        const FrameId list = Sections();
        if (!FrameIsValid(id) || !list)
            return;
        // Both rows of a section go into the same list, heading first. Their codes come from
        // separate ranges (0 to 5 for headings, 7 to 12 for sections), so either can be addressed
        // alone.
        for (uint32_t bag : s_sectionOrder) {
            CtlFrameListAddItem(list, PANE_HEADING_STYLE, (int32_t)VnPaneHeadingCode(bag), UiCtlHeadingProc, 0);
            CtlFrameListAddItem(list, 0, (int32_t)VnPaneSectionCode(bag), CtlFrameListProc, 0);
        }
        for (uint32_t bag : s_sectionOrder)
            ShowSection(bag, ToggleOn(bag));
        // Without a described inventory the pane stays empty; items that arrive later come in
        // through OnUiMsg.
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        if (inventory && ItemCliHasInventory(inventory)) {
            // Worn items go in first, in keeping with s_sectionOrder, so one of them becomes the
            // initial selection if it passes the filter and the equipped toggle is on.
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS && FrameIsValid(id); ++slot) {
                uint32_t active = 0;
                if (const uint32_t item = ItemCliGetEquipped(inventory, slot, &active))
                    Add(VN_PANE_EQUIPPED, item);
            }
            for (uint32_t bag = 0; bag < VN_PANE_BAGS && FrameIsValid(id); ++bag) {
                // The ids are gathered into a local list before any entry is created, so the walk
                // does not depend on the bag while Add runs and notifies.
                TArray<uint32_t> ids;
                ItemCliBagGetItemIds((int)bag, &ids);
                for (uint32_t item : ids)
                    if (item && FrameIsValid(id))
                        Add(bag, item);
            }
        }
        if (FrameIsValid(id))
            FrameApplyForm(id, L"VnPlayerInventory");
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The item id travels in the payload pointer itself; it is not an address to read through.
        const uint32_t item = (uint32_t)(uintptr_t)payload;
        if (msgId == VN_PANE_MSG_GET_ENTRY) {
            // Only the carried bags are searched: a worn item yields 21 and a foreign one
            // ITEM_BAG_SLOTS, and both answer 0.
            const uint32_t bag = PaneBagOf(item);
            if (reply)
                *(FrameId*)reply = bag < VN_PANE_BAGS ? Entry(bag, item) : 0;
        } else if (msgId == VN_PANE_MSG_IS_SHOWN) {
            // This asks the filter alone. An item whose section is switched off still answers 1,
            // and so does one with no entry, as long as it passes.
            if (reply)
                *(uint32_t*)reply = Passes(item) ? 1 : 0;
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    // Keeps the sections in step with the item client. Messages about other inventories are
    // dropped, as are bag slots from VN_PANE_BAGS up, which have no section here. Returning 0
    // without setting answered leaves the message unclaimed.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const uint32_t player = ItemCliGetPlayerInventoryId();
        if (const UiMsgBagItem* a = UiMsgPayload<UI_MSG_BAG_ITEM_ADDED>(msgId, payload)) {
            if (a->inventoryId == player && a->bagSlot < VN_PANE_BAGS)
                Add(a->bagSlot, a->itemId);
        } else if (const UiMsgEquippedItem* e = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_ADDED>(msgId, payload)) {
            if (e->inventoryId == player)
                Add(VN_PANE_EQUIPPED, e->itemId);
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            if (r->inventoryId == player && r->bagSlot < VN_PANE_BAGS)
                Remove(r->bagSlot, r->itemId);
        } else if (const UiMsgEquippedItemRemoved* er = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload)) {
            if (er->inventoryId == player)
                Remove(VN_PANE_EQUIPPED, er->itemId);
        } else if (const UiMsgItem* c = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            Changed(c->itemId);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == VN_PANE_CHILD_BAG_SELECT) {
            // The selector sends the slot number as notifyData: 0 to 4 for a bag, 21 for the
            // equipped items. Its toggle already has the new state, which ShowSection relies on
            // when it looks for another selection.
            if (n->notifyId == VN_BAG_SELECT_NOTIFY_ON || n->notifyId == VN_BAG_SELECT_NOTIFY_OFF)
                ShowSection((uint32_t)n->notifyData, n->notifyId == VN_BAG_SELECT_NOTIFY_ON);
            Answer(0);
            return;
        }
        if (n->controlId != VN_PANE_CHILD_LIST)
            return;
        Answer(0);
        // The page list relays a section's relay of its entry's notification.
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        const FrameMsgNotify* section = (const FrameMsgNotify*)n->notifyData;
        if (section->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !section->notifyData)
            return;
        // Two levels have to be unwrapped: the section's code names the bag, the entry's code is
        // the item id. For item 500 in bag 2 the section arrives as code 10, which gives bag 2,
        // and the entry as code 500.
        const uint32_t bag = BagOfSection((uint32_t)section->controlId);
        if (!PaneSection(bag))
            return;
        const FrameMsgNotify* entry = (const FrameMsgNotify*)section->notifyData;
        const uint32_t        item = (uint32_t)entry->controlId;
        // A single click moves the selection. A double click is only passed up with its item id
        // and leaves the selection as it is.
        if (entry->notifyId == VN_ITEM_NOTIFY_CLICKED)
            Select(bag, item);
        else if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
            FrameNotify(frameId, VN_PANE_NOTIFY_DOUBLE_CLICKED, item, 0);
    }

private:
    // Undoes VnPaneSectionCode: 7 is the equipped section, 8 to 12 are bags 0 to 4. A code below 7
    // wraps round to a huge unsigned number, which PaneSection then rejects.
    static uint32_t BagOfSection(uint32_t code) {
        return code == VnPaneSectionCode(VN_PANE_EQUIPPED) ? VN_PANE_EQUIPPED : code - VnPaneSectionCode(0);
    }
    FrameId Sections() const { return VnViewPage(frameId, VN_PANE_CHILD_LIST); }
    FrameId Section(uint32_t bag) const {
        const FrameId list = Sections();
        return list ? CtlFrameListGetItemFrameId(list, (int32_t)VnPaneSectionCode(bag)) : 0;
    }
    // Item 0 stands for "no item" and is never looked up. The result is also 0 when the list or
    // the section is missing.
    FrameId Entry(uint32_t bag, uint32_t item) const {
        const FrameId section = item ? Section(bag) : 0;
        return section ? CtlFrameListGetItemFrameId(section, (int32_t)item) : 0;
    }
    // Without a filter every item passes.
    bool Passes(uint32_t item) const { return !m_filter || !m_filter(item, m_filterParam); }
    // The reply starts at 0, so a missing selector counts as switched off.
    bool ToggleOn(uint32_t bag) const {
        uint32_t on = 0;
        if (const FrameId select = FrameGetChild(frameId, VN_PANE_CHILD_BAG_SELECT))
            FrameSendMsg(select, VN_BAG_SELECT_MSG_IS_ON, (const void*)(uintptr_t)bag, &on);
        return on != 0;
    }

    // Shows or hides heading and section together and keeps the selection among visible sections.
    // Callers change the toggle first, since Reselect reads the toggles rather than the list's
    // visibility.
    void ShowSection(uint32_t bag, bool shown) {
        const FrameId list = Sections();
        if (!list || !PaneSection(bag))
            return;
        CtlFrameListShowItem(list, (int32_t)VnPaneHeadingCode(bag), shown);
        CtlFrameListShowItem(list, (int32_t)VnPaneSectionCode(bag), shown);
        if (shown) {
            Heading(bag);
            // With nothing selected, a section that has just appeared may hold the first item to
            // go to.
            if (!m_selectedItem)
                Reselect();
        } else if (m_selectedItem && (uint32_t)m_selectedBag == bag) {
            // The toggle is already off, so the search passes over this section and settles on
            // another one or on no selection.
            Reselect();
        }
    }
    // Rewrites a section's heading from its current contents, so it has to run after entries have
    // been added, removed, shown or hidden. A slot without a bag, or a bag without a name, gets an
    // empty heading.
    void Heading(uint32_t bag) {
        const FrameId list = Sections();
        const FrameId heading = list ? CtlFrameListGetItemFrameId(list, (int32_t)VnPaneHeadingCode(bag)) : 0;
        if (!heading)
            return;
        const wchar_t* text = nullptr;
        if (bag == VN_PANE_EQUIPPED) {
            text = TextEncode(VN_TEXT_EQUIPPED);
        } else if (const uint32_t bagItem = ItemCliBagGetBagItemId((int)bag)) {
            text = ItemCliGetName(bagItem, BAG_NAME_FLAGS, 0);
            if (text && !*text)
                text = nullptr;
        }
        int32_t code = 0;
        const FrameId section = Section(bag);
        // The empty wording counts shown entries only: a bag with three items that all fail the
        // filter is headed as empty. The bag's name goes in as a coded parameter of that text.
        if (text && section && !CtlFrameListGetRelatedShownItem(section, CTL_FRAMELIST_RELATION_FIRST, 0, &code))
            text = TextEncodeParams(VN_TEXT_SECTION_EMPTY, TEXT_PARAM_CODED1, text, 0);
        CtlTextSetCodedText(heading, text ? text : L"");
    }

    // Puts an item into a section, replacing an entry it already has there, so a repeated message
    // leaves one entry per item. Ids unknown to the item client are ignored.
    void Add(uint32_t bag, uint32_t item) {
        const ItemData* data = ItemCliGetData(item);
        if (!item || !data || data->type == ITEM_TYPE_UNLISTED)
            return;
        const FrameId section = Section(bag);
        if (!section)
            return;
        const int32_t code = (int32_t)item;
        // The old entry is dropped without touching m_selectedItem; if it was the selected one,
        // the new entry gets its highlight back further down.
        if (CtlFrameListGetItemFrameId(section, code))
            CtlFrameListRemoveItem(section, code);
        // The create parameter is the address of the local id, and VnItem::OnCreate reads it
        // during creation. An entry procedure must not keep that pointer.
        const FrameId entry = CtlFrameListAddItem(section, PANE_ENTRY_STYLE, code, m_itemProc, (uintptr_t)&item);
        if (!FrameIsValid(frameId) || !entry)
            return;
        const bool shown = Passes(item);
        // An item that fails the filter still gets an entry, only hidden, so that Changed can show
        // it later without rebuilding it.
        CtlFrameListShowItem(section, code, shown);
        Heading(bag);
        // The bag is compared too, because an item moving between bags can have an entry in both
        // sections until the removal arrives.
        if (m_selectedItem == item && (uint32_t)m_selectedBag == bag)
            FrameSendMsg(entry, VN_ITEM_MSG_HIGHLIGHT_ON, nullptr, nullptr);
        else if (!m_selectedItem && shown && ToggleOn(bag))
            Select(bag, item);
        // Sent last, so a listener that asks for the entry finds it complete, with visibility and
        // selection settled. Select may already have notified the parent, hence the renewed check.
        if (FrameIsValid(frameId))
            FrameNotify(frameId, VN_PANE_NOTIFY_ADDED, item, 0);
    }
    void Remove(uint32_t bag, uint32_t item) {
        const FrameId section = Section(bag);
        if (!section || !CtlFrameListGetItemFrameId(section, (int32_t)item))
            return;
        // Must come before the entry is removed: Reselect asks the list for the neighbours of the
        // selected item, which needs the entry still in place.
        if (m_selectedItem == item && (uint32_t)m_selectedBag == bag)
            Reselect();
        if (m_selectedItem == item && (uint32_t)m_selectedBag == bag)
            Select(0, 0);  // nothing else to go to
        // Reselecting notifies the parent, which may have closed the pane by now.
        if (!FrameIsValid(frameId))
            return;
        CtlFrameListRemoveItem(section, (int32_t)item);
        // After the removal, so that losing the last shown entry switches the heading to the empty
        // wording.
        Heading(bag);
    }
    // Runs the filter again for an item whose data changed. It covers entries in the carried bags;
    // the 21 of a worn item is not below VN_PANE_BAGS, so nothing happens for it.
    void Changed(uint32_t item) {
        const uint32_t bag = PaneBagOf(item);
        const FrameId  section = bag < VN_PANE_BAGS ? Section(bag) : 0;
        if (!section || !CtlFrameListGetItemFrameId(section, (int32_t)item))
            return;
        const bool shown = Passes(item);
        CtlFrameListShowItem(section, (int32_t)item, shown);
        Heading(bag);
        // A selected item that no longer passes hands the selection on; one that passes now is
        // taken if nothing is selected and its bag is switched on.
        if (!shown && m_selectedItem == item)
            Reselect();
        else if (shown && !m_selectedItem && ToggleOn(bag))
            Select(bag, item);
    }

    void Select(uint32_t bag, uint32_t item) {
        // Repeating the current selection sends no notification. For item 0 the bag is not
        // compared, because a cleared selection stores -1 while callers pass 0.
        if (item == m_selectedItem && (!item || (uint32_t)m_selectedBag == bag))
            return;
        // The old entry has to be looked up before the two fields are overwritten.
        if (const FrameId old = m_selectedItem ? Entry((uint32_t)m_selectedBag, m_selectedItem) : 0)
            FrameSendMsg(old, VN_ITEM_MSG_HIGHLIGHT_OFF, nullptr, nullptr);
        if (item) {
            m_selectedBag = (int32_t)bag;
            m_selectedItem = item;
            if (const FrameId entry = Entry(bag, item))
                FrameSendMsg(entry, VN_ITEM_MSG_HIGHLIGHT_ON, nullptr, nullptr);
            // Listeners get the address of the member, not the id, so a null pointer means
            // "nothing selected". The value behind it changes with the next selection.
            FrameNotify(frameId, VN_PANE_NOTIFY_SELECTED, (uintptr_t)&m_selectedItem, 0);
        } else {
            m_selectedBag = -1;
            m_selectedItem = 0;
            FrameNotify(frameId, VN_PANE_NOTIFY_SELECTED, 0, 0);
        }
    }
    // The next shown entry after the selection (or the first of all), else
    // the one before it; none clears the selection.
    void Reselect() {
        // Index of the selected item's section in s_sectionOrder; 0 when nothing is selected, so
        // the first pass then covers all sections.
        uint32_t start = 0;
        if (m_selectedItem)
            for (uint32_t i = 0; i <= VN_PANE_BAGS; ++i)
                if (s_sectionOrder[i] == (uint32_t)m_selectedBag)
                    start = i;
        // Forward pass. With the selection in bag 2, start is 3: it tries the entries after the
        // item in bag 2, then the first shown one of bag 3, then of bag 4. Sections that are
        // switched off are skipped.
        for (uint32_t i = start; i <= VN_PANE_BAGS; ++i) {
            const uint32_t bag = s_sectionOrder[i];
            const FrameId  section = Section(bag);
            if (!section || !ToggleOn(bag))
                continue;
            int32_t code = 0;
            const bool after = m_selectedItem && i == start;
            if (CtlFrameListGetRelatedShownItem(section, after ? CTL_FRAMELIST_RELATION_NEXT : CTL_FRAMELIST_RELATION_FIRST,
                                                after ? (int32_t)m_selectedItem : 0, &code)) {
                Select(bag, (uint32_t)code);
                return;
            }
        }
        if (m_selectedItem) {
            for (uint32_t step = 0; step <= VN_PANE_BAGS; ++step) {
                // Backward pass, wrapping round the six sections. From start 3 the indexes run 3,
                // 2, 1, 0, 5, 4: first the entries before the item in its own section, then the
                // last shown one of each other section. Adding VN_PANE_BAGS + 1 keeps the unsigned
                // subtraction from going below zero.
                const uint32_t i = (start + VN_PANE_BAGS + 1 - step) % (VN_PANE_BAGS + 1);
                const uint32_t bag = s_sectionOrder[i];
                const FrameId  section = Section(bag);
                if (!section || !ToggleOn(bag))
                    continue;
                int32_t code = 0;
                const bool before = step == 0;
                if (CtlFrameListGetRelatedShownItem(section, before ? CTL_FRAMELIST_RELATION_PREV : CTL_FRAMELIST_RELATION_LAST,
                                                    before ? (int32_t)m_selectedItem : 0, &code)) {
                    Select(bag, (uint32_t)code);
                    return;
                }
            }
        }
        Select(0, 0);
    }

    // Caller's test for which items are shown; null lets all through. m_filterParam is handed to
    // it on each call.
    VnItemFilter m_filter = nullptr;
    uint32_t     m_filterParam = 0;
    FrameProc    m_itemProc = nullptr;
    uint32_t     m_selectStyle = 0;
    // Section of the selected item, -1 when there is none. It is set and cleared together with
    // m_selectedItem, and the pair identifies one entry.
    int32_t      m_selectedBag = -1;
    uint32_t     m_selectedItem = 0;
};

// ---- the bag selector ----

class VnBagSelect : public UiCtlBase {
public:
    // Each toggle's child code is its slot number. VnBagToggle reads it back to choose its tip,
    // and notifications carry it as controlId.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_BAG_ADDED>(id);
        UiMsgSubscribe<UI_MSG_BAG_REMOVED>(id);
        for (uint32_t slot : s_sectionOrder) {
            const FrameId toggle = FrameCreate(id, 0, (int32_t)slot, VnBagToggleProc, 0, nullptr);
            if (!toggle)
                continue;
            bool enabled = true, on = false;
            if (slot == VN_PANE_EQUIPPED) {
                // The equipped toggle starts from the control's style, since it has no preference
                // flag.
                on = (Styles() & VN_BAG_SELECT_STYLE_EQUIPPED) != 0;
            } else {
                // A slot without a bag is disabled and off, whatever its stored flag says.
                enabled = ItemCliBagGetBagId((int)slot) != 0;
                on = enabled && PrefGetFlag(VnBagPrefFlag(slot)) != 0;
            }
            Set(toggle, enabled, on);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != VN_BAG_SELECT_MSG_IS_ON)
            return 0;
        const FrameId toggle = FrameGetChild(frameId, (int32_t)(uintptr_t)payload);
        // On means present, enabled and checked, so the toggle of an empty bag slot reads as off.
        if (reply)
            *(uint32_t*)reply = toggle && FrameIsEnabled(toggle) && CtlBtnIsChecked(toggle) ? 1 : 0;
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const uint32_t player = ItemCliGetPlayerInventoryId();
        if (const UiMsgBagAdded* a = UiMsgPayload<UI_MSG_BAG_ADDED>(msgId, payload)) {
            const FrameId toggle = a->inventoryId == player && a->bagSlot < VN_PANE_BAGS
                                       ? FrameGetChild(frameId, (int32_t)a->bagSlot)
                                       : 0;
            if (toggle) {
                // A new bag is switched on without consulting its flag. The toggle is set before
                // the notification because the pane reads it back while handling it.
                Set(toggle, true, true);
                FrameNotify(frameId, VN_BAG_SELECT_NOTIFY_ON, a->bagSlot, 0);
            }
        } else if (const UiMsgBagSlot* r = UiMsgPayload<UI_MSG_BAG_REMOVED>(msgId, payload)) {
            const FrameId toggle = r->inventoryId == player && r->bagSlot < VN_PANE_BAGS
                                       ? FrameGetChild(frameId, (int32_t)r->bagSlot)
                                       : 0;
            if (toggle) {
                // Read before Set clears it; the pane is told only if the section was really
                // showing.
                const bool wasOn = CtlBtnIsChecked(toggle) != 0;
                // The player's choice stays in the preferences; only the toggle goes off.
                Set(toggle, false, false);
                if (wasOn)
                    FrameNotify(frameId, VN_BAG_SELECT_NOTIFY_OFF, r->bagSlot, 0);
            }
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED))
            return;
        Answer(0);
        const uint32_t slot = (uint32_t)n->controlId;
        const bool     on = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
        // PREF_FLAGS marks a slot without a flag, so the equipped toggle's state is not stored.
        if (const uint32_t flag = VnBagPrefFlag(slot); flag != PREF_FLAGS)
            PrefSetFlag(flag, on ? 1 : 0);
        // The button has already changed its check state; only the picture has to follow.
        if (const FrameId toggle = FrameGetChild(frameId, n->controlId))
            CtlBtnSetImageIndex(toggle, VnBagToggleImage(slot, true, false, on));
        FrameNotify(frameId, on ? VN_BAG_SELECT_NOTIFY_ON : VN_BAG_SELECT_NOTIFY_OFF, slot, 0);
    }
    void OnLayout(const FrameMsgLayout*) override {
        float x = 0;
        for (uint32_t slot : s_sectionOrder)
            if (const FrameId toggle = FrameGetChild(frameId, (int32_t)slot)) {
                FrameSetRect(toggle, {x, 0}, {TOGGLE_SIDE, TOGGLE_SIDE});
                // The position advances only past toggles that exist, so one that could not be
                // created leaves no gap.
                x += TOGGLE_SIDE;
            }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // Room for all six toggles: 6 x 32 = 192 wide, 32 high.
        if (measure && measure->result)
            *measure->result = {TOGGLE_SIDE * (VN_PANE_BAGS + 1), TOGGLE_SIDE};
        Answer(0);
    }

private:
    static void Set(FrameId toggle, bool enabled, bool on) {
        FrameEnable(toggle, enabled);
        CtlBtnSetChecked(toggle, on);
        // Check state and picture are separate settings, so both are changed here to keep them
        // from drifting apart.
        CtlBtnSetImageIndex(toggle, VnBagToggleImage((uint32_t)FrameGetChildCode(toggle), enabled, false, on));
    }
};

// ---- a bag's toggle ----

constexpr uint32_t TOGGLE_IMAGES = 20;
constexpr uint32_t TOGGLE_TEX_OP = 7, TOGGLE_LIST_FLAGS = 26;

// One button of the selector, laid over CtlBtnProc. It supplies the checkbox style, the shared
// pictures, the size and the tip, while VnBagSelect decides its state.
class VnBagToggle : public UiCtlBase {
public:
    // Makes the button a checkbox, which gives it the checked state and the notifications
    // VnBagSelect works with.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q && q->style)
            *q->style |= CTL_BTN_STYLE_CHECKBOX;
    }
    // The picture list lives from the first toggle to the last.
    VnBagToggle() {
        // Only the step from 0 to 1 creates the list. If that yields nothing, later toggles do not
        // try again while any is alive, and OnCreate leaves them without pictures.
        if (!s_users++)
            s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, TOGGLE_TEX_OP, TOGGLE_LIST_FLAGS,
                                                      Coord2u{32, 32}, Coord2u{256, 128},
                                                      UiArtName(VN_BAG_TOGGLE_ART).c_str(), TOGGLE_IMAGES);
    }
    ~VnBagToggle() override {
        // The last toggle closes the list and clears the pointer, so the next first toggle starts
        // afresh.
        if (!--s_users && s_imageList) {
            HandleClose(s_imageList);
            s_imageList = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate*) override {
        if (s_imageList)
            CtlBtnSetImageList(frameId, s_imageList);
        const uint32_t slot = (uint32_t)FrameGetChildCode(frameId);
        // Slot 21 is not a bag, so it skips the bag lookup and takes the equipped text; a slot
        // without a bag gets no tip.
        const uint32_t bagItem = slot < VN_PANE_BAGS ? ItemCliBagGetBagItemId((int)slot) : 0;
        const wchar_t* tip = slot == VN_PANE_EQUIPPED ? TextEncode(VN_TEXT_EQUIPPED)
                             : bagItem                ? ItemCliGetName(bagItem, BAG_NAME_FLAGS, 0)
                                                      : nullptr;
        if (tip && *tip)
            UiTipSetText(frameId, 0, tip);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {TOGGLE_SIDE, TOGGLE_SIDE};
        Answer(0);
    }

private:
    static HFrameImageList s_imageList;
    // Number of live toggles across all selectors; it decides when s_imageList is created and
    // closed.
    static uint32_t        s_users;
};

HFrameImageList VnBagToggle::s_imageList = nullptr;
uint32_t        VnBagToggle::s_users = 0;

}  // namespace vendor

using namespace vendor;

// 7 for the equipped items, 8 to 12 for bags 0 to 4. BagOfSection inverts this mapping, so the two
// must change together.
uint32_t VnPaneSectionCode(uint32_t bagSlot) { return bagSlot == VN_PANE_EQUIPPED ? 7 : bagSlot + 8; }

// 0 for the equipped items, 1 to 5 for bags 0 to 4, clear of the section codes used in the same
// list.
uint32_t VnPaneHeadingCode(uint32_t bagSlot) { return bagSlot == VN_PANE_EQUIPPED ? 0 : bagSlot + 1; }

// The flags are not consecutive (bag 3 has 64, bag 4 has 79), so they cannot be computed from the
// slot. Slots without one return PREF_FLAGS, which callers must test before writing.
uint32_t VnBagPrefFlag(uint32_t bagSlot) {
    switch (bagSlot) {
    case 0: return 61;
    case 1: return 62;
    case 2: return 63;
    case 3: return 64;
    case 4: return 79;
    default: return PREF_FLAGS;
    }
}

// Each picture group has four images: off, pushed, on, and on while pushed. Bag 2 enabled and on
// gives 8 + 2 = 10. Slots 0 and 4 share the group at 0, and the equipped group ends at 19, the
// last of TOGGLE_IMAGES.
uint32_t VnBagToggleImage(uint32_t bagSlot, bool enabled, bool pushed, bool on) {
    uint32_t base = 0;
    switch (bagSlot) {
    case 1: base = 4; break;
    case 2: base = 8; break;
    case 3: base = 12; break;
    case VN_PANE_EQUIPPED: base = 16; break;
    default: base = 0; break;
    }
    // Disabled wins over the other states and shares the picture of a pushed toggle that is off.
    if (!enabled)
        return base + 1;
    return base + (pushed ? (on ? 3 : 1) : on ? 2 : 0);
}

int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnPlayerInventory>(hdr, payload, reply);
}

int32_t VnBagSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnBagSelect>(hdr, payload, reply);
}

// CtlBtnProc is named as the base here, so the toggle keeps the button's behaviour; the pane and
// the selector name none.
int32_t VnBagToggleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnBagToggle, CtlBtnProc>(hdr, payload, reply);
}
