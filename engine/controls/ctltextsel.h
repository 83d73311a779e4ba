// The selectable text: a one-line text that can carry a selected state with
// a highlight and an optional number drawn in a column before it.
//
// The control never selects itself: it asks its parent (notification 7)
// and the parent answers with CTL_TEXTSEL_MSG_SELECT, as a selecting frame
// list does for its items.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE = 0x2000;  // click on release over it, not on press
constexpr uint32_t CTL_TEXTSEL_STYLE_LINE = 0x4000;   // one laid-out line; empty, it still measures a line high
constexpr uint32_t CTL_TEXTSEL_STYLE_HOVER_SELECT = 0x8000;  // the pointer over it asks for selection

constexpr uint32_t CTL_TEXTSEL_MSG_DESELECT = 70;
constexpr uint32_t CTL_TEXTSEL_MSG_SELECT = 71;  // an unselectable text stays unselected
constexpr uint32_t CTL_TEXTSEL_MSG_GET_NUMBER = 72;      // reply: CtlTextSelNumber*
constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTABLE = 73;   // reply: uint32_t*
constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTED = 74;     // reply: uint32_t*
constexpr uint32_t CTL_TEXTSEL_MSG_GET_TEXT = 75;        // reply: TArray<wchar_t>*, "" while none is shown
constexpr uint32_t CTL_TEXTSEL_MSG_SET_NUMBER = 76;      // payload: const CtlTextSelNumber*
constexpr uint32_t CTL_TEXTSEL_MSG_SET_SELECTABLE = 77;  // payload: 0 or 1
constexpr uint32_t CTL_TEXTSEL_MSG_SET_CODED_TEXT = 78;  // payload: const wchar_t* or null
constexpr uint32_t CTL_TEXTSEL_MSG_SET_TEXT = 79;        // payload: const wchar_t* or null, shown unchanged
// Hooks a class above may take over.
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_TEXT = 80;       // payload: const FrameMsgText*
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_NUMBER = 81;     // payload: const FrameMsgText*
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT = 82;  // payload: the paint's FramePaintParam

constexpr uint32_t CTL_TEXTSEL_NOTIFY_UNSELECT = 6;  // selected, it became disabled or unselectable
constexpr uint32_t CTL_TEXTSEL_NOTIFY_SELECT = 7;    // select me
constexpr uint32_t CTL_TEXTSEL_NOTIFY_CLICKED = 8;   // data: the mouse message's FrameMsgMouse*
constexpr uint32_t CTL_TEXTSEL_NOTIFY_DECODED = 9;   // data: the decode key

struct CtlTextSelNumber {
    int32_t number;  // -1: none
    float   width;   // of the number's column
};

// Create param: an optional coded string.
int32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Empties *text and fills it with the shown text.
void CtlTextSelectableGetText(FrameId frameId, TArray<wchar_t>* text);
void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width);
void CtlTextSelectableSetText(FrameId frameId, const wchar_t* text);
void CtlTextSelectableSetCodedText(FrameId frameId, const wchar_t* codedText);
void CtlTextSelectableSetSelectable(FrameId frameId, bool selectable);

// Natural order: digit runs compare by value, but a difference in a run
// decides only where both strings next start a digit run, or at their
// ends; a differing character before that decides first ("a10b" before
// "a9c", "a10" after "a9").  Other units compare by code unit.  -1, 0 or 1.
int CtlTextSelectableCompareText(const wchar_t* str1, const wchar_t* str2);
// The frame list's sort handler: non-zero when the first control's shown
// text sorts after the second's.
int CtlTextSelectableCompare(FrameId a, FrameId b);
