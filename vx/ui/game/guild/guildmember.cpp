// The guild roster's member rows: name and state (or how long the member has
// been offline), the menu of what the player may do to the member (each
// confirmed, then run as a guild transaction), a private chat on double
// click, and the member's tooltip.
#include "vx/ui/game/guild/guild.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/consttime.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uictlarranged.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

namespace {

// Bright marks a member who is present, grey one who is offline. An invited member's name gets
// neither and keeps the text control's own colour.
constexpr uint32_t COLOR_BRIGHT = 0xFFFFEAB8, COLOR_GREY = 0xFFA0A0A0;
constexpr int32_t  ROW_TEXT_STYLE = 16;
// Indexed by the member's status value. Index 0 is the only offline state, since the code treats
// any nonzero status as present.
constexpr uint32_t STATUS_TEXTS[] = {493, 494, 492, 491};
constexpr uint32_t STATUS_NAMES = sizeof(STATUS_TEXTS) / sizeof(STATUS_TEXTS[0]);
constexpr uint32_t STATUS_ONLINE = 1;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26;
constexpr uint32_t TEXT_TIP_TITLE = 8, TEXT_TIP_KEY = 559, TEXT_TIP_JOINED = 554, TEXT_TIP_INVITED = 553, TEXT_TIP_THIRD = 555;
constexpr uint32_t TEXT_TIP_STATE_ELAPSED = 38395, TEXT_TIP_STATE = 557;
constexpr uint32_t CONFIRM_STYLE = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_ICON_QUESTION;
// GuildMemberMenu hands out groups 0, 1 and 2, so 4 can stand for "no entry added yet" and keeps
// FillMenu from putting a separator above the first entry. A new group must not use this value.
constexpr uint32_t GROUP_NONE = 4;
constexpr uint32_t NOTIFY_ACTIVATE = 8;  // to the category: a double click
constexpr float    STATE_WIDTH = 100, STATE_GAP = 8, MENU_GAP = 2, LINE = 16;
constexpr uint32_t MENU_ART = 19;  // 32 x 16 cells in 64 x 32: 0 enabled, 2 disabled
constexpr uint32_t TIP_RIGHT_ANCHOR = 3, TIP_RIGHT_ALIGN = 12, TIP_LEFT_ANCHOR = 5, TIP_LEFT_ALIGN = 10;

const UiDropMenuToggleSkin s_menuSkin = {
    {}, {}, {}, {MENU_ART, {64, 32}, {0, 0}, {32, 16}, false}, {MENU_ART, {64, 32}, {0, 0}, {32, 16}, false}};
const UiDropMenuCreate s_menuCreate = {UiCtlDropMenuToggleProc, (uintptr_t)&s_menuSkin};

// Confirmation texts by command (0: none needed).
uint32_t ConfirmText(uint32_t command) {
    // The zero result also acts as a gate: Row::Command refuses a command that has no text here. A
    // command newly added to GuildMemberMenu therefore needs a case here too, or choosing it only
    // writes a warning to the log. The whisper is the exception, as Command handles it before
    // asking for a text.
    switch (command) {
    case GUILD_TRANSACTION_DEMOTE_OFFICER: return 608;
    case GUILD_TRANSACTION_MAKE_LEADER: return 609;
    case GUILD_TRANSACTION_LEADER_LEAVE: return 640;
    case GUILD_TRANSACTION_KICK_GUEST: return 611;
    case GUILD_TRANSACTION_KICK_MEMBER: return 613;
    case GUILD_TRANSACTION_LEAVE_GUILD: return 614;
    case GUILD_TRANSACTION_PROMOTE_OFFICER: return 615;
    case GUILD_TRANSACTION_CANCEL_MEMBER_INVITE: return 616;
    default: return 0;
    }
}
// These commands act on the player's own guild rather than on the member, so their texts and their
// transaction carry the guild's name or none, not the member's.
bool OnTheGuild(uint32_t command) {
    return command == GUILD_TRANSACTION_LEADER_LEAVE || command == GUILD_TRANSACTION_LEAVE_GUILD;
}

// A state from the server is bounded before it names a text: an unknown
// present state shows as online.
uint32_t StatusText(uint32_t status) { return STATUS_TEXTS[status < STATUS_NAMES ? status : STATUS_ONLINE]; }

// Callers pass the result straight on as a text parameter or transaction name, so no guild and no
// known name both give an empty string rather than null.
const wchar_t* GuildName() {
    const wchar_t* name = GuildCliGetPlayerGuildId() ? GuildCliGetName(0) : nullptr;
    return name ? name : L"";
}

// Ownership is decided by character name. While the player's own name is not known, no row counts
// as the player's own.
bool IsOwn(const GuildMember& member) {
    const wchar_t* own = GuildCliGetOwnName();
    return own && StrCmp(member.characterName, own) == 0;
}

// Whether the player's guild leads an alliance that holds another guild.
bool LeadsOthers() {
    if (!GuildCliIsAllianceLeader())
        return false;
    const uint32_t own = GuildCliGetPlayerGuildId();
    // The player's own guild is listed among the entries, or may be, so merely finding one proves
    // nothing; the first entry with a different id settles it.
    for (const GuildAllianceEntry* e = GuildCliAllianceGetNext(nullptr); e; e = GuildCliAllianceGetNext(e))
        if (e->guildId != own)
            return true;
    return false;
}

// A member by id without a word when it has gone: rows and tips may outlive
// their member by a message.
const GuildMember* MemberOf(uint32_t memberId) {
    // The lookup steps an iterator from the wanted id, and the result counts only if its index is
    // exactly that id; otherwise a neighbouring member could be taken for the one that left. Id 0
    // means no member and is not looked up.
    uint32_t cursor = memberId;
    const GuildMember* member = memberId ? GuildCliMemberGetNext(&cursor) : nullptr;
    return member && member->index == memberId ? member : nullptr;
}

FrameId CreateLine(FrameId parent, int32_t code, FrameProc proc) {
    const FrameId text = FrameCreate(parent, 0, code, proc, 0, nullptr);
    // The line takes no mouse input of its own, which leaves clicks and hovering to the row or tip
    // that holds it.
    if (text)
        FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// ---- the row ----

class Row : public UiCtlArranged {
public:
    // Builds the child controls from the member passed as the create parameter, then fills them
    // through Set. An invited member gets no state line, so later code must expect that child to
    // be absent.
    void OnCreate(const FrameMsgCreate* create) override {
        const GuildMember* member = create ? (const GuildMember*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(member, "msg.createParam"))
            return;
        const FrameId id = frameId;
        if (const FrameId name = CreateLine(id, GUILD_MEMBER_CHILD_NAME, CtlTextProc)) {
            FrameSetTextStyle(name, ROW_TEXT_STYLE);
            if (member->rank != GUILD_UI_RANK_INVITED)
                CtlTextSetColor(name, COLOR_BRIGHT);
        }
        if (member->rank != GUILD_UI_RANK_INVITED)
            if (const FrameId state = CreateLine(id, GUILD_MEMBER_CHILD_STATE, CtlTextProc)) {
                FrameSetTextStyle(state, ROW_TEXT_STYLE);
                CtlTextSetColor(state, COLOR_BRIGHT);
            }
        FrameCreate(id, 0, GUILD_MEMBER_CHILD_MENU, UiCtlDropMenuProc, (uintptr_t)&s_menuCreate, nullptr);
        // Creating children runs other code that may destroy this row. The id was copied to a
        // local so that this check need not read the object.
        if (!FrameIsValid(id))
            return;
        // Must be set before FrameSetTip, which is given this field's address and size;
        // Tip::OnCreate reads a member id from its create parameter.
        m_id = member->index;
        FrameSetTip(id, UI_TIP_STYLE_NARROW, GuildMemberTipProc, (uintptr_t)&m_id, sizeof(m_id));
        Set(*member);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 1, 0, 1}); }
    // Only the four roster messages set answered; others are left for the caller to handle.
    // GET_STATUS and GET_KEY reply from the cached key and do not look the member up again.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case GUILD_MEMBER_MSG_GET_STATUS:
            if (reply)
                *(uint32_t*)reply = m_key.status;
            break;
        case GUILD_MEMBER_MSG_SET:
            if (payload)
                Set(*(const GuildMember*)payload);
            break;
        // The payload is not a pointer here: the current time in milliseconds is carried in the
        // pointer value itself.
        case GUILD_MEMBER_MSG_REFRESH: State((uint32_t)(uintptr_t)payload, false); break;
        case GUILD_MEMBER_MSG_GET_KEY:
            // The reply is a pointer into this row, not a copy, so it lasts no longer than the
            // row, and its contents change with the next Set or State.
            if (reply)
                *(const GuildMemberSortKey**)reply = &m_key;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // What the menu offers depends on the player's own rank and on the guild, not just on the
        // member, so it is worked out again here. The texts are left alone.
        if (msgId == UI_MSG_GUILD_STATUS_CHANGED)
            MenuState();
        return 0;
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A single press only selects. The second press of a double click does not select again;
        // it goes on to the chat and the activation below.
        if (!mouse->doubleClick) {
            FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
            return;
        }
        // An offline member gets no chat, but the category is still told of the activation.
        if (m_key.status)
            UiMsgBroadcast<UI_MSG_WHISPER_TO>(m_key.name);
        if (FrameIsValid(frameId))
            FrameNotify(frameId, NOTIFY_ACTIVATE, 0, 0);
    }
    // Carries a command through its stages: opening the menu fills it, a choice goes to Command,
    // which stores it in m_pending and asks, and only a Yes reaches Confirmed and the transaction.
    // A No just forgets the pending command.
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == GUILD_MEMBER_CHILD_MENU) {
            if (notify->notifyId == UI_DROPMENU_NOTIFY_OPENING)
                FillMenu(notify->frameId);
            else if (notify->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
                Command((uint32_t)notify->notifyData);
        } else if (notify->controlId == GUILD_MEMBER_CHILD_CONFIRM) {
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN_NO)
                m_pending = 0;
            else if (notify->notifyId == DLG_MSG_NOTIFY_BTN_YES)
                Confirmed();
        }
    }
    // The tip opens toward the middle of the screen.
    void OnMoved(const FrameMsgResized*) override {
        Vec2 size = {0, 0};
        FrameGetLayoutInfo(frameId, nullptr, &size, nullptr, nullptr);
        // The row's midpoint decides, not its left edge. On a screen 1024 wide the limit is 512: a
        // midpoint at 600 takes the right-hand pair, while one at exactly 512 takes the left-hand
        // pair.
        const Vec2 centre = FrameMapPoint(frameId, {size.x / 2, size.y / 2}, 0);
        if (centre.x > FrameGetScreenSize().x / 2)
            FrameSetTipPlacement(frameId, TIP_RIGHT_ANCHOR, TIP_RIGHT_ALIGN, {0, 0});
        else
            FrameSetTipPlacement(frameId, TIP_LEFT_ANCHOR, TIP_LEFT_ALIGN, {0, 0});
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Points the row at a member, also when an existing row is given new data. The id, rank and
    // key have to be stored first, because MenuState and State look the member up by m_id and
    // State reads m_rank.
    void    Set(const GuildMember& member) {
        m_id = member.index;
        m_rank = member.rank;
        GuildMemberSortKeyOf(member, &m_key);
        if (const FrameId name = Child(GUILD_MEMBER_CHILD_NAME))
            CtlTextSetCodedText(name, TextEncodeParams(TEXT_TIP_TITLE, TEXT_PARAM_STR1, m_key.name, 0));
        MenuState();
        // Forced, because the remembered status, unit and count may describe the previous data and
        // could match by chance, which would leave an old text standing.
        State(TimeGetMs(), true);
    }
    // Enables the menu button if there is at least one entry, disabled entries included: a leader
    // who may not leave yet can still open the menu and read why. Eight places are ample, as
    // GuildMemberMenu adds at most four entries.
    void MenuState() {
        const GuildMember* member = MemberOf(m_id);
        GuildMenuEntry     entries[8];
        const bool         any = member && GuildMemberMenu(*member, GuildCliGetPlayerRank(), entries, 8) > 0;
        if (const FrameId menu = Child(GUILD_MEMBER_CHILD_MENU))
            FrameEnable(menu, any ? 1 : 0);
    }
    // Brings the state line and colours up to date, and encodes text again only if what is shown
    // would differ, so it can be called often. If the member has gone, the row keeps its last
    // look.
    void State(uint32_t now, bool forced) {
        const GuildMember* member = MemberOf(m_id);
        if (!member)
            return;
        // The raw status values are compared, so a move from one present state to another also
        // counts as a change.
        const bool changed = forced || member->online != m_shownStatus;
        m_shownStatus = member->online;
        m_key.status = member->online;
        unsigned unit = 1;
        uint32_t count = 0;
        GuildMemberElapsed(member->valueA, member->statusMs, now, &unit, &count);
        bool redo = changed;
        // A new unit or count is always remembered, but leads to a redraw only for an offline
        // member, because a present member's row shows the state's name and no time.
        if (forced || unit != m_unit || count != m_count) {
            m_unit = unit;
            m_count = count;
            redo = redo || !member->online;
        }
        if (!redo)
            return;
        const uint32_t color = member->online ? COLOR_BRIGHT : COLOR_GREY;
        if (const FrameId state = Child(GUILD_MEMBER_CHILD_STATE)) {
            // A count of 0 means there is no elapsed time to show, as when the server gave no
            // minutes; an offline member then gets the plain offline text.
            if (member->online || !m_count)
                CtlTextSetCodedText(state, TextEncode(StatusText(member->online)));
            else
                CtlTextSetCodedText(state, ConstTimeFormatElapsed(m_unit, m_count));
            CtlTextSetColor(state, color);
        }
        if (const FrameId name = Child(GUILD_MEMBER_CHILD_NAME); name && m_rank != GUILD_UI_RANK_INVITED)
            CtlTextSetColor(name, color);
    }
    // Runs each time the menu opens, so the entries follow the member's and the player's present
    // ranks rather than those at the row's creation.
    void FillMenu(FrameId menu) {
        const GuildMember* member = MemberOf(m_id);
        if (!member)
            return;
        GuildMenuEntry entries[8];
        const unsigned count = GuildMemberMenu(*member, GuildCliGetPlayerRank(), entries, 8);
        uint32_t       group = GROUP_NONE;
        // The menu is checked on every pass because a message sent to it may lead to its
        // destruction.
        for (unsigned i = 0; i < count && FrameIsValid(menu); ++i) {
            const GuildMenuEntry& e = entries[i];
            // A separator goes in wherever the group changes. For an online ordinary member seen
            // by the leader, the whisper is in group 0 and the other entries in group 2, which
            // gives one separator, after the whisper.
            if (e.group != group && group != GROUP_NONE)
                FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
            group = e.group;
            const wchar_t* name = OnTheGuild(e.command) || e.command == GUILD_TRANSACTION_LEADER_LEAVE ? GuildName()
                                                                                                        : member->characterName;
            // These are the two enabled leave entries, whose texts are encoded without a name. The
            // other texts take one string: the guild's for the leave commands, the member's for
            // the rest.
            const bool     plain = e.text == 567 || e.text == 564;
            const wchar_t* text = plain ? TextEncode(e.text) : TextEncodeParams(e.text, TEXT_PARAM_STR1, name, 0);
            const UiDropMenuEntryCreate create = {nullptr, 0, text};
            const UiDropMenuEntry       add = {e.command, nullptr, (uintptr_t)&create};
            FrameSendMsg(menu, e.enabled ? UI_DROPMENU_MSG_ADD_ENTRY : UI_DROPMENU_MSG_ADD_DISABLED_ENTRY, &add, nullptr);
        }
    }
    // The member is looked up again, since it may have left while the menu was open. A whisper is
    // sent at once and needs no question, but the member must still be online.
    void Command(uint32_t command) {
        const GuildMember* member = MemberOf(m_id);
        if (!member)
            return;
        if (command == GUILD_MEMBER_COMMAND_WHISPER) {
            if (member->online)
                UiMsgBroadcast<UI_MSG_WHISPER_TO>(member->characterName);
            return;
        }
        // The row's menus hold the confirmed commands and the whisper only:
        // another command names no transaction a member row may start.
        const uint32_t text = ConfirmText(command);
        if (!text) {
            LogMsg(LOG_WARNING, "Guild member row: command %u is not one of its menu's", command);
            return;
        }
        // Stored before the box is made, so the answer finds the command. A later choice
        // overwrites it and replaces the old box, so one question at most stands per row and its
        // answer belongs to the newest command.
        m_pending = command;
        if (const FrameId old = Child(GUILD_MEMBER_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, GUILD_MEMBER_CHILD_CONFIRM);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     OnTheGuild(command) ? TextEncode(text) : TextEncodeParams(text, TEXT_PARAM_STR1, member->characterName, 0),
                     nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
    }
    void Confirmed() {
        const uint32_t command = m_pending;
        // Cleared before the transaction starts, so that a second Yes finds 0 and starts nothing.
        m_pending = 0;
        // The member may have left while the question stood.
        if (const GuildMember* member = MemberOf(m_id); member && command)
            Start(command, *member);
    }
    // Guild commands pass the guild's name and no key. Member commands identify their target by
    // account name, although the question showed the character name.
    static void Start(uint32_t command, const GuildMember& member) {
        if (OnTheGuild(command)) {
            GuildTransactionStart(command, 0, GuildName());
            return;
        }
        // Both arguments use a local copy, so the call does not depend on the member record
        // staying unchanged while it runs.
        wchar_t key[20];
        StrCopy(key, member.accountName, 20);
        GuildTransactionStart(command, (uintptr_t)key, key);
    }
    // Menu at the left, the state at the right, the name between.
    float Arrange(float width, bool place) override {
        // The same sums serve measuring and placing: with place false nothing is moved and only
        // the height is returned. A missing child takes no room, except that the gap after the
        // menu stays.
        const FrameId menu = Child(GUILD_MEMBER_CHILD_MENU), name = Child(GUILD_MEMBER_CHILD_NAME);
        const FrameId state = Child(GUILD_MEMBER_CHILD_STATE);
        const Vec2    m = menu ? FrameMeasureUnbounded(menu) : Vec2{0, 0};
        const float   left = m.x + MENU_GAP, right = state ? STATE_WIDTH + STATE_GAP : 0;
        // With a width of 300 and a menu 32 wide, left is 34 and right is 108, so the name gets
        // 158. It ends at 192, 8 short of the state, which starts at 200. A row too narrow for all
        // three gives the name 0 rather than a negative width.
        const float   nameWidth = fmaxf(width - left - right, 0);
        const float   n = name ? FrameMeasure(name, {nameWidth, 0}).y : 0;
        const float   s = state ? FrameMeasure(state, {STATE_WIDTH, 0}).y : 0;
        const float   height = fmaxf(fmaxf(m.y, n), s);
        if (place) {
            // The menu keeps its measured size and is centred vertically; the two texts take the
            // row's full height.
            if (menu)
                FrameSetRect(menu, {0, (height - m.y) / 2}, m);
            if (name)
                FrameSetRect(name, {left, 0}, {nameWidth, height});
            if (state)
                FrameSetRect(state, {width - STATE_WIDTH, 0}, {STATE_WIDTH, height});
        }
        return height;
    }

    // Unit and count of the elapsed time as last worked out; State compares against them to skip
    // needless text changes.
    uint32_t           m_unit = 0, m_count = 0;
    uint32_t           m_id = 0;
    // The rank as of the last Set. State uses it to leave an invited member's name uncoloured.
    uint32_t           m_rank = 0;
    // The status last drawn, kept apart from m_key so that State can tell a change.
    uint32_t           m_shownStatus = 0;
    // The command whose confirmation is open, or 0 if none is.
    uint32_t           m_pending = 0;
    GuildMemberSortKey m_key = {};
};

// ---- the tooltip ----

enum : int32_t {
    // The codes run without a gap from top to bottom: OnCreate and Arrange loop over them from
    // first to last, so a new line has to fit into the sequence.
    TIP_CHILD_TITLE = 0,
    TIP_CHILD_KEY = 1,
    TIP_CHILD_DATE = 2,
    TIP_CHILD_THIRD = 3,
    TIP_CHILD_NOTE = 4,
    TIP_CHILD_STATE = 5,
};

// Shows one member's details, keeping only the id and looking the member up at each refill. It
// refills on a status message for that member and on a timer, so the elapsed time moves on while
// the tip stays open. If the member leaves, the last contents remain.
class Tip : public UiCtlArranged {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t* id = create ? (const uint32_t*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(id, "msg.createParam"))
            return;
        m_id = *id;
        const FrameId frame = frameId;
        FrameSetMouseFlags(frame, 0, ~0u);
        CreateLine(frame, TIP_CHILD_TITLE, UiCtlTitleTextProc);
        for (int32_t code = TIP_CHILD_KEY; code <= TIP_CHILD_STATE; ++code)
            CreateLine(frame, code, CtlTextProc);
        if (!FrameIsValid(frame))
            return;
        // Filled before the subscription and the timer are set up, so the tip has its contents
        // before any refresh can arrive.
        Fill();
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_STATUS>(frame);
        FrameSetTimer(frame, GUILD_MEMBER_TIP_TIMER, GUILD_MEMBER_TIP_SECONDS);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 2, 0, 2}); }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == GUILD_MEMBER_TIP_TIMER)
            Refresh();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgGuildMemberStatus* m = UiMsgPayload<UI_MSG_GUILD_MEMBER_STATUS>(msgId, payload);
        // The message is broadcast for any member of the guild; other members' changes are
        // ignored.
        if (m && m->member && m->member->index == m_id)
            Refresh();
        return 0;
    }

private:
    // Sets the timer again after each refill, so a status message also restarts the wait for the
    // next timed one.
    void Refresh() {
        Fill();
        if (FrameIsValid(frameId))
            FrameSetTimer(frameId, GUILD_MEMBER_TIP_TIMER, GUILD_MEMBER_TIP_SECONDS);
    }
    // A null text hides the line, and Arrange then gives it no room. The old text stays in the
    // hidden control until a new one is set.
    void Line(int32_t code, const wchar_t* coded) {
        const FrameId line = FrameGetChild(frameId, code);
        if (!line)
            return;
        if (coded)
            CtlTextSetCodedText(line, coded);
        FrameShow(line, coded ? 1 : 0);
    }
    void Fill() {
        const GuildMember* member = MemberOf(m_id);
        if (!member)
            return;
        Line(TIP_CHILD_TITLE, TextEncodeParams(TEXT_TIP_TITLE, TEXT_PARAM_STR1, member->characterName, 0));
        // The account name gets a line only if it differs from the character name, which the title
        // already shows.
        Line(TIP_CHILD_KEY, StrCmp(member->accountName, member->characterName) != 0
                                ? TextEncodeParams(TEXT_TIP_KEY, TEXT_PARAM_STR1, member->accountName, 0)
                                : nullptr);
        // Guests are dated as invited, like pending invitations; members and above are dated as
        // joined. Both dates come from the same field.
        const bool invited = member->rank == GUILD_UI_RANK_INVITED || member->rank == GUILD_UI_RANK_GUEST;
        TArray<wchar_t> date;
        GuildDateAppend(&date, member->valueB);
        // The date is already coded text and goes in as a coded parameter, whereas raw names go in
        // as strings.
        Line(TIP_CHILD_DATE, TextEncodeParams(invited ? TEXT_TIP_INVITED : TEXT_TIP_JOINED, TEXT_PARAM_CODED1, date.Ptr(), 0));
        Line(TIP_CHILD_THIRD, TextEncodeParams(TEXT_TIP_THIRD, TEXT_PARAM_STR1, member->thirdName, 0));
        // Relies on the rank values being ordered, with invited and guest below member. Those two
        // get neither the note nor the state line.
        const bool full = member->rank >= GUILD_UI_RANK_MEMBER;
        Line(TIP_CHILD_NOTE, full && member->text[0] ? TextEncodeParams(TEXT_TIP_TITLE, TEXT_PARAM_STR1, member->text, 0)
                                                     : nullptr);
        const wchar_t* state = nullptr;
        if (full) {
            TArray<wchar_t> status;
            TextEncodeToBuffer(&status, StatusText(member->online));
            // Unlike the row, the tip adds the time to the state whenever the server gave one,
            // even if the member is present.
            if (member->valueA) {
                unsigned unit = 0;
                uint32_t count = 0;
                GuildMemberElapsed(member->valueA, member->statusMs, TimeGetMs(), &unit, &count);
                TArray<wchar_t> elapsed;
                TextAppendCodedToBuffer(&elapsed, ConstTimeFormatElapsed(unit, count));
                state = TextEncodeParams(TEXT_TIP_STATE_ELAPSED, TEXT_PARAM_CODED1, status.Ptr(), TEXT_PARAM_CODED1 + 1,
                                         elapsed.Ptr(), 0);
            } else {
                state = TextEncodeParams(TEXT_TIP_STATE, TEXT_PARAM_CODED1, status.Ptr(), 0);
            }
        }
        Line(TIP_CHILD_STATE, state);
        // Changed texts and hidden lines alter the tip's height, so both its layout and its size
        // must be worked out again.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    // The shown lines top to bottom, a line's room after the key name.
    float Arrange(float width, bool place) override {
        // A width of 0 or less sets no bound, so the narrow tip's limit is used for wrapping the
        // lines.
        const float w = width > 0 ? width : UiTipWidthLimit(UI_TIP_STYLE_NARROW);
        float       y = 0;
        for (int32_t code = TIP_CHILD_TITLE; code <= TIP_CHILD_STATE; ++code) {
            const FrameId line = FrameGetChild(frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            const float h = FrameMeasure(line, {w, 0}).y;
            if (place)
                PlaceDown(line, 0, y, {w, h});
            // With heights of 20 for the title and 16 for the key name, the date line starts at 20
            // + 16 + 16 = 52. If the key name is hidden, its extra room goes too, and the date
            // starts at 20.
            y += h + (code == TIP_CHILD_KEY ? LINE : 0);
        }
        return y;
    }

    uint32_t m_id = 0;
};

}  // namespace

// Appends to the buffer without clearing it, so the caller decides whether the date stands alone
// or follows other text.
void GuildDateAppend(TArray<wchar_t>* coded, uint32_t packed) {
    TextAppendCodedToBuffer(coded, ConstTimeFormatDateShort(OsTimeFromPackedDate(packed), true));
}

// Copies what sorting needs, the name included, so rows can be compared without looking their
// members up.
void GuildMemberSortKeyOf(const GuildMember& member, GuildMemberSortKey* key) {
    if (!ALWAYS(key))
        return;
    key->status = member.online;
    key->minutes = member.valueA;
    key->receiptMs = member.statusMs;
    StrCopy(key->name, member.characterName, 20);
}

void GuildMemberElapsed(uint32_t minutes, uint32_t receiptMs, uint32_t now, unsigned* unit, uint32_t* count) {
    if (!ALWAYS(unit) || !ALWAYS(count))
        return;
    // Zero minutes mean that the time is unknown, not that it has just begun. The count of 0 is
    // what callers test for.
    if (!minutes) {
        *unit = 1;
        *count = 0;
        return;
    }
    // The clock is wrap-safe as a difference; the sum may pass 32 bits.
    const uint64_t seconds = (uint64_t)(uint32_t)(now - receiptMs) / 1000 + (uint64_t)minutes * 60;
    // Adds the time since the data arrived to the server's minutes: 5 minutes received at 1000 ms
    // and read at 61000 ms give 60 + 300 = 360 seconds. A sum too large for 32 bits is held at the
    // maximum instead of wrapping to a short time.
    TimeSplitDuration(seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)seconds, unit, count);
}

// Tells whether a belongs below b. Present members come first, then offline ones with a known
// time, shortest absence first, then those without one; ties go by name. Equal keys give false in
// both directions, as a sort needs, and one sort should use the same now throughout.
bool GuildMemberAfter(const GuildMemberSortKey& a, const GuildMemberSortKey& b, uint32_t now) {
    const bool onA = a.status != 0, onB = b.status != 0;
    if (onA != onB)
        return onB;
    // Two present members skip this part, so their particular states do not affect the order, only
    // their names do.
    if (!onA) {
        const bool knownA = a.minutes != 0, knownB = b.minutes != 0;
        if (knownA != knownB)
            return knownB;
        if (knownA) {
            unsigned ua = 0, ub = 0;
            uint32_t ca = 0, cb = 0;
            GuildMemberElapsed(a.minutes, a.receiptMs, now, &ua, &ca);
            GuildMemberElapsed(b.minutes, b.receiptMs, now, &ub, &cb);
            // Compares the time as it is displayed, not in seconds, so rows that show the same
            // time are ordered by name. The unit is compared first, with a higher unit number
            // taken as the longer time.
            if (ua != ub)
                return ua > ub;
            if (ca != cb)
                return ca > cb;
        }
    }
    return StrCmp(a.name, b.name) > 0;
}

// Decides what the player may do to a member, both for enabling the button and for filling the
// menu, so the two cannot disagree. Entries are written in display order with equal groups side by
// side, which the separators depend on. It returns the number written.
unsigned GuildMemberMenu(const GuildMember& member, uint32_t playerRank, GuildMenuEntry* out, unsigned room) {
    unsigned   count = 0;
    const auto add = [&](uint32_t command, uint32_t text, uint32_t group, bool enabled) {
        // Entries beyond the room given are dropped, and the count never exceeds it.
        if (count < room)
            out[count++] = {command, text, group, enabled};
    };
    if (IsOwn(member)) {
        // A leader's own row always gets one leave entry. It is disabled, with a text of its own,
        // while the alliance holds another guild or the officer count is above 1; the alliance is
        // tested first, so its text wins if both hold.
        if (playerRank == GUILD_UI_RANK_LEADER) {
            if (LeadsOthers())
                add(GUILD_TRANSACTION_LEADER_LEAVE, 1852, 0, false);
            else if (GuildCliCountOfficers() > 1)
                add(GUILD_TRANSACTION_LEADER_LEAVE, 641, 0, false);
            else
                add(GUILD_TRANSACTION_LEADER_LEAVE, 567, 0, true);
        } else if (playerRank == GUILD_UI_RANK_MEMBER || playerRank == GUILD_UI_RANK_OFFICER) {
            add(GUILD_TRANSACTION_LEAVE_GUILD, 564, 0, true);
        }
        return count;
    }
    if (member.online)
        add(GUILD_MEMBER_COMMAND_WHISPER, 443, 0, true);
    // Players below officer rank get the whisper at most. An offline member then has no entries,
    // and the row's menu button is disabled.
    if (playerRank < GUILD_UI_RANK_OFFICER)
        return count;
    const uint32_t r = member.rank;
    // An invitation can only be withdrawn, so the rank commands below are not reached.
    if (r == GUILD_UI_RANK_INVITED) {
        add(GUILD_TRANSACTION_CANCEL_MEMBER_INVITE, 548, 1, true);
        return count;
    }
    if (r == GUILD_UI_RANK_MEMBER)
        add(GUILD_TRANSACTION_PROMOTE_OFFICER, 568, 2, true);
    // Strictly lower rank is required: an officer can remove guests and members but not another
    // officer, while the leader can remove officers too.
    if (r < playerRank) {
        if (r == GUILD_UI_RANK_GUEST)
            add(GUILD_TRANSACTION_KICK_GUEST, 563, 2, true);
        else if (r == GUILD_UI_RANK_MEMBER || r == GUILD_UI_RANK_OFFICER)
            add(GUILD_TRANSACTION_KICK_MEMBER, 562, 2, true);
    }
    // Only the leader gets these. Any full member can be made leader directly, without being an
    // officer first.
    if (playerRank == GUILD_UI_RANK_LEADER && r > GUILD_UI_RANK_GUEST) {
        add(GUILD_TRANSACTION_MAKE_LEADER, 561, 2, true);
        if (r == GUILD_UI_RANK_OFFICER)
            add(GUILD_TRANSACTION_DEMOTE_OFFICER, 560, 2, true);
    }
    return count;
}

int32_t GuildMemberProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Row>(hdr, payload, reply);
}
int32_t GuildMemberTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Tip is layered over the common tip control, while Row above uses the helper's default base.
    return UiCtlInstanceProc<Tip, UiCtlTipProc>(hdr, payload, reply);
}
