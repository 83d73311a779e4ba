// Ready-made boxes: the message box, the yes/no box and the error boxes of
// connection failures (their texts from uierror.h), each a frame holding the
// UI message dialog with the dialog skin.  A box lives until one of its
// buttons is pressed, tells its parent by notification and destroys itself.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/ui/uierror.h"

#include <stdint.h>

// What a box tells its parent: the message box's button, or the yes/no box's
// answers.
constexpr uint32_t UI_BOX_NOTIFY_DONE = 6;
constexpr uint32_t UI_BOX_NOTIFY_YES  = 7;
constexpr uint32_t UI_BOX_NOTIFY_NO   = 6;

// Box frame styles.
constexpr uint32_t UI_BOX_STYLE        = 0xA0;
constexpr uint32_t UI_BOX_STYLE_DETAIL = 0x1000;  // the inner dialog without its icon
constexpr uint32_t UI_BOX_STYLE_OPTION = 0x2000;  // the wide inner dialog

// Error codes with boxes of their own.
constexpr uint32_t UI_ERROR_CODE_REAUTHENTICATE = 14;
constexpr uint32_t UI_ERROR_CODE_YES_NO         = 104;
constexpr uint32_t UI_ERROR_CODE_OPTION_BOX     = 227;

// The UI message dialog: the engine's message dialog (DlgMsgProc) with the
// interface's buttons.
int32_t UiDlgMsgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// A UI message dialog of the style under parent, in the dialog skin; 0 when
// it cannot be made.
FrameId UiDlgMsgCreate(FrameId parent, uint32_t style, int32_t childCode);

// The Game frame's dialogs on the UI message dialog, with the skin: the
// server's text (create parameter: the coded text) with its OK button, and
// the retry question (create parameter: const UiMsgRetryDialog*), whose
// buttons notify DLG_MSG_NOTIFY_BTN_YES (try again) or ..._BTN_NO (give up).
int32_t UiServerTextDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiRetryDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A message box of codedText (copied) under parent.
FrameId UiMessageBoxCreate(FrameId parent, int32_t childCode, const wchar_t* codedText, bool details, bool option);
// The re-authentication box (error code 14): the re-login dialog, whose
// outcome the parent hears as UI_AUTH_BOX_NOTIFY_DONE (logged in again) or
// ..._CANCELLED before the box destroys itself.  The prompts that need the
// credentials again use it as their wait box.
constexpr uint32_t UI_AUTH_BOX_STYLE            = 0x80;
constexpr uint32_t UI_AUTH_BOX_NOTIFY_DONE      = 7;
constexpr uint32_t UI_AUTH_BOX_NOTIFY_CANCELLED = 6;
int32_t UiAuthBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
FrameId UiAuthBoxCreate(FrameId parent, int32_t childCode);

// A failure's box: the text framed with its code as three digits.
FrameId UiErrorBoxCreateText(FrameId parent, int32_t childCode, const wchar_t* codedText, uint32_t errorCode);
FrameId UiErrorBoxCreateType(FrameId parent, int32_t childCode, uint32_t errorCode, const wchar_t* name);
FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, uint32_t kind, const UiErrorRecord* record);
FrameId UiErrorBoxCreateCode(FrameId parent, int32_t childCode, uint32_t errorCode);
