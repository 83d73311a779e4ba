// The mission status window at the top of the game view (child 85): up to
// three notice panels above the score box: the party redirect notice (1),
// the party-wait or tournament notice (2) and the game clock (3).  Each is a
// panel with an optional text, an optional clock and up to three buttons;
// the score box shows only while neither notice 1 nor notice 2 exists.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t GM_STATUS_CHILD_SCORE = 0;
constexpr int32_t GM_STATUS_CHILD_REDIRECT = 1;
constexpr int32_t GM_STATUS_CHILD_WAIT = 2;
constexpr int32_t GM_STATUS_CHILD_CLOCK = 3;
// Message to the window: the leader notice (payload: its flag).
constexpr uint32_t GM_STATUS_MSG_LEADER = 70;

// ---- The panel ----------------------------------------------------------------

constexpr uint32_t GM_STATUS_TIMER_NONE = 0;       // no clock
constexpr uint32_t GM_STATUS_TIMER_COUNTDOWN = 1;  // from the record's seconds down to 0
constexpr uint32_t GM_STATUS_TIMER_COUNTUP = 2;    // from 0 up
constexpr uint32_t GM_STATUS_TIMER_MISSION = 3;    // the mission client's clock

constexpr uint32_t GM_STATUS_FLAG_TINT = 0x01;        // with FRAMED: the tip skin tinted red
constexpr uint32_t GM_STATUS_FLAG_CHOOSE = 0x02;      // button 0 (text 1210)
constexpr uint32_t GM_STATUS_FLAG_FLASH = 0x04;       // button 0 flashes
constexpr uint32_t GM_STATUS_FLAG_START = 0x08;       // button 1 (text 24): the party's start request
constexpr uint32_t GM_STATUS_FLAG_FRAMED = 0x10;      // the tip's skin; else a plain one with the same insets
constexpr uint32_t GM_STATUS_FLAG_TOURNAMENT = 0x40;  // button 2 (text 63139): the auto-tournament
constexpr int32_t GM_STATUS_PANEL_CHILD_CLOCK = 3;
constexpr int32_t GM_STATUS_PANEL_CHILD_TEXT = 4;
constexpr float   GM_STATUS_FLASH_SECONDS = 0.5f;
constexpr float   GM_STATUS_FLASH_FROM = 30;  // button 0 of a countdown flashes from here down

// Message 70 to a panel.  A panel's skin is set by its first record: the
// window makes a new panel for every notice and clock.
constexpr uint32_t GM_STATUS_PANEL_MSG_SETUP = 70;
struct GmStatusPanelSetup {
    uint32_t       clockSeconds;  // a countdown's start
    uint32_t       zero;
    uint32_t       flags;      // GM_STATUS_FLAG_*
    const wchar_t* codedText;  // null or empty: none
    uint32_t       timerType;  // GM_STATUS_TIMER_*
    uint32_t       value;      // handed back by buttons 0 and 2
};
// Message 71 to a panel: its flags now (reply: uint32_t*).
constexpr uint32_t GM_STATUS_PANEL_MSG_GET_FLAGS = 71;

int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmMissionStatusPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
