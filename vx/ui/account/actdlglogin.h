// The login dialog (form "ActDlgLogin"): the login fields, the login
// button, the login territory list and the links to account creation, the
// forgotten-password page and the network diagnostic.  It starts the
// account login behind the network wait and reports the outcome to its
// parent, the login screen.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/net/cli/gcaccount.h"

#include <stdint.h>

// Create parameter: the account name to prefill when neither the remembered
// name nor the command line gives one (may be null).
int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    ACT_DLG_LOGIN_CHILD_FIELDS        = 1,
    ACT_DLG_LOGIN_CHILD_BTN_LOGIN     = 2,
    ACT_DLG_LOGIN_CHILD_BTN_CREATE    = 3,
    ACT_DLG_LOGIN_CHILD_TERRITORY     = 4,
    ACT_DLG_LOGIN_CHILD_TXT_TERRITORY = 5,
    ACT_DLG_LOGIN_CHILD_BTN_FORGOT    = 6,
    ACT_DLG_LOGIN_CHILD_URL_SUPPORT   = 8,
    ACT_DLG_LOGIN_CHILD_BTN_NETDIAG   = 9,
    ACT_DLG_LOGIN_CHILD_ERROR         = 10,  // the box of result 3039
    ACT_DLG_LOGIN_CHILD_WAIT          = 11,
    ACT_DLG_LOGIN_CHILD_BOX           = 12,  // the box of any other failure
};

enum : uint32_t {
    // Payload: the password (wiped once the login layer has it); the account
    // is the fields'.  The command-line login.
    ACT_DLG_LOGIN_MSG_LOGIN          = 70,
    ACT_DLG_LOGIN_MSG_CLEAR          = 71,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_READ           = 73,  // payload ActLoginFields*: the fields' values
};

enum : uint32_t {
    ACT_DLG_LOGIN_NOTIFY_DONE      = 6,   // data: const ActLoginDone*
    ACT_DLG_LOGIN_NOTIFY_CREATE    = 7,
    ACT_DLG_LOGIN_NOTIFY_ACCOUNT   = 8,
    ACT_DLG_LOGIN_NOTIFY_SECONDARY = 10,  // data: the login layer's value
};

// What a successful login reports, valid during the notification.
struct ActLoginDone {
    const GcLoginResult* result;
    uint32_t             emailStatus;  // the login's e-mail validation status
};

// The error box of a failed login (result, account, territory, the portal's
// codes and the server) under parent.
FrameId ActLoginErrorBoxCreate(FrameId parent, int32_t childCode, const GcLoginResult& result);

// The territory list's item for a text language and login region (-1 none).
uint32_t ActDlgLoginTerritoryItem(uint32_t language, int32_t loginRegion);

// The e-mail validation statuses (login event 15) that lead to the
// validation dialog before anything else.
constexpr uint32_t ACT_MAIL_VALIDATION_REJECTED = 2;
constexpr uint32_t ACT_MAIL_VALIDATION_RETURNED = 3;
