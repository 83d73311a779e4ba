// The item creation window and its category pages: the agent roster, one
// page per item category (item list, upgrade lists, dye picker), the equip
// toggle and Create, which asks the item client for the item.
#include "vx/ui/game/pvpitem/pvpitem.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constitem.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/controls/gmctlcolorpick.h"
#include "vx/ui/game/hud/gmposse.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace pvpitemcreate {

constexpr uint32_t CHILD_STYLE = 0x300, PAGES_STYLE = 0x100 | 0x200, CREATE_STYLE = 0x20100, EQUIP_STYLE = 0x8100;
constexpr uint32_t NOTE_STYLE = 0x300, HEADER_STYLE = 0x300, LIST_STYLE = 0x300, DYES_STYLE = 0x300;
constexpr uint32_t CONFIRM_STYLE = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_ICON_QUESTION | 0x30;
constexpr uint32_t WARNING_STYLE = DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_ICON_CAUTION | 0x30;
constexpr TextId   TEXT_CREATE = 50505, TEXT_EQUIP = 50504, TEXT_NOTE = 70165, TEXT_HEADER = 50506;
constexpr TextId   TEXT_CONFIRM = 55532, TEXT_NO = 26, TEXT_WARNING = 70164, TEXT_OK = 23;
// Tested on the worn item in Create. It is also the low bit of the 0x10000010 mask in
// Page::Refresh, so the two must stay in step.
constexpr uint32_t ITEM_FLAG_WARN = 0x10;
constexpr float    CREATE_MIN_WIDTH = 120, BUTTON_HEIGHT = 28;
constexpr Vec2     EMPTY_SIZE = {200, 60}, SIZE = {600, 500};

// Small message arguments travel in the pointer value itself, not behind it. The dye messages pass
// swatch 3 as the pointer 3, so such a payload must not be dereferenced.
uint32_t Word(const void* payload) { return (uint32_t)(uintptr_t)payload; }

// The loadout entry that presets a category, with ids past their
// tables dropped; false when none fits.
bool LoadoutEntryOf(uint32_t inventory, uint32_t category, ItemEquipLoadoutEntry* out) {
    ItemEquipLoadout loadout = {};
    if (!inventory || !ItemCliGetEquipLoadout(inventory, &loadout))
        return false;
    const uint32_t slot = PvpItemCategorySlot(category);
    // The loop is bound by the array size as well as by the reported count, so a larger count
    // cannot read past entries.
    for (uint32_t i = 0; i < loadout.entryCount && i < ITEM_EQUIP_LOADOUT_ENTRIES; ++i) {
        const ItemEquipLoadoutEntry& e = loadout.entries[i];
        // The unlock count is tested before the unlock ids are read. A count above
        // ITEM_UPGRADE_SLOTS already sets bad, and the loop below then does not run, so it stays
        // inside unlockId.
        bool                         bad = e.pvpItemIndex >= ITEM_PVP_ITEM_COUNT || e.unlockCount > ITEM_UPGRADE_SLOTS;
        for (uint32_t u = 0; !bad && u < e.unlockCount; ++u)
            bad = e.unlockId[u] >= ITEM_PVP_UNLOCK_COUNT;
        if (bad) {
            LogMsg(LOG_WARNING, "PvP items: loadout entry %u of inventory %u dropped (item %u, unlocks %u %u %u)",
                   i, inventory, e.pvpItemIndex, e.unlockId[0], e.unlockId[1], e.unlockId[2]);
            continue;
        }
        if (e.equipSlot != slot)
            continue;
        // Index 0 means the entry names no PvP item, and then the slot alone decides the match.
        // Otherwise the item's type must also belong to the category, which tells apart categories
        // that share a slot.
        const ItemPvpItem* row = e.pvpItemIndex ? ConstItemPvpGetItem(e.pvpItemIndex) : nullptr;
        if (e.pvpItemIndex && !(row && PvpItemCategoryHasType(category, row->itemType)))
            continue;
        *out = e;
        // Clears the ids past unlockCount so that Preset can walk the whole array and skip zeros,
        // whatever the entry's count was.
        for (uint32_t u = e.unlockCount; u < ITEM_UPGRADE_SLOTS; ++u)
            out->unlockId[u] = 0;
        // The first match wins; later entries for the same slot are not looked at.
        return true;
    }
    return false;
}

// ---- A category page ----

const int32_t s_upgradeLists[3] = {PVP_PAGE_CHILD_UPGRADES_A, PVP_PAGE_CHILD_UPGRADES_B, PVP_PAGE_CHILD_UPGRADES_C};

// One category's page. OnCreate only builds the children; the lists get their filter from Refresh,
// which the window triggers once unlocks and loadout are known. An item pick then refits the three
// upgrade lists through Picked and Preset, and the window is notified. The window pulls the result
// with GET_RECORD, so nothing is stored here but the agent, its profession and the category.
class Page : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const PvpItemPageCreate* p = create ? (const PvpItemPageCreate*)create->createParam : nullptr;
        // Without a valid parameter the page stays childless and m_category keeps its out-of-range
        // start value.
        if (!ALWAYS_TEXT(p && p->category < PVP_ITEM_CATEGORIES, "createParam.category < PVP_ITEM_CATEGORIES"))
            return;
        // The id is copied because calls that run other handlers may destroy this page.
        // FrameIsValid(id) can then be asked without touching a member.
        const FrameId id = frameId;
        m_category = p->category;
        FrameCreate(id, HEADER_STYLE, PVP_PAGE_CHILD_HEADER, CtlTextProc, (uintptr_t)TextEncode(TEXT_HEADER), nullptr);
        const PvpItemListCreate items = {p->agent, PVP_ITEM_KIND_ALL, 0};
        if (const FrameId list = FrameCreate(id, LIST_STYLE, PVP_PAGE_CHILD_ITEMS, PvpItemListProc, (uintptr_t)&items,
                                             L"Items"))
            FrameSetDepthLayer(list, 1);
        // The index k ties s_upgradeLists to PVP_ITEM_KINDS: list k shows the unlocks whose
        // categories share a bit with kind k. Reordering one array alone would put presets into
        // the wrong lists.
        for (uint32_t k = 0; k < 3; ++k) {
            const PvpItemListCreate upgrades = {p->agent, PVP_ITEM_KINDS[k], 1};
            FrameCreate(id, LIST_STYLE, s_upgradeLists[k], PvpItemListProc, (uintptr_t)&upgrades, nullptr);
        }
        uint32_t colors[PVP_ITEM_DYES];
        for (uint32_t s = 0; s < PVP_ITEM_DYES; ++s)
            colors[s] = PvpItemDyeColor(s);
        const GmCtlColorPickCreate dyes = {colors, 0, 0, PVP_ITEM_DYES, 1, 0};
        FrameCreate(id, DYES_STYLE, PVP_PAGE_CHILD_DYES, GmCtlColorPickProc, (uintptr_t)&dyes, L"Dyes");
        if (FrameIsValid(id))
            SetAgent(p->agent);
    }
    // Sets answered only for the page's own messages; an unknown id returns 0 with the flag
    // untouched.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PVP_PAGE_MSG_REFRESH: Refresh(); break;
        case PVP_PAGE_MSG_GET_RECORD:
            if (reply)
                *(PvpItemRecord*)reply = Record();
            break;
        case PVP_PAGE_MSG_SET_AGENT:
            if (payload)
                SetAgent(*(const AgentId*)payload);
            break;
        case PVP_PAGE_MSG_SET_DYE: {
            const FrameId dyes = Child(PVP_PAGE_CHILD_DYES);
            const uint32_t swatch = Word(payload);
            // Takes over a dye picked on another page by simulating a click on the swatch. Skipped
            // when that swatch is already selected. m_copying is set around the click so that
            // OnNotify does not report it as a new pick, which the window would send round the
            // pages again.
            if (dyes && swatch < PVP_ITEM_DYES && Selected(dyes) != swatch) {
                m_copying = true;
                FrameSendMsg(dyes, GM_CTL_COLOR_PICK_MSG_CLICK, (const void*)(uintptr_t)swatch, nullptr);
                m_copying = false;
            }
            break;
        }
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == PVP_PAGE_CHILD_DYES && n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
            if (!m_copying)
                FrameNotify(id, PVP_PAGE_NOTIFY_DYE, n->notifyData, 0);
        } else if (n->notifyId == PVP_LIST_NOTIFY_SELECTED) {
            // Picked runs before the window is told, because the window answers the notification
            // by reading the record, which must already reflect the refitted upgrade lists.
            if (n->controlId == PVP_PAGE_CHILD_ITEMS)
                Picked((int32_t)n->notifyData);
            // Refitting the lists sends messages to other frames, so the page is checked again
            // before it notifies.
            if (FrameIsValid(id))
                FrameNotify(id, PVP_PAGE_NOTIFY_SELECTION, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    static uint32_t Selected(FrameId dyes) {
        uint32_t swatch = GM_CTL_COLOR_PICK_NONE;
        FrameSendMsg(dyes, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, &swatch);
        return swatch;
    }
    static int32_t Selection(FrameId list) {
        // Starts at -1, so a list that does not exist reads the same as a list with nothing
        // selected.
        int32_t row = -1;
        if (list)
            FrameSendMsg(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &row);
        return row;
    }
    PvpItemListFilter Filter(uint32_t type, uint32_t slot) const {
        return {m_agent, m_category, m_profession, type, slot};
    }
    // Stores the agent for later filters but does not refilter the lists; that waits for the next
    // Refresh.
    void SetAgent(AgentId agent) {
        m_agent = agent;
        m_profession = PvpAgentGetProfession(agent);
        // With no known profession the dye picker keeps its present visibility. Agent and
        // profession are already stored at this point.
        if (m_profession == PVP_ITEM_PROFESSION_ANY)
            return;
        const bool hero = PvpAgentIsHero(agent);
        // Hides the dye picker on categories 3 and up for a hero, and on category 3 for
        // professions 6 and 9. So a hero still gets dyes on category 2, and the player's own
        // character of profession 6 loses them on category 3 but not on 4. Record reports dye 0
        // while the picker is hidden.
        if (const FrameId dyes = Child(PVP_PAGE_CHILD_DYES))
            FrameShow(dyes, !((hero && m_category >= 3) || (m_category == 3 && (m_profession == 6 || m_profession == 9))));
        FrameInvalidateLayout(frameId);
    }
    // Works in a fixed order: filter the item list, find the loadout entry, preset the upgrade
    // lists for that entry's type, then select the item. The page may go away during the messages,
    // hence the checks in between.
    void Refresh() {
        const FrameId  id = frameId;
        const uint32_t slot = PvpItemCategorySlot(m_category);
        const FrameId  items = Child(PVP_PAGE_CHILD_ITEMS);
        const PvpItemListFilter filter = Filter(PVP_ITEM_TYPE_NONE, slot);
        FrameSendMsg(items, PVP_LIST_MSG_FILTER, &filter, nullptr);
        if (!FrameIsValid(id))
            return;
        const uint32_t        inventory = GmItemGetAgentInventory(m_agent);
        ItemEquipLoadoutEntry entry = {};
        const bool            fits = LoadoutEntryOf(inventory, m_category, &entry);
        // The slot's default type serves when no loadout entry matches or the entry has index 0.
        uint32_t              type = PvpItemDefaultType(slot);
        // The row needs no null test here, since LoadoutEntryOf returns a nonzero index only after
        // finding its row.
        if (fits && entry.pvpItemIndex)
            type = ConstItemPvpGetItem(entry.pvpItemIndex)->itemType;
        Preset(type, slot, fits ? entry.unlockId : nullptr);
        if (!FrameIsValid(id))
            return;
        uint32_t       active = 0;
        const uint32_t equipped = inventory ? ItemCliGetEquipped(inventory, slot, &active) : 0;
        const ItemData* data = equipped ? ItemCliGetData(equipped) : nullptr;
        // Both bits of the mask must be set; an item with only 0x10 does not count. A plain
        // nonzero test would accept either bit.
        const bool      pvpMade = data && (data->flags & 0x10000010) == 0x10000010;
        // Row 0 stands for the equipped item. It is chosen when the worn item carries both bits or
        // no entry fits; otherwise the loadout's item index is the row.
        const PvpItemListSelect select = {fits && !pvpMade ? (int32_t)entry.pvpItemIndex : 0, 0};
        FrameSendMsg(items, PVP_LIST_MSG_SELECT, &select, nullptr);
    }
    // The upgrade lists offer what suits the item type, each with its
    // preset unlock chosen (or, with nothing chosen, none).
    void Preset(uint32_t type, uint32_t slot, const uint32_t* unlocks) {
        // Called with the loadout's unlocks from Refresh and with null from Picked. The null case
        // keeps what the player has chosen, as long as the list still reports a selection after
        // filtering.
        const FrameId id = frameId;
        for (uint32_t k = 0; k < 3; ++k) {
            const FrameId list = Child(s_upgradeLists[k]);
            if (!list)
                continue;
            // Undoes the hiding from an earlier call; the end of the loop hides the list again if
            // the new filter leaves it empty.
            FrameShow(list, 1);
            // A slot of 9 or more names no equipment slot, as can come from Picked's type lookup,
            // so the category's own slot is used instead.
            const PvpItemListFilter filter = Filter(type, slot < PVP_ITEM_SLOT_NONE ? slot : PvpItemCategorySlot(m_category));
            FrameSendMsg(list, PVP_LIST_MSG_FILTER, &filter, nullptr);
            if (!FrameIsValid(id))
                return;
            int32_t wanted = -1;
            // Takes the first unlock whose categories match this list's kind and skips zeros. With
            // unlocks {12, 40, 0}, where only 40 has the bit 0x100000, list k = 1 gets 40,
            // whatever its position in the entry.
            for (uint32_t u = 0; unlocks && u < ITEM_UPGRADE_SLOTS && wanted < 0; ++u) {
                const ItemPvpUnlock* row = unlocks[u] && unlocks[u] < ITEM_PVP_UNLOCK_COUNT
                                               ? ConstItemPvpGetUnlock(unlocks[u])
                                               : nullptr;
                if (row && (row->categories & PVP_ITEM_KINDS[k]))
                    wanted = (int32_t)unlocks[u];
            }
            // A preset overrides the present selection. Without one, row 0 is selected only if the
            // list has no selection at all, so an earlier choice survives.
            if (wanted >= 0 || Selection(list) < 0) {
                const PvpItemListSelect select = {wanted >= 0 ? wanted : 0, 0};
                FrameSendMsg(list, PVP_LIST_MSG_SELECT, &select, nullptr);
            }
            uint32_t has = 0;
            FrameSendMsg(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
            // Hiding an empty list has two effects: Record then reports 0 for it, and OnLayout
            // gives its place to the others. The question must follow the filter message, which
            // decides the contents.
            FrameShow(list, has != 0);
        }
        FrameInvalidateLayout(id);
    }
    // The player picked an item: its upgrades follow its type.
    void Picked(int32_t row) {
        // The default type remains for a row of -1, a row past the item table, or row 0 with
        // nothing worn.
        uint32_t type = PvpItemDefaultType(PvpItemCategorySlot(m_category));
        if (row > 0 && (uint32_t)row < ITEM_PVP_ITEM_COUNT) {
            type = ConstItemPvpGetItem((uint32_t)row)->itemType;
        } else if (row == 0) {
            // Row 0 is the equipped item, which has no row in the PvP table, so its type is read
            // from the worn item.
            uint32_t        active = 0;
            const uint32_t  inventory = GmItemGetAgentInventory(m_agent);
            const uint32_t  equipped = inventory ? ItemCliGetEquipped(inventory, PvpItemCategorySlot(m_category), &active) : 0;
            const ItemData* data = equipped ? ItemCliGetData(equipped) : nullptr;
            if (data)
                type = data->type;
        }
        Preset(type, ItemCliTypeGetEquipSlot(type), nullptr);
    }
    // Gathers the choice from the controls at the time of the call. No selection (-1) becomes 0,
    // and so does a hidden list, even if it still holds a selection.
    PvpItemRecord Record() const {
        PvpItemRecord record = {};
        record.item = (uint32_t)std::max(0, Selection(Child(PVP_PAGE_CHILD_ITEMS)));
        for (uint32_t k = 0; k < 3; ++k) {
            const FrameId list = Child(s_upgradeLists[k]);
            record.unlock[k] = list && FrameIsShown(list) ? (uint32_t)std::max(0, Selection(list)) : 0;
        }
        const FrameId dyes = Child(PVP_PAGE_CHILD_DYES);
        record.dye = dyes && FrameIsShown(dyes) ? PvpItemDyeColor(Selected(dyes)) : 0;
        return record;
    }

    AgentId  m_agent = 0;
    uint32_t m_category = PVP_ITEM_CATEGORIES;
    uint32_t m_profession = PVP_ITEM_PROFESSION_ANY;
    // True only while SET_DYE clicks the picker for another page.
    bool     m_copying = false;
};

void Page::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const float line = FrameGetLineHeight(frameId);
    float       top = l->height;
    if (const FrameId header = Child(PVP_PAGE_CHILD_HEADER))
        FrameSetRect(header, {0, top - line}, {l->width, line});
    // The y axis runs upwards from the bottom. Take a page 600 wide and 500 high with line height
    // 20: the header sits at y 480, top becomes 480, the columns are 290 wide with the right one
    // at x 310, and half height v is 230.
    top = std::max(0.0f, top - line);
    const float   h = std::max(0.0f, l->width / 2 - line / 2), v = std::max(0.0f, top / 2 - line / 2);
    const float   right = l->width - h;
    const FrameId dyes = Child(PVP_PAGE_CHILD_DYES);
    const bool    dyesShown = dyes && FrameIsShown(dyes);
    // Collects the visible lists without gaps, so if list A is hidden, B and C move up into the
    // right column.
    FrameId       shown[3] = {};
    unsigned      count = 0;
    for (int32_t code : s_upgradeLists)
        if (const FrameId list = Child(code); list && FrameIsShown(list))
            shown[count++] = list;
    // The dye picker takes a tenth of the half height off the top of the left column. In the
    // example it is 23 high at y 457, and the item list below it is 207 high at y 250.
    const float band = dyesShown ? v / 10 : 0;
    if (dyesShown)
        FrameSetRect(dyes, {0, top - band}, {h, band});
    // The item list takes the whole left column only when neither a third upgrade list nor the dye
    // picker is shown. Otherwise it keeps to the upper half, and the lower left is left for a
    // third list.
    const bool full = count <= 2 && !dyesShown;
    if (const FrameId items = Child(PVP_PAGE_CHILD_ITEMS)) {
        const float itemsHeight = full ? top : std::max(0.0f, v - band);
        FrameSetRect(items, {0, top - band - itemsHeight}, {h, itemsHeight});
    }
    if (count == 1)
        FrameSetRect(shown[0], {right, 0}, {h, top});
    if (count >= 2) {
        FrameSetRect(shown[0], {right, top - v}, {h, v});
        FrameSetRect(shown[1], {right, 0}, {h, v});
    }
    if (count == 3)
        FrameSetRect(shown[2], {0, 0}, {h, v});
    Answer(1);
}

// ---- The window ----

class Window : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Only a PvP character creates items: anyone else sees an empty window.
        if (!CharCliIsPvpCharacter())
            return;
        const FrameId id = frameId;
        if (const FrameId roster = FrameCreate(id, CHILD_STYLE, PVP_ITEM_CHILD_ROSTER, GmPosseRosterProc, 0, L"Roster"))
            FrameSetDepthLayer(roster, 1);
        // Needs the roster above, which is asked for its selection; the pages below are created
        // with this agent.
        m_agent = RosterAgent();
        if (const FrameId pages = FrameCreate(id, PAGES_STYLE, PVP_ITEM_CHILD_PAGES, UiCtlTabProc, 0, L"Pages"))
            for (uint32_t c = 0; c < PVP_ITEM_CATEGORIES && FrameIsValid(pages); ++c) {
                const PvpItemPageCreate page = {m_agent, c};
                CtlPageAddPage(pages, (uintptr_t)TextEncode(PvpItemCategoryText(c)), 0, (int32_t)c,
                               PvpItemCategoryPageProc, (uintptr_t)&page);
            }
        // Starts disabled; RefreshCreate enables it once m_ready is set and the loadout is there.
        if (const FrameId create = FrameCreate(id, CREATE_STYLE, PVP_ITEM_CHILD_CREATE, UiCtlBtnProc,
                                               (uintptr_t)TextEncode(TEXT_CREATE), L"Create"))
            FrameEnable(create, 0);
        if (const FrameId equip = FrameCreate(id, EQUIP_STYLE, PVP_ITEM_CHILD_EQUIP, UiCtlBtnProc,
                                              (uintptr_t)TextEncode(TEXT_EQUIP), L"Equip"))
            CtlBtnSetChecked(equip, true);
        if (const FrameId note = FrameCreate(id, NOTE_STYLE, PVP_ITEM_CHILD_NOTE, CtlTextProc,
                                             (uintptr_t)TextEncode(TEXT_NOTE), L"Note"))
            FrameShow(note, 0);
        if (!FrameIsValid(id))
            return;
        // Subscribed before the loadout is requested, so that its arrival is not missed.
        UiMsgSubscribe<UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED>(id);
        UiMsgSubscribe<UI_MSG_EQUIP_LOADOUT_RECEIVED>(id);
        RequestLoadout();
        // The unlocks may have been loaded before the window opened, in which case no later
        // message can be counted on to call Ready.
        if (AccountCliUnlockIsComplete())
            Ready();
        // The page is chosen first because RefreshEquip reads the record of the current page.
        ChoosePage();
        RefreshEquip();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId == UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED) {
            Ready();
        } else if (const UiMsgInventory* m = UiMsgPayload<UI_MSG_EQUIP_LOADOUT_RECEIVED>(msgId, payload)) {
            // Loadouts of other inventories are ignored. One that arrives before the unlocks is
            // not lost either: Ready asks LoadoutReady and refreshes then.
            if (m_ready && m->inventoryId && m->inventoryId == GmItemGetAgentInventory(m_agent)) {
                RefreshPages();
                RefreshCreate();
                RefreshEquip();
            }
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override;
    void OnLayout(const FrameMsgLayout* l) override;
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = Child(PVP_ITEM_CHILD_PAGES) ? SIZE : EMPTY_SIZE;
        Answer(1);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    AgentId RosterAgent() const {
        AgentId agent = 0;
        if (const FrameId roster = Child(PVP_ITEM_CHILD_ROSTER))
            FrameSendMsg(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
        // Falls back to the controlled character when the roster is missing or has no selection.
        return agent ? agent : CharCliAgentGetControlled();
    }
    uint32_t Inventory() const { return GmItemGetAgentInventory(m_agent); }
    bool     LoadoutReady() const { return Inventory() && ItemCliHasEquipLoadout(Inventory()); }
    FrameId  CurrentPage() const {
        const FrameId pages = Child(PVP_ITEM_CHILD_PAGES);
        const int32_t current = pages ? CtlPageGetCurrent(pages) : -1;
        return current >= 0 ? CtlPageGetPage(pages, current) : 0;
    }
    // Pages are found by their category number, the code they were added with. The page given as
    // except is skipped.
    void ForEachPage(uint32_t msgId, const void* payload, FrameId except = 0) {
        const FrameId pages = Child(PVP_ITEM_CHILD_PAGES);
        for (uint32_t c = 0; pages && c < PVP_ITEM_CATEGORIES; ++c)
            if (const FrameId page = CtlPageGetPage(pages, (int32_t)c); page && page != except)
                FrameSendMsg(page, msgId, payload, nullptr);
    }
    void RequestLoadout() {
        const uint32_t inventory = Inventory();
        if (inventory && ItemCliHasInventory(inventory))
            ItemCliRequestEquipLoadout(inventory);
        else
            LogMsg(LOG_WARNING, "PvP items: agent %u has no inventory", m_agent);
    }
    void Ready() {
        m_ready = true;
        if (LoadoutReady()) {
            RefreshPages();
            RefreshCreate();
        }
    }
    void RefreshPages() { ForEachPage(PVP_PAGE_MSG_REFRESH, nullptr); }
    void RefreshCreate() {
        if (const FrameId create = Child(PVP_ITEM_CHILD_CREATE))
            FrameEnable(create, m_ready && LoadoutReady() ? 1 : 0);
    }
    // The toggle offers to equip the character's own new item; otherwise
    // the note says why not.
    void RefreshEquip() {
        PvpItemRecord record = {};
        if (const FrameId page = CurrentPage())
            FrameSendMsg(page, PVP_PAGE_MSG_GET_RECORD, nullptr, &record);
        // Without a page the record stays zero, so the note is shown. The toggle and the note are
        // never visible together, which lets OnLayout give them the same place.
        const bool show = m_agent == CharCliAgentGetControlled() && record.item != 0;
        FrameShow(Child(PVP_ITEM_CHILD_EQUIP), show);
        FrameShow(Child(PVP_ITEM_CHILD_NOTE), !show);
        FrameInvalidateLayout(frameId);
    }
    // The page of the item in the main hand (or the off hand): its hand
    // category, else the first armour page.
    void ChoosePage() {
        // Slot 0 is tried first, and slot 1 only if slot 0 is empty. The first of categories 0 to
        // 2 that has the item's type wins; an item that suits none of them leads to category 3.
        const uint32_t inventory = Inventory();
        uint32_t       active = 0;
        uint32_t       item = inventory ? ItemCliGetEquipped(inventory, 0, &active) : 0;
        if (!item && inventory)
            item = ItemCliGetEquipped(inventory, 1, &active);
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        int32_t         category = 3;
        for (uint32_t c = 0; data && c < 3; ++c)
            if (PvpItemCategoryHasType(c, data->type)) {
                category = (int32_t)c;
                break;
            }
        if (const FrameId pages = Child(PVP_ITEM_CHILD_PAGES))
            CtlPageShowPage(pages, category);
    }
    void Box(int32_t code, uint32_t style, TextId text, int32_t button, TextId buttonText, int32_t button2 = -1,
             TextId button2Text = 0) {
        // Both kinds of box are removed first, so at most one is open. Create is then disabled
        // while the box waits for its answer.
        for (int32_t old : {PVP_ITEM_CHILD_CONFIRM, PVP_ITEM_CHILD_WARNING})
            if (const FrameId box = Child(old))
                FrameDestroy(box);
        FrameEnable(Child(PVP_ITEM_CHILD_CREATE), 0);
        const FrameId box = UiDlgMsgCreate(frameId, style, code);
        if (!box) {
            // If the box cannot be made, no answer will come to enable Create again, so it is done
            // here.
            RefreshCreate();
            return;
        }
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(text), nullptr);
        DlgMsgSetButtonText(box, button, TextEncode(buttonText));
        if (button2 >= 0)
            DlgMsgSetButtonText(box, button2, TextEncode(button2Text));
    }
    void Create(bool confirmed);
    void AgentChanged(AgentId agent) {
        // The agent must be set first: the request, the pages and the refreshes below all work
        // from m_agent. The item and upgrade lists change only when the new loadout arrives.
        m_agent = agent;
        RequestLoadout();
        ForEachPage(PVP_PAGE_MSG_SET_AGENT, &m_agent);
        if (!FrameIsValid(frameId))
            return;
        RefreshEquip();
        ChoosePage();
        RefreshCreate();
    }

    AgentId m_agent = 0;
    bool    m_ready = false;  // the account's unlocks are known
};

// Runs from the button with confirmed false and again from the Yes answer with true. The second
// run reads the page anew, so it sends what is selected at that moment.
void Window::Create(bool confirmed) {
    const FrameId page = CurrentPage();
    const FrameId pages = Child(PVP_ITEM_CHILD_PAGES);
    if (!page || !pages)
        return;
    PvpItemRecord record = {};
    FrameSendMsg(page, PVP_PAGE_MSG_GET_RECORD, nullptr, &record);
    const uint32_t inventory = Inventory();
    if (!inventory || !ItemCliHasInventory(inventory)) {
        LogMsg(LOG_WARNING, "PvP items: agent %u has no inventory to create into", m_agent);
        return;
    }
    const uint32_t category = (uint32_t)CtlPageGetCurrent(pages);
    const FrameId  equip = Child(PVP_ITEM_CHILD_EQUIP);
    uint32_t       slot = PVP_ITEM_SLOT_NONE, mode = PVP_ITEM_KEEP_MODE;
    // A hidden toggle counts as equip. That covers heroes and a record without an item, for which
    // RefreshEquip hides it. Only a visible, unchecked toggle creates into the inventory, with
    // slot 9 and mode 255.
    if (!FrameIsShown(equip) || CtlBtnIsChecked(equip)) {
        slot = PvpItemCategorySlot(category);
        mode = PVP_ITEM_EQUIP_MODE;
        uint32_t        active = 0;
        // After a confirmation the worn item is not looked up, which skips both boxes below.
        const uint32_t  worn = confirmed ? 0 : ItemCliGetEquipped(inventory, slot, &active);
        const ItemData* data = worn ? ItemCliGetData(worn) : nullptr;
        if (data && !(data->flags & ITEM_FLAG_PVP)) {
            Box(PVP_ITEM_CHILD_CONFIRM, CONFIRM_STYLE, TEXT_CONFIRM, DLG_MSG_CHILD_BTN_YES, TEXT_CREATE,
                DLG_MSG_CHILD_BTN_NO, TEXT_NO);
            return;
        }
        // Reached only if the worn item has ITEM_FLAG_PVP or there is none. The box offers just
        // OK, so the request is given up; with no item picked the bit does not matter.
        if (data && (data->flags & ITEM_FLAG_WARN) && record.item) {
            Box(PVP_ITEM_CHILD_WARNING, WARNING_STYLE, TEXT_WARNING, DLG_MSG_CHILD_BTN_OK, TEXT_OK);
            return;
        }
    }
    uint32_t unlocks[ITEM_UPGRADE_SLOTS] = {}, count = 0;
    // Packs the chosen unlocks to the front, as the request takes a count. The record's {0, 57,
    // 12} becomes {57, 12} with count 2.
    for (uint32_t u : record.unlock)
        if (u)
            unlocks[count++] = u;
    ItemCliPvpItemCreate(inventory, record.item, count, unlocks, record.dye, slot, mode);
    // Keeps a second click from sending the same request at once. The button returns with the next
    // RefreshCreate, for example when a loadout arrives or the selection changes.
    FrameEnable(Child(PVP_ITEM_CHILD_CREATE), 0);
}

void Window::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    switch (n->controlId) {
    case PVP_ITEM_CHILD_ROSTER:
        // Choosing the same agent again is ignored, which saves a new loadout request.
        if (n->notifyId == POSSE_NOTIFY_SELECTED && (AgentId)n->notifyData != m_agent)
            AgentChanged((AgentId)n->notifyData);
        break;
    case PVP_ITEM_CHILD_CREATE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Create(false);
        break;
    case PVP_ITEM_CHILD_EQUIP:
        // Changing the toggle alters what would be asked for, so Create is offered again after an
        // earlier request.
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            RefreshCreate();
        break;
    case PVP_ITEM_CHILD_PAGES:
        if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            RefreshEquip();
            RefreshCreate();
        } else if (n->notifyId == CTL_PAGE_NOTIFY_PAGE && n->notifyData) {
            // Notifications from a page arrive wrapped by the tab control, with the page's own id
            // and data in the inner structure.
            const CtlPageNotify* inner = (const CtlPageNotify*)n->notifyData;
            const FrameId        pages = Child(PVP_ITEM_CHILD_PAGES);
            if (inner->notifyId == PVP_PAGE_NOTIFY_DYE) {
                // The swatch index is passed on in the pointer value. The page it came from is
                // left out, since its picker already shows the dye.
                ForEachPage(PVP_PAGE_MSG_SET_DYE, (const void*)inner->notifyData,
                            pages ? CtlPageGetPage(pages, inner->pageCode) : 0);
            } else if (inner->notifyId == PVP_PAGE_NOTIFY_SELECTION) {
                RefreshEquip();
                RefreshCreate();
            }
        }
        break;
    case PVP_ITEM_CHILD_CONFIRM:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES)
            Create(true);
        else if (n->notifyId == DLG_MSG_NOTIFY_BTN_NO)
            RefreshCreate();
        break;
    case PVP_ITEM_CHILD_WARNING:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK)
            RefreshCreate();
        break;
    default: break;
    }
}

// Places the roster from the top down and the buttons from the bottom up; the pages get the height
// between them, down to 0 if there is none.
void Window::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const float line = FrameGetLineHeight(frameId);
    float       top = l->height, bottom = 0;
    if (const FrameId roster = Child(PVP_ITEM_CHILD_ROSTER)) {
        const Vec2 size = FrameMeasure(roster, {l->width, l->height});
        FrameSetRect(roster, {0, top - size.y}, {std::min(size.x, l->width), size.y});
        top -= size.y + line / 2;
    }
    const FrameId create = Child(PVP_ITEM_CHILD_CREATE);
    if (create) {
        const Vec2  size = FrameMeasure(create, {l->width, 0});
        // The minimum size applies before the window's width does. In a window 600 wide, a button
        // measured at 90 becomes 120 wide and starts at x 480.
        const float w = std::max(CREATE_MIN_WIDTH, size.x), h = std::max(BUTTON_HEIGHT, size.y);
        FrameSetRect(create, {std::max(0.0f, l->width - w), 0}, {std::min(w, l->width), h});
        bottom = h;
    }
    for (int32_t code : {PVP_ITEM_CHILD_EQUIP, PVP_ITEM_CHILD_NOTE})
        if (const FrameId child = Child(code); child && FrameIsShown(child)) {
            const float width = std::max(0.0f, l->width - CREATE_MIN_WIDTH - line);
            const Vec2  size = FrameMeasure(child, {width, 0});
            FrameSetRect(child, {line / 2, line / 2}, {std::min(size.x, width), size.y});
            // The pages start above the taller of button and note. With a button 28 high, a note
            // 40 high and line height 20, bottom is 50 and the pages begin at y 60.
            bottom = std::max(bottom, size.y + line / 2);
        }
    if (const FrameId pages = Child(PVP_ITEM_CHILD_PAGES)) {
        const float b = bottom + line / 2;
        FrameSetRect(pages, {0, b}, {l->width, std::max(0.0f, top - b)});
    }
    Answer(1);
}

}  // namespace pvpitemcreate

// The window reads no creation parameter; it finds its agent through the roster.
int32_t PvpItemCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<pvpitemcreate::Window>(hdr, payload, reply);
}

// The creation parameter must point to a PvpItemPageCreate with a category below 8.
int32_t PvpItemCategoryPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<pvpitemcreate::Page>(hdr, payload, reply);
}
