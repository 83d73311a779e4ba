// The party windows: the party window the game view shows as its child 89
// (and, for observers, as further children 134), with the formation of an
// outpost, the read-only roster of a game map or the observer's team
// switch; its buttons; the observed-parties HUD (child 88) and the redirect
// bar (child 90).  Every request goes to the party client; the windows keep
// only what they show.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- the party window (create parameter: a party id to show, observers only) ----

enum : int32_t {
    PT_FRAME_CHILD_ROSTER_VIEW = 0,  // game maps: a scrolling view of the own roster
    PT_FRAME_CHILD_FORMATION = 1,    // outposts
    PT_FRAME_CHILD_OBSERVE = 2,      // observers; its user data is the party shown
};
constexpr uint32_t PT_FRAME_MSG_PLACEMENT = 70;  // reply: uint32_t* (required)
constexpr uint32_t PT_FRAME_MSG_START = 71;      // payload: const uintptr_t[2] {map id, value}
constexpr uint32_t PT_FRAME_MSG_SHOW_PARTY = 72; // payload: const uint32_t[5], the party id in the fifth word
constexpr uint32_t PT_FRAME_MSG_HOLD = 73;       // payload: const uint32_t* flag, null for 0
constexpr uint32_t PT_FRAME_NOTIFY_QUERY_CLOSE = 6;  // data: the reply slot
constexpr uint32_t PT_FRAME_NOTIFY_SPAWN = 7;        // data: the party id; param: const FrameRectF* in root coordinates
constexpr uint32_t PT_FRAME_NOTIFY_ENTER_PENDING = 8;  // data: const UiMsgPartyServerList*
constexpr uint32_t PT_FRAME_ALPHA = 0xBE000000;
constexpr uint32_t PT_TEXT_TITLE = 1207, PT_TEXT_TITLE_SIZE = 52068;
constexpr uint32_t PT_KEY_ACTION_PARTY = 191;
int32_t PtFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The formation: children by code.
enum : int32_t {
    PT_FORMATION_CHILD_ENTER = 0,
    PT_FORMATION_CHILD_KICK = 1,
    PT_FORMATION_CHILD_LEAVE = 2,
    PT_FORMATION_CHILD_SEARCH = 4,
    PT_FORMATION_CHILD_DIVIDER = 6,
    PT_FORMATION_CHILD_INVITE = 8,
    PT_FORMATION_CHILD_JOIN = 9,
    PT_FORMATION_CHILD_TEXT_DIALOG = 10,  // the party client's refusal, confirming starts with 0
    PT_FORMATION_CHILD_SIZE_DIALOG = 11,  // the small-party question, confirming starts with 1
};
constexpr uint32_t PT_TEXT_SMALL_PARTY = 1223, PT_TEXT_DIALOG_YES = 25, PT_TEXT_DIALOG_NO = 26;
// Request bits of the formation: held (a local start, a pending entry or
// the game view's hold) and in flight (a start request sent).
constexpr uint32_t PT_REQUEST_HELD = 1, PT_REQUEST_IN_FLIGHT = 2;
constexpr uint32_t PT_FORMATION_MSG_GET_REQUEST_FLAGS = 74;  // reply: uint32_t*
// The enter button's label by the current map.
uint32_t PtFormationEnterLabel();

enum : int32_t { PT_INVITE_CHILD_VIEW = 0, PT_INVITE_CHILD_BUTTON = 1, PT_INVITE_CHILD_NAME = 2 };
constexpr uint32_t PT_INVITE_NAME_CHARS = 20;
constexpr uint32_t PT_INVITE_THROTTLE_MS = 1000;
constexpr uint32_t PT_TEXT_NAME_NONE = 704;
enum : int32_t { PT_JOIN_CHILD_VIEW = 0, PT_JOIN_CHILD_ACCEPT = 1, PT_JOIN_CHILD_DECLINE = 2 };
constexpr uint32_t PT_TEXT_ACCEPT = 1219, PT_TEXT_DECLINE = 1220;

// ---- the buttons ----

enum : uint32_t {
    PARTY_BUTTON_KICK = 0,
    PARTY_BUTTON_LEAVE = 1,
    PARTY_BUTTON_TYPE_2 = 2,
    PARTY_BUTTON_SEARCH = 3,
    PARTY_BUTTON_TYPES = 4,
};
constexpr uint32_t PT_BUTTON_MSG_SELECTION = 81;  // payload: const PtRosterSelection*
constexpr uint32_t PT_BUTTON_MSG_CLICK = 82;
constexpr uint32_t PT_BUTTON_MSG_GET_TIP = 83;    // reply: uint32_t*, the tip's text id
constexpr uint32_t PT_BUTTON_NOTIFY_CLICK = 9;
constexpr uint32_t PT_BUTTON_NOTIFY_VISIBILITY = 10;
constexpr uint32_t PT_TEXT_KICK = 1209, PT_TEXT_CANCEL_INVITE = 1211, PT_TEXT_LEAVE = 1212;
constexpr uint32_t PT_TEXT_KICK_HERO_DENIED = 51805, PT_TEXT_KICK_DENIED = 51806;
constexpr uint32_t PT_ALL_HEROES = 38;
// Create parameter: the type.
int32_t PtButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The invite push button; notifies 9 on a click.
int32_t PtInviteButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the observer's view ----

enum : int32_t { PT_OBSERVE_CHILD_SWITCH = 0, PT_OBSERVE_CHILD_VIEW = 1 };
constexpr int32_t  PT_SWITCH_CHILD_DETACH = 0;  // team buttons: party id + 1
constexpr uint32_t PT_SWITCH_MSG_SELECTED = 70;  // reply: uint32_t* (required)
constexpr uint32_t PT_SWITCH_MSG_SELECT = 71;    // payload: const uint32_t[5], the party id in the fifth word
constexpr uint32_t PT_OBSERVE_BUTTON_MSG_FACE = 81;  // payload: the party id (value)
constexpr float    PT_SWITCH_BUTTON = 24, PT_SWITCH_ROW = 25;
constexpr uint32_t PT_OBSERVE_ART = 158269;
constexpr uint32_t PT_TEXT_DETACH = 1234;
int32_t PtObserveProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtObserveSwitchProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtObserveButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Where the switch puts its buttons (child order: the team buttons, then
// the detach button) at this width; the measured size.
struct PtSwitchPlace {
    float x, row;  // row 0 at the top
};
void PtObserveSwitchPlace(unsigned teams, float width, PtSwitchPlace* places, float* measuredWidth,
                          float* measuredHeight);

// ---- the observed-parties HUD and the redirect bar ----

constexpr int32_t  PT_HUD_CHILD_LIST = 0;
constexpr int32_t  PT_HUD_ROSTER_CODE = 0x1000000;  // + the party id
constexpr float    PT_HUD_ROSTER_MIN = 220, PT_HUD_ROSTER_WIDE = 280, PT_HUD_GAP = 4;
int32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t PtObservedPartiesListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t { PT_REDIRECT_CHILD_BUTTON = 0, PT_REDIRECT_CHILD_TEXT = 1 };
constexpr uint32_t PT_TEXT_REDIRECT = 1224, PT_TEXT_REDIRECT_WAIT = 1225, PT_TEXT_REDIRECT_BUTTON = 1226;
int32_t PtRedirectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- the minion roster (the game view's floating dialog "PartyMinions") ----

// The dialog: child 0 a scrolling view whose page is the roster of the own
// party; it sizes itself as the party window does (PtDialogUpdateSize).
constexpr int32_t  PT_MINIONS_CHILD_VIEW = 0;
constexpr uint32_t PT_MINIONS_NOTIFY_QUERY_CLOSE = 6;  // data: the reply slot
int32_t PtMinionsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The roster (create parameter: the party index, 0 the own party; style
// 0x8000 leaves it empty, 0x1000 lists only agents whose class has 0x400).
// Team agents go by the flags of their class: 0x4000 (alone or with 0x100)
// to list 2, 0x100 without 0x4000 to list 1, others are not listed.  A group
// header shows while its list has agents.
enum : int32_t {
    PT_MINION_CHILD_LIST1 = 1,
    PT_MINION_CHILD_LIST2 = 2,
    PT_MINION_CHILD_HEADER1 = 4,
    PT_MINION_CHILD_HEADER2 = 5,
};
constexpr uint32_t PT_MINION_STYLE_EMPTY = 0x8000;
constexpr uint32_t PT_MINION_TEXT_LIST1 = 88052, PT_MINION_TEXT_LIST2 = 94075;
constexpr uint32_t PT_MINION_FLAG_LIST1 = 0x100, PT_MINION_FLAG_LIST2 = 0x4000, PT_MINION_FLAG_LISTED = 0x400;
constexpr float    PT_MINION_PLACE_RAISE = 5;  // each group's frames sit this much above their slot
constexpr uint32_t PT_MINION_MSG_GET_SELECTION = 70;  // reply: PtRosterSelection* (required)
constexpr uint32_t PT_MINION_MSG_TAKE_CHANGED = 71;   // reply: uint32_t*, 1 after a change; reset
constexpr uint32_t PT_MINION_NOTIFY_SELECTION = 7;    // data: const PtRosterSelection*
int32_t PtMinionRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
