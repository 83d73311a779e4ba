// The party roster and its entries.  The roster shows one party as the
// party client reports it: players (each with up to seven heroes beneath),
// henchmen, pets and other team agents, and in outposts the invitations the
// own party received or sent.  It keeps one selection, counts its members by
// member type and tells its parent when the selection changes (7, data: the
// PtRosterSelection) and when it turns empty (6 with 0) or not (6 with 1).
// Entries ask for a selection with notification 7 (data: a
// PtRosterSelection*) and are told the roster's selection with message 70.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frtree.h"
#include "vx/ui/game/party/ptutil.h"

#include <stdint.h>

// ---- the roster (create parameter: the party index) ----

constexpr uint32_t ROSTER_STYLE_FLAGGED_AGENTS_ONLY = PT_STYLE_FLAGGED_AGENTS_ONLY;
constexpr uint32_t ROSTER_STYLE_HUD_BARS = PT_STYLE_HUD_BARS;
constexpr uint32_t ROSTER_STYLE_DIMMED = PT_STYLE_DIMMED;
constexpr uint32_t ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000;
constexpr uint32_t ROSTER_STYLE_PARTY_NAME = 0x10000;
constexpr uint32_t ROSTER_ITEM_STYLE_MASK = 0x7FFF;

enum : int32_t {
    ROSTER_CHILD_PLAYERS = 0,      // item code: player id
    ROSTER_CHILD_HENCHMEN = 1,     // item code: agent id
    ROSTER_CHILD_INVITES_IN = 2,   // item code: party id
    ROSTER_CHILD_PETS = 3,         // item code: agent id
    ROSTER_CHILD_AGENTS = 4,       // other team agents, item code: agent id
    ROSTER_CHILD_INVITES_OUT = 5,  // item code: party id
    ROSTER_CHILD_AGENTS_HEADER = 7,
    ROSTER_CHILD_PETS_HEADER = 8,
    ROSTER_CHILD_NAME = 9,
};
constexpr uint32_t ROSTER_TEXT_AGENTS = 56559, ROSTER_TEXT_PETS = 51862;

constexpr uint32_t ROSTER_MSG_GET_SELECTION = 70;  // reply: PtRosterSelection* (required)
constexpr uint32_t ROSTER_MSG_TAKE_CHANGED = 71;   // reply: uint32_t*, 1 after a change; reset
constexpr uint32_t ROSTER_NOTIFY_COUNT = 6;        // data 1: the first member, 0: the last gone
constexpr uint32_t ROSTER_NOTIFY_SELECTION = 7;    // data: const PtRosterSelection*

// What every entry hears and says.
constexpr uint32_t PT_ENTRY_MSG_SELECTION = 70;  // payload: const PtRosterSelection*
constexpr uint32_t PT_ENTRY_NOTIFY_SELECT = 7;   // data: const PtRosterSelection* (a request)
constexpr uint32_t PT_ENTRY_NOTIFY_PET = 6;      // a team agent's pet state changed, data: the agent

int32_t PtRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the member entries (create parameter: the party client's UI message payload) ----

// Henchman entry (UiMsgPartyHenchman*), hero entry (UiMsgPartyHero*),
// team-agent entry (UiMsgPartyMinion*): child 0 the member bar.
constexpr int32_t PT_ENTRY_CHILD_BAR = 0;
// The member bar: the agent status control (create parameter: the agent),
// 4 units taller where a screen pixel is larger than a unit, its height on
// the pixel grid.
int32_t PtMemberBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Child 1 of a hero entry of the controlled player's hero and of a pet's
// team-agent entry: the commander button, a check button that asks the game
// view to open (checked) or close the commander and follows the commander's
// opened and closed messages.  Labelled with the hero's place or the pet's
// number (text 4).
constexpr int32_t  PT_ENTRY_CHILD_COMMANDER = 1;
constexpr uint32_t PT_COMMANDER_BTN_ART = 229442, PT_COMMANDER_BTN_HIGHLIGHT_ART = 134700;
constexpr uint32_t PT_COMMANDER_BTN_TEXT = 4;
// The assist button's pictures: 4 of 32 x 16 (off, off right, lit, lit right).
constexpr uint32_t PT_ASSIST_ART = 93156;
constexpr float    PT_COMMANDER_BTN_SIDE = 20;
int32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr uint32_t PT_HERO_MSG_SET_INDEX = 72;  // payload: the display index
constexpr uint32_t PT_HERO_MSG_GET_INDEX = 73;  // reply: uint32_t*
constexpr uint32_t PT_HERO_BAR_OUTPOST_DROP = 0x40000;
int32_t PtHenchmanProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtTeamAgentProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Player entry (UiMsgPartyPlayer*): the bar, the assist button, and one hero
// entry per hero of the player under child code hero agent + 4; on the
// controlled player's own entry in an outpost the status menu and the
// add-hero selector.
enum : int32_t {
    PT_PLAYER_CHILD_BAR = 0,
    PT_PLAYER_CHILD_STATUS = 1,
    PT_PLAYER_CHILD_ASSIST = 2,
    PT_PLAYER_CHILD_ADD_HERO = 3,
    PT_PLAYER_CHILD_HERO_FIRST = 4,  // + the hero's agent id
};
constexpr unsigned PT_PLAYER_HEROES = 7;
constexpr uint32_t PT_PLAYER_MSG_GET_HEROES = 71;  // reply: uint32_t[PT_PLAYER_HEROES], hero agents by slot
int32_t PtPlayerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The add-hero selector: child 0 a drop list of the player's heroes not in
// the party (entry 0 "no hero"); choosing one sends the hero's add.
int32_t PtAddHeroProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The status menu's face (create parameter 0): the own status's picture and
// tip over the open or closed background; 23 x 23.
int32_t PtMarkerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The assist button: selects the agent its player called.
constexpr uint32_t PT_ASSIST_MSG_IS_RIGHT = 81;   // reply: uint32_t* (required)
constexpr uint32_t PT_ASSIST_MSG_SET_RIGHT = 82;  // payload: 0 or 1
constexpr uint32_t PT_ASSIST_MSG_SET_LIT = 83;    // payload: 0 or 1, the latest call is its player's
constexpr uint32_t PT_ASSIST_MSG_GET_FLAGS = 84;  // reply: uint32_t*, bit 0 lit, bit 1 right
constexpr uint32_t PT_ASSIST_NOTIFY_CLICK = 6;
int32_t PtAssistButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Party entry (create parameter: the party id; style 0x8000 for an
// incoming invitation): the leader's name, the size, a tip of the members.
enum : int32_t {
    PT_PARTY_CHILD_NAME = 0,
    PT_PARTY_CHILD_SELECTION = 1,
    PT_PARTY_CHILD_COUNT = 2,
};
constexpr uint32_t PT_PARTY_STYLE_INCOMING = 0x8000;
constexpr uint32_t PT_PARTY_TEXT_COUNT = 1221, PT_PARTY_TEXT_MEMBER = 1222, PT_PARTY_TEXT_HERO = 50540;
constexpr uint32_t PT_PARTY_TEXT_UNNAMED = 704;
constexpr uint32_t PT_PARTY_COLOR = 0xFFF0F0F0, PT_PARTY_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t PT_PARTY_ACTION_CLICK = 6, PT_PARTY_ACTION_DOUBLE_CLICK = 3;
int32_t PtPartyEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The member tip's coded text: players each followed by their heroes, then
// henchmen.
void PtPartyEntryTipText(uint32_t party, TArray<wchar_t>* coded);
