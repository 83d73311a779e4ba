/*
 * Runs a small icon button whose drop-down picks one value of the current mode, such as a sort
 * order or a view. Constant tables map a mode and value to an icon, a text and a tip, while
 * separate order tables give the sequence in the menu. A control message sets mode and value
 * together. Opening the menu then fills it from that mode's tables, and choosing an entry updates
 * the button before the choice is notified. Icon frames turn an icon number into a cell of the
 * icon art when they paint.
 */
#include "vx/ui/game/controls/gmctlsklistmenu.h"

#include "base/rtl/err.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

namespace {

// Rows are indexed by the mode's value, so moving a row changes what a value means; the sequence
// in the menu belongs to the order tables below. The first number is the icon, an index into
// s_enabledCells.
constexpr GmCtlSkillMenuEntry s_rarity[] = {{0, 57738, 57739}, {1, 57740, 57741}, {2, 57742, 57743}};
constexpr GmCtlSkillMenuEntry s_twoState[] = {{4, 57749, 57750}, {3, 57747, 57748}};  // off, on
// Value 3 reuses icon 2 of the rarity table, so it also takes that icon's disabled cell.
constexpr GmCtlSkillMenuEntry s_sort[] = {{5, 901, 57811},    {6, 57812, 57813},  {7, 57814, 57815},  {2, 59867, 59868},
                                          {8, 57816, 57817},  {9, 57823, 57824},  {10, 57825, 57826}, {11, 57827, 57828}};
constexpr GmCtlSkillMenuEntry s_view[] = {{12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}};
constexpr GmCtlSkillMenuEntry s_sealed[] = {{16, 89072, 89073}, {15, 89070, 89071}};

// These hold values, not icons: the sort menu starts with values 0, 4 and 6, which show icons 5, 8
// and 10. A sort value of 8 or more would find no entry, and Fill would skip it.
constexpr uint32_t s_rarityOrder[] = {2, 1, 0};
constexpr uint32_t s_twoStateOrder[] = {0, 1};
constexpr uint32_t s_sortOrder[] = {0, 4, 6, 2, 7, 5, 3, 1};
constexpr uint32_t s_viewOrder[] = {2, 1, 0};
constexpr uint32_t s_sealedOrder[] = {1, 0};

// Indexed by icon, 0 to 16. Each number is the plain cell and the one after it is the lit cell, so
// icon 3 uses 9 and 10. Cells 6 and 11, left out of these pairs, are the disabled ones.
constexpr uint32_t s_enabledCells[] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
constexpr uint32_t SKIN_NEXT_CELL = 4;

// N is deduced from the array, so the bound follows a table that grows. An out-of-range value
// leaves the target untouched.
template <unsigned N> bool Pick(const GmCtlSkillMenuEntry (&table)[N], uint32_t value, GmCtlSkillMenuEntry* entry) {
    if (value >= N)
        return false;
    *entry = table[value];
    return true;
}

}  // namespace

// The empty entry is written before the lookup, so a failed call leaves no stale data with the
// caller. A null entry is allowed and makes the call a plain check of mode and value.
bool GmCtlSkillMenuGetEntry(uint32_t mode, uint32_t value, GmCtlSkillMenuEntry* entry) {
    GmCtlSkillMenuEntry none = GM_CTL_SKILL_MENU_NONE;
    GmCtlSkillMenuEntry* out = entry ? entry : &none;
    *out = GM_CTL_SKILL_MENU_NONE;
    switch (mode) {
    case GM_CTL_SKILL_MENU_RARITY: return Pick(s_rarity, value, out);
    // Any nonzero value selects row 1, so this mode has no out-of-range value.
    case GM_CTL_SKILL_MENU_TWO_STATE: return Pick(s_twoState, value != 0, out);
    case GM_CTL_SKILL_MENU_SORT: return Pick(s_sort, value, out);
    case GM_CTL_SKILL_MENU_VIEW: return Pick(s_view, value, out);
    case GM_CTL_SKILL_MENU_SEALED_DECK: return Pick(s_sealed, value, out);
    default: return false;
    }
}

// An unknown mode gives null and a count of 0, so Fill makes no pass. The counts are literals:
// change them together with the arrays, because one that is too large makes callers read past the
// end.
const uint32_t* GmCtlSkillMenuGetOrder(uint32_t mode, unsigned* count) {
    unsigned n = 0;
    const uint32_t* order = nullptr;
    switch (mode) {
    case GM_CTL_SKILL_MENU_RARITY: order = s_rarityOrder, n = 3; break;
    case GM_CTL_SKILL_MENU_TWO_STATE: order = s_twoStateOrder, n = 2; break;
    case GM_CTL_SKILL_MENU_SORT: order = s_sortOrder, n = 8; break;
    case GM_CTL_SKILL_MENU_VIEW: order = s_viewOrder, n = 3; break;
    case GM_CTL_SKILL_MENU_SEALED_DECK: order = s_sealedOrder, n = 2; break;
    default: break;
    }
    if (count)
        *count = n;
    return order;
}

// The disabled cells are shared and ignore the skin element: icons 3 and 4 give 6, icons 0 to 2
// give 11. Icon 12 gives 4 plain and 5 lit, enabled or not. Icons from 17 up fall back to cell 0.
uint32_t GmCtlSkillMenuIconCell(uint32_t icon, bool enabled, uint32_t skinElement) {
    if (!enabled && (icon == 3 || icon == 4))
        return 6;
    if (!enabled && icon <= 2)
        return 11;
    // Other icons have no disabled cell of their own: they keep theirs.
    if (icon >= sizeof(s_enabledCells) / sizeof(*s_enabledCells))
        return 0;
    return s_enabledCells[icon] + (skinElement == SKIN_NEXT_CELL ? 1 : 0);
}

uint32_t GmCtlSkillMenuBackgroundCell(bool enabled, uint32_t skinElement) {
    if (!enabled)
        return 0;
    return skinElement == 1 ? 2 : 1;
}

// Sealed-deck mode has no case of its own, so its choices go out under the view notification.
uint32_t GmCtlSkillMenuNotifyOf(uint32_t mode) {
    switch (mode) {
    case GM_CTL_SKILL_MENU_RARITY: return GM_CTL_SKILL_MENU_NOTIFY_RARITY;
    case GM_CTL_SKILL_MENU_TWO_STATE: return GM_CTL_SKILL_MENU_NOTIFY_TWO_STATE;
    case GM_CTL_SKILL_MENU_SORT: return GM_CTL_SKILL_MENU_NOTIFY_SORT;
    default: return GM_CTL_SKILL_MENU_NOTIFY_VIEW;
    }
}

namespace {

constexpr uint32_t TEXT_NONE = 3;
constexpr uint32_t LAYER_ICON = 1;
// The lit value must stay equal to SKIN_NEXT_CELL, which is what GmCtlSkillMenuIconCell compares
// against; the plain one only has to differ from it.
constexpr uint32_t SKIN_ELEMENT_LIT = 4, SKIN_ELEMENT_PLAIN = 5;
constexpr uint32_t MSG_SET_ICON = UI_CTL_MSG_OWN_FIRST + 0x41;  // to the icon button and entry icons

// Background cells lie side by side in a single row, so only x moves with the cell number.
UiSkinArt BackgroundCell(uint32_t cell) {
    return UiSkinArt{GM_CTL_SKILL_MENU_ART_BACKGROUND, {64, 64}, {GM_CTL_SKILL_MENU_CELL * (float)cell, 0},
                     {GM_CTL_SKILL_MENU_CELL, GM_CTL_SKILL_MENU_CELL}, false};
}

// The toggle's look: on and off backgrounds, the highlight; the icon is
// drawn by the button itself (its cells wrap rows, the toggle's images do not).
const UiDropMenuToggleSkin s_buttonSkin = {BackgroundCell(GmCtlSkillMenuBackgroundCell(true, 2)),
                                           BackgroundCell(GmCtlSkillMenuBackgroundCell(true, 1)),
                                           {GM_CTL_SKILL_MENU_ART_HIGHLIGHT, {32, 32}, {0, 0}, {32, 32}, false},
                                           {},
                                           {}};

// The remainder of the cell number gives the column and the quotient the row. The enabled state is
// read while painting rather than stored.
void AddIcon(FrameId id, const FramePaintParam* p, uint32_t icon, bool lit) {
    const uint32_t cell =
        GmCtlSkillMenuIconCell(icon, FrameIsEnabledInTree(id) != 0, lit ? SKIN_ELEMENT_LIT : SKIN_ELEMENT_PLAIN);
    const Vec2 src = {GM_CTL_SKILL_MENU_CELL * (float)(cell % GM_CTL_SKILL_MENU_ICONS_PER_ROW),
                      GM_CTL_SKILL_MENU_CELL * (float)(cell / GM_CTL_SKILL_MENU_ICONS_PER_ROW)};
    UiArtAddRegion(id, p->client, GM_CTL_SKILL_MENU_ART_ICONS, Coord2u{256, 128}, src,
                   Vec2{GM_CTL_SKILL_MENU_CELL, GM_CTL_SKILL_MENU_CELL}, UI_ART_TEX_OP, 0, LAYER_ICON, nullptr);
}

// An icon of the icon art: the button's own (over the toggle) and the one
// each menu entry shows (create parameter: the icon; lit while hovered).
class MenuIcon : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The button's icon stays at the empty entry's until MSG_SET_ICON arrives; reading the
        // parameter there would turn a pointer into an icon number.
        if (create && !m_button)
            m_icon = (uint32_t)create->createParam;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p && (p->layerFlags & (1u << LAYER_ICON)))
            AddIcon(frameId, p, m_icon, m_lit || FrameIsMouseOver(frameId));
    }
    // The lit cell is picked during painting, so a hover change has to drop the drawn content to
    // become visible.
    void OnHover(const void*) override { FrameClearContent(frameId); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Vec2{GM_CTL_SKILL_MENU_SIDE, GM_CTL_SKILL_MENU_SIDE};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == MSG_SET_ICON) {
            m_icon = (uint32_t)(uintptr_t)payload;
        } else if (msgId == UI_DROPMENU_ENTRY_MSG_ICON_LIT) {
            m_lit = payload != nullptr;
        } else if (msgId == GM_CTL_SKILL_MENU_MSG_GET_ICON) {
            if (reply)
                *(uint32_t*)reply = m_icon;
        } else {
            return 0;
        }
        // Both setters change what is painted and need a redraw; the query does not.
        if (msgId != GM_CTL_SKILL_MENU_MSG_GET_ICON)
            FrameClearContent(frameId);
        *answered = true;
        return 0;
    }

protected:
    bool m_button = false;  // the button's icon: its create parameter is the toggle's skin

private:
    uint32_t m_icon = GM_CTL_SKILL_MENU_NONE.icon;
    bool     m_lit = false;
};
class ButtonIcon : public MenuIcon {
public:
    // Set in the constructor so that it already holds when OnCreate tests it.
    ButtonIcon() { m_button = true; }
};

int32_t MenuIconProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MenuIcon>(hdr, payload, reply);
}
int32_t MenuIconButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ButtonIcon, UiCtlDropMenuToggleProc>(hdr, payload, reply);
}

// Passed to the menu by address, as is the skin inside it, so both have static storage and outlive
// the buttons.
const UiDropMenuCreate s_menuCreate = {MenuIconButtonProc, (uintptr_t)&s_buttonSkin};

// Keeps the mode and the entry on show. A control message changes them silently; only a choice
// from the menu sends a notification.
class MenuButton : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, FRAME_STYLE_FILL, GM_CTL_SKILL_MENU_CHILD_MENU, UiCtlDropMenuProc,
                    (uintptr_t)&s_menuCreate, nullptr);
        Update();
    }
    void OnEnable(uintptr_t enable) override {
        if (const FrameId menu = Menu())
            FrameEnable(menu, enable != 0);
        Update();
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Vec2{GM_CTL_SKILL_MENU_SIDE, GM_CTL_SKILL_MENU_SIDE};
        Answer(0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != GM_CTL_SKILL_MENU_CHILD_MENU)
            return;
        if (n->notifyId == UI_DROPMENU_NOTIFY_OPENING)
            Fill();
        else if (n->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Choose((uint32_t)n->notifyData);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId < GM_CTL_SKILL_MENU_MSG_SET_RARITY || msgId > GM_CTL_SKILL_MENU_MSG_SET_SEALED_DECK)
            return 0;
        // Relies on the set messages and the modes being numbered in the same order: the message
        // one above SET_RARITY selects the mode one above RARITY.
        m_mode = GM_CTL_SKILL_MENU_RARITY + (msgId - GM_CTL_SKILL_MENU_MSG_SET_RARITY);
        // Sealed-deck mode ignores the payload and starts at value 0.
        m_value = msgId == GM_CTL_SKILL_MENU_MSG_SET_SEALED_DECK ? 0 : (uint32_t)(uintptr_t)payload;
        // The result can be ignored: a value without an entry leaves the empty entry, and Update
        // then shows that one's icon and tip.
        GmCtlSkillMenuGetEntry(m_mode, m_value, &m_entry);
        Update();
        *answered = true;
        return 0;
    }

private:
    FrameId Menu() const { return FrameGetChild(frameId, GM_CTL_SKILL_MENU_CHILD_MENU); }

    // Brings the icon and tip in line with m_entry and the enabled state, so it has to run after
    // each change to either. The icon step is skipped while the menu or its button does not exist.
    void Update() {
        const FrameId id = frameId;
        const FrameId menu = Menu();
        if (const FrameId button = menu ? FrameGetChild(menu, UI_DROPMENU_CHILD_BUTTON) : 0)
            FrameSendMsg(button, MSG_SET_ICON, (const void*)(uintptr_t)m_entry.icon, nullptr);
        if (!FrameIsValid(id))
            return;
        const bool enabled = FrameIsEnabled(id) != 0;
        const bool filters = m_mode == GM_CTL_SKILL_MENU_RARITY || m_mode == GM_CTL_SKILL_MENU_TWO_STATE;
        // While disabled, the rarity and two-state modes show a text of their own; the other modes
        // fall back to TEXT_NONE.
        UiTipSetText(id, 0, TextEncode(enabled ? m_entry.tip : filters ? GM_CTL_SKILL_MENU_TEXT_DISABLED : TEXT_NONE));
    }
    // Runs on each opening, so the entries follow the mode set last.
    void Fill() {
        unsigned count = 0;
        const uint32_t* order = GmCtlSkillMenuGetOrder(m_mode, &count);
        for (unsigned i = 0; i < count; ++i) {
            // Looked up again on each pass, so if the menu goes away during a send, the remaining
            // entries are skipped.
            const FrameId menu = Menu();
            GmCtlSkillMenuEntry entry;
            if (!menu || !GmCtlSkillMenuGetEntry(m_mode, order[i], &entry))
                continue;
            const UiDropMenuEntryCreate record = {MenuIconProc, entry.icon, TextEncode(entry.text)};
            // The value itself is the entry's key, and Choose expects it back as the notification
            // data. Both structs live for one pass only, so the menu must not keep their
            // addresses.
            const UiDropMenuEntry item = {order[i], nullptr, (uintptr_t)&record};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_ENTRY, &item, nullptr);
        }
    }
    void Choose(uint32_t value) {
        // Looked up into a local, so an unknown value returns with the mode, entry and icon
        // unchanged.
        GmCtlSkillMenuEntry entry;
        if (!GmCtlSkillMenuGetEntry(m_mode, value, &entry))
            return;
        m_value = value;
        m_entry = entry;
        Update();
        // Sent last, once the button already shows the new entry; no member is touched after it.
        if (FrameIsValid(frameId))
            FrameNotify(frameId, GmCtlSkillMenuNotifyOf(m_mode), value, 0);
    }

    uint32_t            m_mode = 0;
    uint32_t            m_value = 0;
    GmCtlSkillMenuEntry m_entry = GM_CTL_SKILL_MENU_NONE;
};

}  // namespace

int32_t GmCtlSkListMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MenuButton>(hdr, payload, reply);
}
