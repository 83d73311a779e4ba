// Party members as dolls.  The agent doll shows one agent (the player's
// character, a hero, a pet or another player) turning in its equipment
// inside the inventory, attributes and party windows: it wraps the game
// view's doll, feeds it the agent's look, equipment, tabard and display
// bits, keeps them current, and takes drops (an item to equip, the storage
// gold on one's own doll).  The posse roster is a row of small agent dolls,
// the player's character and its own heroes, filled up with empty ones to 8,
// one of them selected; every roster shows the same selection.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "vx/composite/cpsapi.h"
#include "vx/ui/game/gmdoll.h"

#include <stdint.h>

// ---- The agent doll (GmAgentDollProc) ----

// Styles.
constexpr uint32_t AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000;  // the doll's background sphere
constexpr uint32_t AGENT_DOLL_STYLE_PANEL = 0x2000;              // a panel behind the doll
constexpr uint32_t AGENT_DOLL_STYLE_NAME_TIP = 0x4000;           // a tip with the agent's name

// Children.
constexpr int32_t AGENT_DOLL_CHILD_PANEL = 0;
constexpr int32_t AGENT_DOLL_CHILD_DOLL = 1;
constexpr int32_t AGENT_DOLL_CHILD_HIGHLIGHT = 2;  // made on first use

// Control messages; those of the inner doll (70 to 83) go to child 1, not here.
enum : uint32_t {
    AGENT_DOLL_MSG_SET_AGENT = DOLL_MSG_EX,  // const AgentId*: 0 none
    AGENT_DOLL_MSG_SET_BACKGROUND = 85,      // const GmAgentDollBackground*
    AGENT_DOLL_MSG_HOVER = 86,               // const uint32_t*: on
    AGENT_DOLL_MSG_SELECT = 87,              // const uint32_t*: on
    AGENT_DOLL_MSG_SET_INTERACTION = 88,     // const GmDollInteraction*
    AGENT_DOLL_MSG_SET_TABARD = 89,          // const GmDollOverride*: a null record drops it
    AGENT_DOLL_MSG_SET_ZOOM = 90,            // const GmAgentDollZoom*
};
struct GmAgentDollBackground {
    uint32_t argb;
    uint32_t snap;
};
struct GmAgentDollZoom {
    uint32_t target;  // the doll's zoom entry; 3 with snap also hides the lower body
    uint32_t snap;
};

// Notifications to the parent: the inner doll's press (data: the button)
// and hover (data: 1 over, 0 left).
constexpr uint32_t AGENT_DOLL_NOTIFY_MOUSE_DOWN = 8;
constexpr uint32_t AGENT_DOLL_NOTIFY_HOVER = 9;

// Drag kinds the doll takes and its answers.
constexpr uint32_t AGENT_DOLL_DRAG_STORAGE_GOLD = 4;
constexpr uint32_t AGENT_DOLL_DRAG_ITEM = 5;
constexpr int32_t  AGENT_DOLL_DROP_GOLD = 5;
constexpr int32_t  AGENT_DOLL_DROP_EQUIP = 6;

// The hidden composite parts of zoom target 3 with snap: the portrait.
constexpr uint32_t AGENT_DOLL_PORTRAIT_HIDE_MASK = 0xFF70;

int32_t GmAgentDollProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The highlight frame: messages 70 {on} hover and 71 {on} selected.
constexpr uint32_t AGENT_DOLL_HIGHLIGHT_MSG_HOVER = 70;
constexpr uint32_t AGENT_DOLL_HIGHLIGHT_MSG_SELECT = 71;
constexpr uint32_t AGENT_DOLL_HIGHLIGHT_HOVER = 0x1;
constexpr uint32_t AGENT_DOLL_HIGHLIGHT_SELECTED = 0x2;
// Nine-grid art, 32 x 32: around the selected doll and the hovered one.
constexpr uint32_t AGENT_DOLL_ART_SELECTED = 402292;
constexpr uint32_t AGENT_DOLL_ART_HOVER = 402293;
int32_t GmAgentDollHighlightProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- The posse roster (GmPosseRosterProc) ----

// Children: the agent dolls by agent, then the empty dolls 0 to 7.
constexpr int32_t  POSSE_CHILD_DOLL_AGENT_FIRST = 0x1000000;
constexpr int32_t  POSSE_CHILD_DOLL_AGENT_TERM = 0x2000000;
constexpr unsigned POSSE_ROSTER_DOLLS = 8;
constexpr float    POSSE_DOLL_MAX_WIDTH = 45;

constexpr uint32_t POSSE_COLOR_NORMAL = 0xFF100060;
constexpr uint32_t POSSE_COLOR_SELECTED = 0xFFF0D050;
constexpr uint32_t POSSE_COLOR_EMPTY = 0xFF000000;

enum : uint32_t {
    POSSE_MSG_GET_SELECTED = 70,  // reply: AgentId*
    POSSE_MSG_SELECT = 71,        // const AgentId*
};
// Notification to the parent: the selection moved to another agent (data).
constexpr uint32_t POSSE_NOTIFY_SELECTED = 6;

int32_t GmPosseRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
