// The key page of the options window: the player binds keyboard keys to the
// client's actions.  It lists the actions by name, shows the keys bound to
// the selected one, captures a key press in its key field, and binds,
// unbinds, restores the default map or undoes every change of this visit.
// Each change is stored at once as the key-map preference, which the frame
// system's key remap follows.  One key page exists at a time; a second one
// stays empty.
//
// The key map holds, per key code 0 to 116, an action code
// (CONST_KEY_FIRST to CONST_KEY_TERM - 1) or anything else for "unbound": the
// key's own code, the reserved value 116, or whatever a preference block
// carried.  Only action codes are ever named.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_OPT_KEYS_CHILD_HEADER = 0,
    UI_OPT_KEYS_CHILD_ACTIONS_LABEL = 1,
    UI_OPT_KEYS_CHILD_ACTIONS = 2,      // scrolling view around the action list
    UI_OPT_KEYS_CHILD_DESCRIPTION = 3,
    UI_OPT_KEYS_CHILD_BOUND_LABEL = 4,
    UI_OPT_KEYS_CHILD_BOUND = 5,        // list of the selected action's keys
    UI_OPT_KEYS_CHILD_KEY_LABEL = 6,
    UI_OPT_KEYS_CHILD_KEY_USE = 7,      // what the captured key does now
    UI_OPT_KEYS_CHILD_KEY = 8,          // the key field
    UI_OPT_KEYS_CHILD_BIND = 9,
    UI_OPT_KEYS_CHILD_UNBIND = 10,
    UI_OPT_KEYS_CHILD_DEFAULTS = 11,
    UI_OPT_KEYS_CHILD_UNDO = 12,
};

// The key field tells its parent the captured key: notification 12 with the
// key code, or -1 when cleared.
constexpr uint32_t UI_KEY_CAPTURE_NOTIFY_KEY = 12;
// The key that can never be bound from the page.
constexpr uint32_t UI_OPT_KEYS_UNBINDABLE = 116;

int32_t UiOptKeysProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The key field (base: the UI edit field).
int32_t UiKeyCaptureEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The action a key map entry binds, or -1 when it binds none (a key code
// outside the map, or a value outside the action range).
int32_t UiOptKeysBoundAction(const uint32_t* map, uint32_t key);
