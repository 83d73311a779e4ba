// The re-login dialog (form "ActDlgAuth"): the login fields with the account
// fixed, a login and a cancel button.  The wait box (UiAuthBoxCreate) holds it
// when the login layer needs the player to log in again; it logs the account
// in without a character and tells its parent how that ended.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

int32_t UiActDlgAuthProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    ACT_DLG_AUTH_CHILD_TITLE      = 0,
    ACT_DLG_AUTH_CHILD_LOGIN      = 1,
    ACT_DLG_AUTH_CHILD_BTN_LOGIN  = 2,
    ACT_DLG_AUTH_CHILD_BTN_CANCEL = 3,
    ACT_DLG_AUTH_CHILD_WAIT       = 4,
    ACT_DLG_AUTH_CHILD_BOX_RETRY  = 5,  // result 11
    ACT_DLG_AUTH_CHILD_BOX_MOVED  = 6,  // result 3039, shown as 247
    ACT_DLG_AUTH_CHILD_BOX        = 7,  // any other failure
};

enum : uint32_t {
    ACT_DLG_AUTH_NOTIFY_DONE      = 6,  // logged in
    ACT_DLG_AUTH_NOTIFY_CANCELLED = 7,
};

// The style the wait box makes it with, and the class flags it answers.
constexpr uint32_t ACT_DLG_AUTH_STYLE       = 0x30;
constexpr uint32_t ACT_DLG_AUTH_CLASS_FLAGS = 0x30;
