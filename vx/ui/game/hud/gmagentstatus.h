// The agent status control: one agent (or one player through his agent)
// with its health and energy bars, its name with professions, its condition
// dots and optionally the world actions on it, framed in a colour that tells
// whether it is dead, disabled, gone or the hand-picked target.  The game
// view shows the player's own bars with it; the target display and the
// party and commander windows show other agents.  A click targets the
// agent, and with the announce key calls it out to the party.
//
// Also the target display: the game view's "Target" child, the hand-picked
// target's health bar and name over a tip tinted in its team colour, with a
// button that clears the selection.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Styles.
constexpr uint32_t AGENT_STATUS_STYLE_NO_DOT = 0x1000;
constexpr uint32_t AGENT_STATUS_STYLE_PROPORTIONAL = 0x2000;  // thin bars in proportion to the long side
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_ACTIONS = 0x4000;  // the world-action menu as child 0
constexpr uint32_t AGENT_STATUS_STYLE_HIGHLIGHT = 0x8000;     // bars show hover and selection
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY = 0x10000;
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH = 0x20000;
constexpr uint32_t AGENT_STATUS_STYLE_MARK_GONE = 0x40000;    // an agent whose view went is marked
constexpr uint32_t AGENT_STATUS_STYLE_SHOW_VALUES = 0x80000;  // numbers and pips, no name or dot
constexpr uint32_t AGENT_STATUS_STYLE_TEAM_COLOR = 0x100000;  // health in the agent's team colour
constexpr uint32_t AGENT_STATUS_STYLE_ALT_FRAMES = 0x200000;
constexpr uint32_t AGENT_STATUS_STYLE_PLACEHOLDER = 0x400000; // a full health bar without a character

// Children.
constexpr int32_t GM_AGENT_STATUS_CHILD_ACTIONS = 0;
constexpr int32_t GM_AGENT_STATUS_CHILD_MARKER = 1;
constexpr int32_t GM_AGENT_STATUS_CHILD_NAME = 2;
constexpr int32_t GM_AGENT_STATUS_CHILD_HEALTH = 3;
constexpr int32_t GM_AGENT_STATUS_CHILD_ENERGY = 4;
constexpr int32_t GM_AGENT_STATUS_CHILD_DOT = 5;

// Control messages (payloads are values unless named).
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_AGENT = 70;      // the agent (player none)
constexpr uint32_t GM_AGENT_STATUS_MSG_ENABLE = 71;         // 0 disables: empty bars, grey frame
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_PLAYER = 72;     // the player id: that player's agent
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_SELECTED = 73;   // 0 or 1: drawn as the hand-picked target
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_NAME = 74;       // const wchar_t* coded, to the name control
constexpr uint32_t GM_AGENT_STATUS_MSG_SET_PROFESSION = 75; // const GmAgentProfession*, to the name control
// Notification: the agent was targeted in an outpost (data 1).
constexpr uint32_t GM_AGENT_STATUS_NOTIFY_TARGETED = 6;

// Frame colours (the name control's text colour), the first that applies.
constexpr uint32_t GM_AGENT_STATUS_COLOR_DISABLED = 0xFF808080;
constexpr uint32_t GM_AGENT_STATUS_COLOR_DEAD = 0xFFA0A0A0;
constexpr uint32_t GM_AGENT_STATUS_COLOR_GONE = 0xFFC0C0C0;
constexpr uint32_t GM_AGENT_STATUS_COLOR_SELECTED = 0xFFFFEB46;
constexpr uint32_t GM_AGENT_STATUS_COLOR_PLAIN = 0xFFFFFFFF;

// Calls of CharCliAgentCall from a bar.
constexpr uint32_t GM_AGENT_CALL_DEAD = 0;
constexpr uint32_t GM_AGENT_CALL_ENERGY = 1;
constexpr uint32_t GM_AGENT_CALL_HEALTH = 5;

// The party marker's art: 32 x 32 cells in a 128 x 32 sheet, cell 1 drawn.
constexpr uint32_t GM_AGENT_STATUS_ART_MARKER = 402300;

// Create parameter: the agent.
int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- What a bar shows -------------------------------------------------------------

// The agent view's record of one statistic and how a bar draws it.
struct GmAgentBarRecord {
    float    fraction;   // 0..1
    uint32_t maximum;
    float    rate;       // regeneration, fraction per second
    float    reachable;  // the part of the bar that can be filled
    uint32_t flags;      // 0x10: no number
};
struct GmAgentBarLook {
    uint32_t skin, color;  // stat bar messages 84 and 85
    float    pipDivisor;
    float    minimum;      // the least number shown
    float    scale;        // 0: none; else the bar's full length in 2048ths
};
// What the stat bar is sent: value (72), number (text 4, -1 for none),
// ghost maximum (81), pips (82), colour (85) and skin (84).  Computed in
// single precision; a reachable part below the fraction clamps the value.
struct GmAgentBarShown {
    uint32_t value;
    int32_t  number;
    uint32_t maximum;
    int32_t  pips;
    uint32_t color, skin;
};
constexpr uint32_t GM_AGENT_BAR_UNITS = 2048;
GmAgentBarShown GmAgentBarCompute(const GmAgentBarRecord& record, const GmAgentBarLook& look, bool numbers);

// ---- The target display -----------------------------------------------------------

constexpr int32_t GM_TARGET_CHILD_STATUS = 0;
constexpr int32_t GM_TARGET_CHILD_TIP = 1;
constexpr int32_t GM_TARGET_CHILD_CLEAR = 2;
constexpr uint32_t GM_TARGET_STATUS_STYLE = 0x20100;
constexpr float    GM_TARGET_FADE_FROM = 0.65f;
constexpr float    GM_TARGET_FADE_SECONDS = 0.25f;
// Team tokens of agents on no team: no tint.
constexpr uint32_t GM_TARGET_TOKEN_NO_TEAM_C = 0x6E6F6E63;
constexpr uint32_t GM_TARGET_TOKEN_NO_TEAM_N = 0x6E6F6E6E;
int32_t GmTargetProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Shows the hand-picked target (the target frame's children follow the
// agent view's selection); the frame calls it itself on a selection change.
void    GmTargetUpdate(FrameId target);
// The clear button: images 0 normal, 1 hover, 2 pushed of the tip close
// box art, 16 x 16.
int32_t GmTargetClearProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
