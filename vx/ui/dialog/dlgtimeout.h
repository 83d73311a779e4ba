// The countdown question: a yes/no dialog whose text counts the seconds
// down and which answers "no" by itself when they run out, so a change the
// player cannot see to confirm (a display mode) is rolled back.
//
// Create it with the question as its create parameter (a coded text,
// copied), set its button texts, then start the countdown.  The parent hears
// DLG_TIMEOUT_NOTIFY_ACCEPT or DLG_TIMEOUT_NOTIFY_CANCEL once: from a button
// (the dialog then closes) or, with the cancel code, when the countdown runs
// out (the dialog then destroys itself unless the parent already did).
#pragma once

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t DLG_TIMEOUT_NOTIFY_ACCEPT = DLG_MSG_NOTIFY_BTN_YES;  // 11
constexpr uint32_t DLG_TIMEOUT_NOTIFY_CANCEL = DLG_MSG_NOTIFY_BTN_NO;   // 9

// The dialog's text: the question (10) and the seconds left (1).
constexpr uint32_t DLG_TIMEOUT_TEXT = 1416;

// Base UiDlgMsgProc, with the yes and no buttons.  Button texts: the
// engine dialog's DLG_MSG_MSG_SET_BTN_YES (accept) and DLG_MSG_MSG_SET_BTN_NO.
int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Shows the full count at once and counts down once a second.
void DlgTimeoutStart(FrameId dialog, uint32_t seconds);

// The graphics options' confirmation of a display change: question 1373,
// buttons 1374 (keep) and 30 (revert), 15 seconds, already counting.
constexpr uint32_t DLG_TIMEOUT_DISPLAY_SECONDS = 15;
FrameId DlgTimeoutCreateDisplayConfirm(FrameId parent, int32_t childCode);
