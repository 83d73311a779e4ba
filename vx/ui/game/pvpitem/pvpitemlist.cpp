// The lists of the item creation window: a scrolling, sorted list of PvP
// items or of upgrades that suit one item type, and its entries (picture,
// name and description), with the rules that choose what each list offers.
#include "vx/ui/game/pvpitem/pvpitem.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace pvpitem {

// Runs the scrolling list from which a PvP item or an upgrade is picked, and the lookup rules
// behind it. A filter message clears the list, tests the rows of a constant table and makes one
// entry frame per match, with the row index as the frame's code. Entries request their own texts
// and send notices when both have arrived; the list counts the notices and then arms a timer that
// scrolls the selection into view. The list asks entries by message for sort key and
// selectability, so lock and requirement state stays with the entry. A new list is empty until its
// first filter, and a changed filter drops the selection, so selecting comes after filtering.
struct Category {
    uint32_t text;
    uint32_t slot;
    // Shorter categories leave zeros at the end, so searches must stop at typeCount; otherwise
    // type 0 would match them.
    uint32_t types[5];
    uint32_t typeCount;
};
// The order matters: Fill and RefreshSlotEntry treat index 3 and up differently from the first
// three when the agent is a hero. Categories 0 and 1 share slot 0, so the slot alone does not tell
// which of them a type belongs to.
const Category s_categories[PVP_ITEM_CATEGORIES] = {
    {54107, 0, {5, 15, 26, 32, 35}, 5}, {54108, 0, {2, 22, 27, 28, 36}, 5}, {50509, 1, {12, 24, 39}, 3},
    {54109, 4, {16}, 1},                {54110, 2, {7}, 1},                 {54111, 6, {13}, 1},
    {54112, 3, {19}, 1},                {54113, 5, {4}, 1},
};
// Indexed by swatch: swatch 0 gives 9, the others give their position plus one, so swatch 7 gives
// 8.
const uint32_t s_dyes[PVP_ITEM_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};

bool In(uint32_t value, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

constexpr uint32_t ITEM_FLAGS_PVP_MADE = 0x10000010;  // a PvP item the window made
constexpr uint32_t UNLOCK_FLAG_HIDDEN = 0x1;
constexpr uint32_t IMAGE_FLAGS = GM_CTL_ITEM_FLAG_NO_BACKGROUND_2;
constexpr uint32_t IMAGE_FLAGS_LOCKED = IMAGE_FLAGS | GM_CTL_ITEM_FLAG_REPLACEMENT_ICON;
constexpr uint32_t NAME_STYLE = 0x20300, DESCRIPTION_STYLE = 0x40300, CHILD_STYLE = 0x300;
constexpr uint32_t VIEW_STYLE = 0x20000 | CHILD_STYLE, HEADER_TEXT_STYLE = 8;
constexpr uint32_t NAME_FLAGS_EQUIPPED = 256;
constexpr TextId   TEXT_NOTHING = 410, TEXT_ITEMS = 394, TEXT_UPGRADES = 54505;
constexpr uint32_t KEY_NAME = 1, KEY_DESCRIPTION = 2;
constexpr Vec2     ITEM_IMAGE = {52, 64}, UPGRADE_IMAGE = {26, 32};
constexpr float    SCROLL_DELAY = 0.25f;

// Both bits of the mask must be set; a plain non-zero test would also accept an item carrying just
// one of them. Item 0 and an item without data count as not made here.
bool IsPvpMade(uint32_t item) {
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & ITEM_FLAGS_PVP_MADE) == ITEM_FLAGS_PVP_MADE;
}

// A PvP item's attribute requirement for an agent: whether the row has one
// and whether the agent's attribute reaches it.
struct Requirement {
    bool exists, met;
};
// Row 0 and rows past the table are turned away before the item client is asked, and count as
// having no requirement.
Requirement RequirementOf(AgentId agent, uint32_t row) {
    uint32_t attribute = 0, value = 0;
    if (!row || row >= ITEM_PVP_ITEM_COUNT || !ItemCliPvpItemGetAttribute(row, &attribute, &value))
        return {false, false};
    // Without an agent, or without that attribute on the agent, the requirement still exists but
    // is not met. With a required value of 9, an attribute at 8 gives {true, false} and one at 9
    // gives {true, true}.
    const CharAttrib* own = agent ? CharCliAttribGet(agent, attribute) : nullptr;
    return {true, own && own->value >= (int32_t)value};
}

// ---- An entry ----

class Entry : public UiCtlBase {
public:
    // The children are made before Texts runs, because a text may arrive during the request and is
    // written straight into its child.
    void OnCreate(const FrameMsgCreate* create) override {
        const PvpItemEntryCreate* p = create ? (const PvpItemEntryCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p, "msg.createParam"))
            return;
        // Copied because the list passes the address of a local variable, which is gone once the
        // entry has been added.
        m_p = *p;
        const FrameId id = frameId;
        FrameSetMouseFlags(id, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
        const GmCtlItemImageCreate image = {ImageFlags(), 0, ImageId(), ImageType()};
        // The picture gives up its mouse flags, so that presses and hovering over it are left to
        // the entry.
        if (const FrameId picture = FrameCreate(id, CHILD_STYLE, PVP_ENTRY_CHILD_IMAGE, GmCtlItemImageProc,
                                                (uintptr_t)&image, nullptr))
            FrameSetMouseFlags(picture, 0, ~0u);
        FrameCreate(id, NAME_STYLE, PVP_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameCreate(id, DESCRIPTION_STYLE, PVP_ENTRY_CHILD_DESCRIPTION, CtlTextProc, 0, nullptr);
        // Upgrade entries show no equipment. Among item entries only the slot entry acts on these
        // messages; the others drop out at the IsSlotEntry test in OnUiMsg.
        if (!m_p.upgrade) {
            UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
            UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        }
        UiMsgSubscribe<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(id);
        Texts();
        Refresh();
    }
    // A null reply still counts as answered. Reply sizes differ by message: the sort key writes 64
    // bits, the row and the selectable answer 32, so the caller's variable must match.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PVP_ENTRY_MSG_GET_ROW:
            if (reply)
                *(uint32_t*)reply = m_p.row;
            break;
        // The payload is used as a flag and not read through: null turns the highlight off,
        // anything else turns it on.
        case PVP_ENTRY_MSG_HIGHLIGHT: Highlight(payload != nullptr); break;
        case PVP_ENTRY_MSG_REFRESH: Refresh(); break;
        case PVP_ENTRY_MSG_SORT_KEY:
            if (reply)
                *(uint64_t*)reply = SortKey();
            break;
        case PVP_ENTRY_MSG_SELECTABLE:
            if (reply)
                *(uint32_t*)reply = Locked() ? 0 : 1;
            break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    // These messages reach all subscribed entries, so each branch first checks that the change
    // concerns this one. The result is 0 in all cases, which leaves the message unanswered.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAccountPvpUnlock* m = UiMsgPayload<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(msgId, payload)) {
            if (m_p.upgrade && m_p.row && m->unlockIndex == m_p.row)
                Refresh();
        } else if (const UiMsgEquippedItem* e = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_ADDED>(msgId, payload)) {
            // Another agent's equipment, or another slot of the same agent, must not change this
            // entry, hence the test of both inventory and slot.
            if (IsSlotEntry() && e->inventoryId == GmItemGetAgentInventory(m_p.agent) && e->equipSlot == m_p.slot) {
                m_p.equipped = e->itemId;
                const GmCtlItemImageItem shown = {0, m_p.equipped, GM_CTL_ITEM_TYPE_ITEM};
                FrameSendMsg(Child(PVP_ENTRY_CHILD_IMAGE), GM_CTL_ITEM_MSG_SET_ITEM, &shown, nullptr);
                Texts();
                Refresh();
            }
        } else if (const UiMsgEquippedItemRemoved* r = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload)) {
            // The removal is matched by item id. The check for a non-zero m_p.equipped keeps an
            // entry over an empty slot out of the comparison.
            if (IsSlotEntry() && m_p.equipped && r->itemId == m_p.equipped) {
                m_p.equipped = 0;
                const GmCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPE_ITEM};
                FrameSendMsg(Child(PVP_ENTRY_CHILD_IMAGE), GM_CTL_ITEM_MSG_SET_ITEM, &none, nullptr);
            }
        }
        return 0;
    }
    // Any key but KEY_NAME is taken as the description. The child gets its text before Arrived
    // runs, since Arrived may send the notice that both texts are in place. The size is
    // invalidated because the new text may wrap to another height.
    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        if (!text)
            return;
        const int32_t code = text->key == KEY_NAME ? PVP_ENTRY_CHILD_NAME : PVP_ENTRY_CHILD_DESCRIPTION;
        CtlTextSetText(Child(code), text->text ? text->text : L"");
        Arrived(text->key);
        FrameInvalidateSize(frameId);
    }
    // A locked upgrade ignores the press altogether, without sound or notice.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || Locked())
            return;
        UiPlaySound(UiArtName(PVP_ENTRY_SOUND_PRESS).c_str(), 0);
        // A double click sends its own notice instead of the press notice, not in addition to it.
        FrameNotify(frameId, mouse->doubleClick ? PVP_ENTRY_NOTIFY_DOUBLE_CLICK : PVP_ENTRY_NOTIFY_PRESS, m_p.row, 0);
    }
    // The payload is not needed: Look asks the frame whether the mouse is over it.
    void OnHover(const void*) override { Look(); }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const float line = FrameGetLineHeight(frameId);
        const Vec2  image = m_p.upgrade ? UPGRADE_IMAGE : ITEM_IMAGE;
        // Heights run upwards, so children are placed from the top edge down. A quarter line stays
        // free above and below the picture, matching the half line OnMeasure adds. With a line
        // height of 16 and an item picture of 64, the measured height is 72; top becomes 68 and
        // the picture sits at 4.
        float       top = l->height - line / 4;
        FrameSetRect(Child(PVP_ENTRY_CHILD_IMAGE), {0, top - image.y}, image);
        // A frame narrower than the picture and its gap gives the texts width 0 rather than a
        // negative one.
        const float left = image.x + line / 2, width = std::max(0.0f, l->width - left);
        // The order of the codes is the order on screen: top is lowered by the name's height
        // first, so the description ends up beneath it.
        for (int32_t code : {PVP_ENTRY_CHILD_NAME, PVP_ENTRY_CHILD_DESCRIPTION}) {
            const FrameId text = Child(code);
            const float   h = FrameMeasure(text, {width, 0}).y;
            top -= h;
            FrameSetRect(text, {left, top}, {width, h});
        }
        Answer(1);
    }
    // The text width must be derived as in OnLayout. With a different width the texts could wrap
    // differently, and the height reported here would not fit what is placed there.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const float line = FrameGetLineHeight(frameId);
        const Vec2  image = m_p.upgrade ? UPGRADE_IMAGE : ITEM_IMAGE;
        const float width = std::max(0.0f, m->width - image.x - line / 2);
        float       texts = 0;
        for (int32_t code : {PVP_ENTRY_CHILD_NAME, PVP_ENTRY_CHILD_DESCRIPTION})
            texts += FrameMeasure(Child(code), {width, 0}).y;
        *m->result = {m->width, std::max(image.y, texts) + line / 2};
        Answer(1);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Row 0 has two meanings: in an item list it stands for whatever the agent wears in the slot,
    // in an upgrade list for choosing nothing.
    bool    IsSlotEntry() const { return !m_p.upgrade && !m_p.row; }
    // Items and row 0 are not subject to unlocking, so they stay selectable.
    bool    Locked() const { return m_p.upgrade && m_p.row && PvpUnlockIsLocked(m_p.row); }
    uint32_t ImageFlags() const { return Locked() ? IMAGE_FLAGS_LOCKED : IMAGE_FLAGS; }
    // The number's meaning depends on the entry: a table row, 0 for the empty upgrade choice, or
    // the id of the equipped item. ImageType must be chosen by the same conditions, or the picture
    // would look the number up in the wrong place.
    uint32_t ImageId() const { return m_p.row ? m_p.row : m_p.upgrade ? 0 : m_p.equipped; }
    uint32_t ImageType() const {
        return !m_p.row ? GM_CTL_ITEM_TYPE_ITEM : m_p.upgrade ? GM_CTL_ITEM_TYPE_PVP_UNLOCK : GM_CTL_ITEM_TYPE_PVP_ITEM;
    }
    // Smaller keys come first. The top two bits hold the group: 0 for entry 0, then 1, then 2. An
    // unlocked upgrade at row 5 with sort key 3 gives 1 << 62 | 0x30005 and stands before all
    // locked ones, whose group is 2. The row fills the low 16 bits to break ties, so rows must
    // stay below 65536 or they would run into the sort key.
    uint64_t SortKey() const {
        if (!m_p.row)
            return 0;
        // Group 1 holds items whose requirement exists and is met; items without a requirement
        // share group 2 with the unmet ones. m_met comes from Refresh, so an entry must be
        // refreshed before it is sorted again.
        if (!m_p.upgrade)
            return (uint64_t)(m_met ? 1 : 2) << 62 | m_p.row;
        const ItemPvpUnlock* row = m_p.row < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(m_p.row) : nullptr;
        return (uint64_t)(Locked() ? 2 : 1) << 62 | (uint64_t)(row ? row->sortKey : 0) << 16 | m_p.row;
    }
    // Both texts are asked for anew; an empty one counts as arrived.
    void Texts() {
        // Clearing the bits makes the entry wait for both texts again, so a change of equipment
        // leads to a new decoded notice.
        m_arrived = 0;
        // The pointers start on empty strings, so the lengths taken below are valid in branches
        // that set just one of them, as the last one does.
        const wchar_t* name = L"";
        const wchar_t* description = L"";
        TArray<wchar_t> ownName, ownDescription;
        if (m_p.row && m_p.upgrade) {
            AccountCliUnlockGetText(m_p.row, 0, &ownName, &ownDescription);
            name = ownName.Count() ? ownName.Ptr() : L"";
            description = ownDescription.Count() ? ownDescription.Ptr() : L"";
        } else if (m_p.row) {
            ItemCliPvpItemGetName(m_p.row, 0, &name, &description);
        } else if (m_p.equipped && !m_p.upgrade) {
            ItemCliGetNameDesc(m_p.equipped, NAME_FLAGS_EQUIPPED, 0, &name, &description);
        } else {
            name = TextEncode(TEXT_NOTHING);
        }
        // The item client's texts live in its temporary buffers: copied first.
        ownName.Assign(name, (unsigned)wcslen(name) + 1);
        // The count includes the terminator, since Decode reads the copy as a zero-terminated
        // string.
        ownDescription.Assign(description, (unsigned)wcslen(description) + 1);
        // Both copies exist before the first request, so nothing that runs inside it can alter the
        // description still to be sent.
        Decode(KEY_NAME, ownName.Ptr());
        Decode(KEY_DESCRIPTION, ownDescription.Ptr());
    }
    // An empty or refused text counts as arrived at once; a valid one
    // arrives when decoded, which may be before the request returns (the
    // request handed back says nothing about that).
    void Decode(uint32_t key, const wchar_t* coded) {
        const FrameId id = frameId;
        // For the entry that offers nothing, the description is empty and counts at once, while
        // the name still goes through the decoder.
        if (*coded && TextValidateCoded(coded)) {
            FrameDecodeText(id, coded, key);
        } else if (FrameIsValid(id)) {
            CtlTextSetText(Child(key == KEY_NAME ? PVP_ENTRY_CHILD_NAME : PVP_ENTRY_CHILD_DESCRIPTION), L"");
            Arrived(key);
        }
    }
    // KEY_NAME sets bit value 2 and KEY_DESCRIPTION 4, so the notice goes out when the mask
    // reaches 6. Comparing with the earlier mask stops a repeated arrival of the same text from
    // sending it twice, which would upset the list's count.
    void Arrived(uint32_t key) {
        const uint32_t before = m_arrived;
        m_arrived |= 1u << key;
        if (before != m_arrived && m_arrived == ((1u << KEY_NAME) | (1u << KEY_DESCRIPTION)))
            FrameNotify(frameId, PVP_ENTRY_NOTIFY_DECODED, m_p.row, 0);
    }
    // Brings colours, enabled state and picture in line with the current unlocks and attributes.
    // It does not move the entry; sorting again is up to the list.
    void Refresh() {
        const FrameId id = frameId;
        uint32_t      name = PVP_ENTRY_COLOR_NAME, text = PVP_ENTRY_COLOR_TEXT;
        if (m_p.upgrade) {
            const bool locked = Locked();
            if (locked) {
                name = PVP_ENTRY_COLOR_LOCKED_NAME;
                text = PVP_ENTRY_COLOR_LOCKED_TEXT;
                m_highlight = false;
            }
            FrameEnable(id, locked ? 0 : 1);
        } else {
            // Items that meet their requirement sort first; only one the
            // agent falls short of is greyed.
            const Requirement r = RequirementOf(m_p.agent, m_p.row);
            // An item without a requirement leaves m_met false, yet it keeps the normal text
            // colour, because greying also needs a requirement to exist.
            m_met = r.exists && r.met;
            if (r.exists && !r.met)
                text = PVP_ENTRY_COLOR_UNMET;
        }
        CtlTextSetColor(Child(PVP_ENTRY_CHILD_NAME), name);
        CtlTextSetColor(Child(PVP_ENTRY_CHILD_DESCRIPTION), text);
        Look();
    }
    void Highlight(bool on) {
        m_highlight = on && !Locked();
        Look();
    }
    // The flags are put together from nothing each time, so lock, selection and hovering can
    // change in any order without one leaving a stale bit behind. The message carries the flags in
    // the pointer itself.
    void Look() {
        uint32_t flags = ImageFlags();
        if (m_highlight)
            flags |= GM_CTL_ITEM_FLAG_SELECTED;
        if (FrameIsMouseOver(frameId) && !Locked())
            flags |= GM_CTL_ITEM_FLAG_HIGHLIGHT;
        FrameSendMsg(Child(PVP_ENTRY_CHILD_IMAGE), GM_CTL_ITEM_MSG_SET_FLAGS, (const void*)(uintptr_t)flags, nullptr);
    }

    // After creation only the equipped field changes; the row is fixed for the entry's life.
    PvpItemEntryCreate m_p = {};
    uint32_t           m_arrived = 0;
    bool               m_met = false, m_highlight = false;
};

// ---- A list ----

int SortEntries(FrameId a, FrameId b) {
    // A frame that does not answer keeps key 0 and is ordered like entry 0.
    uint64_t ka = 0, kb = 0;
    FrameSendMsg(a, PVP_ENTRY_MSG_SORT_KEY, nullptr, &ka);
    FrameSendMsg(b, PVP_ENTRY_MSG_SORT_KEY, nullptr, &kb);
    return ka > kb;
}

// The scrolling view gets this record as its create parameter, and the frame list it names is the
// page that Entries finds later.
const CtlViewPageRecord s_listPage = {0, CtlFrameListProc, 0};

// Keeps the current filter, the selected code and the counts of entries made and decoded.
// Selections are codes, not positions, so sorting does not disturb them. Code 0 is the extra entry
// from AddNone and the others are table rows.
class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const PvpItemListCreate* p = create ? (const PvpItemListCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p, "msg.createParam"))
            return;
        const FrameId id = frameId;
        m_agent = p->agent;
        m_mask = p->kindMask;
        m_upgrade = p->upgrade != 0;
        if (const FrameId header = FrameCreate(id, CHILD_STYLE, PVP_LIST_CHILD_HEADER, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        FrameCreate(id, VIEW_STYLE, PVP_LIST_CHILD_VIEW, CtlViewProc, (uintptr_t)&s_listPage, nullptr);
        // The sort handler is set while the list is still empty, so it is in place before Filter
        // adds the first entry.
        if (const FrameId entries = Entries())
            CtlFrameListSetSortHandler(entries, SortEntries);
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
        if (!m_upgrade) {
            UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_ADDED>(id);
            UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
            UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(id);
        } else {
            UiMsgSubscribe<UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED>(id);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PVP_LIST_MSG_GET_SELECTION:
            // The reply is signed: -1 means that nothing is selected, while 0 is a real choice.
            if (reply)
                *(int32_t*)reply = m_selection;
            break;
        case PVP_LIST_MSG_HAS_ENTRIES:
            // Entry 0 is left out, so a list holding just the worn item answers 0.
            if (reply)
                *(uint32_t*)reply = m_count ? 1 : 0;
            break;
        case PVP_LIST_MSG_SELECT:
            if (payload)
                Select(((const PvpItemListSelect*)payload)->row, ((const PvpItemListSelect*)payload)->notify != 0);
            break;
        case PVP_LIST_MSG_FILTER:
            if (payload)
                Filter(*(const PvpItemListFilter*)payload);
            break;
        case PVP_LIST_MSG_REFRESH: RefreshAll(); break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload)) {
            // Attributes decide both the grey text and the sort group. The entries are refreshed
            // first, because the sort reads the m_met that the refresh updates.
            if (!m_upgrade && a->agent == m_agent) {
                RefreshAll();
                if (const FrameId entries = Entries())
                    CtlFrameListSortItems(entries);
            }
        } else if (msgId == UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED) {
            // A granted upgrade moves up among the unlocked ones.
            if (const FrameId entries = Entries())
                CtlFrameListSortItems(entries);
        } else if (msgId == UI_MSG_EQUIPPED_ITEM_ADDED || msgId == UI_MSG_EQUIPPED_ITEM_REMOVED ||
                   msgId == UI_MSG_BAG_ITEM_REMOVED) {
            // The payload is not examined; RefreshSlotEntry reads the equipment afresh, so a
            // message about another agent leads to the same state as before.
            RefreshSlotEntry();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != PVP_LIST_CHILD_VIEW || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // Entry notices come wrapped: the view passes on the list's item notice, whose data is the
        // entry's own notice with its code as controlId.
        const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
        if (!inner)
            return;
        switch (inner->notifyId) {
        case PVP_ENTRY_NOTIFY_PRESS: Select(inner->controlId, true); break;
        case PVP_ENTRY_NOTIFY_DECODED:
            // Equality arms the timer once, on the last outstanding notice; later ones, such as
            // from a change of equipment, push the count past it. During a fill the total is still
            // growing, so an early match would mean nothing.
            if (++m_decoded == Added() && !m_filling)
                FrameSetTimer(frameId, PVP_LIST_SCROLL_TIMER, SCROLL_DELAY);
            break;
        default: break;
        }
    }
    void OnTimer(const FrameMsgTimer* t) override {
        if (!t || t->code != PVP_LIST_SCROLL_TIMER)
            return;
        // Stopped on its first tick, so one arming leads to one scroll.
        FrameKillTimer(frameId, PVP_LIST_SCROLL_TIMER);
        const FrameId entries = Entries();
        // The selection may have been cleared, or may name an entry that is gone, since the timer
        // was armed.
        if (!entries || m_selection < 0 || !CtlFrameListGetItemFrameId(entries, m_selection))
            return;
        FrameRectF rect = {};
        CtlFrameListGetItemRect(entries, m_selection, &rect);
        // The rectangle is in the entry list's coordinates, so both corners are mapped before the
        // view receives it.
        const Vec2 low = FrameMapPoint(0, {rect.x0, rect.y0}, entries), high = FrameMapPoint(0, {rect.x1, rect.y1}, entries);
        CtlViewScrollRectIntoView(View(), FrameRectF{low.x, low.y, high.x, high.y});
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        float         top = l->height;
        const FrameId header = FrameGetChild(frameId, PVP_LIST_CHILD_HEADER);
        // A hidden header gives its room to the view. With a height of 300 and a header of 20, the
        // header sits at 280 and the view covers 0 to 280; without it the view takes all 300.
        if (header && FrameIsShown(header)) {
            const float h = FrameMeasure(header, {l->width, 0}).y;
            top -= h;
            FrameSetRect(header, {0, top}, {l->width, h});
        }
        FrameSetRect(View(), {0, 0}, {l->width, std::max(0.0f, top)});
        Answer(1);
    }

private:
    FrameId View() const { return FrameGetChild(frameId, PVP_LIST_CHILD_VIEW); }
    FrameId Entries() const { return View() ? CtlViewGetPage(View()) : 0; }
    // The entries made: the rows added, and entry 0 when it exists.
    uint32_t Added() const { return m_count + (m_hasNone ? 1 : 0); }
    FrameId  Entry(int32_t row) const { return Entries() ? CtlFrameListGetItemFrameId(Entries(), row) : 0; }
    // The entry must exist, be shown and not be locked. ok starts at 0, so a missing or hidden
    // entry counts as not selectable.
    bool     Selectable(int32_t row) const {
        const FrameId entry = Entry(row);
        uint32_t      ok = 0;
        if (entry && CtlFrameListIsItemShown(Entries(), row))
            FrameSendMsg(entry, PVP_ENTRY_MSG_SELECTABLE, nullptr, &ok);
        return ok != 0;
    }

    // Out-of-range values are refused before anything changes, so the old contents and selection
    // stay.
    void Filter(const PvpItemListFilter& f) {
        if (f.slot >= ITEM_EQUIP_SLOTS || f.profession >= CHAR_PROFESSIONS || f.category >= PVP_ITEM_CATEGORIES) {
            LogMsg(LOG_WARNING, "PvP item list: filter refused (slot %u, profession %u, category %u)", f.slot,
                   f.profession, f.category);
            return;
        }
        // Asking for the same filter again keeps the selection and the entries. The item type is
        // compared for upgrade lists alone, because item lists do not use it when choosing rows.
        if (f.slot == m_slot && f.profession == m_profession && f.agent == m_agent && f.category == m_category &&
            (!m_upgrade || f.itemType == m_type))
            return;
        m_agent = f.agent;
        m_category = f.category;
        m_profession = f.profession;
        m_type = f.itemType;
        m_slot = f.slot;
        const FrameId id = frameId;
        if (const FrameId header = FrameGetChild(id, PVP_LIST_CHILD_HEADER)) {
            const uint32_t kind = m_upgrade ? GmItemGetKindTextId(m_type, m_mask) : 0;
            FrameShow(header, !m_upgrade || kind != CONST_TEXT_NONE);
            CtlTextSetCodedText(header, m_upgrade ? TextEncodeParams(TEXT_UPGRADES, TEXT_PARAM_CODED1,
                                                                     TextEncode(kind), 0)
                                                  : TextEncode(TEXT_ITEMS));
        }
        m_count = m_decoded = 0;
        m_hasNone = false;
        m_selection = -1;
        // A scroll still pending belongs to the old entries and would otherwise act on the new
        // ones.
        FrameKillTimer(id, PVP_LIST_SCROLL_TIMER);
        const FrameId entries = Entries();
        if (!entries)
            return;
        CtlFrameListClear(entries);
        // Texts cached already arrive while their entries are made, before
        // the count is known: the last of them arms the timer below.
        m_filling = true;
        // An item list shows the slot entry even when no row matches, whereas an upgrade list
        // offers its empty choice only beside real upgrades. That is why one is added before Fill
        // and the other after it, once m_count is known.
        if (!m_upgrade)
            AddNone();
        Fill(entries);
        if (m_upgrade && m_count)
            AddNone();
        // Making entries runs their callbacks, so the frame is checked again through the local id
        // before the work goes on.
        if (!FrameIsValid(id))
            return;
        m_filling = false;
        // Covers the case where all texts arrived during the fill. With four entries and four
        // notices the timer is armed here; with three, the fourth notice arms it in OnNotify.
        if (Added() && m_decoded >= Added())
            FrameSetTimer(id, PVP_LIST_SCROLL_TIMER, SCROLL_DELAY);
        FrameInvalidateLayout(id);
    }
    // The entry gets code 0, which Fill leaves free by starting at 1. m_hasNone follows the actual
    // result, because Added must match the number of notices to come.
    void AddNone() {
        uint32_t active = 0;
        const uint32_t inventory = m_upgrade ? 0 : GmItemGetAgentInventory(m_agent);
        const uint32_t equipped = inventory ? ItemCliGetEquipped(inventory, m_slot, &active) : 0;
        const PvpItemEntryCreate create = {m_agent, 0, equipped, m_slot, m_upgrade ? 1u : 0u};
        m_hasNone = CtlFrameListAddItem(Entries(), CHILD_STYLE, 0, PvpItemListEntryProc, (uintptr_t)&create) != 0;
        if (!m_upgrade)
            RefreshSlotEntry();
    }
    bool Offers(uint32_t index) const {
        if (m_upgrade) {
            const ItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
            // An upgrade must share at least one category bit with the mask, suit any profession
            // or the chosen one, and fit the item type.
            return row && row->modelKey && !(row->flags & UNLOCK_FLAG_HIDDEN) && (row->categories & m_mask) &&
                   (row->number1 == PVP_ITEM_PROFESSION_ANY || row->number1 == m_profession) &&
                   PvpItemUpgradeFits(m_type, row->number0);
        }
        const ItemPvpItem* row = ConstItemPvpGetItem(index);
        // The mask for all kinds is tested separately, since a row without any kind bit would fail
        // the bitwise test. Slot and category are both needed: type 5 belongs to category 0 and is
        // refused under category 1, although both use slot 0.
        return row && row->modelKey && (m_mask == PVP_ITEM_KIND_ALL || (row->flags & m_mask)) &&
               (row->small[1] == PVP_ITEM_PROFESSION_ANY || row->small[1] == m_profession) &&
               ItemCliTypeGetEquipSlot(row->itemType) == m_slot && PvpItemCategoryHasType(m_category, row->itemType);
    }
    void Fill(FrameId entries) {
        // A hero's own items come only from the hand categories.
        if (!m_upgrade && m_category > 2 && m_agent != CharCliAgentGetControlled())
            return;
        const uint32_t end = m_upgrade ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT;
        for (uint32_t index = 1; index < end; ++index) {
            if (!Offers(index))
                continue;
            const PvpItemEntryCreate create = {m_agent, index, 0, m_slot, m_upgrade ? 1u : 0u};
            // Counts entries actually made, not rows that match; a failed one would send no notice
            // and the scroll would wait for it in vain.
            if (CtlFrameListAddItem(entries, CHILD_STYLE, (int32_t)index, PvpItemListEntryProc, (uintptr_t)&create))
                ++m_count;
        }
    }
    // If the wanted row cannot be selected, the first selectable entry in list order takes its
    // place, and if there is none the selection ends as -1. The notice is sent even then, and also
    // when the selection did not change.
    void Select(int32_t row, bool notify) {
        const FrameId id = frameId;
        // The old highlight goes first, while m_selection still names its entry.
        if (const FrameId old = m_selection >= 0 ? Entry(m_selection) : 0)
            FrameSendMsg(old, PVP_ENTRY_MSG_HIGHLIGHT, nullptr, nullptr);
        m_selection = -1;
        if (Selectable(row)) {
            m_selection = row;
        } else if (const FrameId entries = Entries()) {
            int32_t code = 0;
            for (FrameId e = CtlFrameListGetRelatedShownItem(entries, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
                 e = CtlFrameListGetRelatedShownItem(entries, CTL_FRAMELIST_RELATION_NEXT, code, &code))
                if (Selectable(code)) {
                    m_selection = code;
                    break;
                }
        }
        if (const FrameId chosen = m_selection >= 0 ? Entry(m_selection) : 0)
            FrameSendMsg(chosen, PVP_ENTRY_MSG_HIGHLIGHT, (const void*)1, nullptr);
        // For an empty selection the value is -1 widened to pointer size, so the receiver has to
        // turn it back into a signed 32-bit number.
        if (notify && FrameIsValid(id))
            FrameNotify(id, PVP_LIST_NOTIFY_SELECTED, (uintptr_t)m_selection, 0);
    }
    // Walks hidden entries too, unlike Select, so that one shown again later is already up to
    // date.
    void RefreshAll() {
        const FrameId entries = Entries();
        int32_t       code = 0;
        for (FrameId e = entries ? CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; e;
             e = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            FrameSendMsg(e, PVP_ENTRY_MSG_REFRESH, nullptr, nullptr);
    }
    // Entry 0 of an item list: hidden over a PvP item and for a hero's
    // armour; a hidden selection moves on.
    void RefreshSlotEntry() {
        // Before the first filter there is no slot to look up, and upgrade lists have no worn item
        // behind their entry 0.
        if (m_upgrade || m_slot == PVP_ITEM_SLOT_NONE || !Entry(0))
            return;
        uint32_t       active = 0;
        const uint32_t inventory = GmItemGetAgentInventory(m_agent);
        const uint32_t equipped = inventory ? ItemCliGetEquipped(inventory, m_slot, &active) : 0;
        const bool     hide = IsPvpMade(equipped) || (PvpAgentIsHero(m_agent) && m_category >= 3);
        CtlFrameListShowItem(Entries(), 0, !hide);
        // Select keeps entry 0 if it is still shown and otherwise moves to the first selectable
        // entry. Either way the parent is notified that what entry 0 stands for may have changed.
        if (m_selection == 0)
            Select(0, true);
    }

    AgentId  m_agent = 0;
    // Starts at a value Filter refuses, so the first accepted filter differs from the stored one
    // and fills the list.
    uint32_t m_category = PVP_ITEM_CATEGORIES;
    uint32_t m_mask = PVP_ITEM_KIND_ALL;
    uint32_t m_type = PVP_ITEM_TYPE_NONE;
    uint32_t m_count = 0;
    uint32_t m_profession = PVP_ITEM_PROFESSION_ANY;
    uint32_t m_decoded = 0;
    // The code of the selected entry: -1 for none, 0 for the extra entry, otherwise the table row.
    int32_t  m_selection = -1;
    bool     m_upgrade = false, m_hasNone = false, m_filling = false;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
};

}  // namespace pvpitem

using namespace pvpitem;

uint32_t PvpItemCategoryText(uint32_t category) {
    return category < PVP_ITEM_CATEGORIES ? s_categories[category].text : CONST_TEXT_NONE;
}

uint32_t PvpItemCategorySlot(uint32_t category) {
    return category < PVP_ITEM_CATEGORIES ? s_categories[category].slot : PVP_ITEM_SLOT_NONE;
}

bool PvpItemCategoryHasType(uint32_t category, uint32_t itemType) {
    if (category >= PVP_ITEM_CATEGORIES)
        return false;
    const Category& c = s_categories[category];
    return std::find(c.types, c.types + c.typeCount, itemType) != c.types + c.typeCount;
}

// These are the slots that have a single category with a single type in s_categories, and both
// places must agree. Slots 0 and 1 take several types, so there is no default for them.
uint32_t PvpItemDefaultType(uint32_t slot) {
    switch (slot) {
    case 2: return 7;
    case 3: return 19;
    case 4: return 16;
    case 5: return 4;
    case 6: return 13;
    default: return PVP_ITEM_TYPE_NONE;
    }
}

// No item type accepts all upgrades, and an exact match fits too. Otherwise the groups decide:
// type 2 takes 37, 38 or 40, type 22 takes 41 but not 38, and type 12 takes 39 or 40 but not 37.
// The armour types 4, 7, 13, 16 and 19 also accept 0.
bool PvpItemUpgradeFits(uint32_t t, uint32_t d) {
    return d == t || t == PVP_ITEM_TYPE_NONE || (In(t, {2, 5, 15, 27, 32, 35, 36}) && In(d, {37, 38, 40})) ||
           (In(t, {4, 7, 13, 16, 19}) && d == 0) || (In(t, {12, 24, 39}) && In(d, {39, 40})) ||
           (In(t, {22, 26}) && In(d, {37, 40, 41}));
}

// A set bit means unlocked. An index past the table counts as locked, so it cannot be selected.
bool PvpUnlockIsLocked(uint32_t unlockIndex) {
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT)
        return true;
    return !AccountCliUnlockGetBits().Test(unlockIndex);
}

bool PvpAgentIsHero(AgentId agent) { return agent && CharCliHeroGetByAgent(agent) != nullptr; }

uint32_t PvpAgentGetProfession(AgentId agent) {
    // Starts out of range, so an agent that is neither the controlled one nor a hero ends up as
    // any profession.
    uint32_t profession = CHAR_PROFESSIONS;
    if (!agent)
        return PVP_ITEM_PROFESSION_ANY;
    if (agent == CharCliAgentGetControlled()) {
        profession = CharCliAgentGetPrimaryProf(agent);
    } else if (const CharHeroActive* hero = CharCliHeroGetByAgent(agent)) {
        profession = CharCliAgentGetPrimaryProf(agent);
        // While the hero's agent has no usable primary profession, the hero's own data supplies
        // it; if that is missing too, the value from the agent goes on to the range check at the
        // end.
        if (profession >= CHAR_PROFESSIONS || profession == CHAR_PROFESSION_NONE)
            if (const CharHeroData* data = CharCliHeroGetData(hero->hero))
                profession = data->primaryProf;
    }
    return profession < CHAR_PROFESSIONS ? profession : PVP_ITEM_PROFESSION_ANY;
}

uint32_t PvpItemDyeColor(uint32_t swatch) { return swatch < PVP_ITEM_DYES ? s_dyes[swatch] : 0; }

FrameId PvpItemListGetEntries(FrameId list) {
    const FrameId view = list ? FrameGetChild(list, PVP_LIST_CHILD_VIEW) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

int32_t PvpItemListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<pvpitem::List>(hdr, payload, reply);
}

int32_t PvpItemListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<pvpitem::Entry>(hdr, payload, reply);
}
