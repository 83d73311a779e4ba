// The quest log window, its list of groups, the groups and their entries.
#include "vx/ui/game/quest/questlog.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/quest/questtext.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <map>
#include <math.h>
#include <string>

namespace questlog {

constexpr uint32_t BUTTON_STYLE = 0x20100, VIEW_STYLE = 0x20100, HEADING_STYLE = 0x90100;
constexpr int32_t  HEADING_TEXT_STYLE = 8;
constexpr uint32_t HEADING_COLOR = 0xFFFFEAB8;
constexpr TextId   TEXT_ABANDON = 1117, TEXT_LIST_HEADING = 1120, TEXT_DETAIL_HEADING = 1128;
constexpr TextId   TEXT_CONFIRM = 1118, TEXT_YES = 23, TEXT_NO = 24;
constexpr TextId   TEXT_TIP_NOT_ABANDONABLE = 73947, TEXT_TIP_OUTPOST_ONLY = 1119;
constexpr uint32_t CONFIRM_STYLE = 0x89000;
constexpr uint32_t TIP_ANCHOR = 4, TIP_ALIGN = 2;
// Bits of CharQuestInfo::flags read here: 0x2 makes Entry::Refresh wrap the name, 0x4 sorts an
// entry ahead of plain ones, 0x8 disables the abandon button. Flags of 0x6 give a wrapped name on
// a guide entry.
constexpr uint32_t FLAG_NAME_IN_TEXT = 0x2, FLAG_GUIDE = 0x4, FLAG_KEEP = 0x8;
constexpr TextId   TEXT_NAME_WRAP = 1121, TEXT_MISSION_ENTRY = 1122;
constexpr TextId   TEXT_GROUP_MISSION = 1123, TEXT_GROUP_SPECIAL = 1124, TEXT_GROUP_KIND_2 = 71288,
                   TEXT_GROUP_REGION = 1125;
constexpr uint32_t LIST_STYLE = 0x380, GROUP_STYLE = 0, ENTRY_STYLE = 0;
constexpr uint32_t NAME_STYLE = 0x2000;
constexpr float    LOG_WIDTH = 560, LOG_HEIGHT = 400;
constexpr float    LIST_WIDTH = 240, GAP = 6, BUTTON_MIN_WIDTH = 120, GROUP_INDENT = 12;
constexpr uint32_t FLAGS_ACROSS_TOP = 0x130, FLAGS_FILL = 0x60, FLAGS_BOTTOM_LEFT = 0x85;

bool Same(const QuestTag& a, const QuestTag& b) { return a.type == b.type && a.code == b.code; }
// The number itself travels in the pointer argument. The receiver must read it back as a value and
// not dereference it.
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

FrameRectF Client(const FrameMsgLayout* l) { return FrameRectF{0, 0, l->width, l->height}; }

// A quest the log can list: known to the character client and with an
// entry code.
bool Listable(uint32_t questId) {
    // Ids from the limit up are turned away, so the subtraction in QuestEntryCode wraps for a
    // listed quest and cannot give 0, the code of the mission entry. The end mark 0xFFFFFFFF is
    // refused too.
    if (questId >= QUEST_ID_FIRST_REFUSED) {
        LogMsg(LOG_WARNING, "Quest log: quest id %u refused", questId);
        return false;
    }
    return true;
}

// Walks the character client's quests until the enumerator gives 0xFFFFFFFF, so the cost grows
// with the number of quests and that value itself is never found.
bool Known(uint32_t questId) {
    unsigned it = 0;
    for (uint32_t quest = CharCliQuestEnum(&it); quest != 0xFFFFFFFF; quest = CharCliQuestEnum(&it))
        if (quest == questId)
            return true;
    return false;
}

// The result of the lookup is not checked: the empty texts and zero flags set beforehand stand if
// nothing is filled in. The struct holds pointers to the texts, not copies.
CharQuestInfo InfoOf(uint32_t questId) {
    CharQuestInfo info = {L"", L"", 0};
    CharCliQuestGetInfo(questId, &info);
    return info;
}

// The objectives of the current mission exist.
bool HasObjectives() {
    unsigned it = 0;
    return CharCliObjectiveEnum(&it) != 0xFFFFFFFF;
}

// The coded name of the mission group: text 1123 with the map's name.
std::wstring MissionGroupName() {
    const uint32_t           mapId = MissionCliGetMapId();
    // The map id is compared with the table size before the row is looked up. An id out of range,
    // or a map without a row, falls back to CONST_TEXT_NONE.
    const MissionClientData* row = mapId < CONST_MAPS ? ConstMissionGetClientData(mapId) : nullptr;
    // Held in a string of its own because the next call takes a pointer to it.
    const std::wstring map = TextEncode(row ? row->nameText : CONST_TEXT_NONE);
    return TextEncodeParams(TEXT_GROUP_MISSION, TEXT_PARAM_CODED1, map.c_str(), 0);
}

// The region goes into the names of kind 2 and of the default kind; the mission and special groups
// ignore it. List::Add passes an empty region for the mission entry.
std::wstring GroupName(uint32_t kind, const wchar_t* region) {
    switch (kind) {
    case QUEST_GROUP_MISSION: return MissionGroupName();
    case QUEST_GROUP_SPECIAL: return TextEncode(TEXT_GROUP_SPECIAL);
    case QUEST_GROUP_KIND_2: return TextEncodeParams(TEXT_GROUP_KIND_2, TEXT_PARAM_CODED1, region, 0);
    default: return TextEncodeParams(TEXT_GROUP_REGION, TEXT_PARAM_CODED1, region, 0);
    }
}

// Open state by coded group name, shared by the groups of this module and kept when the window
// closes. The mission group's name contains the map's name, so its state is kept per map.
std::map<std::wstring, bool> s_expanded;

}  // namespace questlog

using namespace questlog;

// Code of an entry inside its group's frame list. The unsigned subtraction wraps for ids under the
// limit: the id one below it gives -1, two below gives -2. The mission entry has 0, so the two
// sorts cannot collide.
int32_t QuestEntryCode(const QuestTag& tag) {
    return tag.type == QUEST_TYPE_CHALLENGE ? (int32_t)(tag.code - QUEST_ID_FIRST_REFUSED) : 0;
}

bool QuestGroupIsExpanded(const wchar_t* codedName) {
    // A null name is looked up as the empty string. A name never toggled is missing from the map
    // and counts as open; a group closed by the player is stored as false and stays closed when it
    // is built again.
    const auto it = s_expanded.find(codedName ? codedName : L"");
    return it == s_expanded.end() || it->second;
}

// Groups read the map when they are created, so those already on screen keep their state until
// they are rebuilt.
void QuestGroupResetExpanded() { s_expanded.clear(); }

namespace questlog {

// ---- The log ---------------------------------------------------------------------

class Log : public UiCtlBase {
public:
    // Builds the children first, then fills the list, then picks a selection, and subscribes to
    // the quest messages last. Add and Select reach the list through its view, so the view has to
    // exist before either is called.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId b = FrameCreate(id, BUTTON_STYLE, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, 0, nullptr)) {
            FrameSetClassFlags(b, UiCtlBtnProc, UI_BTN_CLASS_MIN_120, 0);
            CtlBtnSetCodedText(b, TextEncode(TEXT_ABANDON));
        }
        // Static because its address is handed to the new view, and so stays valid after this
        // function returns.
        static const CtlViewPageRecord listPage = {0, QuestListProc, 0};
        FrameCreate(id, VIEW_STYLE, QUEST_LOG_CHILD_LIST, UiCtlViewProc, (uintptr_t)&listPage, nullptr);
        for (const auto& h : {std::pair<int32_t, TextId>{QUEST_LOG_CHILD_LIST_HEADING, TEXT_LIST_HEADING},
                              std::pair<int32_t, TextId>{QUEST_LOG_CHILD_DETAIL_HEADING, TEXT_DETAIL_HEADING}})
            if (const FrameId t = FrameCreate(id, HEADING_STYLE, h.first, CtlTextProc, (uintptr_t)TextEncode(h.second),
                                              nullptr)) {
                FrameSetTextStyle(t, HEADING_TEXT_STYLE);
                CtlTextSetColor(t, HEADING_COLOR);
            }
        // A page record without a proc leaves the detail side empty until Select puts a page
        // there.
        static const CtlViewPageRecord noPage = {0, nullptr, 0};
        FrameCreate(id, VIEW_STYLE, QUEST_LOG_CHILD_DETAILS, UiCtlViewProc, (uintptr_t)&noPage, nullptr);
        // The frame may have been destroyed while its children were created; nothing below may run
        // then.
        if (!FrameIsValid(id))
            return;

        // While this is set, Chosen returns before it talks to the server. Without it, opening the
        // log could change the active quest.
        m_quiet = true;
        unsigned it = 0;
        for (uint32_t quest = CharCliQuestEnum(&it); quest != 0xFFFFFFFF; quest = CharCliQuestEnum(&it))
            if (Listable(quest))
                Add({QUEST_TYPE_CHALLENGE, quest});
        // However many objectives the mission has, they share one entry. Its tag always carries
        // the code 0xFFFFFFFF, since Same compares the code as well as the type.
        const bool mission = HasObjectives();
        if (mission)
            Add({QUEST_TYPE_MISSION, 0xFFFFFFFF});
        uint32_t active = 0;
        MapPoint marker = {};
        const bool hasActive = CharCliQuestGetActive(&active, &marker, nullptr) != 0 && Listable(active);
        // Both coordinates infinite means no marker; one finite coordinate is enough to count as
        // marked. During a mission an active quest at (inf, inf) gives way to the mission entry,
        // while one at (120, inf) is selected. Without a mission the active quest is selected
        // either way.
        const bool marked = hasActive && (!isinf(marker.x) || !isinf(marker.y));
        if (hasActive && (marked || !mission))
            Select({QUEST_TYPE_CHALLENGE, active}, true);
        else if (mission)
            Select({QUEST_TYPE_MISSION, 0xFFFFFFFF}, true);
        m_quiet = false;
        // Needed when there was nothing to select: Select has not run then, and this call is what
        // hides the button.
        UpdateAbandon();
        UiMsgSubscribe<UI_MSG_QUEST_ADDED>(id);
        UiMsgSubscribe<UI_MSG_QUEST_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_QUEST_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_OBJECTIVE_ADDED>(id);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The rectangle is used up step by step. The button takes its strip from the bottom first,
        // so both columns end above it.
        FrameRectF m = Client(l);
        if (const FrameId b = Child(QUEST_LOG_CHILD_ABANDON)) {
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
            p.width = BUTTON_MIN_WIDTH;
            FrameMarginsPlace(b, FLAGS_BOTTOM_LEFT | FRAME_MARGINS_CONSUME_V, &m, &p);
            FrameMarginsInset(GAP, FRAME_MARGINS_BOTTOM, &m);
        }
        // The list keeps its width while the window is wide enough for both.
        FrameRectF left = m, right = m;
        // At a width of 560 the list spans 0 to 240 and the details 246 to 560. At 200 the list
        // takes the whole 200 and the details start at 200 with no width. The min calls keep
        // either edge from passing the right border.
        left.x1 = std::min(left.x0 + LIST_WIDTH, m.x1);
        right.x0 = std::min(left.x1 + GAP, m.x1);
        // The heading goes before the view because both are placed from the same rectangle, and
        // the view fills what the heading leaves.
        if (const FrameId h = Child(QUEST_LOG_CHILD_LIST_HEADING))
            FrameMarginsPlace(h, FLAGS_ACROSS_TOP, &left, nullptr);
        if (const FrameId v = Child(QUEST_LOG_CHILD_LIST))
            FrameMarginsPlace(v, FLAGS_FILL, &left, nullptr);
        if (const FrameId h = Child(QUEST_LOG_CHILD_DETAIL_HEADING))
            FrameMarginsPlace(h, FLAGS_ACROSS_TOP, &right, nullptr);
        if (const FrameId v = Child(QUEST_LOG_CHILD_DETAILS))
            FrameMarginsPlace(v, FLAGS_FILL, &right, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        // The larger of the offered size and 560 by 400 wins in each direction: an offer of 500 by
        // 450 gives 560 by 450.
        if (m && m->result)
            *m->result = Vec2{std::max(m->width, LOG_WIDTH), std::max(m->height, LOG_HEIGHT)};
        Answer(1);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case QUEST_LOG_CHILD_LIST:
            // The list has already changed its own selection, so Select is told to leave it alone.
            // The tag behind notifyData is a local of the sending Group and must be copied before
            // this call returns.
            if (n->notifyId == QUEST_LIST_NOTIFY_DESELECTED)
                Select(QUEST_TAG_NONE, false);
            else if (n->notifyId == QUEST_LIST_NOTIFY_SELECTED && n->notifyData)
                Chosen(*(const QuestTag*)n->notifyData);
            break;
        case QUEST_LOG_CHILD_ABANDON:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                AskAbandon();
            break;
        // The quest is read from the box and not from m_shown, since the selection can change
        // while the box is open.
        case QUEST_LOG_CHILD_CONFIRM:
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK) {
                // The box keeps the quest it asks about.
                CharCliQuestAbandon(FrameGetUserData(n->frameId));
            }
            // Abandoning can bring UI_MSG_QUEST_REMOVED, whose handler destroys this same box. The
            // two tests keep it from being destroyed a second time.
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK || n->notifyId == DLG_MSG_NOTIFY_BTN_CANCEL)
                if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                    FrameDestroy(n->frameId);
            break;
        default: break;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_QUEST_ADDED:
        case UI_MSG_QUEST_UPDATED: {
            const UiMsgQuest* m = (const UiMsgQuest*)payload;
            if (!m || !Listable(m->questId))
                break;
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, m->questId};
            // A message about a quest the character client does not list is dropped, so no entry
            // is made without data behind it.
            if (!Known(m->questId)) {
                LogMsg(LOG_WARNING, "Quest log: quest %u is not the character's", m->questId);
                break;
            }
            // The character client sends both for quests old and new: an
            // added quest already listed is moved to its group again, an
            // updated one not listed yet is added.
            if (msgId == UI_MSG_QUEST_ADDED || !Listed(tag)) {
                // List::Add ignores a tag it already holds, so the entry has to be taken out
                // first. Adding it anew reads its flags and region again, which may put it under
                // another group.
                if (Listed(tag))
                    Remove(tag);
                Add(tag);
            }
            // An added or updated quest takes over the selection in the window. Being quiet, this
            // does not make it the active quest.
            m_quiet = true;
            Select(tag, true);
            m_quiet = false;
            break;
        }
        // A quest that was never listed does no harm here, as List::Remove ignores unknown tags. A
        // confirm box about this quest goes with it; a box about another quest stays.
        case UI_MSG_QUEST_REMOVED:
            if (const UiMsgQuestId* m = (const UiMsgQuestId*)payload) {
                const QuestTag tag = {QUEST_TYPE_CHALLENGE, m->questId};
                Remove(tag);
                if (const FrameId box = Child(QUEST_LOG_CHILD_CONFIRM))
                    if (FrameGetUserData(box) == m->questId)
                        FrameDestroy(box);
            }
            break;
        case UI_MSG_OBJECTIVE_ADDED: {
            const QuestTag tag = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
            if (!Listed(tag))
                Add(tag);
            // The mission entry is selected when the list has no selection. A quest the player is
            // reading is not replaced by a new objective.
            if (Selected().type == QUEST_TYPE_NONE) {
                m_quiet = true;
                Select(tag, true);
                m_quiet = false;
            }
            break;
        }
        default: break;
        }
        // The handlers above may have led to the frame's destruction. The button is refreshed even
        // if the selection stayed, because the flags of the shown quest may have changed.
        if (FrameIsValid(frameId))
            UpdateAbandon();
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The messages go to the page inside the view, not to the view itself. While either is missing
    // this gives 0, and the helpers below then do nothing.
    FrameId List() const {
        const FrameId view = Child(QUEST_LOG_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Add(const QuestTag& tag) {
        if (const FrameId list = List())
            FrameSendMsg(list, QUEST_LIST_MSG_ADD, &tag, nullptr);
    }
    void Remove(const QuestTag& tag) {
        if (const FrameId list = List())
            FrameSendMsg(list, QUEST_LIST_MSG_REMOVE, &tag, nullptr);
    }
    bool Listed(const QuestTag& tag) const;
    // The reply starts as QUEST_TAG_NONE, which is also the answer when there is no list page.
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        if (const FrameId list = List())
            FrameSendMsg(list, QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    // An entry chosen in the list: the player's choice becomes the active
    // quest; the log's own selections ask nothing of the server.
    void Chosen(const QuestTag& tag) {
        // Shows the details first, with inList false because the choice came from the list.
        // Passing true would send the selection back to where it came from.
        Select(tag, false);
        if (m_quiet)
            return;
        uint32_t active = 0;
        const bool hasActive = CharCliQuestGetActive(&active, nullptr, nullptr) != 0;
        // The mission entry is no quest, so choosing it clears the active quest if there is one.
        if (tag.type == QUEST_TYPE_MISSION) {
            if (hasActive)
                CharCliQuestClearActive();
        } else if (tag.type == QUEST_TYPE_CHALLENGE && (!hasActive || active != tag.code)) {
            // Reached when the chosen quest is not the active one yet, so clicking the active
            // quest again sends nothing. The value of active counts only if hasActive is true.
            CharCliQuestSetActive(tag.code);
        }
    }
    // Brings the list, the detail page and the abandon button in line with the tag. With inList
    // set, the list may notify back through OnNotify and Chosen, which call this again with inList
    // false; the outer call then finds the tag already shown and does not build the page twice.
    void Select(const QuestTag& tag, bool inList) {
        const FrameId id = frameId;
        if (inList)
            if (const FrameId list = List()) {
                // Anything may happen to the window during this message, even its destruction. The
                // frame id is therefore kept in a local and tested before a member is touched
                // again.
                FrameSendMsg(list, QUEST_LIST_MSG_SELECT, &tag, nullptr);
                if (!FrameIsValid(id))
                    return;
            }
        // The page is replaced when the tag changes. Selecting a quest that is already shown, as
        // after an update, keeps its page.
        if (!Same(tag, m_shown)) {
            // Stored before the view gets its new page, so a nested call made meanwhile sees the
            // new tag.
            m_shown = tag;
            if (const FrameId view = Child(QUEST_LOG_CHILD_DETAILS)) {
                if (tag.type == QUEST_TYPE_CHALLENGE)
                    CtlViewSetPage(view, 0, QuestDetailProc, tag.code);
                else if (tag.type == QUEST_TYPE_MISSION)
                    CtlViewSetPage(view, 0, QuestObjectivesProc, 0);
                else
                    CtlViewSetPage(view, 0, nullptr, 0);
            }
        }
        if (FrameIsValid(id))
            UpdateAbandon();
    }
    // Works from m_shown, the current flags and the map type, and sets shown, enabled and tip anew
    // on each call. It can therefore be called at any time and as often as needed.
    void UpdateAbandon() {
        const FrameId button = Child(QUEST_LOG_CHILD_ABANDON);
        if (!button)
            return;
        const bool quest = m_shown.type == QUEST_TYPE_CHALLENGE;
        const uint32_t flags = quest ? InfoOf(m_shown.code).flags : 0;
        // Quests of the mission group have no abandon button at all; others keep it visible and
        // have it disabled with a reason.
        FrameShow(button, quest && !(flags & QUEST_FLAG_MISSION_GROUP));
        const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
        const bool keep = (flags & FLAG_KEEP) != 0;
        FrameEnable(button, quest && outpost && !keep);
        // Cleared first, or a reason from the previous quest would remain on a button that is now
        // enabled.
        FrameClearTip(button);
        if (quest && (keep || !outpost)) {
            // The keep flag has priority over the map. A quest with flag 0x8 outside an outpost
            // shows the text that it cannot be abandoned, not the one that asks for an outpost.
            UiTipSetText(button, 0, TextEncode(keep ? TEXT_TIP_NOT_ABANDONABLE : TEXT_TIP_OUTPOST_ONLY));
            FrameSetTipPlacement(button, TIP_ANCHOR, TIP_ALIGN, {0, 0});
        }
    }
    void AskAbandon() {
        // UpdateAbandon disables the button outside outposts, so a click is not expected there. If
        // one arrives, the check fails and no box opens.
        if (!ALWAYS_TEXT(MissionCliGetMap() == MISSION_MAP_OUTPOST, "MISSION_MAP_OUTPOST == MissionCliGetMap()"))
            return;
        if (m_shown.type != QUEST_TYPE_CHALLENGE)
            return;
        // The box has a fixed child code, by which OnUiMsg finds it. An older box is removed so
        // that the code stands for one box at a time.
        if (const FrameId old = Child(QUEST_LOG_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, QUEST_LOG_CHILD_CONFIRM);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_CONFIRM), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_OK, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_CANCEL, TextEncode(TEXT_NO));
        // Ties the box to the quest shown now. OnNotify reads this id to abandon the quest, and
        // OnUiMsg compares it to close the box when that quest is removed.
        FrameSetUserData(box, m_shown.code);
    }

    // The tag whose page is on the detail side; the abandon button acts on it.
    QuestTag m_shown = QUEST_TAG_NONE;
    // Set around selections the log makes itself, so that the notifications they raise do not
    // change the active quest.
    bool     m_quiet = false;
};

// ---- The list of groups ------------------------------------------------------------

constexpr uint32_t STACK_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H;
// Differs from STACK_FLAGS in the horizontal part: a header is placed at the left, while a list
// fills the width.
constexpr uint32_t HEADER_FLAGS = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;

TArray<wchar_t> GroupNameOf(FrameId group) {
    TArray<wchar_t> name;
    FrameSendMsg(group, QUEST_GROUP_MSG_GET_NAME, nullptr, &name);
    return name;
}

// By sort code, then by decoded name.
int GroupAfter(FrameId a, FrameId b) {
    // The sort code a group answers is its kind. Codes 2 and 1 give 1, so the first group goes
    // after the second; codes 1 and 2 give 0.
    uint32_t sa = 0, sb = 0;
    FrameSendMsg(a, QUEST_GROUP_MSG_GET_SORT, nullptr, &sa);
    FrameSendMsg(b, QUEST_GROUP_MSG_GET_SORT, nullptr, &sb);
    if (sa != sb)
        return sa > sb;
    // A name not decoded yet may come back empty and sort to the front. The group asks to be
    // sorted again once its header reports the decoded name.
    const TArray<wchar_t> na = GroupNameOf(a), nb = GroupNameOf(b);
    return StrCmp(na.Count() ? na.Ptr() : L"", nb.Count() ? nb.Ptr() : L"") > 0;
}

// Sorts entries into groups by kind and region. A group is created with its first entry and
// removed with its last, and m_groupOf remembers where an entry went, so it can be found even
// after its quest's data has changed or gone.
class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        if (const FrameId groups = FrameCreate(frameId, CHILD_STYLE, QUEST_LIST_CHILD_GROUPS, CtlFrameListProc, 0, nullptr))
            CtlFrameListSetSortHandler(groups, GroupAfter);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        if (const FrameId groups = Groups())
            FrameMarginsPlace(groups, STACK_FLAGS, &m, nullptr);
        Answer(0);
    }
    // Takes the offered width as it is and the height from the groups: an offer of 240 by 100 with
    // groups 300 high gives 240 by 300.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 size = {0, 0};
        if (const FrameId groups = Groups())
            FrameMarginsMeasure(groups, STACK_FLAGS, &m, &size, nullptr);
        *measure->result = Vec2{measure->width, size.y};
        Answer(1);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The payload is read as a tag before the message is known. QUEST_LIST_MSG_GET_SELECTED
        // comes without one, so the branches that use the tag test it for null.
        const QuestTag* tag = (const QuestTag*)payload;
        switch (msgId) {
        case QUEST_LIST_MSG_ADD:
            if (tag)
                Add(*tag);
            break;
        case QUEST_LIST_MSG_GET_SELECTED:
            if (ALWAYS_TEXT(reply, "selectedTag"))
                *(QuestTag*)reply = Selected();
            break;
        case QUEST_LIST_MSG_REMOVE:
            if (tag)
                Remove(*tag);
            break;
        case QUEST_LIST_MSG_SELECT:
            if (tag)
                Select(*tag);
            break;
        case QUEST_LIST_MSG_HAS:
            // The reply is written as a uint32_t and must match the variable in Log::Listed. A
            // missing tag answers 0.
            if (ALWAYS_TEXT(reply, "listed"))
                *(uint32_t*)reply = tag && m_groupOf.count(Key(*tag)) ? 1 : 0;
            break;
        // An unknown message leaves answered untouched.
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // A page's base hands on what it does not answer: the groups' own
        // notifications stop here.
        Answer(0);
        // Notifications from the groups arrive wrapped by the frame list: the outer one names the
        // list, and its notifyData points to the group's own notification, whose controlId is the
        // group's code.
        if (!n || n->controlId != QUEST_LIST_CHILD_GROUPS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
            return;
        const FrameMsgNotify& item = *(const FrameMsgNotify*)n->notifyData;
        const FrameId id = frameId, groups = n->frameId;
        switch (item.notifyId) {
        case QUEST_GROUP_NOTIFY_SELECTING:
            // One entry is selected in the whole list.
            for (FrameId g = First(); g; g = NextOf(g))
                if (FrameGetChildCode(g) != item.controlId) {
                    // The sending group is skipped, since clearing it would undo the selection
                    // being made.
                    FrameSendMsg(g, QUEST_GROUP_MSG_CLEAR_SELECTION, nullptr, nullptr);
                    // Clearing can send a deselect notice up to the log, and the window may be
                    // gone when it returns.
                    if (!FrameIsValid(id))
                        return;
                }
            break;
        // The pointer to the tag is passed on unchanged and is valid for the length of this call.
        case QUEST_GROUP_NOTIFY_DESELECTED: FrameNotify(id, QUEST_LIST_NOTIFY_DESELECTED, item.notifyData, 0); break;
        case QUEST_GROUP_NOTIFY_SELECTED: FrameNotify(id, QUEST_LIST_NOTIFY_SELECTED, item.notifyData, 0); break;
        case QUEST_GROUP_NOTIFY_RESORT: CtlFrameListResortItem(groups, item.controlId); break;
        default: break;
        }
    }

private:
    // The mission entry's key is one past every quest id.
    static uint64_t Key(const QuestTag& tag) {
        // Quest ids end at 4294967295 and the mission entry gets 4294967296, which is why the key
        // needs 64 bits. A tag of type none maps to the highest value; Add turns such tags away,
        // so looking it up finds nothing.
        return tag.type == QUEST_TYPE_CHALLENGE ? tag.code : tag.type == QUEST_TYPE_MISSION ? 1ull << 32 : ~0ull;
    }
    FrameId Groups() const { return FrameGetChild(frameId, QUEST_LIST_CHILD_GROUPS); }
    FrameId First() const {
        const FrameId groups = Groups();
        return groups ? CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_FIRST, 0, nullptr) : 0;
    }
    FrameId NextOf(FrameId group) const {
        const FrameId groups = Groups();
        // The next group is found by the code of the current one, so a group destroyed during a
        // loop ends that loop with 0.
        return groups && FrameIsValid(group)
                   ? CtlFrameListGetRelatedItem(groups, CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(group), nullptr)
                   : 0;
    }
    void Add(const QuestTag& tag) {
        // Adding a listed entry again changes nothing. To move an entry to another group, Remove
        // it first, as Log::OnUiMsg does.
        if (tag.type == QUEST_TYPE_NONE || m_groupOf.count(Key(tag)))
            return;
        uint32_t       kind = QUEST_GROUP_MISSION;
        const wchar_t* region = L"";
        if (tag.type == QUEST_TYPE_CHALLENGE) {
            const CharQuestInfo info = InfoOf(tag.code);
            kind = QuestGroupKindOf(info.flags);
            region = info.secondText ? info.secondText : L"";
        }
        // The kind and region together determine the group's code; a negative one means there is
        // no group to use.
        const int32_t code = m_keys.Insert(kind, region);
        if (code < 0)
            return;
        const FrameId groups = Groups();
        if (!groups)
            return;
        FrameId group = CtlFrameListGetItemFrameId(groups, code);
        // The first entry under a code creates its group. The name and the create record are
        // locals, which is enough because Group::OnCreate copies what it needs.
        if (!group) {
            const std::wstring name = GroupName(kind, region);
            const QuestGroupCreate create = {name.c_str(), kind};
            group = CtlFrameListAddItem(groups, GROUP_STYLE, code, QuestGroupProc, (uintptr_t)&create);
            if (!group || !FrameIsValid(groups))
                return;
        }
        // Recorded once the group frame exists, so a failed creation does not leave the entry
        // marked as listed.
        m_groupOf[Key(tag)] = code;
        FrameSendMsg(group, QUEST_GROUP_MSG_ADD, &tag, nullptr);
    }
    void Remove(const QuestTag& tag) {
        const auto it = m_groupOf.find(Key(tag));
        if (it == m_groupOf.end())
            return;
        // Copied out before the erase, which invalidates the iterator.
        const int32_t code = it->second;
        m_groupOf.erase(it);
        const FrameId groups = Groups();
        const FrameId group = groups ? CtlFrameListGetItemFrameId(groups, code) : 0;
        if (!group)
            return;
        FrameSendMsg(group, QUEST_GROUP_MSG_REMOVE, &tag, nullptr);
        if (!FrameIsValid(groups) || !FrameIsValid(group))
            return;
        // Asked after the entry has gone: a group without entries is removed, and its code is
        // given back to m_keys so that the two stay in step.
        uint32_t empty = 0;
        FrameSendMsg(group, QUEST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        if (empty && FrameIsValid(groups)) {
            CtlFrameListRemoveItem(groups, code);
            m_keys.Remove(code);
        }
    }
    void Select(const QuestTag& tag) {
        const FrameId id = frameId;
        // A tag of type none means select nothing, so the selection is cleared group by group.
        if (tag.type == QUEST_TYPE_NONE) {
            for (FrameId g = First(); g; g = NextOf(g)) {
                FrameSendMsg(g, QUEST_GROUP_MSG_CLEAR_SELECTION, nullptr, nullptr);
                if (!FrameIsValid(id))
                    return;
            }
            return;
        }
        const auto    it = m_groupOf.find(Key(tag));
        const FrameId groups = Groups();
        const FrameId group = groups && it != m_groupOf.end() ? CtlFrameListGetItemFrameId(groups, it->second) : 0;
        // Selecting an entry that is not listed is an error of the caller; add it before selecting
        // it.
        if (!ALWAYS_TEXT(group, "groupFrame"))
            return;
        FrameSendMsg(group, QUEST_GROUP_MSG_SELECT, &tag, nullptr);
    }
    // Asks the groups in order and returns the first selection found. One answer is enough because
    // QUEST_GROUP_NOTIFY_SELECTING clears the other groups.
    QuestTag Selected() const {
        for (FrameId g = First(); g; g = NextOf(g)) {
            QuestTag tag = QUEST_TAG_NONE;
            FrameSendMsg(g, QUEST_GROUP_MSG_GET_SELECTED, nullptr, &tag);
            if (tag.type != QUEST_TYPE_NONE)
                return tag;
        }
        return QUEST_TAG_NONE;
    }

    // Gives out the group codes used in the frame list and in m_groupOf.
    QuestGroupKeys              m_keys;
    std::map<uint64_t, int32_t> m_groupOf;  // an entry's group code by its key
};

bool Log::Listed(const QuestTag& tag) const {
    uint32_t listed = 0;
    if (const FrameId list = List())
        FrameSendMsg(list, QUEST_LIST_MSG_HAS, &tag, &listed);
    return listed != 0;
}

// ---- A group -----------------------------------------------------------------------

QuestTag EntryTag(FrameId entry) {
    QuestTag tag = QUEST_TAG_NONE;
    if (entry)
        FrameSendMsg(entry, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
    return tag;
}

// Guides first, then by decoded name.
int EntryAfter(FrameId a, FrameId b) {
    uint32_t ga = 0, gb = 0;
    FrameSendMsg(a, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &ga);
    FrameSendMsg(b, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &gb);
    // Compared as yes or no. With a plain and b a guide this returns 1, so a goes after b; the
    // other way round it returns 0. Names decide between two guides or two plain entries.
    if ((ga != 0) != (gb != 0))
        return gb != 0;
    TArray<wchar_t> na, nb;
    FrameSendMsg(a, QUEST_ENTRY_MSG_GET_NAME, nullptr, &na);
    FrameSendMsg(b, QUEST_ENTRY_MSG_GET_NAME, nullptr, &nb);
    return StrCmp(na.Count() ? na.Ptr() : L"", nb.Count() ? nb.Ptr() : L"") > 0;
}


// One foldable section: a header above a frame list that allows selection. It reports selections
// upward by tag, while inside its list the entries are known by QuestEntryCode.
class Group : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const QuestGroupCreate* param = create ? (const QuestGroupCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(param && param->codedName, "groupInfo"))
            return;
        // Copied, because the text behind the create record belongs to List::Add and ends with it.
        m_name = param->codedName;
        m_kind = param->kind;
        const FrameId id = frameId;
        // Taken from the shared map, so a group that was emptied and later created again comes
        // back open or closed as the player left it.
        const bool    open = QuestGroupIsExpanded(m_name.c_str());
        const UiGroupHeaderCreate header = {m_name.c_str()};
        if (const FrameId h = FrameCreate(id, CHILD_STYLE, QUEST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                          (uintptr_t)&header, nullptr))
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, Payload(open), nullptr);
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = FrameCreate(id, CHILD_STYLE, QUEST_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0,
                                             nullptr)) {
            CtlFrameListSetSortHandler(list, EntryAfter);
            // A closed group still has its list and accepts entries; the list is merely hidden.
            FrameShow(list, open);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const QuestTag* tag = (const QuestTag*)payload;
        const FrameId   list = Child(QUEST_GROUP_CHILD_ENTRIES);
        switch (msgId) {
        case QUEST_GROUP_MSG_CLEAR_SELECTION:
            if (list)
                CtlFrameListClearSelection(list);
            break;
        case QUEST_GROUP_MSG_SELECT_FIRST:
            // An existing selection is kept. Otherwise the first shown item is selected, and an
            // empty list leaves things as they are.
            if (list && !CtlFrameListGetSelection(list, nullptr)) {
                int32_t code = 0;
                if (CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code))
                    CtlFrameListSelectItem(list, code);
            }
            break;
        case QUEST_GROUP_MSG_ADD:
            // A code already present is skipped. The tag pointer is the entry's create parameter,
            // and Entry::OnCreate copies the tag from it.
            if (list && tag && !CtlFrameListGetItemFrameId(list, QuestEntryCode(*tag)))
                CtlFrameListAddItem(list, ENTRY_STYLE, QuestEntryCode(*tag), QuestEntryProc, (uintptr_t)tag);
            break;
        case QUEST_GROUP_MSG_IS_EMPTY:
            if (ALWAYS_TEXT(reply, "isEmpty"))
                *(uint32_t*)reply = !list || CtlFrameListIsEmpty(list);
            break;
        case QUEST_GROUP_MSG_GET_NAME:
            if (ALWAYS_TEXT(reply, "decodedNameText"))
                if (const FrameId h = Child(QUEST_GROUP_CHILD_HEADER))
                    FrameSendMsg(h, UI_GROUP_HEADER_MSG_GET_NAME, reply, nullptr);
            break;
        case QUEST_GROUP_MSG_GET_SELECTED:
            if (ALWAYS_TEXT(reply, "selectedTag")) {
                int32_t code = 0;
                *(QuestTag*)reply = list && CtlFrameListGetSelection(list, &code)
                                        ? EntryTag(CtlFrameListGetItemFrameId(list, code))
                                        : QUEST_TAG_NONE;
            }
            break;
        case QUEST_GROUP_MSG_GET_SORT:
            if (ALWAYS_TEXT(reply, "sortCode"))
                *(uint32_t*)reply = m_kind;
            break;
        case QUEST_GROUP_MSG_REMOVE:
            if (list && tag && CtlFrameListGetItemFrameId(list, QuestEntryCode(*tag)))
                CtlFrameListRemoveItem(list, QuestEntryCode(*tag));
            break;
        case QUEST_GROUP_MSG_SELECT:
            if (list && tag && CtlFrameListGetItemFrameId(list, QuestEntryCode(*tag)))
                CtlFrameListSelectItem(list, QuestEntryCode(*tag));
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == QUEST_GROUP_CHILD_HEADER) {
            // A nonzero notifyData means the header was opened.
            if (n->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN)
                Expand(n->notifyData != 0);
            else if (n->notifyId == UI_GROUP_HEADER_NOTIFY_DECODED)
                FrameNotify(id, QUEST_GROUP_NOTIFY_RESORT, 0, 0);
            return;
        }
        if (n->controlId != QUEST_GROUP_CHILD_ENTRIES)
            return;
        switch (n->notifyId) {
        case CTL_FRAMELIST_NOTIFY_DESELECTED: {
            // notifyData holds the entry's code, which is turned into a tag here because the list
            // and the log work with tags. The tag is a local, so receivers must not keep its
            // address.
            const QuestTag tag = EntryTag(CtlFrameListGetItemFrameId(n->frameId, (int32_t)n->notifyData));
            FrameNotify(id, QUEST_GROUP_NOTIFY_DESELECTED, (uintptr_t)&tag, 0);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const QuestTag tag = EntryTag(CtlFrameListGetItemFrameId(n->frameId, (int32_t)n->notifyData));
            // The other groups must be cleared before the new selection is reported. In the
            // reverse order, a deselect notice raised by that clearing would reach the log last
            // and empty the detail side.
            FrameNotify(id, QUEST_GROUP_NOTIFY_SELECTING, 0, 0);
            if (FrameIsValid(id))
                FrameNotify(id, QUEST_GROUP_NOTIFY_SELECTED, (uintptr_t)&tag, 0);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM:
            if (const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData)
                if (item->notifyId == QUEST_ENTRY_NOTIFY_RESORT)
                    CtlFrameListResortItem(n->frameId, item->controlId);
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FrameRectF m = {0, 0, l->width, l->height};
            Place(&m, nullptr, true);
        }
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            FrameRectF m = {0, 0, measure->width, measure->height};
            Vec2 size = {0, 0};
            Place(&m, &size, false);
            *measure->result = Vec2{measure->width, size.y};
        }
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Shared by layout and measuring, so both see the same order, indent and treatment of a closed
    // list.
    void Place(FrameRectF* m, Vec2* size, bool place) {
        if (const FrameId header = Child(QUEST_GROUP_CHILD_HEADER))
            place ? FrameMarginsPlace(header, HEADER_FLAGS, m, nullptr)
                  : FrameMarginsMeasure(header, HEADER_FLAGS, m, size, nullptr);
        const FrameId list = Child(QUEST_GROUP_CHILD_ENTRIES);
        // A closed group ends here and takes up the height of its header alone.
        if (!list || !FrameIsShown(list))
            return;
        // Indents the entries under the header: in a group 240 wide they start at 12 and have 228
        // left.
        FrameMarginsInset(GROUP_INDENT, FRAME_MARGINS_LEFT, m);
        place ? FrameMarginsPlace(list, STACK_FLAGS, m, nullptr) : FrameMarginsMeasure(list, STACK_FLAGS, m, size, nullptr);
    }
    void Expand(bool open) {
        // Stored first and under the coded name, so the choice outlives this frame.
        s_expanded[m_name] = open;
        const FrameId id = frameId;
        if (const FrameId list = Child(QUEST_GROUP_CHILD_ENTRIES))
            FrameShow(list, open);
        if (FrameIsValid(id)) {
            // Showing or hiding the list changes the group's height, so both its inner layout and
            // its measured size have to be worked out again.
            FrameInvalidateLayout(id);
            FrameInvalidateSize(id);
        }
    }

    // The coded name, used as the key in s_expanded. Sorting uses the decoded text from the header
    // instead.
    std::wstring m_name;
    uint32_t     m_kind = QUEST_GROUP_REGION;
};

// ---- An entry ------------------------------------------------------------------------

constexpr float ENTRY_HEIGHT = 22;

// One line of a group. It keeps its tag and reads name and flags from the character client
// whenever it needs them, so QUEST_ENTRY_MSG_REFRESH is enough to bring the text up to date.
class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const QuestTag* tag = create ? (const QuestTag*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(tag, "questTag"))
            return;
        // Copied because the pointer leads back to a tag owned by whoever sent the add message.
        m_tag = *tag;
        const FrameId id = frameId;
        FrameCreate(id, 0, QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, L"Selection");
        if (const FrameId name = FrameCreate(id, NAME_STYLE, QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, 0, L"TxtName"))
            FrameSetMouseFlags(name, 0, ~0u);
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GmQuestLog-Entry");
        Look(false);
        Refresh();
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case QUEST_ENTRY_MSG_UNSELECTED: Look(false); break;
        case QUEST_ENTRY_MSG_SELECTED: Look(true); break;
        case QUEST_ENTRY_MSG_IS_GUIDE:
            // The flags are read again for each question. The mission entry has no quest data and
            // is never a guide.
            if (ALWAYS_TEXT(reply, "isGuide"))
                *(uint32_t*)reply = m_tag.type == QUEST_TYPE_CHALLENGE && (InfoOf(m_tag.code).flags & FLAG_GUIDE) != 0;
            break;
        case QUEST_ENTRY_MSG_GET_NAME:
            if (ALWAYS_TEXT(reply, "decodedName"))
                if (const FrameId name = FrameGetChild(frameId, QUEST_ENTRY_CHILD_NAME))
                    CtlTextMlGetDecodedText(name, (TArray<wchar_t>*)reply);
            break;
        case QUEST_ENTRY_MSG_GET_TAG:
            if (ALWAYS_TEXT(reply, "questTag"))
                *(QuestTag*)reply = m_tag;
            break;
        case QUEST_ENTRY_MSG_REFRESH: Refresh(); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    // A click merely asks the frame list for the selection. The look changes when
    // QUEST_ENTRY_MSG_SELECTED comes back, so it cannot differ from what the list holds.
    void OnButtonDown(const FrameMsgMouse*) override { FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0); }
    void OnHover(const void* payload) override {
        // Any payload at all means the mouse is over the entry; a null one means it has left.
        if (const FrameId sel = FrameGetChild(frameId, QUEST_ENTRY_CHILD_SELECTION))
            FrameSendMsg(sel, GM_SELECTION_MSG_SET_HOVERED, Payload(payload != nullptr), nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // The name is decoded after the entry was put in its place. The notice goes to the group,
        // which sorts the entry again.
        if (n && n->controlId == QUEST_ENTRY_CHILD_NAME && n->notifyId == CTL_TEXTML_NOTIFY_DECODED)
            FrameNotify(frameId, QUEST_ENTRY_NOTIFY_RESORT, 0, 0);
    }
    void OnFontSet(const FrameMsgFontSet*) override { FrameInvalidateSize(frameId); }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Vec2{m->width, ENTRY_HEIGHT};
        Answer(1);
    }

private:
    // The bar behind the entry and the color of its name change together. The bar gets its state
    // as a value, the name gets the address of its color.
    void Look(bool selected) {
        if (const FrameId sel = FrameGetChild(frameId, QUEST_ENTRY_CHILD_SELECTION))
            FrameSendMsg(sel, GM_SELECTION_MSG_SET_SELECTED, Payload(selected), nullptr);
        if (const FrameId name = FrameGetChild(frameId, QUEST_ENTRY_CHILD_NAME)) {
            const uint32_t color = selected ? QUEST_NAME_COLOR_SELECTED : QUEST_NAME_COLOR;
            FrameSendMsg(name, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
        }
    }
    void Refresh() {
        const FrameId name = FrameGetChild(frameId, QUEST_ENTRY_CHILD_NAME);
        if (!name)
            return;
        // The mission entry has a fixed text and no data to look up.
        if (m_tag.type != QUEST_TYPE_CHALLENGE) {
            CtlTextMlSetCodedText(name, TextEncode(TEXT_MISSION_ENTRY));
            return;
        }
        const CharQuestInfo info = InfoOf(m_tag.code);
        const std::wstring  coded = info.name ? info.name : L"";
        // With flag 0x2 the quest's coded name becomes a parameter of text 1121; without it the
        // name is set as it is. A null name was turned into an empty string above.
        if (info.flags & FLAG_NAME_IN_TEXT)
            CtlTextMlSetCodedText(name, TextEncodeParams(TEXT_NAME_WRAP, TEXT_PARAM_CODED1, coded.c_str(), 0));
        else
            CtlTextMlSetCodedText(name, coded.c_str());
    }

    QuestTag m_tag = QUEST_TAG_NONE;
};

}  // namespace questlog

// These procs tie the levels together: the log's view names QuestListProc as its page, List adds
// groups with QuestGroupProc, and Group adds entries with QuestEntryProc.
int32_t QuestLogProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questlog::Log>(hdr, payload, reply);
}
int32_t QuestListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questlog::List, CtlFrameListProc>(hdr, payload, reply);
}
int32_t QuestGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questlog::Group>(hdr, payload, reply);
}
int32_t QuestEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<questlog::Entry>(hdr, payload, reply);
}
