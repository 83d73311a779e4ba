// The guild window's alliance page: the alliance's guilds grouped as the
// leading guild, member guilds and invited guilds (each with its tabard,
// name, faction points and join date), the alliance's tabard, incoming
// alliance invitations, and the buttons that travel to a guild's hall,
// leave the hall, remove a guild, leave the alliance or withdraw an
// invitation.  Changes run as guild transactions after a confirmation.
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/game/guild/guildgroup.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitabard.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>

namespace {

// Builds the alliance page from four nested controls: the pane, its grouped list, a category for a
// kind of guild and a row for a guild. Alliance changes enter at the pane and go down as control
// messages until a row is updated, added or moved to another category. Selections come back up as
// notifications and end in the pane's selected guild id, from which the buttons' state is
// computed. A button that changes the alliance opens a question first, and a yes starts a
// transaction whose id blocks further ones until the notice with the same tag arrives. Rows and
// pane read names, tabards and faction points from the guild client when they draw them up, so a
// change shows after the matching UI message.
constexpr uint32_t TEXT_NONE = 100298, TEXT_COUNT = 33692;
constexpr uint32_t TEXT_TRAVEL = 508, TEXT_KICK = 507, TEXT_LEAVE = 565, TEXT_LEAVE_HALL = 512, TEXT_CANCEL_INVITE = 509;
constexpr uint32_t TEXT_CONFIRM_KICK = 612, TEXT_CONFIRM_LEAVE = 597, TEXT_CONFIRM_CANCEL = 1850;
constexpr uint32_t TEXT_YES = 25, TEXT_NO = 26;
constexpr uint32_t TEXT_NOTE_NOT_LEADER = 33164, TEXT_NOTE_LOW = 33165, TEXT_NOTE_NO_FACTION = 33162, TEXT_NOTE = 514;
constexpr uint32_t TEXT_FACTION = 34456, TEXT_TITLE = 510, TEXT_INVITED_ON = 31678, TEXT_JOINED_ON = 566;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr int32_t  ROW_TEXT_FORMAT = 16, SMALL_FRAME_STYLE = 2, TITLE_FRAME_STYLE = 7;
constexpr uint32_t CONFIRM_STYLE = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_ICON_QUESTION;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr float    INVITES_HEIGHT = 140;

// Row messages.
constexpr uint32_t ROW_MSG_SET = 72;  // payload: const GuildAllianceEntry*

bool     Observing() { return MissionCliIsObserver(); }
uint32_t OwnGuild() { return GuildCliGetPlayerGuildId(); }

// The leading guild's name and tag for a guild id; "" for none.
const wchar_t* NameOf(uint32_t guildId) {
    // Id 0 and an id without a name both give an empty string, so callers can pass the result to
    // StrCopy or the text encoder without a null test.
    const wchar_t* name = guildId ? GuildCliGetName(guildId) : nullptr;
    return name ? name : L"";
}

// Shared by the rows and the pane. A guild without tabard data, or id 0, hides the frame, so the
// tabard of the guild shown before does not stay on screen.
void ShowTabard(FrameId tabard, uint32_t guildId) {
    if (!tabard)
        return;
    const uint32_t* words = guildId ? GuildCliGetTabard(guildId) : nullptr;
    if (words) {
        const UiTabardShow show = {0, words};
        FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
    }
    FrameShow(tabard, words ? 1 : 0);
}

// Creates one text line of a row. Its mouse flags are cleared because the row itself handles
// clicks and hover; a line that took the mouse would get in the way of selecting the guild. The
// result is 0 when the frame could not be created.
FrameId Line(FrameId parent, int32_t code, const wchar_t* name, int32_t frameStyle) {
    const FrameId text = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    if (text) {
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, frameStyle);
        CtlTextSetFormat(text, ROW_TEXT_FORMAT);
    }
    return text;
}

// ---- one guild ----

class Row : public UiCtlBase {
public:
    // Children come first, then the form, then Set, which finds the children by their codes and
    // fills them. The entry is read here and not kept: the row remembers the guild id alone.
    void OnCreate(const FrameMsgCreate* create) override {
        const GuildAllianceEntry* entry = create ? (const GuildAllianceEntry*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(entry, "msg.createParam"))
            return;
        // A local copy of the id, so that the validity check after the children are created does
        // not depend on this object still being there.
        const FrameId id = frameId;
        const UiTabardShow none = {0, nullptr};
        if (const FrameId tabard = FrameCreate(id, 0, GUILD_ALLIANCE_ROW_CHILD_TABARD, UiTabardProc, (uintptr_t)&none, L"Tabard"))
            FrameShow(tabard, 0);
        Line(id, GUILD_ALLIANCE_ROW_CHILD_FACTION, L"TxtFaction", SMALL_FRAME_STYLE);
        if (const FrameId title = Line(id, GUILD_ALLIANCE_ROW_CHILD_TITLE, L"TxtTitle", TITLE_FRAME_STYLE))
            CtlTextSetColor(title, COLOR_NORMAL);
        Line(id, GUILD_ALLIANCE_ROW_CHILD_JOINED, L"TxtJoinDate", SMALL_FRAME_STYLE);
        // The selection frame goes one layer down so that its highlight lies behind the row's
        // texts.
        if (const FrameId selection = FrameCreate(id, 0, GUILD_ALLIANCE_ROW_CHILD_SELECTION, GmCtlSelectionProc, 0, L"Selection"))
            FrameSetDepthLayer(selection, -1);
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildAllianceMember");
        Set(*entry);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RECORD_CHANGED>(id);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A double click sends the activation, which the pane turns into travelling or leaving the
        // hall; a single press sends the selection. Other buttons do nothing.
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? GUILD_ROW_NOTIFY_ACTIVATE : CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    void OnMouseMove(const FrameMsgMouse*) override { Highlight(GM_SELECTION_MSG_SET_HOVERED, true); }
    void OnNcHoverEnd() override { Highlight(GM_SELECTION_MSG_SET_HOVERED, false); }
    // Takes new data from the category and the selected or deselected state from the frame list.
    // For other messages answered stays untouched, which marks them as not handled here.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == ROW_MSG_SET) {
            if (payload)
                Set(*(const GuildAllianceEntry*)payload);
        } else if (msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED || msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED) {
            const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            if (const FrameId title = FrameGetChild(frameId, GUILD_ALLIANCE_ROW_CHILD_TITLE))
                CtlTextSetColor(title, on ? COLOR_SELECTED : COLOR_NORMAL);
            Highlight(GM_SELECTION_MSG_SET_SELECTED, on);
        } else {
            return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t, const void* payload, void*, bool*) override {
        // Both subscribed messages carry the same record type, so the payload is cast without
        // looking at the message id. They arrive for any guild, hence the comparison with the
        // row's own.
        const UiMsgGuildRecord* record = (const UiMsgGuildRecord*)payload;
        if (record && record->guildId == m_guildId)
            Figures();
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The flag travels as the payload pointer's value, not as a pointer to a bool; the receiver
    // must not dereference it.
    void    Highlight(uint32_t msg, bool on) {
        if (const FrameId selection = Child(GUILD_ALLIANCE_ROW_CHILD_SELECTION))
            FrameSendMsg(selection, msg, (const void*)(uintptr_t)on, nullptr);
    }
    void Set(const GuildAllianceEntry& entry) {
        // The id has to be stored before Figures runs, since Figures asks the guild client for the
        // points and the tabard by m_guildId.
        m_guildId = entry.guildId;
        Figures();
        if (const FrameId joined = Child(GUILD_ALLIANCE_ROW_CHILD_JOINED)) {
            // The value is the packed date. With 0 the line is hidden; otherwise the kind chooses
            // the wording, one text for invited guilds and another for guilds that have joined.
            if (entry.value) {
                TArray<wchar_t> date;
                GuildDateAppend(&date, entry.value);
                CtlTextSetCodedText(joined, TextEncodeParams(entry.kind == GUILD_ALLIANCE_INVITED ? TEXT_INVITED_ON : TEXT_JOINED_ON,
                                                             TEXT_PARAM_CODED1, date.Ptr(), 0));
            }
            FrameShow(joined, entry.value ? 1 : 0);
        }
        const wchar_t* name = GuildCliGetName(m_guildId);
        const wchar_t* tag = GuildCliGetTag(m_guildId);
        // A missing name or tag is logged, yet the title is still set, with an empty string in its
        // place, so the row does not keep the title of earlier data.
        if (!name || !tag)
            LogMsg(LOG_WARNING, "Guild: alliance guild %u has no name", m_guildId);
        if (const FrameId title = Child(GUILD_ALLIANCE_ROW_CHILD_TITLE))
            CtlTextSetCodedText(title, TextEncodeParams(TEXT_TITLE, TEXT_PARAM_STR1, name ? name : L"", TEXT_PARAM_STR1 + 1,
                                                        tag ? tag : L"", 0));
    }
    // Faction points and tabard follow the guild's record.
    void Figures() {
        // The faction is fetched because the getter returns both values; the row shows the points
        // alone, starting from 0.
        uint32_t faction = GUILD_NO_FACTION, points = 0;
        GuildCliGetFaction(m_guildId, &faction, &points);
        if (const FrameId text = Child(GUILD_ALLIANCE_ROW_CHILD_FACTION))
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_FACTION, TEXT_PARAM_NUM1, points, 0));
        ShowTabard(Child(GUILD_ALLIANCE_ROW_CHILD_TABARD), m_guildId);
    }

    // The guild this row shows, equal to the row's item code in the category's frame list.
    uint32_t m_guildId = 0;
};

// ---- a category ----

// Rows by guild name.
int RowAfter(FrameId a, FrameId b) {
    // The item codes are guild ids, so the names are looked up anew at each comparison. The result
    // is 1 when a belongs after b: for "Oak" against "Ash" it is 1, the other way round 0. If
    // either name is missing it is 0.
    const wchar_t* na = GuildCliGetName((uint32_t)FrameGetChildCode(a));
    const wchar_t* nb = GuildCliGetName((uint32_t)FrameGetChildCode(b));
    return na && nb && StrCmp(na, nb) > 0 ? 1 : 0;
}

// The rows of one alliance kind under a foldable header. It answers the list's add, update, remove
// and emptiness requests, and its count must follow the rows exactly, because the title and the
// emptiness answer come from it and not from the frame list.
class Category : public GuildCategoryBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The create parameter is the kind itself, not a pointer. Kinds start at 1, so 0 can be
        // refused as a missing parameter.
        if (!ALWAYS_TEXT(create && create->createParam, "msg.createParam"))
            return;
        m_key = (uint32_t)create->createParam;
        const FrameId id = frameId;
        CreateParts(RowAfter);
        if (!FrameIsValid(id))
            return;
        Title();
        // Only invited guilds have a note and an invite row. The other kinds skip the
        // subscriptions too, so OnUiMsg below has work in this one category alone.
        if (m_key == GUILD_ALLIANCE_INVITED) {
            Invitable();
            UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_GUILD_FACTION_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        }
        Fold();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Selection messages are offered to the base class first; what it does not answer goes on
        // to the switch.
        if (AnswerSelection(msgId, reply)) {
            *answered = true;
            return 0;
        }
        const FrameId rows = Rows();
        uint32_t      answer = 0;
        switch (msgId) {
        case GUILD_CAT_MSG_ADD: Add((const GuildAllianceEntry*)payload); break;
        case GUILD_CAT_MSG_IS_EMPTY: answer = m_count == 0; break;
        case GUILD_CAT_MSG_REMOVE: answer = Remove((uint32_t)(uintptr_t)payload); break;
        // The answer tells the list whether the guild has a row here. A 0 is not an error: the
        // list then takes it out of its former category and adds it to this one.
        case GUILD_CAT_MSG_UPDATE: {
            const GuildAllianceEntry* entry = (const GuildAllianceEntry*)payload;
            const FrameId             row = entry && rows ? CtlFrameListGetItemFrameId(rows, (int32_t)entry->guildId) : 0;
            if (row) {
                FrameSendMsg(row, ROW_MSG_SET, entry, nullptr);
                // The row's place depends on the guild's name, which may differ from the one it
                // was sorted by.
                CtlFrameListResortItem(rows, (int32_t)entry->guildId);
            }
            answer = row != 0;
            break;
        }
        default: return 0;
        }
        if (reply)
            *(uint32_t*)reply = answer;
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // An alliance change matters here only when it is about the player's own guild, whose
        // standing decides who may invite. The other subscribed messages carry no such entry and
        // go straight to the new evaluation.
        if (const GuildAllianceEntry* entry = UiMsgPayload<UI_MSG_GUILD_ALLIANCE_CHANGED>(msgId, payload))
            if (entry->guildId != OwnGuild())
                return 0;
        Invitable();
        return 0;
    }

private:
    // Hands the base class the alliance's fold bits in the window context, apart from those of the
    // member categories, so folding survives this frame.
    uint32_t* FoldMask() const override {
        GuildUiContext* context = GuildUiContextGet();
        return context ? &context->collapsedAlliance : nullptr;
    }
    void Title() { SetTitle(GuildAllianceTitle(m_key, m_count)); }
    // The note and the invite row of the invited guilds follow the player's
    // standing in the alliance and his guild's status and faction.
    void Invitable() {
        uint32_t       faction = GUILD_NO_FACTION, points = 0;
        const uint32_t own = OwnGuild();
        GuildCliGetFaction(own, &faction, &points);
        // The first condition that holds wins, so the order decides which reason the player reads.
        // An alliance leader whose guild has reached GUILD_STATUS_TABARD but has no faction gets
        // TEXT_NOTE_NO_FACTION; a player who is not the leader sees TEXT_NOTE_NOT_LEADER whatever
        // his guild's status is. Observers get no note.
        const uint32_t note = Observing()                                 ? 0
                              : !GuildCliIsAllianceLeader()               ? TEXT_NOTE_NOT_LEADER
                              : GuildCliGetStatus(own) < GUILD_STATUS_TABARD ? TEXT_NOTE_LOW
                              : faction == GUILD_NO_FACTION               ? TEXT_NOTE_NO_FACTION
                                                                          : TEXT_NOTE;
        SetNote(note);
        // TEXT_NOTE is reached only after all the checks above have passed, so it doubles as the
        // permission to show the invite row.
        SetInviteRow(note == TEXT_NOTE ? GUILD_INVITE_ALLIANCE : GUILD_NO_INVITE);
        // Changing the note and the invite row works on child frames, so the category's frame is
        // checked again before it is laid out.
        if (FrameIsValid(frameId))
            Relayout();
    }
    void Add(const GuildAllianceEntry* entry) {
        const FrameId rows = Rows();
        // A guild already listed is left alone; a second row with the same item code could not be
        // told apart, and the count would be wrong.
        if (!entry || !rows || CtlFrameListGetItemFrameId(rows, (int32_t)entry->guildId))
            return;
        if (!CtlFrameListAddItem(rows, 0, (int32_t)entry->guildId, GuildAllianceMemberProc, (uintptr_t)entry))
            return;
        CtlFrameListResortItem(rows, (int32_t)entry->guildId);
        // Counted only after the frame list has accepted the row; the earlier returns leave title
        // and count as they were.
        ++m_count;
        Title();
        Relayout();
    }
    bool Remove(uint32_t guildId) {
        const FrameId rows = Rows();
        // False means the guild was not in this category. Nothing has been changed in that case,
        // so asking for an unknown guild is harmless to the count.
        if (!rows || !CtlFrameListGetItemFrameId(rows, (int32_t)guildId))
            return false;
        CtlFrameListRemoveItem(rows, (int32_t)guildId);
        if (ALWAYS_TEXT(m_count, "m_count"))
            --m_count;
        // Without this the category would go on reporting a guild whose row no longer exists.
        if (m_selected == guildId)
            m_selected = 0;
        Title();
        Relayout();
        return true;
    }

    // Number of rows, raised in Add and lowered in Remove.
    uint32_t m_count = 0;
};

// ---- the grouped list ----

class AllianceList : public GuildGroupedListBase {
public:
    // Adding and updating share one path, because Put finds out by itself whether the guild is
    // new, known or in another category. Callers need not know which of the two they mean.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const GuildAllianceEntry* entry = (const GuildAllianceEntry*)payload;
        switch (msgId) {
        case GUILD_ALLIANCE_LIST_MSG_ADD:
        case GUILD_ALLIANCE_LIST_MSG_UPDATE:
            if (entry)
                Put(*entry);
            break;
        case GUILD_ALLIANCE_LIST_MSG_REMOVE: Remove((uint32_t)(uintptr_t)payload); break;
        case GUILD_ALLIANCE_LIST_MSG_CLEAR:
            m_selected = 0;
            if (const FrameId list = List())
                CtlFrameListClear(list);
            // Clearing the list takes the invited category with it, so the current setting is
            // applied again to bring it back for a leader, who needs its invite row.
            Keep(m_keep);
            break;
        case GUILD_ALLIANCE_LIST_MSG_KEEP: Keep(payload != nullptr); break;
        case GUILD_ALLIANCE_LIST_MSG_GET_SELECTION:
            if (reply)
                *(uint32_t*)reply = Selection();
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

private:
    FrameProc CategoryProc() const override { return GuildAllianceCategoryProc; }
    // The complement of the kind: the leading guild first.
    uint32_t  SortKey(uint32_t kind) const override { return ~kind; }
    // While m_keep is set, the invited category counts as wanted even without rows; the other
    // kinds get no such exception.
    bool      Kept(uint32_t kind) const override { return m_keep && kind == GUILD_ALLIANCE_INVITED; }
    // An entry in its kind's category: updated in place, or moved there.
    void Put(const GuildAllianceEntry& entry) {
        // Both values serve as item codes, the id for the row and the kind for its category, and a
        // category cannot be created with kind 0.
        if (!entry.guildId || !entry.kind) {
            LogMsg(LOG_WARNING, "Guild: alliance entry of guild %u, kind %u, not listed", entry.guildId, entry.kind);
            return;
        }
        // Tries the category the entry belongs to without creating it. Take guild 7 going from
        // invited (1) to member (2): category 2 has no row for it and answers 0, Remove takes the
        // row out of category 1, and the add below creates category 2 if necessary and puts the
        // guild there.
        if (GuildAsk(Category(entry.kind, false), GUILD_CAT_MSG_UPDATE, &entry))
            return;
        Remove(entry.guildId);
        FrameSendMsg(Category(entry.kind, true), GUILD_CAT_MSG_ADD, &entry, nullptr);
    }
    void Keep(bool keep) {
        // Stored before the category is touched, because Kept reads it when the decision to drop
        // the category is made.
        m_keep = keep;
        const FrameId invited = Category(GUILD_ALLIANCE_INVITED, keep);
        // When keeping ends, the category goes only if it is empty; guilds still invited stay
        // listed.
        if (invited && !keep)
            DropIfEmpty(invited);
    }

    // Whether the invited category stays without rows; set by the pane for an alliance leader who
    // is not observing.
    bool m_keep = false;
};

// ---- the pane ----

struct ButtonDef {
    int32_t  code;
    uint32_t text;
};
// Created in this order; placed from the right in the order of the layout.
constexpr ButtonDef BUTTONS[] = {{GUILD_ALLIANCE_CHILD_CANCEL_INVITE, TEXT_CANCEL_INVITE},
                                 {GUILD_ALLIANCE_CHILD_KICK, TEXT_KICK},
                                 {GUILD_ALLIANCE_CHILD_LEAVE, TEXT_LEAVE},
                                 {GUILD_ALLIANCE_CHILD_LEAVE_HALL, TEXT_LEAVE_HALL},
                                 {GUILD_ALLIANCE_CHILD_TRAVEL, TEXT_TRAVEL}};
// The first code takes the rightmost place. A button missing here would be created but not placed,
// so a new entry in BUTTONS needs one here as well.
constexpr int32_t LAYOUT_ORDER[] = {GUILD_ALLIANCE_CHILD_TRAVEL, GUILD_ALLIANCE_CHILD_LEAVE_HALL, GUILD_ALLIANCE_CHILD_LEAVE,
                                    GUILD_ALLIANCE_CHILD_KICK, GUILD_ALLIANCE_CHILD_CANCEL_INVITE};

// Owns the page's state: the selected guild and the running transaction. Whatever changes one of
// them, or the player's standing in the alliance, has to call Buttons afterwards, since nothing
// recomputes the buttons by itself.
class Pane : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const FrameId list = FrameCreate(id, 0, GUILD_ALLIANCE_CHILD_LIST, GuildAllianceListProc, 0, L"Alliance");
        const UiTabardShow none = {0, nullptr};
        if (const FrameId tabard = FrameCreate(id, 0, GUILD_ALLIANCE_CHILD_TABARD, UiTabardProc, (uintptr_t)&none, L"Tabard"))
            FrameSetDepthLayer(tabard, -1);
        // Hall and travel are decided once, at creation. A button left out here does not exist for
        // the pane's life, and Child then returns 0 for it, which Set, Shown, Clicked and the
        // layout all accept.
        const bool hall = MissionCliGetMapType() == MAP_TYPE_GUILD_HALL && !GuildCliGetFlag2(0);
        const bool travel = GuildCurrentWorld() != GUILD_WORLD_NO_HALL;
        for (const ButtonDef& b : BUTTONS) {
            if ((b.code == GUILD_ALLIANCE_CHILD_LEAVE_HALL && !hall) || (b.code == GUILD_ALLIANCE_CHILD_TRAVEL && !travel))
                continue;
            if (const FrameId button = FrameCreate(id, 0, b.code, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(button, TextEncode(b.text));
        }
        if (!FrameIsValid(id))
            return;
        // The iteration starts with null and ends when the client returns null. Filling the list
        // before subscribing means that the messages deal with later changes alone.
        for (const GuildAllianceEntry* e = GuildCliAllianceGetNext(nullptr); e && list; e = GuildCliAllianceGetNext(e))
            FrameSendMsg(list, GUILD_ALLIANCE_LIST_MSG_ADD, e, nullptr);
        Keep();
        Buttons();
        Incoming();
        // Reads the selection back from the list after it has been filled, and recomputes the
        // buttons if it differs from what the pane has recorded.
        const uint32_t selected = GuildAsk(Child(GUILD_ALLIANCE_CHILD_LIST), GUILD_ALLIANCE_LIST_MSG_GET_SELECTION);
        if (selected != m_selectedGuildId) {
            m_selectedGuildId = selected;
            Buttons();
        }
        Tabard();
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CLEARED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RECORD_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_ADDED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INVITE_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_NOTICE>(id);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        switch (notify->controlId) {
        case GUILD_ALLIANCE_CHILD_LIST:
            if (notify->notifyId == GUILD_LIST_NOTIFY_ACTIVATE) {
                // Buttons shows leaving the hall only for the own guild and hides travel in that
                // case, so at most one of the two applies to an activated row.
                if (Shown(GUILD_ALLIANCE_CHILD_LEAVE_HALL))
                    Clicked(GUILD_ALLIANCE_CHILD_LEAVE_HALL);
                else if (Shown(GUILD_ALLIANCE_CHILD_TRAVEL))
                    Clicked(GUILD_ALLIANCE_CHILD_TRAVEL);
            } else if (notify->notifyId == GUILD_LIST_NOTIFY_SELECTED) {
                m_selectedGuildId = (uint32_t)notify->notifyData;
                Buttons();
            }
            break;
        case GUILD_ALLIANCE_CHILD_CONFIRM:
            // The dialog carries the transaction code as its user data, put there by Confirm. Any
            // other answer starts nothing.
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN_YES)
                Confirmed((uint32_t)FrameGetUserData(notify->frameId));
            break;
        default:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Clicked(notify->controlId);
            break;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId list = Child(GUILD_ALLIANCE_CHILD_LIST);
        if (const GuildAllianceEntry* entry = UiMsgPayload<UI_MSG_GUILD_ALLIANCE_CHANGED>(msgId, payload)) {
            // Sent as an add even for a guild already listed; the list turns it into an update or
            // a move.
            FrameSendMsg(list, GUILD_ALLIANCE_LIST_MSG_ADD, entry, nullptr);
            // A change of the own guild can make the player the alliance's leader or end that,
            // which affects both the invited category and the buttons.
            if (entry->guildId && entry->guildId == OwnGuild()) {
                Keep();
                Buttons();
            }
            if (entry->kind == GUILD_ALLIANCE_LEADING)
                Tabard();
        } else if (const UiMsgGuild* removed = UiMsgPayload<UI_MSG_GUILD_ALLIANCE_REMOVED>(msgId, payload)) {
            FrameSendMsg(list, GUILD_ALLIANCE_LIST_MSG_REMOVE, (const void*)(uintptr_t)removed->guildId, nullptr);
        } else if (msgId == UI_MSG_GUILD_ALLIANCE_CLEARED) {
            // Reset before Buttons runs, or the buttons would be computed for a guild that has
            // left the list.
            m_selectedGuildId = 0;
            FrameSendMsg(list, GUILD_ALLIANCE_LIST_MSG_CLEAR, nullptr, nullptr);
            Buttons();
            Tabard();
        } else if (msgId == UI_MSG_GUILD_STATUS_CHANGED) {
            Keep();
            Buttons();
        } else if (msgId == UI_MSG_GUILD_MEMBER_UPDATED || msgId == UI_MSG_GUILD_RECORD_CHANGED) {
            const UiMsgGuildRecord* record = (const UiMsgGuildRecord*)payload;
            if (record && record->guildId && record->guildId == GuildCliGetAllianceLeader())
                Tabard();
        } else if (msgId == UI_MSG_GUILD_INVITE_ADDED || msgId == UI_MSG_GUILD_INVITE_REMOVED) {
            Incoming();
        } else if (const UiMsgGuildNotice* notice = UiMsgPayload<UI_MSG_GUILD_NOTICE>(msgId, payload)) {
            // The tag identifies the transaction. The test for a non-zero id keeps a notice with
            // tag 0 from matching while none is running.
            if (m_transactionId && notice->tag == m_transactionId) {
                m_transactionId = 0;
                Buttons();
            }
        }
        return 0;
    }
    // The tabard behind everything; the shown buttons along the bottom from
    // the right; the incoming invitations at the top; the list between.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height;
        if (const FrameId tabard = Child(GUILD_ALLIANCE_CHILD_TABARD))
            FrameSetRect(tabard, {0, 0}, {w, h});
        float right = w, row = 0;
        for (int32_t code : LAYOUT_ORDER) {
            const FrameId button = Child(code);
            // Hidden buttons take no room, so the shown ones close up. At width 600 with travel
            // and kick shown, travel starts at 450 and kick at 300.
            if (!button || !FrameIsShown(button))
                continue;
            const float bh = FrameMeasureUnbounded(button).y;
            row = fmaxf(row, bh);
            right -= GUILD_ALLIANCE_BUTTON_WIDTH;
            FrameSetRect(button, {right, h - bh}, {GUILD_ALLIANCE_BUTTON_WIDTH, bh});
        }
        float top = 0;
        if (const FrameId invites = Child(GUILD_ALLIANCE_CHILD_INVITES)) {
            // Capped by the pane's height, so that the invitations do not reach below a very low
            // pane.
            top = fminf(INVITES_HEIGHT, h);
            FrameSetRect(invites, {0, 0}, {w, top});
        }
        // The list gets what is left: at height 500 with buttons 30 high and invitations shown, it
        // starts at 140 and is 330 high. The lower bound of 0 prevents a negative height in a
        // small pane.
        if (const FrameId list = Child(GUILD_ALLIANCE_CHILD_LIST))
            FrameSetRect(list, {0, top}, {w, fmaxf(h - row - top, 0)});
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    bool    Shown(int32_t code) const {
        const FrameId button = Child(code);
        return button && FrameIsShown(button);
    }
    void Keep() {
        // The list reads the payload as a flag, so 0 must arrive as a null pointer.
        FrameSendMsg(Child(GUILD_ALLIANCE_CHILD_LIST), GUILD_ALLIANCE_LIST_MSG_KEEP,
                     (const void*)(uintptr_t)(!Observing() && GuildCliIsAllianceLeader() ? 1 : 0), nullptr);
    }
    void Tabard() {
        const uint32_t leader = GuildCliGetAllianceLeader();
        ShowTabard(Child(GUILD_ALLIANCE_CHILD_TABARD), leader);
    }
    void Incoming() {
        const FrameId invites = Child(GUILD_ALLIANCE_CHILD_INVITES);
        const bool    any = GuildCliInviteCount(GUILD_INVITE_ALLIANCE) != 0;
        // The invitation list exists only while there are alliance invitations. Creating or
        // destroying it switches between two forms; if its state already fits, the frames stay and
        // only the layout is renewed.
        if (any && !invites) {
            FrameCreate(frameId, 0, GUILD_ALLIANCE_CHILD_INVITES, GuildInvitationListProc, GUILD_INVITE_ALLIANCE, L"InviteList");
            if (FrameIsValid(frameId))
                FrameApplyForm(frameId, L"GuildAlliance-IncomingInvites");
        } else if (!any && invites) {
            FrameDestroy(invites);
            FrameApplyForm(frameId, L"GuildAlliance");
        }
        FrameInvalidateLayout(frameId);
    }
    void Buttons() {
        // With nothing selected kind and status are 0 and free is false, so buttons may be shown
        // but none is enabled.
        const uint32_t selected = m_selectedGuildId;
        const bool     leader = GuildCliIsAllianceLeader();
        const bool     own = selected && selected == OwnGuild();
        const uint32_t kind = selected ? GuildCliGetAllianceKind(selected) : 0;
        const uint32_t status = selected ? GuildCliGetStatus(selected) : 0;
        const bool     rank5 = GuildCliGetPlayerRank() == GUILD_UI_RANK_LEADER;
        const bool     free = !m_transactionId && selected;
        const bool     hallButton = Child(GUILD_ALLIANCE_CHILD_LEAVE_HALL) != 0;
        const bool     invited = kind == GUILD_ALLIANCE_INVITED;
        // Inside the own hall the own guild offers leaving in place of travelling; without the
        // leave button it offers travel like other guilds.
        const bool     travel = !own || !hallButton;
        // Travel is shown more often than it is enabled: it also needs a guild at
        // GUILD_STATUS_HALL or above that is not merely invited.
        Set(GUILD_ALLIANCE_CHILD_TRAVEL, travel, free && travel && status >= GUILD_STATUS_HALL && !invited);
        Set(GUILD_ALLIANCE_CHILD_KICK, leader && !own && !invited, free && leader && !own && !invited);
        // The leader of the own guild sees the button, but it stays disabled while that guild
        // leads the alliance.
        Set(GUILD_ALLIANCE_CHILD_LEAVE, own && rank5, free && own && rank5 && kind != GUILD_ALLIANCE_LEADING);
        Set(GUILD_ALLIANCE_CHILD_LEAVE_HALL, own, free && own);
        Set(GUILD_ALLIANCE_CHILD_CANCEL_INVITE, leader && invited, free && leader && invited);
        // The layout places shown buttons alone, so a change of visibility requires a new one.
        FrameInvalidateLayout(frameId);
    }
    void Set(int32_t code, bool shown, bool enabled) {
        if (const FrameId button = Child(code)) {
            FrameShow(button, shown ? 1 : 0);
            // A hidden button is disabled as well, whatever the caller passes.
            FrameEnable(button, shown && enabled ? 1 : 0);
        }
    }
    // Buttons act only while shown and enabled (a double click on the list
    // clicks through the same door).
    void Clicked(int32_t code) {
        const FrameId button = Child(code);
        if (!button || !FrameIsShown(button) || !FrameIsEnabled(button) || !m_selectedGuildId)
            return;
        switch (code) {
        case GUILD_ALLIANCE_CHILD_TRAVEL: Travel(); break;
        // Travelling and leaving the hall act at once; the other three ask for confirmation
        // because they change the alliance.
        case GUILD_ALLIANCE_CHILD_LEAVE_HALL: UiMsgBroadcast<UI_MSG_TRAVEL_TO_LAST_OUTPOST>(); break;
        case GUILD_ALLIANCE_CHILD_KICK: Confirm(GUILD_TRANSACTION_KICK_ALLIANCE_GUILD, TEXT_CONFIRM_KICK, true); break;
        case GUILD_ALLIANCE_CHILD_LEAVE: Confirm(GUILD_TRANSACTION_LEAVE_ALLIANCE, TEXT_CONFIRM_LEAVE, false); break;
        case GUILD_ALLIANCE_CHILD_CANCEL_INVITE: Confirm(GUILD_TRANSACTION_CANCEL_ALLIANCE_INVITE, TEXT_CONFIRM_CANCEL, true); break;
        default: break;
        }
    }
    void Travel() {
        static const uint8_t none[16] = {};
        const uint8_t*       guid = GuildCliGetAllianceGuid(m_selectedGuildId);
        // Without a guild identifier there is no hall to travel to.
        if (!guid || !memcmp(guid, none, sizeof(none))) {
            LogMsg(LOG_WARNING, "Guild: alliance guild %u has no identifier to travel to", m_selectedGuildId);
            return;
        }
        UiMsgTravelKey key = {};
        memcpy(key.key, guid, sizeof(key.key));
        UiMsgBroadcast<UI_MSG_TRAVEL_BY_KEY>(&key);
    }
    void Confirm(uint32_t transaction, uint32_t text, bool named) {
        // No question is opened while a transaction runs, since its answer would be ignored
        // anyway.
        if (m_transactionId)
            return;
        // The dialog has a fixed child code, so an earlier one goes before the new one is created.
        if (const FrameId old = Child(GUILD_ALLIANCE_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, GUILD_ALLIANCE_CHILD_CONFIRM);
        if (!box)
            return;
        // Brings the transaction code to OnNotify, which passes it to Confirmed on a yes.
        FrameSetUserData(box, transaction);
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     named ? TextEncodeParams(text, TEXT_PARAM_STR1, NameOf(m_selectedGuildId), 0) : TextEncode(text), nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_NO));
    }
    void Confirmed(uint32_t transaction) {
        // Checked again because the selection can be cleared or a transaction begin while the
        // question is open.
        if (m_transactionId || !m_selectedGuildId)
            return;  // nothing selected any more: nothing starts
        wchar_t name[GUILD_TRANSACTION_NAME_CHARS];
        uint32_t id = 0;
        switch (transaction) {
        case GUILD_TRANSACTION_KICK_ALLIANCE_GUILD:
            StrCopy(name, NameOf(m_selectedGuildId), GUILD_TRANSACTION_NAME_CHARS);
            // The second argument depends on the transaction: the guild id for a removal, 0 for
            // leaving, the name for a withdrawn invitation. The third is the name in all three
            // cases.
            id = GuildTransactionStart(transaction, m_selectedGuildId, name);
            break;
        case GUILD_TRANSACTION_LEAVE_ALLIANCE:
            // Leaving concerns the alliance as a whole, so it is named after the leading guild and
            // not after the selected one.
            StrCopy(name, NameOf(GuildCliGetAllianceLeader()), GUILD_TRANSACTION_NAME_CHARS);
            id = GuildTransactionStart(transaction, 0, name);
            break;
        case GUILD_TRANSACTION_CANCEL_ALLIANCE_INVITE:
            StrCopy(name, NameOf(m_selectedGuildId), GUILD_TRANSACTION_NAME_CHARS);
            // The name lies in a buffer of this call, so the pointer passed here is good only
            // until Confirmed returns.
            id = GuildTransactionStart(transaction, (uintptr_t)name, name);
            break;
        default: ALWAYS_TEXT(false, "No valid case for switch variable 'transaction'"); return;
        }
        // If the pane's frame has gone while the transaction was being started, the members below
        // must not be written.
        if (!FrameIsValid(frameId))
            return;
        m_transactionId = id;
        Buttons();
    }

    uint32_t m_selectedGuildId = 0;
    // The running transaction, 0 for none. While it is set the buttons are disabled and neither
    // Confirm nor Confirmed goes ahead.
    uint32_t m_transactionId = 0;
};

}  // namespace

// The count appears from two guilds on: one member guild gives the plain title 505, three give
// TEXT_COUNT with title 505 and the number 3 filled in.
const wchar_t* GuildAllianceTitle(uint32_t kind, uint32_t count) {
    const uint32_t title = kind == GUILD_ALLIANCE_INVITED   ? 506
                           : kind == GUILD_ALLIANCE_MEMBER  ? 505
                           : kind == GUILD_ALLIANCE_LEADING ? 504
                                                            : TEXT_NONE;
    if (count <= 1)
        return TextEncode(title);
    // Holds the inner title while it is encoded into the outer text; it has to live until
    // TextEncodeParams has read it.
    TArray<wchar_t> coded;
    TextEncodeToBuffer(&coded, title);
    return TextEncodeParams(TEXT_COUNT, TEXT_PARAM_CODED1, coded.Ptr(), TEXT_PARAM_NUM1, count, 0);
}

// This and the three functions below are how other code creates these controls, since the classes
// themselves are local to this translation unit.
int32_t GuildAllianceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Pane>(hdr, payload, reply);
}
int32_t GuildAllianceListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AllianceList>(hdr, payload, reply);
}
int32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Category>(hdr, payload, reply);
}
int32_t GuildAllianceMemberProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Row>(hdr, payload, reply);
}
