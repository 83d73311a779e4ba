// The login screen (form "ActFrLogin"): the logo, the bottom bar, the
// hide-interface toggle, the options button, the message of the day and one
// login dialog at a time.  It runs the steps after the account login (e-mail
// validation, the agreement, the matrix card) and tells its parent when the
// login is complete.  The pre-game scene holds it as its child 0.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter: the account name to prefill (may be null).
int32_t ActFrLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    ACT_FR_LOGIN_CHILD_BOTTOM_BAR  = 0,
    ACT_FR_LOGIN_CHILD_HIDE_UI     = 1,
    ACT_FR_LOGIN_CHILD_RATING      = 2,  // the age-rating notice of territory 1 (user data: its territory)
    ACT_FR_LOGIN_CHILD_RATING_REASON = 3,
    ACT_FR_LOGIN_CHILD_MOTD        = 4,
    ACT_FR_LOGIN_CHILD_OPTIONS     = 5,
    ACT_FR_LOGIN_CHILD_MESSAGE     = 6,
    ACT_FR_LOGIN_CHILD_ERROR       = 7,
    ACT_FR_LOGIN_CHILD_NOTICE      = 8,  // the changed address, told after the logout
    ACT_FR_LOGIN_CHILD_RATING_TEXT = 9,
    ACT_FR_LOGIN_CHILD_DIALOG      = 10,  // + the dialog's row
};

// The dialog rows; row r is child ACT_FR_LOGIN_CHILD_DIALOG + r.
enum : uint32_t {
    ACT_DLG_EULA             = 0,
    ACT_DLG_LOGIN            = 1,
    ACT_DLG_MATRIX_CARD      = 2,
    ACT_DLG_RENAME           = 3,
    ACT_DLG_VALIDATION_ERROR = 4,
    ACT_DLG_CHOOSE_ACCOUNT   = 5,
    ACT_DLG_SECONDARY_AUTH   = 6,
    ACT_DIALOGS              = 7,
};

enum : uint32_t {
    ACT_FR_LOGIN_NOTIFY_DONE    = 6,  // data: const UiGameAccountRecord* (valid during the notification)
    ACT_FR_LOGIN_NOTIFY_CREATE  = 7,  // data: const int32_t*, the territory
    ACT_FR_LOGIN_NOTIFY_ACCOUNT = 8,
};

// The agreement dialog: create parameter const EulaData*; notifies 6 with
// the version (accepted) or 7 (declined).
int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_EULA_CHILD_TITLE   = 0,
    ACT_EULA_CHILD_TEXT    = 1,
    ACT_EULA_CHILD_ACCEPT  = 2,
    ACT_EULA_CHILD_DECLINE = 3,
};
// The lines the agreement dialog shows (for tests and the benchmark).
uint32_t ActDlgEulaLineCount(FrameId dialog);

// The e-mail validation dialog: create parameter const ActLoginDone*;
// notifies 6 (change the address), 7 (cancel), 8 (go on), 9 (mail sent).
int32_t ActDlgValidationProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_VALIDATION_CHILD_CHANGE = 1,
    ACT_VALIDATION_CHILD_RESEND = 2,
    ACT_VALIDATION_CHILD_GO_ON  = 3,
    ACT_VALIDATION_CHILD_CANCEL = 4,
    ACT_VALIDATION_CHILD_ERROR  = 5,
    ACT_VALIDATION_CHILD_WAIT   = 6,
};

// The concise-skill-text offer, the Game frame's child 7: notifies 6
// (concise chosen) or 7 (full) and destroys itself.
int32_t ActDlgConciseProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_CONCISE_CHILD_CONCISE = 0,
    ACT_CONCISE_CHILD_FULL    = 1,
};
