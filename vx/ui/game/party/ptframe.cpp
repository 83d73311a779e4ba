// The party window and its formation: the own roster with the invite
// section, the incoming invitations with accept and decline, the kick,
// leave and search buttons and the enter button with its start requests.
#include "vx/ui/game/party/ptwindows.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constguild.h"
#include "vx/const/programmer/constkey.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t DLG_FLAGS_GAME = 0x5B, DLG_FLAGS_FORMATION = 0x58, DLG_FLAGS_NO_FORMATION = 0x40;
constexpr uint32_t CONTENT_STYLE = 0x380, ROSTER_VIEW_STYLE = 0x20380;
constexpr uint32_t MAP_FLAG_NO_FORMATION = 1u << 19, MAP_FLAG_LOCAL_ENTER = 0x100000, MAP_FLAG_EXPLORE = 1u << 18;
constexpr uint32_t MISSION_FLAG_SIZE_CHECK = 0x100, MISSION_FLAG_NO_SIZE_CHECK = 0x80000;
constexpr float    SMALL_WIDTH = 150, SMALL_HEIGHT = 50;
constexpr uint32_t START_MENU_PARTY_SEARCH = 14;
constexpr uint32_t PLACEMENT_NONE = 0, PLACEMENT_OBSERVE = 1, PLACEMENT_FORMATION = 2, PLACEMENT_NO_FORMATION = 3,
                   PLACEMENT_JOIN = 4;
constexpr uint32_t PARTY_TEXT_KIND_BATTLE = 8;
constexpr uint32_t TEXT_COLORS = 7;

constexpr uint32_t ENTER_STYLE = 0x20300, ENTER_CLASS_FLAGS = 3;
constexpr uint32_t INVITE_VIEW_STYLE = 0x20300, INVITE_ROSTER_STYLE = 0x300, INVITE_BUTTON_STYLE = 0x20100;
constexpr uint32_t NAME_STYLE = 0x92E100;
constexpr uint32_t JOIN_VIEW_STYLE = 0x20200, JOIN_BUTTON_STYLE = 0x20300, JOIN_BUTTON_CLASS_FLAGS = 1;
constexpr uint32_t DIVIDER_STYLE = 0x2300, DIALOG_STYLE = 0x94000;
constexpr float    BUTTON_MEASURE_WIDTH = 120, JOIN_BUTTON_WIDTH = 100, INVITE_GAP = 2;

// Formation notifications to the party window.
constexpr uint32_t FORMATION_NOTIFY_ENTER_PENDING = 6, FORMATION_NOTIFY_JOIN = 7, FORMATION_NOTIFY_SIZE = 8;
// Section notifications to the formation.
constexpr uint32_t SECTION_NOTIFY_SELECTION = 6, SECTION_NOTIFY_SIZE = 7, JOIN_NOTIFY_COUNT = 6;
// PartyFrame passes the payload of PT_FRAME_MSG_START on unchanged as MSG_FORMATION_START, so both
// carry the same two uintptr_t words: the map first, then the value that goes with it.
constexpr uint32_t MSG_FORMATION_INVITE_HEIGHT = 71, MSG_FORMATION_START = 72, MSG_OBSERVE_VIEW_HEIGHT = 70;
constexpr uint32_t MSG_ROSTER_VIEW_CHANGED = ROSTER_MSG_TAKE_CHANGED;
constexpr uint32_t TEXT_LITERAL = 8;  // shows its literal parameter as it is

// Declared ahead because the classes below name these procedures when they create their sections,
// while the definitions need the complete classes and so stand at the end of the namespace.
int32_t PtInviteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtJoinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtFormationProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Null when the current map id is outside the mission table, so callers have to test the result.
// CanInvite then works with limits of 0, PressEnter skips the size question and UpdateTitle falls
// back to the plain title.
const MissionClientData* CurrentMission() {
    const uint32_t map = MissionCliGetMapId();
    return map < CONST_MAPS ? ConstMissionGetClientData(map) : nullptr;
}

// The scrolling view's page (the roster), or 0.
FrameId ViewPage(FrameId frameId, int32_t viewCode) {
    const FrameId view = FrameGetChild(frameId, viewCode);
    return view ? CtlViewGetPage(view) : 0;
}

// Whether the roster in the view changed since it was last asked.
bool RosterChanged(FrameId frameId, int32_t viewCode) {
    // Starts at 0, so a view without a page, or a page that leaves the reply alone, counts as
    // unchanged.
    uint32_t changed = 0;
    if (const FrameId page = ViewPage(frameId, viewCode))
        FrameSendMsg(page, MSG_ROSTER_VIEW_CHANGED, nullptr, &changed);
    return changed != 0;
}

FrameId CreateRosterView(FrameId parent, uint32_t viewStyle, int32_t code, uint32_t rosterStyle) {
    // The record lives on this stack frame and its address is the creation parameter, so the
    // pointer is good for the duration of the FrameCreate call and no longer.
    const CtlViewPageRecord page = {rosterStyle, PtRosterProc, 0};
    return FrameCreate(parent, viewStyle, code, UiCtlViewProc, (uintptr_t)&page, nullptr);
}

// A text of 0 leaves the button without a label. Formation creates its enter button that way
// because UpdateEnter picks the label from the map. Returns 0 when the button could not be
// created.
FrameId CreateButton(FrameId parent, uint32_t style, int32_t code, uint32_t classFlags, uint32_t text) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    if (button) {
        FrameSetClassFlags(button, UiCtlBtnProc, classFlags, 0);
        if (text)
            CtlBtnSetCodedText(button, TextEncode(text));
    }
    return button;
}

// Sets *changed to true on a real switch and never clears it, so a caller can run several children
// through one flag, as ShowJoin does, and has to start it at false. A missing child, or one
// already in the wanted state, counts as no change.
void ShowChild(FrameId parent, int32_t code, bool show, bool* changed) {
    const FrameId child = FrameGetChild(parent, code);
    if (!child || (FrameIsShown(child) != 0) == show)
        return;
    FrameShow(child, show);
    if (changed)
        *changed = true;
}

bool Shown(FrameId parent, int32_t code) {
    const FrameId child = FrameGetChild(parent, code);
    return child && FrameIsShown(child);
}

// Measures with the width given and a height of 0, and gives 0 for a frame that does not exist, so
// callers can add up optional children without testing each one.
float MeasuredHeight(FrameId frame, float width) { return frame ? FrameMeasure(frame, {width, 0}).y : 0; }

// ---- the invite section ----

class Invite : public UiCtlBase {
public:
    // The children come first because Update and SetTarget look them up by their codes. The
    // subscriptions follow once the section already shows the current state.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateRosterView(id, INVITE_VIEW_STYLE, PT_INVITE_CHILD_VIEW, INVITE_ROSTER_STYLE);
        FrameCreate(id, INVITE_BUTTON_STYLE, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, 0, nullptr);
        // InviteNow reads the field into a buffer of the same PT_INVITE_NAME_CHARS + 1 characters,
        // so the two counts have to change together.
        if (const FrameId name = FrameCreate(id, NAME_STYLE, PT_INVITE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
            CtlEditSetMaxChars(name, PT_INVITE_NAME_CHARS + 1);
        Update();
        // The selection message reports changes, so a target that was selected before this section
        // existed has to be fetched here.
        if (const AgentId target = AvSelectGetTarget())
            SetTarget(target);
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
    }

    // Member messages count when their party is 0, the same number CanInvite uses for the party it
    // measures. Each one is reduced to the agent that came or went and handed to MemberChanged;
    // the flag and lock messages can alter only whether inviting is possible, so Update is enough
    // for them.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_SELECTION_CHANGED:
            if (const UiMsgSelection* m = UiMsgPayload<UI_MSG_SELECTION_CHANGED>(msgId, payload))
                SetTarget(m->manual);
            break;
        case UI_MSG_PARTY_HENCHMAN_ADD:
            if (const UiMsgPartyHenchman* m = UiMsgPayload<UI_MSG_PARTY_HENCHMAN_ADD>(msgId, payload))
                if (m->party == 0 && m->henchman)
                    MemberChanged(m->henchman->agent);
            break;
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
            if (const UiMsgPartyAgent* m = UiMsgPayload<UI_MSG_PARTY_HENCHMAN_REMOVE>(msgId, payload))
                if (m->party == 0)
                    MemberChanged(m->agent);
            break;
        case UI_MSG_PARTY_HERO_ADD:
            if (const UiMsgPartyHero* m = UiMsgPayload<UI_MSG_PARTY_HERO_ADD>(msgId, payload))
                if (m->party == 0 && m->hero)
                    MemberChanged(m->hero->agent);
            break;
        case UI_MSG_PARTY_HERO_REMOVE:
            if (const UiMsgPartyHeroRemoved* m = UiMsgPayload<UI_MSG_PARTY_HERO_REMOVE>(msgId, payload))
                if (m->party == 0)
                    MemberChanged(m->agent);
            break;
        case UI_MSG_PARTY_PLAYER_ADD:
            if (const UiMsgPartyPlayer* m = UiMsgPayload<UI_MSG_PARTY_PLAYER_ADD>(msgId, payload))
                if (m->party == 0 && ALWAYS_TEXT(m->player, "msg.member"))
                    MemberChanged(CharCliPlayerGetAgentId(m->player->playerId));
            break;
        case UI_MSG_PARTY_PLAYER_REMOVE:
            // The message names a player, while MemberChanged compares agents, hence the
            // conversion. If it yields 0, MemberChanged still refreshes the button and the name
            // field.
            if (const UiMsgPartyPlayerRemoved* m = UiMsgPayload<UI_MSG_PARTY_PLAYER_REMOVE>(msgId, payload))
                if (m->party == 0)
                    MemberChanged(CharCliPlayerGetAgentId(m->player));
            break;
        case UI_MSG_PARTY_FLAGS_CHANGED:
        case UI_MSG_PARTY_MEMBERSHIP_LOCKED: Update(); break;
        default: break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case PT_INVITE_CHILD_BUTTON:
            if (n->notifyId == PT_BUTTON_NOTIFY_CLICK)
                InviteNow();
            break;
        case PT_INVITE_CHILD_NAME:
            switch (n->notifyId) {
            case CTL_EDIT_NOTIFY_CHANGED: Update(); break;
            case CTL_EDIT_NOTIFY_FOCUS_LOST:
                // Leaving the field discards the typed name. Update then enables the button by the
                // selected target alone and shows that target's name as the hint again.
                if (const FrameId name = FrameGetChild(id, PT_INVITE_CHILD_NAME)) {
                    CtlEditSetText(name, L"");
                    FrameSetUserData(name, 0);
                }
                Update();
                break;
            case CTL_EDIT_NOTIFY_ENTER:
                // The click has to go out before the focus is dropped. Losing the focus empties
                // the name field, and InviteNow would then find no typed name and fall back to the
                // selected target.
                if (const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON))
                    FrameSendMsg(button, PT_BUTTON_MSG_CLICK, nullptr, nullptr);
                FrameSetFocus(0);
                break;
            // Both drop the focus without a click, so the typed name is thrown away by the
            // focus-lost case and nobody is invited.
            case CTL_EDIT_NOTIFY_ESCAPE:
            case CTL_EDIT_NOTIFY_TAB: FrameSetFocus(0); break;
            default: break;
            }
            break;
        case PT_INVITE_CHILD_VIEW:
            if (n->notifyId == CTL_VIEW_NOTIFY_PAGE_CHANGED) {
                // The view's page notification is passed on as a size change only if the roster
                // really changed. Formation turns it into FORMATION_NOTIFY_SIZE, on which the
                // party window updates its size.
                if (RosterChanged(id, PT_INVITE_CHILD_VIEW))
                    FrameNotify(id, SECTION_NOTIFY_SIZE, 0, 0);
            } else if (n->notifyId == ROSTER_NOTIFY_SELECTION && n->notifyData) {
                // Copied into a member because the notification below sends out its address;
                // Formation forwards that pointer to the kick button as the new selection.
                m_selection = *(const PtRosterSelection*)n->notifyData;
                FrameNotify(id, SECTION_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
            }
            break;
        default: break;
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }
    // Measuring runs the same Arrange as the layout with place off. The height of 0 is not used on
    // that path; the return value is the height the section needs at the given width.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    // Tells how m_target is to be read: as an agent id, as a player id, or not at all.
    enum : uint32_t { TARGET_NONE = 0, TARGET_AGENT = 1, TARGET_PLAYER = 2 };

    // Takes over a newly selected agent and starts the throttle afresh, so the new target can be
    // invited at once. MemberChanged also comes through here when the selected agent joins or
    // leaves, to test again whether it can be invited.
    void SetTarget(AgentId agent) {
        m_lastInviteMs = 0;
        m_invited = false;
        uint32_t player = 0;
        if (agent && PtUtilCanInviteAgent(agent, &player)) {
            // The check fills in a player id when the agent stands for a player, and that id is
            // then kept in place of the agent id. InviteNow and Placeholder choose the matching
            // call by m_kind, so both fields have to be set together.
            m_kind = player ? TARGET_PLAYER : TARGET_AGENT;
            m_target = player ? player : agent;
        } else {
            m_kind = TARGET_NONE;
            m_target = 0;
        }
        Update();
    }

    // If the member that came or went is the selected target, whether it can be invited may have
    // flipped, so the target is evaluated anew. For anyone else the party size may have crossed a
    // limit, which Update covers.
    void MemberChanged(AgentId agent) {
        const AgentId target = AvSelectGetTarget();
        if (agent && agent == target)
            SetTarget(target);
        else
            Update();
        // The size is invalidated even when the button and the name field stay as they are,
        // because the roster in the view may now need a different height.
        if (FrameIsValid(frameId)) {
            FrameInvalidateSize(frameId);
            FrameInvalidateLayout(frameId);
        }
    }

    static bool CanInvite() {
        if (!PartyCliGetFlag7() || PartyCliIsMembershipLocked())
            return false;
        // On maps of type 4 neither the party size nor the player count limits inviting; the flag
        // and the lock above still apply.
        if (MissionCliGetMapType() == 4)
            return true;
        const MissionClientData* m = CurrentMission();
        // Without mission data both limits are 0, and no count is below 0, so inviting is refused.
        const uint32_t sizeLimit = m ? m->partySizeMax : 0, playerLimit = m ? m->partySizeMax2 : 0;
        // There has to be room in the whole party and room among the players. With partySizeMax 8
        // and partySizeMax2 4, a party of 6 with 4 players is refused: 6 < 8 holds, but 4 < 4 does
        // not.
        return PtUtilGetPartySize(0) < sizeLimit && PartyCliGetPlayerCount(0) < playerLimit;
    }

    // Brings the button and the name field in line with CanInvite, the typed text and the target.
    // It has to run after a change to any of these; SetTarget, MemberChanged and the field's
    // notifications take care of that.
    void Update() {
        const FrameId id = frameId;
        const bool    can = CanInvite();
        const FrameId name = FrameGetChild(id, PT_INVITE_CHILD_NAME);
        if (const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON)) {
            const bool typed = name && CtlEditGetLength(name) > 0;
            FrameShow(button, can);
            // With room in the party but nobody to invite, the button stays visible and greyed
            // out. Either a typed name or a selected target enables it.
            FrameEnable(button, can && (typed || m_kind != TARGET_NONE));
            FrameClearContent(button);
        }
        if (!name)
            return;
        // The button is shown by the same condition as the name field, so a switch of the field
        // stands for both when deciding whether the section needs a new size.
        bool changed = false;
        ShowChild(id, PT_INVITE_CHILD_NAME, can, &changed);
        if (changed) {
            FrameInvalidateSize(id);
            FrameInvalidateLayout(id);
        }
        if (can)
            CtlEditSetHint(name, Placeholder());
    }

    // The hint for the empty name field: null without a target, the target's name if it has one,
    // and PT_TEXT_NAME_NONE for a target whose name is missing or empty.
    const wchar_t* Placeholder() const {
        const wchar_t* plain = nullptr;
        switch (m_kind) {
        case TARGET_AGENT: plain = CharCliAgentGetName(m_target); break;
        case TARGET_PLAYER: plain = CharCliPlayerGetName(m_target); break;
        default: return nullptr;
        }
        // Names are the players' own: a literal parameter, never markup.
        return plain && plain[0] ? TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, plain, 0)
                                 : TextEncode(PT_TEXT_NAME_NONE);
    }

    // The throttle keeps whether anything was invited yet, so a clock that
    // passed 0x80000000, or reads 0, never blocks the first invite.
    void InviteNow() {
        const uint32_t now = TimeGetMs();
        // The unsigned difference stays right when the clock wraps: with the last invite at
        // 0xFFFFFFF0 and now at 0x10, it is 0x20, so 32 ms have passed.
        if (m_invited && now - m_lastInviteMs < PT_INVITE_THROTTLE_MS)
            return;
        m_invited = true;
        m_lastInviteMs = now;
        // Zeroed, so that a missing name field reads as an empty name and the selected target is
        // used.
        wchar_t name[PT_INVITE_NAME_CHARS + 1] = {};
        if (const FrameId edit = FrameGetChild(frameId, PT_INVITE_CHILD_NAME))
            CtlEditGetText(edit, PT_INVITE_NAME_CHARS + 1, name);
        // A typed name takes precedence over the selected target, and the target is then not
        // invited as well.
        if (name[0]) {
            PartyCliInviteByName(name);
            return;
        }
        switch (m_kind) {
        case TARGET_AGENT:
            if (ALWAYS_TEXT(m_target, "m_inviteAgentId"))
                PartyCliInviteAgent(m_target);
            break;
        case TARGET_PLAYER:
            if (ALWAYS_TEXT(m_target, "m_invitePlayerId"))
                PartyCliInvitePlayer(m_target);
            break;
        default: break;
        }
    }

    // Measures and places in one function, so that the height asked for matches the layout.
    // Vertical positions grow upwards from the bottom edge, as in Formation's arrangement: the
    // button and the name field share the row at 0 and the roster view fills the space above.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        const FrameId button = FrameGetChild(id, PT_INVITE_CHILD_BUTTON);
        const FrameId name = FrameGetChild(id, PT_INVITE_CHILD_NAME);
        const bool    withButton = button && FrameIsShown(button);
        const bool    withName = name && FrameIsShown(name);
        float         row = 0;
        if (withButton || withName) {
            const Vec2 b = withButton ? FrameMeasure(button, {width, 0}) : Vec2{0, 0};
            // The button takes its measured width at the right end and the name field gets the
            // rest. With a width of 200 and a button 60 wide, the field spans 0 to 140 and the
            // button starts at 140. The clamp keeps the field from a negative width.
            const float nameWidth = fmaxf(width - b.x, 0);
            const float n = withName ? MeasuredHeight(name, nameWidth) : 0;
            row = fmaxf(b.y, n);
            if (place) {
                // Update shows both or neither, so a button without a name field is unexpected
                // here; it is reported and the button is left unplaced.
                if (withButton && ALWAYS_TEXT(withName, "inviteEditFrame && FrameIsShown(inviteEditFrame)"))
                    FrameSetRect(button, {nameWidth, 0}, {b.x, row});
                if (withName)
                    FrameSetRect(name, {0, 0}, {nameWidth, row});
            }
            row += INVITE_GAP;
        }
        const FrameId view = FrameGetChild(id, PT_INVITE_CHILD_VIEW);
        if (!place)
            return row + MeasuredHeight(view, width);
        // The view gets what the row leaves. With a height of 100 and a row of 20 plus the gap of
        // 2, it starts at 22 and is 78 high. A section lower than its row gives a view of height 0
        // instead of a negative one.
        if (view)
            FrameSetRect(view, {0, row}, {width, fmaxf(height - row, 0)});
        return height;
    }

    // Has a meaning only while m_invited is set; SetTarget resets the two together.
    uint32_t          m_lastInviteMs = 0;
    bool              m_invited = false;
    PtRosterSelection m_selection = {};
    uint32_t          m_kind = TARGET_NONE;
    // An agent id or a player id, depending on m_kind, and 0 with TARGET_NONE.
    uint32_t          m_target = 0;
};

// ---- the join section ----

class Join : public UiCtlBase {
public:
    // Both buttons start disabled, and Update then shows and enables them by flag 7 and the
    // selection. Later selections arrive as notifications from the roster, so the flags message is
    // the one subscription needed.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateRosterView(id, JOIN_VIEW_STYLE, PT_JOIN_CHILD_VIEW, ROSTER_STYLE_INCOMING_INVITES_ONLY);
        for (const auto& b : {std::pair<int32_t, uint32_t>{PT_JOIN_CHILD_ACCEPT, PT_TEXT_ACCEPT},
                              std::pair<int32_t, uint32_t>{PT_JOIN_CHILD_DECLINE, PT_TEXT_DECLINE}})
            if (const FrameId button = CreateButton(id, JOIN_BUTTON_STYLE, b.first, JOIN_BUTTON_CLASS_FLAGS, b.second))
                FrameEnable(button, 0);
        Update();
        UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_PARTY_FLAGS_CHANGED)
            Update();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case PT_JOIN_CHILD_VIEW:
            // The notification's data is not used here; Update asks the roster page for the
            // selection instead, the same way the buttons do when they are clicked.
            if (n->notifyId == ROSTER_NOTIFY_SELECTION)
                Update();
            else if (n->notifyId == ROSTER_NOTIFY_COUNT)
                FrameNotify(id, JOIN_NOTIFY_COUNT, n->notifyData, 0);
            break;
        case PT_JOIN_CHILD_ACCEPT:
        case PT_JOIN_CHILD_DECLINE:
            if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
                break;
            // The party is asked for at the moment of the click, so the answer goes to the
            // invitation selected now. With no valid selection nothing is sent, though the buttons
            // are still disabled below.
            if (const uint32_t party = SelectedParty()) {
                if (n->controlId == PT_JOIN_CHILD_ACCEPT)
                    PartyCliFirstListChoice1(party);
                else
                    PartyCliFirstListChoice2(party);
            }
            // Answering can have side effects that reach this frame, so it is tested before its
            // children are touched. The id was copied into a local at the start for use after the
            // calls.
            if (!FrameIsValid(id))
                break;
            // Both buttons stay disabled until a new selection or a flags message runs Update,
            // which keeps a second click from answering the same invitation again.
            for (int32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
                if (const FrameId button = FrameGetChild(id, code))
                    FrameEnable(button, 0);
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    // Gives 0 when there is no page, no row or the row is not selected, which are normal states. A
    // selected row that is not an incoming invitation, or has no id, is reported and also gives 0,
    // so callers need to test only for 0.
    uint32_t SelectedParty() const {
        PtRosterSelection s = {};
        if (const FrameId page = ViewPage(frameId, PT_JOIN_CHILD_VIEW))
            FrameSendMsg(page, ROSTER_MSG_GET_SELECTION, nullptr, &s);
        if (!s.memberType || !s.selected)
            return 0;
        if (!ALWAYS_TEXT(s.memberType == MEMBER_TYPE_INVITE_IN, "selection.memberType == MEMBER_TYPE_INVITE_IN") ||
            !ALWAYS_TEXT(s.id, "selection.partyId"))
            return 0;
        return s.id;
    }

    void Update() {
        const bool flag7 = PartyCliGetFlag7();
        // Without flag 7 the roster is not asked at all: the buttons are hidden and disabled
        // whatever is selected.
        const bool selected = flag7 && SelectedParty() != 0;
        for (int32_t code : {PT_JOIN_CHILD_ACCEPT, PT_JOIN_CHILD_DECLINE})
            if (const FrameId button = FrameGetChild(frameId, code)) {
                FrameShow(button, flag7);
                FrameEnable(button, selected);
            }
    }

    // Decline comes first from the left, accept beside it, and the roster view takes the height
    // above the row. With both buttons 100 wide they start at 0 and 100. Hidden buttons are
    // skipped and take no space, so the view then gets the full height.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        float         x = 0, row = 0;
        for (int32_t code : {PT_JOIN_CHILD_DECLINE, PT_JOIN_CHILD_ACCEPT}) {
            const FrameId button = FrameGetChild(id, code);
            if (!button || !FrameIsShown(button))
                continue;
            const Vec2 size = FrameMeasure(button, {JOIN_BUTTON_WIDTH, 0});
            if (place)
                FrameSetRect(button, {x, 0}, size);
            x += size.x;
            row = fmaxf(row, size.y);
        }
        const FrameId view = FrameGetChild(id, PT_JOIN_CHILD_VIEW);
        if (!place)
            return row + MeasuredHeight(view, width);
        if (view)
            FrameSetRect(view, {0, row}, {width, fmaxf(height - row, 0)});
        return height;
    }
};

// ---- the formation ----

// The enter button's label: the first row whose condition holds.
uint32_t EnterLabel() {
    const uint32_t flags = MissionCliGetMapFlags(), type = MissionCliGetMapType();
    if (flags & MAP_FLAG_LOCAL_ENTER)
        return 1214;
    // The order of the tests matters where conditions overlap: a map of type 9 outside the queue
    // gets 36701 even if MAP_FLAG_EXPLORE is set, and a map with MAP_FLAG_LOCAL_ENTER gets 1214
    // whatever its type.
    if (!PtUtilIsQueueMap()) {
        if (type == 9)
            return 36701;
        return (flags & MAP_FLAG_EXPLORE) ? 31436 : 31437;
    }
    return type == 15 ? 61768 : 61767;
}

// Holds the sections and buttons of the party window outside the game map and runs the enter
// requests. A request sets a bit in m_requestFlags, which disables the enter button; the party
// messages that answer it clear or replace the bit, and UpdateEnter carries the result over to the
// button.
class Formation : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // These messages all concern the enter button and its requests, so they are subscribed to
        // only where the button exists.
        if (PtUtilHasEnterButton()) {
            CreateButton(id, ENTER_STYLE, PT_FORMATION_CHILD_ENTER, ENTER_CLASS_FLAGS, 0);
            UiMsgSubscribe<UI_MSG_PARTY_STATE_CHANGED>(id);
            UiMsgSubscribe<UI_MSG_PARTY_NOTICE>(id);
            UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
            UiMsgSubscribe<UI_MSG_PARTY_TEXT>(id);
            UiMsgSubscribe<UI_MSG_PARTY_SERVER_LIST>(id);
            UiMsgSubscribe<UI_MSG_MISSION_ENTER_REQUEST>(id);
            UpdateEnter();
        }
        // Flag 7 shows the enter button, also where there is no formation.
        if (PtUtilHasEnterButton() || PtUtilIsFormationMap())
            UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
        if (GmStartMenuItemIsAvailable(START_MENU_PARTY_SEARCH))
            if (const FrameId search = FrameCreate(id, 0, PT_FORMATION_CHILD_SEARCH, PtButtonProc,
                                                   PARTY_BUTTON_SEARCH, nullptr))
                FrameShow(search, !PartyCliIsMembershipLocked());
        // The enter and search buttons above can exist on any map; the invite, kick, leave and
        // join parts below need a formation map. Code that uses those children therefore has to
        // cope with their absence.
        if (!PtUtilIsFormationMap())
            return;
        if (const FrameId invite = FrameCreate(id, 0, PT_FORMATION_CHILD_INVITE, PtInviteProc, 0, nullptr))
            FrameAddClass(invite, UiCtlPanelProc, 0);
        FrameCreate(id, 0, PT_FORMATION_CHILD_KICK, PtButtonProc, PARTY_BUTTON_KICK, nullptr);
        FrameCreate(id, 0, PT_FORMATION_CHILD_LEAVE, PtButtonProc, PARTY_BUTTON_LEAVE, nullptr);
        if (const FrameId join = FrameCreate(id, 0, PT_FORMATION_CHILD_JOIN, PtJoinProc, 0, nullptr))
            FrameAddClass(join, UiCtlPanelProc, 0);
        FrameCreate(id, DIVIDER_STYLE, PT_FORMATION_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // The join section and its divider start hidden. A later count other than 0 from the
        // section's roster shows them, and a count of 0 hides them again.
        ShowJoin(false);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId id = frameId;
        switch (msgId) {
        case PT_FRAME_MSG_PLACEMENT:
            // The answer depends on the current state: on a formation map it switches between
            // PLACEMENT_FORMATION and PLACEMENT_JOIN as the join section is shown or hidden.
            if (ALWAYS_TEXT(reply, "placement"))
                *(uint32_t*)reply = !PtUtilIsFormationMap()                  ? PLACEMENT_NO_FORMATION
                                    : Shown(id, PT_FORMATION_CHILD_JOIN) ? PLACEMENT_JOIN
                                                                         : PLACEMENT_FORMATION;
            break;
        case MSG_FORMATION_INVITE_HEIGHT:
            if (reply)
                *(uint32_t*)reply = (uint32_t)MeasuredHeight(FrameGetChild(id, PT_FORMATION_CHILD_INVITE), 0);
            break;
        case MSG_FORMATION_START: {
            const uintptr_t* words = (const uintptr_t*)payload;
            if (words)
                StartMission((uint32_t)words[0], (uint32_t)words[1]);
            break;
        }
        case PT_FRAME_MSG_HOLD: {
            const uint32_t* flag = (const uint32_t*)payload;
            // A payload pointing to a nonzero word holds the enter button; a zero word or no
            // payload releases it. The bit for a request under way is left as it is, so a release
            // does not enable the button while an answer is still due.
            m_requestFlags = flag && *flag ? m_requestFlags | PT_REQUEST_HELD : m_requestFlags & ~PT_REQUEST_HELD;
            UpdateEnter();
            break;
        }
        case PT_FORMATION_MSG_GET_REQUEST_FLAGS:
            if (reply)
                *(uint32_t*)reply = m_requestFlags;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_PARTY_FLAGS_CHANGED: UpdateEnter(); break;
        case UI_MSG_PARTY_STATE_CHANGED: {
            const UiMsgPartyFlag* m = UiMsgPayload<UI_MSG_PARTY_STATE_CHANGED>(msgId, payload);
            // Taken into a local and cleared before the call, so a stored mission is entered once
            // and a following state change does not enter it again.
            const uint32_t pending = m_pendingMission;
            m_pendingMission = 0;
            if (pending) {
                PartyCliBattleEnterByMap(pending);
            } else if (m && m->flag) {
                const UiMsgValue show = {1};
                UiMsgBroadcast<UI_MSG_PARTY_BATTLE_GUIDE_SHOW>(&show);
            }
            break;
        }
        case UI_MSG_PARTY_NOTICE:
            // A notice ends the request and also drops the stored mission, so a later state change
            // does not enter it.
            m_requestFlags &= ~PT_REQUEST_IN_FLIGHT;
            m_pendingMission = 0;
            UpdateEnter();
            break;
        case UI_MSG_PARTY_MEMBERSHIP_LOCKED: {
            const UiMsgPartyLock* m = UiMsgPayload<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(msgId, payload);
            m_requestFlags &= ~PT_REQUEST_IN_FLIGHT;
            UpdateEnter();
            bool changed = false;
            // A message whose payload cannot be read counts as not locked, which shows the search
            // button.
            ShowChild(frameId, PT_FORMATION_CHILD_SEARCH, !(m && m->locked), &changed);
            if (changed)
                Resized();
            break;
        }
        case UI_MSG_PARTY_SERVER_LIST: {
            const UiMsgPartyServerList* m = UiMsgPayload<UI_MSG_PARTY_SERVER_LIST>(msgId, payload);
            // The request is answered, but the button must not come back yet: the in-flight bit is
            // exchanged for the held one. The button stays disabled until PT_FRAME_MSG_HOLD
            // releases it or StartMission turns the hold into a new request.
            m_requestFlags = (m_requestFlags & ~PT_REQUEST_IN_FLIGHT) | PT_REQUEST_HELD;
            UpdateEnter();
            FrameNotify(frameId, FORMATION_NOTIFY_ENTER_PENDING, (uintptr_t)m, 0);
            break;
        }
        case UI_MSG_PARTY_TEXT: {
            const UiMsgPartyText* m = UiMsgPayload<UI_MSG_PARTY_TEXT>(msgId, payload);
            // Released before the dialog is considered, so the enter button is usable again even
            // when the text is not shown.
            m_requestFlags &= ~PT_REQUEST_IN_FLIGHT;
            UpdateEnter();
            // A refusal without text has nothing to show.
            if (m && PartyCliGetFlag7() && m->kind != PARTY_TEXT_KIND_BATTLE && FrameIsValid(frameId)) {
                if (m->text && m->text[0])
                    ShowDialog(PT_FORMATION_CHILD_TEXT_DIALOG, m->text);
                else
                    LogMsg(LOG_WARNING, "Party: text %u without a coded text", m->code);
            }
            break;
        }
        case UI_MSG_MISSION_ENTER_REQUEST: {
            const UiMsgValue* m = UiMsgPayload<UI_MSG_MISSION_ENTER_REQUEST>(msgId, payload);
            if (!m)
                break;
            // With flag 6 set the mission is entered right away. Otherwise the map is stored and
            // the enter button's path is run; the party's next state change then picks it up.
            if (PartyCliGetFlag6()) {
                PartyCliBattleEnterByMap(m->value);
                const UiMsgValue show = {0};
                UiMsgBroadcast<UI_MSG_PARTY_BATTLE_GUIDE_SHOW>(&show);
            } else {
                // Has to be stored before PressEnter, because a state change that arrives while
                // the press is handled would otherwise find nothing to enter.
                m_pendingMission = m->value;
                PressEnter();
            }
            break;
        }
        default: break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case PT_FORMATION_CHILD_ENTER:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                PressEnter();
            break;
        case PT_FORMATION_CHILD_INVITE:
            // The invite section's roster and the kick button are separate children, so the
            // selection travels through here. The pointer refers to the section's own copy.
            if (n->notifyId == SECTION_NOTIFY_SELECTION && n->notifyData) {
                if (const FrameId kick = FrameGetChild(id, PT_FORMATION_CHILD_KICK))
                    FrameSendMsg(kick, PT_BUTTON_MSG_SELECTION, (const void*)n->notifyData, nullptr);
            } else if (n->notifyId == SECTION_NOTIFY_SIZE) {
                FrameNotify(id, FORMATION_NOTIFY_SIZE, 0, 0);
            }
            break;
        case PT_FORMATION_CHILD_KICK:
        case PT_FORMATION_CHILD_LEAVE:
        case PT_FORMATION_CHILD_SEARCH:
            // The search button is left out because this class shows and hides it itself and
            // reports the new size through Resized.
            if (n->notifyId == PT_BUTTON_NOTIFY_VISIBILITY && n->controlId != PT_FORMATION_CHILD_SEARCH)
                FrameNotify(id, FORMATION_NOTIFY_SIZE, 0, 0);
            break;
        case PT_FORMATION_CHILD_JOIN:
            if (n->notifyId == JOIN_NOTIFY_COUNT)
                ShowJoin(n->notifyData != 0);
            break;
        case PT_FORMATION_CHILD_TEXT_DIALOG:
        case PT_FORMATION_CHILD_SIZE_DIALOG:
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES || n->notifyId == DLG_MSG_NOTIFY_BTN_NO) {
                // The answer and the argument are read before the box is destroyed, since the
                // notification came from that box. Yes in the size question starts with argument
                // 1, just like a press that needed no question; Yes in the text dialog starts with
                // 0. No merely closes the box.
                const bool start = n->notifyId == DLG_MSG_NOTIFY_BTN_YES;
                const uint32_t argument = n->controlId == PT_FORMATION_CHILD_SIZE_DIALOG ? 1 : 0;
                if (const FrameId box = FrameGetChild(id, n->controlId))
                    FrameDestroy(box);
                if (start && FrameIsValid(id))
                    Start(argument);
            }
            break;
        default: break;
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    // For changes this class makes itself: the frame's own size and layout are invalidated, and
    // the window is told to adapt as well.
    void Resized() {
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
        FrameNotify(frameId, FORMATION_NOTIFY_SIZE, 0, 0);
    }

    // Safe to call where there is no enter button, as it then does nothing.
    void UpdateEnter() {
        const FrameId button = FrameGetChild(frameId, PT_FORMATION_CHILD_ENTER);
        if (!button)
            return;
        bool changed = false;
        ShowChild(frameId, PT_FORMATION_CHILD_ENTER, PartyCliGetFlag7() && !PartyCliIsMembershipLocked(), &changed);
        // Either bit alone keeps the button disabled, so clearing one while the other is set does
        // not enable it.
        FrameEnable(button, !(m_requestFlags & (PT_REQUEST_HELD | PT_REQUEST_IN_FLIGHT)));
        if (FrameIsShown(button))
            CtlBtnSetCodedText(button, TextEncode(EnterLabel()));
        if (changed) {
            FrameInvalidateSize(frameId);
            FrameInvalidateLayout(frameId);
        }
    }

    // Switches the section and the divider together and reports once for both. Repeated counts
    // that leave the state as it is stop at the flag and cause no resizing.
    void ShowJoin(bool show) {
        bool changed = false;
        ShowChild(frameId, PT_FORMATION_CHILD_JOIN, show, &changed);
        ShowChild(frameId, PT_FORMATION_CHILD_DIVIDER, show, &changed);
        if (!changed)
            return;
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        // The height added, or 0 when hidden, goes along as the notification's data. PartyFrame
        // does not read it and simply updates its size.
        const float height = (show ? MeasuredHeight(FrameGetChild(frameId, PT_FORMATION_CHILD_JOIN), 0) +
                                         MeasuredHeight(FrameGetChild(frameId, PT_FORMATION_CHILD_DIVIDER), 0)
                                   : 0);
        FrameNotify(frameId, FORMATION_NOTIFY_JOIN, (uintptr_t)height, 0);
    }

    // The enter button's press: a party below the map's size asks first.
    void PressEnter() {
        const MissionClientData* m = CurrentMission();
        const uint32_t size = PtUtilGetPartySize(0);
        // The question needs the check flag set, the exemption flag clear and a party below
        // partySizeMin. With a minimum of 6, a party of 4 is asked and one of 6 starts directly.
        // The text names partySizeMax, not the minimum.
        if (m && (m->flags & MISSION_FLAG_SIZE_CHECK) && !(m->flags & MISSION_FLAG_NO_SIZE_CHECK) &&
            size < m->partySizeMin) {
            const wchar_t* text = TextEncodeParams(PT_TEXT_SMALL_PARTY, TEXT_PARAM_CODED1, TextEncode(m->nameText),
                                                   TEXT_PARAM_NUM1, m->partySizeMax, TEXT_PARAM_NUM1 + 1, size, 0);
            ShowDialog(PT_FORMATION_CHILD_SIZE_DIALOG, text);
            return;
        }
        Start(1);
    }

    void ShowDialog(int32_t code, const wchar_t* codedText) {
        // A code holds one box at a time, so an older one is destroyed before the new one is
        // created under the same code.
        if (const FrameId old = FrameGetChild(frameId, code))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, DIALOG_STYLE, code);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, codedText, nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(PT_TEXT_DIALOG_YES));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(PT_TEXT_DIALOG_NO));
    }

    // Picks one request by the first condition that holds: queue map, party already queued,
    // ordinary entry, local entry. The argument reaches only PartyCliMapEnter. Each branch sets
    // its bit before the call, so that an answer handled during the call can clear it; set
    // afterwards, the bit would undo that answer.
    void Start(uint32_t argument) {
        const bool local = (MissionCliGetMapFlags() & MAP_FLAG_LOCAL_ENTER) != 0;
        if (PtUtilIsQueueMap()) {
            m_requestFlags |= PT_REQUEST_IN_FLIGHT;
            // On a queue map the button works as a switch: with flag 6 set, a press aborts the
            // launch instead of starting one.
            if (PartyCliGetFlag6())
                PartyCliAbortLaunch();
            else
                PartyCliLaunch();
        } else if (PartyCliIsQueued()) {
            m_requestFlags |= PT_REQUEST_IN_FLIGHT;
            PartyCliRequest161();
        } else if (!local) {
            m_requestFlags |= PT_REQUEST_IN_FLIGHT;
            PartyCliMapEnter(PARTY_NO_MAP, 0, argument);
        } else {
            // This branch sets the held bit rather than the in-flight one, so a notice or a text
            // does not release the button. PT_FRAME_MSG_HOLD or StartMission does.
            m_requestFlags |= PT_REQUEST_HELD;
            PartyCliRequestServerList();
        }
        if (FrameIsValid(frameId))
            UpdateEnter();
    }

    // A mission the game view chose (the select-mission dialog).
    void StartMission(uint32_t map, uint32_t value) {
        // The map comes from outside this class, so an id beyond the mission table is logged and
        // dropped, with the request flags left as they were.
        if (map >= CONST_MAPS) {
            LogMsg(LOG_WARNING, "Party: map %u is no mission; nothing entered", map);
            return;
        }
        // Both bits change in one assignment and either one disables the button, so it is not
        // enabled between the choice and the request.
        m_requestFlags = (m_requestFlags & ~PT_REQUEST_HELD) | PT_REQUEST_IN_FLIGHT;
        PartyCliMapEnter(map, value, 0);
        if (FrameIsValid(frameId))
            UpdateEnter();
    }

    // Top to bottom: the join section at the bottom with the divider above
    // it, the button row above them, the invite section in the rest.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        // Half a line serves as the gap. With h 8, a join section 60 high lies at 8 and ends at
        // 68; a divider 2 high lies at 76 and ends at 78. A button row of 24 then ends at 102 and
        // the invite section starts at 110, leaving 190 of a height of 300.
        const float   h = FrameGetLineHeight(id) / 2;
        float         bottom = 0;
        if (Shown(id, PT_FORMATION_CHILD_JOIN)) {
            const FrameId join = FrameGetChild(id, PT_FORMATION_CHILD_JOIN);
            const float   jh = MeasuredHeight(join, width);
            if (place)
                FrameSetRect(join, {0, h}, {width, jh});
            bottom = h + jh;
            if (Shown(id, PT_FORMATION_CHILD_DIVIDER)) {
                const FrameId divider = FrameGetChild(id, PT_FORMATION_CHILD_DIVIDER);
                const float   dh = MeasuredHeight(divider, width);
                if (place)
                    FrameSetRect(divider, {0, bottom + h}, {width, dh});
                bottom += h + dh;
            }
        }
        // Sized for the four codes in the loop below; another button there needs a larger array.
        FrameId buttons[4];
        unsigned count = 0;
        float    row = 0;
        for (int32_t code : {PT_FORMATION_CHILD_SEARCH, PT_FORMATION_CHILD_ENTER, PT_FORMATION_CHILD_LEAVE,
                             PT_FORMATION_CHILD_KICK})
            if (Shown(id, code)) {
                buttons[count] = FrameGetChild(id, code);
                // The row's height is taken at a fixed measuring width, because the real width
                // depends on how many buttons are shown, which is known only after the loop.
                row = fmaxf(row, MeasuredHeight(buttons[count], BUTTON_MEASURE_WIDTH));
                ++count;
            }
        // The shown buttons share the width equally, from left to right in the loop's order. Three
        // buttons in a width of 300 start at 0, 100 and 200. With none shown the row takes no
        // height.
        if (count) {
            if (place)
                for (unsigned i = 0; i < count; ++i)
                    FrameSetRect(buttons[i], {width * (float)i / (float)count, bottom},
                                 {width / (float)count, row});
            bottom += row;
        }
        const FrameId invite = FrameGetChild(id, PT_FORMATION_CHILD_INVITE);
        // The gap below the invite section counts only if that section is shown, so a map without
        // a formation asks for no more than its button row.
        if (!place)
            return bottom + (invite && FrameIsShown(invite) ? h + MeasuredHeight(invite, width) : 0);
        if (invite)
            FrameSetRect(invite, {0, bottom + h}, {width, fmaxf(height - bottom - h, 0)});
        return height;
    }

    // The map of an enter request that waits for the party's state change, 0 for none.
    uint32_t m_pendingMission = 0;
    // PT_REQUEST_HELD and PT_REQUEST_IN_FLIGHT as bits. Other code can read them with
    // PT_FORMATION_MSG_GET_REQUEST_FLAGS, and every change has to be followed by UpdateEnter.
    uint32_t m_requestFlags = 0;
};

// ---- the party window ----

class PartyFrame : public UiCtlBase {
public:
    // Creates exactly one kind of content: the observer's view, the plain roster on the game map,
    // or the formation. Observing is tested first, so an observer gets that view on a game map
    // too. Tint, title and size come afterwards, because they look at the child created here.
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId  id = frameId;
        const bool     observing = MissionCliIsObserver();
        const uint32_t map = MissionCliGetMap();
        const bool     outpost = map == MISSION_MAP_OUTPOST;
        FrameAddClass(id, UiCtlDlgProc,
                      !outpost ? DLG_FLAGS_GAME : PtUtilIsFormationMap() ? DLG_FLAGS_FORMATION : DLG_FLAGS_NO_FORMATION);
        if (observing) {
            if (FrameCreate(id, CONTENT_STYLE, PT_FRAME_CHILD_OBSERVE, PtObserveProc, 0, nullptr) && create &&
                create->createParam) {
                // The party to show goes into the last of the five words. The record is a local
                // array, so the view has to take what it needs while the message is handled.
                const uint32_t record[5] = {0, 0, 0, 0, (uint32_t)create->createParam};
                ShowParty(record);
            }
        } else if (map == MISSION_MAP_GAME) {
            CreateRosterView(id, ROSTER_VIEW_STYLE, PT_FRAME_CHILD_ROSTER_VIEW, 0);
        } else {
            FrameCreate(id, CONTENT_STYLE, PT_FRAME_CHILD_FORMATION, PtFormationProc, 0, nullptr);
        }
        if (!FrameIsValid(id))
            return;
        // The observer's view keeps the party it shows in its frame's user data, where UpdateTitle
        // reads it as well.
        if (const FrameId observe = FrameGetChild(id, PT_FRAME_CHILD_OBSERVE))
            Tint(FrameGetUserData(observe));
        else if (map == MISSION_MAP_GAME) {
            const uint32_t party = PartyCliGetPartyId();
            ALWAYS_TEXT(party, "partyId");
            Tint(party);
        }
        UpdateTitle();
        UiMsgSubscribe<UI_MSG_PARTY_DIALOG_TINT>(id);
        PtUtilSubscribePartyMsgs(id);
        // An outpost without a formation has little to show, so the window is set to a small width
        // with the measured height. This has to follow the creation of the content, because
        // OnMeasure asks the child.
        if (outpost && !PtUtilIsFormationMap()) {
            FrameSetDefaultSize(id, (int32_t)SMALL_WIDTH, (int32_t)SMALL_HEIGHT);
            FrameSetSize(id, FrameMeasure(id, {SMALL_WIDTH, 0}));
        }
    }

    // Passes the address of the refusal word on, so the receiver of the notification can decide
    // whether the window may close.
    void OnQueryClose(uint32_t* refusal) override { FrameNotify(frameId, PT_FRAME_NOTIFY_QUERY_CLOSE, (uintptr_t)refusal, 0); }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId id = frameId;
        // This is 0 for the observer's view and the game roster. Start and hold requests are then
        // still marked as answered, but have no effect.
        const FrameId formation = FrameGetChild(id, PT_FRAME_CHILD_FORMATION);
        switch (msgId) {
        case PT_FRAME_MSG_PLACEMENT:
            if (!ALWAYS_TEXT(reply, "placement"))
                break;
            if (formation)
                FrameSendMsg(formation, PT_FRAME_MSG_PLACEMENT, nullptr, reply);
            else
                *(uint32_t*)reply = FrameGetChild(id, PT_FRAME_CHILD_OBSERVE) ? PLACEMENT_OBSERVE : PLACEMENT_NONE;
            break;
        case PT_FRAME_MSG_START:
            if (formation)
                FrameSendMsg(formation, MSG_FORMATION_START, payload, nullptr);
            break;
        case PT_FRAME_MSG_SHOW_PARTY:
            if (payload)
                ShowParty((const uint32_t*)payload);
            break;
        case PT_FRAME_MSG_HOLD:
            if (formation)
                FrameSendMsg(formation, PT_FRAME_MSG_HOLD, payload, nullptr);
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const FrameId id = frameId;
        if (msgId == UI_MSG_PARTY_DIALOG_TINT) {
            if (ALWAYS_TEXT(FrameHasClass(id, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)")) {
                // Gives 1 to 8: a random value of 8 has the low bits 0 and becomes 1, one of 15
                // has 7 and becomes 8. Color 0 is left out because Tint treats it as no color.
                const uint32_t color = (RandomGet() & 7) + 1;
                SetTintWord((ConstColorGetArgb(color) & 0xFFFFFF) | PT_FRAME_ALPHA);
            }
            return 0;
        }
        if (PtUtilIsPartyMsg(msgId)) {
            // The title shows data of party 0 or the observed party's name, and only messages for
            // party 0 refresh it here. The size below is updated for every party message, whatever
            // its party.
            if (payload && ((const UiMsgParty*)payload)->party == 0)
                UpdateTitle();
            PtDialogUpdateSize(id);
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case PT_FRAME_CHILD_ROSTER_VIEW:
            // The roster is asked only after a page notification, because the test on the left is
            // evaluated first.
            if (n->notifyId == CTL_VIEW_NOTIFY_PAGE_CHANGED && RosterChanged(id, PT_FRAME_CHILD_ROSTER_VIEW))
                PtDialogUpdateSize(id);
            break;
        case PT_FRAME_CHILD_FORMATION:
            if (n->notifyId == FORMATION_NOTIFY_ENTER_PENDING)
                FrameNotify(id, PT_FRAME_NOTIFY_ENTER_PENDING, n->notifyData, n->notifyParam);
            else if (n->notifyId == FORMATION_NOTIFY_JOIN || n->notifyId == FORMATION_NOTIFY_SIZE)
                PtDialogUpdateSize(id);
            break;
        case PT_FRAME_CHILD_OBSERVE:
            if (n->notifyId == 6) {
                // Stored before UpdateTitle runs, because the title is built from the party in
                // this user data.
                FrameSetUserData(n->frameId, (uint32_t)n->notifyData);
                Tint((uint32_t)n->notifyData);
                UpdateTitle();
            } else if (n->notifyId == 7) {
                FrameNotify(id, PT_FRAME_NOTIFY_SPAWN, n->notifyData, n->notifyParam);
            } else if (n->notifyId == 8) {
                PtDialogUpdateSize(id);
            }
            break;
        default: break;
        }
    }

    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId id = frameId;
        FrameId       child = 0;
        // OnCreate makes one of these three, so the first one found is the whole content and its
        // measure is the window's.
        for (int32_t code : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
            if (!child)
                child = FrameGetChild(id, code);
        if (m && m->result && ALWAYS_TEXT(child, "childFrame"))
            *m->result = FrameMeasure(child, {m->width, m->height});
        Answer(0);
    }

private:
    void ShowParty(const uint32_t* record) {
        if (const FrameId observe = FrameGetChild(frameId, PT_FRAME_CHILD_OBSERVE))
            FrameSendMsg(observe, PT_SWITCH_MSG_SELECT, record, nullptr);
    }

    void SetTintWord(uint32_t word) { FrameSendMsg(frameId, UI_DLG_MSG_SET_HIGHLIGHT, (const void*)(uintptr_t)word, nullptr); }

    // Party 0 and a party without a color both send the word 0. Otherwise the color's own alpha is
    // replaced by PT_FRAME_ALPHA: 0xFF3366CC is first cut to 0x3366CC.
    void Tint(uint32_t party) {
        const uint32_t color = party ? MissionCliPartyGetColor(party) : 0;
        SetTintWord(color ? (ConstColorGetArgb(color) & 0xFFFFFF) | PT_FRAME_ALPHA : 0);
    }

    // The observer's view gives the party's name and a formation gives the party size with its
    // maximum. Whatever is missing or empty, including the title on the game map, ends in the
    // plain PT_TEXT_TITLE.
    void UpdateTitle() {
        const FrameId  id = frameId;
        const wchar_t* title = nullptr;
        if (const FrameId observe = FrameGetChild(id, PT_FRAME_CHILD_OBSERVE)) {
            const uint32_t party = FrameGetUserData(observe);
            title = party ? PtUtilGetPartyName(party) : nullptr;
        } else if (PtUtilIsFormationMap() && FrameGetChild(id, PT_FRAME_CHILD_FORMATION)) {
            const MissionClientData* m = CurrentMission();
            if (m)
                title = TextEncodeParams(PT_TEXT_TITLE_SIZE, TEXT_PARAM_NUM1, PtUtilGetPartySize(0), TEXT_PARAM_NUM1 + 1,
                                         m->partySizeMax, 0);
        }
        FrameSetTitle(id, title && title[0] ? title : TextEncode(PT_TEXT_TITLE));
        if (MissionCliGetMap() != MISSION_MAP_GAME)
            return;
        unsigned index = 0;
        uint32_t osKey = 0;
        // One call with the index at 0 fetches the first key bound to the action; further bindings
        // are not shown. Without a binding or a key name the hotkey text is left alone.
        if (FrameEnumOsKeys(PT_KEY_ACTION_PARTY, &index, &osKey))
            if (const wchar_t* label = ConstKeyGetKeyName(osKey))
                FrameSetHotkeyText(id, label);
    }
};

int32_t PtInviteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Invite>(hdr, payload, reply);
}
int32_t PtJoinProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Join>(hdr, payload, reply);
}
int32_t PtFormationProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Formation>(hdr, payload, reply);
}

}  // namespace

// Makes the label choice available outside the unnamed namespace, so other code can show the same
// text as the enter button.
uint32_t PtFormationEnterLabel() { return EnterLabel(); }

int32_t PtFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PartyFrame>(hdr, payload, reply);
}
