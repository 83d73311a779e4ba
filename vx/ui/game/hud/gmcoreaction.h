// The actions the player can take on another agent: which apply to a
// target, which one a click on it does, running one through the character
// client, and a drop-menu button listing them for an agent's status panel.
//
// Core actions are numbered below GM_CORE_ACTIONS; the world actions 0 to 5
// are core actions 24 to 29.  Only core action 3 (call the target to the
// party) and the world actions can be run from here.
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_CORE_ACTIONS = 31;
constexpr uint32_t GM_CORE_ACTION_CALL = 3;
constexpr uint32_t GM_CORE_ACTION_WORLD_FIRST = 24;
constexpr uint32_t GM_CORE_ACTION_WORLD_TERM = 30;
constexpr uint32_t GM_CORE_ACTION_NONE_LISTED = 31;  // the empty menu's disabled entry

// World actions.
constexpr uint32_t GM_WORLD_ACTION_ATTACK = 0;
constexpr uint32_t GM_WORLD_ACTION_GO_TO = 1;
constexpr uint32_t GM_WORLD_ACTION_TALK = 2;
constexpr uint32_t GM_WORLD_ACTION_PICK_UP = 3;
constexpr uint32_t GM_WORLD_ACTION_TRADE = 4;
constexpr uint32_t GM_WORLD_ACTION_USE = 5;
constexpr uint32_t GM_WORLD_ACTIONS = 6;
constexpr uint32_t GM_WORLD_ACTION_NONE = 6;

// The world action a click on the target does, GM_WORLD_ACTION_NONE for
// none (also for an agent without a view: a target may vanish any time).
uint32_t GmCoreActionOfAgent(AgentId target);
// The player holds a weapon: equipment slot 0 of the player's inventory
// has a weapon and the controlled character carries no bundle.
bool GmCoreActionWeaponReady();
// The core actions that apply to the target, the default first and core
// action 3 last, into list; returns their count (0 for an invalid target,
// an observer, the controlled character itself or a dead player).
unsigned GmCoreActionList(AgentId target, uint32_t list[GM_CORE_ACTIONS]);
// Runs a world action on the target (announced to the party when the
// announce key is held, unless noAnnounce).  An action out of range or a
// target that has gone is logged and ignored.
void GmCoreActionRun(uint32_t worldAction, AgentId target, bool noAnnounce);
// The menu text of a core action (world actions, core action 3), 0 for
// one this menu does not run; world action 1 reads by the target.
uint32_t GmCoreActionText(uint32_t coreAction, AgentId target);

// ---- The menu button ---------------------------------------------------------------

// Child 0 is the drop menu; its list is filled with the target's actions
// each time it opens, and a chosen entry runs on the target.
constexpr int32_t  GM_CORE_ACTION_CHILD_MENU = 0;
constexpr uint32_t GM_CORE_ACTION_MSG_SET_AGENT = 70;  // payload: the agent
constexpr uint32_t GM_CORE_ACTION_MSG_SET_NAME = 71;   // payload: const wchar_t*, copied (cut to 19)
constexpr uint32_t GM_CORE_ACTION_MSG_SET_VALUE1 = 72; // payload: a value
constexpr uint32_t GM_CORE_ACTION_MSG_SET_VALUE2 = 73; // payload: a value
constexpr unsigned GM_CORE_ACTION_NAME_CHARS = 20;
// Skin elements (FRAME_MSG_DRAW_ELEMENT kinds) drawn as flat colours.
constexpr uint32_t GM_CORE_ACTION_ELEMENT_FIRST = 1;
constexpr uint32_t GM_CORE_ACTION_ELEMENT_TERM = 6;
int32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
