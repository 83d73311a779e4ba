// Two small controls of lists and captions: the group header, which heads a
// group that folds and unfolds, and the shy text, which fades while the
// mouse is over a sibling it watches.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Group header ----------------------------------------------------------

// Create parameter: a const UiGroupHeaderCreate*.  Children: the expand
// button "CheckOpen" and the name "TxtName", placed by the form
// "UiCtlGroupHeader".  Clicking the name opens or closes the group.
struct UiGroupHeaderCreate {
    const wchar_t* codedName;
};
constexpr int32_t  UI_GROUP_HEADER_CHILD_OPEN = 0;
constexpr int32_t  UI_GROUP_HEADER_CHILD_NAME = 1;
constexpr uint32_t UI_GROUP_HEADER_STYLE_LOCKED = 0x1000;      // no expand button, the name disabled
constexpr uint32_t UI_GROUP_HEADER_STYLE_NAME_NO_MOUSE = 0x2000;  // the name lets the mouse through
constexpr uint32_t UI_GROUP_HEADER_MSG_IS_OPEN = 70;   // payload: uint32_t* out
constexpr uint32_t UI_GROUP_HEADER_MSG_GET_NAME = 71;  // payload: TArray<wchar_t>* out, the decoded name
constexpr uint32_t UI_GROUP_HEADER_MSG_SET_OPEN = 72;  // payload: 0 or 1
constexpr uint32_t UI_GROUP_HEADER_MSG_SET_NAME = 73;  // payload: const wchar_t* coded name
constexpr uint32_t UI_GROUP_HEADER_NOTIFY_OPEN = 6;     // data: 1 opened, 0 closed
constexpr uint32_t UI_GROUP_HEADER_NOTIFY_DECODED = 7;  // data: the name's decode key
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Shy text (base: the engine's text) --------------------------------------

// Faded to UI_SHY_TEXT_FAINT while the frame under the mouse is the watched
// sibling (the child of the shy text's parent with the watched code) or
// inside it.  Watches nothing until told a code.
constexpr float    UI_SHY_TEXT_FAINT = 0.2f;
constexpr float    UI_SHY_TEXT_FADE_OUT_SECONDS = 0.2f;
constexpr float    UI_SHY_TEXT_FADE_IN_SECONDS = 0.6f;
constexpr uint32_t UI_SHY_TEXT_MSG_SET_WATCHED = 78;  // payload: the sibling's child code
int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
