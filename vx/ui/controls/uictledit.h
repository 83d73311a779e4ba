// The UI edit field: the engine's edit box wearing the interface's edit-box
// class (background art, caret, selection, the input-method indicator and
// the input-method windows' skins), and the labelled edit field, a text
// label beside a UI edit field.
#pragma once

#include "engine/controls/ctledit.h"

#include <stdint.h>

// Base CtlEditProc; its create parameter is the edit box's.  Adds the edit
// box class on creation.
int32_t UiCtlEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The class the UI edit field adds to its frame.
int32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The input-method candidate and reading windows' skins.
int32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The input-method indicator's image (0 to 23) for the input language and
// the mode word, or -1 when none is drawn (no language, language 5, an
// unknown language word or a submode past the icons).
int32_t UiCtlEditImeIndex(uint32_t language, uint32_t mode);
constexpr uint32_t UI_EDIT_IME_ICONS = 24;

// Labelled edit field: create parameter a const UiCtlLabelledEditParam*.
// Control messages 70 to 81 go to the edit field; the edit field's
// notifications 6 to 11 reach the parent as the labelled field's own.
struct UiCtlLabelledEditParam {
    uint32_t       editStyle;
    const wchar_t* codedLabel;
};
constexpr int32_t  UI_LABELLED_EDIT_CHILD_EDIT = 0;
constexpr int32_t  UI_LABELLED_EDIT_CHILD_LABEL = 1;
constexpr uint32_t UI_LABELLED_EDIT_MSG_LABEL_SIZE = 82;  // reply: Vec2*, the label's measured size
constexpr uint32_t UI_LABELLED_EDIT_MSG_SET_LABEL = 83;   // payload: coded text
int32_t UiCtlLabelledEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
