// Type-the-name confirmation: a prompt, an edit box and confirm/cancel
// buttons; confirm is enabled only while the typed text names the expected
// name.  Both sides are normalised (GmNameNormalize: blanks collapsed, each
// word capitalised), so doubled blanks, another letter case and names such
// as "McRae" or "de Vries" all confirm.
//
// UiNameConfirmProc is the whole dialog (create parameter: the expected
// name, copied).  Dialogs of their own make (children 0 to 3 below) call
// the notification handler and the measure and layout passes with their
// own frame and name.
#pragma once

#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    UI_NAME_CONFIRM_CHILD_PROMPT = 0,
    UI_NAME_CONFIRM_CHILD_EDIT = 1,
    UI_NAME_CONFIRM_CHILD_OK = 2,
    UI_NAME_CONFIRM_CHILD_CANCEL = 3,
};

// To the parent: confirmed (notify data: the expected name, valid during the
// notification), cancelled.  The dialog is destroyed after either.
constexpr uint32_t UI_NAME_CONFIRM_NOTIFY_DONE = 6;
constexpr uint32_t UI_NAME_CONFIRM_NOTIFY_CANCEL = 7;

// Names held, with the terminator; a longer expected name is cut.
constexpr unsigned UI_NAME_CONFIRM_CHARS = 20;

// Whether typed names expected once both are normalised; never for an
// empty or one-character side.
bool UiNameConfirmMatches(const wchar_t* typed, const wchar_t* expected);

// The four children: the coded prompt, the focused edit box, a disabled
// confirm button and cancel; the dialog's text style.
void UiNameConfirmCreateChildren(FrameId dialog, const wchar_t* codedPrompt);
// The edit box's change enables the confirm button; the buttons notify the
// dialog's parent and destroy the dialog.
void UiNameConfirmNotify(FrameId dialog, const wchar_t* expected, const FrameMsgNotify* notify);
// Width: the prompt's and the edit box's (each measured within 300), at
// least 240; height: prompt, a line, edit box, a line, the taller button.
void UiNameConfirmMeasure(FrameId dialog, const FrameMsgMeasure* measure);
// The prompt at the top, a line, the edit box, a line; cancel at the bottom
// right with confirm to its left, each at least 120 wide.
void UiNameConfirmLayout(FrameId dialog, const FrameMsgLayout* layout);

int32_t UiNameConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
