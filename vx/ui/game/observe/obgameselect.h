// Observer mode: the selection dialog (floating dialog 26 "ObserveSelect")
// with the observable game list, Observe and Close, and the auto-observe
// box whose 15-second countdown observes the rotation's next game; the
// rotation itself; the "ObserveAuto" panel the game view shows while
// observing (observer camera, hide-UI toggle); and the observe context the
// game-UI context keeps.
//
// An observe request stays pending (Observe disabled) until the mission
// module broadcasts UI_MSG_OBSERVE_REQUEST_ENDED: the server refused it, or
// the map change did not come in time.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- the context ----------------------------------------------------------------

struct ObContext;
ObContext* ObContextCreate();
void       ObContextDestroy();
void       ObContextReset();

// ---- the rotation -------------------------------------------------------------------
// One record for the process: every eligible game once in random order, then
// the games already taken again, walked down a reshuffled history, never the
// current one while another is possible.  Excluded keys (collapsed groups)
// are never picked.  The shuffle swaps each position i with RandomGet() mod
// count, as the game always has (not a uniform shuffle).

void     ObAutoObserveUpdate(const uint32_t* eligible, unsigned count);
void     ObAutoObserveSetExcluded(const uint32_t* keys, unsigned count);  // any order
uint32_t ObAutoObservePickNext();  // 0 when nothing can be picked
// The record's state, for tests: pending, history, cursor, current.
struct ObAutoObserveState {
    const uint32_t* pending;
    unsigned        pendingCount;
    const uint32_t* history;
    unsigned        historyCount;
    uint32_t        cursor, current;
};
ObAutoObserveState ObAutoObserveGetState();
void               ObAutoObserveResetForTest();

// ---- the dialog ---------------------------------------------------------------------

enum : int32_t {
    OB_SELECT_CHILD_HEADER = 0,
    OB_SELECT_CHILD_LIST = 1,
    OB_SELECT_CHILD_EMPTY = 2,
    OB_SELECT_CHILD_CLOSE = 3,
    OB_SELECT_CHILD_OBSERVE = 4,
    OB_SELECT_CHILD_AUTO = 5,
};
constexpr float    OB_LIST_REQUEST_SECONDS = 15;
constexpr uint32_t OB_SELECT_MSG_GET_SELECTED = 70;  // reply uint32_t*: the selected key

// The auto-observe box: child 0 the check box, child 1 the countdown line
// while it runs or has run out; control message 70 restarts; notifies 6 when
// the countdown runs out.
enum : int32_t {
    OB_AUTO_CHILD_BOX = 0,
    OB_AUTO_CHILD_LINE = 1,
};
constexpr float    OB_AUTO_SECONDS = 15;
constexpr uint32_t OB_AUTO_MSG_RESTART = 70;
constexpr uint32_t OB_AUTO_NOTIFY_RAN_OUT = 6;

// The "ObserveAuto" panel: child 0 the camera box, child 1 the hide-UI toggle.
enum : int32_t {
    OB_PANEL_CHILD_CAMERA = 0,
    OB_PANEL_CHILD_HIDE_UI = 1,
};
constexpr uint32_t OB_CAMERA_MODE = 8;
constexpr float    OB_PANEL_WIDTH = 130;

int32_t ObGameSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ObAutoCountdownProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ObObserveAutoProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
