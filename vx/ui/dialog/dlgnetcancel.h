// The network wait: a "please wait" dialog with a Cancel button for a
// request to a server.  It is created hidden and shows itself, with the
// keyboard focus, only when the request is still open after
// DLG_NET_CANCEL_DELAY seconds (at once with the command-line flag
// PARAM_FLAG_NET_WAIT_AT_ONCE), so quick answers never flash a box.
//
// The owner destroys it when the answer comes.  Cancel does not close it:
// the parent hears DLG_NET_CANCEL_NOTIFY_CANCEL, stops the request and
// destroys the dialog.
#pragma once

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr float    DLG_NET_CANCEL_DELAY = 3.0f;
constexpr uint32_t DLG_NET_CANCEL_NOTIFY_CANCEL = DLG_MSG_NOTIFY_BTN_CANCEL;  // 7

// Base UiDlgMsgProc; with the dialog skin.
int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The dialog under parent as child childCode, hidden until its delay ends.
FrameId DlgNetCancelCreate(FrameId parent, int32_t childCode);
