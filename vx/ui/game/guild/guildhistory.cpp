// The guild window's status page: the message of the day, which officers
// edit in place, and the guild's history of events.
#include "vx/ui/game/guild/guild.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr uint32_t TEXT_MOTD_TITLE = 580, TEXT_AUTHOR = 579, TEXT_EDITING = 578;
constexpr uint32_t TEXT_EDIT = 18, TEXT_SUBMIT = 23, TEXT_CANCEL = 24;
constexpr uint32_t TEXT_HISTORY_TITLE = 577, TEXT_EVENT = 31279;
constexpr int32_t  TITLE_FRAME_STYLE = 8;
constexpr float    EVENT_INSET = 4;

// Strictly above member; the member rank itself does not count.
bool Officer() { return GuildCliGetPlayerRank() > GUILD_UI_RANK_MEMBER; }

// ---- the page ----

class Status : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Creating children runs their code, which may destroy this frame. The local copy lets the
        // check below work without going through the object.
        const FrameId id = frameId;
        if (const FrameId motd = FrameCreate(id, 0, GUILD_STATUS_CHILD_MOTD, GuildMotdProc, 0, L"MOTD"))
            FrameAddClass(motd, UiCtlPanelProc, 0);
        if (const FrameId history = FrameCreate(id, 0, GUILD_STATUS_CHILD_HISTORY, GuildHistoryProc, 0, L"History"))
            FrameAddClass(history, UiCtlPanelProc, 0);
        if (FrameIsValid(id))
            FrameApplyForm(id, L"GuildStatus");
    }
};

// ---- the message of the day ----

class Motd : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, 0, GUILD_MOTD_CHILD_TITLE, CtlTextProc, 0, L"TxtTitle")) {
            FrameSetTextStyle(title, TITLE_FRAME_STYLE);
            CtlTextSetCodedText(title, TextEncode(TEXT_MOTD_TITLE));
        }
        Button(GUILD_MOTD_CHILD_EDIT, L"BtnEdit", TEXT_EDIT);
        Button(GUILD_MOTD_CHILD_SUBMIT, L"BtnSubmit", TEXT_SUBMIT);
        Button(GUILD_MOTD_CHILD_CANCEL, L"BtnCancel", TEXT_CANCEL);
        // The same room bounds the buffer in Submit, so the box and the buffer agree on the
        // length.
        if (const FrameId edit = FrameCreate(id, 0, GUILD_MOTD_CHILD_EDIT_BOX, UiCtlEditProc, 0, L"EditMessage"))
            CtlEditSetMaxChars(edit, GUILD_MOTD_ROOM);
        FrameCreate(id, 0, GUILD_MOTD_CHILD_AUTHOR, CtlTextProc, 0, L"TxtAuthor");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildMotd");
        // Sets the enabled state of Cancel, which Editing reads, before a message can ask for it.
        Buttons(false);
        // The page starts from what the guild client holds now; later changes come through the
        // messages subscribed to below.
        SetBox(GuildCliGetAnnouncement(), false);
        Author(GuildCliGetAnnouncementAuthor());
        UiMsgSubscribe<UI_MSG_GUILD_ANNOUNCEMENT>(id);
        UiMsgSubscribe<UI_MSG_GUILD_STATUS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_NOTICE>(id);
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == GUILD_MOTD_CHILD_EDIT_BOX) {
            if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Click(GUILD_MOTD_CHILD_SUBMIT);
            else if (notify->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                Click(GUILD_MOTD_CHILD_CANCEL);
            // The box's notices end here, so their ids are not compared with the button's click
            // id.
            return;
        }
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Click(notify->controlId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgGuildAnnouncement* motd = UiMsgPayload<UI_MSG_GUILD_ANNOUNCEMENT>(msgId, payload)) {
            // The announcement settles the pending submit, so a notice with that tag arriving
            // later no longer restores anything.
            m_pending = 0;
            if (Editing())
                return 0;  // shown when the edit ends
            SetBox(motd->text, false);
            Author(motd->author);
        } else if (const UiMsgGuildNotice* notice = UiMsgPayload<UI_MSG_GUILD_NOTICE>(msgId, payload)) {
            // Notices of other transactions arrive here too; only the tag of the submit still
            // waiting matters, and 0 means none is waiting.
            if (!m_pending || notice->tag != m_pending)
                return 0;
            m_pending = 0;
            // Refused: the guild's own text and author return, unless a new edit began.
            if (notice->result && !Editing())
                Restore();
        } else if (msgId == UI_MSG_GUILD_STATUS_CHANGED) {
            // A player who loses officer rank during an edit loses the edit: the typed text gives
            // way to the guild's own.
            if (!Officer() && Editing())
                Cancel();
            // Cancel moves the focus, which can run other code, so the frame is checked again.
            // Passing Editing() back in refreshes the buttons for the new rank without changing
            // the mode.
            if (FrameIsValid(frameId))
                Buttons(Editing());
        }
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Button(int32_t code, const wchar_t* name, uint32_t text) {
        if (const FrameId button = FrameCreate(frameId, 0, code, UiCtlBtnProc, 0, name))
            CtlBtnSetCodedText(button, TextEncode(text));
    }
    // No separate flag exists: editing means that Cancel is enabled. Buttons is what changes the
    // mode, and code that enables Cancel elsewhere would start an edit by accident.
    bool Editing() const {
        const FrameId cancel = Child(GUILD_MOTD_CHILD_CANCEL);
        return cancel && FrameIsEnabled(cancel);
    }
    // The buttons are the officers'; Submit and Cancel while editing, Edit while not.
    void Buttons(bool editing) {
        const bool officer = Officer();
        for (int32_t code : {GUILD_MOTD_CHILD_EDIT, GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL}) {
            const FrameId button = Child(code);
            if (!button)
                continue;
            FrameShow(button, officer ? 1 : 0);
            // For an officer at rest, Edit is enabled and the other two are disabled; during an
            // edit it is the reverse. For a member the three are hidden and disabled whatever the
            // mode, so Editing is then false.
            const bool on = code == GUILD_MOTD_CHILD_EDIT ? !editing : editing;
            FrameEnable(button, officer && on ? 1 : 0);
        }
    }
    void SetBox(const wchar_t* text, bool editing) {
        const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT_BOX);
        if (!edit)
            return;
        // Null keeps what the box holds, which Submit uses to leave the typed text in view while
        // it waits. An empty string still clears the box.
        if (text)
            CtlEditSetText(edit, text);
        CtlEditSetReadOnly(edit, !editing);
        if (editing)
            FrameSetFocus(edit);
    }
    void Author(const wchar_t* author) {
        const FrameId line = Child(GUILD_MOTD_CHILD_AUTHOR);
        if (!line)
            return;
        // Without an author the line is set to text 0 and not to the author text with an empty
        // name.
        CtlTextSetCodedText(line, author && author[0] ? TextEncodeParams(TEXT_AUTHOR, TEXT_PARAM_STR1, author, 0) : TextEncode(0));
    }
    // Buttons act only while shown and enabled: Enter and Escape in the box
    // come through here too.
    void Click(int32_t code) {
        const FrameId button = Child(code);
        if (!button || !FrameIsShown(button) || !FrameIsEnabled(button))
            return;
        switch (code) {
        case GUILD_MOTD_CHILD_EDIT: Edit(); break;
        case GUILD_MOTD_CHILD_CANCEL: Cancel(); break;
        case GUILD_MOTD_CHILD_SUBMIT: Submit(); break;
        default: break;
        }
    }
    void Edit() {
        // Enabling Cancel first makes Editing true, so an announcement arriving from here on
        // leaves the box alone.
        Buttons(true);
        // Editing starts from the guild client's current text and not from the box, which may
        // still show a submitted text awaiting its answer.
        SetBox(GuildCliGetAnnouncement(), true);
        if (const FrameId line = Child(GUILD_MOTD_CHILD_AUTHOR))
            CtlTextSetCodedText(line, TextEncode(TEXT_EDITING));
    }
    // Rereads text and author from the guild client, which also picks up an announcement that was
    // held back during the edit. The focus is left alone, since a refusal can arrive while the
    // player is typing elsewhere.
    void Restore() {
        Buttons(false);
        SetBox(GuildCliGetAnnouncement(), false);
        Author(GuildCliGetAnnouncementAuthor());
    }
    void Cancel() {
        Restore();
        FrameSetFocus(0);
    }
    // The text goes as a guild transaction; text and author change when the
    // guild's announcement comes back, and a refusal restores them.
    void Submit() {
        const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT_BOX);
        if (!edit)
            return;
        // The transaction gets the address of this local buffer, so the text must be taken over
        // before GuildTransactionStart returns.
        wchar_t text[GUILD_MOTD_ROOM];
        CtlEditGetText(edit, GUILD_MOTD_ROOM, text);
        // The edit ends before the transaction starts, so an announcement that follows is shown at
        // once instead of being held back.
        Buttons(false);
        SetBox(nullptr, false);
        // Replaces the editing text. This is still the previous author until the new announcement
        // arrives.
        Author(GuildCliGetAnnouncementAuthor());
        FrameSetFocus(0);
        const FrameId id = frameId;
        const uint32_t transaction = GuildTransactionStart(GUILD_TRANSACTION_SET_MOTD, (uintptr_t)text, nullptr);
        // Starting a transaction can run other code, so m_pending is written only if the frame
        // still exists.
        if (!FrameIsValid(id))
            return;
        m_pending = transaction;
        if (!transaction)
            Restore();  // refused at once (its box is open)
    }

    // The tag of the submitted text's transaction, or 0 when none is waiting.
    uint32_t m_pending = 0;
};

// ---- the history ----

// Gives a history row its insets.
class EventRow : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, EVENT_INSET, 0, EVENT_INSET}); }
};
int32_t EventRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EventRow>(hdr, payload, reply);
}

class History : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, 0, GUILD_HISTORY_CHILD_TITLE, CtlTextProc, 0, L"TxtTitle")) {
            FrameSetTextStyle(title, TITLE_FRAME_STYLE);
            CtlTextSetCodedText(title, TextEncode(TEXT_HISTORY_TITLE));
        }
        // The view hosts a frame list as its page. The record is a local, valid only while this
        // method runs.
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        FrameCreate(id, 0, GUILD_HISTORY_CHILD_EVENTS, UiCtlViewProc, (uintptr_t)&page, L"ListEvents");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GuildHistory");
        // Events already held are added first, then new ones through the message. Both go through
        // Add, which skips a number it already shows.
        for (unsigned i = 0, n = GuildCliEventCount(); i < n; ++i)
            if (const GuildEvent* event = GuildCliEventGet(i))
                Add(*event);
        UiMsgSubscribe<UI_MSG_GUILD_EVENT_ADDED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId != UI_MSG_GUILD_EVENT_ADDED)
            return 0;
        const GuildEvent* event = UiMsgPayload<UI_MSG_GUILD_EVENT_ADDED>(msgId, payload);
        // A payload that fails the check adds no row.
        if (ALWAYS_TEXT(event, "msg.data"))
            Add(*event);
        return 0;
    }

private:
    void Add(const GuildEvent& event) {
        const FrameId view = FrameGetChild(frameId, GUILD_HISTORY_CHILD_EVENTS);
        const FrameId list = view ? CtlViewGetPage(view) : 0;
        // The event number doubles as the row's code in the list, so the same event reported twice
        // gives one row.
        const int32_t code = (int32_t)event.number;
        if (!list || CtlFrameListGetItemFrameId(list, code))
            return;
        // The event's text is the server's coded text: checked before use.
        wchar_t coded[sizeof(event.text) / sizeof(event.text[0])];
        // The copy has the size of the event's own text, and both the check and the encoding below
        // use this copy.
        StrCopy(coded, event.text, sizeof(coded) / sizeof(coded[0]));
        if (!TextValidateCoded(coded)) {
            LogMsg(LOG_WARNING, "Guild: history event %u carries no valid text", event.number);
            // The event is not dropped: its row still appears with the date alone, since the
            // encoding below leaves out the second parameter.
            coded[0] = 0;
        }
        // The encoding reads the date through a pointer into this array, so the array has to stay
        // alive until the text is set.
        TArray<wchar_t> date;
        GuildDateAppend(&date, event.value);
        const FrameId row = CtlFrameListAddItem(list, 0, code, CtlTextProc, 0);
        if (!row)
            return;
        // A second class on top of the text control: the text is drawn by CtlTextProc, the insets
        // are answered by EventRow.
        FrameAddClass(row, EventRowProc, 0);
        FrameSetMouseFlags(row, 0, ~0u);
        CtlTextSetCodedText(row, coded[0] ? TextEncodeParams(TEXT_EVENT, TEXT_PARAM_CODED1, date.Ptr(), TEXT_PARAM_CODED1 + 1, coded, 0)
                                          : TextEncodeParams(TEXT_EVENT, TEXT_PARAM_CODED1, date.Ptr(), 0));
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_RELATION_LAST, 0);
    }
};

}  // namespace

int32_t GuildStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Status>(hdr, payload, reply);
}
int32_t GuildMotdProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Motd>(hdr, payload, reply);
}
int32_t GuildHistoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<History>(hdr, payload, reply);
}
