// The formation's buttons: kick, leave and party search, and the invite
// push button.
#include "vx/ui/game/party/ptwindows.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/party/ptbuttonart.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

namespace {

// OnQueryBase adds the style to what the caller asked for, but replaces the class flags outright.
constexpr uint32_t BUTTON_STYLE = UI_BTN_STYLE_ART, BUTTON_CLASS_FLAGS = UI_BTN_CLASS_LARGE | UI_BTN_CLASS_MIN_100;
constexpr uint32_t TIP_STYLES = 0;

struct TypeInfo {
    uint32_t label;
    uint32_t tip;  // types other than kick
};
// Indexed by button type, so the order must follow the type values. The tip in the kick row is not
// read, because KickTip chooses among several.
constexpr TypeInfo TYPES[PARTY_BUTTON_TYPES] = {
    {PT_TEXT_KICK, PT_TEXT_KICK}, {PT_TEXT_LEAVE, 39942}, {79358, 79355}, {57810, 52266}};

// ---- the party button ----

class PartyButton : public UiCtlBase {
public:
    // Sets up the base button. Being static it cannot read m_type, so it takes the type from the
    // create parameter and, like OnCreate, treats an invalid one as kick.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= BUTTON_STYLE;
        if (q->baseFlags)
            *q->baseFlags = BUTTON_CLASS_FLAGS;
        if (q->baseCreateParam) {
            const uint32_t type = (uint32_t)q->createParam;
            *q->baseCreateParam = (uintptr_t)TextEncode(type < PARTY_BUTTON_TYPES ? TYPES[type].label : PT_TEXT_KICK);
        }
    }

    // A missing create record is turned into an invalid type, which then falls back to kick.
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t type = create ? (uint32_t)create->createParam : PARTY_BUTTON_TYPES;
        m_type = ALWAYS_TEXT(type < PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES") ? type : PARTY_BUTTON_KICK;
        // The first two return at once for other button types, so each button runs just its own.
        // The last call gives the remaining types their tip.
        UpdateKick();
        UpdateLeave();
        UpdateTip();
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_CLOSED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_SEARCH_OPENED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HENCHMAN_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_HERO_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_FLAGS_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_ADD>(id);
        UiMsgSubscribe<UI_MSG_PARTY_PLAYER_REMOVE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PT_BUTTON_MSG_SELECTION:
            // A null payload clears the selection, which disables the kick button.
            m_selection = payload ? *(const PtRosterSelection*)payload : PtRosterSelection{};
            UpdateKick();
            break;
        case PT_BUTTON_MSG_CLICK: Click(); break;
        case PT_BUTTON_MSG_GET_TIP:
            if (reply)
                *(uint32_t*)reply = m_tip;
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_PARTY_HENCHMAN_ADD:
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
        case UI_MSG_PARTY_HERO_ADD:
        case UI_MSG_PARTY_HERO_REMOVE:
        case UI_MSG_PARTY_PLAYER_ADD:
        // The leave button depends on the number of members, so each arrival or departure updates
        // it. A change of the flags concerns only kick, and the membership lock concerns both.
        case UI_MSG_PARTY_PLAYER_REMOVE: UpdateLeave(); break;
        case UI_MSG_PARTY_FLAGS_CHANGED: UpdateKick(); break;
        case UI_MSG_PARTY_MEMBERSHIP_LOCKED:
            UpdateLeave();
            UpdateKick();
            break;
        case UI_MSG_PARTY_SEARCH_CLOSED:
        case UI_MSG_PARTY_SEARCH_OPENED: FrameClearContent(frameId); break;
        default: break;
        }
        return 0;
    }

    // The base button's click (mouse, Enter) is this button's action.
    void OnNotifySelf(const FrameMsgNotify* notify, uint32_t* handled) override {
        if (!notify || notify->frameId != frameId || notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Marked as handled before the action runs, since Click notifies others, who may destroy
        // this button.
        if (handled)
            *handled = 1;
        Click();
    }

private:
    bool Selected() const { return m_selection.memberType != MEMBER_TYPE_NONE && m_selection.selected; }

    // Kick is hidden while membership is locked and enabled only for a selection the player may
    // remove. A hero needs to be the player's own. Another player needs flag 7 and must not be the
    // player himself. Other member kinds need flag 7 alone.
    void UpdateKick() {
        if (m_type != PARTY_BUTTON_KICK)
            return;
        const bool locked = PartyCliIsMembershipLocked();
        bool enable = !locked && Selected();
        if (enable) {
            switch (m_selection.memberType) {
            case MEMBER_TYPE_HERO: {
                uint32_t owner = 0;
                PtUtilSplitHeroId(m_selection.id, &owner, nullptr);
                enable = owner == MissionCliGetPlayerId();
                break;
            }
            case MEMBER_TYPE_PLAYER:
                enable = m_selection.id != MissionCliGetPlayerId() && PartyCliGetFlag7();
                break;
            default: enable = PartyCliGetFlag7(); break;
            }
        }
        const FrameId id = frameId;
        FrameShow(id, !locked);
        FrameEnable(id, enable);
        // The receiver may destroy the button during this notify. The frame id is held in a local
        // so that the check afterwards does not read the object.
        FrameNotify(id, PT_BUTTON_NOTIFY_VISIBILITY, 0, 0);
        if (FrameIsValid(id))
            UpdateTip();
    }

    void UpdateLeave() {
        if (m_type != PARTY_BUTTON_LEAVE)
            return;
        // Henchmen, players and heroes count alike: one player with one hero makes 2 and shows the
        // button, a player alone hides it.
        const uint32_t members = PartyCliGetHenchmanCount(0) + PartyCliGetPlayerCount(0) + PartyCliGetHeroCount(0);
        const FrameId  id = frameId;
        FrameShow(id, members >= 2 && !PartyCliIsMembershipLocked());
        FrameNotify(id, PT_BUTTON_NOTIFY_VISIBILITY, 0, 0);
        if (FrameIsValid(id))
            UpdateTip();
    }

    // Reads the frame's enabled state, so it must run after UpdateKick has set it. A disabled
    // button explains the refusal, with a text of its own for heroes. The exception is a selected
    // player while flag 7 is set: only the player himself is refused then, and he gets the plain
    // kick text.
    uint32_t KickTip() const {
        const bool enabled = FrameIsEnabled(frameId) != 0;
        if (enabled && Selected())
            return m_selection.memberType == MEMBER_TYPE_INVITE_OUT ? PT_TEXT_CANCEL_INVITE : PT_TEXT_KICK;
        if (!enabled && Selected()) {
            if (m_selection.memberType == MEMBER_TYPE_HERO)
                return PT_TEXT_KICK_HERO_DENIED;
            if (!(m_selection.memberType == MEMBER_TYPE_PLAYER && PartyCliGetFlag7()))
                return PT_TEXT_KICK_DENIED;
        }
        return PT_TEXT_KICK;
    }

    void UpdateTip() {
        const uint32_t tip = m_type == PARTY_BUTTON_KICK ? KickTip() : TYPES[m_type].tip;
        // Updates run on many party messages, so the tip is set again only when its text changes.
        if (tip == m_tip)
            return;
        m_tip = tip;
        UiTipSetText(frameId, TIP_STYLES, TextEncode(tip));
    }

    void Click() {
        const FrameId id = frameId;
        // Listeners hear of the click before the action, while the party is still unchanged.
        FrameNotify(id, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        switch (m_type) {
        case PARTY_BUTTON_KICK: Kick(); break;
        case PARTY_BUTTON_LEAVE:
            PartyCliLeave();
            // Leaving the party also dismisses all the player's heroes.
            CharCliHeroKick(PT_ALL_HEROES);
            break;
        case PARTY_BUTTON_TYPE_2: break;  // no window makes this kind
        case PARTY_BUTTON_SEARCH: UiMsgBroadcast<UI_MSG_PARTY_SEARCH_TOGGLE>(); break;
        default: ALWAYS_TEXT(false, "No valid case for switch variable 'm_type'"); break;
        }
    }

    void Kick() {
        if (!Selected())
            return;
        // A copy, so that the calls below work on one fixed selection even if m_selection is
        // changed meanwhile.
        const PtRosterSelection s = m_selection;
        switch (s.memberType) {
        case MEMBER_TYPE_HENCHMAN:
            if (ALWAYS_TEXT(s.id, "m_selection.agentId"))
                PartyCliRemoveAgent(s.id);
            break;
        case MEMBER_TYPE_HERO: {
            uint32_t player = 0, heroAgent = 0;
            PtUtilSplitHeroId(s.id, &player, &heroAgent);
            // Checked again here because a click message can arrive while the button is disabled.
            if (!ALWAYS_TEXT(player, "playerId") || !ALWAYS_TEXT(heroAgent, "heroAgentId") ||
                !ALWAYS_TEXT(player == MissionCliGetPlayerId(), "playerId == MissionCliGetPlayerId()"))
                break;
            // The party client may list a hero the character client no
            // longer holds: the server's two lists are not kept in step.
            if (const CharHeroActive* hero = CharCliHeroGetByAgent(heroAgent))
                CharCliHeroKick(hero->hero);
            else
                LogMsg(LOG_WARNING, "Party: hero agent %u has no hero record; not dismissed", heroAgent);
            break;
        }
        case MEMBER_TYPE_INVITE_OUT:
            if (ALWAYS_TEXT(s.id, "m_selection.partyId"))
                PartyCliSecondListChoice(s.id);
            break;
        case MEMBER_TYPE_PLAYER:
            if (ALWAYS_TEXT(s.id, "m_selection.playerId"))
                PartyCliRemovePlayer(s.id);
            break;
        // Other member kinds cannot be removed, and their selection is kept.
        default: return;
        }
        // Clearing the selection makes a second click do nothing and disables the button until a
        // new selection arrives.
        m_selection = {};
        if (FrameIsValid(frameId))
            UpdateKick();
    }

    uint32_t          m_type = PARTY_BUTTON_KICK;
    // The meaning of its id depends on memberType: an agent for a henchman, owner and agent packed
    // together for a hero, a party for an outgoing invite, a player id for a player.
    PtRosterSelection m_selection = {};
    // Text id of the tip last set, compared by UpdateTip.
    uint32_t          m_tip = PT_TEXT_NONE;
};

// ---- the invite push button ----

constexpr PtButtonArt INVITE_ART = {301079, {256, 64}, 21};
constexpr uint32_t    TEXT_INVITE_TIP = 68602;
constexpr float       INVITE_SIDE = 22;
// Indices into the 21 images of the invite art. Cells of 22 x 22 fit 11 times across 256 and twice
// down 64, so there is room for 22.
constexpr uint32_t    INVITE_IMAGE_NORMAL = 6, INVITE_IMAGE_PRESSED = 7, INVITE_IMAGE_DISABLED = 8;

// A push button that draws itself from shared art. A press arms it, and a release over the button
// sends the click to the parent, which does the inviting. Each change of press or hover clears the
// content so that OnPaint picks the image again.
class InviteButton : public UiCtlBase {
public:
    static void OnClassInit() { s_art.Create(INVITE_ART); }
    static void OnClassTerm() { s_art.Release(); }

    void OnCreate(const FrameMsgCreate*) override {
        UiTipSetText(frameId, TIP_STYLES, TextEncode(TEXT_INVITE_TIP));
        FrameSetMouseFlags(frameId, 0x11, 0);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A disabled button cannot be armed, so the release after it sends nothing either.
        if (!mouse || mouse->button != 0 || !FrameIsEnabled(frameId))
            return;
        m_pressed = true;
        FrameClearContent(frameId);
    }
    void OnButtonUp(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0 || !m_pressed)
            return;
        // Disarmed and redrawn before the notify, after which the object is no longer touched.
        m_pressed = false;
        FrameClearContent(frameId);
        // Releasing the mouse away from the button cancels the click.
        if (mouse->underMouse)
            FrameNotify(frameId, PT_BUTTON_NOTIFY_CLICK, 0, 0);
    }
    void OnHover(const void*) override { FrameClearContent(frameId); }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != PT_BUTTON_MSG_CLICK)
            return 0;
        // Clicks without a press and without testing whether the button is enabled.
        FrameNotify(frameId, PT_BUTTON_NOTIFY_CLICK, 0, 0);
        *answered = true;
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint)
            return;
        const bool enabled = FrameIsEnabled(frameId) != 0;
        // Disabled takes precedence over pressed, so a button disabled while held down shows the
        // disabled image.
        const uint32_t image = !enabled ? INVITE_IMAGE_DISABLED : m_pressed ? INVITE_IMAGE_PRESSED : INVITE_IMAGE_NORMAL;
        s_art.Paint(frameId, *paint, image, enabled && FrameIsMouseOver(frameId));
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {INVITE_SIDE, INVITE_SIDE};
        Answer(0);
    }

private:
    static PtButtonArt::Lists s_art;
    // True from a press on the enabled button until the release.
    bool                      m_pressed = false;
};
PtButtonArt::Lists InviteButton::s_art;

}  // namespace

int32_t PtButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // Runs on top of the standard button, whose click arrives in OnNotifySelf. The invite button
    // below names no such base and handles the mouse itself.
    return UiCtlInstanceProc<PartyButton, UiCtlBtnProc>(hdr, payload, reply);
}
int32_t PtInviteButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InviteButton>(hdr, payload, reply);
}
