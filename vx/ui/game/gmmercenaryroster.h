// The mercenary roster (floating dialog 24 "MercenaryRoster"): up to eight
// slots, each a pooled hero (28 to 35) that takes the player's look and one
// of fourteen chatter lines.  The slots show as small dolls, the chosen one
// as a larger preview; "Random" fills the chosen slot, "Apply" empties it
// after the player types the mercenary's name.
//
// How many slots the account may use is the sum of three feature totals
// (119 to 121), saturating and capped at eight.  A filled slot is one whose
// hero wears a player look.  The look is set locally by the fill request, so
// the portraits show it before the server answers.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned GM_MERC_SLOTS = 8;
constexpr unsigned GM_MERC_CHATTERS = 14;
constexpr uint32_t GM_MERC_FEATURES[3] = {119, 120, 121};

enum : int32_t {
    GM_MERC_CHILD_APPLY = 0,
    GM_MERC_CHILD_CANCEL = 1,
    GM_MERC_CHILD_RANDOM = 2,
    GM_MERC_CHILD_PREVIEW = 3,
    GM_MERC_CHILD_SPINNER = 4,
    GM_MERC_CHILD_COST_TEXT = 5,
    GM_MERC_CHILD_INFO_TEXT = 6,
    GM_MERC_CHILD_PICKER = 7,
    GM_MERC_CHILD_CONFIRM = 8,  // the name confirmation while open
};

// Roster messages (tests and the view read the state).
constexpr uint32_t GM_MERC_MSG_GET_SLOT = 70;     // reply int32_t*: the chosen slot
constexpr uint32_t GM_MERC_MSG_GET_CHATTER = 71;  // reply uint32_t*
constexpr uint32_t GM_MERC_MSG_GET_USABLE = 72;   // reply uint32_t*

// The picker (child "RosterPicker"); its child 0 "Icons" is a view whose page
// lists the portraits, item code = slot.
constexpr uint32_t GM_MERC_PICKER_MSG_REFRESH_VALUE = 84;  // payload uint32_t*: stored, then refreshed
constexpr uint32_t GM_MERC_PICKER_MSG_SELECT = 85;         // payload uint32_t*: the slot
constexpr uint32_t GM_MERC_PICKER_MSG_SET_COUNT = 86;      // payload uint32_t*: portraits
constexpr uint32_t GM_MERC_PICKER_MSG_REFRESH = 87;
constexpr uint32_t GM_MERC_PICKER_MSG_GET_COUNT = 88;      // reply uint32_t*
constexpr uint32_t GM_MERC_PICKER_NOTIFY_CLICKED = 8;      // data: the portrait's index
constexpr int32_t  GM_MERC_PICKER_CHILD_ICONS = 0;

// A strip of portraits as both the roster's and the stylist's pickers hold
// it: child 0 "Icons", a view whose page is a frame list in a grid, placed
// by the form "GmView-StylistOptions"; the list (0 without one); and the
// portrait a list notification reports pressed (false for any other).
void    GmPortraitStripCreate(FrameId picker);
FrameId GmPortraitStripList(FrameId picker);
bool    GmPortraitStripPressed(const FrameMsgNotify* notify, uint32_t* index);

// A portrait: 84 {flag} selected or not; a left press notifies 8.
constexpr uint32_t GM_MERC_PORTRAIT_MSG_SELECT = 84;
constexpr uint32_t GM_MERC_PORTRAIT_MSG_IS_SELECTED = 85;  // reply uint32_t*
constexpr uint32_t GM_MERC_PORTRAIT_NOTIFY_PRESSED = 8;
constexpr float    GM_MERC_PORTRAIT_SIZE = 84;
// Its nine-grid border (32 x 32): selected (over the rectangle grown by 4), not.
constexpr uint32_t GM_MERC_ART_SELECTED = 257163;
constexpr uint32_t GM_MERC_ART_BORDER = 144524;

// The preview: 85 {slot} shows that slot.
constexpr uint32_t GM_MERC_PREVIEW_MSG_SET_SLOT = 85;

// Doll fades: one second from 0 to 1 in timer steps.
constexpr float GM_MERC_FADE_SECONDS = 1.0f;
constexpr float GM_MERC_FADE_STEP = 0.01666f;

// The slots the account may use: features 119 to 121 summed, at most eight.
uint32_t GmMercUsableSlots();
// Chatter index i's text (i below GM_MERC_CHATTERS).
uint32_t GmMercChatterText(uint32_t index);

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmMercPickerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmMercPortraitProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmMercPreviewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
