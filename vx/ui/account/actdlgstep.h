// The login screen's dialogs for accounts that log in with more than a
// password: the printed security card's challenge, the choice among the
// game accounts of one portal login, and the portal's second code.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- The security card ----------------------------------------------------------

// A card of 9 rows (1 to 9) by 9 columns (A to I); a challenge names three of
// its cells, cell n being row n / 9 and column n % 9.
constexpr uint32_t ACT_MATRIX_ROWS      = 9;
constexpr uint32_t ACT_MATRIX_COLUMNS   = 9;
constexpr uint32_t ACT_MATRIX_CHALLENGE = 3;
constexpr uint32_t ACT_MATRIX_ANSWER_CHARS = 32;  // typed; the keypad stops one short

// True when every cell of the challenge lies on the card.
bool ActMatrixChallengeValid(const uint32_t cells[ACT_MATRIX_CHALLENGE]);
// The grid cell (0 to 99, row 0 and column 0 the headers) of a card cell.
uint32_t ActMatrixGridCell(uint32_t cell);

// Create parameter: const uint32_t[3], the challenge (checked by the caller).
// Notifies 6 (cancel) or 7 with the answer (const wchar_t*, valid during the
// notification).
int32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_MATRIX_CHILD_TITLE  = 0,
    ACT_MATRIX_CHILD_CANCEL = 1,
    ACT_MATRIX_CHILD_SUBMIT = 2,
    ACT_MATRIX_CHILD_ANSWER = 3,
    ACT_MATRIX_CHILD_HELP   = 4,
    ACT_MATRIX_CHILD_GRID   = 5,  // a frame list of 100 cells, item codes 0 to 99
    ACT_MATRIX_CHILD_KEYPAD = 6,
};
enum : uint32_t {
    ACT_MATRIX_NOTIFY_CANCEL = 6,
    ACT_MATRIX_NOTIFY_ANSWER = 7,
};
// A grid cell's kind: 0 plain, 1 header, 2 challenge.
uint32_t ActMatrixCellType(FrameId grid, uint32_t cell);

// The keypad: digit keys 0 to 9 (children 0 to 9) and the clear key (child
// 10).  Notifies 6 with the digit pressed, 7 for clear.  Its keys change
// places at every layout: the order starts 0..9 and each entry i in turn
// swaps with entry RandomRange(0, 9).
int32_t ActMatrixKeypadProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
constexpr int32_t ACT_MATRIX_KEY_CLEAR = 10;
void ActMatrixKeypadShuffle(uint8_t order[10]);

// ---- The portal's game accounts ----------------------------------------------------

// Lists the portal's game accounts (sorted by name) and notifies 6 with the
// chosen name (const wchar_t*, valid during the notification) once, or 7
// (cancel).
int32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_CHOOSE_CHILD_HEADER = 0,
    ACT_CHOOSE_CHILD_LIST   = 1,  // a selecting frame list, item codes 1 up in the portal's order
    ACT_CHOOSE_CHILD_CANCEL = 2,
    ACT_CHOOSE_CHILD_LOGIN  = 3,
};
constexpr uint32_t ACT_CHOOSE_ITEM_NOTIFY_CHOOSE = 8;  // an item pressed twice
// The list's order: non-zero when a's name comes after b's, compared over
// the shorter of the two.
int ActChooseAccountNameAfter(FrameId a, FrameId b);

// ---- The portal's second code -------------------------------------------------------

// Create parameter: the portal's value (the request's kind, 4 after a
// reset).  Notifies 6 when it is done with: cancelled, or
// a login result arrived (cancel then stays enabled only after the results
// that let the player try again).
int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_AUTH_CHILD_TEXT     = 0,
    ACT_AUTH_CHILD_HELP     = 1,
    ACT_AUTH_CHILD_LABEL    = 2,
    ACT_AUTH_CHILD_CODE     = 3,
    ACT_AUTH_CHILD_REMEMBER = 4,
    ACT_AUTH_CHILD_SUBMIT   = 5,
    ACT_AUTH_CHILD_CANCEL   = 6,
};
constexpr uint32_t ACT_AUTH_CODE_CHARS      = 8;   // typed
constexpr uint32_t ACT_AUTH_CODE_READ_CHARS = 16;  // read back for the portal

// ---- The account's address changed -------------------------------------------------

// The account forms' rules: an address as the login takes one (compared in
// lower case), a password of 7 characters or more, and a field typed again
// that passes its rule and equals the first exactly.
bool ActAddressValid(const wchar_t* address);
bool ActPasswordValid(const wchar_t* password);
bool ActRepeatValid(const wchar_t* first, const wchar_t* second, bool (*rule)(const wchar_t*));

// The change of the account's address (form "ActCtlChangeEmail"): the new
// address twice and the password.  Notifies 6 with the login layer's reply
// (const ActEmailChangeReply*, valid during the notification) once changed,
// or 7 (cancel).
int32_t UiActChangeEmailProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    ACT_EMAIL_CHILD_TITLE             = 0,
    ACT_EMAIL_CHILD_ADDRESS           = 1,
    ACT_EMAIL_CHILD_ADDRESS_TWICE     = 2,
    ACT_EMAIL_CHILD_PASSWORD          = 3,
    ACT_EMAIL_CHILD_TXT_ADDRESS       = 4,
    ACT_EMAIL_CHILD_TXT_ADDRESS_TWICE = 5,
    ACT_EMAIL_CHILD_TXT_PASSWORD      = 6,
    ACT_EMAIL_CHILD_SUBMIT            = 7,
    ACT_EMAIL_CHILD_CANCEL            = 8,
    ACT_EMAIL_CHILD_WAIT              = 9,
    ACT_EMAIL_CHILD_BOX               = 10,  // a refused address, or the request's error
};
enum : uint32_t {
    ACT_EMAIL_NOTIFY_CHANGED   = 6,
    ACT_EMAIL_NOTIFY_CANCELLED = 7,
};
// The login layer's answer (code 16).
struct ActEmailChangeReply {
    uint32_t result;
    wchar_t  current[64];
    wchar_t  next[64];
};
