// The login fields: an account name with the grey realm suffix of the
// chosen login territory, a password and a remember-the-account box (form
// "ActCtlLogin"), inside the container the login dialog and the re-login
// dialog hold.  Both answer the login-field messages below; the container
// passes them to its page and re-notifies what the page tells.
//
// The password lives only in its edit field and in the record message 1070
// fills: the caller wipes that record once the login layer has copied it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned ACT_LOGIN_ACCOUNT_CHARS  = 64;
constexpr unsigned ACT_LOGIN_PASSWORD_CHARS = 101;
constexpr unsigned ACT_LOGIN_TERRITORIES    = 3;

// Message 1070's record, zeroed before it is filled.
struct ActLoginFields {
    wchar_t account[ACT_LOGIN_ACCOUNT_CHARS];
    wchar_t password[ACT_LOGIN_PASSWORD_CHARS];
};

// The create parameter of the fields: the names to prefill (either null).
struct ActLoginInitial {
    const wchar_t* account;
    const wchar_t* character;
};

enum : uint32_t {
    ACT_LOGIN_MSG_READ           = 1070,  // payload ActLoginFields*
    ACT_LOGIN_MSG_CLEAR          = 1071,
    ACT_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_LOGIN_MSG_IS_READY       = 1073,  // reply uint32_t*
    ACT_LOGIN_MSG_FOCUS_ACCOUNT  = 1074,
    ACT_LOGIN_MSG_FOCUS_FIRST    = 1075,  // the first field still to fill
    ACT_LOGIN_MSG_SET_TERRITORY  = 1076,  // payload: 0 to 2 (value)
};
constexpr uint32_t ACT_LOGIN_NOTIFY_READY = 6;  // data: 1 when a login is possible

// Styles of the legacy control.
constexpr uint32_t ACT_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000;  // the account cannot be edited
constexpr uint32_t ACT_LOGIN_STYLE_NO_REMEMBER   = 0x4000;  // no remember box

enum : int32_t {
    ACT_LOGIN_CHILD_TXT_ACCOUNT  = 0,
    ACT_LOGIN_CHILD_ACCOUNT      = 1,
    ACT_LOGIN_CHILD_REMEMBER     = 2,
    ACT_LOGIN_CHILD_TXT_PASSWORD = 3,
    ACT_LOGIN_CHILD_PASSWORD     = 4,
};
// The account field's realm suffix label.
constexpr int32_t ACT_LOGIN_CHILD_SUFFIX = 0;

// The legacy control; create parameter const ActLoginInitial* (required).
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The container (child 0: the legacy control); same create parameter.
int32_t ActLoginFieldsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The realm code of the suffix: login territory 0 to 2 (3 none), the text
// language and the login server's region (-1 none); 7 when no suffix shows.
uint32_t ActLoginRealmCode(uint32_t territory, uint32_t language, int32_t loginRegion);
// The suffix of a realm code, null for none.
const wchar_t* ActLoginRealmSuffix(uint32_t code);
// Whether the fields allow a login: an account, and a password or a
// backslash in the full login name.
bool ActLoginIsReady(const wchar_t* fullName, const wchar_t* password);
