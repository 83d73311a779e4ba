// The markup text control: a coded string decoded into the display language
// and laid out with the markup language (ctlmarkup.h): coloured and styled
// runs, breaks, lists, inline images (image controls) and anchors (text
// buttons, one per line of an anchor).  A click on an anchor reaches the
// parent as CTL_TEXTML_NOTIFY_ANCHOR with the anchor's value.
//
// The control names no base procedure: what it does not handle goes
// nowhere.  Images of "<img fileId=...>" are loaded once per text and owned
// by the control; images and anchor buttons are child frames made again by
// every layout.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlmarkup.h"

#include <stdint.h>

// Style bits.
constexpr uint32_t CTL_TEXTML_STYLE_CHAR_BREAK = 0x2000;      // lines break at any character (wrapped as any text here)
constexpr uint32_t CTL_TEXTML_STYLE_HIDE_ANCHORS = 0x4000;    // anchors are not shown; their texts go to the parent
constexpr uint32_t CTL_TEXTML_STYLE_NOTIFY_ON_PRESS = 0x8000;  // anchor buttons click on press

// Messages.
constexpr uint32_t CTL_TEXTML_MSG_REDECODE = 70;             // with the filter flag: decode the text again
constexpr uint32_t CTL_TEXTML_MSG_ANCHOR_DISPLAY_TEXT = 71;  // CtlTextMlAnchorQuery; reply: wchar_t buffer
constexpr uint32_t CTL_TEXTML_MSG_ANCHOR_TEXT_PARAM = 72;    // CtlTextMlAnchorQuery; reply: wchar_t buffer
constexpr uint32_t CTL_TEXTML_MSG_GET_DECODED_TEXT = 73;     // reply: TArray<wchar_t>*
constexpr uint32_t CTL_TEXTML_MSG_GET_CODED_TEXT = 74;       // reply: TArray<wchar_t>*
constexpr uint32_t CTL_TEXTML_MSG_SET_ANCHOR_COLOR = 75;     // payload: const uint32_t* ARGB
constexpr uint32_t CTL_TEXTML_MSG_SET_ANCHOR_FORMAT = 76;    // payload: the flags
constexpr uint32_t CTL_TEXTML_MSG_SET_HOVER_COLOR = 77;      // payload: const uint32_t* ARGB
constexpr uint32_t CTL_TEXTML_MSG_SET_TEXT_COLOR = 78;       // payload: const uint32_t* ARGB
constexpr uint32_t CTL_TEXTML_MSG_SET_FILTER = 79;           // payload: the flag
constexpr uint32_t CTL_TEXTML_MSG_SET_FORMAT = 80;           // payload: the flags
constexpr uint32_t CTL_TEXTML_MSG_SET_CODED_TEXT = 82;       // payload: const wchar_t*
constexpr uint32_t CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES = 83;  // payload: const CtlTextMlCodedImages*

// Notifications.
constexpr uint32_t CTL_TEXTML_NOTIFY_ANCHOR_TEXTS = 6;  // data: const CtlTextMlAnchorList*
constexpr uint32_t CTL_TEXTML_NOTIFY_ANCHOR = 7;        // data: the anchor value; param: the child's notify param
constexpr uint32_t CTL_TEXTML_NOTIFY_FILTER = 8;        // param: TArray<wchar_t>* the decoded text, to change
constexpr uint32_t CTL_TEXTML_NOTIFY_DECODED = 9;       // data: the decode key

// Child codes of the children.
constexpr int32_t CTL_TEXTML_CHILD_IMAGE = 0;
constexpr int32_t CTL_TEXTML_CHILD_ANCHOR_IMAGE = 1;
constexpr int32_t CTL_TEXTML_CHILD_ANCHOR = 2;

struct CtlTextMlAnchorQuery {
    uint32_t anchorValue;
    uint32_t bufferChars;  // of the reply buffer, terminator included
};
struct CtlTextMlCodedImages {
    const wchar_t*        codedText;
    uint32_t              imageCount;
    const wchar_t* const* imageFilenames;
};
struct CtlTextMlAnchorText {
    uint32_t anchorValue;
    wchar_t* text;
};
struct CtlTextMlAnchorList {
    const CtlTextMlAnchorText* entries;  // null when there are none
    uint32_t                   count;
};

// Create param: an optional coded string.
int32_t CtlTextMlProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void CtlTextMlGetDecodedText(FrameId frameId, TArray<wchar_t>* decodedText);
void CtlTextMlGetCodedText(FrameId frameId, TArray<wchar_t>* codedText);
void CtlTextMlSetCodedText(FrameId frameId, const wchar_t* codedText);
void CtlTextMlSetCodedTextImages(FrameId frameId, const wchar_t* codedText, uint32_t imageCount,
                                 const wchar_t* const* imageFilenames);
