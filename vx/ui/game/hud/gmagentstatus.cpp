// The agent status control: the bars poll the agent view every frame and
// send the stat bars only what changed, so a steady frame costs a few
// compares per bar.
#include "vx/ui/game/hud/gmagentstatus.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmagentstatusdot.h"
#include "vx/ui/game/hud/gmcoreaction.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

// State flags.
constexpr uint32_t FLAG_DEAD = 0x01, FLAG_DISABLED = 0x02, FLAG_HOVER = 0x04, FLAG_GONE = 0x08,
                   FLAG_SELECTED = 0x10;
// This bit is tested in the agent view's flags and in the status message, not in m_flags, where
// the same value 0x10 means FLAG_SELECTED.
constexpr uint32_t DEAD_STATUS = 0x10;

// The no-dot style already holds the base bit 0x100, so it replaces NAME_STYLE; the other two are
// ORed onto whichever was picked.
constexpr uint32_t NAME_STYLE = 0x100, NAME_STYLE_NO_DOT = 0x1100, NAME_STYLE_ALT = 0x4000,
                   NAME_STYLE_PLACEHOLDER = 0x8000;
constexpr uint32_t NAME_FORMAT = 0x10;
// The proportional style likewise contains the plain one and replaces it, while BAR_STYLE_ALT is
// added on top.
constexpr uint32_t BAR_STYLE = 0x8100, BAR_STYLE_PROPORTIONAL = 0x18100, BAR_STYLE_ALT = 0x20000;
// A click selects without acting; a double click acts.
constexpr uint32_t ACTION_CLICK = GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_NO_INTERACT;
constexpr uint32_t ACTION_DOUBLE_CLICK = GMVIEW_SELECT_DBL_CLICK | GMVIEW_SELECT_DUE_TO_CLICK;
constexpr uint32_t MOUSE_INTERACTIVE = FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER;  // 17

// Stat bar skins and colours.
constexpr uint32_t SKIN_DISABLED = 2, SKIN_ENERGY = 3, SKIN_NONE = UI_CTL_PROGRESS_STAT_SKINS;
constexpr uint32_t SKIN_DEGEN = 0, SKIN_POISON = 1, SKIN_HEALTH = 5, SKIN_BLEED = 7;
constexpr uint32_t COLOR_NONE = UI_CTL_PROGRESS_STAT_COLORS;
constexpr uint32_t HEALTH_FLAG_DEGEN = 0x01, HEALTH_FLAG_SCALED = 0x20, HEALTH_FLAG_BLEED = 0x40,
                   HEALTH_FLAG_POISON = 0x400;
constexpr uint32_t RECORD_FLAG_NO_NUMBER = 0x10;
constexpr float    HEALTH_SCALE = 0.8f;
// Pips are maximum * rate / divisor, so a health maximum of 480 at a rate of 0.0125 gives 6 / 2 =
// 3 pips.
constexpr float    HEALTH_PIP_DIVISOR = 2.0f, ENERGY_PIP_DIVISOR = 0.33f;
constexpr TextId   TEXT_NUMBER = UI_TEXT_NUMBER;

// Layout.
constexpr uint32_t PLACE_LEFT = 134, PLACE_RIGHT = 138, PLACE_BOTTOM_ROW = 289, PLACE_FILL = 96,
                   PLACE_NAME_CHARACTER = 6, PLACE_NAME = 2;
constexpr float    ENERGY_HEIGHT = 12, ACTIONS_GAP = 3, LEFT_GAP = 3, RIGHT_GAP = 4, DOT_GAP = 4, NAME_GAP = 2;
constexpr float    PLAIN_HEIGHT = 22, PROPORTION = 0.08f, THINNEST = 4;
constexpr float    MARKER_SIDE = 24;

// The party marker's image list, shared by every control.
constexpr uint32_t MARKER_TEX_OP = 7, MARKER_LIST_FLAGS = 18, MARKER_IMAGES = 4, MARKER_IMAGE = 1;
// Created in OnClassInit and closed in OnClassTerm; the marker frames of the controls borrow it
// and must not close it.
HFrameImageList s_markerList = nullptr;

const GmViewLinks& L() { return LinksGet<GmViewLinks>(); }

// The range test comes before the view lookup, so agent 0 and ids at or past the limit are turned
// away without asking the view.
bool HasCharacter(AgentId agent) { return agent && agent < AGENT_ID_LIMIT && AvCharExists(agent); }

bool Outpost() { return L().missionGetMap() == MISSION_MAP_OUTPOST; }

// Single precision, to the nearest; not finite reads as 0, and the result
// stays within the bar's range of values.
int32_t Nearest(float value) {
    // The test is negated so that NaN, which fails both comparisons, enters the branch and ends as
    // 0, while values beyond the range take the limit of their sign. This keeps the integer
    // conversion below within what int32_t can hold.
    if (!(value > -1e6f && value < 1e6f))
        return value >= 1e6f ? 1000000 : value <= -1e6f ? -1000000 : 0;
    // lrintf follows the current rounding mode; under the default one ties go to the even number,
    // so 2.5 becomes 2 and 3.5 becomes 4.
    return (int32_t)lrintf(value);
}
float Unit(float f) { return f > 0 ? (f < 1 ? f : 1) : 0; }  // NaN: 0

// What one stat bar was last sent: a steady frame sends nothing.
struct BarSent {
    // While this is false the values in shown are not compared and Send transmits every field,
    // which covers a freshly created bar.
    bool     valid = false;
    GmAgentBarShown shown = {};
};

// One instance serves one control frame. m_flags holds the state, and the Update methods turn it
// into messages to the child frames. Children are looked up by code on each use, since the styles
// decide which of them exist.
class AgentStatus : public UiCtlBase {
public:
    // The sheet of 128 x 32 cut into 32 x 32 cells gives the four images of MARKER_IMAGES, so the
    // size and the count have to change together.
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_markerList, "!s_imageList"))
            s_markerList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, MARKER_TEX_OP, MARKER_LIST_FLAGS,
                                                       Coord2u{32, 32}, Coord2u{128, 32},
                                                       UiArtName(GM_AGENT_STATUS_ART_MARKER).c_str(), MARKER_IMAGES);
    }
    static void OnClassTerm() {
        if (s_markerList)
            HandleClose(s_markerList);
        // Clearing the handle lets a later OnClassInit pass its check and build the list again.
        s_markerList = nullptr;
    }

    void OnCreate(const FrameMsgCreate* create) override;
    void OnTiming(const void*) override;
    void OnEnable(uintptr_t enable) override { FrameSetMouseFlags(frameId, enable ? MOUSE_INTERACTIVE : 0, enable ? 0 : ~0u); }
    void OnButtonDown(const FrameMsgMouse* mouse) override;
    void OnHover(const void* payload) override {
        // A non-null payload means that the mouse is over the control; only its presence is used,
        // not its content.
        SetFlag(FLAG_HOVER, payload != nullptr);
        UpdateHighlight();
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    bool Style(uint32_t style) const { return FrameTestStyles(frameId, style) != 0; }
    bool Flag(uint32_t flag) const { return (m_flags & flag) != 0; }
    // Only the bit is changed here. The caller has to follow with UpdateHighlight or UpdateColor
    // for the change to be seen.
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void ShowAgent(AgentId agent, uint32_t player);
    void ShowMarker();
    void Enable(bool enable);
    void ApplySelection(AgentId manual);
    void UpdateHighlight();
    void UpdateColor();
    void UpdateBars();
    void UpdateEnergy();
    void UpdateHealth();
    // The bar frames are looked up once a pass and handed down.
    void ShowBar(FrameId bar, BarSent* sent, const GmAgentBarRecord& record, const GmAgentBarLook& look);
    // Bar values go out through here so that the sent record stays true. A message that sets one
    // of these fields directly must also update the record, as ShowAgent does.
    void Send(FrameId bar, BarSent* sent, const GmAgentBarShown& shown);
    void ShowEmpty(FrameId bar, BarSent* sent, uint32_t skin);

    AgentId  m_agent = 0;
    // Zero when the control was given an agent directly. When set, the name is shown by player and
    // a click is broadcast as a player action.
    uint32_t m_player = 0;
    uint32_t m_flags = 0;
    BarSent  m_health, m_energy;
};

// Builds the children the styles ask for, then subscribes, then shows the agent. ShowAgent comes
// last because it sends the agent's state to children that must already exist.
void AgentStatus::OnCreate(const FrameMsgCreate* create) {
    const FrameId id = frameId;
    const bool    values = Style(AGENT_STATUS_STYLE_SHOW_VALUES);
    if (Style(AGENT_STATUS_STYLE_SHOW_ACTIONS))
        FrameCreate(id, 0, GM_AGENT_STATUS_CHILD_ACTIONS, GmCoreActionProc, 0, nullptr);
    // With values shown there is neither name nor dot, so later code treats a missing name child
    // as normal.
    if (!values) {
        uint32_t style = Style(AGENT_STATUS_STYLE_NO_DOT) ? NAME_STYLE_NO_DOT : NAME_STYLE;
        if (Style(AGENT_STATUS_STYLE_ALT_FRAMES))
            style |= NAME_STYLE_ALT;
        if (Style(AGENT_STATUS_STYLE_PLACEHOLDER))
            style |= NAME_STYLE_PLACEHOLDER;
        if (const FrameId name = FrameCreate(id, style, GM_AGENT_STATUS_CHILD_NAME, GmAgentNameProc, 0, nullptr)) {
            // The name control takes the format by address, so it needs a variable rather than a
            // value packed in the pointer.
            const uint32_t format = NAME_FORMAT;
            FrameSendMsg(name, GM_AGENT_NAME_MSG_SET_FORMAT, &format, nullptr);
        }
    }
    uint32_t barStyle = Style(AGENT_STATUS_STYLE_PROPORTIONAL) ? BAR_STYLE_PROPORTIONAL : BAR_STYLE;
    if (Style(AGENT_STATUS_STYLE_ALT_FRAMES))
        barStyle |= BAR_STYLE_ALT;
    for (const auto& [code, style] : {std::pair{GM_AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_STYLE_SHOW_HEALTH},
                                      std::pair{GM_AGENT_STATUS_CHILD_ENERGY, AGENT_STATUS_STYLE_SHOW_ENERGY}})
        if (Style(style))
            if (const FrameId bar = FrameCreate(id, barStyle, code, UiCtlProgressStatProc, 0, nullptr)) {
                CtlProgressSetMaximum(bar, GM_AGENT_BAR_UNITS);
                // The bars share their rectangle with the name and the dot, so they get a depth
                // layer of their own. Clearing their mouse flags leaves hover and clicks to this
                // control, which handles both.
                FrameSetDepthLayer(bar, -1);
                FrameSetMouseFlags(bar, 0, ~0u);
            }
    if (!values && !Style(AGENT_STATUS_STYLE_NO_DOT))
        FrameCreate(id, 0, GM_AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, 0, nullptr);
    // Polling is only needed with a bar present. OnTiming asserts that a bar style is set, so the
    // subscription must stay tied to the bars.
    if (Child(GM_AGENT_STATUS_CHILD_HEALTH) || Child(GM_AGENT_STATUS_CHILD_ENERGY))
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
    UiMsgSubscribe<UI_MSG_AGENT_ADDED>(id);
    UiMsgSubscribe<UI_MSG_AGENT_REMOVED>(id);
    UiMsgSubscribe<UI_MSG_AGENT_STATUS_FLAGS>(id);
    UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
    // The create parameter carries the agent id itself; without a create message the control
    // starts with agent 0.
    ShowAgent(create ? (AgentId)create->createParam : 0, 0);
}

void AgentStatus::OnTiming(const void*) {
    if (!ALWAYS_TEXT(Style(AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH),
                     "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))"))
        return;
    UpdateBars();
}

// Binds the control to an agent, and to a player when the id is not 0. The flags are worked out
// afresh except FLAG_DISABLED, which belongs to Enable and outlives a change of agent.
void AgentStatus::ShowAgent(AgentId agent, uint32_t player) {
    if (agent != m_agent)
        for (int32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY})
            if (const FrameId bar = Child(code)) {
                // Colour and skin are reset at once and noted as sent, so the next Send compares
                // against what the bar now has. If the new agent has no character, the empty bar
                // already matches in both fields and neither is sent again.
                BarSent& sent = code == GM_AGENT_STATUS_CHILD_HEALTH ? m_health : m_energy;
                FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR, (const void*)(uintptr_t)COLOR_NONE, nullptr);
                FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)SKIN_NONE, nullptr);
                sent.shown.color = COLOR_NONE;
                sent.shown.skin = SKIN_NONE;
            }
    m_agent = agent;
    m_player = player;
    const AgentId manual = L().avSelectGetManual();
    SetFlag(FLAG_DEAD, HasCharacter(agent) && (AvGetFlags(agent) & DEAD_STATUS));
    // This has to be set from scratch here, because ApplySelection does not clear the flag in an
    // outpost and the previous agent's highlight would stay on.
    SetFlag(FLAG_SELECTED, agent && agent == manual);
    SetFlag(FLAG_HOVER, FrameIsMouseOver(frameId) != 0);
    // Without the MARK_GONE style the flag stays off. With it, agent 0 or an id the view does not
    // validate counts as gone.
    SetFlag(FLAG_GONE, Style(AGENT_STATUS_STYLE_MARK_GONE) && !(agent && agent < AGENT_ID_LIMIT && AvValidate(agent)));
    UpdateHighlight();
    UpdateColor();
    // The name control reads the agent through a pointer, whereas the actions and dot children get
    // the id in the payload pointer itself.
    const uint32_t word = agent;
    if (const FrameId actions = Child(GM_AGENT_STATUS_CHILD_ACTIONS))
        FrameSendMsg(actions, GM_CORE_ACTION_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
    if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME)) {
        if (player)
            FrameSendMsg(name, GM_AGENT_NAME_MSG_SET_PLAYER, &player, nullptr);
        else
            FrameSendMsg(name, GM_AGENT_NAME_MSG_SET_AGENT, &word, nullptr);
    }
    if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT)) {
        FrameSendMsg(dot, GM_STATUS_DOT_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        // Enable hides the dot of a disabled control, and a new agent must not bring it back.
        FrameShow(dot, Flag(FLAG_DISABLED) ? 0 : 1);
    }
    FrameSetMouseFlags(frameId, MOUSE_INTERACTIVE, 0);
    ApplySelection(manual);
    UpdateBars();
    // The name's place depends on whether the agent is a character, and the dot takes room only
    // while shown, so a new agent can move both.
    FrameInvalidateLayout(frameId);
}

// A player's control carries the party marker in an outpost, for the other
// members of the own party, shown while the party reports the player's
// status bit.
void AgentStatus::ShowMarker() {
    // The marker is dropped and rebuilt on each call, so a control that moves from one player to
    // another does not keep the old one.
    if (const FrameId old = Child(GM_AGENT_STATUS_CHILD_MARKER))
        FrameDestroy(old);
    const uint32_t party = PartyCliGetPartyId();
    // All conditions must hold: a player and a party, the player in that party, an agent other
    // than the controlled one, an outpost map and no observer mode.
    const bool member = m_player && party && PartyCliFindPlayer(party, m_player) &&
                        m_agent != CharCliAgentGetControlled() && Outpost() && !L().missionIsObserver();
    if (!member) {
        FrameMsgUnsubscribe(frameId, UI_MSG_PARTY_PLAYER_BIT1_CHANGED);
        return;
    }
    UiMsgSubscribe<UI_MSG_PARTY_PLAYER_BIT1_CHANGED>(frameId);
    if (const FrameId marker = FrameCreate(frameId, 0, GM_AGENT_STATUS_CHILD_MARKER, CtlImageListProc, 0, nullptr)) {
        CtlImageListSet(marker, s_markerList, MARKER_IMAGE);
        FrameSetDepthLayer(marker, 1);
        FrameSetMouseFlags(marker, 0, ~0u);
        // This is only the starting state; later changes of the bit arrive in OnUiMsg, which shows
        // or hides the same frame.
        FrameShow(marker, PartyCliGetPlayerFlag1(party, m_player) ? 1 : 0);
    }
    FrameInvalidateLayout(frameId);
}

void AgentStatus::Enable(bool enable) {
    // Returns when the state would not change, so repeated calls send nothing to the children.
    if (Flag(FLAG_DISABLED) == !enable)
        return;
    SetFlag(FLAG_DISABLED, !enable);
    if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT))
        FrameShow(dot, enable ? 1 : 0);
    if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME)) {
        const uint32_t word = enable ? 1 : 0;
        FrameSendMsg(name, GM_AGENT_NAME_MSG_ENABLE, &word, nullptr);
    }
    // Outside an outpost a disabled control gives up the mouse entirely; in an outpost it can
    // still be hovered and clicked.
    const bool transparent = !enable && !Outpost();
    FrameSetMouseFlags(frameId, transparent ? 0 : MOUSE_INTERACTIVE, transparent ? ~0u : 0);
    // The bars are refreshed now rather than on the next frame, which also covers a control with
    // no bar and so no timing messages.
    UpdateBars();
    UpdateColor();
}

// In an outpost a party entry keeps its highlight when the selection moves
// on; elsewhere the flag follows the selection.
void AgentStatus::ApplySelection(AgentId manual) {
    const bool outpost = Outpost();
    if (m_agent && m_agent == manual) {
        SetFlag(FLAG_SELECTED, true);
        // The notification goes out whenever the shown agent is the manual selection, so binding
        // the control to an already selected agent in an outpost sends it too.
        if (outpost)
            FrameNotify(frameId, GM_AGENT_STATUS_NOTIFY_TARGETED, 1, 0);
    } else if (!outpost) {
        SetFlag(FLAG_SELECTED, false);
    }
    UpdateHighlight();
    UpdateColor();
}

void AgentStatus::UpdateHighlight() {
    if (!Style(AGENT_STATUS_STYLE_HIGHLIGHT))
        return;
    for (int32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY})
        if (const FrameId bar = Child(code)) {
            // Hover and selection travel as separate messages, so a bar can show both at once.
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_STATUS, (const void*)(uintptr_t)Flag(FLAG_HOVER), nullptr);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_STATUS_ALT, (const void*)(uintptr_t)Flag(FLAG_SELECTED),
                         nullptr);
        }
}

void AgentStatus::UpdateColor() {
    const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME);
    if (!name)
        return;
    // The first match wins: a dead agent that is also selected gets the dead colour. Selection
    // counts only with the HIGHLIGHT style, otherwise the plain colour is used.
    const uint32_t color = Flag(FLAG_DISABLED) ? GM_AGENT_STATUS_COLOR_DISABLED
                         : Flag(FLAG_DEAD)     ? GM_AGENT_STATUS_COLOR_DEAD
                         : Flag(FLAG_GONE)     ? GM_AGENT_STATUS_COLOR_GONE
                         : Flag(FLAG_SELECTED) && Style(AGENT_STATUS_STYLE_HIGHLIGHT) ? GM_AGENT_STATUS_COLOR_SELECTED
                                                                                      : GM_AGENT_STATUS_COLOR_PLAIN;
    FrameSendMsg(name, GM_AGENT_NAME_MSG_SET_COLOR, &color, nullptr);
}

// Runs each frame from OnTiming and also straight after a change of agent or enabled state. It
// tests the styles rather than the children, so a style without its bar trips the assertion in the
// method called.
void AgentStatus::UpdateBars() {
    if (Style(AGENT_STATUS_STYLE_SHOW_ENERGY))
        UpdateEnergy();
    if (Style(AGENT_STATUS_STYLE_SHOW_HEALTH))
        UpdateHealth();
}

void AgentStatus::UpdateEnergy() {
    const FrameId bar = Child(GM_AGENT_STATUS_CHILD_ENERGY);
    if (!ALWAYS_TEXT(bar, "energyFrame"))
        return;
    // Disabled is tested before the character, so a disabled control shows the disabled skin even
    // when its agent is alive and has energy.
    if (Flag(FLAG_DISABLED))
        return ShowEmpty(bar, &m_energy, SKIN_DISABLED);
    if (!HasCharacter(m_agent))
        return ShowEmpty(bar, &m_energy, SKIN_NONE);
    IAgentView::CharStatInfo stat = {};
    AvCharGetEnergy(m_agent, &stat);
    // The fields are filled by position: stat.value becomes the reachable part and stat.status the
    // flags, so the order must follow GmAgentBarRecord.
    const GmAgentBarRecord record = {stat.fraction, stat.maximum, stat.rate, stat.value, stat.status};
    ShowBar(bar, &m_energy, record, {SKIN_ENERGY, COLOR_NONE, ENERGY_PIP_DIVISOR, 0, 0});
}

void AgentStatus::UpdateHealth() {
    const FrameId bar = Child(GM_AGENT_STATUS_CHILD_HEALTH);
    if (!ALWAYS_TEXT(bar, "healthFrame"))
        return;
    if (Flag(FLAG_DISABLED))
        return ShowEmpty(bar, &m_health, SKIN_DISABLED);
    if (HasCharacter(m_agent)) {
        IAgentView::CharStatInfo stat = {};
        AvCharGetHealth(m_agent, &stat);
        const GmAgentBarRecord record = {stat.fraction, stat.maximum, stat.rate, stat.value, stat.status};
        // The minimum of 1 keeps a nearly empty bar from reading 0: a fraction of 0.001 of 480 is
        // 0.48 and is shown as 1. The energy bar uses 0 instead.
        GmAgentBarLook look = {SKIN_HEALTH, COLOR_NONE, HEALTH_PIP_DIVISOR, 1, 0};
        if (Style(AGENT_STATUS_STYLE_TEAM_COLOR)) {
            // The bar has colours 0 to 7 and none; a table colour past them is none.
            const uint32_t index = AvValidate(m_agent) ? AvCharGetTeamColorIndex(m_agent) : AV_TEAM_COLOR_NONE;
            look.color = index <= COLOR_NONE ? index : COLOR_NONE;
        } else {
            // One skin is shown at a time and bleed comes first: a status of 0x41 has both the
            // bleed and degen bits and gives SKIN_BLEED. With team colours the skin stays
            // SKIN_HEALTH whatever the status.
            look.skin = (stat.status & HEALTH_FLAG_BLEED)    ? SKIN_BLEED
                      : (stat.status & HEALTH_FLAG_DEGEN)    ? SKIN_DEGEN
                      : (stat.status & HEALTH_FLAG_POISON)   ? SKIN_POISON
                                                             : SKIN_HEALTH;
        }
        if (stat.status & HEALTH_FLAG_SCALED)
            look.scale = HEALTH_SCALE;
        return ShowBar(bar, &m_health, record, look);
    }
    // Fraction, maximum and reachable are all 1, so the bar is full at 2048 of 2048, reads 1 where
    // numbers are shown and has no pips.
    if (Style(AGENT_STATUS_STYLE_PLACEHOLDER))
        return ShowBar(bar, &m_health, {1, 1, 0, 1, 0},
                       {SKIN_HEALTH, COLOR_NONE, HEALTH_PIP_DIVISOR, 1, 0});
    ShowEmpty(bar, &m_health, SKIN_NONE);
}

void AgentStatus::ShowBar(FrameId bar, BarSent* sent, const GmAgentBarRecord& record, const GmAgentBarLook& look) {
    Send(bar, sent, GmAgentBarCompute(record, look, Style(AGENT_STATUS_STYLE_SHOW_VALUES)));
}

void AgentStatus::ShowEmpty(FrameId bar, BarSent* sent, uint32_t skin) {
    // The number -1 removes the text, and the ghost maximum is the whole bar, so only the value
    // and the skin tell that it is empty.
    Send(bar, sent, {0, -1, GM_AGENT_BAR_UNITS, 0, COLOR_NONE, skin});
}

void AgentStatus::Send(FrameId bar, BarSent* sent, const GmAgentBarShown& shown) {
    // Each field is compared on its own, so a frame in which only the value moved sends one
    // message.
    const bool       all = !sent->valid;
    GmAgentBarShown& last = sent->shown;
    if (all || shown.value != last.value)
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, (const void*)(uintptr_t)shown.value, nullptr);
    // The text is encoded only when the number changed. Any negative number clears it.
    if (all || shown.number != last.number)
        CtlProgressSetText(bar, shown.number < 0 ? nullptr
                                                 : TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, shown.number, 0));
    if (all || shown.maximum != last.maximum)
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_GHOST, (const void*)(uintptr_t)shown.maximum, nullptr);
    // Pips can be negative, so the cast goes through intptr_t to keep the sign.
    if (all || shown.pips != last.pips)
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_ARROWS, (const void*)(intptr_t)shown.pips, nullptr);
    if (all || shown.color != last.color)
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR, (const void*)(uintptr_t)shown.color, nullptr);
    if (all || shown.skin != last.skin)
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)shown.skin, nullptr);
    sent->valid = true;
    last = shown;
}

void AgentStatus::OnButtonDown(const FrameMsgMouse* mouse) {
    if (!mouse || mouse->button != 0)
        return;
    uint32_t action = mouse->doubleClick ? ACTION_DOUBLE_CLICK : ACTION_CLICK;
    if (Style(AGENT_STATUS_STYLE_SHOW_VALUES)) {
        // In this mode a double click does not interact either, because the bit is added to both
        // kinds of action.
        action |= GMVIEW_SELECT_NO_INTERACT;
        const bool health = Child(GM_AGENT_STATUS_CHILD_HEALTH) != 0, energy = Child(GM_AGENT_STATUS_CHILD_ENERGY) != 0;
        // The call is made in addition to the selection below, not instead of it. A dead agent
        // gets the single dead call, while a living one gets a call for each bar the control has.
        if ((health || energy) && L().announceKeyIsDown() && HasCharacter(m_agent)) {
            if (AvGetFlags(m_agent) & DEAD_STATUS) {
                L().charAgentCall(GM_AGENT_CALL_DEAD, m_agent);
            } else {
                if (health)
                    L().charAgentCall(GM_AGENT_CALL_HEALTH, m_agent);
                if (energy)
                    L().charAgentCall(GM_AGENT_CALL_ENERGY, m_agent);
            }
        }
    }
    if (m_player)
        UiMsgBroadcast<UI_MSG_GMVIEW_PLAYER_ACTION>({action, m_player});
    else
        UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({action, m_agent});
    // Handlers of the broadcast may destroy this frame, so it is checked again before the
    // notification.
    if (FrameIsValid(frameId) && Outpost())
        FrameNotify(frameId, GM_AGENT_STATUS_NOTIFY_TARGETED, 1, 0);
}

void AgentStatus::OnLayout(const FrameMsgLayout* layout) {
    if (!layout || layout->width <= 0 || layout->height <= 0)
        return;
    // This rectangle shrinks as children take their room, so the order of the steps is the order
    // from the outer edges inward.
    FrameRectF m = {0, 0, layout->width, layout->height};
    if (Style(AGENT_STATUS_STYLE_SHOW_ACTIONS)) {
        const FrameId actions = Child(GM_AGENT_STATUS_CHILD_ACTIONS);
        if (ALWAYS_TEXT(actions, "childFrame")) {
            FrameMarginsPlace(actions, PLACE_LEFT, &m, nullptr);
            FrameMarginsInset(ACTIONS_GAP, FRAME_MARGINS_LEFT, &m);
        }
    }
    const FrameId health = Child(GM_AGENT_STATUS_CHILD_HEALTH), energy = Child(GM_AGENT_STATUS_CHILD_ENERGY);
    if (health && energy) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_HEIGHT;
        p.height = ENERGY_HEIGHT;
        // The bars are placed in a copy, so the name, marker and dot below can still be laid over
        // the full area. Energy takes the bottom 12 first and health fills the rest: a height of
        // 34 leaves 22.
        FrameRectF below = m;
        FrameMarginsPlace(energy, PLACE_BOTTOM_ROW, &below, &p);
        FrameMarginsPlace(health, PLACE_FILL, &below, nullptr);
    } else if (health || energy) {
        FrameRectF row = m;
        FrameMarginsPlace(health ? health : energy, PLACE_FILL, &row, nullptr);
    }
    FrameMarginsInset(LEFT_GAP, FRAME_MARGINS_LEFT, &m);
    FrameMarginsInset(RIGHT_GAP, FRAME_MARGINS_RIGHT, &m);
    // The marker is placed before the name, so the name is laid out in what is left after it.
    if (const FrameId marker = Child(GM_AGENT_STATUS_CHILD_MARKER)) {
        FrameMarginsParams p = {};
        p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        p.width = p.height = MARKER_SIDE;
        FrameMarginsPlace(marker, PLACE_LEFT, &m, &p);
    }
    if (const FrameId dot = Child(GM_AGENT_STATUS_CHILD_DOT))
        if (FrameIsShown(dot)) {
            FrameMarginsPlace(dot, PLACE_RIGHT, &m, nullptr);
            FrameMarginsInset(DOT_GAP, FRAME_MARGINS_RIGHT, &m);
        }
    if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME)) {
        // The placeholder style counts as a character, so a slot without an agent lays out its
        // name the same way as a filled one.
        const bool character = Style(AGENT_STATUS_STYLE_PLACEHOLDER) ||
                               (m_agent && m_agent < AGENT_ID_LIMIT && AvValidate(m_agent) &&
                                AvGetType(m_agent) == AV_TYPE_CHAR);
        if (character) {
            FrameMarginsInset(NAME_GAP, FRAME_MARGINS_LEFT, &m);
            FrameMarginsPlace(name, PLACE_NAME_CHARACTER, &m, nullptr);
        } else {
            FrameMarginsPlace(name, PLACE_NAME, &m, nullptr);
        }
    }
    Answer(0);
}

void AgentStatus::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    float w = measure->width, h = measure->height;
    if (!Style(AGENT_STATUS_STYLE_PROPORTIONAL)) {
        // Plain bars ignore the offered height and keep the offered width; with both bars the
        // result is 22 + 12 = 34.
        h = PLAIN_HEIGHT;
    } else if (w >= h) {
        // The short side is 8 percent of the long one, no more than offered but at least 4. An
        // offer of 200 x 50 gives a height of 16, and 40 x 40 gives 3.2, raised to 4.
        h = fmaxf(fminf(w * PROPORTION, h), THINNEST);
    } else {
        w = fmaxf(fminf(h * PROPORTION, w), THINNEST);
    }
    if (Style(AGENT_STATUS_STYLE_SHOW_HEALTH) && Style(AGENT_STATUS_STYLE_SHOW_ENERGY))
        h += ENERGY_HEIGHT;
    *measure->result = {w, h};
    Answer(0);
}

int32_t AgentStatus::OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) {
    // Several messages carry a plain number in the payload pointer. The name and profession
    // messages carry a real pointer and pass payload on untouched.
    const uint32_t value = (uint32_t)(uintptr_t)payload;
    switch (msgId) {
    case GM_AGENT_STATUS_MSG_SET_AGENT: ShowAgent(value, 0); break;
    case GM_AGENT_STATUS_MSG_ENABLE: Enable(value != 0); break;
    case GM_AGENT_STATUS_MSG_SET_PLAYER:
        // The player is turned into an agent now and the result is stored; the control does not
        // look it up again until the next such message. Player 0 clears both.
        ShowAgent(value ? L().playerGetAgent(value) : 0, value);
        // ShowAgent can notify the owner, so the frame is checked before the marker is created
        // under it.
        if (FrameIsValid(frameId))
            ShowMarker();
        break;
    case GM_AGENT_STATUS_MSG_SET_SELECTED:
        // This sets the flag without regard to the manual selection. Outside an outpost the next
        // selection message overwrites it.
        SetFlag(FLAG_SELECTED, value != 0);
        UpdateHighlight();
        UpdateColor();
        break;
    case GM_AGENT_STATUS_MSG_SET_NAME:
    case GM_AGENT_STATUS_MSG_SET_PROFESSION:
        if (const FrameId name = Child(GM_AGENT_STATUS_CHILD_NAME))
            FrameSendMsg(name, msgId == GM_AGENT_STATUS_MSG_SET_NAME ? GM_AGENT_NAME_MSG_SET_NAME
                                                                     : GM_AGENT_NAME_MSG_SET_PROFESSION,
                         payload, nullptr);
        break;
    // Returns before answered is set, so an unknown message is left as not answered.
    default: return 0;
    }
    *answered = true;
    return 0;
}

int32_t AgentStatus::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    // UiMsgPayload yields a pointer only for its own message, so at most one branch of this chain
    // runs.
    if (const UiMsgAgent* added = UiMsgPayload<UI_MSG_AGENT_ADDED>(msgId, payload)) {
        if (Style(AGENT_STATUS_STYLE_MARK_GONE) && m_agent && added->agent == m_agent && Flag(FLAG_GONE)) {
            SetFlag(FLAG_GONE, false);
            UpdateColor();
        }
    } else if (const UiMsgAgent* removed = UiMsgPayload<UI_MSG_AGENT_REMOVED>(msgId, payload)) {
        if (Style(AGENT_STATUS_STYLE_MARK_GONE) && m_agent && removed->agent == m_agent && !Flag(FLAG_GONE)) {
            SetFlag(FLAG_GONE, true);
            UpdateColor();
        }
    } else if (const UiMsgAgentStatus* status = UiMsgPayload<UI_MSG_AGENT_STATUS_FLAGS>(msgId, payload)) {
        // The changed mask is tested first, so a message about other status bits does not touch
        // the flag or resend the colour.
        if (m_agent && status->agent == m_agent && (status->changed & DEAD_STATUS)) {
            SetFlag(FLAG_DEAD, (status->status & DEAD_STATUS) != 0);
            UpdateColor();
        }
    } else if (const UiMsgSelection* selection = UiMsgPayload<UI_MSG_SELECTION_CHANGED>(msgId, payload)) {
        ApplySelection(selection->manual);
    } else if (const UiMsgPartyPlayer* member = UiMsgPayload<UI_MSG_PARTY_PLAYER_BIT1_CHANGED>(msgId, payload)) {
        const FrameId marker = Child(GM_AGENT_STATUS_CHILD_MARKER);
        // The message may concern another party member, so the marker reacts only to the player
        // shown here.
        if (marker && member->player && member->player->playerId == m_player)
            FrameShow(marker, (member->player->flags & PARTY_PLAYER_FLAG_1) ? 1 : 0);
    }
    return 0;
}

}  // namespace

// Depends only on its arguments and touches no frame. Without numbers the number stays -1 and the
// pips 0, and only the lengths are worked out.
GmAgentBarShown GmAgentBarCompute(const GmAgentBarRecord& record, const GmAgentBarLook& look, bool numbers) {
    GmAgentBarShown shown = {0, -1, 0, 0, look.color, look.skin};
    // The reachable part caps the bar: a fraction past it shows as reachable.
    const float reachable = Unit(record.reachable);
    const float fraction = fminf(Unit(record.fraction), reachable);
    if (numbers) {
        // The small addition keeps a product that falls just short of a whole number from losing a
        // point: 49.9999 becomes 50.0009 and is shown as 50 rather than 49.
        const float number = floorf(fmaxf(look.minimum, fraction * (float)record.maximum) + 0.001f);
        // The flag gives 0, not -1, so the bar still has a text. The cap is applied before the
        // conversion, because a float beyond the int32_t range has no defined result.
        shown.number = (record.flags & RECORD_FLAG_NO_NUMBER) ? 0 : number < 2e9f ? (int32_t)number : 2000000000;
        // The sign of the rate carries over: 480 * -0.0125 / 2 gives -3 pips. A divisor of 0 or
        // less gives none and avoids the division.
        shown.pips = look.pipDivisor > 0 ? Nearest((float)record.maximum * record.rate / look.pipDivisor) : 0;
    }
    const float units = (float)GM_AGENT_BAR_UNITS;
    if (look.scale > 0) {
        // With a scale of 0.8 and a fraction of 0.5 the value is 819 and the maximum 1638 of 2048.
        // The reachable part still caps the fraction but does not shorten the maximum here.
        shown.value = (uint32_t)Nearest(fraction * look.scale * units);
        shown.maximum = (uint32_t)Nearest(look.scale * units);
    } else {
        shown.value = (uint32_t)Nearest(fraction * units);
        // Without a scale the reachable part sets the maximum: at 0.75 it is 1536, and a fraction
        // of 0.9 is capped to the same 1536.
        shown.maximum = (uint32_t)Nearest(reachable * units);
    }
    if (shown.value > shown.maximum)
        shown.value = shown.maximum;
    return shown;
}

// The frame procedure to pass to FrameCreate. It hands each message to the AgentStatus instance of
// the frame, so the class itself can stay private here.
int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AgentStatus>(hdr, payload, reply);
}
