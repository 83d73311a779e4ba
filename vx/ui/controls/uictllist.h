// List looks: the list entry (a selectable text in the interface's colours
// with the highlight frame), the pop-up list frame (a scroll view in a
// frame that opens above or below its owner), and the auto-complete edit
// whose pop-up uses both.
#pragma once

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// Base CtlTextSelectableProc.
int32_t UiCtlListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The entry's text colour: disabled, selected, else normal.
uint32_t UiCtlListEntryColor(bool enabled, bool selected);

// Base UiCtlViewProc.  Opened upwards (its centre above its parent's) its
// top and bottom insets swap.  The drop list's pop-up wears the same frame.
int32_t UiCtlPopupListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
bool    UiCtlPopupListIsUpsideDown(FrameId frameId);

// The key list (base CtlListProc): rows in the interface's text colours, the
// selected row framed by the selection highlight around the row widened by
// (-3, -1, +5, +1), and UI scroll bars.
int32_t UiCtlKeyListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The text colour of a row drawn by message 89, 90 or 91 (normal, not
// selectable, selected).
uint32_t UiCtlKeyListTextColor(uint32_t drawMsg);
// The highlight's rectangle for the selected row's rectangle.
FrameRectF UiCtlKeyListHighlightRect(const FrameRectF& row);

// Base CtlEditAutoCompleteProc, with the UI edit box class.
int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
