/*
 * Shows a player's skills sorted into groups, with menus for sorting and viewing and, unless
 * compact, a card for the selected skill. Owners drive it through control messages, and group and
 * card events go back up as notifications. A menu choice is only written to the preferences; the
 * resulting preference message changes the list, so open lists stay in step. Which group a skill
 * falls in depends on the current sort method and agent, so a change to either regroups the
 * entries. Sent messages can destroy frames, which is why frame validity is tested again between
 * steps.
 */
#include "vx/ui/game/controls/gmctlsklist.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constsealeddeck.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/controls/gmctlsklistmenu.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

constexpr uint32_t CAPTION_STYLE = 0x80100;
constexpr uint32_t MENU_STYLE = FRAME_STYLE_PARENT_LAYOUT;
// Consuming horizontally lets OnLayout place the menus one after another from a single rectangle,
// each taking its width off the right.
constexpr uint32_t MENU_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
constexpr uint32_t GROUPS_STYLE = 0;
// The groups scroll in a view with its bar at the right, 64 units a wheel step.
constexpr uint32_t GROUPS_VIEW_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr int32_t  GROUPS_WHEEL_STEP = 64;
static_assert(GROUPS_VIEW_STYLE == 0x20000, "the groups' view");
constexpr uint32_t TOP_FLAGS = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t CARD_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_FILL_H | FRAME_MARGINS_BOTTOM;
constexpr uint32_t FILL_FLAGS = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;
// Pins the combined flag values at compile time, so a changed flag definition stops the build
// rather than shifting the layout.
static_assert(TOP_FLAGS == 20 && CARD_FLAGS == 289 && FILL_FLAGS == 96 && MENU_FLAGS == 152, "the list's placements");
constexpr float CAPTION_DROP = 4, ROW_GAP = 2, CARD_GAP = 3;

// Small integers and frame ids travel in the payload pointer itself. Word keeps the low 32 bits,
// and Payload is its inverse for 32-bit values.
uint32_t Word(const void* payload) { return (uint32_t)(uintptr_t)payload; }
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

TArray<wchar_t> TitleOf(FrameId group) {
    TArray<wchar_t> title;
    FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_GET_TITLE, nullptr, &title);
    return title;
}
// A group that writes no reply sorts with code 0.
uint32_t SortCodeOf(FrameId group) {
    uint32_t code = 0;
    FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
    return code;
}
// The frame list's sort handler: 1 when a belongs after b, 0 when it belongs before or the two
// compare equal. The titles stay in locals because the comparison reads their buffers, and an
// empty array is passed as an empty string instead of its pointer.
int GroupAfter(FrameId a, FrameId b) {
    const TArray<wchar_t> ta = TitleOf(a), tb = TitleOf(b);
    return GmCtlSkillListCompareGroups(SortCodeOf(a), ta.Count() ? ta.Ptr() : L"", SortCodeOf(b),
                                       tb.Count() ? tb.Ptr() : L"") > 0;
}

class SkillList : public UiCtlBase {
public:
    // The children are made before the preferences are applied, because SetSortMethod and
    // SetViewMode send the starting choice to the menus. The id is copied so that its validity can
    // be tested after each creation.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const CtlViewPageRecord page = {GROUPS_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, GROUPS_VIEW_STYLE, GM_CTL_SKILL_LIST_CHILD_GROUPS, CtlViewProc,
                                             (uintptr_t)&page, nullptr)) {
            CtlViewSetWheelStep(view, GROUPS_WHEEL_STEP);
            if (const FrameId groups = CtlViewGetPage(view))
                CtlFrameListSetSortHandler(groups, GroupAfter);
        }
        // A compact list has no card; ShowOnCard and OnLayout look the card up and skip it when it
        // is absent.
        if (FrameIsValid(id) && !Compact())
            FrameCreate(id, 0, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkillCardProc, 0, nullptr);
        for (int32_t code : {GM_CTL_SKILL_LIST_CHILD_SORT_MENU, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU})
            if (FrameIsValid(id))
                FrameCreate(id, MENU_STYLE, code, GmCtlSkListMenuProc, 0, nullptr);
        if (FrameIsValid(id) && ConstSealedDeckIsMap(MissionCliGetMapId()))
            if (const FrameId sealed =
                    FrameCreate(id, MENU_STYLE, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU, GmCtlSkListMenuProc, 0, nullptr))
                FrameSendMsg(sealed, GM_CTL_SKILL_MENU_MSG_SET_SEALED_DECK, nullptr, nullptr);
        if (FrameIsValid(id))
            FrameCreate(id, CAPTION_STYLE, GM_CTL_SKILL_LIST_CHILD_CAPTION, CtlTextProc, 0, nullptr);
        if (!FrameIsValid(id))
            return;
        // Both members start at their out-of-range limit, so a valid preference differs from them
        // and reaches its menu even when it is 0. A value at or past the limit is refused, and
        // until a sort method is accepted Add takes no entries.
        SetSortMethod(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
        SetViewMode(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
        // OnUiMsg handles each of these; a new branch there also needs its subscription here.
        UiMsgSubscribe<UI_MSG_ATTRIBUTE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_SKILL_LIST_GROUP_EXPANDED>(id);
        FrameMsgSubscribe(id, PREF_MSG_FLAG);
        FrameMsgSubscribe(id, PREF_MSG_VALUE);
    }
    // The message counts as answered unless the default case takes that back. Depending on the
    // message, the payload is either an integer, read through word, or a pointer, for which word
    // means nothing.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        const uint32_t word = Word(payload);
        switch (msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR:
            if (const FrameId groups = Groups())
                CtlFrameListClear(groups);
            break;
        case GM_CTL_SKILL_LIST_MSG_ADD_ENTRY:
            if (ALWAYS_TEXT(payload, "entry"))
                Add(*(const GmCtlSkillListEntry*)payload);
            break;
        case GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY: Remove(word); break;
        // Without a groups page the list reports itself empty.
        case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
            if (ALWAYS_TEXT(reply, "reply"))
                *(uint32_t*)reply = !Groups() || CtlFrameListIsEmpty(Groups());
            break;
        case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
            if (ALWAYS_TEXT(reply, "reply"))
                *(GmCtlSkillListEntry*)reply = Selection();
            break;
        // A skill that has no group under the current sort method counts 0 copies.
        case GM_CTL_SKILL_LIST_MSG_COUNT_COPIES:
            if (ALWAYS_TEXT(reply, "reply")) {
                uint32_t copies = 0;
                if (const FrameId group = GroupOf(word))
                    FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_COUNT_COPIES, Payload(word), &copies);
                *(uint32_t*)reply = copies;
            }
            break;
        // The message carries only a skill, so the card shows it with flags 0.
        case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL: SelectSkill(word, 0); break;
        case GM_CTL_SKILL_LIST_MSG_SET_AGENT: SetAgent(word); break;
        // m_flags starts with every bit set, so the first call rebuilds the list for any value
        // other than ~0. Until then both rebuild bits count as on.
        case GM_CTL_SKILL_LIST_MSG_SET_FLAGS:
            if (word != m_flags) {
                m_flags = word;
                Regroup();
            }
            break;
        // The preference type only selects which remembered expansion states apply, so the groups
        // are told to open or close and the entries stay as they are.
        case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
            if (ALWAYS_TEXT(word < GM_CTL_SKILL_LIST_PREF_TYPES, "prefType < GM_CTL_SKILL_LIST_PREF_TYPES") &&
                word != m_prefType) {
                m_prefType = word;
                SendExpansions();
            }
            break;
        case GM_CTL_SKILL_LIST_MSG_SET_CAPTION:
            if (const FrameId caption = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CAPTION))
                if (ALWAYS_TEXT(payload, "codedText"))
                    CtlTextSetCodedText(caption, (const wchar_t*)payload);
            break;
        default: *answered = false;
        }
        return 0;
    }
    // Agent messages count only when they name this list's agent. Preference messages carry the
    // changed preference's id, and the new value is read back from the preferences.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload)) {
            if (a->agent == m_agent && PrefGetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_REBUILD))
                Regroup();
        } else if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload)) {
            // A profession change matters only when grouping by profession. It can move skills
            // between groups, so the entry frames are kept and only the groups are made again.
            if (p->agent == m_agent && m_sortMethod == SKILL_LIST_SORT_BY_PROFESSION)
                Regroup(Entries::Kept);
        } else if (const UiMsgSkillListGroup* g = UiMsgPayload<UI_MSG_SKILL_LIST_GROUP_EXPANDED>(msgId, payload)) {
            // Expansion is remembered per agent, preference type, sort method and group code. The
            // first three must match this list, and the code finds the group; a group not present
            // here is skipped.
            if (g->agent == m_agent && g->prefType == m_prefType && g->sortMethod == m_sortMethod)
                if (const FrameId group = Groups() ? FrameGetChild(Groups(), (int32_t)g->groupCode) : 0)
                    FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_SET_EXPANDED, Payload(g->expanded), nullptr);
        } else if (msgId == PREF_MSG_FLAG && payload) {
            const PrefMsg* m = (const PrefMsg*)payload;
            // The owner chooses through m_flags whether this preference rebuilds the list; the
            // rarity filter below has a bit of its own.
            if (m->pref == GM_CTL_SKILL_LIST_PREF_FLAG_REBUILD && (m_flags & GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_PREF))
                Regroup();
        } else if (msgId == PREF_MSG_VALUE && payload) {
            const PrefMsg* m = (const PrefMsg*)payload;
            if (m->pref == PREF_VALUE_SKILL_LIST_FILTER_RARITY && (m_flags & GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_RARITY))
                Regroup();
            else if (m->pref == PREF_VALUE_SKILL_LIST_SORT_METHOD)
                SetSortMethod(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
            else if (m->pref == PREF_VALUE_SKILL_LIST_VIEW_MODE)
                SetViewMode(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
        }
        return 0;
    }
    // Sorts notifications by the child that sent them. The menus act on preferences or broadcast,
    // the card's drag notices go up under the card's own ids, and those of the groups arrive
    // wrapped by the frame list and are translated to the list's ids.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        // The menus set the player's preferences; every list follows them.
        if (n->controlId == GM_CTL_SKILL_LIST_CHILD_SORT_MENU && n->notifyId == GM_CTL_SKILL_MENU_NOTIFY_SORT) {
            PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, (uint32_t)n->notifyData);
            return;
        }
        if (n->controlId == GM_CTL_SKILL_LIST_CHILD_VIEW_MENU && n->notifyId == GM_CTL_SKILL_MENU_NOTIFY_VIEW) {
            PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, (uint32_t)n->notifyData);
            return;
        }
        if (n->controlId == GM_CTL_SKILL_LIST_CHILD_SEALED_MENU && n->notifyId == GM_CTL_SKILL_MENU_NOTIFY_VIEW) {
            // The chosen menu value goes out with the stored seed, count and five flags. The loop
            // relies on the five flag preferences having consecutive ids from PREF_FLAG_SEALED_C0.
            UiMsgSealedDeckOptions options = {PrefGetValue(PREF_VALUE_SEALED_SEED),
                                              PrefGetValue(PREF_VALUE_SEALED_COUNT), {}, (uint32_t)n->notifyData};
            for (unsigned i = 0; i < 5; ++i)
                options.flags[i] = PrefGetFlag(PREF_FLAG_SEALED_C0 + i);
            UiMsgBroadcast<UI_MSG_SEALED_DECK_OPTIONS>(&options);
            return;
        }
        if (n->controlId == GM_CTL_SKILL_LIST_CHILD_CARD) {
            if (n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE || n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_MAY_DRAG)
                FrameNotify(id, n->notifyId, n->notifyData, n->notifyParam);
            return;
        }
        if (n->controlId != GM_CTL_SKILL_LIST_CHILD_GROUPS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        // The frame list passes the group's own notification as its data, so g.controlId is the
        // group's child code, which is also the group code used by the expansion context.
        const FrameMsgNotify& g = *(const FrameMsgNotify*)n->notifyData;
        switch (g.notifyId) {
        // Skill 0 stands for no selection; the card and the owner are both told.
        case GM_CTL_SKILL_GROUP_NOTIFY_CLEARED: Chosen({0, 0}); break;
        case GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE: FrameNotify(id, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, g.notifyData, g.notifyParam); break;
        case GM_CTL_SKILL_GROUP_NOTIFY_MAY_DRAG: FrameNotify(id, GM_CTL_SKILL_LIST_NOTIFY_MAY_DRAG, g.notifyData, g.notifyParam); break;
        // The click only toggles the remembered state. The group itself opens or closes when the
        // expansion message reaches OnUiMsg.
        case GM_CTL_SKILL_GROUP_NOTIFY_HEADER:
            SkillListContextToggle(m_agent, m_prefType, m_sortMethod, (uint32_t)g.controlId);
            break;
        // GroupAfter compares titles, so a group whose title changed may belong elsewhere in the
        // order.
        case GM_CTL_SKILL_GROUP_NOTIFY_TITLE:
            if (Groups())
                CtlFrameListResortItem(Groups(), g.controlId);
            break;
        // An entry with skill 0 is held back here, since the owner would read it as a cleared
        // selection.
        case GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN:
            if (g.notifyData && ALWAYS_TEXT(((const GmCtlSkillListEntry*)g.notifyData)->skill, "entry.skillId"))
                Chosen(*(const GmCtlSkillListEntry*)g.notifyData);
            break;
        default: break;
        }
    }
    // Works from the top row down: menus, caption, then the card at the bottom, with the groups
    // filling what is left. With a tallest menu of 20 and a caption of 18, the caption needs 18 +
    // 4 = 22, so the row is 22 and the rest starts 22 + 2 = 24 from the top. An empty size leaves
    // the children where they were.
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l || l->width <= 0 || l->height <= 0)
            return;
        const FrameRectF full = {0, 0, l->width, l->height};
        FrameRectF m = full;
        float row = 0;
        // The view menu top right, the sort menu left of it, then the
        // sealed-deck menu; the tallest is the row.
        FrameRectF buttons = m;
        // This order sets the positions from right to left. The menus use up a copy of the
        // rectangle, so the caption below is still placed from the full width.
        for (int32_t code : {GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                             GM_CTL_SKILL_LIST_CHILD_SEALED_MENU}) {
            if (const FrameId menu = FrameGetChild(frameId, code)) {
                FrameMarginsParams p = {};
                FrameMarginsPlace(menu, MENU_FLAGS, &buttons, &p);
                row = fmaxf(row, p.outHeight);
            }
        }
        if (const FrameId caption = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CAPTION)) {
            FrameRectF c = m;
            FrameMarginsInset(CAPTION_DROP, FRAME_MARGINS_TOP, &c);
            FrameMarginsParams p = {};
            FrameMarginsPlace(caption, TOP_FLAGS, &c, &p);
            row = fmaxf(row, p.outHeight + CAPTION_DROP);
        }
        FrameMarginsInset(row + ROW_GAP, FRAME_MARGINS_TOP, &m);
        if (const FrameId card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD)) {
            // Kept so that the groups can have the card's space back when the card is hidden.
            const FrameRectF before = m;
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_HEIGHT, p.height = GM_CTL_SKILL_LIST_CARD_HEIGHT;
            FrameMarginsPlace(card, CARD_FLAGS, &m, &p);
            FrameMarginsInset(CARD_GAP, FRAME_MARGINS_BOTTOM, &m);
            // Too little room left for the skills: they keep it, the card goes.
            const bool fits = fabsf(m.y1 - m.y0) >= GM_CTL_SKILL_LIST_GROUPS_MIN_HEIGHT;
            // Called for both outcomes, so a card hidden in a small list returns once the list is
            // tall enough. A remaining height of exactly the minimum still keeps the card.
            FrameShow(card, fits);
            if (!fits)
                m = before;
        }
        if (const FrameId view = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_GROUPS))
            FrameMarginsPlace(view, FILL_FLAGS, &m, nullptr);
    }
    // Accepts whatever size is offered; the list has no preferred size of its own.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = Vec2{measure->width, measure->height};
        Answer(0);
    }

private:
    bool Compact() const { return (Styles() & GM_CTL_SKILL_LIST_STYLE_COMPACT) != 0; }
    // The frame list of the groups, the page of child 0's view.
    FrameId Groups() const {
        // The page is looked up on every call and is 0 when the view is gone, so callers test the
        // result.
        const FrameId view = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_GROUPS);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Works out the group from the skill instead of searching, so it finds an entry only while the
    // groups match m_sortMethod and m_agent. Returns 0 for something that is not a skill, before a
    // sort method is set, or when no such group exists.
    FrameId GroupOf(uint32_t skill) const {
        if (!GmCtlSkillListIsSkill(skill) || m_sortMethod >= SKILL_LIST_SORT_METHODS || !Groups())
            return 0;
        return FrameGetChild(Groups(), (int32_t)GmCtlSkillListGroupOf(m_sortMethod, skill, m_agent).code);
    }
    // The frame list knows only the selected group; that group then supplies the entry. Both
    // fields stay 0 when nothing is selected.
    GmCtlSkillListEntry Selection() const {
        GmCtlSkillListEntry e = {0, 0};
        int32_t code = 0;
        if (Groups() && CtlFrameListGetSelection(Groups(), &code))
            FrameSendMsg(FrameGetChild(Groups(), code), GM_CTL_SKILL_GROUP_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }
    // Only the low three flag bits reach the card: flags of 13 arrive as 5.
    void ShowOnCard(const GmCtlSkillListEntry& e) {
        if (const FrameId card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD)) {
            FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, Payload(e.skill), nullptr);
            if (FrameIsValid(card))
                FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, Payload(e.flags & 7), nullptr);
        }
    }
    // The owner receives a pointer to e, which can be a temporary such as the {0, 0} made in
    // OnNotify, so it must copy the entry during the notification.
    void Chosen(const GmCtlSkillListEntry& e) {
        ShowOnCard(e);
        if (FrameIsValid(frameId))
            FrameNotify(frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, (uintptr_t)&e, 0);
    }
    // An entry into its group, as a new frame or, from a regroup, as the
    // frame it had; false when that frame was not taken.
    bool Add(const GmCtlSkillListEntry& e, FrameId existing = 0) {
        if (!GmCtlSkillListIsSkill(e.skill)) {
            LogMsg(LOG_WARNING, "Skill list: skill %u refused", e.skill);
            return false;
        }
        const FrameId id = frameId, groups = Groups();
        if (!groups || !ALWAYS_TEXT(m_sortMethod < SKILL_LIST_SORT_METHODS, "m_groupingStrategy"))
            return false;
        const GmCtlSkillListGroupKey key = GmCtlSkillListGroupOf(m_sortMethod, e.skill, m_agent);
        FrameId group = FrameGetChild(groups, (int32_t)key.code);
        bool selectNew = false;
        if (!group) {
            // Asked before the group is added, because afterwards the list is no longer empty. The
            // first group of an empty list is selected at the end, once it holds its entry.
            selectNew = CtlFrameListIsEmpty(groups);
            TArray<wchar_t> title;
            TextAppendCodedToBuffer(&title, key.title);
            const uint32_t expanded = SkillListContextGetExpanded(m_agent, m_prefType, m_sortMethod, key.code);
            // create points into title, so title has to outlive the call that makes the group.
            const GmCtlSkillListGroupCreate create = {key.sortCode, title.Ptr()};
            group = CtlFrameListAddItem(groups, Compact() ? GM_CTL_SKILL_LIST_STYLE_COMPACT : 0, (int32_t)key.code,
                                        GmCtlSkillListGroupProc, (uintptr_t)&create);
            if (!group || !FrameIsValid(id))
                return false;
            // The group gets its agent, view mode and expansion before its first entry, so that
            // entry arrives in a group already set up.
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_SET_AGENT, Payload(m_agent), nullptr);
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_SET_VIEW_MODE, Payload(m_viewMode), nullptr);
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_SET_EXPANDED, Payload(expanded), nullptr);
            if (!FrameIsValid(id) || !FrameIsValid(group))
                return false;
        }
        // Adding a new entry has no reply, so taken stays 1 and counts as success. Only moving an
        // existing frame can report 0, which tells Regroup to make the entry anew.
        uint32_t taken = 1;
        if (existing)
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_TAKE, Payload(existing), &taken);
        else
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_ADD, &e, nullptr);
        if (selectNew && taken && FrameIsValid(id) && FrameIsValid(group))
            CtlFrameListSelectItem(groups, (int32_t)key.code);
        return taken != 0;
    }
    // Removes the skill and then its group if that left the group empty. The skill must have a
    // group under the current sort method, or the check trips. If the group is destroyed along the
    // way, empty stays 0 and no removal is tried.
    void Remove(uint32_t skill) {
        const FrameId group = GroupOf(skill);
        if (!ALWAYS_TEXT(group, "groupFrameId"))
            return;
        FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_REMOVE, Payload(skill), nullptr);
        uint32_t empty = 0;
        if (FrameIsValid(group))
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        if (empty && Groups())
            CtlFrameListRemoveItem(Groups(), FrameGetChildCode(group));
    }
    // A skill without a group changes neither the selection nor the card. The flags come from the
    // caller, since the group is asked only to select.
    void SelectSkill(uint32_t skill, uint32_t flags) {
        if (const FrameId group = GroupOf(skill)) {
            FrameSendMsg(group, GM_CTL_SKILL_GROUP_MSG_SELECT_SKILL, Payload(skill), nullptr);
            if (FrameIsValid(frameId))
                ShowOnCard({skill, flags});
        }
    }
    // Every entry again under the current grouping; the selected skill stays
    // selected.  A refresh makes the entries anew (their wash states and
    // tips follow); a new grouping moves the same entry frames into the new
    // groups, names and children kept, which is what lets a list of
    // thousands of skills switch its sort method at once.
    enum class Entries { Remade, Kept };
    // Reads the selection and all entries, parks the entry frames if they are kept, clears the
    // groups, then adds the entries one by one under the current sort method and agent. Both must
    // therefore be stored before the call. The old groups are read through their frames and codes,
    // so an already changed sort method does no harm here.
    void Regroup(Entries how = Entries::Remade) {
        const FrameId id = frameId, groups = Groups();
        if (!groups)
            return;
        const GmCtlSkillListEntry selected = Selection();
        TArray<FrameId> frames;
        for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
             g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr))
            frames.Add(g);
        TArray<GmCtlSkillListEntry> entries;
        // Every group adds to the same array, so the entries stand in group order, the order in
        // which Park walks the frames.
        for (FrameId g : frames)
            FrameSendMsg(g, GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
        // Matches entries index for index. It stays empty for a remake, and Park empties it when
        // the counts differ; either way each entry below is then made anew.
        TArray<FrameId> kept;
        FrameId park = 0;
        if (how == Entries::Kept) {
            CtlFrameListClearSelection(groups);
            if (!FrameIsValid(id))
                return;
            park = Park(frames, entries.Count(), &kept);
        }
        CtlFrameListClear(groups);
        for (unsigned i = 0; i < entries.Count() && FrameIsValid(id); ++i) {
            const FrameId entry = i < kept.Count() ? kept[i] : 0;
            // A kept frame is used only if it is still valid, still in the park and accepted by
            // its new group. Otherwise it is destroyed and the entry made from its data: with five
            // entries and kept[2] at 0, four frames move and the third entry is new.
            if (!entry || !FrameIsValid(entry) || FrameGetParent(entry) != park || !Add(entries[i], entry)) {
                if (entry && FrameIsValid(entry))
                    FrameDestroy(entry);
                if (FrameIsValid(id))
                    Add(entries[i]);
            }
        }
        if (park)
            FrameDestroy(park);
        // Clearing the groups lost the selection, and Add may have selected the first new group,
        // so the earlier skill is selected last.
        if (selected.skill && FrameIsValid(id))
            SelectSkill(selected.skill, selected.flags);
    }
    // The groups' entry frames, in the order of their entries, moved to a
    // hidden frame of the list while the groups are made again; an entry
    // that could not move has 0 there and is made anew.
    FrameId Park(const TArray<FrameId>& groups, unsigned count, TArray<FrameId>* kept) {
        const FrameId id = frameId;
        const FrameId park = FrameCreate(id, FRAME_STYLE_HIDDEN, GM_CTL_SKILL_LIST_CHILD_PARKED, nullptr, 0, nullptr);
        if (!park)
            return 0;
        for (FrameId g : groups) {
            const FrameId list = FrameIsValid(g) ? FrameGetChild(g, GM_CTL_SKILL_GROUP_CHILD_ENTRIES) : 0;
            // This walk only collects. Moving a frame here would break it, because the next entry
            // is found from the current one's place in the list.
            for (FrameId e = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr) : 0; e;
                 e = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(e), nullptr))
                kept->Add(e);
        }
        // Entries and groups are plain data here: the walk above sent no
        // message that could add or drop one, so the order is the entries'.
        if (kept->Count() != count)
            kept->Clear();
        // Each frame takes its index as its child code in the park, which keeps codes unique
        // across entries from different groups. A failed move zeroes only its own slot, so the
        // later indices still line up.
        for (unsigned i = 0; i < kept->Count(); ++i)
            if (!FrameIsValid(park) || !FrameMoveToParent((*kept)[i], park, (int32_t)i))
                (*kept)[i] = 0;
        return FrameIsValid(park) ? park : 0;
    }
    // Sends each group the state remembered for its code under the current agent, preference type
    // and sort method.
    void SendExpansions() {
        const FrameId groups = Groups();
        if (!groups)
            return;
        for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
             g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr)) {
            const uint32_t code = (uint32_t)FrameGetChildCode(g);
            FrameSendMsg(g, GM_CTL_SKILL_GROUP_MSG_SET_EXPANDED,
                         Payload(SkillListContextGetExpanded(m_agent, m_prefType, m_sortMethod, code)), nullptr);
        }
    }
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        // Stored before Regroup, which reads it to choose the groups and to set them up.
        m_agent = agent;
        if (const FrameId card = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_CARD))
            FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, Payload(agent), nullptr);
        // The groups are made anew for the agent (its tips, its professions' order).
        if (FrameIsValid(frameId))
            Regroup();
        if (FrameIsValid(frameId))
            SendExpansions();
    }
    void SetSortMethod(uint32_t method) {
        ASSERT_TEXT(method < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
        // Tested again after the assertion, so a bad value is refused even where execution
        // continues past it. A repeated value stops here and costs no regroup.
        if (method >= SKILL_LIST_SORT_METHODS || method == m_sortMethod)
            return;
        // Stored before the regroup, because Add picks each group by it. The entries themselves do
        // not change, so their frames are kept.
        m_sortMethod = method;
        if (const FrameId menu = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_SORT_MENU))
            FrameSendMsg(menu, GM_CTL_SKILL_MENU_MSG_SET_SORT, Payload(method), nullptr);
        if (FrameIsValid(frameId))
            Regroup(Entries::Kept);
    }
    void SetViewMode(uint32_t mode) {
        ASSERT_TEXT(mode < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
        if (mode >= SKILL_LIST_VIEW_MODES || mode == m_viewMode)
            return;
        // Stored even when there are no groups yet; Add passes it to each group it makes later.
        m_viewMode = mode;
        if (const FrameId menu = FrameGetChild(frameId, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU))
            FrameSendMsg(menu, GM_CTL_SKILL_MENU_MSG_SET_VIEW, Payload(mode), nullptr);
        const FrameId groups = Groups();
        if (!groups)
            return;
        // The groups are gathered before any is messaged, so a group that goes away during a
        // message cannot break the walk; the validity test then skips it.
        TArray<FrameId> frames;
        for (FrameId g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
             g = CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr))
            frames.Add(g);
        for (FrameId g : frames)
            if (FrameIsValid(g))
                FrameSendMsg(g, GM_CTL_SKILL_GROUP_MSG_SET_VIEW_MODE, Payload(mode), nullptr);
    }

    uint32_t m_agent = 0;
    // All bits set until the owner sends its flags.
    uint32_t m_flags = ~0u;
    // The limit is not a valid type, so the first valid one sent counts as a change. The two
    // members below start at their limits for the same reason.
    uint32_t m_prefType = GM_CTL_SKILL_LIST_PREF_TYPES;
    uint32_t m_sortMethod = SKILL_LIST_SORT_METHODS;
    uint32_t m_viewMode = SKILL_LIST_VIEW_MODES;
};

}  // namespace

// The one symbol here visible outside the file: the frame procedure to create the list with, which
// hands its messages to SkillList.
int32_t GmCtlSkListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillList>(hdr, payload, reply);
}
