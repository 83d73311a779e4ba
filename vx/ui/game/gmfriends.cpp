/*
 * Shows the friends window as nested frames: Friends holds either the list Panel or a
 * re-authentication frame, the Panel holds a Status row and the Groups, and a Group holds Entry
 * rows. Changes of the friend table reach the Panel as UI messages and go down to the Groups as
 * control messages. User input goes up as notifications: a Group carries out the actions of its
 * entries, the Panel adds the names typed into a Group. Group indexes and entry kinds both index
 * KINDS, and which groups are open is kept in s_expansion, outside the frames.
 */
#include "vx/ui/game/gmfriends.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/chat/ctfilter.h"
#include "vx/comm/commcli.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/friend/friendapi.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/hud/gmcharaction.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uireauth.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

#include <string>

namespace {

// Carries a plain string as its parameter, so names can go where a coded text is expected.
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_HINT_FRIEND = 497, TEXT_HINT_IGNORED = 498;
constexpr uint32_t TEXT_STATUS_LABEL = 490, TEXT_NAME_AND_CHARACTER = 489, TEXT_MAP_SUFFIX = 2067;
constexpr uint32_t TEXT_RENAME_OK = 445, TEXT_RENAME_CANCEL = 444, TEXT_RENAME_OLD = 87531, TEXT_RENAME_NEW = 87532;
// Runs parallel to the table in FriendsStatusOfIndex: index 1 shows text 491 and sets status 3.
// Reorder both, and FriendsIndexOfStatus, together.
constexpr uint32_t STATUS_TEXTS[FRIEND_STATUSES] = {494, 491, 492, 493};  // by list index
// A 0 means that the entry gets no status child.
constexpr uint32_t STATUS_SHOWN_TEXT[FRIEND_STATUSES] = {0, 0, 496, 495};  // by status

// The low six bits go to the action child as they are, the double click bit among them; the two
// high bits pick the add edit of a group. Flags 0x6D thus mean actions 0x2D, double click and an
// edit for friends.
constexpr uint32_t FLAG_DOUBLE_CLICK = 0x01, FLAG_ADD_FRIEND = 0x40, FLAG_ADD_IGNORED = 0x80, ACTION_MASK = 0x3F;
constexpr uint32_t COLOR_HOVER = 0xFFFFF5DF, COLOR_TEXT = 0xFFF0F0F0, COLOR_OWN_NAME = 0xFFFFEAB8;
constexpr uint32_t COLOR_ERROR = 0xFFFC423B;
constexpr uint32_t CONTENT_STYLE = 128, VIEW_STYLE = 0x20080, EDIT_STYLE = 0x92E000, RENAME_STYLE = 48;
constexpr uint32_t OK_STYLE = 0x224000, CANCEL_STYLE = 0x222000, OLD_STYLE = 0x200000, NEW_STYLE = 0x220000;
constexpr uint32_t ERROR_STYLE = 0x300;
// The labels' texts come after the dialog is first laid out: each arrival
// lays it out again, or the labels keep no height.
constexpr uint32_t LABEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE;
constexpr int32_t  OWN_NAME_TEXT_STYLE = 8;
constexpr float    RENAME_WIDTH = 250;

// Kind table: the group's item code and title, the flag word, the name colour.
struct Kind {
    // The item code in the Panel's list; 0 means that no group shows the kind.
    int32_t  groupItem;
    uint32_t title;
    uint32_t flags;
    uint32_t color;
};
// Rows follow the numbers FriendsEntryKind returns: friend online, friend not online, ignored, the
// two local categories, other. A group's index is also its row, so the order here is the order in
// the window.
constexpr Kind KINDS[] = {
    {2, 486, 0x6D, 0xFFFFEAB8}, {3, 487, 0x2C, 0xFFA0A0A0}, {4, 488, 0xB2, 0xFFF0F0F0},
    {5, 59771, 0x0B, 0xFFF0F0F0}, {6, 59772, 0x0B, 0xFFF0F0F0}, {0, 0, 0x03, 0xFFF0F0F0},
};
constexpr uint32_t KIND_OTHER = 5;

// Control messages of a group and an entry.
constexpr uint32_t GROUP_MSG_ADD = 70, GROUP_MSG_ENABLE = 71, GROUP_MSG_REMOVE = 72, GROUP_MSG_RESET = 73;
// Shares its number with GROUP_MSG_ADD without a clash, as one goes to entries and the other to
// groups.
constexpr uint32_t ENTRY_MSG_GET_NAME = 70;
// Both are 6, but a name goes from a group to the Panel and an action from an entry to its group,
// so no receiver gets both.
constexpr uint32_t NOTIFY_NAME = 6, NOTIFY_ACTION = 6;

// One bit per group index, set while open; at first all are. It outlives the window, so a reopened
// list has the same groups open.
uint32_t s_expansion = (1u << FRIENDS_GROUPS) - 1;

// Status 0 counts as not online, as does an unknown one.
bool Online(uint32_t status) { return status != 0 && status != FRIEND_STATUS_UNKNOWN; }

// A record by id without the getter's assertion: the table may have moved on.
const FriendRecord* RecordOf(uint32_t friendId) {
    // The walk starts at cursor 0 and FriendGetNext moves it on; an id that is gone gives null,
    // which callers have to check.
    uint32_t cursor = 0;
    while (const FriendRecord* r = FriendGetNext(&cursor))
        if (r->friendId == friendId)
            return r;
    return nullptr;
}

// The array has one zeroed character more than the edit may fill, so a name of full length still
// ends in a zero. Without an edit the text is empty.
std::wstring EditText(FrameId edit) {
    wchar_t text[FRIEND_NAME_CHARS + 1] = {};
    if (edit)
        CtlEditGetText(edit, FRIEND_NAME_CHARS, text);
    return text;
}

void ShowChild(FrameId child, bool show) {
    if (child)
        FrameShow(child, show ? 1 : 0);
}

// Stacks the shown children of codes top to bottom at the full width: the
// height used.  With a top (the frame's height; frame points run up from
// its bottom) it also places them, the first at the top.
template <unsigned N>
float Stack(FrameId parent, const int32_t (&codes)[N], float width, float top = -1) {
    // The distance from the top. Children of 20 and 24 units with a hidden one between them give
    // 44: hidden and missing children take no room.
    float y = 0;
    for (int32_t code : codes) {
        const FrameId child = FrameGetChild(parent, code);
        if (!child || !FrameIsShown(child))
            continue;
        const float h = FrameMeasure(child, {width, 0}).y;
        // A top of -1 only measures, so the same walk serves both passes and the two cannot
        // disagree.
        if (top >= 0)
            UiCtlPlaceDown(child, top, 0, y, {width, h});
        y += h;
    }
    return y;
}

// ---- the entry ----

class Entry : public UiCtlArranged {
public:
    // The kind is fixed here. A change of status or category therefore needs a new entry, which
    // the Panel makes by removing the old one and adding the record again.
    void OnCreate(const FrameMsgCreate* create) override {
        const FriendRecord* r = create ? (const FriendRecord*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(r, "msg.createParam"))
            return;
        m_kind = FriendsEntryKind(r->category, r->status);
        // A copy, because the friend table may change while the entry lives.
        m_name = r->friendName;
        const FrameId id = frameId;
        const uint32_t flags = KINDS[m_kind].flags;
        // Lives on the stack, so the action child can use it only while FrameCreate runs.
        const GmCharActionCreate action = {flags & ACTION_MASK, r->friendName};
        FrameCreate(id, 0, FRIENDS_ENTRY_CHILD_ACTION, GmCharActionProc, (uintptr_t)&action, nullptr);
        if (const FrameId name = FrameCreate(id, 0, FRIENDS_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(name, NameText(*r));
            CtlTextSetColor(name, KINDS[m_kind].color);
            FrameSetMouseFlags(name, 0, ~0u);
        }
        // The range check comes first: a status past the table reads as 0 and shows nothing.
        const uint32_t status = r->status < FRIEND_STATUSES ? STATUS_SHOWN_TEXT[r->status] : 0;
        if (status)
            if (const FrameId text = FrameCreate(id, 0, FRIENDS_ENTRY_CHILD_STATUS, CtlTextProc, 0, nullptr)) {
                CtlTextSetCodedText(text, TextEncode(status));
                CtlTextSetColor(text, COLOR_TEXT);
                FrameSetMouseFlags(text, 0, ~0u);
            }
        FrameMsgSubscribe(id, FRAME_MSG_HOVER_CHANGED);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        // The answer points into m_name, which does not change after creation, so it holds as long
        // as the entry does.
        if (msgId == ENTRY_MSG_GET_NAME && reply) {
            *(const wchar_t**)reply = m_name.c_str();
            *answered = true;
        }
        return 0;
    }
    void OnHoverChanged(const FrameId* ids) override {
        const FrameId under = ids ? ids[0] : 0;
        // The frame under the mouse is usually a child of the entry, hence the test by ancestry.
        // The colour is set only when the state turns.
        const bool    over = under && FrameIsAncestor(frameId, under);
        if (over != m_over)
            if (const FrameId name = FrameGetChild(frameId, FRIENDS_ENTRY_CHILD_NAME))
                CtlTextSetColor(name, over ? COLOR_HOVER : KINDS[m_kind].color);
        m_over = over;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // Friends not online and ignored names lack the flag, so a double click does nothing
        // there.
        if (mouse && mouse->button == 0 && mouse->doubleClick && (KINDS[m_kind].flags & FLAG_DOUBLE_CLICK))
            FrameNotify(frameId, NOTIFY_ACTION, FRIENDS_ACTION_WHISPER, 0);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->notifyId == FRAME_NOTIFY_SIZE) {
            // A text decoded after the entry was placed: the name gives the
            // status its room.
            ++m_sizeChanges;
            // The raised count makes Arrange measure the children again; the new layout alone
            // would reuse the old sizes.
            FrameInvalidateLayout(frameId);
        }
        else if (notify->controlId == FRIENDS_ENTRY_CHILD_ACTION && notify->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
            FrameNotify(frameId, NOTIFY_ACTION, notify->notifyData, 0);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 1, 0, 1}); }

private:
    // The friend name; for the local and other kinds with the character
    // name when it differs, and the map where the friend is.
    const wchar_t* NameText(const FriendRecord& r) {
        // Kind 1 is a friend not online, kind 2 an ignored name: neither shows a character or a
        // map.
        const bool plain = m_kind == 1 || m_kind == 2;
        if (!plain && r.characterName[0] && StrCmp(r.characterName, r.friendName) != 0)
            TextEncodeParamsToBuffer(&m_coded, TEXT_NAME_AND_CHARACTER, TEXT_PARAM_STR1, r.friendName, TEXT_PARAM_STR1 + 1,
                                     r.characterName, 0);
        else
            TextEncodeParamsToBuffer(&m_coded, TEXT_LITERAL, TEXT_PARAM_STR1, r.friendName, 0);
        // A map past the table has no name to show.
        if (!plain && r.mapId && r.mapId < CONST_MAPS)
            if (const MissionClientData* map = ConstMissionGetClientData(r.mapId))
                TextAppendParamsToBuffer(&m_coded, TEXT_MAP_SUFFIX, TEXT_PARAM_STR1, L"", TEXT_PARAM_CODED1,
                                         TextEncode(map->nameText), 0);
        // Points into m_coded, which the next call overwrites, so the caller uses it at once.
        return m_coded.Ptr();
    }
    // Serves measuring and placing. The height is the larger of the action's and the name's; the
    // status does not count and is centred in it.
    float Arrange(float width, bool place) override {
        const FrameId id = frameId;
        const FrameId action = FrameGetChild(id, FRIENDS_ENTRY_CHILD_ACTION);
        const FrameId status = FrameGetChild(id, FRIENDS_ENTRY_CHILD_STATUS);
        const FrameId name = FrameGetChild(id, FRIENDS_ENTRY_CHILD_NAME);
        // The nested lists measure an entry several times a pass; the
        // children's sizes hold until one of them reports a new size.
        if (!m_sized || m_sizedAt != m_sizeChanges) {
            // Measuring may itself make a child report a new size. With the count from before,
            // such a report leaves m_sizedAt behind and the next pass measures again.
            const uint32_t before = m_sizeChanges;
            m_action = action ? FrameMeasureUnbounded(action) : Vec2{0, 0};
            m_status = status ? FrameMeasureUnbounded(status) : Vec2{0, 0};
            m_nameHeight = name ? FrameMeasureUnbounded(name).y : 0;
            // Sizes are kept only if the entry is still valid after its children were measured.
            m_sized = FrameIsValid(id) != 0;
            m_sizedAt = before;
        }
        const Vec2  a = m_action, s = m_status;
        const float height = fmaxf(a.y, m_nameHeight);
        if (place) {
            // Filled from the right: at width 200, with an action of 20 and a status of 50, the
            // action starts at 180, the status at 130, and the name gets the 130 units before it.
            // Too narrow a row gives the name width 0, not a negative one.
            if (action)
                FrameSetRect(action, {width - a.x, 0}, a);
            if (status)
                FrameSetRect(status, {width - a.x - s.x, (height - s.y) / 2}, s);
            if (name)
                FrameSetRect(name, {0, 0}, {fmaxf(width - a.x - s.x, 0), height});
        }
        return height;
    }

    // Row of KINDS.
    uint32_t        m_kind = KIND_OTHER;
    std::wstring    m_name;
    TArray<wchar_t> m_coded;
    bool            m_over = false;
    // The children's measures, taken while m_sizeChanges was m_sizedAt.
    bool            m_sized = false;
    uint32_t        m_sizeChanges = 0, m_sizedAt = 0;
    Vec2            m_action = {0, 0}, m_status = {0, 0};
    float           m_nameHeight = 0;
};

// Entries by friend name, A-Z folded.
int ByName(FrameId a, FrameId b) {
    // The empty names stand in for an entry that does not answer, so the comparison has two
    // strings in any case.
    const wchar_t *na = L"", *nb = L"";
    FrameSendMsg(a, ENTRY_MSG_GET_NAME, nullptr, &na);
    FrameSendMsg(b, ENTRY_MSG_GET_NAME, nullptr, &nb);
    // 1 when a belongs after b, otherwise 0, also for equal names; it is not a three-way result.
    return StrCmpI(na ? na : L"", nb ? nb : L"") > 0;
}

// ---- the group ----

class Group : public UiCtlArranged {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter is the index itself, not a pointer. Without a create record the index is
        // out of range and the check below ends the creation.
        m_index = create ? (uint32_t)create->createParam : FRIENDS_GROUPS;
        if (!ALWAYS_TEXT(m_index < FRIENDS_GROUPS, "groupIndex < FRIEND_GROUPS"))
            return;
        const FrameId id = frameId;
        const Kind&   kind = KINDS[m_index];
        const UiGroupHeaderCreate header = {TextEncode(kind.title)};
        // The header starts with the state remembered in s_expansion; later changes come from the
        // header's own notification.
        if (const FrameId h = FrameCreate(id, 0, FRIENDS_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header,
                                          nullptr))
            FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)(Open() ? 1 : 0), nullptr);
        const struct {
            uint32_t flag;
            int32_t  code;
            uint32_t hint;
        } edits[] = {{FLAG_ADD_FRIEND, FRIENDS_GROUP_CHILD_ADD_FRIEND, TEXT_HINT_FRIEND},
                     {FLAG_ADD_IGNORED, FRIENDS_GROUP_CHILD_ADD_IGNORED, TEXT_HINT_IGNORED}};
        // With the present table group 0 gets the friend edit, group 2 the ignored one and the
        // others none.
        for (const auto& e : edits)
            if (kind.flags & e.flag)
                if (const FrameId edit = FrameCreate(id, EDIT_STYLE, e.code, UiCtlEditProc, 0, nullptr)) {
                    CtlEditSetHint(edit, TextEncode(e.hint));
                    CtlEditSetMaxChars(edit, FRIEND_NAME_CHARS);
                }
        // The order is set while the list is still empty, so it applies from the first entry on.
        if (const FrameId list = FrameCreate(id, 0, FRIENDS_GROUP_CHILD_LIST, CtlFrameListProc, 0, nullptr))
            CtlFrameListSetSortHandler(list, ByName);
        // Comes last, as it looks at the children. A new group has no entries yet, so only one
        // with an add edit shows at first.
        Apply();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case GROUP_MSG_ADD: Add((const FriendRecord*)payload); break;
        // The payload is a flag here, not a pointer. Apply has to follow, because a disabled edit
        // is hidden.
        case GROUP_MSG_ENABLE:
            for (int32_t code : {FRIENDS_GROUP_CHILD_ADD_FRIEND, FRIENDS_GROUP_CHILD_ADD_IGNORED})
                if (const FrameId edit = FrameGetChild(frameId, code))
                    FrameEnable(edit, payload ? 1 : 0);
            Apply();
            break;
        case GROUP_MSG_REMOVE:
            // The Panel sends a removal to all groups without knowing which one has the friend, so
            // a missing item is normal.
            if (const FrameId list = List(); list && CtlFrameListGetItemFrameId(list, (int32_t)(uintptr_t)payload))
                CtlFrameListRemoveItem(list, (int32_t)(uintptr_t)payload);
            Apply();
            break;
        case GROUP_MSG_RESET: Reset(payload != nullptr); break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        switch (notify->controlId) {
        case FRIENDS_GROUP_CHILD_HEADER:
            if (notify->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
                // Changes this group's bit alone; Apply then reads it through Open.
                s_expansion = notify->notifyData ? (s_expansion | Bit()) : (s_expansion & ~Bit());
                Apply();
            }
            break;
        case FRIENDS_GROUP_CHILD_ADD_FRIEND:
        case FRIENDS_GROUP_CHILD_ADD_IGNORED: EditNotify(notify->frameId, notify->notifyId); break;
        case FRIENDS_GROUP_CHILD_LIST:
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->notifyData) {
                // The list wraps the entry's notification in its own. The inner control id is the
                // item's code, which Add set to the friend id.
                const FrameMsgNotify* item = (const FrameMsgNotify*)notify->notifyData;
                if (item->notifyId == NOTIFY_ACTION)
                    Action((uint32_t)item->controlId, (uint32_t)item->notifyData);
            }
            break;
        default: break;
        }
    }

private:
    uint32_t Bit() const { return 1u << m_index; }
    bool     Open() const { return (s_expansion & Bit()) != 0; }
    FrameId  List() const { return FrameGetChild(frameId, FRIENDS_GROUP_CHILD_LIST); }
    float    Arrange(float width, bool place) override { return Stack(frameId, PARTS, width, place ? Top() : -1); }
    // The order from top to bottom. The rename dialog is a child too but not listed, so it takes
    // no room in the group.
    static constexpr int32_t PARTS[] = {FRIENDS_GROUP_CHILD_HEADER, FRIENDS_GROUP_CHILD_ADD_FRIEND,
                                        FRIENDS_GROUP_CHILD_ADD_IGNORED, FRIENDS_GROUP_CHILD_LIST};
    // Every item but the header shows while enabled and the group open; the
    // group shows while it has entries or an enabled add edit.
    void Apply() {
        const FrameId id = frameId;
        bool          anyEdit = false;
        for (int32_t code : {FRIENDS_GROUP_CHILD_ADD_FRIEND, FRIENDS_GROUP_CHILD_ADD_IGNORED, FRIENDS_GROUP_CHILD_LIST})
            if (const FrameId child = FrameGetChild(id, code)) {
                // Enabled and shown are separate states: the edit's enabled state survives closing
                // the group, so opening it again shows the right children.
                const bool enabled = FrameIsEnabled(child) != 0;
                ShowChild(child, enabled && Open());
                if (code != FRIENDS_GROUP_CHILD_LIST && enabled)
                    anyEdit = true;
            }
        const FrameId list = List();
        // A closed group with entries keeps its header and can be opened again. One without
        // entries disappears when its edit is disabled at the limit.
        FrameShow(id, (list && !CtlFrameListIsEmpty(list)) || anyEdit ? 1 : 0);
        // The page measures the group again: its height follows its entries.
        FrameInvalidateSize(id);
        FrameInvalidateLayout(id);
    }
    void Add(const FriendRecord* r) {
        const FrameId list = List();
        if (!r || !list)
            return;
        // The friend id doubles as the item code, which lets removals and actions find the entry.
        const int32_t code = (int32_t)r->friendId;
        // An entry reads its record only on creation, so an existing one is replaced; this also
        // keeps a friend from showing twice.
        if (CtlFrameListGetItemFrameId(list, code))
            CtlFrameListRemoveItem(list, code);
        CtlFrameListAddItem(list, 0, code, FriendsEntryProc, (uintptr_t)r);
        Apply();
    }
    void Reset(bool clear) {
        for (int32_t code : {FRIENDS_GROUP_CHILD_ADD_FRIEND, FRIENDS_GROUP_CHILD_ADD_IGNORED}) {
            const FrameId edit = FrameGetChild(frameId, code);
            if (!edit)
                continue;
            // Undoes the disabling in EditNotify, whatever the limits say; the Panel applies those
            // afterwards.
            FrameEnable(edit, 1);
            // After a failed request the text stays for the user to correct. Otherwise it is
            // emptied, and the focus is given up if this edit has it.
            if (clear) {
                CtlEditSetText(edit, L"");
                if (CtlEditGetFocus() == edit)
                    FrameSetFocus(0);
            }
        }
        Apply();
    }
    void EditNotify(FrameId edit, uint32_t notifyId) {
        if (notifyId == CTL_EDIT_NOTIFY_ENTER) {
            std::wstring text = EditText(edit);
            if (text.empty())
                return;
            wchar_t name[FRIEND_NAME_CHARS] = {};
            StrCopy(name, text.c_str(), FRIEND_NAME_CHARS);
            GmNameNormalize(name);
            // Checked again, since a text that was not empty may have nothing left after
            // normalizing.
            if (!name[0])
                return;
            // Disabled until the Panel resets it, so no second name goes out meanwhile. This must
            // come before the notification: for a friend already in the category the Panel resets
            // the edit within the call, and disabling it afterwards would lock it.
            FrameEnable(edit, 0);
            // The name is on the stack and valid only during the notification.
            FrameNotify(frameId, NOTIFY_NAME, (uintptr_t)name, 0);
        } else if (notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
            CtlEditSetText(edit, L"");
            if (CtlEditGetFocus() == edit)
                FrameSetFocus(0);
        } else if (notifyId == CTL_EDIT_NOTIFY_TAB) {
            if (CtlEditGetFocus() == edit)
                FrameSetFocus(0);
        }
    }
    void Action(uint32_t friendId, uint32_t action) {
        // The entry sends an id, not a record, so the record is looked up at the time of the
        // action.
        const FriendRecord* r = RecordOf(friendId);
        if (!ALWAYS_TEXT(r, "data"))
            return;
        switch (action) {
        // Addressed by the character name, unlike the entry's title, which leads with the friend
        // name.
        case FRIENDS_ACTION_WHISPER: UiMsgBroadcast<UI_MSG_WHISPER_TO>(r->characterName); break;
        case FRIENDS_ACTION_TO_FRIENDS: FriendSetCategory(friendId, FRIEND_CATEGORY_FRIEND); break;
        case FRIENDS_ACTION_TO_IGNORED: FriendSetCategory(friendId, FRIEND_CATEGORY_IGNORED); break;
        case FRIENDS_ACTION_REMOVE:
        case FRIENDS_ACTION_REMOVE_IGNORED: FriendRemove(friendId); break;
        case FRIENDS_ACTION_RENAME:
            // One dialog per group: choosing rename again replaces the open one, and both use the
            // same child code.
            if (const FrameId old = FrameGetChild(frameId, FRIENDS_GROUP_CHILD_RENAME))
                FrameDestroy(old);
            FrameCreate(frameId, RENAME_STYLE, FRIENDS_GROUP_CHILD_RENAME, FriendsRenameProc, (uintptr_t)r, nullptr);
            break;
        default: LogMsg(LOG_WARNING, "Friends: action %u of friend %u is none of the list's", action, friendId); break;
        }
    }

    // Out of range until OnCreate accepts an index.
    uint32_t m_index = FRIENDS_GROUPS;
};

// ---- the status panel ----

class Status : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId name = FrameCreate(id, 0, FRIENDS_STATUS_CHILD_NAME, CtlTextProc, 0, L"CharName")) {
            // Without a name the text is empty.
            const wchar_t* own = CharCliPlayerGetName(MissionCliGetPlayerId());
            CtlTextSetCodedText(name, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, own ? own : L"", 0));
            CtlTextSetColor(name, COLOR_OWN_NAME);
            FrameSetTextStyle(name, OWN_NAME_TEXT_STYLE);
        }
        if (const FrameId label = FrameCreate(id, 0, FRIENDS_STATUS_CHILD_LABEL, CtlTextProc, 0, L"StatusLabel"))
            CtlTextSetCodedText(label, TextEncode(TEXT_STATUS_LABEL));
        if (const FrameId list = FrameCreate(id, 0, FRIENDS_STATUS_CHILD_LIST, UiCtlDropListProc, 0, L"StatusList")) {
            // Adding in table order makes the position in the list the index that
            // FriendsStatusOfIndex expects.
            for (uint32_t text : STATUS_TEXTS)
                CtlDropListAddItem(list, TextEncode(text), 0);
            const int32_t index = FriendsIndexOfStatus(FriendGetPlayerStatus());
            // For a status without an index (-1) nothing is selected.
            if (index >= 0)
                CtlDropListSetSelection(list, (uint32_t)index);
        }
        if (FrameIsValid(id))
            FrameApplyForm(id, L"FriendsListStatus");
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        // The range check also drops a notification that carries no valid index.
        if (notify && notify->controlId == FRIENDS_STATUS_CHILD_LIST && notify->notifyId == CTL_DROPLIST_NOTIFY_SELECTED &&
            notify->notifyData < FRIEND_STATUSES)
            FriendSetPlayerStatus(FriendsStatusOfIndex((uint32_t)notify->notifyData));
    }
};

// ---- the list panel ----

class Panel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The view makes a frame list as its page; the status row and the groups become items of
        // that list, not children of the Panel.
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        if (!FrameCreate(id, VIEW_STYLE, FRIENDS_PANEL_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr))
            return;
        const FrameId list = Page();
        if (!list)
            return;
        CtlFrameListAddItem(list, 0, FRIENDS_ITEM_STATUS, FriendsStatusProc, 0);
        // The groups have to exist before the records are added, because Add drops a record whose
        // group item is missing.
        for (uint32_t group = 0; group < FRIENDS_GROUPS; ++group)
            CtlFrameListAddItem(list, 0, FRIENDS_ITEM_GROUP_FIRST + (int32_t)group, FriendsGroupProc, group);
        uint32_t cursor = 0;
        while (const FriendRecord* r = FriendGetNext(&cursor))
            Add(r);
        UiMsgSubscribe<UI_MSG_FRIEND_ADDED>(id);
        UiMsgSubscribe<UI_MSG_FRIEND_REQUEST_FAILED>(id);
        UiMsgSubscribe<UI_MSG_FRIEND_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_FRIEND_CHANGED>(id);
        // Needs the groups and the filled table: a list already at its limit starts without its
        // add edit.
        Limits();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // Reset enables the add edits again and then applies the limits.
        if (const FriendRecord* added = UiMsgPayload<UI_MSG_FRIEND_ADDED>(msgId, payload)) {
            // The edits are cleared because the request is done.
            Add(added);
            Reset(true);
        } else if (msgId == UI_MSG_FRIEND_REQUEST_FAILED) {
            // Keeps the typed name, as nothing was added.
            Reset(false);
        } else if (const UiMsgFriendId* removed = UiMsgPayload<UI_MSG_FRIEND_REMOVED>(msgId, payload)) {
            RemoveEverywhere(removed->friendId);
            Reset(true);
        } else if (const UiMsgFriendChanged* changed = UiMsgPayload<UI_MSG_FRIEND_CHANGED>(msgId, payload)) {
            if (changed->record) {
                // A change of status or category may move the friend to another group, and the
                // record no longer tells the old one. It is therefore removed from all groups
                // before it is added to the new one.
                RemoveEverywhere(changed->record->friendId);
                Add(changed->record);
            }
            Reset(true);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify || notify->controlId != FRIENDS_PANEL_CHILD_VIEW || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !notify->notifyData)
            return;
        // The view hands on the list's notification, and the inner one comes from the item. Its
        // control id is the group's item code, which AddName turns into a category.
        const FrameMsgNotify* item = (const FrameMsgNotify*)notify->notifyData;
        if (item->controlId >= FRIENDS_ITEM_GROUP_FIRST && item->notifyId == NOTIFY_NAME && item->notifyData)
            AddName(item->controlId, (const wchar_t*)item->notifyData);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId view = FrameGetChild(frameId, FRIENDS_PANEL_CHILD_VIEW); view && layout)
            FrameSetRect(view, {0, 0}, {layout->width, layout->height});
    }

private:
    // The page belongs to the view and has to be asked for; 0 when the view is missing, which
    // callers check.
    FrameId Page() const {
        FrameId page = 0;
        if (const FrameId view = FrameGetChild(frameId, FRIENDS_PANEL_CHILD_VIEW))
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    FrameId GroupItem(int32_t code) const {
        const FrameId page = Page();
        return page ? CtlFrameListGetItemFrameId(page, code) : 0;
    }
    void ToGroups(uint32_t msgId, uintptr_t value) {
        for (uint32_t group = 0; group < FRIENDS_GROUPS; ++group)
            if (const FrameId g = GroupItem(FRIENDS_ITEM_GROUP_FIRST + (int32_t)group))
                FrameSendMsg(g, msgId, (const void*)value, nullptr);
    }
    void Add(const FriendRecord* r) {
        // Code 0 marks a category that no group shows, so such a record is left out.
        if (const int32_t code = FriendsGroupItemOf(r->category, r->status))
            if (const FrameId g = GroupItem(code))
                FrameSendMsg(g, GROUP_MSG_ADD, r, nullptr);
    }
    void RemoveEverywhere(uint32_t friendId) { ToGroups(GROUP_MSG_REMOVE, friendId); }
    void Limits() {
        // At the limit itself the edit is already disabled. Online and other friends share one
        // count, though they are in two groups.
        const bool friends = FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_MAX_FRIENDS;
        const bool ignored = FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIENDS_MAX_IGNORED;
        for (uint32_t group = 0; group < FRIENDS_GROUPS; ++group) {
            const uint32_t flags = KINDS[group].flags;
            if (!(flags & (FLAG_ADD_FRIEND | FLAG_ADD_IGNORED)))
                continue;
            // A group with the friend flag follows the friends' limit, otherwise the ignored
            // names' limit; no row of KINDS has both flags.
            const bool enabled = (flags & FLAG_ADD_FRIEND) ? friends : ignored;
            if (const FrameId g = GroupItem(FRIENDS_ITEM_GROUP_FIRST + (int32_t)group))
                FrameSendMsg(g, GROUP_MSG_ENABLE, (const void*)(uintptr_t)(enabled ? 1 : 0), nullptr);
        }
    }
    void Reset(bool clear) {
        for (uint32_t group = 0; group < FRIENDS_GROUPS; ++group)
            if (KINDS[group].flags & (FLAG_ADD_FRIEND | FLAG_ADD_IGNORED))
                if (const FrameId g = GroupItem(FRIENDS_ITEM_GROUP_FIRST + (int32_t)group))
                    FrameSendMsg(g, GROUP_MSG_RESET, (const void*)(uintptr_t)(clear ? 1 : 0), nullptr);
        // Must come after the loop: GROUP_MSG_RESET enables the edits without looking at the
        // counts, so a full list would keep its edit.
        Limits();
    }
    void AddName(int32_t groupItem, const wchar_t* name) {
        uint32_t category = FRIEND_CATEGORY_NONE;
        switch (groupItem) {
        // Online and not online are two groups of one category. The codes are the groupItem values
        // of KINDS and must change with them.
        case 2:
        case 3: category = FRIEND_CATEGORY_FRIEND; break;
        case 4: category = FRIEND_CATEGORY_IGNORED; break;
        case 5: category = FRIEND_CATEGORY_LOCAL1; break;
        case 6: category = FRIEND_CATEGORY_LOCAL2; break;
        default: break;
        }
        if (!ALWAYS_TEXT(category != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE"))
            return;
        const FriendRecord* known = FriendFindByName(name);
        if (!known) {
            // A new friend's own name also stands in for the second name. The edit stays disabled
            // until the added or failed message arrives.
            FriendAdd(name, name, category);
            return;
        }
        // Already there: nothing will be reported, so the edit comes back now.
        if (known->category == category) {
            Reset(true);
            return;
        }
        // A known friend is moved, not added twice; here too the edit waits for the message that
        // reports the change.
        FriendSetCategory(known->friendId, category);
    }
};

// ---- the rename dialog ----

class Rename : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FriendRecord* r = create ? (const FriendRecord*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(r, "msg.createParam"))
            return;
        // The dialog keeps copies instead of the record, which may be gone or changed by the time
        // OK is clicked.
        StrCopy(m_name, r->friendName, FRIEND_NAME_CHARS);
        memcpy(m_guid, r->guid, sizeof(m_guid));
        const FrameId id = frameId;
        const struct {
            int32_t  code;
            uint32_t style;
            uint32_t text;
        } buttons[] = {{FRIENDS_RENAME_CHILD_OK, OK_STYLE, TEXT_RENAME_OK},
                       {FRIENDS_RENAME_CHILD_CANCEL, CANCEL_STYLE, TEXT_RENAME_CANCEL}};
        for (const auto& b : buttons)
            if (const FrameId button = FrameCreate(id, b.style, b.code, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(button, TextEncode(b.text));
        // There is no new name yet; Validate enables the button once the text passes.
        FrameEnable(FrameGetChild(id, FRIENDS_RENAME_CHILD_OK), 0);
        for (const auto& l : {std::pair<int32_t, uint32_t>{FRIENDS_RENAME_CHILD_OLD_LABEL, TEXT_RENAME_OLD},
                              std::pair<int32_t, uint32_t>{FRIENDS_RENAME_CHILD_NEW_LABEL, TEXT_RENAME_NEW}})
            if (const FrameId label = FrameCreate(id, LABEL_STYLE, l.first, CtlTextProc, 0, nullptr))
                CtlTextSetCodedText(label, TextEncode(l.second));
        if (const FrameId old = FrameCreate(id, OLD_STYLE, FRIENDS_RENAME_CHILD_OLD, UiCtlEditProc, 0, nullptr)) {
            // Shown in an edit for the same look as the new name, but read-only.
            CtlEditSetText(old, m_name);
            CtlEditSetReadOnly(old, true);
        }
        if (const FrameId edit = FrameCreate(id, NEW_STYLE, FRIENDS_RENAME_CHILD_NEW, UiCtlEditProc, 0, nullptr)) {
            CtlEditSetMaxChars(edit, FRIEND_NAME_CHARS);
            FrameSetFocus(edit);
        }
        if (const FrameId error = FrameCreate(id, ERROR_STYLE, FRIENDS_RENAME_CHILD_ERROR, CtlTextProc, 0, nullptr)) {
            CtlTextSetColor(error, COLOR_ERROR);
            // Hidden, so Arrange leaves out its row until ShowError shows it.
            FrameShow(error, 0);
        }
        if (FrameIsValid(id))
            UiMsgSubscribe<UI_MSG_FRIEND_RENAME_RESULT>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgFriendRenameResult* m = UiMsgPayload<UI_MSG_FRIEND_RENAME_RESULT>(msgId, payload);
        if (!m)
            return 0;
        const FrameId id = frameId;
        if (m->result == 0) {
            // Returns at once, as the members must not be used after the frame is destroyed.
            FrameDestroy(id);
            return 0;
        }
        // OK stays disabled: the same name would fail again, and Validate enables the button after
        // the next change of the text.
        FrameEnable(Child(FRIENDS_RENAME_CHILD_NEW), 1);
        FrameEnable(Child(FRIENDS_RENAME_CHILD_CANCEL), 1);
        const uint32_t text = CommCliGetErrorTextId(m->result);
        ShowError(text, m->friendName ? m->friendName : L"");
        // The error on show now comes from the result. Forgetting the old kind makes Validate
        // write its own text again instead of taking it for already shown.
        m_errorKind = 0;
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == FRIENDS_RENAME_CHILD_NEW && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Validate();
        else if (notify->controlId == FRIENDS_RENAME_CHILD_OK && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Submit();
        else if (notify->controlId == FRIENDS_RENAME_CHILD_CANCEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameDestroy(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->height);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The height comes from the same walk that places the children, so it fits what OnLayout
        // does with it.
        if (measure && measure->result)
            *measure->result = {RENAME_WIDTH, Arrange()};
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    ShowError(uint32_t text, const wchar_t* name) {
        if (const FrameId error = Child(FRIENDS_RENAME_CHILD_ERROR)) {
            // An error without a text id falls back to text 1, which takes no name.
            CtlTextSetCodedText(error, text ? TextEncodeParams(text, TEXT_PARAM_STR1, name, 0) : TextEncode(1));
            FrameShow(error, 1);
            // The error row takes room, so the buttons below it have to move.
            FrameInvalidateLayout(frameId);
        }
    }
    void Validate() {
        const FrameId edit = Child(FRIENDS_RENAME_CHILD_NEW), ok = Child(FRIENDS_RENAME_CHILD_OK);
        const std::wstring text = EditText(edit);
        wchar_t            clean[FRIEND_NAME_CHARS] = {};
        // The text id of what is wrong, or 0; clean receives the corrected name to compare with.
        const uint32_t     kind = FriendsRenameCheck(text.c_str(), clean);
        if (!kind) {
            CtlEditSetHighlights(edit, 0, nullptr);
            // A hidden error needs no new layout, which saves one for each ordinary keystroke.
            if (const FrameId error = Child(FRIENDS_RENAME_CHILD_ERROR); error && FrameIsShown(error)) {
                FrameShow(error, 0);
                FrameInvalidateLayout(frameId);
            }
            m_errorKind = 0;
            // An empty text may pass the check but is no name to send.
            FrameEnable(ok, text.empty() ? 0 : 1);
            return;
        }
        uint32_t marks[FRIEND_NAME_CHARS] = {};
        // At most one less than the array's length, because the last character of clean is its
        // ending zero, while the edit can hold FRIEND_NAME_CHARS characters.
        const unsigned count = (unsigned)text.size() < FRIEND_NAME_CHARS ? (unsigned)text.size() : FRIEND_NAME_CHARS - 1;
        // Compared position by position: if "a1b" comes back as "ab", the marks are 0, 1, 1, since
        // a character left out shifts those after it.
        for (unsigned i = 0; i < count; ++i)
            marks[i] = clean[i] != text[i] ? 1 : 0;
        CtlEditSetHighlights(edit, count, marks);
        FrameEnable(ok, 0);
        // The text for an invalid name is already on show; the marks and the button were brought
        // up to date before. A filtered name writes its text each time, as the name in it may have
        // changed.
        if (m_errorKind == FRIENDS_TEXT_INVALID && kind == FRIENDS_TEXT_INVALID)
            return;
        ShowError(kind, clean);
        m_errorKind = kind;
    }
    void Submit() {
        // Found by the GUID copied at creation. If the friend is gone, nothing is sent and the
        // dialog stays as it is.
        const FriendRecord* r = FriendFindByGuid(m_guid);
        if (!r)
            return;
        const std::wstring name = EditText(Child(FRIENDS_RENAME_CHILD_NEW));
        // Locked until the result arrives, so the name cannot be sent twice; a failure unlocks the
        // edit and Cancel in OnUiMsg.
        for (int32_t code : {FRIENDS_RENAME_CHILD_NEW, FRIENDS_RENAME_CHILD_OK, FRIENDS_RENAME_CHILD_CANCEL})
            FrameEnable(Child(code), 0);
        FriendRename(r->friendId, name.c_str());
    }
    // The column from the top down: its height; with a top (the frame's
    // height; frame points run up from its bottom) the children are placed.
    float Arrange(float top = -1) {
        const bool  place = top >= 0;
        float       y = 0;
        // Adds the gap only for a child that is shown, so a hidden row leaves no space behind.
        const auto  put = [&](int32_t code, float gapBefore) {
            const FrameId child = Child(code);
            if (!child || !FrameIsShown(child))
                return;
            y += gapBefore;
            const float h = FrameMeasure(child, {RENAME_WIDTH, 0}).y;
            if (place)
                UiCtlPlaceDown(child, top, 0, y, {RENAME_WIDTH, h});
            y += h;
        };
        put(FRIENDS_RENAME_CHILD_OLD_LABEL, 0);
        put(FRIENDS_RENAME_CHILD_OLD, 0);
        put(FRIENDS_RENAME_CHILD_NEW_LABEL, 10);
        put(FRIENDS_RENAME_CHILD_NEW, 0);
        const FrameId error = Child(FRIENDS_RENAME_CHILD_ERROR);
        if (error && FrameIsShown(error))
            put(FRIENDS_RENAME_CHILD_ERROR, 4);
        // The error row stands in for the space above the buttons. With labels of 16, edits of 24
        // and buttons of 20 the height is 90 + 15 + 20 = 125; with an error of 14 it is 90 + 4 +
        // 14 + 20 = 128.
        y += error && FrameIsShown(error) ? 0 : 15;
        const FrameId ok = Child(FRIENDS_RENAME_CHILD_OK), cancel = Child(FRIENDS_RENAME_CHILD_CANCEL);
        const Vec2    o = ok ? FrameMeasureUnbounded(ok) : Vec2{0, 0};
        const Vec2    c = cancel ? FrameMeasureUnbounded(cancel) : Vec2{0, 0};
        if (place) {
            // Cancel ends at the right edge and OK 5 units before it. As points run up from the
            // bottom, the button's own height is taken off too: top 125, y 105 and height 20 give
            // 0, the bottom edge.
            if (ok)
                FrameSetRect(ok, {RENAME_WIDTH - c.x - 5 - o.x, top - y - o.y}, o);
            if (cancel)
                FrameSetRect(cancel, {RENAME_WIDTH - c.x, top - y - c.y}, c);
        }
        return y + fmaxf(o.y, c.y);
    }

    wchar_t  m_name[FRIEND_NAME_CHARS] = {};
    uint8_t  m_guid[FRIEND_GUID_BYTES] = {};
    // The text id Validate last showed; 0 when there is none or the error came from a rename
    // result.
    uint32_t m_errorKind = 0;
};

// ---- the dialog ----

unsigned s_instanceCount;

// Swaps its content with the session: the list while friends are available, otherwise the frame to
// sign in again. It expects to be the one instance, which s_instanceCount checks.
class Friends : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The count is changed inside the check, so this needs a macro that evaluates its argument
        // in every build.
        ALWAYS_TEXT(!s_instanceCount++, "!s_instanceCount++");
        Content(LinksGet<UiLinks>().gcFriendsAvailable());
        if (FrameIsValid(frameId))
            FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
    }
    // The test before the decrement keeps a count of 0 from wrapping around.
    void OnDestroy() override { ALWAYS_TEXT(s_instanceCount && !--s_instanceCount, "!--s_instanceCount"); }
    void OnEvent(const FrameMsgAppEvent* event) override {
        // The size is checked before the data is read as a 32-bit flag; a shorter event is
        // ignored.
        if (event && event->sourceKey == 0 && event->code == FRIENDS_EVENT_SESSION && event->data &&
            event->bytes >= sizeof(uint32_t))
            Content(*(const uint32_t*)event->data != 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        for (int32_t code : {FRIENDS_CHILD_PANEL, FRIENDS_CHILD_REAUTH})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameSetRect(child, {0, 0}, {layout->width, layout->height});
    }

private:
    void Content(bool available) {
        const FrameId id = frameId;
        // Whatever is shown goes first, also when the state has not changed, so a new session
        // starts with a list built from the current table.
        for (int32_t code : {FRIENDS_CHILD_PANEL, FRIENDS_CHILD_REAUTH})
            if (const FrameId child = FrameGetChild(id, code))
                FrameDestroy(child);
        if (available)
            FrameCreate(id, CONTENT_STYLE, FRIENDS_CHILD_PANEL, FriendsListPanelProc, 0, nullptr);
        else
            UiReauthCreate(id, CONTENT_STYLE, FRIENDS_CHILD_REAUTH);
        // The new child has no rect until OnLayout gives it the full size.
        FrameInvalidateLayout(id);
    }
};

}  // namespace

// Maps a record to its row of KINDS. The status matters for friends alone: a friend with status 0
// is kind 1, group item 3, and moves to item 2 when online.
uint32_t FriendsEntryKind(uint32_t category, uint32_t status) {
    switch (category) {
    case FRIEND_CATEGORY_FRIEND: return Online(status) ? 0 : 1;
    case FRIEND_CATEGORY_IGNORED: return 2;
    case FRIEND_CATEGORY_LOCAL1: return 3;
    case FRIEND_CATEGORY_LOCAL2: return 4;
    default: return KIND_OTHER;
    }
}

int32_t FriendsGroupItemOf(uint32_t category, uint32_t status) {
    return KINDS[FriendsEntryKind(category, status)].groupItem;
}

// A kind past the table has no flags, hence no actions and no edits.
uint32_t FriendsKindFlags(uint32_t kind) { return kind <= KIND_OTHER ? KINDS[kind].flags : 0; }

uint32_t FriendsStatusOfIndex(uint32_t index) {
    // The inverse of the table in FriendsIndexOfStatus: index 1 is status 3, and status 3 is index
    // 1. An index past the list gives the unknown status.
    static const uint32_t statuses[FRIEND_STATUSES] = {1, 3, 2, 0};
    return index < FRIEND_STATUSES ? statuses[index] : FRIEND_STATUS_UNKNOWN;
}

int32_t FriendsIndexOfStatus(uint32_t status) {
    static const int32_t indexes[FRIEND_STATUSES] = {3, 0, 2, 1};
    // Callers must check for -1 before using the result as an index.
    return status < FRIEND_STATUSES ? indexes[status] : -1;
}

// Returns 0 for a usable name, otherwise the text id of the error. clean needs room for
// FRIEND_NAME_CHARS characters and is filled for the caller's marks.
uint32_t FriendsRenameCheck(const wchar_t* name, wchar_t* clean) {
    if (!ALWAYS(name) || !ALWAYS(clean))
        return FRIENDS_TEXT_INVALID;
    unsigned flags = 0;
    const unsigned failed = GmChatTextValidate(clean, name, FRIEND_NAME_CHARS, GcGetTerritory(), 1, &flags);
    // A name the validation had to alter counts as invalid too, even if it reported no failure:
    // the user has to type the final form.
    if (failed || StrCmp(clean, name) != 0)
        return FRIENDS_TEXT_INVALID;
    // The filter works on a copy, so a difference from clean tells that it changed something. The
    // filtered form then replaces clean, and the caller's marks fall on the changed characters.
    wchar_t filtered[FRIEND_NAME_CHARS];
    StrCopy(filtered, clean, FRIEND_NAME_CHARS);
    ChatFilterApply(filtered, 1);
    if (StrCmp(filtered, clean) != 0) {
        StrCopy(clean, filtered, FRIEND_NAME_CHARS);
        return FRIENDS_TEXT_FILTERED;
    }
    return 0;
}

uint32_t FriendsGetExpansion() { return s_expansion; }
// Bits beyond the groups are dropped. Groups that already exist do not hear of the new mask: they
// read it on creation and in Apply, so it is best set before the window opens.
void     FriendsSetExpansion(uint32_t mask) { s_expansion = mask & ((1u << FRIENDS_GROUPS) - 1); }

int32_t FriendsFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Friends>(hdr, payload, reply);
}
int32_t FriendsListPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Panel>(hdr, payload, reply);
}
int32_t FriendsGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Group>(hdr, payload, reply);
}
int32_t FriendsEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
int32_t FriendsStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Status>(hdr, payload, reply);
}
int32_t FriendsRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Unlike the other frames here, the dialog names CtlDefDlgProc as its second template
    // argument.
    return UiCtlInstanceProc<Rename, CtlDefDlgProc>(hdr, payload, reply);
}
