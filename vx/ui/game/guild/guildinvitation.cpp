// Guild invitations: the list of the invitations of one kind the player (or
// his guild) has received, with accept and decline; each invitation's row;
// and the invite row officers type a name into.  Accepting, declining and
// inviting run as guild transactions.
#include "vx/ui/game/guild/guild.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

namespace {

// Marks "no text" in the table: no hint is set for it, and no confirmation is asked.
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_ACCEPT_GUEST = 518, TEXT_ACCEPT = 528, TEXT_DECLINE = 529;
constexpr uint32_t TEXT_GUILD = 510, TEXT_INVITER = 522, TEXT_HOURS = 519, TEXT_MINUTES = 520;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr int32_t  GUILD_TEXT_FORMAT = 16, INVITER_FRAME_STYLE = 2;
constexpr uint32_t CONFIRM_STYLE = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_ICON_QUESTION;
constexpr uint32_t NOTIFY_ACTIVATE = 8;  // an entry's second press of a double click
constexpr uint32_t MS_PER_MINUTE = 60000;

// What differs between the kinds of invitation. The kind is the index into the table below, so the
// order of its entries must match the GUILD_INVITE values.
struct InviteDef {
    // With 0 the row shows no gold and the name is sent without a confirmation.
    uint32_t goldCost;
    // Shown when the character has too little gold; it takes the missing amount and the name.
    uint32_t shortText;
    uint32_t nameRoom;  // with the terminator
    uint32_t hint;
    uint32_t transaction;
    // The question put before paying; it takes the cost and the name.
    uint32_t confirmText;
};
// Alliance names are the guild client's 31 units and the terminator;
// character names 19 and the terminator.
constexpr InviteDef s_inviteDef[] = {
    {1000, 28231, 32, TEXT_NONE, GUILD_TRANSACTION_INVITE_ALLIANCE, 523},
    {100, 28232, 20, TEXT_NONE, GUILD_TRANSACTION_INVITE_GUEST, 524},
    {100, 28233, 20, TEXT_NONE, GUILD_TRANSACTION_INVITE_MEMBER, 525},
};
// The number of kinds, and also the "no kind" value: m_kind starts with it, and Def turns it away.
constexpr uint32_t INVITE_DEFS = sizeof(s_inviteDef) / sizeof(s_inviteDef[0]);

// Indexed by kind like the table above. A kind added there needs a title here, because a missing
// entry would silently become 0.
constexpr uint32_t LIST_TITLES[INVITE_DEFS] = {517, 530, 27727};

// Null for a kind outside the table, so callers have to check before use.
const InviteDef* Def(uint32_t kind) {
    return ALWAYS_TEXT(kind < INVITE_DEFS, "(unsigned)inviteType < arrsize(s_inviteDef)") ? &s_inviteDef[kind] : nullptr;
}

FrameId Text(FrameId parent, int32_t code, const wchar_t* name) {
    const FrameId text = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    if (text)
        FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// ---- the list ----

class List : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Without a create message the kind is one past the last, which the next check rejects.
        const uint32_t kind = create ? (uint32_t)create->createParam : INVITE_DEFS;
        if (!ALWAYS_TEXT(kind < INVITE_DEFS, "(unsigned)inviteType < arrsize(s_inviteDef)"))
            return;
        m_kind = kind;
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, 0, GUILD_INVITATIONS_CHILD_TITLE, UiCtlTitleTextProc, 0, L"TxtHeader"))
            CtlTextSetCodedText(title, TextEncode(LIST_TITLES[kind]));
        // Accepting a guest invitation takes the player to the hall, so its button has a text of
        // its own.
        if (const FrameId accept = FrameCreate(id, 0, GUILD_INVITATIONS_CHILD_ACCEPT, UiCtlBtnProc, 0, L"BtnAccept"))
            CtlBtnSetCodedText(accept, TextEncode(kind == GUILD_INVITE_GUEST ? TEXT_ACCEPT_GUEST : TEXT_ACCEPT));
        if (const FrameId decline = FrameCreate(id, 0, GUILD_INVITATIONS_CHILD_DECLINE, UiCtlBtnProc, 0, L"BtnDecline"))
            CtlBtnSetCodedText(decline, TextEncode(TEXT_DECLINE));
        const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
        FrameCreate(id, 0, GUILD_INVITATIONS_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListInvites");
        if (!FrameIsValid(id))
            return;
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_NOTICE>(id);
        // The invitations already received are read after subscribing. One reported both ways is
        // still listed once, because Add skips an index it has.
        uint32_t cursor = 0;
        while (const GuildInvite* invite = GuildCliInviteGetNext(&cursor))
            Add(*invite);
        // Comes last because it needs the list and both buttons, and picks the form that fits the
        // buttons shown.
        Buttons();
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == GUILD_INVITATIONS_CHILD_LIST) {
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->notifyData &&
                ((const FrameMsgNotify*)notify->notifyData)->notifyId == NOTIFY_ACTIVATE) {
                // A double click on an entry. Accept takes the selected entry, which the first
                // press has already asked to select.
                Accept();
            } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                Buttons();
            }
        } else if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            if (notify->controlId == GUILD_INVITATIONS_CHILD_ACCEPT)
                Accept();
            else if (notify->controlId == GUILD_INVITATIONS_CHILD_DECLINE)
                Decline();
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const GuildInvite* added = UiMsgPayload<UI_MSG_GUILD_INVITE_ADDED>(msgId, payload)) {
            Add(*added);
            Buttons();
        } else if (const UiMsgIndex* removed = UiMsgPayload<UI_MSG_GUILD_INVITE_REMOVED>(msgId, payload)) {
            const FrameId items = Items();
            // Each list hears of every removal, whatever the kind, so an index it does not show is
            // ignored.
            if (items && CtlFrameListGetItemFrameId(items, (int32_t)removed->index)) {
                CtlFrameListRemoveItem(items, (int32_t)removed->index);
                Buttons();
            }
        } else if (const UiMsgGuildNotice* notice = UiMsgPayload<UI_MSG_GUILD_NOTICE>(msgId, payload)) {
            Noticed(*notice);
        } else if (msgId == UI_MSG_GUILD_STATUS_CHANGED) {
            // The player's rank or hall may have changed, and both decide which buttons are shown.
            Buttons();
        }
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Items() const {
        const FrameId view = Child(GUILD_INVITATIONS_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The selected item and its index, or 0.
    FrameId Selected(uint32_t* index) const {
        // The index is written only when an item is selected; callers start it at 0 and test the
        // returned frame.
        const FrameId items = Items();
        int32_t       code = 0;
        if (!items || !CtlFrameListGetSelection(items, &code))
            return 0;
        *index = (uint32_t)code;
        return CtlFrameListGetItemFrameId(items, code);
    }
    void Add(const GuildInvite& invite) {
        const FrameId items = Items();
        // The message reaches the lists of the other kinds too, so a foreign kind is skipped here,
        // as is an index already listed.
        if (invite.kind != m_kind || !items || CtlFrameListGetItemFrameId(items, (int32_t)invite.index))
            return;
        // The entry gets a pointer to the caller's record. It reads it while being created and
        // keeps just the index, so the record need not outlive the call.
        CtlFrameListAddItem(items, 0, (int32_t)invite.index, GuildInvitationProc, (uintptr_t)&invite);
    }
    // Alliance invitations are answered by the leader alone, guest invitations are usable outside
    // the no-hall world, and a member invitation is the player's own to accept.
    bool AcceptShown() const {
        switch (m_kind) {
        case GUILD_INVITE_ALLIANCE: return GuildCliGetPlayerRank() == GUILD_UI_RANK_LEADER;
        case GUILD_INVITE_GUEST: return GuildCurrentWorld() != GUILD_WORLD_NO_HALL;
        default: return true;
        }
    }
    bool DeclineShown() const {
        switch (m_kind) {
        case GUILD_INVITE_ALLIANCE: return GuildCliGetPlayerRank() == GUILD_UI_RANK_LEADER;
        // A guest invitation has nothing to decline; the time shown in its row runs out instead.
        case GUILD_INVITE_GUEST: return false;
        default: return true;
        }
    }
    void Buttons() {
        const FrameId id = frameId;
        const bool    accept = AcceptShown(), decline = DeclineShown();
        uint32_t      index = 0;
        const FrameId item = Selected(&index);
        // An item's user data holds the id of the transaction running for it, 0 when there is
        // none. A row with one takes no second answer.
        const bool    free = item && !FrameGetUserData(item);
        if (const FrameId button = Child(GUILD_INVITATIONS_CHILD_ACCEPT)) {
            FrameShow(button, accept ? 1 : 0);
            // One accept may run at a time for the whole list, so a pending accept disables this
            // button for other entries too. Declines block just their own row.
            FrameEnable(button, accept && free && !m_acceptTransactionId ? 1 : 0);
        }
        if (const FrameId button = Child(GUILD_INVITATIONS_CHILD_DECLINE)) {
            FrameShow(button, decline ? 1 : 0);
            FrameEnable(button, decline && free ? 1 : 0);
        }
        // Accept and Decline are shown together for alliances and members, and Accept alone for
        // guests. The last form is for neither, such as an alliance list seen by someone who is
        // not the leader.
        FrameApplyForm(id, accept && decline ? L"GuildInvitationList-AcceptDecline"
                           : accept          ? L"GuildInvitationList-Accept"
                                             : L"GuildInvitationList");
    }
    // A button acts only while it is shown and enabled (a double click on an
    // entry clicks Accept through the same door).
    bool Usable(int32_t code) const {
        const FrameId button = Child(code);
        return button && FrameIsShown(button) && FrameIsEnabled(button);
    }
    void Accept() {
        // The second test keeps a double click from starting another accept while one is still
        // running.
        if (!Usable(GUILD_INVITATIONS_CHILD_ACCEPT) || m_acceptTransactionId)
            return;
        uint32_t      index = 0;
        const FrameId item = Selected(&index);
        if (!item)
            return;
        // The row holds no record, just the index, so the details are fetched again from the guild
        // client.
        const GuildInvite* invite = GuildCliInviteGet(index);
        if (!invite)
            return;  // gone from the guild client (logged there)
        // This branch starts no transaction, so it leaves no marks and the buttons stay as they
        // are.
        if (invite->kind == GUILD_INVITE_GUEST) {
            // A guest visits the inviting guild's hall; nothing is answered.
            static const uint8_t none[16] = {};
            const uint8_t*       guid = GuildCliInviteGetGuid(index);
            if (guid && memcmp(guid, none, sizeof(none))) {
                UiMsgTravelKey key = {};
                memcpy(key.key, guid, sizeof(key.key));
                UiMsgBroadcast<UI_MSG_TRAVEL_BY_KEY>(&key);
            }
            return;
        }
        // A local copy, since the invitation's record belongs to the guild client and may go while
        // the transaction is being started.
        wchar_t name[GUILD_TRANSACTION_NAME_CHARS];
        StrCopy(name, invite->guildName, GUILD_TRANSACTION_NAME_CHARS);
        // Member invitations have their own accept transaction; what remains here are alliance
        // invitations, as guests left above.
        const uint32_t id = GuildTransactionStart(
            m_kind == GUILD_INVITE_MEMBER ? GUILD_TRANSACTION_ACCEPT_MEMBER_INVITE : GUILD_TRANSACTION_ACCEPT_INVITE, index, name);
        if (!FrameIsValid(frameId))
            return;
        // An id of 0 means the transaction did not start, so nothing is marked and the player can
        // try again.
        if (id) {
            m_acceptTransactionId = id;
            // The row is checked apart from the list: it may have been removed during the start
            // while the list lives on.
            if (FrameIsValid(item))
                FrameSetUserData(item, id);
        }
        Buttons();
    }
    void Decline() {
        if (!Usable(GUILD_INVITATIONS_CHILD_DECLINE))
            return;
        uint32_t      index = 0;
        const FrameId item = Selected(&index);
        // A row with a transaction running cannot be declined as well.
        if (!item || FrameGetUserData(item))
            return;
        const GuildInvite* invite = GuildCliInviteGet(index);
        if (!invite)
            return;
        wchar_t name[GUILD_TRANSACTION_NAME_CHARS];
        StrCopy(name, invite->guildName, GUILD_TRANSACTION_NAME_CHARS);
        const uint32_t id = GuildTransactionStart(
            m_kind == GUILD_INVITE_MEMBER ? GUILD_TRANSACTION_DECLINE_MEMBER_INVITE : GUILD_TRANSACTION_DECLINE_INVITE, index, name);
        if (!FrameIsValid(frameId))
            return;
        // Only the row is marked. The list-wide accept mark is untouched, so another invitation
        // can still be accepted or declined meanwhile.
        if (id && FrameIsValid(item))
            FrameSetUserData(item, id);
        Buttons();
    }
    // Any answer to a transaction ends its marks, success included: a
    // successful accept that leaves invitations behind must not block
    // the next one.
    void Noticed(const UiMsgGuildNotice& notice) {
        // Rows without a transaction hold 0, so a tag of 0 would match each of them.
        if (!notice.tag)
            return;
        bool changed = false;
        if (m_acceptTransactionId == notice.tag) {
            m_acceptTransactionId = 0;
            changed = true;
        }
        const FrameId items = Items();
        int32_t       code = 0;
        // The answer carries a tag and no index, so the rows are searched for the one marked with
        // it. An accept marks both the list and its row; a decline marks the row alone.
        for (FrameId item = items ? CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; item;
             item = CtlFrameListGetRelatedItem(items, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
            if (FrameGetUserData(item) == notice.tag) {
                FrameSetUserData(item, 0);
                changed = true;
            }
        }
        // Notices of unrelated transactions change no mark and skip the refresh.
        if (changed)
            Buttons();
    }

    uint32_t m_kind = INVITE_DEFS;
    // The id of the accept still waiting for its answer, 0 when none is.
    uint32_t m_acceptTransactionId = 0;
};

// ---- one invitation ----

class Entry : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GuildInvite* invite = create ? (const GuildInvite*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(invite, "msg.createParam"))
            return;
        const FrameId id = frameId;
        // The index is the one thing kept from the record; Remaining looks the invitation up by it
        // again.
        m_index = invite->index;
        if (const FrameId guild = Text(id, GUILD_INVITATION_CHILD_GUILD, L"TxtGuild")) {
            CtlTextSetFormat(guild, GUILD_TEXT_FORMAT);
            CtlTextSetColor(guild, COLOR_NORMAL);
            // The two string parameters are the guild's name and its tag; the 0 ends the parameter
            // list.
            CtlTextSetCodedText(guild, TextEncodeParams(TEXT_GUILD, TEXT_PARAM_STR1, invite->guildName, TEXT_PARAM_STR1 + 1,
                                                        invite->tag, 0));
        }
        if (const FrameId inviter = Text(id, GUILD_INVITATION_CHILD_INVITER, L"TxtInviter")) {
            FrameSetTextStyle(inviter, INVITER_FRAME_STYLE);
            TArray<wchar_t> date;
            GuildDateAppend(&date, invite->value1);
            CtlTextSetCodedText(inviter, TextEncodeParams(TEXT_INVITER, TEXT_PARAM_STR1, invite->inviterName,
                                                          TEXT_PARAM_CODED1 + 1, date.Ptr(), 0));
        }
        const bool guest = invite->kind == GUILD_INVITE_GUEST;
        // Only guest invitations expire on screen, so the other kinds have no time line and start
        // no timer.
        if (guest)
            if (const FrameId time = Text(id, GUILD_INVITATION_CHILD_TIME, L"TxtTime"))
                FrameSetTextStyle(time, INVITER_FRAME_STYLE);
        if (const FrameId select = FrameCreate(id, 0, GUILD_INVITATION_CHILD_SELECT, GmCtlSelectionProc, 0, L"Select"))
            FrameSetDepthLayer(select, -1);
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildInvitation");
        if (guest) {
            // The forced first call writes the text even at 0 hours and 0 minutes. Those are the
            // fields' starting values, so an expired invitation would otherwise look unchanged and
            // its line would stay empty.
            Remaining(true);
            FrameSetTimer(id, GUILD_INVITATION_TIMER, GUILD_INVITATION_SECONDS);
        }
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // A single press asks the list to select this entry; the second press of a double click is
        // passed up as an activation, which the list turns into Accept.
        FrameNotify(frameId, mouse->doubleClick ? NOTIFY_ACTIVATE : CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    void OnMouseMove(const FrameMsgMouse*) override { Highlight(GM_SELECTION_MSG_SET_HOVERED, true); }
    void OnNcHoverEnd() override { Highlight(GM_SELECTION_MSG_SET_HOVERED, false); }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != GUILD_INVITATION_TIMER)
            return;
        Remaining(false);
        // The timer is set anew after each tick, unless the update has ended the frame.
        if (FrameIsValid(frameId))
            FrameSetTimer(frameId, GUILD_INVITATION_TIMER, GUILD_INVITATION_SECONDS);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        // Other messages return with answered left as it was, so they are not claimed by this
        // class.
        if (msgId != CTL_FRAMELIST_ITEM_MSG_SELECTED && msgId != CTL_FRAMELIST_ITEM_MSG_DESELECTED)
            return 0;
        const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
        if (const FrameId guild = FrameGetChild(frameId, GUILD_INVITATION_CHILD_GUILD))
            CtlTextSetColor(guild, on ? COLOR_SELECTED : COLOR_NORMAL);
        Highlight(GM_SELECTION_MSG_SET_SELECTED, on);
        *answered = true;
        return 0;
    }

private:
    void Highlight(uint32_t msg, bool on) {
        if (const FrameId select = FrameGetChild(frameId, GUILD_INVITATION_CHILD_SELECT))
            FrameSendMsg(select, msg, (const void*)(uintptr_t)on, nullptr);
    }
    void Remaining(bool first) {
        const GuildInvite* invite = GuildCliInviteGet(m_index);
        if (!invite)
            return;  // removed; its row goes with the next message
        uint32_t hours = 0, minutes = 0;
        GuildGuestInviteRemaining(invite->value2, invite->arrivalMs, TimeGetMs(), &hours, &minutes);
        // The timer ticks more often than the text changes, so an unchanged time is not encoded
        // again.
        if (!first && hours == m_hours && minutes == m_minutes)
            return;
        m_hours = hours;
        m_minutes = minutes;
        // One unit is shown: hours while there are any, minutes in the last hour.
        if (const FrameId time = FrameGetChild(frameId, GUILD_INVITATION_CHILD_TIME))
            CtlTextSetCodedText(time, hours ? TextEncodeParams(TEXT_HOURS, TEXT_PARAM_NUM1, hours, 0)
                                            : TextEncodeParams(TEXT_MINUTES, TEXT_PARAM_NUM1, minutes, 0));
    }

    uint32_t m_index = 0;
    // The time last written to the line, kept to tell whether the next tick changes it.
    uint32_t m_hours = 0;
    uint32_t m_minutes = 0;
};

// ---- the invite row ----

class InviteEdit : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // Def rejects the "no kind" value used when there is no create message, so create can be
        // read without a test after the return below.
        const InviteDef* def = Def(create ? (uint32_t)create->createParam : INVITE_DEFS);
        if (!def)
            return;
        m_kind = (uint32_t)create->createParam;
        const FrameId id = frameId;
        // Disabled because the field starts empty; the edit's change notice enables it.
        if (const FrameId button = FrameCreate(id, 0, GUILD_INVITE_CHILD_BUTTON, UiCtlPlusButtonProc, 0, L"BtnInvite"))
            FrameEnable(button, 0);
        if (const FrameId edit = FrameCreate(id, 0, GUILD_INVITE_CHILD_EDIT, UiCtlEditProc, 0, L"EditInvite")) {
            CtlEditSetMaxChars(edit, def->nameRoom);
            if (def->hint != TEXT_NONE)
                CtlEditSetHint(edit, TextEncode(def->hint));
        }
        if (def->goldCost) {
            if (const FrameId gold = FrameCreate(id, 0, GUILD_INVITE_CHILD_GOLD, GmGoldProc, 0, L"Gold")) {
                FrameSetMouseFlags(gold, 0, ~0u);
                // Passes the address of the table's own entry, which is static and outlives the
                // control.
                FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &def->goldCost, nullptr);
            }
        }
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, def->goldCost ? L"GuildInviteEdit" : L"GuildInviteEdit-NoGold");
        FrameSetMouseFlags(id, 0, ~0u);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        switch (notify->controlId) {
        case GUILD_INVITE_CHILD_EDIT:
            if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                if (const FrameId button = Child(GUILD_INVITE_CHILD_BUTTON))
                    FrameEnable(button, CtlEditGetLength(notify->frameId) ? 1 : 0);
            } else if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // Enter does not look at the button. Invite itself refuses an empty field.
                Invite();
            }
            break;
        case GUILD_INVITE_CHILD_BUTTON:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Invite();
            break;
        case GUILD_INVITE_CHILD_CONFIRM:
            // The stored name is used here, not the field, which may have changed while the box
            // was open. Any other answer sends nothing.
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN_YES)
                Send(m_name);
            break;
        default: break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // Checks the field, then the gold, then asks for confirmation. Send is reached straight from
    // here only for a kind without a cost or a question; otherwise the Yes of the box leads there.
    void    Invite() {
        const InviteDef* def = Def(m_kind);
        const FrameId    edit = Child(GUILD_INVITE_CHILD_EDIT);
        if (!def || !edit || !CtlEditGetLength(edit))
            return;  // an empty field invites nobody
        // Boxes left from an earlier try go first: a new one uses the same child code, and an old
        // question would be answered with the new name.
        for (int32_t code : {GUILD_INVITE_CHILD_SHORT_BOX, GUILD_INVITE_CHILD_CONFIRM})
            if (const FrameId old = Child(code))
                FrameDestroy(old);
        // The name asked about is the name sent, whatever is typed meanwhile.
        CtlEditGetText(edit, GUILD_TRANSACTION_NAME_CHARS, m_name);
        // Cuts the name to the kind's own room. With 20, index 19 becomes the terminator and 19
        // characters remain. The buffer must hold at least the largest room in the table, 32.
        m_name[def->nameRoom - 1] = 0;
        const uint32_t gold = GmGoldCharacter();
        // With 60 gold and a cost of 100 the message names the missing 40. The test comes first,
        // so the subtraction cannot wrap below zero.
        if (gold < def->goldCost) {
            TArray<wchar_t> missing;
            TextAppendCodedToBuffer(&missing, ItemCliFormatGold(def->goldCost - gold, 0));
            UiMessageBoxCreate(frameId, GUILD_INVITE_CHILD_SHORT_BOX,
                               TextEncodeParams(def->shortText, TEXT_PARAM_CODED1, missing.Ptr(), TEXT_PARAM_STR1 + 1, m_name, 0),
                               false, false);
            return;
        }
        if (!def->goldCost || def->confirmText == TEXT_NONE) {
            Send(m_name);
            return;
        }
        // The box only asks; the method returns with it open, and OnNotify continues when a button
        // is pressed.
        const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, GUILD_INVITE_CHILD_CONFIRM);
        if (!box)
            return;
        // The encoding below points into this array, so it has to live until the text has been
        // sent to the box.
        TArray<wchar_t> cost;
        TextAppendCodedToBuffer(&cost, ItemCliFormatGold(def->goldCost, 0));
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     TextEncodeParams(def->confirmText, TEXT_PARAM_CODED1, cost.Ptr(), TEXT_PARAM_STR1 + 1, m_name, 0), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
    }
    void Send(const wchar_t* typed) {
        const InviteDef* def = Def(m_kind);
        if (!def || !typed[0])
            return;
        wchar_t name[GUILD_TRANSACTION_NAME_CHARS];
        // A copy of its own, so the name stays unchanged even if m_name is written again while the
        // transaction starts.
        StrCopy(name, typed, def->nameRoom);
        const FrameId id = frameId;
        // The name is both the transaction's argument and the name passed along with it.
        GuildTransactionStart(def->transaction, (uintptr_t)name, name);
        if (!FrameIsValid(id))
            return;
        // The field is emptied whether or not the transaction started, since its result is not
        // looked at here.
        if (const FrameId edit = Child(GUILD_INVITE_CHILD_EDIT))
            CtlEditSetText(edit, L"");
        // Disabled directly, so it does not depend on the edit reporting the change made by code.
        if (const FrameId button = Child(GUILD_INVITE_CHILD_BUTTON))
            FrameEnable(button, 0);
    }

    uint32_t m_kind = INVITE_DEFS;
    // The name the open confirmation asks about; Invite fills it and the Yes answer sends it.
    wchar_t  m_name[GUILD_TRANSACTION_NAME_CHARS] = {};
};

}  // namespace

// The invitation arrives with an age in minutes, and the local clock adds the whole minutes since
// then. The unsigned difference survives a clock wrap: arrival at 0xFFFFFFF0 and now at 0x00010000
// give 65552 ms, which is 1 minute. Exactly one of hours and minutes is set, or neither once the
// time is up.
void GuildGuestInviteRemaining(uint32_t minutesAtArrival, uint32_t arrivalMs, uint32_t now, uint32_t* hours,
                               uint32_t* minutes) {
    // The server's minutes and the clock's wrap-safe difference, in 64 bits.
    const uint64_t age = (uint64_t)minutesAtArrival + (uint32_t)(now - arrivalMs) / MS_PER_MINUTE;
    // The age is compared in 64 bits before it is narrowed, so a huge value gives 0 and not a
    // wrapped remainder. Below, hours round up: 61 minutes left give 2 hours, 60 give 1, and 59
    // give 0 hours and 59 minutes.
    const uint32_t remaining = age >= GUILD_GUEST_INVITE_MINUTES ? 0 : GUILD_GUEST_INVITE_MINUTES - (uint32_t)age;
    *hours = remaining >= 60 ? (remaining + 59) / 60 : 0;
    *minutes = *hours ? 0 : remaining;
}

// The room counts the terminator, so a result of 20 allows 19 characters. An unknown kind gives 0.
uint32_t GuildInviteNameRoom(uint32_t kind) {
    const InviteDef* def = Def(kind);
    return def ? def->nameRoom : 0;
}

// The create parameter is the kind, which picks title, buttons and the invitations listed.
int32_t GuildInvitationListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<List>(hdr, payload, reply);
}
// The create parameter is a pointer to a GuildInvite and not an index; without one the row stays
// empty.
int32_t GuildInvitationProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
// The create parameter is the kind, as SetInviteRow of a category passes it.
int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InviteEdit>(hdr, payload, reply);
}
