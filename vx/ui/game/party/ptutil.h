// Helpers shared by the party windows and the party search: party sizes and
// names, tests of the current map, the hero selection id, the party
// membership UI messages, the member-bar style, the search modes' order and
// the sizing of the party dialogs.  None keeps state.
//
// The party windows match the party client's UI messages by id and payload
// under the client's names (vx/uimsg/uimsgtable.inc); the player entry reads
// bit 0 of the record for all four presence messages (0x10000122 to 0x10000125).
// Requests: 154/155/156 PartyCliFirstListChoice1/SecondListChoice/
// FirstListChoice2 (accept, cancel, decline), 157 InviteAgent, 166
// RemoveAgent, 167 RemovePlayer, 173 SetPlayerFlag1 (the own status);
// PartyCliGetCalledTarget is the caller, PartyCliGetPlayerFlag1 a player's
// status, PartyCliGetMinion/Count the team agents, PartyCliListFirst/Second
// the invitations in and out.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Member types: a roster selection's kind and the index of its counters.
enum : uint32_t {
    MEMBER_TYPE_NONE = 0,
    MEMBER_TYPE_HENCHMAN = 2,
    MEMBER_TYPE_HERO = 3,        // id: PtUtilMakeHeroId(owner, hero agent)
    MEMBER_TYPE_INVITE_IN = 4,   // id: the inviting party
    MEMBER_TYPE_INVITE_OUT = 5,  // id: the invited party
    MEMBER_TYPE_PLAYER = 9,
    MEMBER_TYPES = 10,
};

struct PtRosterSelection {
    uint32_t memberType;
    uint32_t selected;  // 1 selected; a request with 0 deselects
    uint32_t id;
};

// Roster and entry styles that reach the member bars.
constexpr uint32_t PT_STYLE_FLAGGED_AGENTS_ONLY = 0x1000;
constexpr uint32_t PT_STYLE_HUD_BARS = 0x2000;
constexpr uint32_t PT_STYLE_DIMMED = 0x4000;

// Search modes in display order end with this value.
constexpr uint32_t PT_SEARCH_MODE_END = 5;
constexpr uint32_t PT_TEXT_NONE = 100298;

// Party index: 0 the own party, else a party id.
uint32_t PtUtilGetPartySize(uint32_t party);            // players, heroes, henchmen and the extra count
uint32_t PtUtilGetPartySizeNoHenchmen(uint32_t party);
// The first player's name (null when the party has none); the party's
// display name in a match (coded text).
const wchar_t* PtUtilGetLeaderName(uint32_t party);
const wchar_t* PtUtilGetPartyName(uint32_t party);

// The current map: its party-size limit (0 without a map), whether it forms
// parties, has an enter button, queues, and the account's territory.
uint32_t PtUtilGetMapPartySize();
bool     PtUtilIsFormationMap();
bool     PtUtilHasEnterButton();
bool     PtUtilIsQueueMap();
bool     PtUtilIsSpecialTerritory();
// Whether the own party may invite the agent: a player (written to *player)
// neither in the own party nor in a party it invited, or a recruitable
// character that is no henchman of the own party.
bool     PtUtilCanInviteAgent(uint32_t agent, uint32_t* player = nullptr);
// The hero selection id: owner << 16 | hero agent.  Both halves must be
// below 0xFFFF; otherwise an assertion and 0 (no hero is named by 0).
uint32_t PtUtilMakeHeroId(uint32_t playerId, uint32_t heroAgentId);
void     PtUtilSplitHeroId(uint32_t heroId, uint32_t* playerId, uint32_t* heroAgentId);

// The eight party membership messages (each payload begins with the party).
bool PtUtilIsPartyMsg(uint32_t msgId);
void PtUtilSubscribePartyMsgs(FrameId frameId);
// The member-bar style a roster or entry of this style gives its bars.
uint32_t PtUtilGetBarStyle(FrameId frameId);
uint32_t PtUtilBarStyleOf(uint32_t style);

uint32_t PtUtilSearchModeAt(uint32_t position);  // PT_SEARCH_MODE_END past the last
uint32_t PtUtilSearchModeText(uint32_t mode);    // PT_TEXT_NONE for others
int32_t  PtUtilSearchModePosition(uint32_t mode);  // -1 when not in the order

// The default and current size of a party dialog from its child 1 (the
// roster's reply to 71 taken off) or child 2 (its reply to 70), else 50
// high; at least 200 wide.
void PtDialogUpdateSize(FrameId dialog);
