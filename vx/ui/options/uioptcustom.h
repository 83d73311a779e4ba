// The customisation page of the options window: while it exists every
// movable window of the game view wears a placement overlay under the same
// parent, and the page lists the windows with a visibility check box each,
// a defaults button for all of them and an undo button that puts every
// window back where it was when the page opened.
//
// On creation the page asks the game view for its windows
// (UI_MSG_CUSTOMIZE_WINDOWS); on destruction it ends the overlays
// (UI_MSG_CUSTOMIZE_END).  Changes are stored as they happen.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_OPT_CUSTOM_CHILD_DEFAULTS = 0,
    UI_OPT_CUSTOM_CHILD_UNDO = 1,
    UI_OPT_CUSTOM_CHILD_HINT = 2,
    UI_OPT_CUSTOM_CHILD_HINT2 = 3,
    UI_OPT_CUSTOM_CHILD_HEADER = 4,
    UI_OPT_CUSTOM_CHILD_WINDOWS = 5,  // scrolling view around the check-box list
};

int32_t UiOptCustomProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The check-box list: create parameter a const UiMsgCustomizeWindows*; each
// box's child code is its window's.
int32_t UiOptCustomListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
